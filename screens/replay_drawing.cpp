// Drawing the scene-replay screens: the list screen (play list, thumbnail grid, help lines) and the
// save and load screens (four slot rows), from their multi-part pictures and one text plane each.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/blend.h"
#include "display/glyph.h"
#include "display/scaler.h"
#include "platform/gdi_draw.h"
#include "screens/replay_screen.h"
#include "screens/screen_common.h"
#include "shell/shell.h"

namespace {

// Indices into the list screen's parts. The part after kPartPlayButton is the same button's look
// while the pointer is on it.
constexpr int kPartCell = 37, kPartPlayButton = 38;

// DrawListHelp picks by position: 0 to 5 for regions 1 to 6, 6 or 7 for a list row depending on
// exchanged mouse buttons, 8 for region 23, 9 and 10 for a grid cell and its play button, 11
// during a drag. A hex escape swallows every hex digit after it, so a trail byte that is such a
// digit is written as an escape too (\x43, not C).
const char* const kHelpTexts[12] = {
    "\x83^\x83\x43\x83g\x83\x8b\x82\xc9\x96\xdf\x82\xe8\x82\xdc\x82\xb7\x81\x42",  // タイトルに戻ります。
    "\x93o\x98^"
    "\x83\x8a\x83X\x83g\x82\xcc\x90\xe6\x93\xaa\x82\xa9\x82\xe7\x8d\xc4\x90\xb6\x82\xb5\x82\xdc\x82\xb7"
    "\x81\x42",  // 登録リストの先頭から再生します。
    "\x93o\x98^"
    "\x83\x8a\x83X\x83g\x82\xcc\x8d\xc4\x90\xb6\x83\x41\x83\x43\x83R\x83\x93\x82\xcc\x88\xca\x92u\x82\xa9"
    "\x82\xe7\x8d\xc4\x90\xb6\x82\xb5\x82\xdc\x82\xb7\x81\x42",  // 登録リストの再生アイコンの位置から再生します。
    "\x93o\x98^"
    "\x83\x8a\x83X\x83g\x82\xf0\x82\xb7\x82\xd7\x82\xc4\x8f\xc1\x8b\x8e\x82\xb5\x82\xdc\x82\xb7\x81\x42",
    // 登録リストをすべて消去します。
    "\x8c\xbb\x8d\xdd\x82\xcc\x93o\x98^\x83\x8a\x83X\x83g\x82\xf0\x83Z\x81["
    "\x83u\x82\xb5\x82\xdc\x82\xb7\x81\x42",
    // 現在の登録リストをセーブします。
    "\x93o\x98^\x83\x8a\x83X\x83g\x82\xf0\x83\x8d\x81[\x83h\x82\xb5\x82\xdc\x82\xb7\x81\x42",  // 登録リストをロードします。
    // ドラッグアンドドロップで順番変更。\n左クリックで選択位置を変更。右クリックで削除。
    "\x83h\x83\x89\x83\x62\x83O\x83\x41\x83\x93\x83h\x83h\x83\x8d\x83\x62\x83v\x82\xc5\x8f\x87\x94\xd4\x95"
    "\xcf\x8dX"
    "\x81\x42\\n\x8d\xb6\x83N\x83\x8a\x83\x62\x83N\x82\xc5\x91I\x91\xf0\x88\xca\x92u\x82\xf0\x95\xcf\x8dX\x81"
    "\x42"
    "\x89\x45\x83N\x83\x8a\x83\x62\x83N\x82\xc5\x8d\xed\x8f\x9c\x81\x42",
    // ドラッグアンドドロップで順番変更。\n右クリックで選択位置を変更。左クリックで削除。
    "\x83h\x83\x89\x83\x62\x83O\x83\x41\x83\x93\x83h\x83h\x83\x8d\x83\x62\x83v\x82\xc5\x8f\x87\x94\xd4\x95"
    "\xcf\x8dX"
    "\x81\x42\\n\x89\x45\x83N\x83\x8a\x83\x62\x83N\x82\xc5\x91I\x91\xf0\x88\xca\x92u\x82\xf0\x95\xcf\x8dX\x81"
    "\x42"
    "\x8d\xb6\x83N\x83\x8a\x83\x62\x83N\x82\xc5\x8d\xed\x8f\x9c\x81\x42",
    "\x91S\x83V\x81["
    "\x83\x93\x82\xf0\x8d\xc5\x8f\x89\x82\xa9\x82\xe7\x8d\xc4\x90\xb6\x82\xb5\x82\xdc\x82\xb7\x81\x42",
    // 全シーンを最初から再生します。
    // サムネイル右上の再生ボタンで単独再生できます。\n登録リストへの追加は、ドラッグアンドドロップで行います。
    "\x83T\x83\x80\x83l\x83\x43\x83\x8b\x89\x45\x8f\xe3\x82\xcc\x8d\xc4\x90\xb6\x83{\x83^"
    "\x83\x93\x82\xc5\x92P\x93\xc6"
    "\x8d\xc4\x90\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb7\x81\x42\\n\x93o\x98^"
    "\x83\x8a\x83X\x83g\x82\xd6\x82\xcc\x92\xc7"
    "\x89\xc1\x82\xcd\x81\x41\x83h\x83\x89\x83\x62\x83O\x83\x41\x83\x93\x83h\x83h\x83\x8d\x83\x62\x83v\x82"
    "\xc5\x8ds"
    "\x82\xa2\x82\xdc\x82\xb7\x81\x42",
    "\x82\xb1\x82\xcc\x83T\x83\x80\x83l\x83\x43\x83\x8b\x82\xcc\x83V\x81["
    "\x83\x93\x82\xf0\x92P\x93\xc6\x8d\xc4\x90\xb6"
    "\x82\xb5\x82\xdc\x82\xb7\x81\x42",  // このサムネイルのシーンを単独再生します。
    "\x83\x8a\x83X\x83g\x8d\x80\x96\xda\x88\xda\x93\xae\x92\x86\x81\x42",  // リスト項目移動中。
};

// Entry 0 belongs to region 1, 1 and 2 to saving, 3 and 4 to loading; the second of each pair is
// for exchanged mouse buttons.
const char* const kSlotHelpTexts[5] = {
    "HXR\x89\xe6\x96\xca\x82\xc9\x96\xdf\x82\xe8\x82\xdc\x82\xb7\x81\x42",  // HXR画面に戻ります。
    "\x8d\xb6\x83N\x83\x8a\x83\x62\x83N\x82\xc5\x93o\x98^"
    "\x83\x8a\x83X\x83g\x82\xcc\x93\xe0\x97\x65\x82\xf0\x95\xdb"
    "\x91\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb7\x81\x42",  // 左クリックで登録リストの内容を保存できます。
    "\x89\x45\x83N\x83\x8a\x83\x62\x83N\x82\xc5\x93o\x98^"
    "\x83\x8a\x83X\x83g\x82\xcc\x93\xe0\x97\x65\x82\xf0\x95\xdb"
    "\x91\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb7\x81\x42",  // 右クリックで登録リストの内容を保存できます。
    // 左クリックで登録リストにロードできます。\n右クリックでデータを削除できます。
    "\x8d\xb6\x83N\x83\x8a\x83\x62\x83N\x82\xc5\x93o\x98^\x83\x8a\x83X\x83g\x82\xc9\x83\x8d\x81["
    "\x83h\x82\xc5\x82\xab"
    "\x82\xdc\x82\xb7\x81\x42\\n\x89\x45\x83N\x83\x8a\x83\x62\x83N\x82\xc5\x83\x66\x81[\x83^"
    "\x82\xf0\x8d\xed\x8f\x9c"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb7\x81\x42",
    // 右クリックで登録リストにロードできます。\n左クリックでデータを削除できます。
    "\x89\x45\x83N\x83\x8a\x83\x62\x83N\x82\xc5\x93o\x98^\x83\x8a\x83X\x83g\x82\xc9\x83\x8d\x81["
    "\x83h\x82\xc5\x82\xab"
    "\x82\xdc\x82\xb7\x81\x42\\n\x8d\xb6\x83N\x83\x8a\x83\x62\x83N\x82\xc5\x83\x66\x81[\x83^"
    "\x82\xf0\x8d\xed\x8f\x9c"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb7\x81\x42",
};

constexpr const char* kCountFormat = "\x93o\x98^\x90\x94 %3d";  // 登録数 %3d
constexpr const char* kNoData =
    "\x83\x66\x81[\x83^\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";  // データがありません
// The \x81 and the @ after it form one two-byte character, so the @ is not punctuation to be
// edited. kNoDate keeps the same layout.
constexpr const char* kDateFormat = "%4d/%02d/%02d\x81@%02d:%02d:%02d";
constexpr const char* kNoDate = "----/--/--\x81@--:--:--";
constexpr const char* kSceneFormat = "\x91I\x91\xf0\x83V\x81[\x83\x93\x81u%s\x81v";  // 選択シーン「%s」
constexpr const char* kSaveDataFormat =
    "\x83Z\x81[\x83u\x83\x66\x81[\x83^\x81@No.%02d";  // セーブデータ　No.%02d
// Two bytes long, which CutHxrRowTitle counts on: 28 bytes of title plus this make 30.
constexpr const char* kEllipsis = "\x81\x63";         // …

// The lead bytes of two-byte characters in Shift-JIS. The gap from 0xA0 to 0xDF holds single-byte
// characters, so it must not be closed.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// One frame's drawing: the page, the mode's parts and masks, its text plane and coverage.
struct Canvas {
  // The references point into the screen object, so a Canvas owns nothing and must not outlive the
  // DrawHxrScreen call that builds it.
  HxrScreen& s;
  PlaneId page;
  bool slots;
  PlaneId textPlane;
  MaskBuffer& coverage;
  const char* face;

