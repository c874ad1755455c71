#include "scene/weather.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "display/blend.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "resources/zok_writer.h"
#include "scene/scene.h"
#include "screens/confirm_dialog.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "tests/display/display_fixture.h"
#include "tests/support/archive_builder.h"
#include "text/message.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kNow = 100000;

std::vector<uint8_t> FilFile(int width, int height, const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(BuildFilFile(uint32_t(width), uint32_t(height), rows, out));
  return out;
}

// A sheet's colour pattern: each source pixel tells where it came from.
uint32_t SheetColour(int x, int y) { return Rgb(x & 0xFF, y & 0xFF, 0x40); }

class Weather : public WideDisplaySuite {
 protected:
  void SetUp() override {
    platform::UseTestClock(true, kNow);
    platform::SeedRandom(11);
    ClearWeatherState();
    std::memset(g_layers, 0, sizeof g_layers);
    std::memset(g_objectPictures, 0, sizeof g_objectPictures);
    std::memset(&g_insetFrame, 0, sizeof g_insetFrame);
    std::memset(&g_layerMoveClock, 0, sizeof g_layerMoveClock);
    g_transition = TransitionState{};
    std::memset(g_scriptVariables, 0, sizeof(int16_t) * kScriptVariableCount);
    g_pendingRequests = PendingRequests{};
    g_messageState.backdropDirty = 0;
    ASSERT_TRUE(CreatePlane(1, 1024, 768));
    ASSERT_TRUE(CreatePlane(kBackgroundPlane, 1024, 768));
    ASSERT_TRUE(CreatePlane(2045, 172, 116));
    PaintPlane32(2045, SheetColour);
    FillPlane(1, 0);
    Alloc(&g_gameStartPictures.snowMask, 172, 116, 255);
    Alloc(&g_gameStartPictures.weatherWork[0], 172, 116, 0);
  }
  void TearDown() override {
    ClearWeatherState();
    for (MaskBuffer* b :
         {&g_gameStartPictures.snowMask, &g_gameStartPictures.weatherWork[0], &g_gameStartPictures.sunMask}) {
      std::free(b->block);
      *b = MaskBuffer{};
    }
    platform::UseTestClock(false);
  }
  static void Alloc(MaskBuffer* b, int w, int h, uint8_t value) {
    std::free(b->block);
    *b = MaskBuffer{};
    if (w <= 0) return;
    b->data = AllocAlignedBuffer(size_t(w) * h, &b->block);
    std::memset(b->data, value, size_t(w) * h);
    b->width = w, b->height = h;
  }
  // A weather of type whose spawns have all just happened (none due before the interval passes).
  static void Start(int type) {
    SetWeather(type, 0, 1);
    for (uint32_t& t : g_weather.lastSpawnTime) t = kNow;
  }
  static WeatherParticle& Particle(int layer, int i = 0) { return g_weather.particles[layer][i]; }
  static int Alive(int layer) {
    int n = 0;
    for (const WeatherParticle& q : g_weather.particles[layer]) n += q.alive;
    return n;
  }
  // The alpha built for a 14 x 14 frame at (0, 0) of a 14-wide sheet of alpha 200, at pos.
  struct Built {
    int result;
    std::vector<uint8_t> work;
  };
  static Built Build(POINT pos, const uint8_t* occlusion, int limitW, int limitH, int stride,
                     int withSprites) {
    std::vector<uint8_t> source(14 * 14, 200);
    Built b{0, std::vector<uint8_t>(14 * 14, 7)};
    b.result = BuildParticleAlpha(pos, occlusion, limitW, limitH, stride, b.work.data(), source.data(), 14,
                                  withSprites, 1, {14, 14}, {0, 0});
    return b;
  }
};

TEST_F(Weather, SwayTablesTakeThirtyDegreeMultiplesExactly) {
  struct {
    int layer, index, sway;
  } cases[] = {{0, 40, 4}, {0, 280, -4}, {0, 120, 8}, {0, 0, 0},    {0, 480 + 40, 4}, {0, -200, -4},
               {1, 40, 3}, {1, 120, 6},  {2, 40, 2},  {2, 360, -4}, {0, 270, -3},     {0, 240, 0}};
  for (const auto& c : cases) EXPECT_EQ(WeatherSway(c.layer, c.index), c.sway) << c.layer << " " << c.index;
}

