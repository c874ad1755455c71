/*
 * Shows the message history as a scrolling screen over the paused game. LoadBacklogScreen
 * snapshots the picture, loads planes and masks, and has BuildBacklogLines flatten the ring of
 * entries into parallel tables with one element per display line. DrawBacklogScreen composes the
 * page from those tables and redraws the text plane only when g_modalTextDirty is set. The input
 * handlers change hovered and topLine in g_backlogScreen and raise the dirty flags instead of
 * drawing the screen themselves. Closing frees the planes and tables, stops a replayed voice and
 * hands the link regions back to the game.
 */
#include "screens/backlog_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/sound/sound_channels.h"
#include "display/blend.h"
#include "display/glyph.h"
#include "display/transition.h"
#include "scene/face_portrait.h"
#include "scene/frame_driver.h"
#include "scene/repaint.h"
#include "screens/glossary.h"
#include "screens/input_commands.h"
#include "screens/screen_common.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "text/backlog.h"
#include "text/message.h"
#include "text/reveal.h"

BacklogScreen g_backlogScreen;

namespace {

constexpr PlaneId kFirstPartPlane = 923;
constexpr PlaneId kLastScreenPlane = 1023;
// Part f is drawn from plane 923 + f - 1, so sixteen parts fit below this plane: part 16 lies on
// 938.
constexpr PlaneId kTextPlane = 939;
constexpr PlaneId kIconPlane = 940;
constexpr int kTextPlaneWidth = 765, kTextPlaneHeight = 715;
constexpr int kTextPlaneX = 152;
// Row r has its text at y = 27 + 35r and its ruby at 19 + 35r, so row 1 has them at 62 and 54.
constexpr int kRowPitch = 35;
constexpr int kTextX = 20, kTextY = 27, kRubyY = 19;
// The width is per byte, not per character: a two-byte character takes 24 pixels, and byte b of a
// line starts at x = 20 + 12b on the text plane.
constexpr int kCellWidth = 12, kCellHeight = 24;
constexpr int kIconX = 118, kIconY = 28, kIconSize = 30;
constexpr int kVoicedColour = 13;
constexpr int kFrameCount = 10;  // background, arrows and their looks, close button and its look, track
// One name row, up to three text rows and the blank separator; BuildBacklogLines pads shorter
// entries to this height.
constexpr int kLinesPerEntry = 5;
// One byte of each lineText row is kept for the terminator.
constexpr int kLineBytes = kBacklogLineTextBytes - 1;

// Box lines: the bytes between them are drawn inside 【 and 】.
constexpr char kBoxOpen[] = "\x81\x79";                                // 【
constexpr char kBoxClose[] = "\x81\x7a";                               // 】
constexpr char kChoiceHeading[] = "\x81\x7a\x91\x49\x91\xf0\x81\x79";  // 】選択【

BacklogScreen& S() { return g_backlogScreen; }

// The game's keyword links while the screen's own take their place; given back when it closes, as
// a message that is no longer waiting is not drawn again (and so registers none).
std::vector<LinkRegion> g_gameLinkRegions;

// Frames are numbered from 1, as the picture numbers in DrawBacklogScreen are, while the array
// starts at 0.
const ZokFrameInfo& Frame(int f) { return S().parts[f - 1]; }

// Lead bytes of two-byte Shift-JIS characters. 0xA0 to 0xDF lie outside both ranges because the
// half-width katakana there are whole characters of one byte.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The first n bytes of text cut back to a character boundary.
int CutToCharacters(const char* text, int n) {
  int i = 0;
  while (i < n && text[i]) {
    // A lead byte right before the terminator counts as one byte, so the scan cannot step over the
    // end of the string.
    const int len = IsLead(static_cast<unsigned char>(text[i])) && text[i + 1] ? 2 : 1;
    // A character that would straddle the limit is left out whole: with n = 5 and three two-byte
    // characters the result is 4.
    if (i + len > n) break;
    i += len;
  }
  return i;
}

template <typename T>
bool AllocTable(T** table, int lines) {
  // The old table goes first, so a rebuild does not leak. The new one is zeroed, which makes
  // untouched rows empty strings in colour 0.
  std::free(*table);
  *table = static_cast<T*>(std::calloc(size_t(lines), sizeof(T)));
  return *table != nullptr;
}

// The pointers are nulled as well as freed because the drawing, click and hover code tests
// lineText or lineEntry to see whether there are rows to read.
void FreeLineTables() {
  BacklogScreen& s = S();
  std::free(s.lineEntry), s.lineEntry = nullptr;
  std::free(s.lineNo), s.lineNo = nullptr;
  std::free(s.lineColour), s.lineColour = nullptr;
  std::free(s.lineAltFont), s.lineAltFont = nullptr;
  std::free(s.lineRange), s.lineRange = nullptr;
  std::free(s.lineText), s.lineText = nullptr;
  std::free(s.lineLinks), s.lineLinks = nullptr;
}

void SetTopLine(int line) {
  BacklogScreen& s = S();
  // The last valid top line shows the final row at the bottom of the window; a list that fits the
  // window stays at 0. Callers may therefore pass values past either end.
  s.topLine = std::clamp(line, 0, std::max(s.lineCount - kBacklogRows, 0));
  if (s.scrollBar) s.scrollBar->topRow = s.topLine;
  g_modalScreenDirty = 1;
  g_modalTextDirty = 1;
}

void PlayDecideUnlessSilent(int silent) {
  if (!silent) PlayUiSound(UiSound::Decide);
}

// Must count by the same bounds and flags as the loop that writes the choice rows in
// BuildBacklogLines, since the tables are sized from this number.
int EnabledChoices(const BacklogEntry& e) {
  int n = 0;
  for (int j = 0; j < std::min<int>(std::max<int>(e.choiceCount, 0), kBacklogChoiceRows); ++j)
    if (e.choiceEnabled[j]) ++n;
  return n;
}

// Display lines of a message entry: what it recorded, at most the window's three.
int MessageLines(const BacklogEntry& e) { return std::clamp<int>(e.lineCount, 0, kBacklogWindowLines); }

// The text of a line cut to the line's 56 bytes on a character boundary.
void SetLineText(int line, const char* text) {
  const int n = CutToCharacters(text, kLineBytes);
  std::memcpy(S().lineText[line], text, size_t(n));
  S().lineText[line][n] = 0;
}

// Entries oldest first: the ring's first index and the number shown.
void ShownEntries(int* first, int* count) {
  const int n = int(std::min<uint32_t>(g_backlog.count, kBacklogEntries));
  // nextIndex is the slot written next, so stepping back n slots gives the oldest entry: three
  // entries in slots 0 to 2 leave nextIndex at 3, and 3 - 3 = 0. In a full ring the wrap leads
  // back to the slot of nextIndex itself.
  int f = int(g_backlog.nextIndex % kBacklogEntries) - n;
  if (f < 0) f += kBacklogEntries;
  if (n == kBacklogEntries) {  // the oldest is the entry being overwritten next
    *first = (f + 1) % kBacklogEntries;
    *count = n - 1;
  } else {
    *first = f;
    *count = n;
  }
}

bool IsVoicedMessage(int entry) {
  // Blank, name and choice rows carry entry -1, so callers can pass lineEntry values unchecked.
  if (entry < 0 || entry >= kBacklogEntries) return false;
  const BacklogEntry& e = g_backlog.entries[entry];
  return e.hasVoice && !e.isChoice;
}

// Which voice of its entry a display line belongs to: 0 the entry's own, n its n-th appended part.
int LineSegment(const BacklogEntry& e, int lineNo) {
  int segment = 0;
  for (int i = 0; i < std::clamp<int>(e.appendCount, 0, kBacklogMaxAppends); ++i)
    if (e.parts[i].startLine <= lineNo) segment = i + 1;
  return segment;
}

void DrawBoxLine(const char* text, int r, int colour, int altFont, uint8_t* coverage) {
  // "】name【" draws as "【name】".
  const char* inner = text + 2;
  const int len = int(std::strlen(inner));
  const int at = FindPairAtCharacter(inner, 0, len, kBoxOpen);  // by characters, as the wrap
  const int n = at >= 0 ? at : len;
  // A message without a speaker is stored as the two brackets with nothing between them; its name
  // row stays blank but still takes its place.
  if (n <= 0) return;
  char box[kBacklogLineTextBytes + 4];
  std::snprintf(box, sizeof box, "%s%.*s%s", kBoxOpen, n, inner, kBoxClose);
  const char* face = altFont ? g_altFontFace : GetConfiguredFaceName();
  DrawGlyphString(kTextPlane, colour, kTextX, kTextY + kRowPitch * r, kCellWidth, kCellHeight, face, box,
                  coverage, nullptr);
}

void RebuildTextPlane() {
  BacklogScreen& s = S();
  // The regions describe rows at their old scroll position, so they are dropped before the visible
  // rows are drawn again.
  g_linkRegions.clear();
  uint8_t* coverage = s.coverage.data;
  // Antialiased text is blended through the coverage buffer, so that is what must be emptied;
  // otherwise the plane itself is cleared, as it is copied by colour key.
  if (g_fontAntialias)
    std::memset(coverage, 0, size_t(kTextPlaneWidth) * kTextPlaneHeight);
  else
    ClearPlaneRect(kTextPlane, nullptr);
  for (int r = 0; r < kBacklogRows && s.topLine + r < s.lineCount; ++r) {
    const int L = s.topLine + r;
    const int colour = s.lineColour[L];
    const int entry = s.lineEntry[L];
    if (entry >= 0) {
      const BacklogEntry& e = g_backlog.entries[entry];
      const int start = s.lineRange[L][0], end = s.lineRange[L][1];
      for (uint32_t i = 0; i < std::min<uint32_t>(e.ruby.count, kRubyEntries); ++i) {
        const RubyEntry& ruby = e.ruby.entries[i];
        const int last = ruby.basePos + ruby.baseBytes - 1;
        // Ruby belongs to the row that holds the last byte of its base text. For a row covering
        // bytes 56 to 80, a base at 60 of 4 bytes ends at 63 and is drawn at x = (60 - 56) * 12 +
        // 20 = 68, over a width of 48.
        if (last < start || last >= end) continue;
        RECT drawn{};
        DrawRubyText(ruby.baseBytes * kCellWidth, &drawn, kTextPlane, colour,
                     (ruby.basePos - start) * kCellWidth + kTextX, kRubyY + kRowPitch * r, ruby.rubyChars,
                     1.0, ruby.ruby, coverage, kTextPlaneWidth);
      }
    }
    const char* text = s.lineText[L];
    // A leading closing bracket marks name and choice-heading rows, which have no links and are
    // drawn with their brackets swapped.
    if (std::strncmp(text, kBoxClose, 2) == 0)
      DrawBoxLine(text, r, colour, s.lineAltFont[L], coverage);
    else if (text[0])
      DrawTextRuns(text, s.lineLinks[L], kTextPlane, kTextX, kTextY + kRowPitch * r, colour, kCellWidth,
                   kCellHeight, coverage, nullptr, kTextPlaneX, s.lineAltFont[L]);
  }
  g_modalTextDirty = 0;
}

void DrawVoiceIcons(PlaneId page) {
  BacklogScreen& s = S();
  int lastEntry = -1;
  for (int r = 0; r < kBacklogRows && s.topLine + r < s.lineCount; ++r) {
    const int entry = s.lineEntry[s.topLine + r];
    // A message gets one icon, on its first visible row. When its first line is scrolled off the
    // top, the icon moves to the next line still shown.
    if (entry < 0 || entry == lastEntry) continue;
    lastEntry = entry;
    if (!IsVoicedMessage(entry)) continue;
    // The second cell, at x = 30, is the hovered look; it shows while the row carrying the icon is
    // the hovered one.
    const int cell = s.hovered == r + BacklogFirstRow ? kIconSize : 0;
    const POINT at{kIconX, kIconY + kRowPitch * r};
    BlendPlanes(page, page, kIconPlane, at, at, POINT{cell, 0}, SIZE{kIconSize, kIconSize}, 0,
                s.iconMask.data, MaskAlpha, size_t(s.iconMask.width) * size_t(s.iconMask.height));
  }
}

bool LoadPictures() {
  BacklogScreen& s = S();
  s.partCount = LoadScreenParts("blog.zok", s.parts, kBacklogPartsMax);
  // The drawing code uses frames up to kFrameCount without further checks, so a shorter picture
  // file is refused here.
  if (s.partCount < kFrameCount) return false;
  if (!LoadScreenMasks(s.parts, s.partCount, "blog.msk", 0)) return false;
  const ZokFrameInfo& base = Frame(1);
  // The hit map has one byte per pixel of the background picture, and HitTestBacklogScreen indexes
  // it with that picture's width.
  if (!LoadScreenMask("blogip.msk", 1, &s.hitMap, base.width, base.width, base.height)) return false;
  if (!CreatePlane(kTextPlane, kTextPlaneWidth, kTextPlaneHeight)) return false;
  if (!AllocScreenBuffer(&s.coverage, size_t(kTextPlaneWidth) * kTextPlaneHeight)) return false;
  ZokFrameInfo icon{};
  int bits = 0;
  const char* archive = FindImageArchive("NmBase.zok");
  if (!LoadImageToPlaneWithInfo("NmBase.zok", kIconPlane, 1, &icon, &bits, archive)) return false;
  // Two 30 x 30 cells side by side, the mask exactly the picture's size.
  if (icon.width < 2 * kIconSize || icon.height < kIconSize) return false;
  return LoadScreenMask("NmBase.msk", 1, &s.iconMask, icon.width, icon.width, icon.height) != 0;
}

void StopReplayedVoices() {
  // The flag keeps this from stopping voices when none was replayed from the backlog.
  if (S().voiceReplayed) StopVoice(-1);
  S().voiceReplayed = 0;
}

}  // namespace

