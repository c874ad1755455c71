// morowa-kit hxr: the scene-replay list "HXRList.txt", the play-list slot files "hxr%03d.dat" and
// the playback program, all through the game's own reader and builder.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "screens/replay_screen.h"
#include "tools/kit.h"

namespace {

// A list file as the game reads it: UTF-8 sources are converted, CP932 taken as it is.
bool ReadList(const std::string& path, std::string* cp932) {
  std::vector<unsigned char> bytes;
  if (!kit::ReadWholeFile(path, bytes)) return false;
  const std::string raw(bytes.begin(), bytes.end());
  // The conversion itself decides the encoding: when the bytes do not convert from UTF-8, they are
  // kept unchanged as CP932.
  if (!platform::Utf8ToCp932(raw, *cp932)) *cp932 = raw;
  return true;
}

std::string Utf8(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }

// Accepts a text only if strtol used it to the end. It checks no range, and out may be written
// even when the result is false, so callers test the result first and then their own limits.
bool ParseNumber(const std::string& text, long* out) {
  char* end = nullptr;
  *out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == 0;
}

int HxrList(const std::vector<std::string>& args) {
  if (args.size() != 1 && !(args.size() == 3 && args[1] == "--cp932"))
    return kit::Fail("usage: hxr list LIST.txt [--cp932 OUT.txt]");
  std::string text;
  if (!ReadList(args[0], &text)) return kit::Fail("cannot read %s", args[0].c_str());
  std::vector<HxrEntry> records;
  ParseHxrList(text.data(), text.size(), &records);
  // The count is checked before the first line is printed, so a list that is too long produces an
  // error and no partial listing.
  if (records.size() > size_t(kHxrMaxEntries))
    return kit::Fail("%zu records: the game takes at most %d", records.size(), kHxrMaxEntries);
  for (size_t r = 0; r < records.size(); ++r) {
    const HxrEntry& e = records[r];
    std::printf("%zu %d %d %d %s %s %s\n", r, e.flagVariable, e.param1, e.param2,
                Utf8(e.thumbnailName).c_str(), Utf8(e.title).c_str(), Utf8(e.description).c_str());
  }
  // Writes the converted text itself, not the parsed records, so anything the parser passed over
  // is still in the output.
  if (args.size() == 3 && !kit::WriteWholeFile(args[2], text.data(), text.size()))
    return kit::Fail("cannot write %s", args[2].c_str());
  return 0;
}

// Fills in a screen object with the play list, the icon and the top row of the first scroll bar,
// then lets EncodeHxrSlot turn that state into the file's bytes.
int HxrPack(const std::vector<std::string>& args) {
  if (args.size() < 4) return kit::Fail("usage: hxr pack OUT.dat ROW ICON INDEX...");
  auto s = std::make_unique<HxrScreen>();
  ScrollBar bar{};
  s->scrollBars[0] = &bar;
  long row = 0, icon = 0;
  if (!ParseNumber(args[1], &row) || !ParseNumber(args[2], &icon))
    return kit::Fail("ROW and ICON are numbers");
  // The first three arguments are OUT.dat, ROW and ICON; the rest are entries. This check must
  // come before the loop, which appends to the fixed-size playList without testing for room.
  if (args.size() - 3 > size_t(kHxrPlayListMax)) return kit::Fail("at most %d entries", kHxrPlayListMax);
  for (size_t i = 3; i < args.size(); ++i) {
    long index = 0;
    // An index has to fit 16 bits, the same range HxrShow allows for when it has no list.
    if (!ParseNumber(args[i], &index) || index < 0 || index > 0xFFFF)
      return kit::Fail("%s: a record index 0..65535", args[i].c_str());
    s->playList[s->playListLength++] = int32_t(index);
  }
  bar.topRow = int32_t(row);
  s->playIcon = int32_t(icon);
  const std::vector<uint8_t> bytes = EncodeHxrSlot(*s);
  // bar is a local declared after s and so ends first; the screen drops its pointer once encoding
  // is done.
  s->scrollBars[0] = nullptr;
  if (!kit::WriteWholeFile(args[0], bytes.data(), bytes.size()))
    return kit::Fail("cannot write %s", args[0].c_str());
  return 0;
}

int HxrShow(const std::vector<std::string>& args) {
  if (args.size() != 1 && !(args.size() == 3 && args[1] == "--list"))
    return kit::Fail("usage: hxr show FILE.dat [--list LIST.txt]");
  std::vector<HxrEntry> records;
  int recordCount = 0x10000;  // without a list any index a file can hold
  if (args.size() == 3) {
    std::string text;
    if (!ReadList(args[2], &text)) return kit::Fail("cannot read %s", args[2].c_str());
    ParseHxrList(text.data(), text.size(), &records);
    // With a list, the slot is decoded against the real number of records instead of the widest
    // range.
    recordCount = int(records.size());
  }
  std::vector<unsigned char> bytes;
  if (!kit::ReadWholeFile(args[0], bytes)) return kit::Fail("cannot read %s", args[0].c_str());
  int32_t entries[kHxrPlayListMax], count = 0, row = 0, icon = 0, iconRecord = -1;
  if (!DecodeHxrSlot(bytes.data(), bytes.size(), recordCount, entries, &count, &row, &icon, &iconRecord))
    return kit::Fail("%s: the game refuses this slot file", args[0].c_str());
  std::printf("count %d\nrow %d\nicon %d\nicon record %d\n", count, row, icon, iconRecord);
  for (int k = 0; k < count; ++k) {
    std::printf("entry %d %d", k, entries[k]);
    // Without a list, records is empty, so this test fails for each entry and only the index is
    // printed.
    if (entries[k] < int(records.size())) std::printf(" %s", Utf8(records[size_t(entries[k])].title).c_str());
    std::printf("\n");
  }
  return 0;
}

// Builds a playback program by putting a screen object into the state a choice on the replay
// screen would leave. The third argument sets hoveredRegion, together with the play list or the
// scroll position where needed; the seen flags are then set and BuildHxrPlaybackProgram works from
// that state.
int HxrProgram(const std::vector<std::string>& args) {
  const char* usage =
      "usage: hxr program LIST.txt OUT.bin start|icon FILE.dat | all [--seen I,J,...] | scene N [--seen "
      "I,J,...]";
  if (args.size() < 3) return kit::Fail("%s", usage);
  auto s = std::make_unique<HxrScreen>();
  std::string text;
  if (!ReadList(args[0], &text)) return kit::Fail("cannot read %s", args[0].c_str());
  ParseHxrList(text.data(), text.size(), &s->records);
  if (s->records.size() > size_t(kHxrMaxEntries)) return kit::Fail("more than %d records", kHxrMaxEntries);
  ScrollBar bars[3]{};
  for (int i = 0; i < 3; ++i) s->scrollBars[i] = &bars[i];
  const std::string& what = args[2];
  size_t next = 3;
  if (what == "start" || what == "icon") {
    if (args.size() != 4) return kit::Fail("%s", usage);
    std::vector<unsigned char> bytes;
    if (!kit::ReadWholeFile(args[3], bytes)) return kit::Fail("cannot read %s", args[3].c_str());
    int32_t count = 0, row = 0, icon = 0, iconRecord = -1;
    if (!DecodeHxrSlot(bytes.data(), bytes.size(), int(s->records.size()), s->playList, &count, &row, &icon,
                       &iconRecord))
      return kit::Fail("%s: the game refuses this slot file", args[3].c_str());
    // The decoded count and icon are copied into the screen because DecodeHxrSlot filled only
    // playList there directly. The row is decoded but not used for the program.
    s->playListLength = count;
    s->playIcon = icon;
    s->hoveredRegion = what == "start" ? 2 : 3;
    next = 4;
  } else if (what == "all") {
    s->hoveredRegion = 23;
  } else if (what == "scene") {
    long n = 0;
    if (args.size() < 4 || !ParseNumber(args[3], &n) || n < 0) return kit::Fail("%s", usage);
    // Scenes count from 0 and lie three to a row: N = 7 gives top row 7 / 3 = 2 and region 33 + 7
    // % 3 = 34.
    bars[1].topRow = int32_t(n / 3);
    s->hoveredRegion = 33 + int(n % 3);
    next = 4;
  } else {
    return kit::Fail("%s", usage);
  }
  // Every scene seen unless --seen names them (an empty list: none).
  std::vector<int16_t> variables(3000, 0);
  // next is the first argument the chosen form has not used: 3 for "all", 4 for the others. What
  // remains must be exactly "--seen" and its list.
  if (next < args.size()) {
    if (args.size() != next + 2 || args[next] != "--seen") return kit::Fail("%s", usage);
    std::istringstream in(args[next + 1]);
    std::string item;
    while (std::getline(in, item, ',')) {
      long r = 0;
      if (!ParseNumber(item, &r) || r < 0 || r >= long(s->records.size()))
        return kit::Fail("--seen: %s is no record", item.c_str());
      // The flag is stored under the record's variable number, not its index, so records that
      // share a variable become seen together.
      variables[size_t(s->records[size_t(r)].flagVariable)] = 1;
    }
  } else {
    for (const HxrEntry& e : s->records) variables[size_t(e.flagVariable)] = 1;
  }
  // The seen flags have to be brought up to date from variables before the program is built.
  UpdateHxrSeenFlags(s.get(), variables.data());
  if (!BuildHxrPlaybackProgram(s.get())) return kit::Fail("nothing to play");
  // The scroll bars are locals of this function, so the screen's pointers are cleared before they
  // go away. The program itself is held by s and stays readable for the write below.
  for (ScrollBar*& b : s->scrollBars) b = nullptr;
  if (!kit::WriteWholeFile(args[1], s->program, s->programSize))
    return kit::Fail("cannot write %s", args[1].c_str());
  return 0;
}

}  // namespace

MOROWA_KIT_COMMAND(
    "hxr", "list",
    "LIST.txt [--cp932 OUT.txt]\n"
    "      the records the game accepts (exit 1 past 200); --cp932 writes the list as the game reads it",
    HxrList);
MOROWA_KIT_COMMAND("hxr", "pack", "OUT.dat ROW ICON INDEX...\n      a play-list slot file", HxrPack);
MOROWA_KIT_COMMAND("hxr", "show",
                   "FILE.dat [--list LIST.txt]\n      a slot file as the game reads it (exit 1 when refused)",
                   HxrShow);
// The words listed here are matched literally in HxrProgram, which also has its own usage text, so
// a new form has to be added in all three places.
MOROWA_KIT_COMMAND(
    "hxr", "program",
    "LIST.txt OUT.bin start|icon FILE.dat | all|scene N [--seen I,J,...]\n"
    "      the playback program of a slot's list, of every seen scene or of the N-th seen scene",
    HxrProgram);
