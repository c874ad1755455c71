// The real program on damaged settings, missing data, a wrong locale, a bad command line and a
// signal: it starts when it can, says what failed when it cannot, and ends with a status that says
// which.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "saves/saves.h"
#include "saves/slot_file.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "shell/startup_config.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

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
  // An X display that is named but cannot be opened.
  void WithMissingX11Display() { missingDisplay_ = true; }
  fs::path saves() const { return folder_ / "data" / "Vantorel" / "モロワ―体験版"; }

  // passes > 0: the test seam closes the program after that pass (control: its further lines).
  ProgramOutcome Start(std::vector<std::string> args, int passes, const char* lang = "ja_JP.UTF-8",
                       int signalAfterMs = 0, const std::vector<std::string>& control = {}) {
    ProgramRun run;
    run.gameFolder = game();
    run.home = folder_;
    run.stderrFile = folder_ / "stderr.txt";
    run.args = std::move(args);
    if (passes > 0) {
      std::ofstream out(folder_ / "control.txt");
      out << "passes " << passes << "\n";
      for (const std::string& line : control) out << line << "\n";
      run.control = folder_ / "control.txt";
    }
    run.environment = {{"LANG", lang}};
    if (noDisplay_) run.unsetEnvironment = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
    if (missingDisplay_) {
      run.environment.push_back({"SDL_VIDEODRIVER", "x11"});
      run.environment.push_back({"DISPLAY", ":4093"});
      run.unsetEnvironment = {"WAYLAND_DISPLAY"};
    }
    run.timeLimit = std::chrono::seconds(60);
    run.signalAfter = std::chrono::milliseconds(signalAfterMs);
    return RunProgram(run);
  }

 private:
  fs::path folder_;
  bool noDisplay_ = false;
  bool missingDisplay_ = false;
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
    ProgramOutcome run = program.Start({}, 40);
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
  ProgramOutcome run = program.Start({}, 0, "ja_JP.UTF-8", 1500);
  EXPECT_EQ(run.status, 0) << run.stderrText;
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(run.seconds, 5.0);  // the instrumented shut-down is slower
#else
  EXPECT_LT(run.seconds, 1.0);
#endif
  EXPECT_TRUE(fs::exists(program.saves() / "config.dat"));
  EXPECT_TRUE(fs::exists(program.saves() / "config2.dat"));
}

