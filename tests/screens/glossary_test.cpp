// "tips.dat" good and damaged, the half-width fold, the control codes of a glossary page, the
// position lookup and the list's enabled items.
#include "screens/glossary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text/message.h"

namespace {

struct Keyword {
  int id;
  std::vector<std::string> strings;  // title, then the pages; none: an id listed again
};

// A file of the game's layout: the text block, ten lists, offsets, page counts, the block's size.
std::vector<uint8_t> Tips(const std::vector<std::vector<Keyword>>& categories) {
  std::string text;
  int32_t first[kKeywordIds] = {}, pages[kKeywordIds] = {};
  for (const auto& c : categories)
    for (const Keyword& k : c) {
      if (k.strings.empty()) continue;  // its id listed again
      first[k.id] = int32_t(text.size());
      pages[k.id] = int32_t(k.strings.size()) - 1;
      for (const std::string& s : k.strings) text += s + '\0';
    }
  std::vector<uint8_t> out(text.begin(), text.end());
  auto i32 = [&](int32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(uint32_t(v) >> (8 * b)));
  };
  for (int c = 0; c < kKeywordCategories; ++c) {
    const int n = c < int(categories.size()) ? int(categories[c].size()) : 0;
    i32(n);
    for (int i = 0; i < n; ++i) i32(categories[c][i].id);
  }
  for (int32_t v : first) i32(v);
  for (int32_t v : pages) i32(v);
  i32(int32_t(text.size()));
  return out;
}

const std::vector<std::vector<Keyword>> kTwoCategories = {
    {{3, {"Alpha", "a0", "a1", "a2"}}, {9, {"Beta", "b0"}}},
    {{200, {"Gamma", "g0"}}},
};

class Glossary : public testing::Test {
 protected:
  void TearDown() override {
    FreeKeywordDictionary(&d);
    DestroyKeywordDictionary();
    std::memset(g_keywordStates, 0, sizeof g_keywordStates);
    g_keywordList = KeywordListScreen{};
  }
  KeywordDictionary d{};
};

TEST_F(Glossary, ReadsPagesAndPositions) {
  const std::vector<uint8_t> f = Tips(kTwoCategories);
  ASSERT_EQ(ReadKeywordDictionary(f.data(), f.size(), &d), 1);
  EXPECT_STREQ(GetKeywordString(&d, 0, 0, -1), "Alpha");
  EXPECT_STREQ(GetKeywordString(&d, 0, 0, 2), "a2");
  EXPECT_EQ(GetKeywordString(&d, 0, 0, 3), nullptr);
  EXPECT_STREQ(GetKeywordString(&d, 1, 0, 0), "g0");
  EXPECT_EQ(GetKeywordString(&d, 2, 0, 0), nullptr);  // a category without a list
  g_keywordDictionary = new KeywordDictionary(d);
  d = KeywordDictionary{};
  int c = 0, i = 0;
  FindKeyword(200, &c, &i);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(i, 0);
  FindKeyword(4, &c, &i);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(i, -1);
}

TEST_F(Glossary, DamagedFilesGiveAnEmptyDictionary) {
  const std::vector<uint8_t> good = Tips(kTwoCategories);
  const size_t textSize = good.size() - 4 - 2 * 4 * kKeywordIds - 4 * 13;
  auto patch = [&](size_t at, int32_t v) {
    std::vector<uint8_t> f = good;
    for (int b = 0; b < 4; ++b) f[at + b] = uint8_t(uint32_t(v) >> (8 * b));
    return f;
  };
  const size_t lists = textSize, offsets = textSize + 4 * 13, counts = offsets + 4 * kKeywordIds;
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      std::vector<uint8_t>(good.begin(), good.end() - 5),  // truncated
      patch(good.size() - 4, int32_t(good.size())),        // text block past the file
      patch(lists, 100000),                                // count past the file
      patch(lists, -1),
      patch(lists + 4, 257),                      // id outside 0..256
      patch(offsets + 4 * 3, int32_t(textSize)),  // first string past the block
      patch(counts + 4 * 9, 0),                   // a keyword without pages
      patch(counts + 4 * 200, 2),                 // its last page has no zero in the block
  };
  for (size_t k = 0; k < bad.size(); ++k) {
    EXPECT_EQ(ReadKeywordDictionary(bad[k].data(), bad[k].size(), &d), 0) << k;
    EXPECT_EQ(d.textBlock, nullptr) << k;
    EXPECT_EQ(d.categoryCounts[0], 0) << k;
  }
}

// A keyword listed many times is checked once: the list still loads whole, and a damaged keyword
// behind the repeats is still found.
TEST_F(Glossary, AKeywordListedManyTimesIsCheckedOnce) {
  std::vector<std::vector<Keyword>> lists = kTwoCategories;
  std::vector<std::string> pages(2000, "p");
  pages.insert(pages.begin(), "Many");
  lists[0].insert(lists[0].begin(), Keyword{7, pages});
  for (int k = 0; k < 20000; ++k) lists[0].push_back(Keyword{7, {}});  // only its id is listed again
  std::vector<uint8_t> f = Tips(lists);
  ASSERT_EQ(ReadKeywordDictionary(f.data(), f.size(), &d), 1);
  EXPECT_EQ(d.categoryCounts[0], 20003);
  EXPECT_STREQ(GetKeywordString(&d, 0, 20002, 1999), "p");
  FreeKeywordDictionary(&d);
  // Keyword 200 (listed after the repeats) loses the zero of its last page.
  const size_t counts = f.size() - 4 - 4 * kKeywordIds;
  for (int b = 0; b < 4; ++b) f[counts + 4 * 200 + b] = uint8_t(uint32_t(2) >> (8 * b));
  EXPECT_EQ(ReadKeywordDictionary(f.data(), f.size(), &d), 0);
}

