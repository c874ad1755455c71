#include "text/layout.h"

#include <algorithm>
#include <cstring>

#include "devices/sound/sound_system.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "scene/layer_motion.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/novel_page.h"

namespace {

bool IsPairAt(const char* text, size_t i, size_t len) {
  return i + 1 < len && text[i] == '\\' && text[i + 1] == 'n';
}

// A byte's font percent: the plain value before layout, or the percent field of a word already laid
// out (so that laying out twice gives the same words).
int PercentOf(uint32_t value) { return value > 0x1FF ? LayoutPercent(value) : int(value); }

// Descents of the message face by percent, measured once per layout.
struct DescentTable {
  const char* face;
  int descent[512];
  bool known[512] = {};
  int Get(int percent) {
    percent &= 0x1FF;
    if (!known[percent]) {
      const int cw = ScaleByPercent(percent, 12), ch = ScaleByPercent(percent, 24);
      TextMetricsRecord tm = {};
      if (!GetCachedTextMetrics(face, cw, ch, &tm)) MeasureFontMetrics(cw, ch, face, &tm);
      descent[percent] = tm.descent;
      known[percent] = true;
    }
    return descent[percent];
  }
};

}  // namespace

const char* GetMessageFaceName() {
  if (g_messageState.altFont) {
    g_altFontFace[sizeof g_altFontFace - 1] = 0;
    return g_altFontFace;
  }
  return GetConfiguredFaceName();
}

void MeasureFontMetrics(int width, int height, const char* face, TextMetricsRecord* out) {
  if (!out) return;
  *out = {};
  GameFont font = nullptr;
  if (!CreateGameFont(&font, width, height, 1, face)) return;
  platform::GetTextMetrics(font, out);
  DeleteGameFont(font);
}

void LayoutMessageLines() {
  MessageState& m = g_messageState;
  const char* text = g_messageText;
  const size_t len = strnlen(text, kMessageBytes - 1);
  static DescentTable descents;
  descents = {};
  descents.face = GetMessageFaceName();

  auto layOut = [&](size_t from, size_t to, int maxPercent, int line) {
    const int lineHeight = ScaleByPercent(maxPercent, 24);
    const int lineDescent = descents.Get(maxPercent);
    for (size_t b = from; b < to; ++b) {
      const int p = PercentOf(m.byteLayout[b]);
      int offset = lineHeight - ScaleByPercent(p, 24);
      if (p != maxPercent) offset += descents.Get(p) - lineDescent;
      m.byteLayout[b] = MakeLayoutWord(p, line, offset, lineHeight);
    }
  };

  size_t lineStart = 0, i = 0;
  int line = 0, maxPercent = 0, width = 0;
  while (i < len) {
    if (IsPairAt(text, i, len)) {
      const bool empty = lineStart >= i;
      if (!empty) layOut(lineStart, i, maxPercent, line);
      m.byteLayout[i] = m.byteLayout[i + 1] = uint32_t(line & 7) << 20;
      if (!empty) ++line;
      maxPercent = 0, width = 0;
      lineStart = i += 2;
      continue;
    }
    const size_t n = size_t(CharacterLength(reinterpret_cast<const unsigned char*>(text + i), len - i));
    const int p = PercentOf(m.byteLayout[i + n - 1]);
    const int advance = ScaleByPercent(p, 12) * int(n);
    const int previousMax = maxPercent;
    width += advance;
    maxPercent = std::max(maxPercent, p);
    const bool endsText = i + n >= len;
    if (width >= kTextColumnWidth || endsText) {
      // A character alone on its line stays there however wide it is; so does the text's last one.
      if (width == kTextColumnWidth || endsText || i == lineStart) {
        layOut(lineStart, i + n, maxPercent, line++);
        lineStart = i + n;
        maxPercent = 0, width = 0;
      } else {
        // The line ends before this character, which starts the next one. The line's height is that
        // of the bytes it keeps.
        layOut(lineStart, i, previousMax, line++);
        lineStart = i;
        maxPercent = p, width = advance;
      }
    }
    i += n;
  }
}

