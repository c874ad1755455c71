/*
 * Runs the save screen and the load screen as one object with eleven pages of ten items. Opening
 * loads the pictures, the hit map and the page's thumbnails and summaries, draws to the composing
 * page and starts a transition. Keys, pad and pointer move one shared cursor, and a decision on it
 * saves, asks a dialog, turns the page, switches mode or leaves. Texts are drawn into a plane of
 * their own, rebuilt when g_modalTextDirty is set, and laid over the pictures at each draw. The
 * open flag must be set before drawing, and the planes and masks are released together when the
 * screen shuts.
 */
#include "screens/save_load_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "display/blend.h"
#include "display/glyph.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/text.h"
#include "resources/archive.h"
#include "scene/frame_driver.h"
#include "scene/overlays.h"
#include "scene/repaint.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "script/script.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/message.h"
#include "text/reveal.h"

// Closing leaves the page, cursor and mode in here, so the next opening starts from the same page.
SaveLoadScreen g_saveLoadScreen;

namespace {

// Planes 923..956 leave room for 34 frames before the thumbnails begin at 957.
constexpr PlaneId kFirstFramePlane = 923;  // frame k in plane 922 + k
// FreeSaveLoadScreen sweeps the planes up to this one. The snapshot and the "new" badge lie above
// it and so survive the sweep.
constexpr PlaneId kLastScreenPlane = 1023;
constexpr PlaneId kThumbnailPlane = 957;  // item i (0..9) in 957 + i
constexpr PlaneId kTextPlane = 967;
constexpr PlaneId kSnapshotPlane = 2040;
constexpr PlaneId kNewBadgePlane = 2027;
constexpr int kTextWidth = 1280, kTextHeight = 960;
constexpr size_t kTextBytes = size_t(kTextWidth) * kTextHeight;
constexpr int kThumbnailBytes = kThumbnailWidth * kThumbnailHeight * 3;
constexpr int kCellWidth = 10, kCellHeight = 20, kLineStep = 21;
constexpr int kFullScreenTransition = 142, kCrossfade = 25;
constexpr uint32_t kFullScreenMs = 300;
constexpr int kGlideX = 446, kGlideY = 302;
constexpr uint32_t kGlideMs = 250;
// One numbering serves the cursor, the grid cells and the bytes of the hit map: 1..10 are the
// items, 11..21 the tabs of pages 0..10.
enum : int { kFirstTab = 11, kLastTab = 21, kModeSwitch = 22, kBack = 23 };
constexpr const char kEllipsis[] = "\x81\x63";  // "…"

SaveLoadScreen& S() { return g_saveLoadScreen; }

// A lead byte directly before the terminator counts as a single byte; taking it as a pair would
// step over the end of the string.
bool Lead(const char* s, size_t i) {
  return platform::IsLeadByte(static_cast<unsigned char>(s[i])) && s[i + 1];
}

// Bytes of s that fit in `limit` without splitting a double-byte character.
size_t FitBytes(const char* s, size_t length, size_t limit) {
  // With a limit of 28, 27 single bytes followed by a double-byte character give 27.
  size_t n = 0;
  while (n < length) {
    const size_t c = Lead(s, n) ? 2 : 1;
    if (n + c > limit) break;
    n += c;
  }
  return n;
}

// The upper five rows hold items 1..5 in columns 0..4 and items 6..10 in columns 5..9, each item
// repeated over five cells. The last row has one cell per button: the eleven tabs, the mode
// switch, then back. The repeated cells let a move up from any of the first ten tabs meet an item
// in its own column.
NavigationGrid MakeGrid() {
  NavigationGrid g{};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      g.cells[r][c] = uint8_t(r + 1);
      g.cells[r][c + 5] = uint8_t(r + 6);
    }
  for (int c = 0; c <= 10; ++c) g.cells[5][c] = uint8_t(kFirstTab + c);
  g.cells[5][11] = kModeSwitch;
  g.cells[5][12] = kBack;
  return g;
}
const NavigationGrid kGrid = MakeGrid();

int CurrentTab() { return kFirstTab + S().page; }
bool ModeSwitchLocked() { return g_pendingRequests.modeSwitchLocked != 0; }

