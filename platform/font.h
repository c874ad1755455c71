// Fonts in place of GDI's: faces found by their CP932 name through fontconfig (Japanese first),
// glyphs rendered by FreeType as GDI renders them: 8-bit gray bitmaps of 65 levels (0..64) with rows
// padded to 4 bytes, or 1-bit coverage for text drawn directly; the metrics GDI would report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// TEXTMETRIC's fields that the game reads (pixels).
struct TextMetrics {
  int32_t height;  // ascent + descent: the cell height asked for
  int32_t ascent;
  int32_t descent;
  int32_t internalLeading;
  int32_t externalLeading;
  int32_t aveCharWidth;
  int32_t maxCharWidth;
};

// GLYPHMETRICS: the black box, its top-left relative to the pen on the baseline (y up), the advance.
struct GlyphMetrics {
  uint32_t blackBoxX;
  uint32_t blackBoxY;
  int32_t originX;
  int32_t originY;
  int16_t cellIncX;
  int16_t cellIncY;
};

struct Font;

// A face by name (CP932) at a cell of cellWidth x cellHeight: the height is the font's ascent plus
// descent, the width the advance of a half-width character. antialias selects gray rendering from
// outlines; without it glyphs are 1-bit and embedded bitmaps are used where the face has them.
// Null when the name converts to no face or the cell is empty.
Font* CreateFont(const char* faceName, int cellWidth, int cellHeight, bool antialias);
void DestroyFont(Font* font);

bool GetTextMetrics(Font* font, TextMetrics* out);

// GetGlyphOutline with GGO_GRAY8_BITMAP for the character code (CP932: a double-byte code has its
// lead byte high): returns the bytes the bitmap needs (rows of blackBoxX values 0..64, each row
// padded to 4 bytes; 0 for an empty glyph such as a space), fills metrics, and writes the bitmap
// when buffer is not null and size suffices. -1 when the code has no glyph or the font cannot draw.
long GetGlyphGray8(Font* font, uint16_t code, GlyphMetrics* metrics, uint8_t* buffer, size_t size);

// The same character as 1-bit coverage (one byte 0 or 1 per pixel, rows of blackBoxX bytes, no
// padding), for text drawn straight onto a surface. False when the code has no glyph.
bool GetGlyphMono(Font* font, uint16_t code, GlyphMetrics* metrics, std::vector<uint8_t>* bits);

struct FontFamily {
  std::string name;   // CP932
  std::string style;  // CP932
  bool fixedPitch;    // monospaced or dual-width (full- and half-width cells)
  bool trueType;      // scalable outlines
};

// The families that cover Japanese, one entry each, in a stable order.
std::vector<FontFamily> ListFontFamilies();
// Starts reading that list (and setting up the font system) on a helper thread; the next
// ListFontFamilies takes what it read.
void WarmFontFamilies();

// The file fontconfig picks for a face name (for tests and diagnostics); empty when none.
std::string MatchFontFile(const char* faceName);

}  // namespace platform
