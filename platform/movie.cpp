/*
 * Plays a movie file as pictures and sound, timed in 100 ns units from the first picture. Opening
 * sets up the decoders and positions on the first frame; while the stream runs, UpdateMovieSample
 * tops up the sound, decodes one frame ahead and makes it current when the clock reaches it, and
 * DrawMovieSample scales the current frame onto a surface. Picture and sound share one demuxer, so
 * reading for either serves both: video packets wait in a queue, sound is decoded at once. Seeking
 * passes through Position, which resets the decoders and decodes forward to the target.
 * StopMovieStream wakes an update that is waiting.
 */
#include "platform/movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "platform/clock.h"

namespace platform {

namespace {

constexpr AVRational kTimeBase{1, 10000000};  // 100 ns
constexpr int64_t kUnitsPerMs = 10000;
constexpr int64_t kSecond = 10000000;
// The longest single wait for a frame or for the end.
constexpr uint32_t kMaxWaitMs = 250;
// Damaged data: this many decoder errors in a row, or this many packets read without a frame,
// end the stream.
constexpr int kMaxErrorsInRow = 32;
constexpr int kMaxPacketsWithoutFrame = 20000;
// Video packets read ahead while looking for sound.
constexpr size_t kMaxQueuedPackets = 512;
// Opening (probing a damaged file included) ends after this much real time.
constexpr auto kOpenTimeLimit = std::chrono::seconds(3);

// The mixer buffer: one second of 44.1 kHz 16-bit stereo, kept filled this far ahead of the play
// cursor, with silence after the sound so that a late update plays nothing stale.
constexpr uint32_t kFrameBytes = 4;
// At 44100 Hz the ring has 176400 bytes, the lead 52920 (0.3 s) and the guard 35280 (0.2 s). Lead
// and guard together fill half the ring, so the silence written behind the sound does not reach
// round to the play cursor. Multiplying by kFrameBytes last keeps each size a whole number of
// frames.
constexpr uint32_t kRingBytes = kAudioDeviceRate * kFrameBytes;
constexpr uint32_t kLeadBytes = kAudioDeviceRate * 3 / 10 * kFrameBytes;
constexpr uint32_t kGuardBytes = kAudioDeviceRate / 5 * kFrameBytes;

// FFmpeg names 32-bit formats by byte order in memory: 0x00RRGGBB stored little-endian reads B, G,
// R, 0. Any other layout gives NONE, and DrawMovieSample then refuses the surface.
AVPixelFormat PixelFormatOf(const SurfaceFormat& f) {
  if (f.bitsPerPixel == 32 && f.rMask == 0x00FF0000u && f.gMask == 0x0000FF00u && f.bMask == 0x000000FFu)
    return AV_PIX_FMT_BGR0;
  if (f.bitsPerPixel == 16 && f.rMask == 0xF800u && f.gMask == 0x07E0u && f.bMask == 0x001Fu)
    return AV_PIX_FMT_RGB565LE;
  if (f.bitsPerPixel == 16 && f.rMask == 0x7C00u && f.gMask == 0x03E0u && f.bMask == 0x001Fu)
    return AV_PIX_FMT_RGB555LE;
  return AV_PIX_FMT_NONE;
}

// Everything the scaler is set up from; a difference in any field makes DrawMovieSample build a
// new one.
struct ScalerKey {
  int srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags;
  bool operator==(const ScalerKey&) const = default;
};

}  // namespace

// Owns all it points to, and CloseMovieStream releases it. The pointers start as null so that a
// stream whose opening failed half way can be closed the same way.
struct MovieStream {
  AVFormatContext* format = nullptr;
  int videoIndex = -1, audioIndex = -1;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* scratch = nullptr;
  // Owned packets, read but not yet given to the decoder.
  std::deque<AVPacket*> videoQueue;
  bool demuxEnded = false;
  // The end comes in three steps: demuxEnded when no packet is left to read, drainSent when the
  // decoder was told so, videoEnded when it has no frame left or was given up.
  bool drainSent = false;
  bool videoEnded = false;
  int errorsInRow = 0;
  int64_t origin = 0;         // the file's start, 100 ns
  int64_t frameDuration = 0;  // 100 ns