// The instruction: type 0 switches off (the window's backdrop redrawn), a new type starts with no
// particles and spawn times 0, the same type keeps them, a spawn count of 0 is 1, the orbs start at
// their centres.
TEST_F(Weather, InstructionStartsChangesAndStops) {
  SetWeather(2, 5, 0);
  EXPECT_EQ(IsWeatherRunning(), 1);
  EXPECT_EQ(g_weather.density, 1);
  EXPECT_EQ(g_weather.spawnCount, 1);
  Particle(1, 3).alive = 1;
  g_weather.lastSpawnTime[1] = 77;
  SetWeather(2, 0, 4);
  EXPECT_EQ(Particle(1, 3).alive, 1);
  EXPECT_EQ(g_weather.lastSpawnTime[1], 77u);
  EXPECT_EQ(g_weather.spawnCount, 4);
  SetWeather(3, 0, 0);
  EXPECT_EQ(Particle(1, 3).alive, 0);
  EXPECT_EQ(g_weather.lastSpawnTime[1], 0u);
  g_scriptVariables[944] = 321, g_scriptVariables[945] = 123;
  SetWeather(10, 0, 0);
  EXPECT_EQ(Particle(0, 1).x, 321);
  EXPECT_EQ(Particle(0, 1).prevY, 123);
  SetWeather(0, 0, 0);
  EXPECT_EQ(IsWeatherRunning(), 0);
  EXPECT_EQ(g_messageState.backdropDirty, 1u);
  EXPECT_EQ(DrawWeatherParticles(1), 0);
  SetWeather(1, 0, 0);
  g_pendingRequests.loadScreenOpen = 1;
  EXPECT_EQ(DrawWeatherParticles(1), 0);
  g_pendingRequests.loadScreenOpen = 0;
  EXPECT_EQ(DrawWeatherParticles(1), 1);
}

// The first call of a fresh type spawns in layers 0, 1 and 2 in turn, each row's numbers drawn from
// the generator in column order; later spawns wait for more than their interval; a full layer keeps
// its spawn time.
TEST_F(Weather, SpawnsFollowTheClockAndTheGenerator) {
  SetWeather(1, 0, 0);
  platform::SeedRandom(5);
  DrawWeatherParticles(0);
  platform::SeedRandom(5);
  for (int d = 0; d < 3; ++d) {
    SCOPED_TRACE(d);
    const WeatherParticle& q = Particle(d);
    EXPECT_EQ(q.alive, 1);
    EXPECT_EQ(q.x, platform::Random() % 1024);
    EXPECT_EQ(q.y, -7);
    EXPECT_EQ(q.swayPhase, platform::Random() % 240);
    EXPECT_EQ(q.speedVariation, platform::Random() % 3);
    EXPECT_EQ(g_weather.lastSpawnTime[d], kNow);
  }
  platform::AdvanceTestClock(60);
  DrawWeatherParticles(0);
  EXPECT_EQ(Alive(2), 1);  // 60 ms is not more than layer 2's 60
  platform::AdvanceTestClock(1);
  DrawWeatherParticles(0);
  EXPECT_EQ(Alive(2), 2);
  EXPECT_EQ(Alive(0), 1);  // layer 0 waits 150 ms
  for (WeatherParticle& q : g_weather.particles[2]) q.alive = 1, q.y = 0;
  const uint32_t before = g_weather.lastSpawnTime[2];
  platform::AdvanceTestClock(200);
  DrawWeatherParticles(0);
  EXPECT_EQ(g_weather.lastSpawnTime[2], before);
}

// Rain spawns its burst at once when its interval has passed; variable 989 spaces it out.
TEST_F(Weather, RainBurstsAndSpacing) {
  SetWeather(2, 0, 5);
  DrawWeatherParticles(0);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(Alive(d), 5) << d;
  SystemVar(SystemVariable::RainSpacing) = 500;  // 24 -> 36, 12 -> 18, 8 -> 12
  platform::AdvanceTestClock(36);
  DrawWeatherParticles(0);
  EXPECT_EQ(Alive(0), 5);
  EXPECT_EQ(Alive(2), 10);
  platform::AdvanceTestClock(1);
  DrawWeatherParticles(0);
  EXPECT_EQ(Alive(0), 10);
}

