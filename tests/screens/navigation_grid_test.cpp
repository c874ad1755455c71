// The one grid walk every screen uses, over each screen's own grid and rules: the direction moves,
// codes that fill several cells, cells a screen refuses, and the first-item search.
#include "screens/navigation_grid.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Checks where the cursor lands, and which code comes back, after one move on small hand-written
// grids. Each walk case names a screen; GridFor supplies its cells and RulesFor its refusals and
// scan directions, and both go to MoveGridCursor with a copy of the starting cursor. Cells are
// indexed row first but a NavCursor is column first, so {9, 4} means cells[4][9]. A 0 is an empty
// cell, and a code repeated in neighbouring cells makes one wide item.
NavigationGrid Grid(std::initializer_list<std::initializer_list<int>> rows) {
  NavigationGrid g{};
  int r = 0;
  for (const auto& row : rows) {
    int c = 0;
    // Cells a row leaves out keep the 0 from g{}, so short rows need no padding; the rows given
    // must fit the cells array.
    for (int code : row) g.cells[r][c++] = uint8_t(code);
    ++r;
  }
  return g;
}

// The save/load screen: slots 1..5 and 6..10 each five cells wide, then the tabs, the mode switch and back.
NavigationGrid SaveLoadGrid() {
  NavigationGrid g{};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      // Row 4, for example, gets code 5 in columns 0 to 4 and code 10 in columns 5 to 9.
      g.cells[r][c] = uint8_t(r + 1);
      g.cells[r][c + 5] = uint8_t(r + 6);
    }
  for (int c = 0; c <= 10; ++c) g.cells[5][c] = uint8_t(11 + c);
  g.cells[5][11] = 22;
  g.cells[5][12] = 23;
  return g;
}

const NavigationGrid kSettings = Grid({{1, 2, 18, 19},
                                       {3, 4, 5, 6},
                                       {7, 8, 20, 21},
                                       {9, 9, 22, 23},
                                       {10, 10, 24, 25},
                                       {11, 12, 26, 27},
                                       {13, 13, 28, 29},
                                       {14, 15, 30, 31},
                                       {16, 17, 32, 33},
                                       {0, 0, 34, 35},
                                       {0, 0, 36, 37},
                                       {0, 38, 39, 0}});
const NavigationGrid kKeywordList = Grid({{6, 16, 4},
                                          {7, 17},
                                          {8, 18},
                                          {9, 19},
                                          {10, 20},
                                          {11, 21},
                                          {12, 22},
                                          {13, 23},
                                          {14, 24},
                                          {15, 25},
                                          {0, 26, 5},
                                          {1, 2, 3}});
// A hotspot room: code 1 three cells wide, code 3 switched off.
const NavigationGrid kRoom = Grid({{1, 1, 1, 2}, {0, 3, 0, 0, 4}});

enum class Screen { SaveLoadPage0, SaveLoadNoSave, Settings, KeywordList, Hotspots };

// The current code is part of the rules, so they are built anew for each case; the lambdas capture
// it by value because they run after this function has returned.
NavRules RulesFor(Screen s, int current) {
  NavRules r;
  switch (s) {
    case Screen::SaveLoadPage0:
    case Screen::SaveLoadNoSave: {
      const bool noSave = s == Screen::SaveLoadNoSave;
      r.eligible = [current, noSave](int code) {
        // Refusing the current code is what carries Right from column 0 over the other four cells
        // of slot 1 to slot 6. Code 11 is refused whether it is current or not.
        return code != 11 && code != current && !(noSave && code == 22);
      };
      r.firstEligible = [](int code) { return code != 11; };
      // The side a row is scanned from once the column gives nothing: Up from back at {12, 5}
      // meets 10 in column 9 first, not 5 in column 0.
      r.upRows = NavScan::FromRight;
      r.downRows = NavScan::FromLeft;
      break;
    }
    case Screen::Settings:
      r.eligible = [current](int code) { return code != current; };
      // Each row is searched in full before the next one. Up from 38 at {1, 11} therefore stops at
      // 36 in row 10; following column 1 alone would pass the blanks in rows 10 and 9 and reach 17
      // in row 8.
      r.upDownRowByRow = true;
      break;
    case Screen::KeywordList:
      // The item under the cursor may be found again.
      r.upRows = NavScan::FromRight;
      r.downRows = NavScan::FromLeft;
      break;
    case Screen::Hotspots:
      r.eligible = [current](int code) { return code != 3 && code != current; };
      r.firstEligible = [](int code) { return code != 3; };
      // The reverse of the other screens' directions: above 4, column 4 of row 0 is empty, so Up
      // takes 1 from the left, where a scan from the right would take 2.
      r.upRows = NavScan::FromLeft;
      r.downRows = NavScan::FromRight;
      break;
  }
  return r;
}

