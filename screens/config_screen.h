// The settings screen: one full page over the game on which every change of g_gameConfig takes
// effect at once (volumes on the playing sounds, the font, the display and stretch modes), driven by
// hover, clicks and slider drags or by the direction, decide and cancel commands.
#pragma once

#include <cstdint>

#include "resources/zok.h"
#include "screens/navigation_grid.h"
#include "shell/game.h"

struct InputButtons;
namespace platform {
struct Window;
}

constexpr int kConfigParts = 21;     // the parts the screen draws (0..20)
constexpr int kConfigPartsMax = 92;  // planes 923..1014; 1015 is the font sample

struct ConfigScreen {
  int32_t page;  // always 0: the screen has one page
  int32_t hoveredItem;
  int32_t dragging;
  int32_t open;
  int32_t fromTitle;
  int32_t redraw;
  NavCursor cursor;
  int32_t partCount;
  ZokFrameInfo parts[kConfigPartsMax];
  MaskBuffer partMasks[kConfigPartsMax];
  MaskBuffer fontSample;  // 240 x 54
  MaskBuffer itemMask;    // 1024 x 768
};
extern ConfigScreen g_configScreen;

int IsConfigScreenOpen();
// The settings page shown last (0 the first).
int GetConfigScreenPage();
// 1 opened, 0 failed (nothing shown, the clock running again).
int OpenConfigScreen(int page, int fromTitle);
void CloseConfigScreen(int keepClock);
// Shut-down: the pictures and buffers released, the screen closed, nothing redrawn.
void FreeConfigScreenPictures();
int DrawConfigScreen(int force);
void ClearConfigScreenRedraw();
// The screen redraws when it is open on its first page (the stretch mode changed).
void RequestConfigScreenFirstPageRedraw();
int HitTestConfig(int x, int y);
int IsConfigItemSelectable(int item);
int SelectFirstConfigItem();
int MoveConfigCursorUp();
int MoveConfigCursorLeft();
int MoveConfigCursorDown();
int MoveConfigCursorRight();
// Carries out the hovered item; byKey 1 for the decide command, 0 for a left click at (x, y).
void ApplyConfigItem(platform::Window* window, int byKey, int x, int y);
int HitTestVolumeKnob(int row, int x, int y);
int HitTestTextSpeedKnob(int x, int y);
int HitTestAutoSpeedKnob(int x, int y);
int HitTestOpacityKnob(int x, int y);
// The step under the point, -1 when y is outside the slider's band.
int GetVolumeFromMouse(int x, int y);
int GetTextSpeedFromMouse(int x, int y);
int GetAutoSpeedFromMouse(int x, int y);
int GetOpacityFromMouse(int x, int y);
void HandleConfigScreenKeys(const InputButtons* keys, const InputButtons* pad);
// Pointer over it: the hover with its sound and, while a slider is dragged, the value under it.
void HandleConfigScreenMouseMove(int x, int y);
// A dragged slider is released (redraw flag); nothing while none is dragged.
void ReleaseConfigSlider();
int GetConfigScreenParts(const ZokFrameInfo** partsOut);
// The navigation grid of the page.
const NavigationGrid& ConfigNavigationGrid();
