// The scene-title and clock captions: a text typed out behind a pulsing block cursor, held, then
// faded away. The text is rendered once; the reveal widens the blended rectangle.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/blend.h"
#include "display/glyph.h"
#include "platform/gdi.h"
#include "scene/overlays.h"
#include "text/message.h"

// Types captions onto the screen, each drawn once into a plane of its own with a coverage mask
// beside it. SetupCaption stores the text and starts the clocks; UpdateCaption, called per frame,
// first draws the caption as the clocks stand and only then advances them. The reveal clock hands
// over to the fade clock, whose end makes the caption inactive. Lengths count bytes, but every cut
// falls between characters.
Caption g_captions[kCaptionCount];

namespace {

constexpr int kCellW = 15, kCellH = 30, kCaptionColour = 15, kPlaneHeight = 38;
constexpr PlaneId kClockPlane = 2010;

char g_clockText[64];

Caption* Get(int caption) { return caption >= 0 && caption < kCaptionCount ? &g_captions[caption] : nullptr; }

void StopClock(TweenTimer& t) { t.active = 0, t.elapsed = 0, t.duration = 0; }

void FreeAligned(AlignedBuffer& b) {
  std::free(b.allocation);
  b = AlignedBuffer{};
}

void MakeAlignedBuffer(AlignedBuffer& b, uint32_t size) {
  b = AlignedBuffer{};
  if (size == 0) return;
  void* block = std::malloc(size_t(size) + 15);
  if (!block) return;
  b.allocation = block;
  // Rounds up to a multiple of 16, which the 15 spare bytes leave room for: 0x1009 becomes 0x1010.
  // Only allocation may be passed to free.
  b.data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t(15));
  b.size = size;
  std::memset(b.data, 0, size);
}

int TextBytes(const Caption& c) { return int(strnlen(c.text, sizeof c.text)); }

// Swaps the red and blue bytes: 0x112233 becomes 0x332211.
uint32_t BgrOf(uint32_t rgb) { return (rgb & 0xFF00) | (rgb >> 16 & 0xFF) | (rgb & 0xFF) << 16; }

void Render(Caption& c) {
  FillPlane(c.plane, 0);
  std::memset(c.coverage.data, 0, c.coverage.size);
  DrawGlyphString(c.plane, c.colour, 4, 4, kCellW, kCellH, GetConfiguredFaceName(), c.text, c.coverage.data,
                  nullptr);
  c.needsRender = 0;
}

}  // namespace

int CountTextChars(const char* text) {
  if (!text) return 0;
  const size_t length = std::strlen(text);
  int n = 0;
  for (size_t i = 0; i < length; ++n)
    i += CharacterLength(reinterpret_cast<const unsigned char*>(text + i), length - i);
  return n;
}

size_t CutToCharacters(const char* text, size_t limit) {
  if (!text) return 0;
  // Looks two bytes beyond the limit so that a character straddling it is measured whole and left
  // out: two 2-byte characters with limit 3 give 2.
  const size_t length = strnlen(text, limit + 2);
  size_t i = 0;
  while (i < length) {
    const size_t c = size_t(CharacterLength(reinterpret_cast<const unsigned char*>(text + i), length - i));
    if (i + c > limit) break;
    i += c;
  }
  return i;
}

int GetCharsByteLength(const char* text, int n) {
  if (!text) return 0;
  const size_t length = std::strlen(text);
  size_t i = 0;
  for (int k = 0; k < n && i < length; ++k)
    i += CharacterLength(reinterpret_cast<const unsigned char*>(text + i), length - i);
  return int(i);
}

void SetupCaption(int caption, int x, int y, int plane, const char* text) {
  Caption* c = Get(caption);
  if (!c) return;
  c->x = x, c->y = y;
  c->cellWidth = kCellW, c->cellHeight = kCellH, c->colour = kCaptionColour;
  c->plane = plane;
  // The caption keeps its own copy, cut on a character boundary.
  std::memset(c->text, 0, sizeof c->text);
  std::memcpy(c->text, text ? text : "", CutToCharacters(text, sizeof c->text - 1));
  c->autoFade = 1, c->needsRender = 1, c->active = 1, c->shownBytes = 0;
  const int length = TextBytes(*c);
  // One cell per byte plus a 4-pixel margin on both sides: 10 bytes make a plane 158 wide. The
  // mask has one byte per pixel of it.
  CreatePlane(plane, kCellW * length + 8, kPlaneHeight);
  // The old buffer goes first, since MakeAlignedBuffer overwrites the record without freeing.
  FreeAligned(c->coverage);
  MakeAlignedBuffer(c->coverage, uint32_t((kCellW * length + 8) * kPlaneHeight));
  if (length == 0) {
    c->autoFade = 0;
    return;
  }
  const int n = CountTextChars(c->text);
  // The reveal gets 100 per character, not per byte: 1200 for twelve characters.
  c->revealClock = TweenTimer{0, 1, 0, uint32_t(100 * n), 0, 1500, 0};
  c->blockClock = TweenTimer{-1, 1, 0, 500, 1, 0, 0};
}

