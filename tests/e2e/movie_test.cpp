// The demo's movies in the real program, headless on the test clock: the opening over plane 1,
// the looping background in plane 14 and the inset movie in plane 2034, each caught in two passes
// in a row, which must show two frames in a row (frame numbers read from the blocks that
// morowa-kit's movies carry across their top).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

// The way through the title and the story to the movie scenes, then the planes to catch.
const char* const kPlay[] = {
    // The opening starts after the 1.5 s of black screen (100 passes).
    "at 112 raw 1 {opening_a}",
    "at 113 raw 1 {opening_b}",
    "when choice script=title click 500 214",
    "when shown script=story key return",
    "when shown click 400 700",
    "when shown key return",
    "when choice script=story key down",
    "when key down",
    "when key return",
    "when shown key return",
    "when shown key return",
    "when script=movie after=40 raw 14 {loop_a}",
    "when after=1 raw 14 {loop_b}",
    "when script=movie var=977:0 var=970:432 after=20 raw 2034 {inset_a}",
    "when after=1 raw 2034 {inset_b}",
    "when script=title close",
};

class DemoMovies : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("morowa_e2e_movie_" + std::to_string(getpid()));
    PrepareDemoFolder(folder_);
    WriteControlFile(folder_, "passes 4000\n", std::vector<std::string>(std::begin(kPlay), std::end(kPlay)));
    exitCode_ = RunSeamProgram(folder_);
  }
  static void TearDownTestSuite() {
    if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder_);
  }

  // The frame number in a raw RGB picture of this width, the movie at scale s from (0, 0); -1 when
  // the file is missing.
  static int Frame(const std::string& name, int width, double s) {
    std::ifstream in(folder_ / "out" / name, std::ios::binary);
    const std::vector<char> rgb((std::istreambuf_iterator<char>(in)), {});
    if (rgb.empty()) return -1;
    int n = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const size_t at = (size_t(8 * s) * width + size_t((16 * bit + 8) * s)) * 3;
      if (at + 1 < rgb.size() && uint8_t(rgb[at + 1]) > 128) n |= 1 << bit;
    }
    return n;
  }

  static inline fs::path folder_;
  static inline int exitCode_ = 0;
};

TEST_F(DemoMovies, EachMovieShowsItsFramesInTurn) {
  EXPECT_EQ(exitCode_, 0);
  struct Case {
    const char *a, *b;
    int width;
    double scale;
  } cases[] = {
      {"opening_a", "opening_b", 1024, 3.2}, {"loop_a", "loop_b", 1024, 3.2}, {"inset_a", "inset_b", 160, 1}};
  for (const Case& c : cases) {
    const int a = Frame(c.a, c.width, c.scale), b = Frame(c.b, c.width, c.scale);
    EXPECT_GE(a, 0) << c.a;
    EXPECT_EQ(b, a + 1) << c.a;
  }
}

}  // namespace
