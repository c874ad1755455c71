// The pointer as a touch screen, a remote desktop or another program moves it: jumps with no
// relative motion, and clicks right after the keys led. The real program plays the demo through
// its test seam; hover and clicks must follow where the pointer is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

// The title's two rows (tops 190 and 251) and the extras' three (165, 227 and 288), 49 high.
const char* const kPlay[] = {
    // The keys take the title's second row: the extras' choice opens while the keys lead.
    "when choice script=title key down",
    "when after=3 key return",
    "when choice script=extras state {keys.txt}",
    // One click on the last row ("戻る"), with the pointer's glide onto the first row never run.
    "when click 500 384",  // the fifth of five rows: tops 116 + 61 k
    "when choice script=title after=3 key down",
    "when after=3 state {title_keys.txt}",
    // The pointer jumps onto the first row: the highlight follows; one click there starts the story.
    "when warp 500 214",
    "when after=3 state {warped.txt}",
    "when warp 500 275",
    "when warp 500 214",
    "when click 500 214",
    "when shown state {story.txt}",
    "when close",
};

struct Rows {
  std::string script;
  std::vector<int> hovered;  // hovered flag of each row
};

Rows ReadRows(const fs::path& file) {
  Rows r;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string key;
    l >> key;
    if (key == "script") l >> r.script;
    if (key == "row") {
      int index = 0, enabled = 0, hovered = 0;
      l >> index >> enabled >> hovered;
      r.hovered.push_back(hovered);
    }
  }
  return r;
}

TEST(PointerJumps, HoverAndClicksFollowThePointerWhereverItComesFrom) {
  const fs::path folder = fs::temp_directory_path() / ("morowa_player_" + std::to_string(getpid()));
  PrepareDemoFolder(folder);
  WriteControlFile(folder, "passes 3000\n", std::vector<std::string>(std::begin(kPlay), std::end(kPlay)));
  const int code = RunSeamProgram(folder);
  std::ifstream log(folder / "stderr.txt");
  const std::string errors((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(code, 0) << errors;
  EXPECT_EQ(errors.find("never fired"), std::string::npos) << errors;

  EXPECT_EQ(ReadRows(folder / "out" / "keys.txt").hovered, (std::vector<int>{1, 0, 0, 0, 0}));
  // The click reached the extras' last row: the title again, where the keys moved to its second row.
  const Rows titleKeys = ReadRows(folder / "out" / "title_keys.txt");
  EXPECT_EQ(titleKeys.script, "title") << "the click on the extras' last row was lost";
  EXPECT_EQ(titleKeys.hovered, (std::vector<int>{0, 1}));
  EXPECT_EQ(ReadRows(folder / "out" / "warped.txt").hovered, (std::vector<int>{1, 0}))
      << "the highlight stayed where the keys left it";
  EXPECT_EQ(ReadRows(folder / "out" / "story.txt").script, "story");
  if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder);
}

}  // namespace
