// Keyboard and pad commands: their order of precedence, the message advance, skip and auto mode,
// hiding the window, choosing, the key repeat, and the interface sounds.
#include "screens/input_commands.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "saves/saves.h"
#include "scene/layer_motion.h"
#include "screens/backlog_screen.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/glossary.h"
#include "screens/mouse_commands.h"
#include "screens/save_load_screen.h"
#include "script/messages.h"
#include "script/timers.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "tests/screens/choice_rows.h"
#include "tests/script/script_fixture.h"
#include "tests/support/archive_builder.h"
#include "tests/support/quick_slots.h"
#include "text/backlog.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

namespace {

// Which screen's key step ran in the pass.
std::vector<std::string> g_routed;
int g_open[8];  // confirm, save/load, config, detail, list, backlog, menu, replay

class Keys : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    g_routed.clear();
    std::memset(g_open, 0, sizeof g_open);
    std::memset(g_keyLatch, 0, sizeof g_keyLatch);
    g_finishTextFades = 0;
    g_mouseIsActiveDevice = 0;
    g_appActive = 1;
    g_scriptLock = g_clickSkippable = g_saveDisabled = 0;
    g_skipKeyHeld = 0;
    KeyCommandCalls& c = g_keyCommandCalls;
    c = DefaultKeyCommandCalls();
    c.isConfirmDialogOpen = [] { return g_open[0]; };
    c.isSaveLoadScreenOpen = [] { return g_open[1]; };
    c.isConfigScreenOpen = [] { return g_open[2]; };
    c.isKeywordDetailOpen = [] { return g_open[3]; };
    c.isKeywordListOpen = [] { return g_open[4]; };
    c.isBacklogScreenOpen = [] { return g_open[5]; };
    c.isSystemMenuOpen = [] { return g_open[6]; };
    c.isHxrScreenOpen = [] { return g_open[7]; };
    c.confirmDialogKeys = [](const InputButtons*, const InputButtons*) { g_routed.push_back("confirm"); };
    c.saveLoadScreenKeys = [](const InputButtons*, const InputButtons*) { g_routed.push_back("saveload"); };
    c.configScreenKeys = [](const InputButtons*, const InputButtons*) { g_routed.push_back("config"); };
    c.keywordDetailKeys = [](const InputButtons*, const InputButtons*) { g_routed.push_back("detail"); };
    c.keywordListKeys = [](const InputButtons*, const InputButtons*) { g_routed.push_back("list"); };
    c.backlogScreenKeys = [](const InputButtons*, const InputButtons*) { g_routed.push_back("backlog"); };
    c.systemMenuKeys = [](const InputButtons*, const InputButtons*) { g_routed.push_back("menu"); };
    c.minimiseWindow = [](platform::Window*) { g_routed.push_back("minimise"); };
  }
  void TearDown() override {
    g_keyCommandCalls = DefaultKeyCommandCalls();
    ScriptTest::TearDown();
  }

  MessageState& M() { return g_messageState; }
  // A message fully shown, waiting for the player.
  void Waiting() { M().waiting = M().waitClick = M().fullyShown = 1; }

  // One pass: the press edges given, held = what was held before plus the presses, minus releases.
  void Pass(uint32_t keyPress, uint32_t padPress = 0, uint32_t keyRelease = 0, uint32_t padRelease = 0) {
    keys_.pressed = keyPress;
    keys_.released = keyRelease;
    keys_.held = (keys_.held | keyPress) & ~keyRelease;
    pad_.pressed = padPress;
    pad_.released = padRelease;
    pad_.held = (pad_.held | padPress) & ~padRelease;
    HandleKeyAndPadInput(nullptr, platform::NowMs(), &keys_, &pad_);
  }
  void Tap(uint32_t keyPress, uint32_t padPress = 0) {
    Pass(keyPress, padPress);
    Pass(0, 0, keyPress, padPress);
  }

  InputButtons keys_{}, pad_{};
};

