// The real program through its test seam: the demo's hotspot room (the title's second row opens the
// room, a click on the desk picks it, the drawer's choice switches the box's hotspot on, and a click
// on the box, dead before, then answers), and a save into slot 1 through the system menu and the
// save screen that the load screen brings back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// The story's first message saved into slot 1 (the system menu's first item, then the slot), the
// story moved on by one message, then slot 1 loaded through the menu's second item, the load screen
// and its confirmation. The menu opens on a right click; its items lie at (412, 88 + 60 k).
TEST(SaveLoadScreens, SlotOneSavedThroughTheScreenLoadsBackThroughTheMenu) {
  const fs::path folder = fs::temp_directory_path() / ("morowa_slots_" + std::to_string(getpid()));
  PrepareDemoFolder(folder);
  WriteControlFile(folder, "passes 4000\n",
                   {
                       "when choice script=title click 500 214",
                       "when shown script=story after=10 raw 1 {saved.raw}",
                       "when state {saved.txt}",
                       "when rclick 500 400",
                       "when after=40 move 512 110",  // the menu's "save"
                       "when after=3 click 512 110",
                       "when after=60 move 270 140",  // slot 1 on the first page
                       "when after=3 click 270 140",
                       "when after=60 move 945 732",  // back
                       "when after=3 click 945 732",
                       "when after=60 key return",
                       "when shown after=10 state {moved.txt}",
                       "when rclick 500 400",
                       "when after=40 move 512 170",  // the menu's "load"
                       "when after=3 click 512 170",
                       "when after=60 move 270 140",
                       "when after=3 click 270 140",
                       "when after=40 move 431 362",  // the confirmation's "yes"
                       "when after=3 click 431 362",
                       "when after=120 raw 1 {loaded.raw}",
                       "when state {loaded.txt}",
                       "when close",
                   });
  const int status = RunSeamProgram(folder);
  std::ifstream log(folder / "stderr.txt");
  const std::string errors((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_EQ(status, 0) << errors;
  ASSERT_EQ(errors.find("never fired"), std::string::npos) << errors;
  EXPECT_TRUE(
      fs::exists(folder / "data" / "Vantorel" / "モロワ―体験版" / "save001.モロワ―体験版Save-Vantorel"));

  const State saved = ReadState(folder / "out" / "saved.txt"),
              loaded = ReadState(folder / "out" / "loaded.txt");
  EXPECT_NE(ReadState(folder / "out" / "moved.txt").text, saved.text);  // the load has something to undo
  EXPECT_EQ(loaded.script, "story");
  EXPECT_EQ(loaded.text, saved.text);
  // Plane 1 as it was saved, but for two places that are no part of the save: the click-wait icon,
  // which bobs with the clock, and the window's button row, where the load button is offered now
  // that a save exists.
  auto bytes = [&](const char* name) {
    std::ifstream in(folder / "out" / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::vector<uint8_t> a = bytes("saved.raw"), b = bytes("loaded.raw");
  ASSERT_EQ(a.size(), size_t(1024 * 768 * 3));
  ASSERT_EQ(b.size(), a.size());
  auto mask = [&](int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        for (int c = 0; c < 3; ++c) a[(size_t(y) * 1024 + x) * 3 + c] = b[(size_t(y) * 1024 + x) * 3 + c] = 0;
  };
  mask(860, 695, 920, 740);   // the click-wait icon
  mask(560, 740, 1010, 764);  // the button row
  EXPECT_TRUE(a == b);
  if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder);
}

}  // namespace
