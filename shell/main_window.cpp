#include "shell/main_window.h"

#include <vector>

#include "devices/movie/movie.h"
#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/scaler.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/message_box.h"
#include "scene/layer_motion.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/replay_screen.h"
#include "screens/screens.h"
#include "script/messages.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "shell/startup_config.h"
#include "shell/window_placement.h"
#include "text/backlog.h"
#include "text/message.h"

int g_fullscreen;
int g_modeSwitching;
ClientSize g_clientSize;
ClientPoint g_previousWindowPos;
uint32_t g_inactiveSince;
int g_inModalLoop;
int g_cursorShape;
TextEntry* g_textEntry;

namespace {

constexpr uintptr_t kSysCommandKeyMenu = 0xF100;
constexpr uintptr_t kSysCommandScreenSave = 0xF140;
constexpr uintptr_t kSysCommandMonitorPower = 0xF170;

bool SoundStaysInBackground() { return !g_scriptLock && g_gameConfig[ConfigIndex::PlayInBackground] != 0; }

void SwitchSkipModeOff() { g_messageState.skipMode = 0; }

// The chosen monitor's rectangle; monitor 0 when the index names none (a monitor removed since
// the settings were written), and false only when there is no monitor at all.
bool StartupMonitorRect(const StartupConfig& config, platform::Rect* rect) {
  MonitorList monitors;
  EnumerateMonitors(&monitors);
  return GetMonitorRect(config.monitorIndex, &monitors, rect) || GetMonitorRect(0, &monitors, rect);
}

// The framed window's outer top-left and client size: the saved position when the whole window
// lies on a monitor's work area, else moved (and if need be shrunk) onto one.
void FramedPosition(platform::Window* window, int* clientWidth, int* clientHeight, int* x, int* y) {
  const platform::Rect frame =
      platform::AdjustWindowRect(window, platform::Rect{0, 0, *clientWidth, *clientHeight}, false);
  StartupConfig config;
  ReadStartupConfig(&config);
  std::vector<platform::Rect> areas;
  for (int i = 0; i < platform::GetDisplayCount(); ++i) {
    platform::Rect r;
    if (platform::GetDisplayWorkRect(i, &r) && r.Width() > 0 && r.Height() > 0) areas.push_back(r);
  }
  const FramedPlacement p =
      PlaceFramedWindow(areas, int(config.monitorIndex), g_gameConfig[ConfigIndex::WindowX],
                        g_gameConfig[ConfigIndex::WindowY], *clientWidth, *clientHeight, frame);
  *x = p.x;
  *y = p.y;
  *clientWidth = p.clientWidth;
  *clientHeight = p.clientHeight;
}

// Full screen covers the chosen monitor exactly, whatever size the settings file holds.
void FullscreenPlacement(const StartupConfig& config, int* x, int* y, int* width, int* height) {
  platform::Rect monitor{0, 0, 0, 0};
  const bool known = StartupMonitorRect(config, &monitor) && monitor.Width() > 0 && monitor.Height() > 0;
  *x = monitor.left;
  *y = monitor.top;
  *width = known ? monitor.Width() : int(config.fullscreenWidth);
  *height = known ? monitor.Height() : int(config.fullscreenHeight);
}

void LeaveModalLoop(platform::Window* window) {
  g_appActive = (!platform::IsWindowActive(window) && platform::IsWindowMinimised(window)) ? 0 : 1;
  ShiftRunningTimers(platform::NowMs() - g_inactiveSince, 0);
  g_inModalLoop = 0;
}

bool CursorOutsideClient(platform::Window* window) {
  int x = 0, y = 0, w = 0, h = 0;
  platform::GetCursorClientPos(window, &x, &y);
  platform::GetClientSize(window, &w, &h);
  return x < 0 || y < 0 || x >= w || y >= h;
}

void OnActivate(platform::Window* window, uintptr_t wParam) {
  unsigned state = static_cast<unsigned>(wParam & 0xFFFF);
  bool minimised = (wParam >> 16) != 0;
  int active = (state == platform::kActivateActive || state == platform::kActivateClick) ? 1 : 0;
  // The screen saver is held off only while the game is in front, as a system asks only the
  // foreground window whether it may start.
  platform::AllowScreenSaver(!active);
  int wasBackground = g_runInBackground;
  uint32_t now = platform::NowMs();
  g_appActive = active;

  if (!active && g_movieMode == 0 && TestAndClearSkipMode() && SoundStaysInBackground()) {
    g_runInBackground = 1;
  } else {
    g_runInBackground = 0;
    if (g_movieMode != 0 && SoundStaysInBackground()) {
      g_runInBackground = 1;
    } else if (g_movieMode != 0) {
      if (active)
        ResumeMovie();
      else
        PauseMovie();
    }
  }

  if (minimised) {
    SwitchSkipModeOff();
    // The pause starts here too, or the next activation would shift the timers from a pause
    // that ended long ago.
    if (!active && !g_runInBackground) g_inactiveSince = now;
    return;
  }

  if (state == platform::kActivateClick && CursorOutsideClient(window)) {
    RestoreLostSurfaces();
    if (!SoundStaysInBackground()) ResumeAllSounds();
    return;
  }

  while (platform::ShowCursor(true) < 0) {
  }
  g_cursorVisible = 1;
  g_cursorIdleMs = 0;
  if (active) {
    if (!wasBackground) ShiftRunningTimers(now - g_inactiveSince, 0);
    if (g_fullscreen) platform::SetWindowTopmost(window, true);
  } else {
    if (!g_runInBackground) g_inactiveSince = now;
    if (g_fullscreen) platform::SetWindowTopmost(window, false);
  }

  if (active) {
    RestoreLostSurfaces();
    if (!SoundStaysInBackground()) ResumeAllSounds();
  } else {
    if (!g_runInBackground) SwitchSkipModeOff();
    if (!SoundStaysInBackground()) PauseAllSounds();
    EndScreenDrags();
  }
}

void OnDisplayChange(platform::Window* window, uintptr_t bitsPerPixel) {
  if (g_modeSwitching) {
    g_modeSwitching = 0;
    return;
  }
  StartupConfig config;
  ReadStartupConfig(&config);
  MonitorList monitors;
  EnumerateMonitors(&monitors);
  platform::Rect monitor;
  if (GetMonitorRect(config.monitorIndex, &monitors, &monitor)) {
    config.fullscreenWidth = static_cast<uint32_t>(monitor.Width());
    config.fullscreenHeight = static_cast<uint32_t>(monitor.Height());
  }
  WriteStartupConfig(&config);
  if (g_fullscreen) {
    // The output is the window, which the device's back buffer takes too: a window that is not
    // on the named monitor (one removed or renumbered) keeps its own size, not that monitor's.
    int w = 0, h = 0;
    platform::GetClientSize(window, &w, &h);
    if (w <= 0 || h <= 0) w = int(config.fullscreenWidth), h = int(config.fullscreenHeight);
    g_clientSize = ClientSize{w, h};
    SetDisplayOutputSize(g_clientSize.width, g_clientSize.height);
  }
  if (bitsPerPixel < 16) {
    platform::PostWindowMessage(window, platform::WindowMessage::Close);
  } else {
    platform::RestoreWindow(window);
    StopMovie();
    ClearAndPresent(window);
    ReleaseDisplayDevice();
    if (!InitWindowedDevice(window, 1)) platform::PostWindowMessage(window, platform::WindowMessage::Close);
    if (g_movieMode != 0 && OpenMovie(nullptr, nullptr, 1)) StartMovie();
    g_stepOnce = 1;
  }
  g_modeSwitching = 0;
}

void OnClose(platform::Window* window) {
  if (!g_closeConfirmed) {
    if (!platform::IsWindowMinimised(window)) {
      g_closeRequested = 1;
      return;
    }
    g_closeConfirmed = 1;
  }
  CarryOutConfirmedClose(window);
}

}  // namespace