// Finds one wrapped line by walking the text from its start. The outputs are emptied first, so a
// line past the end returns 0 with an empty string and the range 0 to 0. out needs room for
// kLineBytes + 1 bytes, and the range counts bytes of entryText, which ruby and link positions
// also use.
int WrapBacklogText(int lineIndex, char* out, const char* entryText, int* startByte, int* endByte) {
  if (out) out[0] = 0;
  if (startByte) *startByte = 0;
  if (endByte) *endByte = 0;
  if (!entryText || lineIndex < 0) return 0;
  const int len = int(strnlen(entryText, kBacklogTextBytes - 1));
  int pos = 0, line = 0;
  while (pos < len) {
    const int at = FindLineBreakPair(entryText, pos, len);
    const char* pair = at >= 0 ? entryText + at : nullptr;
    const int segment = pair ? int(pair - entryText) - pos : len - pos;
    int take = segment, next;
    if (segment <= kLineBytes) {
      // The two bytes of the break pair are skipped and not shown. A segment that exactly fills
      // the line takes its break along, so no empty line follows it; two breaks in a row do give
      // an empty line.
      next = pos + segment + (pair ? 2 : 0);
    } else {
      // An overlong segment is split on a character boundary and nothing is skipped: with a limit
      // of 56, 60 bytes of two-byte characters become lines of 56 and 4. At least one character is
      // taken each time, so the walk always advances.
      take = CutToCharacters(entryText + pos, kLineBytes);
      next = pos + take;
    }
    if (line == lineIndex) {
      if (out) {
        std::memcpy(out, entryText + pos, size_t(take));
        out[take] = 0;
      }
      if (startByte) *startByte = pos;
      if (endByte) *endByte = pos + take;
      return 1;
    }
    ++line;
    pos = next;
  }
  return 0;
}