int MeasureLine(const char* text, int line, int* width, int* lineHeight, const uint32_t* words) {
  int w = 0, h = 0, count = 0;
  if (text && words) {
    const size_t len = strnlen(text, kMessageBytes);
    for (size_t b = 0; b < len; ++b) {
      const int l = LayoutLine(words[b]);
      if (l < line) continue;
      if (l > line) break;
      ++count;
      if (const int p = LayoutPercent(words[b])) {
        w += ScaleByPercent(p, 12);
        h = LayoutLineHeight(words[b]);
      }
    }
  }
  if (width) *width = w;
  if (lineHeight) *lineHeight = h;
  return count;
}

int LineWidthBefore(int line, int count) {
  const uint32_t* words = g_messageState.byteLayout;
  const size_t len = strnlen(g_messageText, kMessageBytes - 1);
  int width = 0, seen = 0;
  for (size_t b = 0; b < len && seen < count; ++b) {
    const int l = LayoutLine(words[b]);
    if (l < line) continue;
    if (l > line) break;
    const int percent = LayoutPercent(words[b]);
    if (percent == 0) continue;  // a line-break pair takes no room
    ++seen;
    width += ScaleByPercent(percent, 12);
  }
  return width;
}

int GetBytesPerLine(int percent) {
  if (percent == 100) return 56;
  const int height = ScaleByPercent(percent, 24);
  return height > 0 ? 1344 / height : 1344;
}

void CopyScreenToMessagePlane(const RECT* sourceRect, const RECT* destinationRect) {
  BlitOne(4, 1, sourceRect, destinationRect);
}

int ComputeNovelTextTop(const int* lines, const int* percents, int messages, int linesUsed) {
  int top = 36, lineSum = 0;
  for (int k = 0; lines && percents && k < messages; ++k) {
    top += lines[k] * (11 + ScaleByPercent(percents[k], 24));
    lineSum += lines[k];
  }
  return top + (linesUsed - lineSum) * 35;
}

int NovelEntriesToSkip() {
  const MessageState& m = g_messageState;
  const bool ownEntry = m.mode != kContinuationMode && !m.codesOnly;
  return ownEntry && !(m.fullyShown || g_novelPage.complete) ? 1 : 0;
}

int GetNovelTextTop() {
  // The page's messages whose lines linesUsed holds are the newest backlog entries. The current
  // message's own is one of them once its lines are counted: while it is fully shown but not yet
  // counted (its lines fading out by line steps, say) this is still the top of its own lines.
  const MessageState& m = g_messageState;
  const bool ownEntry = m.mode != kContinuationMode && !m.codesOnly;
  const bool shownUncounted = ownEntry && m.fullyShown && !g_novelPage.complete;
  // A put-back held as a continuation (a save of an earlier build) is shown again whole in its
  // entry's place, its lines given back: the page has not counted them, so the entry is left out.
  const int uncounted = shownUncounted || IsNewestEntryPutBack() ? 1 : 0;
  int lines[kBacklogEntries], percents[kBacklogEntries];
  const int skip = NovelEntriesToSkip() + uncounted;
  const int available = int(std::min<uint32_t>(g_backlog.count, kBacklogEntries)) - skip;
  const int messages = std::clamp(int(g_novelPage.messages) - uncounted, 0, std::max(available, 0));
  const int newest = int((g_backlog.nextIndex % kBacklogEntries + kBacklogEntries - 1) % kBacklogEntries);
  for (int k = 0; k < messages; ++k) {
    const BacklogEntry& e = g_backlog.entries[(newest - skip - k + 2 * kBacklogEntries) % kBacklogEntries];
    // The lines the page laid the message out in, at its own size (not the backlog's 56-byte cut);
    // a choice is not drawn on the page.
    lines[k] = e.isChoice ? 0 : CountNovelPageLines(e.text, sizeof e.text, e.fontPercent);
    percents[k] = e.fontPercent;
  }
  // Lines no entry holds are 35 pixels high, except those of a continuation at another size.
  return ComputeNovelTextTop(lines, percents, messages, g_novelPage.linesUsed) +
         NovelExtraLinePixels(0, g_novelPage.linesUsed);
}
