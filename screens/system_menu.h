// The system menu. Not built yet: it never opens.
#pragma once

struct InputButtons;

int IsSystemMenuOpen();
int IsSystemMenuFading();
void OpenSystemMenu();
// Closing with its fade.
void CloseSystemMenu();
// Leaving it for another screen or dialog: only its open flag clears (the clock stays paused, the
// backdrop stays).
void LeaveSystemMenu();
void DrawSystemMenu(int steps);
// The item under a point (1..6, 0 unavailable or background, -1 outside).
int HitTestSystemMenu(int x, int y);
int GetSystemMenuHovered();
void SetSystemMenuHovered(int item);
void PlaySystemMenuHoverSound();
// The centre of the menu's Save item (its Config item while saving is disabled); 0 without pictures.
int GetSystemMenuGlideTarget(int* x, int* y);
void HandleSystemMenuKeys(const InputButtons* keys, const InputButtons* pad);