int BuildBacklogLines() {
  BacklogScreen& s = S();
  int first = 0, count = 0;
  ShownEntries(&first, &count);
  int n = 0;
  for (int k = 0; k < count; ++k) {
    const BacklogEntry& e = g_backlog.entries[(first + k) % kBacklogEntries];
    const int enabled = EnabledChoices(e);
    // A choice needs its heading, its enabled rows and a separator. Up to three enabled rows fit
    // the usual five lines; with four it takes 4 + 2 = 6.
    n += e.isChoice && enabled > 3 ? enabled + 2 : kLinesPerEntry;
  }
  // The first entry has no separator before it, hence one line less than the sum. A short history
  // still gets a full window of rows.
  const int lines = n >= kBacklogRows + 1 ? n - 1 : kBacklogRows;
  if (!AllocTable(&s.lineEntry, lines) || !AllocTable(&s.lineNo, lines) ||
      !AllocTable(&s.lineColour, lines) || !AllocTable(&s.lineAltFont, lines) ||
      !AllocTable(&s.lineRange, lines) || !AllocTable(&s.lineText, lines) ||
      !AllocTable(&s.lineLinks, lines)) {
    // Some tables may already exist when a later one fails, so all of them are released together.
    FreeLineTables();
    return 0;
  }
  s.lineCount = lines;
  for (int L = 0; L < lines; ++L) {
    s.lineEntry[L] = -1;
    std::fill(std::begin(s.lineLinks[L]), std::end(s.lineLinks[L]), kNoLink);
  }
  // A short history is pushed to the bottom of the window: a single entry has n = 5, starts at
  // kBacklogRows - 4 and fills the last four rows.
  int L = n >= kBacklogRows + 1 ? 0 : kBacklogRows + 1 - n;
  for (int k = 0; k < count; ++k) {
    const int index = (first + k) % kBacklogEntries;
    const BacklogEntry& e = g_backlog.entries[index];
    if (k > 0) ++L;  // the blank separator
    const int entryStart = L;
    if (e.isChoice) {
      SetLineText(L++, kChoiceHeading);
      for (int j = 0; j < std::min<int>(std::max<int>(e.choiceCount, 0), kBacklogChoiceRows); ++j) {
        // Disabled choices are left out but the others keep their numbers: with the second one
        // disabled, the rows read 1 and 3.
        if (!e.choiceEnabled[j]) continue;
        char row[kBacklogChoiceTextBytes + 8];
        const char* text = e.text + j * kBacklogChoiceTextBytes;
        std::snprintf(row, sizeof row, "%d.%.*s", j + 1, int(strnlen(text, kBacklogChoiceTextBytes - 1)),
                      text);
        s.lineColour[L] = e.chosenRow == j ? kVoicedColour : 0;
        SetLineText(L++, row);
      }
    } else {
      char name[kBacklogLineTextBytes + 4];
      if (e.hasName) {
        // The name is cut so that both brackets fit the line.
        const int room =
            CutToCharacters(e.speakerName, std::min<int>(kLineBytes - 4, kBacklogSpeakerBytes - 1));
        std::snprintf(name, sizeof name, "%s%.*s%s", kBoxClose, room, e.speakerName, kBoxOpen);
      } else {
        std::snprintf(name, sizeof name, "%s%s", kBoxClose, kBoxOpen);
      }
      s.lineAltFont[L] = e.altFont;
      SetLineText(L++, name);
      for (int j = 0; j < MessageLines(e); ++j) {
        int start = 0, end = 0;
        WrapBacklogText(j, s.lineText[L], e.text, &start, &end);
        // Links are copied from the entry's byte positions to positions within the line, so byte b
        // of the text becomes byte b - start here.
        for (int b = start; b < end && b - start < kLineBytes; ++b) s.lineLinks[L][b - start] = e.byteLink[b];
        s.lineRange[L][0] = start;
        s.lineRange[L][1] = end;
        // Text rows alone get an entry index. This is what restricts ruby, voice icons and voice
        // replay to them.
        s.lineEntry[L] = index;
        s.lineNo[L] = j;
        s.lineColour[L] = e.hasVoice ? kVoicedColour : 0;
        s.lineAltFont[L] = e.altFont;
        ++L;
      }
    }
    // Entries shorter than four rows are padded to four, matching the height counted above; with
    // the separator the next entry starts five rows on. Without this the newest entry would not
    // end on the last row.
    L = std::max(L, entryStart + kLinesPerEntry - 1);
  }
  return 1;
}

