#include "screens/replay_screen.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "display/transition.h"
#include "platform/files.h"
#include "resources/archive.h"
#include "resources/resource_errors.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/screen_common.h"
#include "script/script.h"
#include "shell/shell.h"

HxrScreen* g_hxrScreen;

namespace {

constexpr const char* kListName = "HXRList.txt";
constexpr const char* kPictureArchive = "CHIP.ARC";
constexpr int kVariableCount = 3000;
constexpr int kEntryVariable = 901;
constexpr int kParam1Variable = 701, kParam2Variable = 765;
constexpr int kDialogGlideX = 446, kDialogGlideY = 302;
constexpr uint32_t kGlideMs = 250;

void LetGoOfPictures(HxrScreen& s);

// List screen regions.
constexpr int kBack = 1, kPlayFromStart = 2, kPlayFromIcon = 3, kClear = 4, kSave = 5, kLoad = 6;
constexpr int kListUp = 7, kListDown = 8, kListBar = 9, kFirstRow = 10, kLastRow = 19;
constexpr int kGridUp = 20, kGridDown = 21, kGridBar = 22, kPlayAll = 23;
constexpr int kFirstCell = 24, kLastCell = 32, kFirstButton = 33, kLastButton = 41;
// Slot screen regions.
constexpr int kSlotBack = 1, kSlotUp = 2, kSlotDown = 3, kSlotBar = 4, kFirstSlotRow = 5, kLastSlotRow = 8;

constexpr RECT kListBarArea{278, 0, 409, 768};
constexpr RECT kRightBarArea{937, 0, 1024, 768};
constexpr RECT kWholeScreen{0, 0, 1024, 768};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The next blank-separated field of [*p, end).
bool NextField(const char** p, const char* end, std::string* out) {
  const char* q = *p;
  while (q < end && IsSpace(*q)) ++q;
  const char* start = q;
  while (q < end && !IsSpace(*q) && *q != 0) ++q;
  if (q == start) return false;
  out->assign(start, size_t(q - start));
  *p = q;
  return true;
}

bool ParseInt(const std::string& field, int32_t* out) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(field.c_str(), &end, 10);
  if (errno != 0 || end != field.c_str() + field.size() || v < INT32_MIN || v > INT32_MAX) return false;
  *out = int32_t(v);
  return true;
}

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

ScrollBar* Bar(HxrScreen& s, int i) { return s.scrollBars[i]; }
int Top(const HxrScreen& s, int i) { return s.scrollBars[i] ? s.scrollBars[i]->topRow : 0; }

RECT PartRect(const ZokFrameInfo* p) {
  return p ? RECT{p->x, p->y, p->x + p->width, p->y + p->height} : RECT{0, 0, 0, 0};
}
const ZokFrameInfo* MainPart(const HxrScreen& s, int k) {
  return k < int(s.mainParts.size()) ? &s.mainParts[size_t(k)] : nullptr;
}
const ZokFrameInfo* DataPart(const HxrScreen& s, int k) {
  return k < int(s.dataParts.size()) ? &s.dataParts[size_t(k)] : nullptr;
}

void MakeScrollBars(HxrScreen& s) {
  for (ScrollBar*& b : s.scrollBars)
    if (!b) b = new (std::nothrow) ScrollBar{};
  RECT list = PartRect(MainPart(s, 16)), grid = PartRect(MainPart(s, 46)), slots = PartRect(DataPart(s, 15));
  list.right -= 2;
  grid.right -= 2;
  slots.left += 1;
  slots.right -= 1;
  if (s.scrollBars[0]) InitScrollBar(s.scrollBars[0], list, kHxrListRows, 0);
  if (s.scrollBars[1]) InitScrollBar(s.scrollBars[1], grid, kHxrGridRows, (s.seenCount + 2) / 3);
  if (s.scrollBars[2]) InitScrollBar(s.scrollBars[2], slots, kHxrSlotRows, kHxrSlots);
}

void DeleteScrollBars(HxrScreen& s) {
  for (ScrollBar*& b : s.scrollBars) {
    delete b;
    b = nullptr;
  }
}

void ScrollBy(HxrScreen& s, int bar, int rows) {
  ScrollBar* b = Bar(s, bar);
  if (!b) return;
  if (rows < 0 && b->topRow > 0) {
    b->topRow -= 1;
    s.dirty = 1;
  } else if (rows > 0 && b->topRow + b->visibleRows < b->totalRows) {
    b->topRow += 1;
    s.dirty = 1;
  }
}

// The play list's bar follows its length; a top past the last page comes back.
void SyncListBar(HxrScreen& s) {
  ScrollBar* b = Bar(s, 0);
  if (!b) return;
  b->totalRows = s.playListLength;
  b->topRow = std::clamp(b->topRow, 0, std::max(0, s.playListLength - kHxrListRows));
}

