/*
 * Checks text drawing from the font layer up: which font file a face name resolves to, the bitmaps
 * and metrics it yields, and the strings drawn with them. The drawing tests share a fixture with a
 * plane and a coverage buffer of equal size; a draw writes colour to the plane and, in the
 * anti-aliased form, coverage to the buffer, which the tests measure by columns and sums. The
 * glyph caches, anti-aliasing switch, outline setting and font list are globals, so the fixture or
 * the test resets them. Text is CP932, where a double-byte character fills two cells.
 */
#include "display/glyph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "platform/font.h"
#include "platform/text.h"
#include "shell/config.h"

namespace {

// Converts to CP932, where a kana is two bytes and its code is those bytes in order: あ is 0x82,
// 0xA0, asked for below as 0x82A0.
std::string Sj(const char* utf8) { return platform::Utf8ToCp932(utf8); }
const std::string kGothic = Sj("ＭＳ ゴシック");
const std::string kMincho = Sj("ＭＳ 明朝");

TEST(PlatformFont, ResourceFacesResolveToTheIpaFonts) {
  std::string gothic = platform::MatchFontFile(kGothic.c_str());
  std::string mincho = platform::MatchFontFile(kMincho.c_str());
  // The match may be the font file itself or a path with the generic face name in it, so either
  // one passes.
  EXPECT_TRUE(gothic.find("ipag.ttf") != std::string::npos ||
              gothic.find("japanese-gothic") != std::string::npos)
      << gothic;
  EXPECT_TRUE(mincho.find("ipam.ttf") != std::string::npos ||
              mincho.find("japanese-mincho") != std::string::npos)
      << mincho;
}

TEST(PlatformFont, MetricsAndGrayBitmapsAsGdiGivesThem) {
  platform::Font* font = platform::CreateFont(kGothic.c_str(), 12, 24, true);
  ASSERT_NE(font, nullptr);
  platform::TextMetrics tm;
  ASSERT_TRUE(platform::GetTextMetrics(font, &tm));
  EXPECT_EQ(tm.height, 24);
  EXPECT_EQ(tm.ascent + tm.descent, 24);
  EXPECT_GT(tm.descent, 0);

  // The font is 12 wide and 24 high: a single-byte code advances by 12, a double-byte code by two
  // widths, 24.
  struct Case {
    uint16_t code;
    int advance;
  } cases[] = {{'A', 12}, {0x82A0 /* あ */, 24}, {0x81A1 /* ■ */, 24}};
  std::set<int> levels;
  for (const Case& c : cases) {
    platform::GlyphMetrics gm;
    // With a null buffer the call only reports the size, so the second call can be given a buffer
    // that fits.
    long size = platform::GetGlyphGray8(font, c.code, &gm, nullptr, 0);
    ASSERT_GT(size, 0) << c.code;
    // A box 21 pixels wide takes (21 + 3) & ~3 = 24 bytes a row, and the padding counts in the
    // size.
    EXPECT_EQ(size, long(((gm.blackBoxX + 3) & ~3u) * gm.blackBoxY));  // rows padded to 4 bytes
    EXPECT_EQ(gm.cellIncX, c.advance);
    EXPECT_LE(gm.blackBoxX, uint32_t(c.advance));
    EXPECT_LE(gm.originY, tm.ascent);
    // Eight extra bytes of 0xEE stand after the bitmap so that a write just past its size shows.
    std::vector<uint8_t> bitmap(size_t(size) + 8, 0xEE);
    ASSERT_EQ(platform::GetGlyphGray8(font, c.code, &gm, bitmap.data(), size_t(size)), size);
    EXPECT_EQ(bitmap[size_t(size)], 0xEE);  // nothing written past the size
    for (long i = 0; i < size; ++i) {
      ASSERT_LE(bitmap[size_t(i)], 64);
      levels.insert(bitmap[size_t(i)]);
    }
  }
  EXPECT_TRUE(levels.count(0) && levels.count(64));  // GDI's 65 levels, both ends reached
  EXPECT_GT(levels.size(), 8u);                      // and anti-aliased in between
  // The space has nothing to paint, so a size of 0 is a normal result here and not an error.
  platform::GlyphMetrics space;
  EXPECT_EQ(platform::GetGlyphGray8(font, ' ', &space, nullptr, 0), 0);
  // Codes with no character still draw (the missing-glyph box), as GDI does.
  EXPECT_GE(platform::GetGlyphGray8(font, 0x8540, &space, nullptr, 0), 0);
  platform::DestroyFont(font);

  // A height of 0 or a negative width gives no font; DrawGlyphString returns 0 for such cells
  // further down.
  EXPECT_EQ(platform::CreateFont(kGothic.c_str(), 12, 0, true), nullptr);
  EXPECT_EQ(platform::CreateFont(kGothic.c_str(), -1, 24, true), nullptr);
}

TEST(PlatformFont, MonoGlyphsAndFamilies) {
  platform::Font* font = platform::CreateFont(kMincho.c_str(), 8, 16, false);
  ASSERT_NE(font, nullptr);
  platform::GlyphMetrics gm;
  std::vector<uint8_t> bits;
  ASSERT_TRUE(platform::GetGlyphMono(font, 0x82A0, &gm, &bits));
  // The mono form holds one byte per pixel, 0 or 1, with no padding at the row ends, unlike the
  // gray form.
  ASSERT_EQ(bits.size(), size_t(gm.blackBoxX) * gm.blackBoxY);
  EXPECT_GT(std::count(bits.begin(), bits.end(), 1), 10);
  EXPECT_EQ(std::count_if(bits.begin(), bits.end(), [](uint8_t b) { return b > 1; }), 0);
  platform::DestroyFont(font);

  // Both start false, so a family missing from the list fails the test just as a wrong pitch does.
  bool gothic = false, proportional = false;
  for (const platform::FontFamily& f : platform::ListFontFamilies()) {
    if (f.name == Sj("IPAゴシック")) gothic = f.fixedPitch && f.trueType;
    if (f.name == Sj("IPA Pゴシック")) proportional = !f.fixedPitch;
  }
  EXPECT_TRUE(gothic);
  EXPECT_TRUE(proportional);
}

// Columns of the coverage buffer that hold any coverage, within [from, to).
std::pair<int, int> CoveredColumns(const std::vector<uint8_t>& cov, int stride, int from, int to) {
  // Folds all rows together: index 266 at stride 256 is column 10 of row 1 and counts as column
  // 10. With no coverage in the range both ends stay -1, which is how the tests recognise an empty
  // range.
  int first = -1, last = -1;
  for (size_t i = 0; i < cov.size(); ++i) {
    int x = int(i % stride);
    if (cov[i] && x >= from && x < to) {
      if (first < 0 || x < first) first = x;
      last = std::max(last, x);
    }
  }
  return {first, last};
}

// accumulate adds in the type of its start value, so 0L keeps the sum in long and not in a byte.
long Sum(const std::vector<uint8_t>& v) { return std::accumulate(v.begin(), v.end(), 0L); }

// Plane 3 and the coverage buffer have the same size, so a pixel and its coverage share x and y.
// Each test begins with both zeroed, anti-aliasing on and the outline off.
class GlyphDraw : public DisplayDeviceTest {
 protected:
  static constexpr int kW = 256, kH = 64;
  void SetUp() override {
    DisplayDeviceTest::SetUp();
    ASSERT_EQ(CreatePlane(3, kW, kH), 1);
    FillPlane(3, 0);
    coverage.assign(size_t(kW) * kH, 0);
    g_fontAntialias = 1;
    g_gameConfig[ConfigIndex::TextOutline] = 0;
  }
  void TearDown() override {
    DestroyGlyphCaches();
    g_fontAntialias = 1;
    g_gameConfig[ConfigIndex::TextOutline] = 0;
    DisplayDeviceTest::TearDown();
  }
  int Draw(const std::string& text, int x, int y, int cw, int ch, const uint8_t* colours = nullptr,
           int c = 0) {
    // When given, colours holds one index per byte of the text; otherwise c colours the whole
    // string.
    return DrawGlyphString(3, c, x, y, cw, ch, kGothic.c_str(), text.c_str(), coverage.data(), colours);
  }
  std::vector<uint8_t> coverage;
};

TEST_P(GlyphDraw, IconsAtTheirCellSizesAndFontGlyphsBeside) {
  // Three bytes: the icon takes two cells of 16, x 10 to 42, and the A takes the third, 42 to 58.
  const std::string sharpA = Sj("＃") + "A";
  EXPECT_EQ(Draw(sharpA, 10, 8, 16, 32), 32);
  const uint8_t* icon = GetIconGlyph(0x8194, 16, 32);
  ASSERT_NE(icon, nullptr);
  long iconSum = 0;
  // Icon levels run to 64 while coverage is a byte: level 32 becomes 128, and 64 becomes 255
  // because 4 * 64 = 256 does not fit.
  for (int i = 0; i < 32 * 32; ++i) iconSum += icon[i] >= 64 ? 255 : 4 * icon[i];
  long drawnIcon = 0;
  for (int y = 8; y < 40; ++y)
    for (int x = 10; x < 42; ++x) drawnIcon += coverage[size_t(y) * kW + x];
  EXPECT_EQ(drawnIcon, iconSum);  // the icon's box at x holds exactly the icon
  auto a = CoveredColumns(coverage, kW, 42, kW);
  EXPECT_GE(a.first, 42);  // "A" from the font, in its cell after the two icon cells
  EXPECT_LT(a.second, 42 + 16);

  // At 20x40 there is no icon: "＃" comes from the font and differs from any icon.
  EXPECT_EQ(GetIconGlyph(0x8194, 20, 40), nullptr);
  // Cleared first, or the coverage left by the earlier draw would make the sum positive by itself.
  std::fill(coverage.begin(), coverage.end(), 0);
  Draw(Sj("＃"), 0, 0, 20, 40);
  EXPECT_GT(Sum(coverage), 0);
  // The icon's box is filled with its colour gradient: the top row is the top colour.
  FillPlane(3, 0);
  // Each character is two bytes, so the first two entries belong to the first icon and the last
  // two to the second, whose box starts at x = 32.
  const uint8_t colours[4] = {1, 1, 5, 5};
  Draw(Sj("＠＠"), 0, 0, 16, 32, colours);
  // g_textColours keeps blue in the low byte and ConvertFillColour takes red there, so the outer
  // bytes are swapped: 0x112233 is passed as 0x332211.
  EXPECT_EQ(GetPixel(3, 0, 0), ConvertFillColour((g_textColours[1] & 0xFF) << 16 |
                                                 (g_textColours[1] & 0xFF00) | (g_textColours[1] >> 16)));
  EXPECT_EQ(GetPixel(3, 32, 0), ConvertFillColour((g_textColours[5] & 0xFF) << 16 |
                                                  (g_textColours[5] & 0xFF00) | (g_textColours[5] >> 16)));
}

TEST_P(GlyphDraw, CharactersSitInTheirCellsAndTheCacheGivesTheSame) {
  AddGlyphCacheFace(kGothic.c_str());
  AddGlyphCacheFace(kMincho.c_str());
  AddGlyphCacheFace(kGothic.c_str());  // once only
  int faces = 0;
  for (GlyphCacheNode* n = g_glyphCache->first; n; n = n->next) ++faces;
  EXPECT_EQ(faces, 2);

  const std::string text = "A" + Sj("あ") + " B";
  EXPECT_EQ(Draw(text, 4, 4, 12, 24), 24);
  struct Cell {
    int from, to;
  } cells[] = {{4, 16}, {16, 40}, {52, 64}};  // byte i starts at x + 12i; the space only advances
  long sums[3];
  for (int k = 0; k < 3; ++k) {
    auto c = CoveredColumns(coverage, kW, cells[k].from, cells[k].to);
    // The search covers only this cell, so the check fails when the cell is empty and first is -1.
    EXPECT_GE(c.first, cells[k].from) << k;
    std::vector<uint8_t> part(coverage.size(), 0);
    for (size_t i = 0; i < coverage.size(); ++i)
      if (int(i % kW) >= cells[k].from && int(i % kW) < cells[k].to) part[i] = coverage[i];
    sums[k] = Sum(part);
    // The cell must hold more than eight fully covered pixels' worth, 255 * 8 = 2040, so a stray
    // speck does not pass for a character.
    EXPECT_GT(sums[k], 255 * 8) << k;
  }
  EXPECT_EQ(CoveredColumns(coverage, kW, 40, 52).first, -1);
  EXPECT_EQ(IsGlyphCached(kGothic.c_str(), 12, 24, 'A'), 1);
  EXPECT_EQ(IsGlyphCached(kGothic.c_str(), 12, 24, 0x82A0), 1);
  // The space has no bitmap to keep, so it leaves no entry even after being drawn.
  EXPECT_EQ(IsGlyphCached(kGothic.c_str(), 12, 24, ' '), 0);
  TextMetricsRecord tm;
  EXPECT_EQ(GetCachedTextMetrics(kGothic.c_str(), 12, 24, &tm), 1);
  // Mincho was added but not drawn with: adding a face alone stores no metrics for a size.
  EXPECT_EQ(GetCachedTextMetrics(kMincho.c_str(), 12, 24, &tm), 0);

  std::vector<uint8_t> first = coverage;
  // Zeroed so that the comparison sees only what the second draw writes.
  std::fill(coverage.begin(), coverage.end(), 0);
  Draw(text, 4, 4, 12, 24);  // from the cache now
  EXPECT_EQ(coverage, first);
  ClearGlyphCaches();
  EXPECT_EQ(IsGlyphCached(kGothic.c_str(), 12, 24, 'A'), 0);
  EXPECT_EQ(GetCachedTextMetrics(kGothic.c_str(), 12, 24, &tm), 0);
}

TEST_P(GlyphDraw, OutlineWidensEveryCharacterButTheUnderscore) {
  // Returns a copy of the coverage, so a later draw cannot alter an earlier result. The coverage
  // is cleared for each draw, but the plane is not.
  auto drawAlone = [&](const char* text, int outline) {
    std::fill(coverage.begin(), coverage.end(), 0);
    g_gameConfig[ConfigIndex::TextOutline] = outline;
    Draw(text, 20, 10, 12, 24, nullptr, 1);
    return coverage;
  };
  const std::vector<uint8_t> plainA = drawAlone("A", 0), outlinedA = drawAlone("A", 1);
  EXPECT_GT(Sum(outlinedA), Sum(plainA));
  auto plainColumns = CoveredColumns(plainA, kW, 0, kW),
       outlinedColumns = CoveredColumns(outlinedA, kW, 0, kW);
  // The outline adds exactly one column on each side of the glyph.
  EXPECT_EQ(outlinedColumns.first, plainColumns.first - 1);
  EXPECT_EQ(outlinedColumns.second, plainColumns.second + 1);
  EXPECT_EQ(drawAlone("_", 1), drawAlone("_", 0));
  // The widened box shows the edge colour around the glyph.
  const uint32_t edge = g_textColours[33];
  // The column just left of the plain glyph belongs to the box only with the outline on; row 22 is
  // the middle of the 24-high cell. Text in colour 1 takes its edge from entry 33.
  EXPECT_EQ(GetPixel(3, plainColumns.first - 1, 10 + 12) & 0xFFFFFF,
            ConvertFillColour((edge & 0xFF) << 16 | (edge & 0xFF00) | (edge >> 16)) & 0xFFFFFF);
}

TEST_P(GlyphDraw, BadInputDrawsInsideTheBuffersOnly) {
  // Cells at and beyond every edge, colour indices outside the table, a lone lead byte at the end.
  const uint8_t colours[8] = {200, 16, 47, 3, 255, 0, 0, 0};
  const std::string text = Sj("あ") + "Ag\x82";
  // The text is five cells, 60 pixels, wide and 24 high. The positions cross the top left corner,
  // the bottom right corner, the left edge, and the top with one row left (-23 + 24 = 1); the last
  // lies wholly to the right.
  const int positions[][2] = {{-30, -20}, {kW - 20, kH - 10}, {-5, 20}, {100, -23}, {kW + 50, 0}};
  for (const auto& p : positions) {
    EXPECT_EQ(Draw(text, p[0], p[1], 12, 24, colours, 99) >= 24, true);
    // The outline widens each box, so clipping is exercised again with the wider boxes and another
    // cell size.
    g_gameConfig[ConfigIndex::TextOutline] = 1;
    Draw(text, p[0], p[1], 14, 28, colours, -4);
    g_gameConfig[ConfigIndex::TextOutline] = 0;
  }
  // The lone lead byte at the end is a single-byte character of its own, in the third cell.
  std::fill(coverage.begin(), coverage.end(), 0);
  Draw("AB\x82", 0, 0, 12, 24);
  EXPECT_LT(CoveredColumns(coverage, kW, 0, 12).second, 12);
  EXPECT_GE(CoveredColumns(coverage, kW, 24, kW).first, 24);
  // Cells no font can have draw nothing and do not give up anti-aliasing.
  EXPECT_EQ(Draw("A", 0, 0, 12, 0), 0);
  EXPECT_EQ(Draw("A", 0, 0, -1, 24), 0);
  EXPECT_EQ(g_fontAntialias, 1);
  // Empty text is no failure: it returns the cell height as other draws do, while 0 stands for a
  // cell size that cannot be used.
  EXPECT_EQ(Draw("", 0, 0, 12, 24), 24);
}

TEST_P(GlyphDraw, DirectFormWritesNoCoverage) {
  g_fontAntialias = 0;
  EXPECT_EQ(Draw(Sj("あ"), 10, 10, 12, 24, nullptr, 5), 24);
  EXPECT_EQ(Sum(coverage), 0);
  // g_gdiTextColours already has red in the low byte, so it needs no swap, unlike g_textColours.
  const uint32_t colour = ConvertFillColour(g_gdiTextColours[5]);
  int painted = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (GetPixel(3, x, y) == colour) {
        ++painted;
        EXPECT_TRUE(x >= 10 && x < 34 && y >= 10 && y < 34) << x << "," << y;
      }
  EXPECT_GT(painted, 20);
  // Without a coverage buffer the direct form is used whatever the setting.
  g_fontAntialias = 1;
  FillPlane(3, 0);
  EXPECT_EQ(DrawGlyphString(3, 5, 100, 10, 12, 24, kGothic.c_str(), "A", nullptr, nullptr), 24);
  EXPECT_EQ(GetPixel(3, 90, 10), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, GlyphDraw, testing::Values(kDisplayFormats[0], kDisplayFormats[1]),
                         FormatName);

// At most 20 bytes are kept and a double-byte character is not split. After a leading A the tenth
// character would take bytes 19 and 20, so it goes as a whole and 1 + 9 * 2 = 19 bytes remain.
TEST(GlyphText, TruncateFaceName) {
  struct Case {
    std::string name;
    size_t kept;
  } cases[] = {
      {Sj("あいうえおかきくけこさし"), 20},  // 24 bytes of double-byte characters
      {"A" + Sj("あいうえおかきくけこさし"), 19},
      {"short", 5},
      {std::string(30, 'x'), 20},
  };
  for (Case& c : cases) {
    // TruncateFaceName cuts in place, so it gets a writable copy with its own terminator.
    std::vector<char> buffer(c.name.begin(), c.name.end());
    buffer.push_back(0);
    TruncateFaceName(buffer.data());
    EXPECT_EQ(std::strlen(buffer.data()), c.kept) << c.name;
  }
}

TEST(GlyphText, LongFaceNamesAreCutToTheLogicalFontField) {
  std::string longName = kGothic + std::string(40, 'x');
  GameFont font = nullptr;
  EXPECT_EQ(CreateGameFont(&font, 12, 24, 1, longName.c_str()), 1);
  DeleteGameFont(font);
}

TEST(GlyphText, FontListWrapsAndSetsTheConfiguredFace) {
  // The configured face is set before BuildFontList, which picks the current entry by it.
  g_gameConfig[ConfigIndex::UseCustomFont] = 1;
  std::strcpy(g_gameConfig.fontFace, Sj("IPA明朝").c_str());
  BuildFontList();
  ASSERT_NE(g_fontList.current, nullptr);
  EXPECT_STREQ(g_fontList.current->name, Sj("IPA明朝").c_str());
  // The proportional family, whose pitch is not fixed, must stay out of the list.
  for (FontListNode* n = g_fontList.head; n; n = n->next) EXPECT_NE(n->name, Sj("IPA Pゴシック"));
  int count = 0;
  for (FontListNode* n = g_fontList.head; n; n = n->next) ++count;
  // As many steps as there are entries lead back to the start, which needs the tail to wrap to the
  // head.
  for (int i = 0; i < count; ++i) SelectNextFont();
  EXPECT_STREQ(g_gameConfig.fontFace, Sj("IPA明朝").c_str());  // all the way round
  SelectPrevFont();
  SelectNextFont();
  EXPECT_STREQ(g_gameConfig.fontFace, Sj("IPA明朝").c_str());
  g_fontList.current = g_fontList.head;
  SelectPrevFont();
  EXPECT_EQ(g_fontList.current, g_fontList.tail);
  FreeFontList();
  // The configuration is global, so the custom face is switched off again for the tests that
  // follow.
  g_gameConfig[ConfigIndex::UseCustomFont] = 0;
  g_gameConfig.fontFace[0] = 0;
}

}  // namespace