void FreeBacklogScreen() {
  BacklogScreen& s = S();
  FreeScreenPlanes(kFirstPartPlane, kLastScreenPlane - kFirstPartPlane + 1);
  FreeScreenMask(&s.hitMap);
  FreeScreenMask(&s.coverage);
  FreeScreenMask(&s.iconMask);
  FreeLineTables();
  s.partCount = 0;
}

int LoadBacklogScreen() {
  BacklogScreen& s = S();
  s.hovered = 0;
  s.reserved = 0;
  s.dragging = 0;
  // A failed snapshot returns before the clock is paused, so there is nothing to undo on this
  // path.
  if (!SnapshotShownScreen()) return 0;
  PauseGameClock();
  RepaintScene(0, 0);
  FreeBacklogScreen();
  if (!LoadPictures() || !BuildBacklogLines()) {
    // Nothing is shown: the screen behind comes back and the clock runs on.
    FreeBacklogScreen();
    FreePlane(2040);
    ResumeGameClock(0);
    return 0;
  }
  // Opens at the end of the list, with the newest entry at the bottom.
  s.topLine = std::max(s.lineCount - kBacklogRows, 0);
  // Has to be saved before DrawBacklogScreen below, whose text rebuild clears g_linkRegions.
  g_gameLinkRegions = g_linkRegions;
  // DrawBacklogScreen returns at once unless this is set, so it comes before the first drawing.
  g_backlog.screenOpen = 1;
  g_modalTextDirty = 1;
  g_modalScreenDirty = 1;
  delete s.scrollBar;
  s.scrollBar = new (std::nothrow) ScrollBar{};
  // The bar is optional: if it could not be allocated, the screen still scrolls by the arrows, the
  // keys and the wheel.
  if (s.scrollBar) {
    const ZokFrameInfo& track = Frame(kFrameCount);
    InitScrollBar(s.scrollBar, RECT{track.x, track.y, track.x + track.width - 2, track.y + track.height},
                  kBacklogRows, s.lineCount);
    s.scrollBar->topRow = s.topLine;
  }
  DrawBacklogScreen();
  StartScreenTransition();
  s.voiceReplayed = 0;
  return 1;
}

