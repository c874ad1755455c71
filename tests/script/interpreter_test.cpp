#include <cstdlib>

#include "scene/animation.h"
#include "scene/scene.h"
#include "scene/screen_effects.h"
#include "screens/replay_screen.h"
#include "script/opcodes.h"
#include "script/scene_instructions.h"
#include "tests/script/script_fixture.h"
#include "tests/support/archive_builder.h"

namespace {

using Interpreter = ScriptTest;

TEST_F(Interpreter, LooseFileComesBeforeThePatchArchiveBeforeTheMainArchive) {
  // Each copy of the script carries its own trailer word, so the one loaded is told apart.
  struct Case {
    bool loose, patch, main;
    int loads;  // 0 none, else the trailer word seen
    uint32_t fromPatch;
  } cases[] = {
      {true, true, true, 1, 0},  {false, true, true, 2, 1},   {false, false, true, 3, 0},
      {true, false, true, 1, 0}, {false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loose << c.patch << c.main);
    std::filesystem::remove(dir_ / "scene1.zun");
    std::filesystem::remove(dir_ / "KAB+.ARC");
    std::filesystem::remove(dir_ / "KAB.ARC");
    if (c.loose) WriteFile("scene1.zun", ZunFile("pause", 1));
    if (c.patch) {
      ASSERT_TRUE(WriteArchive((dir_ / "KAB+.ARC").string(), {{"scene1.zun", ZunFile("pause", 2)}}));
    }
    if (c.main) {
      ASSERT_TRUE(WriteArchive((dir_ / "KAB.ARC").string(), {{"SCENE1.ZUN", ZunFile("pause", 3)}}));
    }
    ASSERT_EQ(LoadScript("scene1"), c.loads ? 1 : 0);
    if (!c.loads) {
      EXPECT_EQ(g_scriptVm.body, nullptr);
      EXPECT_EQ(Pass(), 0);  // nothing loaded: nothing runs
      continue;
    }
    EXPECT_EQ(g_scriptVm.trailer[0], static_cast<uint32_t>(c.loads));
    EXPECT_EQ(g_scriptVm.fromPatchArchive, c.fromPatch);
    EXPECT_EQ(g_scriptVm.bodySize, 2u);
    EXPECT_EQ(g_scriptVm.body[0], 0x08);  // rotated back
    EXPECT_STREQ(g_scriptVm.name, "scene1");
  }
}

TEST_F(Interpreter, ShortFilesAndOverlongNamesDoNotLoad) {
  for (size_t size = 0; size < 8; ++size) {
    WriteFile("tiny.zun", std::vector<uint8_t>(size, 0x40));
    EXPECT_EQ(LoadScript("tiny"), 0) << size;
    EXPECT_EQ(g_scriptVm.body, nullptr);
  }
  // Eight bytes are a trailer and an empty body: running it reaches the end at once.
  WriteFile("tiny.zun", std::vector<uint8_t>(8, 0));
  ASSERT_EQ(LoadScript("tiny"), 1);
  EXPECT_EQ(g_scriptVm.bodySize, 0u);
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"[tiny]スクリプト終端を検出しました"});
  EXPECT_EQ(LoadScript("name_of_twenty_bytes"), 0);
  // A slot file keeps 17 bytes of the running script's name: a longer one could not be loaded again.
  WriteScript("seventeen_bytes_x", "pause");
  WriteScript("eighteen_bytes_xyz", "pause");
  EXPECT_EQ(LoadScript("seventeen_bytes_x"), 1);
  EXPECT_EQ(LoadScript("eighteen_bytes_xyz"), 0);
}

TEST_F(Interpreter, ClickSkippableListIgnoresCase) {
  for (const char* name : {"brand", "BRAND", "Brand"}) {
    WriteScript(name, "pause");
    ASSERT_EQ(LoadScript(name), 1);
    EXPECT_EQ(g_clickSkippable, 1u) << name;
  }
  WriteScript("brandx", "pause");
  ASSERT_EQ(LoadScript("brandx"), 1);
  EXPECT_EQ(g_clickSkippable, 0u);
}

