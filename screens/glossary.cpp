/*
 * Reads the glossary dictionary into memory and runs the two full-screen pages that show it: a
 * keyword list by category and a detail page with its text and links. List and detail share one
 * range of part planes, so one is closed before the other is opened. Input handlers change the
 * scroll, page or hovered item and raise the modal dirty flags; the draw functions then compose
 * the page, redoing the text plane only when the text flag is set. Detail text is copied, folded
 * and stripped of its codes before drawing, leaving a colour and a link for each remaining byte.
 */
#include "screens/glossary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "display/blend.h"
#include "display/glyph.h"
#include "display/transition.h"
#include "platform/files.h"
#include "resources/record_io.h"
#include "scene/frame_driver.h"
#include "scene/repaint.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/screen_common.h"
#include "shell/shell.h"
#include "text/message.h"
#include "text/reveal.h"

// State per keyword id: 0 is unknown (the list shows "?" and will not open it), 1 is met but not
// yet opened (the list shows the new badge), 2 is opened at least once. MarkKeywordEncountered
// raises 0 to 1 and PreparePage sets 2.
uint8_t g_keywordStates[kKeywordIds];
KeywordDictionary* g_keywordDictionary;
KeywordListScreen g_keywordList;
KeywordDetailScreen g_keywordDetail;