namespace {

// Shared by every way out of the screen. It leaves the link regions alone, so each caller decides
// whether the game's are given back or dropped.
void ReleaseBacklogScreen() {
  BacklogScreen& s = S();
  delete s.scrollBar;
  s.scrollBar = nullptr;
  s.dragging = 0;
  FreeBacklogScreen();
  g_backlog.screenOpen = 0;
  StopReplayedVoices();
}

// The screen's links point at rows no longer shown: the game's come back in their place.
void GiveBackGameLinks() {
  // To be called once per opening: a second call would swap in the emptied list and lose the
  // game's links.
  g_linkRegions.swap(g_gameLinkRegions);
  g_gameLinkRegions.clear();
}

}  // namespace

void ResetBacklogScreen() {
  ReleaseBacklogScreen();
  // A load rebuilds the scene and its links: the old game's are not given back.
  g_gameLinkRegions.clear();
}

void CloseBacklogScreen() {
  ReleaseBacklogScreen();
  // The game's links return before the message is redrawn, so links registered by that redraw join
  // the game's list and not the backlog's.
  GiveBackGameLinks();
  RedrawMessageText(0);
  ReturnToGame();
}

void DrawBacklogScreen() {
  BacklogScreen& s = S();
  if (!g_backlog.screenOpen || s.partCount < kFrameCount || !s.lineText) return;
  const PlaneId page = g_transition.pageComposing;
  // The background covers the whole page, so it goes first; buttons, scroll bar, icons and text
  // are laid over it in that order.
  CopyWholePlane(page, kFirstPartPlane, 0);

  const bool upDisabled = s.topLine == 0, downDisabled = !CanScrollBacklogDown();
  // The disabled look takes precedence over the hovered one: at the top of the list the up arrow
  // shows frame 6 even under the pointer.
  const int frames[] = {
      upDisabled                    ? 6
      : s.hovered == BacklogUpArrow ? 4
                                    : 2,
      downDisabled                    ? 7
      : s.hovered == BacklogDownArrow ? 5
                                      : 3,
      kFrameCount,
      s.hovered == BacklogClose ? 9 : 8,
  };
  RECT from[4], to[4];
  BlitEntry list[5];
  for (int i = 0; i < 4; ++i) {
    const ZokFrameInfo& p = Frame(frames[i]);
    from[i] = RECT{0, 0, p.width, p.height};
    to[i] = RECT{p.x, p.y, p.x + p.width, p.y + p.height};
    list[i] =
        BlitEntry{page, kFirstPartPlane + frames[i] - 1, &from[i], &to[i], p.reserved ? kBlitColourKey : 0u};
  }
  list[4] = BlitEntry{kEndOfBlitList, 0, nullptr, nullptr, 0};
  BlitList(list);

  if (s.scrollBar) {
    s.scrollBar->topRow = s.topLine;
    PaintScrollBar(s.scrollBar, page, s.dragging);
  }
  if (g_modalTextDirty) RebuildTextPlane();
  DrawVoiceIcons(page);
  const POINT at{kTextPlaneX, 0};
  if (g_fontAntialias)
    BlendPlanes(page, page, kTextPlane, at, at, POINT{0, 0}, SIZE{kTextPlaneWidth, kTextPlaneHeight}, 0,
                s.coverage.data, MaskAlpha, size_t(kTextPlaneWidth) * kTextPlaneHeight);
  else {
    const RECT whole{0, 0, kTextPlaneWidth, kTextPlaneHeight};
    const RECT dst{kTextPlaneX, 0, kTextPlaneX + kTextPlaneWidth, kTextPlaneHeight};
    const BlitEntry text[] = {{page, kTextPlane, &whole, &dst, kBlitColourKey},
                              {kEndOfBlitList, 0, nullptr, nullptr, 0}};
    BlitList(text);
  }
}

