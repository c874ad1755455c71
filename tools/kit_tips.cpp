// morowa-kit tips: the glossary file "tips.dat" packed from a UTF-8 source, and shown back through
// the game's own reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "screens/glossary.h"
#include "tools/kit.h"

namespace {

// Because the title comes first, page p is strings[p + 1] and the number of pages is one less than
// the number of strings.
struct Keyword {
  int id;
  std::vector<std::string> strings;  // CP932: the title, then the pages
};

// Writes the lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
// The cast to unsigned makes the shift well defined for negative values.
void PutI32(std::vector<unsigned char>& out, int32_t v) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<unsigned char>(uint32_t(v) >> (8 * b)));
}

// Works in two passes: the source is first gathered by category, since a category may be taken up
// again later, and then written out. The file holds all strings, then the count and ids of each
// category, the offset and page count of every id, and last the size of the strings.
int TipsPack(const std::vector<std::string>& args) {
  if (args.size() != 2) return kit::Fail("usage: tips pack OUT.dat SRC.txt");
  std::vector<unsigned char> source;
  if (!kit::ReadWholeFile(args[1], source)) return kit::Fail("cannot read %s", args[1].c_str());
  std::vector<std::vector<Keyword>> categories(kKeywordCategories);
  std::vector<bool> seen(kKeywordIds, false);
  int category = -1, lineNo = 0;
  std::istringstream in(std::string(source.begin(), source.end()));
  std::string line;
  while (std::getline(in, line)) {
    ++lineNo;
    // getline splits at the line feed only, so a source with Windows line ends would otherwise
    // carry a carriage return into its titles and pages.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space),
                      rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (word == "category") {
      category = std::atoi(rest.c_str());
      if (category < 0 || category >= kKeywordCategories) return kit::Fail("line %d: category 0..9", lineNo);
    } else if (word == "keyword") {
      const size_t gap = rest.find(' ');
      const int id = std::atoi(rest.substr(0, gap).c_str());
      std::string title;
      if (category < 0) return kit::Fail("line %d: keyword before its category", lineNo);
      if (id < 0 || id >= kKeywordIds || gap == std::string::npos)
        return kit::Fail("line %d: keyword ID TITLE", lineNo);
      if (!platform::Utf8ToCp932(rest.substr(gap + 1), title))
        return kit::Fail("line %d: not CP932 text", lineNo);
      categories[category].push_back(Keyword{id, {title}});
    } else if (word == "page") {
      std::string text;
      // A page goes to the last keyword of the current category. After a return to an earlier
      // category that is the keyword entered there last, not the one read last.
      if (category < 0 || categories[category].empty())
        return kit::Fail("line %d: page before a keyword", lineNo);
      if (!platform::Utf8ToCp932(rest, text)) return kit::Fail("line %d: not CP932 text", lineNo);
      categories[category].back().strings.push_back(text);
    } else {
      return kit::Fail("line %d: expected category, keyword or page", lineNo);
    }
  }
  std::vector<unsigned char> out;
  // Ids the source does not use keep offset 0 and page count 0. Both arrays are written whole, so
  // an id serves directly as the index.
  int32_t first[kKeywordIds] = {}, pages[kKeywordIds] = {};
  for (const auto& c : categories)
    for (const Keyword& k : c) {
      // The title counts as one string, hence 2. The test comes before the one for repeats, so a
      // repeated keyword needs a page of its own as well.
      if (k.strings.size() < 2) return kit::Fail("keyword %d has no page", k.id);
      // A keyword listed twice keeps the strings of its first entry.
      if (seen[k.id]) continue;
      seen[k.id] = true;
      // The offset is where the title begins. A first keyword "AB" with one page "XYZ" gets offset
      // 0 and page count 1 and takes 3 + 4 = 7 bytes with the closing zeros, so the next keyword
      // starts at 7.
      first[k.id] = int32_t(out.size());
      pages[k.id] = int32_t(k.strings.size() - 1);
      for (const std::string& s : k.strings) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
      }
    }
  // Has to be taken before the tables are appended to the same buffer; it is also the offset at
  // which they begin.
  const int32_t textSize = int32_t(out.size());
  for (const auto& c : categories) {
    PutI32(out, int32_t(c.size()));
    // Repeated ids are written here too, so a keyword can appear in several categories that share
    // one set of strings.
    for (const Keyword& k : c) PutI32(out, k.id);
  }
  for (int32_t v : first) PutI32(out, v);
  for (int32_t v : pages) PutI32(out, v);
  PutI32(out, textSize);
  if (!kit::WriteWholeFile(args[0], out.data(), out.size()))
    return kit::Fail("cannot write %s", args[0].c_str());
  return 0;
}

// Prints the dictionary in the form TipsPack reads, converted back to UTF-8. Empty categories are
// left out, which loses nothing, as TipsPack writes a count of 0 for a category it does not meet.
int TipsShow(const std::vector<std::string>& args) {
  if (args.size() != 1) return kit::Fail("usage: tips show FILE");
  std::vector<unsigned char> bytes;
  if (!kit::ReadWholeFile(args[0], bytes)) return kit::Fail("cannot read %s", args[0].c_str());
  KeywordDictionary d{};
  if (!ReadKeywordDictionary(bytes.data(), bytes.size(), &d))
    return kit::Fail("%s is not a usable tips.dat", args[0].c_str());
  for (int c = 0; c < kKeywordCategories; ++c) {
    if (d.categoryCounts[c] == 0) continue;
    std::printf("category %d\n", c);
    for (int i = 0; i < d.categoryCounts[c]; ++i) {
      const int id = d.categoryLists[c][i];
      // Index -1 asks for the title; the pages count from 0.
      std::printf("keyword %d %s\n", id, platform::Cp932ToUtf8(GetKeywordString(&d, c, i, -1)).c_str());
      for (int p = 0; p < d.pageCount[id]; ++p)
        std::printf("page %s\n", platform::Cp932ToUtf8(GetKeywordString(&d, c, i, p)).c_str());
    }
  }
  // Released only after the last string has been fetched from the dictionary.
  FreeKeywordDictionary(&d);
  return 0;
}

}  // namespace

MOROWA_KIT_COMMAND("tips", "pack", "OUT.dat SRC.txt", TipsPack);
MOROWA_KIT_COMMAND("tips", "show", "FILE", TipsShow);
