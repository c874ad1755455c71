#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devices/input/input.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/window.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "shell/config.h"
#include "shell/main_window.h"
#include "shell/shell.h"

namespace {

// Every call a pass makes, recorded by name; the frame call also records its elapsed time.
std::vector<std::string> g_calls;
// Grows over all the passes of one test, as Pass() empties g_calls but not this, so six passes can
// be compared as one list.
std::vector<uint32_t> g_frameElapsed;
uint32_t g_overrunOnTimers;  // the timer step takes this long once

// The lambdas capture nothing, so what they log and the delay they simulate live in the globals
// above. Their results are the uneventful ones: dispatch returns 0 (primary button not held) and
// the pump returns 1 (keep running).
FramePassCalls RecordingCalls() {
  FramePassCalls c;
  c.readInput = [](InputButtons*, InputButtons*) { g_calls.push_back("ReadInput"); };
  c.clearInput = [] { g_calls.push_back("ClearInput"); };
  c.dispatchFrameInput = [](InputButtons*, InputButtons*, uint32_t, int* skipHeld) {
    g_calls.push_back("DispatchFrameInput");
    *skipHeld = 0;
    return 0;
  };
  c.updateFrameTimers = [](uint32_t, uint32_t) {
    g_calls.push_back("UpdateFrameTimers");
    // Moving the clock inside the pass makes the pass itself look slow. The amount is then zeroed,
    // so the next pass is quick again.
    if (g_overrunOnTimers) platform::AdvanceTestClock(g_overrunOnTimers);
    g_overrunOnTimers = 0;
  };
  c.runScriptFrame = [](uint32_t, int) { g_calls.push_back("RunScriptFrame"); };
  c.updateAndPresentFrame = [](uint32_t elapsedMs, uint32_t, const ClientPoint*) {
    g_calls.push_back("UpdateAndPresentFrame");
    g_frameElapsed.push_back(elapsedMs);
  };
  c.updateCursorVisibility = [](uint32_t, int) { g_calls.push_back("UpdateCursorVisibility"); };
  c.presentFrame = [] { g_calls.push_back("PresentFrame"); };
  c.processAutoSaveRequest = [] { g_calls.push_back("ProcessAutoSaveRequest"); };
  c.pumpMessages = [](int*) {
    g_calls.push_back("PumpMessages");
    return 1;
  };
  return c;
}

class FrameLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseTestClock(true, 100000);
    // The call table is global too; TearDown puts the default calls back so that later tests do
    // not run against the recorders.
    g_framePassCalls = RecordingCalls();
    g_calls.clear();
    g_frameElapsed.clear();
    g_overrunOnTimers = 0;
    g_appActive = 1;
    g_runInBackground = 0;
    g_stepOnce = 0;
    g_quitting = 0;
    std::memset(&g_keyInput, 0, sizeof g_keyInput);
    std::memset(&g_padInput, 0, sizeof g_padInput);
    std::memset(&g_mouseInput, 0, sizeof g_mouseInput);
    // Must come after the test clock is set: the first pass measures its elapsed time from here,
    // which gives 0.
    BeginFrameLoop();
  }
  void TearDown() override {
    g_framePassCalls = DefaultFramePassCalls();
    g_appActive = 1;
    platform::UseTestClock(false);
  }
  // The calls of one pass up to its first pump (the wait pumps again).
  std::vector<std::string> Pass() {
    g_calls.clear();
    int code = 0;
    // A pass that ends the loop fails here, so a test that expects the end calls RunFramePass
    // itself.
    EXPECT_EQ(RunFramePass(&code), 1);
    std::vector<std::string> upToPump;
    for (const std::string& c : g_calls) {
      upToPump.push_back(c);
      if (c == "PumpMessages") break;
    }
    // g_calls keeps the whole log, including pumps made during the wait, for tests that count
    // them.
    return upToPump;
  }
};

TEST_F(FrameLoop, ActivePassCallsEverythingInOrderAndTakes15Ms) {
  uint32_t start = platform::NowMs();
  std::vector<std::string> expected = {"ReadInput",      "DispatchFrameInput",     "UpdateFrameTimers",
                                       "RunScriptFrame", "UpdateAndPresentFrame",  "UpdateCursorVisibility",
                                       "PresentFrame",   "ProcessAutoSaveRequest", "PumpMessages"};
  EXPECT_EQ(Pass(), expected);
  EXPECT_EQ(platform::NowMs() - start, 15u);
  // The wait pumps the messages while it sleeps.
  EXPECT_GE(std::count(g_calls.begin(), g_calls.end(), "PumpMessages"), 2);
}

