// The settings screen. Not built yet: it never opens.
#pragma once

struct InputButtons;
namespace platform {
struct Window;
}

int IsConfigScreenOpen();
// The settings page shown last (0 the first).
int GetConfigScreenPage();
void OpenConfigScreen(int page, int fromScript);
void CloseConfigScreen(int keepClock);
int DrawConfigScreen(int force);
void ClearConfigScreenRedraw();
// The screen redraws when it is open on its first page (the stretch mode changed).
void RequestConfigScreenFirstPageRedraw();
// Carries out the hovered item; byKey 1 for the decide command, 0 for a left click at (x, y).
void ApplyConfigItem(platform::Window* window, int byKey, int x, int y);
void HandleConfigScreenKeys(const InputButtons* keys, const InputButtons* pad);
// Pointer over it: the hover with its sound and, while a slider is dragged, the value under it.
void HandleConfigScreenMouseMove(int x, int y);
// A dragged slider is released (redraw flag); nothing while none is dragged.
void ReleaseConfigSlider();