// A flake whose sway is -3 uses the odd frame and is drawn 1 pixel left of x; the sheet's pixels
// land additively on black.
TEST_F(Weather, OddSwayTakesTheOddFrameHalvedTowardZero) {
  Start(1);
  WeatherParticle& q = Particle(0);
  q.alive = 1, q.x = 100, q.y = 70, q.swayPhase = 200;  // entry 270: -3
  ASSERT_EQ(WeatherSway(0, 270), -3);
  DrawWeatherParticles(0);
  for (int c = 0; c < 14; ++c) EXPECT_EQ(PlanePixel32(1, 99 + c, 75), SheetColour(56 + c, 5)) << c;
  EXPECT_EQ(PlanePixel32(1, 98, 75), 0u);
  EXPECT_EQ(PlanePixel32(1, 113, 75), 0u);
}

// Petals: past 20 the accumulator steps the frame once (its drift taken from x, kind 3's negative
// drifts moving right) and keeps the rest; below, the next frame's drift is anticipated in the
// drawing only.
TEST_F(Weather, PetalsStepTheirFrameByTheirDrift) {
  Start(14);
  struct {
    int kind, frame, accumulator, layer;
    int frameAfter, accumulatorAfter, dx;
  } cases[] = {
      {3, 0, 21, 0, 1, 1, -1},   // drift 3 -> 1
      {3, 1, 21, 0, 2, 1, 5},    // drift -17 -> -5: moves right
      {0, 0, 45, 0, 1, 5, -14},  // one step only
      {0, 14, 25, 1, 0, 5, 0},   // wraps to frame 0, drift 0
      {1, 0, 30, 2, 1, 10, -6},  // (62 / 3) / 3 = 6
      {2, 3, 20, 0, 3, 20, 0},   // not past 20: nothing moves
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind * 100 + c.frame);
    std::memset(g_weather.particles, 0, sizeof g_weather.particles);
    WeatherParticle& q = Particle(c.layer);
    q.alive = 1, q.kind = c.kind, q.frame = c.frame, q.driftAccumulator = c.accumulator, q.x = 500, q.y = 100;
    DrawWeatherParticles(0);
    EXPECT_EQ(q.frame, c.frameAfter);
    EXPECT_EQ(q.driftAccumulator, c.accumulatorAfter);
    EXPECT_EQ(q.x, 500 + c.dx);
  }
  // A fall past the bottom ends the petal.
  Particle(0).y = 760;
  Particle(0).alive = 1;
  DrawWeatherParticles(1);
  EXPECT_EQ(Particle(0).alive, 0);
}

