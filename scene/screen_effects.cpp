/*
 * Changes the composed screen once per frame with one running effect and, on top of it, a colour
 * flash. RunScreenEffect copies the screen to a work plane, and the routine for the current type
 * draws from that copy back onto the screen. Progress lives in the shared effect record: phase
 * moves within a cycle, count holds the cycles left, and type 0 means nothing runs. The flash has
 * its own record and timer and comes last, because it reuses the work plane for its colour. The
 * query functions only read the record, so scripts can wait on it.
 */
#include "scene/screen_effects.h"

#include <algorithm>
#include <cstdint>

#include "devices/sound/sound_system.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "display/tween.h"
#include "platform/random.h"
#include "scene/face_portrait.h"
#include "scene/layer_motion.h"
#include "scene/weather.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/reveal.h"

ScreenEffect g_screenEffect;
ScreenFlash g_screenFlash;
TweenTimer g_screenFlashTimer;

// Both tables agree in the first six steps and have opposite signs in the last six, so the shake
// runs along one diagonal and then along the other. The extern declarations in the header make
// these const arrays visible to other sources.
const int kZoomPulseDy[12] = {-2, -4, -1, 2, 4, 1, -2, -4, -1, 2, 4, 1};
const int kZoomPulseDx[12] = {-2, -4, -1, 2, 4, 1, 2, 4, 1, -2, -4, -1};

