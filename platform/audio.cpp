#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/audio_reverb.h"
#include "platform/clock.h"

namespace platform {

struct AudioBuffer {
  int channels = 0;
  int rate = 0;
  uint32_t blockAlign = 0;
  uint32_t bytes = 0;
  uint32_t frames = 0;
  std::vector<uint8_t> data;
  bool globalFocus = false;
  bool playing = false;
  bool looping = false;
  uint64_t position = 0;  // frames, 32.32 fixed point
  uint64_t step = 0;      // source frames per device frame, 32.32
  int32_t volume = 0;
  int32_t pan = 0;
  float gainLeft = 1.0f;
  float gainRight = 1.0f;
  std::unique_ptr<I3dl2Reverb> reverb;
};

struct AudioDevice {
  bool captured = false;
  bool driverInitDirectly = false;  // SDL_AudioInit("dummy") instead of the audio subsystem
  SDL_AudioDeviceID id = 0;
};

namespace {

// Guards every buffer, the buffer list and the device; held by the mixer while it mixes.
std::mutex g_mixLock;
std::vector<AudioBuffer*> g_buffers;
AudioDevice* g_device = nullptr;
std::vector<float> g_mixAccumulator;
uint64_t g_capturedFrames = 0;  // frames mixed by the capture backend
uint64_t g_capturedMs = 0;

std::atomic<bool> g_useCapture{false};
std::atomic<bool> g_haveFocus{true};

// Worker pacing. A worker is idle while it waits in AudioWorkerWait for the clock to move; the
// capture backend counts the workers that have gone idle since its last step.
std::mutex g_paceLock;
std::condition_variable g_paceTick;  // the clock moved, or a stop was asked for
std::condition_variable g_paceIdle;  // a worker went idle or ended
int g_workerCount = 0;
int g_idleSinceStep = 0;
uint64_t g_paceGeneration = 0;

constexpr auto kWorkerReturnBound = std::chrono::seconds(5);

float GainOf(int32_t hundredthsDb) {
  if (hundredthsDb <= kAudioSilence) return 0.0f;
  if (hundredthsDb >= 0) return 1.0f;
  return std::pow(10.0f, hundredthsDb / 2000.0f);
}

void UpdateGains(AudioBuffer* b) {
  float volume = GainOf(b->volume);
  b->gainLeft = volume * (b->pan > 0 ? GainOf(-b->pan) : 1.0f);
  b->gainRight = volume * (b->pan < 0 ? GainOf(b->pan) : 1.0f);
}

void ReadFrame(const AudioBuffer* b, uint32_t frame, float* left, float* right) {
  int16_t s[2];
  std::memcpy(s, b->data.data() + size_t(frame) * b->blockAlign, b->blockAlign);
  *left = s[0];
  *right = b->channels == 2 ? s[1] : s[0];
}

// Mixes frames of every playing buffer into the accumulator (g_mixLock held).
void MixBuffer(AudioBuffer* b, float* acc, uint32_t frames, bool focus) {
  const uint64_t end = uint64_t(b->frames) << 32;
  bool audible = (focus || b->globalFocus) && (b->gainLeft > 0 || b->gainRight > 0);
  if (!audible && !b->reverb) {
    // Silent: only the cursor moves.
    uint64_t advance = b->step * frames;
    if (b->looping) {
      b->position = (b->position + advance % end) % end;
    } else if (b->position + advance >= end) {
      b->position = 0;
      b->playing = false;
    } else {
      b->position += advance;
    }
    return;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    uint32_t frame = uint32_t(b->position >> 32);
    float fraction = float(b->position & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
    uint32_t next = frame + 1 < b->frames ? frame + 1 : (b->looping ? 0 : frame);
    float l0, r0, l1, r1;
    ReadFrame(b, frame, &l0, &r0);
    ReadFrame(b, next, &l1, &r1);
    float left = l0 + (l1 - l0) * fraction;
    float right = r0 + (r1 - r0) * fraction;
    if (b->reverb) b->reverb->Process(left, right);
    if (audible) {
      acc[2 * i] += left * b->gainLeft;
      acc[2 * i + 1] += right * b->gainRight;
    }
    b->position += b->step;
    if (b->position >= end) {
      if (b->looping) {
        b->position -= end;
      } else {
        b->position = 0;
        b->playing = false;
        return;
      }
    }
  }
}

void MixLocked(int16_t* out, uint32_t frames) {
  if (g_mixAccumulator.size() < size_t(frames) * 2) g_mixAccumulator.resize(size_t(frames) * 2);
  float* acc = g_mixAccumulator.data();
  std::fill(acc, acc + size_t(frames) * 2, 0.0f);
  bool focus = g_haveFocus;
  for (AudioBuffer* b : g_buffers)
    if (b->playing) MixBuffer(b, acc, frames, focus);
  for (size_t i = 0; i < size_t(frames) * 2; ++i) {
    float v = std::nearbyint(acc[i]);
    out[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  }
}

void SdlCallback(void*, Uint8* stream, int length) {
  std::lock_guard<std::mutex> lock(g_mixLock);
  MixLocked(reinterpret_cast<int16_t*>(stream), uint32_t(length) / 4);
}

bool OpenSdlOutput(AudioDevice* device) {
  SDL_AudioSpec want{}, have{};
  want.freq = kAudioDeviceRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = SdlCallback;
  device->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  return device->id != 0;
}

}  // namespace

void UseCapturedAudio(bool on) { g_useCapture = on; }
bool IsCapturedAudio() { return g_useCapture; }

AudioDevice* OpenAudioDevice() {
  std::unique_ptr<AudioDevice> device(new (std::nothrow) AudioDevice);
  if (!device) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mixLock);
    if (g_device) return nullptr;
  }
  device->captured = g_useCapture;
  if (!device->captured) {
    bool open = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && OpenSdlOutput(device.get());
    if (!open) {
      // No sound device: the dummy driver keeps the clock of the mix running all the same.
      if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
      if (SDL_AudioInit("dummy") != 0) return nullptr;
      device->driverInitDirectly = true;
      if (!OpenSdlOutput(device.get())) {
        SDL_AudioQuit();
        return nullptr;
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_mixLock);
    g_device = device.get();
    g_capturedFrames = 0;
    g_capturedMs = 0;
  }
  if (!device->captured) SDL_PauseAudioDevice(device->id, 0);
  return device.release();
}

void CloseAudioDevice(AudioDevice* device) {
  if (!device) return;
  if (!device->captured) {
    SDL_CloseAudioDevice(device->id);  // waits for a running callback
    if (device->driverInitDirectly)
      SDL_AudioQuit();
    else
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::lock_guard<std::mutex> lock(g_mixLock);
  if (g_device == device) g_device = nullptr;
  delete device;
}

AudioBuffer* CreateAudioBuffer(AudioDevice* device, int channels, int rate, uint32_t bytes,
                               bool globalFocus) {
  if (!device || (channels != 1 && channels != 2) || rate < 1000 || rate > 384000) return nullptr;
  std::unique_ptr<AudioBuffer> b(new (std::nothrow) AudioBuffer);
  if (!b) return nullptr;
  b->channels = channels;
  b->rate = rate;
  b->blockAlign = uint32_t(channels) * 2;
  b->frames = bytes / b->blockAlign;
  if (b->frames == 0) return nullptr;
  b->bytes = b->frames * b->blockAlign;
  try {
    b->data.assign(b->bytes, 0);
  } catch (...) {
    return nullptr;
  }
  b->globalFocus = globalFocus;
  b->step = (uint64_t(rate) << 32) / kAudioDeviceRate;
  std::lock_guard<std::mutex> lock(g_mixLock);
  if (g_device != device) return nullptr;
  try {
    g_buffers.push_back(b.get());
  } catch (...) {
    return nullptr;
  }
  return b.release();
}

void ReleaseAudioBuffer(AudioBuffer* buffer) {
  if (!buffer) return;
  {
    std::lock_guard<std::mutex> lock(g_mixLock);
    g_buffers.erase(std::remove(g_buffers.begin(), g_buffers.end(), buffer), g_buffers.end());
  }
  delete buffer;
}

bool WriteAudioBuffer(AudioBuffer* b, uint32_t offset, const void* data, uint32_t bytes) {
  if (!b || bytes > b->bytes) return false;
  std::lock_guard<std::mutex> lock(g_mixLock);
  offset %= b->bytes;
  uint32_t first = std::min(bytes, b->bytes - offset);
  const uint8_t* src = static_cast<const uint8_t*>(data);
  if (src) {
    std::memcpy(b->data.data() + offset, src, first);
    std::memcpy(b->data.data(), src + first, bytes - first);
  } else {
    std::memset(b->data.data() + offset, 0, first);
    std::memset(b->data.data(), 0, bytes - first);
  }
  return true;
}

bool PlayAudioBuffer(AudioBuffer* b, bool looping) {
  if (!b) return false;
  std::lock_guard<std::mutex> lock(g_mixLock);
  b->playing = true;
  b->looping = looping;
  return true;
}

void StopAudioBuffer(AudioBuffer* b) {
  if (!b) return;
  std::lock_guard<std::mutex> lock(g_mixLock);
  b->playing = false;
}

bool IsAudioBufferPlaying(AudioBuffer* b) {
  if (!b) return false;
  std::lock_guard<std::mutex> lock(g_mixLock);
  return b->playing;
}

bool GetAudioBufferPosition(AudioBuffer* b, uint32_t* playCursor, uint32_t* writeCursor) {
  if (!b) return false;
  std::lock_guard<std::mutex> lock(g_mixLock);
  uint32_t play = uint32_t(b->position >> 32) * b->blockAlign;
  if (playCursor) *playCursor = play;
  if (writeCursor) {
    // The mixer reads ahead by up to one device period (about 23 ms) and one frame.
    uint64_t ahead = (uint64_t(b->rate) * 24 / 1000 + 1) * b->blockAlign;
    *writeCursor = uint32_t((play + ahead) % b->bytes);
  }
  return true;
}

void SetAudioBufferVolume(AudioBuffer* b, int32_t volume) {
  if (!b) return;
  std::lock_guard<std::mutex> lock(g_mixLock);
  b->volume = std::clamp(volume, kAudioSilence, 0);
  UpdateGains(b);
}

void SetAudioBufferPan(AudioBuffer* b, int32_t pan) {
  if (!b) return;
  std::lock_guard<std::mutex> lock(g_mixLock);
  b->pan = std::clamp(pan, -10000, 10000);
  UpdateGains(b);
}

bool SetAudioBufferReverb(AudioBuffer* b, int preset) {
  if (!b || preset < 0 || preset >= kI3dl2PresetCount) return false;
  std::unique_ptr<I3dl2Reverb> reverb;
  if (preset != 0) {
    reverb.reset(new (std::nothrow) I3dl2Reverb(kI3dl2Presets[preset], kAudioDeviceRate));
    if (!reverb) return false;
  }
  std::lock_guard<std::mutex> lock(g_mixLock);
  b->reverb.swap(reverb);
  return true;  // the old effect is freed outside the lock
}

void SetAudioFocus(bool active) { g_haveFocus = active; }

namespace {

// Waits until every registered worker is idle; false after the bound.
bool WaitForIdleWorkers(std::unique_lock<std::mutex>& lock) {
  return g_paceIdle.wait_for(lock, kWorkerReturnBound, [] { return g_idleSinceStep >= g_workerCount; });
}

}  // namespace

bool StepCapturedAudio(uint32_t ms, std::vector<int16_t>* out) {
  {
    std::unique_lock<std::mutex> lock(g_paceLock);
    if (!WaitForIdleWorkers(lock)) return false;
  }
  {
    std::lock_guard<std::mutex> lock(g_mixLock);
    if (!g_device || !g_device->captured) return false;
    g_capturedMs += ms;
    uint64_t target = g_capturedMs * kAudioDeviceRate / 1000;
    uint32_t frames = uint32_t(target - g_capturedFrames);
    g_capturedFrames = target;
    std::vector<int16_t> local;
    std::vector<int16_t>& dest = out ? *out : local;
    size_t at = dest.size();
    dest.resize(at + size_t(frames) * 2);
    MixLocked(dest.data() + at, frames);
  }
  AdvanceTestClock(ms);
  std::unique_lock<std::mutex> lock(g_paceLock);
  ++g_paceGeneration;
  g_idleSinceStep = 0;
  g_paceTick.notify_all();
  return WaitForIdleWorkers(lock);
}

void RegisterAudioWorker() {
  std::lock_guard<std::mutex> lock(g_paceLock);
  ++g_workerCount;
}

void UnregisterAudioWorker() {
  std::lock_guard<std::mutex> lock(g_paceLock);
  --g_workerCount;
  g_paceIdle.notify_all();
}

bool AudioWorkerWait(uint32_t ms, const std::atomic<int32_t>& stop) {
  std::unique_lock<std::mutex> lock(g_paceLock);
  if (!g_useCapture) {
    g_paceTick.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop.load() != 0; });
    return stop.load() == 0;
  }
  uint32_t start = NowMs();
  while (stop.load() == 0 && NowMs() - start < ms) {
    uint64_t generation = g_paceGeneration;
    ++g_idleSinceStep;
    g_paceIdle.notify_all();
    g_paceTick.wait(lock, [&] { return stop.load() != 0 || g_paceGeneration != generation; });
    // Woken by a stop before the step: no longer idle in this step.
    if (g_paceGeneration == generation) --g_idleSinceStep;
  }
  return stop.load() == 0;
}

void WakeAudioWorkers() {
  std::lock_guard<std::mutex> lock(g_paceLock);
  g_paceTick.notify_all();
}

}  // namespace platform
