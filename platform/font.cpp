/*
 * Finds font files through fontconfig, scales them to GDI-style cells and renders CP932 characters
 * with FreeType. CreateFont leads from a face name to a cached file and gives each Font its own
 * FT_Size on the shared face; the glyph functions activate that size, render into the face's one
 * glyph slot and copy the result out before they release the lock. The FontSystem, set up on first
 * use, holds the library, configuration, caches and code table under its mutex. The family list is
 * read separately, if wanted ahead of time on another thread, and handed over through a future
 * with a lock of its own.
 */
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "platform/text.h"

namespace platform {

namespace {

// The game names its faces by their Windows names; these map them onto the IPA fonts that Debian
// installs (without this, fontconfig would offer a Latin font for them).
const char kFontConfigAliases[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="pattern">
    <test qual="any" name="family"><string>ＭＳ ゴシック</string></test>
    <edit name="family" mode="assign" binding="strong"><string>IPAGothic</string></edit>
  </match>
  <match target="pattern">
    <test qual="any" name="family"><string>MS Gothic</string></test>
    <edit name="family" mode="assign" binding="strong"><string>IPAGothic</string></edit>
  </match>
  <match target="pattern">
    <test qual="any" name="family"><string>ＭＳ 明朝</string></test>
    <edit name="family" mode="assign" binding="strong"><string>IPAMincho</string></edit>
  </match>
  <match target="pattern">
    <test qual="any" name="family"><string>MS Mincho</string></test>
    <edit name="family" mode="assign" binding="strong"><string>IPAMincho</string></edit>
  </match>
</fontconfig>
)";

constexpr int kMaxCellSize = 2048;

// One opened font file, shared by every Font made from it.
struct FaceFile {
  // The active size and the glyph slot belong to the face, not to a Font, so the face may be used
  // only under the FontSystem lock. Fonts hold plain pointers to this struct, which stays in
  // byFile for the run.
  FT_Face face = nullptr;
  int unitsPerEm = 0;
  int ascentUnits = 0;  // the Windows ascent and descent: GDI's cell height is their sum
  int descentUnits = 0;
  int halfAdvanceUnits = 0;  // the advance of a half-width character
};

struct FontSystem {
  std::mutex lock;
  // Says that setup was tried, not that it succeeded; EnsureReady also checks the library and the
  // configuration.
  bool ready = false;
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  // A null value in either map records a failed look-up, so that it is not repeated.
  std::map<std::string, FaceFile*> byName;                  // CP932 face name -> file
  std::map<std::pair<std::string, int>, FaceFile*> byFile;  // path, face index -> file
  uint32_t unicode[65536] = {};                             // CP932 code -> Unicode, 0 none
};

FontSystem& System() {
  static FontSystem* system = new FontSystem;  // lives for the whole run
  return *system;
}

// Fills the table once so that drawing needs no iconv call. If CP932 is not available to iconv,
// the table stays 0 and characters draw as the missing-glyph box.
void BuildCodeTable(FontSystem& s) {
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  auto convert = [&](const char* bytes, size_t n) -> uint32_t {
    char* src = const_cast<char*>(bytes);
    size_t srcLeft = n;
    uint8_t out[8];
    char* dst = reinterpret_cast<char*>(out);
    size_t dstLeft = sizeof out;
    // Returns the converter to its initial state, so that a failed code does not affect the next
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Only a code that uses up its input and yields exactly one 4-byte unit is accepted; anything
    // else becomes 0.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || srcLeft || sizeof out - dstLeft != 4)
      return 0;
    // The bytes are put together lowest first whatever the host's byte order: 0x82A0 gives 42 30
    // 00 00, which is U+3042.
    return out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24;
  };
  for (int c = 0x20; c < 0x100; ++c) {
    char b = char(c);
    s.unicode[c] = convert(&b, 1);
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    // 0xA0 to 0xDF are not lead bytes in CP932; the half-width katakana there were handled as
    // single bytes above.
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      char b[2] = {char(lead), char(trail)};
      s.unicode[lead << 8 | trail] = convert(b, 2);
    }
  }
  iconv_close(cd);
}

// The list read ahead by WarmFontFamilies, until the first ListFontFamilies takes it.
std::mutex g_warmLock;
// Never destroyed: a read still under way at exit is waited for by ReleaseFontSystem, not by a
// destructor that may run before it.
std::future<std::vector<FontFamily>>& g_warmList = *new std::future<std::vector<FontFamily>>;

// At exit the configuration is destroyed: fontconfig keeps parts of it where a leak checker cannot
// see them while it lives.
void ReleaseFontSystem() {
  {
    std::lock_guard<std::mutex> hold(g_warmLock);
    if (g_warmList.valid()) g_warmList.wait();  // a list still being read uses the configuration
  }
  // This lock is taken only after the wait. The reading thread needs it as well, so waiting with
  // it held would never end.
  FontSystem& s = System();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.config) FcConfigDestroy(s.config);
  // With ready still set, a null configuration makes EnsureReady fail from now on, so nothing uses
  // the destroyed one.
  s.config = nullptr;
}