namespace {

// Both screens draw their parts from planes starting here and free them from here, so the list and
// the detail page must never be open together.
constexpr PlaneId kFirstPartPlane = 923;
constexpr PlaneId kListTextPlane = 965;
constexpr PlaneId kDetailTextPlane = 936;
constexpr PlaneId kNewBadgePlane = 2027;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
// One coverage byte for each pixel of a text plane: 1024 * 768 = 786432.
constexpr size_t kCoverageBytes = size_t(kScreenWidth) * kScreenHeight;
constexpr int kTitleColour = 15;
constexpr int kCellWidth = 12, kCellHeight = 24;
// Longest detail line in bytes, not characters: 56 single-byte characters or 28 double-byte ones.
constexpr int kLineBytes = 56;
constexpr size_t kMaxTipsFile = 64u << 20;
constexpr int kDialogGlideX = 446, kDialogGlideY = 302;
constexpr uint32_t kGlideMs = 250;

// List items.
constexpr int kItemBack = 1, kItemTitle = 2, kItemQuit = 3;
// These numbers are the values stored in the hit map and in the navigation grid as well as the
// cases of ListItem, so a change here has to be made in MakeListGrid and in the part arithmetic of
// DrawKeywordList too.
constexpr int kListScrollUp = 4, kListScrollDown = 5, kListFirstTab = 6, kListFirstRow = 16;
constexpr int kListLastRow = kListFirstRow + kKeywordListRows - 1;
// Detail items.
constexpr int kDetailToList = 4, kDetailPrevious = 5, kDetailNext = 6;

// First byte of a double-byte Shift-JIS character. The gap 0xA0 to 0xDF is left out because the
// half-width katakana there are single bytes.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// ---- Dictionary.

bool ValidId(int id) { return id >= 0 && id < kKeywordIds; }

// The string at offset of the text block ends within it: its end (the byte after the zero).
int64_t StringEnd(const KeywordDictionary& d, int64_t offset) {
  // Gives -1 for an offset outside the block or a string with no zero before the block ends. In a
  // block "ab", 0, "c", 0 of five bytes, offset 0 gives 3 and offset 3 gives 5, which equals
  // textSize and is no longer a valid start.
  if (offset < 0 || offset >= int64_t(d.textSize)) return -1;
  const void* zero = std::memchr(d.textBlock + offset, 0, size_t(d.textSize - offset));
  return zero ? static_cast<const char*>(zero) - d.textBlock + 1 : -1;
}

// Every string of a listed keyword (its title and each page) is terminated within the block.
bool KeywordStringsWhole(const KeywordDictionary& d, int id) {
  const int pages = d.pageCount[id];
  // A keyword owns pages + 1 strings and each takes at least its zero byte, so a count of textSize
  // or more cannot fit. This also bounds the loop below for absurd counts.
  if (pages < 1 || int64_t(pages) >= int64_t(d.textSize)) return false;
  int64_t at = d.firstString[id];
  // The title comes first and the pages follow it directly, hence one pass more than there are
  // pages.
  for (int i = 0; i <= pages; ++i) {
    at = StringEnd(d, at);
    // Only the last string may end exactly at textSize; an earlier one must leave room for the
    // next.
    if (at < 0 || (i < pages && at >= int64_t(d.textSize))) return false;
  }
  return true;
}

// Stands in an empty dictionary, with zero counts and null lists, while none is loaded, so callers
// need no null test of their own.
KeywordDictionary& Dictionary() {
  static KeywordDictionary empty{};
  return g_keywordDictionary ? *g_keywordDictionary : empty;
}

// Copies at most kKeywordTextBytes - 1 bytes of text, cut back to a character boundary.
void CopyCut(char* out, const char* text) {
  // A null text, which GetKeywordPage returns for a page that does not exist, becomes an empty
  // string. The buffer at out must hold kKeywordTextBytes.
  out[0] = 0;
  if (!text) return;
  const size_t len = strnlen(text, kKeywordTextBytes);
  size_t i = 0;
  while (i < len) {
    // A lead byte with nothing after it counts as one byte, so the walk does not step past the
    // end.
    const size_t n = IsLead(static_cast<unsigned char>(text[i])) && i + 1 < len ? 2 : 1;
    if (i + n > size_t(kKeywordTextBytes - 1)) break;
    i += n;
  }
  std::memcpy(out, text, i);
  out[i] = 0;
}

// ---- Text preparation.

struct KeywordCode {
  // Matched as a prefix of the text, case included: "%P" and "%p" are separate entries.
  const char* code;
  int following;  // characters that belong to it
  enum Effect { Skip, Break, Colour, LinkStart, LinkEnd } effect;
};

// In the order of the message codes, with what each does on a glossary page.
const KeywordCode kKeywordCodes[] = {
    {"\\n", 0, KeywordCode::Break},     {"%LC", 0, KeywordCode::Skip},    {"%C", 4, KeywordCode::Colour},
    {"%TS", 3, KeywordCode::LinkStart}, {"%TE", 0, KeywordCode::LinkEnd}, {"%AS", 2, KeywordCode::Skip},
    {"%AE", 0, KeywordCode::Skip},      {"%WS", 3, KeywordCode::Skip},    {"%WE", 0, KeywordCode::Skip},
    {"%LR", 0, KeywordCode::Skip},      {"%LL", 0, KeywordCode::Skip},    {"%K", 0, KeywordCode::Skip},
    {"%P", 0, KeywordCode::Skip},       {"%p", 0, KeywordCode::Skip},     {"%N", 0, KeywordCode::Break},
    {"%O", 0, KeywordCode::Skip},       {"%FE", 0, KeywordCode::Skip},    {"%FS", 0, KeywordCode::Skip},
    {"%LF", 0, KeywordCode::Skip},      {"%E", 0, KeywordCode::Skip},     {"%V", 0, KeywordCode::Skip},
    {"%W", 0, KeywordCode::Skip},       {"%T", 3, KeywordCode::Skip},     {"%XS", 2, KeywordCode::Skip},
    {"%XE", 0, KeywordCode::Skip},      {"%X", 3, KeywordCode::Skip},     {"%as", 2, KeywordCode::Skip},
    {"%FF", 3, KeywordCode::Skip},
};

// The position in this table is the colour number: "%CF44F" selects 9, and "FFFF" is 15, the
// colour that titles use and page text starts in.
const char* const kColourNames[16] = {"0000", "000F", "5555", "55FF", "5F5F", "77FF", "7F7F", "BFBF",
                                      "F00F", "F44F", "F55F", "F668", "F8FF", "FABF", "FF5F", "FFFF"};

// The first matching prefix wins, so longer codes must stand before shorter ones in the table. If
// "%T" came before "%TS", the text "%TS012" would lose "%TS01" as a code with three characters and
// leave a stray "2" on the page.
const KeywordCode* MatchKeywordCode(const char* p) {
  for (const KeywordCode& c : kKeywordCodes)
    if (std::strncmp(p, c.code, std::strlen(c.code)) == 0) return &c;
  return nullptr;
}

// "%TS" + three characters: the keyword id, or -1 when they do not read as one in the glossary.
int ReadLinkId(const char* p) {
  // The three characters are copied out so that strtol cannot run on into digits of the visible
  // text after them.
  char digits[4] = {p[0], p[1], p[2], 0};
  char* end = nullptr;
  // Base 10 is fixed, so "012" reads as 12 and not as octal. Digits followed by something else
  // still count: "01x" gives 1, and only a field without a leading number is refused.
  const long v = std::strtol(digits, &end, 10);
  return end != digits && v >= 0 && v < kKeywordIds ? int(v) : -1;
}

// ---- Screens.

KeywordListScreen& List() { return g_keywordList; }
KeywordDetailScreen& Detail() { return g_keywordDetail; }

// Zero for a category out of range as well as for one without a list, so loops bounded by this
// count never touch a null list.
int CategoryCount(int category) {
  const KeywordDictionary& d = Dictionary();
  return category >= 0 && category < kKeywordCategories && d.categoryLists[category]
             ? d.categoryCounts[category]
             : 0;
}

// Returns -1 when the index is outside the category; callers test for it before using the id as an
// array index.
int KeywordAt(int category, int index) {
  if (index < 0 || index >= CategoryCount(category)) return -1;
  return Dictionary().categoryLists[category][index];
}

const char* MessageFace() { return GetConfiguredFaceName(); }

// One screen's pictures: parts, masks over the scene, hit map, text plane and coverage.
struct ScreenFiles {
  const char* picture;
  const char* masks;
  const char* hitMap;
  PlaneId textPlane;
  int parts;
};
constexpr ScreenFiles kListFiles{"key_w.zok", "key_w.msk", "key_wi.msk", kListTextPlane, kKeywordListParts};
constexpr ScreenFiles kDetailFiles{"key_d.zok", "key_d.msk", "key_di.msk", kDetailTextPlane,
                                   kKeywordDetailParts};

// A false return can leave planes and buffers loaded halfway. The caller has to release them,
// which OpenScreen does by calling the screen's close function.
bool LoadScreen(const ScreenFiles& f, ZokFrameInfo* parts, int32_t* partCount, MaskBuffer* itemMask,
                MaskBuffer* coverage) {
  *partCount = LoadScreenParts(f.picture, parts, f.parts);
  // Every part the screen draws must be there.
  if (*partCount < f.parts) return false;
  if (!LoadScreenMasks(parts, *partCount, f.masks, 0)) return false;
  // The hit map is loaded at the size of part 0, the same width and height that HitTest uses to
  // bound and index it.
  if (!LoadScreenMask(f.hitMap, 1, itemMask, parts[0].width, parts[0].width, parts[0].height)) return false;
  if (!CreatePlane(f.textPlane, kScreenWidth, kScreenHeight)) return false;
  return AllocScreenBuffer(coverage, kCoverageBytes) != 0;
}

// Also runs after a load that stopped partway. At least the first part plane is freed even when
// the part count is 0.
void ReleaseScreen(const ScreenFiles& f, int32_t* partCount, MaskBuffer* itemMask, MaskBuffer* coverage) {
  FreeScreenPlanes(kFirstPartPlane, std::max<int>(*partCount, 1));
  FreePlane(f.textPlane);
  FreeScreenMask(itemMask);
  FreeScreenMask(coverage);
  *partCount = 0;
}

// The opening shared by both screens, after their own records are set.
template <typename Screen>
int OpenScreen(Screen& s, const ScreenFiles& f, int (*draw)(), void (*close)()) {
  // The snapshot comes first because its failure can then return without any change to the clock
  // or the scene to undo.
  if (!SnapshotShownScreen()) return 0;
  PauseGameClock();
  RepaintScene(0, 0);
  if (!LoadScreen(f, s.parts, &s.partCount, &s.itemMask, &s.coverage)) {
    // The close function releases whatever part of the load succeeded; the open flag has not been
    // set yet at this point.
    close();
    FreePlane(2040);
    // Nothing opened: back to the game, whose recompose lets the clock run again.
    ReturnToGame();
    return 0;
  }
  // Set only once every picture, mask and buffer is there, so an open screen is one that can be
  // drawn.
  s.open = 1;
  // The text plane and coverage are new, so the first draw must fill them. The draw has to come
  // before the transition starts, so that the page being composed already holds the screen.
  g_modalTextDirty = 1;
  draw();
  StartScreenTransition();
  return 1;
}

// The hit map holds an item number per pixel in rows of part 0's width. Points outside it, or a
// screen with no mask loaded, give 0, which means no item.
int HitTest(const MaskBuffer& mask, const ZokFrameInfo* parts, int partCount, int x, int y) {
  if (!mask.data || partCount < 1 || x < 0 || y < 0 || x >= parts[0].width || y >= parts[0].height) return 0;
  return mask.data[size_t(y) * size_t(parts[0].width) + size_t(x)];
}

// Appends one part at its own screen position. The entry keeps pointers into from and to, so those
// arrays must live until BlitList has run, and the caller must size them for the parts it adds.
void BlitPart(BlitEntry* list, RECT* from, RECT* to, int* n, const ZokFrameInfo* parts, int part,
              PlaneId page) {
  const ZokFrameInfo& p = parts[part];
  from[*n] = RECT{0, 0, p.width, p.height};
  to[*n] = RECT{p.x, p.y, p.x + p.width, p.y + p.height};
  list[*n] = BlitEntry{page, kFirstPartPlane + part, &from[*n], &to[*n], 0};
  ++*n;
}

// With antialiasing the text plane is blended through the coverage bytes that the glyph drawing
// filled; without it the plane is copied and the coverage goes unused.
void PutTextPlane(PlaneId page, PlaneId textPlane, const uint8_t* coverage) {
  if (g_fontAntialias)
    BlendPlanes(page, page, textPlane, POINT{0, 0}, POINT{0, 0}, POINT{0, 0},
                SIZE{kScreenWidth, kScreenHeight}, 0, coverage, MaskAlpha, kCoverageBytes);
  else
    CopyWholePlane(page, textPlane, 1);
}

// Plane and coverage are cleared together: coverage left from an earlier page would blend in the
// shapes of its old glyphs.
void ClearText(PlaneId textPlane, uint8_t* coverage) {
  std::memset(coverage, 0, kCoverageBytes);
  ClearPlaneRect(textPlane, nullptr);
}

// Column 0 holds the category tabs, column 1 the keyword rows and column 2 the scroll arrows at
// top and bottom, so grid row 3 has tab 9 beside list row 19. The last grid row holds Back, title
// and quit. Cells left at 0 are gaps.
NavigationGrid MakeListGrid() {
  NavigationGrid g{};
  g.cells[0][0] = 6, g.cells[0][1] = 16, g.cells[0][2] = 4;
  for (int n = 1; n <= 9; ++n) g.cells[n][0] = uint8_t(6 + n), g.cells[n][1] = uint8_t(16 + n);
  g.cells[10][1] = 26, g.cells[10][2] = 5;
  g.cells[11][0] = 1, g.cells[11][1] = 2, g.cells[11][2] = 3;
  return g;
}

// Previous and next page stand at the two ends of the upper row, above the four buttons of the
// lower row; the zeros between them are gaps.
NavigationGrid MakeDetailGrid() {
  NavigationGrid g{};
  g.cells[0][0] = 5, g.cells[0][3] = 6;
  g.cells[1][0] = 4, g.cells[1][1] = 1, g.cells[1][2] = 2, g.cells[1][3] = 3;
  return g;
}

const NavigationGrid kListGrid = MakeListGrid();
const NavigationGrid kDetailGrid = MakeDetailGrid();

NavRules GlossaryRules(int (*enabled)(int)) {
  NavRules r;
  // Code 0 is a gap in the grid and is refused before the screen is asked. The function pointer is
  // captured by value because the rule is used after this function has returned.
  r.eligible = [enabled](int code) { return code != 0 && enabled(code) != 0; };
  r.firstEligible = r.eligible;
  r.upRows = NavScan::FromRight;
  r.downRows = NavScan::FromLeft;
  return r;
}

// The grid position is kept in the screen's cursor from one key press to the next, and the
// currently hovered item goes in with each move.
int MoveList(NavMove move) {
  KeywordListScreen& s = List();
  return MoveGridCursor(kListGrid, move, s.hoveredItem, GlossaryRules(IsKeywordListItemEnabled), &s.cursor);
}

int MoveDetail(NavMove move) {
  KeywordDetailScreen& s = Detail();
  return MoveGridCursor(kDetailGrid, move, s.hoveredItem, GlossaryRules(IsKeywordDetailItemEnabled),
                        &s.cursor);
}

// For changes of content, such as a scroll, a tab or a page. A mere hover change raises only
// g_modalScreenDirty, so the costlier text plane is kept as it is.
void Dirty() {
  g_modalScreenDirty = 1;
  g_modalTextDirty = 1;
}

// Items 2 and 3 of both screens: the title or quit request, asked first.
void AskTitleOrQuit(int item) {
  // The request is set before the dialog is opened, because a dialog that cannot be shown
  // withdraws the requests waiting for it. Set afterwards, the request would stay behind with
  // nobody to answer it.
  if (item == kItemTitle)
    SetTitleRequest();
  else
    SetQuitRequest();
  // The types 2 and 3 are ReturnToTitle and Quit. The cursor glides to the dialog only when it is
  // really shown, not when it returned 0.
  if (OpenConfirmDialog(-1, item == kItemTitle ? 2 : 3))
    StartCursorGlide(kDialogGlideX, kDialogGlideY, kGlideMs);
}

void LeaveForGame(void (*close)()) {
  // Closing comes first: CloseKeywordDetail empties g_linkRegions, and doing that after
  // RedrawMessageText would also drop any regions the message had added.
  close();
  RedrawMessageText(0);
  ReturnToGame();
}

// Loads page `page` of the keyword into the detail's text and prepares it.
void PreparePage(int keywordId, int page) {
  KeywordDetailScreen& s = Detail();
  // From now on the list no longer shows the new badge for this keyword.
  g_keywordStates[keywordId] = 2;
  s.keywordId = keywordId;
  s.hoveredItem = 0;
  s.page = page;
  // Takes the first category that lists the keyword, so one listed twice belongs to the earlier
  // category here and on the way back to the list.
  FindKeyword(keywordId, &s.category, &s.indexInCategory);
  s.pageCount = s.category >= 0 ? Dictionary().pageCount[keywordId] : 0;
  CopyCut(s.text, GetKeywordPage(s.category, s.indexInCategory, page));
  // Earlier pages may have been longer, so every byte's link and colour is reset before the new
  // ones are written.
  std::fill(std::begin(s.links), std::end(s.links), kNoLink);
  std::memset(s.colours, 0, sizeof s.colours);
  // Folding must come before the preparation. It changes byte counts, and links and colours are
  // indexed by the byte position in the finished text.
  FoldToHalfWidth(s.text);
  PrepareKeywordText(s.text);
}

bool IsListed(int keywordId) {
  int category = -1, index = -1;
  FindKeyword(keywordId, &category, &index);
  return category >= 0;
}

void ListItem(int item) {
  KeywordListScreen& s = List();
  const int count = CategoryCount(s.category);
  if (item == kItemBack) {
    LeaveForGame(CloseKeywordList);
  } else if (item == kItemTitle || item == kItemQuit) {
    AskTitleOrQuit(item);
  } else if (item == kListScrollUp) {
    if (s.scroll > 0) --s.scroll, Dirty();
  } else if (item == kListScrollDown) {
    // Scrolling goes on until the last keyword stands alone in the top row: with 15 keywords the
    // highest scroll is 14. An empty category gives the bound -1 and never scrolls.
    if (s.scroll < count - 1) ++s.scroll, Dirty();
  } else if (item >= kListFirstTab && item < kListFirstTab + kKeywordCategories) {
    s.category = item - kListFirstTab;
    s.scroll = 0;
    Dirty();
  } else if (item >= kListFirstRow && item <= kListLastRow) {
    // The row's offset is added to the scroll: item 18 with scroll 5 is index 5 + 18 - 16 = 7. A
    // row below the end of the category gives -1.
    const int id = KeywordAt(s.category, s.scroll + item - kListFirstRow);
    if (id >= 0 && g_keywordStates[id] != 0) {
      // The list must release the shared part planes before the detail page loads into them. Its
      // scroll value survives the close and is used again on the way back.
      CloseKeywordList();
      OpenKeywordDetail(id, 1);
    }
  }
}

void DetailItem(int item) {
  KeywordDetailScreen& s = Detail();
  if (item == kItemBack) {
    LeaveForGame(CloseKeywordDetail);
  } else if (item == kItemTitle || item == kItemQuit) {
    AskTitleOrQuit(item);
  } else if (item == kDetailToList) {
    KeywordDetailBackToList();
  } else if (item == kDetailPrevious) {
    // Pages count from 0, and both ends are tested here as well as in IsKeywordDetailItemEnabled.
    if (s.page > 0) ShowKeywordDetailPage(s.keywordId, s.page - 1);
  } else if (item == kDetailNext) {
    if (s.page < s.pageCount - 1) ShowKeywordDetailPage(s.keywordId, s.page + 1);
  }
}

// The key moves shared by both screens; Page Up and Page Down act as Left and Right.
template <typename Screen>
void CursorKeys(Screen& s, const ScreenKeys& f, int (*up)(), int (*down)(), int (*left)(), int (*right)()) {
  // Compared with the result after all the moves, so several keys pressed in one frame give one
  // sound and one redraw, and none if the cursor ends where it began.
  const int before = s.hoveredItem;
  if (f.Up()) s.hoveredItem = up();
  if (f.Down()) s.hoveredItem = down();
  if (f.Left() || f.Pressed(KeyBit::PageUp)) s.hoveredItem = left();
  if (f.Right() || f.Pressed(KeyBit::PageDown)) s.hoveredItem = right();
  if (s.hoveredItem != before) {
    PlayUiSound(UiSound::Hover);
    g_modalScreenDirty = 1;
  }
}

template <typename Screen>
void Hover(Screen& s, int hit) {
  // Mouse moves within one item cost neither a redraw nor a sound. Moving off all items redraws
  // silently.
  if (hit == s.hoveredItem) return;
  s.hoveredItem = hit;
  g_modalScreenDirty = 1;
  if (hit != 0) PlayUiSound(UiSound::Hover);
}

}  // namespace

