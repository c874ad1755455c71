// The extras' screens tour played by the real program headless: the window's backlog button opens
// the backlog, its arrow scrolls it, a click on a voiced row replays that row's voice, a click on a
// keyword link opens the glossary's detail; its pages turn, a link in a page opens another keyword,
// the list shows that keyword's category; the settings screen then changes the text speed and the
// music volume, the program closes, and "config.dat" and "save000" hold what was done.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "saves/saves.h"
#include "shell/config.h"
#include "tests/support/program_runner.h"
#include "text/backlog.h"

namespace {

namespace fs = std::filesystem;

// The tour's six messages: the fifth waits when the backlog opens. The backlog then holds 51 lines
// (the title's and the extras' messages and choices first, the extras' choice of five rows); it
// opens on line 32, and nine clicks on its up arrow bring line 23, the first tour message's text,
// into row 0 (y 22..57).
std::vector<std::string> Play() {
  std::vector<std::string> lines = {
      "when choice script=title move 500 275",
      "when after=3 click 500 275",
      "when choice script=extras key down",  // the extras' fourth row: the screens tour
      "when key down",
      "when key down",
      "when key return",
      "when shown script=screensb key return",
      "when shown key return",
      "when shown key return",
      "when shown key return",
      "when shown key return",
      "when shown click 644 752",  // the window's second button
      "when after=40 state {opened.txt}",
      "when move 965 38",
  };
  for (int i = 0; i < 9; ++i) lines.push_back("when after=3 click 965 38");
  const std::vector<std::string> rest = {
      "when after=10 state {scrolled.txt}",
      "when move 700 40",  // row 0, right of its text: the voice
      "when after=3 click 700 40",
      "when after=3 state {replayed.txt}",
      "when move 320 40",  // row 0's link "モロワ"
      "when after=3 click 320 40",
      "when after=60 state {detail.txt}",
      "when move 460 540",  // next page, twice
      "when after=3 click 460 540",
      "when after=10 click 460 540",
      "when after=30 state {page3.txt}",
      "when move 180 150",  // the third page's link "体験版"
      "when after=3 click 180 150",
      "when after=30 state {linked.txt}",
      "when move 780 722",  // to the list
      "when after=3 click 780 722",
      "when after=60 state {list.txt}",
      "when move 180 722",  // back to the game
      "when after=3 click 180 722",
      "when after=40 rclick 500 400",  // the system menu, its third item: the settings
      "when after=40 move 512 230",
      "when after=3 click 512 230",
      "when after=60 move 460 282",  // the text speed's right end: 4
      "when after=3 click 460 282",
      "when after=10 move 760 249",  // the music volume's first step: 100
      "when after=3 click 760 249",
      "when after=10 state {settings.txt}",
      "when move 815 734",  // back to the game
      "when after=3 click 815 734",
      "when after=40 state {back.txt}",
      "when close",
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

// The "pages" line of a state summary: backlog open, first line, lines, voice replayed, its entry and
// line, list open, list category, detail open, keyword, page, settings open.
struct Pages {
  int backlogOpen = -1, topLine = -1, lineCount = -1, voiceReplayed = -1, voiceEntry = -1, voiceLine = -1;
  int listOpen = -1, listCategory = -1, detailOpen = -1, keyword = -1, page = -1, settingsOpen = -1;
};

Pages ReadPages(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  Pages p;
  while (std::getline(in, line))
    if (line.rfind("pages ", 0) == 0)
      std::istringstream(line.substr(6)) >> p.backlogOpen >> p.topLine >> p.lineCount >> p.voiceReplayed >>
          p.voiceEntry >> p.voiceLine >> p.listOpen >> p.listCategory >> p.detailOpen >> p.keyword >>
          p.page >> p.settingsOpen;
  return p;
}

std::vector<uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ScreensTour : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("morowa_screens_b_" + std::to_string(getpid()));
    PrepareDemoFolder(folder_);
    WriteControlFile(folder_, "passes 6000\n", Play());
    exitCode_ = RunSeamProgram(folder_);
    std::ifstream log(folder_ / "stderr.txt");
    errors_.assign(std::istreambuf_iterator<char>(log), {});
  }
  static void TearDownTestSuite() {
    if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder_);
  }
  static Pages At(const std::string& name) { return ReadPages(folder_ / "out" / name); }
  static fs::path Saves() { return folder_ / "data" / "Vantorel" / "モロワ―体験版"; }

  void SetUp() override {
    ASSERT_EQ(exitCode_, 0) << errors_;
    ASSERT_EQ(errors_.find("never fired"), std::string::npos) << errors_;
  }

  static inline fs::path folder_;
  static inline int exitCode_ = -1;
  static inline std::string errors_;
};

