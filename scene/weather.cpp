// Weather particles: spawned by the clock, moved by ticks, drawn onto plane 1 from the sheets that
// game start loaded, each through the alpha its occlusion leaves; the sun flare and the light orbs.
#include "scene/weather.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/blend.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "resources/archive.h"
#include "resources/record_io.h"
#include "scene/scene.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/game.h"
#include "text/message.h"

// Runs one weather effect at a time from a single global state. SetWeather picks the type, and
// each DrawWeatherParticles call spawns, moves and draws in one pass. An ordinary particle takes a
// free slot in SpawnLayer, is moved by MoveAndDraw and reaches the screen through DrawParticle,
// which builds its alpha in a work buffer shared by the sheet's particles and so must blend it
// before the next one. Types 9 and 10 have their own routines and use layer 0 alone. Saved records
// go through CheckWeatherState first, since LoadWeatherState does no checking itself.
WeatherState g_weather;

// The parts in file order: four settings, three spawn times, three mask sizes, four pointer
// fields, the mask name with its padding, then the particles. SaveWeatherState and
// ReadWeatherState must both follow it.
static_assert(16 + 12 + 12 + 16 + 16 +
                  kWeatherLayers * kWeatherParticlesPerLayer * kWeatherParticleFileSize ==
              kWeatherStateFileSize);

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr PlaneId kScreenPlane = 1;
constexpr PlaneId kSnowPlane = 2045, kRainPlane = 2043, kRain2Plane = 2044, kRain3Plane = 2001;
constexpr PlaneId kSunPlane = 2007, kLightPlane = 2004, kSakuraPlane = 1997;  // + layer
constexpr int kSunWidth = 408, kSunHeight = 484, kOrbSize = 128;
constexpr int kFlares = 8, kOrbs = 4;
constexpr int kOrbVariables = 940;  // 940 + 3k: orb k shown; + 1, + 2: its centre

constexpr int kSwayAmplitude[kWeatherLayers] = {8, 6, 4};

// Petals: by layer and kind, sheet x and frame size; by kind, frame count and drift per frame.
constexpr int kPetalX[kWeatherLayers][6] = {
    {0, 91, 177, 212, 245, 327}, {0, 46, 89, 107, 124, 165}, {0, 23, 45, 54, 63, 84}};
constexpr SIZE kPetalSize[kWeatherLayers][6] = {{{91, 72}, {86, 84}, {35, 68}, {33, 64}, {82, 76}, {81, 80}},
                                                {{46, 36}, {43, 42}, {18, 34}, {17, 32}, {41, 38}, {41, 40}},
                                                {{23, 18}, {22, 21}, {9, 17}, {9, 16}, {21, 19}, {21, 20}}};
constexpr int kPetalFrames[6] = {15, 10, 10, 10, 8, 6};
// Entry f is the drift applied on entering frame f. Kinds with fewer than 15 frames leave the rest
// of their row at zero, and kPetalFrames keeps the index out of it.
constexpr int kPetalDrift[6][15] = {{0, 42, 42, 46, 40, 36, 38, 40, 57, 41, 38, 46, 47, 39, 32},
                                    {0, 62, 35, 54, 41, 64, 91, 55, 43, 90},
                                    {0, 51, 50, 33, 35, 41, 49, 40, 45, 35},
                                    {0, 3, -17, -13, 2, -7, -21, -26, 4, -10},
                                    {0, 100, 41, 82, 43, 87, 72, 75},
                                    {0, 100, 92, 91, 104, 99}};

// Speeds (pixels a tick) and spawn intervals (ms, by density row) of each particle type's layers.
struct TypeTable {
  int speed[kWeatherLayers];
  int interval[2][kWeatherLayers];
};
constexpr TypeTable kFlakes{{2, 2, 1}, {{150, 120, 60}, {90, 45, 30}}};
constexpr TypeTable kRain{{30, 40, 80}, {{24, 12, 8}, {8, 4, 2}}};
constexpr TypeTable kBigFlakes{{8, 6, 4}, {{160, 120, 100}, {120, 100, 80}}};
constexpr TypeTable kSlowFlakes{{2, 2, 1}, {{1320, 880, 720}, {660, 440, 360}}};
constexpr TypeTable kDiagonal{{16, 12, 10}, {{24, 12, 8}, {8, 4, 2}}};
constexpr TypeTable kPetals14{{24, 10, 4}, {{800, 300, 100}, {400, 150, 50}}};
constexpr TypeTable kPetals15{{10, 10, 4}, {{800, 300, 100}, {400, 150, 50}}};
constexpr TypeTable kPetals16{{10, 4, 1}, {{800, 300, 100}, {400, 150, 50}}};

