// The play list's twenty slot files in the save folder, the save and load screens that show them,
// and the confirmed slot actions. Each file is written whole through the atomic writer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "display/transition.h"
#include "platform/files.h"
#include "platform/text.h"
#include "resources/record_io.h"
#include "saves/saves.h"
#include "screens/replay_screen.h"

namespace {

// A full play list of 100 entries makes 16 + 2 x 100 = 216 bytes.
constexpr size_t kSlotFileMax = HxrSlotFileSize(kHxrPlayListMax);

// The file's bytes when it is there and no longer than a valid slot file can be (+1, to see more).
bool ReadSlotFile(int slot, std::vector<uint8_t>* out) {
  // False covers a file that cannot be opened as well as a failed read; after a failed open, out
  // is left as it was.
  FILE* f = platform::OpenFile(HxrSlotPath(slot), "rb");
  if (!f) return false;
  out->resize(kSlotFileMax + 1);
  // A file longer than 216 bytes gives 217 here, a size that fits no count from 1 to 100, so
  // DecodeHxrSlot refuses it without the rest being read.
  const size_t n = std::fread(out->data(), 1, out->size(), f);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  // The decoder compares this size with the count stored in the file, so it must be the number of
  // bytes really read.
  out->resize(n);
  return ok;
}

// On false, out is untouched; ReadHxrSlotInfo relies on that and keeps its zeroed time.
bool ModificationTime(const std::string& path, HxrSlotTime* out) {
  std::error_code error;
  const std::string disk = platform::ResolvePath(path);
  if (disk.empty()) return false;
  const auto written = std::filesystem::last_write_time(disk, error);
  if (error) return false;
  // The file clock has its own epoch and duration, so the time is moved to the system clock and
  // cast to that clock's duration before to_time_t can take it.
  const auto system = std::chrono::file_clock::to_sys(written);
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
  std::tm local{};
  if (!localtime_r(&t, &local)) return false;
  *out = HxrSlotTime{local.tm_sec,  local.tm_min,  local.tm_hour, local.tm_mday, local.tm_mon,
                     local.tm_year, local.tm_wday, local.tm_yday, local.tm_isdst};
  return true;
}

// The bars are held by pointer and may be missing; the list then counts as unscrolled.
int ListTop(const HxrScreen& s) { return s.scrollBars[0] ? s.scrollBars[0]->topRow : 0; }

}  // namespace

// Slots count from 0 and file names from 1, so slot 0 is "hxr001.dat" and slot 19 is "hxr020.dat".
// The folder's length is bounded by its buffer, in case no terminator fits in it.
std::string HxrSlotPath(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "hxr%03d.dat", slot + 1);
  return std::string(g_saveFolder, strnlen(g_saveFolder, sizeof g_saveFolder)) + "/" + name;
}

// The order of the writes is the file format: DecodeHxrSlot reads the same fields in the same
// order, so the two must change together.
std::vector<uint8_t> EncodeHxrSlot(const HxrScreen& s) {
  const int count = std::clamp(s.playListLength, 0, kHxrPlayListMax);
  std::vector<uint8_t> out(HxrSlotFileSize(count));
  RecordWriter w{out.data()};
  w.I32(count);
  for (int k = 0; k < count; ++k) w.U16(uint16_t(s.playList[k]));
  w.I32(ListTop(s));
  w.I32(s.playIcon);
  // The icon is stored twice, as a row of the play list and as the record in that row. With rows
  // 7, 9, 4 and icon 1 the record is 9; an icon outside the list gives -1.
  w.I32(s.playIcon >= 0 && s.playIcon < count ? s.playList[s.playIcon] : -1);
  return out;
}

// The outputs are written after the last check has passed, so a refused file leaves the caller's
// values alone.
int DecodeHxrSlot(const uint8_t* data, size_t size, int recordCount, int32_t* entries, int32_t* count,
                  int32_t* firstRow, int32_t* icon, int32_t* iconRecord) {
  if (!data || size < 4) return 0;
  RecordReader r{data};
  const int32_t n = r.I32();
  // The range is tested before the size is worked out from n, so a negative or huge count ends
  // here. The exact size then guarantees that the reads below stay inside data: a count of 3 needs
  // 22 bytes.
  if (n < 1 || n > kHxrPlayListMax || size != HxrSlotFileSize(n)) return 0;
  int32_t list[kHxrPlayListMax];
  for (int k = 0; k < n; ++k) {
    list[k] = r.U16();
    if (list[k] >= recordCount) return 0;
  }
  const int32_t row = r.I32(), at = r.I32(), record = r.I32();
  // The first row must leave a full window of 10 rows where the list is long enough: 25 entries
  // allow 0..15, and 10 or fewer allow just 0.
  if (row < 0 || row > std::max(0, n - kHxrListRows) || at < 0 || at >= n) return 0;
  std::memcpy(entries, list, sizeof(int32_t) * size_t(n));
  *count = n;
  *firstRow = row;
  *icon = at;
  *iconRecord = record >= 0 && record < recordCount ? record : -1;
  return 1;
}