int RegisterMainWindowClass() { return (platform::IsPlatformStarted() || platform::InitPlatform()) ? 1 : 0; }

int CreateMainWindow() {
  g_fullscreen = g_gameConfig[ConfigIndex::FullScreen] != 0 ? 1 : 0;
  return g_fullscreen ? CreateFullscreenWindow() : CreateFramedWindow();
}

int CreateFramedWindow() {
  StartupConfig config;
  ReadStartupConfig(&config);
  int width = static_cast<int>(config.windowWidth), height = static_cast<int>(config.windowHeight);
  int x, y;
  FramedPosition(nullptr, &width, &height, &x, &y);
  g_clientSize = ClientSize{width, height};
  g_inactiveSince = platform::NowMs();
  g_mainWindow =
      platform::CreateWindow(kWindowClassName, kWindowTitle, MainWindowProc, false, x, y, width, height);
  return g_mainWindow != nullptr ? 1 : 0;
}

int CreateFullscreenWindow() {
  StartupConfig config;
  ReadStartupConfig(&config);
  int x, y, width, height;
  FullscreenPlacement(config, &x, &y, &width, &height);
  g_clientSize = ClientSize{width, height};
  g_inactiveSince = platform::NowMs();
  g_mainWindow =
      platform::CreateWindow(kWindowClassName, kWindowTitle, MainWindowProc, true, x, y, width, height);
  return g_mainWindow != nullptr ? 1 : 0;
}

