// Hotspot maps and their navigation grid. Not built yet: no map ever loads.
#pragma once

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
