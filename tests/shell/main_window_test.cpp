#include "shell/main_window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/scaler.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sdl_access.h"
#include "platform/window.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "shell/startup_config.h"
#include "text/message.h"

namespace {

namespace fs = std::filesystem;

// A main window made as the start-up makes it, in a game folder of its own.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("morowa_window_" + std::to_string(getpid()));
    fs::create_directories(folder_);
    previous_ = fs::current_path();
    fs::current_path(folder_);
    ASSERT_TRUE(platform::InitPlatform());
    std::memset(&g_gameConfig, 0, sizeof g_gameConfig);
    g_closeRequested = g_closeConfirmed = g_quitting = 0;
    g_appActive = 1;
    g_runInBackground = 0;
    ASSERT_EQ(CreateMainWindow(), 1);
    g_textEntry = InitTextEntry(new TextEntry);
    platform::SetAccelerators(g_mainWindow, accelerators_, 2);
    int code;
    platform::PumpEvents(&code);
  }
  void TearDown() override {
    if (g_mainWindow != nullptr) {
      g_closeConfirmed = 1;
      platform::SendWindowMessage(g_mainWindow, platform::WindowMessage::Close);
    }
    int code;
    while (platform::PumpEvents(&code)) {
      if (platform::FindWindow(kWindowClassName, kWindowTitle) == nullptr) break;
    }
    g_closeConfirmed = g_quitting = 0;
    // The game releases the display with its devices; a mode switch here made one for the window.
    ReleaseDisplayDevice();
    platform::ShutdownPlatform();
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  bool WindowExists() { return platform::FindWindow(kWindowClassName, kWindowTitle) != nullptr; }

  fs::path folder_, previous_;
  platform::Accelerator accelerators_[2] = {{platform::kVirtualKeyF5, kCommandToggleScreenMode},
                                            {platform::kVirtualKeyC, kCommandCopyMessage}};
};

TEST_F(MainWindow, OpensFramedAtTheStartupSizeWithTheCaption) {
  EXPECT_EQ(SDL_GetWindowTitle(platform::GetSdlWindow(g_mainWindow)), std::string("モロワ―体験版"));
  EXPECT_EQ(g_fullscreen, 0);
  EXPECT_EQ(g_clientSize.width, 1024);  // no "config2.dat": size step 7
  EXPECT_EQ(g_clientSize.height, 768);
}

TEST_F(MainWindow, CloseOnlyAsksUnlessMinimisedOrConfirmed) {
  // From the window manager (SDL's close event) and from a signal (SDL_QUIT): only a request.
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(platform::GetSdlWindow(g_mainWindow));
  SDL_PushEvent(&e);
  int code = -1;
  EXPECT_TRUE(platform::PumpEvents(&code));
  EXPECT_EQ(g_closeRequested, 1);
  EXPECT_TRUE(WindowExists());
  g_closeRequested = 0;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_TRUE(platform::PumpEvents(&code));
  EXPECT_EQ(g_closeRequested, 1);
  EXPECT_EQ(g_quitting, 0);
  EXPECT_FALSE(fs::exists("config.dat"));

  // Minimised: closes at once, writes the settings and ends the loop.
  platform::MinimiseWindow(g_mainWindow);
  platform::SendWindowMessage(g_mainWindow, platform::WindowMessage::Close);
  EXPECT_EQ(g_closeConfirmed, 1);
  EXPECT_EQ(g_quitting, 1);
  EXPECT_FALSE(WindowExists());
  EXPECT_EQ(g_mainWindow, nullptr);
  EXPECT_EQ(fs::file_size("config.dat"), static_cast<uintmax_t>(kConfigFileSize));
  EXPECT_FALSE(platform::PumpEvents(&code));  // the quit message
  EXPECT_EQ(code, 0);
}

TEST_F(MainWindow, ConfirmedCloseClosesAtOnce) {
  g_closeConfirmed = 1;
  platform::PostWindowMessage(g_mainWindow, platform::WindowMessage::Close);
  int code = -1;
  EXPECT_FALSE(platform::PumpEvents(&code));
  EXPECT_FALSE(WindowExists());
  EXPECT_EQ(g_quitting, 1);
}

TEST_F(MainWindow, F5TogglesTheModeAndCCopiesTheMessage) {
  auto press = [](SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(platform::GetSdlWindow(g_mainWindow));
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
    int code;
    platform::PumpEvents(&code);
  };
  press(SDLK_F5);
  EXPECT_EQ(g_fullscreen, 1);
  EXPECT_EQ(g_gameConfig[ConfigIndex::FullScreen], 1);
  StartupConfig config;
  ReadStartupConfig(&config);
  EXPECT_EQ(g_clientSize.width, static_cast<int>(config.fullscreenWidth));
  EXPECT_EQ(g_cursorClientPos.x, static_cast<int>(config.fullscreenWidth) / 2);
  press(SDLK_F5);
  EXPECT_EQ(g_fullscreen, 0);
  EXPECT_EQ(g_clientSize.width, 1024);
  EXPECT_EQ(g_cursorClientPos.x, 512);
  EXPECT_EQ(g_cursorClientPos.y, 384);

  std::strcpy(g_messageText, "\x82\xA0\x82\xA2");  // "あい"
  press(SDLK_c);
  std::string clip = platform::GetClipboardText();
  EXPECT_EQ(clip.substr(clip.size() - 6), "\t\x82\xA0\x82\xA2\n");
  std::memset(g_messageText, 0, sizeof g_messageText);
}

