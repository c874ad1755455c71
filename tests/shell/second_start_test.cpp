// The real program started twice in one game folder: the second start knocks on the first and
// exits 0; the first brings its window to the front.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t StartProgram(const fs::path& folder, const fs::path& stderrFile) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    FILE* err = std::freopen(stderrFile.c_str(), "w", stderr);
    if (err == nullptr) _exit(126);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LANG", "ja_JP.UTF-8", 1);
    unsetenv("LC_ALL");
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);  // saves stay in the test folder
    execl(MOROWA_PROGRAM, MOROWA_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The exit code, or -1 when the process did not end in time.
int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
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

  pid_t first = StartProgram(folder, folder / "first.err");
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(socket); }, 10000ms)) << ReadAll(folder / "first.err");

  pid_t second = StartProgram(folder, folder / "second.err");
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitForExit(second, 10000ms), 0) << ReadAll(folder / "second.err");
  EXPECT_TRUE(WaitFor(
      [&] {
        return ReadAll(folder / "first.err").find("brought this window to the front") != std::string::npos;
      },
      10000ms))
      << ReadAll(folder / "first.err");
  EXPECT_EQ(kill(first, 0), 0);  // the first copy runs on

  kill(first, SIGKILL);
  WaitForExit(first, 5000ms);
  fs::remove_all(folder);
}

}  // namespace
