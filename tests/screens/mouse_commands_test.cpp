// Mouse commands: which link of the chain takes the pointer, the message advance by click and wheel,
// hovering and clicking choice rows and the message window's buttons, the right-click action and
// the middle click.
#include "screens/mouse_commands.h"

#include <cstring>
#include <string>
#include <vector>

#include "devices/movie/movie.h"
#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/files.h"
#include "saves/saves.h"
#include "scene/frame_driver.h"
#include "scene/layer_motion.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/system_menu.h"
#include "script/messages.h"
#include "script/timers.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "tests/screens/choice_rows.h"
#include "tests/script/script_fixture.h"
#include "tests/support/quick_slots.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

namespace {

// What the stand-in screens were asked, in order.
std::vector<std::string> g_calls;
int g_open[8];  // confirm, save/load, config, detail, list, backlog, menu, replay
int g_dialogAnswer;
int g_dialogHit;
int g_menuHovered;
int g_menuHit;
std::vector<int> g_backlogWheelLines;

void Note(const std::string& what) { g_calls.push_back(what); }

// Button b (1..8) of the window's hit map: a 20 x 20 square at x 900 + 12 (b - 1), y 20 of the window.
constexpr int kWindowY = 578;
int ButtonX(int b) { return 900 + 12 * (b - 1) + 4; }
constexpr int kButtonY = kWindowY + 25;

class Mouse : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    g_systemMenu = SystemMenu{};  // a test before may have opened it (and left it fading)
    g_calls.clear();
    g_backlogWheelLines.clear();
    std::memset(g_open, 0, sizeof g_open);
    g_dialogAnswer = g_dialogHit = -1;
    g_menuHovered = 0;
    g_menuHit = -1;
    g_backlogWheelFrames = 0;
    g_mouseIsActiveDevice = 1;
    g_scriptLock = g_clickSkippable = g_saveDisabled = 0;
    g_finishTextFades = 0;
    g_recomposeRequested = 0;
    g_transition.active = 0;
    g_choiceWindow.fading = 0;
    g_gameConfig[ConfigIndex::SkipReadOnly] = 0;
    g_gameConfig[ConfigIndex::RightClickAction] = 0;
    g_linkRegions.clear();
    std::memset(&g_novelPage, 0, sizeof g_novelPage);

    KeyCommandCalls& k = g_keyCommandCalls;
    k = DefaultKeyCommandCalls();
    k.isConfirmDialogOpen = [] { return g_open[0]; };
    k.isSaveLoadScreenOpen = [] { return g_open[1]; };
    k.isConfigScreenOpen = [] { return g_open[2]; };
    k.isKeywordDetailOpen = [] { return g_open[3]; };
    k.isKeywordListOpen = [] { return g_open[4]; };
    k.isBacklogScreenOpen = [] { return g_open[5]; };
    k.isSystemMenuOpen = [] { return g_open[6]; };
    k.isHxrScreenOpen = [] { return g_open[7]; };
    k.minimiseWindow = [](platform::Window*) { Note("minimise"); };