// ---- Dictionary.

int ReadKeywordDictionary(const uint8_t* data, size_t size, KeywordDictionary* out) {
  // Layout of the data: the text block, then for each category a count and its ids, then the
  // firstString and pageCount tables, and in the last four bytes the size of the text block. On
  // any failure the output is left empty and 0 is returned.
  if (!out) return 0;
  *out = KeywordDictionary{};
  if (!data || size < 4) return 0;
  const uint32_t textSize = RecordReader{data + size - 4}.U32();
  // The category records start right after the text: with 100 bytes of text and three ids in the
  // first category, its count is at 100, its ids at 104 to 115 and the next count at 116.
  size_t pos = textSize;
  if (textSize > size - 4) return 0;
  // Everything is built in this local record and handed to the output only at the very end, which
  // then owns the allocations. Starting it zeroed lets the failure path free it at any stage.
  KeywordDictionary d{};
  d.textSize = textSize;
  // At least one byte is asked for because malloc(0) may return null, which would look like a lack
  // of memory.
  d.textBlock = static_cast<char*>(std::malloc(textSize ? textSize : 1));
  if (!d.textBlock) return 0;
  if (textSize) std::memcpy(d.textBlock, data, textSize);
  const size_t end = size - 4;
  auto fail = [&]() {
    FreeKeywordDictionary(&d);
    return 0;
  };
  for (int c = 0; c < kKeywordCategories; ++c) {
    // The position never passes the end, so this unsigned subtraction cannot wrap; each later step
    // has to keep that true.
    if (end - pos < 4) return fail();
    const int32_t count = RecordReader{data + pos}.I32();
    pos += 4;
    // The product is formed in 64 bits so that a huge count cannot overflow and slip past the
    // test.
    if (count < 0 || uint64_t(count) * 4 > end - pos) return fail();
    d.categoryCounts[c] = count;
    // An empty category keeps a null list, which the readers treat as having no keywords.
    if (count == 0) continue;
    d.categoryLists[c] = static_cast<int32_t*>(std::malloc(size_t(count) * 4));
    if (!d.categoryLists[c]) return fail();
    RecordReader r{data + pos};
    for (int i = 0; i < count; ++i) {
      d.categoryLists[c][i] = r.I32();
      // Ids are used later as plain indexes into pageCount, firstString and g_keywordStates, so
      // one bad id rejects the whole dictionary.
      if (!ValidId(d.categoryLists[c][i])) return fail();
    }
    pos += size_t(count) * 4;
  }
  if (end - pos < kTipsTableBytes) return fail();
  RecordReader r{data + pos};
  for (int i = 0; i < kKeywordIds; ++i) d.firstString[i] = r.I32();
  for (int i = 0; i < kKeywordIds; ++i) d.pageCount[i] = r.I32();
  // Each keyword's strings are walked once: a damaged list naming one keyword of many pages a
  // hundred thousand times would walk its text as often (minutes at game start).
  bool whole[kKeywordIds] = {};
  for (int c = 0; c < kKeywordCategories; ++c)
    for (int i = 0; i < d.categoryCounts[c]; ++i) {
      const int32_t id = d.categoryLists[c][i];
      if (whole[id]) continue;
      // Only listed keywords are checked; table entries of ids that no category names may hold
      // anything. GetKeywordString depends on this check when it walks from string to string.
      if (!KeywordStringsWhole(d, id)) return fail();
      whole[id] = true;
    }
  *out = d;
  return 1;
}