void InsertEntry(HxrScreen& s, int at, int record) {
  if (s.playListLength >= kHxrPlayListMax) return;
  at = std::clamp(at, 0, s.playListLength);
  std::memmove(&s.playList[at + 1], &s.playList[at], sizeof(int32_t) * size_t(s.playListLength - at));
  s.playList[at] = record;
  s.playListLength += 1;
}

void RemoveEntry(HxrScreen& s, int at) {
  if (at < 0 || at >= s.playListLength) return;
  std::memmove(&s.playList[at], &s.playList[at + 1], sizeof(int32_t) * size_t(s.playListLength - at - 1));
  s.playListLength -= 1;
}

int HitRegion(const HxrScreen& s, int x, int y) {
  if (s.mode != 0 && !AreHxrSlotPicturesHeld(s)) return 0;
  const MaskBuffer& map = s.mode == 0 ? s.mainHitMap : s.dataHitMap;
  if (!map.data || x < 0 || y < 0 || x >= map.width || y >= map.height) return 0;
  const int region = map.data[size_t(y) * size_t(map.width) + size_t(x)];
  return IsHxrRegionEnabled(&s, region) ? region : 0;
}

bool IsScrollControl(const HxrScreen& s, int region) {
  if (s.mode == 0)
    return (region >= kListUp && region <= kListBar) || (region >= kGridUp && region <= kGridBar);
  return region >= kSlotUp && region <= kSlotBar;
}

// The drop position of a dragged row or thumbnail under the pointer.
int DropTargetAt(const HxrScreen& s, int x, int y, bool thumbnail) {
  const ZokFrameInfo* zone = MainPart(s, 30);
  if (!zone) return HxrDrop::Nowhere;
  const bool inColumn = x >= zone->x && x < zone->x + zone->width;
  const int top = Top(s, 0);
  if (inColumn) {
    const int bands = std::min(kHxrListRows, s.playListLength);
    for (int i = 0; i <= bands; ++i)
      if (y >= 286 + 30 * i && y < 316 + 30 * i) return i + 1;
    if (y >= 256 && y < 286 && top > 0) return HxrDrop::ScrollUp;
    if (y >= 616 && y < 646 && top + kHxrListRows < s.playListLength) return HxrDrop::ScrollDown;
  }
  if (thumbnail && Inside(PartRect(zone), x, y)) return HxrDrop::Append;
  return HxrDrop::Nowhere;
}

void OpenDialog(HxrScreen& s, int type) {
  if (!OpenConfirmDialog(0, type)) return;
  g_pendingRequests.glideBackOnAnswer = 1;
  StartCursorGlide(kDialogGlideX, kDialogGlideY, kGlideMs);
}

void AskReplayAction(HxrScreen& s, int action, int slot, int type) {
  s.pendingSlot = slot;
  g_pendingRequests.replayActionRequest[action] = 1;
  OpenDialog(s, type);
}

void StartDrag(HxrScreen& s, int region, int value, const RECT& area, int x, int y) {
  s.drag = HxrDrag{};
  s.drag.active = 1;
  s.drag.region = region;
  s.drag.value = value;
  s.drag.area = area;
  s.drag.startX = x;
  s.drag.startY = y;
}

void StartPlayback(HxrScreen& s) {
  PlayUiSound(UiSound::Decide);
  BuildHxrPlaybackProgram(&s);
  s.open = 0;
  s.playbackStarted = 1;
  s.drag = HxrDrag{};
  LetGoOfPictures(s);
}

void StartBarDrag(HxrScreen& s, int bar, int region, int x, int y) {
  ScrollBar* b = Bar(s, bar);
  if (!b || b->totalRows <= b->visibleRows) return;
  const int row = GetScrollBarPosition(b, y, 0);
  if (row == b->topRow) {
    StartDrag(s, region, 0, bar == 0 ? kListBarArea : kRightBarArea, x, y);
  } else {
    b->topRow = row;
    s.dirty = 1;
  }
}

void ClickListScreen(HxrScreen& s, int plane, int x, int y, bool right) {
  const int region = s.hoveredRegion;
  switch (region) {
    case kBack:
      PlayUiSound(right ? UiSound::Cancel : UiSound::Decide);
      CloseHxrScreen(&s);
      return;
    case kPlayFromStart:
    case kPlayFromIcon:
    case kPlayAll:
      StartPlayback(s);
      return;
    case kClear:
      PlayUiSound(UiSound::Decide);
      AskReplayAction(s, 2, s.pendingSlot, int(ConfirmDialogType::ClearPlayList));
      return;
    case kSave:
    case kLoad:
      PlayUiSound(UiSound::Decide);
      SetHxrScreenMode(region == kSave ? 1 : 2, &s, plane);
      return;
    case kListUp:
    case kGridUp:
      ScrollBy(s, region == kListUp ? 0 : 1, -1);
      return;
    case kListDown:
    case kGridDown:
      ScrollBy(s, region == kListDown ? 0 : 1, 1);
      return;
    case kListBar:
    case kGridBar:
      StartBarDrag(s, region == kListBar ? 0 : 1, region, x, y);
      return;
    default:
      break;
  }
  if (region >= kFirstButton && region <= kLastButton) {
    StartPlayback(s);
  } else if (region >= kFirstRow && region <= kLastRow) {
    const int entry = Top(s, 0) + region - kFirstRow;
    if (entry != s.playIcon) {
      s.playIcon = entry;
      PlayUiSound(UiSound::Decide);
      s.dirty = 1;
    }
    if (s.playListLength >= 2) StartDrag(s, region, entry, kWholeScreen, x, y);
  } else if (region >= kFirstCell && region <= kLastCell) {
    const int cell = region - kFirstCell;
    const int record = GetNthSeenScene(&s, Top(s, 1) * 3 + cell);
    if (s.playListLength >= kHxrPlayListMax || record < 0) return;
    StartDrag(s, region, record, kWholeScreen, x, y);
    s.drag.grabX = x - (399 + 190 * (cell % 3));
    s.drag.grabY = y - (188 + 150 * (cell / 3));
  }
}

