/*
 * Draws the box of choice rows, fades it in and out, and shows the newest backlog message in its
 * window underneath. Row pictures and masks are loaded per skin, and the box is assembled off
 * screen in its own plane, then copied to the screen, plane 1, on frames without a fade.
 * DrawMessageWindow drives this: it runs a fade step or copies the box, rebuilding it first if
 * dirty, then composes the message window once per opening and copies it each frame. Drawing and
 * hit testing walk the choice table in the same way, so a row is found where it was drawn.
 */
#include "text/choice_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "display/blend.h"
#include "display/glyph.h"
#include "resources/archive.h"
#include "script/script.h"
#include "shell/config.h"
#include "text/backlog.h"
#include "text/layout.h"
#include "text/message.h"
#include "text/reveal.h"
#include "text/window.h"

ChoiceWindow g_choiceWindow;

namespace {

constexpr int kChoiceBoxX = 248, kChoiceBoxY = 70;
constexpr int kChoiceBoxWidth = 532, kChoiceBoxHeight = 338;
constexpr int kChoiceRowWidth = 532, kChoiceRowHeight = 49;
constexpr int kChoiceFadeSteps = 20;
constexpr int kColourUnread = 3, kColourChosenBefore = 13, kColourHighlighted = 2, kColourDecided = 12;
constexpr int kCellWidth = 14, kCellHeight = 28;
// The box in screen coordinates, from (248, 70) to (780, 408); inside the box plane the same area
// starts at (0, 0).
constexpr RECT kBoxRect{kChoiceBoxX, kChoiceBoxY, kChoiceBoxX + kChoiceBoxWidth,
                        kChoiceBoxY + kChoiceBoxHeight};

// The enabled count sets the spacing of the rows, while the full count below bounds the walk
// through the table, which also passes disabled entries.
int EnabledRows() { return int(std::min<uint32_t>(g_choices.enabledCount, kChoiceRows)); }
int TableRows() { return int(std::min<uint32_t>(g_choices.count, kChoiceRows)); }

int RowTextLength(const ChoiceEntry& e) { return int(strnlen(e.text, kChoiceTextBytes - 1)); }

// The block is the pointer to free; clearing the whole record also drops the data pointer and the
// size, so a second call is harmless.
void FreeRowMask(ChoiceRowMask& mask) {
  std::free(mask.block);
  mask = {};
}

// A row picture and its mask; the mask must cover the picture, since blends read it with the
// picture's width as stride.
bool LoadRow(int skin, int index, PlaneId plane, ChoiceRowMask* mask) {
  // Skin 1 with index 0 gives SelWnd10.zok and SelWnd10.msk.
  char name[32], maskName[32];
  std::snprintf(name, sizeof name, "SelWnd%d%d.zok", skin, index);
  std::snprintf(maskName, sizeof maskName, "SelWnd%d%d.msk", skin, index);
  if (!LoadImageToPlane(name, plane, 1, FindImageArchive(name), 0)) return false;
  int w = 0, h = 0;
  // After a failure here or in the size check the mask may already own memory;
  // LoadChoiceWindowPictures releases it.
  if (!LoadMaskImage(FindImageArchive(maskName), maskName, 1, &mask->block, &mask->data, &w, &h))
    return false;
  mask->width = w, mask->height = h;
  int pw = 0, ph = 0;
  // The width must match exactly because it is the stride, whereas surplus mask rows at the bottom
  // are simply not read.
  if (!GetPlaneSize(plane, &pw, &ph) || w != pw || h < ph) return false;
  return true;
}

size_t MaskBytes(const ChoiceRowMask& mask) { return size_t(mask.width) * size_t(mask.height); }

// Blends a row picture onto dst at `at` through a mask laid out like the picture.
void BlendRow(PlaneId dst, POINT at, PlaneId row, const uint8_t* mask, size_t maskBytes) {
  // The destination is passed as the background as well, so the row is blended over what is
  // already there.
  BlendPlanes(dst, dst, row, at, at, POINT{0, 0}, SIZE{kChoiceRowWidth, kChoiceRowHeight}, 0, mask, MaskAlpha,
              maskBytes);
}

// Plane and coverage are cleared together: smoothed text is put down through the coverage, plain
// text by the colour key, and leftovers in either would show old text.
void ClearRowText() {
  FillPlane(kChoiceTextPlane, 0);
  if (platform::Surface* s = PlaneSurface(kChoiceTextPlane)) platform::SetColourKey(s, 0);
  if (g_choiceWindow.textCoverage) std::memset(g_choiceWindow.textCoverage, 0, kChoiceTextCoverageBytes);
}

void DrawRowText(const ChoiceEntry& e, int colour, int top) {
  if (!g_choiceWindow.textCoverage) return;
  // Centres the text by moving left half a cell per byte. Ten bytes start at 266 - 70 = 196 and,
  // at 14 pixels each, end at 336, with the middle at 266.
  const int x = kChoiceRowWidth / 2 - kCellWidth / 2 * RowTextLength(e);
  // The copy is there to force a terminator without changing the choice table.
  char text[kChoiceTextBytes];
  std::memcpy(text, e.text, sizeof text);
  text[kChoiceTextBytes - 1] = 0;
  DrawGlyphString(kChoiceTextPlane, colour, x, top + 12, kCellWidth, kCellHeight, GetConfiguredFaceName(),
                  text, g_choiceWindow.textCoverage, nullptr);
}

// The row-text plane onto dst at `at`: through its coverage with smoothed glyphs, else by its black key.
void PutRowText(PlaneId dst, POINT at) {
  if (g_fontAntialias) {
    BlendPlanes(dst, dst, kChoiceTextPlane, at, at, POINT{0, 0}, SIZE{kChoiceBoxWidth, kChoiceBoxHeight}, 0,
                g_choiceWindow.textCoverage, MaskAlpha, kChoiceTextCoverageBytes);
  } else {
    const RECT src{0, 0, kChoiceBoxWidth, kChoiceBoxHeight};
    const RECT dstRect{at.x, at.y, at.x + kChoiceBoxWidth, at.y + kChoiceBoxHeight};
    BlitOne(dst, kChoiceTextPlane, &src, &dstRect, kBlitColourKey);
  }
}

// Rebuilds plane 2032: the screen under the box, the rows and, when asked, their texts drawn again.
void BuildChoiceBox(int redrawText) {
  // The order matters: screen background first, then the row pictures, then the texts over them.
  // The background comes from plane 1, so this has to run before the box itself is copied there in
  // the frame.
  ChoiceWindow& w = g_choiceWindow;
  if (redrawText) ClearRowText();
  const RECT all{0, 0, kChoiceBoxWidth, kChoiceBoxHeight};
  BlitOne(kChoiceBoxPlane, 1, &kBoxRect, &all);
  const int n = EnabledRows();
  // i walks the table and k counts the rows shown, so disabled entries leave no gap. With entries
  // on, off, on, the rows for i = 0 and 2 get k = 0 and 1 of n = 2.
  for (int i = 0, k = 0; i < TableRows(); ++i) {
    const ChoiceEntry& e = g_choices.entries[i];
    if (!e.enabled) continue;
    const int top = ChoiceRowTop(k++, n);
    if (e.hovered)
      BlendRow(kChoiceBoxPlane, POINT{0, top}, kChoiceHoverRowPlane, w.hoverRowMask.data,
               MaskBytes(w.hoverRowMask));
    else
      BlendRow(kChoiceBoxPlane, POINT{0, top}, kChoiceNormalRowPlane, w.normalRowMask.data,
               MaskBytes(w.normalRowMask));
    if (redrawText) {
      // Hovering wins over the read state. The unforced query makes earlier picks look unread in
      // replay mode.
      const int colour = e.hovered                      ? kColourHighlighted
                         : IsMessageRead(e.choiceId, 0) ? kColourChosenBefore
                                                        : kColourUnread;
      DrawRowText(e, colour, top);
    }
  }
  // Done even when no text was redrawn, because the text plane still holds the texts of the last
  // redraw.
  PutRowText(kChoiceBoxPlane, POINT{0, 0});
  g_choices.dirty = 0;
}

// ---- The message window under the box, from the newest backlog entry.

// A skin frame blended at its position onto dst through its mask, scaled by factor (256: as it is).
void BlendSkinFrameAt(PlaneId dst, int frame, int factor) {
  const MessageWindowSkin& s = g_messageWindowSkin;
  // Frames are numbered from 1, so frame k uses element k - 1 and plane kSkinFirstPlane - 1 + k. A
  // frame without a mask is left out.
  if (frame < 1 || frame > s.frameCount || !s.frameMasks[frame - 1]) return;
  const ZokFrameInfo& f = s.frames[frame - 1];
  uint8_t* mask = s.frameMasks[frame - 1];
  const POINT at{f.x, f.y};
  MaskRectBackup backup{};
  const RECT r{0, 0, f.width, f.height};
  const bool scaled = factor < 256;
  // The mask is dimmed in place, so it must be restored after the blend; otherwise each draw would
  // make the frame fainter than the last.
  if (scaled) ScaleMaskRect(&r, &backup, uint16_t(std::max(factor, 0)), mask, f.width);
  BlendPlanes(dst, dst, kSkinFirstPlane - 1 + frame, at, at, POINT{0, 0}, SIZE{f.width, f.height}, 0, mask,
              MaskAlpha, size_t(f.width) * size_t(f.height));
  if (scaled) RestoreMaskRect(&backup);
}

int OpacityFactor() {
  const int alpha = GetMessageWindowAlpha();
  // Full opacity maps to 256 so that BlendSkinFrameAt skips the scaling altogether; 254 stays 254
  // and is scaled.
  return alpha >= 255 ? 256 : alpha;
}

// A rectangle wholly off screen comes back with right <= left or bottom <= top, which callers must
// test before copying.
RECT ClipToScreen(RECT r) {
  r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
  r.right = std::min(r.right, 1024), r.bottom = std::min(r.bottom, 768);
  return r;
}

// The entry's text with per-byte arrays as long as the message arrays (bytes past the entry's
// 177 have no layout and draw nothing).
struct EntryText {
  char text[kMessageBytes];
  uint32_t layout[kMessageBytes];
  uint8_t colour[kMessageBytes];
  uint16_t link[kMessageBytes];
  int length;
};

void LoadEntryText(const BacklogEntry& e, EntryText* out) {
  std::memset(out, 0, sizeof *out);
  out->length = int(strnlen(e.text, kBacklogTextBytes - 1));
  // The length is at most 295, and the memset above supplies the terminator.
  std::memcpy(out->text, e.text, size_t(out->length));
  std::memcpy(out->layout, e.byteLayout, sizeof e.byteLayout);
  std::memset(out->colour, 0xFF, sizeof out->colour);  // no colour of its own: the entry's text colour
  std::memcpy(out->colour, e.byteColour, sizeof e.byteColour);
  std::memcpy(out->link, e.byteLink, sizeof e.byteLink);
}

bool PairAt(const EntryText& t, int i) {
  return i + 1 < t.length && t.text[i] == '\\' && t.text[i + 1] == 'n';
}

// Sums the scaled 12-pixel advance of each byte from `from` up to but not including `to`, so a
// two-byte character contributes twice.
int AdvanceSum(const EntryText& t, int from, int to) {
  int w = 0;
  for (int b = std::max(from, 0); b < to && b < kMessageBytes; ++b)
    w += ScaleByPercent(LayoutPercent(t.layout[b]), 12);
  return w;
}

// The entry's lines as the window draws them: line starts by alignment, lines 54 + heights apart.
void DrawEntryLines(const BacklogEntry& e) {
  // The arrays are large, so they live on the heap; if the allocation fails the message is not
  // drawn.
  EntryText* t = new (std::nothrow) EntryText;
  if (!t) return;
  LoadEntryText(e, t);
  int first[8], lineX[8], lineY[8];
  for (int& f : first) f = -1;
  for (int b = 0; b < t->length; ++b) {
    // The layout's line number indexes the eight-element arrays directly. The first byte seen for
    // a line becomes the origin from which x positions on it are measured.
    const int l = LayoutLine(t->layout[b]);
    if (first[l] < 0) first[l] = b;
  }
  int y = 54;
  for (int k = 0; k < 8; ++k) {
    int w = 0, h = 0;
    MeasureLine(t->text, k, &w, &h, t->layout);
    // There are only three alignments, so lines beyond the third use the third one's.
    const int align = e.lineAlign[std::min(k, 2)];
    lineX[k] = std::max(align == 1 ? 506 - w / 2 : align == 2 ? 842 - w : 170, 170);
    lineY[k] = y;
    // The next line starts 11 pixels below this one's measured height: heights of 28 put the lines
    // at 54, 93 and 132.
    y += h + 11;
  }
  auto byteX = [&](int line, int b) {
    return lineX[line] + (first[line] >= 0 ? AdvanceSum(*t, first[line], b) : 0);
  };
  const uint32_t rubyCount = std::min<uint32_t>(e.ruby.count, kRubyEntries);
  int pos = 0;
  while (pos < t->length) {
    if (PairAt(*t, pos)) {
      pos += 2;
      continue;
    }
    const int line = LayoutLine(t->layout[pos]);
    int end = pos;
    // A piece ends at a break pair or where the layout changes line, whichever comes first, so
    // each piece has a single y.
    while (end < t->length && !PairAt(*t, end) && LayoutLine(t->layout[end]) == line)
      end += CharacterLength(reinterpret_cast<const unsigned char*>(t->text + end), size_t(t->length - end));
    // The last character's length may carry end past the text, and the copy below relies on it not
    // doing so.
    end = std::min(end, t->length);
    const int ly = lineY[line];
    if (ly < kMessageWindowHeight) {
      for (uint32_t r = 0; r < rubyCount; ++r) {
        const RubyEntry& re = e.ruby.entries[r];
        // Ruby is drawn with the piece that holds the last byte of its base, so a base split over
        // two pieces gets it once. Its x still comes from the first base byte.
        const int last = re.basePos + re.baseBytes - 1;
        if (re.baseBytes <= 0 || re.basePos < 0 || last < pos || last >= end) continue;
        char ruby[kRubyTextBytes];
        std::memcpy(ruby, re.ruby, sizeof ruby);
        ruby[kRubyTextBytes - 1] = 0;
        RECT rr{};
        const int baseLine = LayoutLine(t->layout[re.basePos]);
        DrawRubyText(AdvanceSum(*t, re.basePos, re.basePos + re.baseBytes), &rr, kTextGlyphPlane,
                     e.textColour, byteX(baseLine, re.basePos), ly - 8, re.rubyChars, 1.0, ruby,
                     g_messageTextCoverage, kMessageWindowWidth);
      }
      char piece[kMessageBytes];
      std::memcpy(piece, t->text + pos, size_t(end - pos));
      piece[end - pos] = 0;
      RECT drawn{};
      // The attribute pointers are moved on by pos, so element 0 of each belongs to the first byte
      // of the piece.
      DrawSizedTextRuns(piece, t->link + pos, t->layout + pos, byteX(line, pos), ly, e.textColour,
                        g_messageTextCoverage, t->colour + pos, e.altFont, &drawn);
    }
    pos = end;
  }
  delete t;
}

void DrawEntryName(const BacklogEntry& e) {
  if (!e.hasName) return;
  char name[kBacklogSpeakerBytes];
  std::memcpy(name, e.speakerName, sizeof name);
  name[kBacklogSpeakerBytes - 1] = 0;
  const int len = int(std::strlen(name));
  if (len == 0) return;
  const int colour = e.nameColour >= 0 && e.nameColour <= 15 ? e.nameColour : 0;
  const char* face = e.altFont ? g_altFontFace : GetConfiguredFaceName();
  // Centres the name around x = 168 by moving left 8 pixels, half a cell, per byte: 6 bytes start
  // at 120 and 18 bytes at 24.
  DrawGlyphString(kTextGlyphPlane, colour, 24 + (18 - len) * 8, 6, 16, 32, face, name, g_messageTextCoverage,
                  nullptr);
}

// Width of the text area blended into the window: 676 at 100 %, else the line's bytes at the
// entry's cell width. GetBytesPerLine keeps the division away from a zero height (0..4 %).
int TextAreaExtra(int percent) {
  if (percent == 100) return 676;
  return 4 + GetBytesPerLine(percent) * ScaleByPercent(percent, 12);
}

// Plane 2: the screen under the window with the base, the choice overlay (frame 35) and the name
// box; then the entry's text from plane 3.
void ComposeWindowUnderChoice(const BacklogEntry& e, int redrawText) {
  // Runs once per opening and leaves a finished picture in plane 2, which
  // CopyWindowPictureToScreen then repeats each frame. Without redrawText, the glyph plane's
  // existing contents are used again.
  if (!CreatePlane(kWindowPicturePlane, kMessageWindowWidth, kMessageWindowHeight)) return;
  const POINT pos = MessageWindowPos();
  const RECT src =
      ClipToScreen(RECT{pos.x, pos.y, pos.x + kMessageWindowWidth, pos.y + kMessageWindowHeight});
  if (src.right > src.left && src.bottom > src.top) {
    // Shifts the clipped screen area back into window coordinates. With the window at x = -10, the
    // source starts at 0 and the destination at 10.
    const RECT dst{src.left - pos.x, src.top - pos.y, src.right - pos.x, src.bottom - pos.y};
    BlitOne(kWindowPicturePlane, 1, &src, &dst);
  }
  BlendSkinFrameAt(kWindowPicturePlane, kSkinBaseFrame, OpacityFactor());
  BlendSkinFrameAt(kWindowPicturePlane, kSkinChoiceOverlayFrame, 256);
  if (e.hasName) BlendSkinFrameAt(kWindowPicturePlane, kSkinNameBoxFrame, OpacityFactor());
  if (redrawText) {
    if (CreatePlane(kTextGlyphPlane, kMessageWindowWidth, kMessageWindowHeight)) {
      FillPlane(kTextGlyphPlane, 0);
      if (platform::Surface* s = PlaneSurface(kTextGlyphPlane)) platform::SetColourKey(s, 0);
    }
    if (g_messageTextCoverage) std::memset(g_messageTextCoverage, 0, kMessageCoverageBytes);
    // Emptied before the lines are drawn, so link regions of earlier text do not outlive that
    // text.
    g_linkRegions.clear();
    DrawEntryName(e);
    DrawEntryLines(e);
  }
  // At 100 % the right edge is 24 + 146 + 676 = 846, unless the window is narrower. The same
  // rectangle serves as source and destination because both planes use window coordinates.
  const RECT area{24, 6, std::min(24 + 146 + TextAreaExtra(e.fontPercent), kMessageWindowWidth), 6 + 184};
  const POINT at{area.left, area.top};
  const SIZE size{area.right - area.left, area.bottom - area.top};
  if (g_fontAntialias) {
    if (g_messageTextCoverage)
      BlendPlanes(kWindowPicturePlane, kWindowPicturePlane, kTextGlyphPlane, at, at, at, size, 0,
                  g_messageTextCoverage, MaskAlpha, kMessageCoverageBytes);
  } else {
    BlitOne(kWindowPicturePlane, kTextGlyphPlane, &area, &area, kBlitColourKey);
  }
}

void CopyWindowPictureToScreen() {
  const POINT pos = MessageWindowPos();
  const RECT dst =
      ClipToScreen(RECT{pos.x, pos.y, pos.x + kMessageWindowWidth, pos.y + kMessageWindowHeight});
  if (dst.right <= dst.left || dst.bottom <= dst.top) return;
  // The reverse of the copy in ComposeWindowUnderChoice: the part of the window cut off at the
  // screen edge is also left out of the source.
  const RECT src{dst.left - pos.x, dst.top - pos.y, dst.right - pos.x, dst.bottom - pos.y};
  BlitOne(1, kWindowPicturePlane, &src, &dst);
}

bool NewestEntryIsMessage() {
  const BacklogEntry* e = g_backlog.count >= 1 ? NewestBacklogEntry() : nullptr;
  return e && !e->isChoice;
}

}  // namespace