int HitTestBacklogScreen(int x, int y) {
  const BacklogScreen& s = S();
  // During a drag nothing is hit, so the buttons and rows do not light up while the pointer passes
  // over them.
  if (s.dragging || x < 0 || y < 0 || s.partCount < 1 || !s.hitMap.data) return 0;
  const ZokFrameInfo& base = s.parts[0];
  if (x >= base.width || y >= base.height) return 0;
  return s.hitMap.data[size_t(y) * size_t(base.width) + size_t(x)];
}

int CanScrollBacklogDown() {
  const BacklogScreen& s = S();
  return s.lineCount >= kBacklogRows + 1 && s.topLine + kBacklogRows < s.lineCount ? 1 : 0;
}

// Acts on s.hovered, which the caller must have set; the coordinates serve the scroll bar and the
// keyword links alone. Note the order of the parameters, with y first and x last.
void HandleBacklogClick(int y, int silent, int clickKind, int x) {
  BacklogScreen& s = S();
  s.dragging = 0;
  switch (s.hovered) {
    case BacklogUpArrow:
      if (s.topLine > 0) {
        PlayDecideUnlessSilent(silent);
        SetTopLine(s.topLine - 1);
      }
      return;
    case BacklogDownArrow:
      if (CanScrollBacklogDown()) {
        PlayDecideUnlessSilent(silent);
        SetTopLine(s.topLine + 1);
      }
      return;
    case BacklogScrollBar: {
      if (!s.scrollBar) return;
      s.scrollBar->topRow = s.topLine;
      const int p = GetScrollBarPosition(s.scrollBar, y, 0);
      // A position equal to the current top line starts a drag; any other one jumps there, clamped
      // by SetTopLine.
      if (p == s.topLine)
        s.dragging = 1;
      else
        SetTopLine(p);
      return;
    }
    case BacklogClose:
      PlayDecideUnlessSilent(silent);
      CloseBacklogScreen();
      return;
    default:
      break;
  }
  if (s.hovered < BacklogFirstRow) return;
  // Keyword links are looked up for this click kind only. The key handler passes 0 along with
  // dummy coordinates and so goes straight to the voice replay.
  if (clickKind == 1) {
    const int keyword = FindLinkAtPoint(x, y);
    int category = -1, index = -1;
    if (keyword >= 0) FindKeyword(keyword, &category, &index);
    // A keyword that no list holds has no page to show: the backlog stays as it is.
    if (keyword >= 0 && category >= 0) {
      // The backlog is torn down before the keyword page opens, with the game's links restored
      // first; if the page cannot open, control goes back to the game.
      ReleaseBacklogScreen();
      GiveBackGameLinks();
      if (!OpenKeywordDetail(keyword, 0)) ReturnToGame();
      return;
    }
  }
  const int L = s.topLine + s.hovered - BacklogFirstRow;
  // GetHoveredBacklogLine stores the entry and line in g_backlogVoiceLine before ReplayVoice runs,
  // as that call is given neither of them.
  if (L < s.lineCount && s.lineEntry && IsVoicedMessage(s.lineEntry[L]) &&
      GetHoveredBacklogLine(&g_backlogVoiceLine.entry, &g_backlogVoiceLine.line)) {
    ReplayVoice(0, 0);
    s.voiceReplayed = 1;
  }
}