    MouseCommandCalls& c = g_mouseCommandCalls;
    c = DefaultMouseCommandCalls();
    c.hitTestConfirmDialog = [](int, int) { return g_dialogHit; };
    c.getConfirmDialogAnswer = [] { return g_dialogAnswer; };
    c.setConfirmDialogAnswer = [](int a) { g_dialogAnswer = a; };
    c.closeConfirmDialog = [] { Note("dialog-close " + std::to_string(g_dialogAnswer)); };
    c.saveLoadMouseMove = [](int, int) { Note("saveload-move"); };
    c.saveLoadClick = [](int, int) { Note("saveload-click"); };
    c.closeSaveLoadScreen = [](int keep) { Note("saveload-close " + std::to_string(keep)); };
    c.configMouseMove = [](int, int) { Note("config-move"); };
    c.applyConfigItem = [](platform::Window*, int byKey, int, int) {
      Note("config-apply " + std::to_string(byKey));
    };
    c.closeConfigScreen = [](int keep) { Note("config-close " + std::to_string(keep)); };
    c.keywordDetailMouseMove = [](int, int) { Note("detail-move"); };
    c.keywordDetailClick = [](int, int) { Note("detail-click"); };
    c.keywordDetailBackToList = [] { Note("detail-back"); };
    c.keywordListMouseMove = [](int, int, int) { Note("list-move"); };
    c.keywordListClick = [](int, int) { Note("list-click"); };
    c.closeKeywordList = [] { Note("list-close"); };
    c.backlogMouseMove = [](int, int, int, int lines) {
      Note("backlog-move");
      g_backlogWheelLines.push_back(lines);
    };
    c.backlogClick = [](int, int silent, int kind, int) {
      Note("backlog-click " + std::to_string(silent) + std::to_string(kind));
    };
    c.closeBacklogScreen = [] { Note("backlog-close"); };
    c.hitTestSystemMenu = [](int, int) { return g_menuHit; };
    c.getSystemMenuHovered = [] { return g_menuHovered; };
    c.setSystemMenuHovered = [](int item) { g_menuHovered = item; };
    c.playSystemMenuHoverSound = [] { Note("menu-hover"); };
    c.closeSystemMenu = [] { Note("menu-close"); };
    c.hxrMouseMove = [](int, int, int) { Note("hxr-move"); };
    c.hxrClick = [](int, int, int, int right) { Note("hxr-click " + std::to_string(right)); };
    c.hxrDrop = [] { Note("hxr-drop"); };
    c.returnToGame = [] { Note("return"); };
    c.openBacklog = [] { Note("backlog-open"); };
    c.openSystemMenu = [] { Note("menu-open"); };
    c.quickSave = [] { Note("quick-save"); };

    // The window's hit map: the eight buttons in a row.
    hitMap_.assign(size_t(kMessageWindowWidth) * kMessageWindowHeight, 0);
    for (int b = 1; b <= kWindowButtonCount; ++b)
      for (int y = 20; y < 30; ++y)
        for (int x = 0; x < 10; ++x)
          hitMap_[size_t(y) * kMessageWindowWidth + 900 + 12 * (b - 1) + x] = uint8_t(b);
    savedSkin_ = g_messageWindowSkin;
    g_messageWindowSkin.hitMask = hitMap_.data();
    g_messageWindowSkin.frameCount = 1;
    g_messageWindowSkin.frames[0].width = kMessageWindowWidth;
    g_messageWindowSkin.frames[0].height = kMessageWindowHeight;
    g_messageWindowSkin.hoveredButton = 0;
    g_gameConfig[ConfigIndex::MessageWindowX] = 0;
    g_gameConfig[ConfigIndex::MessageWindowY] = kWindowY;
  }
  void TearDown() override {
    g_keyCommandCalls = DefaultKeyCommandCalls();
    g_mouseCommandCalls = DefaultMouseCommandCalls();
    g_messageWindowSkin = savedSkin_;
    g_linkRegions.clear();
    ScriptTest::TearDown();
  }

  MessageState& M() { return g_messageState; }
  // A message fully shown, waiting for the player.
  void Waiting() { M().waiting = M().waitClick = M().fullyShown = 1; }

  // One pass of the mouse as the dispatcher makes it: the pointer first, then the presses.
  void Move(int x, int y, int wheel = 0) { HandleMouseMoveAndWheel(x, y, wheel); }
  void Left(int x = 500, int y = 500) {
    Move(x, y);
    HandleLeftClick(nullptr, x, y);
  }
  void Right(int x = 500, int y = 500) {
    Move(x, y);
    HandleRightClick(nullptr, x, y);
  }

  std::vector<uint8_t> hitMap_;
  MessageWindowSkin savedSkin_{};
};