TEST_F(MainWindow, DeactivationStartsThePauseEvenWhenMinimised) {
  platform::UseTestClock(true, 1000);
  g_gameConfig[ConfigIndex::PlayInBackground] = 0;
  g_messageState.skipMode = 1;
  platform::SendWindowMessage(g_mainWindow, platform::WindowMessage::Activate,
                              platform::kActivateInactive | (1u << 16));
  EXPECT_EQ(g_appActive, 0);
  EXPECT_TRUE(platform::IsScreenSaverAllowed());  // only the game in front holds it off
  EXPECT_EQ(g_inactiveSince, 1000u);
  EXPECT_EQ(g_messageState.skipMode, 0u);
  platform::AdvanceTestClock(500);
  platform::SendWindowMessage(g_mainWindow, platform::WindowMessage::Activate, platform::kActivateActive);
  EXPECT_EQ(g_appActive, 1);
  EXPECT_FALSE(platform::IsScreenSaverAllowed());
  platform::SendWindowMessage(g_mainWindow, platform::WindowMessage::Activate, platform::kActivateInactive);
  EXPECT_EQ(g_inactiveSince, 1500u);
  EXPECT_EQ(g_runInBackground, 0);
  platform::UseTestClock(false);
}

// A sound made without global focus falls silent (and plays on) while the window is minimised or
// another window has the focus; one with global focus is heard throughout.
TEST_F(MainWindow, LosingTheFocusMutesSoundsWithoutGlobalFocus) {
  platform::UseTestClock(true, 1000);
  platform::UseCapturedAudio(true);
  platform::AudioDevice* device = platform::OpenAudioDevice();
  ASSERT_NE(device, nullptr);
  auto constant = [&](int16_t level, bool globalFocus) {
    std::vector<int16_t> data(44100, level);
    platform::AudioBuffer* b = platform::CreateAudioBuffer(device, 1, 44100, 88200, globalFocus);
    EXPECT_TRUE(platform::WriteAudioBuffer(b, 0, data.data(), 88200));
    EXPECT_TRUE(platform::PlayAudioBuffer(b, true));
    return b;
  };
  platform::AudioBuffer* local = constant(1000, false);
  platform::AudioBuffer* global = constant(100, true);
  const Uint32 id = SDL_GetWindowID(platform::GetSdlWindow(g_mainWindow));
  auto event = [&](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = what;
    SDL_PushEvent(&e);
    int code;
    platform::PumpEvents(&code);
  };
  auto heard = [] {
    std::vector<int16_t> out;
    EXPECT_TRUE(platform::StepCapturedAudio(10, &out));
    return out.empty() ? -1 : out[20];
  };
  event(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(heard(), 1100);
  for (Uint8 away : {Uint8(SDL_WINDOWEVENT_MINIMIZED), Uint8(SDL_WINDOWEVENT_FOCUS_LOST)}) {
    event(away);
    EXPECT_EQ(heard(), 100) << int(away);
    event(SDL_WINDOWEVENT_RESTORED);
    event(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(heard(), 1100) << int(away);
  }
  platform::ReleaseAudioBuffer(local);
  platform::ReleaseAudioBuffer(global);
  platform::CloseAudioDevice(device);
  platform::SetAudioFocus(true);
  platform::UseCapturedAudio(false);
  platform::UseTestClock(false);
}

// A 15-bit (X1R5G5B5) desktop is a 16-bit display: counted as below 16, a display change would ask
// the player to quit.
TEST(DisplayDepth, CountsThePixelWidthOfTheSixteenAndThirtyTwoBitForms) {
  const struct {
    uint32_t format;
    int bits;
  } cases[] = {{SDL_PIXELFORMAT_RGB555, 16},   {SDL_PIXELFORMAT_RGB565, 16}, {SDL_PIXELFORMAT_XRGB8888, 32},
               {SDL_PIXELFORMAT_ARGB8888, 32}, {SDL_PIXELFORMAT_RGB24, 24},  {SDL_PIXELFORMAT_UNKNOWN, 32}};
  for (const auto& c : cases) EXPECT_EQ(platform::BitsPerPixelOfFormat(c.format), c.bits) << c.format;
}

TEST_F(MainWindow, MovesAreKeptForTheNextStartExceptInFullScreen) {
  SDL_SetWindowPosition(platform::GetSdlWindow(g_mainWindow), 40, 30);
  g_gameConfig[ConfigIndex::WindowX] = 1;
  g_gameConfig[ConfigIndex::WindowY] = 2;
  platform::SendWindowMessage(g_mainWindow, platform::WindowMessage::Move);
  EXPECT_EQ(g_gameConfig[ConfigIndex::WindowX], 40);
  EXPECT_EQ(g_gameConfig[ConfigIndex::WindowY], 30);
  EXPECT_EQ(g_previousWindowPos.x, 1);
  g_modeSwitching = 1;
  SDL_SetWindowPosition(platform::GetSdlWindow(g_mainWindow), 70, 80);
  platform::SendWindowMessage(g_mainWindow, platform::WindowMessage::Move);
  EXPECT_EQ(g_gameConfig[ConfigIndex::WindowX], 40);
  g_modeSwitching = 0;
}

// A position that lies on no monitor places the framed window centred on the chosen one.
TEST_F(MainWindow, SavedPositionOffEveryMonitorIsCentred) {
  platform::Rect display;
  ASSERT_TRUE(platform::GetDisplayRect(0, &display));
  g_gameConfig[ConfigIndex::WindowX] = -50000;
  g_gameConfig[ConfigIndex::WindowY] = -50000;
  g_gameConfig[ConfigIndex::FullScreen] = 0;
  platform::Window* old = g_mainWindow;
  ASSERT_EQ(CreateMainWindow(), 1);
  int x, y;
  platform::GetWindowPosition(g_mainWindow, &x, &y);
  EXPECT_EQ(x, display.left + display.Width() / 2 - 512);
  EXPECT_EQ(y, display.top + display.Height() / 2 - 384);
  platform::Window* second = g_mainWindow;
  g_mainWindow = old;
  g_closeConfirmed = 1;
  platform::SendWindowMessage(second, platform::WindowMessage::Close);
  g_closeConfirmed = 0;
  g_quitting = 0;
}

// Back to the framed window: the cursor's game point is the new client centre mapped through the
// new output, not through the full-screen one it leaves.
TEST_F(MainWindow, ToggleMapsTheCentreThroughTheNewOutput) {
  ASSERT_NE(CreateDisplayScaler(int(StretchMode::Full), 1024, 768), nullptr);
  ToggleScreenMode(g_mainWindow);
  ASSERT_EQ(g_fullscreen, 1);
  StartupConfig config;
  ReadStartupConfig(&config);
  config.windowWidth = 800;
  config.windowHeight = 600;
  WriteStartupConfig(&config);
  ToggleScreenMode(g_mainWindow);
  ASSERT_EQ(g_fullscreen, 0);
  EXPECT_EQ(g_clientSize.width, 800);
  EXPECT_EQ(g_displayScaler->outputWidth, 800);
  EXPECT_EQ(g_cursorClientPos.x, 400);
  EXPECT_EQ(g_cursorGamePos.x, 512);
  EXPECT_EQ(g_cursorGamePos.y, 384);
  DestroyDisplayScaler();
}

// The output (client size, scaler and back buffer) follows the window itself: after a display
// change in full screen, and when the window takes a size a mode switch already announced.
TEST_F(MainWindow, OutputFollowsTheWindowAfterDisplayAndSizeChanges) {
  ASSERT_NE(CreateDisplayScaler(int(StretchMode::Full), 1024, 768), nullptr);
  SDL_Window* sdl = platform::GetSdlWindow(g_mainWindow);
  auto expectOutput = [](int w, int h) {
    EXPECT_EQ(g_clientSize.width, w);
    EXPECT_EQ(g_clientSize.height, h);
    EXPECT_EQ(g_displayScaler->outputWidth, w);
    EXPECT_EQ(g_displayScaler->outputHeight, h);
    EXPECT_EQ(g_displayDevice.backBufferWidth, w);
    EXPECT_EQ(g_displayDevice.backBufferHeight, h);
  };
  {
    SCOPED_TRACE("display change");
    // A full-screen window that does not cover the monitor the settings name (renumbered monitors).
    SDL_SetWindowSize(sdl, 800, 600);
    g_fullscreen = 1;
    platform::SendWindowMessage(g_mainWindow, platform::WindowMessage::DisplayChange, 32);
    g_fullscreen = 0;
    expectOutput(800, 600);
  }
  {
    SCOPED_TRACE("announced size");
    // The device was made while the window still had 800x600; the size announced was 640x480.
    g_clientSize = ClientSize{640, 480};
    SDL_SetWindowSize(sdl, 640, 480);
    platform::SendWindowMessage(g_mainWindow, platform::WindowMessage::Size, 0, 640 | (480 << 16));
    expectOutput(640, 480);
  }
  int code;
  platform::PumpEvents(&code);
  DestroyDisplayScaler();
}

}  // namespace
