// One redraw of the scene-replay list screen at its fullest (100 entries, nine thumbnails, a
// thumbnail dragged over the list with its insertion sign and help line), beside one full-page
// BlitList copy. Runs on the demo game's pictures (build/demo/game beside this program's folder).
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "bench/bench.h"
#include "display/blend.h"
#include "display/display.h"
#include "display/glyph.h"
#include "display/planes.h"
#include "platform/files.h"
#include "platform/text.h"
#include "screens/replay_screen.h"
#include "shell/config.h"
#include "shell/shell.h"

int main() {
  std::error_code error;
  const std::filesystem::path game =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path().parent_path() / "demo" / "game";
  if (error || !platform::ChangeDirectory(game.string())) {
    std::fprintf(stderr, "bench_replay: no demo game folder at %s\n", game.c_str());
    return 1;
  }
  std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", game.c_str());
  SetDisplayOverride(32, 8, 1024, 768);
  if (!InitWindowedDevice(nullptr, 0)) {
    std::fprintf(stderr, "bench_replay: no display device\n");
    return 1;
  }
  g_gameConfig[ConfigIndex::UseCustomFont] = 1;
  std::strcpy(g_gameConfig.fontFace, platform::Utf8ToCp932("ＭＳ ゴシック").c_str());
  if (!ConstructHxrScreen()) return 1;
  HxrScreen& s = *g_hxrScreen;
  // Nine scenes from the demo's three, each with its thumbnail.
  for (int r = 3; r < 12; ++r) {
    s.records.push_back(s.records[size_t(r % 3)]);
    LoadImageToPlane(s.records.back().thumbnailName.c_str(), HxrThumbPlane(s, r), 1, "CHIP.ARC", 0);
  }
  int16_t variables[3000] = {};
  for (const HxrEntry& e : s.records) variables[e.flagVariable] = 1;
  for (PlaneId p : {9, 10}) CreatePlane(p, 1024, 768);
  OpenHxrScreen(variables, 9);
  for (int k = 0; k < kHxrPlayListMax; ++k) s.playList[s.playListLength++] = k % 12;
  s.scrollBars[0]->totalRows = s.playListLength;
  s.playIcon = 4;
  s.drag = HxrDrag{1, 1, 25, 1, RECT{0, 0, 1024, 768}, 640, 250, 40, 60, 0, 0};
  s.dropTarget = 3;
  const ClientPoint pointer{150, 360};

  bench::Compare(
      "DrawHxrScreen of a full list during a thumbnail drag",
      [&] {
        s.dirty = 1;
        DrawHxrScreen(15, 9, &pointer);
      },
      "full-page BlitList copy",
      [] {
        const RECT whole{0, 0, 1024, 768}, corner{0, 0, 1, 1};
        const BlitEntry list[] = {{9, 10, &whole, &whole, 0}, {kEndOfBlitList, 0, nullptr, nullptr, 0}};
        BlitList(list);
        // A whole-page copy shares the pixels until one side is written: one pixel makes it real.
        ClearPlaneRect(9, &corner);
      },
      20);
  DestroyHxrScreen();
  DestroyGlyphCaches();
  ReleaseDisplayDevice();
  return 0;
}