TEST_F(ScreensTour, BacklogScrollsAndReplaysTheVoiceOfARow) {
  const Pages opened = At("opened.txt");
  EXPECT_EQ(opened.backlogOpen, 1);
  EXPECT_EQ(opened.lineCount, 51);
  EXPECT_EQ(opened.topLine, 32);  // the newest lines at the bottom
  EXPECT_EQ(opened.voiceReplayed, 0);
  const Pages scrolled = At("scrolled.txt");
  EXPECT_EQ(scrolled.topLine, 23);
  EXPECT_EQ(scrolled.voiceReplayed, 0);
  const Pages replayed = At("replayed.txt");
  EXPECT_EQ(replayed.backlogOpen, 1);
  EXPECT_EQ(replayed.voiceReplayed, 1);
  // The first tour message, the fifth entry of the ring (after the title's and the extras' message
  // and choice), at its first line.
  EXPECT_EQ(replayed.voiceEntry, 4);
  EXPECT_EQ(replayed.voiceLine, 0);
}

TEST_F(ScreensTour, LinksOpenTheGlossaryFromTheBacklogAndFromAPage) {
  const Pages detail = At("detail.txt");
  EXPECT_EQ(detail.backlogOpen, 0);  // the backlog gave way to the detail
  EXPECT_EQ(detail.detailOpen, 1);
  EXPECT_EQ(detail.keyword, 1);
  EXPECT_EQ(detail.page, 0);
  const Pages page3 = At("page3.txt");
  EXPECT_EQ(page3.keyword, 1);
  EXPECT_EQ(page3.page, 2);
  const Pages linked = At("linked.txt");
  EXPECT_EQ(linked.detailOpen, 1);
  EXPECT_EQ(linked.keyword, 2);
  EXPECT_EQ(linked.page, 0);
  const Pages list = At("list.txt");
  EXPECT_EQ(list.detailOpen, 0);
  EXPECT_EQ(list.listOpen, 1);
  EXPECT_EQ(list.listCategory, 1);  // "体験版" is listed in the second category
}

TEST_F(ScreensTour, ChangedSettingsAreInConfigDatAfterTheClose) {
  EXPECT_EQ(At("settings.txt").settingsOpen, 1);
  EXPECT_EQ(At("back.txt").settingsOpen, 0);
  const std::vector<uint8_t> written = Bytes(Saves() / "config.dat");
  ASSERT_EQ(written.size(), size_t(kConfigFileSize));
  // Every byte is the defaults' but the two changed settings (the window position is computed at
  // start, so it is taken from the file).
  DecodeGameConfig(written.data(), written.size());
  const int32_t x = g_gameConfig[ConfigIndex::WindowX], y = g_gameConfig[ConfigIndex::WindowY];
  EXPECT_EQ(g_gameConfig[ConfigIndex::TextSpeed], 4);
  EXPECT_EQ(g_gameConfig[ConfigIndex::BgmVolume], 100);
  SetDefaultGameConfig();
  g_gameConfig[ConfigIndex::WindowX] = x;
  g_gameConfig[ConfigIndex::WindowY] = y;
  g_gameConfig[ConfigIndex::TextSpeed] = 4;
  g_gameConfig[ConfigIndex::BgmVolume] = 100;
  uint8_t expected[kConfigFileSize];
  EncodeGameConfig(expected);
  EXPECT_EQ(written, std::vector<uint8_t>(std::begin(expected), std::end(expected)));
}

TEST_F(ScreensTour, Save000HoldsTheKeywordStatesAndTheReadMessages) {
  const std::vector<uint8_t> save = Bytes(Saves() / "save000");
  ASSERT_EQ(save.size(), kSystemSaveFileSize);
  // The last 257 bytes: one state a keyword. Both pages shown are viewed; "夕焼け" was only met in
  // a message.
  const uint8_t* states = save.data() + save.size() - 257;
  for (int id = 0; id < 257; ++id) {
    const int expected = id == 1 || id == 2 ? 2 : id == 3 ? 1 : 0;
    EXPECT_EQ(states[id], expected) << "keyword " << id;
  }
  // The read flags of scene 5 (after the play time and variables 1000..2999): the tour's messages
  // shown before the close (all six), and no other.
  const uint8_t* scene5 = save.data() + 4 + 2000 * 2 + 5 * kReadFlagPageBytes;
  for (int id = 0; id < 80; ++id) {
    const bool read = (scene5[id / 8] >> (id % 8)) & 1;
    const bool shown = id == 60 || id == 61 || id == 62 || id == 63 || id == 65 || id == 66;
    EXPECT_EQ(read, shown) << "message " << id;
  }
}

}  // namespace