const TypeTable* TableOf(int type) {
  switch (type) {
    case 1:
    case 11:
      return &kFlakes;
    case 2:
    case 12:
    case 13:
      return &kRain;
    case 3:
    case 4:
    case 5:
      return &kBigFlakes;
    case 6:
      return &kSlowFlakes;
    case 7:
    case 8:
      return &kDiagonal;
    case 14:
      return &kPetals14;
    case 15:
      return &kPetals15;
    case 16:
      return &kPetals16;
    default:
      // Types 9 and 10 have no table; DrawWeatherParticles handles them before it looks one up.
      return nullptr;
  }
}

bool IsRain(int type) { return type == 2 || type == 12 || type == 13; }
bool IsPetal(int type) { return type >= 14 && type <= 16; }

int Rand() { return platform::Random(); }
int16_t Var(int index) { return g_scriptVariables[index]; }

// A sheet: its plane, its alpha mask and the work buffer the particle's alpha is built in.
struct Sheet {
  PlaneId plane;
  const MaskBuffer* mask;
  MaskBuffer* work;
};

Sheet SheetOf(int type, int layer) {
  GameStartPictures& p = g_gameStartPictures;
  // Both variants of type 2 use the same mask and work buffer and differ in the colour plane
  // alone, so the two planes must have the same size.
  if (type == 2)
    return {Var(int(SystemVariable::WeatherVariant)) != 0 ? kRain2Plane : kRainPlane, &p.rainMask,
            &p.weatherWork[1]};
  if (type == 12 || type == 13) return {kRain3Plane, &p.rain3Mask, &p.weatherWork[2]};
  if (IsPetal(type)) return {PlaneId(kSakuraPlane + layer), &p.sakuraMasks[layer], &p.sakuraWork[layer]};
  return {kSnowPlane, &p.snowMask, &p.weatherWork[0]};
}

// One full swing in 480 steps of 0.75 degrees, stored as whole pixels for each layer.
struct SwayTables {
  int entry[kWeatherLayers][480];
  SwayTables() {
    // Multiples of 30 degrees (every 40th entry) take their sine exactly: sin 30 degrees is 0.5.
    const double h = std::sqrt(3.0) / 2;
    const double exact[12] = {0, 0.5, h, 1, h, 0.5, 0, -0.5, -h, -1, -h, -0.5};
    for (int d = 0; d < kWeatherLayers; ++d)
      for (int i = 0; i < 480; ++i) {
        // The result is truncated, so a sine a hair below 0.5 would matter: at entry 40 of layer
        // 0, 8 * 0.5 must give 4, but 3.9999 would give 3.
        const double s = i % 40 == 0 ? exact[i / 40] : std::sin(i * 0.75 * M_PI / 180.0);
        entry[d][i] = int(std::trunc(kSwayAmplitude[d] * s));
      }
  }
};

int Mod(int v, int n) {
  // In C++ the remainder takes the sign of v, so negative results are shifted up: Mod(-1, 480) is
  // 479.
  const int r = v % n;
  return r < 0 ? r + n : r;
}

int Sway(int layer, int index) {
  // The tables are built on the first call. The index may be any int, but layer is not checked
  // here.
  static const SwayTables tables;
  return tables.entry[layer][Mod(index, 480)];
}

// The drift of petal frame f of kind k on layer d.
int Drift(int d, int kind, int f) { return (kPetalDrift[kind][f] / (d + 1)) / 3; }

// The fade factor of a running transition (0..255) while variable 987 asks for one, else -1.
int TransitionFade() {
  const int mode = SystemVar(SystemVariable::WeatherOverlayFade);
  if (!g_transition.active || mode == 0) return -1;
  int steps = GetTransitionStepCount(g_transition.type);
  if (steps <= 0) steps = 1;
  double t = double(g_transition.progress) / double(steps);
  t = t < 0 ? 0 : t > 1 ? 1 : t;  // a type whose progress overruns its count stays whole
  // At progress 5 of 20, t is 0.25 and a is 63. Mode 2 turns that into 192, so it fades out where
  // other nonzero modes fade in.
  int a = int(std::trunc(t * 255.0));
  if (mode == 2) a = 255 - a;
  return a;
}

double TransitionPart() {
  // The same clamped fraction as in TransitionFade, but without a test for a running transition;
  // DrawFlares makes that test before calling. A step count of 0 or less becomes 1 to avoid
  // dividing by zero.
  int steps = GetTransitionStepCount(g_transition.type);
  if (steps <= 0) steps = 1;
  const double t = double(g_transition.progress) / double(steps);
  return t < 0 ? 0 : t > 1 ? 1 : t;
}

bool RowHasAlpha(const uint8_t* p, int n) {
  uint64_t any = 0;
  int c = 0;
  for (; c + 8 <= n; c += 8) {
    uint64_t v;
    // memcpy reads the eight bytes at whatever alignment the row start has; the loop below takes
    // the remaining tail.
    std::memcpy(&v, p + c, 8);
    any |= v;
  }
  for (; c < n; ++c) any |= p[c];
  return any != 0;
}

