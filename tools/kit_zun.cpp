// zun wrap / zun unwrap: script bodies to ".zun" files and back.
#include <cstdlib>

#include "script/assembler.h"
#include "tools/kit.h"

namespace {

// Base 0 lets the prefix choose the radix: "0x10" is 16, "010" is 8 and "10" is ten.
bool ParseWord(const std::string& text, uint32_t* out) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // No errno test is needed: on overflow strtoull returns its maximum, which is above 32 bits and
  // so refused here.
  if (text.empty() || *end || v > 0xffffffffull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// The trailer words come as a pair or not at all; without them both are 0. They are parsed before
// any file is opened.
int Wrap(const std::vector<std::string>& args) {
  if (args.size() != 2 && args.size() != 4)
    return kit::Fail("usage: zun wrap BODY OUT.zun [TRAILER0 TRAILER1]");
  uint32_t trailer[2] = {0, 0};
  if (args.size() == 4 && (!ParseWord(args[2], &trailer[0]) || !ParseWord(args[3], &trailer[1])))
    return kit::Fail("trailer words must be numbers of 32 bits");
  std::vector<unsigned char> body;
  if (!kit::ReadWholeFile(args[0], body)) return kit::Fail("cannot read %s", args[0].c_str());
  std::vector<uint8_t> file = WrapScriptBody(body.data(), body.size(), trailer[0], trailer[1]);
  if (!kit::WriteWholeFile(args[1], file.data(), file.size()))
    return kit::Fail("cannot write %s", args[1].c_str());
  return 0;
}

// Writes the body alone. The trailer words are not printed, so a later wrap needs them given again
// if they were not 0.
int Unwrap(const std::vector<std::string>& args) {
  if (args.size() != 2) return kit::Fail("usage: zun unwrap IN.zun BODY");
  std::vector<unsigned char> file;
  if (!kit::ReadWholeFile(args[0], file)) return kit::Fail("cannot read %s", args[0].c_str());
  std::vector<uint8_t> body;
  uint32_t trailer[2];
  // Fails before the output is touched, so a file that is too short leaves BODY as it was.
  if (!UnwrapScriptFile(file.data(), file.size(), body, trailer))
    return kit::Fail("%s is shorter than a script's 8-byte trailer", args[0].c_str());
  if (!kit::WriteWholeFile(args[1], body.data(), body.size()))
    return kit::Fail("cannot write %s", args[1].c_str());
  return 0;
}

}  // namespace

MOROWA_KIT_COMMAND("zun", "wrap", "BODY OUT.zun [TRAILER0 TRAILER1]", Wrap);
MOROWA_KIT_COMMAND("zun", "unwrap", "IN.zun BODY", Unwrap);
