// The real program plays the demo game headless: a copy of the generated game folder, the test
// clock (15 ms a pass), keys pressed at fixed passes, and plane 1 and the game state written at
// fixed passes by the program's test seam. One run serves every check.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include "resources/png_file.h"

namespace {

namespace fs = std::filesystem;

// Passes of the run. Messages reveal at the default text speed; a message ending in "%K" waits for
// a key, and a key goes only to a fully shown one (one that still reveals would show all at once
// instead). The title's message is fully shown by kTitleShown (its choice opens with it), the
// story's first message by kStoryShown.
constexpr int kTitleShown = 210;
constexpr int kStoryShown = 360;
constexpr int kLastPass = 900;
const std::vector<std::pair<int, const char*>> kKeys = {
    {220, "down"},   {240, "return"},                   // "はじめる": the story
    {370, "return"}, {440, "return"}, {530, "return"},  // three messages, then a timer wait
    {680, "down"},   {700, "down"},   {720, "return"},  // the question's second row, "記念日"
    {790, "return"}, {840, "return"},                   // the answer, the end: back to the title
};

struct State {
  std::string script, speaker, text;
  int waiting = 0, fullyShown = 0, windowShown = 0, choiceActive = 0;
  std::vector<std::string> rows;
  std::map<int, int> vars;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

State ReadState(const fs::path& file) {
  State s;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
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
    if (key == "message") r >> s.waiting >> s.fullyShown;
    if (key == "window") r >> s.windowShown;
    if (key == "choice") r >> s.choiceActive;
    if (key == "row") {
      int index, enabled, hovered;
      std::string text;
      r >> index >> enabled >> hovered >> text;
      s.rows.push_back(text);
    }
    if (key == "var") {
      int v, value;
      r >> v >> value;
      s.vars[v] = value;
    }
  }
  return s;
}

class DemoGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("morowa_e2e_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy(fs::path(MOROWA_BINARY_DIR) / "demo" / "game", folder_ / "game", fs::copy_options::recursive);
    fs::create_directories(folder_ / "out");
    std::ofstream control(folder_ / "control.txt");
    control << "passes " << kLastPass << "\n";
    for (const auto& [pass, key] : kKeys) control << "at " << pass << " key " << key << "\n";
    for (int pass = 10; pass < kLastPass; pass += 10)
      control << "at " << pass << " state " << StatePath(pass).string() << " 100 200\n";
    for (int pass : {kTitleShown, kStoryShown}) {
      control << "at " << pass << " state " << StatePath(pass).string() << " 100 200\n";
      control << "at " << pass << " png 1 " << PicturePath(pass).string() << "\n";
    }
    control.close();
    exitCode_ = Run();
  }
  static void TearDownTestSuite() {
    if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder_);
  }

  static fs::path StatePath(int pass) { return folder_ / "out" / ("state" + std::to_string(pass) + ".txt"); }
  static fs::path PicturePath(int pass) { return folder_ / "out" / ("plane1_" + std::to_string(pass) + ".png"); }

  // The program's exit code, -1 when it did not end within two minutes.
  static int Run() {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir((folder_ / "game").c_str()) != 0) _exit(126);
      if (!std::freopen((folder_ / "stderr.txt").c_str(), "w", stderr)) _exit(126);
      setenv("MOROWA_TEST_SEAM", (folder_ / "control.txt").c_str(), 1);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("LANG", "ja_JP.UTF-8", 1);
      unsetenv("LC_ALL");
      setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
      setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
      execl(MOROWA_PROGRAM, MOROWA_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }

  static State StateAt(int pass) { return ReadState(StatePath(pass)); }

  // The first pass (of those with a state, from `from` on) whose state satisfies the condition; -1 none.
  template <typename F>
  static int FirstPass(int from, F condition) {
    for (int pass = (from + 9) / 10 * 10; pass < kLastPass; pass += 10)
      if (condition(StateAt(pass))) return pass;
    return -1;
  }

  static Picture ReadPicture(int pass) {
    Picture p;
    std::ifstream in(PicturePath(pass), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!DecodePngFile(bytes.data(), bytes.size(), PNG_FORMAT_RGB, p.rgb, &p.width, &p.height)) p = Picture{};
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

// The run starts, closes itself after its last pass and writes its settings on the way out.
TEST_F(DemoGame, RunsAndClosesCleanly) {
  EXPECT_EQ(exitCode_, 0) << Log();
  EXPECT_TRUE(fs::exists(folder_ / "game" / "config.dat"));
  EXPECT_TRUE(fs::exists(folder_ / "game" / "config2.dat"));
  EXPECT_TRUE(fs::is_directory(folder_ / "data" / "Vantorel" / "モロワ―体験版"));
}

// The story goes as the keys lead it: START's wait, the title's message and choice, the story's
// messages with their speakers, the second choice and its branch, and the way back to the title.
TEST_F(DemoGame, StoryFollowsTheKeys) {
  State start = StateAt(50);
  EXPECT_EQ(start.script, "START");
  EXPECT_EQ(start.vars[100], 0);  // waiting on its first timer

  State title = StateAt(kTitleShown);
  EXPECT_EQ(title.script, "title");
  EXPECT_EQ(title.text, "モロワ―体験版　デモ\\n選んでください。");  // codes gone, the break kept
  EXPECT_EQ(title.fullyShown, 1);
  EXPECT_EQ(title.windowShown, 1);

  int titleChoice = FirstPass(kTitleShown, [](const State& s) { return s.choiceActive == 1; });
  ASSERT_GT(titleChoice, 0);
  EXPECT_EQ(StateAt(titleChoice).rows, (std::vector<std::string>{"はじめる", "もう一度"}));

  State story = StateAt(kStoryShown);
  EXPECT_EQ(story.script, "story");
  EXPECT_EQ(story.text, "静かな部屋に、午後の光が差し込んでいる。");  // the ruby taken out
  int named = FirstPass(kStoryShown, [](const State& s) { return s.speaker == "アオイ"; });
  ASSERT_GT(named, 0);
  EXPECT_EQ(StateAt(named).text, "ねえ、今日は何の日か覚えてる？");

  int question = FirstPass(named, [](const State& s) { return s.choiceActive == 1; });
  ASSERT_GT(question, 0);
  EXPECT_EQ(StateAt(question).rows, (std::vector<std::string>{"誕生日", "記念日"}));

  int answer = FirstPass(question, [](const State& s) { return s.vars.count(200) && s.vars.at(200) != 0; });
  ASSERT_GT(answer, 0);
  State a = StateAt(answer);
  EXPECT_EQ(a.vars[200], 2);  // the second row's branch
  EXPECT_EQ(a.text, "……それは来月だよ。");

  int back = FirstPass(answer, [](const State& s) { return s.script == "title"; });
  EXPECT_GT(back, 0);
}

// Plane 1 while a message is fully shown: the skin's window base along the bottom, its buttons,
// and the revealed text in the window. (Background and sprite checks of the scene above the window
// go in a table like this one once the scene instructions draw them.)
TEST_F(DemoGame, PlaneOneShowsTheWindowAndItsText) {
  for (int pass : {kTitleShown, kStoryShown}) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    Picture p = ReadPicture(pass);
    ASSERT_EQ(p.width, 1024);
    ASSERT_EQ(p.height, 768);
    // The window base (dark blue, mostly opaque) fills 578..767; its top edge line is lighter.
    const uint8_t* base = p.At(40, 700);
    EXPECT_GT(base[2], base[0]);
    EXPECT_GT(base[2], 20);
    EXPECT_GT(p.At(40, 578)[2], 100);
    // Button 3 (auto), in its normal picture, at window (672..727, 164..183).
    const uint8_t* auto3 = p.At(672 + 28, 578 + 174);
    EXPECT_EQ((std::vector<int>{auto3[0], auto3[1], auto3[2]}), (std::vector<int>{0x48, 0x68, 0xb0}));
    // Text: bright glyph pixels on the first line of the window.
    int bright = 0;
    for (int y = 620; y < 672; ++y)
      for (int x = 160; x < 640; ++x)
        if (p.At(x, y)[0] > 200 && p.At(x, y)[1] > 200 && p.At(x, y)[2] > 200) ++bright;
    EXPECT_GT(bright, 200);
    // Nothing of the text outside the window's text area.
    int stray = 0;
    for (int x = 0; x < 1024; ++x)
      if (p.At(x, 600)[0] > 200) ++stray;
    EXPECT_EQ(stray, 0);
  }
}

}  // namespace