// The rows of r at the top and bottom whose alpha is 0 everywhere are left out: blending them
// changes nothing (behind opaque sprites or the mask whole drops often are). False when none is left.
bool TrimToAlpha(const uint8_t* work, int stride, RECT* r) {
  // Tests just the columns of r, because the rest of the work buffer may hold alpha from other
  // particles.
  const int n = r->right - r->left;
  while (r->top < r->bottom && !RowHasAlpha(work + size_t(r->top) * stride + r->left, n)) ++r->top;
  while (r->bottom > r->top && !RowHasAlpha(work + size_t(r->bottom - 1) * stride + r->left, n)) --r->bottom;
  return r->bottom > r->top;
}

size_t Bytes(const MaskBuffer& b) {
  // Negative dimensions count as 0; converted to size_t directly they would become huge.
  return size_t(b.width > 0 ? b.width : 0) * size_t(b.height > 0 ? b.height : 0);
}

// One particle of layer d at screen position pos from the frame (frame, size) of its sheet.
void DrawParticle(int d, const Sheet& sheet, POINT pos, POINT frame, SIZE size, uint32_t flags) {
  uint8_t* work = sheet.work->data;
  const uint8_t* source = sheet.mask->data;
  const int stride = sheet.mask->width;
  if (!work || !source || stride <= 0) return;
  const WeatherState& w = g_weather;
  RECT drawn{};
  int ok;
  // With the full mask, occlusion is tested in screen coordinates, with rows of 128 bytes for 1024
  // columns. The other two branches work in background coordinates.
  if (w.maskAlloc && w.fullMaskAlloc) {
    ok = BuildParticleAlphaClipped(pos, w.fullMask, kScreenWidth, kScreenHeight, kScreenWidth / 8, work,
                                   source, stride, d, 1, size, frame, &drawn);
  } else {
    const RECT& s = g_layers[0].srcRect;
    // Shifts the particle by the background's visible part: with srcRect.left at 200, screen x 50
    // is tested at 250.
    const POINT at{pos.x + s.left, pos.y + s.top};
    if (w.maskAlloc) {
      ok = BuildParticleAlphaClipped(at, w.mask, w.maskWidth, w.maskHeight, w.maskStride, work, source,
                                     stride, d, 0, size, frame, &drawn);
    } else {
      // Without a mask, a null pointer is passed and the background plane's size serves as the
      // bounds.
      int pw = 0, ph = 0;
      GetPlaneSize(kBackgroundPlane, &pw, &ph);
      ok =
          BuildParticleAlphaClipped(at, nullptr, pw, ph, pw, work, source, stride, d, 0, size, frame, &drawn);
    }
  }
  if (!ok || !TrimToAlpha(work, stride, &drawn)) return;
  // Only the computed part is drawn: the rest of the frame holds an earlier particle's alpha.
  const POINT p{pos.x + drawn.left - frame.x, pos.y + drawn.top - frame.y};
  // drawn is in sheet coordinates, so its offset from frame also moves the screen position: with
  // pos.x 100, frame.x 28 and drawn.left 33, the blend starts at 105.
  const SIZE s{drawn.right - drawn.left, drawn.bottom - drawn.top};
  const POINT f{drawn.left, drawn.top};
  const int fade = TransitionFade();
  if (fade >= 0) {
    MaskRectBackup* backup = static_cast<MaskRectBackup*>(std::calloc(1, sizeof(MaskRectBackup)));
    if (backup) ScaleMaskRect(&drawn, backup, uint16_t(fade), work, stride);
    BlendPlanes(kScreenPlane, kScreenPlane, sheet.plane, p, p, f, s, 0, work, MaskAlpha, Bytes(*sheet.work));
    ReleaseMaskRectBackup(backup);
    return;
  }
  // Reached in mode 2 when no transition runs: the weather stays hidden instead of reappearing
  // once its fade has ended. The particles still move and spawn.
  if (SystemVar(SystemVariable::WeatherOverlayFade) == 2) return;
  BlendPlanes(kScreenPlane, kScreenPlane, sheet.plane, p, p, f, s, 0, work, flags, Bytes(*sheet.work));
}

bool Skipping() {
  // The FastEffects setting counts just while g_scriptLock is clear; the two message flags count
  // regardless.
  return g_messageState.skipMode || g_messageState.skipThisMessage ||
         (g_gameConfig[ConfigIndex::FastEffects] != 0 && !g_scriptLock);
}

