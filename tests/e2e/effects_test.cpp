// The effects tour of the demo, played by the real program headless on the test clock: plane 1
// with the fog drifting over the room, the fairy sparkles and the burst of light; the same after a
// quick save and load (the sparkles are not saved); the star that held the script; the room clear
// again; and the title with all of them gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/plane_dump.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

class EffectsTour : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("morowa_e2e_effects_" + std::to_string(getpid()));
    PrepareDemoFolder(folder_);
    const std::string out = (folder_ / "out").string() + "/";
    std::ofstream control(folder_ / "control.txt");
    // The title's second row opens the extras, whose third row starts the tour.
    control << "passes 4000\n"
            << "when choice script=title move 500 275\n"
            << "when after=3 click 500 275\n"
            << "when choice script=extras key down\n"
            << "when key down\n"
            << "when key return\n"
            << "when shown script=effects after=10 raw 1 " << out << "fog1.raw\n"
            << "when after=60 raw 1 " << out
            << "fog2.raw\n"
            // The window's quick-save button, then quick load, answered "yes" in its dialog.
            << "when click 868 752\n"
            << "when after=30 click 924 752\n"
            << "when after=30 click 431 362\n"
            << "when after=80 raw 1 " << out << "loaded.raw\n"
            << "when after=60 raw 1 " << out << "loaded2.raw\n"
            << "when key return\n"
            << "when shown raw 1 " << out << "star.raw\n"
            << "when key return\n"
            << "when shown after=40 raw 1 " << out << "clear.raw\n"
            << "when key return\n"
            << "when choice script=title raw 1 " << out << "back.raw\n"
            << "when after=1 close\n";
    control.close();
    exitCode_ = RunSeamProgram(folder_);
  }
  static void TearDownTestSuite() {
    if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder_);
  }

  static std::vector<uint8_t> Plane(const std::string& name) {
    std::vector<uint8_t> p = ReadPlaneDump(folder_ / "out" / name);
    EXPECT_EQ(p.size(), kPlaneDumpBytes) << name;
    p.resize(kPlaneDumpBytes);
    return p;
  }
  static Rgb At(const std::vector<uint8_t>& p, int x, int y) { return DumpPixel(p, x, y); }
  template <typename Test>
  static int Count(const std::vector<uint8_t>& p, int left, int top, int right, int bottom, Test test) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += test(At(p, x, y)) ? 1 : 0;
    return n;
  }
  // The plain wall at the room's top left: the fog's light blue raises blue against red there.
  static double WallBlueOverRed(const std::vector<uint8_t>& p) {
    double sum = 0;
    for (int y = 20; y < 110; ++y)
      for (int x = 20; x < 110; ++x) sum += At(p, x, y).b - At(p, x, y).r;
    return sum / (90 * 90);
  }
  static long WallDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    long d = 0;
    for (int y = 20; y < 110; ++y)
      for (int x = 20; x < 110; ++x) d += std::abs(At(a, x, y).g - At(b, x, y).g);
    return d;
  }
  static int Sparkles(const std::vector<uint8_t>& p) {
    return Count(p, 0, 0, 1024, 768, [](Rgb c) { return c.r > 200 && c.g < 150 && c.b > 200; });
  }
  static int Burst(const std::vector<uint8_t>& p) {  // rings of ffe080 round (512, 240)
    return Count(p, 432, 160, 592, 320, [](Rgb c) { return c.r > 230 && c.g > 190 && c.b < 170; });
  }
  static int Star(const std::vector<uint8_t>& p) {  // 40ffff round (512, 348)
    return Count(p, 464, 300, 560, 396, [](Rgb c) { return c.r < 100 && c.g > 220 && c.b > 220; });
  }

  static inline fs::path folder_;
  static inline int exitCode_ = 0;
};

TEST_F(EffectsTour, FogDriftsUnderTheBurstAndTheSparklesWithTheFirstMessage) {
  ASSERT_EQ(exitCode_, 0);
  const auto fog1 = Plane("fog1.raw"), fog2 = Plane("fog2.raw"), clear = Plane("clear.raw");
  EXPECT_GT(WallBlueOverRed(fog1), WallBlueOverRed(clear) + 5);
  EXPECT_GT(WallDifference(fog1, fog2), 2000);  // it breathes and drifts from frame to frame
  EXPECT_GT(Burst(fog1), 500);
  EXPECT_GT(Burst(fog2), 500);
  EXPECT_GT(Sparkles(fog1), 20);
  EXPECT_GT(Sparkles(fog2), 20);
}

TEST_F(EffectsTour, QuickSaveAndLoadKeepTheFogAndTheBurstButNotTheSparkles) {
  const auto loaded = Plane("loaded.raw"), loaded2 = Plane("loaded2.raw"), clear = Plane("clear.raw");
  EXPECT_GT(WallBlueOverRed(loaded), WallBlueOverRed(clear) + 5);
  EXPECT_GT(WallDifference(loaded, loaded2), 2000);
  EXPECT_GT(Burst(loaded), 500);
  EXPECT_GT(Burst(loaded2), 500);
  EXPECT_EQ(Sparkles(loaded), 0);
}

TEST_F(EffectsTour, TheStarStaysOnItsLastPictureThenEverythingClears) {
  const auto star = Plane("star.raw"), clear = Plane("clear.raw"), back = Plane("back.raw");
  EXPECT_GT(Star(star), 300);
  EXPECT_GT(Burst(star), 500);
  EXPECT_EQ(Star(clear), 0);
  EXPECT_EQ(Sparkles(clear), 0);
  EXPECT_GT(Burst(clear), 500);  // the burst plays on until its definition is freed
  EXPECT_EQ(Star(back), 0);
  EXPECT_EQ(Sparkles(back), 0);
}

}  // namespace
