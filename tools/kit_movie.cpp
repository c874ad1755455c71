// morowa-kit movie: short MPEG-1 movies in a program stream, and what the game's decoder sees in one.
//
//   morowa-kit movie make OUT.mpg [options]
//     --size WxH            frame size (default 320x240)
//     --fps N               frames per second: 24, 25, 30, 50 or 60 (default 25)
//     --segments C:MS[,...] coloured segments one after the other, C as RRGGBB (default
//                           C03030:500,30C030:500,3030C0:500)
//     --tone HZ             the sound: a sine of this frequency in MP2 (default 440; 0: no sound)
//     --gop N               frames from one key frame to the next (default 12)
//   Every frame carries its number (0..255) in binary across its top 16 rows: bit i (lowest first)
//   is the 16x16 block at x = 16i, white when set, black when clear (frames 128 pixels wide or more).
//
//   morowa-kit movie info FILE
//     prints "WIDTH HEIGHT FRAMES" as the game's decoder reads it
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/movie.h"
#include "platform/movie_writer.h"
#include "tools/kit.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSoundRate = 44100;

struct Segment {
  uint8_t r, g, b;
  int ms;
};

bool ParseInt(const std::string& text, int* out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < 0 || v > 100000) return false;
  *out = int(v);
  return true;
}

bool ParseSegments(const std::string& text, std::vector<Segment>* out) {
  out->clear();
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    int ms = 0;
    if (part.size() < 8 || part[6] != ':' || !ParseInt(part.substr(7), &ms) || ms <= 0) return false;
    char* end = nullptr;
    std::string hex = part.substr(0, 6);
    unsigned long c = std::strtoul(hex.c_str(), &end, 16);
    if (*end) return false;
    out->push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), ms});
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return !out->empty();
}

// The segment's colour with the frame number in blocks across the top.
void PaintFrame(std::vector<uint8_t>& rgb, int width, int height, const Segment& s, int number) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      p[0] = s.r, p[1] = s.g, p[2] = s.b;
      if (y < 16 && width >= 128 && x < 128) p[0] = p[1] = p[2] = (number >> (x / 16)) & 1 ? 255 : 0;
    }
}

int MakeMovie(const std::vector<std::string>& args) {
  if (args.empty()) return kit::Fail("movie make: OUT.mpg is missing");
  int width = 320, height = 240, fps = 25, gop = 12, tone = 440;
  std::vector<Segment> segments;
  ParseSegments("C03030:500,30C030:500,3030C0:500", &segments);
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& o = args[i];
    if (i + 1 >= args.size()) return kit::Fail("movie make: %s needs a value", o.c_str());
    const std::string& value = args[++i];
    bool ok = false;
    if (o == "--size") {
      size_t x = value.find('x');
      ok = x != std::string::npos && ParseInt(value.substr(0, x), &width) &&
           ParseInt(value.substr(x + 1), &height) && width >= 16 && height >= 16 && width <= 4095 &&
           height <= 4095 && width % 2 == 0 && height % 2 == 0;
    } else if (o == "--fps") {
      ok = ParseInt(value, &fps) && (fps == 24 || fps == 25 || fps == 30 || fps == 50 || fps == 60);
    } else if (o == "--segments") {
      ok = ParseSegments(value, &segments);
    } else if (o == "--tone") {
      ok = ParseInt(value, &tone) && tone < kSoundRate / 2;
    } else if (o == "--gop") {
      ok = ParseInt(value, &gop) && gop >= 1 && gop <= 300;
    } else {
      return kit::Fail("movie make: unknown option %s", o.c_str());
    }
    if (!ok) return kit::Fail("movie make: bad value for %s: %s", o.c_str(), value.c_str());
  }
  platform::MovieWriter* w = platform::OpenMovieWriter(args[0].c_str(), width, height, fps, gop, tone > 0);
  if (!w) return kit::Fail("movie make: cannot write %s", args[0].c_str());

  int64_t totalMs = 0;
  for (const Segment& s : segments) totalMs += s.ms;
  const int64_t frames = (totalMs * fps + 999) / 1000;
  const int64_t samples = totalMs * kSoundRate / 1000;
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  std::vector<int16_t> pcm;
  int64_t nextSample = 0;
  bool ok = true;
  for (int64_t n = 0; ok && n < frames; ++n) {
    // The sound up to the end of this frame goes first, so that the two stay interleaved.
    const int64_t upTo = std::min(samples, (n + 1) * kSoundRate / fps);
    if (tone > 0 && upTo > nextSample) {
      pcm.resize(size_t(upTo - nextSample) * 2);
      for (int64_t at = nextSample; at < upTo; ++at)
        pcm[size_t(at - nextSample) * 2] = pcm[size_t(at - nextSample) * 2 + 1] =
            int16_t(std::lround(16384 * std::sin(2 * kPi * tone * double(at) / kSoundRate)));
      ok = platform::WriteMovieSound(w, pcm.data(), int(upTo - nextSample));
      nextSample = upTo;
    }
    const int64_t ms = n * 1000 / fps;
    int64_t edge = 0;
    const Segment* s = &segments.back();
    for (const Segment& segment : segments) {
      edge += segment.ms;
      if (ms < edge) {
        s = &segment;
        break;
      }
    }
    PaintFrame(rgb, width, height, *s, int(n & 255));
    ok = ok && platform::WriteMovieFrame(w, rgb.data());
  }
  if (!platform::CloseMovieWriter(w) || !ok)
    return kit::Fail("movie make: encoding %s failed", args[0].c_str());
  return 0;
}

int MovieInfo(const std::vector<std::string>& args) {
  if (args.size() != 1) return kit::Fail("movie info: one FILE");
  platform::MovieStream* m = platform::OpenMovieStream(args[0].c_str(), nullptr);
  if (!m) return kit::Fail("movie info: %s is not a movie the game can play", args[0].c_str());
  platform::SetMoviePacing(m, false);
  platform::RunMovieStream(m);
  int frames = 0;
  while (platform::UpdateMovieSample(m) == platform::MovieUpdate::Frame) ++frames;
  std::printf("%d %d %d\n", platform::MovieFrameWidth(m), platform::MovieFrameHeight(m), frames);
  platform::CloseMovieStream(m);
  return 0;
}

}  // namespace

MOROWA_KIT_COMMAND("movie", "make",
                   "OUT.mpg [--size WxH] [--fps N] [--segments RRGGBB:MS,...] [--tone HZ] [--gop N]",
                   MakeMovie);
MOROWA_KIT_COMMAND("movie", "info", "FILE", MovieInfo);
