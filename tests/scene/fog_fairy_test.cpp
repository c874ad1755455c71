// Fog and fairy particles on a headless 32-bit display: the fog's strength and drift over a cycle,
// its tiles over the page and its saved form; the fairy trail's counts, path, timing, drawing and
// mirror, with a seeded generator.
#include "scene/fog_fairy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/random.h"
#include "resources/record_io.h"
#include "scene/frame_driver.h"
#include "shell/config.h"
#include "tests/display/display_fixture.h"
#include "tests/support/archive_builder.h"
#include "tests/support/picture_files.h"

namespace {

// Checks the fog and the fairy trail by advancing them in known amounts of time and comparing
// their state and the pixels of plane 1 with values worked out by hand. The suite writes the mask
// and picture files once; each test then gets both effects newly created on a black page with the
// random generator seeded to 7. This function both fills the fog's mask file and predicts the
// drawn pixels, so a wrong texture position shows up as a wrong brightness. Its values run from 1
// to 251 and are never 0, so fog at a visible strength leaves a trace everywhere.
uint8_t FogMaskByte(int x, int y) { return uint8_t((x * 7 + y * 3) % 251 + 1); }

constexpr uint32_t kCellColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

// 32 x 8: four sparkle cells, each its own colour.
ZokFrameImage Sparkles() {
  ZokFrameImage f = SolidPicture(32, 8, 0);
  // The colour planes lie one after another, n bytes each: blue, then green, then red.
  const size_t n = 32 * 8;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) {
      // Cells are 8 pixels wide, so columns 16 to 23 belong to cell 2.
      const uint32_t c = kCellColours[x / 8];
      const size_t i = size_t(y) * 32 + x;
      f.planes[i] = uint8_t(c), f.planes[n + i] = uint8_t(c >> 8), f.planes[2 * n + i] = uint8_t(c >> 16);
    }
  return f;
}

// Both effects live in globals. SetUp creates them and TearDown destroys them, so a test may
// replace one, as the last test does, provided it leaves one to destroy.
class FogAndFairy : public WideDisplaySuite {
 protected:
  static void SetUpTestSuite() {
    WideDisplaySuite::SetUpTestSuite();
    folder_ = new TempFolder;
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder_->File("").c_str());
    ASSERT_TRUE(WriteArchive(folder_->File("CHIP.ARC"),
                             {{"fog.msk", ZokBytes(8, {MaskPicture(800, 600, FogMaskByte)})}}));
    // The sparkles' mask is 255 throughout, so the brightness drawn depends on the particle's
    // alpha alone.
    ASSERT_TRUE(WriteArchive(
        folder_->File("effect.arc"),
        {{"fairy.zok", ZokBytes(24, {Sparkles()})},
         {"fairy.msk", ZokBytes(8, {MaskPicture(32, 8, [](int, int) { return uint8_t(255); })})}}));
  }
  static void TearDownTestSuite() {
    delete folder_;
    WideDisplaySuite::TearDownTestSuite();
  }
  void SetUp() override {
    platform::UseTestClock(true, 1000);
    // A fixed seed makes the scatter of the sparkles repeatable; one test replays the same
    // sequence to predict it.
    platform::SeedRandom(7);
    ASSERT_TRUE(CreatePlane(1, 1024, 768));
    FillPlane(1, 0);
    ASSERT_EQ(CreateFogEffect(), 1);
    ASSERT_EQ(CreateFairyEffect(), 1);
    ASSERT_NE(g_fogEffect->mask, nullptr);
    // Creating the fairy effect returns 1 even when its picture cannot be loaded, so the status
    // has to be checked as well.
    ASSERT_EQ(g_fairyEffect->status, 0);
  }
  void TearDown() override {
    DestroyFairyEffect();
    DestroyFogEffect();
    platform::UseTestClock(false);
  }
  static int FogAlpha() {
    int a, x, y;
    GetFogDrawState(&a, &x, &y);
    return a;
  }
  static int FogX() {
    int a, x, y;
    GetFogDrawState(&a, &x, &y);
    return x;
  }
  // Valid only for an index below particleCount of the trail started last.
  static const FairyParticle& Particle(int i) { return *g_fairyEffect->particles[size_t(i)]; }

  static inline TempFolder* folder_;
};

