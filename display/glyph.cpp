/*
 * Draws Shift-JIS text one character at a time onto a plane, and keeps the glyph cache and font
 * list that serve it. DrawGlyphString takes each glyph from the built-in icons, the cache or the
 * font, fills its box with a gradient and writes its shape into the caller's coverage buffer, or
 * else paints the character straight onto the plane. g_fontAntialias chooses between the two forms
 * for all calls, and a failure turns it off. The cache holds glyphs just for faces registered
 * beforehand with AddGlyphCacheFace, and owns the bitmaps it accepts. The font list feeds the
 * chosen face name back into g_gameConfig, where GetConfiguredFaceName reads it.
 */
#include "display/glyph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/sound/sound_system.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/image_ops.h"
#include "display/transition.h"
#include "scene/layer_motion.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/choice_window.h"

// Red sits in the low byte: entry 5, 0xA387FF, is red FF, green 87, blue A3.
const uint32_t g_gdiTextColours[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xA387FF,
                                       0xFF9A40, 0x00A7FF, 0xC8C8FF, 0xEB90EB, 0x080808, 0x40FFFF,
                                       0x887CF7, 0xA4FF00, 0x00C8FF, 0xFFFFFF};
int g_fontAntialias = 1;
GlyphCacheList* g_glyphCache;
FontList g_fontList;

namespace {

// Largest cell side, in pixels, that DrawGlyphString accepts; a larger one is refused before any
// font is made.
constexpr int kMaxCell = 2048;

// The gap between the two ranges, 0xA0 to 0xDF, holds the half-width katakana, which are single
// bytes.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Bytes of the character at text[i] of a string of len bytes.
int CharBytes(const unsigned char* text, size_t i, size_t len) {
  // A lead byte at the end of the string, or before a byte that cannot follow it, counts as one
  // character. A scan therefore moves on by at least one byte and does not step past len.
  return i + 1 < len && IsLead(text[i]) && IsTrail(text[i + 1]) ? 2 : 1;
}

// Swaps red and blue and drops the top byte: 0x112233 becomes 0x332211.
uint32_t RgbToBgr(uint32_t rgb) { return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); }

// A null name compares as the empty name, which is also what a face registered with a null name
// holds.
bool FaceMatches(const GlyphCacheFace* face, const char* name, int cellWidth, int cellHeight) {
  return face->cellWidth == cellWidth && face->cellHeight == cellHeight &&
         std::strncmp(face->faceName, name ? name : "", kFaceNameBytes) == 0;
}

GlyphCacheFace* FindCacheFace(const char* name, int cellWidth, int cellHeight) {
  if (!g_glyphCache) return nullptr;
  for (GlyphCacheNode* n = g_glyphCache->first; n; n = n->next)
    if (n->face && FaceMatches(n->face, name, cellWidth, cellHeight)) return n->face;
  return nullptr;
}

// Sets the pixels of a 1-bit glyph in one colour, clipped to the surface.
void PaintMonoGlyph(platform::Surface* surface, int left, int top, const std::vector<uint8_t>& bits, int w,
                    int h, uint32_t pixel) {
  void* pixels;
  int pitch;
  const int sw = platform::SurfaceWidth(surface), sh = platform::SurfaceHeight(surface);
  // Locks just the rows the glyph can touch, clamped to the surface. The pointer is still used as
  // the address of row 0, since lines are found below with the full y.
  if (platform::LockSurfaceRows(surface, std::max(top, 0), std::clamp(top + h, 0, sh), &pixels, &pitch) !=
      platform::SurfaceResult::Ok)
    return;
  const bool wide = platform::SurfaceFormatOf(surface).bitsPerPixel == 32;
  for (int row = 0; row < h; ++row) {
    const int y = top + row;
    if (y < 0 || y >= sh) continue;
    uint8_t* line = static_cast<uint8_t*>(pixels) + size_t(y) * pitch;
    for (int col = 0; col < w; ++col) {
      const int x = left + col;
      // Clipping is per pixel, so a glyph hanging over an edge keeps its visible part; a zero in
      // bits leaves the background as it is.
      if (x < 0 || x >= sw || !bits[size_t(row) * w + col]) continue;
      if (wide)
        reinterpret_cast<uint32_t*>(line)[x] = pixel;
      else
        reinterpret_cast<uint16_t*>(line)[x] = uint16_t(pixel);
    }
  }
  platform::UnlockSurface(surface);
}

