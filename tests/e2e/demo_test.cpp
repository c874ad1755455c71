// The real program plays the demo game headless: a copy of the generated game folder, the test
// clock (15 ms a pass), and input given by the program's test seam when the game reaches a state
// (a message fully shown, a choice settled), not at fixed passes, so that the game's timing may
// change. Plane 1 and the game state are written at those same moments. One run serves every check.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "resources/png_file.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

// A bound on the run only; the control file closes the program once the story is back at the title.
constexpr int kLastPass = 3000;

// The choice box's rows (two of them): 532 x 49 from x 248, tops 190 and 251.
constexpr int kRowLeft = 248, kRowWidth = 532, kRowHeight = 49;
constexpr int kRowTop[2] = {190, 251};

// The play, in order. "shown": a message fully shown waits for a click; "choice": a choice is open
// and its box settled. The title's choice is taken by the mouse (hover, then a click on the row),
// the story's by the keys (the first row highlighted at once, then down twice: the second row). The title's
// choice opens with the pointer glided onto its first row; the pointer then goes to the second.
const char* const kPlay[] = {
    "when choice script=title png 1 {title.png}",
    "when state {title.txt} 100 200",
    "when move 500 275",
    "when after=3 png 1 {title_hover.png}",
    "when state {title_hover.txt}",
    "when click 500 214",
    "when shown script=story png 1 {story.png}",
    "when state {story.txt}",
    "when key return",
    "when shown png 1 {aoi.png}",
    "when state {aoi.txt}",
    "when click 400 700",  // a click in the window goes on as the key does
    "when shown state {sora.txt}",
    "when key return",
    "when choice script=story png 1 {question.png}",
    "when state {question.txt}",
    "when key down",
    "when key down",
    "when after=3 png 1 {question_keys.png}",
    "when state {question_keys.txt}",
    "when key return",
    "when shown state {answer.txt} 200",
    "when key return",
    "when shown state {end.txt}",
    "when key return",
    "when choice script=title png 1 {back.png}",
    "when state {back.txt} 200",
    "when close",
};

struct Layer {
  int visible = 0, x = 0, y = 0, hasMask = 0;
  std::string name;
};

struct Entry {
  int isChoice = 0, chosenRow = 0;
  std::string speaker, text;
  bool operator==(const Entry&) const = default;
};

struct State {
  bool read = false;
  std::string script, speaker, text;
  int waiting = 0, fullyShown = 0, hasName = 0, windowShown = 0, choiceActive = 0;
  std::vector<std::string> rows;
  std::vector<int> hovered;
  std::map<int, Layer> layers;
  std::map<int, int> vars;
  std::vector<Entry> backlog;
  std::set<std::pair<int, int>> readFlags;
};

struct Rgb {
  int r, g, b;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // Pixels of the rectangle brighter than `level` in every channel: glyphs on the window and rows.
  int Bright(int left, int top, int right, int bottom, int level) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        Rgb c = At(x, y);
        if (c.r > level && c.g > level && c.b > level) ++n;
      }
    return n;
  }
};

std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, by)) out.push_back(part);
  return out;
}

State ReadState(const fs::path& file) {
  State s;
  std::ifstream in(file);
  s.read = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("entry\t", 0) == 0) {
      std::vector<std::string> f = Split(line, '\t');
      if (f.size() < 5) continue;
      s.backlog.push_back({std::atoi(f[2].c_str()), std::atoi(f[3].c_str()), f[4], f.size() > 5 ? f[5] : ""});
      continue;
    }
    std::istringstream l(line);
    std::string key;
    l >> key;
    std::string rest;
    std::getline(l, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    std::istringstream r(rest);
    if (key == "script") s.script = rest;
    if (key == "speaker") s.speaker = rest;
    if (key == "text") s.text = rest;
    if (key == "message") {
      int bytesShown;
      r >> s.waiting >> s.fullyShown >> bytesShown >> s.hasName;
    }
    if (key == "window") r >> s.windowShown;
    if (key == "choice") r >> s.choiceActive;
    if (key == "row") {
      int index, enabled, hovered;
      std::string text;
      r >> index >> enabled >> hovered >> text;
      s.rows.push_back(text);
      s.hovered.push_back(hovered);
    }
    if (key == "layer") {
      int i;
      Layer layer;
      r >> i >> layer.visible >> layer.x >> layer.y >> layer.hasMask >> layer.name;
      s.layers[i] = layer;
    }
    if (key == "var") {
      int v, value;
      r >> v >> value;
      s.vars[v] = value;
    }
    if (key == "read") {
      int scene, id;
      r >> scene >> id;
      s.readFlags.insert({scene, id});
    }
  }
  return s;
}

class DemoGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("morowa_e2e_" + std::to_string(getpid()));
    PrepareDemoFolder(folder_);
    WriteControlFile(folder_, "passes " + std::to_string(kLastPass) + "\n",
                     std::vector<std::string>(std::begin(kPlay), std::end(kPlay)));
    exitCode_ = Run();
  }
  static void TearDownTestSuite() {
    if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder_);
  }

  static fs::path Out(const std::string& name) { return folder_ / "out" / name; }

  static int Run() { return RunSeamProgram(folder_); }

  static State StateOf(const std::string& name) { return ReadState(Out(name)); }

  static Picture PictureOf(const std::string& name) {
    Picture p;
    std::ifstream in(Out(name), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() ||
        !DecodePngFile(bytes.data(), bytes.size(), PNG_FORMAT_RGB, p.rgb, &p.width, &p.height))
      p = Picture{};
    return p;
  }

  static std::string Log() {
    std::ifstream in(folder_ / "stderr.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static fs::path folder_;
  static int exitCode_;
};

fs::path DemoGame::folder_;
int DemoGame::exitCode_;

#define EXPECT_RGB_NEAR(pixel, rgb, tolerance)                    \
  do {                                                            \
    const Rgb p_ = (pixel);                                       \
    const int want_ = (rgb);                                      \
    EXPECT_NEAR(p_.r, (want_ >> 16) & 0xff, tolerance) << #pixel; \
    EXPECT_NEAR(p_.g, (want_ >> 8) & 0xff, tolerance) << #pixel;  \
    EXPECT_NEAR(p_.b, want_ & 0xff, tolerance) << #pixel;         \
  } while (0)

// The run plays to its end: every "when" line fired, the program closed itself and wrote its
// settings on the way out.
TEST_F(DemoGame, PlaysThroughAndClosesCleanly) {
  EXPECT_EQ(exitCode_, 0) << Log();
  EXPECT_EQ(Log().find("never fired"), std::string::npos) << Log();
  // The settings live beside the saves, so that a read-only game folder keeps them.
  const fs::path saves = folder_ / "data" / "Vantorel" / "モロワ―体験版";
  EXPECT_TRUE(fs::exists(saves / "config.dat"));
  EXPECT_TRUE(fs::exists(saves / "config2.dat"));
  EXPECT_FALSE(fs::exists(folder_ / "game" / "config.dat"));
}

// The story goes as the input leads it: the title's choice by a click on its first row, the
// story's messages with their speakers (codes and ruby gone from the text), the question's second
// row by the keys and its branch, and the way back to the title.
TEST_F(DemoGame, StoryFollowsTheInput) {
  State title = StateOf("title.txt");
  ASSERT_TRUE(title.read) << Log();
  EXPECT_EQ(title.script, "title");
  EXPECT_EQ(title.vars[100], 1);  // START's second counted before it loaded the title
  EXPECT_EQ(title.text, "モロワ―体験版　デモ\\n選んでください。");
  EXPECT_EQ(title.rows, (std::vector<std::string>{"はじめる", "おまけ"}));
  EXPECT_EQ(title.hovered, (std::vector<int>{1, 0}));  // the pointer glided onto the first row
  EXPECT_EQ(StateOf("title_hover.txt").hovered, (std::vector<int>{0, 1}));

  struct Step {
    const char* state;
    const char* speaker;  // "" unnamed
    const char* text;
  } steps[] = {
      {"story.txt", "", "静かな部屋に、午後の光が差し込んでいる。"},
      {"aoi.txt", "アオイ", "ねえ、今日は何の日か覚えてる？"},
      {"sora.txt", "ソラ", "えっと……ちょっと待って。"},
      {"answer.txt", "アオイ", "……それは来月だよ。"},
      {"end.txt", "", "おしまい。"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.state);
    State s = StateOf(step.state);
    ASSERT_TRUE(s.read);
    EXPECT_EQ(s.script, "story");
    EXPECT_EQ(s.text, step.text);
    EXPECT_EQ(s.hasName, step.speaker[0] ? 1 : 0);
    if (step.speaker[0]) EXPECT_EQ(s.speaker, step.speaker);
    EXPECT_EQ(s.fullyShown, 1);
    EXPECT_EQ(s.windowShown, 1);
  }

  State story = StateOf("story.txt");
  struct {
    int layer;
    const char* name;
    int x, y;
  } layers[] = {{0, "BG02l", 0, 0}, {1, "a01", 112, 168}, {2, "b01", 512, 168}};
  for (const auto& l : layers) {
    SCOPED_TRACE(l.name);
    ASSERT_TRUE(story.layers.count(l.layer));
    const Layer& got = story.layers[l.layer];
    EXPECT_EQ(got.name, l.name);
    EXPECT_EQ(got.visible, 1);
    EXPECT_EQ(std::make_pair(got.x, got.y), std::make_pair(l.x, l.y));
    if (l.layer > 0) EXPECT_EQ(got.hasMask, 1);
  }

  State question = StateOf("question.txt");
  EXPECT_EQ(question.rows, (std::vector<std::string>{"誕生日", "記念日"}));
  // The keyboard leads: the first row is highlighted at once, so Decide works without an arrow.
  EXPECT_EQ(question.hovered, (std::vector<int>{1, 0}));
  EXPECT_EQ(StateOf("question_keys.txt").hovered, (std::vector<int>{0, 1}));
  EXPECT_EQ(StateOf("answer.txt").vars[200], 2);  // the second row's branch

  State back = StateOf("back.txt");
  EXPECT_EQ(back.script, "title");
  EXPECT_EQ(back.layers[0].name, "BG01l");
  EXPECT_EQ(back.layers[1].visible, 0);  // the title hides the story's characters
  EXPECT_EQ(back.layers[2].visible, 0);
}

// Every message and answered choice is in the backlog, oldest first, and every one is marked read
// in its scene (the title 2, the story 3; a choice marks the id of the row taken).
TEST_F(DemoGame, BacklogHoldsEveryMessageMarkedRead) {
  State back = StateOf("back.txt");
  ASSERT_TRUE(back.read);
  const std::vector<Entry> expected = {
      {0, 0, "", "モロワ―体験版　デモ\\n選んでください。"},
      {1, 0, "", "はじめる|おまけ"},
      {0, 0, "", "静かな部屋に、午後の光が差し込んでいる。"},
      {0, 0, "アオイ", "ねえ、今日は何の日か覚えてる？"},
      {0, 0, "ソラ", "えっと……ちょっと待って。"},
      {0, 0, "", "どちらを答えようか。"},
      {1, 1, "", "誕生日|記念日"},
      {0, 0, "アオイ", "……それは来月だよ。"},
      {0, 0, "", "おしまい。"},
      {0, 0, "", "モロワ―体験版　デモ\\n選んでください。"},
  };
  ASSERT_EQ(back.backlog.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.backlog[i].isChoice, expected[i].isChoice);
    if (expected[i].isChoice) EXPECT_EQ(back.backlog[i].chosenRow, expected[i].chosenRow);
    EXPECT_EQ(back.backlog[i].speaker, expected[i].speaker);
    EXPECT_EQ(back.backlog[i].text, expected[i].text);
  }
  const std::set<std::pair<int, int>> read = {{2, 1},  {3, 10}, {3, 11}, {3, 12},
                                              {3, 13}, {3, 15}, {3, 16}, {3, 21}};
  EXPECT_EQ(back.readFlags, read);
  // Before the story, only the title's message was read.
  EXPECT_EQ(StateOf("title.txt").readFlags, (std::set<std::pair<int, int>>{{2, 1}}));
}

