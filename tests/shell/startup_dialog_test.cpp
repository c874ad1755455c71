// The start-up dialog's values and texts as it opens, as the player changes them and as it closes,
// and the file it writes.
#include "shell/startup_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// What the window frame adds to the client size. A step fits when 800 + 32 x step + 16 and 600 +
// 24 x step + 39 stay within the work area.
constexpr int kFrameW = 16, kFrameH = 39;

// Both sizes start at 0, 0; only monitorRect carries the monitor's place on the desktop. The work
// area is as wide as the monitor and may be less tall.
MonitorEntry Monitor(int left, int top, int w, int h, int workH, const char* name) {
  MonitorEntry e{};
  e.size = {0, 0, w, h};
  e.workSize = {0, 0, w, workH};
  e.monitorRect = {left, top, left + w, top + h};
  std::snprintf(e.deviceString, sizeof e.deviceString, "%s", name);
  return e;
}

MonitorList Monitors(std::initializer_list<MonitorEntry> entries) {
  MonitorList list{};
  for (const MonitorEntry& e : entries) list.entries[list.count++] = e;
  return list;
}

// Two monitors side by side. With the frame above the first allows step 16 (600 + 384 + 39 = 1023
// of 1040), the second step 14 (600 + 336 + 39 = 975 of 984).
const MonitorList kTwo =
    Monitors({Monitor(0, 0, 1920, 1080, 1040, "wide"), Monitor(1920, 0, 1280, 1024, 984, "square")});

// What a missing "config2.dat" gives.
StartupConfig NoFile() {
  // The sizes stay 0 here, while ReadStartupConfig would fill them in; the dialog tests don't
  // depend on them.
  StartupConfig c{};
  c.stretchMode = 1;
  c.windowSizeStep = 7;
  return c;
}

// One opening of the dialog and the state expected after it. A null size or ratio leaves that text
// unchecked.
struct OpenCase {
  const char* what;
  MonitorList monitors;
  StartupConfig stored;
  int monitor, step, trackMax, stretchItem, padItem, okEnabled;
  const char* size;
  const char* ratio;
};

// Works on a copy, so each case differs from the defaults in just the one field that the member
// pointer selects.
StartupConfig With(StartupConfig c, uint32_t StartupConfig::*field, uint32_t v) {
  c.*field = v;
  return c;
}

TEST(StartupDialog, OpensOverTheMonitorsAndTheStoredSettings) {
  const MonitorList small = Monitors({Monitor(0, 0, 800, 600, 560, "small")});
  const MonitorList tiny = Monitors({Monitor(0, 0, 640, 480, 480, "tiny")});
  // The stretch items are not in the order of the modes: modes 0, 1, 2 and 3 show as items 2, 0, 3
  // and 1. A step too large is cut to trackMax, but a monitor index beyond the list selects
  // monitor 0 and also drops the stored step 7 to 0.
  const OpenCase cases[] = {
      {"no file", kTwo, NoFile(), 0, 7, 16, 0, 0, 1, "1024 x 768 ピクセル", "4 : 3"},
      {"stretch Full", kTwo, With(NoFile(), &StartupConfig::stretchMode, 0), 0, 7, 16, 2, 0, 1, nullptr,
       nullptr},
      {"stretch Zoom", kTwo, With(NoFile(), &StartupConfig::stretchMode, 2), 0, 7, 16, 3, 0, 1, nullptr,
       nullptr},
      {"stretch Unscaled", kTwo, With(NoFile(), &StartupConfig::stretchMode, 3), 0, 7, 16, 1, 0, 1, nullptr,
       nullptr},
      {"step 0", kTwo, With(NoFile(), &StartupConfig::windowSizeStep, 0), 0, 0, 16, 0, 0, 1,
       "800 x 600 ピクセル", "4 : 3"},
      {"the second monitor", kTwo, With(NoFile(), &StartupConfig::monitorIndex, 1), 1, 7, 14, 0, 0, 1,
       nullptr, nullptr},
      {"a monitor beyond the list", kTwo, With(NoFile(), &StartupConfig::monitorIndex, 5), 0, 0, 16, 0, 0, 1,
       "800 x 600 ピクセル", "4 : 3"},
      {"a step beyond the range", kTwo, With(NoFile(), &StartupConfig::windowSizeStep, 40), 0, 16, 16, 0, 0,
       1, nullptr, nullptr},
      {"pad layout 3 shows as item 2", kTwo, With(NoFile(), &StartupConfig::padLayout, 3), 0, 7, 16, 0, 2, 1,
       nullptr, nullptr},
      {"a work area below 800 x 600", small, NoFile(), 0, 0, 0, 0, 0, 1, nullptr, nullptr},
      {"a monitor below 800 x 600", tiny, NoFile(), 0, 0, 0, 0, 0, 0, nullptr, nullptr},
  };
  for (const OpenCase& c : cases) {
    StartupDialog d;
    OpenStartupDialog(&d, c.monitors, c.stored, kFrameW, kFrameH);
    EXPECT_EQ(d.monitor, c.monitor) << c.what;
    EXPECT_EQ(d.trackPos, c.step) << c.what;
    EXPECT_EQ(d.trackMax, c.trackMax) << c.what;
    EXPECT_EQ(d.stretchItem, c.stretchItem) << c.what;
    EXPECT_EQ(d.padItem, c.padItem) << c.what;
    EXPECT_EQ(d.okEnabled, c.okEnabled) << c.what;
    EXPECT_EQ(d.fullscreen, 0) << c.what;
    if (c.size) EXPECT_EQ(d.windowSize, c.size) << c.what;
    if (c.ratio) EXPECT_EQ(d.ratio, c.ratio) << c.what;
    // Closing at once must undo the mapping from mode to item. The pad item alone is not enough
    // for this: layout 3 shows as item 2 and still has to come back as 3.
    const StartupConfig closed = CloseStartupDialog(d);
    EXPECT_EQ(closed.stretchMode, c.stored.stretchMode) << c.what << ": the item stands for its mode";
    EXPECT_EQ(closed.padLayout, c.stored.padLayout) << c.what << ": an untouched item keeps the layout";
  }
}