// With a transition and variable 987 = 2 a particle goes through MaskAlpha alone with its alpha
// scaled by 255 - trunc(progress / steps x 255); without a transition it is not drawn; the work
// buffer is left as built.
TEST_F(Weather, TransitionFadesTheParticles) {
  Start(3);
  SystemVar(SystemVariable::WeatherOverlayFade) = 2;
  g_transition.active = 1;
  g_transition.type = 25;  // 255 steps
  struct {
    int progress, alpha;
  } cases[] = {{0, 255}, {51, 204}, {255, 0}, {400, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    g_transition.progress = c.progress;
    FillPlane(1, Rgb(10, 10, 10));
    WeatherParticle& q = Particle(0);
    q = WeatherParticle{};
    q.alive = 1, q.x = 300, q.y = 240;  // sway entry 240: 0
    DrawWeatherParticles(0);
    const int m = (255 * c.alpha) >> 8;
    EXPECT_EQ(PlanePixel32(1, 303, 245), ExpectedMaskBlend(Rgb(10, 10, 10), SheetColour(3, 14 + 5), m));
    EXPECT_EQ(g_gameStartPictures.weatherWork[0].data[(14 + 5) * 172 + 3], 255);
  }
  g_transition.active = 0;
  FillPlane(1, 0);
  DrawWeatherParticles(0);
  EXPECT_EQ(PlanePixel32(1, 303, 245), 0u);
}

// Sun flares fade in to their peak at 255 ticks (alpha factor 127) and die at 512.
TEST_F(Weather, FlarePeaksAndDies) {
  ASSERT_TRUE(CreatePlane(2007, 408, 484));
  FillPlane(2007, Rgb(200, 200, 200));
  Alloc(&g_gameStartPictures.sunMask, 408, 484, 255);
  SetWeather(9, 0, 0);
  WeatherParticle& q = Particle(0);
  q.alive = 1, q.x = 10, q.y = 20, q.speedVariation = 254;
  DrawWeatherParticles(1);
  EXPECT_EQ(q.speedVariation, 255);
  EXPECT_EQ(PlanePixel32(1, 50, 50), ExpectedMaskBlend(0, Rgb(200, 200, 200), (255 * 127) >> 8) & 0xFFFFFF);
  EXPECT_EQ(g_gameStartPictures.sunMask.data[0], 255);  // the mask is back whole
  q.speedVariation = 511;
  FillPlane(1, 0);
  DrawWeatherParticles(1);
  EXPECT_EQ(q.alive, 0);
  EXPECT_EQ(PlanePixel32(1, 50, 50), 0u);
}

// The orbs' brightness over their 2-second cycle, drawn additively with no mask; an orb whose
// variable is 0 is not drawn.
TEST_F(Weather, OrbBrightnessFollowsTheCycle) {
  ASSERT_TRUE(CreatePlane(2004, 128, 128));
  FillPlane(2004, Rgb(255, 255, 255));
  g_scriptVariables[941] = 500, g_scriptVariables[942] = 300, g_scriptVariables[943] = 0;
  SetWeather(10, 0, 0);
  g_scriptVariables[940] = 1;
  struct {
    uint32_t c;
    int brightness;
  } cases[] = {{0, 0}, {999, 254}, {1000, 255}, {1999, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c);
    FillPlane(1, 0);
    g_weather.lastSpawnTime[0] = c.c;
    DrawWeatherParticles(0);
    // The orb's middle lies within 51 pixels of its centre's top-left.
    int brightest = 0;
    for (int y = 300 - 51 + 64; y < 300 + 51 + 64; y += 3)
      for (int x = 500 - 51 + 64; x < 500 + 51 + 64; x += 3)
        brightest = std::max(brightest, Red(PlanePixel32(1, x, y)));
    EXPECT_EQ(brightest, (255 * c.brightness) >> 8);
  }
}

// The alpha built for one particle: clipped to the limits, cut by set occlusion bits.
TEST_F(Weather, ParticleAlphaIsClippedAndCutByTheMask) {
  // A mask 10 pixels wide: 2-byte rows; bit 0x40 of the second byte is column 9.
  const uint8_t mask[2 * 20] = {0, 0x40};
  std::vector<uint8_t> rows(mask, mask + sizeof mask);
  Built b = Build({0, 0}, rows.data(), 10, 20, 2, 0);
  EXPECT_EQ(b.result, 1);
  EXPECT_EQ(b.work[9], 0);
  EXPECT_EQ(b.work[8], 200);
  EXPECT_EQ(b.work[14 + 9], 200);  // only row 0 is covered
  EXPECT_EQ(b.work[10], 7);        // beyond the mask's width: not computed
  // Bits read across byte edges at every offset: clear, set and mixed groups of eight.
  const std::vector<uint8_t> pattern = {0x0F, 0xF0, 0x3C, 0xA5, 0x00, 0xFF};
  for (int x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    b = Build({x, 0}, pattern.data(), 48, 1, 6, 0);
    for (int c = 0; c < 14; ++c)
      EXPECT_EQ(b.work[c], (pattern[(x + c) / 8] >> (7 - (x + c) % 8)) & 1 ? 0 : 200) << c;
  }
  b = Build({-5, 0}, nullptr, 1024, 768, 1024, 0);  // partly left of the picture
  EXPECT_EQ(b.work[4], 7);
  EXPECT_EQ(b.work[5], 200);
  EXPECT_EQ(b.work[13], 200);
  EXPECT_EQ(Build({-14, 0}, nullptr, 1024, 768, 1024, 0).result, 0);
  EXPECT_EQ(Build({1024, 0}, nullptr, 1024, 768, 1024, 0).result, 0);
  EXPECT_EQ(Build({0, 768}, nullptr, 1024, 768, 1024, 0).result, 0);
}

// What stands in front: sprites (for the far layers or under a mask), a sprite's timed fade, a
// transformed sprite without its mask, object pictures and the inset frame.
TEST_F(Weather, SpritesObjectsAndInsetHideParticles) {
  std::vector<uint8_t> spriteMask(20 * 20, 255), objectMask(4 * 4, 128);
  LayerRecord& s = g_layers[1];
  s.visible = 1;
  s.dstRect = {100, 100, 120, 120};
  s.srcRect = {0, 0, 20, 20};
  s.mask = spriteMask.data();
  s.maskWidth = s.maskHeight = 20;
  EXPECT_EQ(Build({100, 100}, nullptr, 1024, 768, 1024, 0).work[0], 200);  // the nearest layer passes
  EXPECT_EQ(Build({100, 100}, nullptr, 1024, 768, 1024, 1).work[0], 0);
  std::vector<uint8_t> clear(128 * 768, 0);  // a mask, even a clear one, brings the sprites in
  EXPECT_EQ(Build({100, 100}, clear.data(), 1024, 768, 128, 0).work[0], 0);
  EXPECT_EQ(Build({95, 100}, nullptr, 1024, 768, 1024, 1).work[4], 200);  // left of the sprite

  // A fade in: whole while its delay runs, then in proportion.
  g_layerMoveClock = {0, 0, 1, 0, 0, kNow};
  s.moving = 1, s.fadeMode = 1, s.fadeMs = 1000, s.delayMs = 100;
  platform::SetTestClock(kNow + 50);
  EXPECT_EQ(Build({100, 100}, nullptr, 1024, 768, 1024, 1).work[0], 0);
  platform::SetTestClock(kNow + 600);  // a = 127
  EXPECT_EQ(Build({100, 100}, nullptr, 1024, 768, 1024, 1).work[0], ((255 - ((255 * 127) >> 8)) * 200) >> 8);
  g_layerMoveClock.active = 0;
  s.transformed = 1;  // without its transform mask it hides nothing
  EXPECT_EQ(Build({100, 100}, nullptr, 1024, 768, 1024, 1).work[0], 200);
  s.transformed = 0;
  s.visible = 0;

  ObjectPicture& o = g_objectPictures[1];
  g_layers[2].visible = 1;
  g_layers[2].dstRect = {200, 200, 300, 300};
  o.loaded = o.shown = 1, o.x = 3, o.y = 2, o.width = o.height = 4, o.mask = objectMask.data();
  Built b = Build({203, 202}, nullptr, 1024, 768, 1024, 0);
  EXPECT_EQ(b.work[0], ((255 - 128) * 200) >> 8);
  EXPECT_EQ(b.work[4], 200);
  o.loaded = 0;

  g_insetFrame.shown = 1;
  g_insetFrame.dstRect = {400, 400, 410, 410};
  b = Build({405, 395}, nullptr, 1024, 768, 1024, 0);
  EXPECT_EQ(b.work[5 * 14 + 0], 0);
  EXPECT_EQ(b.work[4 * 14 + 0], 200);
  EXPECT_EQ(b.work[5 * 14 + 4], 0);
  EXPECT_EQ(b.work[5 * 14 + 5], 200);
}

// A mask is read at the size it was made with: a transformed sprite's shown rectangle can outgrow
// its mask until the next rebuild, and a save's record can give the inset frame another size than
// its picture has now.
TEST_F(Weather, MasksAreReadAtTheSizeTheyHave) {
  const PlaneId transform = kLayerTransformPlaneBase + 1;
  ASSERT_TRUE(CreatePlane(transform, 99, 200));
  std::vector<uint8_t> spriteMask(99 * 200, 255);
  LayerRecord& s = g_layers[1];
  s.visible = s.transformed = 1;
  s.transformMask = spriteMask.data();
  s.zoomDstRect = {0, 0, 100, 200};  // one column wider than the mask
  Built b = Build({90, 186}, nullptr, 1024, 768, 1024, 1);
  EXPECT_EQ(b.work[13 * 14 + 8], 0);    // (98, 199): under the mask
  EXPECT_EQ(b.work[13 * 14 + 9], 200);  // (99, 199): beyond its last column
  s = LayerRecord{};
  FreePlane(transform);

  ASSERT_TRUE(CreatePlane(kInsetFramePlane, 10, 10));
  std::vector<uint8_t> insetMask(10 * 10, 255);
  InsetFrame& f = g_insetFrame;
  f = InsetFrame{};
  f.shown = 1;
  f.mask = insetMask.data();
  f.pictureInfo.width = f.pictureInfo.height = 20;  // the picture was 20 x 20 when saved
  f.srcRect = {0, 0, 20, 20};
  f.dstRect = {400, 400, 420, 420};
  EXPECT_EQ(Build({400, 400}, nullptr, 1024, 768, 1024, 0).work[0], 200);  // not drawn, hides nothing
  f.pictureInfo.width = 10;  // the right width, too many rows: only the mask's own rows hide
  b = Build({400, 400}, nullptr, 1024, 768, 1024, 0);
  EXPECT_EQ(b.work[9 * 14], 0);
  EXPECT_EQ(b.work[10 * 14], 200);
  f = InsetFrame{};
  FreePlane(kInsetFramePlane);
}

// The full-screen copy: each screen pixel takes the bit of the picture pixel the window shows there;
// a window past the mask gives clear bits.
TEST_F(Weather, FullScreenMaskFollowsTheWindow) {
  const int w = 700, h = 500, stride = (w + 7) / 8;
  std::vector<uint8_t> mask(size_t(stride) * h, 0);
  auto set = [&](int x, int y) { mask[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8)); };
  set(611, 433);
  set(100, 50);
  g_weather.maskWidth = w, g_weather.maskHeight = h;
  std::vector<uint8_t> full(128 * 768, 0xFF);
  auto bit = [&](int x, int y) { return (full[size_t(y) * 128 + x / 8] >> (7 - x % 8)) & 1; };
  const RECT window{100, 50, 612, 434};
  ScaleWeatherMask(&window, mask.data(), full.data(), stride);
  EXPECT_EQ(bit(1023, 767), 1);
  EXPECT_EQ(bit(0, 0), 1);
  EXPECT_EQ(bit(1, 0), 1);  // still picture column 100
  EXPECT_EQ(bit(2, 0), 0);
  EXPECT_EQ(bit(1021, 767), 0);
  const RECT beyond{600, 400, 1112, 784};  // reaches past the mask's 700 x 500
  ScaleWeatherMask(&beyond, mask.data(), full.data(), stride);
  EXPECT_EQ(bit(22, 67), 1);  // picture (611, 433)
  EXPECT_EQ(bit(1023, 767), 0);
  g_weather.maskWidth = g_weather.maskHeight = 0;
}