// Works on a partly filled record, since free accepts null, and the reset at the end makes a
// second call do nothing more.
void FreeKeywordDictionary(KeywordDictionary* dictionary) {
  if (!dictionary) return;
  for (int32_t*& list : dictionary->categoryLists) std::free(list);
  std::free(dictionary->textBlock);
  *dictionary = KeywordDictionary{};
}

int LoadKeywordDictionary(const char* fileName) {
  // Drops the dictionary loaded before, so a repeated load does not leak it.
  DestroyKeywordDictionary();
  g_keywordDictionary = new (std::nothrow) KeywordDictionary{};
  // The only case that returns 0. A missing or damaged file still returns 1 and leaves an
  // allocated but empty dictionary.
  if (!g_keywordDictionary) return 0;
  FILE* f = fileName ? platform::OpenFile(fileName, "rb") : nullptr;
  if (!f) return 1;  // no glossary: every category is empty
  std::vector<uint8_t> bytes;
  bool readable = false;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // A negative size means the seek or ftell failed. Files above 64 MiB are refused before any
  // memory is asked for.
  if (size >= 0 && size_t(size) <= kMaxTipsFile && std::fseek(f, 0, SEEK_SET) == 0) {
    // The resize can throw when memory runs out; catching it here makes sure the file is still
    // closed.
    try {
      bytes.resize(size_t(size));
      // A short read counts as unreadable, because the record sizes are found from the end of the
      // data.
      readable = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    } catch (...) {
      readable = false;
    }
  }
  std::fclose(f);
  if (!readable || !ReadKeywordDictionary(bytes.data(), bytes.size(), g_keywordDictionary))
    std::fprintf(stderr, "morowa: %s is damaged; the glossary stays empty\n", fileName);
  return 1;
}