// Returns the index in the choice table, not the position among the visible rows. Left and top
// edges belong to a row, right and bottom edges do not, and a point between rows gives -1.
int ChoiceRowAtPoint(int x, int y) {
  if (x < kChoiceBoxX || x >= kChoiceBoxX + kChoiceRowWidth) return -1;
  const int n = EnabledRows();
  for (int i = 0, k = 0; i < TableRows(); ++i) {
    if (!g_choices.entries[i].enabled) continue;
    const int top = kChoiceBoxY + ChoiceRowTop(k++, n);
    if (y >= top && y < top + kChoiceRowHeight) return i;
  }
  return -1;
}

// May be called at any time and repeatedly, since freed pointers are cleared. Only masks and
// coverage are released; the picture planes are not touched.
void FreeChoiceWindowPictures() {
  ChoiceWindow& w = g_choiceWindow;
  FreeRowMask(w.normalRowMask);
  FreeRowMask(w.decidedRowMask);
  FreeRowMask(w.hoverRowMask);
  std::free(w.textCoverageBlock);
  w.textCoverageBlock = nullptr;
  w.textCoverage = nullptr;
}

int LoadChoiceWindowPictures(int skin) {
  ChoiceWindow& w = g_choiceWindow;
  // The old set goes first, so the outcome is either a complete new set or none at all.
  FreeChoiceWindowPictures();
  if (!LoadRow(skin, 0, kChoiceNormalRowPlane, &w.normalRowMask) ||
      !LoadRow(skin, 1, kChoiceHoverRowPlane, &w.hoverRowMask) ||
      !LoadRow(skin, 2, kChoiceDecidedRowPlane, &w.decidedRowMask)) {
    FreeChoiceWindowPictures();
    return 0;
  }
  w.textCoverage = AllocAlignedBuffer(kChoiceTextCoverageBytes, &w.textCoverageBlock);
  if (!w.textCoverage) {
    FreeChoiceWindowPictures();
    return 0;
  }
  std::memset(w.textCoverage, 0, kChoiceTextCoverageBytes);
  return 1;
}