TEST_F(Interpreter, ErrorBoxesNameTheScriptAndClose) {
  struct Case {
    const char* text;
    const char* box;
    uint32_t pcAfter;  // pc stays on the offending instruction
  } cases[] = {
      {"pause\ndb 0xfe", "[START]未知のコマンドを検出しました", 2},
      {"pause\neos", "[START]スクリプト終端を検出しました", 2},
      {"pause\nvar 1, 1, 0, 1", "[START]スクリプト終端を検出しました", 10},   // runs off the end
      {"pause\ngoto 9999", "[START]スクリプト終端を検出しました", 2},         // jump outside the body
      {"pause\nif v0 != 0, 9999", "[START]スクリプト終端を検出しました", 2},  // skip outside the body
      {"pause\ndb 0x41, 0x01, 0x00, 0x00, 0x00, 0x41, 0x42", "[START]スクリプト終端を検出しました",
       2},                                                                       // text without NUL
      {"pause\ndb 0x02, 0x06, 0x00", "[START]スクリプト終端を検出しました", 2},  // six rows missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    boxes_.clear();
    g_closeConfirmed = 0;
    Start(c.text);
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(Pass(), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].type, platform::kMessageBoxOk);
    EXPECT_EQ(platform::Cp932ToUtf8(boxes_[0].caption), "スクリプト実行エラー");
    EXPECT_EQ(g_closeConfirmed, 1);
    EXPECT_EQ(GetScriptPcOffset(), c.pcAfter);
    // Once the close is confirmed no further box is shown.
    EXPECT_EQ(Pass(), 0);
    EXPECT_EQ(boxes_.size(), 1u);
  }
}

TEST_F(Interpreter, IfComparesSigned16BitValuesAndSkipsWhenFalse) {
  struct Case {
    const char* op;
    bool rhsIsVariable;
    int16_t a, b;
    bool holds;
  } cases[] = {
      {">=", false, 3, 3, true},         {">=", false, 2, 3, false}, {"<=", false, -5, 3, true},
      {"==", false, 7, 7, true},         {"==", true, 7, 7, true},   {"==", true, 7, 8, false},
      {"!=", false, 7, 7, false},        {">", false, -1, -2, true}, {">", false, -2, -1, false},
      {"<", false, -32768, 32767, true}, {"<", true, 1, 0, false},
  };
  for (const Case& c : cases) {
    std::string rhs = c.rhsIsVariable ? "v6" : std::to_string(c.b);
    std::string condition = std::string("v5 ") + c.op + " " + rhs;
    SCOPED_TRACE(condition + " with " + std::to_string(c.a) + ", " + std::to_string(c.b));
    // A false IF skips the line after it; a chain of IFs runs in one pass.
    Start("var 1, 5, 0, " + std::to_string(c.a) + "\nvar 1, 6, 0, " + std::to_string(c.b) + "\nif " +
          condition + ", skip\nvar 1, 10, 0, 1\nskip:\nif v0 == 0, L1\nif v0 != 0, L1\nL1:\npause");
    Var(10) = 0;
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(Var(10), c.holds ? 1 : 0);
    EXPECT_TRUE(boxes_.empty());
  }
  // A compare byte that is no comparison of the format passes the IF over.
  Start("if 0x07, 5, 6, skip\nvar 1, 10, 0, 2\nskip:\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(10), 2);
}

TEST_F(Interpreter, VariableInstructions) {
  Start(R"(
  var 1, 20, 0, 7        ; set
  var 2, 20, 0, -10      ; add
  var 3, 20, 0, 1        ; subtract: -4
  var 1, 21, 0, 20
  var 4, 22, 0, 21       ; copy var 21: 20
  var 4, 23, 1, 21       ; copy var[var 21]: -4
  var 1, 24, 0, 17
  var 5, 24, 0, 5        ; remainder: 2
  var 5, 24, 0, 0        ; remainder by 0: unchanged
  var 6, 25, 0, 0        ; random modulo 0: unchanged
  var 1, 26, 0, 32767
  var 2, 26, 0, 1        ; wraps as signed 16 bits
  var 1, 27, 0, 6
  var 6, 27, 0, 6        ; random number modulo 6
  fill 30, 3, -1
  fill 2998, 5, 9        ; writes 2998 and 2999, then refuses
  fill -2, 5, 4          ; refuses at once
  var 1, 1000, 0, 1
  var 1, 999, 0, 1
  var 0, 0, 0, 0         ; clears 0..999 only
  pause)");
  Var(25) = 0;
  g_playTime.runMs = 1234;
  g_messageState.skipMode = 1;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(1000), 1);
  EXPECT_EQ(Var(999), 0);
  EXPECT_EQ(Var(20), 0);
  EXPECT_EQ(Var(2998), 9);
  EXPECT_EQ(Var(2999), 9);
  EXPECT_EQ(g_playTime.runMs, 0u);
  EXPECT_EQ(g_messageState.skipMode, 0u);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"変更不可能な変数を初期化しようとしています",
                                                  "変更不可能な変数を初期化しようとしています"}));
}

