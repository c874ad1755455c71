// The sound system's CPU cost per second of audio with 16 looping streams playing (the mixer and
// the 16 stream workers, which decode, stage and copy into the mixer's buffers), beside a plain
// libvorbisfile decode of the same 16 streams into a buffer, one op = one second of audio. The
// mixer alone (16 buffers holding a second of the decoded pieces, no workers) is set beside a
// second of real time: its ratio is the share of one core it takes while playing.
//
// The capture backend drives the mixer and the workers in lockstep and faster than real time, so no
// sound device is needed. Time is process and thread CPU time, not wall time: the workers run on
// threads of their own and mostly in parallel with each other, so the run is made twice, spread
// over the machine's CPUs and then with every thread on one. The paused run shows what the pacing
// costs when nothing is decoded or mixed. Last, the streams play in real time on SDL's dummy output,
// where SDL's audio thread drives the mixer: the whole process's CPU per second of wall time.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <sched.h>
#include <stdlib.h>
#include <time.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "devices/sound/sound_stream.h"
#include "devices/sound/sound_system.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "resources/archive_writer.h"
#include "shell/config.h"
#include "tools/ogg_encoder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kStreams = 16;
constexpr uint32_t kStepMs = 16;  // a mixer period, and the workers' pass while they fill or fade

// Ten stereo pieces at the device rate (music, ambience) and six mono ones at half of it (voices,
// sound effects), all different.
struct Piece {
  int channels;
  int rate;
  double seconds;
};
Piece PieceOf(int i) { return i < 10 ? Piece{2, 44100, 4.0} : Piece{1, 22050, 3.0}; }

// Chords with a slow tremolo over a little noise: a bit rate closer to music than a bare sine's.
std::vector<float> Synthesize(int i, const Piece& p) {
  const double root = 110.0 * std::pow(2.0, i / 12.0);
  const double left[3] = {root, root * 1.25, root * 1.5};
  const double right[3] = {root * 1.5, root * 2.0, root * 2.5};
  const size_t frames = size_t(p.seconds * p.rate);
  std::vector<float> samples;
  samples.reserve(frames * size_t(p.channels));
  uint32_t noise = 777u + uint32_t(i);
  for (size_t f = 0; f < frames; ++f) {
    double t = double(f) / p.rate;
    double envelope = 0.75 + 0.25 * std::sin(2 * kPi * (0.5 + 0.1 * i) * t);
    for (int c = 0; c < p.channels; ++c) {
      const double* chord = c == 0 ? left : right;
      double v = 0;
      for (int k = 0; k < 3; ++k) v += std::sin(2 * kPi * chord[k] * t + k);
      noise = noise * 1664525u + 1013904223u;
      double n = (double(noise >> 8) / double(1u << 24)) * 2 - 1;
      samples.push_back(float(0.12 * envelope * v / 3 + 0.02 * n));
    }
  }
  return samples;
}

std::string MemberName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "S%02d.OGG", i);
  return name;
}

