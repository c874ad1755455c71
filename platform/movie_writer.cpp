/*
 * Turns RGB pictures and 16-bit stereo sound into packets with libavcodec and hands them to
 * libavformat's MPEG muxer. A writer is opened, fed pictures and sound, and closed; both encoders
 * go through Send, which they share along with one packet. Pictures are encoded as they arrive,
 * while sound waits until a whole encoder block is there. A failure while writing sets a flag that
 * makes later writes return false and lets the close go straight to freeing.
 */
#include "platform/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <new>
#include <vector>

namespace platform {

namespace {

constexpr int kSoundRate = 44100;

// Studio-range BT.601, as MPEG decoders expect.
uint8_t Luma(double r, double g, double b) {
  // The weights add up to 219.859, so white gives 16 + 219.859 * 255 / 256 = 235 and black gives
  // 16; the cast to a byte needs no clamp.
  return uint8_t(std::lround(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256));
}
// The weights cancel out for grey, which gives 128. Pure blue gives 128 + 112 = 240 and pure
// yellow 128 - 112 = 16, the two ends of the range.
uint8_t ChromaB(double r, double g, double b) {
  return uint8_t(std::lround(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256));
}
uint8_t ChromaR(double r, double g, double b) {
  return uint8_t(std::lround(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256));
}

}  // namespace

struct MovieWriter {
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* soundStream = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* samples = nullptr;
  std::vector<int16_t> pending;  // sound not yet a whole encoder frame
  int64_t frameCount = 0, sampleCount = 0;
  bool headerWritten = false;
  bool failed = false;

  ~MovieWriter() {
    avcodec_free_context(&video);
    avcodec_free_context(&sound);
    av_packet_free(&packet);
    av_frame_free(&picture);
    av_frame_free(&samples);
    if (out) {
      // Freeing the format context does not close its file, so the file is closed first.
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }

  // Sends a frame (null: the end) and writes every packet that comes out.
  bool Send(AVCodecContext* c, AVStream* s, AVFrame* f) {
    // Each call drains the encoder until it asks for more input (EAGAIN) or has ended (EOF), so
    // the next frame does not meet a full encoder.
    if (avcodec_send_frame(c, f) < 0) return false;
    for (;;) {
      int r = avcodec_receive_packet(c, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The encoder counts in 1/fps or 1/44100 s, but writing the header may have given the stream
      // another unit. In the 90 kHz units of MPEG, picture 50 at 25 fps becomes 180000.
      av_packet_rescale_ts(packet, c->time_base, s->time_base);
      packet->stream_index = s->index;
      // This call takes over the packet's data and leaves the packet blank, so it can be used
      // again without an unref.
      if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
  }

  AVCodecContext* Open(AVCodecID id, AVStream** stream, void (*setup)(AVCodecContext*, const void*),
                       const void* context) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    *stream = avformat_new_stream(out, nullptr);
    // A stream already made stays with the output context and is freed with it; only the codec
    // context needs freeing here.
    if (!c || !*stream) {
      avcodec_free_context(&c);
      return nullptr;
    }
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    c->thread_count = 1;
    // The settings and the global header flag have to be in place before avcodec_open2, which
    // reads them.
    setup(c, context);
    if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0 || avcodec_parameters_from_context((*stream)->codecpar, c) < 0) {
      avcodec_free_context(&c);
      return nullptr;
    }
    (*stream)->time_base = c->time_base;
    return c;
  }
};

MovieWriter* OpenMovieWriter(const char* path, int width, int height, int fps, int gopFrames,
                             bool withSound) {
  // The size fields of an MPEG-1 sequence header have 12 bits, hence 4095. Even sizes let each 2x2
  // block of pixels share one chroma sample.
  if (!path || width < 16 || height < 16 || width > 4095 || height > 4095 || width % 2 || height % 2 ||
      gopFrames < 1 || !(fps == 24 || fps == 25 || fps == 30 || fps == 50 || fps == 60))
    return nullptr;
  // The log level belongs to the whole process; it is only ever lowered here, so a quieter setting
  // stays.
  if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  MovieWriter* w = new (std::nothrow) MovieWriter;
  if (!w) return nullptr;
  struct VideoSetup {
    int width, height, fps, gop;
  } v{width, height, fps, gopFrames};
  bool ok = avformat_alloc_output_context2(&w->out, nullptr, "mpeg", path) >= 0 && w->out;
  if (ok) {
    w->out->flags |= AVFMT_FLAG_BITEXACT;
    w->video = w->Open(
        AV_CODEC_ID_MPEG1VIDEO, &w->videoStream,
        [](AVCodecContext* c, const void* context) {
          auto* s = static_cast<const VideoSetup*>(context);
          c->width = s->width;
          c->height = s->height;
          c->time_base = {1, s->fps};
          c->framerate = {s->fps, 1};
          c->pix_fmt = AV_PIX_FMT_YUV420P;
          c->gop_size = s->gop;
          // Without B frames no picture has to wait for a later one, and packets come out in
          // picture order.
          c->max_b_frames = 0;
          c->bit_rate = 16000000;
          c->rc_max_rate = 16000000;
          c->rc_buffer_size = 224 * 1024 * 8;
          // This flag selects a fixed quantizer, which global_quality carries in lambda units: 118
          // * 2 = 236 stands for quantizer 2.
          c->flags |= AV_CODEC_FLAG_QSCALE;
          c->global_quality = FF_QP2LAMBDA * 2;
        },
        &v);
    ok = w->video != nullptr;
  }
  if (ok && withSound) {
    w->sound = w->Open(
        AV_CODEC_ID_MP2, &w->soundStream,
        [](AVCodecContext* c, const void*) {
          c->sample_fmt = AV_SAMPLE_FMT_S16;
          c->sample_rate = kSoundRate;
          c->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
          c->bit_rate = 192000;
          c->time_base = {1, kSoundRate};
        },
        nullptr);
    ok = w->sound != nullptr;
  }
  w->packet = av_packet_alloc();
  w->picture = av_frame_alloc();
  w->samples = av_frame_alloc();
  ok = ok && w->packet && w->picture && w->samples;
  if (ok) {
    w->picture->format = AV_PIX_FMT_YUV420P;
    w->picture->width = width;
    w->picture->height = height;
    ok = av_frame_get_buffer(w->picture, 0) >= 0;
  }
  if (ok && w->sound) {
    w->samples->format = AV_SAMPLE_FMT_S16;
    w->samples->sample_rate = kSoundRate;
    w->samples->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    // The encoder sets frame_size when it opens, so this has to follow Open. For MP2 it is 1152
    // samples per channel.
    w->samples->nb_samples = w->sound->frame_size;
    ok = av_frame_get_buffer(w->samples, 0) >= 0;
  }
  ok =
      ok && avio_open(&w->out->pb, path, AVIO_FLAG_WRITE) >= 0 && avformat_write_header(w->out, nullptr) >= 0;
  // A failed step clears ok and skips those that build on it; the destructor copes with members
  // that are still null.
  if (!ok) {
    delete w;
    return nullptr;
  }
  w->headerWritten = true;
  return w;
}

bool WriteMovieFrame(MovieWriter* w, const uint8_t* rgb) {
  if (!w || !rgb || w->failed) return false;
  AVFrame* f = w->picture;
  // The encoder may still hold a reference to the last picture's buffer; this call then gives the
  // frame a buffer of its own before it is overwritten.
  if (av_frame_make_writable(f) < 0) return w->failed = true, false;
  const int width = f->width, height = f->height;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rgb + size_t(y) * width * 3;
    for (int x = 0; x < width; ++x)
      f->data[0][y * f->linesize[0] + x] = Luma(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
  }
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width / 2; ++x) {
      // Chroma has half the resolution both ways, so four pixels are averaged: one with red 255
      // beside three black ones gives a red of 63.75.
      double r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* p = rgb + (size_t(2 * y + dy) * width + 2 * x + dx) * 3;
          r += p[0], g += p[1], b += p[2];
        }
      f->data[1][y * f->linesize[1] + x] = ChromaB(r / 4, g / 4, b / 4);
      f->data[2][y * f->linesize[2] + x] = ChromaR(r / 4, g / 4, b / 4);
    }
  f->pts = w->frameCount++;
  if (!w->Send(w->video, w->videoStream, f)) w->failed = true;
  return !w->failed;
}

