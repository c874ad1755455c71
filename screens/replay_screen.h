// The scene-replay screen: a grid of the seen scenes' thumbnails, a play list of at most 100 entries
// built by dragging thumbnails into it, and the small program that plays a choice of scenes as the
// in-memory script "-HXRSub" (one call of "EVEXEC" per scene). The same object shows the save and
// load screens of the play-list slots. Made once at game start, kept until shutdown; mouse only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/planes.h"
#include "resources/zok.h"
#include "screens/scroll_bar.h"
#include "shell/game.h"

struct ClientPoint;

constexpr int kHxrMaxEntries = 200;   // accepted lines of "HXRList.txt"
constexpr int kHxrLineBytes = 1023;   // a longer line is skipped whole
constexpr int kHxrPlayListMax = 100;  // entries of the play list
constexpr int kHxrSlots = 20;
constexpr int kHxrListRows = 10, kHxrGridRows = 3, kHxrSlotRows = 4;
constexpr int kHxrMainParts = 47, kHxrDataParts = 16;  // parts each picture needs at least
constexpr PlaneId kHxrFirstPlane = 2048;
constexpr int kHxrThumbWidth = 180, kHxrThumbHeight = 135;
// Program: the opening step, 100 list steps of 32 bytes or 200 scene calls of 24, the ending.
constexpr size_t kHxrSetVariableBytes = 8, kHxrSceneCallBytes = 24;
constexpr size_t kHxrProgramMax = kHxrSetVariableBytes + kHxrMaxEntries * kHxrSceneCallBytes + 3;
// Slot file: count, the entries as uint16, first visible row, play icon, the icon's record.
constexpr size_t HxrSlotFileSize(int count) { return 16 + 2 * size_t(count); }
static_assert(HxrSlotFileSize(3) == 22);

struct HxrEntry {
  int32_t flagVariable;  // non-zero once the scene has been seen
  int32_t param1, param2;
  std::string title, description, thumbnailName;  // CP932
  int32_t seen;
};

struct HxrDrag {
  int32_t moved;  // the pointer has left the press point
  int32_t active;
  int32_t region;  // the region pressed
  int32_t value;   // the record dragged, or the play-list entry of a row
  RECT area;       // outside it the drag does nothing
  int32_t startX, startY;
  int32_t grabX, grabY;        // the press point from the dragged thumbnail's corner
  int32_t pointerX, pointerY;  // where the dragged thumbnail was last drawn
};

struct HxrSlotTime {
  int32_t second, minute, hour, day, month, year, weekDay, yearDay, daylight;  // as struct tm
};

struct HxrSlotInfo {
  int32_t exists;
  int32_t count;
  int32_t iconRecord;  // -1: the file names no scene of the list
  HxrSlotTime modified;
};

// Where a dragged row or thumbnail would land.
namespace HxrDrop {
constexpr int Nowhere = 0;
constexpr int Append = -1;
constexpr int ScrollUp = 100;
constexpr int ScrollDown = 101;
}  // namespace HxrDrop

// The screen's pictures, masks and text buffers take memory only while it is shown, and those of
// the save and load screens only once one of them was asked for.
enum class HxrPictures : int32_t {
  Kept,           // whatever is there stays (a screen put together by hand)
  LetGo,          // checked at game start and let go: loaded again before the screen is shown
  Held,           // the list screen's, loaded for the screen shown; let go once it shuts
  HeldWithSlots,  // the slot screens' as well, until the screen shuts
};

struct HxrScreen {
  int32_t open;
  int32_t playbackStarted;
  int32_t dirty;
  int32_t seenCount;
  int32_t mode;   // 0 list, 1 save, 2 load
  int32_t error;  // 0 ready, 1 a file or picture failed, 2 out of memory, 4 under construction
  int32_t hoveredRegion;
  int32_t dropTarget;  // 1..11 before top + t - 1, HxrDrop otherwise
  int32_t playIcon;
  int32_t pendingSlot;
  uint32_t scrollMs;             // the automatic scroll's accumulator
  int32_t mainCount, dataCount;  // frames of "HXRMain.zok" and "HXRData.zok"
  std::vector<ZokFrameInfo> mainParts, dataParts;
  std::vector<MaskBuffer> mainMasks, dataMasks;
  MaskBuffer mainHitMap, dataHitMap;
  MaskBuffer mainCoverage, dataCoverage;  // the size of each picture's frame 1
  uint8_t program[kHxrProgramMax];
  size_t programSize;
  std::vector<HxrEntry> records;
  ScrollBar* scrollBars[3];  // 0 the play list, 1 the scene grid, 2 the slots
  HxrDrag drag;
  int32_t playList[kHxrPlayListMax];
  int32_t playListLength;
  HxrSlotInfo slotInfos[kHxrSlots];
  HxrPictures pictures;
};

extern HxrScreen* g_hxrScreen;