void Spawn(int type, int d, WeatherParticle& q) {
  // Clears what the slot's previous particle left, such as its drift accumulator, which some types
  // do not set below.
  q = WeatherParticle{};
  q.alive = 1;
  switch (type) {
    case 1:
    case 3:
    case 6:
    case 11:
      q.x = Rand() % 1024;
      // Type 11 rises, so it starts just under the 768 rows of the screen; the others start above
      // it.
      q.y = type == 1 ? -7 : type == 3 ? -14 : type == 6 ? -59 : 775;
      break;
    case 4:
      // The range is 100 wider on the side the flakes come from: type 4 drifts left and starts up
      // to 1123, type 5 drifts right and starts from -100.
      q.x = Rand() % 1124;
      q.y = -14;
      break;
    case 5:
      q.x = Rand() % 1124 - 100;
      q.y = -14;
      break;
    case 7:
      // y runs to 1536 and x moves left by the same amount, so starts up to 1024 + 1536 = 2560 are
      // needed to fill the right side to the bottom. Type 8 mirrors this from -1536.
      q.x = Rand() % 2560;
      q.y = -28;
      break;
    case 8:
      q.x = Rand() % 2560 - 1536;
      q.y = -28;
      break;
    case 2:
      q.x = Rand() % 1024;
      // Differing start heights keep the drops of one burst from falling as a row. Rain returns
      // early because it uses no sway phase.
      q.y = -(Rand() % 149);
      q.speedVariation = Rand() % 5;
      return;
    case 12:
    case 13:
      q.x = Rand() % 1174 - 150;
      q.y = -(Rand() % 129);
      q.speedVariation = Rand() % 5;
      return;
    default:  // petals
      q.x = Rand() % 1536;
      q.swayPhase = Rand() % 240;
      q.speedVariation = Rand() % 3;
      q.kind = Rand() % 6;
      // The kind must be drawn first, because it decides how many frames there are to choose from.
      q.frame = Rand() % kPetalFrames[q.kind];
      q.y = -(kPetalSize[d][q.kind].cy / 2);
      return;
  }
  q.swayPhase = Rand() % 240;
  q.speedVariation = Rand() % 3;
}

void SpawnLayer(int type, int d, const TypeTable& table, uint32_t now) {
  WeatherState& w = g_weather;
  int interval = table.interval[w.density != 0 ? 1 : 0][d];
  if (IsRain(type)) {
    const int v = SystemVar(SystemVariable::RainSpacing);
    // The variable stretches the interval in thousandths: 500 gives a factor of 1.5, turning 24 ms
    // into 36.
    const double spacing = v > 0 ? v * 0.001 + 1.0 : 1.0;
    interval = int(std::trunc(interval * spacing));
  }
  // The unsigned difference stays right when the millisecond clock wraps. However much time has
  // passed, a call releases one burst at most.
  if (now - w.lastSpawnTime[d] <= uint32_t(interval)) return;
  const int bursts = IsRain(type) ? (w.spawnCount > 0 ? w.spawnCount : 1) : 1;
  // next is kept between bursts, since the slots before it are already known to be taken.
  int next = 0;
  for (int n = 0; n < bursts; ++n) {
    while (next < kWeatherParticlesPerLayer && w.particles[d][next].alive) ++next;
    // In a full layer the spawn time is left alone unless this burst already placed a particle, so
    // the next free slot is filled without another wait.
    if (next == kWeatherParticlesPerLayer) return;
    Spawn(type, d, w.particles[d][next]);
    w.lastSpawnTime[d] = now;
  }
}

void DrawPetal(int d, WeatherParticle& q, int v, const Sheet& sheet) {
  // Kind and frame index the petal tables, so values out of range fall back to 0 before any
  // lookup.
  if (q.kind < 0 || q.kind > 5) q.kind = 0;
  const int count = kPetalFrames[q.kind];
  if (q.frame < 0 || q.frame >= count) q.frame = 0;
  q.y += v;
  q.driftAccumulator += v;
  if (q.y >= kScreenHeight) {
    q.alive = 0;
    return;
  }
  // The sway advances one table entry for each row fallen, so a full swing takes 480 rows; above
  // the screen the phase stands still.
  int xs = q.x + Sway(d, q.swayPhase + (q.y > 0 ? q.y : 0));
  if (q.driftAccumulator > 20) {
    q.frame = q.frame + 1 == count ? 0 : q.frame + 1;
    const int drift = Drift(d, q.kind, q.frame);
    // The drift must leave both x, for later frames, and xs, which was computed from the old x.
    q.x -= drift;
    xs -= drift;
    // Keeps the remainder, so 27 becomes 7. A larger step such as 45 also advances a single frame
    // and leaves 5.
    q.driftAccumulator %= 20;
  } else {
    const int nextFrame = q.frame + 1 == count ? 0 : q.frame + 1;
    // Slides toward the next frame's drift without storing it: with 10 accumulated and a drift of
    // 14, the petal is drawn 7 pixels to the left. x itself changes when the frame does.
    xs -= int(std::trunc(q.driftAccumulator * 0.05 * Drift(d, q.kind, nextFrame)));
  }
  const SIZE size = kPetalSize[d][q.kind];
  // A kind's frames are stacked vertically: on layer 0, frame 3 of kind 1 lies at (91, 252).
  DrawParticle(d, sheet, {xs, q.y}, {kPetalX[d][q.kind], q.frame * size.cy}, size, MaskAlpha);
}

