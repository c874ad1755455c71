// The movie libraries are opened on first use, not at exec: with everything they pull in they are
// well over a hundred shared objects, and mapping and relocating them took longer than opening the
// window. The program calls the functions below, which take the real ones from the libraries the
// first time; the prototypes come from the libraries' own headers, so a signature that drifts
// fails to build. Hidden, so that the libraries' calls between each other are not routed here.
#include "platform/media_libraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <type_traits>

#include "platform/ahead.h"

namespace platform {
namespace {

// With a header major of 58, MOROWA_SONAME("avutil", ...) becomes "libavutil.so.58". AV_STRINGIFY
// expands its argument before quoting it, so the number ends up in the name and not the macro's
// own spelling. The major is that of the headers compiled against, which ties the library opened
// at run time to the prototypes and struct layouts used here.
#define MOROWA_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)
// Dependencies stand before the libraries that need them: avutil serves all the others, and
// avformat builds on avcodec. Symbol searches in the same order.
const char* const kLibraries[] = {
    MOROWA_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    MOROWA_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    MOROWA_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    MOROWA_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    MOROWA_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};
#undef MOROWA_SONAME
constexpr int kLibraryCount = sizeof kLibraries / sizeof kLibraries[0];

// One per process. After call_once has returned, handles and ok are only read, so they need no
// lock of their own. The handles are not closed again: the forwarding functions keep pointers into
// these libraries.
struct Loaded {
  std::once_flag once;
  void* handles[kLibraryCount] = {};
  // Set only when every library opened; a partial load counts as none.
  bool ok = false;
};

// A local static is built on the first call, with the language guarding against two threads
// building it at once.
Loaded& State() {
  static Loaded loaded;
  return loaded;
}

// Stops at the first library that fails: later handles stay null and ok stays false. A normal
// return marks the once_flag as done, so a failed load is not tried again and its message appears
// once.
void OpenAll(Loaded& s) {
  for (int i = 0; i < kLibraryCount; ++i) {
    // RTLD_NOW makes an unresolvable symbol fail here, where it can be reported, and not in the
    // middle of a movie. RTLD_LOCAL keeps the names out of the global scope, so the real functions
    // are reached through dlsym on these handles.
    s.handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
    if (!s.handles[i]) {
      // dlerror forgets its message once read, so it is read a single time; the library's name
      // stands in if there is none.
      const char* why = dlerror();
      std::fprintf(stderr, "morowa: movies cannot be played or written: %s\n", why ? why : kLibraries[i]);
      return;
    }
  }
  s.ok = true;
}

// Waits for a load another thread has begun.
bool Ready() {
  Loaded& s = State();
  // The first caller does the loading and later ones pass straight through, all with the same
  // answer.
  std::call_once(s.once, OpenAll, s);
  return s.ok;
}

// Null has two causes: the libraries did not load, which OpenAll has already reported, or the
// loaded ones do not have this name, which is reported here.
void* Symbol(const char* name) {
  if (!Ready()) return nullptr;
  // dlsym on a handle looks through that library's dependencies too, so the first hit need not
  // come from the library that was named for it.
  for (void* handle : State().handles)
    if (void* p = dlsym(handle, name)) return p;
  std::fprintf(stderr, "morowa: the movie libraries lack %s\n", name);
  return nullptr;
}

// What a function gives when its library is missing: the callers already treat each as a failure.
template <typename R>
R Unavailable() {
  // Chosen at compile time by return type. AVERROR(ENOSYS) is negative, so tests such as "< 0" see
  // a failure. AVRational needs its own case because R{} would give 0/0; with 0/1 the "rate.num >
  // 0" test in OpenMovieStream falls back to its default frame length. An int64_t becomes 0, and
  // void returns nothing.
  if constexpr (std::is_pointer_v<R>)
    return nullptr;
  else if constexpr (std::is_same_v<R, AVRational>)
    return AVRational{0, 1};
  else if constexpr (std::is_same_v<R, int>)
    return AVERROR(ENOSYS);
  else if constexpr (!std::is_void_v<R>)
    return R{};
}

}  // namespace

// Only the side effect of Ready matters, so its result is dropped. A forwarding function called
// while the helper is still loading waits inside call_once and does not open the libraries a
// second time.
void WarmMediaLibraries() {
  static AheadOnce warmer;
  warmer.Start([] { Ready(); });
}

}  // namespace platform