bool WriteMovieSound(MovieWriter* w, const int16_t* samples, int frames) {
  if (!w || !w->sound || w->failed || frames < 0 || (frames > 0 && !samples)) return false;
  // pending counts single values, two per stereo frame. With blocks of 1152 frames (2304 values),
  // 3000 frames arriving on an empty buffer send two blocks and leave 1392 values.
  w->pending.insert(w->pending.end(), samples, samples + size_t(frames) * 2);
  const size_t block = size_t(w->samples->nb_samples) * 2;
  size_t at = 0;
  for (; !w->failed && w->pending.size() - at >= block; at += block) {
    if (av_frame_make_writable(w->samples) < 0) {
      w->failed = true;
      break;
    }
    std::copy(w->pending.begin() + at, w->pending.begin() + at + block,
              reinterpret_cast<int16_t*>(w->samples->data[0]));
    w->samples->pts = w->sampleCount;
    w->sampleCount += w->samples->nb_samples;
    if (!w->Send(w->sound, w->soundStream, w->samples)) w->failed = true;
  }
  w->pending.erase(w->pending.begin(), w->pending.begin() + at);
  return !w->failed;
}

bool CloseMovieWriter(MovieWriter* w) {
  if (!w) return false;
  bool ok = !w->failed;
  // WriteMovieSound leaves less than one block, so the size of the padding cannot wrap. With 1392
  // values left, 912 zeros complete the block and the call sends exactly that one.
  if (ok && w->sound && !w->pending.empty()) {
    // The last partial block, padded with silence.
    std::vector<int16_t> pad(size_t(w->samples->nb_samples) * 2 - w->pending.size(), 0);
    ok = WriteMovieSound(w, pad.data(), int(pad.size() / 2));
  }
  // A null frame makes an encoder give up what it still holds; both have to be drained before the
  // trailer ends the file.
  ok = ok && w->Send(w->video, w->videoStream, nullptr) &&
       (!w->sound || w->Send(w->sound, w->soundStream, nullptr));
  ok = ok && av_write_trailer(w->out) >= 0;
  delete w;
  return ok;
}

}  // namespace platform