TEST_F(Mouse, TheFirstLinkThatAppliesTakesThePointer) {
  struct Case {
    int open;  // index into g_open, -1 none
    uint32_t lock;
    std::vector<std::string> move, left, right;
    bool gameActs;  // the left click released the message
  } cases[] = {
      // The dialog answers even in a cut scene; a click needs a focused button.
      {0, 1, {}, {"dialog-close 1"}, {"dialog-close 3"}, false},
      {-1, 1, {}, {}, {}, false},  // the lock: nothing
      {1, 1, {}, {}, {}, false},   // the lock comes before the screens
      {1, 0, {"saveload-move"}, {"saveload-click"}, {"saveload-close 300", "return"}, false},
      {2, 0, {"config-move"}, {"config-apply 0"}, {"config-close 300", "return"}, false},
      {3, 0, {"detail-move"}, {"detail-click"}, {"detail-back"}, false},
      {4, 0, {"list-move"}, {"list-click"}, {"list-close", "return"}, false},
      {5, 0, {"backlog-move"}, {"backlog-click 01"}, {"backlog-close"}, false},
      {6, 0, {"menu-hover"}, {"menu-close"}, {"menu-close"}, false},
      {7, 0, {"hxr-move"}, {"hxr-click 0"}, {"hxr-click 1"}, false},  // the screen stays open
      {-1, 0, {}, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.open << " lock " << c.lock);
    std::memset(g_open, 0, sizeof g_open);
    if (c.open >= 0) g_open[c.open] = 1;
    g_scriptLock = c.lock;
    std::memset(&M(), 0, sizeof M());
    Waiting();
    g_dialogHit = 1;
    g_menuHit = 5;  // the menu's Close item under the pointer
    g_menuHovered = 0;

    g_calls.clear();
    g_dialogAnswer = -1;
    Move(500, 300);
    EXPECT_EQ(g_calls, c.move);
    if (c.open == 0) {
      EXPECT_EQ(g_dialogAnswer, 1);  // the hovered button took the focus
    }

    g_calls.clear();
    HandleLeftClick(nullptr, 500, 300);
    EXPECT_EQ(g_calls, c.left);
    EXPECT_EQ(M().waiting, c.gameActs ? 0u : 1u);

    g_calls.clear();
    HandleRightClick(nullptr, 500, 300);
    EXPECT_EQ(g_calls, c.right);
  }
  // Several screens open: the save/load screen is first.
  std::memset(g_open, 0, sizeof g_open);
  g_open[1] = g_open[2] = g_open[5] = 1;
  g_scriptLock = 0;
  g_calls.clear();
  Left();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"saveload-move", "saveload-click"}));
  // Without a focused button a click leaves the dialog alone.
  std::memset(g_open, 0, sizeof g_open);
  g_open[0] = 1;
  g_dialogHit = -1;
  g_calls.clear();
  Left();
  EXPECT_TRUE(g_calls.empty());
  // The release ends the replay screen's drag only while it is open.
  HandleMouseRelease();
  g_open[7] = 1;
  HandleMouseRelease();
  EXPECT_EQ(g_calls, std::vector<std::string>{"hxr-drop"});
}

TEST_F(Mouse, ALeftClickAbortsAClickSkippableScriptDuringItsLock) {
  WriteScript("brand", "lock 1\ntimer 50\nwaittimer 0\nvar 1, 2, 0, 1\nreturn");
  Start("call \"brand\"\nvar 1, 3, 0, 1\npause");
  ScriptTest::Pass();
  ASSERT_EQ(g_clickSkippable, 1u);
  ASSERT_EQ(g_scriptLock, 1u);
  HandleRightClick(nullptr, 500, 500);  // not a decide: the lock holds
  EXPECT_EQ(g_scriptLock, 1u);
  Left();
  EXPECT_EQ(g_scriptLock, 0u);
  EXPECT_EQ(g_clickSkippable, 0u);
  ScriptTest::Pass();
  EXPECT_EQ(Var(2), 0);
  EXPECT_EQ(Var(3), 1);
}

TEST_F(Mouse, ALeftClickAdvancesTheMessageStepByStep) {
  struct Case {
    uint32_t fullyShown, timedReveal, mode, fadesPending, lineSteps, keepText;
    uint32_t showAll, finishFades, waitClick, waiting;  // afterwards
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 1, 0, 1, 1},  // the rest of the text at once
      {0, 1, 0, 0, 0, 0, 0, 0, 1, 1},  // a timed reveal is not cut short by a click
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
    Left();
    EXPECT_EQ(M().showAllRequest, c.showAll);
    EXPECT_EQ(uint32_t(g_finishTextFades), c.finishFades);
    EXPECT_EQ(M().waitClick, c.waitClick);
    EXPECT_EQ(M().waiting, c.waiting);
  }
}

