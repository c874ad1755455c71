// morowa-kit fil: ".fil" one-bit masks to and from PNG.
#include <png.h>

#include <cstdlib>
#include <vector>

#include "platform/text.h"
#include "resources/png_file.h"
#include "resources/zok.h"
#include "resources/zok_writer.h"
#include "tools/kit.h"

namespace {

// Converts between PNG pictures and one-bit masks stored row by row, with the leftmost pixel of
// each byte in its highest bit. Encode sets a bit for each pixel that is not black and hands the
// rows to BuildFilFile; Decode gets the rows from LoadLzssFile and expands each bit to a grey
// value. Both work out the row length and bit position in the same way, so these must change
// together.
int Encode(const std::vector<std::string>& args) {
  if (args.size() != 2) return kit::Fail("usage: fil encode OUT.fil IN.png");
  const std::string& out = args[0];
  const std::string& in = args[1];
  std::vector<unsigned char> png;
  if (!kit::ReadWholeFile(in, png)) return kit::Fail("cannot read %s", in.c_str());
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  std::string error;
  if (!DecodePngFile(png.data(), png.size(), PNG_FORMAT_RGB, rgb, &width, &height, &error))
    return kit::Fail("%s: %s", in.c_str(), error.c_str());
  // Rows are padded to whole bytes: a width of 10 gives (10 + 7) / 8 = 2 bytes, whose last six
  // bits stay 0.
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> rows(stride * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // The channels are joined with OR, so a value of 1 in one of them is enough. Pixel x = 10
      // goes to byte 1 with mask 0x80 >> 2 = 0x20.
      if (p[0] | p[1] | p[2]) rows[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  std::vector<uint8_t> file;
  if (!BuildFilFile(static_cast<uint32_t>(width), static_cast<uint32_t>(height), rows, file))
    return kit::Fail("cannot pack %s", in.c_str());
  if (!kit::WriteWholeFile(out, file.data(), file.size())) return kit::Fail("cannot write %s", out.c_str());
  return 0;
}

int Decode(const std::vector<std::string>& args) {
  if (args.size() != 2) return kit::Fail("usage: fil decode IN.fil OUT.png");
  void* block = nullptr;
  uint8_t* rows = nullptr;
  int width = 0, height = 0;
  if (!LoadLzssFile(platform::Utf8ToCp932(args[0]).c_str(), nullptr, &block, &rows, &width, &height))
    return kit::Fail("%s: not a readable .fil mask", args[0].c_str());
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      grey[static_cast<size_t>(y) * width + x] = (rows[y * stride + x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
  // The mask block is released only after the last bit has been read through rows, which has no
  // free of its own.
  std::free(block);
  std::vector<uint8_t> png;
  if (!EncodePngFile(grey.data(), width, height, PNG_FORMAT_GRAY, png) ||
      !kit::WriteWholeFile(args[1], png.data(), png.size()))
    return kit::Fail("cannot write %s", args[1].c_str());
  return 0;
}

MOROWA_KIT_COMMAND("fil", "encode", "OUT.fil IN.png   one-bit mask: every pixel that is not black is covered",
                   Encode);
MOROWA_KIT_COMMAND("fil", "decode", "IN.fil OUT.png   through the game's loader; covered pixels white",
                   Decode);

}  // namespace