  // The sample (current) and the frame decoded after it (pending).
  AVFrame* current = nullptr;
  AVFrame* pending = nullptr;
  bool hasCurrent = false, hasPending = false;
  bool currentFresh = false;  // positioned, not yet reported by an update
  // A lastDecodedTime of -1 means nothing was decoded since the last positioning, so the next
  // frame's time has nothing to be checked against.
  int64_t currentTime = 0, pendingTime = 0, lastDecodedTime = -1;
  int64_t endTime = 0;
  int width = 0, height = 0;

  // The clock.
  std::atomic<bool> running{false};
  bool pacing = true;
  // The stream time at the moment baseMs; while stopped, this alone is the time.
  int64_t baseTime = 0;
  uint32_t baseMs = 0;
  std::atomic<bool> stopRequested{false};
  std::mutex waitLock;
  std::condition_variable wake;

  // Sound.
  AudioBuffer* buffer = nullptr;
  SwrContext* resampler = nullptr;
  int resamplerRate = 0, resamplerFormat = -1, resamplerChannels = 0;
  std::vector<int16_t> pcm;  // interleaved stereo, from pcmStart on not yet written
  size_t pcmStart = 0;
  bool audioSynced = false;
  int64_t audioFrom = 0;  // the time the sound must start at after a positioning
  // Byte offsets into the ring; queuedBytes is the sound written but not yet played when the
  // cursor stood at lastPlay.
  uint32_t writeOffset = 0, lastPlay = 0, queuedBytes = 0;
  int32_t volume = 0;

  SwsContext* scaler = nullptr;
  ScalerKey scalerKey{};