// Slot actions come back through here with mode 0, which needs no slot pictures. On a refused
// change the old mode, hover and drag stay.
void SetHxrScreenMode(int mode, HxrScreen* screen, int plane) {
  if (!screen) return;
  HxrScreen& s = *screen;
  // The slot screens' pictures come the first time one is shown; without them nothing changes.
  if ((mode == 1 || mode == 2) && !HoldHxrSlotPictures(&s)) return;
  s.mode = mode;
  s.hoveredRegion = 0;
  // DrawHxrScreen draws a dirty screen, so this must be set before the call below.
  s.dirty = 1;
  s.drag = HxrDrag{};
  // The slot rows are read from the disk again on each entry, so they show files written or
  // deleted since the last visit.
  if (mode == 1 || mode == 2)
    for (int slot = 0; slot < kHxrSlots; ++slot) ReadHxrSlotInfo(&s, slot);
  // The new picture goes to the page the transition leads to.
  (void)plane;
  DrawHxrScreen(0, g_transition.pageComposing, nullptr);
  StartTransition(142, 300);
}

void ReadHxrSlotInfo(HxrScreen* screen, int slot) {
  if (!screen || slot < 0 || slot >= kHxrSlots) return;
  HxrSlotInfo& info = screen->slotInfos[slot];
  // The row is emptied first, so nothing of an earlier file shows when this one is missing or
  // refused.
  info = HxrSlotInfo{};
  info.iconRecord = -1;
  const std::string path = HxrSlotPath(slot);
  if (!platform::FileExists(path)) return;
  // Set before the contents are checked: a damaged file still counts as existing and keeps its
  // date, with a count of 0 and no icon.
  info.exists = 1;
  ModificationTime(path, &info.modified);
  std::vector<uint8_t> bytes;
  int32_t entries[kHxrPlayListMax], count = 0, row = 0, icon = 0, record = -1;
  // A file the game refuses shows no scene and no entries.
  if (ReadSlotFile(slot, &bytes) && DecodeHxrSlot(bytes.data(), bytes.size(), int(screen->records.size()),
                                                  entries, &count, &row, &icon, &record)) {
    info.count = count;
    info.iconRecord = record;
  }
}

int SaveHxrSlot(int slot) {
  HxrScreen* s = g_hxrScreen;
  // An empty list is not written, because DecodeHxrSlot refuses a count below 1.
  if (!s || slot < 0 || slot >= kHxrSlots || s->playListLength < 1) return 0;
  const std::vector<uint8_t> bytes = EncodeHxrSlot(*s);
  const std::string path = HxrSlotPath(slot);
  if (platform::WriteFileAtomically(path, bytes.data(), bytes.size())) return 1;
  // The screen goes back to the list either way: the player learns here that nothing was kept.
  SayNotWritten("the replay list", path);
  return 0;
}

int LoadHxrSlot(HxrScreen* screen, int slot) {
  if (!screen || slot < 0 || slot >= kHxrSlots) return 0;
  std::vector<uint8_t> bytes;
  int32_t entries[kHxrPlayListMax], count = 0, row = 0, icon = 0, record = -1;
  // A missing or unreadable file ends silently; the message below is for one that was read but
  // does not decode.
  if (!ReadSlotFile(slot, &bytes)) return 0;
  if (!DecodeHxrSlot(bytes.data(), bytes.size(), int(screen->records.size()), entries, &count, &row, &icon,
                     &record)) {
    std::fprintf(stderr, "morowa: the replay list %s is damaged or names scenes HXRList.txt does not have\n",
                 platform::Cp932ToUtf8(HxrSlotPath(slot)).c_str());
    return 0;
  }
  std::memcpy(screen->playList, entries, sizeof(int32_t) * size_t(count));
  screen->playListLength = count;
  screen->playIcon = icon;
  // The bar must follow the new list; row has already been checked against count, so it cannot
  // point past the end.
  if (ScrollBar* b = screen->scrollBars[0]) {
    b->totalRows = count;
    b->topRow = row;
  }
  screen->dirty = 1;
  return 1;
}

void DeleteHxrSlot(int slot, HxrScreen* screen) {
  if (slot < 0 || slot >= kHxrSlots) return;
  const std::string disk = platform::ResolvePath(HxrSlotPath(slot));
  if (!disk.empty()) std::remove(disk.c_str());
  // The same empty state that ReadHxrSlotInfo gives a missing file, so the row needs no second
  // read. With a null screen the file alone is deleted.
  if (screen) screen->slotInfos[slot] = HxrSlotInfo{0, 0, -1, {}};
}

// Saving and loading return to the list screen whether or not they succeeded; clearing and
// deleting stay on the screen shown and ask for a redraw.
void PerformHxrSlotAction(int action, int plane, HxrScreen* screen) {
  if (!screen) return;
  HxrScreen& s = *screen;
  switch (action) {
    case 0:
      SaveHxrSlot(s.pendingSlot);
      SetHxrScreenMode(0, &s, plane);
      break;
    case 1:
      LoadHxrSlot(&s, s.pendingSlot);
      SetHxrScreenMode(0, &s, plane);
      break;
    case 2:
      // This empties the list in memory and touches no slot file. The length, icon and bar go back
      // to 0 together, so none refers to a row that is gone.
      s.playListLength = 0;
      s.playIcon = 0;
      if (ScrollBar* b = s.scrollBars[0]) b->totalRows = b->topRow = 0;
      s.dirty = 1;
      break;
    case 3:
      DeleteHxrSlot(s.pendingSlot, &s);
      s.hoveredRegion = 0;
      s.dirty = 1;
      break;
    default:
      break;
  }
}