void DestroyKeywordDictionary() {
  if (!g_keywordDictionary) return;
  FreeKeywordDictionary(g_keywordDictionary);
  delete g_keywordDictionary;
  g_keywordDictionary = nullptr;
}

const char* GetKeywordString(const KeywordDictionary* d, int category, int index, int page) {
  if (!d || category < 0 || category >= kKeywordCategories || !d->categoryLists[category]) return nullptr;
  if (index < 0 || index >= d->categoryCounts[category]) return nullptr;
  const int id = d->categoryLists[category][index];
  // Page -1 is the title; the pages themselves run from 0 to pageCount - 1.
  if (page < -1 || page >= d->pageCount[id]) return nullptr;
  int64_t at = d->firstString[id];
  // Steps over the title and the pages before the wanted one: none for the title, two for page 1.
  // A failed step gives -1, which StringEnd passes on and the last line turns into null.
  for (int i = -1; i < page; ++i) at = StringEnd(*d, at);
  return at >= 0 && at < int64_t(d->textSize) ? d->textBlock + at : nullptr;
}

const char* GetKeywordPage(int category, int index, int page) {
  return GetKeywordString(&Dictionary(), category, index, page);
}

void FindKeyword(int id, int* category, int* index) {
  int c = -1, i = -1;
  // The inner break leaves only one loop; the test on c ends the outer one, so the first match
  // wins. With no match both results are -1, and either pointer may be null.
  for (int k = 0; k < kKeywordCategories && c < 0; ++k)
    for (int j = 0; j < CategoryCount(k); ++j)
      if (Dictionary().categoryLists[k][j] == id) {
        c = k, i = j;
        break;
      }
  if (category) *category = c;
  if (index) *index = i;
}

int GetKeywordState(int keyword) { return ValidId(keyword) ? g_keywordStates[keyword] : 0; }

// Only the state 0 is raised, so a keyword already opened does not get its badge back. Invalid
// ids, such as the -1 from ReadLinkId, are ignored.
void MarkKeywordEncountered(int keyword) {
  if (ValidId(keyword) && g_keywordStates[keyword] == 0) g_keywordStates[keyword] = 1;
}

// ---- Text.

void FoldToHalfWidth(char* text) {
  if (!text) return;
  struct Fold {
    uint16_t code;
    const char* to;
  };
  static const Fold kFolds[] = {
      {0x8749, "   "},  {0x8753, " "}, {0x8144, "."},    {0x8175, "\xa2"}, {0x8176, "\xa3"}, {0x8141, "\xa4"},
      {0x8142, "\xa1"}, {0x8149, "!"}, {0x8145, "\xa5"}, {0x8169, "("},    {0x816a, ")"},
  };
  // A second buffer is needed because folding can lengthen the text: 0x8749 takes two bytes and
  // becomes three spaces. The caller's buffer must hold kKeywordTextBytes, since the result is
  // copied back over it.
  char out[kKeywordTextBytes];
  size_t o = 0;
  const size_t len = strnlen(text, kKeywordTextBytes - 1);
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  // Whatever does not fit the buffer is cut at a character boundary.
  auto put = [&](const char* bytes, size_t n) {
    // One byte is kept free for the closing zero. A refusal ends the whole walk, so no character
    // is written in part.
    if (o + n > size_t(kKeywordTextBytes - 1)) return false;
    std::memcpy(out + o, bytes, n);
    o += n;
    return true;
  };
  while (i < len) {
    if (CharacterLength(in + i, len - i) == 2) {
      // Lead byte first: the bytes 0x81 and 0x49 give 0x8149, which is folded to "!".
      const uint16_t code = uint16_t(in[i] << 8 | in[i + 1]);
      const char* to = nullptr;
      for (const Fold& f : kFolds)
        if (f.code == code) to = f.to;
      if (!(to ? put(to, std::strlen(to)) : put(text + i, 2))) break;
      i += 2;
      continue;
    }
    // Control codes are copied whole with the characters belonging to them, so the cut at the
    // buffer's end cannot split one. A code broken off by the end of the text is limited to the
    // bytes that are left.
    const size_t codeLength = i + 1 < len ? size_t(GetControlCodeLength(text + i)) : 0;
    const size_t n = codeLength ? std::min(codeLength, len - i) : 1;
    if (!put(text + i, n)) break;
    i += n;
  }
  std::memcpy(text, out, o);
  text[o] = 0;
}

