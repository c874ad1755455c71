/*
 * Lays out CP932 text as lines of rendered glyphs and draws them on a canvas of 32-bit pixels.
 * LayOut takes the string apart character by character, renders each one and breaks lines by the
 * summed advances. DrawLine moves a pen by those same advances and blends each glyph's coverage
 * over what is there.
 */
#include "platform/text_canvas.h"

#include <algorithm>

#include "platform/text.h"

namespace platform {

// One CP932 character from p (1 or 2 bytes) and its code for the font.
int NextCharacter(const std::string& s, size_t i, uint16_t* code) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // A lead byte that ends the string has no partner and passes as a one-byte code, so nothing is
  // read past the end.
  if (IsLeadByte(c) && i + 1 < s.size()) {
    *code = static_cast<uint16_t>((c << 8) | static_cast<unsigned char>(s[i + 1]));
    return 2;
  }
  *code = c;
  return 1;
}

Glyph RenderGlyph(Font* font, uint16_t code, int cellWidth) {
  Glyph g;
  // The first call asks for the size alone; the second fills a buffer of that size.
  long size = GetGlyphGray8(font, code, &g.metrics, nullptr, 0);
  if (size < 0) {
    // A glyph that failed to render still takes up room: with cellWidth 8, code 0x8341 advances 16
    // and 0x41 advances 8.
    g.advance = code > 0xFF ? 2 * cellWidth : cellWidth;
    return g;
  }
  g.gray.resize(static_cast<size_t>(size));
  if (size > 0) GetGlyphGray8(font, code, &g.metrics, g.gray.data(), g.gray.size());
  g.advance = g.metrics.cellIncX;
  return g;
}

std::vector<std::vector<Glyph>> LayOut(Font* font, const std::string& cp932, int maxWidth, int cellWidth) {
  std::vector<std::vector<Glyph>> lines(1);
  int width = 0;
  for (size_t i = 0; i < cp932.size();) {
    uint16_t code;
    int n = NextCharacter(cp932, i, &code);
    i += n;
    if (code == '\r') continue;
    if (code == '\n') {
      lines.emplace_back();
      width = 0;
      continue;
    }
    Glyph g = RenderGlyph(font, code, cellWidth);
    // A glyph wider than maxWidth still goes on an empty line, so no blank line is put before it.
    if (width + g.advance > maxWidth && !lines.back().empty()) {
      lines.emplace_back();
      width = 0;
    }
    width += g.advance;
    lines.back().push_back(std::move(g));
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

int LineWidth(const std::vector<Glyph>& line) {
  int w = 0;
  for (const Glyph& g : line) w += g.advance;
  return w;
}

void Canvas::Fill(int x, int y, int w, int h, uint32_t colour) {
  for (int yy = std::max(0, y); yy < std::min(height, y + h); yy++)
    for (int xx = std::max(0, x); xx < std::min(width, x + w); xx++) pixels[yy * width + xx] = colour;
}
void Canvas::DrawGlyph(const Glyph& g, int penX, int baseline, uint32_t ink) {
  // Glyph rows are padded to a multiple of 4 bytes: a blackBoxX of 5 gives a pitch of 8.
  int pitch = (static_cast<int>(g.metrics.blackBoxX) + 3) & ~3;
  for (int row = 0; row < static_cast<int>(g.metrics.blackBoxY); row++) {
    int y = baseline - g.metrics.originY + row;
    if (y < 0 || y >= height) continue;
    for (int col = 0; col < static_cast<int>(g.metrics.blackBoxX); col++) {
      size_t at = static_cast<size_t>(row) * pitch + col;
      if (at >= g.gray.size()) continue;
      int x = penX + g.metrics.originX + col;
      if (x < 0 || x >= width) continue;
      unsigned a = g.gray[at];  // 0..64
      uint32_t& p = pixels[y * width + x];
      auto mix = [a](uint32_t under, uint32_t over, int shift) {
        unsigned u = (under >> shift) & 0xFF, o = (over >> shift) & 0xFF;
        // Coverage 64 gives pure ink and 0 leaves the channel alone; 255 over 0 at 32 gives 127.
        return ((u * (64 - a) + o * a) / 64) << shift;
      };
      p = 0xFF000000u | mix(p, ink, 16) | mix(p, ink, 8) | mix(p, ink, 0);
    }
  }
}
void Canvas::DrawLine(const std::vector<Glyph>& line, int x, int baseline, uint32_t ink) {
  for (const Glyph& g : line) {
    DrawGlyph(g, x, baseline, ink);
    x += g.advance;
  }
}

}  // namespace platform
