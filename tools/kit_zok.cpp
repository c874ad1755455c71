// morowa-kit zok: image containers (".zok" "ZOKF", ".zel" "ZELF") to and from PNG.
#include <png.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "resources/png_file.h"
#include "resources/zok.h"
#include "resources/zok_writer.h"
#include "shell/config.h"
#include "tools/kit.h"

namespace {

// Accepts a whole decimal int only: "12" passes, while "", "12x" and "-" return false because
// strtol stops before the end or has nothing to read. On false, out keeps its old value.
bool ParseInt(const std::string& text, int* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // errno catches values too big for long; the INT_MIN and INT_MAX tests matter where long is
  // wider than int, as 3000000000 then parses without an error.
  if (*end || errno || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

// Any kind other than the two named cases is shown as rgb24, so a new ZokKind needs its own case
// here.
const char* KindName(const ZokReader& r) {
  switch (r.kind) {
    case ZokKind::FourPlane:
      return "ZELF four-plane";
    case ZokKind::Indexed8:
      return "ZOKF indexed8";
    default:
      return "ZOKF rgb24";
  }
}

// Prints the frame records as the reader holds them, without decoding any pixels. A null archive
// name means the path is opened as a plain file.
int Info(const std::vector<std::string>& args) {
  if (args.size() != 1) return kit::Fail("usage: zok info FILE");
  ZokReader reader;
  OpenZokReader(nullptr, &reader, platform::Utf8ToCp932(args[0]).c_str());
  // The reader is closed after a failed open as well as after a good one. Only -1 is told apart as
  // an open failure; every other non-zero error is put down to the content.
  if (reader.error != 0) {
    CloseZokReader(&reader);
    return kit::Fail("%s: %s", args[0].c_str(),
                     reader.error == -1 ? "cannot open" : "not an image container");
  }
  std::printf("kind %s\nframes %u\nbits %u\n", KindName(reader), reader.frameCount, reader.bitsPerPixel);
  // Frames print from 1, so a number shown here can be given to decode as FRAME.
  for (unsigned i = 0; i < reader.frameCount; ++i) {
    const ZokFrameInfo& f = reader.frames[i];
    std::printf("frame %u: %dx%d at %d,%d reserved %d packed %d\n", i + 1, f.width, f.height, f.x, f.y,
                f.reserved, f.packedSize);
  }
  CloseZokReader(&reader);
  return 0;
}

// The PNG is encoded in memory first, so a failed encode never touches path. Both failures give
// the same message.
int WritePng(const std::string& path, const void* pixels, int width, int height, uint32_t format) {
  std::vector<uint8_t> png;
  if (!EncodePngFile(pixels, width, height, format, png) ||
      !kit::WriteWholeFile(path, png.data(), png.size()))
    return kit::Fail("cannot write %s", path.c_str());
  return 0;
}

// Decodes through the game's loaders: colour frames (palettes applied) with LoadZokRgbFrame, raw
// 8-bit bytes with LoadZokIndexedFrame (--mask), four-plane frames through the reader object.
int Decode(const std::vector<std::string>& args) {
  const char* usage = "usage: zok decode FILE FRAME OUT.png [--filter N] [--mask] [--archive ARC]";
  std::vector<std::string> positional;
  int filter = 0;
  bool mask = false;
  std::string archivePath;
  // An option that takes a value but stands last fails its size test and falls through to the "--"
  // branch, which prints the usage.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--filter" && i + 1 < args.size()) {
      // The increment has already run when the message is built, so args[i] there is the bad
      // value, not "--filter".
      if (!ParseInt(args[++i], &filter)) return kit::Fail("bad filter %s", args[i].c_str());
    } else if (args[i] == "--mask") {
      mask = true;
    } else if (args[i] == "--archive" && i + 1 < args.size()) {
      archivePath = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      return kit::Fail("%s", usage);
    } else {
      positional.push_back(args[i]);
    }
  }
  int frameNo = 0;
  if (positional.size() != 3) return kit::Fail("%s", usage);
  // FRAME counts from 1. The loaders further down take frameNo as it is, but the reader calls
  // count from 0 and get frameNo - 1.
  if (!ParseInt(positional[1], &frameNo) || frameNo < 1)
    return kit::Fail("bad frame %s", positional[1].c_str());
  // Must be resolved before the directory change below. With --archive data/a.arc, a relative
  // out.png would otherwise land in data.
  const std::string out = std::filesystem::absolute(positional[2]).string();
  const std::string name = platform::Utf8ToCp932(positional[0]);

  // With an archive, the game's own lookup: the archive's folder is the game folder and the current
  // directory (where a PNG twin is looked for).
  std::string archive;
  if (!archivePath.empty()) {
    std::filesystem::path p(archivePath);
    // A bare archive name has no parent path, and "." keeps the current directory.
    std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    if (!platform::ChangeDirectory(platform::Utf8ToCp932(folder)))
      return kit::Fail("cannot open %s", folder.c_str());
    std::snprintf(g_gameFolder, sizeof g_gameFolder, ".");
    // The process is now inside the archive's folder, so only the file name is kept: data/a.arc
    // becomes a.arc.
    archive = platform::Utf8ToCp932(p.filename().string());
  }
  const char* archiveName = archive.empty() ? nullptr : archive.c_str();

  ZokReader reader;
  OpenZokReader(archiveName, &reader, name.c_str());
  const int error = reader.error;
  const ZokKind kind = reader.kind;
  // A failed open is not reported here: zel stays false and the loaders below try the name
  // themselves.
  const bool zel = error == 0 && kind == ZokKind::FourPlane;
  if (zel) {
    ZokSize size{};
    // Each branch sets result instead of returning, so the reader is closed once on the way out.
    int result = 1;
    if (!GetZokReaderFrameSize(frameNo - 1, &size, nullptr, &reader)) {
      result = kit::Fail("%s has no frame %d", positional[0].c_str(), frameNo);
    } else {
      std::vector<uint32_t> argb(static_cast<size_t>(size.width) * size.height);
      const ZokChannelMasks masks{0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
      // A pitch of width * 4 leaves no padding between rows, so argb can be walked as one run of
      // pixels.
      if (!DecodeZokFrameToSurface(&masks, frameNo - 1, &reader, argb.data(), size.width * 4, nullptr, 32)) {
        result = kit::Fail("%s: frame %d does not decode", positional[0].c_str(), frameNo);
      } else {
        std::vector<uint8_t> rgba;
        rgba.reserve(argb.size() * 4);
        // Turns each word into the R, G, B, A byte order PNG_FORMAT_RGBA expects: 0x80FF4020
        // becomes FF 40 20 80.
        for (uint32_t v : argb)
          rgba.insert(rgba.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24)});
        result = WritePng(out, rgba.data(), size.width, size.height, PNG_FORMAT_RGBA);
      }
    }
    CloseZokReader(&reader);
    return result;
  }
  CloseZokReader(&reader);