// ---- Fog.

TEST_F(FogAndFairy, FogBreathesOverOneCycle) {
  StartFogEffect(255, 255, 255, 0, 200, 1000, 0, 0, 0, 0);
  const int expected[] = {0, 100, 200, 100, 0};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i * 250);
    // Read before advancing, so round i sees the fog at i * 250 ms.
    EXPECT_EQ(FogAlpha(), expected[i]);
    AdvanceFogEffect(250);
  }
  StartFogEffect(255, 255, 255, 80, 200, 0, 0, 0, 0, 0);  // no cycle: alphaFrom throughout
  AdvanceFogEffect(300);
  EXPECT_EQ(FogAlpha(), 80);
}

TEST_F(FogAndFairy, FogDriftsBothWaysAndNotAtAllWithoutACycle) {
  // The offset also peaks at half a cycle and is wrapped into the texture's width of 800. At 250
  // ms an amplitude of -100 gives -50, stored as 750; 900 at its peak becomes 100, and -900
  // becomes 700. At 1250 ms the second cycle is a quarter through, so 100 gives 50.
  const struct {
    int amplitude, cycle, ms, offset;
  } cases[] = {
      {-100, 1000, 250, 750}, {-100, 1000, 500, 700}, {-100, 1000, 1000, 0},  {300, 0, 400, 0},
      {700, 1000, 500, 700},  {900, 1000, 500, 100},  {-900, 1000, 500, 700}, {100, 1000, 1250, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.amplitude << " " << c.cycle << " " << c.ms);
    StartFogEffect(0, 0, 0, 10, 10, 0, c.amplitude, c.cycle, 0, 0);
    // The time is fed in 50 ms pieces, as frames would, so the durations in the table have to be
    // multiples of 50.
    for (int t = 0; t < c.ms; t += 50) AdvanceFogEffect(50);
    EXPECT_EQ(FogX(), c.offset);
  }
}

TEST_F(FogAndFairy, FogTilesRepeatTheTextureFromItsOffsetAndLeaveTheMaskAsItWas) {
  StartFogEffect(255, 255, 255, 200, 200, 0, 700, 1000, 0, 0);
  AdvanceFogEffect(500);  // x offset 700
  // A copy, because drawing works on the effect's own mask buffer, which must be unchanged
  // afterwards.
  const std::vector<uint8_t> mask(g_fogEffect->mask, g_fogEffect->mask + 800 * 600);
  DrawFogEffect(1);
  // Page x 0..99 from texture column 700, 100..899 from 0, 900..1023 from 0 again; rows below 600 from 0.
  const struct {
    int x, y, tx, ty;
  } points[] = {{0, 0, 700, 0},   {99, 5, 799, 5},       {100, 5, 0, 5},        {899, 10, 799, 10},
                {900, 10, 0, 10}, {1023, 599, 123, 599}, {1023, 767, 123, 167}, {50, 600, 750, 0}};
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    // The strength scales the mask before the blend. At (0, 0) the texture column is 700, its byte
    // is 132, and 132 * 200 >> 8 = 103.
    EXPECT_EQ(PlanePixel32(1, p.x, p.y), ExpectedMaskBlend(0, 0xFFFFFF, FogMaskByte(p.tx, p.ty) * 200 >> 8));
  }
  EXPECT_EQ(std::memcmp(mask.data(), g_fogEffect->mask, mask.size()), 0);
  // Without its mask, or stopped, the fog draws nothing.
  FillPlane(1, 0);
  uint8_t* saved = g_fogEffect->mask;
  // The pointer is only borrowed and goes back right after the drawing, so the effect still holds
  // its buffer when it is destroyed.
  g_fogEffect->mask = nullptr;
  DrawFogEffect(1);
  g_fogEffect->mask = saved;
  // Cleared first, so that the 1 found below can only come from the stop.
  g_recomposeRequested = 0;
  StopFogEffect();
  EXPECT_EQ(g_recomposeRequested, 1);  // the page composed with the fog is composed once more
  g_recomposeRequested = 0;
  DrawFogEffect(1);
  // The page was not filled again between the two drawings, so this one black pixel speaks for
  // both the missing mask and the stopped fog.
  EXPECT_EQ(PlanePixel32(1, 0, 0), 0u);
  EXPECT_EQ(IsFogEffectRunning(), 0);
}