TEST_F(Keys, TheFirstLinkThatAppliesTakesTheKeys) {
  struct Case {
    int open;  // index into g_open, -1 none
    uint32_t lock, clickSkippable;
    uint32_t key;
    const char* routed;  // "" none
    bool gameActs;       // Space hid the window
  } cases[] = {
      {0, 1, 1, Bit(KeyBit::Space), "confirm", false},  // the dialog answers even in a cut scene
      {0, 0, 1, Bit(KeyBit::Return), "confirm", false},
      {-1, 1, 0, Bit(KeyBit::Space), "", false},  // the lock: nothing
      {1, 1, 0, Bit(KeyBit::Space), "", false},   // the lock comes before the screens
      {1, 0, 0, Bit(KeyBit::Space), "saveload", false},
      {2, 0, 0, Bit(KeyBit::Space), "config", false},
      {3, 0, 0, Bit(KeyBit::Space), "detail", false},
      {4, 0, 0, Bit(KeyBit::Space), "list", false},
      {5, 0, 0, Bit(KeyBit::Space), "backlog", false},
      {6, 0, 0, Bit(KeyBit::Space), "menu", false},
      {7, 0, 0, Bit(KeyBit::Space), "", false},  // the replay screen takes no keys
      {-1, 0, 1, Bit(KeyBit::Space), "", true},  // not Decide: a skippable script lets it through
      {-1, 0, 0, Bit(KeyBit::Space), "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.open << c.lock << c.clickSkippable << c.routed);
    std::memset(g_open, 0, sizeof g_open);
    if (c.open >= 0) g_open[c.open] = 1;
    g_scriptLock = c.lock;
    g_clickSkippable = c.clickSkippable;
    g_routed.clear();
    M().hiddenByUser = 0;
    Waiting();
    Tap(c.key);
    std::vector<std::string> expected;
    if (*c.routed) expected = {c.routed, c.routed};  // the press and the release pass
    EXPECT_EQ(g_routed, expected);
    EXPECT_EQ(M().hiddenByUser, c.gameActs ? 1u : 0u);
  }
  // Several screens open: the save/load screen is first.
  std::memset(g_open, 0, sizeof g_open);
  g_open[1] = g_open[2] = g_open[5] = 1;
  g_scriptLock = g_clickSkippable = 0;
  g_routed.clear();
  Pass(Bit(KeyBit::Space));
  EXPECT_EQ(g_routed, std::vector<std::string>{"saveload"});
}

TEST_F(Keys, EscapeMinimisesAndNothingElseHappensInThatPass) {
  g_open[0] = 1;
  g_scriptLock = 1;
  Pass(Bit(KeyBit::Escape) | Bit(KeyBit::Return));
  EXPECT_EQ(g_routed, std::vector<std::string>{"minimise"});
  // The edges are latched all the same.
  Pass(Bit(KeyBit::Down) | Bit(KeyBit::Escape));
  EXPECT_EQ(g_keyLatch[1].down, 1);
}

// Only the arrows repeat (their latch entries are 0..3); another key counts when it is pressed and
// not while it is held, whatever the latch holds.
TEST_F(Keys, OnlyTheArrowsRepeat) {
  std::memset(g_keyLatch, 0, sizeof g_keyLatch);
  InputButtons keys{};
  keys.held = Bit(KeyBit::Down) | Bit(KeyBit::PageDown) | Bit(KeyBit::Return);
  EXPECT_EQ(IsKeyRepeat(&keys, KeyBit::Down), 1);  // held with its latch up: a repeat
  EXPECT_EQ(IsKeyRepeat(&keys, KeyBit::PageDown), 0);
  EXPECT_EQ(IsKeyRepeat(&keys, KeyBit::Return), 0);
  keys.pressed = Bit(KeyBit::PageDown);
  EXPECT_EQ(IsKeyRepeat(&keys, KeyBit::PageDown), 1);
}

TEST_F(Keys, DecideAbortsAClickSkippableScriptDuringItsLock) {
  WriteScript("brand", "lock 1\ntimer 50\nwaittimer 0\nvar 1, 2, 0, 1\nreturn");
  Start("call \"brand\"\nvar 1, 3, 0, 1\npause");
  ScriptTest::Pass();
  ASSERT_EQ(g_clickSkippable, 1u);
  ASSERT_EQ(g_scriptLock, 1u);
  Tap(Bit(KeyBit::Space));  // not Decide: the lock holds
  EXPECT_EQ(g_scriptLock, 1u);
  Tap(0, Bit(PadBit::Button0));
  EXPECT_EQ(g_scriptLock, 0u);
  EXPECT_EQ(g_clickSkippable, 0u);
  ScriptTest::Pass();
  EXPECT_EQ(Var(2), 0);
  EXPECT_EQ(Var(3), 1);
}

TEST_F(Keys, DecideAdvancesTheMessageStepByStep) {
  struct Case {
    uint32_t fullyShown, timedReveal, mode, fadesPending, lineSteps, keepText;
    uint32_t showAll, finishFades, waitClick, waiting;  // afterwards
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 1, 0, 1, 1},  // the rest of the text at once
      {0, 1, 0, 0, 0, 0, 0, 0, 1, 1},  // a timed reveal is not cut short by Decide
      {0, 0, 2, 0, 0, 0, 0, 0, 1, 1},  // nor a message of mode 2
      {1, 0, 0, 1, 0, 0, 0, 1, 1, 1},  // the fade-ins finish
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // the message is released
      {1, 0, 0, 0, 1, 0, 0, 0, 1, 1},  // line steps release the script by themselves
      {1, 0, 0, 0, 1, 1, 0, 0, 1, 0},  // unless the message keeps its text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fullyShown << c.timedReveal << c.mode << c.fadesPending
                                    << c.lineSteps);
    std::memset(&M(), 0, sizeof M());
    std::memset(&g_textFadeQueue, 0, sizeof g_textFadeQueue);
    g_finishTextFades = 0;
    M().waiting = M().waitClick = 1;
    M().fullyShown = c.fullyShown;
    M().timedReveal = c.timedReveal;
    M().mode = int32_t(c.mode);
    M().lineSteps = c.lineSteps;
    M().keepText = c.keepText;
    if (c.fadesPending) {
      g_textFadeQueue.count = 1;
      g_textFadeQueue.step[0] = 8;
    }
    Tap(Bit(KeyBit::Return));
    EXPECT_EQ(M().showAllRequest, c.showAll);
    EXPECT_EQ(uint32_t(g_finishTextFades), c.finishFades);
    EXPECT_EQ(M().waitClick, c.waitClick);
    EXPECT_EQ(M().waiting, c.waiting);
  }
  // The wheel's advance cuts a timed reveal short.
  std::memset(&M(), 0, sizeof M());
  M().timedReveal = 1;
  AdvanceMessage(0);
  EXPECT_EQ(M().showAllRequest, 1u);
  // A hidden window takes no Decide.
  std::memset(&M(), 0, sizeof M());
  Waiting();
  M().hiddenByUser = 1;
  Tap(Bit(KeyBit::Return));
  EXPECT_EQ(M().waiting, 1u);
}