// Rewrites the text in place, removing codes, and stores a colour and a link for each byte kept.
// "a%TS012b%TEc" becomes "abc", with link 12 on the "b" alone.
void PrepareKeywordText(char* text) {
  if (!text) return;
  KeywordDetailScreen& s = Detail();
  const size_t len = strnlen(text, kKeywordTextBytes - 1);
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  int colour = kTitleColour;
  uint16_t link = kNoLink;
  size_t o = 0, i = 0;
  // Writing in place works because output never overtakes input: a character gives back as many
  // bytes as it took, and a break writes two for a code of two. A code that wrote more than its
  // own length would destroy unread text.
  auto put = [&](char c) {
    s.colours[o] = uint8_t(colour);
    s.links[o] = link;
    text[o++] = c;
  };
  while (i < len) {
    // Double-byte characters are taken first, because their second byte can equal a backslash and
    // must not be read as the start of a code. Both bytes get the same colour and link.
    if (CharacterLength(in + i, len - i) == 2) {
      put(text[i]);
      put(text[i + 1]);
      i += 2;
      continue;
    }
    const KeywordCode* code = MatchKeywordCode(text + i);
    if (!code) {
      put(text[i++]);
      continue;
    }
    const size_t n = std::strlen(code->code);
    // Tells whether the characters belonging to the code are all there; a code cut off at the end
    // of the text has no effect beyond being removed.
    const bool whole = len - i - n >= size_t(code->following);
    const char* arg = text + i + n;
    switch (code->effect) {
      case KeywordCode::Break:
        // Both break codes, "\n" and "%N", end up as this two-character pair, which
        // DrawKeywordDetail splits lines at.
        put('\\');
        put('n');
        break;
      case KeywordCode::Colour:
        // A name that is not in the table leaves the current colour as it was.
        if (whole)
          for (int c = 0; c < 16; ++c)
            if (std::strncmp(arg, kColourNames[c], 4) == 0) colour = c;
        break;
      case KeywordCode::LinkStart: {
        const int id = whole ? ReadLinkId(arg) : -1;
        // An id that cannot be read leaves the linked words as ordinary text.
        link = id >= 0 ? uint16_t(id) : kNoLink;
        // Preparing a page that links to an unknown keyword is enough to make that keyword known
        // and give it a badge in the list.
        MarkKeywordEncountered(id);
        break;
      }
      case KeywordCode::LinkEnd:
        link = kNoLink;
        break;
      case KeywordCode::Skip:
        break;
    }
    // A code short of its characters is skipped alone.
    i += n + (whole ? size_t(code->following) : 0);
  }
  text[o] = 0;
}

// ---- List screen.

int IsKeywordDetailOpen() { return Detail().open ? 1 : 0; }
int IsKeywordListOpen() { return List().open ? 1 : 0; }

int OpenKeywordList(int category, int scroll) {
  KeywordListScreen& s = List();
  if (s.open) CloseKeywordList();
  s.category = std::clamp(category, 0, kKeywordCategories - 1);
  // Only the lower bound is enforced. The draw loops stop at the category's count, so a larger
  // scroll shows fewer rows or none.
  s.scroll = std::max(scroll, 0);
  s.hoveredItem = 0;
  return OpenScreen(s, kListFiles, DrawKeywordList, CloseKeywordList);
}

void CloseKeywordList() {
  KeywordListScreen& s = List();
  // Category, scroll and cursor are kept; KeywordDetailBackToList reads the scroll after the list
  // has been closed.
  s.open = 0;
  ReleaseScreen(kListFiles, &s.partCount, &s.itemMask, &s.coverage);
}

int DrawKeywordList() {
  KeywordListScreen& s = List();
  if (s.partCount < kKeywordListParts) return 1;
  const PlaneId page = g_transition.pageComposing;
  BlitEntry list[12];
  RECT from[12], to[12];
  int n = 0;
  const int h = s.hoveredItem;
  BlitPart(list, from, to, &n, s.parts, 0, page);
  // Each button has a normal and a highlighted part, and exactly one of the two is drawn.
  BlitPart(list, from, to, &n, s.parts, h == 1 ? 4 : 1, page);
  BlitPart(list, from, to, &n, s.parts, h == 2 ? 5 : 2, page);
  BlitPart(list, from, to, &n, s.parts, h == 3 ? 6 : 3, page);
  BlitPart(list, from, to, &n, s.parts, h == 4 ? 9 : 7, page);
  BlitPart(list, from, to, &n, s.parts, h == 5 ? 10 : 8, page);
  // Highlights follow the item numbers: tabs 6 to 15 use parts 22 to 31, and rows from 16 on use
  // parts from 11 on. The selected category's own tab, part 32 + category, is drawn last, over
  // them.
  if (h >= kListFirstTab && h < kListFirstRow) BlitPart(list, from, to, &n, s.parts, h + 16, page);
  if (h >= kListFirstRow && h <= kListLastRow) BlitPart(list, from, to, &n, s.parts, h - 5, page);
  BlitPart(list, from, to, &n, s.parts, 32 + s.category, page);
  list[n] = BlitEntry{kEndOfBlitList, 0, nullptr, nullptr, 0};
  BlitList(list);

  const int count = CategoryCount(s.category);
  const MaskBuffer& badge = g_gameStartPictures.newBadgeMask;
  int bw = 0, bh = 0;
  // The badge is cut from 18 x 15 pixels starting at y 18, so the plane must be at least 33 high.
  // The mask has to be as wide as the plane, or its rows would not line up with the picture.
  const bool badgeUsable = badge.data && GetPlaneSize(kNewBadgePlane, &bw, &bh) && bw >= 18 && bh >= 33 &&
                           badge.width == bw && badge.height >= bh;
  for (int i = 0; i < kKeywordListRows && s.scroll + i < count; ++i) {
    const int id = KeywordAt(s.category, s.scroll + i);
    // Badges are blended on every draw because they go onto the freshly composed page, not onto
    // the kept text plane. Row 2 has its badge at y 48 + 2 * 42 = 132.
    if (id >= 0 && g_keywordStates[id] == 1 && badgeUsable)
      BlendPlanes(page, page, kNewBadgePlane, POINT{108, 48 + 42 * i}, POINT{108, 48 + 42 * i}, POINT{0, 18},
                  SIZE{18, 15}, 0, badge.data, MaskAlpha, size_t(badge.width) * size_t(badge.height));
  }
  if (g_modalTextDirty) {
    ClearText(kListTextPlane, s.coverage.data);
    for (int i = 0; i < kKeywordListRows && s.scroll + i < count; ++i) {
      // The loop bound keeps this index inside the category, so the id is valid and can index the
      // states directly.
      const int id = KeywordAt(s.category, s.scroll + i);
      char title[kKeywordTextBytes];
      CopyCut(title, GetKeywordPage(s.category, s.scroll + i, -1));
      FoldToHalfWidth(title);
      // An unknown keyword shows only as many "?" as its title has bytes.
      if (g_keywordStates[id] == 0) std::memset(title, '?', std::strlen(title));
      DrawGlyphString(kListTextPlane, kTitleColour, 140, 48 + 42 * i, kCellWidth, kCellHeight, MessageFace(),
                      title, s.coverage.data, nullptr);
    }
    // Until something marks the text dirty again, later draws reuse the plane and the coverage.
    g_modalTextDirty = 0;
  }
  PutTextPlane(page, kListTextPlane, s.coverage.data);
  return 1;
}