TEST_F(FogAndFairy, FogSavedFormRestartsEveryClockWithTheSameParameters) {
  std::vector<uint8_t> off(kFogStateFileSize, 0xAA);
  SaveFogState(off.data());
  EXPECT_EQ(off, std::vector<uint8_t>(kFogStateFileSize, 0));
  StartFogEffect(0x10, 0x20, 0x30, 40, 220, 1000, -100, 3000, 50, 65535);
  // At 400 ms the strength would be 40 + 180 * 400 / 500 = 184, so the 40 found after loading
  // shows that progress is not saved.
  AdvanceFogEffect(400);
  std::vector<uint8_t> saved(kFogStateFileSize);
  SaveFogState(saved.data());
  // In order: running, the two strengths, the colour as 0x00RRGGBB, the x and y amplitudes, the x
  // and y cycles, and the strength's cycle. This is not the order of StartFogEffect's arguments.
  const int32_t words[9] = {1, 40, 220, 0x00102030, -100, 50, 3000, 65535, 1000};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(LoadLeI32(&saved[4 * i]), words[i]) << i;
  ASSERT_EQ(CheckFogState(saved.data(), saved.size()), 1);
  StopFogEffect();
  saved[15] = 0x77;  // the colour word's fourth byte is ignored
  LoadFogState(saved.data());
  EXPECT_EQ(IsFogEffectRunning(), 1);
  EXPECT_EQ(g_fogEffect->colourDirty, 1);
  EXPECT_EQ(FogAlpha(), 40);  // every clock at progress 0
  EXPECT_EQ(FogX(), 0);
  std::vector<uint8_t> again(kFogStateFileSize);
  SaveFogState(again.data());
  // The save writes 0 in that byte, so it is cleared here before comparing.
  saved[15] = 0;
  EXPECT_EQ(again, saved);

  // The offsets name the running flag, the two strengths, the x cycle and the strength's cycle,
  // each just outside or clearly beyond its range.
  const struct {
    size_t at;
    int32_t value;
  } bad[] = {{0, 2}, {4, 256}, {8, -1}, {24, -5}, {32, -1}};
  for (const auto& b : bad) {
    std::vector<uint8_t> v = saved;
    StoreLe32(&v[b.at], uint32_t(b.value));
    EXPECT_EQ(CheckFogState(v.data(), v.size()), 0) << b.at;
  }
  EXPECT_EQ(CheckFogState(saved.data(), kFogStateFileSize - 1), 0);
  std::vector<uint8_t> idle = saved;
  StoreLe32(&idle[0], 0);
  StoreLe32(&idle[4], 9999);  // unused while off
  EXPECT_EQ(CheckFogState(idle.data(), idle.size()), 1);
  // The fog is still running from the earlier load, so loading a state that is off has to stop it.
  LoadFogState(idle.data());
  EXPECT_EQ(IsFogEffectRunning(), 0);
}

// ---- Fairy particles.

