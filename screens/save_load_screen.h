// The save/load screen: ten slots a page over eleven pages (pages 0..9 the manual slots 1..100,
// page 10 the five auto saves and the five quick saves), each with its thumbnail, date, label and
// a short preview of the saved message or choices, in save mode or load mode.
#pragma once

#include <cstdint>

#include "resources/zok.h"
#include "saves/saves.h"
#include "screens/navigation_grid.h"

struct InputButtons;

constexpr int kSaveLoadFrames = 10;  // the frames the screen draws; later ones are not loaded
constexpr int kSaveLoadItems = 10;
constexpr int kSaveLoadPages = 11;
constexpr int kSaveLoadCaptionBytes = 79;

struct SaveLoadScreen {
  int32_t newestSlot;  // carries the "new" badge
  int32_t page;        // 0..10
  int32_t cursor;      // hovered or selected item 1..23, 0 none
  int32_t mode;        // 0 save, 1 load
  uint32_t open;
  uint32_t quickSaveExists;
  uint32_t saveExists;
  uint32_t quickSaveLit;
  void* hitMaskBlock;
  uint8_t* hitMask;
  int32_t hitWidth, hitHeight;
  void* textCoverageBlock;
  uint8_t* textCoverage;  // 1280 x 960
  NavCursor grid;
  int32_t frameCount;  // frames loaded into planes 923..
  ZokFrameInfo partRect[kSaveLoadFrames];
  int32_t pageTenSlots[kSaveLoadItems];  // auto slots (0 none), then quick slots (999 none)
  char captions[kSaveLoadItems][kSaveLoadCaptionBytes];
  SaveSlotSummary summaries[kSaveLoadItems];
};
extern SaveLoadScreen g_saveLoadScreen;

int IsSaveLoadScreenOpen();
int IsSaveLoadScreenInLoadMode();
// Any save exists (the flag set at game start and by every save).
int IsSaveRecorded();
// 1 shown; 0 when a picture, mask or hit map is missing (nothing stays loaded). Also switches the
// mode of an open screen.
int OpenSaveLoadScreen(int mode, int resetCursor);
// keepClock 300: the caller leaves through ReturnToGame, whose recompose resumes the clock.
void CloseSaveLoadScreen(int keepClock);
// The screen's planes, hit map and text buffer released; it is closed.
void FreeSaveLoadScreen();
void ShowSaveLoadPage(int page, int moveCursor);
void DrawSaveLoadScreen();
int HitTestSaveLoad(int x, int y);
int SelectFirstSaveLoadItem();
int MoveSaveLoadCursorUp();
int MoveSaveLoadCursorDown();
int MoveSaveLoadCursorLeft();
int MoveSaveLoadCursorRight();
// In place: a line longer than 30 bytes cut to 28 (27 rather than split a double-byte character)
// and "…" appended; the buffer holds at least 31 bytes.
void EllipsizeSlotLine(char* line);
// The preview of a summary as drawn: up to four lines, each with its offset below the preview's top.
struct SlotPreviewLine {
  int dy;
  char text[64];
};
int SaveSlotPreviewLines(const SaveSlotSummary& summary, SlotPreviewLine lines[4]);
void DrawSaveSlotPreview(int index, int x, int y, int colour);
// The slots on page 10, newest first: auto slots n, n-1, .. (0 without auto saves), quick slots
// q, q-1, .. (999 without quick saves).
void FillPageTenSlots(int newestAuto, int newestQuick, int32_t slots[kSaveLoadItems]);

// The start page and the quick-save and any-save flags, set at game start.
void SetSaveLoadScreenStart(int startPage, int quickSaveExists, int anySaveExists);
// The current page (0..10) and cursor item.
void GetSaveLoadScreenPosition(int* page, int* cursor);
// The slot of a shown item after a save into it: its thumbnail (plane 956 + item), preview and the
// "new" badge again from the files.
void ReloadSaveSlotThumbnail(int item);
// The open page's thumbnails and summaries read again from their files: after the display was made
// again, the thumbnail planes (no picture file of their own) come back empty.
void ReloadSaveLoadPageEntries();
void HandleSaveLoadScreenKeys(const InputButtons* keys, const InputButtons* pad);
void HandleSaveLoadScreenMouseMove(int x, int y);
void HandleSaveLoadScreenClick(int x, int y);
