// The demo's hotspot room played by the real program through its test seam: the title's second row
// opens the room, a click on the desk picks it, the drawer's choice switches the box's hotspot on,
// and a click on the box (dead before) then answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

const char* const kPlay[] = {
    "when choice script=title move 500 275",
    "when after=3 click 500 275",
    "when choice script=extras key return",     // the extras' first row: the room
    "when script=room after=60 click 300 355",  // the box: not there yet
    "when after=20 state {before.txt} 310 311 302",
    "when click 300 480",  // the desk
    "when choice script=room state {desk.txt} 310 311 302",
    "when move 500 214",
    "when after=3 click 500 214",  // open the drawer
    "when shown state {drawer.txt} 302",
    "when key return",
    "when after=20 click 300 355",  // the box, now on
    "when shown state {box.txt} 311",
    "when close",
};

struct State {
  std::string script, text;
  std::map<int, int> vars;
};

State ReadState(const fs::path& file) {
  State s;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string key, rest;
    l >> key;
    std::getline(l, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    if (key == "script") s.script = rest;
    if (key == "text") s.text = rest;
    if (key == "var") {
      int v = 0, value = 0;
      std::istringstream(rest) >> v >> value;
      s.vars[v] = value;
    }
  }
  return s;
}

TEST(HotspotRoom, PickedByTheMouseWithAHotspotSwitchedOnByAChoice) {
  const fs::path folder = fs::temp_directory_path() / ("morowa_room_" + std::to_string(getpid()));
  PrepareDemoFolder(folder);
  WriteControlFile(folder, "passes 3000\n", std::vector<std::string>(std::begin(kPlay), std::end(kPlay)));
  const int status = RunSeamProgram(folder);
  std::ifstream log(folder / "stderr.txt");
  const std::string errors((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(errors.find("never fired"), std::string::npos) << errors;

  const State before = ReadState(folder / "out" / "before.txt");
  EXPECT_EQ(before.script, "room");
  EXPECT_EQ(before.vars.at(302), 0);
  EXPECT_EQ(before.vars.at(311), 0) << "the box is off: the click picked nothing";
  const State desk = ReadState(folder / "out" / "desk.txt");
  EXPECT_EQ(desk.vars.at(310), 1);
  EXPECT_EQ(desk.vars.at(311), 1);
  EXPECT_EQ(desk.text, "古い机だ。");
  EXPECT_EQ(ReadState(folder / "out" / "drawer.txt").vars.at(302), 1);
  const State box = ReadState(folder / "out" / "box.txt");
  EXPECT_EQ(box.vars.at(311), 3);
  EXPECT_EQ(box.text, "小箱は空っぽだった。");
  if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder);
}

}  // namespace