  // Null for an index outside the loaded parts. The drawing methods below then draw nothing, so
  // callers need not check.
  const ZokFrameInfo* Part(int k) const {
    const auto& parts = slots ? s.dataParts : s.mainParts;
    return k >= 0 && k < int(parts.size()) ? &parts[size_t(k)] : nullptr;
  }
  PlaneId PlaneOf(int k) const { return slots ? HxrDataPlane(s, k) : HxrMainPlane(k); }

  // Part k through its mask with its corner at `at`, height rows of it.
  void Draw(int k, POINT at, int height) const {
    const ZokFrameInfo* p = Part(k);
    const auto& masks = slots ? s.dataMasks : s.mainMasks;
    // The masks are a separate list and may be shorter than the parts, so the index is checked
    // against both.
    if (!p || size_t(k) >= masks.size()) return;
    const MaskBuffer& m = masks[size_t(k)];
    if (height <= 0 || p->width <= 0 || !m.data) return;
    BlendPlanes(page, page, PlaneOf(k), at, at, POINT{0, 0}, SIZE{p->width, std::min(height, p->height)}, 0,
                m.data, MaskAlpha, size_t(m.width) * size_t(m.height));
  }
  // Part k dy pixels below its placement, its bottom cut by cut pixels.
  void Blend(int k, int dy = 0, int cut = 0) const {
    // Equal dy and cut keep the bottom edge in place. For the append zone under three rows both
    // are 90: the part starts 90 pixels lower and is 90 shorter. Once the cut reaches the full
    // height, Draw does nothing.
    if (const ZokFrameInfo* p = Part(k)) Draw(k, POINT{p->x, p->y + dy}, p->height - cut);
  }
  void BlendAt(int k, int x, int y) const {
    if (const ZokFrameInfo* p = Part(k)) Draw(k, POINT{x, y}, p->height);
  }