class WeatherFiles : public Weather {
 protected:
  void SetUp() override {
    Weather::SetUp();
    dir_ = fs::temp_directory_path() / ("morowa_weather_files_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", dir_.c_str());
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
    g_gameFolder[0] = 0;
    Weather::TearDown();
  }
  void Pack(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
    ASSERT_TRUE(WriteArchive((dir_ / "CHIP.ARC").string(), members));
  }
  fs::path dir_, previous_;
};

// Bad masks fail the load and leave none loaded (the one before is released); a long name is
// refused before any file is read.
TEST_F(WeatherFiles, MaskLoadsOrFailsCleanly) {
  std::vector<uint8_t> good = FilFile(10, 3, {0xFF, 0xC0, 0, 0, 0x80, 0x40});
  std::vector<uint8_t> truncated(good.begin(), good.end() - 2);
  std::vector<uint8_t> huge = good;
  huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF;  // height far past the data
  std::vector<uint8_t> zero = good;
  zero[0] = 0;
  Pack({{"good.fil", good},
        {"cut.fil", truncated},
        {"huge.fil", huge},
        {"zero.fil", zero},
        {"empty.fil", {}},
        {"abcdefghijkl.fil", good}});
  ASSERT_EQ(LoadWeatherMask("good", "CHIP.ARC"), 1);
  EXPECT_EQ(g_weather.maskWidth, 10);
  EXPECT_EQ(g_weather.maskStride, 2);
  EXPECT_EQ(g_weather.mask[5], 0x40);
  EXPECT_STREQ(g_weather.maskName, "good");
  for (const char* bad : {"cut", "huge", "zero", "empty", "missing", "abcdefghijklm", ""}) {
    SCOPED_TRACE(bad);
    ASSERT_EQ(LoadWeatherMask("good", "CHIP.ARC"), 1);
    ASSERT_EQ(EnsureWeatherFullMask(), 1);
    EXPECT_EQ(LoadWeatherMask(bad, "CHIP.ARC"), 0);
    EXPECT_EQ(g_weather.mask, nullptr);
    EXPECT_EQ(g_weather.fullMask, nullptr);
    EXPECT_STREQ(g_weather.maskName, "");
  }
  EXPECT_EQ(LoadWeatherMask("abcdefghijkl", "CHIP.ARC"), 1);  // 12 characters fit
}

