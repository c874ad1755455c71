#include "screens/hotspot_map.h"

void ResetHotspotResult() {}
int IsHotspotMapLoaded() { return 0; }
int MoveHotspotCursorUp() { return 0; }
int MoveHotspotCursorLeft() { return 0; }
int MoveHotspotCursorDown() { return 0; }
int MoveHotspotCursorRight() { return 0; }
void SelectHotspot(int hotspot) {}
void SetHotspotResult(int result) {}
int HitTestHotspot(int x, int y) { return 0; }
