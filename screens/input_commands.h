// The keyboard and controller commands of a frame, the interface sounds every command plays, the
// step that asks for the next text, and the quick save.
#pragma once

#include <cstdint>

#include "devices/input/input.h"

namespace platform {
struct Window;
}

enum class UiSound : int {
  Hover = 0,   // a highlight or cursor moved to a new item
  Decide = 1,  // a command is carried out
  Cancel = 2,  // a screen is left, the message window hidden or shown
  Saved = 3,   // a quick save was written
};

// Mirrors, every pass, whether a Control key or the pad's second trigger is held.
extern int32_t g_skipKeyHeld;

void PlayUiSound(UiSound sound);

// A repeating input: held, and its latch entry not down (the frame of the press, then every frame
// once 500 ms have passed). Pad buttons without a latch entry repeat only on their press.
bool IsKeyRepeat(const InputButtons& keys, KeyBit b);
bool IsPadRepeat(const InputButtons& pad, PadBit b);

// Keyboard and controller commands for this frame; always ends by latching the edges.
void HandleKeyAndPadInput(platform::Window* window, uint32_t nowMs, InputButtons* keys, InputButtons* pad);

// Shows the rest of the message, finishes its fade-ins, or releases it. guarded: Decide and a left
// click, which do not cut a timed reveal or a message of mode 2 short (the wheel does).
void AdvanceMessage(int guarded);

// F8, Button7 and the message window's quick-save button; no confirmation is asked.
void QuickSave();

// A repeat key for the screens' handlers: held, and its latch entry not down (the frame of the
// press, then every frame once 500 ms have passed).
int IsKeyRepeat(const InputButtons* keys, KeyBit b);
int IsPadRepeat(const InputButtons* pad, PadBit b);

// Pieces the mouse commands share with the keys.
// Skip mode on (the text fades finish, the voices stop) and off by the player (the notice shows).
void StartSkipping();
void StopSkipping();
// Row `row` of the open choice is chosen: recorded in the backlog, the Decide sound, carried out.
void ChooseChoiceRow(int row, platform::Window* window);
// Every script sound-effect channel that the script waits on stops, its wait flags cleared.
void StopWaitedSoundEffects();
// The running screen effect ends and the message window returns to its home position.
void EndScreenEffectByPlayer();
// Stops the layer moves and zooms when their clocks may be cut short; 1 when they were.
int CutLayerClocksShort();
// Moves the background's view window by (dx, dy), kept inside the background, and shows it.
void MoveBackgroundView(int dx, int dy);
// A full-screen movie that the player may skip ends on its current frame.
void SkipSkippableMovie();

// What the commands ask of the open screens and the window, in one table so that tests can stand
// in for screens that are open; it starts out pointing at the real routines.
struct KeyCommandCalls {
  int (*isConfirmDialogOpen)();
  int (*isSaveLoadScreenOpen)();
  int (*isConfigScreenOpen)();
  int (*isKeywordDetailOpen)();
  int (*isKeywordListOpen)();
  int (*isBacklogScreenOpen)();
  int (*isSystemMenuOpen)();
  int (*isHxrScreenOpen)();
  // The key step of each screen, for the frame's keys and pad.
  void (*confirmDialogKeys)(const InputButtons* keys, const InputButtons* pad);
  void (*saveLoadScreenKeys)(const InputButtons* keys, const InputButtons* pad);
  void (*configScreenKeys)(const InputButtons* keys, const InputButtons* pad);
  void (*keywordDetailKeys)(const InputButtons* keys, const InputButtons* pad);
  void (*keywordListKeys)(const InputButtons* keys, const InputButtons* pad);
  void (*backlogScreenKeys)(const InputButtons* keys, const InputButtons* pad);
  void (*systemMenuKeys)(const InputButtons* keys, const InputButtons* pad);
  void (*minimiseWindow)(platform::Window* window);
};
extern KeyCommandCalls g_keyCommandCalls;
KeyCommandCalls DefaultKeyCommandCalls();