intptr_t MainWindowProc(platform::Window* window, platform::WindowMessage message, uintptr_t wParam,
                        intptr_t lParam) {
  using platform::WindowMessage;
  if (g_textEntry != nullptr) {
    intptr_t result = 0;
    if (HandleTextEntryMessage(message, wParam, window, lParam, &result)) return result;
  }
  switch (message) {
    case WindowMessage::Activate:
      OnActivate(window, wParam);
      return 0;
    case WindowMessage::ActivateApp:
      if (g_appActive) RestoreLostSurfaces();
      return 0;
    case WindowMessage::Paint:
      if (!PresentFrame(window)) {
        RestoreLostSurfaces();
        g_stepOnce = 1;
      }
      return 0;
    case WindowMessage::SetCursor:
      platform::SetCursor(g_cursors[(g_cursorShape == 1) ? 1 : 0]);
      return 1;
    case WindowMessage::Size: {
      // The window manager resized the window (its own full-screen action, a tiling layout): the
      // picture follows the client area instead of staying in its corner.
      const int w = int(uint32_t(lParam) & 0xFFFF), h = int(uint32_t(lParam) >> 16);
      // A mode switch may have announced the size before the window took it (a window manager
      // that goes full screen later): the back buffer made in between still has the old one.
      const bool followed = w == g_clientSize.width && h == g_clientSize.height &&
                            (!g_displayDevice.backBuffer ||
                             (w == g_displayDevice.backBufferWidth && h == g_displayDevice.backBufferHeight));
      if (w > 0 && h > 0 && !g_modeSwitching && !followed) {
        g_clientSize = ClientSize{w, h};
        SetDisplayOutputSize(w, h);
        ResizeBackBuffer(w, h);
      }
      return 0;
    }
    case WindowMessage::Move:
      if (!g_fullscreen && !g_modeSwitching && !platform::IsWindowMinimised(window)) {
        g_previousWindowPos =
            ClientPoint{g_gameConfig[ConfigIndex::WindowX], g_gameConfig[ConfigIndex::WindowY]};
        int x, y;
        platform::GetWindowPosition(window, &x, &y);
        g_gameConfig[ConfigIndex::WindowX] = x;
        g_gameConfig[ConfigIndex::WindowY] = y;
      }
      return 0;
    case WindowMessage::EnterMenuLoop:
    case WindowMessage::EnterSizeMove:
      g_appActive = 0;
      g_inactiveSince = platform::NowMs();
      g_inModalLoop = 1;
      return 0;
    case WindowMessage::ExitMenuLoop:
    case WindowMessage::ExitSizeMove:
      LeaveModalLoop(window);
      return 0;
    case WindowMessage::WindowPosChanging:
      if (g_inModalLoop) LeaveModalLoop(window);
      return 0;
    case WindowMessage::Close:
      OnClose(window);
      return 0;
    case WindowMessage::EndSession:
      // Logout or a signal: the settings are written and the program ends, without asking.
      g_closeConfirmed = 1;
      CarryOutConfirmedClose(window);
      return 0;
    case WindowMessage::Destroy:
      platform::PostQuitMessage(0);
      return 0;
    case WindowMessage::DisplayChange:
      OnDisplayChange(window, wParam);
      return 0;
    case WindowMessage::Command:
      if (wParam == kCommandToggleScreenMode)
        ToggleScreenMode(window);
      else if (wParam == kCommandCopyMessage)
        CopyMessageToClipboard();
      return 0;
    case WindowMessage::SysCommand:
      return 0;  // the keyboard menu, the screen saver and monitor power are refused; nothing else comes
    case WindowMessage::ImeSetContext:
      return 0;
  }
  return 0;
}

