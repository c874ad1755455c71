// What the platform files share about windows and the pump, beyond the public headers.
#pragma once

namespace platform {
struct Window;
namespace detail {

// The last pointer position in client coordinates that the pump saw or that was set.
void GetTrackedCursor(Window* window, int* x, int* y);
void SetTrackedCursor(Window* window, int x, int y);

// Answers a knock of a second start (instance.cpp); called by every pump.
void PollInstanceKnock();

// Brings the controllers' state and the list of attached ones up to date (input.cpp); called by
// every pump.
void UpdateControllers();

}  // namespace detail
}  // namespace platform
