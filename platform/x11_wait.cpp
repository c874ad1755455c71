// The frame loop's wait on an X11 display: a poll of the display connection itself.
//
// SDL_WaitEventTimeout pumps the queue twice before it sleeps, and the frame loop pumps again when
// it wakes: on a still page that is some 60 empty trips through Xlib's queue a second. With Xlib's
// queue and SDL's empty and everything sent flushed, the connection's socket alone tells whether
// anything came.
#include "platform/x11_wait.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/sdl_access.h"

namespace platform {
namespace detail {

WaitOutcome WaitOnX11Display(Window* window, int64_t deadlineNs) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_Window* sdl = window ? GetSdlWindow(window) : nullptr;
  if (!sdl) return WaitOutcome::Unavailable;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
    return WaitOutcome::Unavailable;
  Display* display = info.info.x11.display;
  // What the program asked of the server goes out first; the flush also reads what already came.
  XFlush(display);
  if (XEventsQueued(display, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
    return WaitOutcome::MayHaveEvents;
  pollfd p{ConnectionNumber(display), POLLIN, 0};
  const timespec wait = ToTimespec(std::max<int64_t>(deadlineNs - MonotonicNs(), 0));
  // Data, a hang-up, an error or a signal: the pump looks.
  return ppoll(&p, 1, &wait, nullptr) == 0 ? WaitOutcome::NothingCame : WaitOutcome::MayHaveEvents;
#else
  (void)window;
  (void)deadlineNs;
  return WaitOutcome::Unavailable;
#endif
}

}  // namespace detail
}  // namespace platform
