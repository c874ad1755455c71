// The scene instructions' own records: the colour filter each sprite layer's next pictures take,
// the zoom pivot, the scene title, and the screen effect and screen flash that the instructions
// start (the effect drawer advances and draws them). All of them are saved with each slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/tween.h"

constexpr int kSceneTitleBytes = 80;  // a title of at most 78 bytes and its NUL
constexpr int kSceneTitleMaxLength = 78;
constexpr int kScreenEffectJitterSteps = 256;

// Per sprite layer 1..6 (index layer - 1): the ColourFilter of its next pictures, 0 none.
extern uint32_t g_planeImageSets[6];
// 1: sprite layers scale about g_spriteZoomCentre; 0: each about itself.
extern uint32_t g_layerZoomPivot;
// The scene title with its ruby notation removed; empty when there is none.
extern char g_sceneTitle[kSceneTitleBytes];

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
extern TweenTimer g_screenFlashTimer;
// Slot-file forms (1/0, *out unchanged on 0).
void WriteScreenEffect(const ScreenEffect& effect, uint8_t* out);
int ReadScreenEffect(const uint8_t* in, size_t size, ScreenEffect* out);
void WriteScreenFlash(const ScreenFlash& flash, uint8_t* out);
int ReadScreenFlash(const uint8_t* in, size_t size, ScreenFlash* out);
