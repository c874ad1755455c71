// One playing sound: an Ogg Vorbis archive member that a worker thread of its own decodes ahead
// into a 5-second looping buffer of the mixer. The main thread leaves requests (volume, ramp, fade,
// pan, pause, stop) in the stream's fields and wakes the worker, which applies them at once. Between
// requests the worker sleeps until the mixer has played enough to leave room for its next chunk;
// while it fills the buffer, fades or ramps, it makes a pass every 16 ms.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <semaphore>
#include <thread>

#include "resources/archive.h"

struct OggVorbis_File;

namespace platform {
struct AudioDevice;
struct AudioBuffer;
struct AudioWorker;
}  // namespace platform

enum SoundStreamState : int32_t {
  kSoundPlaying = 0,
  kSoundEnding = 1,  // the last data is written and no loops are left; its tail is still heard
  kSoundStopped = 2,
  kSoundOpening = 3,
  kSoundFailed = 4,
};

// The decoder's view of an archive member.
struct SoundSource {
  int64_t start;
  uint32_t size;
  FILE* stream;
};

struct SoundStreamFormat {
  int32_t channels;
  int32_t rate;
  int32_t blockAlign;      // channels × 2
  int32_t bytesPerSecond;  // blockAlign × rate
};

constexpr int32_t kSoundStagingBytes = 882000;
constexpr int32_t kSoundDecodeBytes = 8192;
constexpr int32_t kSoundChunkTarget = kSoundStagingBytes / 16 - 8202;  // 46,923 bytes

// Fields the main thread and the worker share are atomic; the rest belong to the worker once it
// runs (or to the main thread before it starts and after it has ended).
struct SoundStream {
  ArchiveEntry entry{};
  std::atomic<int32_t> state{kSoundOpening};
  std::atomic<int32_t> stopRequested{0};
  std::atomic<int32_t> loopsLeft{0};
  std::atomic<int32_t> loopStart{0};
  std::atomic<int32_t> loopLength{0};
  std::atomic<int32_t> playedOut{0};
  int32_t globalFocus = 0;
  std::atomic<int32_t> notStarted{1};
  std::thread workerThread;
  std::binary_semaphore startSemaphore{1};
  int64_t entryStart = 0;
  uint32_t bufferBytes = 0;
  uint32_t writeCursor = 0;
  uint32_t lastDataByte = 0;
  SoundStreamFormat format{};
  platform::AudioDevice* device = nullptr;
  platform::AudioBuffer* buffer = nullptr;  // worker's; pause and resume use it under bufferLock
  std::atomic<int32_t> paused{0};
  uint32_t startDelayMs = 0;
  std::atomic<int32_t> fadeDirection{0};
  std::atomic<int32_t> volume{0};
  std::atomic<int32_t> pan{0};
  int32_t reverbPreset = 0;
  int32_t wrapped = 0;
  std::atomic<uint32_t> fadeStartMs{0};
  std::atomic<uint32_t> fadeMs{0};
  std::atomic<int32_t> volumeRequest{0};
  std::atomic<int32_t> rampActive{0};
  std::atomic<int32_t> panRequest{0};
  std::atomic<int32_t> targetVolume{0};
  std::atomic<uint32_t> rampStartMs{0};
  std::atomic<uint32_t> rampMs{0};
  std::atomic<uint32_t> pauseStartMs{0};
  uint32_t lastCursorAtEnd = 0;
  int32_t chunkBytes = 0;
  int64_t decodedBytes = 0;  // wider than the record's int32: hours of data do not overflow it
  std::atomic<int32_t> playedBytes{0};
  uint32_t lastPlayCursor = 0;  // with playedBytes, changed under bufferLock
  std::atomic<int32_t> endOfDataSeen{0};
  int32_t chunkStaged = 0;
  int32_t decoderOpen = 0;
  SoundSource source{};
  uint8_t decodeBuffer[kSoundDecodeBytes];
  OggVorbis_File* decoder = nullptr;      // the worker's, made when the data is first opened
  std::atomic<int32_t> hasStreamInfo{0};  // channels, rate and length below are known
  std::atomic<int32_t> infoChannels{0};
  std::atomic<int32_t> infoRate{0};
  std::atomic<int64_t> totalSamples{0};
  int32_t stagingBytes = 0;
  uint8_t* stagedData = nullptr;
  uint8_t* staging = nullptr;

  // Beyond the record: the chunk size for this format, the data staged since the last loop seek,
  // and what the main thread needs to wait for the worker without a busy loop.
  int32_t chunkTarget = kSoundChunkTarget;
  int64_t bytesSinceLoopSeek = 0;
  int32_t workerStarted = 0;
  platform::AudioWorker* worker = nullptr;
  std::mutex bufferLock;
  std::mutex signalLock;
  std::condition_variable signal;  // the state changed, or the worker ended
  bool workerDone = false;
};

SoundStream* CreateSoundStream(const char* name, platform::AudioDevice* device, int32_t globalFocus,
                               const char* archive, int32_t volume, int32_t loops, int32_t fadeIn,
                               uint32_t fadeMs, const char* folder, uint32_t delayMs, int32_t pan,
                               int32_t reverb);
// Stops the worker and frees what the stream holds. False when the worker did not end in time: the
// stream must then be left allocated (the worker may still touch it).
bool DestroySoundStream(SoundStream* stream);
void DeleteSoundStream(SoundStream* stream);

// Wakes the worker to act on the requests left in the stream's fields.
void WakeSoundStream(SoundStream* stream);
int StartStreamFadeOut(SoundStream* stream, uint32_t ms);
void SetStreamPaused(SoundStream* stream, int32_t paused);
// The position heard, read from the play cursor at the time of the call.
double GetStreamSeconds(SoundStream* stream);
double GetStreamLength(SoundStream* stream);

// Linear volume 0..1000 to hundredths of a decibel; pan -1000..1000 to the buffer's pan.
int32_t VolumeToDirectSound(int32_t volume);
int32_t PanToDirectSound(int32_t pan);
