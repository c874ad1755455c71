// Which backend platform/ runs on: SDL with a real display for players, or SDL's dummy drivers
// for tests and machines without a display (headless). Game code never asks; platform/ does.
#pragma once

#include <string>

namespace platform {

// Starts SDL's video and event subsystems. Returns false when no video driver works; then
// PlatformStartError says why.
bool InitPlatform();
std::string PlatformStartError();
// The signal (SIGTERM, SIGINT, SIGHUP) that asked the program to end since the last call, else 0.
int TakeEndSignal();
// Whether such a signal came and was not taken yet: a window of its own loop (a dialog, a message
// box) closes as if cancelled, and the program's loop then ends as the signal asks.
bool EndSignalPending();
void ShutdownPlatform();
bool IsPlatformStarted();

// The screen saver and the display's power saving may start (a window in the background) or not
// (the game in front); off from InitPlatform on.
void AllowScreenSaver(bool allow);
bool IsScreenSaverAllowed();

// True when the video driver draws nowhere ("dummy" or "offscreen", or SDL is not started):
// message boxes then go only to stderr and the cursor position is kept by platform/ itself.
bool IsHeadless();
// A display to open a window on: DISPLAY or WAYLAND_DISPLAY is set, or a video driver was named
// (SDL_VIDEODRIVER, the dummy driver included). Without one SDL would fall back to an invisible
// off-screen window.
bool DisplayReachable();

}  // namespace platform