// TextOut of one character in a colour: the cell's top-left at (x, y).
void TextOutChar(platform::Surface* surface, GameFont font, uint16_t code, int x, int y, uint32_t bgr) {
  platform::GlyphMetrics gm;
  platform::TextMetrics tm;
  std::vector<uint8_t> bits;
  if (!platform::GetGlyphMono(font, code, &gm, &bits) || !platform::GetTextMetrics(font, &tm)) return;
  if (!gm.blackBoxX || !gm.blackBoxY) return;
  // y + ascent is the baseline, and originY is the height of the glyph's top above it. With y 100,
  // ascent 20 and originY 18 the first row lands on 102.
  PaintMonoGlyph(surface, x + gm.originX, y + tm.ascent - gm.originY, bits, int(gm.blackBoxX),
                 int(gm.blackBoxY), ConvertFillColour(bgr));
}

}  // namespace

// *out is cleared before anything can fail, so after a 0 the caller holds null and not an old
// font.
int CreateGameFont(GameFont* out, int cellWidth, int cellHeight, int antialias, const char* faceName) {
  if (!out) return 0;
  *out = nullptr;
  // The face field of a logical font holds 31 bytes; a longer name is cut before a whole character.
  char face[kLogicalFaceBytes] = {};
  if (faceName) {
    const auto* p = reinterpret_cast<const unsigned char*>(faceName);
    const size_t len = strnlen(faceName, kFaceNameBytes);
    size_t i = 0;
    while (i < len) {
      size_t n = size_t(CharBytes(p, i, len));
      // Fifteen double-byte characters fill 30 bytes; a sixteenth would need 32, over the limit of
      // 31, so the name ends at 30 and no half character reaches the font lookup. The zeroed array
      // supplies the terminator.
      if (i + n > kLogicalFaceBytes - 1) break;
      i += n;
    }
    std::memcpy(face, faceName, i);
  }
  *out = platform::CreateFont(face, cellWidth, cellHeight, antialias != 0);
  return *out ? 1 : 0;
}

void DeleteGameFont(GameFont font) { platform::DestroyFont(font); }

// The custom name is returned as a pointer into g_gameConfig itself, so a later SelectNextFont or
// SelectPrevFont changes the text behind it.
const char* GetConfiguredFaceName() {
  if (g_gameConfig[ConfigIndex::UseCustomFont]) {
    // Forces a terminator into the last byte, so that a field filled to the end still reads as a
    // string.
    g_gameConfig.fontFace[sizeof g_gameConfig.fontFace - 1] = 0;
    return g_gameConfig.fontFace;
  }
  return GetErrorText(1);
}

void CopyGlyphCoverage(const uint8_t* bitmap, int width, int height, uint8_t* buffer, int x, int y,
                       int stride, int bufferHeight) {
  if (!bitmap || !buffer || width <= 0 || height <= 0 || stride <= 0) return;
  // Rounds the row length up to a multiple of 4: a glyph 13 wide has rows of 16 bytes.
  const int pitch = (width + 3) & ~3;
  for (int row = 0; row < height; ++row) {
    const int by = y + row;
    if (by < 0 || by >= bufferHeight) continue;
    const uint8_t* src = bitmap + size_t(row) * pitch;
    uint8_t* dst = buffer + size_t(by) * stride;
    for (int col = 0; col < width; ++col) {
      const int bx = x + col;
      if (bx < 0 || bx >= stride) continue;
      // 16 becomes 64 and 63 becomes 252; 64 would give 256, which does not fit a byte, hence the
      // separate 255. Skipping zeros keeps the empty corners of one glyph's box from erasing a
      // neighbour that overlaps it.
      if (uint8_t g = src[col]) dst[bx] = g >= 64 ? 255 : uint8_t(4 * g);
    }
  }
}