TEST_F(Interpreter, VariableResultsBeforeTheClear) {
  Start(R"(
  var 1, 20, 0, 7
  var 2, 20, 0, -10
  var 3, 20, 0, 1
  var 1, 21, 0, 20
  var 4, 22, 0, 21
  var 4, 23, 1, 21
  var 1, 24, 0, 17
  var 5, 24, 0, 5
  var 5, 24, 0, 0
  var 6, 25, 0, 0
  var 1, 26, 0, 32767
  var 2, 26, 0, 1
  var 6, 27, 0, 6
  fill 30, 3, -1
  fill -2, 5, 4
  pause)");
  Var(25) = 11;
  Var(27) = 100;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(20), -4);
  EXPECT_EQ(Var(22), 20);
  EXPECT_EQ(Var(23), -4);
  EXPECT_EQ(Var(24), 2);
  EXPECT_EQ(Var(25), 11);
  EXPECT_EQ(Var(26), -32768);
  EXPECT_GE(Var(27), 0);
  EXPECT_LT(Var(27), 6);
  EXPECT_EQ(Var(30), -1);
  EXPECT_EQ(Var(32), -1);
  EXPECT_EQ(Var(33), 0);
  EXPECT_EQ(Var(0), 0);  // the refused fill wrote nothing
}

TEST_F(Interpreter, VariableIndicesOutOfRangeShowABoxAndGoOn) {
  // Each instruction with a bad index is skipped: nothing is written, an IF is passed over.
  Start(
      "var 1, 3000, 0, 1\nvar 1, -1, 0, 1\nvar 1, 5, 1, 3001\nvar 3, 6, 1, -2\nif v3000 == 0, L\n"
      "if v8 == v3001, M\nvar 1, 7, 0, 1\nM:\nL:\ntimerexpired -5\nvar 1, 9, 0, 1\npause");
  Var(5) = 42;
  Var(6) = 10;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(5), 42);
  EXPECT_EQ(Var(6), 10);
  EXPECT_EQ(Var(7), 1);
  EXPECT_EQ(Var(9), 1);
  EXPECT_EQ(boxes_.size(), 7u);
  for (const auto& box : boxes_) EXPECT_EQ(box.type, platform::kMessageBoxIconError);
}

TEST_F(Interpreter, GotoAndPausesYieldOnePassAtATime) {
  Start("top:\nvar 2, 1, 0, 1\npause\nvar 2, 1, 0, 10\npause2\ngoto top");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(1), 11);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(1), 12);
}