// The tab, cursor and lock are copied into the rules, so these hold for one move and are built
// anew for the next.
NavRules CursorRules() {
  NavRules r;
  const int tab = CurrentTab(), cursor = S().cursor;
  const bool refuseSwitch = ModeSwitchLocked() || !IsSaveRecorded();
  // Excluding the cursor's own code carries a move across the five cells an item fills, instead of
  // stopping on the same item again.
  r.eligible = [=](int code) {
    return code != tab && code != cursor && !(refuseSwitch && code == kModeSwitch);
  };
  // The first selection refuses just the current tab.
  r.firstEligible = [=](int code) { return code != tab; };
  r.upRows = NavScan::FromRight;
  r.downRows = NavScan::FromLeft;
  return r;
}

// An item's code fills several cells, so the exact cell is kept in S().grid beside the cursor. The
// item reached is returned; storing it in the cursor is left to the caller.
int Walk(NavMove move) { return MoveGridCursor(kGrid, move, S().cursor, CursorRules(), &S().grid); }

// The slot file of item i (0..9) of the shown page; 0 when the page-10 item has none.
int ItemSlot(int i, int* isAuto) {
  const SaveLoadScreen& s = S();
  *isAuto = 0;
  // Page 3, item index 4 is slot 35.
  if (s.page < 10) return s.page * 10 + i + 1;
  const int slot = s.pageTenSlots[i];
  // Auto saves already use 0 for an empty place, while an empty quick place is stored as 999 and
  // is turned into 0 below.
  if (i < 5) {
    *isAuto = 1;
    return slot;
  }
  return slot == 999 ? 0 : slot;
}

// The block is what was allocated and data is the usable address within it, so the block is freed
// and both are cleared. A second call then does nothing.
void FreeMask(void*& block, uint8_t*& data) {
  std::free(block);
  block = nullptr;
  data = nullptr;
}

void LoadEntry(int i) {
  SaveLoadScreen& s = S();
  // The old entry is cleared before the slot is looked up, so an empty item shows nothing of the
  // page before.
  std::memset(s.captions[i], 0, sizeof s.captions[i]);
  s.summaries[i] = SaveSlotSummary{};
  // Whether this plane exists is what tells DrawSaveLoadScreen that the item has a thumbnail.
  if (g_planeSizes[kThumbnailPlane + i].exists) FreePlane(kThumbnailPlane + i);
  int isAuto = 0;
  const int slot = ItemSlot(i, &isAuto);
  if (slot <= 0) return;
  std::vector<uint8_t> picture(kThumbnailBytes);
  // The plane is made after the picture has been read, so a failed read leaves no blank thumbnail.
  // The summary is read either way.
  if (ReadSaveSlotThumbnail(slot, isAuto, picture.data()) &&
      CreatePlane(kThumbnailPlane + i, kThumbnailWidth, kThumbnailHeight))
    UploadPlanarImage(picture.data(), kThumbnailPlane + i, kThumbnailWidth, kThumbnailHeight, 0, "", "", 0);
  ReadSaveSlotSummary(slot, isAuto, &s.summaries[i]);
}

void LoadPageEntries() {
  for (int i = 0; i < kSaveLoadItems; ++i) LoadEntry(i);
}

// A failure midway leaves what was loaded so far in place; OpenSaveLoadScreen then releases it.
bool LoadPictures(int mode) {
  SaveLoadScreen& s = S();
  const char* zok = mode ? "load.zok" : "save.zok";
  const char* msk = mode ? "load.msk" : "save.msk";
  const char* hit = mode ? "loadip.msk" : "saveip.msk";
  const char* archive = FindImageArchive(zok);
  const int frames = std::min(GetZokFrameCount(archive, zok), kSaveLoadFrames);
  if (frames <= 0) return false;
  for (int k = 1; k <= frames; ++k) {
    int bits = 0;
    if (!LoadImageToPlaneWithInfo(zok, kFirstFramePlane - 1 + k, k, &s.partRect[k - 1], &bits, archive))
      return false;
    // Counted up frame by frame, so after a failure it covers the frames that did load.
    s.frameCount = k;
  }
  if (!LoadScreenMasks(s.partRect, s.frameCount, msk, 0)) return false;
  int w = 0, h = 0;
  if (!LoadMaskImage(FindImageArchive(hit), hit, 1, &s.hitMaskBlock, &s.hitMask, &w, &h)) return false;
  s.hitWidth = w;
  s.hitHeight = h;
  if (!CreatePlane(kTextPlane, kTextWidth, kTextHeight)) return false;
  // One byte per pixel of the text plane.
  s.textCoverage = AllocAlignedBuffer(kTextBytes, &s.textCoverageBlock);
  return s.textCoverage != nullptr;
}