void CarryOutConfirmedClose(platform::Window* window) {
  ShutdownGame();
  // Through a temporary file: a crash while writing never leaves a torn "config.dat".
  WriteGameConfigFile(nullptr);
  DestroyTextEntry(g_textEntry);
  g_textEntry = nullptr;
  platform::DestroyWindow(window);
  if (window == g_mainWindow) g_mainWindow = nullptr;
  g_quitting = 1;
}

void ToggleScreenMode(platform::Window* window) {
  platform::RestoreWindow(window);
  g_modeSwitching = 1;
  ReleaseMovie();
  ClearAndPresent(window);
  ReleaseDisplayDevice();
  StartupConfig config;
  ReadStartupConfig(&config);
  int x, y, w, h;
  if (g_fullscreen) {
    w = static_cast<int>(config.windowWidth);
    h = static_cast<int>(config.windowHeight);
    FramedPosition(window, &w, &h, &x, &y);
    platform::SetWindowMode(window, false, x, y, w, h);
    g_fullscreen = 0;
    BeginFramedPlacementCheck(window, platform::NowMs());  // counted without the frame it gets back
  } else {
    FullscreenPlacement(config, &x, &y, &w, &h);
    platform::SetWindowMode(window, true, x, y, w, h);
    g_fullscreen = 1;
  }
  if (!InitWindowedDevice(window, 1)) platform::PostWindowMessage(window, platform::WindowMessage::Close);
  g_gameConfig[ConfigIndex::FullScreen] = g_fullscreen;
  // The centre is mapped through the new output's geometry, not the mode it leaves.
  SetDisplayOutputSize(w, h);
  g_cursorClientPos = ClientPoint{w / 2, h / 2};
  g_cursorGamePos = g_cursorClientPos;
  if (g_displayScaler != nullptr) ScreenToGame(&g_cursorGamePos.x, &g_cursorGamePos.y);
  g_clientSize = ClientSize{w, h};
  platform::SetCursorClientPos(window, w / 2, h / 2);
  g_modeSwitching = 0;
}

namespace {

// How long a shown window's frame is waited for: a window manager that draws none leaves it 0.
constexpr uint32_t kFrameWaitMs = 2000;
bool g_framedPlacementPending = false;
uint32_t g_framedPlacementSince = 0;

}  // namespace

void BeginFramedPlacementCheck(platform::Window* window, uint32_t nowMs) {
  g_framedPlacementPending = window != nullptr && !g_fullscreen;
  g_framedPlacementSince = nowMs;
}

void CheckFramedPlacement(platform::Window* window, uint32_t nowMs) {
  if (!g_framedPlacementPending) return;
  if (window == nullptr || g_fullscreen || nowMs - g_framedPlacementSince > kFrameWaitMs) {
    g_framedPlacementPending = false;
    return;
  }
  if (g_modeSwitching || platform::IsWindowMinimised(window)) return;
  const platform::Rect frame = platform::AdjustWindowRect(window, platform::Rect{0, 0, 0, 0}, false);
  if (frame.left == 0 && frame.top == 0 && frame.right == 0 && frame.bottom == 0) return;
  g_framedPlacementPending = false;
  // Where the window stands now (the Move messages keep it in the settings), with the frame it has.
  StartupConfig config;
  ReadStartupConfig(&config);
  int w = static_cast<int>(config.windowWidth), h = static_cast<int>(config.windowHeight), x, y;
  FramedPosition(window, &w, &h, &x, &y);
  int nowX, nowY, nowW, nowH;
  platform::GetWindowPosition(window, &nowX, &nowY);
  platform::GetClientSize(window, &nowW, &nowH);
  if (x == nowX && y == nowY && w == nowW && h == nowH) return;
  // The client area that follows comes back as a Size message, which the picture follows.
  platform::MoveFramedWindow(window, x, y, w, h);
}

TextEntry* InitTextEntry(TextEntry* entry) {
  entry->window = g_mainWindow;
  entry->savedContext = nullptr;
  entry->openState = 0;
  entry->conversionMode = 0;
  entry->capsLock = 0;
  entry->kanaLock = 0;
  entry->active = 0;
  return entry;
}

int HandleTextEntryMessage(platform::WindowMessage message, uintptr_t wParam, platform::Window* window,
                           intptr_t lParam, intptr_t* resultOut) {
  // No composition or candidate messages exist once the input method is detached.
  return 0;
}

void DestroyTextEntry(TextEntry* entry) { delete entry; }
