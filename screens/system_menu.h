// The system menu: six items (Save, Load, Config, Title, Close, Quit) on a panel over the dimmed
// scene, fading in and out over ten steps. Its pictures are loaded once at game start
// (g_gameStartPictures): frame k of "sysmenu.zok" in plane 821 + k with its mask, and the hit map.
#pragma once

#include <cstdint>

struct InputButtons;

constexpr int kSystemMenuX = 398, kSystemMenuY = 48;

struct SystemMenu {
  uint32_t open;
  int32_t hovered;   // 1..6, 0 none, -1 the pointer outside the panel
  int32_t fadeStep;  // 1..10 during a fade
  uint32_t fading;   // in while open, out after closing
};
extern SystemMenu g_systemMenu;

int IsSystemMenuOpen();
int IsSystemMenuFading();
void OpenSystemMenu();
// Closing with its fade.
void CloseSystemMenu();
// Leaving it for another screen or dialog: only its open flag clears (the clock stays paused, the
// backdrop stays).
void LeaveSystemMenu();
void DrawSystemMenu(int steps);
// The frame item (1..6) shows: replayMode system variable 995, playback a scene replay plays.
int ChooseSystemMenuFrame(int item, int hovered, int replayMode, int playback, int saveDisabled, int noSave);
// The item under a point (1..6, 0 unavailable or background, -1 outside).
int HitTestSystemMenu(int x, int y);
int SelectPreviousSystemMenuItem();
int SelectNextSystemMenuItem();
int GetSystemMenuHovered();
void SetSystemMenuHovered(int item);
void PlaySystemMenuHoverSound();
// The centre of the menu's Save item (its Config item while saving is disabled); 0 without pictures.
int GetSystemMenuGlideTarget(int* x, int* y);
void HandleSystemMenuKeys(const InputButtons* keys, const InputButtons* pad);