void Blit(PlaneId dst, PlaneId src, const RECT& from, POINT at, uint32_t flags = 0) {
  // The target has the size of the source, so nothing is scaled.
  const RECT to{at.x, at.y, at.x + (from.right - from.left), at.y + (from.bottom - from.top)};
  const BlitEntry list[] = {{dst, src, &from, &to, flags}, {kEndOfBlitList, 0, nullptr, nullptr, 0}};
  BlitList(list);
}

// Columns [left, right) of frame k at its offset plus `shift`, full height; nothing for a missing frame.
void DrawFramePart(PlaneId page, int k, RECT from, POINT shift) {
  // Frames count from 1 and partRect from 0.
  if (k < 1 || k > S().frameCount) return;
  const ZokFrameInfo& f = S().partRect[k - 1];
  // A bottom of -1 stands for the frame's full height, as the tabs use it.
  if (from.bottom < 0) from.bottom = f.height;
  Blit(page, kFirstFramePlane - 1 + k, from, POINT{f.x + shift.x, f.y + shift.y});
}

void DrawWholeFrame(PlaneId page, int k) {
  // Tested here as well because partRect is read before DrawFramePart can refuse the number.
  if (k < 1 || k > S().frameCount) return;
  const ZokFrameInfo& f = S().partRect[k - 1];
  DrawFramePart(page, k, RECT{0, 0, f.width, f.height}, POINT{0, 0});
}

void DrawText(int colour, int x, int y, const char* text) {
  DrawGlyphString(kTextPlane, colour, x, y, kCellWidth, kCellHeight, GetConfiguredFaceName(), text,
                  S().textCoverage, nullptr);
}