// Reads the glyph's own bitmap and not the buffer it writes, so the shape grows by exactly one
// pixel however the loops run.
void DilateGlyphEdge(int stride, uint8_t* buffer, const uint8_t* bitmap, int x, int y, int bufferHeight,
                     int width, int height) {
  if (!bitmap || !buffer || width <= 0 || height <= 0 || stride <= 0) return;
  const int pitch = (width + 3) & ~3;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const uint8_t g = bitmap[size_t(row) * pitch + col];
      if (!g) continue;
      const uint8_t v = g >= 64 ? 255 : uint8_t(4 * g);
      for (int dy = -1; dy <= 1; ++dy) {
        const int by = y + row + dy;
        if (by < 0 || by >= bufferHeight) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          const int bx = x + col + dx;
          if (bx < 0 || bx >= stride) continue;
          uint8_t& b = buffer[size_t(by) * stride + bx];
          // Keeps the larger value: a pixel of 10 offers 40 to its neighbours, which changes a 0
          // but leaves a 200 from the glyph's body alone.
          if (b < v) b = v;
        }
      }
    }
  }
}

// The font is made once for the whole string and must be deleted on every way out. Colour index k
// selects three entries of g_textColours in the coverage form: k and k + 16 for the gradient, k +
// 32 for the edge. The direct form uses g_gdiTextColours instead.
int DrawGlyphString(PlaneId plane, int c, int x, int y, int cw, int ch, const char* face, const char* text,
                    uint8_t* coverage, const uint8_t* charColours) {
  // An impossible cell makes no font; it must not count as a failed anti-aliased font.
  if (!text || cw < 0 || ch <= 0 || cw > kMaxCell || ch > kMaxCell) return 0;
  if (c < 0 || c > 15) c = 0;
  GameFont font = nullptr;
  if (coverage) {
    if (!CreateGameFont(&font, cw, ch, g_fontAntialias, face)) {
      // Clearing the flag here sends this call and later ones to the direct form, with a plain
      // font in place of the smoothed one.
      g_fontAntialias = 0;
      if (!CreateGameFont(&font, cw, ch, 0, face)) return 0;
    }
  } else if (!CreateGameFont(&font, cw, ch, 0, face)) {
    return 0;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const size_t len = std::strlen(text);
  // Empty text still reports one line of height, but only after the font could be made.
  if (len == 0) {
    DeleteGameFont(font);
    return ch;
  }
  // Must come after the font is made, because a failure there has just cleared g_fontAntialias.
  bool coverageForm = g_fontAntialias && coverage;
  const bool outline = g_gameConfig[ConfigIndex::TextOutline] != 0;
  // Cells of 10x20 and 4x8 get no edge in the coverage form.
  const bool outlineCell = !((cw == 10 && ch == 20) || (cw == 4 && ch == 8));
  int bottom = y + ch;

  for (size_t i = 0; i < len;) {
    const int n = CharBytes(bytes, i, len);
    const uint16_t code = n == 2 ? uint16_t(bytes[i] << 8 | bytes[i + 1]) : bytes[i];
    // Positions follow the byte index, so a double-byte character takes two cells: with cw 12, a
    // character starting at byte 3 stands at x + 36 and the next one at x + 60.
    const int cellX = x + int(i) * cw;
    int k = c;
    // An entry above 15 means no colour of its own, and the character keeps c.
    if (charColours && charColours[i] <= 15) k = charColours[i];
    const bool space = code == 0x20 || code == 0x8140;

    if (coverageForm && !space) {
      platform::Surface* surface = PlaneSurface(plane);
      if (!surface) {
        i += size_t(n);
        continue;
      }
      const int pw = platform::SurfaceWidth(surface), ph = platform::SurfaceHeight(surface);
      GlyphMetricsRecord gm = {};
      TextMetricsRecord tm = {};
      // Three sources are tried in turn: icon, cache, font. Only a bitmap from the font is put in
      // owned, as the other two belong to someone else and must not be freed here.
      const uint8_t* bitmap = GetIconGlyph(code, cw, ch);
      uint8_t* owned = nullptr;
      if (bitmap) {
        // Icons have no font metrics, so these values are chosen to make the box cover both cells:
        // the top works out as y + ch - 0 - ch, which is y.
        gm.blackBoxX = uint32_t(2 * cw);
        gm.blackBoxY = uint32_t(ch);
        gm.originX = 0;
        gm.originY = ch;
        tm.descent = 0;
      } else if ((bitmap = GetCachedGlyph(&gm, face, cw, ch, code, &tm)) != nullptr) {
      } else {
        platform::GetTextMetrics(font, &tm);
        // The first call has no buffer and asks for the byte count; the second, below, fetches the
        // pixels. A negative result means failure.
        long size = platform::GetGlyphGray8(font, code, &gm, nullptr, 0);
        if (size < 0) {
          // No outlines from this font: draw directly from here on, for the rest of the run.
          DeleteGameFont(font);
          g_fontAntialias = 0;
          if (!CreateGameFont(&font, cw, ch, 0, face)) return 0;
          coverageForm = false;
          // i has not moved, so the same character comes round again; with coverageForm now false
          // it cannot enter this branch a second time.
          continue;  // this character again, in the direct form
        }
        // At least one byte is requested because malloc(0) may return null, which would look like
        // running out of memory. A glyph without pixels thus also has a non-null bitmap, which is
        // what marks a cache slot as filled.
        owned = static_cast<uint8_t*>(std::malloc(size_t(std::max(size, 1L))));
        if (!owned) {
          DeleteGameFont(font);
          return 0;
        }
        if (size > 0 && platform::GetGlyphGray8(font, code, &gm, owned, size_t(size)) < 0) {
          std::free(owned);
          DeleteGameFont(font);
          return bottom - y;
        }
        bitmap = owned;
      }
      const int w = int(gm.blackBoxX), h = int(gm.blackBoxY);
      if (w > 0 && h > 0) {
        const int left = cellX + gm.originX;
        // The baseline lies descent rows above the cell's bottom. With y 100, ch 24, descent 4 and
        // originY 18 the top is 102.
        const int top = y + ch - tm.descent - gm.originY;
        // Rows outside the plane fail on their own; columns are clipped here so that a glyph at the
        // edge still shows its visible part.
        RECT box{std::max(left, 0), top, std::min(left + w, pw), top + h};
        // The whole box is filled, not the glyph's shape; the shape exists only in the coverage,
        // which has to be applied when the plane is blended later.
        if (box.left < box.right)
          FillVerticalGradient(&g_textColours[k], &box, plane, &g_textColours[k + 16]);
        // A glyph reaching below its cell raises the height that is returned, so the caller's area
        // covers it.
        bottom = std::max(bottom, top + h);
        if (outline && code != '_' && outlineCell) {
          // The edge plane is one pixel larger than the glyph on each side, hence the size w + 2
          // by h + 2 and the position left - 1, top - 1. The order matters: the blend must see the
          // coverage of the bare glyph, and only afterwards does DilateGlyphEdge widen it to take
          // in the edge. If the plane cannot be made, the coverage is still written and widened,
          // without the edge colour.
          if (CreatePlane(kGlyphEdgePlane, w + 2, h + 2)) {
            FillPlane(kGlyphEdgePlane, RgbToBgr(g_textColours[k + 32]));
            CopyGlyphCoverage(bitmap, w, h, coverage, left, top, pw, ph);
            BlendPlanes(plane, kGlyphEdgePlane, plane, POINT{left - 1, top - 1}, POINT{0, 0},
                        POINT{left - 1, top - 1}, SIZE{w + 2, h + 2}, 0, coverage, MaskAlpha,
                        size_t(pw) * size_t(ph));
            FreePlane(kGlyphEdgePlane);
          } else {
            CopyGlyphCoverage(bitmap, w, h, coverage, left, top, pw, ph);
          }
          DilateGlyphEdge(pw, coverage, bitmap, left, top, ph, w, h);
        } else {
          CopyGlyphCoverage(bitmap, w, h, coverage, left, top, pw, ph);
        }
      }
      // Comes after the last use of the bitmap, because the cache may free it at once when the
      // slot is already filled. A 0 means that the face is not registered, and the bitmap is freed
      // here.
      if (owned && !StoreCachedGlyph(face, cw, ch, code, owned, &gm, &tm)) std::free(owned);
      i += size_t(n);
      continue;
    }

    // Spaces in the coverage form also arrive here and draw nothing; they only move i on.
    if (!coverageForm && !(space && coverage)) {
      if (const uint8_t* icon = GetIconGlyph(code, cw, ch)) {
        const int iw = 2 * cw;
        if (outline) {
          const int offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 2}};
          for (const auto& o : offsets) DrawCoverageMask(plane, 7, cellX + o[0], y + o[1], iw, ch, iw, icon);
        }
        DrawCoverageMask(plane, c, cellX, y, iw, ch, iw, icon);
      } else if (platform::Surface* surface = PlaneSurface(plane)) {
        if (outline && coverage) {
          const int offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
          for (const auto& o : offsets)
            TextOutChar(surface, font, code, cellX + o[0], y + o[1], g_gdiTextColours[7]);
        }
        // Drawn after the four shifted copies in the outline colour, so the character covers their
        // middle and just the rim stays visible.
        TextOutChar(surface, font, code, cellX, y, g_gdiTextColours[c]);
      }
    }
    i += size_t(n);
  }
  DeleteGameFont(font);
  return bottom - y;
}

