// Hotspot maps and their navigation grid. Not built yet: no map ever loads.
#pragma once

#include <cstddef>
#include <cstdint>

// A loaded hotspot map's result word back to 0 (nothing when no map is loaded).
void ResetHotspotResult();
// A hotspot map is loaded; its cursor moves return the hotspot then selected.
int IsHotspotMapLoaded();
int MoveHotspotCursorUp();
int MoveHotspotCursorLeft();
int MoveHotspotCursorDown();
int MoveHotspotCursorRight();
void SelectHotspot(int hotspot);
void SetHotspotResult(int result);
// The enabled hotspot code under a game point, else 0.
int HitTestHotspot(int x, int y);

// Slot-file form: Save writes exactly kHotspotMapFileSize bytes, Check changes nothing, Load commits.
constexpr size_t kHotspotMapFileSize = 1476;
void SaveHotspotMap(uint8_t* out);
int CheckHotspotMap(const uint8_t* in, size_t size);
void LoadHotspotMap(const uint8_t* in);
