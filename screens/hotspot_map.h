// Hotspot maps: a script-driven scene made clickable. An 8-bit code picture says which hotspot lies
// under each pixel, the ".tbl" table ties each code to the script variable that switches it on, and
// a navigation grid lets the cursor keys step between hotspots. The player's pick (the result) lasts
// one pass; the script reads it with the selected code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screens/navigation_grid.h"

constexpr int kHotspotCodes = 255;

// ".tbl", 1,437 bytes: int32 (kept, unused), char[13] picture name without extension, int32 x 255
// flag variables of the codes 1..255, the 25 x 16 grid.
constexpr size_t kHotspotTableFileSize = 1437;
constexpr size_t kHotspotPictureNameBytes = 13;
struct HotspotTable {
  int32_t firstField;
  char pictureName[kHotspotPictureNameBytes];
  int32_t flagVariables[kHotspotCodes];
  NavigationGrid grid;
};
// 1 when the bytes are a whole table whose picture name ends within its field; else 0, out unchanged.
int ReadHotspotTable(const uint8_t* in, size_t size, HotspotTable* out);
void WriteHotspotTable(const HotspotTable& table, uint8_t* out);

constexpr size_t kHotspotTblNameBytes = 18;
struct HotspotMap {
  uint32_t loaded;
  char tblName[kHotspotTblNameBytes];  // as passed to LoadHotspotMap, with ".tbl"
  int16_t result;                      // 0 none, 1 decide, -1 cancel, 2..5 controller buttons
  int16_t selected;                    // the code under the pointer or the key cursor
  int32_t tblFirstField;
  int32_t width, height;  // of the code picture
  NavCursor cursor;
  int32_t flagVariables[kHotspotCodes];
  void* codeBlock;  // the code picture: freed with free(); codes used from its 8-aligned start
  uint8_t* codes;
  NavigationGrid grid;
};
extern HotspotMap g_hotspotMap;

// The map's form in slot files (block 17).
constexpr size_t kHotspotMapFileSize = 1476;
void SaveHotspotMap(uint8_t* out);
int CheckHotspotMap(const uint8_t* in, size_t size);
// Commits a checked block; a map that was loaded is loaded again from its table's name, keeping the
// saved selection, result and cursor. A table or picture that no longer loads leaves no map.
void LoadHotspotMap(const uint8_t* in);

// tblName with its extension; archive null or empty: a loose file in the game folder. An existing
// map is freed first. 1 loaded; 0 with no map (its name already replaced).
int LoadHotspotMap(const char* tblName, const char* archive);
// The code picture freed and the whole record zeroed.
void FreeHotspotMap();

// A loaded hotspot map's result word back to 0 (nothing when no map is loaded).
void ResetHotspotResult();
// A hotspot map is loaded; its cursor moves return the hotspot then selected.
int IsHotspotMapLoaded();
// Code c (1..255) is switched on: its flag variable is a script variable that is not 0.
int IsHotspotEnabled(int code);
int SelectFirstHotspot();
int MoveHotspotCursorUp();
int MoveHotspotCursorLeft();
int MoveHotspotCursorDown();
int MoveHotspotCursorRight();
void SelectHotspot(int hotspot);
void SetHotspotResult(int result);
// The enabled hotspot code under a game point, else 0.
int HitTestHotspot(int x, int y);