TEST_F(Interpreter, ALoopWithoutYieldEndsThePassInsteadOfHanging) {
  Start("spin:\nvar 2, 1, 0, 1\ngoto spin");
  EXPECT_EQ(Pass(), 1);
  int16_t first = Var(1);
  EXPECT_NE(first, 0);
  EXPECT_EQ(Pass(), 1);  // and goes on in the next pass
  EXPECT_NE(Var(1), first);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Interpreter, CallsNestEightDeepAndTheNinthFails) {
  // S0 (START) calls S1 .. S8 and each returns; S8 calls S9, the ninth nested call.
  for (int i = 1; i <= 9; ++i) {
    std::string text = "var 2, 1, 0, 1\n";
    if (i < 9) text += "call \"S" + std::to_string(i + 1) + "\"\n";
    text += "var 2, 2, 0, 1\nreturn";
    WriteScript("S" + std::to_string(i), text);
  }
  Start("scene 7\ncall \"S1\"\nvar 1, 3, 0, 1\npause");
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(Var(1), 8);  // S9 never ran
  EXPECT_EQ(g_scriptCallStack.depth, 8u);
  EXPECT_STREQ(g_scriptVm.name, "S8");
  EXPECT_STREQ(g_scriptCallStack.frames[0].name, "START");
  EXPECT_EQ(g_scriptCallStack.frames[0].sceneNumber, 7u);
  EXPECT_EQ(g_closeConfirmed, 1);
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{"ファイル[S9]がオープンできません"});
  EXPECT_EQ(boxes_[0].type, platform::kMessageBoxIconError);
}

TEST_F(Interpreter, ReturnsResumeAfterTheCallWithTheSceneNumber) {
  for (int i = 1; i <= 7; ++i)
    WriteScript("S" + std::to_string(i),
                "scene " + std::to_string(100 + i) + "\nvar 2, 1, 0, 1\n" +
                    (i < 7 ? "call \"S" + std::to_string(i + 1) + "\"\n" : std::string()) +
                    "var 2, 2, 0, 1\nreturn");
  Start("scene 7\ncall \"S1\"\nvar 1, 3, 0, 1\npause\nreturn");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(1), 7);
  EXPECT_EQ(Var(2), 7);
  EXPECT_EQ(Var(3), 1);
  EXPECT_EQ(g_scriptCallStack.depth, 0u);
  EXPECT_STREQ(g_scriptVm.name, "START");
  EXPECT_EQ(g_messageState.sceneNumber, 7u);
  EXPECT_TRUE(boxes_.empty());
  // A return with nothing on the stack: text 13, the close, and the pass returns 0.
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"不明なエラーが発生しました"});
  EXPECT_EQ(g_closeConfirmed, 1);
}

// The play list's own return brings the replay screen back with the message window hidden and no
// fade run: a window left shown or fading would fade over the next playback's first scene.
// The switch into novel mode holds the script while the window fades, not after: a switch with
// no fade (system variable 996 keeps the window, a save loaded mid-switch) would hold it for good.
TEST_F(Interpreter, ANovelPageSwitchHoldsOnlyWhileTheWindowFades) {
  for (const int fading : {1, 0}) {
    Start("var 1, 7, 0, 1\npause");
    Var(7) = 0;
    g_novelPage.switching = 1;
    g_messageWindowFade.fading = fading;
    Pass();
    EXPECT_EQ(Var(7), fading ? 0 : 1) << fading;
  }
  g_novelPage.switching = 0;
  g_messageWindowFade.fading = 0;
}

TEST_F(Interpreter, TheEndOfAPlayListHidesTheWindowWithoutAFade) {
  struct Case {
    int fastEffects, lock, shown;
    int32_t step, fadeIn, switching;  // afterwards
  };
  const Case cases[] = {
      {0, 0, 1, 1, 0, 1},  // a fade would have run: its step starts again, outwards
      {1, 1, 1, 1, 0, 1},  // the script lock keeps fades on
      {1, 0, 1, 5, 1, 0},  // fast effects: no fade, the novel page's switch is dropped
      {0, 0, 0, 5, 1, 0},  // not shown
  };
  for (const Case& c : cases) {
    Start("pause");
    g_hxrScreen = new HxrScreen{};
    const uint8_t end[] = {0x0A, 0x00, 0xFF};
    std::memcpy(g_hxrScreen->program, end, sizeof end);
    g_hxrScreen->programSize = sizeof end;
    ASSERT_EQ(CallHxrSubScript(), 1);
    g_gameConfig[ConfigIndex::FastEffects] = c.fastEffects;
    g_scriptLock = c.lock;
    g_messageWindowFade = MessageWindowFade{5, c.shown, 1, 1, 1};
    g_novelPage.switching = 1;
    ASSERT_EQ(ReturnFromScript(), 1);  // a pass would wait for the fade
    EXPECT_STREQ(g_scriptVm.name, "START");
    EXPECT_EQ(g_hxrScreen->open, 1);
    const MessageWindowFade& f = g_messageWindowFade;
    EXPECT_EQ(f.shown, 0);
    EXPECT_EQ(f.fading, 0);
    EXPECT_EQ(f.finished, 0);
    EXPECT_EQ(f.step, c.step) << c.fastEffects << c.lock << c.shown;
    EXPECT_EQ(f.fadeIn, c.fadeIn) << c.fastEffects << c.lock << c.shown;
    EXPECT_EQ(g_novelPage.switching, c.switching) << c.fastEffects << c.lock << c.shown;
    DestroyHxrScreen();
    g_scriptLock = 0;
    g_transition.active = 0;
  }
}

