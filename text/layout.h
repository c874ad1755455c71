// Display lines of the prepared message: the packed layout word of each byte, line measuring, the
// bytes a line holds at a font size, the top of the next novel-page message, and the screen copy
// under the message window.
#pragma once

#include <cstdint>

#include "display/geometry.h"
#include "display/glyph.h"

constexpr int kTextColumnWidth = 672;

// Layout word fields.
inline int LayoutPercent(uint32_t word) { return int(word >> 23); }
inline int LayoutLine(uint32_t word) { return int(word >> 20 & 7); }
inline int LayoutOffset(uint32_t word) { return int(word >> 11 & 0x1FF); }
inline int LayoutLineHeight(uint32_t word) { return int(word >> 2 & 0x1FF); }
inline uint32_t MakeLayoutWord(int percent, int line, int offset, int lineHeight) {
  return uint32_t(percent & 0x1FF) << 23 | uint32_t(line & 7) << 20 | uint32_t(offset & 0x1FF) << 11 |
         uint32_t(lineHeight & 0x1FF) << 2;
}

// truncate(percent x 0.01 x base): the advance (base 12) and glyph height (base 24) of a percent.
inline int ScaleByPercent(int percent, int base) { return int(percent * 0.01 * base); }

void LayoutMessageLines();
int MeasureLine(const char* text, int line, int* width, int* lineHeight, const uint32_t* words);
int LineWidthBefore(int line, int count);
void MeasureFontMetrics(int width, int height, const char* face, TextMetricsRecord* out);
int GetBytesPerLine(int percent);
// The y of the next message on the novel page; while the current message is shown, of its own lines.
int GetNovelTextTop();
// 1 when the newest backlog entry is the current message's and not yet one of the page's messages
// (it is once fully shown or counted); 0 for a continuation or a codes-only message, which made none.
int NovelEntriesToSkip();
// 36 + the lines x (11 + glyph height) of the page's messages + the other used lines x 35.
int ComputeNovelTextTop(const int* lines, const int* percents, int messages, int linesUsed);
void CopyScreenToMessagePlane(const RECT* sourceRect, const RECT* destinationRect);

// The face the message is measured and drawn in: the second face with altFont, else the configured one.
const char* GetMessageFaceName();