// Decide stops the layers' timed motions, but not those of a clock whose delay still runs.
TEST_F(Keys, DecideCutsLayerClocksShortOnlyOnceTheirDelayIsOver) {
  for (LayerClock* clock : {&g_layerMoveClock, &g_layerZoomClock}) {
    *clock = LayerClock{};
    clock->active = clock->delayPending = 1;
    g_layers[1].moving = g_layers[1].zooming = 1;
    Tap(Bit(KeyBit::Return));
    EXPECT_EQ(clock->active, 1u);
    EXPECT_EQ(clock->delayPending, 1u);
    EXPECT_EQ(g_layers[1].moving, 1);
    clock->delayPending = 0;
    Tap(Bit(KeyBit::Return));
    EXPECT_EQ(clock->active, 0u);
    EXPECT_EQ(g_layers[1].moving, 0);
    EXPECT_EQ(g_layers[1].zooming, 0);
  }
  g_layerMoveClock = g_layerZoomClock = LayerClock{};
}

TEST_F(Keys, DecideEndsAClickWaitAndSkipping) {
  g_clickWait.waiting = 1;
  Tap(Bit(KeyBit::Return));
  EXPECT_EQ(g_clickWait.waiting, 0u);
  Waiting();
  M().skipMode = 1;
  Tap(Bit(KeyBit::Return));
  EXPECT_EQ(M().skipMode, 0u);
  EXPECT_EQ(M().skipStopped, 1u);
  EXPECT_EQ(M().waiting, 1u);  // ending the skip is all that Decide did
}