namespace {

constexpr PlaneId kScreen = 1;
constexpr PlaneId kCopy = 2038;
constexpr PlaneId kWaveWork = 2003;
constexpr PlaneId kTintPlane = 2002;
constexpr int W = 1024, H = 768;
constexpr RECT kWhole{0, 0, W, H};

// Must match the cases in RunScreenEffect. A type outside 1..8 draws nothing and, through this
// test, never holds the script.
bool KnownType(int type) { return type >= 1 && type <= 8; }

void End(ScreenEffect& e) { e.type = 0; }

// A positive count loses one cycle; the effect ends when none is left.
void CycleDone(ScreenEffect& e) {
  // A count of 3 ends the effect at the third call. Zero and negative counts pass through
  // unchanged, so they don't end here.
  if (e.count > 0 && --e.count == 0) End(e);
}

void Blit(PlaneId dst, PlaneId src, const RECT& from, const RECT& to) { BlitOne(dst, src, &from, &to); }

// The copy at +offset and at -offset, averaged, from the offset on.
void DoubleImage(ScreenEffect& e, int ticks) {
  const int p1 = e.p1, p2 = e.p2, p3 = e.p3, p4 = e.p4;
  int length = 0;
  if (p1 != 0 && p2 != 0)
    length = std::max(p4 / p2, p3 / p1);
  else if (p2 != 0)
    length = p4 / p2;
  else if (p1 != 0)
    length = p3 / p1;
  // Keeps the divisions by length below valid when both speeds are 0, a distance is shorter than
  // its speed, or the signs differ.
  length = std::max(length, 1);
  // 64 bits: an endless effect's phase times a parameter outgrows 32.
  const int64_t phase = e.phase;
  // The offset shrinks from p3 by p1 a tick and then starts over: p1 = 4 and p3 = 32 give 32, 28,
  // ... 4, then 32 again, with a length of 8. The zero tests also guard the remainder.
  const int x = p1 != 0 && p3 != 0 ? int(p3 - (phase * p1) % p3) : 0;
  const int y = p2 != 0 && p4 != 0 ? int(p4 - (phase * p2) % p4) : 0;
  if (x >= 0 && x < W && y >= 0 && y < H) {
    Blit(kScreen, kCopy, RECT{x, y, W, H}, RECT{0, 0, W - x, H - y});
    BlendPlanes(kScreen, kScreen, kCopy, POINT{x, y}, POINT{x, y}, POINT{0, 0}, SIZE{W - x, H - y}, 128,
                nullptr, 0);
  }
  // The phase isn't reset; a cycle is over when the quotient changes. With length 8, going from 7
  // to 9 ends one cycle, and a jump over several boundaries still counts once.
  const int before = e.phase / length;
  e.phase += ticks;
  if (e.phase / length != before) CycleDone(e);
}

// Amplitude towards target by 8 a tick, never past it; with the count run out it falls to the end.
// Returns false when the effect ended.
bool StepAmplitude(ScreenEffect& e, int ticks, int target) {
  // With a target of 20 and one tick a frame the amplitude goes 8, 16, 20; once count is 0 it goes
  // 12, 4, and then the effect ends.
  if (e.count == 0) {
    e.amplitude -= 8 * ticks;
    if (e.amplitude <= 0) {
      e.amplitude = 0;
      End(e);
      return false;
    }
  } else if (e.amplitude < target) {
    e.amplitude = std::min(e.amplitude + 8 * ticks, target);
  } else if (e.amplitude > target) {
    e.amplitude = target;
  }
  return true;
}

void StepWavePhase(ScreenEffect& e, int ticks, int span) {
  e.phase += 4 * ticks;
  // Sets count to 0 instead of ending the effect, so that StepAmplitude can let the wave die down.
  // A count of 2 over 768 rows is reached at phase 1536, after 384 ticks.
  if (e.count > 0 && int64_t(e.phase) >= int64_t(e.count) * span) e.count = 0;
}

void Wave(ScreenEffect& e, int ticks) {
  // On the last frame nothing is drawn and the screen stays as composed.
  if (!StepAmplitude(e, ticks, e.p1)) return;
  const bool vertical = e.type == 3;
  WaveDistortPlane(kScreen, kCopy, vertical ? 1 : 0, e.amplitude, e.phase);
  StepWavePhase(e, ticks, vertical ? W : H);
}

void BlinkNegative(ScreenEffect& e, int ticks) {
  // Odd counts show the negative: 3 gives negative, normal, negative, four ticks each. An endless
  // effect switches between -1 and -2, since -1 % 2 is -1 and counts as odd.
  if (e.count % 2 != 0) {
    RECT whole = kWhole;
    InvertPlaneRect(&whole, kScreen);
  }
  e.phase += ticks;
  if (e.phase < 4) return;
  e.phase = 0;
  if (e.count > 0)
    CycleDone(e);
  else if (e.count < 0)
    e.count = e.count == -1 ? -2 : -1;
}

void RowJitter(ScreenEffect& e, int ticks) {
  if (e.count == -2) {
    TransitionNoiseCrossfade(128, kScreen, kScreen, kScreen);
    // A repaint with 0 ticks draws the last jitter again without ending the effect.
    if (ticks > 0) End(e);
    return;
  }
  // A phase from a damaged save is out of the table: no jitter, and the cycle ends at once.
  if (e.phase >= 0 && e.phase < kScreenEffectJitterSteps && e.jitter[e.phase] != 0)
    TransitionNoiseCrossfade(e.jitter[e.phase], kScreen, kScreen, kScreen);
  e.phase += ticks;
  if (e.phase < 255 && e.phase >= 0) return;
  e.phase = 0;
  CycleDone(e);
}

void ZoomPulse(ScreenEffect& e, int ticks) {
  const int step = e.phase >= 0 && e.phase < 12 ? e.phase : 0;
  const int dy = (e.p4 + 1) * kZoomPulseDy[step], dx = (e.p3 + 1) * kZoomPulseDx[step];
  // The shifted window is cut to the screen and stretched back to full size, so no bare edge
  // appears. A dy of -4 takes rows 0 to 763 and spreads them over all 768.
  const RECT window{std::max(dx, 0), std::max(dy, 0), std::min(W + dx, W), std::min(H + dy, H)};
  StretchBlitOne(kScreen, kCopy, &window, &kWhole);
  e.phase += ticks;
  if (e.phase < 12 && e.phase >= 0) return;
  e.phase = 0;
  CycleDone(e);
}

void PlaceWindow(int x, int y) {
  g_gameConfig[ConfigIndex::MessageWindowX] = x;
  g_gameConfig[ConfigIndex::MessageWindowY] = y;
}

void WindowShake(ScreenEffect& e, int ticks) {
  const int dx = platform::Random() % 32 - 16;
  const int dy = platform::Random() % 32 - 16;
  // The offset is added to the home position, not to the last one, so the window can't drift away.
  PlaceWindow(g_messageWindowHomePos.x + dx, g_messageWindowHomePos.y + dy);
  RedrawMessageText(1);
  FlagFacePortraitRedraw();
  g_messageState.backdropDirty = 1;
  e.phase += ticks;
  if (e.phase < 8 && e.phase >= 0) return;
  e.phase = 0;
  CycleDone(e);
  // The shake writes into the game configuration, so the home position has to go back there once
  // CycleDone has set type to 0.
  if (e.type == 0) PlaceWindow(g_messageWindowHomePos.x, g_messageWindowHomePos.y);
}

// The colour plane added through the fog mask at rows -o and 768 - o.
void AddTint(int o) {
  // o must lie in 0..767. The tint wraps round: with o = 100 the upper 668 rows take it from row
  // 100 on and the lower 100 rows from row 0. Without a fog mask nothing is added.
  const MaskBuffer& fog = g_gameStartPictures.fogMask;
  if (!fog.data || fog.width <= 0 || fog.height <= 0) return;
  const size_t maskBytes = size_t(fog.width) * size_t(fog.height);
  BlendPlanes(kCopy, kCopy, kTintPlane, POINT{0, 0}, POINT{0, 0}, POINT{0, o}, SIZE{W, H - o}, 256, fog.data,
              MaskAlpha | Additive, maskBytes);
  if (o != 0)
    BlendPlanes(kCopy, kCopy, kTintPlane, POINT{0, H - o}, POINT{0, H - o}, POINT{0, 0}, SIZE{W, o}, 256,
                fog.data, MaskAlpha | Additive, maskBytes);
}

void TintedWave(ScreenEffect& e, int ticks) {
  CreatePlane(kWaveWork, W, H);
  int o = (e.amplitude >> 2) % H;
  if (o < 0) o += H;
  AddTint(o);
  // The tint went into the copy, not the screen, so a frame that ends the effect here shows none
  // of it.
  if (!StepAmplitude(e, ticks, e.p1)) return;
  // Two passes in different directions; the second reads the first one's result, which is why a
  // separate work plane is needed.
  WaveDistortPlane(kWaveWork, kCopy, 1, std::min(e.amplitude, int(e.p2)), e.phase);
  WaveDistortPlane(kScreen, kWaveWork, 0, std::min(e.amplitude, int(e.p1)), e.phase);
  StepWavePhase(e, ticks, H);
}

void Flash(int ticks) {
  ScreenFlash& f = g_screenFlash;
  // Overwrites the screen copy, so this has to run after the effect routine has finished with it.
  FillPlane(kCopy, f.colour);
  BlendPlanes(kScreen, kScreen, kCopy, POINT{0, 0}, POINT{0, 0}, POINT{0, 0}, SIZE{W, H},
              uint16_t(std::clamp(f.currentAlpha, 0, 256)), nullptr, f.additive ? uint32_t(Additive) : 0u);
  AdvanceTween(&g_screenFlashTimer, uint32_t(ticks) * 15);
  const double t = g_screenFlashTimer.active ? GetTweenProgress(&g_screenFlashTimer) : 0.0;
  // Turns progress into a rise and a fall: with maxAlpha 200, progress 0.25 gives 100, 0.5 gives
  // 200 and 0.75 gives 100 again. The result is used by the next frame's blend.
  const double rise = std::clamp(2.0 * t, 0.0, 2.0);
  f.currentAlpha = int(f.maxAlpha * (rise <= 1.0 ? rise : 2.0 - rise));
}

}  // namespace