int IsKeywordListItemEnabled(int item) {
  const KeywordListScreen& s = List();
  const int count = CategoryCount(s.category);
  if (item >= kItemBack && item <= kItemQuit) return 1;
  if (item == kListScrollUp) return s.scroll != 0;
  if (item == kListScrollDown) return s.scroll != count - 1;
  if (item >= kListFirstTab && item < kListFirstTab + kKeywordCategories)
    return item - kListFirstTab != s.category;
  // Rows past the end are off: with 15 keywords and scroll 10, items 16 to 20 are enabled. Rows of
  // unknown keywords are enabled too, but ListItem does not open them.
  if (item >= kListFirstRow && item <= kListLastRow) return s.scroll + item - kListFirstRow < count;
  return 0;
}

int HitTestKeywordList(int x, int y) {
  const KeywordListScreen& s = List();
  const int item = HitTest(s.itemMask, s.parts, s.partCount, x, y);
  // A disabled item counts as empty ground, so the mouse neither highlights nor clicks it.
  return IsKeywordListItemEnabled(item) ? item : 0;
}

// ---- Detail screen.

int OpenKeywordDetail(int keywordId, int fromList) {
  // Tested before anything is closed or changed, so a refused id leaves the present screen as it
  // is. The range test comes first because the id indexes arrays later.
  if (!ValidId(keywordId) || !IsListed(keywordId)) return 0;
  KeywordDetailScreen& s = Detail();
  if (s.open) CloseKeywordDetail();
  s.fromList = fromList ? 1 : 0;
  // The text must be ready before OpenScreen, which draws the page at once.
  PreparePage(keywordId, 0);
  return OpenScreen(s, kDetailFiles, DrawKeywordDetail, CloseKeywordDetail);
}

void CloseKeywordDetail() {
  KeywordDetailScreen& s = Detail();
  s.open = 0;
  ReleaseScreen(kDetailFiles, &s.partCount, &s.itemMask, &s.coverage);
  // Without this, a click could still find the links of a page that is gone.
  g_linkRegions.clear();
}

int ShowKeywordDetailPage(int keywordId, int page) {
  if (!ValidId(keywordId) || !IsListed(keywordId)) return 0;
  // The pictures stay loaded and only the text changes. The page number is not tested here; one
  // that does not exist gives an empty text.
  PreparePage(keywordId, page);
  Dirty();
  return 1;
}

int DrawKeywordDetail() {
  KeywordDetailScreen& s = Detail();
  if (s.partCount < kKeywordDetailParts) return 1;
  const PlaneId page = g_transition.pageComposing;
  // Seven parts and the end mark fill these eight entries exactly, so drawing another part needs
  // larger arrays.
  BlitEntry list[8];
  RECT from[8], to[8];
  int n = 0;
  const int h = s.hoveredItem;
  BlitPart(list, from, to, &n, s.parts, 0, page);
  // Items 1 to 4 use the part of their own number, or that number plus 4 when hovered. The page
  // arrows below do not follow this pattern.
  for (int item = 1; item <= 4; ++item)
    BlitPart(list, from, to, &n, s.parts, h == item ? item + 4 : item, page);
  BlitPart(list, from, to, &n, s.parts, h == kDetailPrevious ? 11 : 9, page);
  BlitPart(list, from, to, &n, s.parts, h == kDetailNext ? 12 : 10, page);
  list[n] = BlitEntry{kEndOfBlitList, 0, nullptr, nullptr, 0};
  BlitList(list);

  if (g_modalTextDirty) {
    ClearText(kDetailTextPlane, s.coverage.data);
    char title[kKeywordTextBytes];
    CopyCut(title, GetKeywordPage(s.category, s.indexInCategory, -1));
    FoldToHalfWidth(title);
    DrawGlyphString(kDetailTextPlane, kTitleColour, 82, 50, kCellWidth, kCellHeight, MessageFace(), title,
                    s.coverage.data, nullptr);
    char counter[32];
    std::snprintf(counter, sizeof counter, "%d/%d", s.page + 1, s.pageCount);
    // Right-aligned to x 700: "2/10" has four characters of 12 pixels and starts at 652.
    DrawGlyphString(kDetailTextPlane, kTitleColour, 700 - kCellWidth * int(std::strlen(counter)), 50,
                    kCellWidth, kCellHeight, MessageFace(), counter, s.coverage.data, nullptr);
    // The regions belong to the page drawn before and must go before this page's lines are drawn.
    g_linkRegions.clear();
    const int len = int(strnlen(s.text, kKeywordTextBytes - 1));
    int pos = 0;
    // Lines stand at y 138, 168 and so on to 438, eleven in all; text beyond them is not drawn.
    for (int y = 138; y < 468 && pos < len; y += 30) {
      const int at = FindLineBreakPair(s.text, pos, len);
      const char* pair = at >= 0 ? s.text + at : nullptr;
      const int segment = pair ? int(pair - s.text) - pos : len - pos;
      // A break pair is stepped over but not drawn: with the pair 10 bytes ahead, 10 bytes are
      // taken and the next line starts 12 bytes on.
      int take = segment, next = pos + segment + (pair ? 2 : 0);
      // A longer stretch is wrapped without splitting a double-byte character: if one would start
      // at byte 55, the line ends at 55 bytes. The rest, with its break pair still ahead, goes to
      // the next line.
      if (segment > kLineBytes) {
        take = 0;
        while (take < kLineBytes) {
          const int c = CharacterLength(reinterpret_cast<const unsigned char*>(s.text + pos + take),
                                        size_t(len - pos - take));
          if (take + c > kLineBytes) break;
          take += c;
        }
        next = pos + take;
      }
      char line[kLineBytes + 1];
      std::memcpy(line, s.text + pos, size_t(take));
      line[take] = 0;
      // Links and colours are passed from the same offset as the line, so each entry still matches
      // its byte.
      DrawTextRuns(line, s.links + pos, kDetailTextPlane, 52, y, kTitleColour, kCellWidth, kCellHeight,
                   s.coverage.data, s.colours + pos, 0, 0);
      pos = next;
    }
    g_modalTextDirty = 0;
  }
  PutTextPlane(page, kDetailTextPlane, s.coverage.data);
  return 1;
}

