// The typewriter reveal of the current message in the message window, and the text drawers shared
// with the novel page, the choice window, the backlog and the glossary: runs of equal size or equal
// keyword link, ruby, the fade-in queue of newly drawn pieces, and the clickable keyword regions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/geometry.h"
#include "display/planes.h"
#include "display/tween.h"

constexpr int kTextFadeEntries = 1024;
constexpr size_t kMessageCoverageBytes = 1024 * 190;

struct TextFadeQueue {
  int32_t count;
  int32_t speed;
  int32_t step[kTextFadeEntries];  // 16 queued .. 1 fully visible, 0 retired
  int32_t tickAccumulator[kTextFadeEntries];
  RECT rect[kTextFadeEntries];
  int32_t effect[kTextFadeEntries];
  int32_t mode[kTextFadeEntries];  // negative: the entry fades out and reports its retirement
  int32_t blockWidth[kTextFadeEntries];
  int32_t spare[kTextFadeEntries];
  uint32_t blockColour[kTextFadeEntries];  // 0x00BBGGRR
};

struct LinkRegion {
  int32_t keywordId;
  RECT rect;
};

extern uint8_t* g_messageTextCoverage;  // 1024 x 190, the glyph plane's coverage
extern void* g_messageTextCoverageBlock;
extern int32_t g_revealTicks;
extern int32_t g_messageFullRedraw;
extern int32_t g_finishTextFades;
extern TextFadeQueue g_textFadeQueue;
extern TweenTimer g_textFadeBlockTween;
extern std::vector<LinkRegion> g_linkRegions;

// Game start and shut-down: the coverage buffer of the window text.
int AllocMessageTextCoverage();
void FreeMessageTextCoverage();

void UpdateWindowText(int ticks, int force, uint32_t elapsedMs);
void RedrawMessageText(int flag);
int RevealCharacters(int position, int count, uint32_t elapsedMs);
int ComputeTimedReveal(const char* text, int durationMs, uint32_t startMs, uint32_t elapsedMs);

// Draws a NUL-terminated line piece in runs of equal font size (from the layout words) into plane 3
// and the coverage buffer; linked runs in the link colours with their underline. drawn receives the
// union of the drawn rectangles. Returns the tallest cell.
int DrawSizedTextRuns(const char* text, const uint16_t* links, const uint32_t* words, int x, int y,
                      int colour, uint8_t* coverage, const uint8_t* charColours, int altFont, RECT* drawn);
int DrawTextRuns(const char* text, const uint16_t* links, PlaneId plane, int x, int y, int colour,
                 int cellWidth, int cellHeight, uint8_t* coverage, const uint8_t* charColours,
                 int regionXOffset, int altFont);
RECT* DrawRubyText(int baseWidth, RECT* out, PlaneId plane, int colour, int x, int y, int rubyCharacters,
                   double widthFactor, const char* ruby, uint8_t* coverage, int coverageWidth);

int AddTextFadeRect(int speed, const RECT* rect, int immediate, int fast, int mode, int effect,
                    int blockWidth, int spare, uint32_t blockColour, int fullScreen);
// The fade-out of the lines a page-out takes away (mode -1, over the whole screen). One that the
// skip, fast effects or the top speed cut still runs, at its last step, so that the lines leave the
// page in the next drawing. 1 when it was queued, 0 when the queue is full or the area empty.
int QueueLinesFadeOut(int speed, const RECT* rect, int immediate, int fast);
void AdvanceTextFades(int ticks, uint32_t elapsedMs);
int DrawTextFades(PlaneId destination, PlaneId backdrop, PlaneId glyphs, uint8_t* coverage);
int AreTextFadesPending();

int FindLinkAtPoint(int x, int y);
// The keyword of the game's message text at (x, y): in window mode only while the window can be
// seen (a window the script hid keeps its text and regions for its return, but shows no link).
int FindGameLinkAtPoint(int x, int y);
void UpdateLinkCursor(int x, int y);
void SetCursorShape(int shape);
