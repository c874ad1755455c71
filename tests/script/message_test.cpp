// The message, append and choice instructions run through the interpreter, and ExecuteChoice.
#include <string>

#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/random.h"
#include "scene/layer_motion.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "tests/script/script_fixture.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

namespace {

class Messages : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    std::memset(&g_readFlags, 0, sizeof g_readFlags);
    std::memset(g_readMessageCounts, 0, sizeof g_readMessageCounts);
    std::memset(g_seenChoiceCounts, 0, sizeof g_seenChoiceCounts);
    std::memset(&g_novelPage, 0, sizeof g_novelPage);
    std::memset(&g_messageWindowFade, 0, sizeof g_messageWindowFade);
    g_scriptLock = 0;
  }
  MessageState& M() { return g_messageState; }
  // The message is taken as shown and clicked away, so that the script goes on.
  void Click() { M().waiting = M().waitClick = 0; }
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(Messages, AMessageFillsTheStateRecordsTheBacklogMarksReadAndYields) {
  Start(
      "scene 5\nmsg 12, 0, 4, \"hello\"\nvar 1, 7, 0, 1\nnamedmsg 13, 1, 2, 6, \"Aya\", \"world\"\nvar 1, 8, "
      "0, 1\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(7), 0);  // the message holds the script
  EXPECT_STREQ(M().text, "hello");
  EXPECT_EQ(M().hasName, 0u);
  EXPECT_EQ(M().textColour, 4);
  EXPECT_EQ(M().waiting, 1u);
  EXPECT_EQ(M().waitClick, 1u);
  EXPECT_EQ(M().fontPercent, 100);
  EXPECT_EQ(M().isRead, 0u);
  EXPECT_EQ(g_autoMode.messageLength, 5);
  EXPECT_EQ(g_messageWindowFade.shown, 1);
  EXPECT_EQ(g_backlog.count, 1u);
  EXPECT_STREQ(g_backlog.entries[0].text, "hello");
  EXPECT_EQ(IsMessageRead(12, 1), 1);
  EXPECT_EQ(g_readMessageCounts[5], 1);

  EXPECT_EQ(Pass(), 1);  // still waiting
  EXPECT_EQ(Var(7), 0);
  Click();
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(7), 1);
  EXPECT_EQ(Var(8), 0);
  EXPECT_STREQ(M().speakerName, "Aya");
  EXPECT_STREQ(M().text, "world");
  EXPECT_EQ(M().hasName, 1u);
  EXPECT_EQ(M().nameColour, 2);
  EXPECT_EQ(M().textColour, 6);
  EXPECT_EQ(M().mode, 1);
  EXPECT_EQ(g_previousMessageMode, 1);
  EXPECT_EQ(g_backlog.count, 2u);
  EXPECT_EQ(g_backlog.entries[1].hasName, 1);
  EXPECT_STREQ(g_backlog.entries[1].speakerName, "Aya");
  EXPECT_EQ(g_readMessageCounts[5], 2);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Messages, SeeingAMessageAgainFindsItReadAndAContinuationMakesNoEntry) {
  Start("L:\nmsg 3, 0, 0, \"again\"\nmsg 4, 3, 0, \"more\"\ngoto L");
  Pass();
  EXPECT_EQ(M().isRead, 0u);
  Click();
  Pass();  // the continuation
  EXPECT_EQ(g_backlog.count, 1u);
  EXPECT_EQ(M().mode, 3);
  EXPECT_GT(M().lineBytes[0], 0);  // its lines are still counted
  Click();
  Pass();
  EXPECT_EQ(M().isRead, 1u);
  EXPECT_EQ(g_backlog.count, 2u);
  EXPECT_EQ(g_readMessageCounts[0], 2);  // each id counts once
}

TEST_F(Messages, ACodesOnlyContinuationKeepsThePreviousTextWaiting) {
  Start("msg 1, 0, 0, \"shown\"\nmsg 2, 3, 0, \"%K\"\nmsg 3, 0, 0, \"%O\"\nvar 1, 7, 0, 1\npause");
  Pass();
  Click();
  g_novelPage.linesUsed = 2;
  Pass();
  EXPECT_STREQ(M().text, "shown");  // the previous message is put back
  EXPECT_EQ(M().mode, 3);
  EXPECT_EQ(M().keepText, 1u);
  EXPECT_EQ(M().waiting, 1u);
  EXPECT_EQ(M().waitClick, 1u);
  EXPECT_EQ(g_novelPage.linesUsed, 1);
  EXPECT_EQ(g_backlog.count, 1u);
  // Line steps alone: the page fades out and the script is released by the fade, not a click.
  Click();
  const int32_t queued = g_textFadeQueue.count;
  Pass();
  EXPECT_EQ(M().lineSteps, 0u);
  EXPECT_EQ(M().waiting, 0u);
  EXPECT_EQ(M().fullyShown, 1u);
  EXPECT_EQ(M().pageOutRunning, g_textFadeQueue.count > queued ? 1u : 0u);
  EXPECT_EQ(g_textFadeQueue.count, queued + 1);
  EXPECT_EQ(Var(7), 0);
}

