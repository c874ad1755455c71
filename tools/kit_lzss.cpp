// morowa-kit lzss: the game's own LZSS encoder and decoder on whole files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "resources/lzss.h"
#include "tools/kit.h"

namespace {

int Pack(const std::vector<std::string>& args) {
  if (args.size() != 2) return kit::Fail("usage: lzss pack IN OUT");
  std::vector<unsigned char> in;
  if (!kit::ReadWholeFile(args[0], in)) return kit::Fail("cannot read %s", args[0].c_str());
  // The encoder takes a 32-bit length, so a longer input is turned down before the cast below
  // could cut its size modulo 2^32.
  if (in.size() > UINT32_MAX) return kit::Fail("%s is too large", args[0].c_str());
  FILE* out = std::fopen(args[1].c_str(), "wb");
  if (!out) return kit::Fail("cannot write %s", args[1].c_str());
  uint32_t written = PackLzssToFile(in.data(), out, static_cast<uint32_t>(in.size()));
  // fclose writes out what is still buffered, so its result counts as much as the encoder's. It
  // stands first in the test so that the file is closed even when the encoder returned 0.
  if (std::fclose(out) != 0 || written == 0) return kit::Fail("cannot write %s", args[1].c_str());
  return 0;
}

int Unpack(const std::vector<std::string>& args) {
  if (args.size() != 3) return kit::Fail("usage: lzss unpack IN OUT SIZE");
  errno = 0;
  char* end = nullptr;
  unsigned long long size = std::strtoull(args[2].c_str(), &end, 10);
  // strtoull accepts a minus sign and negates modulo 2^64, so -18446744073709551615 would come out
  // as 1; hence the look at the first character. errno catches overflow, and the limit keeps the
  // buffer below at 2 GiB or less.
  if (args[2].empty() || *end || errno || args[2][0] == '-' || size > (1ull << 31))
    return kit::Fail("bad size %s", args[2].c_str());
  std::vector<unsigned char> in;
  if (!kit::ReadWholeFile(args[0], in)) return kit::Fail("cannot read %s", args[0].c_str());
  std::vector<unsigned char> out(static_cast<size_t>(size));
  // SIZE is only the room offered: n, the count the decoder returns, decides how much is written.
  size_t n = DecodeLzss(in.data(), in.size(), out.data(), out.size());
  if (!kit::WriteWholeFile(args[1], out.data(), n)) return kit::Fail("cannot write %s", args[1].c_str());
  return 0;
}

MOROWA_KIT_COMMAND("lzss", "pack", "IN OUT   pack a file with the game's encoder", Pack);
MOROWA_KIT_COMMAND("lzss", "unpack", "IN OUT SIZE   unpack at most SIZE bytes (stops at the end pair)",
                   Unpack);

}  // namespace