// The saved form: 9,312 bytes that load back into the same weather, its mask read again by name;
// values out of range are refused and change nothing.
TEST_F(WeatherFiles, SavedFormRoundTripsAndRefusesBadValues) {
  Pack({{"wm.fil", FilFile(16, 2, {0xF0, 0x0F, 0x00, 0xFF})}});
  SetWeather(14, 1, 3);
  platform::SeedRandom(3);
  DrawWeatherParticles(2);
  ASSERT_EQ(LoadWeatherMask("wm", "CHIP.ARC"), 1);
  ASSERT_EQ(EnsureWeatherFullMask(), 1);
  const WeatherState before = g_weather;
  std::vector<uint8_t> saved(kWeatherStateFileSize);
  SaveWeatherState(saved.data());
  ASSERT_EQ(CheckWeatherState(saved.data(), saved.size()), 1);
  EXPECT_EQ(CheckWeatherState(saved.data(), saved.size() - 1), 0);

  ClearWeatherState();
  LoadWeatherState(saved.data());
  EXPECT_EQ(g_weather.enabled, 1);
  EXPECT_EQ(g_weather.type, 14);
  EXPECT_EQ(g_weather.spawnCount, 3);
  EXPECT_EQ(std::memcmp(g_weather.lastSpawnTime, before.lastSpawnTime, sizeof before.lastSpawnTime), 0);
  EXPECT_EQ(std::memcmp(g_weather.particles, before.particles, sizeof before.particles), 0);
  EXPECT_STREQ(g_weather.maskName, "wm");
  ASSERT_NE(g_weather.mask, nullptr);
  EXPECT_EQ(g_weather.mask[3], 0xFF);
  EXPECT_EQ(g_weather.fullMask, nullptr);  // rebuilt by the compositor when it needs one
  std::vector<uint8_t> again(kWeatherStateFileSize);
  SaveWeatherState(again.data());
  EXPECT_EQ(again, saved);

  // Offsets of the record: enabled 0, type 4, density 8, spawnCount 12, maskName 56, particles from
  // 72 (44 bytes each: kind, frame, alive, swayPhase, speedVariation, drift, x, y, prevX, prevY).
  struct {
    size_t offset;
    int32_t value;
  } bad[] = {{0, 2},
             {4, 17},
             {4, -1},
             {8, 2},
             {12, 256},
             {72 + 0, 6},
             {72 + 4, 15},
             {72 + 8, 2},
             {72 + 12, 240},
             {72 + 16, -1},
             {72 + 20, -1},
             {72 + 24, 1 << 21},
             {72 + 28, -(1 << 21)},
             {72 + 44 * 209 + 4, -1}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.offset);
    std::vector<uint8_t> b = saved;
    for (int k = 0; k < 4; ++k) b[c.offset + k] = uint8_t(uint32_t(c.value) >> (8 * k));
    EXPECT_EQ(CheckWeatherState(b.data(), b.size()), 0);
  }
  std::vector<uint8_t> unterminated = saved;
  std::memset(&unterminated[56], 'a', 13);
  EXPECT_EQ(CheckWeatherState(unterminated.data(), unterminated.size()), 0);

  // A mask that no longer loads leaves the weather without one.
  Pack({{"other.fil", FilFile(8, 1, {0})}});
  LoadWeatherState(saved.data());
  EXPECT_EQ(g_weather.enabled, 1);
  EXPECT_EQ(g_weather.mask, nullptr);
  EXPECT_STREQ(g_weather.maskName, "");
}

}  // namespace
