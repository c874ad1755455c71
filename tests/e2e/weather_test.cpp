// The real program, headless on the test clock with a seeded generator, plays a script of its own
// over the demo game's pictures: a night street with a character, snow whose first flakes land where
// the generator puts them, then big flakes in front of and behind the character, then the same
// behind the street's occlusion mask.
#include "scene/weather.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/random.h"
#include "resources/png_file.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSeed = 7;
constexpr int kFlakePasses = 8;  // passes after the one that started the snow

// Variable 50 marks the steps: 1 the scene shown, 2 snow started, 3 big flakes, 4 the mask loaded,
// 5 rain, quick saved, then stopped with its mask freed, 6 the quick save loaded again (variable
// 1000, which the system save keeps and a slot does not, tells the second time from the first).
const char* const kScript = R"(
  bg 0, 0, 0, 0, "BG04l"
  bgmode 1
  sprite 1, 312, 168, 0, 0, 0, "a01"
  transition 25, 30, 0
  var 1, 50, 0, 1
  timer 3
  waittimer 0
  weather 1, 0, 0
  var 1, 50, 0, 2
  timer 5
  waittimer 0
  weather 3, 1, 0
  var 1, 50, 0, 3
  timer 40
  waittimer 0
  weathermask "BG04l"
  var 1, 50, 0, 4
  timer 30
  waittimer 0
  weather 2, 1, 4
  timer 10
  waittimer 0
  quicksave
  ; the first time on, after the load to "resumed"
  var 2, 1000, 0, 1
  if v1000 < 2, resumed
  weather 0, 0, 0
  weathermaskfree
  var 1, 50, 0, 5
  timer 3
  waittimer 0
  quickload
resumed:
  var 1, 50, 0, 6
  timer 10
  waittimer 0
  pause
)";

const char* const kControl[] = {
    "when var=50:1 after=1 png 1 {clean.png}",   "when var=50:2 state {snow.txt}",
    "when after=8 png 1 {flakes.png}",           "when var=50:3 after=150 png 1 {front.png}",
    "when var=50:4 after=60 png 1 {masked.png}", "when var=50:5 after=1 png 1 {stopped.png}",
    "when var=50:6 png 1 {resumed.png}",         "when after=1 close",
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
  bool Bright(int x, int y) const {
    const uint8_t* p = At(x, y);
    return p[0] > 150 && p[1] > 150 && p[2] > 150;
  }
};

class WeatherGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("morowa_weather_" + std::to_string(getpid()));
    PrepareDemoFolder(folder_);
    // A loose "START.zun" comes before the archive's.
    std::ofstream(folder_ / "start.txt") << kScript;
    const std::string assemble = std::string(MOROWA_KIT) + " asm " + (folder_ / "start.txt").string() + " " +
                                 (folder_ / "game" / "START.zun").string();
    ASSERT_EQ(std::system(assemble.c_str()), 0);
    WriteControlFile(folder_, "seed " + std::to_string(kSeed) + "\npasses 2000\n",
                     std::vector<std::string>(std::begin(kControl), std::end(kControl)));
    exitCode_ = Run();
  }
  static void TearDownTestSuite() {
    if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder_);
  }

  static int Run() { return RunSeamProgram(folder_); }

  static Picture PictureOf(const std::string& name) {
    Picture p;
    std::ifstream in(folder_ / "out" / name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() ||
        !DecodePngFile(bytes.data(), bytes.size(), PNG_FORMAT_RGB, p.rgb, &p.width, &p.height))
      p = Picture{};
    return p;
  }

  static std::string Log() {
    std::ifstream in(folder_ / "stderr.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Pixels of the rectangle that differ between two pictures.
  static int Differences(const Picture& a, const Picture& b, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (std::memcmp(a.At(x, y), b.At(x, y), 3) != 0) ++n;
    return n;
  }

  static fs::path folder_;
  static int exitCode_;
};

fs::path WeatherGame::folder_;
int WeatherGame::exitCode_;

TEST_F(WeatherGame, RunsToItsEnd) {
  EXPECT_EQ(exitCode_, 0) << Log();
  EXPECT_EQ(Log().find("never fired"), std::string::npos) << Log();
}

// The snow's first call spawns one flake in each of layers 0, 1 and 2 from the seeded generator (x,
// sway phase, speed variation in turn) and moves it; each later pass moves it again, by its layer's
// speed (2, 2, 1) plus its variation. Its 14 x 14 frame has a bright disc at its middle.
TEST_F(WeatherGame, FirstFlakesFallWhereTheGeneratorPutsThem) {
  const Picture p = PictureOf("flakes.png");
  ASSERT_EQ(p.width, 1024) << Log();
  platform::SeedRandom(kSeed);
  const int speed[3] = {2, 2, 1};
  for (int d = 0; d < 3; ++d) {
    SCOPED_TRACE(d);
    const int x = platform::Random() % 1024;
    const int phase = platform::Random() % 240;
    const int v = speed[d] + platform::Random() % 3;
    const int y = -7 + v * (kFlakePasses + 1);
    const int s = WeatherSway(d, phase + y);
    const int cx = x + s / 2 + 7, cy = y + 7;
    ASSERT_TRUE(cx >= 0 && cx < 1024 && cy >= 0) << "the seed puts the flake off the screen";
    EXPECT_TRUE(p.Bright(cx, cy)) << cx << "," << cy;
  }
}

// Without an occlusion mask the nearest layer's flakes pass in front of the character; with the
// street's mask every layer is hidden behind the character and behind the post, lantern and eaves
// the mask covers, which then show exactly as without weather, while the open street shows flakes.
TEST_F(WeatherGame, CharacterAndMaskHideTheFlakes) {
  const Picture clean = PictureOf("clean.png"), front = PictureOf("front.png"),
                masked = PictureOf("masked.png");
  ASSERT_EQ(clean.width, 1024) << Log();
  ASSERT_EQ(front.width, 1024);
  ASSERT_EQ(masked.width, 1024);
  // The character's body (a01 at 312, 168: its body from (90, 220), 220 x 380) down to the screen's
  // bottom; the mask's eaves, post and lantern.
  const int body[4] = {402, 388, 622, 768};
  EXPECT_GT(Differences(clean, front, body[0], body[1], body[2], body[3]), 0);
  EXPECT_EQ(Differences(clean, masked, body[0], body[1], body[2], body[3]), 0);
  EXPECT_EQ(Differences(clean, masked, 0, 0, 1024, 70), 0);
  EXPECT_EQ(Differences(clean, masked, 720, 120, 760, 768), 0);
  EXPECT_EQ(Differences(clean, masked, 690, 110, 790, 170), 0);
  EXPECT_GT(Differences(clean, masked, 0, 70, 400, 768), 1000);
}

// A quick save during rain resumes it: the load brings back the drops where they were, all down the
// screen (a fresh start would have only its first burst at the top) and the mask behind the
// character and the post.
TEST_F(WeatherGame, QuickSaveDuringRainResumesIt) {
  const Picture clean = PictureOf("clean.png"), stopped = PictureOf("stopped.png"),
                resumed = PictureOf("resumed.png");
  ASSERT_EQ(stopped.width, 1024) << Log();
  ASSERT_EQ(resumed.width, 1024);
  EXPECT_EQ(Differences(clean, stopped, 0, 0, 1024, 768), 0);
  EXPECT_GT(Differences(clean, resumed, 0, 400, 80, 560), 0);
  EXPECT_GT(Differences(clean, resumed, 780, 400, 1024, 560), 0);
  EXPECT_EQ(Differences(clean, resumed, 402, 388, 622, 768), 0);
  EXPECT_EQ(Differences(clean, resumed, 720, 120, 760, 768), 0);
}

}  // namespace
