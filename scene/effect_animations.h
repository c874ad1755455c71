// Effect animations: short frame-by-frame effects from "effect.arc" that scripts play over the
// composed screen. Up to three definitions (pictures, masks and an 820-byte ".mat" timing table)
// and sixteen instances, each with its own position, delay, looping, fades and hold.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry.h"
#include "display/planes.h"
#include "resources/zok.h"

constexpr int kEffectDefinitionSlots = 3;
constexpr int kEffectInstanceCount = 16;
constexpr int kEffectMaxFrames = 30;
constexpr int kEffectMaxSteps = 100;
constexpr PlaneId kEffectFirstPlane = 1139;  // slot s uses planes 1139 + 30 s .. 1139 + 30 s + 29
constexpr size_t kEffectNameBytes = 16;
constexpr size_t kEffectSavedNameBytes = 13;  // names of up to 12 bytes
constexpr size_t kMatFileSize = 820;
constexpr const char* kEffectArchive = "effect.arc";

// The ".mat" table: 205 little-endian int32.
struct EffectTable {
  int32_t loops;      // 0 or 1 once, n > 1 n passes, negative forever
  int32_t blendMode;  // BlendFlags for the pictures; exactly 2 draws them through their masks
  int32_t stepCount;  // 1..100
  int32_t fadeIn;     // 1: the first step fades in (first pass of the definition only)
  int32_t endMode;    // 1 the last step fades out; 2 the last step is held; else the instance ends
  int32_t frame[kEffectMaxSteps];  // picture index (from 0) of each step
  int32_t ms[kEffectMaxSteps];     // duration of each step
};

// 1 when the bytes hold a table the game can play: at least 820 bytes, 1..100 steps, no negative
// frame or duration among the steps used. A mask bit in blendMode other than exactly 2 is dropped.
// Refused: 0 and *out unchanged.
int ReadEffectTable(const uint8_t* in, size_t size, EffectTable* out);
void WriteEffectTable(const EffectTable& table, uint8_t* out);

struct EffectDefinition {
  int32_t firstPlane;
  int32_t error;  // 0, or -1: it failed to load (its instances show nothing)
  EffectTable table;
  int32_t frameCount;
  void* maskAllocation[kEffectMaxFrames];
  uint8_t* mask[kEffectMaxFrames];
  ZokFrameInfo frames[kEffectMaxFrames];
  char name[kEffectNameBytes];
};

struct EffectInstance {
  int32_t definition;
  int32_t step;
  int32_t loopsLeft;
  int32_t needsErase;
  int32_t active;
  int32_t held;
  int32_t delaying;
  int64_t totalMs;  // the table's whole pass; recomputed on load, not saved
  uint32_t delayMs;
  int32_t x, y;
  uint32_t startMs;
  uint32_t elapsedMs;
  double alpha;
  int32_t fadingOut;
  uint32_t fadeMs;
};

struct EffectManager {
  int32_t frozen;
  uint32_t frozenSinceMs;
  RECT lastDrawn[kEffectInstanceCount];
  EffectDefinition* definitions[kEffectDefinitionSlots];
  EffectInstance instances[kEffectInstanceCount];
};

extern EffectManager* g_effectManager;

int CreateEffectManager();
void DestroyEffectManager();
int EffectAnimationManagerExists();
int LoadEffectDefinition(int slot, const char* name);
void UnloadEffectDefinition(int slot);
void StartEffectAnimation(int instance, int definition, int x, int y, uint32_t delayMs, int startHeld);
void StopEffectAnimation(int instance, int fadeOut, uint32_t fadeMs);
// Steps and draws every instance onto plane 1. Bits of what a drawn or erased instance met: 1 the
// window, 2 the choice box, 4 the face box.
int DrawEffectAnimations(const RECT* windowRect, const RECT* choiceBox, const RECT* faceBox);
// Every active instance's start moved on by ms (not while the game clock is paused).
void ShiftEffectTimers(uint32_t ms);
// The manager stands still while the game clock is paused; unfreezing moves every start on by the
// time it stood.
void FreezeEffectAnimations(int frozen);

// Slot-file form: Save writes exactly kEffectStateFileSize bytes, Check changes nothing, Load commits.
constexpr size_t kEffectStateFileSize = 947;
void SaveEffectState(uint8_t* out);
int CheckEffectState(const uint8_t* in, size_t size);
void LoadEffectState(const uint8_t* in);
