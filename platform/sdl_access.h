// The SDL objects behind the platform's own, for platform/ itself and for tests that drive SDL
// directly. Game code never includes this.
#pragma once

#include <cstdint>

union SDL_Event;
struct SDL_Window;

namespace platform {

struct Window;

// The colour depth a desktop of this SDL pixel format reports, as the game's display checks count
// it: the width of a pixel for the 16- and 32-bit forms (555 is 16 bits, X8R8G8B8 32).
int BitsPerPixelOfFormat(uint32_t sdlFormat);

// The SDL window behind a window (null for null).
SDL_Window* GetSdlWindow(Window* window);

// Every SDL event goes through here (main thread); the input events change the device state.
void FeedInputEvent(const SDL_Event& event);
// The pointer was put at (x, y) in the client area by the program itself: the motion event that
// follows is not the player's and moves the mouse by nothing.
void NotePointerWarp(int x, int y);

}  // namespace platform