// Reads the slot times again but takes the previews from the summaries LoadEntry filled, so the
// page's entries must be loaded first.
void DrawTextLayer() {
  SaveLoadScreen& s = S();
  // The plane and its coverage are cleared together; either one left over would show the last
  // page's glyphs in one of the two ways PutTextLayer works.
  FillPlane(kTextPlane, 0);
  if (s.textCoverage) std::memset(s.textCoverage, 0, kTextBytes);
  // Page 10 gets another colour in save mode, where DecideItem does nothing with its items.
  const int colour = (s.mode == 0 && s.page == 10) ? 3 : 15;
  for (int i = 0; i < kSaveLoadItems; ++i) {
    // Positions are given for the right column, and the left one lies 490 pixels before it. Item
    // index 7 has c = 0 and y = 90 + 125 x 2 = 340.
    const int c = i < 5 ? -490 : 0, y = 90 + 125 * (i % 5);
    int isAuto = 0;
    const int slot = ItemSlot(i, &isAuto);
    int64_t seconds = 0;
    // The dashes stay when the item has no slot or its time cannot be read or converted.
    char date[32] = "----/--/--", time[16] = "--:--";
    if (slot > 0 && ReadSaveSlotTime(slot, isAuto, &seconds)) {
      const std::time_t t = static_cast<std::time_t>(seconds);
      std::tm local{};
      if (localtime_r(&t, &local)) {
        std::snprintf(date, sizeof date, "%4d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
        std::snprintf(time, sizeof time, "%02d:%02d", local.tm_hour, local.tm_min);
      }
    }
    DrawText(colour, 740 + c, y, date);
    DrawText(colour, 852 + c, y, time);
    char label[16];
    // On page 10 the labels follow the place and not the slot number: index 0 is "Auto1" and index
    // 5 is "Quick1", the newest of each kind.
    if (s.page == 10)
      std::snprintf(label, sizeof label, i < 5 ? "Auto%d" : "Quick%d", i < 5 ? i + 1 : i - 4);
    else
      std::snprintf(label, sizeof label, "No.%02d", s.page * 10 + i + 1);
    DrawText(colour, 922 + c, y, label);
    if (s.summaries[i].valid) DrawSaveSlotPreview(i, 676 + c, 111 + 125 * (i % 5), colour);
  }
  // Cursor moves redraw the screen without rebuilding the texts until the flag is set again.
  g_modalTextDirty = 0;
}

void DrawNewBadge(PlaneId page) {
  const SaveLoadScreen& s = S();
  int k = -1;
  // Slot 37 lies on page 3 at index 6.
  if (s.newestSlot > 0 && s.newestSlot <= 100 && s.page == (s.newestSlot - 1) / 10)
    k = (s.newestSlot - 1) % 10;
  // The newest quick save is the first of the quick items, because FillPageTenSlots puts it at
  // index 5.
  if (s.newestSlot > 100 && s.page == 10) k = 5;
  if (k < 0) return;
  const MaskBuffer& m = g_gameStartPictures.newBadgeMask;
  int w = 0, h = 0;
  // The mask is used with the badge's size, so it must be exactly as wide and at least as high;
  // otherwise no badge is drawn.
  if (!GetPlaneSize(kNewBadgePlane, &w, &h) || m.width != w || m.height < h) return;
  const int c = k < 5 ? -490 : 0;
  BlendPartThroughMask(page, kNewBadgePlane, POINT{688 + c, 90 + 125 * (k % 5)}, SIZE{w, h}, m.data, 1.0);
}

void PutTextLayer(PlaneId page) {
  const RECT area{28, 83, 995, 698};
  // Smoothed glyphs are blended by their coverage; without it the plane is copied with its
  // background keyed out. The area has the same coordinates in the plane and on the page.
  if (g_fontAntialias && S().textCoverage) {
    const POINT at{area.left, area.top};
    BlendPlanes(page, page, kTextPlane, at, at, at, SIZE{area.right - area.left, area.bottom - area.top}, 0,
                S().textCoverage, MaskAlpha, kTextBytes);
  } else {
    Blit(page, kTextPlane, area, POINT{area.left, area.top}, kBlitColourKey);
  }
}

// ItemSlot gives 0 for an empty place, which must not reach the file lookup.
bool SlotFileExists(int slot, int isAuto) { return slot > 0 && SaveSlotExists(slot, isAuto); }

// Asks the confirmation dialog; a mouse asker's pointer glides onto it and back after the answer.
void Ask(int type, bool byMouse) {
  const int shown = OpenConfirmDialog(byMouse ? -1 : 0, type);
  if (byMouse && shown) {
    StartCursorGlide(kGlideX, kGlideY, kGlideMs);
    g_pendingRequests.glideBackOnAnswer = 1;
  }
}

// The slot is handed to RequestLoad before the dialog opens. Auto saves come in as 200 + slot, so
// auto slot 3 is 203 and cannot be taken for normal slot 3.
void AskLoad(int pendingSlot, bool byMouse) {
  PlayUiSound(UiSound::Decide);
  RequestLoad(pendingSlot);
  Ask(int(ConfirmDialogType::Load), byMouse);
}

void Leave() {
  // Any value but 0 keeps the close from resuming the game clock itself; ReturnToGame follows at
  // once.
  CloseSaveLoadScreen(300);
  ReturnToGame();
}

// Decide on the cursor item (Return, Button0 or a click); true when the pass ends.
bool DecideItem(bool byMouse) {
  SaveLoadScreen& s = S();
  const int item = s.cursor;
  if (item >= 1 && item <= 10) {
    if (s.page < 10) {
      const int slot = s.page * 10 + item;
      if (s.mode == 0) {
        PlayUiSound(UiSound::Decide);
        // An empty slot is saved without a question. The entry is then reloaded and both dirty
        // flags set, so that the crossfade leads to a page with the new thumbnail and date.
        if (!SaveSlotExists(slot, 0)) {
          if (SaveGame(slot, 0)) s.saveExists = 1;
          ReloadSaveSlotThumbnail(item);
          g_modalTextDirty = 1;
          g_modalScreenDirty = 1;
          DrawSaveLoadScreen();
          StartTransition(kCrossfade, kFullScreenMs);
        } else {
          // Nothing is written here: an occupied slot just raises the request and asks the dialog.
          g_pendingRequests.overwriteRequest = 1;
          Ask(int(ConfirmDialogType::OverwriteSave), byMouse);
        }
      } else if (SaveSlotExists(slot, 0)) {
        AskLoad(slot, byMouse);
      }
    } else if (s.mode == 1) {
      int isAuto = 0;
      const int slot = ItemSlot(item - 1, &isAuto);
      if (SlotFileExists(slot, isAuto)) AskLoad(isAuto ? 200 + slot : slot, byMouse);
    }
    return false;
  }
  if (item >= kFirstTab && item <= kLastTab) {
    // A click on the shown page's own tab is ignored, without a sound.
    if (byMouse && item == CurrentTab()) return false;
    PlayUiSound(UiSound::Decide);
    // The keys carry the cursor along with the page; with the mouse it stays where the pointer put
    // it.
    ShowSaveLoadPage(item - kFirstTab, byMouse ? 0 : 1);
    return false;
  }
  if (item == kModeSwitch) {
    if (ModeSwitchLocked()) return false;
    PlayUiSound(UiSound::Decide);
    // The cursor is kept, so it rests on the mode switch of the other screen. True tells the key
    // handler to stop, since the screen it was working on has been replaced.
    OpenSaveLoadScreen(s.mode == 0 ? 1 : 0, 0);
    return true;
  }
  if (item == kBack) {
    PlayUiSound(UiSound::Decide);
    Leave();
    return true;
  }
  return false;
}

}  // namespace

