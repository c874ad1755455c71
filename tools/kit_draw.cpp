// morowa-kit draw: simple generated pictures (fills, gradients, rectangles, discs, noise) as PNG, the
// raw material of the demo game's pictures and masks (then packed with "zok encode").
#include <png.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/png_file.h"
#include "tools/kit.h"

namespace {

// Paints a picture in memory from a list of drawing steps and writes it as PNG. Draw keeps a
// canvas of four bytes per pixel and runs the steps in argument order, so later ones cover or
// alter earlier ones. A step runs only when its name, field count and values all fit; otherwise
// the command fails before anything is written. Colours travel as Rgba, with channels 0..255 in
// the order red, green, blue, alpha.
struct Rgba {
  int c[4];
};

bool ParseColour(const std::string& text, Rgba* out) {
  if (text.size() != 6 && text.size() != 8) return false;
  // Each character is checked because strtoul alone would also take a sign or a "0x" prefix.
  for (char ch : text)
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
  // Six digits get an opaque alpha appended, so both lengths decode with the same shifts: "102030"
  // becomes 0x102030FF, giving 16, 32, 48 and 255.
  if (text.size() == 6) v = (v << 8) | 0xFF;
  for (int k = 0; k < 4; ++k) out->c[k] = static_cast<int>((v >> (24 - 8 * k)) & 0xFF);
  return true;
}

// Splits "a,b,c" into its fields.
std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // Empty fields are kept: "1,,2" gives three fields and an empty text gives one, so the field
    // counts tested in Draw stay exact.
    out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

bool ParseInt(const std::string& text, int* out) {
  if (text.empty()) return false;
  // strtol sets errno on overflow but does not clear it on success, so an old value would make a
  // good number fail.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The limit of one million keeps sums such as X + W in Draw well within an int.
  if (*end || errno || v < -1000000 || v > 1000000) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ParseInts(const std::vector<std::string>& f, size_t count, int* out) {
  if (f.size() < count) return false;
  for (size_t i = 0; i < count; ++i)
    if (!ParseInt(f[i], &out[i])) return false;
  return true;
}

int Draw(const std::vector<std::string>& args) {
  const char* usage = "usage: draw OUT.png WIDTH HEIGHT [--alpha] OP...";
  if (args.size() < 3) return kit::Fail("%s", usage);
  int width = 0, height = 0;
  if (!ParseInt(args[1], &width) || !ParseInt(args[2], &height) || width < 1 || height < 1 || width > 8192 ||
      height > 8192)
    return kit::Fail("bad size %s x %s", args[1].c_str(), args[2].c_str());
  std::vector<uint8_t> canvas(static_cast<size_t>(width) * height * 4, 0);
  for (size_t i = 3; i < canvas.size(); i += 4) canvas[i] = 255;
  // Clips to the canvas, so shapes may lie partly outside it. Alpha is overwritten like the other
  // channels, without blending.
  auto put = [&](int x, int y, const Rgba& c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &canvas[(static_cast<size_t>(y) * width + x) * 4];
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(c.c[k]);
  };
  // span is the last coordinate, so the far edge gets exactly the second colour: from 0 to 255
  // over a width of 5, x = 1 gives 255 * 1 / 4 = 63 and x = 4 gives 255. A one-pixel side has span
  // 0 and takes the first colour, avoiding a division by zero.
  auto mix = [](const Rgba& a, const Rgba& b, int t, int span) {
    Rgba m;
    for (int k = 0; k < 4; ++k) m.c[k] = span > 0 ? a.c[k] + (b.c[k] - a.c[k]) * t / span : a.c[k];
    return m;
  };
  bool alpha = false;
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string& op = args[i];
    if (op == "--alpha") {
      alpha = true;
      continue;
    }
    size_t eq = op.find('=');
    std::string name = op.substr(0, eq);
    std::vector<std::string> f = Fields(eq == std::string::npos ? "" : op.substr(eq + 1));
    int n[4];
    Rgba a, b;
    if (name == "fill" && f.size() == 1 && ParseColour(f[0], &a)) {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) put(x, y, a);
    } else if ((name == "hgrad" || name == "vgrad") && f.size() == 2 && ParseColour(f[0], &a) &&
               ParseColour(f[1], &b)) {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          put(x, y, name == "hgrad" ? mix(a, b, x, width - 1) : mix(a, b, y, height - 1));
    } else if (name == "rect" && f.size() == 5 && ParseInts(f, 4, n) && ParseColour(f[4], &a)) {
      for (int y = n[1]; y < n[1] + n[3] && y < height; ++y)
        for (int x = n[0]; x < n[0] + n[2] && x < width; ++x) put(x, y, a);
    } else if (name == "circle" && f.size() == 4 && ParseInts(f, 3, n) && ParseColour(f[3], &a)) {
      for (int y = n[1] - n[2]; y <= n[1] + n[2]; ++y)
        for (int x = n[0] - n[2]; x <= n[0] + n[2]; ++x)
          if (int64_t{x - n[0]} * (x - n[0]) + int64_t{y - n[1]} * (y - n[1]) <= int64_t{n[2]} * n[2])
            put(x, y, a);
    } else if (name == "noise" && f.size() == 2 && ParseInts(f, 2, n) && n[1] >= 0 && n[1] <= 255) {
      uint32_t state = static_cast<uint32_t>(n[0]);
      for (size_t p = 0; p < canvas.size(); ++p) {
        // Alpha bytes are skipped without advancing the generator. The same seed, amount and
        // canvas therefore give the same picture.
        if (p % 4 == 3) continue;
        state = state * 214013u + 2531011u;
        // Maps the generator to -AMOUNT..AMOUNT: an amount of 10 takes the remainder by 21, 0..20,
        // and subtracts 10. Amount 0 divides by 1 and changes nothing.
        int d = static_cast<int>((state >> 16) % static_cast<uint32_t>(2 * n[1] + 1)) - n[1];
        int v = canvas[p] + d;
        canvas[p] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    } else {
      return kit::Fail("bad drawing step %s", op.c_str());
    }
  }
  std::vector<uint8_t> pixels;
  if (alpha) {
    pixels = std::move(canvas);
  } else {
    pixels.reserve(static_cast<size_t>(width) * height * 3);
    for (size_t p = 0; p < canvas.size(); p += 4)
      pixels.insert(pixels.end(), canvas.begin() + p, canvas.begin() + p + 3);
  }
  std::vector<uint8_t> png;
  if (!EncodePngFile(pixels.data(), width, height, alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB, png) ||
      !kit::WriteWholeFile(args[0], png.data(), png.size()))
    return kit::Fail("cannot write %s", args[0].c_str());
  return 0;
}

MOROWA_KIT_COMMAND(
    "draw", "",
    "OUT.png WIDTH HEIGHT [--alpha] OP...\n"
    "      a picture drawn in order on opaque black, written as RGB (--alpha: RGBA). OP:\n"
    "      fill=C  hgrad=C1,C2  vgrad=C1,C2  rect=X,Y,W,H,C  circle=CX,CY,R,C  noise=SEED,AMOUNT\n"
    "      with colours C as RRGGBB or RRGGBBAA (painted as they are, not blended)",
    Draw);

}  // namespace