TEST_F(Keys, HoldingControlSkipsAndReleasingItStops) {
  Waiting();
  Pass(Bit(KeyBit::LeftControl));
  EXPECT_EQ(g_skipKeyHeld, 1);
  EXPECT_EQ(M().skipMode, 1u);
  EXPECT_EQ(g_finishTextFades, 1);
  Pass(0);  // still held
  EXPECT_EQ(M().skipMode, 1u);
  Pass(0, 0, Bit(KeyBit::LeftControl));
  EXPECT_EQ(g_skipKeyHeld, 0);
  EXPECT_EQ(M().skipMode, 0u);
  EXPECT_EQ(M().skipStopped, 1u);

  // Control and F7 in one pass: on and at once off again.
  std::memset(&M(), 0, sizeof M());
  Waiting();
  Pass(Bit(KeyBit::RightControl) | Bit(KeyBit::F7));
  EXPECT_EQ(M().skipMode, 0u);
  EXPECT_EQ(M().skipStopped, 1u);
  Pass(0, 0, Bit(KeyBit::RightControl));

  // The pad's second trigger skips like Control; nothing skips with a choice open or no message.
  std::memset(&M(), 0, sizeof M());
  Waiting();
  g_choices.active = 1;
  Pass(0, Bit(PadBit::Trigger2));
  EXPECT_EQ(M().skipMode, 0u);
  g_choices.active = 0;
  Pass(0, 0, 0, Bit(PadBit::Trigger2));
  Pass(0, Bit(PadBit::Trigger2));
  EXPECT_EQ(M().skipMode, 1u);
}

TEST_F(Keys, F7SkipsOnlyWhatTheSettingAllows) {
  struct Case {
    uint32_t skipReadOnly, isRead, skipAfter;
  } cases[] = {{0, 0, 1}, {1, 0, 0}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.skipReadOnly << c.isRead);
    std::memset(&M(), 0, sizeof M());
    Waiting();
    g_gameConfig[ConfigIndex::SkipReadOnly] = int32_t(c.skipReadOnly);
    M().isRead = c.isRead;
    Tap(Bit(KeyBit::F7));
    EXPECT_EQ(M().skipMode, c.skipAfter);
    Tap(0, Bit(PadBit::Button9));  // the pad's toggle stops it again
    EXPECT_EQ(M().skipMode, 0u);
  }
}

TEST_F(Keys, F6TogglesAutoModeAndStartsItsWaitOnAShownMessage) {
  Waiting();
  platform::AdvanceTestClock(250);
  const uint32_t now = platform::NowMs();
  Tap(Bit(KeyBit::F6));
  EXPECT_EQ(g_autoMode.on, 1u);
  EXPECT_EQ(g_autoMode.waitStarted, 1u);
  EXPECT_EQ(g_autoMode.waitStartMs, now);
  Tap(0, Bit(PadBit::Button2));
  EXPECT_EQ(g_autoMode.on, 0u);
  // Not yet shown: the mode toggles, the wait does not start.
  std::memset(&g_autoMode, 0, sizeof g_autoMode);
  M().fullyShown = 0;
  Tap(Bit(KeyBit::F6));
  EXPECT_EQ(g_autoMode.on, 1u);
  EXPECT_EQ(g_autoMode.waitStarted, 0u);
  // The window commands wait for a message or a choice, and stop while skipping.
  std::memset(&g_autoMode, 0, sizeof g_autoMode);
  M().waiting = 0;
  Tap(Bit(KeyBit::F6));
  EXPECT_EQ(g_autoMode.on, 0u);
  M().waiting = 1;
  M().skipThisMessage = 1;
  Tap(Bit(KeyBit::F6));
  EXPECT_EQ(g_autoMode.on, 0u);
}

TEST_F(Keys, SpaceHidesAndShowsTheWindow) {
  Waiting();
  Tap(Bit(KeyBit::Space));
  EXPECT_EQ(M().hiddenByUser, 1u);
  Tap(0, Bit(PadBit::Button1));
  EXPECT_EQ(M().hiddenByUser, 0u);
  Tap(Bit(KeyBit::F4));
  EXPECT_EQ(M().hiddenByUser, 1u);
  Tap(Bit(KeyBit::F4));
  // Not while skipping, in a timed reveal or without a message.
  for (int k = 0; k < 3; ++k) {
    std::memset(&M(), 0, sizeof M());
    Waiting();
    if (k == 0) M().skipMode = 1;
    if (k == 1) M().timedReveal = 1;
    if (k == 2) M().waitClick = 0;
    Tap(Bit(KeyBit::Space));
    EXPECT_EQ(M().hiddenByUser, 0u) << k;
  }
}

