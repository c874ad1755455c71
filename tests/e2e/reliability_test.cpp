// The real program on damaged settings, missing data, a wrong locale, a bad command line and a
// signal: it starts when it can, says what failed when it cannot, and ends with a status that says
// which.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shell/config.h"
#include "shell/shell.h"
#include "shell/startup_config.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // the exit status; 128 + n for signal n; -1 when it did not end in time
  std::string stderrText;
  double seconds = 0;
};

class Program {
 public:
  explicit Program(const std::string& name) {
    folder_ = fs::temp_directory_path() / ("morowa_rel_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy(fs::path(MOROWA_BINARY_DIR) / "demo" / "game", game(), fs::copy_options::recursive);
  }
  ~Program() { fs::remove_all(folder_); }
  fs::path game() const { return folder_ / "game"; }
  void WithoutDisplay() { noDisplay_ = true; }
  fs::path saves() const { return folder_ / "data" / "Vantorel" / "モロワ―体験版"; }

  // passes > 0: the test seam closes the program after that pass.
  Outcome Start(std::vector<std::string> args, int passes, const char* lang = "ja_JP.UTF-8",
                int signalAfterMs = 0) {
    if (passes > 0) std::ofstream(folder_ / "control.txt") << "passes " << passes << "\n";
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(game().c_str()) != 0) _exit(126);
      if (!std::freopen((folder_ / "stderr.txt").c_str(), "w", stderr)) _exit(126);
      if (passes > 0)
        setenv("MOROWA_TEST_SEAM", (folder_ / "control.txt").c_str(), 1);
      else
        unsetenv("MOROWA_TEST_SEAM");
      setenv("LANG", lang, 1);
      if (noDisplay_) {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
      }
      setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
      setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(MOROWA_PROGRAM)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(MOROWA_PROGRAM, argv.data());
      _exit(127);
    }
    Outcome run;
    bool signalled = false;
    const auto end = start + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      if (signalAfterMs > 0 && !signalled &&
          std::chrono::steady_clock::now() - start > std::chrono::milliseconds(signalAfterMs)) {
        kill(pid, SIGTERM);
        signalled = true;
        signalAt_ = std::chrono::steady_clock::now();
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const auto stop = std::chrono::steady_clock::now();
        run.seconds = std::chrono::duration<double>(stop - (signalled ? signalAt_ : start)).count();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (run.status == -1) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::ifstream in(folder_ / "stderr.txt");
    run.stderrText.assign(std::istreambuf_iterator<char>(in), {});
    return run;
  }

 private:
  fs::path folder_;
  bool noDisplay_ = false;
  std::chrono::steady_clock::time_point signalAt_;
};

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<uint8_t> GameConfigWith(ConfigIndex index, int32_t value) {
  SetDefaultGameConfig();
  g_gameConfig[index] = value;
  uint8_t bytes[kConfigFileSize];
  EncodeGameConfig(bytes);
  return std::vector<uint8_t>(bytes, bytes + sizeof bytes);
}

std::vector<uint8_t> StartupConfigWith(uint32_t StartupConfig::*field, uint32_t value) {
  StartupConfig c{};
  c.windowSizeStep = 7;
  c.windowWidth = 1024;
  c.windowHeight = 768;
  c.skipStartupDialog = 1;
  c.*field = value;
  uint8_t bytes[kStartupConfigFileSize];
  EncodeStartupConfig(c, bytes);
  return std::vector<uint8_t>(bytes, bytes + sizeof bytes);
}

TEST(Reliability, DamagedSettingsNeverStopAStart) {
  std::mt19937 random(7);
  std::vector<uint8_t> noise(1176);
  for (uint8_t& b : noise) b = uint8_t(random());
  struct Case {
    const char* what;
    std::vector<uint8_t> config, config2;
  } cases[] = {
      {"window far off every monitor", GameConfigWith(ConfigIndex::WindowX, INT_MAX), {}},
      {"window at the lowest position", GameConfigWith(ConfigIndex::WindowY, INT_MIN), {}},
      {"a window skin the game lacks", GameConfigWith(ConfigIndex::WindowSkin, 9), {}},
      {"random bytes in both files", noise, std::vector<uint8_t>(noise.begin(), noise.begin() + 60)},
      {"a huge window", {}, StartupConfigWith(&StartupConfig::windowWidth, 16384)},
      {"a huge full screen", {}, StartupConfigWith(&StartupConfig::fullscreenHeight, 16384)},
      {"a monitor past the list", {}, StartupConfigWith(&StartupConfig::monitorIndex, 1000)},
  };
  for (const Case& c : cases) {
    Program program("settings");
    if (!c.config.empty()) WriteFile(program.game() / "config.dat", c.config);
    if (!c.config2.empty()) WriteFile(program.game() / "config2.dat", c.config2);
    Outcome run = program.Start({}, 40);
    EXPECT_EQ(run.status, 0) << c.what << "\n" << run.stderrText;
    // The settings written on the way out lie in range again.
    std::ifstream in(program.saves() / "config.dat", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), size_t(kConfigFileSize)) << c.what;
    DecodeGameConfig(bytes.data(), bytes.size());
    EXPECT_EQ(g_gameConfig[ConfigIndex::WindowSkin] == 9, false) << c.what;
  }
}

TEST(Reliability, SigtermEndsPlayCleanlyAndKeepsTheSettings) {
  Program program("sigterm");
  Outcome run = program.Start({}, 0, "ja_JP.UTF-8", 1500);
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_LT(run.seconds, 1.0);
  EXPECT_TRUE(fs::exists(program.saves() / "config.dat"));
  EXPECT_TRUE(fs::exists(program.saves() / "config2.dat"));
}

TEST(Reliability, FailuresSayWhatFailedWithTheirOwnStatus) {
  {
    Program program("nochip");
    fs::remove(program.game() / "CHIP.ARC");
    Outcome run = program.Start({}, 40);
    EXPECT_EQ(run.status, kExitGameData);
    EXPECT_NE(run.stderrText.find("CHIP.ARC"), std::string::npos) << run.stderrText;
  }
  {
    Program program("locale");
    Outcome run = program.Start({}, 40, "en_US.UTF-8");
    EXPECT_EQ(run.status, kExitLocale);
    EXPECT_NE(run.stderrText.find("Japanese locale"), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find("日本語"), std::string::npos) << run.stderrText;
  }
  {
    Program program("nodisplay");
    program.WithoutDisplay();
    Outcome run = program.Start({}, 40);
    EXPECT_EQ(run.status, kExitDevice);
    EXPECT_NE(run.stderrText.find("no display"), std::string::npos) << run.stderrText;
  }
  for (const char* arg : {"/l", "/"}) {
    Program program("usage");
    Outcome run = program.Start({arg}, 40);
    EXPECT_EQ(run.status, kExitUsage) << arg;
    EXPECT_NE(run.stderrText.find("usage: morowa"), std::string::npos) << arg << run.stderrText;
  }
}

}  // namespace
