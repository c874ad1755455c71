// The real program on an X display of its own (Xvfb): without "config2.dat" the start-up dialog opens
// before the game window, and Return (OK) writes a whole "config2.dat" before the game goes on. The
// test is skipped where Xvfb or xdotool cannot run.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/startup_config.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An Xvfb server on a display number it picks itself; display() is empty when none could start.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      if (dup2(fds[1], 3) < 0) _exit(127);
      std::freopen("/dev/null", "w", stderr);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    pollfd p{fds[0], POLLIN, 0};
    char buffer[16] = {};
    if (pid_ > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], buffer, sizeof buffer - 1) > 0)
      display_ = ":" + std::to_string(std::atoi(buffer));
    close(fds[0]);
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The output of a command run on the display, "" when it fails.
std::string OnDisplay(const std::string& display, const std::string& command) {
  std::string out;
  FILE* p = popen(("DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
  pclose(p);
  return out;
}

// The id of a window whose title is name, "" when there is none (xdotool's own search by name
// cannot match a Japanese title).
std::string WindowNamed(const std::string& display, const std::string& name) {
  std::istringstream ids(OnDisplay(display, "xdotool search --name ."));
  for (std::string id; std::getline(ids, id);)
    if (OnDisplay(display, "xdotool getwindowname " + id) == name + "\n") return id;
  return "";
}

TEST(StartupDialog, OpensFirstWithoutConfig2AndReturnWritesAWholeFile) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  // A server that has said its number may still lose its display to another one starting at the same
  // moment: it must answer a client too, else a new one is started.
  std::unique_ptr<VirtualDisplay> server;
  for (int attempt = 0; attempt < 3 && !server; ++attempt) {
    server = std::make_unique<VirtualDisplay>();
    bool answers = false;
    for (int i = 0; i < 60 && !answers && !server->display().empty(); ++i, std::this_thread::sleep_for(50ms))
      answers = !OnDisplay(server->display(), "xdotool getdisplaygeometry").empty();
    if (!answers) server.reset();
  }
  if (!server) GTEST_SKIP() << "Xvfb cannot start here";
  const VirtualDisplay& x = *server;

  const fs::path folder = fs::temp_directory_path() / ("morowa_dialog_" + std::to_string(getpid()));
  PrepareDemoFolder(folder);
  ASSERT_FALSE(fs::exists(folder / "game" / "config2.dat"));
  const fs::path saves = folder / "data" / "Vantorel" / "モロワ―体験版";
  // After the dialog the game runs a few passes and closes itself.
  std::ofstream(folder / "control.txt") << "passes 30\n";
  ProgramRun run;
  run.gameFolder = folder / "game";
  run.home = folder;
  run.control = folder / "control.txt";
  run.stderrFile = folder / "stderr.txt";
  // Under the sanitizers: the X11 and GL driver libraries leave allocations behind in modules they
  // unload, which no suppression can name; every other test checks the game's own leaks.
  run.environment = {
      {"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", x.display()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  run.unsetEnvironment = {"WAYLAND_DISPLAY"};
  const pid_t pid = StartProgram(run);
  ASSERT_GT(pid, 0);

  auto waitForDialog = [&] {
    std::string window;
    for (auto end = std::chrono::steady_clock::now() + 20s;
         window.empty() && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms))
      window = WindowNamed(x.display(), "起動設定");
    return window;
  };
  const std::string dialog = waitForDialog();
  if (dialog.empty()) {
    kill(pid, SIGKILL);
    WaitForProgram(pid, 5000ms);
    std::ifstream log(folder / "stderr.txt");
    FAIL() << "no dialog window: " << std::string(std::istreambuf_iterator<char>(log), {});
  }
  // The dialog comes first: no game window yet and nothing written.
  EXPECT_EQ(WindowNamed(x.display(), "モロワ―体験版"), "");
  EXPECT_FALSE(fs::exists(saves / "config2.dat"));

  OnDisplay(x.display(), "xdotool windowfocus --sync " + dialog + " key --clearmodifiers Return");
  int status = WaitForProgram(pid, 30000ms);
  if (status == -1) {
    kill(pid, SIGKILL);
    WaitForProgram(pid, 5000ms);
  }
  std::ifstream log(folder / "stderr.txt");
  const std::string errors(std::istreambuf_iterator<char>(log), {});
  EXPECT_EQ(status, 0) << errors;
  ASSERT_TRUE(fs::exists(saves / "config2.dat")) << errors;
  // A whole file: every field the dialog fills is there (the window and full-screen sizes of 0 mean a
  // dialog that never ran), and it reads back byte for byte.
  std::ifstream in(saves / "config2.dat", std::ios::binary);
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(written.size(), size_t(kStartupConfigFileSize));
  StartupConfig config{};
  DecodeStartupConfig(written.data(), int(written.size()), &config);
  EXPECT_GE(config.windowWidth, 640u);
  EXPECT_GE(config.windowHeight, 480u);
  EXPECT_GT(config.fullscreenWidth, 0u);
  EXPECT_GT(config.fullscreenHeight, 0u);
  uint8_t again[kStartupConfigFileSize];
  EncodeStartupConfig(config, again);
  EXPECT_EQ(written, std::vector<uint8_t>(std::begin(again), std::end(again)));

  // The dialog opens again on the next start: a signal (a logout, a kill) ends the program at once,
  // as it does once the game runs, instead of leaving it waiting for an answer.
  const pid_t second = StartProgram(run);
  ASSERT_GT(second, 0);
  EXPECT_FALSE(waitForDialog().empty()) << "no dialog on the second start";
  kill(second, SIGTERM);
  status = WaitForProgram(second, 5000ms);
  if (status == -1) {
    kill(second, SIGKILL);
    WaitForProgram(second, 5000ms);
  }
  EXPECT_EQ(status, 0) << "the signal did not end the program while the dialog was open";
  if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder);
}

}  // namespace