// Moves one living particle of layer d by v and draws it.
void MoveAndDraw(int type, int d, WeatherParticle& q, int v, int ticks) {
  const Sheet sheet = SheetOf(type, d);
  const uint32_t additive = MaskAlpha | Additive;
  // v is already 0 without ticks, but the fixed sideways steps below are not scaled by them; this
  // flag keeps a redraw without elapsed ticks from shifting particles.
  const bool moves = ticks > 0;
  auto swayOf = [&](int y) { return Sway(d, q.swayPhase + (y > 0 ? y : 0)); };
  switch (type) {
    case 1: {
      q.y += v;
      if (q.y >= kScreenHeight) q.alive = 0;
      const int s = swayOf(q.y);
      // Half the sway goes into x, and an odd value selects the second group of flakes, 56 columns
      // on: on layer 0, s = 5 draws at x + 2 with fx 56.
      const int fx = (s % 2 == 0) ? 14 * d : 56 + 14 * d;
      DrawParticle(d, sheet, {q.x + s / 2, q.y}, {fx, 0}, {14, 14}, additive);
      return;
    }
    case 11: {
      q.y -= v;
      if (q.y < -14) q.alive = 0;
      const int s = swayOf(q.y);
      const int setting = SystemVar(SystemVariable::WeatherVariant);
      // A setting outside 0..3 picks a variant anew at each draw, so a particle changes its look
      // as it rises. Layer 1 with variant 2 reads from column 98.
      const int variant = setting >= 0 && setting < 4 ? setting : Rand() % 4;
      DrawParticle(d, sheet, {q.x + s, q.y}, {14 * (d + 3 * variant), 101}, {14, 14}, additive);
      return;
    }
    case 2:
    case 12:
    case 13: {
      q.y += v;
      if (moves && type == 12) q.x += 15;
      if (moves && type == 13) q.x -= 15;
      if (q.y >= kScreenHeight) q.alive = 0;
      // A jitter of -3 to 2 pixels, made for this draw and not stored in x.
      const int j = Rand() % 6 - 3;
      if (type == 2)
        DrawParticle(d, sheet, {q.x + j, q.y}, {d, 0}, {1, 298}, MaskAlpha);
      else
        DrawParticle(d, sheet, {q.x + j, q.y}, {150 * d, type == 12 ? 0 : 259}, {150, 259}, MaskAlpha);
      return;
    }
    case 3:
    case 4:
    case 5: {
      if (moves && type == 4) q.x -= 2;
      if (moves && type == 5) q.x += 2;
      q.y += v;
      if (q.y >= kScreenHeight) {
        q.alive = 0;
        return;
      }
      DrawParticle(d, sheet, {q.x + swayOf(q.y), q.y}, {28 * d, 14}, {28, 28}, additive);
      return;
    }
    case 6: {
      // y counts half rows here: it is drawn at y / 2 and lives until 1536, which allows slower
      // falls than a whole row a tick. Skipping doubles the step.
      q.y += Skipping() ? 2 * v : v;
      if (q.y >= 2 * kScreenHeight) q.alive = 0;
      const int s = Sway(d, q.y >= 0 ? q.swayPhase + q.y / 2 : q.swayPhase);
      DrawParticle(d, sheet, {q.x + s, q.y / 2}, {57 * d, 42}, {57, 59}, MaskAlpha);
      return;
    }
    case 7:
    case 8: {
      q.x += type == 7 ? -v : v;
      q.y += v;
      // As y is halved for drawing, these particles move two pixels sideways for each row they
      // fall.
      if ((type == 7 ? q.x < -14 : q.x >= kScreenWidth) || q.y >= 2 * kScreenHeight) q.alive = 0;
      DrawParticle(d, sheet, {q.x + swayOf(q.y), q.y / 2}, {14 * d, 0}, {14, 14}, additive);
      return;
    }
    default:
      DrawPetal(d, q, v, sheet);
      return;
  }
}

