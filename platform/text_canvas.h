// Text drawn in software with the system's Japanese font onto a small ARGB canvas: the drawing of
// the message boxes and the form windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/font.h"

namespace platform {

struct Glyph {
  GlyphMetrics metrics{};
  std::vector<uint8_t> gray;  // rows padded to 4 bytes, values 0..64
  int advance = 0;
};

// One CP932 character of s at i (1 or 2 bytes) and its code for the font.
int NextCharacter(const std::string& s, size_t i, uint16_t* code);
// A glyph; a character the font lacks advances one cell (two for a double-byte code).
Glyph RenderGlyph(Font* font, uint16_t code, int cellWidth);
// The text broken into lines no wider than maxWidth (and at line feeds), each line as its glyphs.
std::vector<std::vector<Glyph>> LayOut(Font* font, const std::string& cp932, int maxWidth, int cellWidth);
int LineWidth(const std::vector<Glyph>& line);

struct Canvas {
  int width, height;
  std::vector<uint32_t> pixels;  // ARGB
  void Fill(int x, int y, int w, int h, uint32_t colour);
  void DrawGlyph(const Glyph& g, int penX, int baseline, uint32_t ink);
  void DrawLine(const std::vector<Glyph>& line, int x, int baseline, uint32_t ink);
};

}  // namespace platform