int IsSaveLoadScreenOpen() { return S().open ? 1 : 0; }
// Closing does not reset the mode, so a shut screen still reports its last one.
int IsSaveLoadScreenInLoadMode() { return S().mode == 1 ? 1 : 0; }
// A quick save made outside the screen counts too.
int IsSaveRecorded() { return (S().saveExists || SaveExists()) ? 1 : 0; }

// Each kind uses five slot numbers in a ring, listed from the newest back. Newest auto 2 gives 2,
// 1, 5, 4, 3, and newest quick 103 gives 103, 102, 101, 105, 104. With no save of a kind its
// places become 0 for auto and 999 for quick.
void FillPageTenSlots(int newestAuto, int newestQuick, int32_t slots[kSaveLoadItems]) {
  for (int i = 0; i < 5; ++i) {
    int a = newestAuto - i, q = newestQuick - i;
    if (a < 1) a += 5;
    if (q < 101) q += 5;
    slots[i] = newestAuto > 0 ? a : 0;
    slots[5 + i] = newestQuick > 0 ? q : 999;
  }
}

int OpenSaveLoadScreen(int mode, int resetCursor) {
  SaveLoadScreen& s = S();
  mode = mode ? 1 : 0;
  if (resetCursor) s.cursor = 0;
  // Both are noted before the calls below free the old screen and stop the clock, as the failure
  // path depends on them.
  const bool wasOpen = s.open != 0, wasPaused = g_gameClockPaused != 0;
  if (s.open) FreeSaveLoadScreen();
  // The picture is kept here because the repaints below change the pages; it is put back before
  // the transition starts.
  CreatePlane(kSnapshotPlane, 1024, 768);
  Blit(kSnapshotPlane, 1, RECT{0, 0, 1024, 768}, POINT{0, 0});
  PauseGameClock();
  RepaintScene(0, 0);
  if (!LoadPictures(mode)) {
    FreePlane(kSnapshotPlane);
    // Nothing opens and the game goes on: the screen a mode switch left is gone as well, so the
    // game comes back as that screen's close would bring it; a first open leaves the clock as it was.
    if (wasOpen) {
      CloseSaveLoadScreen(0);
      ReturnToGame();
    } else {
      FreeSaveLoadScreen();
      if (!wasPaused) ResumeGameClock(0);
    }
    return 0;
  }
  FillPageTenSlots(FindNewestSave(0, 1), FindNewestSave(1, 0), s.pageTenSlots);
  s.page = std::clamp(s.page, 0, kSaveLoadPages - 1);
  LoadPageEntries();
  // The thumbnail for the next save is taken while the scene can still be painted without this
  // screen over it. A mode switch keeps it, since just the close clears the flag; a load screen
  // with a locked switch skips it.
  if (!(mode == 1 && ModeSwitchLocked()) && !g_nextSaveThumbnailValid) {
    RedrawMessageText(1);
    RepaintScene(1, 1);
    g_nextSaveThumbnailValid = CaptureScreenThumbnail(&g_nextSaveThumbnail) ? 1 : 0;
    RepaintScene(0, 1);
    RedrawMessageText(1);
  }
  g_messageState.skipMode = 0;
  s.newestSlot = FindNewestSave(0, 0);
  g_pendingRequests.saveScreenOpen = mode == 0;
  g_pendingRequests.loadScreenOpen = mode == 1;
  s.mode = mode;
  // DrawSaveLoadScreen returns at once while open is 0, and its texts depend on the mode, so both
  // are set before it.
  s.open = 1;
  g_modalTextDirty = 1;
  DrawSaveLoadScreen();
  // The transition starts from what the player saw before the repaints.
  Blit(g_transition.pageShown, kSnapshotPlane, RECT{0, 0, 1024, 768}, POINT{0, 0});
  StartTransition(kFullScreenTransition, kFullScreenMs);
  ArmScreenFrameFade(kFullScreenMs);
  FreePlane(kSnapshotPlane);
  return 1;
}