void SelectNextBacklogVoiceRow() {
  BacklogScreen& s = S();
  if (!s.lineEntry) return;
  const int visible = std::min(s.lineCount, kBacklogRows);
  if (visible <= 0) return;
  const bool rowHovered = s.hovered >= BacklogFirstRow;
  // The search begins one row below the hovered one, so with row 3 hovered it starts at row 4;
  // without a hovered row it starts at the top.
  const int start = rowHovered ? s.hovered - (BacklogFirstRow - 1) : 0;
  // The hovered row's voice: its entry and the part of it the row's line falls in.
  int hoveredEntry = -1, hoveredSegment = -1;
  const int hoveredLine = s.topLine + s.hovered - BacklogFirstRow;
  if (rowHovered && hoveredLine < s.lineCount && s.lineEntry[hoveredLine] >= 0) {
    const BacklogEntry& e = g_backlog.entries[s.lineEntry[hoveredLine]];
    const int segment = LineSegment(e, s.lineNo[hoveredLine]);
    if (segment > 0 || (!e.isChoice && e.hasVoice)) {
      hoveredEntry = s.lineEntry[hoveredLine];
      hoveredSegment = segment;
    }
  }
  // Wraps round the visible rows once and comes to the hovered row last. It does not scroll.
  for (int k = 0; k < visible; ++k) {
    const int r = (start + k) % visible;
    const int L = s.topLine + r;
    if (L >= s.lineCount) continue;
    const int entry = s.lineEntry[L];
    if (!IsVoicedMessage(entry)) continue;
    const int segment = LineSegment(g_backlog.entries[entry], s.lineNo[L]);
    // Further lines of the same voice are passed over, so each press moves on to another voice. If
    // no other is visible, the hovered row stays.
    if (entry == hoveredEntry && segment == hoveredSegment) continue;
    if (s.hovered != r + BacklogFirstRow) {
      s.hovered = r + BacklogFirstRow;
      g_modalScreenDirty = 1;
    }
    return;
  }
}

