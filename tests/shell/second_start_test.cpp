// The real program started twice in one game folder: the second start knocks on the first and
// exits 0; the first brings its window to the front.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program in folder, its data there too, not driven by a seam.
pid_t Start(const fs::path& folder, const fs::path& stderrFile, std::vector<std::string> args = {},
            std::vector<std::pair<std::string, std::string>> environment = {}) {
  ProgramRun run;
  run.args = std::move(args);
  run.environment = std::move(environment);
  run.gameFolder = folder;
  run.home = folder;
  run.dataHome = folder;  // saves stay in the test folder
  run.stderrFile = stderrFile;
  return StartProgram(run);
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

TEST(SecondStart, ExitsZeroAndBringsTheFirstWindowToTheFront) {
  fs::path folder = fs::temp_directory_path() / ("morowa_second_" + std::to_string(getpid()));
  fs::remove_all(folder);
  // The program starts only in a game folder: a copy of the demo's.
  fs::copy(fs::path(MOROWA_BINARY_DIR) / "demo" / "game", folder, fs::copy_options::recursive);
  fs::path socket = folder / "モロワ―体験版.sock";

  pid_t first = Start(folder, folder / "first.err");
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(socket); }, 10000ms)) << ReadAll(folder / "first.err");

  // What the first start would refuse, a command line or a locale, does not matter to a second one.
  struct SecondStart {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> environment;
  };
  const SecondStart starts[] = {
      {{"/"}, {}},
      {{"/l/x/sa\"ve1"}, {}},
      {{}, {{"LANG", "en_US.UTF-8"}}},
      {{"/lsave1"}, {{"LC_ALL", "C"}}},
  };
  size_t raised = 0;
  for (const SecondStart& start : starts) {
    pid_t second = Start(folder, folder / "second.err", start.args, start.environment);
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitForProgram(second, 10000ms), 0) << ReadAll(folder / "second.err");
    ++raised;
    EXPECT_TRUE(WaitFor(
        [&] { return Count(ReadAll(folder / "first.err"), "brought this window to the front") >= raised; },
        10000ms))
        << ReadAll(folder / "first.err");
  }
  EXPECT_EQ(kill(first, 0), 0);  // the first copy runs on

  kill(first, SIGKILL);
  WaitForProgram(first, 5000ms);
  fs::remove_all(folder);
}

// A start refused before its window opens gives the instance lock's socket back, so that nothing
// is left in the runtime folder.
TEST(SecondStart, ARefusedStartLeavesNoSocket) {
  fs::path folder = fs::temp_directory_path() / ("morowa_refused_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::copy(fs::path(MOROWA_BINARY_DIR) / "demo" / "game", folder, fs::copy_options::recursive);
  const fs::path socket = folder / "モロワ―体験版.sock";
  struct Refusal {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> environment;
  };
  const Refusal refusals[] = {
      {"a bad command line", {"/"}, {}},
      {"no display", {}, {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    pid_t pid = Start(folder, folder / "refused.err", r.args, r.environment);
    ASSERT_GT(pid, 0);
    EXPECT_NE(WaitForProgram(pid, 10000ms), 0) << ReadAll(folder / "refused.err");
    EXPECT_FALSE(fs::exists(socket));
  }
  fs::remove_all(folder);
}

}  // namespace