TEST_F(Mouse, ALeftClickInTheGameTakesTheFirstStepThatApplies) {
  // Skipping: the click only ends the skip.
  Waiting();
  M().skipMode = 1;
  Left();
  EXPECT_EQ(M().skipMode, 0u);
  EXPECT_EQ(M().skipStopped, 1u);
  EXPECT_EQ(M().waiting, 1u);
  // A click wait ends, whatever the keep-voice setting says, and the message goes on.
  g_gameConfig[ConfigIndex::KeepVoiceOnAdvance] = 1;
  g_clickWait.waiting = 1;
  Left();
  EXPECT_EQ(g_clickWait.waiting, 0u);
  EXPECT_EQ(M().waiting, 0u);
  // A keyword link under the pointer opens the glossary instead of advancing, while its window
  // shows; the script having hidden the window, the click only advances.
  Waiting();
  g_messageWindowFade.shown = 1;
  g_linkRegions.push_back(LinkRegion{7, RECT{100, 600, 180, 630}});
  Left(120, 610);
  EXPECT_EQ(M().waiting, 1u);
  Left(300, 610);
  EXPECT_EQ(M().waiting, 0u);
  Waiting();
  g_messageWindowFade.shown = 0;
  Left(120, 610);
  EXPECT_EQ(M().waiting, 0u);
  // A hidden window takes no advance; the click shows it again.
  Waiting();
  M().hiddenByUser = 1;
  Left();
  EXPECT_EQ(M().hiddenByUser, 0u);
  EXPECT_EQ(M().waiting, 1u);
  Left();
  EXPECT_EQ(M().waiting, 0u);
}

TEST_F(Mouse, TheWheelOpensTheBacklogOrAdvances) {
  Waiting();
  Move(500, 500, 120);
  EXPECT_EQ(g_calls, std::vector<std::string>{"backlog-open"});
  // Not while skipping.
  g_calls.clear();
  M().skipThisMessage = 1;
  Move(500, 500, 120);
  EXPECT_TRUE(g_calls.empty());
  M().skipThisMessage = 0;
  // Wheel down advances, and cuts a message of mode 2 short where a click does not.
  M().fullyShown = 0;
  M().mode = 2;
  Left();
  EXPECT_EQ(M().showAllRequest, 0u);
  Move(500, 500, -120);
  EXPECT_EQ(M().showAllRequest, 1u);
  // Nothing while no message waits, or the window is hidden.
  std::memset(&M(), 0, sizeof M());
  Move(500, 500, -120);
  EXPECT_EQ(M().showAllRequest, 0u);
  Waiting();
  M().hiddenByUser = 1;
  Move(500, 500, -120);
  EXPECT_EQ(M().waiting, 1u);
  M().hiddenByUser = 0;
  Move(500, 500, -120);
  EXPECT_EQ(M().waiting, 0u);
}

TEST_F(Mouse, TheBacklogWheelStepsOneLineThenTwo) {
  g_open[5] = 1;
  for (int wheel : {120, 120, -120, 0, -120, 0, 0}) Move(500, 500, wheel);
  EXPECT_EQ(g_backlogWheelLines, (std::vector<int>{1, 2, 2, 0, 1, 0, 0}));
  // A pass handled elsewhere ends the turn too.
  g_backlogWheelLines.clear();
  Move(500, 500, 120);
  g_open[0] = 1;
  Move(500, 500, 120);
  g_open[0] = 0;
  Move(500, 500, 120);
  EXPECT_EQ(g_backlogWheelLines, (std::vector<int>{1, 1}));
}

class MouseChoosing : public Mouse {
 protected:
  void SetUp() override {
    Mouse::SetUp();
    OfferFourChoiceRows();
    M().waitClick = 1;
  }
  int Highlighted() { return HighlightedChoiceRow(); }
};

