// The movie player in the running game (a copy of the demo game folder, the fake display, the
// test clock): full-screen movies that hold the script, the skip, background and inset movies
// that loop or hold their end, pauses and the screen-mode toggle, the save block, the volume, the
// movies that cannot be played and those whose names a save cannot hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/movie/movie.h"
#include "devices/sound/sound_system.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/movie.h"
#include "platform/text.h"
#include "platform/window.h"
#include "saves/saves.h"
#include "scene/scene.h"
#include "screens/input_commands.h"
#include "script/assembler.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "tests/movie/movie_files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/picture_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMs = 10000;
// 1 s at 25 frames a second: frames 0..24.
const char* const kMovie = "--segments C03030:400,30C030:300,3030C0:300";

// "CHIP+.ARC" holding an inset movie's mask that shows the whole 160 x 120 frame.
bool WriteOpenInsetMask(const char* name) {
  return WriteArchive("CHIP+.ARC",
                      {{name, ZokBytes(8, {MaskPicture(160, 120, [](int, int) { return uint8_t(255); })})}});
}

// A background (instruction mode 2) or inset movie left as its stop leaves it: no movie, the
// background layer hidden, or the inset frame hidden without its mask.
void ExpectSceneMovieStopped(int mode) {
  EXPECT_EQ(g_movieMode, 0);
  EXPECT_EQ(g_moviePlayer.stream, nullptr);
  if (mode == 2) {
    EXPECT_EQ(g_layers[0].visible, 0);
  } else {
    EXPECT_EQ(g_insetFrame.shown, 0);
    EXPECT_EQ(g_insetFrame.mask, nullptr);
  }
}

class MoviePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("morowa_movie_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy(fs::path(MOROWA_BINARY_DIR) / "demo" / "game", folder_ / "game", fs::copy_options::recursive);
    fs::copy_file(KitMovie(kMovie), folder_ / "game" / "full.mpg", fs::copy_options::overwrite_existing);
    fs::copy_file(KitMovie("--size 160x120 --segments 3030C0:1000 --tone 0"), folder_ / "game" / "ins.mpg",
                  fs::copy_options::overwrite_existing);
    previous_ = fs::current_path();
    fs::current_path(folder_ / "game");
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    platform::UseTestClock(true, 100000);
    ASSERT_TRUE(platform::InitPlatform());
    LoadGameConfig();
    ASSERT_EQ(CreateMainWindow(), 1);
    ASSERT_EQ(InitWindowedDevice(g_mainWindow, 0), 1);
    platform::RecordMessageBoxes(&boxes_);
  }
  void TearDown() override {
    platform::RecordMessageBoxes(nullptr);
    ReleaseMovie();
    g_movieMode = 0;
    ShutdownGame();
    DestroySoundSystem();
    platform::UseCapturedAudio(false);
    ReleaseDisplayDevice();
    platform::DestroyWindow(g_mainWindow);
    g_mainWindow = nullptr;
    platform::ShutdownPlatform();
    platform::UseTestClock(false);
    fs::current_path(previous_);
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(folder_);
  }

  // Starts the game on a script of its own.
  void Start(const std::string& text) {
    std::vector<uint8_t> body;
    std::string error;
    ASSERT_TRUE(AssembleScript(text, body, error)) << error;
    std::vector<uint8_t> file = WrapScriptBody(body.data(), body.size());
    FILE* f = std::fopen("mtest.zun", "wb");
    ASSERT_TRUE(f);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    ASSERT_EQ(InitGame(g_mainWindow, "mtest", 0), 1);
  }
  // One pass of the game's logic and frame, at least 15 ms long (a movie frame may make it longer).
  void Pass() {
    const FramePassCalls& calls = g_framePassCalls;
    const uint32_t now = platform::NowMs();
    calls.updateFrameTimers(15, now);
    calls.runScriptFrame(now, 0);
    calls.updateAndPresentFrame(15, now, &g_cursorClientPos);
    const uint32_t spent = platform::NowMs() - now;
    if (spent < 15) platform::AdvanceTestClock(15 - spent);
  }
  // The frame number a plane shows, the movie placed at (left, top) at scale s.
  static int Shown(PlaneId plane, int left = 0, int top = 0, double s = 3.2) {
    return FrameNumber([plane](int x, int y) { return (Pixel(plane, x, y) & 0xFF00) > 0x8000; }, left, top, s,
                       s);
  }
  // A pixel of a plane, 0 when the plane is not there.
  static uint32_t Pixel(PlaneId plane, int x, int y) {
    platform::Surface* surface = PlaneSurface(plane);
    void* p;
    int pitch;
    if (!surface || platform::LockSurface(surface, &p, &pitch) != platform::SurfaceResult::Ok) return 0;
    const uint32_t v = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + size_t(y) * pitch)[x];
    platform::UnlockSurface(surface);
    return v;
  }
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 2) return false;
    return true;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : boxes_) out.push_back(platform::Cp932ToUtf8(b.text));
    return out;
  }

  fs::path folder_, previous_;
  std::vector<platform::MessageBoxRecord> boxes_;
};