void DrawFlares(int ticks) {
  WeatherState& w = g_weather;
  WeatherParticle* flares = w.particles[0];
  w.lastSpawnTime[0] += 15u * uint32_t(ticks);
  // The time slot serves as an accumulator of 15 per tick. At one tick a call, a flare appears
  // after 28 ticks (420), and the count restarts at 0. With all eight in use it runs on and tries
  // again later.
  if (w.lastSpawnTime[0] % 1000 > 415) {
    for (int i = 0; i < kFlares; ++i) {
      if (flares[i].alive) continue;
      WeatherParticle& q = flares[i];
      q = WeatherParticle{};
      q.x = -(Rand() % 300);
      q.y = Rand() % 300 - 200;
      q.alive = 1;
      w.lastSpawnTime[0] = 0;
      break;
    }
  }
  MaskBuffer& sun = g_gameStartPictures.sunMask;
  const int mode = SystemVar(SystemVariable::WeatherOverlayFade);
  for (int i = 0; i < kFlares; ++i) {
    WeatherParticle& q = flares[i];
    if (!q.alive) continue;
    // Comes before the ageing, so in mode 2 without a transition the flares are hidden and also
    // stand still in age.
    if (mode == 2 && !g_transition.active) continue;
    // For flares speedVariation holds the age in ticks, up to 512.
    q.speedVariation += ticks;
    if (q.speedVariation >= 512) {
      q.alive = 0;
      continue;
    }
    const int age = q.speedVariation;
    // Rises for 256 ticks and then falls: age 255 and 256 both give 255, 300 gives 211 and 511
    // gives 0. The halving below limits the peak to 127.
    int a = age < 256 ? age : 255 - age % 256;
    if (g_transition.active) {
      const double p = TransitionPart();
      if (mode == 1) a = int(std::trunc(p * a));
      if (mode == 2) a = int(std::trunc((1 - p) * a));
    }
    a /= 2;
    if (!sun.data || sun.width < kSunWidth || sun.height < kSunHeight) continue;
    const RECT whole{0, 0, kSunWidth, kSunHeight};
    MaskRectBackup* backup = static_cast<MaskRectBackup*>(std::calloc(1, sizeof(MaskRectBackup)));
    // The shared sun mask is scaled in place, so each flare must restore it before the next one
    // scales it again.
    if (backup) ScaleMaskRect(&whole, backup, uint16_t(a), sun.data, sun.width);
    BlendPlanes(kScreenPlane, kScreenPlane, kSunPlane, {q.x, q.y}, {q.x, q.y}, {0, 0},
                {kSunWidth, kSunHeight}, 0, sun.data, MaskAlpha | Additive, Bytes(sun));
    ReleaseMaskRectBackup(backup);
  }
}

void DrawOrbs(int ticks) {
  WeatherState& w = g_weather;
  WeatherParticle* orbs = w.particles[0];
  w.lastSpawnTime[0] += 15u * uint32_t(ticks);
  const uint32_t c = w.lastSpawnTime[0] % 2000;
  // Brightness climbs and falls once per 2000 units: 127 at c = 500, 128 at 1500, near 0 at both
  // ends. That hides the orbs while they change targets.
  const int b = c < 1000 ? int(std::trunc(c * 0.001 * 255)) : 255 - int(std::trunc((c - 1000) * 0.001 * 255));
  const double t = c * 0.0005;
  const double theta0 = 360.0 * t;
  if (w.lastSpawnTime[0] >= 2000) {
    w.lastSpawnTime[0] %= 2000;
    for (int k = 0; k < kOrbs; ++k) orbs[k].speedVariation = Rand() % 2;
    for (int k = 0; k < kOrbs; ++k) {
      WeatherParticle& q = orbs[k];
      // The old target becomes the new start, so with t back near 0 the path continues where it
      // ended.
      q.prevX = q.x;
      q.prevY = q.y;
      q.x = Var(kOrbVariables + 3 * k + 1) + Rand() % 200 - 100;
      q.y = Var(kOrbVariables + 3 * k + 2) + Rand() % 200 - 100;
    }
  }
  for (int k = 0; k < kOrbs; ++k) {
    // A hidden orb is skipped just here; its targets are still updated above, so it is in place
    // when shown.
    if (Var(kOrbVariables + 3 * k) == 0) continue;
    const WeatherParticle& q = orbs[k];
    // speedVariation gives the direction of the turn. Both directions stand at 45 * k degrees when
    // a cycle ends, so a change of direction causes no jump.
    const double theta = (q.speedVariation == 1 ? theta0 : 360.0 - theta0) + 45.0 * k;
    const double r = theta * M_PI / 180.0;
    const POINT at{int(std::trunc(q.prevX + (q.x - q.prevX) * t + 50 * std::sin(r))),
                   int(std::trunc(q.prevY + (q.y - q.prevY) * t + 50 * std::cos(r)))};
    BlendPlanes(kScreenPlane, kScreenPlane, kLightPlane, at, at, {0, 0}, {kOrbSize, kOrbSize}, uint16_t(b),
                nullptr, Additive);
  }
}

