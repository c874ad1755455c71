#include "screens/hotspot_map.h"

#include <cstring>

void ResetHotspotResult() {}
int IsHotspotMapLoaded() { return 0; }
int MoveHotspotCursorUp() { return 0; }
int MoveHotspotCursorLeft() { return 0; }
int MoveHotspotCursorDown() { return 0; }
int MoveHotspotCursorRight() { return 0; }
void SelectHotspot(int hotspot) {}
void SetHotspotResult(int result) {}
int HitTestHotspot(int x, int y) { return 0; }
// PLACEHOLDER until the owner stores its state: zeros, any block of the right size, nothing loaded.
void SaveHotspotMap(uint8_t* out) { std::memset(out, 0, kHotspotMapFileSize); }
int CheckHotspotMap(const uint8_t* in, size_t size) { return in && size == kHotspotMapFileSize ? 1 : 0; }
void LoadHotspotMap(const uint8_t* in) {}
