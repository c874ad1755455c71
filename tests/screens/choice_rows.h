// The choice both the key and the mouse tests pick from.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "script/messages.h"

// Four rows: 0, 2 and 3 offered, 1 not; row i sets variable 10 to 100 + i.
inline void OfferFourChoiceRows() {
  g_choices.active = 1;
  g_choices.count = 4;
  g_choices.enabledCount = 3;
  for (int i = 0; i < 4; ++i) {
    ChoiceEntry& e = g_choices.entries[i];
    e.enabled = i != 1;
    e.actionKind = ChoiceActionVariable;
    e.varSubOp = 1;
    e.varIndex = 10;
    e.value = int16_t(100 + i);
    e.choiceId = int16_t(i);
    std::snprintf(e.text, sizeof e.text, "row%d", i);
  }
}

// The highlighted row, -1 for none; never more than one.
inline int HighlightedChoiceRow() {
  int row = -1, count = 0;
  for (int i = 0; i < kChoiceRows; ++i)
    if (g_choices.entries[i].hovered) row = i, ++count;
  EXPECT_LE(count, 1);
  return row;
}