// Only a keepClock of 0 resumes the game clock here.
void CloseSaveLoadScreen(int keepClock) {
  FreeSaveLoadScreen();
  // The picture and its flag go together, so the next opening captures the scene as it is then.
  FreeNextSaveThumbnail();
  g_nextSaveThumbnailValid = 0;
  g_pendingRequests.modeSwitchLocked = 0;
  g_pendingRequests.saveScreenOpen = g_pendingRequests.loadScreenOpen = 0;
  if (keepClock == 0) ResumeGameClock(0);
}

// Works on a half-loaded screen too, because it frees the planes that exist and accepts null
// masks. The page, cursor and mode are kept, which lets a mode switch free and reload in between.
void FreeSaveLoadScreen() {
  SaveLoadScreen& s = S();
  for (PlaneId p = kFirstFramePlane; p <= kLastScreenPlane; ++p)
    if (g_planeSizes[p].exists) FreePlane(p);
  FreeMask(s.hitMaskBlock, s.hitMask);
  FreeMask(s.textCoverageBlock, s.textCoverage);
  s.hitWidth = s.hitHeight = 0;
  s.frameCount = 0;
  std::memset(s.partRect, 0, sizeof s.partRect);
  s.open = 0;
}

void ShowSaveLoadPage(int page, int moveCursor) {
  SaveLoadScreen& s = S();
  page = std::clamp(page, 0, kSaveLoadPages - 1);
  // A cursor on the tabs cannot rest on the shown page's own tab, so it goes to the next one: page
  // 3 puts it on column 4, code 15, and page 10 wraps to column 0, code 11. A cursor elsewhere
  // stays.
  if (moveCursor && s.cursor >= kFirstTab && s.cursor <= kLastTab) {
    const int column = page == 10 ? 0 : page + 1;
    s.cursor = kFirstTab + column;
    // The grid cell must match the code, or the next move would start from the old place.
    s.grid = NavCursor{column, 5};
  }
  s.page = page;
  LoadPageEntries();
  s.open = 1;
  g_modalTextDirty = 1;
  DrawSaveLoadScreen();
  StartTransition(0, 0);
}

// Later layers cover earlier ones: the background, panels, tabs and buttons, then the thumbnails,
// the badge and last the texts.
void DrawSaveLoadScreen() {
  const SaveLoadScreen& s = S();
  if (!s.open) return;
  const PlaneId page = g_transition.pageComposing;
  DrawWholeFrame(page, 1);
  for (int i = 0; i < kSaveLoadItems; ++i) {
    // Frames 2 and 3 each hold the ten panels in place, plain and under the cursor, so a panel is
    // cut out and put back at the same offset. Index 7 is cut at (490, 248).
    const POINT at{490 * (i >= 5), 124 * (i % 5)};
    DrawFramePart(page, s.cursor == i + 1 ? 3 : 2, RECT{at.x, at.y, at.x + 484, at.y + 122}, at);
  }
  for (int t = 0; t < kSaveLoadPages; ++t) {
    // The tabs are columns of one strip: tab 3 runs from 107 to 147, where tab 4 begins. The first
    // and the last two have widths of their own.
    const int left = t == 0 ? 0 : t <= 8 ? 40 * t - 13 : t == 9 ? 346 : 394;
    const int right = t == 0 ? 27 : t <= 8 ? 40 * t + 27 : t == 9 ? 394 : 468;
    // The shown page's look wins over the cursor's.
    const int k = t == s.page ? 6 : s.cursor == kFirstTab + t ? 5 : 4;
    DrawFramePart(page, k, RECT{left, 0, right, -1}, POINT{left, 0});
  }
  DrawWholeFrame(page, s.cursor == kModeSwitch ? 9 : 7);
  DrawWholeFrame(page, s.cursor == kBack ? 10 : 8);
  if (g_modalTextDirty) DrawTextLayer();
  for (int i = 0; i < kSaveLoadItems; ++i) {
    if (!g_planeSizes[kThumbnailPlane + i].exists) continue;
    const int c = i < 5 ? -490 : 0;
    // The thumbnail's last row is left out.
    Blit(page, kThumbnailPlane + i, RECT{0, 0, kThumbnailWidth, kThumbnailHeight - 1},
         POINT{541 + c, 96 + 125 * (i % 5)});
  }
  DrawNewBadge(page);
  PutTextLayer(page);
}

