// The sound system: the output device and 128 sound slots, each holding at most one SoundStream.
// Every call runs on the main thread; the slot operations are the only way other subsystems touch
// a playing sound. A slot number outside 0..127, an empty slot or a missing manager makes every
// slot call a no-op returning 0.
#pragma once

#include <cstdint>

namespace platform {
struct AudioDevice;
struct Window;
}  // namespace platform

struct SoundStream;  // devices/sound/sound_stream.h

constexpr int kSoundSlotCount = 128;

struct SoundManager {
  int32_t error;  // 0 ok; -1 the output device could not be opened
  int32_t globalFocus;
  platform::AudioDevice* device;
  void* primary;  // always null: the device's format is fixed when it opens
  SoundStream* slot[kSoundSlotCount];
};

struct SoundSystem {
  int32_t error;
  int32_t bgmToggle[2];
  SoundManager* manager;
};

extern SoundSystem* g_soundSystem;

SoundSystem* CreateSoundSystem(platform::Window* window, int globalFocus);
// Releases g_soundSystem (every stream, its worker joined, then the device) and nulls it.
void DestroySoundSystem();
// The system's error: 0 when sound is available (-1 for a null system).
int GetSoundSystemError(const SoundSystem* system);
void InitSoundManager(SoundManager* manager, platform::Window* window, int globalFocus);
void ReleaseSoundManager(SoundManager* manager);

int PlayStreamInSlot(int slot, const char* archive, const char* name, int32_t volume, int32_t loops,
                     int32_t fadeIn, uint32_t fadeMs, const char* folder, uint32_t delayMs, int32_t pan,
                     int32_t reverb);
void StopSlot(int slot);
int FadeOutSlot(int slot, uint32_t ms);
void SetSlotVolume(int slot, uint32_t rampMs, int32_t volume);
void SetSlotPan(int slot, int32_t pan);
int IsSlotPlaying(int slot);
int IsSlotFading(int slot);
double GetSlotSeconds(int slot);
double GetSlotLength(int slot);
void SetAllSoundsPaused(int paused);

// The stream in a slot, or null (also for a slot out of range or a missing manager).
SoundStream* GetSlotStream(int slot);
// Opening, Playing, or Ending and not yet played out.
int IsStreamSounding(const SoundStream* stream);