// libvorbisfile over bytes in memory, for the reference decode.
struct MemorySource {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

size_t ReadMemory(void* ptr, size_t size, size_t count, void* source) {
  MemorySource* m = static_cast<MemorySource*>(source);
  if (size == 0) return 0;
  size_t n = std::min(count, (m->bytes->size() - m->at) / size);
  std::memcpy(ptr, m->bytes->data() + m->at, n * size);
  m->at += n * size;
  return n;
}

int SeekMemory(void* source, ogg_int64_t offset, int origin) {
  MemorySource* m = static_cast<MemorySource*>(source);
  int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? int64_t(m->at) : int64_t(m->bytes->size());
  int64_t to = base + offset;
  if (to < 0 || to > int64_t(m->bytes->size())) return -1;
  m->at = size_t(to);
  return 0;
}

long TellMemory(void* source) { return long(static_cast<MemorySource*>(source)->at); }

// One stream decoded alone: a second of its audio per call, looping at its end as the stream does.
struct Decoder {
  MemorySource source;
  OggVorbis_File file;
  std::vector<uint8_t> second;  // one second of 16-bit PCM
  bool open = false;
};

bool OpenDecoder(Decoder* d, const std::vector<uint8_t>* bytes) {
  d->source = {bytes, 0};
  ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
  if (ov_open_callbacks(&d->source, &d->file, nullptr, 0, callbacks) != 0) return false;
  d->open = true;
  vorbis_info* info = ov_info(&d->file, -1);
  if (!info) return false;
  d->second.resize(size_t(info->channels) * 2 * size_t(info->rate));
  return true;
}

bool DecodeOneSecond(Decoder* d) {
  size_t done = 0;
  while (done < d->second.size()) {
    int want = int(std::min<size_t>(kSoundDecodeBytes, d->second.size() - done));
    int link = 0;
    long n = ov_read(&d->file, reinterpret_cast<char*>(d->second.data() + done), want, 0, 2, 1, &link);
    if (n == 0) {
      if (ov_pcm_seek(&d->file, 0) != 0) return false;
      continue;
    }
    if (n < 0) return false;
    done += size_t(n);
  }
  return true;
}

double CpuNanos(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// CPU time of one run of ops seconds: the whole process, and the calling thread alone.
struct Cost {
  double process;
  double thread;
};

template <typename Fn>
Cost Measure(Fn&& fn, int ops) {
  double p0 = CpuNanos(CLOCK_PROCESS_CPUTIME_ID), t0 = CpuNanos(CLOCK_THREAD_CPUTIME_ID);
  for (int i = 0; i < ops; ++i) fn();
  double p1 = CpuNanos(CLOCK_PROCESS_CPUTIME_ID), t1 = CpuNanos(CLOCK_THREAD_CPUTIME_ID);
  return {(p1 - p0) / ops, (t1 - t0) / ops};
}

void PrintLine(const char* what, double a, const char* reference, double b) {
  char as[32], bs[32];
  bench::PrintTime(as, sizeof as, a);
  bench::PrintTime(bs, sizeof bs, b);
  std::printf("%s vs %s: ratio %.3f (%s per op, %s per op)\n", what, reference, b > 0 ? a / b : 0, as, bs);
  std::fflush(stdout);
}

// The mixer over 16 looping buffers, each holding one second of a piece at its pan, and nothing
// else running: CPU time per second of audio mixed in the workers' 16 ms steps. 0 on failure.
double MeasureMixerAlone(const std::vector<std::vector<uint8_t>>& oggs) {
  platform::AudioDevice* device = platform::OpenAudioDevice();
  if (!device) return 0;
  std::vector<platform::AudioBuffer*> buffers;
  bool ok = true;
  for (int i = 0; i < kStreams && ok; ++i) {
    Decoder d;
    ok = OpenDecoder(&d, &oggs[i]) && DecodeOneSecond(&d);
    vorbis_info* info = d.open ? ov_info(&d.file, -1) : nullptr;
    platform::AudioBuffer* b = ok && info
                                   ? platform::CreateAudioBuffer(device, info->channels, int(info->rate),
                                                                 uint32_t(d.second.size()), true)
                                   : nullptr;
    if (d.open) ov_clear(&d.file);
    ok = b && platform::WriteAudioBuffer(b, 0, d.second.data(), uint32_t(d.second.size()));
    if (!b) break;
    buffers.push_back(b);
    platform::SetAudioBufferPan(b, PanToDirectSound((i % 5 - 2) * 400));
    ok = ok && platform::PlayAudioBuffer(b, true);
  }
  std::vector<int16_t> mix;
  auto second = [&] {
    for (uint32_t ms = 0; ms < 1000; ms += kStepMs) {
      mix.clear();
      ok = platform::StepCapturedAudio(std::min(kStepMs, 1000 - ms), &mix) && ok;
    }
  };
  double best = 1e300;
  if (ok) {
    second();
    for (int r = 0; r < 7; ++r) best = std::min(best, Measure(second, 3).thread);
  }
  for (platform::AudioBuffer* b : buffers) platform::ReleaseAudioBuffer(b);
  platform::CloseAudioDevice(device);
  return ok ? best : 0;
}

}  // namespace

int main() {
  char folderTemplate[] = "/tmp/morowa_bench_sound_XXXXXX";
  if (!mkdtemp(folderTemplate)) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  const std::string folder = folderTemplate;
  int status = 1;
  std::vector<std::vector<uint8_t>> oggs(kStreams);
  std::vector<ArchiveMember> members;
  double encodedSeconds = 0, encodedBytes = 0;
  for (int i = 0; i < kStreams; ++i) {
    Piece p = PieceOf(i);
    std::string error;
    if (!EncodeOggVorbis(Synthesize(i, p), p.channels, p.rate, 0.4, nullptr, nullptr, &oggs[i], &error)) {
      std::fprintf(stderr, "encoding failed: %s\n", error.c_str());
      return 1;
    }
    members.push_back({MemberName(i), oggs[i]});
    encodedSeconds += p.seconds;
    encodedBytes += double(oggs[i].size());
  }
  std::vector<uint8_t> archive;
  std::string error;
  if (!BuildArchive(members, archive, error)) {
    std::fprintf(stderr, "archive: %s\n", error.c_str());
    return 1;
  }
  if (FILE* f = std::fopen((folder + "/bench.arc").c_str(), "wb")) {
    bool ok = std::fwrite(archive.data(), 1, archive.size(), f) == archive.size();
    if (std::fclose(f) != 0 || !ok) archive.clear();
  } else {
    archive.clear();
  }

  std::vector<Decoder> decoders(kStreams);
  platform::UseTestClock(true, 100000);
  platform::UseCapturedAudio(true);
  double mixerAlone = MeasureMixerAlone(oggs);
  g_soundSystem = CreateSoundSystem(nullptr, 1);
  std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder.c_str());
  std::vector<int16_t> mix;
  bool stepsOk = true;
  // One second of audio: the mixer pulled and the workers paced in their 16 ms passes.
  auto play = [&] {
    for (uint32_t ms = 0; ms < 1000; ms += kStepMs) {
      mix.clear();
      stepsOk = platform::StepCapturedAudio(std::min(kStepMs, 1000 - ms), &mix) && stepsOk;
    }
  };
  bool decodeOk = true;
  auto decodeAlone = [&] {
    for (Decoder& d : decoders) decodeOk = DecodeOneSecond(&d) && decodeOk;
  };
  auto allPlaying = [] {
    for (int i = 0; i < kStreams; ++i)
      if (!GetSlotStream(i) || GetSlotStream(i)->state != kSoundPlaying) return false;
    return true;
  };