// A full-screen movie over plane 1 holds the script frame by frame to its end; then the scene is
// back and the script goes on.
TEST_F(MoviePlayer, FullScreenMovieHoldsTheScriptToItsEnd) {
  Start("movie 0, \"full.mpg\"\nvar 1, 100, 0, 1\ntimer 100\nwaittimer 0");
  std::vector<int> frames;
  for (int pass = 0; pass < 40; ++pass) {
    Pass();
    EXPECT_EQ(g_scriptVariables[100], 0);
    if (g_movieMode != 1) break;
    frames.push_back(Shown(1));
  }
  std::vector<int> expected;
  for (int i = 0; i < 25; ++i) expected.push_back(i);
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(g_movieMode, 0);
  EXPECT_EQ(g_moviePlayer.stream, nullptr);
  Pass();
  EXPECT_EQ(g_scriptVariables[100], 1);
  EXPECT_TRUE(boxes_.empty());
}

// The skippable movie ends on the frame it shows; the other full-screen mode cannot be skipped.
TEST_F(MoviePlayer, SkipEndsOnTheCurrentFrame) {
  Start("movie 0, \"full.mpg\"\ntimer 100\nwaittimer 0");
  for (int i = 0; i < 3; ++i) Pass();
  SkipSkippableMovie();
  EXPECT_EQ(g_movieMode, 1);
  ReleaseMovie();
  g_movieMode = 0;
  ShutdownGame();

  Start("movie 1, \"full.mpg\"\nvar 1, 100, 0, 1\ntimer 100\nwaittimer 0");
  for (int i = 0; i < 5; ++i) Pass();
  EXPECT_EQ(g_movieSkippable, 1);
  EXPECT_EQ(Shown(1), 4);
  SkipSkippableMovie();
  EXPECT_EQ(g_movieMode, 0);
  EXPECT_EQ(g_movieSkippable, 0);
  EXPECT_EQ(g_moviePlayer.stream, nullptr);
  EXPECT_EQ(Shown(g_transition.pageShown), 5);  // the movie's frame is left on the shown page
  Pass();
  EXPECT_EQ(g_scriptVariables[100], 1);
}

// A background movie starts again at its end without a frame going by; with variable 977 it stays
// on its last frame.
TEST_F(MoviePlayer, BackgroundMovieLoopsOrHoldsItsEnd) {
  for (int once = 0; once < 2; ++once) {
    SCOPED_TRACE(once);
    Start(std::string(once ? "var 1, 977, 0, 1\n" : "") +
          "movie 2, \"full.mpg\"\nvar 1, 100, 0, 1\ntimer 100\nwaittimer 0");
    Pass();
    EXPECT_EQ(g_scriptVariables[100], 1);  // the script went on in the same pass
    EXPECT_EQ(g_movieMode, 3);
    EXPECT_STREQ(g_movieName, "full.mpg");
    EXPECT_EQ(g_layers[0].visible, 1);
    int w = 0, h = 0;
    ASSERT_TRUE(GetPlaneSize(kBackgroundPlane, &w, &h));
    EXPECT_EQ(w, 1024);
    std::vector<int> frames{Shown(kBackgroundPlane)};
    for (int pass = 0; pass < 34; ++pass) {
      Pass();
      frames.push_back(Shown(kBackgroundPlane));
    }
    for (size_t i = 1; i < frames.size(); ++i) {
      const int expected = once ? std::min(frames[i - 1] + 1, 24) : (frames[i - 1] + 1) % 25;
      EXPECT_EQ(frames[i], expected) << i;
    }
    EXPECT_EQ(g_movieMode, 3);
    ReleaseMovie();
    g_movieMode = 0;
    ShutdownGame();
  }
}

