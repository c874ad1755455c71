#include "devices/input/input.h"
#include "shell/game.h"
#include "tests/script/script_fixture.h"

namespace {

using Timers = ScriptTest;

// One frame: the timer step, then the interpreter pass, at the test clock's time.
void Frame(uint32_t elapsedMs) {
  platform::AdvanceTestClock(elapsedMs);
  UpdateFrameTimers(elapsedMs, platform::NowMs());
  RunScriptFrame(platform::NowMs(), 0);
}

TEST_F(Timers, TheScriptTimerReleasesItsWaitOnceItRunsOut) {
  Start("timer 5\nwaittimer 0\nvar 1, 1, 0, 1\ntimerexpired 2\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(g_scriptTimer.waiting, 1u);
  EXPECT_EQ(g_scriptTimer.endMs - g_scriptTimer.startMs, 500u);
  Frame(499);
  EXPECT_EQ(Var(1), 0);
  Frame(1);
  EXPECT_EQ(g_scriptTimer.expired, 1u);
  EXPECT_EQ(g_scriptTimer.running, 0u);
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(Var(2), 1);
}

TEST_F(Timers, ATimerThatRanOutBeforeTheWaitReleasesItInTheNextStep) {
  Start("timer 1\npause\nwaittimer 0\nvar 1, 1, 0, 1\npause");
  EXPECT_EQ(Pass(), 1);
  Frame(200);  // expires in this step, the pass reaches the wait
  EXPECT_EQ(g_scriptTimer.waiting, 1u);
  EXPECT_EQ(Var(1), 0);
  Frame(15);
  EXPECT_EQ(Var(1), 1);
}

TEST_F(Timers, TheScriptTimerSurvivesTheClockWrap) {
  platform::SetTestClock(0xFFFFFF00u);
  Start("timer 10\nwaittimer 0\nvar 1, 1, 0, 1\npause");
  EXPECT_EQ(Pass(), 1);
  Frame(0x80);  // past the wrap, still before the end
  EXPECT_EQ(Var(1), 0);
  Frame(1000);
  EXPECT_EQ(Var(1), 1);
}

// A pause of the game clock across the timer's end keeps the time that was left: 300 ms after the
// resume, not at once.
TEST_F(Timers, APauseAcrossTheEndKeepsTheTimeLeft) {
  Start("timer 5\nwaittimer 0\nvar 1, 1, 0, 1\npause");
  EXPECT_EQ(Pass(), 1);
  Frame(200);
  PauseGameClock();
  for (int i = 0; i < 40; ++i) Frame(250);  // frames go on while a screen is open
  EXPECT_EQ(g_scriptTimer.expired, 0u);
  ResumeGameClock(0);
  Frame(299);
  EXPECT_EQ(Var(1), 0);
  Frame(1);
  EXPECT_EQ(Var(1), 1);
}

TEST_F(Timers, ClickWaitEndsByItsTimeOutOrInAutoMode) {
  Start("waitclick 300\nvar 1, 1, 0, 1\nwaitclick 0\nvar 1, 1, 0, 2\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(g_clickWait.waiting, 1u);
  Frame(299);
  EXPECT_EQ(Var(1), 0);
  Frame(1);
  EXPECT_EQ(Var(1), 1);
  // Without a time-out only auto mode ends it: 5 x 55 ms at level 7.
  EXPECT_EQ(g_clickWait.waiting, 1u);
  Frame(1000);
  EXPECT_EQ(g_clickWait.waiting, 1u);
  g_autoMode.on = 1;
  g_autoMode.waitStartMs = platform::NowMs();
  Frame(274);
  EXPECT_EQ(Var(1), 1);
  Frame(1);
  EXPECT_EQ(Var(1), 2);
}

TEST_F(Timers, AutoModeDismissesAKeptMessageAfterItsBytes) {
  g_autoMode.on = 1;
  g_autoMode.waitStarted = 1;
  g_autoMode.messageLength = 40;
  g_autoMode.waitStartMs = platform::NowMs();
  g_messageState.keepText = g_messageState.waiting = g_messageState.waitClick = 1;
  platform::AdvanceTestClock(2199);
  UpdateFrameTimers(2199, platform::NowMs());
  EXPECT_EQ(g_messageState.waiting, 1u);
  // The window hidden by the player holds it; the time keeps counting.
  g_messageState.hiddenByUser = 1;
  platform::AdvanceTestClock(10);
  UpdateFrameTimers(10, platform::NowMs());
  EXPECT_EQ(g_messageState.waiting, 1u);
  g_messageState.hiddenByUser = 0;
  UpdateFrameTimers(0, platform::NowMs());
  EXPECT_EQ(g_messageState.waiting, 0u);
  EXPECT_EQ(g_messageState.waitClick, 0u);
}

TEST_F(Timers, PlayTimeIconAndKeyLatches) {
  g_playTime = {100, 10};
  g_clickWaitCell = 7;
  g_clickWaitIconStepMs = platform::NowMs();
  g_keyLatch[3] = {1, platform::NowMs()};
  platform::AdvanceTestClock(50);
  UpdateFrameTimers(50, platform::NowMs());
  EXPECT_EQ(g_playTime.totalMs, 150u);
  EXPECT_EQ(g_playTime.runMs, 60u);
  EXPECT_EQ(g_clickWaitCell, 7);  // 50 ms is not yet more than 50
  EXPECT_EQ(g_keyLatch[3].down, 1);
  platform::AdvanceTestClock(451);
  UpdateFrameTimers(451, platform::NowMs());
  EXPECT_EQ(g_clickWaitCell, 0);     // after cell 7 comes cell 0
  EXPECT_EQ(g_keyLatch[3].down, 0);  // 501 ms after the press
  EXPECT_EQ(g_keyLatch[3].pressMs, platform::NowMs());
  g_keyLatch[3] = {};
}

}  // namespace