// F8 and F9 are the window's quick-save and quick-load buttons: refused where those are greyed.
TEST_F(Keys, QuickSaveAndLoadKeysActOnlyWhereTheirButtonsDo) {
  const ScopedSaveFolder folder(dir_.c_str());
  for (const QuickSlotCase& c : kQuickSlotCases) {
    SCOPED_TRACE(testing::Message() << "saveDisabled " << c.saveDisabled << " replay " << c.replay);
    for (int slot = 101; slot <= 105; ++slot) std::filesystem::remove(SaveSlotPath(slot, 0));
    const int next = GetNextQuickSaveSlot();
    g_saveDisabled = c.saveDisabled;
    SystemVar(SystemVariable::ReplayMode) = c.replay;
    std::memset(&M(), 0, sizeof M());
    Waiting();
    M().keepText = 1;  // the message holds the script through the save's redraw
    Tap(Bit(KeyBit::F8));
    EXPECT_EQ(std::filesystem::exists(SaveSlotPath(next, 0)), c.acts);
    // A quick save to load, whichever case.
    ASSERT_TRUE(std::filesystem::exists(SaveSlotPath(next, 0)) ||
                platform::WriteFileAtomically(SaveSlotPath(next, 0), "x", 1));
    g_pendingRequests.pendingLoadSlot = 0;
    Tap(Bit(KeyBit::F9));
    EXPECT_EQ(g_pendingRequests.pendingLoadSlot, c.acts ? next : 0);
    g_transition.active = 0;
    ClearPendingRequests();
  }
  SystemVar(SystemVariable::ReplayMode) = 0;
}

class Choosing : public Keys {
 protected:
  void SetUp() override {
    Keys::SetUp();
    OfferFourChoiceRows();
    M().waitClick = 1;
  }
  int Highlighted() { return HighlightedChoiceRow(); }
};

TEST_F(Choosing, TheHighlightWalksTheEnabledRowsAndDecidePicks) {
  Tap(Bit(KeyBit::Down));
  EXPECT_EQ(Highlighted(), 0);  // none yet: the first enabled row
  EXPECT_EQ(g_choices.dirty, 1u);
  Tap(Bit(KeyBit::Down));
  EXPECT_EQ(Highlighted(), 2);  // the disabled row is passed over
  Tap(0, Bit(PadBit::Down));
  EXPECT_EQ(Highlighted(), 3);
  Tap(Bit(KeyBit::Down));
  EXPECT_EQ(Highlighted(), 3);  // the lowest stays
  Tap(Bit(KeyBit::Up));
  EXPECT_EQ(Highlighted(), 2);
  Tap(Bit(KeyBit::Left) | Bit(KeyBit::Right));
  EXPECT_EQ(Highlighted(), 2);
  // The mouse is the active device: the keys do not walk.
  g_mouseIsActiveDevice = 1;
  Tap(Bit(KeyBit::Up));
  EXPECT_EQ(Highlighted(), 2);
  g_mouseIsActiveDevice = 0;

  Tap(Bit(KeyBit::Return));
  EXPECT_EQ(Var(10), 102);
  EXPECT_EQ(g_choices.active, 0u);
  EXPECT_EQ(M().waitClick, 0u);
  ASSERT_EQ(g_backlog.count, 1u);
  EXPECT_EQ(g_backlog.entries[0].isChoice, 1);
  EXPECT_EQ(g_backlog.entries[0].chosenRow, 2);
  EXPECT_EQ(g_backlog.entries[0].choiceCount, 4);
}

TEST_F(Choosing, DecideWithoutAHighlightPicksNothing) {
  Tap(Bit(KeyBit::Return));
  EXPECT_EQ(g_choices.active, 1u);
  EXPECT_EQ(g_backlog.count, 0u);
  EXPECT_EQ(Var(10), 0);
}