  std::chrono::steady_clock::time_point openDeadline;
};

namespace {

// With a time base of 1/90000, pts 180000 is 20000000 units; an origin of one second leaves
// 10000000.
int64_t TimeOf(const MovieStream* m, int64_t pts, AVRational tb) {
  return av_rescale_q(pts, tb, kTimeBase) - m->origin;
}

// A base of 20000000 and 500 ms gone by give 25000000. Without pacing the time stands still
// between updates, and UpdateMovieSample moves baseTime to each frame it takes.
int64_t ClockTime(const MovieStream* m) {
  if (!m->running || !m->pacing) return m->baseTime;
  return m->baseTime + int64_t(NowMs() - m->baseMs) * kUnitsPerMs;
}

void Wait(MovieStream* m, int64_t units) {
  // Rounded up so that the wait does not end short of the frame: 166667 units become 17 ms. Zero
  // or negative units give 0 and return at once.
  uint32_t ms = uint32_t(std::clamp<int64_t>((units + kUnitsPerMs - 1) / kUnitsPerMs, 0, kMaxWaitMs));
  if (ms == 0) return;
  if (IsTestClock()) {
    SleepMs(ms);
    return;
  }
  std::unique_lock<std::mutex> lock(m->waitLock);
  // The predicate catches a stop requested before the wait began, as well as wake-ups without a
  // cause.
  m->wake.wait_for(lock, std::chrono::milliseconds(ms), [m] { return m->stopRequested.load(); });
}

void ClearQueue(MovieStream* m) {
  // av_packet_free clears only the loop's copy of the pointer, so the queue must be emptied
  // straight after.
  for (AVPacket* p : m->videoQueue) av_packet_free(&p);
  m->videoQueue.clear();
}

// ---- Sound.

bool ResamplerFits(MovieStream* m, const AVFrame* f) {
  // Kept while rate, format and channel count stay the same. After a failure the resampler is
  // null, so the next frame tries again.
  if (m->resampler && m->resamplerRate == f->sample_rate && m->resamplerFormat == f->format &&
      m->resamplerChannels == f->ch_layout.nb_channels)
    return true;
  swr_free(&m->resampler);
  if (f->sample_rate < 1000 || f->sample_rate > 384000 || f->ch_layout.nb_channels < 1) return false;
  AVChannelLayout in{};
  // Some files give only a channel count; the usual layout for that count is assumed then.
  if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&in, f->ch_layout.nb_channels);
  else if (av_channel_layout_copy(&in, &f->ch_layout) < 0)
    return false;
  AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
  int r = swr_alloc_set_opts2(&m->resampler, &out, AV_SAMPLE_FMT_S16, kAudioDeviceRate, &in,
                              AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  if (r < 0 || swr_init(m->resampler) < 0) {
    swr_free(&m->resampler);
    return false;
  }
  m->resamplerRate = f->sample_rate;
  m->resamplerFormat = f->format;
  m->resamplerChannels = f->ch_layout.nb_channels;
  return true;
}

void QueueSound(MovieStream* m, const AVFrame* f) {
  if (!ResamplerFits(m, f)) return;
  // An upper bound that includes samples the resampler still holds; swr_convert returns the real
  // number, and only that part of the chunk is used.
  int outFrames = swr_get_out_samples(m->resampler, f->nb_samples);
  if (outFrames <= 0) return;
  std::vector<int16_t> chunk(size_t(outFrames) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.data())};
  int got =
      swr_convert(m->resampler, out, outFrames, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (got <= 0) return;
  size_t skip = 0, pad = 0;
  if (!m->audioSynced) {
    // The sound after a positioning starts exactly at the stream time: what lies before it is
    // dropped, a gap before its first sound is silence.
    if (f->best_effort_timestamp != AV_NOPTS_VALUE) {
      int64_t t = TimeOf(m, f->best_effort_timestamp, m->format->streams[m->audioIndex]->time_base);
      // Position in output frames relative to where sound must start. With audioFrom at 10000000
      // and t at 9800000, first is -882: of 1024 frames, 882 are skipped and 142 kept. A chunk
      // wholly before the start is dropped and leaves audioSynced false, so the next one is
      // measured again. Silence in front is limited to one second.
      int64_t first = av_rescale(t - m->audioFrom, kAudioDeviceRate, kSecond);
      if (first + got <= 0) return;
      if (first < 0) skip = size_t(-first);
      if (first > 0) pad = size_t(std::min<int64_t>(first, kAudioDeviceRate));
    }
    m->audioSynced = true;
  }
  if (m->pcmStart > 0 && m->pcmStart * 2 >= m->pcm.size()) {
    m->pcm.clear();
    m->pcmStart = 0;
  }
  m->pcm.insert(m->pcm.end(), pad * 2, 0);
  m->pcm.insert(m->pcm.end(), chunk.begin() + skip * 2, chunk.begin() + size_t(got) * 2);
}

// One packet can hold several frames, hence the loop. A packet the decoder refuses is dropped and
// the sound goes on with the next.
void DecodeSound(MovieStream* m, AVPacket* p) {
  if (!m->audio) return;
  if (avcodec_send_packet(m->audio, p) < 0) return;
  while (avcodec_receive_frame(m->audio, m->scratch) == 0) {
    QueueSound(m, m->scratch);
    av_frame_unref(m->scratch);
  }
}

// ---- Demuxing and video decoding.

// Reads one packet: video packets are queued, sound is decoded at once. False at the end of the
// file or on a read error.
bool ReadPacket(MovieStream* m) {
  if (m->demuxEnded) return false;
  if (av_read_frame(m->format, m->packet) < 0) {
    m->demuxEnded = true;
    return false;
  }
  if (m->packet->stream_index == m->videoIndex) {
    AVPacket* copy = av_packet_alloc();
    if (copy) {
      // Moves the data without copying it and leaves m->packet blank, so the unref below has
      // nothing to free. If the allocation failed, that unref drops the packet.
      av_packet_move_ref(copy, m->packet);
      m->videoQueue.push_back(copy);
    }
  } else if (m->packet->stream_index == m->audioIndex) {
    DecodeSound(m, m->packet);
  }
  av_packet_unref(m->packet);
  // True for packets of other streams too: it means only that reading can go on, not that
  // something was queued.
  return true;
}

// The next decoded video frame into out with its time; false when the video has ended.
bool DecodeVideoFrame(MovieStream* m, AVFrame* out, int64_t* time) {
  if (m->videoEnded) return false;
  int packetsRead = 0;
  for (;;) {
    int r = avcodec_receive_frame(m->video, out);
    if (r == 0) {
      m->errorsInRow = 0;
      int64_t t = out->best_effort_timestamp == AV_NOPTS_VALUE
                      ? AV_NOPTS_VALUE
                      : TimeOf(m, out->best_effort_timestamp, m->format->streams[m->videoIndex]->time_base);
      // With the last frame at 10000000 and a duration of 400000, a time of 9000000 or one above
      // 30000000 is replaced by 10400000. Times thus keep rising, which the comparison with the
      // clock in UpdateMovieSample relies on.
      if (m->lastDecodedTime >= 0 &&
          (t == AV_NOPTS_VALUE || t <= m->lastDecodedTime || t > m->lastDecodedTime + 2 * kSecond))
        t = m->lastDecodedTime + m->frameDuration;  // damaged or missing time: the next in line
      if (t == AV_NOPTS_VALUE) t = 0;
      m->lastDecodedTime = t;
      *time = t;
      m->endTime = t + m->frameDuration;
      return true;
    }
    // The increment runs for EAGAIN as well as for real errors, and is taken back below for
    // EAGAIN.
    if (r == AVERROR_EOF || ++m->errorsInRow > kMaxErrorsInRow || packetsRead > kMaxPacketsWithoutFrame) {
      m->videoEnded = true;
      return false;
    }
    if (r != AVERROR(EAGAIN)) continue;
    // EAGAIN is no damage: the decoder only asks for another packet.
    m->errorsInRow = std::max(0, m->errorsInRow - 1);
    while (m->videoQueue.empty() && ReadPacket(m)) ++packetsRead;
    // Still empty after the reading loop means the file has no more video packets.
    if (m->videoQueue.empty()) {
      if (m->drainSent) {
        m->videoEnded = true;
        return false;
      }
      m->drainSent = true;
      // A null packet starts draining: the decoder hands out the frames it still holds, then
      // reports AVERROR_EOF.
      avcodec_send_packet(m->video, nullptr);
      continue;
    }
    AVPacket* p = m->videoQueue.front();
    m->videoQueue.pop_front();
    ++packetsRead;
    if (avcodec_send_packet(m->video, p) < 0) ++m->errorsInRow;
    av_packet_free(&p);
  }
}

// Keeps the mixer buffer filled ahead of its play cursor (only while the clock runs).
void FeedSound(MovieStream* m) {
  if (!m->buffer || !m->running) return;
  uint32_t play = 0;
  if (!GetAudioBufferPosition(m->buffer, &play, nullptr)) return;
  // The distance moved round the ring: from 176000 to 1000 it is (1000 + 176400 - 176000) % 176400
  // = 1400 bytes.
  uint32_t played = (play + kRingBytes - m->lastPlay) % kRingBytes;
  m->lastPlay = play;
  // The cursor has used up the sound and runs in the silence behind it, so writing starts again at
  // the cursor itself.
  if (played >= m->queuedBytes) {
    m->queuedBytes = 0;
    m->writeOffset = play;
  } else {
    m->queuedBytes -= played;
  }
  if (m->queuedBytes >= kLeadBytes) return;
  size_t wanted = (kLeadBytes - m->queuedBytes) / kFrameBytes;
  // ReadPacket does all the work by decoding sound into pcm. The queue limit stops a file with
  // little or no sound from being read whole into memory here.
  while ((m->pcm.size() - m->pcmStart) / 2 < wanted && m->videoQueue.size() < kMaxQueuedPackets &&
         ReadPacket(m)) {
  }
  size_t frames = std::min(wanted, (m->pcm.size() - m->pcmStart) / 2);
  if (frames > 0) {
    uint32_t bytes = uint32_t(frames * kFrameBytes);
    WriteAudioBuffer(m->buffer, m->writeOffset, m->pcm.data() + m->pcmStart, bytes);
    m->pcmStart += frames * 2;
    m->writeOffset = (m->writeOffset + bytes) % kRingBytes;
    m->queuedBytes += bytes;
  }
  // This silence is not counted in queuedBytes or writeOffset, so the next sound overwrites it.
  WriteAudioBuffer(m->buffer, m->writeOffset, nullptr, std::min(kGuardBytes, kRingBytes - m->queuedBytes));
}

// Forgets the sound queued for the old position: the buffer is silent and stopped.
void ResetSound(MovieStream* m, int64_t from) {
  m->pcm.clear();
  m->pcmStart = 0;
  m->audioSynced = false;
  m->audioFrom = from;
  // The decoder and the resampler both hold samples from before the seek; without these resets
  // they would sound at the new position.
  if (m->audio) avcodec_flush_buffers(m->audio);
  if (m->resampler) swr_init(m->resampler);
  if (!m->buffer) return;
  StopAudioBuffer(m->buffer);
  WriteAudioBuffer(m->buffer, 0, nullptr, kRingBytes);
  uint32_t play = 0;
  GetAudioBufferPosition(m->buffer, &play, nullptr);
  // Writing resumes wherever the cursor came to rest, which need not be offset 0.
  m->lastPlay = m->writeOffset = play;
  m->queuedBytes = 0;
}

// av_frame_move_ref does not release what the destination holds, so that must go first. The source
// is left blank, ready for the next decode.
void MoveFrame(AVFrame* to, AVFrame* from) {
  av_frame_unref(to);
  av_frame_move_ref(to, from);
}

// Reads from where the file was sought to: the last frame at or before target becomes the sample,
// the one after it the pending frame. False when not a single frame decoded.
bool DecodeUpTo(MovieStream* m, int64_t target, int64_t* firstTime) {
  // For a target of 1000000 and frames at 0, 400000, 800000 and 1200000, current ends as 800000
  // and pending as 1200000. If the video ends before the target, the last frame stays current with
  // nothing pending.
  m->hasCurrent = m->hasPending = false;
  int64_t t = 0;
  bool any = false;
  while (DecodeVideoFrame(m, m->pending, &t)) {
    if (!any) *firstTime = t;
    any = true;
    if (t > target && m->hasCurrent) {
      m->hasPending = true;
      m->pendingTime = t;
      return true;
    }
    MoveFrame(m->current, m->pending);
    m->currentTime = t;
    m->hasCurrent = true;
    if (t > target) return true;  // nothing earlier: the first frame stands for the start
  }
  return any;
}

bool RestartFrom(MovieStream* m, int64_t attempt) {
  int r;
  if (attempt <= 0) {
    // The start is reached by byte position, which does not depend on the file's timestamps.
    r = av_seek_frame(m->format, -1, 0, AVSEEK_FLAG_BYTE);
  } else {
    AVStream* s = m->format->streams[m->videoIndex];
    r = av_seek_frame(m->format, m->videoIndex, av_rescale_q(attempt + m->origin, kTimeBase, s->time_base),
                      AVSEEK_FLAG_BACKWARD);
  }
  // Also done after a failed seek. The flush takes the decoder out of draining, so that it accepts
  // packets again after the end was reached.
  avcodec_flush_buffers(m->video);
  ClearQueue(m);
  m->demuxEnded = m->drainSent = m->videoEnded = false;
  m->errorsInRow = 0;
  m->lastDecodedTime = -1;
  return r >= 0;
}

bool Position(MovieStream* m, int64_t target) {
  ResetSound(m, target);
  // A target of 5 s tries 5 s, then 4 s, then 0, since 5 - 10 is negative and is raised to 0. The
  // attempt from 0 is the last one, and its result stands whatever it is.
  const int64_t attempts[] = {target, target - kSecond, target - 10 * kSecond, 0};
  bool ok = false;
  for (int64_t attempt : attempts) {
    if (attempt < 0) attempt = 0;
    if (!RestartFrom(m, attempt) && attempt > 0) continue;
    int64_t first = 0;
    ok = DecodeUpTo(m, target, &first);
    // A seek that landed after the target (or found nothing) tries again from further back.
    if (attempt > 0 && (!ok || first > target)) continue;
    break;
  }
  // The next update reports this frame at once, without waiting for the clock.
  m->currentFresh = m->hasCurrent;
  // The clock starts at the time asked for, not at the frame's own time, which may lie a little
  // before it.
  m->baseTime = target;
  m->baseMs = NowMs();
  return ok;
}

// FFmpeg calls this during blocking reads and gives up when it returns non-zero. A deadline of
// time_point::max() is not reached, which is how OpenMovieStream lifts the limit.
int InterruptOpen(void* context) {
  auto* m = static_cast<MovieStream*>(context);
  return std::chrono::steady_clock::now() > m->openDeadline ? 1 : 0;
}

bool OpenDecoder(AVFormatContext* format, int index, AVCodecContext** out) {
  const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
  if (!codec) return false;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return false;
  c->thread_count = 1;
  if (avcodec_parameters_to_context(c, format->streams[index]->codecpar) < 0 ||
      avcodec_open2(c, codec, nullptr) < 0) {
    // On failure the context is freed here and out is left untouched, so the stream's pointer
    // stays null.
    avcodec_free_context(&c);
    return false;
  }
  *out = c;
  return true;
}

}  // namespace

MovieStream* OpenMovieStream(const char* path, AudioDevice* audioDevice) {
  if (!path) return nullptr;
  static std::once_flag quiet;
  // The log level is global to the process, so it is set only once.
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  MovieStream* m = new (std::nothrow) MovieStream;
  if (!m) return nullptr;
  // Allocated here and not by avformat_open_input, because the interrupt callback must be in place
  // before the open starts reading.
  m->format = avformat_alloc_context();
  m->packet = av_packet_alloc();
  m->scratch = av_frame_alloc();
  m->current = av_frame_alloc();
  m->pending = av_frame_alloc();
  if (!m->format || !m->packet || !m->scratch || !m->current || !m->pending) {
    CloseMovieStream(m);
    return nullptr;
  }
  m->openDeadline = std::chrono::steady_clock::now() + kOpenTimeLimit;
  m->format->interrupt_callback = {InterruptOpen, m};
  if (avformat_open_input(&m->format, path, nullptr, nullptr) < 0) {
    m->format = nullptr;  // freed by the failed open
    CloseMovieStream(m);
    return nullptr;
  }
  if (avformat_find_stream_info(m->format, nullptr) < 0) {
    CloseMovieStream(m);
    return nullptr;
  }
  m->videoIndex = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (m->videoIndex < 0 || !OpenDecoder(m->format, m->videoIndex, &m->video)) {
    CloseMovieStream(m);
    return nullptr;
  }
  if (audioDevice) {
    // Passing the video stream as the related one prefers sound that belongs to the same
    // programme.
    m->audioIndex = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, m->videoIndex, nullptr, 0);
    if (m->audioIndex >= 0 && !OpenDecoder(m->format, m->audioIndex, &m->audio)) m->audioIndex = -1;
    if (m->audio) m->buffer = CreateAudioBuffer(audioDevice, 2, kAudioDeviceRate, kRingBytes, true);
    // Without a usable decoder or buffer the movie plays silently; an audioIndex of -1 makes
    // ReadPacket drop the sound packets.
    if (!m->buffer) {
      avcodec_free_context(&m->audio);
      m->audioIndex = -1;
    }
  }
  for (unsigned i = 0; i < m->format->nb_streams; ++i)
    if (int(i) != m->videoIndex && int(i) != m->audioIndex) m->format->streams[i]->discard = AVDISCARD_ALL;
  // Times count from the first picture: sound before it is not heard.
  const AVStream* video = m->format->streams[m->videoIndex];
  if (video->start_time != AV_NOPTS_VALUE)
    m->origin = av_rescale_q(video->start_time, video->time_base, kTimeBase);
  else if (m->format->start_time != AV_NOPTS_VALUE)
    m->origin = av_rescale_q(m->format->start_time, AV_TIME_BASE_Q, kTimeBase);
  AVRational rate = av_guess_frame_rate(m->format, m->format->streams[m->videoIndex], nullptr);
  // 30000/1001 frames a second give 333667 units. An unknown rate counts as 400000, which is 25
  // frames a second, and the clamp keeps the result between 1 ms and 1 s.
  m->frameDuration = rate.num > 0 && rate.den > 0 ? av_rescale(kSecond, rate.den, rate.num) : 400000;
  m->frameDuration = std::clamp<int64_t>(m->frameDuration, kUnitsPerMs, kSecond);
  // The file is read from now on as the game plays it: no time limit.
  m->openDeadline = std::chrono::steady_clock::time_point::max();
  // Opening succeeds only once a frame was really decoded; the movie's size is taken from that
  // frame.
  if (!Position(m, 0) || m->current->width <= 0 || m->current->height <= 0) {
    CloseMovieStream(m);
    return nullptr;
  }
  m->width = m->current->width;
  m->height = m->current->height;
  return m;
}