  ZokFrameInfo info{};
  // The loaders hand back two pointers: block is the one to free, pixels the one to read. Reading
  // has to finish before the free.
  void* block = nullptr;
  uint8_t* pixels = nullptr;
  if (mask) {
    if (!LoadZokIndexedFrame(name.c_str(), archiveName, &info, &block, &pixels, frameNo, filter))
      return kit::Fail("%s: no 8-bit frame %d", positional[0].c_str(), frameNo);
    int result = WritePng(out, pixels, info.width, info.height, PNG_FORMAT_GRAY);
    std::free(block);
    return result;
  }
  if (!LoadZokRgbFrame(&info, name.c_str(), archiveName, &block, &pixels, frameNo, filter))
    return kit::Fail("%s: frame %d does not decode", positional[0].c_str(), frameNo);
  const size_t plane = static_cast<size_t>(info.width) * info.height;
  std::vector<uint8_t> rgb(plane * 3);
  // The loader's planes come in the order blue, green, red. For a 2x1 picture plane is 2, so the
  // second pixel takes red from pixels[5], green from pixels[3] and blue from pixels[1].
  for (size_t i = 0; i < plane; ++i) {
    rgb[3 * i] = pixels[2 * plane + i];
    rgb[3 * i + 1] = pixels[plane + i];
    rgb[3 * i + 2] = pixels[i];
  }
  std::free(block);
  return WritePng(out, rgb.data(), info.width, info.height, PNG_FORMAT_RGB);
}

