// Game start and shut-down in a copy of the demo game folder, the start save names, and the game
// clock that shifts running timers across a pause.
#include "shell/game.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/glyph.h"
#include "display/planes.h"
#include "display/scaler.h"
#include "display/transition.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "resources/resource_errors.h"
#include "saves/saves.h"
#include "scene/scene.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/save_load_screen.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/timers.h"
#include "shell/config.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "shell/startup_config.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/startup_settings.h"
#include "text/message.h"

namespace {

namespace fs = std::filesystem;

TEST(StartSaveName, TitleNamesTheSlot) {
  struct Case {
    const char* name;
    int ok, slot, kind;
  } cases[] = {
      {"asave3.dat", 1, 3, 1},
      {"save102", 1, 102, 0},
      {"Save7", 1, 7, 0},
      {"C:\\games\\SAVE012.x.y", 1, 12, 0},
      {"/home/p/asave1", 1, 1, 1},
      {"mysave1", 0, 0, 0},
      {"save", 0, 0, 0},
      {"save.dat", 0, 0, 0},
      // "―" is 81 5C: its trail byte is no folder separator, so the title is "―save4".
      {"\x81\x5C"
       "save4",
       0, 0, 0},
      {"\x81\x5C\\save4", 1, 4, 0},
  };
  for (const Case& c : cases) {
    int slot = 0, kind = -1;
    EXPECT_EQ(ParseStartSaveName(c.name, &slot, &kind), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(slot, c.slot) << c.name;
      EXPECT_EQ(kind, c.kind) << c.name;
    }
  }
}

class GameClock : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseTestClock(true, 100000);
    g_gameClockPaused = 0;
    g_scriptTimer = ScriptTimer{};
    g_layerMoveClock = g_layerZoomClock = LayerClock{};
    g_transition = TransitionState{};
    g_autoMode = AutoMode{};
  }
  void TearDown() override { platform::UseTestClock(false); }
};

// A 5 s wait with 2 s left, paused for 10 s, still has 2 s left; a second pause moves nothing.
TEST_F(GameClock, PauseKeepsTheTimeLeft) {
  g_scriptTimer = ScriptTimer{1, 1, 0, 97000, 102000};
  PauseGameClock();
  platform::AdvanceTestClock(4000);
  PauseGameClock();
  EXPECT_EQ(g_gameClockPauseStart, 100000u);
  platform::AdvanceTestClock(6000);
  ResumeGameClock(0);
  EXPECT_EQ(g_gameClockPaused, 0);
  EXPECT_EQ(g_scriptTimer.endMs - platform::NowMs(), 2000u);
  ResumeGameClock(0);  // not paused: nothing
  EXPECT_EQ(g_scriptTimer.endMs - platform::NowMs(), 2000u);
}

// The window's inactive pause overlapping a modal screen's pause: the time the game stood still is
// shifted once, whichever of the two ends first. A 20 s wait runs 3 s, then stands still 9 s.
TEST_F(GameClock, AnInactivePauseDuringAModalPauseIsNotCountedTwice) {
  enum Event { Pause, Resume, Inactive, Active };
  struct Case {
    const char* name;
    Event events[4];
  } cases[] = {
      {"inactive inside the modal pause", {Pause, Inactive, Active, Resume}},
      {"modal pause ends while inactive", {Pause, Inactive, Resume, Active}},
      {"modal pause inside the inactive pause", {Inactive, Pause, Resume, Active}},
      {"inactive, then a modal pause", {Inactive, Pause, Active, Resume}},
  };
  for (const Case& c : cases) {
    platform::UseTestClock(true, 100000);
    g_gameClockPaused = 0;
    g_scriptTimer = ScriptTimer{1, 1, 0, 100000, 120000};
    uint32_t inactiveSince = 0;
    for (Event e : c.events) {
      platform::AdvanceTestClock(3000);
      if (e == Pause) PauseGameClock();
      if (e == Resume) ResumeGameClock(0);
      if (e == Inactive) inactiveSince = platform::NowMs();
      if (e == Active) ShiftRunningTimers(platform::NowMs() - inactiveSince, 0);  // as the window does
    }
    EXPECT_EQ(g_scriptTimer.endMs - platform::NowMs(), 17000u) << c.name;
  }
  // Without a modal pause the inactive one shifts by its whole length, the last pause long over.
  g_scriptTimer = ScriptTimer{1, 1, 0, platform::NowMs() - 3000, platform::NowMs() + 2000};
  platform::AdvanceTestClock(5000);
  ShiftRunningTimers(5000, 0);
  EXPECT_EQ(g_scriptTimer.endMs - platform::NowMs(), 2000u);
}