void StartChoiceWindowFade() {
  ChoiceWindow& w = g_choiceWindow;
  // Set whether or not a fade follows, so that the first build of the box draws its texts. With
  // fast effects or skipping no fade is started and the box appears at once.
  w.textPending = 1;
  if (!AreEffectsFast() && !IsSkipping()) {
    w.fading = 1;
    w.fadeIn = 1;
    w.fadeStep = 1;
  }
}

void StartChoiceWindowFadeOut() {
  ChoiceWindow& w = g_choiceWindow;
  // Unlike the fade-in, this does not look at skipping or fast effects.
  w.fading = 1;
  w.fadeIn = 0;
  w.fadeStep = 1;
}

int StepChoiceWindowFade(int ticks) {
  ChoiceWindow& w = g_choiceWindow;
  if (!w.fading) return 1;
  const ChoiceRowMask& normal = w.normalRowMask;
  const size_t bytes = MaskBytes(normal);
  if (!normal.data || !bytes) {
    // No row mask (a skin that failed to load): waiting for one would hold the choice for good.
    w.fading = 0;
    return 0;
  }
  void* block = nullptr;
  uint8_t* scaled = AllocAlignedBuffer(bytes, &block);
  // The step is not advanced on this path, so no part of the fade is lost.
  if (!scaled) return 0;  // the next frame tries again
  // Fading in, step 1 gives 0.05 and step 20 gives 1.0; fading out, the same steps give 0.95 and
  // 0. The clamp covers steps past 20 when ticks is greater than 1.
  const double t = std::clamp(w.fadeIn ? w.fadeStep * 0.05 : 1.0 - w.fadeStep * 0.05, 0.0, 1.0);
  // Scales into a separate buffer, so the loaded mask stays intact and rounding does not build up
  // from step to step.
  for (size_t i = 0; i < bytes; ++i) scaled[i] = uint8_t(normal.data[i] * t);
  const int n = EnabledRows();
  for (int i = 0, k = 0; i < TableRows(); ++i) {
    const ChoiceEntry& e = g_choices.entries[i];
    if (!e.enabled) continue;
    const POINT at{kChoiceBoxX, kChoiceBoxY + ChoiceRowTop(k++, n)};
    if (w.fadeIn || !e.hovered) {
      BlendRow(1, at, kChoiceNormalRowPlane, scaled, bytes);
    } else {
      // The decided row stays whole while the others fade, with its text in the decided colour.
      BlendRow(1, at, kChoiceDecidedRowPlane, w.decidedRowMask.data, MaskBytes(w.decidedRowMask));
      // The text plane is reused to hold just this text in its first row, then laid down with its
      // origin at the decided row. The other row texts are lost by this and need a redraw before
      // the box is built again.
      ClearRowText();
      DrawRowText(e, kColourDecided, 0);
      PutRowText(1, at);
    }
  }
  std::free(block);
  w.fadeStep += ticks;
  // Tested after the step is drawn and with > rather than >=, so that step 20, the end state,
  // still reaches the screen.
  if (w.fadeStep > kChoiceFadeSteps) w.fading = 0;
  return 1;
}