// The caller must hold s.lock. Setup is tried once, and a failure is final for the run because
// ready is set before the work starts.
bool EnsureReady(FontSystem& s) {
  if (s.ready) return s.library && s.config;
  s.ready = true;
  std::atexit(ReleaseFontSystem);
  if (FT_Init_FreeType(&s.library) != 0) s.library = nullptr;
  s.config = FcInitLoadConfigAndFonts();
  // The result is not checked: without the aliases matching still works, but may pick other fonts.
  if (s.config)
    FcConfigParseAndLoadFromMemory(s.config, reinterpret_cast<const FcChar8*>(kFontConfigAliases), FcFalse);
  BuildCodeTable(s);
  return s.library && s.config;
}

// The file fontconfig picks for a UTF-8 family name, preferring faces that cover Japanese.
bool MatchFile(FontSystem& s, const std::string& utf8Name, std::string* path, int* index) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  // Without a family name the choice rests on the language and fontconfig's defaults.
  if (!utf8Name.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8Name.c_str()));
  // The language is a preference here, not a filter: FcFontMatch returns the nearest font even
  // when the family or language is absent.
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcLangSetDestroy(langs);
  // Both substitutions must come before the match; this one applies the alias rules to the family
  // name.
  FcConfigSubstitute(s.config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(s.config, pattern, &result);
  FcPatternDestroy(pattern);
  bool ok = false;
  if (match) {
    FcChar8* file = nullptr;
    int faceIndex = 0;
    // The string belongs to match, so it has to be copied into path before match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex);
      *path = reinterpret_cast<const char*>(file);
      *index = faceIndex;
      ok = true;
    }
    FcPatternDestroy(match);
  }
  return ok;
}

// Keyed by path and index, so that different names leading to one file share a single FT_Face.
FaceFile* OpenFaceFile(FontSystem& s, const std::string& path, int index) {
  auto key = std::make_pair(path, index);
  auto found = s.byFile.find(key);
  if (found != s.byFile.end()) return found->second;
  FT_Face face = nullptr;
  if (FT_New_Face(s.library, path.c_str(), index, &face) != 0 || !face) {
    s.byFile[key] = nullptr;
    return nullptr;
  }
  auto* file = new FaceFile;
  file->face = face;
  file->unitsPerEm = face->units_per_EM;
  // FreeType marks an absent OS/2 table with version 0xFFFF. In that case, or when the Windows
  // values sum to zero, the face's general ascender and descender are used.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    file->ascentUnits = os2->usWinAscent;
    file->descentUnits = os2->usWinDescent;
  } else {
    file->ascentUnits = face->ascender;
    // FreeType counts the descender as negative below the baseline; here it is a positive
    // distance.
    file->descentUnits = -face->descender;
  }
  if (file->unitsPerEm <= 0 || file->ascentUnits + file->descentUnits <= 0) {
    // A bitmap-only or damaged face: treat the em as the cell.
    file->unitsPerEm = file->unitsPerEm > 0 ? file->unitsPerEm : 1000;
    // With the fallback em of 1000 this gives an ascent of 875 and a descent of 125.
    file->ascentUnits = file->unitsPerEm * 7 / 8;
    file->descentUnits = file->unitsPerEm - file->ascentUnits;
  }
  // Half an em is the starting guess; the unscaled advance of 'x' replaces it when the face has
  // that glyph.
  file->halfAdvanceUnits = file->unitsPerEm / 2;
  if (FT_UInt glyph = FT_Get_Char_Index(face, 'x');
      glyph && FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0 && face->glyph->advance.x > 0)
    file->halfAdvanceUnits = int(face->glyph->advance.x);
  s.byFile[key] = file;
  return file;
}