// Only timers that run are moved on.
TEST_F(GameClock, ShiftMovesRunningTimersOnly) {
  g_scriptTimer = ScriptTimer{0, 1, 1, 0, 500};  // expired
  g_layerMoveClock.active = 1;
  g_layerMoveClock.startMs = 1000;
  g_layerZoomClock.startMs = 1000;  // not started
  g_transition.active = 1;
  g_transition.startMs = 2000;
  g_autoMode = AutoMode{1, 0, 10, 3000};  // on, but not waiting
  ShiftRunningTimers(250, 50);
  EXPECT_EQ(g_scriptTimer.endMs, 500u);
  EXPECT_EQ(g_layerMoveClock.startMs, 1300u);
  EXPECT_EQ(g_layerZoomClock.startMs, 1000u);
  EXPECT_EQ(g_transition.startMs, 2300u);
  EXPECT_EQ(g_autoMode.waitStartMs, 3000u);
}

// The user's data folder is kept as CP932: one whose name does not come back from CP932 as it was
// ("〜" U+301C, "—", "−" turn into other characters) gives no save folder there, and makes none.
TEST(SaveFolder, AUserFolderCp932CannotNameGivesNone) {
  const fs::path root = fs::temp_directory_path() / ("morowa_savefolder_" + std::to_string(getpid()));
  fs::remove_all(root);
  const struct {
    const char* name;
    bool found;
  } cases[] = {
      {"d\u301c", false}, {"d\u2014", false}, {"d\u2212", false}, {"d\uff5e", true}, {"plain", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = root / c.name;
    const ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", data.string());
    const std::string folder = FindUserSaveFolder();
    EXPECT_EQ(!folder.empty(), c.found);
    EXPECT_EQ(fs::exists(data / "Vantorel"), c.found);
    if (c.found) {
      EXPECT_EQ(platform::Cp932ToUtf8(folder), (data / "Vantorel" / "モロワ―体験版").string());
    }
  }
  fs::remove_all(root);
}

// The program's start-up around InitGame: a window and the display device in a game folder.
class GameStart : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("morowa_game_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy(fs::path(MOROWA_BINARY_DIR) / "demo" / "game", folder_ / "game", fs::copy_options::recursive);
    previous_ = fs::current_path();
    fs::current_path(folder_ / "game");
    dataHome_.emplace("XDG_DATA_HOME", (folder_ / "data").string());
    ASSERT_TRUE(platform::InitPlatform());
    LoadGameConfig();
    ASSERT_EQ(CreateMainWindow(), 1);
    ASSERT_EQ(InitWindowedDevice(g_mainWindow, 0), 1);
  }
  void TearDown() override {
    ReleaseDisplayDevice();
    platform::DestroyWindow(g_mainWindow);
    g_mainWindow = nullptr;
    platform::ShutdownPlatform();
    fs::current_path(previous_);
    dataHome_.reset();
    fs::remove_all(folder_);
  }
  void Kit(const std::string& args) {
    ASSERT_EQ(std::system((std::string(MOROWA_KIT) + " " + args).c_str()), 0) << args;
  }
  fs::path folder_, previous_;
  std::optional<ScopedEnvironmentVariable> dataHome_;
};

