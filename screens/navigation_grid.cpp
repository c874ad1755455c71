/*
 * Moves a keyboard cursor over a fixed table of item codes and returns the code it lands on.
 * MoveGridCursor hands each direction to a vertical or horizontal walk, which tests cells through
 * Accept, scans whole rows through ScanRow and writes the cursor only through Land. A walk that
 * finds nothing returns -1 and leaves the cursor alone. No state is kept between calls: grid,
 * rules and cursor all belong to the caller.
 */
#include "screens/navigation_grid.h"

#include <algorithm>

namespace {

int CodeAt(const NavigationGrid& g, int row, int column) { return g.cells[row][column]; }

// Code 0 is refused before the test is asked, so a screen's test never sees an empty cell. An
// unset test accepts every other code, where calling it would throw.
bool Accept(const std::function<bool(int)>& test, int code) { return code != 0 && (!test || test(code)); }

// Scans one row in the given order; the column found, or -1.
int ScanRow(const NavigationGrid& g, int row, NavScan scan, const NavRules& rules) {
  for (int i = 0; i < kNavGridColumns; ++i) {
    const int column = scan == NavScan::FromLeft ? i : kNavGridColumns - 1 - i;
    if (Accept(rules.eligible, CodeAt(g, row, column))) return column;
  }
  return -1;
}

int Land(const NavigationGrid& g, NavCursor* cursor, int row, int column) {
  cursor->row = row;
  cursor->column = column;
  return CodeAt(g, row, column);
}

// Up (step -1) or Down (step +1).
int MoveVertically(const NavigationGrid& g, int step, NavScan scan, const NavRules& rules, NavCursor* c) {
  const int column = c->column;
  if (rules.upDownRowByRow) {
    // Going up from row 5, column 8, this tries row 4 at column 8, then row 4 from the left, and
    // only then row 3. The upRows and downRows settings are not used in this mode.
    for (int row = c->row + step; row >= 0 && row < kNavGridRows; row += step) {
      if (Accept(rules.eligible, CodeAt(g, row, column))) return Land(g, c, row, column);
      const int found = ScanRow(g, row, NavScan::FromLeft, rules);
      if (found >= 0) return Land(g, c, row, found);
    }
    return -1;
  }
  for (int row = c->row + step; row >= 0 && row < kNavGridRows; row += step)
    if (Accept(rules.eligible, CodeAt(g, row, column))) return Land(g, c, row, column);
  for (int row = c->row + step; row >= 0 && row < kNavGridRows; row += step) {
    const int found = ScanRow(g, row, scan, rules);
    if (found >= 0) return Land(g, c, row, found);
  }
  return -1;
}

// Left (step -1: then the rows above from the left) or Right (+1: the rows below from the right).
int MoveHorizontally(const NavigationGrid& g, int step, const NavRules& rules, NavCursor* c) {
  // The walk starts at the neighbouring cell, which may belong to the same item when one code
  // fills several cells. The eligible test has to refuse the current code, or the move stops on
  // the item it started from.
  for (int column = c->column + step; column >= 0 && column < kNavGridColumns; column += step)
    if (Accept(rules.eligible, CodeAt(g, c->row, column))) return Land(g, c, c->row, column);
  const NavScan scan = step < 0 ? NavScan::FromLeft : NavScan::FromRight;
  for (int row = c->row + step; row >= 0 && row < kNavGridRows; row += step) {
    const int found = ScanRow(g, row, scan, rules);
    if (found >= 0) return Land(g, c, row, found);
  }
  return -1;
}

}  // namespace

int SelectFirstGridItem(const NavigationGrid& grid, const NavRules& rules, NavCursor* cursor) {
  for (int row = 0; row < kNavGridRows; ++row)
    for (int column = 0; column < kNavGridColumns; ++column)
      if (Accept(rules.firstEligible, CodeAt(grid, row, column))) return Land(grid, cursor, row, column);
  cursor->row = cursor->column = 0;
  return 0;
}

int MoveGridCursor(const NavigationGrid& grid, NavMove move, int currentItem, const NavRules& rules,
                   NavCursor* cursor) {
  if (currentItem == 0) return SelectFirstGridItem(grid, rules, cursor);
  // A cursor restored from a file may lie anywhere.
  cursor->row = std::clamp<int32_t>(cursor->row, 0, kNavGridRows - 1);
  cursor->column = std::clamp<int32_t>(cursor->column, 0, kNavGridColumns - 1);
  int found = -1;
  switch (move) {
    case NavMove::Up:
      found = MoveVertically(grid, -1, rules.upRows, rules, cursor);
      break;
    case NavMove::Down:
      found = MoveVertically(grid, +1, rules.downRows, rules, cursor);
      break;
    case NavMove::Left:
      found = MoveHorizontally(grid, -1, rules, cursor);
      break;
    case NavMove::Right:
      found = MoveHorizontally(grid, +1, rules, cursor);
      break;
  }
  // Codes are unsigned bytes, so -1 can only mean that the walk found nothing.
  return found >= 0 ? found : CodeAt(grid, cursor->row, cursor->column);
}
