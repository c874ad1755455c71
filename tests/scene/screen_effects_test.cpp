/*
 * Runs the full-screen effects over known pictures on plane 1 and checks the pixels they leave and
 * the counters in g_screenEffect and g_screenFlash. A test fills the global effect record with
 * Start, then calls Frame once per step: the scene is painted, RunScreenEffect changes it in
 * place, and the test reads pixels back or asks the IsScreenEffect queries. Since the records are
 * globals, they are zeroed around each test, and a fixed clock and random seed make the shaking
 * effects repeatable.
 */
#include "scene/screen_effects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "display/display.h"
#include "display/planes.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "shell/config.h"
#include "shell/game.h"
#include "tests/display/display_fixture.h"
#include "text/message.h"

namespace {

using Pattern = std::function<uint32_t(int, int)>;

// Each position its own colour: x in the low bits, y above (no blending may touch it).
uint32_t Position(int x, int y) { return uint32_t(x) | uint32_t(y) << 12; }
// Independent channels, for effects that blend.
uint32_t Channels(int x, int y) {
  // The masks keep each channel inside its own byte, so no carry reaches the neighbour when two
  // pixels are blended. For (300, 50): 2100 & 0xFF = 0x34 and 150 = 0x96, giving 0x409634.
  return uint32_t((x * 7) & 0xFF) | uint32_t((y * 3) & 0xFF) << 8 | 0x400000u;
}

class ScreenEffects : public WideDisplaySuite {
 protected:
  void SetUp() override {
    platform::UseTestClock(true, 5000);
    platform::SeedRandom(7);
    std::memset(&g_screenEffect, 0, sizeof g_screenEffect);
    std::memset(&g_screenFlash, 0, sizeof g_screenFlash);
    std::memset(&g_screenFlashTimer, 0, sizeof g_screenFlashTimer);
    ASSERT_TRUE(CreatePlane(1, 1024, 768));
    // The configured position starts equal to the home position, so a test can tell a returned
    // window from one left displaced.
    g_messageWindowHomePos = {0, 578};
    g_gameConfig[ConfigIndex::MessageWindowX] = 0;
    g_gameConfig[ConfigIndex::MessageWindowY] = 578;
  }
  void TearDown() override {
    std::memset(&g_screenEffect, 0, sizeof g_screenEffect);
    std::memset(&g_screenFlash, 0, sizeof g_screenFlash);
    platform::UseTestClock(false);
  }