// A pass reports the time since the previous pass began, so a delay shows up one pass later. The
// third pass still reports 15 and then takes 50; the fourth reports 50, where an added wait would
// have made it 65.
TEST_F(FrameLoop, ElapsedTimeAndTicksFollowTheClock) {
  Pass();  // elapsed 0 since BeginFrameLoop
  Pass();  // 15
  g_overrunOnTimers = 50;
  Pass();  // 15, but the pass itself takes 50 ms
  Pass();  // 50: no wait after an overrun
  g_overrunOnTimers = 400;
  Pass();  // 15
  Pass();  // 400
  std::vector<uint32_t> expected = {0, 15, 15, 50, 15, 400};
  EXPECT_EQ(g_frameElapsed, expected);
  // One tick for each whole 15 ms, at least 1 and at most 8: 29 gives 1, 50 gives 3, 119 gives 7,
  // and 400 would give 26 but is capped. 0xFFFFFFF0 is -16 as a signed number and gives 1, not the
  // cap.
  struct {
    uint32_t elapsed;
    int ticks;
  } table[] = {{0, 1},  {14, 1},  {15, 1},  {29, 1},  {30, 2},
               {50, 3}, {119, 7}, {120, 8}, {400, 8}, {0xFFFFFFF0u, 1}};
  for (auto& t : table) EXPECT_EQ(LogicTicksFor(t.elapsed), t.ticks) << t.elapsed;
}

TEST_F(FrameLoop, InactiveWindowReleasesHeldKeysOnceSkipsLogicAndStillPresents) {
  g_keyInput.held = Bit(KeyBit::Return) | Bit(KeyBit::LeftControl);
  g_keyInput.pressed = Bit(KeyBit::Return);
  g_padInput.held = Bit(PadBit::Button0);
  g_mouseInput.held = 1;
  g_mouseInput.pressed = 1;
  g_mouseInput.dx = 40;
  g_appActive = 0;
  std::vector<std::string> expected = {"ClearInput", "PresentFrame", "ProcessAutoSaveRequest",
                                       "PumpMessages"};
  EXPECT_EQ(Pass(), expected);
  // What was held becomes released, so code that waits for a key to go up is not left waiting
  // while the window is inactive.
  EXPECT_EQ(g_keyInput.released, Bit(KeyBit::Return) | Bit(KeyBit::LeftControl));
  EXPECT_EQ(g_keyInput.held, 0u);
  EXPECT_EQ(g_keyInput.pressed, 0u);
  EXPECT_EQ(g_padInput.released, Bit(PadBit::Button0));
  // The click does not wait in the mouse record to be handled again later.
  EXPECT_EQ(g_mouseInput.pressed, 0);
  EXPECT_EQ(g_mouseInput.released, 1);
  EXPECT_EQ(g_mouseInput.dx, 0);
  // The second inactive pass makes the same calls, but nothing is held any more, so the releases
  // last exactly one pass.
  EXPECT_EQ(Pass(), expected);
  EXPECT_EQ(g_keyInput.released, 0u);
  EXPECT_EQ(g_padInput.released, 0u);
  EXPECT_EQ(g_mouseInput.released, 0);
}

TEST_F(FrameLoop, BackgroundRunAndStepOnceRunTheLogicWhileInactive) {
  g_appActive = 0;
  g_runInBackground = 1;
  // The second call tells the two kinds of pass apart: DispatchFrameInput when the logic runs,
  // PresentFrame when it is skipped.
  EXPECT_EQ(Pass()[1], "DispatchFrameInput");
  g_runInBackground = 0;
  g_stepOnce = 1;
  EXPECT_EQ(Pass()[1], "DispatchFrameInput");
  EXPECT_EQ(g_stepOnce, 0);
  EXPECT_EQ(Pass()[1], "PresentFrame");  // the forced step was used up
}

TEST_F(FrameLoop, QuittingOnlyPumpsAndAQuitEndsTheLoop) {
  g_quitting = 1;
  std::vector<std::string> expected = {"PumpMessages"};
  uint32_t start = platform::NowMs();
  EXPECT_EQ(Pass(), expected);
  EXPECT_EQ(platform::NowMs(), start);  // without waiting
  // A pump result of 0 makes RunFramePass return 0 too, and the exit code written by the pump
  // reaches the caller unchanged.
  g_framePassCalls.pumpMessages = [](int* code) {
    *code = 7;
    return 0;
  };
  int code = 0;
  EXPECT_EQ(RunFramePass(&code), 0);
  EXPECT_EQ(code, 7);
}