// Maps a name to its file and remembers the answer, null included. A null name is treated as the
// empty one.
FaceFile* FindFace(FontSystem& s, const char* faceName) {
  std::string name = faceName ? faceName : "";
  auto found = s.byName.find(name);
  if (found != s.byName.end()) return found->second;
  std::string path;
  int index = 0;
  FaceFile* file = nullptr;
  if (MatchFile(s, Cp932ToUtf8(name), &path, &index)) file = OpenFaceFile(s, path, index);
  s.byName[name] = file;
  return file;
}

}  // namespace

struct Font {
  FaceFile* file;
  // Owned by this Font and released in DestroyFont, while file is shared and must not be freed
  // with it.
  FT_Size size;
  bool antialias;
  int cellWidth, cellHeight;
  TextMetrics metrics;
};

Font* CreateFont(const char* faceName, int cellWidth, int cellHeight, bool antialias) {
  // A width of 0 is allowed and means that the width follows from the height.
  if (cellHeight <= 0 || cellHeight > kMaxCellSize || cellWidth < 0 || cellWidth > kMaxCellSize)
    return nullptr;
  FontSystem& s = System();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!EnsureReady(s)) return nullptr;
  FaceFile* file = FindFace(s, faceName);
  if (!file) return nullptr;
  FT_Size size = nullptr;
  if (FT_New_Size(file->face, &size) != 0) return nullptr;
  // FT_Set_Char_Size changes the face's active size, so without this step it would resize another
  // Font of the same file.
  FT_Activate_Size(size);
  // Scales the em so that ascent plus descent fill the cell. With an em of 1000, ascent 900,
  // descent 300 and a height of 24, this is 24 * 1000 / 1200 = 20 pixels.
  const double yPpem = double(cellHeight) * file->unitsPerEm / (file->ascentUnits + file->descentUnits);
  // With an em of 1000 and a half-width advance of 500, a width of 7 needs 14 pixels per em.
  const double xPpem = cellWidth > 0 ? double(cellWidth) * file->unitsPerEm / file->halfAdvanceUnits : yPpem;
  // Sizes are in 1/64 point, and at 72 dpi a point is a pixel. The minimum of 1 avoids 0, which
  // FreeType reads as "same as the other dimension".
  FT_F26Dot6 w = std::max<FT_F26Dot6>(1, FT_F26Dot6(std::lround(xPpem * 64)));
  FT_F26Dot6 h = std::max<FT_F26Dot6>(1, FT_F26Dot6(std::lround(yPpem * 64)));
  if (FT_Set_Char_Size(file->face, w, h, 72, 72) != 0) {
    FT_Done_Size(size);
    return nullptr;
  }
  auto* font = new Font{file, size, antialias, cellWidth, cellHeight, {}};
  TextMetrics& m = font->metrics;
  m.height = cellHeight;
  m.ascent =
      int(std::lround(double(file->ascentUnits) * cellHeight / (file->ascentUnits + file->descentUnits)));
  // The descent takes the remainder, so that the two add up to the height in spite of rounding. In
  // the example above, 18 + 6 = 24.
  m.descent = cellHeight - m.ascent;
  // The part of the cell beyond the em: 24 - 20 = 4 in the same example, and never below 0.
  m.internalLeading = std::max(0, cellHeight - int(std::lround(yPpem)));
  m.externalLeading = 0;
  m.aveCharWidth = cellWidth > 0 ? cellWidth : int(std::lround(yPpem / 2));
  m.maxCharWidth = 2 * m.aveCharWidth;
  return font;
}

