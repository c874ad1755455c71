// The backlog screen: the last messages and choices again, 19 rows at a time over the game, with a
// scroll bar, arrows, a close button, voice icons that replay a row's voice and keyword links that
// open the glossary. Laid out once into line tables when it opens; drawn when its first line moves.
#pragma once

#include <cstdint>

#include "resources/zok.h"
#include "screens/scroll_bar.h"
#include "shell/game.h"

struct InputButtons;

constexpr int kBacklogRows = 19;
constexpr int kBacklogLineTextBytes = 57;  // 56 bytes and the NUL
constexpr int kBacklogPartsMax = 16;       // frames in planes 923..938; 939 and 940 are the text and icon

// Hit values of "blogip.msk".
enum BacklogItem : int {
  BacklogNothing = 0,
  BacklogUpArrow = 1,
  BacklogDownArrow = 2,
  BacklogScrollBar = 3,
  BacklogClose = 4,
  BacklogFirstRow = 5,  // + r for row r
};

struct BacklogScreen {
  int32_t hovered;
  int32_t lineCount;  // at least 19
  int32_t topLine;    // 0 .. lineCount - 19
  int32_t reserved;
  int32_t voiceReplayed;
  int32_t partCount;
  ZokFrameInfo parts[kBacklogPartsMax];
  MaskBuffer hitMap;
  MaskBuffer coverage;  // 765 x 715, the text plane's
  MaskBuffer iconMask;
  int32_t* lineEntry;  // backlog entry of a message line, -1 for name, choice and blank lines
  int32_t* lineNo;
  int32_t* lineColour;
  int32_t* lineAltFont;
  int32_t (*lineRange)[2];
  char (*lineText)[kBacklogLineTextBytes];
  uint16_t (*lineLinks)[kBacklogLineTextBytes];
  ScrollBar* scrollBar;
  int32_t dragging;
};

extern BacklogScreen g_backlogScreen;

int LoadBacklogScreen();
void CloseBacklogScreen();
// The screen's state let go without returning to the game (a load rebuilds the scene itself).
void ResetBacklogScreen();
void FreeBacklogScreen();
void DrawBacklogScreen();
int BuildBacklogLines();
// Line lineIndex of an entry's text: its bytes into out (57 bytes), its byte range; 0 when the
// text has fewer lines.
int WrapBacklogText(int lineIndex, char* out, const char* entryText, int* startByte, int* endByte);
int HitTestBacklogScreen(int x, int y);
int CanScrollBacklogDown();
// Acts on the hovered item; the mouse passes (y, 0, 1, x), keyboard commands silent 1.
void HandleBacklogClick(int y, int silent, int clickKind, int x);
void HandleBacklogScreenKeys(const InputButtons* keys, const InputButtons* pad);
// Pointer over it: a dragged scroll bar follows, else the hover; then the wheel moves by wheelLines.
void HandleBacklogScreenMouseMove(int x, int y, int wheel, int wheelLines);
// A dragged scroll bar is released (g_modalScreenDirty); nothing while none is dragged.
void ReleaseBacklogScrollBar();
// Tab and the pad's sixth button: the hover moves to the next row with another voice.
void SelectNextBacklogVoiceRow();
// The backlog entry and its line shown on the hovered row (the voice replay reads it): 1, or 0
// when the screen is closed or the hovered row shows no message line.
int GetHoveredBacklogLine(int* entryOut, int* lineOut);
// The part table while the screen is open (0 and null otherwise).
int GetBacklogScreenParts(const ZokFrameInfo** partsOut);
