// morowa-kit anm: ".anm" frame-animation tracks from a text description, read back through the
// game's reader.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "scene/animation.h"
#include "tools/kit.h"

namespace {

// Converts between a line-based text description and a fixed-size animation file. Make starts from
// an image whose steps all end their track, then overwrites single fields through PutU32, lowest
// byte first, as lines arrive; a track line chooses where the step lines after it go. Make and
// Info both run the file through ReadAnimationFile, Make to check its result before writing it and
// Info to get the values it prints. Info prints the line syntax that Make reads, so a change to
// one needs the same change in the other.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int b = 0; b < 4; ++b) out[at + b] = uint8_t(v >> (8 * b));
}

using kit::ParseInt;

int Make(const std::vector<std::string>& args) {
  if (args.size() != 2) return kit::Fail("usage: anm make IN.txt OUT.anm");
  std::ifstream in(args[0]);
  if (!in) return kit::Fail("cannot read %s", args[0].c_str());
  std::vector<uint8_t> file(kAnmFileSize, 0);
  // Every step of every track ends the track until the description gives it.
  for (int t = 0; t < kAnimationTracks; ++t)
    for (int i = 0; i < kAnimationSteps; ++i)
      PutU32(file, kAnmNameBytes + kAnmTrackBytes * t + 4 + kAnmStepBytes * i, uint32_t(-1));
  bool named = false;
  // track stays -1 until the first track line, which is how a step without a track is caught.
  // steps is the next free step of the current track, and lineNo also counts blank and comment
  // lines so that messages match the text file.
  int track = -1, steps = 0, lineNo = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++lineNo;
    const std::vector<std::string> w = kit::LineWords(line);
    if (w.empty()) continue;
    long long a = 0, b = 0, c = 0;
    if (w[0] == "picture") {
      std::string name;
      // The length is measured after conversion to CP932, where one character may take two bytes.
      // Keeping it below kAnmNameBytes leaves at least one zero byte after the name.
      if (w.size() != 2 || !platform::Utf8ToCp932(w[1], name) || name.empty() || name.size() >= kAnmNameBytes)
        return kit::Fail("line %d: picture NAME (1..12 bytes, no extension)", lineNo);
      // The whole field is cleared first, so a second, shorter picture line leaves no tail of the
      // earlier name.
      std::fill(file.begin(), file.begin() + kAnmNameBytes, 0);
      std::copy(name.begin(), name.end(), file.begin());
      named = true;
    } else if (w[0] == "track") {
      if (w.size() < 2 || w.size() > 3 || !ParseInt(w[1], 0, kAnimationTracks - 1, &a) ||
          (w.size() == 3 && w[2] != "loop"))
        return kit::Fail("line %d: track N [loop] (N 0..99)", lineNo);
      track = int(a);
      steps = 0;
      PutU32(file, kAnmNameBytes + kAnmTrackBytes * track, w.size() == 3 ? 1 : 0);
    } else {
      if (track < 0) return kit::Fail("line %d: a step before any track", lineNo);
      if (w.size() < 2 || w.size() > 3 || !ParseInt(w[0], -1, kAnimationFrames - 1, &a) ||
          !ParseInt(w[1], 0, UINT32_MAX, &b) || (w.size() == 3 && !ParseInt(w[2], 0, 100, &c)))
        return kit::Fail("line %d: FRAME MS [FADE%%] (frame -1..99, fade 0..100)", lineNo);
      if (steps >= kAnimationSteps)
        return kit::Fail("line %d: more than 100 steps in track %d", lineNo, track);
      // A track is a 4-byte loop flag followed by its steps, so the third step of track 2 starts
      // at kAnmNameBytes + 2 * kAnmTrackBytes + 4 + 2 * kAnmStepBytes.
      const size_t at = kAnmNameBytes + kAnmTrackBytes * track + 4 + kAnmStepBytes * steps++;
      PutU32(file, at, uint32_t(int32_t(a)));
      PutU32(file, at + 4, uint32_t(b));
      // c is reset to 0 on each line, so a step without FADE stores 0.
      PutU32(file, at + 8, uint32_t(int32_t(c)));
    }
  }
  if (!named) return kit::Fail("%s: no picture line", args[0].c_str());
  static AnimationSlot check;
  if (!ReadAnimationFile(file.data(), file.size(), &check)) return kit::Fail("the game refuses the result");
  if (!kit::WriteWholeFile(args[1], file.data(), file.size()))
    return kit::Fail("cannot write %s", args[1].c_str());
  return 0;
}

int Info(const std::vector<std::string>& args) {
  if (args.size() != 1) return kit::Fail("usage: anm info FILE.anm");
  std::vector<unsigned char> file;
  if (!kit::ReadWholeFile(args[0], file)) return kit::Fail("cannot read %s", args[0].c_str());
  static AnimationSlot slot;
  if (!ReadAnimationFile(file.data(), file.size(), &slot))
    return kit::Fail("%s: not an .anm file", args[0].c_str());
  std::printf("picture %s\n", platform::Cp932ToUtf8(std::string(slot.name)).c_str());
  for (int t = 0; t < kAnimationTracks; ++t) {
    const int count = slot.trackStates[t].frameCount;
    // A looping track without steps still gets its header line, so the loop flag is not lost when
    // the output goes back through Make.
    if (count == 0 && !slot.tracks[t].loop) continue;
    std::printf("track %d%s\n", t, slot.tracks[t].loop ? " loop" : "");
    for (int i = 0; i < count; ++i)
      std::printf("%d %u %d\n", slot.tracks[t].frame[i], slot.tracks[t].stepMs[i],
                  slot.tracks[t].fadePercent[i]);
  }
  return 0;
}

MOROWA_KIT_COMMAND("anm", "make",
                   "IN.txt OUT.anm   frame-animation tracks from lines (# starts a comment):\n"
                   "      picture NAME        the .zok picture (no extension) whose frames are shown\n"
                   "      track N [loop]      tracks 0..99 (others end at once); loop: restart at the end\n"
                   "      FRAME MS [FADE]     one step of the track above: frame value 0 draws nothing,\n"
                   "                          f 1..99 picture frame f + 1, -1 ends the track; MS its\n"
                   "                          duration; FADE 0..100 the share (%) that fades the frame in",
                   Make);
MOROWA_KIT_COMMAND("anm", "info", "FILE.anm   through the game's reader, in the make command's lines", Info);

}  // namespace