// Accepts null. The face file stays cached for later Fonts. The lock is needed because
// FT_Done_Size changes the shared face.
void DestroyFont(Font* font) {
  if (!font) return;
  FontSystem& s = System();
  std::lock_guard<std::mutex> hold(s.lock);
  FT_Done_Size(font->size);
  delete font;
}

bool GetTextMetrics(Font* font, TextMetrics* out) {
  if (!font || !out) return false;
  *out = font->metrics;
  return true;
}

namespace {

// Loads and renders the character into the face's glyph slot. A code without a glyph draws the
// face's missing-glyph box, as GDI draws its default character.
bool RenderGlyph(FontSystem& s, Font* font, uint16_t code, bool mono) {
  // Another Font on the same file may have left its own size active.
  FT_Activate_Size(font->size);
  FT_Face face = font->file->face;
  uint32_t unicode = s.unicode[code];
  // Glyph 0 is the missing-glyph box; it is used both for codes without a Unicode value and for
  // characters the face lacks.
  FT_UInt glyph = unicode ? FT_Get_Char_Index(face, unicode) : 0;
  FT_Int32 flags = mono ? FT_LOAD_TARGET_MONO : (FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(face, glyph, flags) != 0) return false;
  // The bitmap stays in the slot only until the next glyph is loaded on this face, so callers copy
  // it while they hold the lock.
  return FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0;
}

void FillMetrics(FT_GlyphSlot slot, GlyphMetrics* m) {
  m->blackBoxX = slot->bitmap.width;
  m->blackBoxY = slot->bitmap.rows;
  m->originX = slot->bitmap_left;
  m->originY = slot->bitmap_top;
  // Rounds 26.6 fixed point to whole pixels: 7.5 pixels is 480, and (480 + 32) >> 6 gives 8.
  m->cellIncX = int16_t((slot->advance.x + 32) >> 6);
  m->cellIncY = 0;
  if (m->blackBoxX == 0 || m->blackBoxY == 0) m->blackBoxX = m->blackBoxY = 0;
}

}  // namespace

// Call with a null buffer to learn the size, then again with the buffer. The metrics are filled
// both times, even when the buffer turns out too small.
long GetGlyphGray8(Font* font, uint16_t code, GlyphMetrics* metrics, uint8_t* buffer, size_t size) {
  if (!font || !metrics) return -1;
  FontSystem& s = System();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!RenderGlyph(s, font, code, !font->antialias)) return -1;
  FT_GlyphSlot slot = font->file->face->glyph;
  FillMetrics(slot, metrics);
  // A box 5 wide and 3 high has a stride of 8 and needs 24 bytes.
  const size_t stride = (size_t(metrics->blackBoxX) + 3) & ~size_t(3);
  const size_t needed = stride * metrics->blackBoxY;
  if (!buffer || needed == 0) return long(needed);
  if (size < needed) return -1;
  // Clears the padding at the row ends, which the loop does not write.
  std::memset(buffer, 0, needed);
  const FT_Bitmap& bitmap = slot->bitmap;
  for (unsigned y = 0; y < bitmap.rows; ++y) {
    // The pitch is negative when rows are stored bottom up, so the product must be signed.
    const uint8_t* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
    uint8_t* out = buffer + y * stride;
    for (unsigned x = 0; x < bitmap.width; ++x) {
      unsigned v;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        v = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
      else
        v = row[x];
      // Adding 127 rounds to nearest: 255 becomes 64 and 128 becomes 32.
      out[x] = uint8_t((v * 64 + 127) / 255);  // GDI's 65 gray levels
    }
  }
  return long(needed);
}

