#include "platform/backend.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
bool g_started = false;
std::string g_startError;
std::atomic<int> g_endSignal{0};

void OnEndSignal(int signalNumber) { g_endSignal.store(signalNumber, std::memory_order_relaxed); }

// SIGTERM, SIGINT and SIGHUP end the session: the event pump turns the flag into EndSession.
void InstallEndSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}
}  // namespace

int TakeEndSignal() { return g_endSignal.exchange(0, std::memory_order_relaxed); }

bool EndSignalPending() { return g_endSignal.load(std::memory_order_relaxed) != 0; }

bool InitPlatform() {
  if (g_started) return true;
  // A close of the last window is the game's own decision (its close handshake), not SDL's quit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Alt and F10 alone must not do anything behind the game's back.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Signals are ours: SDL would turn them into a quit event that the game asks about.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The click that focuses the window also counts as a click in the game.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Software drawing goes straight into the window's shared-memory image: behind a texture it
  // would be drawn a second time by a GL that, without a GPU driver, is itself software.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SDL would look for new controllers on every pump; the pump updates them itself, less often
  // while none is open (UpdateControllers).
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  InstallEndSignalHandlers();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    g_startError = std::string(SDL_GetError()) + " (video driver " + (driver && *driver ? driver : "any") +
                   ", DISPLAY " + (display && *display ? display : "unset") + ")";
    return false;
  }
  SDL_DisableScreenSaver();  // until a window of ours goes to the background
  g_started = true;
  return true;
}

void AllowScreenSaver(bool allow) {
  if (!g_started) return;
  if (allow)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
}

bool IsScreenSaverAllowed() { return g_started && SDL_IsScreenSaverEnabled() == SDL_TRUE; }

void ShutdownPlatform() {
  if (!g_started) return;
  SDL_Quit();
  g_started = false;
}

bool IsPlatformStarted() { return g_started; }

std::string PlatformStartError() { return g_startError; }

bool DisplayReachable() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && driver[0] != 0) return true;  // asked for explicitly, dummy included
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && x11[0] != 0) || (wayland != nullptr && wayland[0] != 0);
}

bool IsHeadless() {
  if (!g_started) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return true;
  return std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

}  // namespace platform