// An inset movie draws into the inset frame's own picture and shows at the position of variables
// 970 and 971; the stop instruction hides the frame.
TEST_F(MoviePlayer, InsetMovieDrawsIntoItsPicture) {
  Start(
      "var 1, 970, 0, 100\nvar 1, 971, 0, 50\nmovie 3, \"ins.mpg\"\ntimer 5\nwaittimer 0\nmoviestop\ntimer "
      "100\nwaittimer 0");
  for (int i = 0; i < 6; ++i) Pass();
  EXPECT_EQ(g_movieMode, 4);
  const InsetFrame& f = g_insetFrame;
  EXPECT_EQ(f.shown, 1);
  EXPECT_EQ(f.pictureRect.right, 160);
  EXPECT_EQ(f.pictureRect.bottom, 120);
  EXPECT_EQ(f.dstRect.left, 100);
  EXPECT_EQ(f.dstRect.top, 50);
  EXPECT_EQ(f.dstRect.right, 260);
  EXPECT_EQ(f.dstRect.bottom, 170);
  const int frame = Shown(kInsetFramePlane, 0, 0, 1);
  EXPECT_EQ(frame, 5);
  EXPECT_EQ(Shown(1, 100, 50, 1), frame);  // composed where the frame stands
  for (int i = 0; i < 40 && g_movieMode == 4; ++i) Pass();
  EXPECT_EQ(g_movieMode, 0);
  EXPECT_EQ(f.shown, 0);
  EXPECT_EQ(g_moviePlayer.stream, nullptr);
}

// Paused with the game clock, the movie stands and goes on from where it stood; the screen-mode
// toggle reopens it on the frame it showed.
TEST_F(MoviePlayer, PauseAndScreenModeToggleResumeAtTheSameFrame) {
  Start("movie 2, \"full.mpg\"\ntimer 100\nwaittimer 0");
  for (int i = 0; i < 6; ++i) Pass();
  const int before = Shown(kBackgroundPlane);
  const int64_t at = platform::MovieStreamTime(g_moviePlayer.stream);
  PauseGameClock();
  for (int i = 0; i < 20; ++i) Pass();
  EXPECT_EQ(Shown(kBackgroundPlane), before);
  EXPECT_EQ(platform::MovieStreamTime(g_moviePlayer.stream), at);
  ResumeGameClock(0);
  Pass();
  EXPECT_EQ(Shown(kBackgroundPlane), before + 1);

  const int shown = Shown(kBackgroundPlane);
  ToggleScreenMode(g_mainWindow);
  ASSERT_NE(g_moviePlayer.stream, nullptr);
  EXPECT_EQ(g_movieMode, 3);
  Pass();
  EXPECT_EQ(Shown(kBackgroundPlane), shown);
  Pass();
  EXPECT_EQ(Shown(kBackgroundPlane), shown + 1);
}