  if (archive.empty()) {
    std::fprintf(stderr, "cannot write the archive\n");
  } else if (GetSoundSystemError(g_soundSystem) != 0) {
    std::fprintf(stderr, "the capture backend did not open\n");
  } else {
    bool ok = true;
    for (int i = 0; i < kStreams && ok; ++i) ok = OpenDecoder(&decoders[i], &oggs[i]);
    // New workers (their threads take the caller's CPU affinity), past the first seconds in which
    // they fill their buffers ahead: from then on each decodes as much as is played.
    auto startStreams = [&] {
      for (int i = 0; i < kStreams && ok; ++i)
        ok = PlayStreamInSlot(i, "bench.arc", MemberName(i).c_str(), 1000, -1, 0, 0, g_gameFolder, 0,
                              (i % 5 - 2) * 400, 0) == 1;
      for (int s = 0; s < 3 && ok; ++s) play();
      return ok && stepsOk && allPlaying();
    };
    struct Results {
      Cost best{1e300, 1e300};
      double workers = 1e300, alone = 1e300, paused = 1e300;
    };
    auto measureRounds = [&](Results* r) {
      constexpr int kOpsPerRound = 3;
      decodeAlone();
      for (int i = 0; i < 5; ++i) {  // interleaved, so that machine noise falls on both sides
        for (int k = 0; k < 3; ++k) {
          Cost c = Measure(play, kOpsPerRound);
          r->best.process = std::min(r->best.process, c.process);
          r->best.thread = std::min(r->best.thread, c.thread);
          r->workers = std::min(r->workers, c.process - c.thread);
        }
        for (int k = 0; k < 5; ++k) r->alone = std::min(r->alone, Measure(decodeAlone, kOpsPerRound).process);
        // Paused, the workers sleep and the mixer has nothing to mix: what the pacing costs.
        SetAllSoundsPaused(1);
        r->paused = std::min(r->paused, Measure(play, kOpsPerRound).process);
        SetAllSoundsPaused(0);
      }
    };
    Results spread, pinned;
    bool pinOk = false;
    if (!startStreams()) {
      std::fprintf(stderr, "the streams did not start\n");
    } else {
      std::printf("%d looping streams (10 stereo 44,100 Hz, 6 mono 22,050 Hz), %.0f kbit/s each on average\n",
                  kStreams, encodedBytes * 8 / encodedSeconds / 1000);
      measureRounds(&spread);
      // Then every thread on one CPU, the reference too: the same core and caches on both sides,
      // without the cost that threads running side by side on a loaded machine add to each other.
      cpu_set_t all, one;
      bool maskOk = sched_getaffinity(0, sizeof all, &all) == 0;
      CPU_ZERO(&one);
      int cpu = sched_getcpu();
      CPU_SET(cpu < 0 ? 0 : cpu, &one);
      pinOk = sched_setaffinity(0, sizeof one, &one) == 0 && startStreams();
      if (pinOk) measureRounds(&pinned);
      // Still heard at the end of the run.
      play();
      int peak = 0;
      for (int16_t v : mix) peak = std::max(peak, std::abs(int(v)));
      // In real time on SDL's dummy output, spread over the CPUs again: SDL's audio thread calls
      // the mixer and the mixer wakes the workers. The whole process's CPU per second of wall time.
      double realTime = 0;
      DestroySoundSystem();
      platform::UseCapturedAudio(false);
      platform::UseTestClock(false);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      g_soundSystem = CreateSoundSystem(nullptr, 1);
      if (maskOk && sched_setaffinity(0, sizeof all, &all) == 0 && GetSoundSystemError(g_soundSystem) == 0) {
        for (int i = 0; i < kStreams && ok; ++i)
          ok = PlayStreamInSlot(i, "bench.arc", MemberName(i).c_str(), 1000, -1, 0, 0, g_gameFolder, 0,
                                (i % 5 - 2) * 400, 0) == 1;
        platform::SleepMs(1000);  // past the first fill
        realTime = 1e300;
        for (int r = 0; r < 3; ++r) {  // the best of three seconds
          double p0 = CpuNanos(CLOCK_PROCESS_CPUTIME_ID);
          platform::SleepMs(1000);
          realTime = std::min(realTime, CpuNanos(CLOCK_PROCESS_CPUTIME_ID) - p0);
        }
        if (!allPlaying()) realTime = 0;
      }
      if (!pinOk || realTime <= 0 || !stepsOk || !decodeOk || !allPlaying() || peak < 1000 ||
          mixerAlone <= 0) {
        std::fprintf(stderr, "a stream or a worker failed during the run\n");
      } else {
        PrintLine("16 streams playing: mixer and workers", spread.best.process,
                  "the 16 streams decoded alone", spread.alone);
        PrintLine("16 streams playing: mixer and its pacing (caller's thread)", spread.best.thread,
                  "the 16 streams decoded alone", spread.alone);
        PrintLine("16 streams playing: stream workers", spread.workers, "the 16 streams decoded alone",
                  spread.alone);
        PrintLine("16 streams playing on one CPU: mixer and workers", pinned.best.process,
                  "the 16 streams decoded alone on it", pinned.alone);
        PrintLine("16 streams playing on one CPU: stream workers", pinned.workers,
                  "the 16 streams decoded alone on it", pinned.alone);
        PrintLine("16 streams playing in real time on SDL's dummy output: whole process", realTime,
                  "the 16 streams decoded alone", spread.alone);
        PrintLine("mixer alone, 16 buffers playing", mixerAlone, "one second of real time", 1e9);
        PrintLine("16 streams paused: pacing of the capture backend", spread.paused,
                  "the 16 streams decoded alone", spread.alone);
        status = 0;
      }
    }
  }
  DestroySoundSystem();
  platform::UseCapturedAudio(false);
  platform::UseTestClock(false);
  for (Decoder& d : decoders)
    if (d.open) ov_clear(&d.file);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
