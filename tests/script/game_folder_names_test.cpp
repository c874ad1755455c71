// Names that scripts give for loose files of the game folder (scripts to load or call, movies):
// one that climbs out of the folder, or starts at the root, opens nothing there and fails as a
// missing file does.
#include <filesystem>
#include <string>

#include "devices/movie/movie.h"
#include "tests/movie/movie_files.h"
#include "tests/script/script_fixture.h"

namespace {

namespace fs = std::filesystem;

// A CP932 name as a string literal of the script's text form.
std::string Quoted(const std::string& cp932) {
  std::string out = "\"";
  for (char ch : platform::Cp932ToUtf8(cp932)) {
    if (ch == '\\' || ch == '"') out += '\\';
    out += ch;
  }
  return out + "\"";
}

// The game folder is a folder of the test's own folder, so that there is something outside it.
class GameFolderNames : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    game_ = dir_ / "game";
    fs::create_directories(game_ / "sub");
    fs::current_path(game_);
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", game_.c_str());
  }
  void TearDown() override {
    ReleaseMovie();
    g_movieMode = 0;
    ScriptTest::TearDown();
  }
  void WriteAt(const fs::path& path, const std::string& text) {
    std::vector<uint8_t> bytes = ZunFile(text);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  void StartHere(const std::string& text) {
    WriteAt(game_ / "START.zun", text);
    ASSERT_EQ(LoadScript("START"), 1);
  }
  fs::path game_;
};

TEST_F(GameFolderNames, ScriptsOutsideTheGameFolderDoNotLoad) {
  WriteAt(dir_ / "out.zun", "var 1, 7, 0, 1\npause");
  WriteAt(game_ / "sub" / "in.zun", "var 1, 7, 0, 2\npause");
  // "表" ends in the byte of a backslash: it is no separator, and "表.." is a folder's name.
  const std::string hyou = "\x95\x5c";
  fs::create_directories(game_ / platform::Cp932ToUtf8(hyou + ".."));
  WriteAt(game_ / platform::Cp932ToUtf8(hyou + "..") / "in.zun", "var 1, 7, 0, 3\npause");
  struct Case {
    std::string name;
    int loaded;  // the value the script sets, 0 when it must not load
  } cases[] = {
      {"../out", 0}, {"..\\out", 0}, {"sub/../../out", 0}, {"sub\\..\\..\\out", 0},
      {"sub/in", 2}, {"sub\\in", 2}, {hyou + "../in", 3},
  };
  for (const char* op : {"load", "call"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(op) + " " + platform::Cp932ToUtf8(c.name));
      boxes_.clear();
      g_closeConfirmed = 0;
      Var(7) = 0;
      StartHere(std::string(op) + " " + Quoted(c.name));
      if (c.loaded) {
        EXPECT_EQ(Pass(), 1);
        EXPECT_EQ(Var(7), c.loaded);
        EXPECT_TRUE(boxes_.empty());
      } else {
        EXPECT_EQ(Pass(), 0);
        EXPECT_EQ(Var(7), 0);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ファイル[" + platform::Cp932ToUtf8(c.name) +
                                                       "]がオープンできません"});
      }
    }
  }
}

TEST_F(GameFolderNames, MoviesOutsideTheGameFolderDoNotPlay) {
  const std::string movie = KitMovie("--segments C03030:200");
  fs::copy_file(movie, dir_ / "out.mpg");
  fs::copy_file(movie, game_ / "sub" / "in.mpg");
  struct Case {
    const char* name;
    bool plays;
  } cases[] = {
      {"../out.mpg", false},
      {"..\\out.mpg", false},
      {"sub/../../out.mpg", false},
      {"sub/in.mpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    ReleaseMovie();
    g_movieMode = 0;
    StartHere("movie 0, " + Quoted(c.name) + "\nvar 1, 7, 0, 1\npause");
    Var(7) = 0;
    EXPECT_EQ(Pass(), c.plays ? 1 : 0);
    EXPECT_EQ(g_movieMode, c.plays ? 1 : 0);
    if (c.plays) {
      EXPECT_TRUE(boxes_.empty());
      continue;
    }
    EXPECT_EQ(g_moviePlayer.stream, nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ファイル[" + game_.string() + "/" + c.name +
                                                   "]がオープンできません"});
    // The script goes on after the instruction in the next pass.
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(Var(7), 1);
  }
}

}  // namespace