void ClickSlotScreen(HxrScreen& s, int plane, int x, int y, bool right) {
  const int region = s.hoveredRegion;
  switch (region) {
    case kSlotBack:
      PlayUiSound(right ? UiSound::Cancel : UiSound::Decide);
      SetHxrScreenMode(0, &s, plane);
      return;
    case kSlotUp:
      ScrollBy(s, 2, -1);
      return;
    case kSlotDown:
      ScrollBy(s, 2, 1);
      return;
    case kSlotBar:
      StartBarDrag(s, 2, region, x, y);
      return;
    default:
      break;
  }
  if (region < kFirstSlotRow || region > kLastSlotRow) return;
  PlayUiSound(UiSound::Decide);
  const int slot = Top(s, 2) + region - kFirstSlotRow;
  if (slot < 0 || slot >= kHxrSlots) return;
  if (s.mode == 1) {
    if (!s.slotInfos[slot].exists) {
      SaveHxrSlot(slot);
      SetHxrScreenMode(0, &s, plane);
    } else {
      AskReplayAction(s, 0, slot, int(ConfirmDialogType::OverwriteSave));
    }
  } else {
    AskReplayAction(s, 1, slot, int(ConfirmDialogType::Load));
  }
}

// The click of the secondary button; false when it goes on as the region's own click.
bool RightClickOwn(HxrScreen& s) {
  const int region = s.hoveredRegion;
  if (s.mode == 0) {
    if (region >= kFirstRow && region <= kLastRow) {
      ScrollBar* b = Bar(s, 0);
      const int at = Top(s, 0) + region - kFirstRow;
      if (at >= s.playListLength) return true;
      RemoveEntry(s, at);
      s.dirty = 1;
      if (b) {
        b->totalRows = std::max(0, b->totalRows - 1);
        if (b->topRow > 0) b->topRow -= 1;
      }
      if (s.playIcon != 0 && s.playIcon >= at) s.playIcon -= 1;
      PlayUiSound(UiSound::Cancel);
      return true;
    }
    return false;
  }
  if (s.mode == 2 && region >= kFirstSlotRow && region <= kLastSlotRow) {
    PlayUiSound(UiSound::Cancel);
    AskReplayAction(s, 3, Top(s, 2) + region - kFirstSlotRow, int(ConfirmDialogType::DeleteReplaySlot));
    return true;
  }
  return false;
}

}  // namespace

// ---- The list file.

int ParseHxrLine(const char* line, size_t length, HxrEntry* out) {
  if (!line || length > size_t(kHxrLineBytes)) return 0;
  const char* p = line;
  const char* end = line + length;
  std::string f[6];
  for (std::string& field : f)
    if (!NextField(&p, end, &field)) return 0;
  HxrEntry e{};
  if (!ParseInt(f[0], &e.flagVariable) || !ParseInt(f[1], &e.param1) || !ParseInt(f[2], &e.param2)) return 0;
  if (e.flagVariable < 0 || e.flagVariable >= kVariableCount) return 0;
  e.thumbnailName = f[3];
  e.title = f[4];
  e.description = f[5];
  *out = std::move(e);
  return 1;
}

int ParseHxrList(const char* data, size_t size, std::vector<HxrEntry>* out) {
  int accepted = 0;
  size_t at = 0;
  while (at < size) {
    const char* nl = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
    size_t next = nl ? size_t(nl - data) + 1 : size;
    size_t length = (nl ? size_t(nl - data) : size) - at;
    if (length > 0 && data[at + length - 1] == '\r') --length;
    HxrEntry e;
    if (ParseHxrLine(data + at, length, &e)) {
      out->push_back(std::move(e));
      ++accepted;
    }
    at = next;
  }
  return accepted;
}

