// The SDL objects behind the platform's own, for platform/ itself and for tests that drive SDL
// directly. Game code never includes this.
#pragma once

union SDL_Event;
struct SDL_Window;

namespace platform {

struct Window;

// The SDL window behind a window (null for null).
SDL_Window* GetSdlWindow(Window* window);

// Every SDL event goes through here (main thread); the input events change the device state.
void FeedInputEvent(const SDL_Event& event);

}  // namespace platform
