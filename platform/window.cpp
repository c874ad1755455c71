/*
 * Gives the program Windows-style windows and messages on top of SDL. WaitForEvents sleeps until a
 * deadline or an event, and PumpEvents then turns SDL events into calls of each window's
 * procedure, delivers the posted messages and last reports a quit. The list of live windows ties
 * this together: events find their window by id, and pointers kept by callers or in the queue are
 * checked against it. A procedure may destroy windows while it runs, so code that goes on after a
 * send looks its window up again. The shared state has no lock, so these calls belong on one
 * thread.
 */
#include "platform/window.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/sdl_access.h"
#include "platform/text.h"
#include "platform/timer_internal.h"
#include "platform/window_internal.h"
#include "platform/x11_wait.h"

namespace platform {

// Allocated by CreateWindow and freed by DestroyWindow; in between it stands in g_windows.
struct Window {
  SDL_Window* sdl = nullptr;
  Uint32 id = 0;
  std::string className;
  std::string caption;  // CP932
  WindowProc proc = nullptr;
  // The mode last asked for, not read back from SDL. FrameExtents relies on it to report no frame.
  bool fullscreen = false;
  // The last activation told to the procedure. A window is made active, as Windows activates it
  // while showing it; the focus the window manager then gives it is no news.
  bool active = true;
  bool minimised = false;  // kept here too: without a display SDL never sets the flag
  std::vector<Accelerator> accelerators;
  // Last known pointer position in client coordinates, updated by mouse motion or
  // SetTrackedCursor.
  int cursorX = 0, cursorY = 0;
};

namespace {

// The window pointer is not owned and may go stale: DestroyWindow purges its entries and
// PumpEvents checks the rest.
struct PostedMessage {
  Window* window;
  WindowMessage message;
  uintptr_t wParam;
  intptr_t lParam;
};

// In order of creation. The front window also receives what names no window, such as SDL_QUIT.
std::vector<Window*> g_windows;
std::deque<PostedMessage> g_posted;
// Kept apart from g_posted so that messages already posted are still delivered before the quit is
// reported.
bool g_quitPosted = false;
int g_quitCode = 0;
// The wait just before found the display's connection silent: the next pump has nothing to read.
bool g_waitSawNothing = false;

Window* FromId(Uint32 id) {
  for (Window* w : g_windows)
    if (w->id == id) return w;
  return nullptr;
}

// Compares addresses only and never reads through the pointer, so it can be asked about a window
// already deleted.
bool Registered(Window* window) {
  return std::find(g_windows.begin(), g_windows.end(), window) != g_windows.end();
}

// The frame the window manager puts around a framed window (0 when it does not say).
void FrameExtents(Window* window, int* left, int* top, int* right, int* bottom) {
  *left = *top = *right = *bottom = 0;
  if (window == nullptr || window->sdl == nullptr || window->fullscreen) return;
  // SDL's order is top, left, bottom, right, unlike this function's own. The zeros are written
  // again on failure so that no partial result is used.
  if (SDL_GetWindowBordersSize(window->sdl, top, left, bottom, right) != 0)
    *left = *top = *right = *bottom = 0;
}

// x and y are the outer corner of the frame, width and height the client area. SDL positions the
// client area, so the frame is added: x 100 with a left border of 4 puts the client at 104.
void PlaceWindow(Window* window, int x, int y, int width, int height) {
  SDL_SetWindowSize(window->sdl, width, height);
  int left, top, right, bottom;
  FrameExtents(window, &left, &top, &right, &bottom);
  SDL_SetWindowPosition(window->sdl, x + left, y + top);
}

// Windows' virtual-key code of an SDL key, for the accelerator table (0 for the others).
int VirtualKeyOf(SDL_Keycode key) {
  // Letters and digits have their ASCII capitals' codes on Windows, and the function keys run on
  // from 0x70: F5 is four after F1 and gives 0x74.
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
  return 0;
}

// Calls the procedure directly and returns its answer. The pointer must be null or live, as
// registration is not checked here.
intptr_t Send(Window* window, WindowMessage message, uintptr_t wParam, intptr_t lParam) {
  if (window == nullptr || window->proc == nullptr) return 0;
  return window->proc(window, message, wParam, lParam);
}

void SendActivation(Window* window, bool active) {
  if (window == nullptr) return;
  // Read before any message goes out, since the window may be gone by the second one.
  uintptr_t minimised = IsWindowMinimised(window) ? 1 : 0;
  unsigned state = kActivateInactive;
  if (active) {
    // A focus that arrives with a button down came from a click (on the caption, say).
    state =
        (!IsHeadless() && SDL_GetGlobalMouseState(nullptr, nullptr) != 0) ? kActivateClick : kActivateActive;
  }
  // Set before the sends, so a focus event handled from inside the procedure compares against the
  // new state and is not told twice.
  window->active = active;
  // Sounds made without global focus fall silent while the game is not in front (minimised too).
  SetAudioFocus(active);
  Uint32 id = window->id;
  Send(window, WindowMessage::ActivateApp, active ? 1 : 0, 0);
  window = FromId(id);  // the procedure may have destroyed it
  // The low word holds the state, the high word 1 when minimised. FromId gives null for a
  // destroyed window, and Send then does nothing.
  Send(window, WindowMessage::Activate, state | (minimised << 16), 0);
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
  Window* window = FromId(e.windowID);
  if (window == nullptr) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (!window->active) SendActivation(window, true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (window->active) SendActivation(window, false);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      // Set before the deactivation so that IsWindowMinimised already answers true without a
      // display. A focus loss arriving afterwards finds active false and sends nothing more.
      window->minimised = true;
      // Windows tells a window that it is being minimised by a deactivation with the flag set.
      if (window->active) SendActivation(window, false);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      // No activation is sent here; that follows when the focus is gained.
      window->minimised = false;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      Send(window, WindowMessage::Paint, 0, 0);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // Width in the low 16 bits, height in the high 16: 640 by 480 becomes 0x01E00280.
      Send(window, WindowMessage::Size, 0,
           static_cast<intptr_t>((static_cast<uint32_t>(e.data1) & 0xFFFF) |
                                 ((static_cast<uint32_t>(e.data2) & 0xFFFF) << 16)));
      break;
    case SDL_WINDOWEVENT_MOVED:
      // Packed like the size, but a position can be negative: x of -8 arrives as 0xFFF8, so each
      // half must be read as a signed 16-bit number.
      Send(window, WindowMessage::Move, 0,
           static_cast<intptr_t>((static_cast<uint32_t>(e.data1) & 0xFFFF) |
                                 ((static_cast<uint32_t>(e.data2) & 0xFFFF) << 16)));
      break;
    case SDL_WINDOWEVENT_ENTER:
      Send(window, WindowMessage::SetCursor, 0, 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      // Only a request: the window stays until its owner calls DestroyWindow.
      Send(window, WindowMessage::Close, 0, 0);
      break;
    default:
      break;
  }
}

void HandleKeyDown(const SDL_KeyboardEvent& e) {
  // A held key fires its command once, not at the keyboard's repeat rate.
  if (e.repeat != 0) return;
  // Shift is not in the mask, so a shifted key still triggers its accelerator.
  if ((e.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return;
  Window* window = FromId(e.windowID);
  if (window == nullptr && !g_windows.empty()) window = g_windows.front();
  if (window == nullptr) return;
  int key = VirtualKeyOf(e.keysym.sym);
  if (key == 0) return;
  for (const Accelerator& a : window->accelerators) {
    if (a.virtualKey == key) {
      // The first matching entry wins. Returning at once also matters because the procedure may
      // have destroyed the window, and the accelerator table with it.
      Send(window, WindowMessage::Command, static_cast<uintptr_t>(a.command), 0);
      return;
    }
  }
}

void HandleEvent(const SDL_Event& e) {
  // The input devices keep their state from the events; F5 and C reach them as well.
  FeedInputEvent(e);
  switch (e.type) {
    case SDL_QUIT:
      // A signal or the session ending: a close like any other, through the owner's handshake.
      if (!g_windows.empty()) Send(g_windows.front(), WindowMessage::Close, 0, 0);
      return;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(e.window);
      return;
    case SDL_DISPLAYEVENT: {
      // The ids are copied first because a procedure may create or destroy windows, which would
      // upset a loop over g_windows itself.
      std::vector<Uint32> ids;
      for (Window* w : g_windows) ids.push_back(w->id);
      for (Uint32 id : ids) {
        Window* w = FromId(id);
        if (w != nullptr)
          Send(w, WindowMessage::DisplayChange, static_cast<uintptr_t>(GetDisplayBitsPerPixel(w)), 0);
      }
      return;
    }
    default:
      break;
  }
  if (e.type == SDL_KEYDOWN) {
    HandleKeyDown(e.key);
  } else if (e.type == SDL_MOUSEMOTION) {
    Window* window = FromId(e.motion.windowID);
    if (window != nullptr) {
      // Stored before the message so that a handler asking GetTrackedCursor sees the new position.
      window->cursorX = e.motion.x;
      window->cursorY = e.motion.y;
      Send(window, WindowMessage::SetCursor, 0, 0);
    }
  }
}

}  // namespace

Window* CreateWindow(const char* className, std::string_view cp932Caption, WindowProc proc, bool fullscreen,
                     int x, int y, int width, int height) {
  // Starts the platform on first use; a failure there or in SDL gives null and registers nothing.
  if (!IsPlatformStarted() && !InitPlatform()) return nullptr;
  std::string title = Cp932ToUtf8(cp932Caption);
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* sdl = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
  if (sdl == nullptr) return nullptr;
  Window* window = new Window;
  window->sdl = sdl;
  window->id = SDL_GetWindowID(sdl);
  window->className = className != nullptr ? className : "";
  window->caption = std::string(cp932Caption);
  window->proc = proc;
  window->fullscreen = fullscreen;
  window->cursorX = width / 2;
  window->cursorY = height / 2;
  g_windows.push_back(window);
  // The frame can be measured only once the window exists, so it is placed again here with its
  // outer corner, not its client area, at x and y.
  if (!fullscreen) PlaceWindow(window, x, y, width, height);
  return window;
}

void DestroyWindow(Window* window) {
  if (window == nullptr || !Registered(window)) return;
  // Sent while the window is still registered, so the procedure can still use it.
  Send(window, WindowMessage::Destroy, 0, 0);
  g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), window), g_windows.end());
  // Without this, a later window allocated at the same address would pass the Registered check and
  // receive the old window's messages.
  g_posted.erase(std::remove_if(g_posted.begin(), g_posted.end(),
                                [window](const PostedMessage& p) { return p.window == window; }),
                 g_posted.end());
  SDL_DestroyWindow(window->sdl);
  delete window;
}

// Grows a client rectangle to the outer one. With borders of 4 and a caption side of 24, (0, 0,
// 640, 480) becomes (-4, -24, 644, 484). With no framed window to measure, the client rectangle
// comes back unchanged.
Rect AdjustWindowRect(Window* window, Rect client, bool fullscreen) {
  if (fullscreen) return client;
  int left = 0, top = 0, right = 0, bottom = 0;
  if (window != nullptr && !window->fullscreen) {
    FrameExtents(window, &left, &top, &right, &bottom);
  } else {
    // Without a framed window to ask, the frame of any framed window of ours.
    for (Window* w : g_windows) {
      if (!w->fullscreen) {
        FrameExtents(w, &left, &top, &right, &bottom);
        break;
      }
    }
  }
  return Rect{client.left - left, client.top - top, client.right + right, client.bottom + bottom};
}

void MoveFramedWindow(Window* window, int x, int y, int width, int height) {
  if (window != nullptr && !window->fullscreen) PlaceWindow(window, x, y, width, height);
}

void SetWindowMode(Window* window, bool fullscreen, int x, int y, int width, int height) {
  if (window == nullptr) return;
  // Must come before PlaceWindow, which reads it through FrameExtents: a stale true would make the
  // frame count as zero.
  window->fullscreen = fullscreen;
  if (fullscreen) {
    // The desktop's own full screen covers the monitor exactly, with or without a window manager
    // (a borderless window placed by hand lands where the manager's frame offsets put it). The
    // window first goes onto the chosen monitor, whose screen it then takes.
    SDL_SetWindowPosition(window->sdl, x, y);
    SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window->sdl, 0);
    SDL_SetWindowBordered(window->sdl, SDL_TRUE);
    PlaceWindow(window, x, y, width, height);
  }
  SDL_ShowWindow(window->sdl);
}

