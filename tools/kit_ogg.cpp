// morowa-kit ogg: synthesised sounds encoded as Ogg Vorbis, and what the game's decoder sees in one.
//
//   morowa-kit ogg tone OUT.ogg [options]
//     --ms N             length in milliseconds (default 500)
//     --rate HZ          sample rate (default 44100)
//     --channels 1|2     (default 1)
//     --freq F[+F...]    a sine tone, or a chord of several (default 440)
//     --right F[+F...]   stereo only: what the right channel plays instead of --freq (not with --seq)
//     --seq F:MS[,...]   segments one after the other, each F Hz for MS ms (0 Hz: silence);
//                        replaces --freq and --ms
//     --noise            white noise instead of a tone (the same noise on every run)
//     --amplitude A      peak level 0..1 (default 0.5)
//     --loopstart N      "LOOPSTART" comment, in samples
//     --looplength N     "LOOPLENGTH" comment, in samples
//     --quality Q        encoder quality -0.1..1 (default 0.4)
//
//   morowa-kit ogg info FILE
//     prints "CHANNELS RATE SAMPLES LOOPSTART LOOPLENGTH" (the loop values as the comments give
//     them, - when absent)
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/kit.h"
#include "tools/ogg_encoder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// strtod also reads "inf" and "nan" and returns infinity on overflow; isfinite keeps these out of
// the range tests of the callers, where a NaN would slip through comparisons such as f < 0.
bool ParseNumber(const std::string& text, double* out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Splits at each plus sign: "440+550" gives "440" from position 0, then "550" from position 4. The
// loop condition includes the end of the text, so that "440+" leads to one more, empty part, which
// ParseNumber refuses.
bool ParseFrequencies(const std::string& text, std::vector<double>* out) {
  out->clear();
  size_t at = 0;
  while (at <= text.size()) {
    size_t plus = text.find('+', at);
    std::string part = text.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
    double f;
    if (!ParseNumber(part, &f) || f < 0) return false;
    out->push_back(f);
    if (plus == std::string::npos) break;
    at = plus + 1;
  }
  return !out->empty();
}

// A frequency of 0 is silence. A negative one cannot come from ParseSequence; RunTone uses it to
// mark the single segment that plays the --freq and --right chords.
struct Segment {
  double frequency;
  double ms;
};

// Works through the commas as ParseFrequencies does through the plus signs, and splits each part
// at its first colon: "440:500,0:250" becomes 500 ms at 440 Hz and 250 ms of silence. A length of
// 0 is refused, a frequency of 0 is not.
bool ParseSequence(const std::string& text, std::vector<Segment>* out) {
  out->clear();
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    size_t colon = part.find(':');
    Segment s;
    if (colon == std::string::npos || !ParseNumber(part.substr(0, colon), &s.frequency) ||
        !ParseNumber(part.substr(colon + 1), &s.ms) || s.frequency < 0 || s.ms <= 0)
      return false;
    out->push_back(s);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return !out->empty();
}

// Dividing by the number of tones keeps the sum within -1..1, so the amplitude remains the upper
// limit for a chord too. The list must not be empty; the default and ParseFrequencies see to that.
double Chord(const std::vector<double>& frequencies, double t) {
  double v = 0;
  for (double f : frequencies) v += std::sin(2 * kPi * f * t);
  return v / double(frequencies.size());
}

// Parses all options first and tests how they fit together afterwards, so their order does not
// matter. The sound is then built whole in memory as a list of segments, encoded, and written in
// one go.
int RunTone(const std::vector<std::string>& args) {
  if (args.empty()) return kit::Fail("ogg tone: no output file");
  const std::string outPath = args[0];
  double ms = 500, rate = 44100, channels = 1, amplitude = 0.5, quality = 0.4;
  std::vector<double> left{440}, right;
  std::vector<Segment> sequence;
  bool noise = false;
  std::string loopStart, loopLength;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i on to the value, so the loop does not take it for an option next. It is asked for
    // every word except --noise, which is why --noise is tested before it.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    double number;
    if (a == "--noise") {
      noise = true;
    } else if (!value(&v)) {
      return kit::Fail("ogg tone: %s needs a value", a.c_str());
    } else if (a == "--ms" || a == "--rate" || a == "--channels" || a == "--amplitude" || a == "--quality") {
      // The choice below yields the variable itself, not a copy, since all five are doubles; the
      // number is assigned to whichever one the option names.
      if (!ParseNumber(v, &number)) return kit::Fail("ogg tone: bad number for %s: %s", a.c_str(), v.c_str());
      (a == "--ms"          ? ms
       : a == "--rate"      ? rate
       : a == "--channels"  ? channels
       : a == "--amplitude" ? amplitude
                            : quality) = number;
    } else if (a == "--freq" || a == "--right") {
      if (!ParseFrequencies(v, a == "--freq" ? &left : &right))
        return kit::Fail("ogg tone: bad frequencies for %s: %s", a.c_str(), v.c_str());
    } else if (a == "--seq") {
      if (!ParseSequence(v, &sequence)) return kit::Fail("ogg tone: bad sequence: %s", v.c_str());
    } else if (a == "--loopstart" || a == "--looplength") {
      if (!ParseNumber(v, &number) || number < 0 || number != std::floor(number) || number > 2147483647.0)
        return kit::Fail("ogg tone: bad sample count for %s: %s", a.c_str(), v.c_str());
      (a == "--loopstart" ? loopStart : loopLength) = v;
    } else {
      return kit::Fail("ogg tone: unknown option %s", a.c_str());
    }
  }
  // The options are held as doubles, so the exact comparison also refuses 1.5 channels, which the
  // cast to int further down would turn into 1.
  if (channels != 1 && channels != 2) return kit::Fail("ogg tone: --channels must be 1 or 2");
  if (rate < 1000 || rate > 192000 || rate != std::floor(rate)) return kit::Fail("ogg tone: bad rate");
  if (amplitude < 0 || amplitude > 1) return kit::Fail("ogg tone: --amplitude must lie in 0..1");
  if (!right.empty() && channels != 2) return kit::Fail("ogg tone: --right needs --channels 2");
  // In a sequence both channels play the segment's own frequency and the right-hand chord is not
  // consulted.
  if (!right.empty() && !sequence.empty()) return kit::Fail("ogg tone: --right does not go with --seq");
  // Without --seq the whole sound becomes one segment, so the loop below handles both cases. The
  // length is tested only here, because a sequence brings its own and makes --ms irrelevant.
  if (sequence.empty()) {
    if (ms <= 0 || ms > 600000) return kit::Fail("ogg tone: bad length");
    sequence.push_back({-1, ms});  // -1: the --freq chord
  }

  const int ch = int(channels);
  const int sampleRate = int(rate);
  std::vector<float> samples;
  uint32_t noiseState = 12345;
  for (const Segment& segment : sequence) {
    // Rounded to the nearest frame: 500 ms at 44100 Hz are 22050 frames, and 10 ms at 22050 Hz,
    // 220.5 frames, become 221.
    size_t frames = size_t(std::llround(segment.ms * sampleRate / 1000.0));
    // The samples are interleaved, so the frames so far are the size divided by the channels. Time
    // runs on from there: after 500 ms the next segment starts at t = 0.5, not at 0.
    size_t base = samples.size() / size_t(ch);
    for (size_t i = 0; i < frames; ++i) {
      double t = double(base + i) / sampleRate;
      for (int c = 0; c < ch; ++c) {
        double v;
        if (noise) {
          // The unsigned product wraps modulo 2^32, and the start value is fixed, so each run
          // repeats the same noise. The state moves on for every sample of every channel, so left
          // and right differ. Noise overrides the segments' frequencies but keeps their lengths.
          noiseState = noiseState * 1664525u + 1013904223u;
          // The upper 24 bits divided by 2^24 lie in 0 up to but not including 1, which is
          // stretched to -1..1: a state of 0x80000000 gives 0.5 and so 0.
          v = (double(noiseState >> 8) / double(1u << 24)) * 2 - 1;
        } else if (segment.frequency >= 0) {
          v = segment.frequency == 0 ? 0 : std::sin(2 * kPi * segment.frequency * t);
        } else {
          v = Chord(c == 1 && !right.empty() ? right : left, t);
        }
        samples.push_back(float(v * amplitude));
      }
    }
  }
  // Possible although each length is above 0: 0.01 ms at 44100 Hz is 0.441 frames and rounds to
  // none.
  if (samples.empty()) return kit::Fail("ogg tone: the sound would be empty");

  FILE* out = std::fopen(outPath.c_str(), "wb");
  if (!out) return kit::Fail("ogg tone: cannot write %s", outPath.c_str());
  std::string error;
  std::vector<uint8_t> bytes;
  // A null pointer stands for a loop option that was not given.
  bool ok = EncodeOggVorbis(samples, ch, sampleRate, quality, loopStart.empty() ? nullptr : loopStart.c_str(),
                            loopLength.empty() ? nullptr : loopLength.c_str(), &bytes, &error);
  if (ok && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    ok = false;
    error = "write error";
  }
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) {
    // The file was opened before the encoding, so a failure would otherwise leave an empty or
    // partial one behind. It is closed first, as an open file cannot be removed on every platform.
    std::remove(outPath.c_str());
    return kit::Fail("ogg tone: %s", error.empty() ? "write error" : error.c_str());
  }
  return 0;
}