int LoadHxrList(HxrScreen* screen) {
  std::vector<uint8_t> bytes;
  if (platform::FileExists(kListName)) {
    FILE* f = platform::OpenFile(kListName, "rb");
    if (!f) return 0;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return 0;
  } else {
    uint32_t size = 0;
    FILE* f = LocateArchiveEntry("KAB.ARC", kListName, &size);
    if (!f) return 0;
    bytes.resize(size);
    const bool ok = size == 0 || std::fread(bytes.data(), 1, size, f) == size;
    std::fclose(f);
    if (!ok) return 0;
  }
  std::vector<HxrEntry> records;
  ParseHxrList(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &records);
  if (records.size() > size_t(kHxrMaxEntries)) return 0;
  screen->records = std::move(records);
  return 1;
}

// ---- Life.

namespace {

void ReleaseMasks(HxrScreen& s) {
  for (MaskBuffer& m : s.mainMasks) FreeScreenMask(&m);
  for (MaskBuffer& m : s.dataMasks) FreeScreenMask(&m);
  FreeScreenMask(&s.mainHitMap);
  FreeScreenMask(&s.dataHitMap);
  FreeScreenMask(&s.mainCoverage);
  FreeScreenMask(&s.dataCoverage);
}

void ReleasePictures(HxrScreen& s) {
  const int planes = s.mainCount + s.dataCount + 2 + int(s.records.size());
  FreeScreenPlanes(kHxrFirstPlane, std::min(planes, kPlaneCount - kHxrFirstPlane));
  ReleaseMasks(s);
}

// What the slot screens hold; the list screen's stays.
void ReleaseSlotPictures(HxrScreen& s) {
  const PlaneId first = HxrDataPlane(s, 0);
  FreeScreenPlanes(first, std::clamp(s.dataCount, 0, kPlaneCount - first));
  if (HxrTextPlane(s, 1) < kPlaneCount) FreePlane(HxrTextPlane(s, 1));
  for (MaskBuffer& m : s.dataMasks) FreeScreenMask(&m);
  FreeScreenMask(&s.dataHitMap);
  FreeScreenMask(&s.dataCoverage);
}

// The frames of a multi-part picture with their masks; false on any failure, and with exact on
// any other number of frames than minParts. Without keep each frame and mask is let go as soon as
// it loaded, so that only one is held at a time.
bool LoadParts(const char* zok, const char* msk, PlaneId first, int minParts, bool exact,
               std::vector<ZokFrameInfo>* parts, std::vector<MaskBuffer>* masks, int* count, bool keep) {
  const int frames = GetZokFrameCount(kPictureArchive, zok);
  if (frames < minParts || (exact && frames != minParts)) return false;
  *count = frames;
  parts->assign(size_t(frames), ZokFrameInfo{});
  masks->assign(size_t(frames), MaskBuffer{});
  if (first + frames > kPlaneCount) return false;
  for (int k = 0; k < frames; ++k) {
    int bits = 0;
    ZokFrameInfo* frame = &(*parts)[size_t(k)];
    // Without keep the frame is decoded as a load would, but no plane is made for it.
    if (keep ? !LoadImageToPlaneWithInfo(zok, first + k, k + 1, frame, &bits, kPictureArchive)
             : !CheckImageFrame(zok, k + 1, kPictureArchive, false, frame, &bits))
      return false;
    // A mask of another width would be read across rows by every blend.
    if (!LoadScreenMask(msk, k + 1, &(*masks)[size_t(k)], frame->width, frame->width, frame->height))
      return false;
    if (!keep) FreeScreenMask(&(*masks)[size_t(k)]);
  }
  return true;
}

bool LoadMainParts(HxrScreen& s, bool keep) {
  return LoadParts("HXRMain.zok", "HXRMain.msk", kHxrFirstPlane, kHxrMainParts, false, &s.mainParts,
                   &s.mainMasks, &s.mainCount, keep);
}

// The check of game start: every picture, mask and buffer of the screen after the list, each let
// go once it loaded; false on any failure (error 2 when memory ran out). It records the frames of
// both pictures, which number the planes from then on.
bool CheckPictures(HxrScreen& s) {
  if (!LoadMainParts(s, false)) return false;
  if (!LoadParts("HXRData.zok", "HXRData.msk", HxrDataPlane(s, 0), kHxrDataParts, false, &s.dataParts,
                 &s.dataMasks, &s.dataCount, false))
    return false;
  const ZokFrameInfo& main = s.mainParts[0];
  const ZokFrameInfo& data = s.dataParts[0];
  if (!LoadScreenMask("HXRMainip.msk", 1, &s.mainHitMap, 0, 0, 0) ||
      !LoadScreenMask("HXRDataip.msk", 1, &s.dataHitMap, 0, 0, 0))
    return false;
  if (HxrThumbPlane(s, int(s.records.size())) > kPlaneCount) return false;
  // The check makes no plane: it may run beside the main thread, which owns the plane store.
  if (!AllocScreenBuffer(&s.mainCoverage, size_t(main.width) * size_t(main.height)) ||
      !AllocScreenBuffer(&s.dataCoverage, size_t(data.width) * size_t(data.height))) {
    s.error = 2;
    return false;
  }
  ReleaseMasks(s);
  for (const HxrEntry& e : s.records)
    if (!CheckImageFrame(e.thumbnailName.c_str(), 1, kPictureArchive, true, nullptr, nullptr)) return false;
  return true;
}

// What the list screen draws from: its parts and masks, its hit map, text plane 0 and coverage,
// and the thumbnails. False on any failure (error 2 when memory ran out).
bool LoadListPictures(HxrScreen& s) {
  if (!LoadMainParts(s, true)) return false;
  const ZokFrameInfo& main = s.mainParts[0];
  if (!LoadScreenMask("HXRMainip.msk", 1, &s.mainHitMap, 0, 0, 0)) return false;
  if (HxrThumbPlane(s, int(s.records.size())) > kPlaneCount) return false;
  if (!CreatePlane(HxrTextPlane(s, 0), main.width, main.height) ||
      !AllocScreenBuffer(&s.mainCoverage, size_t(main.width) * size_t(main.height))) {
    s.error = 2;
    return false;
  }
  s.mainCoverage.width = main.width, s.mainCoverage.height = main.height;
  for (size_t r = 0; r < s.records.size(); ++r)
    if (!LoadImageToPlane(s.records[r].thumbnailName.c_str(), HxrThumbPlane(s, int(r)), 1, kPictureArchive,
                          0))
      return false;
  return true;
}

// What the save and load screens draw from, into the planes the check numbered. False on any
// failure, *memory set when memory ran out.
bool LoadSlotPictures(HxrScreen& s, bool* memory) {
  // The text plane and the thumbnails after these planes are placed by the frames the check
  // counted, and the slot bar by their placements: a picture changed since is refused.
  std::vector<ZokFrameInfo> parts;
  int count = 0;
  if (s.dataCount < kHxrDataParts || int(s.dataParts.size()) != s.dataCount ||
      !LoadParts("HXRData.zok", "HXRData.msk", HxrDataPlane(s, 0), s.dataCount, true, &parts, &s.dataMasks,
                 &count, true))
    return false;
  if (parts.size() != s.dataParts.size()) return false;
  for (size_t k = 0; k < parts.size(); ++k) {
    const ZokFrameInfo &now = parts[k], &then = s.dataParts[k];
    if (now.width != then.width || now.height != then.height || now.x != then.x || now.y != then.y)
      return false;
  }
  if (!LoadScreenMask("HXRDataip.msk", 1, &s.dataHitMap, 0, 0, 0)) return false;
  const ZokFrameInfo& data = s.dataParts[0];
  if (!CreatePlane(HxrTextPlane(s, 1), data.width, data.height) ||
      !AllocScreenBuffer(&s.dataCoverage, size_t(data.width) * size_t(data.height))) {
    *memory = true;
    return false;
  }
  s.dataCoverage.width = data.width, s.dataCoverage.height = data.height;
  return true;
}

bool Construct(HxrScreen& s) {
  if (!LoadHxrList(&s)) return false;
  if (!CheckPictures(s)) return false;
  s.pictures = HxrPictures::LetGo;
  return true;
}

// The list read and every picture checked; s.error stays 4 on a failure of its own, 2 when memory
// ran out. Touches no plane and nothing of the main thread's: a helper may run it.
bool Check(HxrScreen& s) {
  s.error = 4;
  try {
    return Construct(s);
  } catch (...) {
    s.error = 2;
    return false;
  }
}

// The check begun at game start on a helper, with the notes of its resource failures.
struct HxrCheck {
  std::unique_ptr<HxrScreen> screen;
  ResourceNotes notes;
  bool ok = false;
  std::thread helper;
};
HxrCheck* g_hxrCheck = nullptr;

void RunCheck(HxrCheck* c) {
  HoldResourceNotes hold(&c->notes);
  c->ok = Check(*c->screen);
}

// The helper's check once it ended; null when none was begun.
std::unique_ptr<HxrCheck> EndCheck() {
  std::unique_ptr<HxrCheck> c(std::exchange(g_hxrCheck, nullptr));
  if (c) c->helper.join();
  return c;
}

void PrintFailure(const HxrScreen& s) {
  std::fprintf(
      stderr, "morowa: the scene-replay screen could not be made (%s)\n",
      s.error == 2 ? "out of memory" : "HXRList.txt, a thumbnail or an HXR picture is missing or damaged");
}

void PrintSlotFailure(bool memory) {
  std::fprintf(stderr, "morowa: the scene-replay save and load screens could not be shown (%s)\n",
               memory ? "out of memory" : "HXRData.zok, HXRData.msk or HXRDataip.msk is missing or damaged");
}

// Before the screen is shown: the list screen's pictures let go are loaded again (the slot
// screens' wait until one is asked for). False (and nothing held) when one fails now; the screen
// then stays shut.
bool HoldPictures(HxrScreen& s) {
  if (s.pictures != HxrPictures::LetGo) return true;
  s.error = 0;
  bool ok = false;
  try {
    ok = LoadListPictures(s);
  } catch (...) {
    s.error = 2;
  }
  if (!ok) {
    if (s.error == 0) s.error = 1;
    ReleasePictures(s);
    PrintFailure(s);
    return false;
  }
  s.pictures = HxrPictures::Held;
  return true;
}

// Once the screen is shut: what it held while shown goes back.
void LetGoOfPictures(HxrScreen& s) {
  if (s.pictures != HxrPictures::Held && s.pictures != HxrPictures::HeldWithSlots) return;
  ReleasePictures(s);
  s.pictures = HxrPictures::LetGo;
}

}  // namespace

