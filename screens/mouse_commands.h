// The mouse commands of a frame: hover and wheel, the three button presses and the release of the
// primary button, in game coordinates (1024 x 768). They walk the same chain as the keys: the
// confirmation dialog, a click-skippable script, the script lock, the open screen, then the game.
#pragma once

#include <cstdint>

namespace platform {
struct Window;
}

void HandleMouseMoveAndWheel(int x, int y, int wheel);
void HandleLeftClick(platform::Window* window, int x, int y);
void HandleRightClick(platform::Window* window, int x, int y);
void HandleMiddleClick();
void HandleMouseRelease();

// Consecutive passes with wheel movement while the backlog is open; a pass without resets it.
extern int32_t g_backlogWheelFrames;

// What the mouse commands ask of the confirmation dialog and the open screens, in one table so that
// tests can stand in for them; it starts out pointing at the real routines. Which screen is open
// comes from g_keyCommandCalls, shared with the keys.
struct MouseCommandCalls {
  // Confirmation dialog: the button under a point (0 Yes, 1 No, -1 none), its focus (the answer
  // while open) and closing it with that answer.
  int (*hitTestConfirmDialog)(int x, int y);
  int (*getConfirmDialogAnswer)();
  void (*setConfirmDialogAnswer)(int answer);
  void (*closeConfirmDialog)();
  // Save/load screen.
  void (*saveLoadMouseMove)(int x, int y);
  void (*saveLoadClick)(int x, int y);
  void (*closeSaveLoadScreen)(int keepClock);
  // Settings screen.
  void (*configMouseMove)(int x, int y);
  void (*applyConfigItem)(platform::Window* window, int byKey, int x, int y);
  void (*closeConfigScreen)(int keepClock);
  // Glossary.
  void (*keywordDetailMouseMove)(int x, int y);
  void (*keywordDetailClick)(int x, int y);
  void (*keywordDetailBackToList)();
  void (*keywordListMouseMove)(int x, int y, int wheel);
  void (*keywordListClick)(int x, int y);
  void (*closeKeywordList)();
  // Backlog screen.
  void (*backlogMouseMove)(int x, int y, int wheel, int wheelLines);
  void (*backlogClick)(int y, int silent, int clickKind, int x);
  void (*closeBacklogScreen)();
  // System menu.
  int (*hitTestSystemMenu)(int x, int y);
  int (*getSystemMenuHovered)();
  void (*setSystemMenuHovered)(int item);
  void (*playSystemMenuHoverSound)();
  void (*closeSystemMenu)();
  // Scene-replay screen.
  void (*hxrMouseMove)(int wheel, int x, int y);
  void (*hxrClick)(int plane, int x, int y, int rightButton);
  void (*hxrDrop)();
  // Leaving a screen for the game; the screens the game's pointer opens.
  void (*returnToGame)();
  void (*openBacklog)();
  void (*openSystemMenu)();
  // The window's quick-save button.
  void (*quickSave)();
};
extern MouseCommandCalls g_mouseCommandCalls;
// Set by the script: the wheel and the right stick scroll the background's view window.
extern int32_t g_wheelScrollsBackground;
MouseCommandCalls DefaultMouseCommandCalls();