// Unlike a quit flag set before the pass, which leaves only the pump, one set by the script midway
// drops just UpdateAndPresentFrame; the later steps still run.
TEST_F(FrameLoop, ScriptThatQuitsSkipsTheFrameButNotTheCursorUpdate) {
  g_framePassCalls.runScriptFrame = [](uint32_t, int) {
    g_calls.push_back("RunScriptFrame");
    g_quitting = 1;
  };
  std::vector<std::string> expected = {"ReadInput",
                                       "DispatchFrameInput",
                                       "UpdateFrameTimers",
                                       "RunScriptFrame",
                                       "UpdateCursorVisibility",
                                       "PresentFrame",
                                       "ProcessAutoSaveRequest",
                                       "PumpMessages"};
  EXPECT_EQ(Pass(), expected);
}

// ---- Cursor auto-hide and glide.

class Cursor : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseTestClock(true, 5000);
    g_clientSize = ClientSize{1024, 768};
    g_cursorClientPos = ClientPoint{500, 400};
    // Equal positions, so the first update sees no movement and starts counting idle time.
    g_cursorPreviousPos = g_cursorClientPos;
    g_cursorIdleMs = 0;
    // The flag and the platform's show count are separate and must agree. The two loops bring a
    // count left by an earlier test to exactly 0, the lowest value at which the cursor still
    // shows.
    g_cursorVisible = 1;
    while (platform::GetCursorShowCount() < 0) platform::ShowCursor(true);
    while (platform::GetCursorShowCount() > 0) platform::ShowCursor(false);
    g_gameConfig[ConfigIndex::CursorHideDelay] = 0;
    // A glide starts only with this setting at 0 and ConfirmDialogs on.
    g_gameConfig[ConfigIndex::NoCursorGlide] = 0;
    g_gameConfig[ConfigIndex::ConfirmDialogs] = 1;
    std::memset(&g_cursorGlide, 0, sizeof g_cursorGlide);
  }
  void TearDown() override { platform::UseTestClock(false); }
  // Idle passes of 15 ms until the cursor hides; the idle time at that moment (0 when it never does).
  uint32_t IdleUntilHidden(uint32_t limitMs) {
    // Runs one pass more than limitMs / 15, so a limit of 6000 reaches 6015 ms of idle time,
    // enough to pass the 5 s delay.
    for (uint32_t t = 0; t <= limitMs; t += 15) {
      UpdateCursorVisibility(15, 0);
      if (!g_cursorVisible) return g_cursorIdleMs;
    }
    return 0;
  }
};

TEST_F(Cursor, HidesAfterTheConfiguredIdleTimeAndComesBack) {
  // The idle time must exceed the delay, not just reach it. With 5000 ms, 333 passes give 4995 and
  // the 334th hides at 5010; 30000 is an exact multiple of 15, yet the cursor hides only at 30015.
  // Settings 2 and -1 never hide it within the 40 s tried.
  struct {
    int delay;
    uint32_t hiddenAfter;
  } table[] = {{0, 5010}, {1, 30015}, {2, 0}, {-1, 0}};
  for (auto& row : table) {
    // Starts each row with a visible cursor and no idle time. It also resets the delay to 0, so
    // the row's value has to be written afterwards.
    SetUp();
    g_gameConfig[ConfigIndex::CursorHideDelay] = row.delay;
    EXPECT_EQ(IdleUntilHidden(40000), row.hiddenAfter) << row.delay;
    if (row.hiddenAfter != 0) {
      EXPECT_LT(platform::GetCursorShowCount(), 0);
    }
  }
  // Hidden, then the pointer moves: shown again.
  SetUp();
  IdleUntilHidden(6000);
  ASSERT_EQ(g_cursorVisible, 0);
  g_cursorClientPos.x += 1;
  UpdateCursorVisibility(15, 0);
  EXPECT_EQ(g_cursorVisible, 1);
  EXPECT_GE(platform::GetCursorShowCount(), 0);
  EXPECT_EQ(g_cursorIdleMs, 0u);
  // Hidden, then the primary button is held without moving: shown again.
  IdleUntilHidden(6000);
  ASSERT_EQ(g_cursorVisible, 0);
  UpdateCursorVisibility(15, 1);
  EXPECT_EQ(g_cursorVisible, 1);
  // Outside the client area the cursor never counts as idle.
  g_cursorClientPos = ClientPoint{1024, 10};
  // With a client width of 1024, x = 1024 is the first column outside. The previous position is
  // set to match, so it is the place and not a movement that keeps the cursor shown.
  g_cursorPreviousPos = g_cursorClientPos;
  EXPECT_EQ(IdleUntilHidden(6000), 0u);
}