int HoldHxrSlotPictures(HxrScreen* screen) {
  if (!screen) return 0;
  HxrScreen& s = *screen;
  if (AreHxrSlotPicturesHeld(s)) return 1;
  if (s.pictures != HxrPictures::Held) return 0;  // not shown
  bool ok = false, memory = false;
  try {
    ok = LoadSlotPictures(s, &memory);
  } catch (...) {
    memory = true;
  }
  if (!ok) {
    ReleaseSlotPictures(s);
    PrintSlotFailure(memory);
    return 0;
  }
  s.pictures = HxrPictures::HeldWithSlots;
  return 1;
}

void BeginHxrScreenCheck() {
  if (g_hxrCheck) return;
  auto c = std::unique_ptr<HxrCheck>(new (std::nothrow) HxrCheck);
  if (!c) return;
  c->screen.reset(new (std::nothrow) HxrScreen{});
  if (!c->screen) return;
  try {
    c->helper = std::thread(RunCheck, c.get());
  } catch (...) {
    return;  // no helper: ConstructHxrScreen checks by itself
  }
  g_hxrCheck = c.release();
}

void DropHxrScreenCheck() { EndCheck(); }

int ConstructHxrScreen() {
  DestroyHxrScreen();
  HxrScreen* s = nullptr;
  bool ok = false;
  if (std::unique_ptr<HxrCheck> c = EndCheck()) {
    c->notes.Replay();
    s = c->screen.release();
    ok = c->ok;
  } else {
    s = new (std::nothrow) HxrScreen{};
    if (!s) return 0;
    ok = Check(*s);
  }
  g_hxrScreen = s;
  if (!ok) {
    if (s->error == 4) s->error = 1;
    PrintFailure(*s);
    return 0;
  }
  s->error = 0;
  return 1;
}