void RunScreenEffect(int ticks) {
  ScreenEffect& e = g_screenEffect;
  if (e.type == 0 && !g_screenFlash.active) return;
  ticks = std::max(ticks, 0);
  // Without the copy neither the effect nor the flash advances, and the count stays as it is.
  if (!CreatePlane(kCopy, W, H)) return;
  Blit(kCopy, kScreen, kWhole, kWhole);
  switch (e.type) {
    case 1:
      DoubleImage(e, ticks);
      break;
    case 2:
    case 3:
      Wave(e, ticks);
      break;
    case 4:
      BlinkNegative(e, ticks);
      break;
    case 5:
      RowJitter(e, ticks);
      break;
    case 6:
      ZoomPulse(e, ticks);
      break;
    case 7:
      WindowShake(e, ticks);
      break;
    case 8:
      TintedWave(e, ticks);
      break;
    default:
      break;
  }
  if (g_screenFlash.active) Flash(ticks);
  FreePlane(kCopy);
  if (!IsWeatherRunning()) {
    RedrawMessageText(1);
    FlagFacePortraitRedraw();
    g_messageState.backdropDirty = 1;
  }
}

int IsScreenEffectHolding() {
  const ScreenEffect& e = g_screenEffect;
  // Endless effects have a negative count and don't hold the script. A wave that is dying down has
  // count 0 and doesn't hold it either.
  return KnownType(e.type) && e.count > 0 && e.noWait == 0 ? 1 : 0;
}

int IsScreenEffectCounting() {
  const ScreenEffect& e = g_screenEffect;
  return KnownType(e.type) && e.count > 0 ? 1 : 0;
}

// Unlike IsScreenEffectCounting this includes count 0, so a wave still dying down counts as
// running.
int IsScreenEffectRunning() { return g_screenEffect.type != 0 && g_screenEffect.count >= 0 ? 1 : 0; }

void EndScreenEffect() { g_screenEffect.type = 0; }