// The save block holds the mode, the position and the name; loading it reopens the movie there,
// and a movie that is gone is left stopped.
TEST_F(MoviePlayer, SaveAndLoadDuringABackgroundMovie) {
  Start("movie 2, \"full.mpg\"\ntimer 100\nwaittimer 0");
  for (int i = 0; i < 8; ++i) Pass();
  const int frame = Shown(kBackgroundPlane);
  uint8_t block[kMovieStateFileSize];
  SaveMovieState(block);
  const int64_t position = platform::MovieStreamTime(g_moviePlayer.stream);
  EXPECT_EQ(block[0], 3);
  int64_t saved;
  std::memcpy(&saved, block + 4, 8);
  EXPECT_EQ(saved, position);
  EXPECT_STREQ(reinterpret_cast<char*>(block + 12), "full.mpg");
  EXPECT_EQ(CheckMovieState(block, sizeof block), 1);

  ReleaseMovie();
  g_movieMode = 0;
  FreePlane(kBackgroundPlane);
  for (int i = 0; i < 5; ++i) Pass();
  LoadMovieState(block);
  EXPECT_EQ(g_movieMode, 3);
  ASSERT_NE(g_moviePlayer.stream, nullptr);
  EXPECT_EQ(platform::MovieStreamTime(g_moviePlayer.stream), position);
  Pass();
  EXPECT_EQ(Shown(kBackgroundPlane), frame);

  fs::remove("full.mpg");
  testing::internal::CaptureStderr();
  LoadMovieState(block);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("/full.mpg cannot be reopened"), std::string::npos);
  EXPECT_EQ(g_movieMode, 0);
  EXPECT_EQ(g_moviePlayer.stream, nullptr);
  EXPECT_EQ(g_layers[0].visible, 0);

  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
    size_t size;
  } bad[] = {{"mode 5", 0, 5, kMovieStateFileSize},
             {"negative position", 11, 0x80, kMovieStateFileSize},
             {"name without its end", 24, 'x', kMovieStateFileSize},
             {"short", 0, 3, kMovieStateFileSize - 1}};
  for (const Case& c : bad) {
    uint8_t copy[kMovieStateFileSize];
    std::memcpy(copy, block, sizeof copy);
    copy[c.at] = c.value;
    if (c.at == 24) std::memset(copy + 12, 'x', 13);
    EXPECT_EQ(CheckMovieState(copy, c.size), 0) << c.name;
  }
}

// The volume follows the music setting; with the music muted the movie has no sound.
TEST_F(MoviePlayer, VolumeFollowsTheMusicSettingAndMuteDropsTheSound) {
  struct Level {
    int32_t setting, volume;
  } levels[] = {{500, -602}, {0, -10000}, {1000, 0}, {100, -2000}, {1, -6000}};
  for (const Level& l : levels) EXPECT_EQ(MovieVolumeFor(l.setting), l.volume) << l.setting;

  platform::UseCapturedAudio(true);
  g_soundSystem = CreateSoundSystem(g_mainWindow, 1);
  ASSERT_EQ(GetSoundSystemError(g_soundSystem), 0);
  g_gameConfig[ConfigIndex::BgmVolume] = 500;
  g_gameConfig[ConfigIndex::BgmMute] = 0;
  ASSERT_EQ(OpenMovie("full.mpg", nullptr, 0), 1);
  EXPECT_TRUE(platform::MovieHasAudio(g_moviePlayer.stream));
  EXPECT_EQ(platform::MovieVolume(g_moviePlayer.stream), -602);
  g_gameConfig[ConfigIndex::BgmMute] = 1;
  ASSERT_EQ(OpenMovie("full.mpg", nullptr, 0), 1);
  EXPECT_FALSE(platform::MovieHasAudio(g_moviePlayer.stream));
  ReleaseMovie();
}

// A missing movie and a file that is no movie: text 15 with the path, and the script goes on in
// the next pass.
TEST_F(MoviePlayer, MoviesThatCannotPlayShowTheirPath) {
  FILE* f = std::fopen("junk.mpg", "wb");
  std::fputs("this is not a movie", f);
  std::fclose(f);
  for (const char* name : {"missing.mpg", "junk.mpg"}) {
    boxes_.clear();
    Start(std::string("movie 0, \"") + name + "\"\nvar 1, 100, 0, 1\ntimer 100\nwaittimer 0");
    g_scriptVariables[100] = 0;
    Pass();
    ASSERT_EQ(boxes_.size(), 1u) << name;
    EXPECT_NE(Boxes()[0].find(std::string("/") + name + "]がオープンできません"), std::string::npos)
        << Boxes()[0];
    EXPECT_EQ(g_movieMode, 0);
    EXPECT_EQ(g_moviePlayer.stream, nullptr);
    EXPECT_EQ(g_scriptVariables[100], 0);
    Pass();
    EXPECT_EQ(g_scriptVariables[100], 1);
    ShutdownGame();
  }
}