void HandleBacklogScreenKeys(const InputButtons* keys, const InputButtons* pad) {
  if (IsTransitionActive()) return;
  BacklogScreen& s = S();
  const ScreenKeys f = MakeScreenKeys(keys, pad);
  const bool keyboard = g_mouseIsActiveDevice == 0;
  if (keyboard && f.Up()) {
    // The key borrows the arrow's click path: hovering the arrow picks the action and also shows
    // its lit look. The click is silent.
    s.hovered = BacklogUpArrow;
    HandleBacklogClick(0, 1, 0, 0);
    return;
  }
  if (keyboard && f.Down()) {
    s.hovered = BacklogDownArrow;
    HandleBacklogClick(0, 1, 0, 0);
    return;
  }
  if (f.Pressed(KeyBit::Home) && s.topLine > 0) {
    SetTopLine(0);
    return;
  }
  if (f.Pressed(KeyBit::End) && CanScrollBacklogDown()) {
    SetTopLine(s.lineCount - kBacklogRows);
    return;
  }
  if (f.Pressed(KeyBit::Tab) || f.Pressed(PadBit::Button5)) {
    SelectNextBacklogVoiceRow();
    return;
  }
  if (f.Decide() && s.hovered >= BacklogFirstRow) {
    HandleBacklogClick(0, 1, 0, 0);
    return;
  }
  if (f.Cancel()) {
    PlayUiSound(UiSound::Cancel);
    CloseBacklogScreen();
    return;
  }
  // Once no key above is handled, the look lent to an arrow is taken away again. Hovered rows are
  // kept, so a row chosen with Tab can still be replayed.
  if (keyboard && s.hovered >= BacklogUpArrow && s.hovered <= BacklogClose) {
    s.hovered = 0;
    g_modalScreenDirty = 1;
  }
}

void HandleBacklogScreenMouseMove(int x, int y, int wheel, int wheelLines) {
  BacklogScreen& s = S();
  if (!g_backlog.screenOpen) return;
  // Leaving the bar sideways pauses the scrolling without ending the drag, which goes on when the
  // pointer returns. ReleaseBacklogScrollBar ends it.
  if (s.dragging && s.scrollBar && x >= s.scrollBar->left && x < s.scrollBar->right) {
    s.scrollBar->topRow = s.topLine;
    const int p = GetScrollBarPosition(s.scrollBar, y, 1);
    if (p != s.topLine && p >= 0) SetTopLine(p);
    return;
  }
  const int hit = HitTestBacklogScreen(x, y);
  if (hit != s.hovered) {
    s.hovered = hit;
    g_modalScreenDirty = 1;
    // The hover sound is played for controls that would act; an arrow at its limit stays silent.
    if ((hit == BacklogUpArrow && s.topLine > 0) || (hit == BacklogDownArrow && CanScrollBacklogDown()) ||
        hit == BacklogClose)
      PlayUiSound(UiSound::Hover);
  }
  if (wheel > 0) {
    if (s.topLine > 0) SetTopLine(s.topLine - wheelLines);
  } else if (wheel < 0) {
    if (CanScrollBacklogDown())
      SetTopLine(s.topLine + wheelLines);
    else if (!s.dragging && !IsTransitionActive())
      CloseBacklogScreen();
  }
}

void ReleaseBacklogScrollBar() {
  if (!S().dragging) return;
  S().dragging = 0;
  g_modalScreenDirty = 1;
}

// Returns 1 only for a message text row; otherwise the outputs are left untouched. The line is the
// one within the entry, not the row on the screen.
int GetHoveredBacklogLine(int* entryOut, int* lineOut) {
  const BacklogScreen& s = S();
  const int L = s.topLine + s.hovered - BacklogFirstRow;
  if (!g_backlog.screenOpen || s.hovered < BacklogFirstRow || !s.lineEntry || L >= s.lineCount ||
      s.lineEntry[L] < 0)
    return 0;
  if (entryOut) *entryOut = s.lineEntry[L];
  if (lineOut) *lineOut = s.lineNo[L];
  return 1;
}

int GetBacklogScreenParts(const ZokFrameInfo** partsOut) {
  const BacklogScreen& s = S();
  const bool open = g_backlog.screenOpen && s.partCount > 0;
  if (partsOut) *partsOut = open ? s.parts : nullptr;
  return open ? s.partCount : 0;
}