// ---- Glyph cache

void AddGlyphCacheFace(const char* faceName) {
  // The list is made on first use. Registering a face twice does nothing, and a failed allocation
  // leaves the face uncached, so that its glyphs are made afresh each time.
  if (!g_glyphCache) g_glyphCache = new (std::nothrow) GlyphCacheList{};
  if (!g_glyphCache || FindCacheFace(faceName, 12, 24)) return;
  // Zeroed memory is relied on: each slot starts with a null bitmap, hasMetrics with 0, and the
  // name stays terminated after a copy of at most 1023 bytes.
  auto* face = static_cast<GlyphCacheFace*>(std::calloc(1, sizeof(GlyphCacheFace)));
  auto* node = new (std::nothrow) GlyphCacheNode{nullptr, face};
  // Either allocation may have failed alone; free and delete both accept null, so one path undoes
  // both.
  if (!face || !node) {
    std::free(face);
    delete node;
    return;
  }
  face->cellWidth = 12;
  face->cellHeight = 24;
  if (faceName) std::strncpy(face->faceName, faceName, kFaceNameBytes - 1);
  GlyphCacheNode** tail = &g_glyphCache->first;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
}

// The 16-bit code cannot exceed 65535, so it is a valid index into the 65536 slots without a
// check.
int IsGlyphCached(const char* faceName, int cellWidth, int cellHeight, uint16_t code) {
  GlyphCacheFace* face = FindCacheFace(faceName, cellWidth, cellHeight);
  return face && face->slots[code].bitmap ? 1 : 0;
}