int HitTestSaveLoad(int x, int y) {
  const SaveLoadScreen& s = S();
  if (!s.hitMask || s.frameCount < 1) return 0;
  // The map lies at (0, 0) as large as frame 1; a smaller map covers only itself.
  const int w = std::min(s.hitWidth, s.partRect[0].width), h = std::min(s.hitHeight, s.partRect[0].height);
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  // Rows are hitWidth bytes apart even where the tested width is smaller.
  const int item = s.hitMask[size_t(y) * size_t(s.hitWidth) + size_t(x)];
  // Bytes above 23 name no item, and the shown page's tab does not react to the pointer.
  if (item > kBack || item == CurrentTab()) return 0;
  if (item == kModeSwitch && ModeSwitchLocked() && SystemVar(SystemVariable::SavingDisabled)) return 0;
  // Without a recorded save there is nothing to switch to the load screen for.
  if (item == kModeSwitch && s.mode == 0 && !IsSaveRecorded()) return 0;
  return item;
}

int SelectFirstSaveLoadItem() { return SelectFirstGridItem(kGrid, CursorRules(), &S().grid); }
int MoveSaveLoadCursorUp() { return Walk(NavMove::Up); }
int MoveSaveLoadCursorDown() { return Walk(NavMove::Down); }
int MoveSaveLoadCursorLeft() { return Walk(NavMove::Left); }
int MoveSaveLoadCursorRight() { return Walk(NavMove::Right); }

void EllipsizeSlotLine(char* line) {
  const size_t length = std::strlen(line);
  // Lines of up to 30 bytes stay whole. A longer one keeps 28 bytes, or 27 where the 28th would
  // split a character, plus the two-byte mark; the third byte copied is the terminator.
  if (length <= 30) return;
  const size_t n = FitBytes(line, length, 28);
  std::memcpy(line + n, kEllipsis, 3);
}

// At most four lines result, which is what the array holds: three choices, or a speaker and three
// lines of text.
int SaveSlotPreviewLines(const SaveSlotSummary& m, SlotPreviewLine lines[4]) {
  int count = 0;
  auto add = [&](int dy, const char* text, size_t length) {
    SlotPreviewLine& l = lines[count++];
    l.dy = dy;
    length = std::min(length, sizeof l.text - 1);
    std::memcpy(l.text, text, length);
    l.text[length] = 0;
    // Each line is shortened here, so a 56-byte piece of the text shows as its first 28 bytes and
    // the mark.
    EllipsizeSlotLine(l.text);
  };
  if (m.isChoice) {
    int shown = 0;
    const int entries = std::clamp(m.choiceCount, 0, 5);
    for (int i = 0; i < entries && shown < 3; ++i) {
      // Disabled choices are left out and the rest numbered without gaps: if the first is
      // disabled, the second shows as "1.".
      if (!m.choiceEnabled[i]) continue;
      char text[80];
      const int n = std::snprintf(text, sizeof text, "%d.%.*s", shown + 1, int(sizeof m.choiceText[i]) - 1,
                                  m.choiceText[i]);
      add(kLineStep * shown++, text, size_t(std::max(n, 0)));
    }
    return count;
  }
  // The speaker has the row at dy 0 to itself. The text starts at dy 21 with or without one.
  if (m.hasSpeaker) {
    char name[80];
    const int n =
        std::snprintf(name, sizeof name, "\x81\x79%.*s\x81\x7a", int(sizeof m.speaker) - 1, m.speaker);
    add(0, name, size_t(std::max(n, 0)));
  }
  const char* text = m.text;
  size_t rest = strnlen(m.text, sizeof m.text);
  for (int line = 0; line < 3 && rest > 0; ++line) {
    const char* br = nullptr;
    // The search steps by whole characters, because the second byte of a CP932 character can be a
    // backslash.
    for (size_t i = 0; i + 1 < rest; i += Lead(text, i) ? 2 : 1)
      if (text[i] == '\\' && text[i + 1] == 'n') {
        br = text + i;
        break;
      }
    const size_t piece = br ? size_t(br - text) : rest;
    // A stretch without a break is taken in pieces of 56 bytes: 130 single bytes give 56, 56 and
    // 18. The two bytes of a "\n" are skipped along with the piece before it.
    if (piece <= 56) {
      add(kLineStep * (line + 1), text, piece);
      const size_t used = br ? piece + 2 : piece;
      text += used;
      rest -= used;
    } else {
      const size_t n = FitBytes(text, piece, 56);
      add(kLineStep * (line + 1), text, n);
      text += n;
      rest -= n;
    }
  }
  return count;
}

void DrawSaveSlotPreview(int index, int x, int y, int colour) {
  if (index < 0 || index >= kSaveLoadItems) return;
  SlotPreviewLine lines[4];
  const int n = SaveSlotPreviewLines(S().summaries[index], lines);
  for (int i = 0; i < n; ++i) DrawText(colour, x, y + lines[i].dy, lines[i].text);
}

