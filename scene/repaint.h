// Drawing the scene outside the normal frame: behind a screen that opens or closes, after the
// display device was re-created, as the dimmed backdrop of a menu, and on the way back from a menu
// to the game. All of it draws into plane 1, the pages and the screen planes; nothing presents.
#pragma once

#include <cstdint>

#include "resources/zok.h"

constexpr int kScreenPartsMax = 101;  // frame records a screen picture's part table holds
constexpr int kScreenPartsFirstPlane = 923;

// The dimmed backdrop of the open menu is in plane 2028.
extern int32_t g_menuBackdropValid;

// The scene composed (full handed to the compositor) onto the pages and plane 1, its overlays
// drawn without advancing, and with withWindow the message window and its text.
void RepaintScene(int full, int withWindow);
// After the display device rebuilt every plane: the open screen and the scene behind it again.
void RedrawActiveScreen();
// Blends a multi-part screen picture (planes 923 onwards) over the game screen through the frames
// of mskName; parts holds partCount frame records. 1 done, 0 the masks could not be loaded
// (planes 1 and 923 then untouched).
int LoadScreenMasks(const ZokFrameInfo* parts, int partCount, const char* mskName, int baseOnly);
// The page that shows the menu backdrop, 0 when the dimming mask is missing.
int DrawMenuBackdrop();
// Leaves a menu for the game through a 300 ms transition.
void ReturnToGame();