void ClearCaption(int caption) {
  Caption* c = Get(caption);
  if (!c) return;
  c->active = 0;
  FreeAligned(c->coverage);
  StopClock(c->revealClock);
  StopClock(c->blockClock);
  StopClock(c->fadeClock);
}

void UpdateCaption(int caption, uint32_t elapsedMs) {
  Caption* c = Get(caption);
  if (!c || !c->active || c->text[0] == 0 || !c->coverage.data) return;
  int pw = 0, ph = 0;
  // The mask is read with the plane's width as its stride, so a plane larger than the mask is not
  // drawn.
  if (!GetPlaneSize(c->plane, &pw, &ph) || size_t(pw) * size_t(ph) > c->coverage.size) return;
  if (c->needsRender) Render(*c);
  const int length = TextBytes(*c);
  if (c->shownBytes > 0) {
    const int shown = std::min(c->shownBytes, length);
    const RECT r{0, 0, std::min(kCellW * shown + 5, pw), ph};
    MaskRectBackup backup{};
    const bool fading = c->fadeClock.active != 0;
    // The fade scales the shown part of the mask in place; RestoreMaskRect brings back full
    // coverage for the next frame. A progress of 0.25 gives 191.
    if (fading)
      ScaleMaskRect(&r, &backup, uint16_t((1.0 - GetTweenProgress(&c->fadeClock)) * 255), c->coverage.data,
                    pw);
    const POINT at{c->x - 4, c->y - 4};
    BlendPlanes(1, 1, c->plane, at, at, POINT{0, 0}, SIZE{r.right, r.bottom}, 0, c->coverage.data, MaskAlpha,
                c->coverage.size);
    if (fading) RestoreMaskRect(&backup);
  }
  if (c->blockClock.active && (c->autoFade || c->revealClock.started)) {
    if (CreatePlane(kCaptionBlockPlane, kCellW, kCellH)) {
      FillPlane(kCaptionBlockPlane, BgrOf(g_textColours[c->colour]));
      const POINT at{c->x + kCellW * c->shownBytes, c->y};
      BlendPlanes(1, 1, kCaptionBlockPlane, at, at, POINT{0, 0}, SIZE{kCellW, kCellH},
                  uint16_t((1.0 - GetTweenProgress(&c->blockClock)) * 255), nullptr, 0);
    }
  }
  if (c->fadeClock.active) {
    AdvanceTween(&c->fadeClock, elapsedMs);
    if (c->fadeClock.duration != 0 && c->fadeClock.elapsed >= c->fadeClock.duration) c->active = 0;
  } else if (c->revealClock.active) {
    const int n = CountTextChars(c->text);
    // Progress is taken in characters and turned into bytes, so no half character shows: 0.5 of
    // seven 2-byte characters is 3 characters, 6 bytes.
    c->shownBytes = GetCharsByteLength(c->text, int(GetTweenProgress(&c->revealClock) * n));
    AdvanceTween(&c->revealClock, elapsedMs);
    // At the end of the reveal the caption either starts to fade or, without autoFade, stays and
    // loses its cursor.
    if (!c->revealClock.active) {
      if (c->autoFade)
        c->fadeClock = TweenTimer{0, 1, 0, 1000, 0, 2000, 0};
      else
        StopClock(c->blockClock);
      c->shownBytes = length;
    }
  }
  if (c->blockClock.active) AdvanceTween(&c->blockClock, elapsedMs);
}

void RedrawCaptionTexts() {
  // Only marks the active captions; the drawing waits for their next UpdateCaption.
  for (Caption& c : g_captions) c.needsRender = c.active;
}

void DeactivateCaptions() {
  for (Caption& c : g_captions) c.active = 0;
}

void BuildClockText(int hour, int minute, char* out, size_t size) {
  if (!out || size == 0) return;
  std::memset(out, 0, size);
  char part[16];
  // Noon and midnight both count as hour 00: 12 gives PM00, 0 gives AM00, 15 gives PM03.
  std::snprintf(part, sizeof part, "%s%02d", hour >= 12 ? "PM" : "AM", hour >= 12 ? hour - 12 : hour);
  std::string text = platform::ToFullWidth(part) + ":";
  std::snprintf(part, sizeof part, "%02d", minute);
  text += platform::ToFullWidth(part);
  // The buffer was zeroed and its last byte is left alone, so the text stays terminated even when
  // cut.
  std::memcpy(out, text.data(), CutToCharacters(text.c_str(), size - 1));
}

void ShowClockCaption(int hour, int minute) {
  BuildClockText(hour, minute, g_clockText, sizeof g_clockText);
  SetupCaption(1, 482, 48, kClockPlane, g_clockText);
}
