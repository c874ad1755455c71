// The frame loop's wait on an X11 display (x11_wait.cpp), kept apart from Xlib's names.
#pragma once

#include <cstdint>

namespace platform {
struct Window;
namespace detail {

enum class WaitOutcome {
  Unavailable,    // not an X11 window: the caller waits another way
  NothingCame,    // the time ran out and nothing arrived: the pump right after has nothing to read
  MayHaveEvents,  // something arrived (or may have): the pump looks
};

// Waits until deadlineNs (the steady clock, in nanoseconds) for anything from the X server on the
// connection of window's display.
WaitOutcome WaitOnX11Display(Window* window, int64_t deadlineNs);

}  // namespace detail
}  // namespace platform
