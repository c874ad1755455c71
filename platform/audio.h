// Sound output: one device at 44,100 Hz, 16-bit stereo, and a software mixer of buffers that behave
// like DirectSound secondary buffers: a ring of PCM bytes with a play cursor that advances as the
// mixer consumes it, volume in hundredths of a decibel (-10000 silent), pan (-10000 left only ..
// 10000 right only), an I3DL2 reverb preset, resampling to the device rate and a saturating mix.
//
// Two backends: the SDL device for players (SDL's dummy driver when no sound device opens; closed
// while nothing has played for a second, and opened again by the next PlayAudioBuffer), and a
// capture backend for tests that has no device at all: the test pulls the mix (StepCapturedAudio),
// and the timed waits of the sound workers end only as the test steps the clock, so a test runs in
// lockstep with them and faster than real time.
//
// Every function may be called from any thread; the mixer, the workers and the caller are kept apart
// by one lock over the buffers and one over the workers' waits, taken in that order.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

constexpr int kAudioDeviceRate = 44100;
constexpr int32_t kAudioSilence = -10000;

// Chooses the backend that the next OpenAudioDevice opens (the SDL device unless told otherwise).
void UseCapturedAudio(bool on);
bool IsCapturedAudio();

struct AudioDevice;
struct AudioBuffer;

// Opens the one output. Null when no output could be opened, or one is already open.
AudioDevice* OpenAudioDevice();
// Closes it; buffers still alive stay valid memory but are no longer heard.
void CloseAudioDevice(AudioDevice* device);

// A ring buffer of bytes 16-bit PCM bytes (rounded down to whole frames), silent at first, stopped.
// channels 1 or 2, rate 1,000..384,000 Hz. globalFocus: heard while the program has no focus.
AudioBuffer* CreateAudioBuffer(AudioDevice* device, int channels, int rate, uint32_t bytes, bool globalFocus);
void ReleaseAudioBuffer(AudioBuffer* buffer);

// Copies bytes into the ring at offset, wrapping at its end (data null: silence). False when the
// buffer is null or bytes exceed its size.
bool WriteAudioBuffer(AudioBuffer* buffer, uint32_t offset, const void* data, uint32_t bytes);
bool PlayAudioBuffer(AudioBuffer* buffer, bool looping);
void StopAudioBuffer(AudioBuffer* buffer);
bool IsAudioBufferPlaying(AudioBuffer* buffer);
// The play cursor (the next byte the mixer reads) and the write cursor (the first byte that is
// safe to write, a little ahead of it).
bool GetAudioBufferPosition(AudioBuffer* buffer, uint32_t* playCursor, uint32_t* writeCursor);
void SetAudioBufferVolume(AudioBuffer* buffer, int32_t volume);
void SetAudioBufferPan(AudioBuffer* buffer, int32_t pan);
// 0 removes the effect; 1 (Generic) .. 29 (Plate) set that environment preset. False for others.
bool SetAudioBufferReverb(AudioBuffer* buffer, int preset);

// Buffers without globalFocus are muted (they keep playing) while the program has no focus.
void SetAudioFocus(bool active);

// Capture backend: waits until every sound worker is idle in AudioWorkerWait, mixes ms of audio
// (appended to out as interleaved stereo when out is given), advances the test clock by ms and wakes
// the workers whose waits have ended, then waits until they are idle again. False when a worker did
// not come back within a few seconds of real time or the capture backend is not open.
bool StepCapturedAudio(uint32_t ms, std::vector<int16_t>* out = nullptr);

// Pacing of sound worker threads. A worker is registered by its creator before it starts, so that
// the capture backend waits for it; it unregisters itself as its last act, and the creator releases
// the handle once the thread has ended (a wake may still reach it until then).
struct AudioWorker;
AudioWorker* RegisterAudioWorker();  // null when out of memory
void UnregisterAudioWorker(AudioWorker* worker);
void ReleaseAudioWorker(AudioWorker* worker);

constexpr uint32_t kAudioWaitForever = UINT32_MAX;
// Sleeps up to ms (by the platform clock; kAudioWaitForever: no limit) or until the worker is woken:
// by WakeAudioWorker or by a buffer it armed with SetAudioBufferWake. A wake that comes while the
// worker is not waiting ends its next wait at once, so none is lost.
void AudioWorkerWait(AudioWorker* worker, uint32_t ms);
void WakeAudioWorker(AudioWorker* worker);
// Wakes the worker once the buffer's play cursor is bytes past from, a cursor read earlier (at once
// when it already is), or when the buffer stops at its end. A later call replaces the mark; a null
// worker removes it.
void SetAudioBufferWake(AudioBuffer* buffer, AudioWorker* worker, uint32_t from, uint32_t bytes);

}  // namespace platform