// Three enabled rows: tops at (338 - 147) / 2 + 70 = 165, then 226 and 287, 49 high, x 248..779.
TEST_F(MouseChoosing, RowsAreFoundByTheBoxGeometry) {
  const struct {
    int x, y, row;
  } cases[] = {
      {248, 165, 0}, {779, 213, 0}, {500, 214, -1}, {500, 225, -1}, {500, 226, 2},
      {500, 287, 3}, {500, 335, 3}, {500, 336, -1}, {247, 170, -1}, {780, 170, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ChoiceRowAtPoint(c.x, c.y), c.row) << c.x << "," << c.y;
  // One row: its top at 70 + 144.
  g_choices.entries[2].enabled = g_choices.entries[3].enabled = 0;
  g_choices.enabledCount = 1;
  EXPECT_EQ(ChoiceRowAtPoint(500, 213), -1);
  EXPECT_EQ(ChoiceRowAtPoint(500, 214), 0);
}

TEST_F(MouseChoosing, HoverMovesTheHighlightAndAClickPicks) {
  Move(500, 240);
  EXPECT_EQ(Highlighted(), 2);
  EXPECT_EQ(g_choices.dirty, 1u);
  g_choices.dirty = 0;
  Move(510, 241);  // the same row: nothing to redraw
  EXPECT_EQ(g_choices.dirty, 0u);
  Move(500, 300);
  EXPECT_EQ(Highlighted(), 3);
  g_choices.dirty = 0;
  Move(500, 220);  // between rows: no highlight
  EXPECT_EQ(Highlighted(), -1);
  EXPECT_EQ(g_choices.dirty, 1u);

  // A click between the rows picks nothing.
  Left(500, 220);
  EXPECT_EQ(g_choices.active, 1u);
  EXPECT_EQ(g_backlog.count, 0u);
  Left(500, 170);
  EXPECT_EQ(Var(10), 100);
  EXPECT_EQ(g_choices.active, 0u);
  EXPECT_EQ(M().waitClick, 0u);
  ASSERT_EQ(g_backlog.count, 1u);
  EXPECT_EQ(g_backlog.entries[0].isChoice, 1);
  EXPECT_EQ(g_backlog.entries[0].chosenRow, 0);
}

TEST_F(MouseChoosing, AHiddenWindowTakesNoPick) {
  M().hiddenByUser = 1;
  Left(500, 170);
  EXPECT_EQ(g_choices.active, 1u);
  EXPECT_EQ(M().hiddenByUser, 0u);  // the click showed the window again
  Left(500, 170);
  EXPECT_EQ(g_choices.active, 0u);
}

TEST_F(Mouse, TheWindowsButtonsAreFoundByItsHitMap) {
  Waiting();
  Move(ButtonX(8), kButtonY);
  EXPECT_EQ(g_messageWindowSkin.hoveredButton, 8);
  Move(ButtonX(8) + 8, kButtonY);  // between two buttons
  EXPECT_EQ(g_messageWindowSkin.hoveredButton, 0);
  Move(ButtonX(1), 100);  // outside the window
  EXPECT_EQ(g_messageWindowSkin.hoveredButton, 0);

  struct Case {
    int button;
    const char* what;
  } cases[] = {{8, "hide"}, {1, "skip"}, {3, "auto"}, {2, "backlog"}, {5, "menu"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(&M(), 0, sizeof M());
    std::memset(&g_autoMode, 0, sizeof g_autoMode);
    Waiting();
    g_calls.clear();
    Left(ButtonX(c.button), kButtonY);
    EXPECT_EQ(M().waiting, 1u);  // a button's click never advances
    EXPECT_EQ(M().hiddenByUser, c.button == 8 ? 1u : 0u);
    EXPECT_EQ(M().skipMode, c.button == 1 ? 1u : 0u);
    EXPECT_EQ(g_autoMode.on, c.button == 3 ? 1u : 0u);
    EXPECT_EQ(g_autoMode.waitStarted, c.button == 3 ? 1u : 0u);
    std::vector<std::string> expected;
    if (c.button == 2) expected = {"backlog-open"};
    if (c.button == 5) expected = {"menu-open"};
    EXPECT_EQ(g_calls, expected);
  }
  // Skip follows the read-only setting; with a choice open it toggles resuming after the choice.
  std::memset(&M(), 0, sizeof M());
  Waiting();
  g_gameConfig[ConfigIndex::SkipReadOnly] = 1;
  Left(ButtonX(1), kButtonY);
  EXPECT_EQ(M().skipMode, 0u);
  g_choices.active = 1;
  Left(ButtonX(1), kButtonY);
  EXPECT_EQ(M().resumeSkipAfterChoice, 1u);
  EXPECT_EQ(M().skipMode, 0u);
  // A hidden window's buttons do not answer: the click shows the window.
  g_choices.active = 0;
  M().hiddenByUser = 1;
  Left(ButtonX(8), kButtonY);
  EXPECT_EQ(M().hiddenByUser, 0u);
  // Nor do they while no message waits.
  std::memset(&M(), 0, sizeof M());
  Left(ButtonX(8), kButtonY);
  EXPECT_EQ(M().hiddenByUser, 0u);
}

TEST_F(Mouse, TheQuickSaveAndLoadButtonsDoNothingWhileGreyed) {
  const ScopedSaveFolder folder(dir_.c_str());
  ASSERT_TRUE(platform::WriteFileAtomically(SaveSlotPath(101, 0), "x", 1));  // a quick save to load
  for (const QuickSlotCase& c : kQuickSlotCases) {
    SCOPED_TRACE(testing::Message() << "saveDisabled " << c.saveDisabled << " replay " << c.replay);
    g_saveDisabled = c.saveDisabled;
    SystemVar(SystemVariable::ReplayMode) = c.replay;
    std::memset(&M(), 0, sizeof M());
    Waiting();
    g_calls.clear();
    Left(ButtonX(int(WindowButtonId::QuickSave)), kButtonY);
    EXPECT_EQ(g_calls, c.acts ? std::vector<std::string>{"quick-save"} : std::vector<std::string>{});
    g_pendingRequests.pendingLoadSlot = 0;
    g_transition.active = 0;
    Left(ButtonX(int(WindowButtonId::QuickLoad)), kButtonY);
    EXPECT_EQ(g_pendingRequests.pendingLoadSlot, c.acts ? 101 : 0);
    if (!c.acts) {
      EXPECT_EQ(M().waiting, 1u);  // nor does the click fall through to the message
    }
    g_transition.active = 0;
  }
  ClearPendingRequests();
  SystemVar(SystemVariable::ReplayMode) = 0;
}

TEST_F(Mouse, TheRightClickFollowsItsSetting) {
  struct Case {
    int action;
    uint32_t hiddenBefore;
    uint32_t hiddenAfter;
    std::vector<std::string> calls;
  } cases[] = {
      {0, 0, 1, {}},           {0, 1, 0, {}},           {1, 0, 0, {"menu-open"}},
      {1, 1, 0, {}},  // a hidden window is shown first
      {2, 0, 0, {"minimise"}}, {2, 1, 1, {"minimise"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << c.hiddenBefore);
    std::memset(&M(), 0, sizeof M());
    Waiting();
    M().hiddenByUser = c.hiddenBefore;
    g_gameConfig[ConfigIndex::RightClickAction] = c.action;
    g_calls.clear();
    Right();
    EXPECT_EQ(M().hiddenByUser, c.hiddenAfter);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(M().waiting, 1u);
  }
  // Nothing while skipping, in a timed reveal or without a message.
  g_gameConfig[ConfigIndex::RightClickAction] = 0;
  for (int k = 0; k < 3; ++k) {
    std::memset(&M(), 0, sizeof M());
    Waiting();
    if (k == 0) M().skipMode = 1;
    if (k == 1) M().timedReveal = 1;
    if (k == 2) M().waitClick = 0;
    Right();
    EXPECT_EQ(M().hiddenByUser, 0u) << k;
  }
}

TEST_F(Mouse, TheMiddleClickOpensTheMenuOnlyUnderTheHideSetting) {
  struct Case {
    int action;
    uint32_t hidden, skip, lock;
    int open;  // a screen open, -1 none
    bool opens;
  } cases[] = {
      {0, 0, 0, 0, -1, true},
      {1, 0, 0, 0, -1, false},
      {2, 0, 0, 0, -1, false},
      {0, 1, 0, 0, -1, false},
      {0, 0, 1, 0, -1, false},
      {0, 0, 0, 1, -1, false},
      {0, 0, 0, 0, 6, false},
      {0, 0, 0, 0, 2, false},
      {0, 0, 0, 0, 1, false},
      // Nor over the glossary, the backlog or the replay screen, which keep the keys and pointer.
      {0, 0, 0, 0, 3, false},
      {0, 0, 0, 0, 4, false},
      {0, 0, 0, 0, 5, false},
      {0, 0, 0, 0, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << c.hidden << c.skip << c.lock << c.open);
    std::memset(&M(), 0, sizeof M());
    std::memset(g_open, 0, sizeof g_open);
    if (c.open >= 0) g_open[c.open] = 1;
    M().hiddenByUser = c.hidden;
    M().skipMode = c.skip;
    g_scriptLock = c.lock;
    g_gameConfig[ConfigIndex::RightClickAction] = c.action;
    g_calls.clear();
    HandleMiddleClick();
    const std::vector<std::string> expected =
        c.opens ? std::vector<std::string>{"menu-open"} : std::vector<std::string>{};
    EXPECT_EQ(g_calls, expected);
  }
  // A full-screen movie leaves no room for the menu; a background or inset movie does.
  std::memset(&M(), 0, sizeof M());
  std::memset(g_open, 0, sizeof g_open);
  g_scriptLock = 0;
  g_gameConfig[ConfigIndex::RightClickAction] = 0;
  for (int mode = 1; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    g_movieMode = mode;
    g_calls.clear();
    HandleMiddleClick();
    EXPECT_EQ(g_calls, mode >= 3 ? std::vector<std::string>{"menu-open"} : std::vector<std::string>{});
  }
  g_movieMode = 0;
}

TEST_F(Mouse, TheSystemMenuHoverAndItsItems) {
  g_open[6] = 1;
  g_menuHit = 3;
  Move(500, 100);
  EXPECT_EQ(g_menuHovered, 3);
  Move(500, 100);  // unchanged: no second sound
  EXPECT_EQ(g_calls, std::vector<std::string>{"menu-hover"});
  // Leaving the menu for the game clears its hover.
  g_open[6] = 0;
  Move(500, 100);
  EXPECT_EQ(g_menuHovered, 0);
  // Close closes; nothing without a hovered item.
  g_open[6] = 1;
  g_calls.clear();
  g_menuHit = 0;
  Left();
  g_menuHit = 5;
  Left();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"menu-hover", "menu-close"}));
}

}  // namespace