// Arguments are handled strictly from left to right: the first one that is not an option is OUT,
// each later one becomes a frame. Nothing is written until every picture has been read and the
// container built.
int Encode(const std::vector<std::string>& args) {
  const char* usage = "usage: zok encode OUT [--mask|--zel] [--x N] [--y N] [--reserved N] IN.png...";
  enum { kColour, kMask, kZel } mode = kColour;
  std::string outPath;
  int x = 0, y = 0, reserved = 0;
  std::vector<ZokFrameImage> frames;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Picks the variable a number option sets; null means the argument is something else.
    int* target = a == "--x" ? &x : a == "--y" ? &y : a == "--reserved" ? &reserved : nullptr;
    if (target) {
      // The next argument is taken as the value whatever it starts with, so "--x -5" works and
      // "--x --mask" fails as a bad value.
      if (i + 1 >= args.size() || !ParseInt(args[i + 1], target))
        return kit::Fail("bad value for %s", a.c_str());
      ++i;
      continue;
    }
    if (a == "--mask" || a == "--zel") {
      // The magic and bit depth are chosen once for the whole file, so all frames must share one
      // mode.
      if (!frames.empty()) return kit::Fail("%s must come before the pictures", a.c_str());
      mode = a == "--mask" ? kMask : kZel;
      continue;
    }
    if (a.rfind("--", 0) == 0) return kit::Fail("%s", usage);
    if (outPath.empty()) {
      outPath = a;
      continue;
    }
    std::vector<unsigned char> png;
    if (!kit::ReadWholeFile(a, png)) return kit::Fail("cannot read %s", a.c_str());
    // Fixes the bytes per pixel the loops below step by: 1 for mask, 4 for zel, 3 for colour.
    const uint32_t format = mode == kMask ? PNG_FORMAT_GRAY : mode == kZel ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    std::string error;
    if (!DecodePngFile(png.data(), png.size(), format, pixels, &width, &height, &error))
      return kit::Fail("%s: %s", a.c_str(), error.c_str());
    ZokFrameImage f;
    f.width = width;
    f.height = height;
    // The frame copies the current settings, which stay in force until changed: "--x 5 a.png b.png
    // --x 0 c.png" gives 5, 5 and 0.
    f.x = x;
    f.y = y;
    f.reserved = reserved;
    const size_t plane = static_cast<size_t>(width) * height;
    // Grey has one byte per pixel, which already is the single plane, so the buffer is moved
    // without reordering.
    if (mode == kMask) {
      f.planes = std::move(pixels);
    } else if (mode == kZel) {
      f.planes.resize(plane * 4);  // alpha, red, green, blue
      // Splits interleaved RGBA into planes. With plane 2, the second pixel's bytes 4 to 7 go to
      // planes[3], planes[5], planes[7] and, for alpha, planes[1]. This i hides the argument index
      // of the outer loop.
      for (size_t i = 0; i < plane; ++i) {
        f.planes[i] = pixels[4 * i + 3];
        f.planes[plane + i] = pixels[4 * i];
        f.planes[2 * plane + i] = pixels[4 * i + 1];
        f.planes[3 * plane + i] = pixels[4 * i + 2];
      }
    } else {
      f.planes.resize(plane * 3);  // blue, green, red
      // The reverse of the interleaving loop in Decode; the two must agree on plane order or red
      // and blue swap on a round trip.
      for (size_t i = 0; i < plane; ++i) {
        f.planes[i] = pixels[3 * i + 2];
        f.planes[plane + i] = pixels[3 * i + 1];
        f.planes[2 * plane + i] = pixels[3 * i];
      }
    }
    frames.push_back(std::move(f));
  }
  if (outPath.empty() || frames.empty()) return kit::Fail("%s", usage);
  std::vector<uint8_t> file;
  const uint32_t magic = mode == kZel ? kZelfMagic : kZokfMagic;
  // Mask and colour files share one magic, so the bit count is what sets them apart.
  const uint16_t bits = mode == kZel ? 32 : mode == kMask ? 8 : 24;
  if (!BuildZokFile(magic, bits, frames, file)) return kit::Fail("cannot build %s", outPath.c_str());
  if (!kit::WriteWholeFile(outPath, file.data(), file.size()))
    return kit::Fail("cannot write %s", outPath.c_str());
  return 0;
}

MOROWA_KIT_COMMAND("zok", "info", "FILE   kind, frame count, bits per pixel and every frame record", Info);
// The filter range is stated only in this text; Decode passes 0 to the loader when the option is
// absent.
MOROWA_KIT_COMMAND(
    "zok", "decode",
    "FILE FRAME OUT.png [--filter N] [--mask] [--archive ARC]\n"
    "      frame FRAME (from 1) through the game's loaders; --filter: colour filter 1..20 (with\n"
    "      --mask: dim effect); --mask: an 8-bit frame's raw bytes as grey; --archive: FILE is a\n"
    "      member of ARC, frame 1 of a picture then comes from its PNG twin when ARC holds one",
    Decode);
// The argument list repeats the usage string in Encode, so a change to the options touches both.
MOROWA_KIT_COMMAND(
    "zok", "encode",
    "OUT [--mask|--zel] [--x N] [--y N] [--reserved N] IN.png...\n"
    "      one frame per PNG: 24-bit colour (blue, green, red planes); --mask: 8-bit frames of the\n"
    "      grey values with a grey palette (masks, hit maps); --zel: a \"ZELF\" file of alpha,\n"
    "      red, green, blue planes. --x/--y (placement offset) and --reserved (non-zero: pure\n"
    "      green is transparent in an overlay frame) apply to the pictures after them",
    Encode);

}  // namespace