bool ParticleValid(const WeatherParticle& q) {
  constexpr int kFar = 1 << 20;
  auto near = [](int v) { return v > -kFar && v < kFar; };
  // The kind is tested before it indexes kPetalFrames. The limit on speedVariation is far above
  // the 0..4 given at spawning because flares keep their age there.
  return (q.alive == 0 || q.alive == 1) && q.kind >= 0 && q.kind <= 5 && q.frame >= 0 &&
         q.frame < kPetalFrames[q.kind] && q.swayPhase >= 0 && q.swayPhase < 240 && q.speedVariation >= 0 &&
         q.speedVariation < 1024 && q.driftAccumulator >= 0 && q.driftAccumulator < kFar && near(q.x) &&
         near(q.y) && near(q.prevX) && near(q.prevY);
}

void ReadParticle(RecordReader& r, WeatherParticle* q) {
  // This is the file order of a particle and must match the list in SaveWeatherState.
  int32_t* fields[11] = {
      &q->kind, &q->frame, &q->alive, &q->swayPhase, &q->speedVariation, &q->driftAccumulator,
      &q->x,    &q->y,     &q->prevX, &q->prevY,     &q->spare};
  for (int32_t* f : fields) *f = r.I32();
}

// The record without its pointers and mask size (those come from the mask when it is loaded again).
void ReadWeatherState(const uint8_t* in, WeatherState* w) {
  RecordReader r{in};
  w->enabled = r.I32();
  w->type = r.I32();
  w->density = r.I32();
  w->spawnCount = r.I32();
  for (uint32_t& t : w->lastSpawnTime) t = r.U32();
  // Passes over the three mask sizes and the four pointer fields, which SaveWeatherState still
  // writes to keep the layout.
  r.Skip(12 + 16);
  r.Bytes(w->maskName, sizeof w->maskName);
  r.Skip(3);
  for (auto& layer : w->particles)
    for (WeatherParticle& q : layer) ReadParticle(r, &q);
}

}  // namespace

int WeatherSway(int layer, int index) {
  return layer >= 0 && layer < kWeatherLayers ? Sway(layer, index) : 0;
}

void SetWeather(int type, int density, int spawnCount) {
  WeatherState& w = g_weather;
  if (type <= 0 || type > 16) {
    if (w.enabled) SwitchWeatherOff();
    return;
  }
  // Repeating the current type changes density and spawn count but keeps the living particles and
  // spawn times.
  const bool fresh = !w.enabled || w.type != type;
  w.enabled = 1;
  w.type = type;
  w.density = density != 0 ? 1 : 0;
  w.spawnCount = spawnCount > 0 ? spawnCount : 1;
  if (!fresh) return;
  std::memset(w.particles, 0, sizeof w.particles);
  std::memset(w.lastSpawnTime, 0, sizeof w.lastSpawnTime);
  if (type == 10)
    for (int k = 0; k < kOrbs; ++k) {
      WeatherParticle& q = w.particles[0][k];
      q.alive = 1;
      // Start and target are equal, so the orbs circle their given centres until the first cycle
      // of 2000 ends.
      q.x = q.prevX = Var(kOrbVariables + 3 * k + 1);
      q.y = q.prevY = Var(kOrbVariables + 3 * k + 2);
    }
}

int IsWeatherRunning() { return g_weather.enabled != 0; }

void SwitchWeatherOff() {
  // The particles stay in place; the next SetWeather sees enabled at 0, treats the weather as new
  // and clears them.
  g_weather.enabled = 0;
  g_messageState.backdropDirty = 1;
}

void ClearWeatherState() {
  // The mask must be freed before the memset wipes the pointers to it.
  FreeWeatherMask();
  std::memset(&g_weather, 0, sizeof g_weather);
}

void ShiftWeatherSpawnTimes(uint32_t d) {
  // Types 9 and 10 keep an accumulator of ticks there, not a time.
  if (!g_weather.enabled || g_weather.type == 9 || g_weather.type == 10) return;
  // Moving the times along with the clock keeps a span of d from counting as elapsed spawn time.
  for (uint32_t& t : g_weather.lastSpawnTime) t += d;
}

void ReleaseMaskRectBackup(MaskRectBackup* backup) {
  if (!backup) return;
  // The restore needs the saved contents, so it comes before the free. Null is accepted because
  // the callers' calloc may have failed.
  RestoreMaskRect(backup);
  std::free(backup);
}

int DrawWeatherParticles(int ticks) {
  WeatherState& w = g_weather;
  if (!w.enabled || g_pendingRequests.saveScreenOpen || g_pendingRequests.loadScreenOpen ||
      IsConfigScreenOpen())
    return 0;
  // Negative ticks would move particles backwards and wrap the unsigned accumulators of types 9
  // and 10.
  if (ticks < 0) ticks = 0;
  if (w.type == 9) {
    DrawFlares(ticks);
    return 1;
  }
  if (w.type == 10) {
    DrawOrbs(ticks);
    return 1;
  }
  const TypeTable* table = TableOf(w.type);
  if (!table) return 1;
  const uint32_t now = platform::NowMs();
  for (int d = 0; d < kWeatherLayers; ++d) SpawnLayer(w.type, d, *table, now);
  // Layer 0 is drawn last and so lies in front.
  for (int d = kWeatherLayers - 1; d >= 0; --d)
    for (WeatherParticle& q : w.particles[d]) {
      if (!q.alive) continue;
      // On layer 0 of type 2, a drop with variation 4 moves (30 + 4) * 2 = 68 rows in two ticks.
      MoveAndDraw(w.type, d, q, (table->speed[d] + q.speedVariation) * ticks, ticks);
    }
  return 1;
}

