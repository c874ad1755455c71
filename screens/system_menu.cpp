#include "screens/system_menu.h"

int IsSystemMenuOpen() { return 0; }
int IsSystemMenuFading() { return 0; }
void OpenSystemMenu() {}
void CloseSystemMenu() {}
void LeaveSystemMenu() {}
void DrawSystemMenu(int steps) {}
int HitTestSystemMenu(int x, int y) { return -1; }
int GetSystemMenuHovered() { return 0; }
void SetSystemMenuHovered(int item) {}
void PlaySystemMenuHoverSound() {}
int GetSystemMenuGlideTarget(int* x, int* y) { return 0; }
void HandleSystemMenuKeys(const InputButtons* keys, const InputButtons* pad) {}