TEST_F(FogAndFairy, FairyTrailCounts) {
  const int32_t points[8] = {};
  const struct {
    uint32_t trailMs, intervalMs, interval;
    int count;
  } cases[] = {
      {1000, 0, 15, 66}, {10, 15, 15, 0}, {1000, 20, 20, 50}, {4000000000u, 1, 1, int(kMaxFairyParticles)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trailMs);
    ASSERT_EQ(StartFairyEffect(0, c.trailMs, c.intervalMs, points, 0), 1);
    EXPECT_EQ(g_fairyEffect->active, 1);
    EXPECT_EQ(g_fairyEffect->intervalMs, c.interval);
    EXPECT_EQ(g_fairyEffect->particleCount, c.count);
    // Sparkles are released one interval apart: the last of 66 waits 65 * 15 = 975 ms. An empty
    // trail has no last one to look at.
    if (c.count > 0) EXPECT_EQ(Particle(c.count - 1).life.delay, uint32_t(c.count - 1) * c.interval);
  }
  ClearFairyEffect();
  EXPECT_EQ(g_fairyEffect->active, 0);
  EXPECT_EQ(g_fairyEffect->particleCount, 0);
}

// The path meets its four values at 0, 0.25, 0.7 and 1, so the points are not evenly spaced in
// time.
TEST_F(FogAndFairy, FairyPathPassesItsPointsAndEachSparkleIsScatteredFromIt) {
  const double values[4] = {10, -20, 300, 40};
  EXPECT_DOUBLE_EQ(InterpolateFairyPath(values, 0.0), 10);
  EXPECT_DOUBLE_EQ(InterpolateFairyPath(values, 0.25), -20);
  EXPECT_NEAR(InterpolateFairyPath(values, 0.7), 300, 1e-9);
  EXPECT_NEAR(InterpolateFairyPath(values, 1.0), 40, 1e-9);

  const int32_t points[8] = {0, 100, 200, 140, 600, 400, 900, 700};
  ASSERT_EQ(StartFairyEffect(0, 1000, 100, points, 0), 1);
  // The generator's numbers in turn: x's, then y's, per sparkle.
  platform::SeedRandom(7);
  const double xs[4] = {0, 200, 600, 900}, ys[4] = {100, 140, 400, 700};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    // Sparkle i sits where the path is at its release time: number 3 at 0.3.
    const double t = i * 100 / 1000.0;
    // The declarators are evaluated left to right, which keeps the order x, then y. Swapping them
    // would mix up the two offsets.
    const int rx = platform::Random() % 50, ry = platform::Random() % 50;
    EXPECT_EQ(Particle(i).x, int(InterpolateFairyPath(xs, t)) + rx);
    // The x scatter runs from 0 to 49 to the right, while y is centred, from -25 to 24.
    EXPECT_EQ(Particle(i).y, int(InterpolateFairyPath(ys, t)) + ry - 25);
  }
}

// With all four points equal the path stands still, so the only movement is the sparkle's own.
TEST_F(FogAndFairy, SparklesAppearAfterTheirDelayFallAndFade) {
  const int32_t points[8] = {500, 300, 500, 300, 500, 300, 500, 300};
  ASSERT_EQ(StartFairyEffect(0, 1000, 20, points, 0), 1);
  POINT pos{};
  uint16_t alpha = 0;
  EXPECT_EQ(ComputeFairyParticle(&Particle(0), &pos, &alpha), 1);  // from the first drawing
  EXPECT_EQ(alpha, 255);
  // Number 3 waits 3 * 20 = 60 ms. It is still hidden at 0, 20 and 40 ms, and the third drawing
  // brings it to 60.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(ComputeFairyParticle(&Particle(3), &pos, &alpha), 0) << frame;
    DrawFairyEffect(20);
  }
  EXPECT_EQ(ComputeFairyParticle(&Particle(3), &pos, &alpha), 1);  // 60 ms of frame time
  DrawFairyEffect(0);                                              // a repaint moves nothing
  EXPECT_EQ(Particle(0).life.elapsed, 60u);
  // 60 + 47 * 20 = 1000 ms. Half way through its 2000 ms, sparkle 0 has moved 50 left and 150
  // down, and its alpha is 255 / 2 = 127.
  for (int i = 0; i < 47; ++i) DrawFairyEffect(20);  // particle 0 at 1000 ms: half its life
  ASSERT_EQ(ComputeFairyParticle(&Particle(0), &pos, &alpha), 1);
  EXPECT_EQ(pos.x, Particle(0).x - 50);
  EXPECT_EQ(pos.y, Particle(0).y + 150);
  EXPECT_EQ(alpha, 127);
  for (int i = 0; i < 50; ++i) DrawFairyEffect(20);
  EXPECT_EQ(ComputeFairyParticle(&Particle(0), &pos, &alpha), 0);  // its 2000 ms are over
  // At 2000 ms the first sparkle has ended, but the last was released at 49 * 20 = 980 and lives
  // until 2980. The next hundred drawings reach 4000.
  EXPECT_EQ(IsFairyEffectRunning(), 1);
  for (int i = 0; i < 100; ++i) DrawFairyEffect(20);
  EXPECT_EQ(IsFairyEffectRunning(), 0);  // every sparkle spent: the trail stays but draws nothing
  EXPECT_EQ(g_fairyEffect->active, 1);
}