void SetSaveLoadScreenStart(int startPage, int quickSaveExists, int anySaveExists) {
  SaveLoadScreen& s = S();
  s.page = std::clamp(startPage, 0, kSaveLoadPages - 1);
  s.quickSaveExists = quickSaveExists ? 1 : 0;
  s.saveExists = anySaveExists ? 1 : 0;
}

void GetSaveLoadScreenPosition(int* page, int* cursor) {
  *page = S().page;
  *cursor = S().cursor;
}

void ReloadSaveLoadPageEntries() {
  // The thumbnail planes belong to the open screen, and opening loads them anyway.
  if (S().open) LoadPageEntries();
}

void ReloadSaveSlotThumbnail(int item) {
  SaveLoadScreen& s = S();
  // Items count from 1 here, as the cursor does, while LoadEntry takes 0..9.
  if (item < 1 || item > kSaveLoadItems || !s.open) return;
  LoadEntry(item - 1);
  int isAuto = 0;
  if (SlotFileExists(ItemSlot(item - 1, &isAuto), isAuto)) s.saveExists = 1;
  // Looked up again so that the badge moves to a slot just saved. Drawing is left to the caller.
  s.newestSlot = FindNewestSave(0, 0);
}

void HandleSaveLoadScreenKeys(const InputButtons* keys, const InputButtons* pad) {
  // Input during a transition is dropped, so the page cannot change underneath it.
  if (IsTransitionActive()) return;
  static const InputButtons kNothing{};
  const InputButtons& k = keys ? *keys : kNothing;
  const InputButtons& p = pad ? *pad : kNothing;
  SaveLoadScreen& s = S();
  // While the mouse is the active device the pointer sets the cursor and the direction buttons do
  // nothing.
  if (!g_mouseIsActiveDevice) {
    const int before = s.cursor;
    const struct {
      KeyBit key;
      PadBit pad;
      NavMove move;
    } kMoves[] = {{KeyBit::Up, PadBit::Up, NavMove::Up},
                  {KeyBit::Down, PadBit::Down, NavMove::Down},
                  {KeyBit::Left, PadBit::Left, NavMove::Left},
                  {KeyBit::Right, PadBit::Right, NavMove::Right}};
    for (const auto& m : kMoves) {
      if (!IsKeyRepeat(&k, m.key) && !IsPadRepeat(&p, m.pad)) continue;
      // The cursor is stored after each direction, so two held at once are walked one after the
      // other. The sound plays once, if the cursor ended somewhere else.
      const int item = Walk(m.move);
      if (item != s.cursor) g_modalScreenDirty = 1;
      s.cursor = item;
    }
    if (s.cursor != before) PlayUiSound(UiSound::Hover);
  }
  if (IsPadRepeat(&p, PadBit::Button4)) {
    PlayUiSound(UiSound::Decide);
    // The pages wrap: before page 0 comes page 10, and after 10 comes 0. The return limits a pass
    // to one page turn.
    ShowSaveLoadPage(s.page == 0 ? 10 : s.page - 1, 1);
    return;
  }
  if (IsPadRepeat(&p, PadBit::Button5)) {
    PlayUiSound(UiSound::Decide);
    ShowSaveLoadPage(s.page == 10 ? 0 : s.page + 1, 1);
    return;
  }
  // True means the screen was left or replaced, so a cancel pressed in the same pass must not act
  // on it.
  if (((k.pressed & Bit(KeyBit::Return)) || (p.pressed & Bit(PadBit::Button0))) && DecideItem(false)) return;
  if ((k.pressed & Bit(KeyBit::Space)) || (p.pressed & (Bit(PadBit::Button1) | Bit(PadBit::Button3)))) {
    PlayUiSound(UiSound::Cancel);
    Leave();
  }
}

void HandleSaveLoadScreenMouseMove(int x, int y) {
  SaveLoadScreen& s = S();
  const int hit = HitTestSaveLoad(x, y);
  if (hit == s.cursor) return;
  // Moving off an item clears the cursor and redraws, but makes no sound.
  if (hit) PlayUiSound(UiSound::Hover);
  g_modalScreenDirty = 1;
  s.cursor = hit;
}

// The decision is made on the item the last mouse move left in the cursor; the position passed in
// is not used.
void HandleSaveLoadScreenClick(int x, int y) { DecideItem(true); }