TEST_F(Cursor, GlideMovesInStraightSteps) {
  g_cursorClientPos = ClientPoint{100, 100};
  StartCursorGlide(300, 500, 200);
  ASSERT_EQ(g_cursorGlide.active, 1);
  // The test clock stands still, so this is also the glide's start time; steps take their time as
  // an argument. After 50 of 200 ms a quarter is done: x = 100 + 200 / 4 = 150, y = 100 + 400 / 4
  // = 200.
  uint32_t start = platform::NowMs();
  StepCursorGlide(start + 50, nullptr);
  EXPECT_EQ(g_cursorClientPos.x, 150);
  EXPECT_EQ(g_cursorClientPos.y, 200);
  StepCursorGlide(start + 199, nullptr);
  EXPECT_EQ(g_cursorClientPos.x, 299);  // truncated toward zero
  EXPECT_EQ(g_cursorGlide.active, 1);
  StepCursorGlide(start + 200, nullptr);
  EXPECT_EQ(g_cursorClientPos.x, 300);
  EXPECT_EQ(g_cursorClientPos.y, 500);
  EXPECT_EQ(g_cursorGlide.active, 0);
  // Back to where the glide came from, over 250 ms.
  StartCursorGlideBack();
  EXPECT_EQ(g_cursorGlide.lengthMs, 250u);
  // Half of 250 ms puts the pointer midway between (300, 500) and (100, 100).
  StepCursorGlide(platform::NowMs() + 125, nullptr);
  EXPECT_EQ(g_cursorClientPos.x, 200);
  EXPECT_EQ(g_cursorClientPos.y, 300);
  int x, y;
  platform::GetCursorClientPos(nullptr, &x, &y);
  // A glide of length 0 lands at once.
  StartCursorGlide(7, 8, 0);
  // No time has passed since the start, yet the step lands on the target and ends the glide.
  StepCursorGlide(platform::NowMs(), nullptr);
  EXPECT_EQ(g_cursorClientPos.x, 7);
  EXPECT_EQ(g_cursorGlide.active, 0);
}

TEST_F(Cursor, GlideNeedsTheSettingsAndShowsAHiddenCursor) {
  g_gameConfig[ConfigIndex::NoCursorGlide] = 1;
  StartCursorGlide(10, 10, 100);
  EXPECT_EQ(g_cursorGlide.active, 0);
  g_gameConfig[ConfigIndex::NoCursorGlide] = 0;
  g_gameConfig[ConfigIndex::ConfirmDialogs] = 0;
  // With ConfirmDialogs off, neither the glide nor the glide back may start.
  StartCursorGlide(10, 10, 100);
  StartCursorGlideBack();
  EXPECT_EQ(g_cursorGlide.active, 0);
  g_gameConfig[ConfigIndex::ConfirmDialogs] = 1;
  IdleUntilHidden(6000);
  ASSERT_LT(platform::GetCursorShowCount(), 0);
  // Starting is enough to show the cursor; no step has run yet.
  StartCursorGlide(10, 10, 100);
  EXPECT_EQ(g_cursorVisible, 1);
  EXPECT_GE(platform::GetCursorShowCount(), 0);  // the pointer that glides can be seen
}

TEST_F(Cursor, AKeyPressEndsTheGlideAndSwitchesToTheKeys) {
  g_mouseIsActiveDevice = 1;
  std::memset(&g_mouseInput, 0, sizeof g_mouseInput);
  StartCursorGlide(10, 10, 100);
  InputButtons keys{}, pad{};
  keys.pressed = Bit(KeyBit::Down);
  keys.held = Bit(KeyBit::Down) | Bit(KeyBit::RightControl);
  int skipHeld = 0;
  EXPECT_EQ(DispatchFrameInput(&pad, &keys, platform::NowMs(), &skipHeld), 0);
  EXPECT_EQ(g_cursorGlide.active, 0);
  EXPECT_EQ(g_mouseIsActiveDevice, 0);
  // The skip flag is rewritten by each dispatch: 1 here with RightControl held, 0 below with
  // nothing held, and 1 again with the pad's Trigger2 held.
  EXPECT_EQ(skipHeld, 1);
  // A small mouse movement does not take the device back; a larger one or a button does.
  keys = InputButtons{};
  g_mouseInput.dx = 2;
  DispatchFrameInput(&pad, &keys, platform::NowMs(), &skipHeld);
  EXPECT_EQ(g_mouseIsActiveDevice, 0);
  EXPECT_EQ(skipHeld, 0);
  // The size of the movement counts, not its direction: 2 leaves the keys in charge, -3 hands over
  // to the mouse.
  g_mouseInput.dx = -3;
  DispatchFrameInput(&pad, &keys, platform::NowMs(), &skipHeld);
  EXPECT_EQ(g_mouseIsActiveDevice, 1);
  pad.held = Bit(PadBit::Trigger2);
  // Clears the movement left from the step above, so only the button is in the record.
  g_mouseInput = MouseInput{};
  g_mouseInput.held = 1;
  EXPECT_EQ(DispatchFrameInput(&pad, &keys, platform::NowMs(), &skipHeld), 1);  // primary held
  EXPECT_EQ(skipHeld, 1);
}