TEST_F(Interpreter, ARestoredOffsetOutsideTheCallerFailsTheReturn) {
  WriteScript("S1", "return");
  Start("call \"S1\"\npause");
  g_scriptCallStack.depth = 1;
  g_scriptCallStack.frames[0] = ScriptCallFrame{0, 999, "START"};
  ASSERT_EQ(LoadScript("S1"), 1);
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(g_scriptVm.body, nullptr);
  EXPECT_EQ(g_scriptCallStack.depth, 0u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"不明なエラーが発生しました"});
}

TEST_F(Interpreter, LoadReplacesTheScriptAndAMissingOneCloses) {
  WriteScript("next", "var 1, 4, 0, 4\npause");
  Start("load \"next\"");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(4), 4);
  EXPECT_STREQ(g_scriptVm.name, "next");
  Start("load \"absent\"");
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(g_scriptVm.body, nullptr);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ファイル[absent]がオープンできません"});
  EXPECT_EQ(Pass(), 0);
}

TEST_F(Interpreter, EndClosesWithoutAskingAndStaysOnItself) {
  Start("pause\nend");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(g_closeConfirmed, 1);
  EXPECT_EQ(GetScriptPcOffset(), 2u);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Interpreter, LastOpcodeSkipsSecondVoicesAndIfs) {
  Start("voice 0, -1, 0, 0, 0, 0, \"v01\"\nvoice2 0, -1, 0, 0, 0, 0, \"v02\"\nif v0 == 0, L\nL:\neos");
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(g_lastOpcode, 0x23);
  Start("var 1, 1, 0, 1\nif v1 == 1, L\nL:\neos");
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(g_lastOpcode, 0x03);
}

TEST_F(Interpreter, SystemStateInstructions) {
  Start(
      "lock 1\nsavedisable 1\nscene 321\nreadengine\nreadskip 50\nkeyword 3\nkeyword 999\nreadclocks\nnop\n"
      "pause\nlock 0\nbacklogclear\npause");
  g_messageState.skipMode = 1;
  g_autoMode.on = 1;
  g_configExtraValue = 77;
  EXPECT_EQ(RunScriptFrame(platform::NowMs(), 1), 1);
  EXPECT_EQ(g_scriptLock, 1u);
  EXPECT_EQ(g_saveDisabled, 1u);
  EXPECT_EQ(g_messageState.sceneNumber, 321u);
  EXPECT_EQ(g_messageState.skipMode, 0u);  // the lock ends skipping
  EXPECT_EQ(g_autoMode.on, 0u);
  EXPECT_EQ(Var(931), 77);
  EXPECT_EQ(Var(933), 0);
  EXPECT_EQ(Var(998), 1);  // the skip key is held
  EXPECT_EQ(Var(50), 0);
  EXPECT_EQ(GetTextSpeed(), 2);
  g_autoMode.on = 1;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(g_scriptLock, 0u);
  EXPECT_EQ(g_autoMode.on, 0u);
  EXPECT_TRUE(boxes_.empty());
}

