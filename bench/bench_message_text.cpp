// Drawing one full three-line message into the window's glyph plane and coverage (warm glyph
// cache), beside one BlendPlanes of the 1024 x 190 window through that coverage.
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench.h"
#include "display/blend.h"
#include "display/display.h"
#include "display/glyph.h"
#include "platform/text.h"
#include "shell/config.h"
#include "text/layout.h"
#include "text/message.h"
#include "text/reveal.h"

// Lays one message out once and then times only its redraw against the blend, so preparing the
// text and breaking its lines stay out of the figures. Both timed calls depend on the planes and
// on the message coverage, which are created before the layout and released after the comparison.
// Without a display device the program ends with 1.
int main() {
  SetDisplayOverride(32, 8, 1024, 768);
  if (!InitWindowedDevice(nullptr, 0)) {
    std::fprintf(stderr, "no display device\n");
    return 1;
  }
  for (PlaneId p : {2, 3, 4}) CreatePlane(p, 1024, 190);
  FillPlane(4, 0x402010);
  AllocMessageTextCoverage();
  g_gameConfig[ConfigIndex::UseCustomFont] = 1;
  std::strcpy(g_gameConfig.fontFace, platform::Utf8ToCp932("ＭＳ ゴシック").c_str());
  AddGlyphCacheFace(g_gameConfig.fontFace);

  std::string line =
      platform::Utf8ToCp932("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。");
  // CP932 spends two bytes on each of these characters, so 56 bytes are 28 whole ones; an odd
  // count would cut one in half. The separator is a backslash and an n, not a newline byte.
  std::string text = line.substr(0, 56) + "\\n" + line.substr(0, 56) + "\\n" + line.substr(0, 56);
  MessageState& m = g_messageState;
  m = {};
  m.fontPercent = 100;
  m.codesOnly = 1;
  m.pendingMovePos = -1;
  m.waitClick = 1;
  std::strcpy(g_messageText, text.c_str());
  PrepareMessageText(0, g_messageText, 0, 0);
  ApplyKinsokuBreaks(g_messageText);
  LayoutMessageLines();
  m.bytesShown = int32_t(std::strlen(g_messageText));

  auto draw = [] { RedrawMessageText(0); };
  auto blend = [] {
    BlendPlanes(2, 4, 3, POINT{0, 0}, POINT{0, 0}, POINT{0, 0}, SIZE{1024, 190}, 0, g_messageTextCoverage,
                MaskAlpha, kMessageCoverageBytes);
  };
  bench::Compare("draw a three-line message (warm glyph cache)", draw, "BlendPlanes of the 1024x190 window",
                 blend, 20);
  FreeMessageTextCoverage();
  DestroyGlyphCaches();
  ReleaseDisplayDevice();
  return 0;
}
