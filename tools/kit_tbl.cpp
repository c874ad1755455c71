// morowa-kit tbl: ".tbl" hotspot tables from a text description, checked by the game's reader.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "screens/hotspot_map.h"
#include "tools/kit.h"

namespace {

using kit::ParseInt;

// Fills the table from the text, turns it into the file's bytes and has the game's reader accept
// them before the output is opened, so a refused table leaves an existing file untouched.
int Make(const std::vector<std::string>& args) {
  if (args.size() != 2) return kit::Fail("usage: tbl make IN.txt OUT.tbl");
  std::ifstream in(args[0]);
  if (!in) return kit::Fail("cannot read %s", args[0].c_str());
  // Zeroed, so codes without a line keep variable 0 and grid cells that no row mentions keep code
  // 0.
  HotspotTable table{};
  bool named = false;
  int lineNo = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++lineNo;
    const std::vector<std::string> w = kit::LineWords(line);
    if (w.empty()) continue;
    long long a = 0, b = 0;
    if (w[0] == "picture") {
      // The length must stay below the field's size, which leaves at least one byte over for a
      // closing zero.
      if (w.size() != 2 || w[1].empty() || w[1].size() >= kHotspotPictureNameBytes)
        return kit::Fail("line %d: picture NAME (1..12 bytes, no extension)", lineNo);
      std::memcpy(table.pictureName, w[1].c_str(), w[1].size());
      named = true;
    } else if (w[0] == "code") {
      if (w.size() != 3 || !ParseInt(w[1], 1, kHotspotCodes, &a) || !ParseInt(w[2], 0, 2999, &b))
        return kit::Fail("line %d: code C VARIABLE (code 1..255, variable 0..2999)", lineNo);
      // Codes count from 1 and the array from 0, so code 1 uses entry 0 and code 255 entry 254.
      // Code 0 has no entry, which is why the range above starts at 1.
      table.flagVariables[a - 1] = int32_t(b);
    } else if (w[0] == "row") {
      // The upper limit on the words keeps the column below inside the grid. A row without codes
      // is accepted and changes nothing.
      if (w.size() < 2 || w.size() > 2 + kNavGridColumns || !ParseInt(w[1], 0, kNavGridRows - 1, &a))
        return kit::Fail("line %d: row R CODE... (row 0..24, at most 16 codes)", lineNo);
      // The first two words are the keyword and the row, so word i belongs to column i - 2: "row 3
      // 7 0 9" puts 7, 0 and 9 into columns 0 to 2 of row 3 and leaves the other columns as they
      // were.
      for (size_t i = 2; i < w.size(); ++i) {
        if (!ParseInt(w[i], 0, kHotspotCodes, &b)) return kit::Fail("line %d: codes are 0..255", lineNo);
        table.grid.cells[a][i - 2] = uint8_t(b);
      }
    } else {
      return kit::Fail("line %d: picture, code or row", lineNo);
    }
  }
  if (!named) return kit::Fail("%s: no picture line", args[0].c_str());
  std::vector<uint8_t> file(kHotspotTableFileSize);
  WriteHotspotTable(table, file.data());
  HotspotTable check;
  if (!ReadHotspotTable(file.data(), file.size(), &check)) return kit::Fail("the game refuses the result");
  if (!kit::WriteWholeFile(args[1], file.data(), file.size()))
    return kit::Fail("cannot write %s", args[1].c_str());
  return 0;
}

MOROWA_KIT_COMMAND("tbl", "make",
                   "IN.txt OUT.tbl   a hotspot table from lines (# starts a comment):\n"
                   "      picture NAME        the 8-bit code picture NAME.msk\n"
                   "      code C VARIABLE     code C is on while the script variable is not 0\n"
                   "      row R CODE...       row R of the key grid, columns from 0",
                   Make);

}  // namespace