// Every opcode not about flow is decoded whole: after it the next instruction runs in the same
// pass when it continues, or in the next pass when it yields.
TEST_F(Interpreter, EveryInstructionConsumesExactlyItsOperands) {
  size_t count;
  const OpcodeInfo* table = OpcodeTable(&count);
  for (size_t i = 0; i < count; ++i) {
    const OpcodeInfo& op = table[i];
    switch (op.code) {
      case 0x01:
      case 0x04:
      case 0x06:
      case 0x07:
      case 0x09:
      case 0x0a:
      case 0x0d:
      case 0xff:
        continue;
      // Zero operands make these refuse with a box (a zoom below 100 %, a filter on a missing
      // picture); scene_instructions_test.cpp runs them with operands in range.
      // An animation needs its ".anm" file (layeranim, 0x43), a hotspot map its ".tbl" (0x50,
      // hotspot_map_test.cpp), a weather mask its ".fil" (0x59), a movie its file (0x61, tests/movie),
      // the overlay picture and the face their pictures (0x53, 0x71), the ticker a cell size (0xba),
      // an effect definition its files (0xb2).
      case 0x43:
      case 0xb2:
      case 0x50:
      case 0x53:
      case 0x59:
      case 0x61:
      case 0x71:
      case 0xba:
      case 0x68:
      case 0xbc:
        continue;
    }
    SCOPED_TRACE(op.mnemonic);
    // Opcode and zero operands (empty strings, no choice entries), then a marker.
    std::vector<uint8_t> body(op.baseLength, 0);
    body[0] = op.code;
    std::vector<uint8_t> marker = Assemble("var 1, 7, 0, 1\npause");
    body.insert(body.end(), marker.begin(), marker.end());
    std::vector<uint8_t> file = WrapScriptBody(body.data(), body.size());
    WriteFile("START.zun", file);
    ASSERT_EQ(LoadScript("START"), 1);
    Var(7) = 0;
    g_messageState.bytesShown = 1;  // an append needs a message under way
    EXPECT_EQ(Pass(), 1);
    g_clickWait.waiting = 0;    // the click wait and a message hold until a click
    g_transition.active = 0;    // a transition holds until the frame driver ends it
    g_screenEffect.count = 0;   // and a counted screen effect until it runs out
    g_novelPage.switching = 0;  // and the switch into novel mode until its fade ends
    g_layerMoveClock.active = g_layerZoomClock.active = 0;  // the layer clocks until the frame driver
    g_messageState.waiting = 0;
    if (Var(7) == 0) {
      EXPECT_EQ(Pass(), 1);
    }
    EXPECT_EQ(Var(7), 1);
    EXPECT_EQ(GetScriptPcOffset(), body.size());
    EXPECT_TRUE(boxes_.empty());
    boxes_.clear();
  }
}

TEST_F(Interpreter, ConditionalYieldsFollowTheirOperands) {
  struct Case {
    const char* instruction;
    bool yields;
  } cases[] = {
      {"trackstart 1, 2, 1", true},
      {"trackstart 1, 2, 0", false},
      {"trackfinish 1, 2, 1", true},
      {"trackstop 1, 2, 0", false},
      {"framepos 1, 2, 1, 0, 0", true},
      {"se 0, 0, 1, 0, 0, 10, 0, 0, 0, \"se1\"", true},
      {"se 0, 0, 0, 0, 0, 10, 0, 0, 0, \"se1\"", false},
      {"effect 1, 3, 0, 0, 0, 0, 0", true},
      {"effect 1, 3, 0, 0, 1, 0, 0", false},
      {"effect 5, -2, 0, 0, 0, 0, 0", true},
      {"effect 1, -1, 0, 0, 0, 0, 0", false},
      {"choice {1, \"a\", 0, 0, 6, L}", false},
      {"choice {1, \"a\", 0, 0, 6, L}, {2, \"b\", 1, 40, 7, \"x\"}", true},
      {"msg 1, 0, 0, \"text\"", true},
      {"bg 0, 0, 0, 0, \"bg01\"", false},
      {"transition 1, 500, 0", true},
      {"waitclick 0", true},
      {"waittimer 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    Start(std::string(c.instruction) + "\nL:\nvar 1, 7, 0, 1\npause");
    Var(7) = 0;
    Var(40) = 1;
    std::memset(&g_clickWait, 0, sizeof g_clickWait);
    g_messageState.waiting = 0;
    g_choices.active = 0;
    g_screenEffect.count = 0;                // the frame driver runs a counted effect out
    for (AnimationSlot& slot : g_animSlots)  // and a waited track
      for (AnimationTrackState& t : slot.trackStates) t.waited = 0;
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(Var(7), c.yields ? 0 : 1);
  }
}

TEST_F(Interpreter, SkippingPassesThroughWaitsAndWaitingMessages) {
  Start("timer 10\nwaittimer 1\nwaitclick 0\nvar 1, 7, 0, 1\npause");
  g_messageState.skipThisMessage = 1;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(7), 1);
  EXPECT_EQ(g_scriptTimer.running, 0u);  // a skippable wait cancels the timer
  EXPECT_EQ(g_clickWait.waiting, 0u);
  // A waiting, fully shown message ends at the start of the pass without a click.
  Start("var 1, 8, 0, 1\npause");
  g_messageState.skipMode = 1;
  g_messageState.waiting = g_messageState.fullyShown = g_messageState.waitClick = 1;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(8), 1);
  EXPECT_EQ(g_messageState.waiting, 0u);
  EXPECT_EQ(g_messageState.waitClick, 0u);
}

