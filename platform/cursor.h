// The mouse cursor: the arrow and the hand, Windows' show count (the cursor shows while the count
// is not negative), and the pointer position in a window's client coordinates.
#pragma once

namespace platform {

struct Window;
struct Cursor;

enum class SystemCursor { Arrow, Hand };

// Never null: without a display the cursor exists but shows nothing.
Cursor* LoadSystemCursor(SystemCursor kind);
void DestroyCursor(Cursor* cursor);
void SetCursor(Cursor* cursor);
SystemCursor CursorKind(const Cursor* cursor);
// The cursor last set (null before the first).
Cursor* CurrentCursor();

// Raises (show) or lowers the show count by one and returns the new count.
int ShowCursor(bool show);
int GetCursorShowCount();

// The pointer in client coordinates of the window (it may lie outside the client area).
void GetCursorClientPos(Window* window, int* x, int* y);
void SetCursorClientPos(Window* window, int x, int y);

}  // namespace platform