// Defines a function under the library's own name. The real address is looked up on the first call
// and kept in a static, a null result included, so a name that was not found is not searched for
// again. args carries its own parentheses: "real args" turns into real(s, pkt). Returning a void
// expression is legal C++, so the same body serves void functions.
#define MOROWA_FORWARD(R, name, params, args)                                            \
  extern "C" __attribute__((visibility("hidden"))) R name params {                       \
    static const auto real = reinterpret_cast<decltype(&name)>(platform::Symbol(#name)); \
    if (!real) return platform::Unavailable<R>();                                        \
    return real args;                                                                    \
  }

// Each entry supplies the definition behind one library call in the program. Parameters and
// arguments are wrapped in parentheses so that the preprocessor takes their commas as part of a
// single macro argument. A variadic function cannot be added this way, since the macro has no
// means to pass on "...".
MOROWA_FORWARD(int, av_channel_layout_copy, (AVChannelLayout * dst, const AVChannelLayout* src), (dst, src))
MOROWA_FORWARD(void, av_channel_layout_default, (AVChannelLayout * layout, int channels), (layout, channels))
MOROWA_FORWARD(void, av_channel_layout_uninit, (AVChannelLayout * layout), (layout))
MOROWA_FORWARD(int, av_find_best_stream,
               (AVFormatContext * ic, enum AVMediaType type, int wanted, int related, const AVCodec** decoder,
                int flags),
               (ic, type, wanted, related, decoder, flags))
MOROWA_FORWARD(AVFrame*, av_frame_alloc, (void), ())
MOROWA_FORWARD(void, av_frame_free, (AVFrame * *frame), (frame))
MOROWA_FORWARD(int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
MOROWA_FORWARD(int, av_frame_make_writable, (AVFrame * frame), (frame))
MOROWA_FORWARD(void, av_frame_move_ref, (AVFrame * dst, AVFrame* src), (dst, src))
MOROWA_FORWARD(void, av_frame_unref, (AVFrame * frame), (frame))
MOROWA_FORWARD(AVRational, av_guess_frame_rate, (AVFormatContext * ctx, AVStream* stream, AVFrame* frame),
               (ctx, stream, frame))
MOROWA_FORWARD(int, av_interleaved_write_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
MOROWA_FORWARD(int, av_log_get_level, (void), ())
MOROWA_FORWARD(void, av_log_set_level, (int level), (level))
MOROWA_FORWARD(int, av_opt_set, (void* obj, const char* name, const char* val, int flags),
               (obj, name, val, flags))
MOROWA_FORWARD(int, av_opt_set_int, (void* obj, const char* name, int64_t val, int flags),
               (obj, name, val, flags))
MOROWA_FORWARD(AVPacket*, av_packet_alloc, (void), ())
MOROWA_FORWARD(void, av_packet_free, (AVPacket * *pkt), (pkt))
MOROWA_FORWARD(void, av_packet_move_ref, (AVPacket * dst, AVPacket* src), (dst, src))
MOROWA_FORWARD(void, av_packet_rescale_ts, (AVPacket * pkt, AVRational from, AVRational to), (pkt, from, to))
MOROWA_FORWARD(void, av_packet_unref, (AVPacket * pkt), (pkt))
MOROWA_FORWARD(int, av_read_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
MOROWA_FORWARD(int64_t, av_rescale, (int64_t a, int64_t b, int64_t c), (a, b, c))
MOROWA_FORWARD(int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
MOROWA_FORWARD(int, av_seek_frame, (AVFormatContext * s, int stream, int64_t timestamp, int flags),
               (s, stream, timestamp, flags))
MOROWA_FORWARD(int, av_write_trailer, (AVFormatContext * s), (s))
MOROWA_FORWARD(AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
MOROWA_FORWARD(const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
MOROWA_FORWARD(const AVCodec*, avcodec_find_encoder, (enum AVCodecID id), (id))
MOROWA_FORWARD(void, avcodec_flush_buffers, (AVCodecContext * c), (c))
MOROWA_FORWARD(void, avcodec_free_context, (AVCodecContext * *c), (c))
MOROWA_FORWARD(int, avcodec_open2, (AVCodecContext * c, const AVCodec* codec, AVDictionary** options),
               (c, codec, options))
MOROWA_FORWARD(int, avcodec_parameters_from_context, (AVCodecParameters * par, const AVCodecContext* c),
               (par, c))
MOROWA_FORWARD(int, avcodec_parameters_to_context, (AVCodecContext * c, const AVCodecParameters* par),
               (c, par))
MOROWA_FORWARD(int, avcodec_receive_frame, (AVCodecContext * c, AVFrame* frame), (c, frame))
MOROWA_FORWARD(int, avcodec_receive_packet, (AVCodecContext * c, AVPacket* pkt), (c, pkt))
MOROWA_FORWARD(int, avcodec_send_frame, (AVCodecContext * c, const AVFrame* frame), (c, frame))
MOROWA_FORWARD(int, avcodec_send_packet, (AVCodecContext * c, const AVPacket* pkt), (c, pkt))
MOROWA_FORWARD(AVFormatContext*, avformat_alloc_context, (void), ())
MOROWA_FORWARD(int, avformat_alloc_output_context2,
               (AVFormatContext * *ctx, const AVOutputFormat* format, const char* name, const char* file),
               (ctx, format, name, file))
MOROWA_FORWARD(void, avformat_close_input, (AVFormatContext * *s), (s))
MOROWA_FORWARD(int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary** options), (ic, options))
MOROWA_FORWARD(void, avformat_free_context, (AVFormatContext * s), (s))
MOROWA_FORWARD(AVStream*, avformat_new_stream, (AVFormatContext * s, const AVCodec* c), (s, c))
MOROWA_FORWARD(int, avformat_open_input,
               (AVFormatContext * *ps, const char* url, const AVInputFormat* format, AVDictionary** options),
               (ps, url, format, options))
MOROWA_FORWARD(int, avformat_write_header, (AVFormatContext * s, AVDictionary** options), (s, options))
MOROWA_FORWARD(int, avio_closep, (AVIOContext * *s), (s))
MOROWA_FORWARD(int, avio_open, (AVIOContext * *s, const char* url, int flags), (s, url, flags))
MOROWA_FORWARD(int, swr_alloc_set_opts2,
               (struct SwrContext * *ps, AVChannelLayout* outLayout, enum AVSampleFormat outFormat,
                int outRate, AVChannelLayout* inLayout, enum AVSampleFormat inFormat, int inRate,
                int logOffset, void* logContext),
               (ps, outLayout, outFormat, outRate, inLayout, inFormat, inRate, logOffset, logContext))
MOROWA_FORWARD(int, swr_convert,
               (struct SwrContext * s, uint8_t** out, int outCount, const uint8_t** in, int inCount),
               (s, out, outCount, in, inCount))
MOROWA_FORWARD(void, swr_free, (struct SwrContext * *s), (s))
MOROWA_FORWARD(int, swr_get_out_samples, (struct SwrContext * s, int inSamples), (s, inSamples))
MOROWA_FORWARD(int, swr_init, (struct SwrContext * s), (s))
MOROWA_FORWARD(struct SwsContext*, sws_alloc_context, (void), ())
MOROWA_FORWARD(void, sws_freeContext, (struct SwsContext * c), (c))
MOROWA_FORWARD(int, sws_init_context, (struct SwsContext * c, SwsFilter* src, SwsFilter* dst), (c, src, dst))
MOROWA_FORWARD(int, sws_scale,
               (struct SwsContext * c, const uint8_t* const src[], const int srcStride[], int y, int h,
                uint8_t* const dst[], const int dstStride[]),
               (c, src, srcStride, y, h, dst, dstStride))
