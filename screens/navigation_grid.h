// The keyboard cursor of every grid screen (save/load, settings, glossary list and detail, hotspot
// maps): a 25 x 16 table of item codes, one code possibly filling several cells, walked by the four
// directions. Each screen brings its grid, the test that a cell may take the cursor, and the order
// in which other rows are scanned; the walk itself is the same everywhere.
#pragma once

#include <cstdint>
#include <functional>

constexpr int kNavGridRows = 25, kNavGridColumns = 16;

struct NavigationGrid {
  uint8_t cells[kNavGridRows][kNavGridColumns];  // item codes, 0 empty
};
static_assert(sizeof(NavigationGrid) == 400);

struct NavCursor {
  int32_t column, row;
};

enum class NavMove { Up, Down, Left, Right };
// How a row other than the cursor's is scanned: from column 0 rightwards or from column 15 leftwards.
enum class NavScan { FromLeft, FromRight };

struct NavRules {
  // A move may stop on a cell holding this code (the screen excludes 0 and whatever it must).
  std::function<bool(int code)> eligible;
  // The first-item search may stop on it (usually a weaker test).
  std::function<bool(int code)> firstEligible;
  NavScan upRows = NavScan::FromLeft;    // the rows above, when Up finds nothing in the cursor's column
  NavScan downRows = NavScan::FromLeft;  // the rows below, for Down
  // Up and Down try each row in turn, nearest first, at the cursor's column and then along the row
  // from the left; otherwise the cursor's column is tried over all rows before any row is scanned.
  bool upDownRowByRow = false;
};

// The first cell in row-major order whose code the first-item test accepts becomes the cursor and
// its code is returned; with none the cursor is (0, 0) and 0 is returned.
int SelectFirstGridItem(const NavigationGrid& grid, const NavRules& rules, NavCursor* cursor);

// One move. With currentItem 0 (nothing current) it is the first-item search. Left scans the rows
// above from column 0 once its own row is exhausted, Right the rows below from column 15. Nothing
// eligible: the cursor stays and the code under it is returned.
int MoveGridCursor(const NavigationGrid& grid, NavMove move, int currentItem, const NavRules& rules,
                   NavCursor* cursor);