TEST_F(Choosing, F7TogglesResumingSkipAfterTheChoice) {
  Tap(Bit(KeyBit::F7));
  EXPECT_EQ(M().resumeSkipAfterChoice, 0u);  // only once the backlog holds an entry
  RecordBacklogEntry(BacklogCommitMessage, nullptr, 0, 0, 0);
  Tap(Bit(KeyBit::F7));
  EXPECT_EQ(M().resumeSkipAfterChoice, 1u);
  EXPECT_EQ(M().skipMode, 0u);  // and no skipping while the choice is open
  Tap(0, Bit(PadBit::Button9));
  EXPECT_EQ(M().resumeSkipAfterChoice, 0u);
  Tap(Bit(KeyBit::F7));
  ASSERT_EQ(M().resumeSkipAfterChoice, 1u);
  Pass(Bit(KeyBit::LeftControl));
  Pass(0, 0, Bit(KeyBit::LeftControl));  // releasing Control clears it
  EXPECT_EQ(M().resumeSkipAfterChoice, 0u);
}

// Repeat Down: the frame of the press, then nothing until the frame timers free the latch 500 ms
// after the press, then every frame while it stays held.
TEST_F(Choosing, AHeldArrowRepeatsAfterHalfASecond) {
  const uint32_t start = platform::NowMs();
  g_choices.count = 5;
  for (ChoiceEntry& e : g_choices.entries) e.enabled = 1;
  Pass(Bit(KeyBit::Down));
  EXPECT_EQ(Highlighted(), 0);
  std::vector<int> rows;
  for (int frame = 1; frame <= 40; ++frame) {
    platform::AdvanceTestClock(15);
    UpdateFrameTimers(15, platform::NowMs());
    const int before = Highlighted();
    Pass(0);
    if (Highlighted() != before) rows.push_back(int(platform::NowMs() - start));
  }
  ASSERT_EQ(rows.size(), 4u);  // rows 1..4, the last one reached
  EXPECT_GT(rows[0], 500);
  EXPECT_LE(rows[0], 500 + 30);
  EXPECT_EQ(rows[1], rows[0] + 15);
  EXPECT_EQ(Highlighted(), 4);
}

// The interface sounds on their channels, from the sound-effect archive.
class UiSounds : public Keys {
 protected:
  void SetUp() override {
    Keys::SetUp();
    std::string ogg = (dir_ / "tone.ogg").string();
    ASSERT_EQ(std::system((std::string(MOROWA_KIT) + " ogg tone " + ogg + " --ms 300").c_str()), 0);
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(ogg.c_str(), "rb")) {
      for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
      std::fclose(f);
    }
    ASSERT_TRUE(WriteArchive((dir_ / "se.arc").string(),
                             {{"sysse01.ogg", bytes}, {"sysse02.ogg", bytes}, {"sysse03.ogg", bytes}}));
    platform::UseCapturedAudio(true);
    g_soundSystem = CreateSoundSystem(nullptr, 1);
    ASSERT_NE(g_soundSystem, nullptr);
  }
  void TearDown() override {
    DestroySoundSystem();
    platform::UseCapturedAudio(false);
    Keys::TearDown();
  }
  std::vector<int> Sounding() {
    std::vector<int> slots;
    for (int s = 0; s < 10; ++s)
      if (GetSlotStream(s)) slots.push_back(s);
    return slots;
  }
  void StopAll() {
    for (int s = 0; s < 10; ++s) StopSlot(s);
  }
};

TEST_F(UiSounds, EachSoundHasItsChannelAndMuteSilencesThem) {
  const struct {
    UiSound sound;
    int slot;
  } cases[] = {{UiSound::Hover, 6}, {UiSound::Decide, 5}, {UiSound::Cancel, 5}, {UiSound::Saved, 7}};
  for (const auto& c : cases) {
    StopAll();
    PlayUiSound(c.sound);
    EXPECT_EQ(Sounding(), std::vector<int>{c.slot}) << int(c.sound);
  }
  StopAll();
  g_gameConfig[ConfigIndex::SeMute] = 1;
  PlayUiSound(UiSound::Decide);
  EXPECT_TRUE(Sounding().empty());
  g_gameConfig[ConfigIndex::SeMute] = 0;
  // Commands play theirs: hiding the window is a Cancel, F7 a Decide.
  Waiting();
  Tap(Bit(KeyBit::Space));
  EXPECT_EQ(Sounding(), std::vector<int>{5});
}

}  // namespace
