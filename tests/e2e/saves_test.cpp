// The real program saves and resumes: F8 at a story message, then "/l" of that slot shows the same
// scene and state; killed while it saves, every slot file is still a whole one and no temporary
// file piles up.
#include "saves/saves.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

class SavesGame : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("morowa_e2e_saves_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "out");
    fs::copy(fs::path(MOROWA_BINARY_DIR) / "demo" / "game", folder_ / "game", fs::copy_options::recursive);
  }
  void TearDown() override {
    if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder_);
  }

  fs::path Out(const std::string& name) const { return folder_ / "out" / name; }
  fs::path SaveFolder() const { return folder_ / "data" / "Vantorel" / "モロワ―体験版"; }

  void Control(int passes, const std::vector<std::string>& lines) const {
    std::ofstream control(folder_ / "control.txt");
    control << "passes " << passes << "\n";
    for (const std::string& line : lines) control << line << "\n";
  }

  // Starts the program; with killAfterMs it is killed then (-1 when it ended before, else 0).
  int Run(const std::vector<std::string>& args, int killAfterMs = 0) const {
    ProgramRun run;
    run.gameFolder = folder_ / "game";
    run.home = folder_;
    run.control = folder_ / "control.txt";
    run.stderrFile = folder_ / "stderr.txt";
    run.appendStderr = true;
    run.args = args;
    run.signalAfter = std::chrono::milliseconds(killAfterMs);
    run.signalNumber = SIGKILL;
    const ProgramOutcome outcome = RunProgram(run);
    return killAfterMs ? (outcome.signalled ? 0 : -1) : outcome.status;
  }

  static std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<uint8_t> Bytes(const fs::path& file) {
    const std::string s = Slurp(file);
    return std::vector<uint8_t>(s.begin(), s.end());
  }

  bool SaveSlotExistsIn(int slot) const {
    return fs::exists(SaveFolder() / ("save" + std::to_string(slot) + ".モロワ―体験版Save-Vantorel"));
  }

  fs::path folder_;
};

TEST_F(SavesGame, QuickSaveAtAMessageResumesThroughTheCommandLine) {
  // The story's first message: F8, then the scene and the state as they stand.
  Control(2000, {"when choice script=title click 500 214", "when shown script=story key f8",
                 "when after=60 raw 1 " + Out("saved.raw").string(),
                 "when state " + Out("saved.txt").string() + " 1100", "when close"});
  ASSERT_EQ(Run({}), 0) << Slurp(folder_ / "stderr.txt");
  const fs::path slot = SaveFolder() / "save101.モロワ―体験版Save-Vantorel";
  ASSERT_TRUE(fs::exists(slot));
  EXPECT_EQ(CheckSlotFile(Bytes(slot).data(), fs::file_size(slot)), 1);
  EXPECT_GT(fs::file_size(slot), 2072903u);  // with its thumbnail
  const std::string kit =
      std::string(MOROWA_KIT) + " save info '" + slot.string() + "' > " + Out("info.txt").string();
  EXPECT_EQ(std::system(kit.c_str()), 0);
  EXPECT_NE(Slurp(Out("info.txt")).find("script: story"), std::string::npos);
  EXPECT_EQ(
      std::system(
          (std::string(MOROWA_KIT) + " save thumb '" + slot.string() + "' " + Out("t.png").string()).c_str()),
      0);

  // A new start with "/l" of that slot: the same page, the same state (the start count aside).
  Control(2000, {"when shown after=60 raw 1 " + Out("loaded.raw").string(),
                 "when state " + Out("loaded.txt").string() + " 1100", "when close"});
  ASSERT_EQ(Run({"/lsave101"}), 0) << Slurp(folder_ / "stderr.txt");
  // The dumps agree but for the pass and the pointer, which are no part of a save.
  auto game = [](const std::string& dump) {
    std::istringstream in(dump);
    std::string line, out;
    while (std::getline(in, line))
      if (line.rfind("pass ", 0) != 0 && line.rfind("pointer ", 0) != 0) out += line + "\n";
    return out;
  };
  const std::string saved = Slurp(Out("saved.txt")), loaded = Slurp(Out("loaded.txt"));
  ASSERT_NE(loaded.find("script story"), std::string::npos);
  EXPECT_EQ(game(saved), game(loaded));
  // The same page, but for the window's button row: the quick-save button still shows the save
  // that was just made, and the quick-load button is offered only once a quick save exists.
  std::vector<uint8_t> a = Bytes(Out("saved.raw")), b = Bytes(Out("loaded.raw"));
  ASSERT_EQ(a.size(), size_t(1024 * 768 * 3));
  ASSERT_EQ(b.size(), a.size());
  for (int y = 695; y < 768; ++y)
    for (int x = 540; x < 920; ++x)
      for (int c = 0; c < 3; ++c) a[(size_t(y) * 1024 + x) * 3 + c] = b[(size_t(y) * 1024 + x) * 3 + c] = 0;
  EXPECT_TRUE(a == b);

  // A damaged slot at start-up: text 10, and nothing is written.
  std::vector<uint8_t> cut = Bytes(slot);
  cut.resize(cut.size() - 1);
  std::ofstream(SaveFolder() / "save102.モロワ―体験版Save-Vantorel", std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), std::streamsize(cut.size()));
  const auto before = fs::last_write_time(SaveFolder() / "save000");
  Run({"/lsave102"});
  EXPECT_NE(Slurp(folder_ / "stderr.txt").find("アプリケーション初期化エラー"), std::string::npos);
  EXPECT_EQ(fs::last_write_time(SaveFolder() / "save000"), before);
}

TEST_F(SavesGame, AKillDuringSavesLeavesWholeFiles) {
  // A first quick save at the title, so that every killed run starts at once from it.
  Control(2000, {"when choice script=title key f8", "when after=5 close"});
  ASSERT_EQ(Run({}), 0) << Slurp(folder_ / "stderr.txt");
  ASSERT_TRUE(fs::exists(SaveFolder() / "save101.モロワ―体験版Save-Vantorel"));
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i) lines.push_back("when after=1 key f8");
  Control(100000, lines);
  std::mt19937 random(12345);
  // Sixty kills keep the suite quick; MOROWA_CRASH_RUNS asks for more.
  const int runs = std::getenv("MOROWA_CRASH_RUNS") ? std::atoi(std::getenv("MOROWA_CRASH_RUNS")) : 60;
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kSlowdown = 4;  // an instrumented program reaches its saves later
#else
  constexpr int kSlowdown = 1;
#endif
  for (int run = 0; run < runs; ++run) {
    // The first run lives long enough to save on a busy machine too; the others die early.
    Run({"/lsave101"}, kSlowdown * (run == 0 ? 2000 : 100 + int(random() % 300)));
    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(SaveFolder())) {
      const std::string name = e.path().filename().string();
      if (name.rfind(".morowa-", 0) == 0) {
        ++temporaries;
        continue;
      }
      if (name.rfind("save1", 0) != 0) continue;
      const std::vector<uint8_t> bytes = Bytes(e.path());
      ASSERT_EQ(CheckSlotFile(bytes.data(), bytes.size()), 1) << name << " after run " << run;
    }
    ASSERT_LE(temporaries, 1) << "after run " << run;  // the next start clears a left-over
  }
  // How many saves the kills let through depends on the machine's speed and load, so it is only
  // reported: what must hold is that every file above is whole.
  int slots = 0;
  for (int slot = 102; slot <= 105; ++slot) slots += SaveSlotExistsIn(slot) ? 1 : 0;
  RecordProperty("quick_slots_written", slots);
}

}  // namespace