bool GetGlyphMono(Font* font, uint16_t code, GlyphMetrics* metrics, std::vector<uint8_t>* bits) {
  if (!font || !metrics || !bits) return false;
  FontSystem& s = System();
  std::lock_guard<std::mutex> hold(s.lock);
  // Rendered as 1-bit whatever the font's antialias setting is.
  if (!RenderGlyph(s, font, code, true)) return false;
  FT_GlyphSlot slot = font->file->face->glyph;
  FillMetrics(slot, metrics);
  bits->assign(size_t(metrics->blackBoxX) * metrics->blackBoxY, 0);
  const FT_Bitmap& bitmap = slot->bitmap;
  for (unsigned y = 0; y < metrics->blackBoxY; ++y) {
    const uint8_t* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
    for (unsigned x = 0; x < metrics->blackBoxX; ++x) {
      // Mono rows hold 8 pixels a byte, leftmost in the top bit. In a gray bitmap a pixel counts
      // as set from 128 up.
      bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7)) & 1) : row[x] >= 128;
      (*bits)[size_t(y) * metrics->blackBoxX + x] = on ? 1 : 0;
    }
  }
  return true;
}

namespace {

// Holds the system lock for the whole listing, so a CreateFont on another thread waits until it is
// done.
std::vector<FontFamily> ReadFontFamilies() {
  std::vector<FontFamily> families;
  FontSystem& s = System();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!EnsureReady(s)) return families;
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcLangSetDestroy(langs);
  // Only the properties named here are present in the patterns FcFontList returns.
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_SPACING, FC_OUTLINE, FC_SCALABLE, nullptr);
  FcFontSet* set = FcFontList(s.config, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  // The map removes duplicates and sorts by CP932 name, so the order does not depend on
  // fontconfig.
  std::map<std::string, FontFamily> byName;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    // The Japanese name of the family when it has one, as a Japanese system names it.
    FcChar8* chosen = nullptr;
    FcChar8* name = nullptr;
    for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &name) == FcResultMatch; ++k) {
      FcChar8* lang = nullptr;
      if (!chosen) chosen = name;
      if (FcPatternGetString(font, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
          std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0) {
        chosen = name;
        break;
      }
    }
    if (!chosen) continue;
    std::string cp932;
    // A family whose name has no CP932 form is left out, since callers name faces in CP932.
    if (!Utf8ToCp932(reinterpret_cast<const char*>(chosen), cp932) || cp932.empty()) continue;
    FcChar8* style = nullptr;
    std::string styleName;
    if (FcPatternGetString(font, FC_STYLE, 0, &style) == FcResultMatch)
      styleName = Utf8ToCp932(reinterpret_cast<const char*>(style));
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
    FcBool outline = FcFalse, scalable = FcFalse;
    FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
    FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
    FontFamily family{cp932, styleName, spacing == FC_MONO || spacing == FC_DUAL, outline && scalable};
    auto found = byName.find(cp932);
    // One entry a family; its regular face speaks for it.
    if (found == byName.end() || styleName == "Regular") byName[cp932] = family;
  }
  if (set) FcFontSetDestroy(set);
  for (auto& [name, family] : byName) families.push_back(family);
  return families;
}

}  // namespace

void WarmFontFamilies() {
  std::lock_guard<std::mutex> hold(g_warmLock);
  // A list already read or being read is kept; a second call starts nothing.
  if (g_warmList.valid()) return;
  try {
    g_warmList = std::async(std::launch::async, ReadFontFamilies);
  } catch (...) {
    // No thread: the list is read when it is asked for.
  }
}

std::vector<FontFamily> ListFontFamilies() {
  std::future<std::vector<FontFamily>> warm;
  {
    std::lock_guard<std::mutex> hold(g_warmLock);
    // Moving the future out empties the global, so the list read ahead serves one call and later
    // calls read afresh. The wait comes after the lock is released.
    warm = std::move(g_warmList);
  }
  return warm.valid() ? warm.get() : ReadFontFamilies();
}

std::string MatchFontFile(const char* faceName) {
  FontSystem& s = System();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!EnsureReady(s)) return {};
  std::string path;
  int index = 0;
  if (!MatchFile(s, Cp932ToUtf8(faceName ? faceName : ""), &path, &index)) return {};
  return path;
}

}  // namespace platform