int RunInfo(const std::vector<std::string>& args) {
  if (args.size() != 1) return kit::Fail("ogg info: one file expected");
  OggVorbis_File file;
  if (ov_fopen(args[0].c_str(), &file) < 0)
    return kit::Fail("ogg info: %s is not a readable Ogg Vorbis file", args[0].c_str());
  vorbis_info* info = ov_info(&file, -1);
  vorbis_comment* comments = ov_comment(&file, -1);
  // The result points into the comments held by the open file, so the values have to be printed
  // before ov_clear releases them. The 0 asks for the first comment of that name.
  const char* loopStart = comments ? vorbis_comment_query(comments, "LOOPSTART", 0) : nullptr;
  const char* loopLength = comments ? vorbis_comment_query(comments, "LOOPLENGTH", 0) : nullptr;
  std::printf("%d %ld %lld %s %s\n", info ? info->channels : 0, info ? info->rate : 0L,
              (long long)ov_pcm_total(&file, -1), loopStart ? loopStart : "-", loopLength ? loopLength : "-");
  ov_clear(&file);  // closes the file
  return 0;
}

}  // namespace

MOROWA_KIT_COMMAND("ogg", "tone",
                   "OUT.ogg [--ms N] [--rate HZ] [--channels 1|2] [--freq F[+F..]] [--right F[+F..]] "
                   "[--seq F:MS,..] [--noise] [--amplitude A] [--loopstart N] [--looplength N] [--quality Q]",
                   RunTone);
MOROWA_KIT_COMMAND("ogg", "info", "FILE", RunInfo);