// A background or inset movie whose name does not fit its save field plays (an inset one with its
// mask) and says so; the earlier movie's name is not kept for it.
TEST_F(MoviePlayer, LongNamedSceneMoviesPlayButAreNotSaved) {
  fs::copy_file("full.mpg", "averylongname.mpg");
  fs::copy_file("ins.mpg", "averylongins.mpg");
  ASSERT_TRUE(WriteOpenInsetMask("averylongins.msk"));
  struct Case {
    int mode;
    const char* name;
    PlaneId plane;
    bool masked;
  } cases[] = {{2, "averylongname.mpg", kBackgroundPlane, false},
               {3, "averylongname.mpg", kInsetFramePlane, false},
               {3, "averylongins.mpg", kInsetFramePlane, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    Start("movie 2, \"full.mpg\"\nmovie " + std::to_string(c.mode) + ", \"" + c.name +
          "\"\nvar 1, 100, 0, 1\ntimer 100\nwaittimer 0\nvar 1, 101, 0, 1");
    testing::internal::CaptureStderr();
    Pass();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, std::string("morowa: movie ") + c.name +
                        ": the name is longer than 12 bytes; a saved game will not bring it back\n");
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(g_scriptVariables[100], 1);
    ASSERT_EQ(g_movieMode, c.mode + 1);
    ASSERT_NE(g_moviePlayer.stream, nullptr);
    EXPECT_EQ(g_insetFrame.mask != nullptr, c.masked);
    const double scale = c.plane == kBackgroundPlane ? 3.2 : 1;
    const int first = Shown(c.plane, 0, 0, scale);
    for (int i = 0; i < 3; ++i) Pass();
    EXPECT_EQ(Shown(c.plane, 0, 0, scale), first + 3);

    // Saved with its mode and no name: a load knows a movie stood there.
    uint8_t block[kMovieStateFileSize];
    SaveMovieState(block);
    EXPECT_EQ(block[0], c.mode + 1);
    EXPECT_EQ(std::vector<uint8_t>(block + 12, block + sizeof block), std::vector<uint8_t>(13, 0));
    EXPECT_EQ(CheckMovieState(block, sizeof block), 1);
    ShutdownGame();
  }
}

// A save made while a background or inset movie plays, loaded when that movie cannot be opened
// again (its file is gone, or its name was too long to be saved): the scene is as the stop leaves
// it, not a background or a frame waiting for the movie, and the load says which movie it lost.
TEST_F(MoviePlayer, ASceneMovieThatCannotBeReopenedIsLoadedStopped) {
  ASSERT_TRUE(WriteArchive(
      "CHIP+.ARC",
      {{"averylongins.msk", ZokBytes(8, {MaskPicture(160, 120, [](int, int) { return uint8_t(255); })})},
       {"gone.msk", ZokBytes(8, {MaskPicture(160, 120, [](int, int) { return uint8_t(255); })})}}));
  struct Case {
    int mode;
    const char* from;
    const char* name;
    bool removed;
    const char* said;
  } cases[] = {
      {2, "full.mpg", "gone.mpg", true, "background movie "},
      {3, "ins.mpg", "gone.mpg", true, "inset movie "},
      {2, "full.mpg", "averylongname.mpg", false,
       "background movie cannot be reopened: its name was too long"},
      {3, "ins.mpg", "averylongins.mpg", false, "inset movie cannot be reopened: its name was too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.name);
    fs::copy_file(c.from, c.name, fs::copy_options::overwrite_existing);
    testing::internal::CaptureStderr();
    Start("var 1, 970, 0, 100\nvar 1, 971, 0, 50\nmovie " + std::to_string(c.mode) + ", \"" + c.name +
          "\"\ntimer 100\nwaittimer 0\nvar 1, 101, 0, 1");
    for (int i = 0; i < 4; ++i) Pass();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_movieMode, c.mode + 1);
    ASSERT_EQ(SaveGame(1, 0), 1);
    if (c.removed) fs::remove(c.name);
    testing::internal::CaptureStderr();
    const int loaded = LoadGame(1, 0);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 1) << DescribeLoadGameFailure();
    EXPECT_EQ(said.rfind(std::string("morowa: the saved ") + c.said, 0), 0u) << said;
    if (c.removed) {
      EXPECT_NE(said.find(std::string("/") + c.name + " cannot be reopened"), std::string::npos) << said;
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    ExpectSceneMovieStopped(c.mode);
    if (c.mode != 2) {
      // The movie's last frame, still in the frame's plane, is not drawn where the frame stood.
      ComposeScene(0);
      EXPECT_EQ(Shown(g_transition.pageComposing, 100, 50, 1), 0);
    }
    EXPECT_TRUE(boxes_.empty());
    ShutdownGame();
  }
}

