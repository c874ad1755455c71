// The ticker: one line of text rendered once, then blended piece by piece as it scrolls from right
// to left through its window, with faded ends.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/blend.h"
#include "display/glyph.h"
#include "resources/record_io.h"
#include "scene/overlays.h"
#include "shell/config.h"
#include "text/message.h"

// Keeps a single ticker whose text is drawn into a strip plane and a coverage buffer. StartTicker
// allocates both and marks the strip for rendering; the next DrawTicker renders it, and later
// draws copy pieces from it. AdvanceTicker moves the scroll offset, from which DrawTicker works
// out every position. CreateTicker has to come first, because the other functions do nothing
// useful without g_ticker. A save holds the start parameters but not the scroll, so a loaded
// ticker enters from the right again.
Ticker* g_ticker;

namespace {

constexpr int kMaxCell = 255;       // the instruction gives cell sizes as bytes
constexpr int kCoordLimit = 32768;  // positions and widths are 16-bit in the instruction

size_t CutText(const char* text, char (&out)[kTickerTextBytes]) {
  // out is cleared before text is read, so text must not point into out. Clearing it whole also
  // keeps remains of a longer earlier text out of the save.
  std::memset(out, 0, sizeof out);
  const size_t n = CutToCharacters(text, kTickerTextBytes - 1);
  if (n) std::memcpy(out, text, n);
  return n;
}

bool Meets(const RECT& a, const RECT* b) {
  // Strict comparisons: rectangles that merely share an edge do not meet, and a null b meets
  // nothing.
  return b && std::max(a.left, b->left) < std::min(a.right, b->right) &&
         std::max(a.top, b->top) < std::min(a.bottom, b->bottom);
}

void FreeCoverage(Ticker& t) {
  // The block to free is coverageAllocation; coverage is the aligned pointer into it. Nulling both
  // lets StartTicker and StopTicker call this repeatedly.
  std::free(t.coverageAllocation);
  t.coverageAllocation = nullptr;
  t.coverage = nullptr;
}

void Render(Ticker& t) {
  FillPlane(t.plane, 0);
  std::memset(t.coverage, 0, size_t(t.bufferWidth) * size_t(t.bufferHeight));
  const char* face = t.altFont ? g_altFontFace : GetConfiguredFaceName();
  DrawGlyphString(t.plane, t.colour, 2, 2, t.charWidth, t.charHeight, face, t.text, t.coverage, nullptr);
  t.needsRender = 0;
}

// One piece of the strip: screen columns [d, d + w) showing buffer columns from s.
void DrawPiece(Ticker& t, int d, int s, int w) {
  const RECT r{s, 0, s + w, t.bufferHeight};
  // Zone 0 is the left fade, 1 the right fade and -1 the unfaded middle. It is judged from d
  // alone, so a piece must not cross a fade boundary; DrawTicker cuts its pieces there.
  const int zone = d < t.x + kTickerFadeWidth ? 0 : d < t.x + t.windowWidth - kTickerFadeWidth ? -1 : 1;
  MaskRectBackup backup{};
  if (zone >= 0) ScaleMaskRectGradient(&r, &backup, 64, t.coverage, t.bufferWidth, zone, 255);
  BlendPlanes(1, 1, t.plane, POINT{d, t.y}, POINT{d, t.y}, POINT{s, 0}, SIZE{w, t.bufferHeight}, 0,
              t.coverage, MaskAlpha, size_t(t.bufferWidth) * size_t(t.bufferHeight));
  // The gradient was written into the shared coverage buffer. Without the restore, these strip
  // columns would stay faded when they are drawn elsewhere in the window.
  if (zone >= 0) RestoreMaskRect(&backup);
}

}  // namespace

int CreateTicker(int plane) {
  // An existing ticker counts as success and keeps the plane it was created with, whatever plane
  // is passed.
  if (g_ticker) return 1;
  g_ticker = static_cast<Ticker*>(std::calloc(1, sizeof(Ticker)));
  if (!g_ticker) return 0;
  g_ticker->plane = plane;
  g_ticker->windowWidth = 1024;
  return 1;
}

