/*
 * Turns slot numbers into calls on the stream held there. PlayStreamInSlot puts a new stream in
 * its slot, the setters leave requests in the stream's fields and wake its worker, and StopSlot
 * takes the stream out and deletes it. The slot calls find the manager through g_soundSystem, so
 * they do nothing until that is set. A stream that has finished sounding stays in its slot until
 * the slot is stopped or played again, or the manager is released.
 */
#include "devices/sound/sound_system.h"

#include <new>

#include "devices/sound/sound_stream.h"
#include "platform/audio.h"
#include "platform/clock.h"

SoundSystem* g_soundSystem;

namespace {

SoundManager* Manager() { return g_soundSystem ? g_soundSystem->manager : nullptr; }

}  // namespace

SoundStream* GetSlotStream(int slot) {
  SoundManager* manager = Manager();
  if (!manager || slot < 0 || slot >= kSoundSlotCount) return nullptr;
  return manager->slot[slot];
}

int IsStreamSounding(const SoundStream* s) {
  if (!s) return 0;
  // The worker may change the state at any moment, so it is read once and the comparisons all look
  // at the same value.
  int32_t state = s->state;
  return state == kSoundOpening || state == kSoundPlaying || (state == kSoundEnding && !s->playedOut);
}

void InitSoundManager(SoundManager* manager, platform::Window* window, int globalFocus) {
  manager->error = 0;
  manager->device = nullptr;
  manager->primary = nullptr;
  for (SoundStream*& s : manager->slot) s = nullptr;
  manager->globalFocus = globalFocus;
  // The device opens at 44,100 Hz, 16-bit stereo, which is what the primary buffer was set to.
  manager->device = platform::OpenAudioDevice();
  if (!manager->device) manager->error = -1;
}

void ReleaseSoundManager(SoundManager* manager) {
  if (!manager) return;
  // The streams go before the device: each holds a pointer to it and a buffer of its mixer.
  for (SoundStream*& s : manager->slot) {
    DeleteSoundStream(s);
    s = nullptr;
  }
  if (manager->device) platform::CloseAudioDevice(manager->device);
  manager->device = nullptr;
}

// The result is returned, not stored in g_soundSystem. A device that fails to open still gives a
// system, with error -1, in which PlayStreamInSlot returns 0.
SoundSystem* CreateSoundSystem(platform::Window* window, int globalFocus) {
  SoundSystem* system = new (std::nothrow) SoundSystem{};
  if (!system) return nullptr;
  system->manager = new (std::nothrow) SoundManager{};
  if (!system->manager) {
    delete system;
    return nullptr;
  }
  InitSoundManager(system->manager, window, globalFocus);
  system->error = system->manager->error;
  system->bgmToggle[0] = system->bgmToggle[1] = 0;
  return system;
}

void DestroySoundSystem() {
  SoundSystem* system = g_soundSystem;
  if (!system) return;
  // Nothing may reach the slots while they are being torn down.
  g_soundSystem = nullptr;
  ReleaseSoundManager(system->manager);
  delete system->manager;
  delete system;
}

int GetSoundSystemError(const SoundSystem* system) { return system ? system->error : -1; }

int PlayStreamInSlot(int slot, const char* archive, const char* name, int32_t volume, int32_t loops,
                     int32_t fadeIn, uint32_t fadeMs, const char* folder, uint32_t delayMs, int32_t pan,
                     int32_t reverb) {
  SoundManager* manager = Manager();
  if (!manager || slot < 0 || slot >= kSoundSlotCount) return 0;
  // The old sound ends even when the new one then fails to start, which leaves the slot empty.
  StopSlot(slot);
  if (!manager->device) return 0;
  SoundStream* s = CreateSoundStream(name, manager->device, manager->globalFocus, archive, volume, loops,
                                     fadeIn, fadeMs, folder, delayMs, pan, reverb);
  if (!s) return 0;
  if (s->state == kSoundFailed) {
    DeleteSoundStream(s);
    return 0;
  }
  manager->slot[slot] = s;
  return 1;
}

void StopSlot(int slot) {
  SoundManager* manager = Manager();
  if (!manager || slot < 0 || slot >= kSoundSlotCount || !manager->slot[slot]) return;
  SoundStream* s = manager->slot[slot];
  // The slot is emptied first, so a lookup never finds a stream that is being deleted.
  manager->slot[slot] = nullptr;
  DeleteSoundStream(s);
}

int FadeOutSlot(int slot, uint32_t ms) {
  SoundStream* s = GetSlotStream(slot);
  return s ? StartStreamFadeOut(s, ms) : 0;
}

void SetSlotVolume(int slot, uint32_t rampMs, int32_t volume) {
  SoundStream* s = GetSlotStream(slot);
  if (!s) return;
  // The values first, the flag last: the worker reads them once it sees the flag.
  s->targetVolume = volume;
  s->rampStartMs = platform::NowMs();
  s->rampMs = rampMs;
  // A rampMs of 0 also calls off a ramp still running, so the new volume is not overridden by it.
  s->rampActive = rampMs != 0 ? 1 : 0;
  // A counter rather than a flag: a second request made before the first is handled still changes
  // the value.
  s->volumeRequest.fetch_add(1);
  WakeSoundStream(s);
}

void SetSlotPan(int slot, int32_t pan) {
  SoundStream* s = GetSlotStream(slot);
  if (!s) return;
  s->pan = pan;
  s->panRequest.fetch_add(1);
  WakeSoundStream(s);
}

int IsSlotPlaying(int slot) { return IsStreamSounding(GetSlotStream(slot)); }

int IsSlotFading(int slot) {
  SoundStream* s = GetSlotStream(slot);
  return IsStreamSounding(s) && s->fadeDirection != 0;
}

double GetSlotSeconds(int slot) {
  SoundStream* s = GetSlotStream(slot);
  return s ? GetStreamSeconds(s) : 0;
}

double GetSlotLength(int slot) {
  SoundStream* s = GetSlotStream(slot);
  return s ? GetStreamLength(s) : 0;
}

void SetAllSoundsPaused(int paused) {
  SoundManager* manager = Manager();
  if (!manager) return;
  for (SoundStream* s : manager->slot)
    if (s) SetStreamPaused(s, paused);
}
