// The game records one test may leave behind for the next: an open menu, the save/load screen's
// cursor, a running layer clock or fade, a pending recompose, the novel page's memory of the message
// it shows. Fixtures whose tests run game code call this first in SetUp, then set what they need.
#pragma once

void ClearLeftoverGameState();
