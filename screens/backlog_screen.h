// The backlog screen. Not built yet: it never opens.
#pragma once

struct InputButtons;

void LoadBacklogScreen();
void CloseBacklogScreen();
void DrawBacklogScreen();
void HandleBacklogScreenKeys(const InputButtons* keys, const InputButtons* pad);
// Pointer over it: a dragged scroll bar follows, else the hover; then the wheel moves by wheelLines.
void HandleBacklogScreenMouseMove(int x, int y, int wheel, int wheelLines);
// Acts on the hovered item; the mouse passes (y, 0, 1, x).
void HandleBacklogClick(int y, int silent, int clickKind, int x);
// A dragged scroll bar is released (g_modalScreenDirty); nothing while none is dragged.
void ReleaseBacklogScrollBar();
