// Shift-JIS text on a grid of cells: anti-aliased glyphs filled with a colour gradient into a plane
// with their coverage in an 8-bit buffer (the alpha of a later BlendPlanes), or glyphs drawn
// straight onto the plane; six icon characters from built-in bitmaps; the glyph cache of the
// 12x24 message face and the list of fonts offered by the settings screen.
#pragma once

#include <cstdint>

#include "display/planes.h"
#include "platform/font.h"

using GameFont = platform::Font*;
using TextMetricsRecord = platform::TextMetrics;
using GlyphMetricsRecord = platform::GlyphMetrics;

// Colours 0x00BBGGRR for text drawn straight onto a plane; entry 7 is also its outline colour.
extern const uint32_t g_gdiTextColours[16];
// 1 until an anti-aliased font or a glyph outline fails once; then 0 for the rest of the run.
extern int g_fontAntialias;

constexpr int kFaceNameBytes = 1024;
constexpr int kLogicalFaceBytes = 32;  // a font's face field: 31 bytes and the NUL
constexpr PlaneId kGlyphEdgePlane = 2018;

// Draws text at (x, y), byte i at x + i * cellWidth. With coverage (the plane's width x height)
// and anti-aliasing the glyphs are gradient boxes in the plane and their coverage goes into the
// buffer; otherwise they are drawn directly. charColours, one colour index per byte, replaces
// colourIndex per character (coverage form). Returns the height drawn below y (at least
// cellHeight), or 0 when no font can be made.
int DrawGlyphString(PlaneId plane, int colourIndex, int x, int y, int cellWidth, int cellHeight,
                    const char* faceName, const char* text, uint8_t* coverage, const uint8_t* charColours);

// The game's font of a face at a cell: regular weight, fixed pitch, the face name cut to the 31
// bytes a logical font holds (on a character boundary). 1 and *out set, or 0.
int CreateGameFont(GameFont* out, int cellWidth, int cellHeight, int antialias, const char* faceName);
void DeleteGameFont(GameFont font);

// Glyph values g (0..64) go into the buffer as 4g, 64 as 255; 0 leaves the byte. The glyph's
// top-left is (x, y) of the buffer (which may lie partly outside it: what falls outside is cut).
// Bitmap rows are padded to 4 bytes.
void CopyGlyphCoverage(const uint8_t* bitmap, int width, int height, uint8_t* buffer, int x, int y,
                       int stride, int bufferHeight);
// Every glyph pixel with g > 0 raises its 3x3 neighbourhood to at least 4g (255 at most).
void DilateGlyphEdge(int stride, uint8_t* buffer, const uint8_t* bitmap, int x, int y, int bufferHeight,
                     int width, int height);

// The message face: the configured face when the custom font is on, else resource text 1.
const char* GetConfiguredFaceName();

// Built-in icon characters: 0x8194, 0x8168, 0x8197, 0x8190, 0x8196, 0x8159 at cells 12x24, 8x16,
// 14x28 and 16x32. The bitmap is (2 * cellWidth) x cellHeight, values 0..64; null otherwise.
const uint8_t* GetIconGlyph(uint16_t code, int cellWidth, int cellHeight);

// ---- Glyph cache (12x24 faces only).
struct GlyphCacheSlot {
  uint8_t* bitmap;  // gray rows padded to 4 bytes; null: not cached
  GlyphMetricsRecord metrics;
};

struct GlyphCacheFace {
  int hasMetrics;
  int cellWidth;   // always 12
  int cellHeight;  // always 24
  char faceName[kFaceNameBytes];
  TextMetricsRecord metrics;
  GlyphCacheSlot slots[65536];  // by character code
};

struct GlyphCacheNode {
  GlyphCacheNode* next;
  GlyphCacheFace* face;
};

struct GlyphCacheList {
  GlyphCacheNode* first;
};

extern GlyphCacheList* g_glyphCache;

void AddGlyphCacheFace(const char* faceName);
int IsGlyphCached(const char* faceName, int cellWidth, int cellHeight, uint16_t code);
uint8_t* GetCachedGlyph(GlyphMetricsRecord* metricsOut, const char* faceName, int cellWidth, int cellHeight,
                        uint16_t code, TextMetricsRecord* textMetricsOut);
// 1: the cache owns bitmap from now on (a slot already filled keeps its own and frees this one);
// 0: no such face, the caller keeps it.
int StoreCachedGlyph(const char* faceName, int cellWidth, int cellHeight, uint16_t code, uint8_t* bitmap,
                     const GlyphMetricsRecord* metrics, const TextMetricsRecord* textMetrics);
int GetCachedTextMetrics(const char* faceName, int cellWidth, int cellHeight, TextMetricsRecord* out);
void ClearGlyphCaches();
void DestroyGlyphCaches();

// ---- Font list.
struct FontListNode {
  FontListNode* prev;
  FontListNode* next;
  char name[kFaceNameBytes];
};

struct FontList {
  FontListNode* head;
  FontListNode* tail;
  FontListNode* current;
};

extern FontList g_fontList;

void BuildFontList();
void SelectNextFont();
void SelectPrevFont();
void FreeFontList();
void TruncateFaceName(char* name);