void CloseMovieStream(MovieStream* m) {
  if (!m) return;
  // First, so that the sound is stopped before its buffer is released.
  StopMovieStream(m);
  ReleaseAudioBuffer(m->buffer);
  ClearQueue(m);
  sws_freeContext(m->scaler);
  swr_free(&m->resampler);
  avcodec_free_context(&m->video);
  avcodec_free_context(&m->audio);
  av_frame_free(&m->scratch);
  av_frame_free(&m->current);
  av_frame_free(&m->pending);
  av_packet_free(&m->packet);
  if (m->format) avformat_close_input(&m->format);
  delete m;
}

int MovieFrameWidth(const MovieStream* m) { return m ? m->width : 0; }
int MovieFrameHeight(const MovieStream* m) { return m ? m->height : 0; }
bool MovieHasAudio(const MovieStream* m) { return m && m->buffer; }

void RunMovieStream(MovieStream* m) {
  if (!m || m->running) return;
  m->stopRequested = false;
  m->baseMs = NowMs();
  // Set before FeedSound, which does nothing while the stream is stopped. The buffer is filled
  // before it plays, so the sound starts without a gap.
  m->running = true;
  FeedSound(m);
  if (m->buffer) PlayAudioBuffer(m->buffer, true);
}

void StopMovieStream(MovieStream* m) {
  if (!m) return;
  {
    // With the flag changed under the lock, a waiter between testing it and falling asleep cannot
    // miss the notification.
    std::lock_guard<std::mutex> lock(m->waitLock);
    m->stopRequested = true;
  }
  m->wake.notify_all();
  if (!m->running) return;
  // Read while running is still true; afterwards ClockTime would return the old baseTime and the
  // time played would be lost.
  m->baseTime = ClockTime(m);
  m->running = false;
  if (m->buffer) StopAudioBuffer(m->buffer);
}