namespace {

// During a transition some links hold the pointer and others let it go on to the game, where a
// click cuts the transition short.
TEST_F(Mouse, ATransitionHoldsSomeScreensAndTheGameCutsIt) {
  struct Case {
    int open;
    std::vector<std::string> move, left, right;
  } cases[] = {
      {0, {}, {}, {}},  // the dialog waits
      {1, {}, {}, {}},  // the save/load screen lets hover and click go on, not the right click
      {2, {}, {"config-apply 0"}, {}},  // a settings click acts even now
      {3, {"detail-move"}, {}, {"detail-back"}},
      {5, {}, {}, {}},
      {-1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    std::memset(g_open, 0, sizeof g_open);
    if (c.open >= 0) g_open[c.open] = 1;
    std::memset(&M(), 0, sizeof M());
    Waiting();
    g_dialogAnswer = g_dialogHit = 0;
    g_transition.active = 1;
    g_transition.type = 5;
    g_calls.clear();
    Move(500, 500);
    EXPECT_EQ(g_calls, c.move);
    g_calls.clear();
    HandleLeftClick(nullptr, 500, 500);
    EXPECT_EQ(g_calls, c.left);
    // Only the links that let the click go on reach the game, which cuts the transition.
    EXPECT_EQ(g_transition.type, c.open == 1 || c.open == -1 ? 0 : 5);
    EXPECT_EQ(M().waiting, 1u);
    g_calls.clear();
    HandleRightClick(nullptr, 500, 500);
    EXPECT_EQ(g_calls, c.right);
  }
  g_transition.active = 0;
}

}  // namespace