int IsKeywordDetailItemEnabled(int item) {
  const KeywordDetailScreen& s = Detail();
  if (item == kDetailPrevious) return s.page != 0;
  if (item == kDetailNext) return s.page != s.pageCount - 1;
  return item >= 1 && item <= 4;
}

int HitTestKeywordDetail(int x, int y) {
  const KeywordDetailScreen& s = Detail();
  const int item = HitTest(s.itemMask, s.parts, s.partCount, x, y);
  return IsKeywordDetailItemEnabled(item) ? item : 0;
}

void KeywordDetailBackToList() {
  const KeywordDetailScreen& s = Detail();
  // Coming straight from the list, its old scroll is restored; otherwise the keyword's own index
  // becomes the scroll, which puts it in the top row. Both values are copied before the close.
  const int category = s.category, scroll = s.fromList ? List().scroll : s.indexInCategory;
  CloseKeywordDetail();
  if (!OpenKeywordList(category, scroll)) return;
}

int SelectFirstKeywordListItem() {
  return SelectFirstGridItem(kListGrid, GlossaryRules(IsKeywordListItemEnabled), &List().cursor);
}
int MoveKeywordListCursorUp() { return MoveList(NavMove::Up); }
int MoveKeywordListCursorLeft() { return MoveList(NavMove::Left); }
int MoveKeywordListCursorDown() { return MoveList(NavMove::Down); }
int MoveKeywordListCursorRight() { return MoveList(NavMove::Right); }
int SelectFirstKeywordDetailItem() {
  return SelectFirstGridItem(kDetailGrid, GlossaryRules(IsKeywordDetailItemEnabled), &Detail().cursor);
}
int MoveKeywordDetailCursorUp() { return MoveDetail(NavMove::Up); }
int MoveKeywordDetailCursorLeft() { return MoveDetail(NavMove::Left); }
int MoveKeywordDetailCursorDown() { return MoveDetail(NavMove::Down); }
int MoveKeywordDetailCursorRight() { return MoveDetail(NavMove::Right); }

// ---- Input.

void HandleKeywordDetailKeys(const InputButtons* keys, const InputButtons* pad) {
  // Keys are ignored while a transition runs, so a screen cannot be left before it has fully
  // appeared.
  if (IsTransitionActive()) return;
  KeywordDetailScreen& s = Detail();
  const ScreenKeys f = MakeScreenKeys(keys, pad);
  CursorKeys(s, f, MoveKeywordDetailCursorUp, MoveKeywordDetailCursorDown, MoveKeywordDetailCursorLeft,
             MoveKeywordDetailCursorRight);
  if (f.Decide() && s.hoveredItem != 0) {
    PlayUiSound(UiSound::Decide);
    DetailItem(s.hoveredItem);
  } else if (f.Cancel()) {
    PlayUiSound(UiSound::Cancel);
    // Cancel steps back to the list from here, while in the list it leaves for the game.
    KeywordDetailBackToList();
  }
}

void HandleKeywordListKeys(const InputButtons* keys, const InputButtons* pad) {
  if (IsTransitionActive()) return;
  KeywordListScreen& s = List();
  const ScreenKeys f = MakeScreenKeys(keys, pad);
  CursorKeys(s, f, MoveKeywordListCursorUp, MoveKeywordListCursorDown, MoveKeywordListCursorLeft,
             MoveKeywordListCursorRight);
  if (f.Decide() && s.hoveredItem != 0) {
    PlayUiSound(UiSound::Decide);
    ListItem(s.hoveredItem);
  } else if (f.Cancel()) {
    PlayUiSound(UiSound::Cancel);
    LeaveForGame(CloseKeywordList);
  }
}

void HandleKeywordDetailMouseMove(int x, int y) { Hover(Detail(), HitTestKeywordDetail(x, y)); }

void HandleKeywordDetailClick(int x, int y) {
  KeywordDetailScreen& s = Detail();
  // Links are tested before the buttons, and a click on one ends here whether or not it leads
  // anywhere.
  const int link = FindLinkAtPoint(x, y);
  if (link >= 0) {
    // Another keyword's first page in place; an id no list holds changes nothing.
    if (IsListed(link)) {
      // The list's old scroll no longer has to do with the keyword shown, so going back will use
      // that keyword's own position instead.
      s.fromList = 0;
      ShowKeywordDetailPage(link, 0);
    }
    return;
  }
  // The click acts on the item hovered at the moment, set by the last mouse move or key, not on
  // the coordinates passed in.
  if (s.hoveredItem == 0) return;
  PlayUiSound(UiSound::Decide);
  DetailItem(s.hoveredItem);
}

void HandleKeywordListMouseMove(int x, int y, int wheel) {
  KeywordListScreen& s = List();
  Hover(s, HitTestKeywordList(x, y));
  // One row per call, whatever the size of the wheel value; a positive value moves towards the
  // start. The bounds match those of the arrow items in ListItem.
  if (wheel > 0 && s.scroll > 0) {
    --s.scroll;
    Dirty();
  } else if (wheel < 0 && s.scroll < CategoryCount(s.category) - 1) {
    ++s.scroll;
    Dirty();
  }
}

void HandleKeywordListClick(int x, int y) {
  KeywordListScreen& s = List();
  // As on the detail page, the hovered item decides and the coordinates are not used.
  if (s.hoveredItem == 0) return;
  PlayUiSound(UiSound::Decide);
  ListItem(s.hoveredItem);
}

int GetKeywordListParts(const ZokFrameInfo** partsOut) {
  const KeywordListScreen& s = List();
  // A closed screen gives a null pointer and a count of 0. The pointer leads into the global
  // screen record, whose parts can change when the screen is opened again.
  if (partsOut) *partsOut = s.open ? s.parts : nullptr;
  return s.open ? s.partCount : 0;
}

int GetKeywordDetailParts(const ZokFrameInfo** partsOut) {
  const KeywordDetailScreen& s = Detail();
  if (partsOut) *partsOut = s.open ? s.parts : nullptr;
  return s.open ? s.partCount : 0;
}