bool IsMovieStreamRunning(const MovieStream* m) { return m && m->running; }
int64_t MovieStreamTime(const MovieStream* m) { return m ? ClockTime(m) : 0; }

bool SeekMovieStream(MovieStream* m, int64_t time) {
  if (!m) return false;
  time = std::max<int64_t>(time, 0);
  // Already there (a stop and a seek back to where it stopped): nothing to read again.
  if (!m->running && time == m->baseTime && m->hasCurrent && !m->videoEnded) return true;
  bool wasRunning = m->running;
  if (wasRunning) {
    // Not done through StopMovieStream, which would raise stopRequested; only RunMovieStream
    // lowers it again.
    m->running = false;
    if (m->buffer) StopAudioBuffer(m->buffer);
  }
  bool ok = Position(m, time);
  if (wasRunning) {
    m->running = true;
    FeedSound(m);
    if (m->buffer) PlayAudioBuffer(m->buffer, true);
  }
  return ok;
}

void SetMoviePacing(MovieStream* m, bool on) {
  if (!m) return;
  // The time is taken under the old mode before pacing changes, so that switching makes no jump.
  m->baseTime = ClockTime(m);
  m->baseMs = NowMs();
  m->pacing = on;
}

MovieUpdate UpdateMovieSample(MovieStream* m) {
  if (!m) return MovieUpdate::End;
  if (!m->running) return MovieUpdate::Stopped;
  FeedSound(m);
  if (m->currentFresh) {
    m->currentFresh = false;
    return MovieUpdate::Frame;
  }
  bool taken = false;
  for (;;) {
    if (!m->hasPending) {
      if (!DecodeVideoFrame(m, m->pending, &m->pendingTime)) {
        if (taken) return MovieUpdate::Frame;
        // Lets the last picture stand for its duration before the end is reported.
        if (m->pacing) Wait(m, m->endTime - ClockTime(m));
        return MovieUpdate::End;
      }
      m->hasPending = true;
    }
    if (!m->pacing) {
      MoveFrame(m->current, m->pending);
      m->hasPending = false;
      // Without pacing each update takes exactly one frame and the clock follows it.
      m->currentTime = m->baseTime = m->pendingTime;
      m->hasCurrent = true;
      return MovieUpdate::Frame;
    }
    // At 1000000 with frames due at 400000, 800000 and 1200000, the first two are taken in one
    // call, the second is the one shown, and the third stays pending.
    const int64_t now = ClockTime(m);
    if (m->pendingTime > now) {
      if (taken) return MovieUpdate::Frame;
      Wait(m, m->pendingTime - now);
      // The frame stays pending, so a later run goes on with it.
      if (!m->running || m->stopRequested) return MovieUpdate::Stopped;
    }
    // Due: take it, and go on while a later frame is due too (late frames are skipped).
    MoveFrame(m->current, m->pending);
    m->hasPending = false;
    m->currentTime = m->pendingTime;
    m->hasCurrent = true;
    // This compares with the time from before the wait, so a frame that was waited for is returned
    // here without looking for another.
    if (m->pendingTime > now) return MovieUpdate::Frame;
    taken = true;
  }
}