// Planes: the list parts from 2048, the slot parts after them, then the two text planes, then one
// thumbnail per record.
inline PlaneId HxrMainPlane(int part) { return kHxrFirstPlane + part; }
inline PlaneId HxrDataPlane(const HxrScreen& s, int part) { return kHxrFirstPlane + s.mainCount + part; }
inline PlaneId HxrTextPlane(const HxrScreen& s, int slots) {
  return kHxrFirstPlane + s.mainCount + s.dataCount + slots;
}
inline PlaneId HxrThumbPlane(const HxrScreen& s, int record) {
  return kHxrFirstPlane + s.mainCount + s.dataCount + 2 + record;
}

// ---- The list file.
// One line (without its end) as a record: 1, or 0 when its six fields do not parse, it is longer
// than 1,023 bytes or its flag variable lies outside 0..2999.
int ParseHxrLine(const char* line, size_t length, HxrEntry* out);
// Every line of the file's bytes (LF or CR LF): the number of records accepted, appended to out.
int ParseHxrList(const char* data, size_t size, std::vector<HxrEntry>* out);
// The loose "HXRList.txt", else the member of "KAB.ARC": 1, or 0 when neither is there, it cannot
// be read or it holds more than 200 records.
int LoadHxrList(HxrScreen* screen);

// ---- Life.
// 1 when the screen was made without an error of its own (g_hxrScreen is set either way, while
// memory lasts).
int ConstructHxrScreen();
// The check of game start (the list and every picture) begun on a helper thread, so that it runs
// beside the other start-up loads; ConstructHxrScreen waits for it and takes its result. Drop waits
// for a check that no construction took (a start that failed before it) and forgets it.
void BeginHxrScreenCheck();
void DropHxrScreenCheck();
void DestroyHxrScreen();
int IsHxrScreenOpen();
int IsHxrPlaybackRequested();
int UpdateHxrSeenFlags(HxrScreen* screen, const int16_t* variables);
int GetNthSeenScene(const HxrScreen* screen, int n);
int IsHxrRegionEnabled(const HxrScreen* screen, int region);
void OpenHxrScreen(int16_t* variables, int plane);
void ReturnToHxrScreen(int16_t* variables, int composingPage);
void CloseHxrScreen(HxrScreen* screen);
// The screen redraws (when open).
void RequestHxrScreenRedraw();

// ---- Input.
void HandleHxrMouseMove(int wheel, int x, int y);
void HandleHxrClick(int plane, int x, int y, int rightButton);
void HandleHxrDrop();

// ---- Playback.
// Appends the 8-byte set-variable instruction; 0 when the program is full.
int EmitSetVariable(HxrScreen* screen, int variable, int value);
// Variables 701 and 765 from the record, then the call of "EVEXEC".
int EmitScenePlayback(HxrScreen* screen, int record);
// 1 built, 0 nothing to play (the hovered region plays nothing).
int BuildHxrPlaybackProgram(HxrScreen* screen);
int CopyHxrPlaybackProgram(uint32_t* sizeOut, uint8_t** bufferOut);

// ---- Drawing.
// 1 when drawn (the screen was dirty); pointer in window coordinates, may be null.
int DrawHxrScreen(uint32_t elapsedMs, int plane, const ClientPoint* pointer);
// A play-list row's title: whole up to 30 bytes, else the first 28 (27 when the 28th byte would
// split a character) and "…".
std::string CutHxrRowTitle(const char* title);
// The texts of a slot row: number, entry count, date.
void FormatHxrSlotTexts(int slot, const HxrSlotInfo& info, char number[16], char count[32], char date[48]);

// ---- Slots.
// The slot file's bytes for a play list.
std::vector<uint8_t> EncodeHxrSlot(const HxrScreen& screen);
// A slot file checked against a list of recordCount records: 1 and the fields, or 0 when its size
// is not 16 + 2 x count, the count is outside 1..100, or an entry, the row or the icon lies outside
// the list. entries holds 100.
int DecodeHxrSlot(const uint8_t* data, size_t size, int recordCount, int32_t* entries, int32_t* count,
                  int32_t* firstRow, int32_t* icon, int32_t* iconRecord);
// "hxr%03d.dat" of the slot (0..19) in the save folder.
std::string HxrSlotPath(int slot);
// Modes 1 and 2 first hold the slot screens' pictures; when they cannot be loaded (one line on
// stderr) the mode stays as it was.
void SetHxrScreenMode(int mode, HxrScreen* screen, int plane);
// The slot screens' pictures of the shown screen, loaded the first time: 1 when they are there, 0
// (nothing of them held, one line on stderr) when they cannot be loaded now.
int HoldHxrSlotPictures(HxrScreen* screen);
inline bool AreHxrSlotPicturesHeld(const HxrScreen& s) {
  return s.pictures == HxrPictures::Kept || s.pictures == HxrPictures::HeldWithSlots;
}
void ReadHxrSlotInfo(HxrScreen* screen, int slot);
int SaveHxrSlot(int slot);
// A refused or missing file leaves the play list as it was.
int LoadHxrSlot(HxrScreen* screen, int slot);
void DeleteHxrSlot(int slot, HxrScreen* screen);
// A confirmed slot action: 0 save, 1 load, 2 clear the play list, 3 delete.
void PerformHxrSlotAction(int action, int plane, HxrScreen* screen);