TEST(Reliability, FailuresSayWhatFailedWithTheirOwnStatus) {
  {
    Program program("nochip");
    fs::remove(program.game() / "CHIP.ARC");
    ProgramOutcome run = program.Start({}, 40);
    EXPECT_EQ(run.status, kExitGameData);
    EXPECT_NE(run.stderrText.find("CHIP.ARC"), std::string::npos) << run.stderrText;
  }
  {
    // The scene-replay pictures are checked at start-up by decoding them: a frame whose packed data
    // ends early stops the start although the container around it is sound.
    Program program("hxr");
    const std::string list = (program.game() / "list.txt").string();
    ASSERT_EQ(std::system((std::string(MOROWA_KIT) + " arc list " + (program.game() / "CHIP.ARC").string() +
                           " > " + list)
                              .c_str()),
              0);
    std::ifstream in(list);
    std::string name;
    long size = 0, offset = -1;
    while (in >> name >> size >> offset && name != "HXRData.zok") offset = -1;
    ASSERT_GT(offset, 0);
    std::fstream archive(program.game() / "CHIP.ARC", std::ios::in | std::ios::out | std::ios::binary);
    archive.seekp(offset + size - 16);
    const char zeros[16] = {};
    archive.write(zeros, sizeof zeros);
    archive.close();
    ProgramOutcome run = program.Start({}, 40);
    EXPECT_EQ(run.status, kExitGameData);
    EXPECT_NE(run.stderrText.find("scene-replay"), std::string::npos) << run.stderrText;
  }
  {
    Program program("locale");
    ProgramOutcome run = program.Start({}, 40, "en_US.UTF-8");
    EXPECT_EQ(run.status, kExitLocale);
    EXPECT_NE(run.stderrText.find("Japanese locale"), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find("日本語"), std::string::npos) << run.stderrText;
  }
  {
    Program program("nodisplay");
    program.WithoutDisplay();
    ProgramOutcome run = program.Start({}, 40);
    EXPECT_EQ(run.status, kExitDevice);
    EXPECT_NE(run.stderrText.find("no display"), std::string::npos) << run.stderrText;
  }
  {
    // Not a silent run without a window (and without the start-up dialog).
    Program program("baddisplay");
    program.WithMissingX11Display();
    ProgramOutcome run = program.Start({}, 40);
    EXPECT_EQ(run.status, kExitDevice);
    EXPECT_NE(run.stderrText.find("cannot open the display"), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find(":4093"), std::string::npos) << run.stderrText;
    EXPECT_FALSE(fs::exists(program.saves() / "config2.dat"));
  }
  for (const char* arg : {"/l", "/"}) {
    Program program("usage");
    ProgramOutcome run = program.Start({arg}, 40);
    EXPECT_EQ(run.status, kExitUsage) << arg;
    EXPECT_NE(run.stderrText.find("usage: morowa"), std::string::npos) << arg << run.stderrText;
  }
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A start save that cannot be used is the cause the program gives: one line that names the file
// the load looked at and what is wrong with it, then text 10, with the status of missing game data.
// Reading the pictures, the scene-replay screen's check among them, is no part of it.
TEST(Reliability, AStartSaveThatCannotBeUsedIsNamed) {
  // A quick save made at the title, then named after a script the game lacks.
  std::vector<uint8_t> story;
  {
    Program program("quicksave");
    ProgramOutcome run =
        program.Start({}, 2000, "ja_JP.UTF-8", 0, {"when choice script=title key f8", "when after=5 close"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    story = ReadBytes(program.saves() / "save101.モロワ―体験版Save-Vantorel");
    size_t body = 0;
    ASSERT_EQ(LocateSlotBody(story.data(), story.size(), &body, nullptr), 1);
    std::memset(story.data() + body + SlotBlockOffset(2), 0, kSlotScriptNameBytes);
    std::memcpy(story.data() + body + SlotBlockOffset(2), "nosuch", 6);
    ASSERT_EQ(CheckSlotFile(story.data(), story.size()), 1);
  }
  struct Case {
    const char* arg;
    const char* file;  // in the save folder; null: none is written
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"/lsave001", nullptr, {}, "no such file"},
      {"/lsave002", "save002", std::vector<uint8_t>(100), "100 bytes, shorter than any save"},
      {"/lsave3.dat", "save003", std::vector<uint8_t>(kSlotBodySize), "damaged"},
      {"/lasave2", "asave2", story, "its script nosuch.zun is missing"},
  };
  for (const Case& c : cases) {
    Program program("startsave");
    const std::string name = std::string(c.file ? c.file : c.arg + 2) + ".モロワ―体験版Save-Vantorel";
    fs::create_directories(program.saves());
    if (c.file) WriteFile(program.saves() / name, c.bytes);
    ProgramOutcome run = program.Start({c.arg}, 40);
    EXPECT_EQ(run.status, kExitGameData) << c.arg;
    std::istringstream lines(run.stderrText);
    std::vector<std::string> causes;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("morowa: the game could not start: ", 0) == 0) causes.push_back(line);
    ASSERT_EQ(causes.size(), 1u) << c.arg << "\n" << run.stderrText;
    EXPECT_NE(causes[0].find((program.saves() / name).string() + ": " + c.reason), std::string::npos)
        << causes[0];
    EXPECT_NE(run.stderrText.find("アプリケーション初期化エラーです"), std::string::npos) << run.stderrText;
  }
}

}  // namespace