void DestroyTicker() {
  if (!g_ticker) return;
  StopTicker();
  std::free(g_ticker);
  g_ticker = nullptr;
}

int TickerExists() { return g_ticker ? 1 : 0; }

int StartTicker(const char* text, int x, int y, int charWidth, int charHeight, int colour, int altFont,
                int speed, int oneShot, int width) {
  if (!g_ticker) return 0;
  Ticker& t = *g_ticker;
  FreeCoverage(t);
  // From here until the end the ticker is inactive, so each failing return leaves nothing for
  // DrawTicker to draw.
  t.active = 0;
  const size_t length = CutText(text, t.text);
  t.x = x, t.y = y;
  t.charWidth = charWidth, t.charHeight = charHeight, t.colour = colour, t.altFont = altFont ? 1 : 0;
  if (charWidth <= 0 || charHeight <= 0 || charWidth > kMaxCell || charHeight > kMaxCell) return 0;
  // charWidth counts per byte of text, and the 4 extra pixels leave a margin of 2 on both sides of
  // the text drawn at (2, 2). Ten bytes at width 12 give 124.
  t.bufferWidth = charWidth * int(length) + 4;
  t.bufferHeight = charHeight + 4;
  if (!CreatePlane(t.plane, t.bufferWidth, t.bufferHeight)) return 0;
  t.coverage = AllocAlignedBuffer(size_t(t.bufferWidth) * size_t(t.bufferHeight), &t.coverageAllocation);
  if (!t.coverage) return 0;
  t.speed = speed;
  t.needsRender = 1, t.entering = 1, t.active = 1, t.scroll = 0;
  // The width is kept as given for the save, while the window uses the value raised to the
  // minimum; a load goes through the same step again.
  t.width = width;
  t.oneShot = oneShot ? 1 : 0;
  t.windowWidth = std::max(width, kTickerMinWindow);
  return 1;
}

void StopTicker() {
  if (!g_ticker) return;
  FreePlane(g_ticker->plane);
  FreeCoverage(*g_ticker);
  g_ticker->active = 0;
}

void AdvanceTicker(int ticks) {
  if (!g_ticker || !g_ticker->active) return;
  Ticker& t = *g_ticker;
  // At most 8 ticks count per call, so a long stall cannot make the text leap: at speed 3 it moves
  // 24 pixels at most.
  t.scroll += t.speed * std::clamp(ticks, 0, 8);
  // An endless ticker past its entry shows the same strip every bufferWidth pixels: the offset
  // stays small, so it never overflows in a long session.
  if (!t.oneShot && t.bufferWidth > 0 && t.scroll >= t.windowWidth + 2 * t.bufferWidth) {
    // The threshold leaves scroll at or above windowWidth + bufferWidth, so the entry is not
    // replayed. With a window of 800 and a strip of 300, 1400 becomes 1100, and both show the
    // strip from column 0.
    t.scroll -= t.bufferWidth;
    t.entering = 0;
  }
}

int DrawTicker(const RECT* window, const RECT* choiceBox, const RECT* faceBox) {
  if (!g_ticker || !g_ticker->coverage || !g_ticker->active) return 0;
  Ticker& t = *g_ticker;
  if (t.needsRender) Render(t);
  int v = t.windowWidth;
  if (t.entering) {
    if (t.scroll < t.windowWidth)
      v = std::max(t.scroll, 0);
    else
      t.entering = 0;
  }
  // This must precede the computation of s, whose modulo would wrap to 0 and show the finished
  // strip again.
  if (t.oneShot && t.scroll >= t.windowWidth + t.bufferWidth) {
    StopTicker();
    return 0;
  }
  // v is the part of the window already reached. With x 100 and a window of 800, scroll 300 starts
  // drawing at 600 from strip column 0; scroll 1000 with a strip of 300 starts at 100 from column
  // 200.
  int d = t.x + t.windowWidth - v;
  int s = v < t.windowWidth ? 0 : (t.scroll - v) % t.bufferWidth;
  const int end = t.x + t.windowWidth;
  while (d < end) {
    const int boundary = d < t.x + kTickerFadeWidth   ? t.x + kTickerFadeWidth
                         : d < end - kTickerFadeWidth ? end - kTickerFadeWidth
                                                      : end;
    // A piece ends at the nearest of the window's end, the strip's end and the next fade boundary.
    const int w = std::min({end - d, t.bufferWidth - s, boundary - d});
    if (w <= 0) break;
    DrawPiece(t, d, s, w);
    d += w;
    s += w;
    if (s >= t.bufferWidth) {
      s = 0;
      if (t.oneShot) break;
    }
  }
  const RECT r{t.x, t.y, t.x + t.windowWidth, t.y + t.bufferHeight};
  // The result is a bit set: 1 for window, 2 for choiceBox, 4 for faceBox.
  return (Meets(r, window) ? 1 : 0) | (Meets(r, choiceBox) ? 2 : 0) | (Meets(r, faceBox) ? 4 : 0);
}

