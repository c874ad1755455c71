// The novel-mode page: messages accumulate on a full-screen page over the (optionally dimmed) scene,
// each below the previous one, revealed and faded in like window text; the page is rebuilt from the
// backlog when needed, and a finished message's lines can fade out again (line steps).
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/planes.h"

constexpr PlaneId kNovelPagePlane = 5;      // the composed page
constexpr PlaneId kNovelGlyphPlane = 6;     // the page's glyphs on black
constexpr PlaneId kNovelBackdropPlane = 7;  // the scene, dimmed in mode 1
constexpr int kNovelPageLines = 15;
constexpr int kNovelMessageLines = 3;
constexpr int kNovelTextX = 170;
constexpr int kNovelFirstLineY = 36;
constexpr int kNovelNameLineHeight = 35;

struct NovelPage {
  int32_t mode;  // 1: the dim layer lies behind the page
  int32_t on;
  int32_t switching;  // a switch into or out of novel mode is fading
  int32_t lineX;      // x of the last line drawn
  int32_t linesUsed;  // page lines taken by completed messages and names
  int32_t messages;   // messages completed on this page
  int32_t complete;   // the current message's lines are counted in linesUsed
  int32_t counter;    // messages shown in novel mode
};

constexpr size_t kNovelPageFileSize = 32;
static_assert(kNovelPageFileSize == 8 * 4, "the novel page is stored whole in every slot file");

extern NovelPage g_novelPage;
extern int32_t g_novelRevealTicks;

int IsNovelMode();
// Whether the current message's lines are counted, and counting them.
int IsNovelPageComplete();
void CompleteNovelPage(int lines);
// The switch into novel mode holds the script while the window fades with it.
int IsNovelPageSwitchFading();

// A page loaded from a save of an earlier build may wait in a %K put-back held as a continuation:
// the page's newest entry shown again whole as the current message, its lines given back for the
// click to count again. (A put-back now keeps the message's own mode.) Only then does the page count
// fewer lines than that entry ends at (a continuation of its own text has no entry, and every
// entry's lines are counted before the next message runs), so the page's own counts tell it.
bool IsNewestEntryPutBack();

// A continuation (mode 3) with text of its own is the current message: no backlog entry holds its
// lines, so the page keeps their height (at its size) itself once it counts them.
void MarkNovelContinuation();
// The pixels beyond 35 a line of the page lines from..to-1 that no backlog entry holds: a
// continuation's lines at a size other than 100 %; names and blank lines take 35.
int NovelExtraLinePixels(int from, int to);
// A page taken from a slot (with its message) holds no continuation: its lines are 35 pixels high
// again; and its lines count the name of the message it shows, and no name counted before.
void ForgetNovelContinuations();

// The page lines (at most 3) a message of that font percent takes, as the page lays it out: cut at
// line breaks and at the line's byte capacity for the size.
int CountNovelPageLines(const char* text, size_t size, int percent);

// The page's coverage buffer (1024 x 768, allocated at game start), null before.
uint8_t* NovelPageCoverage();

void UpdateNovelText(int ticks, int redrawAll, uint32_t elapsedMs);
// Plane 6 and the coverage drawn again from the page's backlog entries and the current message;
// the next UpdateNovelText blends them (a full redraw is pending).
void RedrawNovelPage();

// Slot-file form: kNovelPageFileSize little-endian bytes.
void WriteNovelPage(const NovelPage& page, uint8_t* out);
// 1 and *page filled when the record is usable (flags 0/1, counts not negative); 0 and *page unchanged.
int ReadNovelPage(const uint8_t* in, size_t size, NovelPage* page);