// An inset movie with a mask of its name, saved and loaded while it plays: the load brings the
// mask back with the movie, and the frame keeps its shape rather than showing the whole picture.
TEST_F(MoviePlayer, InsetMovieKeepsItsMaskThroughALoad) {
  // Only the left half of the frame shows.
  ASSERT_TRUE(WriteArchive("CHIP+.ARC", {{"ins.msk", ZokBytes(8, {MaskPicture(160, 120, [](int x, int) {
                                                                return uint8_t(x < 80 ? 255 : 0);
                                                              })})}}));
  Start(
      "var 1, 970, 0, 100\nvar 1, 971, 0, 50\nmovie 3, \"ins.mpg\"\ntimer 100\nwaittimer 0\nvar 1, 101, 0, "
      "1");
  auto expectMaskedShape = [&] {
    ASSERT_EQ(g_movieMode, 4);
    EXPECT_NE(g_insetFrame.mask, nullptr);
    ComposeScene(0);
    const PlaneId page = g_transition.pageComposing;
    EXPECT_TRUE(Near(Pixel(page, 100 + 40, 50 + 60), Pixel(kInsetFramePlane, 40, 60)));
    EXPECT_FALSE(Near(Pixel(page, 100 + 120, 50 + 60), Pixel(kInsetFramePlane, 120, 60)));
  };
  for (int i = 0; i < 4; ++i) Pass();
  {
    SCOPED_TRACE("played");
    expectMaskedShape();
  }
  ASSERT_EQ(SaveGame(1, 0), 1);
  ASSERT_EQ(LoadGame(1, 0), 1) << DescribeLoadGameFailure();
  for (int i = 0; i < 2; ++i) Pass();
  {
    SCOPED_TRACE("loaded");
    expectMaskedShape();
  }
}

// A background or inset movie whose stream is gone (its reopen after a screen-mode change failed,
// or the stream went another way) is stopped as the stop instruction stops it, with a line that
// names it, rather than leaving the background or the frame waiting for frames that never come.
TEST_F(MoviePlayer, ASceneMovieThatLosesItsStreamIsStopped) {
  ASSERT_TRUE(WriteOpenInsetMask("lost.msk"));
  struct Case {
    int mode;
    const char* from;
    bool toggle;  // the screen-mode toggle with the file gone; else the stream is let go under it
    const char* said;
  } cases[] = {{2, "full.mpg", false, "background movie "},
               {3, "ins.mpg", false, "inset movie "},
               {2, "full.mpg", true, "background movie "},
               {3, "ins.mpg", true, "inset movie "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.toggle ? " toggle" : " released"));
    fs::copy_file(c.from, "lost.mpg", fs::copy_options::overwrite_existing);
    Start("movie " + std::to_string(c.mode) + ", \"lost.mpg\"\ntimer 100\nwaittimer 0\nvar 1, 101, 0, 1");
    for (int i = 0; i < 3; ++i) Pass();
    ASSERT_EQ(g_movieMode, c.mode + 1);
    EXPECT_EQ(g_insetFrame.mask != nullptr, c.mode == 3);
    testing::internal::CaptureStderr();
    if (c.toggle) {
      fs::remove("lost.mpg");
      ToggleScreenMode(g_mainWindow);
    } else {
      ReleaseMovie();
    }
    for (int i = 0; i < 2; ++i) Pass();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind(std::string("morowa: the ") + c.said, 0), 0u) << said;
    EXPECT_NE(said.find("/lost.mpg"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    ExpectSceneMovieStopped(c.mode);
    EXPECT_TRUE(boxes_.empty());
    ShutdownGame();
  }
}

}  // namespace