TEST_F(FogAndFairy, SparklesShowTheirCellAndAMirroredCopy) {
  const int32_t points[8] = {100, 300, 100, 300, 100, 300, 100, 300};
  ASSERT_EQ(StartFairyEffect(2, 15, 15, points, 1), 1);  // one sparkle
  ASSERT_EQ(g_fairyEffect->particleCount, 1);
  // The scatter makes the position random, so it is read back. With x between 100 and 149 the
  // mirrored copy lies near the right edge and cannot overlap the original.
  const int x = Particle(0).x, y = Particle(0).y;
  ASSERT_EQ(DrawFairyEffect(0), 1);
  const uint32_t seen = ExpectedMaskBlend(0, kCellColours[2], 255 * 255 >> 8);
  EXPECT_EQ(PlanePixel32(1, x, y), seen);
  // The last pixel of the 8 x 8 cell; the column after it must stay black, so nothing of cell 3 is
  // drawn.
  EXPECT_EQ(PlanePixel32(1, x + 7, y + 7), seen);
  EXPECT_EQ(PlanePixel32(1, x + 8, y), 0u);
  EXPECT_EQ(PlanePixel32(1, 1024 - x, y), seen);  // not flipped: the same cell at 1024 - x
  // Byte 16 is the first mask byte of cell 2, the cell just drawn.
  EXPECT_EQ(g_fairyEffect->mask[16], 255);        // the mask is restored
  // A cell beyond the picture shows nothing.
  FillPlane(1, 0);
  // The picture holds cells 0 to 3. The trail still starts, and only its drawing comes to nothing.
  ASSERT_EQ(StartFairyEffect(9, 15, 15, points, 0), 1);
  DrawFairyEffect(0);
  EXPECT_EQ(PlanePixel32(1, Particle(0).x, Particle(0).y), 0u);
}

TEST_F(FogAndFairy, WithoutItsPictureTheFairyEffectDoesNothing) {
  // SetUp already made a working effect, so it is destroyed before one is created without its
  // files.
  DestroyFairyEffect();
  char folder[sizeof g_gameFolder];
  std::memcpy(folder, g_gameFolder, sizeof folder);
  std::snprintf(g_gameFolder, sizeof g_gameFolder, "/nonexistent");
  ASSERT_EQ(CreateFairyEffect(), 1);
  // The folder is shared by the whole suite, so the real path goes back as soon as the effect has
  // been created.
  std::memcpy(g_gameFolder, folder, sizeof folder);
  EXPECT_EQ(g_fairyEffect->status, -1);
  const int32_t points[8] = {};
  // The start is refused outright, so no trail exists for the calls that follow.
  EXPECT_EQ(StartFairyEffect(0, 1000, 10, points, 0), 0);
  EXPECT_EQ(DrawFairyEffect(10), 0);
  EXPECT_EQ(IsFairyEffectRunning(), 0);
}

}  // namespace
