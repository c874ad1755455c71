// The overlays tour of the demo, played by the real program headless: plane 1 with the letterbox
// frame, the captions, the ticker, the gliding overlay picture, the face portrait and the target
// marker with its ring, the same after a quick save and load, then the title again with all of
// them gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/plane_dump.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

class OverlaysTour : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("morowa_e2e_overlays_" + std::to_string(getpid()));
    PrepareDemoFolder(folder_);
    const std::string out = (folder_ / "out").string() + "/";
    std::ofstream control(folder_ / "control.txt");
    // The title's second row opens the extras, whose second row starts the tour; a Decide ends the window
    // shake, the next goes on.
    control << "passes 3000\n"
            << "when choice script=title state " << out << "title.txt\n"
            << "when move 500 275\n"
            << "when after=3 click 500 275\n"
            // The extras' second row, by the keys from the first row the pointer glided onto.
            << "when choice script=extras key down\n"
            << "when key return\n"
            << "when shown script=overlays raw 1 " << out << "face.raw\n"
            << "when key return\n"
            << "when shown after=20 raw 1 " << out
            << "marker.raw\n"
            // The window's quick-save button, then quick load, answered "yes" in its dialog.
            << "when click 868 752\n"
            << "when after=30 click 924 752\n"
            << "when after=30 click 431 362\n"
            << "when after=80 raw 1 " << out << "loaded.raw\n"
            << "when key return\n"
            << "when shown key return\n"
            << "when after=5 key return\n"
            << "when choice script=title raw 1 " << out << "back.raw\n"
            << "when after=1 close\n";
    control.close();
    exitCode_ = RunSeamProgram(folder_);
  }
  static void TearDownTestSuite() {
    if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder_);
  }

  // Plane 1 as written by the seam: 1024 x 768 RGB bytes.
  static std::vector<uint8_t> Plane(const std::string& name) { return ReadPlaneDump(folder_ / "out" / name); }
  static Rgb At(const std::vector<uint8_t>& p, int x, int y) { return DumpPixel(p, x, y); }
  static bool Black(Rgb c) { return c.r == 0 && c.g == 0 && c.b == 0; }
  static bool MarkerGreen(Rgb c) { return c.r == 0 && c.g == 225 && c.b == 0; }
  template <typename Test>
  static int Count(const std::vector<uint8_t>& p, int left, int top, int right, int bottom, Test test) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += test(At(p, x, y)) ? 1 : 0;
    return n;
  }

  static inline fs::path folder_;
  static inline int exitCode_ = 0;
};

TEST_F(OverlaysTour, FrameCaptionsTickerAndFaceShowWithTheFirstMessage) {
  ASSERT_EQ(exitCode_, 0);
  const auto p = Plane("face.raw");
  ASSERT_EQ(p.size(), kPlaneDumpBytes);
  // Letterbox: 87 black rows at the top, the room below.
  EXPECT_TRUE(Black(At(p, 900, 10)) && Black(At(p, 900, 86)));
  EXPECT_FALSE(Black(At(p, 900, 87)));
  // The scene-title caption at (32, 16) and the clock at (482, 48) type out in colour 15.
  EXPECT_GT(Count(p, 32, 16, 200, 46, [](Rgb c) { return !Black(c); }), 30);
  // The ticker's text has entered from the right of its window at y 540.
  EXPECT_GT(Count(p, 700, 540, 1024, 568, [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }), 20);
  // The face portrait stands at the window's left end: its skin at (39, 696).
  const Rgb skin = At(p, 39, 696);
  EXPECT_EQ(skin.r, 0xf4);
  EXPECT_EQ(skin.g, 0xdc);
  EXPECT_EQ(skin.b, 0xc8);
}

TEST_F(OverlaysTour, MarkerRingAndTheGlidedOverlayShowOnTheSecondMessage) {
  const auto p = Plane("marker.raw");
  ASSERT_EQ(p.size(), kPlaneDumpBytes);
  // The cross-hair through (520, 330), two pixels wide, and the ring of radius 110 round it.
  EXPECT_TRUE(MarkerGreen(At(p, 10, 329)) && MarkerGreen(At(p, 10, 330)) && !MarkerGreen(At(p, 10, 331)));
  EXPECT_TRUE(MarkerGreen(At(p, 519, 150)) && MarkerGreen(At(p, 520, 150)));
  EXPECT_GT(Count(p, 615, 298, 640, 302, MarkerGreen), 4);  // the ring and the outer ring
  // The overlay picture ended its glide at (700, 120).
  const Rgb panel = At(p, 820, 180);
  EXPECT_EQ(panel.r, 0xc0);
  EXPECT_EQ(panel.g, 0x80);
  EXPECT_EQ(panel.b, 0x40);
}

TEST_F(OverlaysTour, FrameFaceOverlayTickerAndMarkerSurviveAQuickSaveAndLoad) {
  const auto p = Plane("loaded.raw");
  ASSERT_EQ(p.size(), kPlaneDumpBytes);
  EXPECT_TRUE(Black(At(p, 900, 10)) && !Black(At(p, 900, 87)));
  const Rgb skin = At(p, 39, 696), panel = At(p, 820, 180);
  EXPECT_TRUE(skin.r == 0xf4 && skin.g == 0xdc && skin.b == 0xc8);
  EXPECT_TRUE(panel.r == 0xc0 && panel.g == 0x80 && panel.b == 0x40);
  EXPECT_TRUE(MarkerGreen(At(p, 10, 329)) && MarkerGreen(At(p, 520, 150)));
  EXPECT_GT(Count(p, 615, 298, 640, 302, MarkerGreen), 4);
  // The ticker scrolls in again from its window's right edge.
  EXPECT_GT(Count(p, 800, 540, 1024, 568, [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }), 20);
}

TEST_F(OverlaysTour, BackAtTheTitleEveryOverlayIsGone) {
  const auto p = Plane("back.raw");
  ASSERT_EQ(p.size(), kPlaneDumpBytes);
  EXPECT_FALSE(Black(At(p, 900, 10)));
  EXPECT_EQ(Count(p, 0, 0, 1024, 768, MarkerGreen), 0);
}

}  // namespace