bool DrawMovieSample(MovieStream* m, Surface* surface, const SurfaceRect& rect, bool smooth) {
  if (!m || !surface || !m->hasCurrent) return false;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // The rectangle must lie wholly inside the surface: the scaler writes straight into its memory
  // and does not clip.
  if (w <= 0 || h <= 0 || rect.left < 0 || rect.top < 0 || rect.right > SurfaceWidth(surface) ||
      rect.bottom > SurfaceHeight(surface))
    return false;
  const SurfaceFormat& format = SurfaceFormatOf(surface);
  AVPixelFormat dstFormat = PixelFormatOf(format);
  const AVFrame* f = m->current;
  if (dstFormat == AV_PIX_FMT_NONE || f->width <= 0 || f->height <= 0) return false;
  const bool sameSize = w == f->width && h == f->height;
  const int flags = sameSize || smooth ? SWS_BILINEAR : SWS_POINT;
  ScalerKey key{f->width, f->height, f->format, w, h, int(dstFormat), flags};
  if (!m->scaler || !(key == m->scalerKey)) {
    sws_freeContext(m->scaler);
    m->scaler = sws_alloc_context();
    if (!m->scaler) return false;
    av_opt_set_int(m->scaler, "srcw", f->width, 0);
    av_opt_set_int(m->scaler, "srch", f->height, 0);
    av_opt_set_int(m->scaler, "src_format", f->format, 0);
    av_opt_set_int(m->scaler, "dstw", w, 0);
    av_opt_set_int(m->scaler, "dsth", h, 0);
    av_opt_set_int(m->scaler, "dst_format", dstFormat, 0);
    av_opt_set_int(m->scaler, "sws_flags", flags, 0);
    // Channels are cut to the plane's bits as every other picture is: no dithering.
    av_opt_set(m->scaler, "sws_dither", "none", 0);
    if (sws_init_context(m->scaler, nullptr, nullptr) < 0) {
      // Null after the failure, so that the next draw builds the scaler anew.
      sws_freeContext(m->scaler);
      m->scaler = nullptr;
      return false;
    }
    m->scalerKey = key;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (LockSurface(surface, &pixels, &pitch) != SurfaceResult::Ok) return false;
  // Points at the rectangle's first pixel: top 10, left 20, a pitch of 2560 and 32 bits give 25600
  // + 80 = 25680 bytes. The accepted formats are packed, so only the first plane is used.
  uint8_t* dst[4] = {static_cast<uint8_t*>(pixels) + size_t(rect.top) * pitch +
                         size_t(rect.left) * (format.bitsPerPixel / 8),
                     nullptr, nullptr, nullptr};
  int dstPitch[4] = {pitch, 0, 0, 0};
  int rows = sws_scale(m->scaler, f->data, f->linesize, 0, f->height, dst, dstPitch);
  UnlockSurface(surface);
  return rows > 0;
}

void SetMovieVolume(MovieStream* m, int32_t volume) {
  if (!m) return;
  // 0 is the loudest setting and kAudioSilence the lowest; the stored value is the limited one,
  // which MovieVolume returns.
  m->volume = std::clamp(volume, kAudioSilence, 0);
  SetAudioBufferVolume(m->buffer, m->volume);
}

int32_t MovieVolume(const MovieStream* m) { return m ? m->volume : kAudioSilence; }

}  // namespace platform