// Plane 1 while a message waits: the room behind, both characters in place through their masks,
// the window with its buttons and the revealed text.
TEST_F(DemoGame, PlaneOneShowsTheSceneWindowAndText) {
  for (const char* name : {"story.png", "aoi.png"}) {
    SCOPED_TRACE(name);
    Picture p = PictureOf(name);
    ASSERT_EQ(p.width, 1024);
    ASSERT_EQ(p.height, 768);
    // Background (drawn with noise): a window pane left, the door right, the floor; all where the
    // sprites' rectangles lie but their masks are clear.
    EXPECT_RGB_NEAR(p.At(140, 180), 0xc8e4f8, 8);
    EXPECT_RGB_NEAR(p.At(860, 450), 0x7a5a3a, 8);
    EXPECT_RGB_NEAR(p.At(40, 540), 0x6c5438, 8);
    // The first character at (112, 168): hair, face, the body's edge and its middle.
    EXPECT_RGB_NEAR(p.At(312, 213), 0x3a2418, 2);
    EXPECT_RGB_NEAR(p.At(312, 318), 0xf4dcc8, 2);
    EXPECT_RGB_NEAR(p.At(205, 500), 0xc04858, 2);
    EXPECT_RGB_NEAR(p.At(312, 500), 0xd86070, 2);
    // The second at (512, 168).
    EXPECT_RGB_NEAR(p.At(712, 213), 0xd0b060, 2);
    EXPECT_RGB_NEAR(p.At(712, 318), 0xf4dcc8, 2);
    EXPECT_RGB_NEAR(p.At(605, 500), 0x3858a8, 2);
    EXPECT_RGB_NEAR(p.At(712, 500), 0x4870c8, 2);
    // The body ends at x 202: one pixel left is the wall.
    const Rgb wall = p.At(200, 500);
    EXPECT_GT(std::abs(wall.r - 0xc0) + std::abs(wall.g - 0x48) + std::abs(wall.b - 0x58), 60);
    // The window base (dark blue, mostly opaque) fills 578..767 over the floor (6c5438), darker and
    // bluer than it; its top edge line is lighter.
    const Rgb base = p.At(40, 700);
    EXPECT_LT(base.r, 0x6c * 3 / 4);
    EXPECT_GT(base.b - base.r, 0x38 - 0x6c + 16);
    EXPECT_GT(p.At(40, 578).b, 100);
    // Button 3 (auto), in its normal picture, at window (672..727, 164..183).
    EXPECT_RGB_NEAR(p.At(700, 578 + 174), 0x4868b0, 0);
    // Text: bright glyph pixels on the window's first line, none beside the name box.
    EXPECT_GT(p.Bright(160, 620, 640, 672, 200), 200);
    EXPECT_EQ(p.Bright(340, 590, 1024, 612, 200), 0);
  }
  // "今日" (x 243..291) in colour 4 (green), the text around it not.
  auto green = [](const Picture& p, int left, int right) {
    int n = 0;
    for (int y = 625; y < 660; ++y)
      for (int x = left; x < right; ++x)
        if (Rgb c = p.At(x, y); c.g > 160 && c.g > c.r + 60 && c.g > c.b + 60) ++n;
    return n;
  };
  Picture aoi = PictureOf("aoi.png");
  EXPECT_GT(green(aoi, 243, 291), 40);
  EXPECT_EQ(green(aoi, 170, 240) + green(aoi, 295, 540), 0);
  // The speaker's name in the name box (window 16..320, 0..40) only with a speaker.
  EXPECT_EQ(PictureOf("story.png").Bright(16, 578, 320, 618, 200), 0);
  EXPECT_GT(PictureOf("aoi.png").Bright(16, 578, 320, 618, 200), 50);
}

