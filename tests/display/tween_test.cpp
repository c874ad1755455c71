/*
 * Runs tween timers through one or more advances and compares the repeat count, active flag,
 * elapsed time and progress they end with, then sends one record through its byte form and back.
 * The timers start active but not started, so a delay has to be used up before any time counts as
 * elapsed.
 */
#include "display/tween.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// A repeat of 0 runs once, -1 runs without end, and a positive value counts the repeats left.
TweenTimer Timer(int32_t repeat, uint32_t duration, uint32_t delay = 0) {
  return TweenTimer{repeat, 1, 0, duration, 0, delay, 0};
}

// With Timer(1, 100), an advance of 250 passes the end twice: the count stops at 0 and the
// leftover 50 still runs. A further 60 makes 110, which clamps to 100 and ends the timer. An ended
// timer reads progress 0, not 1.
TEST(Tween, AdvancesAsTheCasesSay) {
  struct Case {
    const char* what;
    TweenTimer timer;
    uint32_t steps[3];  // advances in ms; 0 ends the list
    int32_t repeat, active;
    uint32_t elapsed;
    double progress;
  } cases[] = {
      {"delay runs out", Timer(0, 200, 100), {150}, 0, 1, 50, 0.25},
      {"once reaches its end", Timer(0, 200), {150, 150}, 0, 0, 200, 0.0},
      {"forever wraps", Timer(-1, 100), {250}, -1, 1, 50, 0.5},
      {"forever sits at its end for a frame", Timer(-1, 100), {200}, -1, 1, 100, 1.0},
      {"counted repeat runs out, then once", Timer(1, 100), {250}, 0, 1, 50, 0.5},
      {"counted repeat then clamps", Timer(1, 100), {250, 60}, 0, 0, 100, 0.0},
      {"many passes in one advance", Timer(3, 10), {1005}, 0, 1, 5, 0.5},
      // An empty pass ends at once; an endless one stays at its empty end and reads complete.
      {"once, duration 0", Timer(0, 0), {1}, 0, 0, 0, 0.0},
      {"counted, duration 0", Timer(5, 0), {10}, 0, 0, 0, 0.0},
      {"forever, duration 0", Timer(-1, 0), {10, 20}, -1, 1, 0, 1.0},
  };
  for (Case& c : cases) {
    for (uint32_t ms : c.steps)
      if (ms) AdvanceTween(&c.timer, ms);
    EXPECT_EQ(c.timer.repeat, c.repeat) << c.what;
    EXPECT_EQ(c.timer.active, c.active) << c.what;
    EXPECT_EQ(c.timer.elapsed, c.elapsed) << c.what;
    EXPECT_DOUBLE_EQ(GetTweenProgress(&c.timer), c.progress) << c.what;
  }
}

TEST(Tween, DelayAndIdleTimers) {
  TweenTimer t = Timer(0, 200, 100);
  AdvanceTween(&t, 60);
  EXPECT_EQ(t.started, 0);
  EXPECT_EQ(t.elapsed, 0u);
  AdvanceTween(&t, 40);  // exactly the delay: started, nothing run yet
  EXPECT_EQ(t.started, 1);
  EXPECT_EQ(t.delay, 0u);
  EXPECT_EQ(t.elapsed, 0u);
  TweenTimer idle = Timer(0, 200);
  idle.active = 0;
  AdvanceTween(&idle, 50);
  EXPECT_EQ(idle.elapsed, 0u);
  AdvanceTween(nullptr, 5);
  EXPECT_EQ(GetTweenProgress(nullptr), 0.0);
}

TEST(Tween, RecordForm) {
  TweenTimer t{-1, 1, 0x01020304, 500, 1, 7, 3};
  uint8_t bytes[kTweenTimerFileSize];
  WriteTweenTimer(bytes, t);
  // Values are stored low byte first, so -1 begins with FF and 0x01020304 with 04.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[8], 0x04);
  EXPECT_EQ(bytes[11], 0x01);
  TweenTimer back{};
  ReadTweenTimer(bytes, &back);
  // Each field of t is nonzero and back started zeroed, so a field lost on the way shows here.
  EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0);
}

}  // namespace