TEST(StartupDialog, TextsFollowTheMonitorAndTheTrackbar) {
  StartupDialog d;
  OpenStartupDialog(&d, kTwo, NoFile(), kFrameW, kFrameH);
  EXPECT_EQ(d.displayInfo,
            "画面解像度 : 1920 x 1080 (16 : 9)\n内部解像度 : 1024 x 768 (4 : 3)\nスクリーン座標 : 0 , 0 - "
            "1920 , 1080");
  // The reset goes to step 8, not to the 7 of a missing file: 800 + 32 x 8 = 1056 by 600 + 24 x 8
  // = 792.
  ChooseStartupMonitor(&d, 1);
  EXPECT_EQ(d.trackPos, 8) << "another monitor resets the trackbar";
  EXPECT_EQ(d.trackMax, 14);
  EXPECT_EQ(d.windowSize, "1056 x 792 ピクセル");
  EXPECT_EQ(
      d.displayInfo,
      "画面解像度 : 1280 x 1024 (5 : 4)\n内部解像度 : 1024 x 768 (4 : 3)\nスクリーン座標 : 1920 , 0 - 3200 , "
      "1024");
  // Positions past the end are cut to trackMax, here 14: 800 + 448 = 1248 by 600 + 336 = 936.
  MoveStartupTrackbar(&d, 99);
  EXPECT_EQ(d.trackPos, 14);
  EXPECT_EQ(d.windowSize, "1248 x 936 ピクセル");
  EXPECT_EQ(d.ratio, "4 : 3");
  ChooseStartupMonitor(&d, 2);  // no such monitor
  EXPECT_EQ(d.monitor, 1);

  const MonitorList one = Monitors({Monitor(0, 0, 1024, 768, 728, "one")});
  OpenStartupDialog(&d, one, NoFile(), kFrameW, kFrameH);
  // Step 3 needs 600 + 72 + 39 = 711 of the 728 rows; step 4 would need 735.
  EXPECT_EQ(d.trackMax, 3);
  ChooseStartupMonitor(&d, 0);
  EXPECT_EQ(d.trackPos, 3) << "the largest step that fits when 8 does not";
}

// The dialog opens before any framed window exists, so with no frame; once its own frame is known
// the steps are counted again: one that fits only without the frame is no longer offered.
TEST(StartupDialog, TheFrameKnownLaterTakesAwayTheStepsItNoLongerFits) {
  StartupDialog d;
  OpenStartupDialog(&d, kTwo, NoFile(), 0, 0);
  EXPECT_EQ(d.trackMax, 18);  // 600 + 24 x 18 = 1032 of the work area's 1040
  MoveStartupTrackbar(&d, 18);
  // Step 17 would need 600 + 408 + 37 = 1045 rows, more than 1040, so the chosen 18 falls to 16.
  SetStartupDialogFrame(&d, 2, 37);
  EXPECT_EQ(d.trackMax, 16);  // 600 + 24 x 16 + 37 = 1021
  EXPECT_EQ(d.trackPos, 16);
  EXPECT_EQ(d.windowSize, "1312 x 984 ピクセル");
  MoveStartupTrackbar(&d, 9);
  SetStartupDialogFrame(&d, 2, 37);
  EXPECT_EQ(d.trackPos, 9) << "a step that fits stays chosen";
}

TEST(StartupDialog, ClosingWritesEveryFieldOfConfig2) {
  const auto folder = std::filesystem::temp_directory_path() / ("morowa_dialog_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);

  StartupDialog d;
  // Starts from layout 3, so that the 1 expected in the file can come only from the item chosen
  // below.
  OpenStartupDialog(&d, kTwo, With(NoFile(), &StartupConfig::padLayout, 3), kFrameW, kFrameH);
  ChooseStartupMonitor(&d, 1);
  MoveStartupTrackbar(&d, 2);
  d.fullscreen = 1;
  d.stretchItem = 3;  // Zoom
  d.padItem = 1;
  d.vsyncWait = d.softwareStretch = 1;
  d.skipNext = 1;
  const StartupConfig chosen = CloseStartupDialog(d);
  WriteStartupConfig(&chosen);
  std::ifstream in("config2.dat", std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The folder goes before the checks, since a failing ASSERT returns from the test and would skip
  // the clean-up.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);

  // monitor, step, full-screen size, window size, full screen, texture, stretch, vsync, reserved,
  // skip, software stretch, pad layout.
  const uint32_t expected[15] = {1, 2, 1280, 1024, 864, 648, 1, 1024, 1024, 2, 1, 0, 1, 1, 1};
  // Must stop the test on a wrong size, because the loop reads up to byte 59.
  ASSERT_EQ(bytes.size(), 60u);
  // The full-screen size is that of the second monitor, the window size comes from step 2 (800 +
  // 64 by 600 + 48), and stretch item 3 is stored as mode 2.
  for (int i = 0; i < 15; ++i) {
    uint32_t v;
    std::memcpy(&v, &bytes[size_t(i) * 4], 4);
    EXPECT_EQ(v, expected[i]) << "field " << i;
  }
}

}  // namespace