// The pointer stays the cache's property: the caller must not free it, nor keep it past
// ClearGlyphCaches. Text metrics are held once per face, glyph metrics once per slot.
uint8_t* GetCachedGlyph(GlyphMetricsRecord* metricsOut, const char* faceName, int cellWidth, int cellHeight,
                        uint16_t code, TextMetricsRecord* textMetricsOut) {
  GlyphCacheFace* face = FindCacheFace(faceName, cellWidth, cellHeight);
  if (!face || !face->slots[code].bitmap) return nullptr;
  if (metricsOut) *metricsOut = face->slots[code].metrics;
  if (textMetricsOut) *textMetricsOut = face->metrics;
  return face->slots[code].bitmap;
}

int StoreCachedGlyph(const char* faceName, int cellWidth, int cellHeight, uint16_t code, uint8_t* bitmap,
                     const GlyphMetricsRecord* metrics, const TextMetricsRecord* textMetrics) {
  GlyphCacheFace* face = FindCacheFace(faceName, cellWidth, cellHeight);
  if (!face) return 0;
  GlyphCacheSlot& slot = face->slots[code];
  // The first bitmap stored for a code stays, so pointers already handed out remain good. The
  // comparison below keeps a bitmap that is stored again from being freed while its slot still
  // uses it.
  if (!slot.bitmap) {
    slot.bitmap = bitmap;
    if (metrics) slot.metrics = *metrics;
  } else if (slot.bitmap != bitmap) {
    std::free(bitmap);
  }
  if (textMetrics) face->metrics = *textMetrics;
  face->hasMetrics = 1;
  return 1;
}

// On 0 the output is left untouched; that is the answer until a first glyph has been stored, and
// again after ClearGlyphCaches.
int GetCachedTextMetrics(const char* faceName, int cellWidth, int cellHeight, TextMetricsRecord* out) {
  GlyphCacheFace* face = FindCacheFace(faceName, cellWidth, cellHeight);
  if (!face || !face->hasMetrics) return 0;
  if (out) *out = face->metrics;
  return 1;
}

