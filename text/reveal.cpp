/*
 * Reveals the current message in the message window a few characters at a time, and supplies the
 * text, ruby, link and fade drawing this needs. UpdateWindowText drives each frame: it decides how
 * many bytes may show, draws the new ones into the glyph plane and the coverage buffer, blends
 * them over the window picture, lets the fade queue redraw what is still fading, and copies the
 * result to the screen. Progress lives in g_messageState, pauses in g_bytePause and fades in
 * g_textFadeQueue. AllocMessageTextCoverage has to succeed before any text can be blended.
 */
#include "text/reveal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/glyph.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "scene/face_portrait.h"
#include "scene/layer_motion.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/glossary.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/replay_screen.h"
#include "screens/screens.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/timers.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "text/choice_window.h"
#include "text/layout.h"
#include "text/message.h"
#include "text/novel_page.h"
#include "text/window.h"

// Opacity of the pixels in the text glyph plane, which holds their colours; the two are drawn and
// cleared together. Null until allocated, and blending is then skipped.
uint8_t* g_messageTextCoverage;
// The allocation that contains the aligned buffer above; this pointer, not the aligned one, goes
// to free.
void* g_messageTextCoverageBlock;
// Ticks gathered since the last reveal step; CadenceStep compares them with its threshold and sets
// them back to 0.
int32_t g_revealTicks;
// Set when the window has to be rebuilt. While it is set, single pieces are not blended, because
// UpdateWindowText blends the whole window once at the end.
int32_t g_messageFullRedraw;
// When nonzero, DrawTextFades draws each pending entry at full coverage and retires it; a new
// message clears it.
int32_t g_finishTextFades;
// Entries are appended, so the newest is last. A step runs from 16 down to 1, and becomes 0 once
// the final draw is done. The loops walk from newest to oldest and stop at the first finished
// entry, so an older entry must never finish after a newer one.
TextFadeQueue g_textFadeQueue;
TweenTimer g_textFadeBlockTween{-1, 1, 0, 500, 0, 0, 0};  // a 500 ms saw-tooth, only ever advanced
// Screen rectangles of the drawn keyword links. Drawing only appends, so the list has to be
// cleared before the same text is drawn again.
std::vector<LinkRegion> g_linkRegions;

namespace {

constexpr PlaneId kFadeBlockPlane = 2012;
constexpr int kLinkUnread = 7, kLinkViewed = 15;

size_t MessageLength() { return strnlen(g_messageText, kMessageBytes - 1); }

// A line break is stored as two characters, a backslash and an n. A lone backslash at the very end
// counts as ordinary text.
bool PairAt(const char* text, size_t i, size_t len) {
  return i + 1 < len && text[i] == '\\' && text[i + 1] == 'n';
}

int CharLen(const char* text, size_t i, size_t len) {
  return CharacterLength(reinterpret_cast<const unsigned char*>(text + i), len - i);
}

// Rectangles that do not overlap, or only share an edge, give all zeros, which IsEmpty recognises.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) r = RECT{0, 0, 0, 0};
  return r;
}

bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// An empty operand is ignored, so a union can start from all zeros without stretching to the
// origin.
RECT Union(const RECT& a, const RECT& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Blends a rectangle of the glyph plane into the window picture through the coverage.
void BlendTextRect(RECT r) {
  // Outlined text is widened by a pixel on each side and can leave the plane, hence the clip. One
  // point serves for all three planes because they share window coordinates.
  r = Intersect(r, RECT{0, 0, kMessageWindowWidth, kMessageWindowHeight});
  if (IsEmpty(r) || !g_messageTextCoverage) return;
  const POINT at{r.left, r.top};
  BlendPlanes(kWindowPicturePlane, kWindowPicturePlane, kTextGlyphPlane, at, at, at,
              SIZE{r.right - r.left, r.bottom - r.top}, 0, g_messageTextCoverage, MaskAlpha,
              kMessageCoverageBytes);
}

// Copies a whole 1024 x 190 window plane onto plane 1 at the window position, clipped to the screen.
void CopyWindowToScreen(PlaneId plane) {
  const POINT pos = MessageWindowPos();
  const RECT dst = Intersect(RECT{pos.x, pos.y, pos.x + kMessageWindowWidth, pos.y + kMessageWindowHeight},
                             RECT{0, 0, 1024, 768});
  if (IsEmpty(dst)) return;
  // The source is derived from the clipped target, so a window partly off screen keeps its picture
  // in place. At y 600 a 190-pixel window ends at 790, is cut at 768, and rows 0 to 167 are
  // copied.
  const RECT src{dst.left - pos.x, dst.top - pos.y, dst.right - pos.x, dst.bottom - pos.y};
  BlitOne(1, plane, &src, &dst);
}

// Plane and coverage are cleared together: coverage left from the last message would let its
// shapes show through. The colour key of 0 is what lets the blit without antialiasing skip the
// background.
void ClearTextPlane() {
  if (CreatePlane(kTextGlyphPlane, kMessageWindowWidth, kMessageWindowHeight)) {
    FillPlane(kTextGlyphPlane, 0);
    if (platform::Surface* s = PlaneSurface(kTextGlyphPlane)) platform::SetColourKey(s, 0);
  }
  if (g_messageTextCoverage) std::memset(g_messageTextCoverage, 0, kMessageCoverageBytes);
}

// Draws the speaker name into the glyph plane; returns its rectangle (empty when nothing drawn).
RECT DrawSpeakerName() {
  const MessageState& m = g_messageState;
  if (!m.hasName) return RECT{0, 0, 0, 0};
  const int len = int(strnlen(m.speakerName, kMessageBytes - 1));
  if (len == 0) return RECT{0, 0, 0, 0};
  // Centres the name in a field of 18 cells, 16 pixels each, starting at 24. Six bytes give x = 24
  // + 12 * 8 = 120 and a width of 96, so the middle is 168, that of the field.
  const int x = 24 + (18 - len) * 8;
  const int colour = m.nameColour >= 0 && m.nameColour <= 15 ? m.nameColour : 0;
  const int h = DrawGlyphString(kTextGlyphPlane, colour, x, 6, 16, 32, GetMessageFaceName(), m.speakerName,
                                g_messageTextCoverage, nullptr);
  if (h <= 0) return RECT{0, 0, 0, 0};
  RECT r{x, 6, x + len * 16, 6 + h};
  // The outline reaches one pixel beyond the cells, and the returned rectangle must cover it to be
  // blended.
  if (g_gameConfig[ConfigIndex::TextOutline]) r = RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
  return r;
}

// Where each display line of the message starts and how it is measured.
struct LineGeometry {
  // Index of the line's first byte, or -1 when no byte of the message lies on it.
  int first[8];
  int x[8];
  int y[8];
};

// Works from the layout word stored for each byte. The line number is used directly as an index
// into eight slots, so the layout has to keep it within 0 to 7.
LineGeometry MeasureMessageLines() {
  const MessageState& m = g_messageState;
  const size_t len = MessageLength();
  LineGeometry g{};
  for (int k = 0; k < 8; ++k) g.first[k] = -1;
  for (size_t b = 0; b < len; ++b) {
    const int l = LayoutLine(m.byteLayout[b]);
    if (g.first[l] < 0) g.first[l] = int(b);
  }
  // Lines are 11 pixels apart, so heights of 24 put the first three at 54, 89 and 124.
  int y = 54;
  for (int k = 0; k < 8; ++k) {
    int w = 0, h = 0;
    MeasureLine(g_messageText, k, &w, &h, m.byteLayout);
    // Only three alignments are stored; the lines after the third take the third one's.
    const int align = m.lineAlign[std::min(k, 2)];
    // Text lies between 170 and 842, with 506 as the middle. A width of 200 starts at 406 when
    // centred and at 642 when right-aligned; a line wider than 672 is held at 170.
    int x = align == 1 ? 506 - w / 2 : align == 2 ? 842 - w : 170;
    g.x[k] = std::max(x, 170);
    g.y[k] = y;
    y += h + 11;
  }
  return g;
}

// Advances of the bytes from..to-1 of the message.
int AdvanceSum(int from, int to) {
  // Every byte is scaled by itself, as DrawSizedTextRuns multiplies its byte count by the same
  // scaled width. Summing first and scaling afterwards could round differently and shift the text
  // revealed later on a line.
  int w = 0;
  for (int b = std::max(from, 0); b < to && b < kMessageBytes; ++b)
    w += ScaleByPercent(LayoutPercent(g_messageState.byteLayout[b]), 12);
  return w;
}

int ByteX(const LineGeometry& g, int line, int byte) {
  return g.x[line] + (g.first[line] >= 0 ? AdvanceSum(g.first[line], byte) : 0);
}

// Swaps the outer bytes of the table colour and leaves the middle one: 0x112233 becomes 0x332211.
// An index above 15 uses entry 15.
uint32_t FirstByteColourBgr() {
  const int c = std::min<int>(g_messageState.byteColour[0], 15);
  const uint32_t rgb = g_textColours[c];
  return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// Draws the message bytes from..to-1 piece by piece. live: the reveal (each piece is blended into the
// window picture and queued for its fade-in); otherwise a redraw into the glyph plane only.
void DrawMessageBytes(int from, int to, bool live, int force) {
  MessageState& m = g_messageState;
  const char* text = g_messageText;
  const size_t len = MessageLength();
  to = std::min<int>(to, int(len));
  // Measured over the whole message, not the revealed part, so a centred or right-aligned line
  // does not move while it fills up.
  const LineGeometry g = MeasureMessageLines();
  const bool smooth = g_fontAntialias != 0;
  const bool outline = g_gameConfig[ConfigIndex::TextOutline] != 0;
  int pos = from;
  while (pos < to) {
    // A break draws nothing and only moves the drawing position to the next line.
    if (PairAt(text, size_t(pos), len)) {
      m.drawnLine = std::min(LayoutLine(m.byteLayout[pos]) + 1, 7);
      m.drawnColumn = 0;
      pos += 2;
      continue;
    }
    const int line = LayoutLine(m.byteLayout[pos]);
    int end = pos;
    // A piece ends at a break, at a change of layout line or at the end of the range, so it has a
    // single y.
    while (end < to && !PairAt(text, size_t(end), len) && LayoutLine(m.byteLayout[end]) == line) {
      const int n = CharLen(text, size_t(end), len);
      if (end + n > to) break;  // a character split by the reveal waits for its second byte
      end += n;
    }
    // Nothing whole fits before the end of the range; stepping one byte keeps the loop from
    // standing still.
    if (end == pos) {
      ++pos;
      continue;
    }
    const int pieceLength = end - pos;
    const int y = g.y[line];
    // Lines that start below the window are not drawn, but the counters after this block still
    // move past them.
    if (y < kMessageWindowHeight) {
      const int x = ByteX(g, line, pos);
      const uint32_t rubyCount = std::min<uint32_t>(m.ruby.count, kRubyEntries);
      for (uint32_t r = 0; r < rubyCount; ++r) {
        const RubyEntry& e = m.ruby.entries[r];
        const int last = e.basePos + e.baseBytes - 1;
        // A ruby is drawn with the piece that holds the last byte of its base, so it appears only
        // once the base is complete. With a base of bytes 4 to 7, a piece 4 to 5 skips it and a
        // piece 6 to 7 draws it.
        if (e.baseBytes <= 0 || last < pos || last >= end || e.basePos < 0) continue;
        const int baseLine = LayoutLine(m.byteLayout[e.basePos]);
        const int baseX = ByteX(g, baseLine, e.basePos);
        char ruby[kRubyTextBytes];
        std::memcpy(ruby, e.ruby, sizeof ruby);
        // The stored text may fill its array, so the copy is terminated here.
        ruby[kRubyTextBytes - 1] = 0;
        RECT rr{};
        DrawRubyText(AdvanceSum(e.basePos, e.basePos + e.baseBytes), &rr, kTextGlyphPlane, m.textColour,
                     baseX, y - 8, e.rubyChars, 1.0, ruby, g_messageTextCoverage, kMessageWindowWidth);
        if (live && smooth && !g_messageFullRedraw) BlendTextRect(rr);
      }
      char piece[kMessageBytes];
      std::memcpy(piece, text + pos, size_t(pieceLength));
      piece[pieceLength] = 0;
      RECT drawn{};
      DrawSizedTextRuns(piece, m.byteLink + pos, m.byteLayout + pos, x, y, m.textColour,
                        g_messageTextCoverage, m.byteColour + pos, int(m.altFont), &drawn);
      if (live && !IsEmpty(drawn)) {
        if (outline) drawn = RECT{drawn.left - 1, drawn.top - 1, drawn.right + 1, drawn.bottom + 1};
        // During a full redraw this blend is left out: the whole window is blended afterwards, and
        // a second pass would make the soft edges heavier.
        if (smooth && !g_messageFullRedraw) BlendTextRect(drawn);
        // The piece was just blended at full strength. If an entry is queued, DrawTextFades
        // replaces those pixels with a fainter version from the backdrop; if the text is
        // immediate, nothing is queued and they stay.
        AddTextFadeRect(GetTextSpeed(), &drawn, m.allAtOnce || force || IsSkipping(), AreEffectsFast(), 0,
                        m.byteEffect[pos], 0, 0, FirstByteColourBgr(), 0);
      }
    }
    m.drawnLine = line;
    m.drawnColumn += pieceLength;
    pos = end;
    // Where the text wraps without a break, the drawing position moves down as soon as the line is
    // full.
    if (pos < int(len) && !PairAt(text, size_t(pos), len) && LayoutLine(m.byteLayout[pos]) != line) {
      m.drawnLine = std::min(line + 1, 7);
      m.drawnColumn = 0;
    }
  }
}

// One reveal cadence: a step of up to K characters when enough ticks have gathered.
int CadenceStep(int n, int k, int ticks, bool waitClause, uint32_t elapsedMs) {
  const MessageState& m = g_messageState;
  // A waiting byte bypasses the cadence, since RevealCharacters has to run every frame for its
  // pause to advance.
  const bool waitNext = waitClause && n < kMessageBytes && m.byteWait[n] != 0;
  if (g_revealTicks >= k || ticks >= k || n == 0 || waitNext) {
    // The gathered ticks decide when to step, while this frame's ticks decide how far. With k = 5
    // and one tick a frame, one character appears every fifth frame; a frame of 8 ticks shows five
    // at once.
    n += RevealCharacters(n, std::min(ticks, k), elapsedMs);
    g_revealTicks = 0;
  }
  return n;
}

// A keyword link: its text (in buffer, which the underline then overwrites) in the link's colour,
// underlined, and its region for the pointer. The height drawn, as DrawGlyphString gives it.
int DrawKeywordLink(uint16_t link, PlaneId plane, int x, int y, int cellWidth, int cellHeight,
                    const char* face, char* buffer, uint8_t* coverage, const RECT& region) {
  const int linkColour = GetKeywordState(link) == 2 ? kLinkViewed : kLinkUnread;
  const int h =
      DrawGlyphString(plane, linkColour, x, y, cellWidth, cellHeight, face, buffer, coverage, nullptr);
  // Writing an underscore over each byte keeps the length, so the underline is as wide as the
  // text. The text has to be drawn before this.
  std::memset(buffer, '_', std::strlen(buffer));
  DrawGlyphString(plane, linkColour, x, y, cellWidth, cellHeight, face, buffer, coverage, nullptr);
  g_linkRegions.push_back(LinkRegion{link, region});
  return h;
}

}  // namespace

// Releases an earlier buffer first, so a repeated call does not leak. Returns 0 when the
// allocation fails.
int AllocMessageTextCoverage() {
  FreeMessageTextCoverage();
  g_messageTextCoverage = AllocZeroedAlignedBuffer(kMessageCoverageBytes, &g_messageTextCoverageBlock);
  return g_messageTextCoverage ? 1 : 0;
}

// Can be called with nothing allocated. Clearing both pointers makes later blends skip the
// coverage instead of using freed memory.
void FreeMessageTextCoverage() {
  std::free(g_messageTextCoverageBlock);
  g_messageTextCoverageBlock = nullptr;
  g_messageTextCoverage = nullptr;
}

// Returns how many bytes, not characters, to add for up to count characters, stopping in front of
// a byte whose pause has not run. A wait of 300 takes several calls: the first starts the tween,
// later ones advance it, and the call that finds it finished clears the wait and goes on.
int RevealCharacters(int position, int count, uint32_t elapsedMs) {
  MessageState& m = g_messageState;
  const size_t len = MessageLength();
  int i = 0;
  for (int k = 0; k < count && position + i < int(len); ++k) {
    const int at = position + i;
    const int w = m.byteWait[at] > 0 ? m.byteWait[at] : 0;
    // A wait of 999 is no pause here; UpdateWindowText gives it a cadence of its own.
    if (w != 0 && w != 999) {
      if (g_bytePause.active) {
        AdvanceTween(&g_bytePause, elapsedMs);
        return i;
      }
      if (g_bytePause.duration == 0 || g_bytePause.elapsed < g_bytePause.duration) {
        g_bytePause = TweenTimer{0, 1, 0, uint32_t(w), 0, 0, 0};
        return i;
      }
      m.byteWait[at] = 0;  // this pause has run
    }
    // Back to a zero duration, which is how the next waiting byte knows that its pause has not
    // started.
    g_bytePause = {};
    i += PairAt(g_messageText, size_t(at), len) ? 2 : CharLen(g_messageText, size_t(at), len);
  }
  return i;
}

// Shows text in proportion to the time passed, plus one so that something appears at once. For 40
// one-byte characters over 2000 ms, 500 ms gives 10 + 1 = 11. The count starts at the first byte,
// so pauses still hold it back; a duration of 0 or less returns the full length.
int ComputeTimedReveal(const char* text, int durationMs, uint32_t startMs, uint32_t elapsedMs) {
  const int len = int(strnlen(text ? text : "", kMessageBytes - 1));
  if (durationMs <= 0) return len;
  const uint32_t t = platform::NowMs() - startMs;
  const double part = double(std::min<uint32_t>(t, uint32_t(durationMs))) / durationMs;
  const int c = std::min(int(part * len) + 1, len);
  return RevealCharacters(0, c, elapsedMs);
}

void UpdateWindowText(int ticks, int force, uint32_t elapsedMs) {
  MessageState& m = g_messageState;
  MessageWindowFade& fade = g_messageWindowFade;
  if (fade.fading) {
    // The step that ends the fade also clears the switching flag. Until then this function draws
    // no text.
    const bool novel = g_novelPage.switching || (g_windowShownInNovel && !fade.fadeIn);
    if (novel)
      StepNovelDimFade(ticks);
    else
      StepMessageWindowFade(ticks);
    if (!fade.fading) g_novelPage.switching = 0;
    return;
  }
  // Runs once, on the first frame after a fade has ended.
  if (fade.finished) {
    fade.finished = 0;
    RecomposeFacePortrait();
  }
  if (IsChoiceActive() && m.waitClick) return;
  g_revealTicks += ticks;
  // Taken before this frame's reveal, so a message completed now cannot also be released now.
  const bool wasFullyShown = m.fullyShown != 0;
  if (!m.waitClick && !force) return;
  if (m.hiddenByUser) return;

  // Nothing is shown yet. A pause on the first byte keeps this true for several frames, and the
  // setup is then simply repeated.
  const bool fresh = m.bytesShown == 0;
  if (fresh) {
    g_revealTicks = 0;
    g_textFadeQueue.count = 0;
    g_finishTextFades = 0;
  }
  if (fresh || g_messageFullRedraw) {
    RebuildWindowBackdrop();
    ComposeWindowPicture();
  }
  if (fresh) {
    m.drawnLine = m.drawnColumn = 0;
    ClearTextPlane();
    const RECT name = DrawSpeakerName();
    if (g_fontAntialias && !IsEmpty(name) && !g_messageFullRedraw) BlendTextRect(name);
  }

  const int len = int(MessageLength());
  if (!m.fullyShown) {
    int n = std::clamp(int(m.bytesShown), 0, len);
    const int before = n;
    const int speed = GetTextSpeed();
    // The order of these cases is their priority: showing all beats a timed reveal, which beats
    // the mode, the all-at-once flag and finally the player's text speed.
    if (m.showAllRequest || IsSkipping()) {
      n = len;
      m.showAllRequest = 0;
    } else if (m.timedReveal) {
      // The timed count starts from zero rather than adding to n, so the maximum keeps shown text
      // from disappearing.
      n = std::max(n, ComputeTimedReveal(g_messageText, m.timedRevealMs, m.timedRevealStart, elapsedMs));
    } else if (m.mode == 1) {
      n = CadenceStep(n, 6, ticks, false, elapsedMs);
    } else if (m.allAtOnce) {
      n = len;
      g_revealTicks = 0;
    } else if (n < kMessageBytes && m.byteWait[n] == 999) {
      n = CadenceStep(n, 6, ticks, false, elapsedMs);
    } else if (speed <= 2) {
      // Speeds 0, 1 and 2 step every 7, 5 and 3 ticks. Speed 3 shows one character per tick, and
      // higher speeds run on to the next pause or the end.
      n = CadenceStep(n, speed <= 0 ? 7 : speed == 1 ? 5 : 3, ticks, true, elapsedMs);
    } else {
      n += RevealCharacters(n, speed == 3 ? ticks : len, elapsedMs);
      g_revealTicks = 0;
    }
    n = std::min(n, len);
    m.bytesShown = n;
    // Layer moves tied to a text position start when the reveal reaches it; the -1 makes that
    // happen once.
    if (m.pendingMovePos >= 0 && m.pendingMovePos <= n) {
      StartPendingLayerMoves();
      m.pendingMovePos = -1;
    }
    if (n == len) {
      // The pause is reset so that a wait stored behind the last character starts from zero.
      g_bytePause = {};
      m.fullyShown = 1;
      g_clickWaitCell = 0;
    }
    // Only the bytes added in this call are drawn; earlier ones are still in the glyph plane.
    DrawMessageBytes(before, n, true, force);
  }

  // Without antialiasing nothing was blended piece by piece, so the whole glyph plane is laid over
  // the picture each frame.
  if (!g_fontAntialias) {
    const RECT all{0, 0, kMessageWindowWidth, kMessageWindowHeight};
    BlitOne(kWindowPicturePlane, kTextGlyphPlane, &all, &all, kBlitColourKey);
  } else if (g_messageFullRedraw) {
    BlendTextRect(RECT{0, 0, kMessageWindowWidth, kMessageWindowHeight});
  }
  g_messageFullRedraw = 0;
  // Has to follow the blends above, because it rebuilds the fading rectangles from the backdrop
  // over their full-strength text.
  DrawTextFades(kWindowPicturePlane, kWindowBackdropPlane, kTextGlyphPlane, g_messageTextCoverage);

  if (m.fullyShown) {
    // The slot behind the last character holds a pause for the end of the message.
    const int endWait = len < kMessageBytes ? m.byteWait[len] : 0;
    const bool endPause = endWait > 0 && endWait != 999;
    const bool fades = AreTextFadesPending() != 0;
    if (endPause) {
      if (g_bytePause.active)
        AdvanceTween(&g_bytePause, elapsedMs);
      else if (g_bytePause.duration == 0 && !fades)
        g_bytePause = TweenTimer{0, 1, 0, uint32_t(endWait), 0, 0, 0};
      const bool elapsed =
          !g_bytePause.active && g_bytePause.duration && g_bytePause.elapsed >= g_bytePause.duration;
      // When the end pause is over, the message goes on without a click, but not during a voice, a
      // fade or line steps.
      if (elapsed && !IsVoicePlaying() && !fades && !m.lineSteps) {
        m.byteWait[len] = 0;
        g_bytePause = {};
        m.waitClick = m.waiting = m.fullyShown = 0;
      }
    }
    // The release waits a frame after the auto-mode wait starts, as in the novel page.
    if (!fades && !g_autoMode.waitStarted) {
      g_autoMode.waitStarted = 1;
      g_autoMode.waitStartMs = platform::NowMs();
    } else if (!endPause && !fades && !m.keepText && ((m.waiting && wasFullyShown) || m.codesOnly) &&
               !IsVoicePlaying()) {
      // Unlike the release after an end pause, this one leaves waitClick set.
      m.waiting = 0;
      m.fullyShown = 0;
    }
  }

  CopyWindowToScreen(kWindowPicturePlane);
  UpdateWindowButtons();
  // Advancing after drawing lets a new entry be seen at its first step, 16, before it moves on.
  AdvanceTextFades(ticks, elapsedMs);
  AdvanceWindowButtonFades(ticks);
}

// Requests a full redraw of the text. With flag 0 the glyphs are drawn again too; otherwise the
// existing ones are only blended anew. The blending itself waits for the next update.
void RedrawMessageText(int flag) {
  MessageState& m = g_messageState;
  RequestConfirmDialogRedraw();
  if (m.waitClick) {
    g_messageFullRedraw = 1;
    m.backdropDirty = 1;
    if (IsNovelMode()) {
      if (!flag) RedrawNovelPage();
    } else if (!flag) {
      ClearTextPlane();
      g_linkRegions.clear();
      DrawSpeakerName();
      m.drawnLine = m.drawnColumn = 0;
      // Not live, so text that has already appeared is not queued to fade in again.
      DrawMessageBytes(0, std::clamp(int(m.bytesShown), 0, int(MessageLength())), false, 0);
    }
  }
  MarkChoiceWindowDirty();
  RecomposeFacePortrait();
  RequestHxrScreenRedraw();
}

// Splits the text into runs of one link and, within these, one size, and draws each with a single
// call. Links, layout words and colours are indexed by the same byte as the text. Returns the
// tallest cell height; drawn receives the area without any outline.
int DrawSizedTextRuns(const char* text, const uint16_t* links, const uint32_t* words, int x, int y,
                      int colour, uint8_t* coverage, const uint8_t* charColours, int altFont, RECT* drawn) {
  RECT all{0, 0, 0, 0};
  int tallest = 0;
  if (text && words) {
    const char* face = altFont ? g_altFontFace : GetConfiguredFaceName();
    const size_t len = strnlen(text, kMessageBytes - 1);
    // Glyphs are placed in window coordinates, but link regions are compared with the pointer and
    // need the window position added.
    const POINT window = MessageWindowPos();
    char buffer[kMessageBytes];
    int cx = x;
    size_t i = 0;
    while (i < len) {
      const uint16_t link = links ? links[i] : kNoLink;
      size_t runEnd = i;
      while (runEnd < len && (links ? links[runEnd] : kNoLink) == link) ++runEnd;
      size_t j = i;
      while (j < runEnd) {
        const int p = LayoutPercent(words[j]);
        size_t k = j;
        while (k < runEnd && LayoutPercent(words[k]) == p) ++k;
        const int cw = ScaleByPercent(p, 12), ch = ScaleByPercent(p, 24);
        const int yy = y + LayoutOffset(words[j]);
        std::memcpy(buffer, text + j, k - j);
        buffer[k - j] = 0;
        const int width = int(k - j) * cw;
        if (ch > 0) {
          int h;
          if (link == kNoLink) {
            h = DrawGlyphString(kTextGlyphPlane, colour, cx, yy, cw, ch, face, buffer, coverage,
                                charColours ? charColours + j : nullptr);
          } else {
            // Keyword links are drawn as the novel page draws them, underlined and clickable.
            h = DrawKeywordLink(
                link, kTextGlyphPlane, cx, yy, cw, ch, face, buffer, coverage,
                RECT{window.x + cx, window.y + yy, window.x + cx + width, window.y + yy + ch});
          }
          if (h > 0) all = Union(all, RECT{cx, yy, cx + width, yy + h});
          tallest = std::max(tallest, ch);
        }
        // A run scaled down to no height draws nothing, yet its width still counts.
        cx += width;
        j = k;
      }
      i = runEnd;
    }
  }
  if (drawn) *drawn = all;
  return tallest;
}

// The variant with one cell size, for any plane. Each run's x follows from its byte index. Link
// regions get only the horizontal offset, so y must already be a screen coordinate.
int DrawTextRuns(const char* text, const uint16_t* links, PlaneId plane, int x, int y, int colour,
                 int cellWidth, int cellHeight, uint8_t* coverage, const uint8_t* charColours,
                 int regionXOffset, int altFont) {
  if (!text) return 0;
  const char* face = altFont ? g_altFontFace : GetConfiguredFaceName();
  const size_t len = strnlen(text, kMessageBytes - 1);
  char buffer[kMessageBytes];
  int tallest = 0;
  size_t i = 0;
  while (i < len) {
    const uint16_t link = links ? links[i] : kNoLink;
    size_t end = i;
    while (end < len && (links ? links[end] : kNoLink) == link) ++end;
    std::memcpy(buffer, text + i, end - i);
    buffer[end - i] = 0;
    const int rx = x + int(i) * cellWidth;
    int h;
    if (link == kNoLink) {
      h = DrawGlyphString(plane, colour, rx, y, cellWidth, cellHeight, face, buffer, coverage,
                          charColours ? charColours + i : nullptr);
    } else {
      const int left = rx + regionXOffset;
      h = DrawKeywordLink(link, plane, rx, y, cellWidth, cellHeight, face, buffer, coverage,
                          RECT{left, y, left + int(end - i) * cellWidth, y + cellHeight});
    }
    tallest = std::max(tallest, h);
    i = end;
  }
  return tallest;
}

// Spreads the ruby over a wider base, or else centres it. Each byte is 4 pixels wide. The
// rectangle is empty when nothing was drawn.
RECT* DrawRubyText(int baseWidth, RECT* out, PlaneId plane, int colour, int x, int y, int rubyCharacters,
                   double widthFactor, const char* ruby, uint8_t* coverage, int coverageWidth) {
  RECT r{0, 0, 0, 0};
  if (ruby && out) {
    const char* face = GetConfiguredFaceName();
    const int top = std::max(y, 0);
    const size_t len = strnlen(ruby, kRubyTextBytes - 1);
    const int m = 4 * int(len);
    const int base = int(baseWidth * widthFactor);
    if (len > 0 && base > m) {
      // There is one more gap than characters, so both ends stay free. Three two-byte characters
      // over 72 pixels give (72 - 24) / 4 = 12, placing them at 12, 32 and 52 from x.
      const int gap = (base - m) / (std::max(rubyCharacters, 0) + 1);
      int offset = 0, k = 0;
      int first = -1, last = 0;
      for (size_t i = 0; i < len; ++k) {
        const int n = CharacterLength(reinterpret_cast<const unsigned char*>(ruby + i), len - i);
        char one[3] = {ruby[i], n == 2 ? ruby[i + 1] : '\0', '\0'};
        const int cx = x + offset + (k + 1) * gap;
        DrawGlyphString(plane, colour, cx, top, 4, 8, face, one, coverage, nullptr);
        if (first < 0) first = cx;
        last = cx + 4 * n;
        offset += 4 * n;
        i += size_t(n);
      }
      r = RECT{first, top, last, top + 8};
    } else if (len > 0) {
      // A ruby wider than its base hangs over on both sides: 40 pixels over 24 start 8 to the
      // left. It is then kept within the coverage; one wider than that is not drawn.
      int rx = std::max(0, x + base / 2 - m / 2);
      if (rx + m > coverageWidth) rx = coverageWidth - m;
      if (rx >= 0) {
        DrawGlyphString(plane, colour, rx, top, 4, 8, face, ruby, coverage, nullptr);
        r = RECT{rx, top, rx + m, top + 8};
      }
    }
  }
  if (out) *out = r;
  return out;
}

// Returns 1 when the entry was queued, and also when the text is immediate and none was needed. A
// full queue or an empty clipped rectangle gives 0.
int AddTextFadeRect(int speed, const RECT* rect, int immediate, int fast, int mode, int effect,
                    int blockWidth, int spare, uint32_t blockColour, int fullScreen) {
  TextFadeQueue& q = g_textFadeQueue;
  if (q.count < 0 || q.count >= kTextFadeEntries || !rect) return 0;
  if (immediate || fast || speed >= 4) {
    // Text shown at once also ends the earlier fades: at step 1 the next draw completes them.
    for (int i = 0; i < q.count; ++i)
      if (q.step[i] > 1) q.step[i] = 1;
    return 1;
  }
  // The speed belongs to the whole queue, so a new entry also changes the pace of those still
  // running.
  q.speed = speed;
  const RECT clip = Intersect(*rect, RECT{0, 0, 1024, fullScreen ? 768 : kMessageWindowHeight});
  if (IsEmpty(clip)) return 0;
  const int i = q.count++;
  q.step[i] = 16;
  q.tickAccumulator[i] = 0;
  q.rect[i] = clip;
  q.effect[i] = effect;
  q.mode[i] = mode;
  q.blockWidth[i] = blockWidth;
  q.spare[i] = spare;
  q.blockColour[i] = blockColour;
  return 1;
}

// A negative mode marks a fade-out. When it is cut short, the first call only ends the other
// fades; the second uses a speed of at most 3 so that an entry is really queued, and that entry
// starts at its last step. It therefore still passes through DrawTextFades, which reports its end.
int QueueLinesFadeOut(int speed, const RECT* rect, int immediate, int fast) {
  TextFadeQueue& q = g_textFadeQueue;
  const bool cut = immediate || fast || speed >= 4;
  if (cut) AddTextFadeRect(speed, rect, immediate, fast, -1, 0, 0, 0, 0, 1);  // the others end too
  const int queued = q.count;
  if (!AddTextFadeRect(cut ? std::min(speed, 3) : speed, rect, 0, 0, -1, 0, 0, 0, 0, 1) || q.count == queued)
    return 0;
  if (cut) q.step[q.count - 1] = 1;
  return 1;
}

// Speeds 0, 1, 2 and 3 need 3, 2, 1 and 1 ticks per step, so the 15 steps from 16 to 1 take 45, 30
// or 15 ticks. It never goes below 1: only DrawTextFades sets 0, after the final draw.
void AdvanceTextFades(int ticks, uint32_t elapsedMs) {
  TextFadeQueue& q = g_textFadeQueue;
  static const int kDivisor[4] = {3, 2, 1, 1};
  const int divisor = kDivisor[std::clamp(int(q.speed), 0, 3)];
  for (int i = std::min(q.count, kTextFadeEntries) - 1; i >= 0 && q.step[i] > 1; --i) {
    q.tickAccumulator[i] += ticks;
    if (q.tickAccumulator[i] >= divisor) {
      q.step[i] = std::max(1, q.step[i] - q.tickAccumulator[i] / divisor);
      // The remainder is carried over: 5 ticks at 3 per step make one step and leave 2.
      q.tickAccumulator[i] %= divisor;
    }
  }
  AdvanceTween(&g_textFadeBlockTween, elapsedMs);
}

// Draws the pending entries over the backdrop and retires those at their last step. The coverage
// must match the glyph plane in width and height, since its stride is taken from there. Returns 1
// when a fade-out was retired in this call.
int DrawTextFades(PlaneId destination, PlaneId backdrop, PlaneId glyphs, uint8_t* coverage) {
  TextFadeQueue& q = g_textFadeQueue;
  platform::Surface* glyphSurface = PlaneSurface(glyphs);
  if (!coverage || !glyphSurface) return 0;
  const int stride = platform::SurfaceWidth(glyphSurface);
  const size_t bytes = size_t(stride) * size_t(platform::SurfaceHeight(glyphSurface));
  const RECT bounds{0, 0, stride, platform::SurfaceHeight(glyphSurface)};
  int retiredNegative = 0;
  const int newest = std::min(q.count, kTextFadeEntries) - 1;
  for (int i = newest; i >= 0 && q.step[i] != 0; --i) {
    const RECT r = Intersect(q.rect[i], bounds);
    const POINT at{r.left, r.top};
    const SIZE size{r.right - r.left, r.bottom - r.top};
    const int s = q.step[i];
    if (s > 1 && !g_finishTextFades) {
      if (!IsEmpty(r)) {
        const bool out = q.mode[i] < 0;
        // The two ends of the gradient lie one step apart. At step 8 a fade-in scales from 144 to
        // 128 of 256, a fade-out from 112 to 128.
        const int a = out ? 16 * (s - 1) : 256 - 16 * (s - 1);
        const int b = out ? 16 * s : 256 - 16 * s;
        MaskRectBackup backup{};
        ScaleMaskRectGradient(&r, &backup, uint16_t(std::max(a, 0)), coverage, stride, 1,
                              uint16_t(std::max(b, 0)));
        BlendPlanes(destination, backdrop, glyphs, at, at, at, size, 0, coverage, MaskAlpha, bytes);
        // The scaling is undone at once, so the next frame starts from the full coverage and not
        // from a fainter one.
        RestoreMaskRect(&backup);
      }
      // Only the newest entry gets the pulsing block at its right edge, and only when it has an
      // effect and a block width.
      if (q.effect[i] && i == newest && q.mode[i] >= 0 && q.blockWidth[i] > 0 && size.cy > 0 &&
          CreatePlane(kFadeBlockPlane, q.blockWidth[i], size.cy)) {
        FillPlane(kFadeBlockPlane, q.blockColour[i]);
        const POINT blockAt{r.right, r.top};
        const int alpha = std::clamp(int(GetTweenProgress(&g_textFadeBlockTween) * 255), 0, 255);
        BlendPlanes(destination, destination, kFadeBlockPlane, blockAt, blockAt, POINT{0, 0},
                    SIZE{q.blockWidth[i], size.cy}, uint16_t(alpha), nullptr, 0);
        FreePlane(kFadeBlockPlane);
      }
    } else {
      if (!IsEmpty(r))
        BlendPlanes(destination, backdrop, glyphs, at, at, at, size, 0, coverage, MaskAlpha, bytes);
      q.step[i] = 0;
      if (q.mode[i] < 0) retiredNegative = 1;
    }
  }
  return retiredNegative;
}

// Finished entries stay in the queue at step 0, so the count alone does not tell whether a fade is
// running.
int AreTextFadesPending() {
  const TextFadeQueue& q = g_textFadeQueue;
  for (int i = 0; i < std::min(q.count, kTextFadeEntries); ++i)
    if (q.step[i] != 0) return 1;
  return 0;
}

// The right and bottom edges are outside, and where regions overlap the one drawn first wins.
// Returns -1 when there is none.
int FindLinkAtPoint(int x, int y) {
  for (const LinkRegion& region : g_linkRegions)
    if (x >= region.rect.left && x < region.rect.right && y >= region.rect.top && y < region.rect.bottom)
      return region.keywordId;
  return -1;
}

// Posts a message only when the shape changes, so pointer updates over the same area cause none.
void SetCursorShape(int shape) {
  if (g_cursorShape == shape) return;
  g_cursorShape = shape;
  if (g_mainWindow) platform::PostWindowMessage(g_mainWindow, platform::WindowMessage::SetCursor);
}

// Regions outlive a hidden message window, so outside novel mode they count only while the window
// is shown.
int FindGameLinkAtPoint(int x, int y) {
  if (!IsNovelMode() && !g_messageWindowFade.shown) return -1;
  return FindLinkAtPoint(x, y);
}

void UpdateLinkCursor(int x, int y) {
  const bool hand = FindGameLinkAtPoint(x, y) >= 0 && !g_messageState.hiddenByUser &&
                    !g_messageWindowFade.fading && !IsTransitionActive() && !IsLinkHoverBlockedByScreen();
  SetCursorShape(hand ? 1 : 0);
}