TEST_F(GameStart, StartsTheDemoAndShutsDown) {
  ASSERT_EQ(InitGame(g_mainWindow, "START", 0), 1);
  // Every picture decoded ahead is one the start then loads (decoded ahead or, when the helpers
  // had not reached it, by the load itself): a name the loads no longer ask for shows here.
  const StartDecodeAheadUse ahead = LastStartDecodeAheadUse();
  EXPECT_GT(ahead.named, 40);
  EXPECT_EQ(ahead.asked, ahead.named);
  EXPECT_STREQ(g_scriptVm.name, "START");
  EXPECT_EQ(g_messageState.backdropDirty, 1u);
  EXPECT_EQ(g_messageState.fontPercent, 100);
  EXPECT_EQ(g_transition.pageShown, 9);
  EXPECT_EQ(g_transition.pageComposing, 10);
  EXPECT_EQ(g_layers[3].scaleX, 1.0);
  struct Plane {
    PlaneId plane;
    int width, height;
  } planes[] = {{0, 1024, 1024},   {1, 1024, 768},  {4, 1024, 190},    {2035, 172, 172}, {2033, 532, 338},
                {2015, 1024, 768}, {2046, 224, 30}, {2002, 1024, 768}, {822, 228, 400},  {1024, 1024, 190}};
  for (const Plane& p : planes) {
    int w = 0, h = 0;
    EXPECT_TRUE(GetPlaneSize(p.plane, &w, &h)) << p.plane;
    EXPECT_EQ(w, p.width) << p.plane;
    EXPECT_EQ(h, p.height) << p.plane;
  }
  // Drawn only by some screens, weather and effects: checked, and made on first use.
  for (PlaneId p : {1980, 1997, 2002, 2014, 2029, 2045}) EXPECT_TRUE(IsPlaneDeferred(p)) << p;
  EXPECT_FALSE(IsPlaneDeferred(2046));  // the click-wait icon: on every page
  EXPECT_EQ(g_gameStartPictures.systemMenuFrameCount, 19);
  EXPECT_NE(g_gameStartPictures.weatherWork[2].data, nullptr);
  EXPECT_NE(g_transitionMask, nullptr);
  EXPECT_NE(g_glyphCache, nullptr);
  EXPECT_NE(g_displayScaler, nullptr);
  EXPECT_NE(g_mixer, nullptr);
  // The save folder: the user's data folder, then "Vantorel" and the title.
  EXPECT_EQ(platform::Cp932ToUtf8(g_saveFolder), (folder_ / "data" / "Vantorel" / "モロワ―体験版").string());
  EXPECT_TRUE(fs::is_directory(folder_ / "data" / "Vantorel" / "モロワ―体験版"));
  EXPECT_EQ(platform::Cp932ToUtf8(g_saveExtension), "モロワ―体験版Save-Vantorel");

  g_displayScaler->mode = 2;
  ShutdownGame();
  EXPECT_EQ(g_scriptVm.body, nullptr);
  EXPECT_EQ(g_glyphCache, nullptr);
  EXPECT_EQ(g_displayScaler, nullptr);
  EXPECT_EQ(g_mixer, nullptr);
  EXPECT_EQ(g_transitionMask, nullptr);
  StartupConfig written;
  EXPECT_EQ(ReadStartupConfig(&written), 1);  // "config2.dat" keeps the stretch mode of the run
  EXPECT_EQ(written.stretchMode, 2u);
}

// A window placed smaller than its settings ask, to fit the screen, shows the whole picture: the
// scaler takes the client area the window has.
TEST_F(GameStart, AWindowPlacedSmallerThanItsSettingsShowsTheWholePicture) {
  ReleaseDisplayDevice();
  platform::DestroyWindow(g_mainWindow);
  StartupConfig config = KeptStartupSettings();
  config.windowSizeStep = 8;  // 1056 x 792, more than the 1024 x 768 screen
  config.windowWidth = 1056, config.windowHeight = 792;
  WriteStartupSettings(folder_ / "game", config);
  ASSERT_EQ(CreateMainWindow(), 1);
  ASSERT_EQ(InitWindowedDevice(g_mainWindow, 0), 1);
  ASSERT_EQ(InitGame(g_mainWindow, "START", 0), 1);
  ASSERT_LT(g_clientSize.width, 1056);
  EXPECT_EQ(g_displayScaler->outputWidth, g_clientSize.width);
  EXPECT_EQ(g_displayScaler->outputHeight, g_clientSize.height);
  ShutdownGame();
}

