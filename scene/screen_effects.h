// Screen effects and the screen flash: each frame they distort or tint the composed screen
// (plane 1) after the scene overlays; the pages are never touched. The scene instructions start
// them; the slot files store both records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/tween.h"

constexpr int kScreenEffectJitterSteps = 256;

struct ScreenEffect {
  int32_t type;   // 0 none, 1..8
  int32_t count;  // cycles left; negative: endless (type 5: -2 ends with one last jitter)
  int32_t phase;
  int32_t p1, p2;
  int32_t p3, p4;
  int32_t noWait;
  int32_t amplitude;
  int32_t jitter[kScreenEffectJitterSteps];  // type 5: jitter strength per step, 0 none
};
constexpr size_t kScreenEffectFileSize = 1060;

struct ScreenFlash {
  int32_t active;
  int32_t additive;
  uint8_t maxAlpha;
  int32_t unused;  // cleared when a flash starts
  int32_t currentAlpha;
  int32_t cycleTenths;
  uint32_t colour;  // 0x00BBGGRR
};
constexpr size_t kScreenFlashFileSize = 28;

extern ScreenEffect g_screenEffect;
extern ScreenFlash g_screenFlash;
// Slot-file forms (1/0, *out unchanged on 0).
void WriteScreenEffect(const ScreenEffect& effect, uint8_t* out);
int ReadScreenEffect(const uint8_t* in, size_t size, ScreenEffect* out);
void WriteScreenFlash(const ScreenFlash& flash, uint8_t* out);
int ReadScreenFlash(const uint8_t* in, size_t size, ScreenFlash* out);
extern TweenTimer g_screenFlashTimer;

// ticks: logic ticks of the frame; 0 draws again without advancing (a repaint).
void RunScreenEffect(int ticks);
// The effect holds the script: it runs with cycles left and the script asked to wait for it.
int IsScreenEffectHolding();
// An effect of a known type runs with cycles left (a count above 0).
int IsScreenEffectCounting();
// A screen effect runs (its type is not 0 and its count not negative); ending it sets type 0.
int IsScreenEffectRunning();
void EndScreenEffect();

// Type 6's shake, per step of its 12-step cycle.
extern const int kZoomPulseDy[12];
extern const int kZoomPulseDx[12];