// Faces stay registered, so the cache fills again as text is drawn. Old slot metrics remain but
// are not read while the bitmap is null.
void ClearGlyphCaches() {
  if (!g_glyphCache) return;
  for (GlyphCacheNode* n = g_glyphCache->first; n; n = n->next) {
    if (!n->face) continue;
    for (GlyphCacheSlot& slot : n->face->slots) {
      std::free(slot.bitmap);
      slot.bitmap = nullptr;
    }
    n->face->hasMetrics = 0;
  }
}

void DestroyGlyphCaches() {
  if (!g_glyphCache) return;
  // Bitmaps go first, since the faces about to be freed hold the only pointers to them.
  ClearGlyphCaches();
  for (GlyphCacheNode* n = g_glyphCache->first; n;) {
    GlyphCacheNode* next = n->next;
    // Faces come from calloc and nodes from new, so each is released in its own way.
    std::free(n->face);
    delete n;
    n = next;
  }
  delete g_glyphCache;
  g_glyphCache = nullptr;
}

// ---- Font list

void FreeFontList() {
  for (FontListNode* n = g_fontList.head; n;) {
    FontListNode* next = n->next;
    delete n;
    n = next;
  }
  // Clears head, tail and current together, so none of them points at a deleted node.
  g_fontList = {};
}

// Rebuilds the list from the installed families, in the order the platform gives them, and sets
// current to the configured face.
void BuildFontList() {
  FreeFontList();
  static const char kExtraBold[] = "\xB4\xB8\xBD\xC4\xD7\xCE\xDE\xB0\xD9\xC4\xDE";  // ｴｸｽﾄﾗﾎﾞｰﾙﾄﾞ
  const char* configured = GetConfiguredFaceName();
  for (const platform::FontFamily& family : platform::ListFontFamilies()) {
    // Only fixed-pitch TrueType families fit the cell grid and the glyph outlines used here. Names
    // starting with '@' are the Windows variants for vertical writing.
    if (!family.fixedPitch || !family.trueType || family.name.empty() || family.name[0] == '@' ||
        family.style.find(kExtraBold) != std::string::npos)
      continue;
    auto* node = new (std::nothrow) FontListNode{};
    // When memory runs out the list simply ends here, with the links made so far complete.
    if (!node) break;
    std::strncpy(node->name, family.name.c_str(), kFaceNameBytes - 1);
    node->prev = g_fontList.tail;
    if (g_fontList.tail)
      g_fontList.tail->next = node;
    else
      g_fontList.head = node;
    g_fontList.tail = node;
    if (configured && std::strcmp(node->name, configured) == 0) g_fontList.current = node;
  }
  // A configured face that is not in the list falls back to the first entry. With no fonts at all
  // current stays null, and the two select functions then do nothing.
  if (!g_fontList.current) g_fontList.current = g_fontList.head;
}

namespace {
void CopyCurrentFaceToConfig() {
  if (!g_fontList.current) return;
  // strncpy writes no terminator when the name fills the field, so the next line sets one.
  std::strncpy(g_gameConfig.fontFace, g_fontList.current->name, sizeof g_gameConfig.fontFace - 1);
  g_gameConfig.fontFace[sizeof g_gameConfig.fontFace - 1] = 0;
}
}  // namespace

// Wraps from the last font to the first. The new name takes effect in GetConfiguredFaceName only
// while UseCustomFont is set.
void SelectNextFont() {
  if (!g_fontList.current) return;
  g_fontList.current = g_fontList.current->next ? g_fontList.current->next : g_fontList.head;
  CopyCurrentFaceToConfig();
}

void SelectPrevFont() {
  if (!g_fontList.current) return;
  g_fontList.current = g_fontList.current->prev ? g_fontList.current->prev : g_fontList.tail;
  CopyCurrentFaceToConfig();
}

// Shortens the name in place to at most 20 bytes without splitting a character.
void TruncateFaceName(char* name) {
  if (!name) return;
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  const size_t len = std::strlen(name);
  size_t i = 0;
  while (i < len && i < 20) {
    const size_t n = size_t(CharBytes(p, i, len));
    // With one single-byte character followed by double-byte ones, the pair at bytes 19 and 20
    // would end at 21, so the name is cut to 19 bytes.
    if (i + n > 20) {  // a double-byte character straddles byte 20
      name[i] = 0;
      return;
    }
    i += n;
  }
  if (len > 20) name[20] = 0;
}
