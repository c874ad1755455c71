/*
 * Checks how the start-up settings are read from "config2.dat" and written back. The fixture makes
 * a folder of its own the current directory, because the file is opened by its bare name. Each
 * test then plants raw bytes, a written StartupConfig or no file, and looks at what
 * ReadStartupConfig fills in. It returns 0 without a file and 1 even for a short one.
 */
#include "shell/startup_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class StartupConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("morowa_config2_" + std::to_string(getpid()));
    fs::create_directories(folder_);
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    // Leave the folder before deleting it, or the process would be left with a current directory
    // that no longer exists.
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  void WriteBytes(const uint8_t* data, size_t size) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next read.
    std::ofstream("config2.dat", std::ios::binary).write(reinterpret_cast<const char*>(data), size);
  }
  fs::path folder_, previous_;
};

TEST_F(StartupConfigFile, MissingFileGivesTheDefaults) {
  StartupConfig c;
  EXPECT_EQ(ReadStartupConfig(&c), 0);
  EXPECT_EQ(c.monitorIndex, 0u);
  EXPECT_EQ(c.windowSizeStep, 7u);
  EXPECT_EQ(c.stretchMode, static_cast<uint32_t>(StretchMode::Pillarbox));
  EXPECT_EQ(c.fullscreen, 0u);
  EXPECT_EQ(c.skipStartupDialog, 0u);
  // Sizes nobody has chosen yet come from the size step, the monitor and the texture rule.
  EXPECT_EQ(c.windowWidth, 1024u);
  EXPECT_EQ(c.windowHeight, 768u);
  EXPECT_GT(c.fullscreenWidth, 0u);
  EXPECT_EQ(c.textureWidth, 1024u);
  EXPECT_EQ(c.textureHeight, 1024u);
}

TEST_F(StartupConfigFile, FileOrderPutsThePadLayoutLastAndRoundTrips) {
  uint8_t bytes[kStartupConfigFileSize];
  // Field i holds i + 1, or 640 + i for fields 2 to 8, so a misplaced field shows: windowWidth is
  // field 4 and must read 644. Stretch mode and pad layout get values in range, as others would
  // come back as defaults.
  for (int i = 0; i < 15; i++) {
    uint32_t v = static_cast<uint32_t>(i) + 1;
    if (i == 9) v = 2;   // stretch mode Zoom
    if (i == 14) v = 3;  // pad layout, last in the file
    if (i >= 2 && i <= 8) v = 640 + i;
    std::memcpy(bytes + 4 * i, &v, 4);
  }
  WriteBytes(bytes, sizeof bytes);
  StartupConfig c;
  ASSERT_EQ(ReadStartupConfig(&c), 1);
  EXPECT_EQ(c.monitorIndex, 1u);
  EXPECT_EQ(c.windowSizeStep, 2u);
  EXPECT_EQ(c.windowWidth, 644u);
  EXPECT_EQ(c.stretchMode, 2u);
  EXPECT_EQ(c.vsyncWait, 11u);
  EXPECT_EQ(c.reservedFlag, 12u);
  EXPECT_EQ(c.skipStartupDialog, 13u);
  EXPECT_EQ(c.softwareStretch, 14u);
  EXPECT_EQ(c.padLayout, 3u);
  WriteStartupConfig(&c);
  EXPECT_EQ(fs::file_size("config2.dat"), 60u);
  uint8_t back[kStartupConfigFileSize];
  std::ifstream("config2.dat", std::ios::binary).read(reinterpret_cast<char*>(back), sizeof back);
  EXPECT_EQ(std::memcmp(back, bytes, sizeof bytes), 0);
}

TEST_F(StartupConfigFile, ShortOrOutOfRangeFileKeepsDefaults) {
  // Only the monitor index and the size step: everything after them stays at its default.
  uint8_t bytes[10] = {0, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF};
  WriteBytes(bytes, sizeof bytes);
  StartupConfig c;
  ASSERT_EQ(ReadStartupConfig(&c), 1);
  EXPECT_EQ(c.windowSizeStep, 3u);
  // Step 3 gives 800 + 32 x 3 = 896 by 600 + 24 x 3 = 672.
  EXPECT_EQ(c.windowWidth, 896u);
  EXPECT_EQ(c.windowHeight, 672u);
  EXPECT_EQ(c.stretchMode, 1u);
  EXPECT_EQ(c.padLayout, 0u);
  StartupConfig bad{};
  bad.stretchMode = 9;
  bad.padLayout = 4;
  // A width out of range drops the stored size, and step 0 then gives 800 x 600.
  bad.windowWidth = 0xFFFFFFFFu;
  bad.windowHeight = 600;
  bad.windowSizeStep = 0;
  WriteStartupConfig(&bad);
  ASSERT_EQ(ReadStartupConfig(&c), 1);
  EXPECT_EQ(c.stretchMode, 1u);
  EXPECT_EQ(c.padLayout, 0u);
  EXPECT_EQ(c.windowWidth, 800u);
  EXPECT_EQ(c.windowHeight, 600u);
}

}  // namespace