void DestroyHxrScreen() {
  HxrScreen* s = g_hxrScreen;
  if (!s) return;
  g_hxrScreen = nullptr;
  ReleasePictures(*s);
  DeleteScrollBars(*s);
  delete s;
}

int IsHxrScreenOpen() { return g_hxrScreen && g_hxrScreen->open ? 1 : 0; }
int IsHxrPlaybackRequested() { return g_hxrScreen && g_hxrScreen->playbackStarted ? 1 : 0; }

int UpdateHxrSeenFlags(HxrScreen* screen, const int16_t* variables) {
  int seen = 0;
  for (HxrEntry& e : screen->records) {
    e.seen =
        variables && e.flagVariable >= 0 && e.flagVariable < kVariableCount && variables[e.flagVariable] != 0;
    seen += e.seen;
  }
  screen->seenCount = seen;
  return int(screen->records.size());
}

int GetNthSeenScene(const HxrScreen* screen, int n) {
  if (!screen || n < 0 || n >= screen->seenCount) return -1;
  for (size_t r = 0; r < screen->records.size(); ++r)
    if (screen->records[r].seen && n-- == 0) return int(r);
  return -1;
}

int IsHxrRegionEnabled(const HxrScreen* screen, int region) {
  const HxrScreen& s = *screen;
  if (region <= 0) return 0;
  if (s.mode == 0) {
    if (region >= kPlayFromStart && region <= kSave) return s.playListLength > 0;
    if (region >= kFirstRow && region <= kLastRow) return Top(s, 0) + region - kFirstRow < s.playListLength;
    if (region >= kFirstCell && region <= kLastCell)
      return GetNthSeenScene(&s, Top(s, 1) * 3 + region - kFirstCell) >= 0;
    if (region >= kFirstButton && region <= kLastButton)
      return GetNthSeenScene(&s, Top(s, 1) * 3 + region - kFirstButton) >= 0;
    return 1;
  }
  if (s.mode == 2 && region >= kFirstSlotRow && region <= kLastSlotRow) {
    const int slot = Top(s, 2) + region - kFirstSlotRow;
    return slot >= 0 && slot < kHxrSlots && s.slotInfos[slot].exists;
  }
  return 1;
}

void OpenHxrScreen(int16_t* variables, int plane) {
  HxrScreen* s = g_hxrScreen;
  if (!s || !HoldPictures(*s)) return;
  UpdateHxrSeenFlags(s, variables);
  MakeScrollBars(*s);
  s->playListLength = 0;
  s->playIcon = 0;
  s->dropTarget = 0;
  s->hoveredRegion = 0;
  s->mode = 0;
  s->drag = HxrDrag{};
  s->dirty = 1;
  DrawHxrScreen(0, plane, nullptr);
  s->playbackStarted = 0;
  s->open = 1;
}