TEST_F(Messages, AVoiceBelongsToTheMessageOnlyWhenItCameDirectlyBefore) {
  for (const bool voice : {true, false}) {
    SCOPED_TRACE(voice);
    ClearBacklog();
    Click();
    Start(std::string(voice ? "voice 0, 0, 0, 0, 0, 0, \"v01\"\n" : "var 1, 5, 0, 1\n") +
          "msg 1, 0, 0, \"a\"\npause");
    RecordBacklogEntry(BacklogPrimaryVoice, "v01", 0, 0, 0);
    Pass();
    ASSERT_EQ(g_backlog.count, 1u);
    EXPECT_EQ(g_backlog.entries[0].hasVoice, voice ? 1 : 0);
  }
}

TEST_F(Messages, TextsLongerThanTheirFieldsAreCutBetweenCharacters) {
  // 600 double-byte characters: 1,200 bytes for a field of 1,023 and its NUL.
  const std::string kana = Repeat("\xe3\x81\x82", 600);  // "あ" in UTF-8
  Start("namedmsg 1, 0, 0, 0, \"" + Repeat("b", 1100) + "\", \"" + kana + "\"\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(std::strlen(M().speakerName), 1023u);
  EXPECT_EQ(g_autoMode.messageLength, 1022);  // no lone lead byte at the end
  EXPECT_LT(std::strlen(M().text), size_t(kMessageBytes));
  EXPECT_EQ(g_backlog.count, 1u);
  EXPECT_LT(std::strlen(g_backlog.entries[0].speakerName), size_t(kBacklogSpeakerBytes));
}

TEST_F(Messages, ColoursOutsideTheTableAndIdsOutsideTheReadPagesAreIgnored) {
  Start("msg 9000, 0, 77, \"x\"\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(M().textColour, 0);
  EXPECT_EQ(IsMessageRead(9000, 1), 0);
  EXPECT_EQ(g_readMessageCounts[0], 0);
  // A scene past the read-flag pages: nothing is marked anywhere.
  Start("scene 1200\nmsg 1, 0, -3, \"y\"\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(M().textColour, 0);
  for (int s = 0; s < kReadFlagScenes; ++s) ASSERT_EQ(g_readMessageCounts[s], 0) << s;
}

TEST_F(Messages, SkipReadOnlyStopsAtUnreadTextAndAutoSkipTakesReadText) {
  g_gameConfig[ConfigIndex::SkipReadOnly] = 1;
  g_gameConfig[ConfigIndex::AutoSkipRead] = 1;
  MarkMessageRead(1, 0);
  Start("msg 1, 0, 0, \"read\"\nmsg 2, 0, 0, \"unread\"\npause");
  M().skipMode = 1;
  Pass();
  EXPECT_EQ(M().skipMode, 1u);         // read: skipping goes on
  EXPECT_EQ(M().skipThisMessage, 1u);  // and the read message skips by itself
  Click();
  Pass();
  EXPECT_EQ(M().skipMode, 0u);  // unread: skipping ends here
  EXPECT_EQ(M().skipThisMessage, 0u);
  // The skip key held keeps skipping through unread text.
  Start("msg 3, 0, 0, \"unread too\"\npause");
  M().skipMode = 1;
  EXPECT_EQ(RunScriptFrame(platform::NowMs(), 1), 1);
  EXPECT_EQ(M().skipMode, 1u);
  // The player's end of skipping keeps a read message from skipping by itself once.
  Start("msg 1, 0, 0, \"read\"\npause");
  Click();
  M().skipMode = 0;
  M().skipStopped = 1;
  Pass();
  EXPECT_EQ(M().skipThisMessage, 0u);
  EXPECT_EQ(M().skipStopped, 0u);
}

TEST_F(Messages, AnAppendNeedsAShownMessageAndAddsToItsEntry) {
  Start("msg 1, 0, 0, \"first\"\nappend 2, \" second\"\nvar 1, 7, 0, 1\npause");
  Pass();
  Click();
  // Nothing of the message shown yet: a box, and the append does nothing else.
  EXPECT_EQ(Pass(), 1);
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{"文章を追加できませんでした。[ second]"});
  EXPECT_STREQ(M().text, "first");
  EXPECT_EQ(Var(7), 0);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(7), 1);

  ClearBacklog();
  Var(7) = 0;
  Start("msg 1, 0, 0, \"first\"\nappend 2, \" second\"\nvar 1, 7, 0, 1\npause");
  Click();
  Pass();
  Click();
  M().bytesShown = 5;
  EXPECT_EQ(Pass(), 1);
  EXPECT_STREQ(M().text, "first second");
  EXPECT_EQ(M().waiting, 1u);
  EXPECT_EQ(g_autoMode.messageLength, 7);
  EXPECT_EQ(g_backlog.count, 1u);  // no entry of its own
  EXPECT_STREQ(g_backlog.entries[0].text, "first second");
  EXPECT_EQ(g_backlog.entries[0].appendCount, 1);
  EXPECT_EQ(IsMessageRead(2, 1), 1);
  EXPECT_EQ(Var(7), 0);
}

TEST_F(Messages, AnAppendBeyondTheTextFieldIsCut) {
  Start("msg 1, 0, 0, \"" + Repeat("a", 1000) + "\"\nappend 2, \"" + Repeat("b", 100) + "\"\npause");
  Pass();
  Click();
  M().bytesShown = 1;
  const size_t before = std::strlen(M().text);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(size_t(g_autoMode.messageLength), 1023 - before);
  EXPECT_LT(std::strlen(M().text), size_t(kMessageBytes));
}

TEST_F(Messages, AChoiceFillsItsRowsAndYieldsOnlyWithAnEnabledRow) {
  // Rows disabled by a literal 0 or by a variable at 0 are skipped without yielding.
  Start("choice {1, \"a\", 0, 0, 6, L}, {2, \"b\", 1, 40, 6, L}\nL:\nvar 1, 7, 0, 1\npause");
  Var(40) = 0;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(7), 1);
  EXPECT_EQ(g_choices.active, 0u);

  Start(
      "choice {1, \"a\", 0, 0, 6, L}, {2, \"yes\", 1, 40, 3, 2, 100, 1, 41}, {3, \"no\", 0, 1, 7, \"next\"}\n"
      "L:\nvar 1, 7, 0, 1\npause");
  Var(7) = 0;
  Var(40) = 1;
  Var(41) = 9;
  M().skipMode = 1;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(7), 0);
  EXPECT_EQ(g_choices.active, 1u);
  EXPECT_EQ(g_choices.count, 3u);
  EXPECT_EQ(g_choices.enabledCount, 2u);
  EXPECT_EQ(g_choices.opened, 1u);
  EXPECT_EQ(g_choices.dirty, 1u);
  EXPECT_EQ(g_choices.entries[0].enabled, 0u);
  const ChoiceEntry& add = g_choices.entries[1];
  EXPECT_EQ(add.enabled, 1u);
  EXPECT_STREQ(add.text, "yes");
  EXPECT_EQ(add.actionKind, 3);
  EXPECT_EQ(add.varSubOp, 2);
  EXPECT_EQ(add.varIndex, 100);
  EXPECT_EQ(add.value, 9);  // the variable's value when the choice appeared
  EXPECT_STREQ(g_choices.entries[2].scriptName, "next");
  EXPECT_EQ(M().skipMode, 0u);  // skipping pauses at the choice and resumes after it
  EXPECT_EQ(M().resumeSkipAfterChoice, 1u);
  EXPECT_EQ(Pass(), 1);  // the open choice holds the script
  EXPECT_EQ(Var(7), 0);

  Var(41) = 50;  // changed before the pick: the stored value counts
  Var(100) = 1;
  EXPECT_EQ(ExecuteChoice(1, nullptr), 1);
  EXPECT_EQ(Var(100), 10);
  EXPECT_EQ(M().skipMode, 1u);
  EXPECT_EQ(M().resumeSkipAfterChoice, 0u);
  EXPECT_EQ(IsMessageRead(2, 1), 1);
  EXPECT_EQ(g_seenChoiceCounts[0], 1);
  EXPECT_EQ(g_readMessageCounts[0], 0);
}

