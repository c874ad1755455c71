// The movie player's frame: DrawMovieFrame of a 640x480 MPEG-1 stream into a 1024x768 plane with
// pacing off, beside libavcodec and libswscale decoding and scaling the same frames alone.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "devices/movie/movie.h"
#include "display/display.h"
#include "display/planes.h"
#include "platform/movie.h"
#include "platform/movie_writer.h"
#include "shell/config.h"

namespace {

// Writes a short synthetic movie to a temporary file, opens it once in the movie player and once
// in Reference, and times one DrawMovieFrame against one Reference::Step. Both sides read the same
// file and scale to kW by kH. Both also start over at the end, so the timed calls may outnumber
// the frames in the file.
constexpr int kW = 1024, kH = 768, kMovieW = 640, kMovieH = 480, kFrames = 50;

bool WriteMovie(const std::string& path) {
  platform::MovieWriter* w = platform::OpenMovieWriter(path.c_str(), kMovieW, kMovieH, 25, 12, false);
  if (!w) return false;
  std::vector<uint8_t> rgb(size_t(kMovieW) * kMovieH * 3);
  for (int f = 0; f < kFrames; ++f) {
    for (int y = 0; y < kMovieH; ++y)
      for (int x = 0; x < kMovieW; ++x) {
        uint8_t* p = &rgb[(size_t(y) * kMovieW + x) * 3];
        // The casts wrap at 256, which gives repeating ramps: x = 300 in frame 10 gives 340,
        // stored as 84. The frame number shifts each channel, so successive frames differ and the
        // decoder has motion to work on.
        p[0] = uint8_t(x + 4 * f), p[1] = uint8_t(y + 2 * f), p[2] = uint8_t((x ^ y) + f);
      }
    if (!platform::WriteMovieFrame(w, rgb.data())) return false;
  }
  return platform::CloseMovieWriter(w);
}

// The reference: the file's frames decoded and scaled into a buffer, from the start again at the end.
struct Reference {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* scaler = nullptr;
  int video = -1;
  std::vector<uint32_t> out = std::vector<uint32_t>(size_t(kW) * kH);

  bool Open(const char* path) {
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0)
      return false;
    video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return false;
    const AVCodec* c = avcodec_find_decoder(format->streams[video]->codecpar->codec_id);
    codec = avcodec_alloc_context3(c);
    // Must be set before avcodec_open2, which fixes the threading; one thread keeps the decoding
    // on the calling thread.
    codec->thread_count = 1;
    return avcodec_parameters_to_context(codec, format->streams[video]->codecpar) >= 0 &&
           avcodec_open2(codec, c, nullptr) >= 0;
  }
  // Asks for a finished frame first and feeds a packet only when the decoder answers EAGAIN. At
  // the end of the file a null packet starts draining: the frames still held come out one by one,
  // then the end-of-file code makes this return false.
  bool Decode() {
    for (;;) {
      int r = avcodec_receive_frame(codec, frame);
      if (r == 0) return true;
      if (r != AVERROR(EAGAIN)) return false;
      if (av_read_frame(format, packet) < 0) {
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == video) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
  }
  void Step() {
    if (!Decode()) {
      av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
      // A drained decoder takes no more packets until it is flushed, so seeking alone would not
      // restart it. If the second try fails too, the buffer keeps the previous picture.
      avcodec_flush_buffers(codec);
      if (!Decode()) return;
    }
    // The context is built on the first call, when scaler is null, and reused while sizes and
    // formats stay the same.
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), kW, kH,
                                  AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr, nullptr};
    // BGR0 is packed into one plane, so only the first entry is used: 1024 * 4 = 4096 bytes a row.
    int pitch[4] = {kW * 4, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, dst, pitch);
  }
};

}  // namespace

int main() {
  // The process id keeps runs at the same time from writing to one file.
  const std::string path = "/tmp/morowa_bench_movie_" + std::to_string(getpid()) + ".mpg";
  SetDisplayOverride(32, 8, kW, kH);
  if (!InitWindowedDevice(nullptr, 0) || !CreatePlane(14, kW, kH) || !WriteMovie(path)) {
    std::fprintf(stderr, "bench_movie: no display device or movie\n");
    return 1;
  }
  SetDefaultGameConfig();
  g_gameConfig[ConfigIndex::SmoothScaling] = 1;
  Reference reference;
  if (!OpenMovie(path.c_str(), nullptr, 0) || !StartMovie() || !reference.Open(path.c_str())) {
    std::fprintf(stderr, "bench_movie: the movie does not open\n");
    return 1;
  }
  platform::SetMoviePacing(g_moviePlayer.stream, false);
  g_movieMode = 3;  // loops at its end
  const RECT whole{0, 0, kW, kH};
  bench::Compare(
      "DrawMovieFrame 640x480 MPEG-1 into 1024x768", [&] { DrawMovieFrame(14, &whole, 0); },
      "libavcodec decode + libswscale scale", [&] { reference.Step(); }, kFrames);
  ReleaseMovie();
  std::remove(path.c_str());
  return 0;
}
