// A seam for end-to-end tests of the real program. When the environment variable MOROWA_TEST_SEAM
// names a control file, the program runs on the test clock (every pass takes exactly 15 ms), feeds
// the control file's input at given passes, writes planes and a state summary at given passes and
// closes itself after a given pass. Without the variable nothing changes.
//
// Control file, one command a line ("#" starts a comment; passes count from 0):
//   passes N                  the close is confirmed after pass N
//   realclock                 the program keeps the real clock and its timers (for benchmarks)
//   firstframe FILE           the steady clock's time in ns when the first frame with a pixel that
//                             is not black went out, written to FILE once
//   seed N                    game start seeds the random generator with N, not the time
//   at P click X Y            pointer to client (X, Y), left button down in pass P, up in P + 1
//   at P rclick X Y           the same with the right button
//   at P move X Y             pointer to client (X, Y)
//   at P drag X Y X2 Y2       left button down at (X, Y), the pointer to (X2, Y2) over four
//                             passes, the button up there in pass P + 6
//   at P warp X Y             pointer jumps to client (X, Y) with no relative motion (a warp by
//                             another program, a touch screen, a remote desktop)
//   at P key NAME             key down in pass P, up in P + 1 (return, space, escape, up, down,
//                             left, right, lctrl, rctrl, tab, f1 to f4, f6 to f10, home, end,
//                             pageup, pagedown: the keys the game reads from the keyboard's state)
//   at P hold NAME            key down in pass P (held until a "release")
//   at P release NAME         key up in pass P
//   at P png PLANE FILE       the plane as an RGB PNG after pass P's present
//   at P raw PLANE FILE       the plane as raw RGB bytes (width x height x 3), after the present
//   at P state FILE [V...]    a summary of the script, message, choice, layer, backlog, read-flag,
//                             add-on archive, scene-replay and full-screen page state and the values
//                             of the script variables V, after the present
//   at P frames FILE          the pass, the frames presented so far and whether music plays
//   at P close                the close is asked for after pass P
//   when COND... ACTION       ACTION (any of the above after "at P") once, at the end of the first
//                             pass where every COND holds. "when" lines go in order: each waits for
//                             the one before; input starts in the next pass, and the next line waits
//                             until the input has been taken in (the release's pass). Conditions:
//     shown                   a message fully shown (its glyph fades done) waits for a click in a
//                             settled window, and the script has moved on since the last input
//                             given by a "when" line
//     choice                  a choice is open, its box has ended its fade a pass ago (the box is
//                             whole with its texts), no transition runs and the pointer does not
//                             glide (while the mouse leads)
//     script=NAME             the running script is NAME
//     var=V:X                 script variable V holds X
//     after=N                 at least N passes since the previous "when" line fired
// A "when" line still waiting at the last pass is reported on stderr.
#pragma once

#include <cstdint>

// Reads the control file and hooks the frame loop; 0 when the variable is set but the file cannot
// be used (the program should then end), else 1.
int InstallTestSeam();
// 1 while a control file drives the program.
int IsTestSeamActive();
// The control file's seed in place of *seed, when it gives one.
void TestSeamSeed(uint32_t* seed);