TEST_F(Cursor, ThePlayersPointerEndsAGlideAndItsClickIsNotSwallowed) {
  // One round with a click and one with a movement, either of which must take control back from
  // the keys.
  for (int moved : {0, 1}) {
    g_mouseIsActiveDevice = 0;  // the glide starts while the keys lead and never runs
    std::memset(&g_mouseInput, 0, sizeof g_mouseInput);
    StartCursorGlide(10, 10, 100);
    if (moved)
      g_mouseInput.dy = 40;
    else
      g_mouseInput.pressed = 1;
    InputButtons keys{}, pad{};
    int skipHeld = 0;
    // 1000 ms is well past the 100 ms glide, so a step taken before the glide is cancelled would
    // put the pointer at x = 10.
    DispatchFrameInput(&pad, &keys, platform::NowMs() + 1000, &skipHeld);
    EXPECT_EQ(g_mouseIsActiveDevice, 1);
    EXPECT_EQ(g_cursorGlide.active, 0);
    EXPECT_NE(g_cursorClientPos.x, 10) << "the pointer was snatched onto the glide's end";
  }
}

// The primary button let go with the pointer off the picture (past the window's edge, in a bar
// beside the picture) or while the keys lead still reaches the release, which ends any drag.
TEST_F(Cursor, AReleaseOffThePictureStillEndsADrag) {
  static int drops;
  // The fixture does not reset these two call tables, so the test keeps copies and restores them
  // at the end.
  const KeyCommandCalls keys0 = g_keyCommandCalls;
  const MouseCommandCalls mouse0 = g_mouseCommandCalls;
  g_keyCommandCalls.isHxrScreenOpen = [] { return 1; };
  g_mouseCommandCalls.hxrDrop = [] { ++drops; };
  ASSERT_TRUE(platform::InitPlatform());
  platform::Window* const window = platform::CreateWindow(
      "Morowa_t", "release",
      [](platform::Window*, platform::WindowMessage, uintptr_t, intptr_t) -> intptr_t { return 0; }, false, 0,
      0, 1024, 768);
  ASSERT_NE(window, nullptr);
  platform::Window* const mainWindow = g_mainWindow;
  // The rows place the pointer through the platform in this window, so it has to be the main
  // window while they run. The old pointer is put back before the window is destroyed, so the
  // global never refers to a dead window.
  g_mainWindow = window;
  // In order: a release right of the 1024-wide area, one above its top edge, a press alone
  // outside, which drops nothing, a release inside, and a release inside while the keys lead.
  struct {
    int x, y;
    int pressed, released;
    int keysLead;
    int drops;
  } table[] = {{1030, 300, 0, 1, 0, 1},
               {500, -5, 0, 1, 0, 1},
               {1030, 300, 1, 0, 0, 0},
               {500, 300, 0, 1, 0, 1},
               {500, 300, 0, 1, 1, 1}};
  for (const auto& row : table) {
    drops = 0;
    g_mouseIsActiveDevice = row.keysLead ? 0 : 1;
    g_mouseInput = MouseInput{};
    g_mouseInput.pressed = row.pressed;
    g_mouseInput.released = row.released;
    platform::SetCursorClientPos(window, row.x, row.y);
    InputButtons keys{}, pad{};
    int skipHeld = 0;
    DispatchFrameInput(&pad, &keys, platform::NowMs(), &skipHeld);
    EXPECT_EQ(drops, row.drops) << row.x << "," << row.y;
  }
  g_mainWindow = mainWindow;
  platform::DestroyWindow(window);
  g_keyCommandCalls = keys0;
  g_mouseCommandCalls = mouse0;
}

}  // namespace