void SetWindowTopmost(Window* window, bool topmost) {
  if (window == nullptr) return;
  SDL_SetWindowAlwaysOnTop(window->sdl, topmost ? SDL_TRUE : SDL_FALSE);
}

// The reverse of PlaceWindow: takes the frame off SDL's client position to give the outer corner,
// so a position read here can be passed back to MoveFramedWindow.
void GetWindowPosition(Window* window, int* x, int* y) {
  *x = *y = 0;
  if (window == nullptr) return;
  SDL_GetWindowPosition(window->sdl, x, y);
  int left, top, right, bottom;
  FrameExtents(window, &left, &top, &right, &bottom);
  *x -= left;
  *y -= top;
}

void GetClientSize(Window* window, int* width, int* height) {
  *width = *height = 0;
  if (window == nullptr) return;
  SDL_GetWindowSize(window->sdl, width, height);
}

bool IsWindowMinimised(Window* window) {
  if (window == nullptr) return false;
  if (IsHeadless()) return window->minimised;
  return (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

void MinimiseWindow(Window* window) {
  if (window == nullptr) return;
  SDL_MinimizeWindow(window->sdl);
  if (IsHeadless()) window->minimised = true;
}

void DetachInputMethod(Window* window) {
  if (IsPlatformStarted()) SDL_StopTextInput();
}

// Asks SDL for the focus as it is now, whereas the window's active field holds what the procedure
// was last told.
bool IsWindowActive(Window* window) {
  return window != nullptr && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void ShowWindow(Window* window) {
  if (window != nullptr) SDL_ShowWindow(window->sdl);
}

void RestoreWindow(Window* window) {
  // SDL_RestoreWindow would also undo a maximised window, so only a minimised one gets that far.
  if (window == nullptr || !IsWindowMinimised(window)) return;
  SDL_RestoreWindow(window->sdl);
  if (IsHeadless()) window->minimised = false;
}

void RaiseWindow(Window* window) {
  if (window != nullptr) SDL_RaiseWindow(window->sdl);
}

void ClientToScreen(Window* window, int* x, int* y) {
  if (window == nullptr) return;
  int wx = 0, wy = 0;
  // SDL's position is already that of the client area, so no frame is added or removed.
  SDL_GetWindowPosition(window->sdl, &wx, &wy);
  *x += wx;
  *y += wy;
}

// Searches this process's own windows only. The caption is compared as CP932 bytes, and className
// must not be null.
Window* FindWindow(const char* className, std::string_view cp932Caption) {
  for (Window* w : g_windows)
    if (w->className == className && w->caption == cp932Caption) return w;
  return nullptr;
}

SDL_Window* GetSdlWindow(Window* window) { return window != nullptr ? window->sdl : nullptr; }

void SetAccelerators(Window* window, const Accelerator* table, int count) {
  if (window == nullptr) return;
  // The entries are copied, so the caller's table need not outlive the call. A count of zero or
  // less clears the accelerators.
  window->accelerators.assign(table, table + (count > 0 ? count : 0));
}

intptr_t SendWindowMessage(Window* window, WindowMessage message, uintptr_t wParam, intptr_t lParam) {
  // Unlike Send, this accepts a pointer to a window already destroyed and answers 0.
  if (window == nullptr || !Registered(window)) return 0;
  return Send(window, message, wParam, lParam);
}

void PostWindowMessage(Window* window, WindowMessage message, uintptr_t wParam, intptr_t lParam) {
  if (window == nullptr) return;
  // Only queued; PumpEvents checks at delivery whether the window still exists.
  g_posted.push_back(PostedMessage{window, message, wParam, lParam});
}

void PostQuitMessage(int code) {
  g_quitPosted = true;
  g_quitCode = code;
}

bool PumpEvents(int* quitCode) {
  detail::PollInstanceKnock();
  detail::UpdateControllers();
  if (TakeEndSignal() != 0 && !g_windows.empty()) Send(g_windows.front(), WindowMessage::EndSession, 0, 0);
  // Taken and cleared together so that it excuses one pump only; left set, it would keep later
  // events from being read.
  const bool nothingCame = g_waitSawNothing;
  g_waitSawNothing = false;
  if (IsPlatformStarted() && !nothingCame) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
  }
  while (!g_posted.empty()) {
    // Copied and popped before sending, because the procedure may post more or destroy a window,
    // and both change the queue. Messages posted during delivery go out in this same loop.
    PostedMessage p = g_posted.front();
    g_posted.pop_front();
    if (Registered(p.window)) Send(p.window, p.message, p.wParam, p.lParam);
  }
  if (g_quitPosted) {
    // Cleared as it is reported, so a pump after this one returns true again.
    g_quitPosted = false;
    if (quitCode != nullptr) *quitCode = g_quitCode;
    return false;
  }
  return true;
}

void WaitForEvents(uint32_t timeoutMs) {
  if (timeoutMs == 0) return;
  if (IsTestClock() || !IsPlatformStarted()) {
    SleepMs(timeoutMs);
    return;
  }
  // The wait may end no sooner than the start of the millisecond timeoutMs from this one: the
  // loop's clock counts whole milliseconds.
  const int64_t now = MonotonicNs();
  // Called at 5.7 ms with a timeout of 10, this asks for 15 ms on the clock, a wait of 9.3 ms. The
  // result may lie up to kLoopTickSlackNs later, to fall on a timer's tick.
  const int64_t deadline = detail::WaitDeadlineOnTick((now / 1000000 + int64_t(timeoutMs)) * 1000000);
  if (IsHeadless()) {
    const timespec until = ToTimespec(deadline);
    // The deadline is absolute, so starting again after a signal does not lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    return;
  }
  const detail::WaitOutcome outcome = g_windows.empty()
                                          ? detail::WaitOutcome::Unavailable
                                          : detail::WaitOnX11Display(g_windows.front(), deadline);
  if (outcome == detail::WaitOutcome::Unavailable) {
    const int64_t left = deadline - MonotonicNs();
    // Rounded up to whole milliseconds so the wait does not end early: 2.1 ms left becomes 3. The
    // null event leaves whatever arrived in SDL's queue for PumpEvents.
    if (left > 0) SDL_WaitEventTimeout(nullptr, int((left + 999999) / 1000000));
    return;
  }
  g_waitSawNothing = outcome == detail::WaitOutcome::NothingCame;
}

int GetDisplayCount() {
  // Zero before the platform starts, which makes every index out of range for the display
  // functions below.
  if (!IsPlatformStarted()) return 0;
  int n = SDL_GetNumVideoDisplays();
  return n > 0 ? n : 0;
}

bool GetDisplayRect(int index, Rect* rect) {
  SDL_Rect r;
  // On failure the caller's rectangle is left untouched. Right and bottom lie one past the last
  // pixel: a display at x 1920, 1920 wide, ends at 3840.
  if (index < 0 || index >= GetDisplayCount() || SDL_GetDisplayBounds(index, &r) != 0) return false;
  *rect = Rect{r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}

// Falls back to the whole display when SDL can't give the usable part; a bad index fails there as
// well.
bool GetDisplayWorkRect(int index, Rect* rect) {
  SDL_Rect r;
  if (index < 0 || index >= GetDisplayCount() || SDL_GetDisplayUsableBounds(index, &r) != 0)
    return GetDisplayRect(index, rect);
  *rect = Rect{r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}

void GetDisplayName(int index, char* out, int size) {
  if (size <= 0) return;
  // Ended first, so each early return below leaves an empty string.
  out[0] = 0;
  if (index < 0 || index >= GetDisplayCount()) return;
  const char* name = SDL_GetDisplayName(index);
  if (name == nullptr) return;
  std::string cp = Utf8ToCp932(name);
  // Cut at a character boundary so that the copy never ends in half a double-byte character.
  size_t n = 0;
  while (n < cp.size()) {
    size_t step = (IsLeadByte(static_cast<unsigned char>(cp[n])) && n + 1 < cp.size()) ? 2 : 1;
    // One byte is kept for the terminator. With size 4, a name of two double-byte characters stops
    // after the first, since the second would need 4 bytes where 3 fit.
    if (n + step > static_cast<size_t>(size - 1)) break;
    n += step;
  }
  cp.copy(out, n);
  out[n] = 0;
}

int GetDisplayBitsPerPixel(Window* window) {
  int index = window != nullptr ? SDL_GetWindowDisplayIndex(window->sdl) : 0;
  // A window whose display SDL can't tell is taken to be on the first one.
  if (index < 0) index = 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(index, &mode) != 0) return 32;
  return BitsPerPixelOfFormat(mode.format);
}

int BitsPerPixelOfFormat(uint32_t sdlFormat) {
  // SDL counts the bits of colour: X8R8G8B8 is 24 and X1R5G5B5 15, where the display has 32 and 16.
  const int bytes = SDL_BYTESPERPIXEL(sdlFormat);
  if (bytes == 2 || bytes == 4) return bytes * 8;
  const int bits = SDL_BITSPERPIXEL(sdlFormat);
  // Reached by the other sizes: a packed three-byte format gives 24, and an unknown format with no
  // bits counts as 32.
  return bits > 0 ? bits : 32;
}

namespace detail {

void GetTrackedCursor(Window* window, int* x, int* y) {
  *x = window != nullptr ? window->cursorX : 0;
  *y = window != nullptr ? window->cursorY : 0;
}

// Changes only the remembered position: the pointer itself does not move and no SetCursor message
// is sent.
void SetTrackedCursor(Window* window, int x, int y) {
  if (window == nullptr) return;
  window->cursorX = x;
  window->cursorY = y;
}

}  // namespace detail

}  // namespace platform
