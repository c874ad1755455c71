// The real program on an X display of its own (Xvfb): without "config2.dat" the start-up dialog opens
// before the game window, and Return (OK) writes a whole "config2.dat" before the game goes on. The
// test is skipped where Xvfb or xdotool cannot run.
#include <gtest/gtest.h>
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

// An Xvfb server on display number; display() is empty when it could not be started. A server
// given its number takes the display's lock file (one that picks its own with -displayfd takes
// none, so two starting at the same moment can share a display). -noreset: a server that resets
// when its last client leaves drops a client connecting at that moment, and the test's own X tools
// come and go while the game connects.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int number) {
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen("/dev/null", "w", stderr);
      const std::string name = ":" + std::to_string(number);
      execlp("Xvfb", "Xvfb", name.c_str(), "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ > 0) display_ = ":" + std::to_string(number);
  }
  ~VirtualDisplay() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool Running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;
    return pid_ > 0;
  }
  const std::string& display() const { return display_; }
  // Whether the display is this server's: running, and named in the display's lock file.
  bool Owns() {
    if (!Running() || display_.empty()) return false;
    std::ifstream lock("/tmp/.X" + display_.substr(1) + "-lock");
    long owner = 0;
    return lock >> owner && owner == pid_;
  }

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

struct XWindow {
  std::string id, title;
};

// The display's windows with their titles (xdotool's own search by name cannot match a Japanese
// title). A window is named before it is mapped, and focus given to an unmapped one is refused:
// visibleOnly waits for the map.
std::vector<XWindow> Windows(const std::string& display, bool visibleOnly) {
  std::vector<XWindow> windows;
  std::istringstream ids(
      OnDisplay(display, visibleOnly ? "xdotool search --onlyvisible --name ." : "xdotool search --name ."));
  for (std::string id; std::getline(ids, id);) {
    std::string title = OnDisplay(display, "xdotool getwindowname " + id);
    if (!title.empty() && title.back() == '\n') title.pop_back();
    windows.push_back({id, title});
  }
  return windows;
}

// The id of a window whose title is name, "" when there is none.
std::string WindowNamed(const std::string& display, const std::string& name, bool visibleOnly = false) {
  for (const XWindow& w : Windows(display, visibleOnly))
    if (w.title == name) return w.id;
  return "";
}

// Every window's id and title on the display, for a failure's report.
std::string WindowTitles(const std::string& display) {
  std::string titles;
  for (const XWindow& w : Windows(display, false)) titles += w.id + " " + w.title + "\n";
  return titles;
}

TEST(StartupDialog, OpensFirstWithoutConfig2AndReturnWritesAWholeFile) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  // Display numbers apart from the other tests' (200-699); one taken ends its server, and the next
  // is tried.
  std::unique_ptr<VirtualDisplay> server;
  for (int attempt = 0; attempt < 5 && !server; ++attempt) {
    server = std::make_unique<VirtualDisplay>(700 + (getpid() + attempt * 61) % 300);
    bool answers = false;
    for (int i = 0; i < 60 && !answers && server->Running(); ++i, std::this_thread::sleep_for(50ms))
      answers = server->Owns() && !OnDisplay(server->display(), "xdotool getdisplaygeometry").empty();
    if (!answers || !server->Owns()) server.reset();
  }
  if (!server) GTEST_SKIP() << "Xvfb cannot start here";
  VirtualDisplay& x = *server;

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
    for (auto end = std::chrono::steady_clock::now() + 30s;
         window.empty() && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms))
      window = WindowNamed(x.display(), "起動設定", true);
    return window;
  };
  const std::string dialog = waitForDialog();
  if (dialog.empty()) {
    const bool running = waitpid(pid, nullptr, WNOHANG) == 0;
    const std::string titles = WindowTitles(x.display());
    kill(pid, SIGKILL);
    WaitForProgram(pid, 5000ms);
    std::ifstream log(folder / "stderr.txt");
    FAIL() << "no dialog window (the program " << (running ? "still ran" : "had ended") << "; windows:\n"
           << titles << "): " << std::string(std::istreambuf_iterator<char>(log), {});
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
  if (waitForDialog().empty()) {
    ADD_FAILURE() << "no dialog on the second start; windows:\n" << WindowTitles(x.display());
  }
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