// Plane 1 with a choice open: the rows drawn over the scene with their texts, the highlighted row
// in its brighter picture (the pointer's on the title, the keys' in the story), and the scene
// outside the box.
TEST_F(DemoGame, PlaneOneShowsTheChoiceRows) {
  struct Case {
    const char* picture;
    int highlighted;  // -1 none
  } cases[] = {{"title.png", 0}, {"title_hover.png", 1}, {"question.png", 0}, {"question_keys.png", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    Picture p = PictureOf(c.picture);
    ASSERT_EQ(p.width, 1024);
    ASSERT_EQ(p.height, 768);
    for (int row = 0; row < 2; ++row) {
      SCOPED_TRACE(row);
      const int top = kRowTop[row];
      // The row's edge lines (light blue) at its top and bottom.
      EXPECT_GT(p.At(kRowLeft + 100, top).b, 0x90);
      EXPECT_GT(p.At(kRowLeft + 100, top + kRowHeight - 1).b, 0x90);
      // Its text in the middle, nothing bright at its ends.
      EXPECT_GT(p.Bright(kRowLeft + 180, top + 6, kRowLeft + 352, top + 43, 170), 80);
      EXPECT_EQ(p.Bright(kRowLeft + 4, top + 6, kRowLeft + 60, top + 43, 170), 0);
      // The row's picture: blue, lighter when highlighted.
      const Rgb inside = p.At(kRowLeft + 12, top + 24);
      EXPECT_GT(inside.b, inside.r + 30);
      if (row == c.highlighted)
        EXPECT_GT(inside.b, 0xa0);
      else
        EXPECT_LT(inside.b, 0x90);
    }
  }
  // The story's box over the room: the wall between and beside the rows is the room's.
  Picture q = PictureOf("question.png");
  ASSERT_EQ(q.width, 1024);
  EXPECT_RGB_NEAR(q.At(140, 180), 0xc8e4f8, 8);
  // The title seen again after the story: the same sky, no character left in it (below the third
  // row, which the title offers once a scene has been seen).
  Picture before = PictureOf("title.png"), after = PictureOf("back.png");
  ASSERT_EQ(after.width, 1024);
  for (auto [x, y] : {std::pair{312, 500}, std::pair{712, 400}, std::pair{780, 500}}) {
    const Rgb a = before.At(x, y), b = after.At(x, y);
    EXPECT_EQ(std::make_tuple(a.r, a.g, a.b), std::make_tuple(b.r, b.g, b.b)) << x << "," << y;
  }
  EXPECT_RGB_NEAR(after.At(780, 500), 0xfff4d0, 8);  // the sun's core
}

}  // namespace