TEST(GlossaryText, FoldsFullWidthPunctuation) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\x87\x49"
       "a",
       "   a"},  // (10) three blanks
      {"\x87\x53\x81\x44\x81\x49\x81\x69\x81\x6a", " .!()"},
      {"\x81\x75\x81\x76\x81\x41\x81\x42\x81\x45", "\xa2\xa3\xa4\xa1\xa5"},
      {"\x82\xa0%C000F\x81\x44", "\x82\xa0%C000F."},  // codes and other characters kept
      {"x\x81", "x\x81"},                             // a last single byte
  };
  for (const Case& c : cases) {
    char text[kKeywordTextBytes] = {};
    std::strcpy(text, c.in);
    FoldToHalfWidth(text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
  // Growth past the buffer is cut at a character boundary.
  char big[kKeywordTextBytes] = {};
  for (int i = 0; i < 1022; i += 2) std::memcpy(big + i, "\x87\x49", 2);
  FoldToHalfWidth(big);
  EXPECT_EQ(std::strlen(big), 1023u);
}

TEST_F(Glossary, PreparesColoursLinksAndStates) {
  char text[kKeywordTextBytes];
  std::strcpy(text, "a%C000Fb%TS003c%TEd%N%K%TS999e%WS123f%TS1");
  g_keywordStates[3] = 0;
  PrepareKeywordText(text);
  EXPECT_STREQ(text, "abcd\\nef1");  // a code short of its digits goes alone
  const KeywordDetailScreen& s = g_keywordDetail;
  EXPECT_EQ(s.colours[0], 15);
  EXPECT_EQ(s.colours[1], 1);
  EXPECT_EQ(s.links[1], kNoLink);
  EXPECT_EQ(s.links[2], 3);
  EXPECT_EQ(s.links[3], kNoLink);
  EXPECT_EQ(s.links[6], kNoLink);  // 999 is no keyword
  EXPECT_EQ(g_keywordStates[3], 1);
  g_keywordStates[3] = 2;
  std::strcpy(text, "%TS003x");
  PrepareKeywordText(text);
  EXPECT_EQ(g_keywordStates[3], 2);  // states never go back
}

TEST_F(Glossary, ListItemsEnabled) {
  const std::vector<uint8_t> f = Tips(kTwoCategories);
  g_keywordDictionary = new KeywordDictionary{};
  ASSERT_EQ(ReadKeywordDictionary(f.data(), f.size(), g_keywordDictionary), 1);
  g_keywordList.category = 0;
  g_keywordList.scroll = 0;
  EXPECT_EQ(IsKeywordListItemEnabled(4), 0);  // at the top
  EXPECT_EQ(IsKeywordListItemEnabled(5), 1);
  EXPECT_EQ(IsKeywordListItemEnabled(6), 0);  // the current tab
  EXPECT_EQ(IsKeywordListItemEnabled(7), 1);
  EXPECT_EQ(IsKeywordListItemEnabled(17), 1);  // row 1: the second keyword
  EXPECT_EQ(IsKeywordListItemEnabled(18), 0);
  g_keywordList.scroll = 1;  // the last keyword in the first row
  EXPECT_EQ(IsKeywordListItemEnabled(5), 0);
  EXPECT_EQ(IsKeywordListItemEnabled(4), 1);
  // The key cursor from nothing: the first enabled cell row by row.
  g_keywordList.hoveredItem = 0;
  EXPECT_EQ(MoveKeywordListCursorDown(), 16);  // tab 0 is current: row 0 goes on to the first row
}

// The kit packs a UTF-8 source the game reads back, and refuses what the game would refuse.
TEST_F(Glossary, KitPacksWhatTheGameReads) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tips_kit_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "src.txt")
      << "# two categories\ncategory 1\nkeyword 5 用語\npage 一%TS006x%TE\npage 二\n"
         "category 2\nkeyword 6 Other\npage p\n";
  const std::string kit = std::string("'") + MOROWA_KIT + "' ";
  const std::string out = (dir / "tips.dat").string();
  ASSERT_EQ(std::system((kit + "tips pack '" + out + "' '" + (dir / "src.txt").string() + "'").c_str()), 0);
  std::ifstream f(out, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(ReadKeywordDictionary(bytes.data(), bytes.size(), &d), 1);
  EXPECT_STREQ(GetKeywordString(&d, 1, 0, -1), "\x97\x70\x8c\xea");  // 用語 in CP932
  EXPECT_STREQ(GetKeywordString(&d, 1, 0, 1), "\x93\xf1");
  EXPECT_STREQ(GetKeywordString(&d, 2, 0, 0), "p");
  std::ofstream(dir / "bad.dat") << "abc";
  EXPECT_NE(std::system((kit + "tips show '" + (dir / "bad.dat").string() + "' 2>/dev/null").c_str()), 0);
  EXPECT_EQ(std::system((kit + "tips show '" + out + "' >/dev/null").c_str()), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
