// morowa-kit mat: the effect animations' ".mat" timing tables from a text description, read back
// through the game's reader.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scene/effect_animations.h"
#include "tools/kit.h"

namespace {

// The range is tested in 64 bits before the cast, so with bounds that fit int32_t nothing is cut
// off: 2147483648 fails against INT32_MAX instead of wrapping to a negative number. A word with
// trailing characters such as "12x" fails because end does not reach the closing zero.
bool ParseInt(const std::string& word, long long low, long long high, int32_t* out) {
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  if (word.empty() || *end != 0 || v < low || v > high) return false;
  *out = int32_t(v);
  return true;
}

// Builds the table in memory line by line and opens the output only after the whole text has been
// parsed and the result accepted, so a mistake in the text leaves an existing OUT.mat as it was.
int Encode(const std::vector<std::string>& args) {
  if (args.size() != 2) return kit::Fail("usage: mat encode OUT.mat IN.txt");
  std::ifstream in(args[1]);
  if (!in) return kit::Fail("cannot read %s", args[1].c_str());
  // Zeroed, so a setting the text does not mention stays 0 and the steps are counted from 0. A
  // setting given twice keeps the later value, while step lines add up.
  EffectTable table{};
  int lineNo = 0;
  std::string line;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so that the number in a message is the
    // one an editor shows.
    ++lineNo;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    // Stays false for an unknown keyword or a wrong number of words too, so these end in the same
    // message as a bad value.
    bool ok = false;
    if (w[0] == "loops" && w.size() == 2) {
      ok = ParseInt(w[1], INT32_MIN, INT32_MAX, &table.loops);
    } else if (w[0] == "blend" && w.size() == 2) {
      ok = ParseInt(w[1], INT32_MIN, INT32_MAX, &table.blendMode);
    } else if (w[0] == "fadein" && w.size() == 2) {
      ok = ParseInt(w[1], 0, 1, &table.fadeIn);
    } else if (w[0] == "end" && w.size() == 2) {
      ok = ParseInt(w[1], INT32_MIN, INT32_MAX, &table.endMode);
    } else if (w[0] == "step" && w.size() == 3) {
      // Tested before the count goes up, because the old count is the index written to: with 100
      // steps the last one used is 99.
      if (table.stepCount >= kEffectMaxSteps) return kit::Fail("line %d: more than 100 steps", lineNo);
      const int i = table.stepCount++;
      // The count has already gone up when the values are parsed. A bad value does not leave a
      // half-filled step behind, as the command then ends without writing.
      ok = ParseInt(w[1], 0, kEffectMaxFrames - 1, &table.frame[i]) &&
           ParseInt(w[2], 0, INT32_MAX, &table.ms[i]);
    }
    if (!ok)
      return kit::Fail("line %d: loops N, blend N, fadein 0|1, end N or step FRAME MS (frame 0..29)", lineNo);
  }
  std::vector<uint8_t> file(kMatFileSize);
  WriteEffectTable(table, file.data());
  // The finished bytes go through the game's reader before they reach the disk. A text without
  // step lines parses without complaint and is meant to be caught here, hence the message.
  EffectTable check;
  if (!ReadEffectTable(file.data(), file.size(), &check)) return kit::Fail("%s: no step", args[1].c_str());
  if (!kit::WriteWholeFile(args[0], file.data(), file.size()))
    return kit::Fail("cannot write %s", args[0].c_str());
  return 0;
}

int Decode(const std::vector<std::string>& args) {
  if (args.size() != 1) return kit::Fail("usage: mat decode FILE.mat");
  std::vector<unsigned char> file;
  if (!kit::ReadWholeFile(args[0], file)) return kit::Fail("cannot read %s", args[0].c_str());
  EffectTable t;
  if (!ReadEffectTable(file.data(), file.size(), &t))
    return kit::Fail("%s: not a .mat table", args[0].c_str());
  // Uses the keywords Encode parses, one setting to a line, so the output can be edited and
  // encoded again as long as the values lie in Encode's ranges.
  std::printf("loops %d\nblend %d\nfadein %d\nend %d\n", t.loops, t.blendMode, t.fadeIn, t.endMode);
  for (int i = 0; i < t.stepCount; ++i) std::printf("step %d %d\n", t.frame[i], t.ms[i]);
  return 0;
}

MOROWA_KIT_COMMAND(
    "mat", "encode",
    "OUT.mat IN.txt   an effect timing table (820 bytes) from lines (# starts a comment):\n"
    "      loops N         passes: 0 or 1 once, N > 1 N times, negative forever\n"
    "      blend N         blend flags of the pictures; 2 draws them through their .msk masks\n"
    "      fadein 0|1      1: the first step fades in\n"
    "      end N           1: the last step fades out; 2: it stays; else the effect ends\n"
    "      step FRAME MS   one step (up to 100): picture FRAME (from 0) for MS milliseconds",
    Encode);
MOROWA_KIT_COMMAND("mat", "decode", "FILE.mat   through the game's reader, in the encode command's lines",
                   Decode);

}  // namespace
