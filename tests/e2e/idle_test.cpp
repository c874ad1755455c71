// A screen that does not change is not presented again, while what runs on time goes on: the music
// fades out during a still wait, then the message window fades in and its text is revealed, each
// pass of them presented, at the passes they took before presents were skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

// Variable 50: 1 the room shown and the music fading, 2 the wait over.
const char* const kScript = R"(
  bg 0, 0, 0, 0, "BG02l"
  bgmode 1
  bgm 0, 0, 7, -1, 0, "bgm01"
  transition 25, 150, 0
  var 1, 50, 0, 1
  bgmstop 1, 450
  timer 20
  waittimer 0
  var 1, 50, 0, 2
  msg 10, 0, 15, "静かな部屋に、午後の光が差し込んでいる。%K"
  pause
)";

const char* const kControl[] = {
    "when var=50:1 after=20 frames {still_a.txt}",  // the transition is over
    "when after=60 frames {still_b.txt}",           // 900 ms later, still in the wait
    "when var=50:2 frames {wait_over.txt}",        "when shown frames {shown.txt}",
    "when after=1 state {shown_state.txt}",        "when after=1 close",
};

std::map<std::string, std::string> ReadState(const fs::path& file) {
  std::map<std::string, std::string> values;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) values.emplace(line.substr(0, space), line.substr(space + 1));
  }
  return values;
}

int Number(const std::map<std::string, std::string>& state, const std::string& key) {
  auto it = state.find(key);
  return it == state.end() ? -1 : std::atoi(it->second.c_str());
}

TEST(IdleFrames, AStillScreenIsNotPresentedWhileFadesAndTheRevealGoOn) {
  const fs::path folder = fs::temp_directory_path() / ("morowa_idle_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "out");
  fs::copy(fs::path(MOROWA_BINARY_DIR) / "demo" / "game", folder / "game", fs::copy_options::recursive);
  std::ofstream(folder / "start.txt") << kScript;
  const std::string assemble = std::string(MOROWA_KIT) + " asm " + (folder / "start.txt").string() + " " +
                               (folder / "game" / "START.zun").string();
  ASSERT_EQ(std::system(assemble.c_str()), 0);
  std::ofstream control(folder / "control.txt");
  control << "passes 1500\n";
  for (std::string line : kControl) {
    const size_t open = line.find('{'), close = line.find('}');
    if (open != std::string::npos)
      line = line.substr(0, open) + (folder / "out" / line.substr(open + 1, close - open - 1)).string() +
             line.substr(close + 1);
    control << line << "\n";
  }
  control.close();
  ASSERT_EQ(RunSeamProgram(folder), 0);

  const auto a = ReadState(folder / "out" / "still_a.txt");
  const auto b = ReadState(folder / "out" / "still_b.txt");
  const auto over = ReadState(folder / "out" / "wait_over.txt");
  const auto shown = ReadState(folder / "out" / "shown.txt");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(shown.empty());
  // The transition was presented, then 60 passes of a still screen were not.
  EXPECT_GT(Number(a, "presents"), 5);
  EXPECT_EQ(Number(b, "presents"), Number(a, "presents"));
  EXPECT_EQ(Number(b, "pass") - Number(a, "pass"), 60);
  // The timer ended on time: 2 s (133 passes) after it started, in the first passes.
  EXPECT_GE(Number(over, "pass"), 133);
  EXPECT_LE(Number(over, "pass"), 150);
  // The music's fade went on without frames (its worker keeps the real clock: it has ended by the
  // time the text is shown).
  EXPECT_EQ(Number(a, "bgm"), 1);
  EXPECT_EQ(Number(shown, "bgm"), 0);
  // The window's fade and the reveal presented a frame in most of their passes.
  const int passes = Number(shown, "pass") - Number(over, "pass");
  const int presents = Number(shown, "presents") - Number(over, "presents");
  EXPECT_GT(passes, 10);
  EXPECT_GE(presents, passes * 3 / 4);
  EXPECT_EQ(ReadState(folder / "out" / "shown_state.txt")["message"].substr(0, 3), "1 1");
  if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder);
}

}  // namespace
