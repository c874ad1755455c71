// The scene replay played headless through the real program: the story is played once so that two
// of its three scenes are seen, the title's third row opens the replay screen, thumbnails are
// dragged into the play list and a row is dragged between two others, the list is saved to slot 1 (its file
// checked byte for byte), played from its start (what "EVEXEC" received checked at every scene),
// changed, loaded back from the slot after a confirmation, and the slot deleted.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "resources/png_file.h"
#include "tests/support/program_runner.h"
#include "tests/support/story_play.h"

namespace {

namespace fs = std::filesystem;

// Title rows with three rows: tops 165, 226, 287. The replay list screen of the demo: thumbnail
// cells at (399 + 190 c, 188), the play list's rows from (40, 286) 30 high, its buttons on top.
// After the story (kStoryFirstAnswer), with scenes 0 and 1 seen.
const char* const kPlay[] = {
    "when choice script=title state {title.txt}",
    // The mouse takes the lead again: the pointer glides onto the first row, then goes to the third.
    "when move 500 310",
    "when after=40 move 500 310",
    "when after=3 click 500 310",
    // The list screen, empty.
    "when script=replay after=90 png 1 {empty.png}",
    "when state {empty.txt}",
    // Scene 0 appended, scene 1 put before it, scene 0 appended again.
    "when move 489 255",
    "when after=2 drag 489 255 150 450",
    "when after=10 move 679 255",
    "when after=2 drag 679 255 150 300",
    "when after=10 move 489 255",
    "when after=2 drag 489 255 150 500",
    "when after=10 state {added.txt}",
    // The first row (scene 1) dragged between the other two.
    "when move 150 300",
    "when after=2 drag 150 300 150 360",
    "when after=10 state {reordered.txt}",
    "when png 1 {list.png}",
    // Saved into the empty first slot: at once, back to the list.
    "when move 200 38",
    "when after=2 click 200 38",
    "when after=30 move 400 150",
    "when after=2 png 1 {save.png}",
    "when click 400 150",
    "when after=30 state {saved.txt}",
    // Played from the start: three scenes, each waiting for a click.
    "when move 278 209",
    "when after=2 click 278 209",
    "when shown script=ev01 state {play0.txt} 701 765 994 995 900 901",
    "when key return",
    "when shown script=ev02 state {play1.txt} 701 765 994 995 900 901",
    "when key return",
    "when shown script=ev01 state {play2.txt} 701 765 994 995 900 901",
    "when key return",
    "when script=replay after=90 state {played.txt} 900 901 994 995",
    // One row removed, then the slot loaded back after the question.
    "when move 150 330",
    "when after=2 rclick 150 330",
    "when after=5 state {removed.txt}",
    "when move 310 38",
    "when after=2 click 310 38",
    "when after=30 move 400 150",
    "when after=2 click 400 150",
    "when after=30 move 430 362",
    "when after=3 click 430 362",
    "when after=30 state {loaded.txt}",
    // The slot deleted from the load screen after the question; then back to the title.
    "when move 310 38",
    "when after=2 click 310 38",
    "when after=30 move 400 150",
    "when after=2 rclick 400 150",
    "when after=30 move 430 362",
    "when after=3 click 430 362",
    "when after=30 move 940 38",
    "when after=2 click 940 38",
    "when after=30 move 940 38",
    "when after=2 click 940 38",
    "when choice script=title state {back.txt}",
    "when close",
};

struct State {
  bool read = false;
  std::string script, text;
  std::map<int, int> vars;
  int replayOpen = -1, replayMode = -1, icon = -1;
  std::vector<int> list;
  std::map<int, std::string> slotFiles;  // hex bytes
};

State ReadState(const fs::path& file) {
  State s;
  std::ifstream in(file);
  s.read = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string key;
    l >> key;
    if (key == "script") l >> s.script;
    if (key == "text") std::getline(l >> std::ws, s.text);
    if (key == "var") {
      int v = 0, value = 0;
      l >> v >> value;
      s.vars[v] = value;
    }
    if (key == "replay") {
      l >> s.replayOpen >> s.replayMode >> s.icon;
      for (int r; l >> r;) s.list.push_back(r);
    }
    if (key == "replayslot") {
      int slot = 0;
      l >> slot;
      l >> s.slotFiles[slot];
    }
  }
  return s;
}

class ReplayGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("morowa_replay_" + std::to_string(getpid()));
    PrepareDemoFolder(folder_);
    std::vector<std::string> lines(std::begin(kStoryFirstAnswer), std::end(kStoryFirstAnswer));
    lines.insert(lines.end(), std::begin(kPlay), std::end(kPlay));
    WriteControlFile(folder_, "passes 4000\n", lines);
    exitCode_ = Run();
  }
  static void TearDownTestSuite() {
    if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder_);
  }
  static fs::path Out(const std::string& name) { return folder_ / "out" / name; }
  static fs::path Saves() { return folder_ / "data" / "Vantorel" / "モロワ―体験版"; }

  static int Run() { return RunSeamProgram(folder_); }
  static std::string Log() {
    std::ifstream in(folder_ / "stderr.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static State StateOf(const std::string& name) { return ReadState(Out(name)); }

  static fs::path folder_;
  static int exitCode_;
};

fs::path ReplayGame::folder_;
int ReplayGame::exitCode_;

TEST_F(ReplayGame, PlaysToTheEnd) {
  EXPECT_EQ(exitCode_, 0) << Log();
  EXPECT_EQ(Log().find("never fired"), std::string::npos) << Log();
  EXPECT_EQ(StateOf("back.txt").script, "title");
}

// Drags build the list: appended, inserted before the first row, appended; a row moved down one.
TEST_F(ReplayGame, DragsBuildAndReorderThePlayList) {
  const State empty = StateOf("empty.txt");
  ASSERT_TRUE(empty.read) << Log();
  EXPECT_EQ(empty.script, "replay");
  EXPECT_EQ(empty.replayOpen, 1);
  EXPECT_TRUE(empty.list.empty());
  const State added = StateOf("added.txt");
  EXPECT_EQ(added.list, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(added.icon, 2);  // on the entry appended last
  const State reordered = StateOf("reordered.txt");
  EXPECT_EQ(reordered.list, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(reordered.icon, 1);  // the moved entry keeps the icon
}

// The slot file as written: count, entries, first row, icon, the icon's record; then deleted.
TEST_F(ReplayGame, SavesLoadsAndDeletesTheSlot) {
  const State saved = StateOf("saved.txt");
  ASSERT_TRUE(saved.read) << Log();
  EXPECT_EQ(saved.replayMode, 0);  // back on the list screen at once
  const State loaded = StateOf("loaded.txt");
  const State removed = StateOf("removed.txt");
  EXPECT_EQ(removed.list, (std::vector<int>{0, 0}));
  EXPECT_EQ(removed.icon, 0);  // the icon's entry removed: the icon goes to the one before
  EXPECT_EQ(loaded.list, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(loaded.icon, 1);
  EXPECT_EQ(loaded.replayMode, 0);
  EXPECT_EQ(loaded.slotFiles.size(), 1u);
  EXPECT_FALSE(fs::exists(Saves() / "hxr001.dat"));  // deleted at the end
}

TEST_F(ReplayGame, SlotFileBytes) {
  const State saved = StateOf("saved.txt");
  ASSERT_TRUE(saved.read) << Log();
  // "hxr001.dat": count 3, entries 0 1 0, first row 0, icon 1, the icon's record 1.
  const std::string bytes =
      "03000000"
      "000001000000"
      "00000000"
      "01000000"
      "01000000";
  const std::map<int, std::string> expected = {{0, bytes}};
  EXPECT_EQ(saved.slotFiles, expected);
  EXPECT_TRUE(StateOf("back.txt").slotFiles.empty());
}

// Each scene of the list reached "EVEXEC" with its two parameters, saving off and replay mode on;
// variable 901 counted the entries; at the end the icon stayed where it was.
TEST_F(ReplayGame, EvexecReceivesEachScene) {
  struct Step {
    const char* file;
    int entry, param1, param2;
  } steps[] = {{"play0.txt", 0, 1, 0}, {"play1.txt", 1, 2, 1}, {"play2.txt", 2, 1, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.file);
    State s = StateOf(step.file);
    ASSERT_TRUE(s.read) << Log();
    EXPECT_EQ(s.vars[701], step.param1);
    EXPECT_EQ(s.vars[765], step.param2);
    EXPECT_EQ(s.vars[994], 1);
    EXPECT_EQ(s.vars[995], 1);
    EXPECT_EQ(s.vars[900], 1);
    EXPECT_EQ(s.vars[901], step.entry);
  }
  State played = StateOf("played.txt");
  EXPECT_EQ(played.replayOpen, 1);
  EXPECT_EQ(played.vars[900], 0);
  EXPECT_EQ(played.vars[901], -1);
  EXPECT_EQ(played.vars[994], 0);
  EXPECT_EQ(played.vars[995], 0);
  EXPECT_EQ(played.icon, 1);
}

}  // namespace
