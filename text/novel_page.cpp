#include "text/novel_page.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "devices/sound/sound_channels.h"
#include "display/blend.h"
#include "display/glyph.h"
#include "platform/clock.h"
#include "resources/record_io.h"
#include "script/script.h"
#include "script/timers.h"
#include "shell/config.h"
#include "shell/game.h"
#include "text/backlog.h"
#include "text/layout.h"
#include "text/message.h"
#include "text/reveal.h"
#include "text/window.h"

NovelPage g_novelPage;
int32_t g_novelRevealTicks;

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr size_t kCoverageBytes = size_t(kScreenWidth) * kScreenHeight;
constexpr int kLineStepCharacters = 56;
constexpr RECT kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT Clip(RECT r, const RECT& to) {
  r = RECT{std::max(r.left, to.left), std::max(r.top, to.top), std::min(r.right, to.right),
           std::min(r.bottom, to.bottom)};
  if (IsEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

RECT Grow(RECT r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// What the page draws of one message: the current message or a backlog entry.
struct TextSource {
  const char* text;
  int length;
  const uint8_t* colour;  // per byte; above 15: the text colour
  const uint16_t* link;
  const uint8_t* effect;  // null for entries
  const RubyTable* ruby;
  const int32_t* align;  // 3
  int percent;
  int textColour;
  int altFont;
};

// The message cut into page lines: at line-break pairs and at the line's byte capacity, a
// double-byte character that would cross the capacity starting the next line.
struct PageLines {
  int cellWidth, cellHeight, capacity, pitch;
  int count;
  bool endsWithBreak;
  int taken;  // page lines the whole message takes (at most 3): one more after a final break
  int start[kMessageBytes + 1];
  int length[kMessageBytes + 1];
  int lineOf[kMessageBytes];  // for a pair: the line it ends
};

bool PairAt(const TextSource& s, int i) {
  return i + 1 < s.length && s.text[i] == '\\' && s.text[i + 1] == 'n';
}

int CharLen(const TextSource& s, int i) {
  return CharacterLength(reinterpret_cast<const unsigned char*>(s.text + i), size_t(s.length - i));
}

void SplitPageLines(const TextSource& s, PageLines* out) {
  PageLines& p = *out;
  p.cellWidth = ScaleByPercent(s.percent, 12);
  p.cellHeight = ScaleByPercent(s.percent, 24);
  p.capacity = std::max(GetBytesPerLine(s.percent), 1);
  p.pitch = p.cellHeight + 11;
  p.count = 0;
  p.endsWithBreak = false;
  int pos = 0, start = 0;
  auto close = [&](int end) {
    p.start[p.count] = start;
    p.length[p.count] = end - start;
    ++p.count;
  };
  while (pos < s.length) {
    if (PairAt(s, pos)) {
      p.lineOf[pos] = p.lineOf[pos + 1] = p.count;
      close(pos);
      pos += 2;
      start = pos;
      p.endsWithBreak = true;
      continue;
    }
    const int n = CharLen(s, pos);
    if (pos > start && pos - start + n > p.capacity) {
      close(pos);
      start = pos;
      continue;
    }
    for (int b = pos; b < pos + n; ++b) p.lineOf[b] = p.count;
    pos += n;
    p.endsWithBreak = false;
  }
  if (start < s.length) close(s.length);
  // As the drawing counts them: the line after a final break is taken, an empty text takes one.
  p.taken = std::min(p.endsWithBreak ? p.count + 1 : std::max(p.count, 1), kNovelMessageLines);
}

int LineX(const TextSource& s, const PageLines& p, int line) {
  const int align = s.align[std::min(line, 2)];
  const int w = p.cellWidth, len = p.length[line];
  const int x = align == 1   ? kNovelTextX + p.capacity * w / 2 - len * w / 2
                : align == 2 ? kNovelTextX + (p.capacity - len) * w
                             : kNovelTextX;
  return std::max(x, kNovelTextX);
}

const char* FaceFor(int altFont) { return altFont ? g_altFontFace : GetConfiguredFaceName(); }

uint32_t FirstByteColourBgr() {
  const int c = std::min<int>(g_messageState.byteColour[0], 15);
  const uint32_t rgb = g_textColours[c];
  return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// A rectangle of the glyph plane over the backdrop into the page, through the coverage.
void BlendPageRect(RECT r) {
  uint8_t* coverage = NovelPageCoverage();
  r = Clip(r, kWholeScreen);
  if (IsEmpty(r) || !coverage) return;
  const POINT at{r.left, r.top};
  BlendPlanes(kNovelPagePlane, kNovelBackdropPlane, kNovelGlyphPlane, at, at, at,
              SIZE{r.right - r.left, r.bottom - r.top}, 0, coverage, MaskAlpha, kCoverageBytes);
}

void CopyRect(PlaneId dst, PlaneId src, RECT r, uint32_t flags = 0) {
  r = Clip(r, kWholeScreen);
  if (IsEmpty(r)) return;
  BlitOne(dst, src, &r, &r, flags);
}

void ClearPageGlyphs() {
  if (CreatePlane(kNovelGlyphPlane, kScreenWidth, kScreenHeight)) {
    FillPlane(kNovelGlyphPlane, 0);
    if (platform::Surface* s = PlaneSurface(kNovelGlyphPlane)) platform::SetColourKey(s, 0);
  }
  if (uint8_t* coverage = NovelPageCoverage()) std::memset(coverage, 0, kCoverageBytes);
}

// The scene of plane 1, dimmed through "novel.msk" in mode 1.
void RebuildNovelBackdrop() {
  if (!CreatePlane(kNovelBackdropPlane, kScreenWidth, kScreenHeight)) return;
  CopyRect(kNovelBackdropPlane, 1, kWholeScreen);
  const WindowPictures& w = g_windowPictures;
  if (g_novelPage.mode == 1 && w.novelMask)
    BlendPlanes(kNovelBackdropPlane, kNovelBackdropPlane, kNovelDimPlane, POINT{0, 0}, POINT{0, 0},
                POINT{0, 0}, SIZE{w.novelMaskWidth, w.novelMaskHeight}, 0, w.novelMask, MaskAlpha,
                size_t(w.novelMaskWidth) * size_t(w.novelMaskHeight));
}

// "【name】" at (170, y) in the message cell; the drawn rectangle (empty when nothing was drawn).
RECT DrawPageName(const char* name, size_t nameBytes, int colour, int altFont, int y, const PageLines& p) {
  if (p.cellHeight <= 0) return RECT{0, 0, 0, 0};
  char line[kMessageBytes];
  const size_t n = strnlen(name, std::min(nameBytes, size_t(kMessageBytes - 5)));
  line[0] = '\x81', line[1] = '\x79';  // 【
  std::memcpy(line + 2, name, n);
  line[2 + n] = '\x81', line[3 + n] = '\x7a';  // 】
  line[4 + n] = 0;
  if (colour < 0 || colour > 15) colour = 0;
  const int h = DrawGlyphString(kNovelGlyphPlane, colour, kNovelTextX, y, p.cellWidth, p.cellHeight,
                                FaceFor(altFont), line, NovelPageCoverage(), nullptr);
  if (h <= 0) return RECT{0, 0, 0, 0};
  const RECT r{kNovelTextX, y, kNovelTextX + int(4 + n) * p.cellWidth, y + h};
  return g_gameConfig[ConfigIndex::TextOutline] ? Grow(r, 1) : r;
}

struct DrawMode {
  bool live;      // the reveal: each piece is blended at once and queued for its fade-in
  int immediate;  // fade-ins are cut (all at once, a forced redraw or skipping)
};

// Draws the bytes from..to-1 of a message whose first line lies at pageY, with linesBefore page
// lines above it (lines from the 15th on, and past the message's 3rd, are not drawn).
void DrawPageBytes(const TextSource& s, const PageLines& p, int from, int to, int pageY, int linesBefore,
                   DrawMode mode, int32_t* drawnLine, int32_t* drawnColumn) {
  uint8_t* coverage = NovelPageCoverage();
  const bool smooth = g_fontAntialias != 0;
  const bool outline = g_gameConfig[ConfigIndex::TextOutline] != 0;
  const int w = p.cellWidth, h = p.cellHeight;
  to = std::min(to, s.length);
  int pos = std::max(from, 0);
  while (pos < to) {
    const int line = p.lineOf[pos];
    if (PairAt(s, pos)) {
      *drawnLine = line + 1;
      *drawnColumn = 0;
      pos += 2;
      continue;
    }
    const int lineEnd = p.start[line] + p.length[line];
    int end = pos;
    while (end < std::min(to, lineEnd)) {
      const int n = CharLen(s, end);
      if (end + n > std::min(to, lineEnd)) break;  // half a character: it waits for its second byte
      end += n;
    }
    if (end == pos) break;
    if (line < kNovelMessageLines && linesBefore + line < kNovelPageLines && h > 0) {
      const int lineX = LineX(s, p, line);
      const int x = lineX + (pos - p.start[line]) * w;
      const int y = pageY + line * p.pitch;
      g_novelPage.lineX = lineX;
      const uint32_t rubyCount = s.ruby ? std::min<uint32_t>(s.ruby->count, kRubyEntries) : 0;
      for (uint32_t r = 0; r < rubyCount; ++r) {
        const RubyEntry& e = s.ruby->entries[r];
        const int last = e.basePos + e.baseBytes - 1;
        if (e.baseBytes <= 0 || e.basePos < 0 || last < pos || last >= end || e.basePos >= s.length) continue;
        const int baseLine = p.lineOf[e.basePos];
        const int baseX = LineX(s, p, baseLine) + (e.basePos - p.start[baseLine]) * w;
        char ruby[kRubyTextBytes];
        std::memcpy(ruby, e.ruby, sizeof ruby);
        ruby[kRubyTextBytes - 1] = 0;
        RECT rr{};
        DrawRubyText(e.baseBytes * w, &rr, kNovelGlyphPlane, s.textColour, baseX,
                     pageY + baseLine * p.pitch - 8, e.rubyChars, 1.0, ruby, coverage, kScreenWidth);
        if (mode.live && smooth && !g_messageFullRedraw) BlendPageRect(rr);
      }
      char piece[kMessageBytes];
      std::memcpy(piece, s.text + pos, size_t(end - pos));
      piece[end - pos] = 0;
      const int tallest = DrawTextRuns(piece, s.link + pos, kNovelGlyphPlane, x, y, s.textColour, w, h,
                                       coverage, s.colour + pos, 0, s.altFont);
      if (mode.live) {
        RECT r{x, y, x + (end - pos) * w, y + std::max(h, tallest)};
        if (outline) r = Grow(r, 1);
        if (smooth && !g_messageFullRedraw) BlendPageRect(r);
        AddTextFadeRect(GetTextSpeed(), &r, mode.immediate, AreEffectsFast(), 0, s.effect ? s.effect[pos] : 0,
                        w, x, FirstByteColourBgr(), 1);
      }
    }
    *drawnLine = line;
    *drawnColumn = end - p.start[line];
    pos = end;
    if (pos == lineEnd && pos < s.length && !PairAt(s, pos)) {
      *drawnLine = line + 1;
      *drawnColumn = 0;
    }
  }
}

TextSource CurrentSource() {
  const MessageState& m = g_messageState;
  return TextSource{m.text,       int(strnlen(m.text, kMessageBytes - 1)),
                    m.byteColour, m.byteLink,
                    m.byteEffect, &m.ruby,
                    m.lineAlign,  m.fontPercent,
                    m.textColour, int(m.altFont)};
}

// A backlog entry's text with per-byte arrays as long as the text (its own hold 177 bytes).
struct EntrySource {
  char text[kMessageBytes];
  uint8_t colour[kMessageBytes];
  TextSource source;
};

void LoadEntrySource(const BacklogEntry& e, EntrySource* out) {
  const int len = int(strnlen(e.text, kBacklogTextBytes - 1));
  std::memset(out->text, 0, sizeof out->text);
  std::memcpy(out->text, e.text, size_t(len));
  std::memset(out->colour, 0xFF, sizeof out->colour);
  std::memcpy(out->colour, e.byteColour, sizeof e.byteColour);
  out->source = TextSource{out->text, len,         out->colour,   e.byteLink,   nullptr,
                           &e.ruby,   e.lineAlign, e.fontPercent, e.textColour, e.altFont};
}

// The continuation whose lines the page counts at their own height (the page's message counter
// when it ran, -1 none), and for each page line the pixels beyond 35 it takes (0 but for such a
// continuation's). Neither the backlog nor a slot holds a continuation, so only the live page does.
int32_t g_continuationCounter = -1;
int16_t g_lineExtra[kNovelPageLines];

void SetLineExtra(int from, int count, int extra) {
  for (int i = std::max(from, 0); i < std::min(from + count, kNovelPageLines); ++i)
    g_lineExtra[i] = int16_t(extra);
}

// The name of a message is counted once, however many frames start with nothing of it shown.
struct NameCount {
  bool valid;
  int32_t counter;
  uint32_t sum;
} g_nameCounted;

uint32_t MessageChecksum() {
  const MessageState& m = g_messageState;
  uint32_t h = 2166136261u;
  auto add = [&h](const char* s, size_t size) {
    for (size_t i = 0; i < size && s[i]; ++i) h = (h ^ uint8_t(s[i])) * 16777619u;
    h = (h ^ 0xFF) * 16777619u;
  };
  add(m.speakerName, sizeof m.speakerName);
  add(m.text, sizeof m.text);
  return h;
}

// One reveal cadence: a step of up to k characters when enough ticks have gathered.
int CadenceStep(int n, int k, int ticks, bool waitClause, uint32_t elapsedMs) {
  const MessageState& m = g_messageState;
  const bool waitNext = waitClause && n < kMessageBytes && m.byteWait[n] != 0;
  if (g_novelRevealTicks >= k || ticks >= k || n == 0 || waitNext) {
    n += RevealCharacters(n, std::min(ticks, k), elapsedMs);
    g_novelRevealTicks = 0;
  }
  return n;
}

int RevealStep(int n, int len, int ticks, uint32_t elapsedMs) {
  MessageState& m = g_messageState;
  const int speed = GetTextSpeed();
  if (m.showAllRequest || IsSkipping()) {
    m.showAllRequest = 0;
    return len;
  }
  if (m.timedReveal) {
    g_novelRevealTicks = 0;
    return std::max(n, ComputeTimedReveal(m.text, m.timedRevealMs, m.timedRevealStart, elapsedMs));
  }
  if (m.lineSteps) {
    g_novelRevealTicks = 0;
    return n + RevealCharacters(n, kLineStepCharacters, elapsedMs);
  }
  if (m.allAtOnce) {
    g_novelRevealTicks = 0;
    return len;
  }
  if (n < kMessageBytes && m.byteWait[n] == 999) return CadenceStep(n, 6, ticks, false, elapsedMs);
  if (speed <= 2) return CadenceStep(n, speed <= 0 ? 7 : speed == 1 ? 5 : 3, ticks, true, elapsedMs);
  g_novelRevealTicks = 0;
  return n + RevealCharacters(n, speed == 3 ? ticks : len, elapsedMs);
}

int32_t ReadI32(const uint8_t* p) { return LoadLeI32(p); }

void WriteI32(uint8_t* p, int32_t v) { StoreLe32(p, uint32_t(v)); }

}  // namespace

int IsNovelMode() { return g_novelPage.on ? 1 : 0; }
int IsNovelPageComplete() { return g_novelPage.complete ? 1 : 0; }
int IsNovelPageSwitchFading() { return g_novelPage.switching && g_messageWindowFade.fading ? 1 : 0; }

bool IsNewestEntryPutBack() {
  const MessageState& m = g_messageState;
  const NovelPage& page = g_novelPage;
  if (m.mode != kContinuationMode || m.codesOnly || page.complete || page.messages <= 0) return false;
  const BacklogEntry* e = NewestBacklogEntry();
  if (!e || e->isChoice || e->endsPage) return false;
  // The message put back is the entry's own (its text begins with the entry's, which may be cut):
  // a continuation of its own text after an append that changed the size is not one.
  if (std::strncmp(m.text, e->text, strnlen(e->text, sizeof e->text)) != 0) return false;
  const int entryEnd = e->pageLinesBefore + (e->hasName ? 1 : 0) +
                       CountNovelPageLines(e->text, sizeof e->text, e->fontPercent);
  return page.linesUsed < entryEnd;
}

void CompleteNovelPage(int lines) {
  // A message contributes at most three lines to the page.
  const int n = std::clamp(lines, 0, kNovelMessageLines);
  const MessageState& m = g_messageState;
  const bool continuation =
      m.mode == kContinuationMode && !m.codesOnly && g_continuationCounter == g_novelPage.counter;
  SetLineExtra(g_novelPage.linesUsed, n,
               continuation ? ScaleByPercent(m.fontPercent, 24) + 11 - kNovelNameLineHeight : 0);
  g_novelPage.linesUsed += n;
  g_novelPage.complete = 1;
}

void MarkNovelContinuation() { g_continuationCounter = g_novelPage.counter; }

int NovelExtraLinePixels(int from, int to) {
  int sum = 0;
  for (int i = std::max(from, 0); i < std::min(to, kNovelPageLines); ++i) sum += g_lineExtra[i];
  return sum;
}

void ForgetNovelContinuations() {
  g_continuationCounter = -1;
  std::memset(g_lineExtra, 0, sizeof g_lineExtra);
  // A load may take the counter back over messages shown since: a name counted then is not this
  // page's. The loaded page's lines already hold the name of the message it shows.
  const MessageState& m = g_messageState;
  g_nameCounted = {m.hasName != 0, g_novelPage.counter, MessageChecksum()};
}

int CountNovelPageLines(const char* text, size_t size, int percent) {
  static PageLines lines;  // main thread only
  if (!text) return 0;
  TextSource s{};
  s.text = text;
  s.length = int(strnlen(text, std::min(size, size_t(kMessageBytes - 1))));
  s.percent = percent;
  SplitPageLines(s, &lines);
  return lines.taken;
}

uint8_t* NovelPageCoverage() {
  const MaskBuffer& b = g_gameStartPictures.novelTextCoverage;
  return b.data && b.width == kScreenWidth && b.height == kScreenHeight ? b.data : nullptr;
}

void UpdateNovelText(int ticks, int redrawAll, uint32_t elapsedMs) {
  MessageState& m = g_messageState;
  NovelPage& page = g_novelPage;
  MessageWindowFade& fade = g_messageWindowFade;
  if (fade.fading) {
    if (page.switching)
      StepMessageWindowFade(ticks);
    else
      StepNovelDimFade(ticks);
    if (!fade.fading) page.switching = 0;
    return;
  }
  const bool wasFullyShown = m.fullyShown != 0;
  g_novelRevealTicks += ticks;
  if (!m.waitClick && !redrawAll) return;
  if (m.hiddenByUser) return;

  const bool fresh = m.bytesShown == 0;
  // A codes-only line step queued the page's fade-out: the queue stays.
  if (fresh && !m.keepFades) {
    g_novelRevealTicks = 0;
    g_textFadeQueue.count = 0;
    g_finishTextFades = 0;
  }
  if ((fresh || g_messageFullRedraw) && m.backdropDirty) {
    RebuildNovelBackdrop();
    m.backdropDirty = 0;
    if (page.messages) g_messageFullRedraw = 1;
  }
  if (fresh) {
    m.drawnLine = m.drawnColumn = 0;
    if (page.linesUsed == 0) {
      ClearPageGlyphs();
      CopyRect(kNovelPagePlane, kNovelBackdropPlane, kWholeScreen);
    }
  }

  const TextSource src = CurrentSource();
  PageLines* lines = new (std::nothrow) PageLines;
  if (!lines) return;
  SplitPageLines(src, lines);
  int y = GetNovelTextTop();

  if (m.hasName && fresh) {
    const NameCount key{true, page.counter, MessageChecksum()};
    if (!g_nameCounted.valid || g_nameCounted.counter != key.counter || g_nameCounted.sum != key.sum) {
      const RECT r =
          DrawPageName(m.speakerName, sizeof m.speakerName, m.nameColour, int(m.altFont), y, *lines);
      if (g_fontAntialias && !IsEmpty(r)) BlendPageRect(r);
      SetLineExtra(page.linesUsed, 1, 0);
      page.linesUsed += 1;
      g_nameCounted = key;
      y = GetNovelTextTop();
    }
  }

  if (!m.fullyShown) {
    int n = std::clamp(int(m.bytesShown), 0, src.length);
    const int before = n;
    n = std::min(RevealStep(n, src.length, ticks, elapsedMs), src.length);
    m.bytesShown = n;
    if (n == src.length) {
      g_bytePause = {};
      m.fullyShown = 1;
      g_clickWaitCell = 0;
      g_autoMode.waitStarted = 1;
      g_autoMode.waitStartMs = platform::NowMs();
      // A codes-only message leaves no backlog entry, so it is not one of the page's messages.
      if (m.mode != kContinuationMode && !page.complete && !m.codesOnly) page.messages += 1;
    }
    DrawPageBytes(src, *lines, before, n, y, page.linesUsed,
                  DrawMode{true, int(m.allAtOnce || redrawAll || IsSkipping())}, &m.drawnLine,
                  &m.drawnColumn);
  }

  const int lineCount = m.drawnLine + (lines->endsWithBreak ? 0 : 1);
  const RECT linesArea{kNovelTextX, y - 9, kNovelTextX + lines->capacity * lines->cellWidth,
                       std::min(y + lineCount * lines->pitch, kScreenHeight)};
  if (m.fullyShown) {
    if (m.lineSteps && !(m.keepText && m.waiting) && !AreTextFadesPending() && !IsVoicePlaying()) {
      // A full queue leaves the lines on the page; a cut fade takes them away at once.
      if (QueueLinesFadeOut(GetTextSpeed(), &linesArea, IsSkipping(), AreEffectsFast())) m.pageOutRunning = 1;
      m.lineSteps = 0;
      if (!m.keepText) m.waiting = 0;
    }
    const bool fades = AreTextFadesPending() != 0;
    if (!fades && !g_autoMode.waitStarted && m.keepText && !m.codesOnly) {
      g_autoMode.waitStarted = 1;
      g_autoMode.waitStartMs = platform::NowMs();
      g_textFadeQueue.count = 0;
    } else if (!fades && !m.keepText && ((m.waiting && wasFullyShown) || m.codesOnly) && !IsVoicePlaying()) {
      if (!page.complete) CompleteNovelPage(m.codesOnly ? m.drawnLine : m.drawnLine + 1);
      m.waiting = 0;
      m.fullyShown = 0;
      page.complete = 1;
      g_finishTextFades = 0;
      g_textFadeQueue.count = 0;
    }
  }

  if (g_messageFullRedraw) {
    if (g_fontAntialias)
      BlendPageRect(kWholeScreen);
    else
      CopyRect(kNovelPagePlane, kNovelBackdropPlane, kWholeScreen);
  }
  // Without smoothed glyphs the glyph plane goes over the page by its black key.
  if (!g_fontAntialias) CopyRect(kNovelPagePlane, kNovelGlyphPlane, kWholeScreen, kBlitColourKey);
  g_messageFullRedraw = 0;
  if (DrawTextFades(kNovelPagePlane, kNovelBackdropPlane, kNovelGlyphPlane, NovelPageCoverage())) {
    m.pageOutRunning = 0;
    m.showAllRequest = 0;
    m.waitClick = 0;
    const RECT area =
        Clip(m.keepFades ? RECT{kNovelTextX, kNovelFirstLineY, kScreenWidth, kScreenHeight} : linesArea,
             kWholeScreen);
    if (!IsEmpty(area)) {
      CopyRect(kNovelPagePlane, kNovelBackdropPlane, area);
      if (uint8_t* coverage = NovelPageCoverage())
        for (int row = area.top; row < area.bottom; ++row)
          std::memset(coverage + size_t(row) * kScreenWidth + area.left, 0, size_t(area.right - area.left));
      ClearPlaneRect(kNovelGlyphPlane, &area);
    }
  }
  delete lines;

  CopyRect(1, kNovelPagePlane, kWholeScreen);
  UpdateWindowButtons();
  AdvanceTextFades(ticks, elapsedMs);
  AdvanceWindowButtonFades(ticks);
}

void RedrawNovelPage() {
  MessageState& m = g_messageState;
  NovelPage& page = g_novelPage;
  ClearPageGlyphs();
  g_linkRegions.clear();
  PageLines* lines = new (std::nothrow) PageLines;
  EntrySource* entry = new (std::nothrow) EntrySource;
  if (!lines || !entry) {
    delete lines;
    delete entry;
    return;
  }
  // The current message is the newest entry unless it made none (a continuation or codes only);
  // it is one of the page's messages once fully shown or counted.
  const bool ownEntry = m.mode != kContinuationMode && !m.codesOnly;
  const bool counted = m.fullyShown || page.complete;
  // A put-back held as a continuation (a save of an earlier build) is drawn as the current message
  // in its entry's place, as one not yet counted.
  const bool putBack = IsNewestEntryPutBack();
  const int skip = NovelEntriesToSkip() + (putBack ? 1 : 0);
  const int recorded = int(std::min<uint32_t>(g_backlog.count, kBacklogEntries));
  const int messages = std::clamp(int(page.messages) - (putBack ? 1 : 0), 0, std::max(recorded - skip, 0));
  const int newest = int((g_backlog.nextIndex % kBacklogEntries + kBacklogEntries - 1) % kBacklogEntries);
  int y = kNovelFirstLineY, linesSoFar = 0;
  int32_t unusedLine = 0, unusedColumn = 0;
  for (int k = messages - 1; k >= 0; --k) {
    const BacklogEntry& e = g_backlog.entries[(newest - skip - k + 2 * kBacklogEntries) % kBacklogEntries];
    if (e.isChoice) continue;
    if (e.pageLinesBefore > linesSoFar) {
      y += kNovelNameLineHeight * (e.pageLinesBefore - linesSoFar) +
           NovelExtraLinePixels(linesSoFar, e.pageLinesBefore);
      linesSoFar = e.pageLinesBefore;
    }
    // Lines that faded out by line steps stay off the page, unless their fade-out is still to come.
    const bool pendingFadeOut = k == 0 && skip == 0 && ownEntry && m.fullyShown && m.lineSteps;
    const bool shown = !e.endsPage || pendingFadeOut;
    LoadEntrySource(e, entry);
    SplitPageLines(entry->source, lines);
    if (e.hasName) {
      if (shown) DrawPageName(e.speakerName, sizeof e.speakerName, e.nameColour, e.altFont, y, *lines);
      y += kNovelNameLineHeight;
      ++linesSoFar;
    }
    if (shown)
      DrawPageBytes(entry->source, *lines, 0, entry->source.length, y, linesSoFar, DrawMode{false, 0},
                    &unusedLine, &unusedColumn);
    // The lines the page laid the entry out in (its backlog line count cuts at 56 bytes whatever
    // the font size).
    y += lines->taken * lines->pitch;
    linesSoFar += lines->taken;
  }

  const bool codesOnlyContinuation = m.codesOnly && m.mode == kContinuationMode;
  const bool drawnAsEntry = ownEntry && counted;
  const bool countedContinuation = m.mode == kContinuationMode && page.complete;
  if (m.waitClick && !codesOnlyContinuation && !drawnAsEntry && !countedContinuation) {
    const TextSource src = CurrentSource();
    SplitPageLines(src, lines);
    // The page lines not accounted for by the entries lie above the current message (its name).
    const int top = y + kNovelNameLineHeight * std::max(int(page.linesUsed) - linesSoFar, 0) +
                    NovelExtraLinePixels(linesSoFar, page.linesUsed);
    if (m.hasName && page.linesUsed > linesSoFar)
      DrawPageName(m.speakerName, sizeof m.speakerName, m.nameColour, int(m.altFont),
                   top - kNovelNameLineHeight, *lines);
    m.drawnLine = m.drawnColumn = 0;
    DrawPageBytes(src, *lines, 0, std::clamp(int(m.bytesShown), 0, src.length), top, page.linesUsed,
                  DrawMode{false, 0}, &m.drawnLine, &m.drawnColumn);
  }
  delete lines;
  delete entry;
}

void WriteNovelPage(const NovelPage& page, uint8_t* out) {
  const int32_t fields[8] = {page.mode,      page.on,       page.switching, page.lineX,
                             page.linesUsed, page.messages, page.complete,  page.counter};
  for (int i = 0; i < 8; ++i) WriteI32(out + 4 * i, fields[i]);
}

int ReadNovelPage(const uint8_t* in, size_t size, NovelPage* page) {
  if (!in || !page || size < kNovelPageFileSize) return 0;
  NovelPage p{};
  p.mode = ReadI32(in), p.on = ReadI32(in + 4), p.switching = ReadI32(in + 8), p.lineX = ReadI32(in + 12);
  p.linesUsed = ReadI32(in + 16), p.messages = ReadI32(in + 20), p.complete = ReadI32(in + 24);
  p.counter = ReadI32(in + 28);
  auto flag = [](int32_t v) { return v == 0 || v == 1; };
  // The mode is the instruction's signed byte (only 1 means something); the lines used are bounded
  // as the game can count them, so that the page's sums cannot overflow (the message count is
  // clamped where it is used).
  if (!flag(p.on) || !flag(p.switching) || !flag(p.complete) || p.mode < INT8_MIN || p.mode > INT8_MAX ||
      p.linesUsed < 0 || p.linesUsed > kMessageBytes || p.messages < 0 || p.counter < 0)
    return 0;
  *page = p;
  return 1;
}