  static void Start(int type, int count, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0, int noWait = 0) {
    ScreenEffect& e = g_screenEffect;
    // Zeroing the whole record also resets the running fields such as amplitude and phase, so a
    // second Start within one test inherits nothing from the effect before it.
    std::memset(&e, 0, sizeof e);
    e.type = type, e.count = count, e.p1 = p1, e.p2 = p2, e.p3 = p3, e.p4 = p4, e.noWait = noWait;
  }
  // One frame: the scene composed afresh onto plane 1, then the effect.
  static void Frame(const Pattern& scene, int ticks = 1) {
    PaintPlane32(1, scene);
    RunScreenEffect(ticks);
  }
};

TEST_F(ScreenEffects, DoubleImageSlidesItsOffsetAndCountsCycles) {
  // The offset goes from 20 down to 2 in steps of 2, which makes a cycle 10 ticks long; three
  // counts therefore end the effect after exactly 30 ticks.
  Start(1, 3, /*p1*/ 2, 0, /*p3*/ 20, 0);
  for (int tick = 0; tick < 30; ++tick) {
    SCOPED_TRACE(tick);
    ASSERT_EQ(g_screenEffect.type, 1);
    EXPECT_EQ(IsScreenEffectHolding(), 1);
    const int offset = 20 - 2 * (tick % 10);
    Frame(Channels);
    // These columns keep both x - offset and x + offset inside the plane, from column 0 up to
    // column 1000, so both images contribute. One column further left, x - offset is -1 and only
    // the other image is left.
    for (int x : {offset, 300, 1000 - offset})
      EXPECT_EQ(PlanePixel32(1, x, 50),
                ExpectedBlend(Channels(x + offset, 50), Channels(x - offset, 50), 128))
          << x;
    EXPECT_EQ(PlanePixel32(1, offset - 1, 50), Channels(offset - 1 + offset, 50));  // shifted only
  }
  EXPECT_EQ(g_screenEffect.type, 0);
  EXPECT_EQ(IsScreenEffectHolding(), 0);
}

TEST_F(ScreenEffects, DoubleImageWithoutParametersDrawsNothingAndStillEnds) {
  Start(1, 1);  // cycle length raised to 1, offsets 0
  Frame(Position);
  EXPECT_EQ(PlanePixel32(1, 10, 10), Position(10, 10));
  EXPECT_EQ(g_screenEffect.type, 0);
}

TEST_F(ScreenEffects, BlinkingNegativeInvertsOnOddCounts) {
  // A count lasts four ticks, so five counts fill the 20 ticks and the type clears on the last
  // one.
  Start(4, 5);
  for (int tick = 0; tick < 20; ++tick) {
    SCOPED_TRACE(tick);
    Frame(Position);
    const bool inverted = (tick / 4) % 2 == 0;  // counts 5, 3, 1
    EXPECT_EQ(PlanePixel32(1, 9, 9), inverted ? ~Position(9, 9) & 0xFFFFFF : Position(9, 9));
  }
  EXPECT_EQ(g_screenEffect.type, 0);

  Start(4, -1);  // endless: -1 inverted and -2 normal in turn
  for (int tick = 0; tick < 40; ++tick) {
    Frame(Position);
    EXPECT_EQ(PlanePixel32(1, 9, 9) != Position(9, 9), (tick / 4) % 2 == 0) << tick;
  }
  EXPECT_EQ(g_screenEffect.type, 4);
  // An endless effect must not hold, although its type stays set.
  EXPECT_EQ(IsScreenEffectHolding(), 0);
}

TEST_F(ScreenEffects, ZoomPulseShakesByAtMostFourPixels) {
  // A smooth ramp (a stretch may filter): blue x / 4, green y / 4.
  const Pattern ramp = [](int x, int y) { return uint32_t(x / 4) | uint32_t(y / 4) << 8; };
  Start(6, 2);
  bool moved = false;
  for (int tick = 0; tick < 24; ++tick) {
    ASSERT_EQ(g_screenEffect.type, 6) << tick;
    Frame(ramp);
    const uint32_t v = PlanePixel32(1, 512, 384);
    const int bx = int(v & 0xFF), gy = int((v >> 8) & 0xFF);
    // One ramp step covers four pixels, so a shift of 4 at the centre, where the values are 128
    // and 96, changes a channel by 1 at most.
    EXPECT_LE(std::abs(bx - 128), 1) << tick;
    EXPECT_LE(std::abs(gy - 96), 1) << tick;
    // The centre alone would pass even if nothing were drawn; a far corner has to differ in at
    // least one frame to show that the picture was stretched.
    moved |= PlanePixel32(1, 1020, 760) != ramp(1020, 760);
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(g_screenEffect.type, 0);
}

TEST_F(ScreenEffects, WindowShakeEndsWithTheWindowAtHome) {
  Start(7, 1);
  for (int tick = 0; tick < 8; ++tick) {
    // One count of the shake lasts these eight ticks, and the limit of 16 pixels is checked after
    // every one of them.
    Frame(Position);
    EXPECT_LE(std::abs(g_gameConfig[ConfigIndex::MessageWindowX] - 0), 16);
    EXPECT_LE(std::abs(g_gameConfig[ConfigIndex::MessageWindowY] - 578), 16);
  }
  EXPECT_EQ(g_screenEffect.type, 0);
  EXPECT_EQ(g_gameConfig[ConfigIndex::MessageWindowX], 0);
  EXPECT_EQ(g_gameConfig[ConfigIndex::MessageWindowY], 578);
}

// Waves: the amplitude rises to p1, the count runs out after count x 768 (rows) or x 1024
// (columns) phase steps of 4 a tick, then the amplitude falls away and the effect ends.
TEST_F(ScreenEffects, WavesRiseRunOutAndFadeAway) {
  struct Case {
    int type, p1, p2, span;
  } cases[] = {{2, 40, 0, 768}, {3, 40, 0, 1024}, {8, 40, 24, 768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Start(c.type, 1, c.p1, c.p2);
    Frame(Position, 2);
    // The amplitude grows by 8 a tick: two ticks give 16, and growth stops at p1, here 40.
    EXPECT_EQ(g_screenEffect.amplitude, 16);
    EXPECT_NE(PlanePixel32(1, 700, 100), Position(700, 100));
    // The limit of 1000 frames turns a count that never runs out into failed expectations instead
    // of an endless loop.
    int frames = 1;
    while (g_screenEffect.count != 0 && frames < 1000) Frame(Position, 8), ++frames;
    EXPECT_GE(g_screenEffect.phase, c.span);  // the count ran out on the step that reached it
    // Eight ticks add 32 to the phase, so it overshoots by less than one frame. From 8 after the
    // first frame, 24 more frames give 776 for a span of 768.
    EXPECT_LT(g_screenEffect.phase, c.span + 32);
    EXPECT_EQ(g_screenEffect.amplitude, 40);
    EXPECT_EQ(IsScreenEffectCounting(), 0);
    Frame(Position, 2);
    // The fall is also 8 a tick: 40 - 16 = 24, and three more ticks reach 0, which is what ends
    // the effect.
    EXPECT_EQ(g_screenEffect.amplitude, 24);
    Frame(Position, 3);
    EXPECT_EQ(g_screenEffect.type, 0);
    EXPECT_EQ(g_screenEffect.amplitude, 0);
  }
}

TEST_F(ScreenEffects, ZeroCountWaveEndsAtOnceAndRepaintAdvancesNothing) {
  // With no count left and an amplitude still at 0 there is nothing to fade, so the first tick
  // ends the wave.
  Start(2, 0, 40);
  Frame(Position);
  EXPECT_EQ(g_screenEffect.type, 0);

  Start(2, 3, 40);
  // Zero ticks stand for a repaint: the effect is drawn in its present state, and neither
  // amplitude nor phase may move.
  Frame(Position, 0);
  EXPECT_EQ(g_screenEffect.amplitude, 0);
  EXPECT_EQ(g_screenEffect.phase, 0);
  EXPECT_EQ(PlanePixel32(1, 5, 5), Position(5, 5));
}

TEST_F(ScreenEffects, TintedWaveAddsTheColourPlaneThroughTheFogMask) {
  ASSERT_TRUE(CreatePlane(2002, 1024, 768));
  FillPlane(2002, 0x402000);  // 0x00BBGGRR
  MaskBuffer& fog = g_gameStartPictures.fogMask;
  // The buffer has two pointers: data is the aligned start that is read and written, block is the
  // one to pass to free.
  fog.data = AllocAlignedBuffer(1024 * 768, &fog.block);
  ASSERT_NE(fog.data, nullptr);
  fog.width = 1024, fog.height = 768;
  std::memset(fog.data, 0, 1024 * 768);
  std::memset(fog.data, 255, 1024 * 384);  // the upper half
  Start(8, 1);                             // no amplitude: only the tint
  // Channels stay below 0x40, so adding 0x40 to blue and 0x20 to green cannot overflow, and the
  // expected value is a plain sum.
  const Pattern dark = [](int x, int y) { return uint32_t(x & 0x3F) | uint32_t(y & 0x3F) << 16; };
  Frame(dark);
  EXPECT_EQ(PlanePixel32(1, 10, 10), dark(10, 10) + 0x002040u);
  EXPECT_EQ(PlanePixel32(1, 10, 500), dark(10, 500));
  std::free(fog.block);
  // The mask belongs to a global that TearDown does not reset, so the freed pointers must be
  // cleared here.
  fog = MaskBuffer{};
  Start(8, 1);  // without the fog mask the wave runs untinted
  Frame(dark);
  EXPECT_EQ(PlanePixel32(1, 10, 10), dark(10, 10));
}

TEST_F(ScreenEffects, RowJitterRunsItsTableAndSurvivesABadPhase) {
  Start(5, -2);  // one last jitter, then the end
  Frame(Position);
  EXPECT_EQ(g_screenEffect.type, 0);

  Start(5, 1);  // an empty table: the rows stay, the cycle is 255 ticks
  // One frame short of the cycle the effect must still be active; the 255th tick uses up the only
  // count.
  for (int tick = 0; tick < 254; ++tick) Frame(Position);
  EXPECT_EQ(PlanePixel32(1, 100, 100), Position(100, 100));
  EXPECT_EQ(g_screenEffect.type, 5);
  Frame(Position);
  EXPECT_EQ(g_screenEffect.type, 0);

  Start(5, 2);
  g_screenEffect.phase = 100000;  // as a damaged save would leave it
  Frame(Position);
  // A phase past the end is treated as a finished cycle: it returns to 0 and takes one count, 2 to
  // 1.
  EXPECT_EQ(g_screenEffect.phase, 0);
  EXPECT_EQ(g_screenEffect.count, 1);
}

TEST_F(ScreenEffects, FlashRisesToItsMaximumAndFallsBackOverACycle) {
  g_screenFlash = {1, 0, 200, 0, 0, 9, 0x00FFFFFF};
  g_screenFlashTimer = {-1, 1, 0, 900, 1, 0, 0};
  // A frame advances the flash by 15 ms, so 30 frames reach the middle of the 900 ms cycle, where
  // the alpha peaks.
  for (int frame = 1; frame <= 30; ++frame) Frame(Channels);  // 450 ms
  EXPECT_EQ(g_screenFlash.currentAlpha, 200);
  Frame(Channels);
  // A frame draws with the alpha left by the frame before and only then steps it, so the peak
  // becomes visible in frame 31.
  EXPECT_EQ(PlanePixel32(1, 3, 3), ExpectedBlend(Channels(3, 3), 0xFFFFFF, 200));
  for (int frame = 32; frame <= 60; ++frame) Frame(Channels);  // 900 ms
  EXPECT_EQ(g_screenFlash.currentAlpha, 0);

  g_screenFlash = {1, 1, 255, 0, 100, 0, 0x00000010};  // additive, a zero-length cycle
  g_screenFlashTimer = {-1, 1, 0, 0, 1, 0, 0};
  Frame(Channels);
  // The alpha of 100 set above is still drawn once before it drops to 0. The colour's low byte
  // lands in the plane's third byte: (16 * 100) >> 8 = 6, added to 0x40.
  EXPECT_EQ(PlanePixel32(1, 3, 3), Channels(3, 3) + ((0x10 * 100) >> 8 << 16));
  EXPECT_EQ(g_screenFlash.currentAlpha, 0);
}

// Holding needs a positive count and noWait clear, while counting ignores noWait. A wave at count
// 0 still runs because its amplitude has yet to fall, and an endless effect answers 0 to all
// three.
TEST_F(ScreenEffects, QueriesFollowTypeCountAndNoWait) {
  struct Case {
    int type, count, noWait;
    int holding, counting, running;
  } cases[] = {
      {1, 3, 0, 1, 1, 1}, {1, 3, 1, 0, 1, 1}, {4, -1, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 1},
      {0, 3, 0, 0, 0, 0}, {9, 3, 0, 0, 0, 1},  // an unknown type from a damaged save holds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.count << " " << c.noWait);
    Start(c.type, c.count, 0, 0, 0, 0, c.noWait);
    EXPECT_EQ(IsScreenEffectHolding(), c.holding);
    EXPECT_EQ(IsScreenEffectCounting(), c.counting);
    EXPECT_EQ(IsScreenEffectRunning(), c.running);
  }
  EndScreenEffect();
  EXPECT_EQ(g_screenEffect.type, 0);
  Start(9, 3);
  Frame(Position);  // draws nothing
  EXPECT_EQ(PlanePixel32(1, 1, 1), Position(1, 1));
}

}  // namespace