// The save/load screen opens first on the page of the newest save, manual or quick.
TEST_F(GameStart, TheSaveScreenStartsOnThePageOfTheNewestSave) {
  ASSERT_EQ(InitGame(g_mainWindow, "START", 0), 1);
  const std::string manual = platform::Cp932ToUtf8(SaveSlotPath(37, 0)),
                    quick = platform::Cp932ToUtf8(SaveSlotPath(101, 0));
  ShutdownGame();
  const fs::file_time_type now = fs::file_time_type::clock::now();
  struct Case {
    const char* what;
    fs::file_time_type manualTime, quickTime;
    int page;
  } cases[] = {{"the manual save newer", now, now - std::chrono::hours(1), 3},
               {"the quick save newer", now - std::chrono::hours(1), now, 10}};
  for (const Case& c : cases) {
    for (const auto& [path, time] : {std::pair{manual, c.manualTime}, std::pair{quick, c.quickTime}}) {
      std::ofstream(path) << "x";
      fs::last_write_time(path, time);
    }
    ASSERT_EQ(InitGame(g_mainWindow, "START", 0), 1);
    int page = -1, cursor = -1;
    GetSaveLoadScreenPosition(&page, &cursor);
    EXPECT_EQ(page, c.page) << c.what;
    ShutdownGame();
  }
}

// What must exist for the game to start: a missing system picture, a missing start script, a
// start file that names no slot (and, until saves exist, one that does) end it, and the failure
// names what is missing.
TEST_F(GameStart, MissingPiecesFailTheStart) {
  struct Case {
    const char* startName;
    int isSaveFile;
    std::string cause;
  } cases[] = {
      {"NOSUCH", 0, "KAB.ARC: NOSUCH.zun: not found"},
      {"mysave1.dat", 1, "start save \"mysave1.dat\": its name names no save"},
      {"save7", 1,
       "start save " + (folder_ / "data" / "Vantorel" / "モロワ―体験版").string() +
           "/save007.モロワ―体験版Save-Vantorel: no such file"},
      {"asave9", 1, "start save auto slot 9: no such slot"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InitGame(g_mainWindow, c.startName, c.isSaveFile), 0) << c.startName;
    EXPECT_EQ(DescribeGameStartFailure().rfind(c.cause, 0), 0u) << DescribeGameStartFailure();
    // The start's pictures, those decoded on helpers and the scene-replay screen's check among
    // them, all loaded: none of their reads is left to be taken for a failure of the save.
    if (c.isSaveFile) {
      EXPECT_EQ(DescribeLastResourceFailure(), "") << c.startName;
    }
    ShutdownGame();
  }

  // CHIP.ARC again without "new.zok".
  fs::path pictures = fs::path(MOROWA_BINARY_DIR) / "demo" / "game.work" / "pictures";
  std::string members;
  for (const char* name :
       {"WinBase0.zok", "WinBase0.msk", "Winip0.msk",   "SelWnd00.zok", "SelWnd00.msk", "SelWnd01.zok",
        "SelWnd01.msk", "SelWnd02.zok", "SelWnd02.msk", "clkwait.zok",  "clkwait.msk",  "snow.zok",
        "snow.msk",     "rain.zok",     "rain.msk",     "rain2.zok",    "rain3.zok",    "rain3.msk",
        "sun.zok",      "sun.msk",      "light.zok",    "sakura_l.zok", "sakura_l.msk", "sakura_m.zok",
        "sakura_m.msk", "sakura_s.zok", "sakura_s.msk", "SaveEf.msk",   "novel.zok",    "novel.msk",
        "tdfilt.zok",   "tdfilt.msk",   "new.msk",      "chatns.zok",   "chatwnd.zok",  "chatwnd.msk",
        "fog.msk",      "sysmenu.zok",  "sysmenu.msk",  "sysmnip.msk"})
    members += " " + (pictures / name).string();
  fs::remove("CHIP.ARC");
  Kit("arc pack CHIP.ARC" + members);
  EXPECT_EQ(InitGame(g_mainWindow, "START", 0), 0);
  // The pictures still decoding ahead when the start gave up are no part of its cause.
  EXPECT_EQ(DescribeGameStartFailure(), "CHIP.ARC: new.zok: not found");
  ShutdownGame();
}

}  // namespace