const NavigationGrid& GridFor(Screen s) {
  // Built on the first call and kept, so the returned reference stays valid; both save/load
  // screens reach it through the default.
  static const NavigationGrid saveLoad = SaveLoadGrid();
  switch (s) {
    case Screen::Settings:
      return kSettings;
    case Screen::KeywordList:
      return kKeywordList;
    case Screen::Hotspots:
      return kRoom;
    default:
      return saveLoad;
  }
}

struct WalkCase {
  const char* what;
  Screen screen;
  NavCursor from;
  int current;
  NavMove move;
  int code;
  NavCursor to;
};

TEST(NavigationGrid, EveryScreensWalk) {
  using M = NavMove;
  using S = Screen;
  const std::vector<WalkCase> cases = {
      {"top row Up stays", S::SaveLoadPage0, {0, 0}, 1, M::Up, 1, {0, 0}},
      {"Down in the column", S::SaveLoadPage0, {0, 0}, 1, M::Down, 2, {0, 1}},
      {"Down past the current page's tab", S::SaveLoadPage0, {0, 4}, 5, M::Down, 12, {1, 5}},
      {"Up from back scans the row above from the right", S::SaveLoadPage0, {12, 5}, 23, M::Up, 10, {9, 4}},
      {"Left into the left column", S::SaveLoadPage0, {5, 0}, 6, M::Left, 1, {4, 0}},
      {"Right skips the rest of a wide item", S::SaveLoadPage0, {0, 0}, 1, M::Right, 6, {5, 0}},
      {"Right off the row goes below from the right", S::SaveLoadPage0, {9, 4}, 10, M::Right, 23, {12, 5}},
      {"the mode switch refused without a save", S::SaveLoadNoSave, {10, 5}, 21, M::Right, 23, {12, 5}},
      {"nothing current: the first item", S::SaveLoadPage0, {7, 3}, 0, M::Left, 1, {0, 0}},
      {"settings Up: the nearer row's leftmost", S::Settings, {1, 11}, 38, M::Up, 36, {2, 10}},
      {"settings Up in the column", S::Settings, {2, 9}, 34, M::Up, 32, {2, 8}},
      {"settings Right over a slider's second cell", S::Settings, {0, 3}, 9, M::Right, 22, {2, 3}},
      {"settings Left wraps to the row above", S::Settings, {0, 1}, 3, M::Left, 1, {0, 0}},
      {"list Up in the column", S::KeywordList, {2, 10}, 5, M::Up, 4, {2, 0}},
      {"list Down to the bottom row", S::KeywordList, {0, 9}, 15, M::Down, 1, {0, 11}},
      {"list Right at the end stays", S::KeywordList, {2, 11}, 3, M::Right, 3, {2, 11}},
      {"hotspot Right over a three-cell code", S::Hotspots, {0, 0}, 1, M::Right, 2, {3, 0}},
      {"hotspot Down scans from the right, past an off code", S::Hotspots, {0, 0}, 1, M::Down, 4, {4, 1}},
      {"hotspot Up scans from the left", S::Hotspots, {4, 1}, 4, M::Up, 1, {0, 0}},
      {"hotspot Left skips an off code", S::Hotspots, {4, 1}, 4, M::Left, 1, {0, 0}},
      {"hotspot Right on to the row below", S::Hotspots, {3, 0}, 2, M::Right, 4, {4, 1}},
      {"hotspot Right at the last code stays", S::Hotspots, {4, 1}, 4, M::Right, 4, {4, 1}},
      {"a cursor from a file outside the grid", S::Hotspots, {99, -5}, 2, M::Down, 4, {4, 1}},
  };
  for (const WalkCase& c : cases) {
    // MoveGridCursor writes the landing cell back through the pointer, so it gets a copy and the
    // table stays unchanged.
    NavCursor cursor = c.from;
    const int code =
        MoveGridCursor(GridFor(c.screen), c.move, c.current, RulesFor(c.screen, c.current), &cursor);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(cursor.column, c.to.column) << c.what;
    EXPECT_EQ(cursor.row, c.to.row) << c.what;
  }
}

TEST(NavigationGrid, FirstItemWithNoneEligibleIsTheOrigin) {
  NavigationGrid g = Grid({{0, 3}, {3}});
  NavRules r = RulesFor(Screen::Hotspots, 0);
  // Starts away from the origin, so the zeros below show that the search wrote the cursor.
  NavCursor cursor{5, 5};
  EXPECT_EQ(SelectFirstGridItem(g, r, &cursor), 0);
  EXPECT_EQ(cursor.column, 0);
  EXPECT_EQ(cursor.row, 0);
  g.cells[2][7] = 9;
  EXPECT_EQ(SelectFirstGridItem(g, r, &cursor), 9);
  EXPECT_EQ(cursor.column, 7);
  EXPECT_EQ(cursor.row, 2);
}

}  // namespace
