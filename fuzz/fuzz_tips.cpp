// "tips.dat" from any bytes: the reader accepts or refuses without a read past the input; what it
// accepts gives every listed keyword's title and pages within its text block, and a refusal leaves
// the dictionary empty.
#include <cstdint>
#include <cstring>

#include "screens/glossary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeywordDictionary d{};
  if (!ReadKeywordDictionary(data, size, &d)) {
    if (d.textBlock || d.textSize || d.categoryCounts[0]) __builtin_trap();
    return 0;
  }
  for (int c = 0; c < kKeywordCategories; ++c)
    for (int i = 0; i < d.categoryCounts[c]; ++i) {
      const int id = d.categoryLists[c][i];
      if (id < 0 || id >= kKeywordIds) __builtin_trap();
      for (int page = -1; page < d.pageCount[id] && page < 64; ++page) {
        const char* s = GetKeywordString(&d, c, i, page);
        if (!s || s < d.textBlock || s >= d.textBlock + d.textSize) __builtin_trap();
        if (!std::memchr(s, 0, size_t(d.textBlock + d.textSize - s))) __builtin_trap();
      }
    }
  FreeKeywordDictionary(&d);
  return 0;
}