void ReturnToHxrScreen(int16_t* variables, int composingPage) {
  HxrScreen* s = g_hxrScreen;
  if (!s || !HoldPictures(*s)) return;
  // A return without an opening before it (a save made during a playback) finds no bars; the new
  // list bar must count the list that stayed.
  if (!s->scrollBars[0] || !s->scrollBars[1] || !s->scrollBars[2]) {
    UpdateHxrSeenFlags(s, variables);
    MakeScrollBars(*s);
    SyncListBar(*s);
  }
  s->dirty = 1;
  s->dropTarget = 0;
  s->hoveredRegion = 0;
  s->mode = 0;
  const int entry = variables ? variables[kEntryVariable] : -1;
  // Only an entry of the list moves the icon; anything else leaves it.
  if (entry != -1 && entry >= 0 && entry < s->playListLength) {
    s->playIcon = entry;
    ScrollBar* b = s->scrollBars[0];
    if (b && b->topRow + kHxrListRows - 1 < entry) b->topRow = entry - (kHxrListRows - 1);
  }
  DrawHxrScreen(0, composingPage, nullptr);
  s->open = 1;
  s->playbackStarted = 0;
}

void CloseHxrScreen(HxrScreen* screen) {
  if (!screen) return;
  DeleteScrollBars(*screen);
  screen->open = 0;
  screen->playbackStarted = 0;
  screen->drag = HxrDrag{};
  LetGoOfPictures(*screen);
}

void RequestHxrScreenRedraw() {
  if (g_hxrScreen && g_hxrScreen->open) g_hxrScreen->dirty = 1;
}

// ---- Input.

void HandleHxrMouseMove(int wheel, int x, int y) {
  HxrScreen* sp = g_hxrScreen;
  if (!sp) return;
  HxrScreen& s = *sp;
  if (!s.open) {
    s.dropTarget = 0;
    s.hoveredRegion = 0;
    return;
  }
  HxrDrag& d = s.drag;
  if (d.active) {
    if (x != d.startX || y != d.startY) d.moved = 1;
    if (Inside(d.area, x, y)) {
      const int region = d.region;
      if ((s.mode == 0 && (region == kListBar || region == kGridBar)) ||
          (s.mode != 0 && region == kSlotBar)) {
        ScrollBar* b = Bar(s, s.mode != 0 ? 2 : region == kListBar ? 0 : 1);
        if (b) {
          const int row = GetScrollBarPosition(b, y, 1);
          if (row != b->topRow) {
            b->topRow = row;
            s.dirty = 1;
          }
        }
      } else if (s.mode == 0 && ((region >= kFirstRow && region <= kLastRow) ||
                                 (region >= kFirstCell && region <= kLastCell))) {
        const int target = DropTargetAt(s, x, y, region >= kFirstCell);
        if (target != s.dropTarget) {
          s.dropTarget = target;
          s.dirty = 1;
        }
      }
    }
    if (d.moved && s.hoveredRegion != 0) {
      s.hoveredRegion = 0;
      s.dirty = 1;
    }
    // The dragged thumbnail follows the pointer.
    const bool item =
        (d.region >= kFirstRow && d.region <= kLastRow) || (d.region >= kFirstCell && d.region <= kLastCell);
    if (s.mode == 0 && item && d.moved && (x != d.pointerX || y != d.pointerY)) {
      d.pointerX = x;
      d.pointerY = y;
      s.dirty = 1;
    }
    return;
  }
  s.dropTarget = 0;
  if (wheel != 0) ScrollBy(s, s.mode != 0 ? 2 : x >= 472 ? 1 : 0, wheel > 0 ? -1 : 1);
  const int region = HitRegion(s, x, y);
  if (region != s.hoveredRegion) {
    s.hoveredRegion = region;
    s.dirty = 1;
    if (region != 0 && !IsScrollControl(s, region)) PlayUiSound(UiSound::Hover);
  }
}

void HandleHxrClick(int plane, int x, int y, int rightButton) {
  HxrScreen* sp = g_hxrScreen;
  if (!sp || !sp->open) return;
  HxrScreen& s = *sp;
  s.drag = HxrDrag{};
  if (rightButton) {
    if (RightClickOwn(s)) return;
    // Inside the drop zone the button does nothing; anywhere else it goes back.
    if (s.mode == 0 && Inside(PartRect(MainPart(s, 30)), x, y)) return;
    s.hoveredRegion = s.mode == 0 ? kBack : kSlotBack;
  }
  if (s.mode == 0)
    ClickListScreen(s, plane, x, y, rightButton != 0);
  else
    ClickSlotScreen(s, plane, x, y, rightButton != 0);
}

