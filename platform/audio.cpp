#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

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
  AudioWorker* wakeWorker = nullptr;  // woken once wakeFrames more frames have played
  int64_t wakeFrames = 0;
  bool wakeDue = false;
};

struct AudioWorker {
  std::condition_variable wake;
  bool waiting = false;  // in AudioWorkerWait and counted idle
  bool pending = false;  // woken while not waiting: the next wait returns at once
  bool timed = false;    // the capture backend ends the wait at deadline
  uint32_t deadline = 0;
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

// Worker pacing. A worker is idle while it waits in AudioWorkerWait; the capture backend steps
// only while every registered worker is idle, and wakes those whose wait has ended.
std::mutex g_paceLock;
std::condition_variable g_paceIdle;  // a worker went idle or ended
std::vector<AudioWorker*> g_workers;
size_t g_idleWorkers = 0;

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

// One source frame; a mono frame is heard on both sides.
template <int kChannels>
inline void LoadFrame(const uint8_t* data, uint32_t frame, float* left, float* right) {
  int16_t s[kChannels];
  std::memcpy(s, data + size_t(frame) * (2 * kChannels), sizeof s);
  *left = s[0];
  *right = s[kChannels - 1];
}

// Mixes count frames whose source frames all lie before the buffer's last, so that each reads the
// frame after it unchecked and the cursor does not wrap inside the run. Without interpolation
// (the device rate, on a whole frame) the fraction is always 0 and the frame is taken as it is,
// which is the same value the interpolation gives.
template <int kChannels, bool kInterpolate>
uint64_t MixRun(const AudioBuffer* b, float* acc, uint32_t count, uint64_t position, bool audible) {
  const uint8_t* data = b->data.data();
  I3dl2Reverb* reverb = b->reverb.get();
  const float gainLeft = b->gainLeft, gainRight = b->gainRight;
  const uint64_t step = b->step;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t frame = uint32_t(position >> 32);
    float left, right;
    LoadFrame<kChannels>(data, frame, &left, &right);
    if (kInterpolate) {
      float fraction = float(position & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
      float left1, right1;
      LoadFrame<kChannels>(data, frame + 1, &left1, &right1);
      left = left + (left1 - left) * fraction;
      right = right + (right1 - right) * fraction;
    }
    if (reverb) reverb->Process(left, right);
    if (audible) {
      acc[2 * i] += left * gainLeft;
      acc[2 * i + 1] += right * gainRight;
    }
    position += step;
  }
  return position;
}

// The last source frame, whose next is the first when looping and itself otherwise.
template <int kChannels>
uint64_t MixLastFrame(const AudioBuffer* b, float* acc, uint64_t position, bool audible) {
  const uint8_t* data = b->data.data();
  const uint32_t frame = uint32_t(position >> 32);
  const uint32_t next = frame + 1 < b->frames ? frame + 1 : (b->looping ? 0 : frame);
  float fraction = float(position & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
  float l0, r0, l1, r1;
  LoadFrame<kChannels>(data, frame, &l0, &r0);
  LoadFrame<kChannels>(data, next, &l1, &r1);
  float left = l0 + (l1 - l0) * fraction;
  float right = r0 + (r1 - r0) * fraction;
  if (b->reverb) b->reverb->Process(left, right);
  if (audible) {
    acc[0] += left * b->gainLeft;
    acc[1] += right * b->gainRight;
  }
  return position + b->step;
}

template <int kChannels>
void MixFrames(AudioBuffer* b, float* acc, uint32_t frames, bool audible) {
  const uint64_t end = uint64_t(b->frames) << 32;
  const uint64_t last = uint64_t(b->frames - 1) << 32;
  const bool interpolate = b->step != (uint64_t(1) << 32) || (b->position & 0xFFFFFFFFu) != 0;
  uint64_t position = b->position;
  for (uint32_t i = 0; i < frames;) {
    if (position < last) {
      uint64_t fit = (last - position + b->step - 1) / b->step;
      uint32_t count = uint32_t(std::min<uint64_t>(fit, frames - i));
      position = interpolate ? MixRun<kChannels, true>(b, acc + 2 * size_t(i), count, position, audible)
                             : MixRun<kChannels, false>(b, acc + 2 * size_t(i), count, position, audible);
      i += count;
    } else {
      position = MixLastFrame<kChannels>(b, acc + 2 * size_t(i), position, audible);
      ++i;
    }
    if (position >= end) {
      if (!b->looping) {
        b->position = 0;
        b->playing = false;
        return;
      }
      position %= end;  // more than once round a buffer shorter than a step
    }
  }
  b->position = position;
}

// Counts played frames towards the buffer's wake mark (g_mixLock held).
void NoteAdvance(AudioBuffer* b, uint64_t startFraction, uint32_t frames) {
  if (!b->wakeWorker) return;
  b->wakeFrames -= int64_t((b->step * frames + startFraction) >> 32);
  if (b->wakeFrames <= 0 || !b->playing) b->wakeDue = true;
}

void WakeLocked(AudioWorker* w) {
  w->pending = true;
  if (!w->waiting) return;
  w->waiting = false;
  --g_idleWorkers;
  w->wake.notify_one();
}

// Wakes the workers of buffers whose marks were reached (g_mixLock held).
void WakeDueWorkers() {
  std::unique_lock<std::mutex> lock(g_paceLock, std::defer_lock);
  for (AudioBuffer* b : g_buffers) {
    if (!b->wakeDue) continue;
    if (!lock.owns_lock()) lock.lock();
    WakeLocked(b->wakeWorker);
    b->wakeWorker = nullptr;
    b->wakeDue = false;
  }
}

void MixBufferFrames(AudioBuffer* b, float* acc, uint32_t frames, bool focus);

// Mixes frames of a playing buffer into the accumulator (g_mixLock held).
void MixBuffer(AudioBuffer* b, float* acc, uint32_t frames, bool focus) {
  const uint64_t startFraction = b->position & 0xFFFFFFFFu;
  MixBufferFrames(b, acc, frames, focus);
  NoteAdvance(b, startFraction, frames);
}

void MixBufferFrames(AudioBuffer* b, float* acc, uint32_t frames, bool focus) {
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
  if (b->channels == 2)
    MixFrames<2>(b, acc, frames, audible);
  else
    MixFrames<1>(b, acc, frames, audible);
}

void MixLocked(int16_t* out, uint32_t frames) {
  if (g_mixAccumulator.size() < size_t(frames) * 2) g_mixAccumulator.resize(size_t(frames) * 2);
  float* acc = g_mixAccumulator.data();
  std::fill(acc, acc + size_t(frames) * 2, 0.0f);
  bool focus = g_haveFocus;
  for (AudioBuffer* b : g_buffers)
    if (b->playing) MixBuffer(b, acc, frames, focus);
  // Saturated, then rounded to the nearest (ties to even) by the float adder: within +-2^22, adding
  // 1.5 x 2^23 leaves no fraction bits. Saturating first gives what rounding first would.
  constexpr float kRound = 12582912.0f;
  for (size_t i = 0; i < size_t(frames) * 2; ++i) {
    float v = std::clamp(acc[i], -32768.0f, 32767.0f);
    out[i] = static_cast<int16_t>((v + kRound) - kRound);
  }
}

// The SDL output rests (is closed, its thread gone) once nothing has played for a second, so that a
// program with nothing to play does not wake some 43 times a second to mix silence; the first buffer
// played opens it again, and its cursor moves from then on. A keeper thread that otherwise sleeps
// does both: the callback cannot close its own device, and an open can take milliseconds that the
// caller of PlayAudioBuffer should not wait for.
constexpr uint32_t kRestAfterFrames = kAudioDeviceRate;
uint32_t g_quietFrames = 0;  // mixed since a buffer last played (g_mixLock held)
bool g_resting = false;      // the output is closed until a buffer plays (g_mixLock held)

struct OutputKeeper {
  std::mutex lock;  // taken after g_mixLock, never before it
  std::condition_variable asked;
  bool restAsked = false, openAsked = false, quit = false;
  std::thread thread;

  void Stop() {
    if (!thread.joinable()) return;
    {
      std::lock_guard<std::mutex> held(lock);
      quit = true;
    }
    asked.notify_one();
    thread.join();
  }
  // A program that ends with the device still open ends its keeper (a thread left joinable would
  // end the program with std::terminate) and closes the device, whose thread would otherwise go on
  // mixing from the buffer list and the accumulator as they are destroyed.
  ~OutputKeeper();
};
OutputKeeper g_keeper;

OutputKeeper::~OutputKeeper() {
  Stop();
  if (g_device && !g_device->captured && g_device->id != 0) SDL_CloseAudioDevice(g_device->id);
}

void AskKeeper(bool open) {
  {
    std::lock_guard<std::mutex> lock(g_keeper.lock);
    (open ? g_keeper.openAsked : g_keeper.restAsked) = true;
  }
  g_keeper.asked.notify_one();
}

bool AnyBufferPlaying() {
  for (const AudioBuffer* b : g_buffers)
    if (b->playing) return true;
  return false;
}

void SdlCallback(void*, Uint8* stream, int length) {
  std::lock_guard<std::mutex> lock(g_mixLock);
  const uint32_t frames = uint32_t(length) / 4;
  MixLocked(reinterpret_cast<int16_t*>(stream), frames);
  WakeDueWorkers();
  if (AnyBufferPlaying()) {
    g_quietFrames = 0;
  } else if (g_quietFrames < kRestAfterFrames) {
    g_quietFrames += frames;
    if (g_quietFrames >= kRestAfterFrames) AskKeeper(false);
  }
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

// No sound device: the dummy driver keeps the clock of the mix running all the same.
bool OpenDummyOutput(AudioDevice* device) {
  if (!device->driverInitDirectly) {
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_AudioInit("dummy") != 0) return false;
    device->driverInitDirectly = true;
  }
  return OpenSdlOutput(device);
}

void RestOutput(AudioDevice* device) {
  {
    std::lock_guard<std::mutex> lock(g_mixLock);
    if (g_resting || AnyBufferPlaying()) {
      g_quietFrames = 0;
      return;
    }
  }
  SDL_CloseAudioDevice(device->id);  // waits for a running callback
  device->id = 0;
  std::lock_guard<std::mutex> lock(g_mixLock);
  g_resting = true;
  // A buffer played while the output was closing asked nothing: it is opened for it now.
  if (AnyBufferPlaying()) AskKeeper(true);
}

void WakeOutput(AudioDevice* device) {
  {
    std::lock_guard<std::mutex> lock(g_mixLock);
    if (!g_resting) return;
  }
  if (!OpenSdlOutput(device) && !OpenDummyOutput(device)) {
    std::fprintf(stderr, "morowa: the sound output could not be opened again: %s\n", SDL_GetError());
    // Nothing would move the buffers on: they end, and whoever waits for them is woken.
    std::lock_guard<std::mutex> lock(g_mixLock);
    for (AudioBuffer* b : g_buffers) {
      if (!b->playing) continue;
      b->playing = false;
      b->position = 0;
      NoteAdvance(b, 0, 0);  // stopped: its worker is due a wake
    }
    WakeDueWorkers();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(g_mixLock);
    g_resting = false;
    g_quietFrames = 0;
  }
  SDL_PauseAudioDevice(device->id, 0);
}

void KeepOutput(AudioDevice* device) {
  std::unique_lock<std::mutex> lock(g_keeper.lock);
  for (;;) {
    g_keeper.asked.wait(lock, [] { return g_keeper.quit || g_keeper.restAsked || g_keeper.openAsked; });
    if (g_keeper.quit) return;
    const bool rest = g_keeper.restAsked;
    g_keeper.restAsked = g_keeper.openAsked = false;
    lock.unlock();
    if (rest)
      RestOutput(device);
    else
      WakeOutput(device);
    lock.lock();
  }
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
    const bool open = (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && OpenSdlOutput(device.get())) ||
                      OpenDummyOutput(device.get());
    if (!open) {
      if (device->driverInitDirectly) SDL_AudioQuit();
      return nullptr;
    }
    g_keeper.restAsked = g_keeper.openAsked = g_keeper.quit = false;
    try {
      g_keeper.thread = std::thread(KeepOutput, device.get());
    } catch (...) {
      // Without its keeper the output only never rests.
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_mixLock);
    g_device = device.get();
    g_capturedFrames = 0;
    g_capturedMs = 0;
    g_quietFrames = 0;
    g_resting = false;
  }
  if (!device->captured) SDL_PauseAudioDevice(device->id, 0);
  return device.release();
}

void CloseAudioDevice(AudioDevice* device) {
  if (!device) return;
  if (!device->captured) {
    g_keeper.Stop();
    if (device->id != 0) SDL_CloseAudioDevice(device->id);  // waits for a running callback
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
  if (g_resting) AskKeeper(true);  // the output rests: it opens again for this buffer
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
  return g_paceIdle.wait_for(lock, kWorkerReturnBound, [] { return g_idleWorkers >= g_workers.size(); });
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
    // The workers see the clock of the end of the step, as they would after a real period.
    AdvanceTestClock(ms);
    WakeDueWorkers();
  }
  std::unique_lock<std::mutex> lock(g_paceLock);
  const uint32_t now = NowMs();
  for (AudioWorker* w : g_workers)
    if (w->waiting && w->timed && int32_t(now - w->deadline) >= 0) WakeLocked(w);
  return WaitForIdleWorkers(lock);
}

AudioWorker* RegisterAudioWorker() {
  std::unique_ptr<AudioWorker> w(new (std::nothrow) AudioWorker);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> lock(g_paceLock);
  try {
    g_workers.push_back(w.get());
  } catch (...) {
    return nullptr;
  }
  return w.release();
}

void UnregisterAudioWorker(AudioWorker* w) {
  if (!w) return;
  std::lock_guard<std::mutex> lock(g_paceLock);
  auto found = std::find(g_workers.begin(), g_workers.end(), w);
  if (found == g_workers.end()) return;
  g_workers.erase(found);
  if (w->waiting) {
    w->waiting = false;
    --g_idleWorkers;
  }
  g_paceIdle.notify_all();
}

void ReleaseAudioWorker(AudioWorker* w) {
  UnregisterAudioWorker(w);
  delete w;
}

void AudioWorkerWait(AudioWorker* w, uint32_t ms) {
  if (!w) return;
  std::unique_lock<std::mutex> lock(g_paceLock);
  if (w->pending || ms == 0) {
    w->pending = false;
    return;
  }
  w->waiting = true;
  ++g_idleWorkers;
  g_paceIdle.notify_all();
  auto woken = [w] { return !w->waiting; };
  if (g_useCapture) {
    // The capture backend ends a timed wait at the step that reaches the deadline.
    w->timed = ms != kAudioWaitForever;
    w->deadline = NowMs() + ms;
    w->wake.wait(lock, woken);
  } else if (ms == kAudioWaitForever) {
    w->wake.wait(lock, woken);
  } else if (!w->wake.wait_for(lock, std::chrono::milliseconds(ms), woken)) {
    w->waiting = false;
    --g_idleWorkers;
  }
  w->pending = false;
}

void WakeAudioWorker(AudioWorker* w) {
  if (!w) return;
  std::lock_guard<std::mutex> lock(g_paceLock);
  WakeLocked(w);
}

void SetAudioBufferWake(AudioBuffer* b, AudioWorker* w, uint32_t from, uint32_t bytes) {
  if (!b) return;
  std::lock_guard<std::mutex> lock(g_mixLock);
  b->wakeWorker = w;
  b->wakeDue = false;
  if (!w) return;
  // What has played since from counts towards the mark.
  const int64_t at = int64_t(b->position >> 32), start = int64_t(from % b->bytes / b->blockAlign);
  const int64_t since = (at - start + b->frames) % b->frames;
  b->wakeFrames = (int64_t(bytes) + b->blockAlign - 1) / b->blockAlign - since;
  if (b->wakeFrames <= 0) {
    // Already there.
    std::lock_guard<std::mutex> pace(g_paceLock);
    WakeLocked(w);
    b->wakeWorker = nullptr;
  }
}

}  // namespace platform