  void Text(int x, int y, int cellW, int cellH, int colour, const char* text) const {
    // The glyphs go to the text plane and the coverage buffer, not to the page. They become
    // visible in PutTextPlane, so text lies above everything drawn on the page, whatever the order
    // of calls.
    DrawGlyphString(textPlane, colour, x, y, cellW, cellH, face, text, coverage.data, nullptr);
  }

  // Lines split at backslash-n (walking characters, so that a trail byte is never taken for one).
  void Lines(int x, int y, int pitch, int cellW, int cellH, int colour, const char* text) const {
    // The separator is the two characters backslash and n, not a newline byte. With y 687 and
    // pitch 26, the second line is drawn at 713.
    std::string line;
    for (const char* p = text; *p;) {
      if (p[0] == '\\' && p[1] == 'n') {
        Text(x, y, cellW, cellH, colour, line.c_str());
        line.clear();
        y += pitch;
        p += 2;
        continue;
      }
      // A lead byte standing last in the string counts as one byte; taking two would step over the
      // terminator.
      const int n = IsLead(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
      line.append(p, size_t(n));
      p += n;
    }
    if (!line.empty()) Text(x, y, cellW, cellH, colour, line.c_str());
  }
};

// A thumbnail plane copied (cut to the page) with its corner at (x, y).
void CopyThumb(const HxrScreen& s, PlaneId page, int record, int x, int y) {
  // Callers pass -1 for no scene, which ends here without drawing.
  if (record < 0 || record >= int(s.records.size())) return;
  const PlaneId plane = HxrThumbPlane(s, record);
  int w = 0, h = 0;
  if (!GetPlaneSize(plane, &w, &h)) return;
  w = std::min(w, kHxrThumbWidth);
  h = std::min(h, kHxrThumbHeight);
  const RECT from{0, 0, w, h};
  const RECT to{x, y, x + w, y + h};
  const BlitEntry list[] = {{page, plane, &from, &to, 0}, {kEndOfBlitList, 0, nullptr, nullptr, 0}};
  BlitList(list);
}

// The dragged thumbnail at half strength, clipped to the page.
void BlendDraggedThumb(const HxrScreen& s, PlaneId page, int record, int x, int y) {
  if (record < 0 || record >= int(s.records.size())) return;
  const PlaneId plane = HxrThumbPlane(s, record);
  int w = 0, h = 0, pw = 0, ph = 0;
  if (!GetPlaneSize(plane, &w, &h) || !GetPlaneSize(page, &pw, &ph)) return;
  w = std::min(w, kHxrThumbWidth);
  h = std::min(h, kHxrThumbHeight);
  // Cutting the left or top edge must shift the source by the same amount. At x = -20 the visible
  // part starts at page column 0 and at thumbnail column 0 - (-20) = 20.
  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = std::min(x + w, pw), bottom = std::min(y + h, ph);
  if (right <= left || bottom <= top) return;
  BlendPlanes(page, page, plane, POINT{left, top}, POINT{left, top}, POINT{left - x, top - y},
              SIZE{right - left, bottom - top}, 128, nullptr, 0);
}

void PutTextPlane(const Canvas& c) {
  const ZokFrameInfo* base = c.Part(0);
  if (!base) return;
  // With antialiasing, the coverage gathered by Canvas::Text serves as the mask for the blend over
  // the area of part 0. Otherwise the plane is copied whole, with 1 as last argument where the
  // background copy passes 0.
  if (g_fontAntialias)
    BlendPlanes(c.page, c.page, c.textPlane, POINT{0, 0}, POINT{0, 0}, POINT{0, 0},
                SIZE{base->width, base->height}, 0, c.coverage.data, MaskAlpha,
                size_t(c.coverage.width) * size_t(c.coverage.height));
  else
    CopyWholePlane(c.page, c.textPlane, 1);
}

int Top(const HxrScreen& s, int bar) { return s.scrollBars[bar] ? s.scrollBars[bar]->topRow : 0; }
// A missing bar counts as at its end, and Top gives it row 0, so both arrows take their
// end-of-range look. The same happens when all rows fit: top row 0, 10 visible and 6 in all gives
// 10 >= 6.
bool AtEnd(const HxrScreen& s, int bar) {
  const ScrollBar* b = s.scrollBars[bar];
  return !b || b->topRow + b->visibleRows >= b->totalRows;
}
bool BarDragged(const HxrScreen& s, int region) { return s.drag.active && s.drag.region == region; }

// Each arrow has three looks two parts apart: plain, hovered and at the end of the range. The up
// and down looks alternate, so with up = 10 and down = 11 they are 10, 12, 14 and 11, 13, 15. The
// end look wins over hovering, and the down arrow's region follows the up arrow's.
void DrawArrows(const Canvas& c, int bar, int upRegion, int up, int down, int track) {
  const HxrScreen& s = c.s;
  c.Blend(Top(s, bar) == 0 ? up + 4 : s.hoveredRegion == upRegion ? up + 2 : up);
  c.Blend(AtEnd(s, bar) ? down + 4 : s.hoveredRegion == upRegion + 1 ? down + 2 : down);
  c.Blend(track);
}

int DraggedRecord(const HxrScreen& s) {
  const HxrDrag& d = s.drag;
  // The drag's value depends on where it began: from the grid it is already a record index, from
  // the list it is a position in the play list and has to be looked up and range-checked.
  if (d.region >= 24 && d.region <= 32) return d.value;
  if (d.region >= 10 && d.region <= 19 && d.value >= 0 && d.value < s.playListLength)
    return s.playList[d.value];
  return -1;
}

const char* Title(const HxrScreen& s, int record) {
  return record >= 0 && record < int(s.records.size()) ? s.records[size_t(record)].title.c_str() : "";
}

void DrawListHelp(const Canvas& c) {
  const HxrScreen& s = c.s;
  const int region = s.hoveredRegion;
  const bool movedDrag = s.drag.active && s.drag.moved;
  if (region == 0 && !movedDrag) return;
  // While a scroll bar is dragged the pointer may pass over other regions; their help is held back
  // until it is let go.
  if (BarDragged(s, 9) || BarDragged(s, 22)) return;
  auto help = [&](int text, int y) { c.Lines(98, y, 26, 12, 24, 0, kHelpTexts[text]); };
  if (region >= 1 && region <= 6) {
    help(region - 1, 653);
  } else if (region == 23) {
    help(8, 653);
  } else if (region >= 10 && region <= 19) {
    // Regions count visible rows, so the first shown row is added: with row 5 on top, region 12 is
    // play list entry 7. Regions of rows past the list's end give no help.
    const int at = Top(s, 0) + region - 10;
    if (at >= s.playListLength) return;
    c.Text(98, 653, 16, 32, 1, Title(s, s.playList[at]));
    help(platform::SystemMouseButtonsExchanged() ? 7 : 6, 687);
  } else if (region >= 24 && region <= 41) {
    // Regions 24 to 32 are the nine cells and 33 to 41 their play buttons, so 26 and 35 both mean
    // cell 2. With the grid scrolled by one row that is seen scene 1 * 3 + 2 = 5.
    const int cell = region >= 33 ? region - 33 : region - 24;
    const int record = GetNthSeenScene(&s, Top(s, 1) * 3 + cell);
    if (record < 0) return;
    c.Text(98, 653, 16, 32, 1, Title(s, record));
    help(region >= 33 ? 10 : 9, 687);
  } else if (region == 0 && movedDrag) {
    c.Text(98, 653, 16, 32, 1, Title(s, DraggedRecord(s)));
    help(11, 687);
  }
}

void DrawListScreen(const Canvas& c, const ClientPoint* pointer) {
  // The page is painted from back to front, so the numbered steps cannot be swapped freely: the
  // frame comes after the dragged thumbnail and covers it at the edges.
  HxrScreen& s = c.s;
  const int region = s.hoveredRegion;
  const bool empty = s.playListLength == 0;
  const bool movedDrag = s.drag.active && s.drag.moved;
  // 1. Buttons.
  c.Blend(region == 1 ? 3 : 2);
  // With an empty play list the disabled look wins over hovering, for regions 2 to 5 only; the
  // buttons of regions 1, 6 and 23 do not need a list.
  c.Blend(empty ? 8 : region == 2 ? 6 : 4);
  c.Blend(empty ? 9 : region == 3 ? 7 : 5);
  c.Blend(empty ? 26 : region == 4 ? 23 : 20);
  c.Blend(empty ? 27 : region == 5 ? 24 : 21);
  c.Blend(region == 6 ? 25 : 22);
  c.Blend(region == 23 ? 36 : 35);
  // 2. Arrows, tracks, then both thumbs on the drawn page.
  DrawArrows(c, 0, 7, 10, 11, 16);
  DrawArrows(c, 1, 20, 40, 41, 46);
  if (s.scrollBars[0]) PaintScrollBar(s.scrollBars[0], c.page, BarDragged(s, 9));
  if (s.scrollBars[1]) PaintScrollBar(s.scrollBars[1], c.page, BarDragged(s, 22));
  // 3. The big thumbnail: the dragged scene while it is aimed at the list, else the icon's.
  const int t = s.dropTarget;
  if (!empty || t != 0) {
    // Only an insertion place or the append zone counts as aiming. Any other target shows the play
    // icon's scene, and an icon outside the list gives -1, which CopyThumb ignores.
    const bool aimed = (t >= 1 && t <= 99) || t == HxrDrop::Append;
    const int record = aimed                                              ? DraggedRecord(s)
                       : s.playIcon >= 0 && s.playIcon < s.playListLength ? s.playList[s.playIcon]
                                                                          : -1;
    CopyThumb(s, c.page, record, 44, 122);
  }
  // 4. The append zone below the last row.
  if (movedDrag && t == HxrDrop::Append) c.Blend(30, 30 * s.playListLength, 30 * s.playListLength);
  // 5. Rows.
  const ZokFrameInfo* row = c.Part(17);
  const int top = Top(s, 0);
  for (int k = 0; k < kHxrListRows && row && top + k < s.playListLength; ++k) {
    const int at = top + k;
    const bool icon = at == s.playIcon;
    // The play icon's look wins over hovering. Rows are 30 pixels apart, and both the part and its
    // text are offset by that amount.
    c.Blend(icon ? 19 : region == 10 + k ? 18 : 17, 30 * k);
    char number[16];
    std::snprintf(number, sizeof number, "%03d", at + 1);
    const int y = row->y + 30 * k + 8;
    c.Text(row->x + 6, y, 8, 16, 0, number);
    c.Text(row->x + 32, y, 8, 16, 0, CutHxrRowTitle(Title(s, s.playList[at])).c_str());
    if (icon) c.Blend(34, 30 * k);
  }
  // 6. Where the drag would land.
  if (movedDrag) {
    // The target counts from 1 among the visible rows, not from the start of the list: 1 puts the
    // mark at its own placement and 4 puts it 90 pixels lower.
    if (t >= 1 && t <= 11) c.Blend(31, 30 * (t - 1));
    if (t == HxrDrop::ScrollUp) c.Blend(32);
    if (t == HxrDrop::ScrollDown) c.Blend(33);
  }
  // 7. The grid.
  for (int j = 0; j < 9; ++j) {
    // The bar counts grid rows of three scenes, hence the factor. The first negative record ends
    // the grid.
    const int record = GetNthSeenScene(&s, j + Top(s, 1) * 3);
    if (record < 0) break;
    // Cell 5 is column 2 of row 1, so its corner is at x = 399 + 380 = 779 and y = 188 + 150 =
    // 338.
    const int x = 399 + 190 * (j % 3), y = 188 + 150 * (j / 3);
    CopyThumb(s, c.page, record, x, y);
    if (region == 24 + j || region == 33 + j) {
      // The cell's frame and play button sit at the cell, not at their own placement.
      const int look = region == 33 + j ? kPartPlayButton + 1 : kPartPlayButton;
      c.BlendAt(kPartCell, x, y);
      c.BlendAt(look, x + 132, y + 9);
    }
  }
  // 8. The dragged thumbnail under the pointer.
  const bool draggingItem = movedDrag && ((s.drag.region >= 10 && s.drag.region <= 19) ||
                                          (s.drag.region >= 24 && s.drag.region <= 32));
  if (draggingItem && pointer) {
    int x = pointer->x, y = pointer->y;
    // The pointer arrives in client coordinates and the page is drawn in game coordinates, so a
    // scaled display needs the conversion. Subtracting the grab offset afterwards keeps the
    // grabbed spot under the pointer; without it the thumbnail's corner would jump there.
    if (g_displayScaler) ScreenToGame(&x, &y);
    BlendDraggedThumb(s, c.page, DraggedRecord(s), x - s.drag.grabX, y - s.drag.grabY);
  }
  // 9. The frame over everything.
  c.Blend(1);
  // 10 and 11. Help, the list's length.
  DrawListHelp(c);
  char length[16];
  std::snprintf(length, sizeof length, "%03d", s.playListLength);
  // The number changes colour when the list has reached its maximum length.
  c.Text(274, 153, 16, 32, s.playListLength >= kHxrPlayListMax ? 8 : 0, length);
}

void DrawSlotScreen(const Canvas& c) {
  HxrScreen& s = c.s;
  const bool load = s.mode == 2;
  const int region = s.hoveredRegion;
  c.Blend(region == 1 ? 4 : 3);
  const ZokFrameInfo* row = c.Part(5);
  const int top = Top(s, 2);
  for (int k = 0; k < kHxrSlotRows && row; ++k) {
    const int slot = top + k;
    if (slot < 0 || slot >= kHxrSlots) break;
    const HxrSlotInfo& info = s.slotInfos[slot];
    // An empty slot is greyed only for loading; for saving it is an ordinary target and keeps its
    // plain and hovered looks.
    const bool none = load && !info.exists;
    c.Blend(none ? 8 : region == 5 + k ? (load ? 7 : 6) : 5, 140 * k);
    const int x = row->x, y = row->y + 140 * k;
    const int colour = none ? 3 : 0;
    char number[16], count[32], date[48];
    FormatHxrSlotTexts(slot, info, number, count, date);
    c.Text(x + 200, y + 8, 11, 22, colour, number);
    c.Text(x + 400, y + 8, 11, 22, colour, count);
    c.Text(x + 200, y + 32, 11, 22, colour, date);
    const int record = info.iconRecord;
    // A slot can name a scene outside the present records. Its number, count and date are still
    // drawn, while the scene's title, description and thumbnail are left out.
    if (info.exists && record >= 0 && record < int(s.records.size())) {
      char scene[1100];
      std::snprintf(scene, sizeof scene, kSceneFormat, Title(s, record));
      c.Text(x + 200, y + 58, 11, 22, 0, scene);
      c.Lines(x + 200, y + 84, 24, 11, 22, 0, s.records[size_t(record)].description.c_str());
      CopyThumb(s, c.page, record, x + 2, y + 2);
    }
  }
  const bool atTop = top == 0, atEnd = AtEnd(s, 2);
  c.Blend(atTop ? 13 : region == 2 ? 11 : 9);
  c.Blend(atEnd ? 14 : region == 3 ? 12 : 10);
  c.Blend(15);
  if (s.scrollBars[2]) PaintScrollBar(s.scrollBars[2], c.page, BarDragged(s, 4));
  c.Blend(2);
  if (region == 0 || (region >= 2 && region <= 4) || BarDragged(s, 4)) return;
  auto help = [&](int text, int y) { c.Lines(98, y, 26, 12, 24, 0, kSlotHelpTexts[text]); };
  if (region == 1) {
    help(0, 653);
  } else if (region >= 5 && region <= 8) {
    char title[48];
    // Region 5 is the first visible slot, and numbers start at 1. With slot index 3 on top, region
    // 6 is index 4 and reads 5, the same number FormatHxrSlotTexts puts in the row.
    std::snprintf(title, sizeof title, kSaveDataFormat, top + region - 4);
    c.Text(98, 653, 12, 24, 0, title);
    const bool exchanged = platform::SystemMouseButtonsExchanged() != 0;
    help(load ? (exchanged ? 4 : 3) : (exchanged ? 2 : 1), 679);
  }
}

// Dragging onto the scroll signs moves the list one row every 250 ms until its end.
void RunAutoScroll(HxrScreen& s, uint32_t elapsedMs) {
  if (s.mode != 0) {
    s.scrollMs = 0;
    return;
  }
  if (s.dropTarget != HxrDrop::ScrollUp && s.dropTarget != HxrDrop::ScrollDown) return;
  // At 100 ms a frame the sum reaches 300 on the third call: the list moves one row and the sum
  // restarts at 0, dropping the extra 50. However long a frame lasts, it moves one row at most.
  s.scrollMs += elapsedMs;
  if (s.scrollMs < 250) return;
  s.scrollMs = 0;
  s.dirty = 1;
  ScrollBar* b = s.scrollBars[0];
  if (!b) return;
  if (s.dropTarget == HxrDrop::ScrollUp) {
    if (b->topRow > 0) b->topRow -= 1;
    // Clearing the target at the end of the range stops the timer and takes the scroll sign off
    // the screen. The bottom end below works the same way.
    if (b->topRow == 0) s.dropTarget = 0;
  } else {
    if (b->topRow + b->visibleRows < b->totalRows) b->topRow += 1;
    if (b->topRow + b->visibleRows >= b->totalRows) s.dropTarget = 0;
  }
}

}  // namespace

std::string CutHxrRowTitle(const char* title) {
  const size_t n = strnlen(title, 4096);
  if (n <= 30) return std::string(title, n);
  // Walk characters to see whether byte 28 starts the second half of one.
  size_t keep = 0;
  // Cutting at a fixed byte could leave half a character. If a two-byte character starts at byte
  // 27, the loop stops at 27 and the result is 27 + 2 = 29 bytes; with single bytes throughout it
  // is 28 + 2 = 30.
  while (keep < 28) {
    const size_t len = IsLead(static_cast<unsigned char>(title[keep])) ? 2 : 1;
    if (keep + len > 28) break;
    keep += len;
  }
  return std::string(title, keep) + kEllipsis;
}

void FormatHxrSlotTexts(int slot, const HxrSlotInfo& info, char number[16], char count[32], char date[48]) {
  // Array parameters are plain pointers here, so sizeof would not give the buffer size. The limits
  // 16, 32 and 48 are written out and must match the buffers callers pass.
  std::snprintf(number, 16, "No.%02d", slot + 1);
  if (info.exists)
    std::snprintf(count, 32, kCountFormat, info.count);
  else
    std::snprintf(count, 32, "%s", kNoData);
  // The time counts years from 1900 and months from 0, so year 100 and month 0 print as 2000 and
  // 01.
  const HxrSlotTime& t = info.modified;
  if (info.exists)
    std::snprintf(date, 48, kDateFormat, t.year + 1900, t.month + 1, t.day, t.hour, t.minute, t.second);
  else
    std::snprintf(date, 48, "%s", kNoDate);
}

int DrawHxrScreen(uint32_t elapsedMs, int plane, const ClientPoint* pointer) {
  HxrScreen* sp = g_hxrScreen;
  if (!sp) return 0;
  HxrScreen& s = *sp;
  // This has to run before the test of dirty, because a scroll step is itself what sets it while
  // the pointer rests on a scroll sign.
  RunAutoScroll(s, elapsedMs);
  if (!s.dirty) return 0;
  const bool slots = s.mode != 0;
  // The early returns from here on leave dirty set, so the drawing is tried again on the next
  // call. Only a finished page clears it and returns 1.
  if (slots && !AreHxrSlotPicturesHeld(s)) return 0;
  if (int(slots ? s.dataParts.size() : s.mainParts.size()) < (slots ? kHxrDataParts : kHxrMainParts))
    return 0;
  Canvas c{s,
           plane,
           slots,
           HxrTextPlane(s, slots ? 1 : 0),
           slots ? s.dataCoverage : s.mainCoverage,
           GetConfiguredFaceName()};
  if (!c.coverage.data) return 0;
  // Coverage and text plane are both emptied for each drawing; text left in either would show
  // through the new one.
  std::memset(c.coverage.data, 0, size_t(c.coverage.width) * size_t(c.coverage.height));
  ClearPlaneRect(c.textPlane, nullptr);
  // The background goes down first, as an opaque base for the masked parts: picture 0 for the list
  // and for saving, picture 1 for loading.
  CopyWholePlane(plane, c.PlaneOf(slots ? (s.mode == 1 ? 0 : 1) : 0), 0);
  if (slots)
    DrawSlotScreen(c);
  else
    DrawListScreen(c, pointer);
  PutTextPlane(c);
  s.dirty = 0;
  return 1;
}