int CheckWeatherPictures() {
  const GameStartPictures& p = g_gameStartPictures;
  struct Need {
    PlaneId plane;
    const MaskBuffer* mask;  // null: no mask
    int width, height;
    bool atLeast;  // the petal sheets may be larger than their frames need
  } needs[] = {
      {kSnowPlane, &p.snowMask, 172, 116, false},
      {kRainPlane, &p.rainMask, 4, 298, false},
      {kRain2Plane, nullptr, 4, 298, false},
      {kRain3Plane, &p.rain3Mask, 452, 518, false},
      {kSunPlane, &p.sunMask, kSunWidth, kSunHeight, false},
      {kLightPlane, nullptr, kOrbSize, kOrbSize, false},
      {kSakuraPlane, &p.sakuraMasks[0], 408, 1080, true},
      {kSakuraPlane + 1, &p.sakuraMasks[1], 206, 540, true},
      {kSakuraPlane + 2, &p.sakuraMasks[2], 105, 270, true},
  };
  for (const Need& n : needs) {
    int w = 0, h = 0;
    if (!GetPlaneSize(n.plane, &w, &h)) return 0;
    // The petal minimums follow from the frame tables: on layer 0 the last kind starts at 327 and
    // is 81 wide, giving 408, and the tallest column holds 15 frames of 72, giving 1080.
    if (n.atLeast ? (w < n.width || h < n.height) : (w != n.width || h != n.height)) return 0;
    if (n.mask && (n.mask->width != w || n.mask->height != h || !n.mask->data)) return 0;
  }
  return 1;
}

void SaveWeatherState(uint8_t* out) {
  const WeatherState& w = g_weather;
  RecordWriter wr{out};
  wr.I32(w.enabled);
  wr.I32(w.type);
  wr.I32(w.density);
  wr.I32(w.spawnCount);
  for (uint32_t t : w.lastSpawnTime) wr.U32(t);
  wr.I32(w.maskWidth);
  wr.I32(w.maskHeight);
  wr.I32(w.maskStride);
  wr.Zeros(16);  // the four pointers
  wr.Bytes(w.maskName, sizeof w.maskName);
  wr.Zeros(3);
  for (const auto& layer : w.particles)
    for (const WeatherParticle& q : layer) {
      const int32_t fields[11] = {q.kind, q.frame, q.alive, q.swayPhase, q.speedVariation, q.driftAccumulator,
                                  q.x,    q.y,     q.prevX, q.prevY,     q.spare};
      for (int32_t f : fields) wr.I32(f);
    }
}

int CheckWeatherState(const uint8_t* in, size_t size) {
  if (!in || size < kWeatherStateFileSize) return 0;
  // The record is read into a local state, so a rejected one leaves the running weather untouched.
  WeatherState w{};
  ReadWeatherState(in, &w);
  if ((w.enabled != 0 && w.enabled != 1) || w.type < 0 || w.type > 16 || (w.density != 0 && w.density != 1) ||
      w.spawnCount < 0 || w.spawnCount > 255)
    return 0;
  // The name must end within its field, because LoadWeatherState formats it as a C string.
  if (std::memchr(w.maskName, 0, sizeof w.maskName) == nullptr) return 0;
  for (const auto& layer : w.particles)
    for (const WeatherParticle& q : layer)
      if (!ParticleValid(q)) return 0;
  return 1;
}

void LoadWeatherState(const uint8_t* in) {
  // ReadWeatherState does not touch the mask pointers, so the old mask has to go first or it would
  // remain with the loaded state.
  FreeWeatherMask();
  ReadWeatherState(in, &g_weather);
  char name[kWeatherMaskNameBytes];
  std::memcpy(name, g_weather.maskName, sizeof name);
  // The name is moved out before the mask is loaded, so the state does not name a mask it may fail
  // to get.
  std::memset(g_weather.maskName, 0, sizeof g_weather.maskName);
  if (name[0] == 0) return;
  // The name field already counts its terminator, so 4 more bytes make room for the extension.
  char picture[kWeatherMaskNameBytes + 4];
  std::snprintf(picture, sizeof picture, "%s.zok", name);
  LoadWeatherMask(name, FindImageArchive(picture));
}