void DrawMessageWindow(int ticks, int redrawChoiceText, int redrawWindowText) {
  bool fadeRan = false;
  // A fade-out while a choice is open, or a fade-in while none is, was left from another table (a
  // load, or a box opened at once after the last was picked): it would fade the wrong rows and
  // hold the new choice back from the player.
  if (g_choiceWindow.fading && (g_choiceWindow.fadeIn != 0) != (g_choices.active != 0))
    g_choiceWindow.fading = 0;
  if (g_choiceWindow.fading) {
    StepChoiceWindowFade(ticks);
    fadeRan = true;
    if (!g_messageWindowFade.shown && g_choices.active && NewestEntryIsMessage()) ShowMessageWindow();
  }
  // Comes after the fade step because a fade-out runs once the choice is no longer active.
  if (!g_choices.active || g_messageState.hiddenByUser) return;

  // A fade step blends the rows directly onto the screen, so the finished box is copied only on
  // frames without one. The dirty flag stays set meanwhile, and the box is built on the first
  // frame after the fade.
  if (!fadeRan) {
    if (g_choices.dirty) {
      BuildChoiceBox(redrawChoiceText || g_choiceWindow.textPending);
      g_choiceWindow.textPending = 0;
    }
    const RECT all{0, 0, kChoiceBoxWidth, kChoiceBoxHeight};
    BlitOne(1, kChoiceBoxPlane, &all, &kBoxRect);
  }

  // The window is drawn under the choice only when the newest entry is a message, because a choice
  // entry's text field holds rows instead of a message.
  if (g_messageWindowFade.fading || !NewestEntryIsMessage()) return;
  if (g_choices.opened) {
    ComposeWindowUnderChoice(*NewestBacklogEntry(), redrawWindowText);
    g_choices.opened = 0;
  }
  CopyWindowPictureToScreen();
  // The buttons follow the window picture, since that copy would cover whatever was drawn in its
  // area earlier in the frame.
  UpdateWindowButtons();
  AdvanceWindowButtonFades(ticks);
}

// A fade-out still counts as shown, although the choice itself is already inactive.
int IsChoiceWindowShown() { return g_choices.active || g_choiceWindow.fading ? 1 : 0; }

int IsChoiceWindowFading() { return g_choiceWindow.fading ? 1 : 0; }

void CloseChoiceWindow() {
  // Drops a running fade as well, so the rows vanish without further steps.
  g_choices.active = 0;
  g_choiceWindow.fading = 0;
}

void MarkChoiceWindowDirty() {
  if (!g_choices.active) return;
  // Forces everything to be made again on the next draw: the box through dirty, its texts through
  // textPending and the message window through opened.
  g_choices.dirty = 1;
  g_choices.opened = 1;
  g_choiceWindow.textPending = 1;
}
