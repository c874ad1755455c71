#include "devices/sound/sound_stream.h"

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/audio.h"
#include "platform/clock.h"

// The decoder's callbacks over a SoundSource.
size_t ReadArchiveStream(void* ptr, size_t size, size_t count, void* source);
int SeekArchiveStream(void* source, ogg_int64_t offset, int origin);
long TellArchiveStream(void* source);

namespace {

constexpr uint32_t kWorkerPassMs = 16;
// Consecutive decoder errors (holes in the data) after which the data counts as ended.
constexpr int kDecodeErrorLimit = 32;
// How long destruction waits for a worker to notice its stop (one pass takes milliseconds).
constexpr auto kWorkerStopBound = std::chrono::seconds(3);
// How long a length query waits for a stream to open, beyond its start delay.
constexpr uint32_t kOpenWaitMs = 2000;

void SignalStream(SoundStream* s) {
  { std::lock_guard<std::mutex> lock(s->signalLock); }
  s->signal.notify_all();
}

void SetState(SoundStream* s, int32_t state) {
  s->state = state;
  SignalStream(s);
}

int CloseNothing(void*) { return 0; }

int32_t ParseComment(vorbis_comment* comments, const char* tag) {
  if (!comments) return 0;
  const char* value = vorbis_comment_query(comments, tag, 0);
  if (!value) return 0;
  long long v = std::strtoll(value, nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

int OpenStreamBuffer(SoundStream* s) {
  if (!s->device || !s->entry.stream || !s->workerStarted) return 0;
  if (s->decoderOpen) {
    ov_clear(s->decoder);
    s->decoderOpen = 0;
  }
  if (!s->decoder) s->decoder = new (std::nothrow) OggVorbis_File{};
  if (!s->decoder) return 0;
  s->source = {s->entryStart, s->entry.size, s->entry.stream};
  ov_callbacks callbacks{ReadArchiveStream, SeekArchiveStream, CloseNothing, TellArchiveStream};
  if (ov_open_callbacks(&s->source, s->decoder, nullptr, 0, callbacks) < 0) return 0;
  s->decoderOpen = 1;
  vorbis_info* info = ov_info(s->decoder, -1);
  // The mixer takes mono and stereo; a rate it cannot resample is refused like bad data.
  if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1000 || info->rate > 384000) return 0;

  int64_t total = ov_pcm_total(s->decoder, -1);
  if (total < 0) total = 0;
  vorbis_comment* comments = ov_comment(s->decoder, -1);
  int32_t loopStart = ParseComment(comments, "LOOPSTART");
  int32_t loopLength = ParseComment(comments, "LOOPLENGTH");
  // Loop points outside the data: a start outside it loops the whole sound, a length past the
  // end loops to the end.
  if (loopStart < 0 || loopStart >= total) loopStart = loopLength = 0;
  if (loopLength < 0 || int64_t(loopStart) + loopLength > total) loopLength = 0;
  s->loopStart = loopStart;
  s->loopLength = loopLength;

  s->format.channels = info->channels;
  s->format.rate = static_cast<int32_t>(info->rate);
  s->format.blockAlign = info->channels * 2;
  s->format.bytesPerSecond = s->format.blockAlign * s->format.rate;
  uint32_t bytes = 5u * uint32_t(s->format.bytesPerSecond);
  // At low rates a chunk would not fit the 5-second buffer with room to spare: stage less.
  s->chunkTarget = kSoundChunkTarget;
  if (bytes / 4 < uint32_t(kSoundChunkTarget + kSoundDecodeBytes))
    s->chunkTarget = std::max<int32_t>(s->format.blockAlign,
                                       int32_t(bytes / 4) / s->format.blockAlign * s->format.blockAlign);

  platform::AudioBuffer* buffer =
      platform::CreateAudioBuffer(s->device, s->format.channels, s->format.rate, bytes, s->globalFocus != 0);
  if (!buffer) return 0;
  s->bufferBytes = bytes;
  {
    std::lock_guard<std::mutex> lock(s->bufferLock);
    s->buffer = buffer;
  }
  if (s->fadeDirection == 1) {
    platform::SetAudioBufferVolume(buffer, platform::kAudioSilence);
    s->fadeStartMs = platform::NowMs();
  } else {
    platform::SetAudioBufferVolume(buffer, VolumeToDirectSound(s->volume));
  }
  platform::SetAudioBufferPan(buffer, PanToDirectSound(s->pan));
  s->endOfDataSeen = 0;
  s->chunkStaged = 0;
  s->wrapped = 0;
  s->chunkBytes = 0;
  s->lastCursorAtEnd = 0;
  s->playedBytes = 0;
  s->decodedBytes = 0;
  s->notStarted = 1;
  s->bytesSinceLoopSeek = 0;
  if (s->reverbPreset != 0) platform::SetAudioBufferReverb(buffer, s->reverbPreset);  // failure: no reverb

  s->infoChannels = s->format.channels;
  s->infoRate = s->format.rate;
  s->totalSamples = total;
  s->hasStreamInfo = 1;
  return 1;
}

// 2: a chunk is still staged; 1: more data follows; 0: the end of the data or the loop end.
int DecodeToStaging(SoundStream* s) {
  if (s->chunkStaged) return 2;
  const int64_t frameBytes = s->format.blockAlign;
  const bool capReads = s->chunkTarget < kSoundChunkTarget;
  int32_t staged = 0;
  int result = 1;
  int errors = 0;
  while (staged < s->chunkTarget) {
    int32_t want = kSoundDecodeBytes;
    if (capReads) want = std::min(want, s->chunkTarget - staged);
    if (s->loopsLeft != 0 && s->loopLength != 0) {
      int64_t limit = (int64_t(s->loopStart) + s->loopLength) * frameBytes;
      int64_t at = int64_t(s->decodedBytes) + staged;
      if (at >= limit) {
        result = 0;
        break;
      }
      want = int32_t(std::min<int64_t>(want, limit - at));
    }
    int link = 0;
    long n = ov_read(s->decoder, reinterpret_cast<char*>(s->decodeBuffer), want, 0, 2, 1, &link);
    if (n == 0) {
      result = 0;
      break;
    }
    if (n < 0) {
      if (++errors >= kDecodeErrorLimit) {
        result = 0;
        break;
      }
      continue;
    }
    errors = 0;
    vorbis_info* info = ov_info(s->decoder, link);
    if (!info || info->channels != s->format.channels) {
      // A chained link of another layout cannot go into this buffer: the data ends here.
      result = 0;
      break;
    }
    n = std::min<long>(n, want);
    std::memcpy(s->staging + staged, s->decodeBuffer, size_t(n));
    staged += int32_t(n);
  }
  s->decodedBytes += staged;
  s->bytesSinceLoopSeek += staged;
  s->chunkBytes = staged;
  s->stagedData = s->staging;
  s->chunkStaged = 1;
  return result;
}

uint32_t ReadPlayCursor(SoundStream* s) {
  uint32_t play = 0;
  platform::GetAudioBufferPosition(s->buffer, &play, nullptr);
  return play;
}

// The position heard at this play cursor, folded back into the loop once the decoder has looped
// (bufferLock held).
int32_t HeardBytes(const SoundStream* s, uint32_t play) {
  const int32_t state = s->state;
  if (!((state == kSoundPlaying && !s->notStarted) || (state == kSoundEnding && !s->playedOut)))
    return s->playedBytes;
  const int64_t size = s->bufferBytes;
  const int64_t frameBytes = s->format.blockAlign;
  int64_t advance =
      play >= s->lastPlayCursor ? int64_t(play) - s->lastPlayCursor : size - s->lastPlayCursor + play;
  int64_t played = int64_t(s->playedBytes) + advance;
  if (s->endOfDataSeen) {
    if (s->loopLength != 0 && s->loopsLeft != 0) {
      if (played > (int64_t(s->loopStart) + s->loopLength) * frameBytes)
        played -= int64_t(s->loopLength) * frameBytes;
    } else {
      int64_t total = s->totalSamples * frameBytes;
      if (played > total) played -= total;
    }
  }
  return int32_t(std::clamp<int64_t>(played, 0, INT32_MAX));
}

// 0 when it wrote data or silence; otherwise how many bytes the play cursor must move on from
// lastPlayCursor before a pass can write (-1: nothing to wait for).
int64_t WriteStreamBuffer(SoundStream* s) {
  if (!s->buffer) return -1;
  const int64_t size = s->bufferBytes;
  const int32_t state = s->state;
  const uint32_t lastPlay = s->lastPlayCursor;
  uint32_t play;
  {
    // Read under the lock, so that a position asked for meanwhile never runs ahead of this one.
    std::lock_guard<std::mutex> lock(s->bufferLock);
    play = s->notStarted ? 0 : ReadPlayCursor(s);
    s->playedBytes = HeardBytes(s, play);
    s->lastPlayCursor = play;
  }
  int64_t free = 0;
  if (!s->notStarted) {
    if (play >= s->writeCursor)
      free = int64_t(play) - s->writeCursor;
    else if (!s->wrapped && play <= lastPlay)
      free = play;  // the play cursor wrapped first
    else
      free = size - s->writeCursor + play;
  }

  const int64_t chunk = s->chunkBytes;
  const int64_t space = s->wrapped ? free : size - s->writeCursor + play;
  bool room = s->notStarted || space > chunk;
  if (s->chunkStaged && room) {
    if (platform::WriteAudioBuffer(s->buffer, s->writeCursor, s->stagedData, uint32_t(chunk))) {
      if (s->notStarted) {
        std::lock_guard<std::mutex> lock(s->bufferLock);
        // A pause that came first keeps the buffer stopped; resuming starts it.
        if (s->paused || platform::PlayAudioBuffer(s->buffer, true)) s->notStarted = 0;
      }
      int64_t cursor = s->writeCursor + chunk;
      if (cursor >= size) {
        cursor -= size;
        s->wrapped = 1;
      }
      s->writeCursor = uint32_t(cursor);
    }
    // A chunk that could not be written is dropped and decoding goes on.
    s->chunkStaged = 0;
    if (state == kSoundEnding) {
      s->lastDataByte = s->writeCursor == 0 ? uint32_t(size - 1) : s->writeCursor - 1;
      s->lastCursorAtEnd = 0;
    }
    return 0;
  }
  if (!s->chunkStaged && state == kSoundEnding && free > chunk) {
    // The data is all written: keep silence behind the play cursor until it passes the last byte.
    platform::WriteAudioBuffer(s->buffer, s->writeCursor, nullptr, uint32_t(free));
    if (!s->playedOut) {
      if (!s->wrapped) {
        uint32_t play2 = ReadPlayCursor(s);
        if (play2 > s->lastDataByte || s->lastCursorAtEnd > play2) s->playedOut = 1;
        s->lastCursorAtEnd = play2;
      } else {
        int64_t distance = (int64_t(s->lastDataByte) - s->writeCursor + size) % size;
        if (distance < free) s->playedOut = 1;
      }
      s->chunkBytes = s->format.channels * 44100 / 16;
    }
    int64_t cursor = s->writeCursor + free;
    if (cursor >= size) {
      cursor -= size;
      s->wrapped = 1;
    }
    s->writeCursor = uint32_t(cursor);
    return 0;
  }
  // A whole frame past the point where the room first exceeds the chunk.
  if (s->chunkStaged) return chunk - space + s->format.blockAlign;
  if (state == kSoundEnding) return chunk - free + s->format.blockAlign;
  return -1;
}

// After a pass. While the buffer fills for the first time, and during fades and ramps, passes come
// every 16 ms; once it has been filled, a pass that wrote is followed at once by one that stages
// the next chunk; otherwise the mixer wakes the worker when it has played enough to leave room.
uint32_t NextWaitMs(SoundStream* s, int64_t waitBytes) {
  // Stopped (a fade-out that has ended): straight on to the exit, which stops and frees the buffer;
  // no wake is armed for a stream that no longer plays.
  if (s->state == kSoundStopped) return 0;
  if (s->fadeDirection != 0 || s->volumeRequest != 0) return kWorkerPassMs;
  if (waitBytes == 0) return s->wrapped ? 0 : kWorkerPassMs;
  if (waitBytes > 0 && (s->state == kSoundPlaying || s->state == kSoundEnding))
    platform::SetAudioBufferWake(s->buffer, s->worker, s->lastPlayCursor, uint32_t(waitBytes));
  return platform::kAudioWaitForever;
}

// Clears a request flag unless the main thread has renewed it since it was read.
void ClearRequest(std::atomic<int32_t>& flag, int32_t seen) { flag.compare_exchange_strong(seen, 0); }

// The main thread may start a ramp or fade after this pass read the clock: such a start lies ahead
// of now and counts as just begun, not as four billion milliseconds ago.
uint32_t ElapsedSince(uint32_t now, uint32_t start) { return int32_t(now - start) < 0 ? 0 : now - start; }

void ApplyRequests(SoundStream* s) {
  const uint32_t now = platform::NowMs();
  if (int32_t seen = s->panRequest; seen && s->buffer) {
    platform::SetAudioBufferPan(s->buffer, PanToDirectSound(s->pan));
    ClearRequest(s->panRequest, seen);
  }

  if (int32_t seen = s->volumeRequest; seen) {
    if (s->fadeDirection != 0) {
      s->volume = s->targetVolume.load();  // the fade goes on towards the new level
      ClearRequest(s->volumeRequest, seen);
    } else {
      bool ramping = s->rampActive != 0;
      if (ramping) {
        uint32_t rampMs = s->rampMs;
        uint32_t t = std::min(ElapsedSince(now, s->rampStartMs), rampMs);
        if (rampMs != 0) {
          double level = s->volume + std::trunc((double(s->targetVolume) - s->volume) / rampMs * t);
          platform::SetAudioBufferVolume(s->buffer, VolumeToDirectSound(int32_t(level)));
        }
        if (t == rampMs) {
          // Only the ramp seen ends: one the main thread began meanwhile goes on next time.
          int32_t active = 1;
          s->rampActive.compare_exchange_strong(active, 0);
          ramping = false;
        }
      }
      if (!ramping) {
        int32_t target = s->targetVolume;
        platform::SetAudioBufferVolume(s->buffer, VolumeToDirectSound(target));
        s->volume = target;
        ClearRequest(s->volumeRequest, seen);
      }
    }
  }

  if (int32_t direction = s->fadeDirection; direction != 0) {
    uint32_t fadeMs = s->fadeMs;
    uint32_t t = std::min(ElapsedSince(now, s->fadeStartMs), fadeMs);
    double full = s->volume;
    // The last step is the full level itself: full / fadeMs × fadeMs can come out just below it,
    // and a fade-in would then stay a level short for good.
    double step = t == fadeMs ? full : std::trunc(full / fadeMs * t);
    double level = direction > 0 ? step : full - step;
    platform::SetAudioBufferVolume(s->buffer, VolumeToDirectSound(int32_t(level)));
    if (t == fadeMs) {
      if (direction < 0 && s->state != kSoundFailed) SetState(s, kSoundStopped);
      // Only the fade seen ends: a fade-out asked for while this pass waited for the mixer (the
      // fade-in's last step) stays asked for, or the old piece would play on at full volume.
      s->fadeDirection.compare_exchange_strong(direction, 0);
    }
  }
}

void RunSoundStream(SoundStream* s) {
  s->startSemaphore.acquire();
  if (s->startDelayMs != 0) {
    const uint32_t begin = platform::NowMs();
    for (;;) {
      if (s->stopRequested) {
        SetState(s, kSoundStopped);
        break;
      }
      const uint32_t waited = platform::NowMs() - begin;
      if (s->state == kSoundStopped || waited >= s->startDelayMs) break;
      platform::AudioWorkerWait(s->worker, s->startDelayMs - waited);
    }
  }
  if (s->state == kSoundOpening) {
    SetState(s, OpenStreamBuffer(s) ? kSoundPlaying : kSoundFailed);
    bool loopSeekDone = false;
    for (;;) {
      if (s->stopRequested) {
        SetState(s, kSoundStopped);
        break;
      }
      if (s->state == kSoundEnding && s->playedOut) {
        SetState(s, kSoundStopped);
        break;
      }
      if (s->state == kSoundStopped) break;
      if (s->paused) {
        platform::AudioWorkerWait(s->worker, platform::kAudioWaitForever);  // the resume wakes it
        continue;
      }
      if (s->state == kSoundPlaying && DecodeToStaging(s) == 0) {
        s->endOfDataSeen = 1;
        // A loop that yields no data, or a loop start the decoder cannot reach, ends the sound
        // instead of looping on nothing.
        bool loop = s->loopsLeft != 0 && !(loopSeekDone && s->bytesSinceLoopSeek == 0) &&
                    ov_pcm_seek(s->decoder, s->loopStart) == 0;
        if (!loop) {
          SetState(s, kSoundEnding);
        } else {
          s->decodedBytes = int64_t(s->loopStart) * s->format.blockAlign;
          if (s->loopsLeft > 0) --s->loopsLeft;
          s->bytesSinceLoopSeek = 0;
          loopSeekDone = true;
        }
      }
      int64_t waitBytes = WriteStreamBuffer(s);
      ApplyRequests(s);
      platform::AudioWorkerWait(s->worker, NextWaitMs(s, waitBytes));
    }
  }
  {
    std::lock_guard<std::mutex> lock(s->bufferLock);
    if (s->buffer) {
      platform::StopAudioBuffer(s->buffer);
      platform::ReleaseAudioBuffer(s->buffer);
      s->buffer = nullptr;
    }
  }
  s->startSemaphore.release();
  {
    std::lock_guard<std::mutex> lock(s->signalLock);
    s->workerDone = true;
  }
  s->signal.notify_all();
  platform::UnregisterAudioWorker(s->worker);
}

}  // namespace

SoundStream* CreateSoundStream(const char* name, platform::AudioDevice* device, int32_t globalFocus,
                               const char* archive, int32_t volume, int32_t loops, int32_t fadeIn,
                               uint32_t fadeMs, const char* folder, uint32_t delayMs, int32_t pan,
                               int32_t reverb) {
  SoundStream* s = new (std::nothrow) SoundStream;
  if (!s) return nullptr;
  if (name) OpenArchiveEntry(archive, &s->entry, name, folder);
  if (!s->entry.stream) {
    s->state = kSoundFailed;
    return s;
  }
  long start = std::ftell(s->entry.stream);
  s->entryStart = start < 0 ? 0 : start;
  s->globalFocus = globalFocus;
  s->pan = pan;
  s->loopsLeft = loops;
  s->volume = volume;
  s->reverbPreset = reverb >= 1 && reverb <= 29 ? reverb : 0;  // no preset beyond Plate
  s->device = device;
  s->fadeDirection = fadeIn ? 1 : 0;
  s->fadeMs = fadeMs;
  s->startDelayMs = delayMs;
  s->paused = 0;
  s->stagingBytes = kSoundStagingBytes;
  s->staging = new (std::nothrow) uint8_t[kSoundStagingBytes];
  if (!s->staging) {
    s->state = kSoundFailed;
    return s;
  }
  s->worker = platform::RegisterAudioWorker();
  if (!s->worker) {
    s->state = kSoundFailed;
    return s;
  }
  s->startSemaphore.acquire();
  try {
    s->workerThread = std::thread(RunSoundStream, s);
    s->workerStarted = 1;
  } catch (...) {
    platform::UnregisterAudioWorker(s->worker);
    s->state = kSoundFailed;
  }
  s->startSemaphore.release();
  return s;
}

bool DestroySoundStream(SoundStream* s) {
  if (!s) return true;
  if (s->workerStarted) {
    s->stopRequested = 1;
    WakeSoundStream(s);
    std::unique_lock<std::mutex> lock(s->signalLock);
    if (!s->signal.wait_for(lock, kWorkerStopBound, [s] { return s->workerDone; })) {
      lock.unlock();
      s->workerThread.detach();
      s->workerStarted = 0;
      return false;
    }
    lock.unlock();
    s->workerThread.join();
    s->workerStarted = 0;
  }
  platform::ReleaseAudioWorker(s->worker);
  s->worker = nullptr;
  delete[] s->staging;
  s->staging = nullptr;
  s->stagedData = nullptr;
  if (s->decoderOpen) {
    ov_clear(s->decoder);
    s->decoderOpen = 0;
  }
  delete s->decoder;
  s->decoder = nullptr;
  if (s->buffer) {
    platform::ReleaseAudioBuffer(s->buffer);
    s->buffer = nullptr;
  }
  CloseArchiveEntry(&s->entry);
  return true;
}

void DeleteSoundStream(SoundStream* s) {
  // A worker that would not end keeps its stream: freeing it under the worker would be worse.
  if (DestroySoundStream(s)) delete s;
}

void WakeSoundStream(SoundStream* s) {
  if (s) platform::WakeAudioWorker(s->worker);
}

int StartStreamFadeOut(SoundStream* s, uint32_t ms) {
  if (!s || ms == 0) return 0;
  int32_t state = s->state;
  if (state != kSoundOpening && state != kSoundPlaying && state != kSoundEnding) return 0;
  if (s->fadeDirection == -1) return 0;
  s->fadeStartMs = platform::NowMs();
  s->fadeMs = ms;
  s->fadeDirection = -1;
  WakeSoundStream(s);
  return 1;
}

void SetStreamPaused(SoundStream* s, int32_t paused) {
  if (!s) return;
  paused = paused ? 1 : 0;
  std::lock_guard<std::mutex> lock(s->bufferLock);
  int32_t state = s->state;
  if (!s->buffer || (state != kSoundPlaying && state != kSoundEnding) || paused == s->paused) return;
  const uint32_t now = platform::NowMs();
  if (paused) {
    s->paused = 1;
    s->pauseStartMs = now;
    platform::StopAudioBuffer(s->buffer);
  } else {
    uint32_t pausedFor = now - s->pauseStartMs;
    if (s->rampActive) s->rampStartMs += pausedFor;
    if (s->fadeDirection != 0) s->fadeStartMs += pausedFor;
    s->paused = 0;
    if (!s->notStarted) platform::PlayAudioBuffer(s->buffer, true);
  }
  WakeSoundStream(s);
}

double GetStreamSeconds(SoundStream* s) {
  if (!s) return 0;
  int32_t state = s->state;
  if (state != kSoundPlaying && state != kSoundEnding) return 0;
  int32_t channels = s->infoChannels, rate = s->infoRate;
  if (channels == 0 || rate == 0) return 0;
  int32_t played;
  {
    // The worker may sleep for a while: the cursor says where the mixer is now.
    std::lock_guard<std::mutex> lock(s->bufferLock);
    played = s->buffer && !s->notStarted ? HeardBytes(s, ReadPlayCursor(s)) : s->playedBytes.load();
  }
  return double(played) / channels / 2 / rate;
}

double GetStreamLength(SoundStream* s) {
  if (!s) return 0;
  if (s->state == kSoundOpening && !s->hasStreamInfo) {
    // Bounded: a worker held up beyond its start delay gives no length rather than a hang.
    std::unique_lock<std::mutex> lock(s->signalLock);
    s->signal.wait_for(lock, std::chrono::milliseconds(uint64_t(s->startDelayMs) + kOpenWaitMs),
                       [s] { return s->state != kSoundOpening || s->hasStreamInfo || s->workerDone; });
  }
  if (!s->hasStreamInfo) return 0;
  double frameBytes = double(s->infoChannels) * 2;
  if (s->loopsLeft != 0 && s->loopLength != 0) return (double(s->loopStart) + s->loopLength) * frameBytes;
  return double(s->totalSamples) * frameBytes;
}

int32_t VolumeToDirectSound(int32_t volume) {
  if (volume <= 0) return -10000;
  if (volume > 1000) volume = 1000;
  return static_cast<int32_t>(std::log10(volume * 0.001) * 20 * 100);
}

int32_t PanToDirectSound(int32_t pan) {
  if (pan < -1000) return -10000;
  if (pan > 1000) return 10000;
  if (pan < 0) return VolumeToDirectSound(pan + 1000);
  if (pan == 0) return 0;
  return -VolumeToDirectSound(1000 - pan);
}

size_t ReadArchiveStream(void* ptr, size_t size, size_t count, void* source) {
  SoundSource* src = static_cast<SoundSource*>(source);
  if (!src || !src->stream || size == 0 || count == 0) return 0;
  long position = std::ftell(src->stream);
  if (position < 0) return 0;
  const int64_t end = src->start + src->size;
  const uint64_t wanted = uint64_t(size) * count;
  if (position + int64_t(wanted) > end) {
    // Past the member's end: only its remaining bytes, the rest of the request zero-filled.
    std::memset(ptr, 0, wanted);
    if (position >= end) return 0;
    size_t got = std::fread(ptr, 1, size_t(end - position), src->stream);
    return got / size;
  }
  return std::fread(ptr, size, count, src->stream);
}

int SeekArchiveStream(void* source, ogg_int64_t offset, int origin) {
  SoundSource* src = static_cast<SoundSource*>(source);
  if (!src || !src->stream) return -1;
  int64_t target;
  switch (origin) {
    case SEEK_SET:
      target = src->start + offset;
      break;
    case SEEK_CUR: {
      long position = std::ftell(src->stream);
      if (position < 0) return -1;
      target = position + offset;
      break;
    }
    case SEEK_END:
      target = src->start + int64_t(src->size) + offset;
      break;
    default:
      return -1;
  }
  // Nothing outside the member is reachable.
  if (target < src->start || target > src->start + int64_t(src->size)) return -1;
  return std::fseek(src->stream, long(target), SEEK_SET);
}

long TellArchiveStream(void* source) {
  SoundSource* src = static_cast<SoundSource*>(source);
  if (!src || !src->stream) return -1;
  long position = std::ftell(src->stream);
  return position < 0 ? -1 : long(position - src->start);
}
