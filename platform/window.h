// Top-level windows on SDL and the event pump. A window is framed (caption, no sizing border) or
// a borderless topmost popup covering a display. What happens to a window (activation,
// minimising, moves, closing, display changes, accelerator commands) reaches its owner as a
// message to the window procedure it was created with, one at a time on the main thread, in the
// shape the Windows messages had. Every event also goes to the input devices (FeedInputEvent).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct Window;

// Left, top inclusive; right, bottom exclusive.
struct Rect {
  int left, top, right, bottom;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

enum class WindowMessage : uint32_t {
  Activate,     // wParam: low word 0 inactive, 1 active, 2 activated by a click; high word 1 minimised
  ActivateApp,  // wParam: 1 the program became active, 0 it lost the focus
  Paint,        // the client area needs drawing again
  SetCursor,    // the pointer moved over the window: set the cursor shape
  Move,         // the window moved; lParam: client x (low 16 bits) and y (high 16 bits)
  Size,         // the client area changed size (the window manager's doing); lParam: width, height
  EnterMenuLoop,
  ExitMenuLoop,
  EnterSizeMove,
  ExitSizeMove,
  WindowPosChanging,
  Close,          // a close was asked for (window button, window manager, PostCloseRequest)
  EndSession,     // the session ends or a signal asks the program to end: close without asking
  Destroy,        // the window is being destroyed
  DisplayChange,  // wParam: bits per pixel of the display
  Command,        // wParam: the accelerator's command number
  SysCommand,     // wParam: the system command
  ImeSetContext,
};

using WindowProc = intptr_t (*)(Window* window, WindowMessage message, uintptr_t wParam, intptr_t lParam);

// Windows' activation states for WindowMessage::Activate.
constexpr unsigned kActivateInactive = 0;
constexpr unsigned kActivateActive = 1;
constexpr unsigned kActivateClick = 2;

// Virtual-key codes for accelerators (the Windows values).
constexpr int kVirtualKeyF5 = 0x74;
constexpr int kVirtualKeyC = 0x43;

struct Accelerator {
  int virtualKey;
  int command;
};

// Creates a window of a class (a name the single-instance lookup finds it by) with a CP932
// caption: framed with the given client size, its outer rectangle's top-left at (x, y), or
// borderless and topmost covering (x, y, width, height). Null when SDL cannot make it.
Window* CreateWindow(const char* className, std::string_view cp932Caption, WindowProc proc, bool fullscreen,
                     int x, int y, int width, int height);
// Sends Destroy to the procedure, then destroys the window.
void DestroyWindow(Window* window);

// The outer rectangle of a framed window with this client rectangle (the frame as the window
// manager draws it; no frame when unknown or headless). A popup's rectangle is its client.
Rect AdjustWindowRect(Window* window, Rect client, bool fullscreen);

// Turns the window into the popup (topmost) or the framed window, at the same rules as creation.
void SetWindowMode(Window* window, bool fullscreen, int x, int y, int width, int height);
void SetWindowTopmost(Window* window, bool topmost);
// Moves a framed window (its outer rectangle's top-left to (x, y)) and sizes its client area.
void MoveFramedWindow(Window* window, int x, int y, int width, int height);

// The outer rectangle's top-left in desktop coordinates.
void GetWindowPosition(Window* window, int* x, int* y);
void GetClientSize(Window* window, int* width, int* height);
bool IsWindowMinimised(Window* window);
bool IsWindowActive(Window* window);  // it has the keyboard focus
void ShowWindow(Window* window);
void MinimiseWindow(Window* window);
void RestoreWindow(Window* window);  // restores it when minimised
void RaiseWindow(Window* window);    // to the front, with the focus
void ClientToScreen(Window* window, int* x, int* y);

// Keeps the input method (text composition) away from the window, for the whole run.
void DetachInputMethod(Window* window);

// The window of this class and CP932 caption, or null.
Window* FindWindow(const char* className, std::string_view cp932Caption);

void SetAccelerators(Window* window, const Accelerator* table, int count);

// Calls the window procedure at once, as SendMessage does.
intptr_t SendWindowMessage(Window* window, WindowMessage message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Queues a message for the next pump, as PostMessage does.
void PostWindowMessage(Window* window, WindowMessage message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Queues the quit message; the pump returns it once the queue before it is empty.
void PostQuitMessage(int code);

// Handles every waiting event and queued message. Returns false when the quit message was taken
// (its code in *quitCode), else true once nothing is waiting.
bool PumpEvents(int* quitCode);
// The frame loop's wait: sleeps until an event waits or timeoutMs have passed. On the real clock
// the wait ends together with a tick of a running periodic timer of the loop's rhythm (the input
// poller's): on one within 1.5 ms after the time asked, else at the time asked, from which the
// timer's ticks then go on. On the test clock a plain sleep.
void WaitForEvents(uint32_t timeoutMs);

// Displays, in SDL's order (the first is the primary display).
int GetDisplayCount();
bool GetDisplayRect(int index, Rect* rect);
bool GetDisplayWorkRect(int index, Rect* rect);
// The display's name in CP932 ("" when SDL has none).
void GetDisplayName(int index, char* out, int size);
// Bits per pixel of the desktop on the window's display (32 when unknown).
int GetDisplayBitsPerPixel(Window* window);

}  // namespace platform