void HandleHxrDrop() {
  HxrScreen* sp = g_hxrScreen;
  if (!sp || !sp->drag.active) return;
  HxrScreen& s = *sp;
  const HxrDrag d = s.drag;
  s.drag = HxrDrag{};
  const int t = s.dropTarget;
  const int top = Top(s, 0);
  if (d.region >= kFirstCell && d.region <= kLastCell) {
    if (s.playListLength >= kHxrPlayListMax || d.value < 0 || d.value >= int(s.records.size())) return;
    if (t == HxrDrop::Append) {
      InsertEntry(s, s.playListLength, d.value);
      s.playIcon = s.playListLength - 1;
    } else if (t >= 1 && t <= 11) {
      const int at = std::min(top + t - 1, s.playListLength);
      InsertEntry(s, at, d.value);
      s.playIcon = at;
    } else {
      s.dirty = 1;
      return;
    }
    PlayUiSound(UiSound::Decide);
    SyncListBar(s);
    s.dropTarget = 0;
    s.dirty = 1;
  } else if (d.region >= kFirstRow && d.region <= kLastRow) {
    if (t < 1 || t > 11) {
      s.dirty = 1;
      return;
    }
    const int from = s.playIcon;
    const int e = std::min(top + t - 1, s.playListLength);
    if (from >= 0 && from < s.playListLength && e != from && e != from + 1) {
      PlayUiSound(UiSound::Decide);
      // Taken out first, so that a full list can still be reordered.
      const int record = s.playList[from];
      const int to = from < e ? e - 1 : e;
      RemoveEntry(s, from);
      InsertEntry(s, to, record);
      s.playIcon = to;
    }
    s.dropTarget = 0;
    s.dirty = 1;
  } else {
    s.dirty = 1;
  }
}

// ---- Playback.

int EmitSetVariable(HxrScreen* screen, int variable, int value) {
  if (screen->programSize + kHxrSetVariableBytes > kHxrProgramMax) return 0;
  uint8_t* p = screen->program + screen->programSize;
  const uint16_t v = uint16_t(variable), x = uint16_t(value);
  const uint8_t bytes[kHxrSetVariableBytes] = {0x03, 0x01,       uint8_t(v),      uint8_t(v >> 8),
                                               0x00, uint8_t(x), uint8_t(x >> 8), 0x00};
  std::memcpy(p, bytes, sizeof bytes);
  screen->programSize += sizeof bytes;
  return 1;
}

int EmitScenePlayback(HxrScreen* screen, int record) {
  if (record < 0 || record >= int(screen->records.size())) return 0;
  if (screen->programSize + kHxrSceneCallBytes > kHxrProgramMax) return 0;
  const HxrEntry& e = screen->records[size_t(record)];
  EmitSetVariable(screen, kParam1Variable, e.param1);
  EmitSetVariable(screen, kParam2Variable, e.param2);
  static const uint8_t kCall[8] = {0x09, 'E', 'V', 'E', 'X', 'E', 'C', 0x00};
  std::memcpy(screen->program + screen->programSize, kCall, sizeof kCall);
  screen->programSize += sizeof kCall;
  return 1;
}

int BuildHxrPlaybackProgram(HxrScreen* screen) {
  HxrScreen& s = *screen;
  s.programSize = 0;
  EmitSetVariable(&s, kEntryVariable, -1);
  const int region = s.hoveredRegion;
  if (region == kPlayFromStart || region == kPlayFromIcon) {
    for (int k = region == kPlayFromStart ? 0 : std::max(0, s.playIcon); k < s.playListLength; ++k) {
      EmitSetVariable(&s, kEntryVariable, k);
      EmitScenePlayback(&s, s.playList[k]);
    }
  } else if (region == kPlayAll) {
    for (size_t r = 0; r < s.records.size(); ++r)
      if (s.records[r].seen) EmitScenePlayback(&s, int(r));
  } else if (region >= kFirstButton && region <= kLastButton) {
    const int record = GetNthSeenScene(&s, region - kFirstButton + Top(s, 1) * 3);
    if (record >= 0) EmitScenePlayback(&s, record);
  } else {
    return 0;
  }
  // The return instruction, its reserved byte and the end-of-script code, as the format has them.
  static const uint8_t kEnd[3] = {0x0A, 0x00, 0xFF};
  std::memcpy(s.program + s.programSize, kEnd, sizeof kEnd);
  s.programSize += sizeof kEnd;
  return 1;
}

int CopyHxrPlaybackProgram(uint32_t* sizeOut, uint8_t** bufferOut) {
  if (sizeOut) *sizeOut = 0;
  if (bufferOut) *bufferOut = nullptr;
  const HxrScreen* s = g_hxrScreen;
  if (!s || !sizeOut || !bufferOut || s->programSize == 0) return 0;
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(s->programSize));
  if (!copy) return 0;
  std::memcpy(copy, s->program, s->programSize);
  *sizeOut = uint32_t(s->programSize);
  *bufferOut = copy;
  return 1;
}