TEST_F(Interpreter, AWaitingMessageHoldsThePass) {
  Start("var 2, 1, 0, 1\npause");
  g_messageState.waiting = 1;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(1), 0);
  g_messageState.waiting = 0;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(1), 1);
}

TEST_F(Interpreter, AbortingAClickSkippableScriptReturnsToItsCaller) {
  WriteScript("brand", "lock 1\ntimer 50\nwaittimer 0\nvar 1, 2, 0, 1\nreturn");
  Start("call \"brand\"\nvar 1, 3, 0, 1\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(g_clickSkippable, 1u);
  EXPECT_EQ(g_scriptLock, 1u);
  EXPECT_EQ(g_scriptTimer.waiting, 1u);
  EXPECT_EQ(AbortSkippableScript(), 1);
  EXPECT_EQ(g_scriptLock, 0u);
  EXPECT_EQ(g_scriptTimer.waiting, 0u);
  EXPECT_EQ(g_clickSkippable, 0u);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(2), 0);
  EXPECT_EQ(Var(3), 1);
}

// A logo script that waits for its animation track: the abort stops the track, and the wait goes
// with it (the caller went on hold for good).
TEST_F(Interpreter, AbortingAScriptThatWaitsForATrackFreesTheCaller) {
  WriteScript("brand", "trackfinish 1, 2, 1\nvar 1, 2, 0, 1\nreturn");
  Start("call \"brand\"\nvar 1, 3, 0, 1\npause");
  g_layers[1].visible = 1;
  g_animSlots[1].trackStates[2].running = 1;
  EXPECT_EQ(Pass(), 1);
  ASSERT_EQ(IsAnimationWaited(), 1);
  EXPECT_EQ(AbortSkippableScript(), 1);
  EXPECT_EQ(IsAnimationWaited(), 0);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(2), 0);
  EXPECT_EQ(Var(3), 1);
  // A wait saved on a track that no longer runs holds nothing either.
  g_animSlots[3].trackStates[7].waited = 1;
  EXPECT_EQ(IsAnimationWaited(), 0);
}

// The demo's start script, packed into "KAB.ARC" by the kit as the demo build does, runs to its
// first wait.
TEST_F(Interpreter, DemoStartScriptRunsFromTheArchive) {
  std::string kit = MOROWA_KIT;
  std::string source = std::string(MOROWA_SOURCE_DIR) + "/demo/scripts/START.txt";
  ASSERT_EQ(std::system((kit + " asm " + source + " START.zun").c_str()), 0);
  ASSERT_EQ(std::system((kit + " arc pack KAB.ARC START.zun").c_str()), 0);
  std::filesystem::remove(dir_ / "START.zun");
  ASSERT_EQ(LoadScript("START"), 1);
  EXPECT_EQ(g_scriptVm.fromPatchArchive, 0u);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(g_scriptTimer.waiting, 1u);
  for (int frame = 0; frame < 70; ++frame) {
    platform::AdvanceTestClock(15);
    UpdateFrameTimers(15, platform::NowMs());
    EXPECT_EQ(Pass(), 1);
  }
  EXPECT_EQ(Var(100), 1);  // one second counted
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
