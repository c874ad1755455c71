// Every test program runs headless, under a Japanese locale, and never touches the user's own save
// and settings folders (XDG_DATA_HOME names a folder that cannot be made). Set before main, so that
// it holds however the program is started.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/config.h"

namespace {
struct TestEnvironment {
  TestEnvironment() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LANG", "ja_JP.UTF-8", 1);
    unsetenv("LC_ALL");
    setenv("XDG_DATA_HOME", "/dev/null/morowa-tests", 1);
  }
} g_testEnvironment;

// The settings folder is found once, on first use: found here, under this environment (none, so the
// current folder), it is not the data folder of whichever test happened to run first.
class SettingsFolder : public testing::Environment {
  void SetUp() override { SettingsPath(""); }
};
testing::Environment* const g_settingsFolder = testing::AddGlobalTestEnvironment(new SettingsFolder);
}  // namespace