void RerenderTickerText() {
  if (g_ticker && g_ticker->active) g_ticker->needsRender = 1;
}

// ---- Slot-file form: x, y, active, speed, oneShot, text[256], charWidth, charHeight, colour, altFont,
// width.

static_assert(kTickerStateFileSize == 5 * 4 + kTickerTextBytes + 5 * 4);

namespace {

struct SavedTicker {
  int32_t x, y, active, speed, oneShot;
  char text[kTickerTextBytes];
  int32_t charWidth, charHeight, colour, altFont, width;
};

SavedTicker ReadSavedTicker(const uint8_t* in) {
  RecordReader r{in};
  SavedTicker s{};
  s.x = r.I32(), s.y = r.I32(), s.active = r.I32(), s.speed = r.I32(), s.oneShot = r.I32();
  r.Bytes(s.text, sizeof s.text);
  s.charWidth = r.I32(), s.charHeight = r.I32(), s.colour = r.I32(), s.altFont = r.I32(), s.width = r.I32();
  return s;
}

bool InCoordRange(int32_t v) { return v >= -kCoordLimit && v < kCoordLimit; }

}  // namespace

void SaveTickerState(uint8_t* out) {
  RecordWriter w{out};
  if (!g_ticker) {
    // Zeros read back as an inactive ticker, which CheckTickerState accepts and LoadTickerState
    // leaves stopped.
    w.Zeros(kTickerStateFileSize);
    return;
  }
  const Ticker& t = *g_ticker;
  for (int32_t v : {t.x, t.y, t.active, t.speed, t.oneShot}) w.I32(v);
  w.Bytes(t.text, sizeof t.text);
  for (int32_t v : {t.charWidth, t.charHeight, t.colour, t.altFont, t.width}) w.I32(v);
}

int CheckTickerState(const uint8_t* in, size_t size) {
  if (!in || size < kTickerStateFileSize) return 0;
  const SavedTicker s = ReadSavedTicker(in);
  if (s.active != 0 && s.active != 1) return 0;
  if (!s.active) return 1;  // nothing of it is used
  if (!std::memchr(s.text, 0, sizeof s.text)) return 0;
  if (s.charWidth < 1 || s.charWidth > kMaxCell || s.charHeight < 1 || s.charHeight > kMaxCell) return 0;
  // Any colour the instruction's byte gives (the drawer takes those past 15 as 0): a ticker the game
  // runs must not make its saves unloadable.
  if (s.speed < 0 || s.speed > 255 || (s.oneShot != 0 && s.oneShot != 1) || s.colour < 0 || s.colour > 255)
    return 0;
  return InCoordRange(s.x) && InCoordRange(s.y) && InCoordRange(s.width) ? 1 : 0;
}

void LoadTickerState(const uint8_t* in) {
  StopTicker();
  const SavedTicker s = ReadSavedTicker(in);
  if (!s.active || !g_ticker) return;
  // StartTicker can fail after creating its plane, when the coverage allocation fails; StopTicker
  // then frees that plane.
  if (!StartTicker(s.text, s.x, s.y, s.charWidth, s.charHeight, s.colour, s.altFont, s.speed, s.oneShot,
                   s.width))
    StopTicker();
}