TEST_F(Messages, AChoiceRowTextIsCutAtItsField) {
  Start("choice {1, \"" + Repeat("c", 1500) + "\", 0, 1, 7, \"" + Repeat("s", 300) + "\"}\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(std::strlen(g_choices.entries[0].text), size_t(kChoiceTextBytes - 1));
  EXPECT_EQ(std::strlen(g_choices.entries[0].scriptName), size_t(kChoiceScriptNameBytes - 1));
}

// A list of more rows than the table holds is read over whole, so the script stays in step, and
// only the first five are offered.
TEST_F(Messages, AChoiceListLongerThanTheTableKeepsItsFirstRows) {
  std::string rows;
  for (int id = 1; id <= 6; ++id)  // id, "x", literal condition 1, load script "s"
    rows += ", " + std::to_string(id) + ", 0x00, 0x78, 0x00, 0x00, 0x01, 0x00, 0x07, 0x73, 0x00";
  Start("db 0x02, 0x06, 0x00" + rows + "\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(g_choices.active, 1u);
  EXPECT_EQ(g_choices.count, 5u);
  EXPECT_EQ(g_choices.entries[4].choiceId, 5);
}

TEST_F(Messages, EveryVariableOperationOfAChoiceRow) {
  struct Case {
    int subOp, value, before, after;
  } cases[] = {
      {1, 7, 3, 7},  {2, 7, 3, 10},  {3, 7, 3, -4},  {4, 60, 3, 42},
      {5, 4, 11, 3}, {5, 0, 11, 11}, {6, 0, 11, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subOp);
    std::memset(&g_choices, 0, sizeof g_choices);
    g_choices.count = 1;
    ChoiceEntry& e = g_choices.entries[0];
    e.actionKind = ChoiceActionVariable;
    e.varSubOp = uint8_t(c.subOp);
    e.varIndex = 5;
    e.value = int16_t(c.value);
    Var(5) = int16_t(c.before);
    Var(60) = 42;
    EXPECT_EQ(ExecuteChoice(0, nullptr), 1);
    EXPECT_EQ(Var(5), c.after);
  }
  // A random number below the value.
  g_choices.entries[0].varSubOp = 6;
  g_choices.entries[0].value = 3;
  for (int i = 0; i < 20; ++i) {
    ExecuteChoice(0, nullptr);
    EXPECT_GE(Var(5), 0);
    EXPECT_LT(Var(5), 3);
  }
  // Sub-operation 0 clears the game's variables, not the persistent ones.
  Var(999) = 1;
  Var(1000) = 2;
  g_choices.entries[0].varSubOp = 0;
  ExecuteChoice(0, nullptr);
  EXPECT_EQ(Var(999), 0);
  EXPECT_EQ(Var(1000), 2);
  // A variable outside the table changes nothing and says so.
  g_choices.entries[0].varSubOp = 1;
  g_choices.entries[0].varIndex = 3000;
  EXPECT_EQ(ExecuteChoice(0, nullptr), 1);
  EXPECT_EQ(boxes_.size(), 1u);
  // Rows outside the table are refused.
  EXPECT_EQ(ExecuteChoice(1, nullptr), 0);
  EXPECT_EQ(ExecuteChoice(-1, nullptr), 0);
}

TEST_F(Messages, AJumpRowMovesTheScriptAndAJumpOutsideEndsIt) {
  Start(
      "choice {1, \"a\", 0, 1, 6, L}, {2, \"b\", 0, 1, 6, 9999}\nvar 1, 6, 0, 1\nL:\nvar 1, 7, 0, 1\npause");
  Pass();
  ASSERT_EQ(ExecuteChoice(0, nullptr), 1);
  g_choices.active = 0;
  Pass();
  EXPECT_EQ(Var(6), 0);
  EXPECT_EQ(Var(7), 1);

  Start("choice {1, \"a\", 0, 1, 6, L}, {2, \"b\", 0, 1, 6, 9999}\nL:\npause");
  Pass();
  ASSERT_EQ(ExecuteChoice(1, nullptr), 1);
  g_choices.active = 0;
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"[START]スクリプト終端を検出しました"});
}

TEST_F(Messages, ALoadRowLoadsItsScriptOrClosesTheProgram) {
  WriteScript("next", "var 1, 9, 0, 1\npause");
  Start("choice {1, \"a\", 0, 1, 7, \"next\"}, {2, \"b\", 0, 1, 7, \"missing\"}\npause");
  Pass();
  ASSERT_EQ(ExecuteChoice(0, nullptr), 1);
  EXPECT_STREQ(g_scriptVm.name, "next");
  g_choices.active = 0;
  Pass();
  EXPECT_EQ(Var(9), 1);

  Start("choice {1, \"a\", 0, 1, 7, \"next\"}, {2, \"b\", 0, 1, 7, \"missing\"}\npause");
  Pass();
  EXPECT_EQ(ExecuteChoice(1, nullptr), 0);
  EXPECT_EQ(g_closeConfirmed, 1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ファイル[missing]がオープンできません"});
}

}  // namespace
