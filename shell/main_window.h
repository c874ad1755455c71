// The main window: framed or the borderless full-screen popup on the chosen monitor, its window
// procedure (activation and running in the background, painting, closing, display changes, the
// accelerator commands) and the switch between the two modes.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "shell/shell.h"

struct ClientSize {
  int32_t width, height;
};

// The input-method guard. Nothing on this system attaches an input method to the game window, so
// the guard only keeps the record the window procedure offers messages to.
struct TextEntry {
  platform::Window* window;
  void* savedContext;
  int32_t openState, conversionMode, capsLock, kanaLock;
  int32_t active;  // 0 for the whole run
};

extern int g_fullscreen;
extern int g_modeSwitching;
extern ClientSize g_clientSize;
extern ClientPoint g_previousWindowPos;
extern uint32_t g_inactiveSince;
extern int g_inModalLoop;
extern int g_cursorShape;
extern TextEntry* g_textEntry;

// The window class has no meaning of its own here; registering checks that windows can be made.
int RegisterMainWindowClass();
int CreateMainWindow();
int CreateFramedWindow();
int CreateFullscreenWindow();
intptr_t MainWindowProc(platform::Window* window, platform::WindowMessage message, uintptr_t wParam,
                        intptr_t lParam);
void ToggleScreenMode(platform::Window* window);
// A window manager frames a window some milliseconds after it is first shown, so the first
// placement counts no frame: begun once the window is shown, the check places the framed window
// again, once, when its frame then takes it past the work area. Called every pass while it waits.
void BeginFramedPlacementCheck(platform::Window* window, uint32_t nowMs);
void CheckFramedPlacement(platform::Window* window, uint32_t nowMs);

TextEntry* InitTextEntry(TextEntry* entry);
int HandleTextEntryMessage(platform::WindowMessage message, uintptr_t wParam, platform::Window* window,
                           intptr_t lParam, intptr_t* resultOut);
void DestroyTextEntry(TextEntry* entry);

// The confirmed close: ShutdownGame, "config.dat", the guard and the window destroyed.
void CarryOutConfirmedClose(platform::Window* window);
