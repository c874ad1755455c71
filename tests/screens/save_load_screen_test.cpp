// Save/load screen: the line cut and preview, page 10's order, and the screen opened over its
// pictures: hit tests and the key cursor under its rules, page turns, and missing pictures.
#include "screens/save_load_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "resources/zok_writer.h"
#include "saves/saves.h"
#include "saves/slot_file.h"
#include "scene/frame_driver.h"
#include "scene/repaint.h"
#include "screens/confirm_dialog.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "tests/display/display_fixture.h"
#include "tests/support/archive_builder.h"

namespace {

TEST(SaveLoadScreen, LinesLongerThanThirtyBytesEndInAnEllipsis) {
  struct Case {
    std::string line, shown;
  };
  const std::string a30(30, 'a'), a27(27, 'a');
  const std::string kanji = "\x88\x9f";  // one double-byte character
  const Case cases[] = {
      {a30, a30},
      {a30 + "b", std::string(28, 'a') + "\x81\x63"},
      {std::string(40, 'c'), std::string(28, 'c') + "\x81\x63"},
      {a27 + kanji + std::string(11, 'd'), a27 + "\x81\x63"},  // the character spans bytes 27 and 28
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", c.line.c_str());
    EllipsizeSlotLine(buffer);
    EXPECT_EQ(std::string(buffer), c.shown) << c.line.size() << " bytes";
  }
}

TEST(SaveLoadScreen, PageTenListsNewestFirst) {
  int32_t slots[10];
  FillPageTenSlots(2, 104, slots);
  EXPECT_EQ(std::vector<int32_t>(slots, slots + 10),
            (std::vector<int32_t>{2, 1, 5, 4, 3, 104, 103, 102, 101, 105}));
  FillPageTenSlots(-1, -1, slots);
  EXPECT_EQ(std::vector<int32_t>(slots, slots + 10),
            (std::vector<int32_t>{0, 0, 0, 0, 0, 999, 999, 999, 999, 999}));
}

TEST(SaveLoadScreen, PreviewOfAMessageAndOfAChoiceList) {
  SaveSlotSummary m{};
  m.valid = m.hasSpeaker = 1;
  std::snprintf(m.speaker, sizeof m.speaker, "Aoi");
  std::snprintf(m.text, sizeof m.text,
                "first\\nsecond line that is long enough to be cut short\\nthird\\nfourth");
  SlotPreviewLine lines[4];
  ASSERT_EQ(SaveSlotPreviewLines(m, lines), 4);
  EXPECT_STREQ(lines[0].text,
               "\x81\x79"
               "Aoi\x81\x7a");
  EXPECT_EQ(lines[0].dy, 0);
  EXPECT_STREQ(lines[1].text, "first");
  EXPECT_EQ(lines[1].dy, 21);
  EXPECT_STREQ(lines[2].text, "second line that is long eno\x81\x63");
  EXPECT_STREQ(lines[3].text, "third");
  EXPECT_EQ(lines[3].dy, 63);

  SaveSlotSummary c{};
  c.valid = c.isChoice = 1;
  c.choiceCount = 4;
  const char* texts[] = {"yes", "no", "maybe", "later"};
  for (int i = 0; i < 4; ++i) std::snprintf(c.choiceText[i], sizeof c.choiceText[i], "%s", texts[i]);
  c.choiceEnabled[0] = c.choiceEnabled[2] = c.choiceEnabled[3] = 1;
  ASSERT_EQ(SaveSlotPreviewLines(c, lines), 3);
  EXPECT_STREQ(lines[0].text, "1.yes");
  EXPECT_STREQ(lines[1].text, "2.maybe");
  EXPECT_STREQ(lines[2].text, "3.later");
  EXPECT_EQ(lines[2].dy, 42);
}

// Pictures: frame 1 the whole screen, then nine small parts; the hit map has slot 1 at the top
// left, the tabs of pages 0 and 1 and the mode switch along the bottom.
ArchiveMembers ScreenPictures(bool withHitMap) {
  ArchiveMembers members;
  for (const char* mode : {"save", "load"}) {
    std::vector<ZokFrameImage> frames, masks;
    for (int k = 1; k <= 12; ++k) {
      ZokFrameImage f, m;
      f.width = m.width = k == 1 ? 1024 : 500;
      f.height = m.height = k == 1 ? 768 : 130;
      f.planes.assign(size_t(f.width) * f.height * 3, uint8_t(k * 10));
      m.planes.assign(size_t(m.width) * m.height, 255);
      frames.push_back(f);
      masks.push_back(m);
    }
    std::vector<uint8_t> zok, msk, hit;
    EXPECT_TRUE(BuildZokFile(kZokfMagic, 24, frames, zok));
    EXPECT_TRUE(BuildZokFile(kZokfMagic, 8, masks, msk));
    ZokFrameImage h;
    h.width = 1024, h.height = 768;
    h.planes.assign(size_t(1024) * 768, 0);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        h.planes[size_t(y) * 1024 + x] = 1;
        h.planes[size_t(700 + y % 60) * 1024 + x] = 11;
        h.planes[size_t(700 + y % 60) * 1024 + 100 + x] = 12;
        h.planes[size_t(700 + y % 60) * 1024 + 800 + x] = 22;
      }
    EXPECT_TRUE(BuildZokFile(kZokfMagic, 8, {h}, hit));
    members.push_back({std::string(mode) + ".zok", zok});
    members.push_back({std::string(mode) + ".msk", msk});
    if (withHitMap) members.push_back({std::string(mode) + "ip.msk", hit});
  }
  return members;
}

class SaveLoadScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(saveFolder_, g_saveFolder, sizeof saveFolder_);
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder_.File("").c_str());
    g_gameConfig = {};
    g_gameConfig[ConfigIndex::SeMute] = 1;
    g_gameConfig[ConfigIndex::ConfirmDialogs] = 1;
    for (PlaneId p : {1, 9, 10}) ASSERT_EQ(CreatePlane(p, 1024, 768), 1);
    g_transition = TransitionState{};
    g_transition.pageShown = 9;
    g_transition.pageComposing = 10;
    ClearPendingRequests();
    std::memset(g_scriptVariables, 0, sizeof g_scriptVariables);
    g_saveLoadScreen = {};
    g_mouseIsActiveDevice = 0;
    g_frameDriverCalls = DefaultFrameDriverCalls();
  }
  void TearDown() override {
    FreeSaveLoadScreen();
    ReleaseDisplayDevice();
    SetDisplayOverride(0, 0, 0, 0);
    std::memcpy(g_saveFolder, saveFolder_, sizeof saveFolder_);  // the saves made here go with it
  }
  TempFolder folder_;
  char saveFolder_[sizeof g_saveFolder];
};

TEST_F(SaveLoadScreenTest, OpensOverItsPicturesAndTheCursorKeepsItsRules) {
  ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), ScreenPictures(true)));
  SetSaveLoadScreenStart(0, 0, 0);
  ASSERT_EQ(OpenSaveLoadScreen(0, 1), 1);
  EXPECT_EQ(IsSaveLoadScreenOpen(), 1);
  EXPECT_EQ(g_saveLoadScreen.frameCount, 10) << "frames past the tenth are not loaded";
  EXPECT_EQ(g_pendingRequests.saveScreenOpen, 1u);
  EXPECT_EQ(g_transition.active, 1);
  g_transition.active = 0;

  EXPECT_EQ(HitTestSaveLoad(50, 50), 1);
  EXPECT_EQ(HitTestSaveLoad(50, 710), 0) << "the current page's tab";
  EXPECT_EQ(HitTestSaveLoad(150, 710), 12);
  EXPECT_EQ(HitTestSaveLoad(850, 710), 0) << "no save to switch to";
  EXPECT_EQ(HitTestSaveLoad(-1, 0), 0);
  EXPECT_EQ(HitTestSaveLoad(1024, 0), 0);

  // The first key selects slot 1; Down five times reaches the tabs past the current page's.
  EXPECT_EQ(MoveSaveLoadCursorDown(), 1);
  g_saveLoadScreen.cursor = 1;
  for (int i = 0; i < 4; ++i) g_saveLoadScreen.cursor = MoveSaveLoadCursorDown();
  EXPECT_EQ(g_saveLoadScreen.cursor, 5);
  g_saveLoadScreen.cursor = MoveSaveLoadCursorDown();
  EXPECT_EQ(g_saveLoadScreen.cursor, 12);
  // Right along the tabs to the end never stops on the mode switch without a save.
  for (int i = 0; i < 12; ++i) g_saveLoadScreen.cursor = MoveSaveLoadCursorRight();
  EXPECT_EQ(g_saveLoadScreen.cursor, 23);

  // A tab chosen by key: the page turns and the cursor moves to the next tab.
  g_saveLoadScreen.cursor = 12;
  ShowSaveLoadPage(1, 1);
  EXPECT_EQ(g_saveLoadScreen.page, 1);
  EXPECT_EQ(g_saveLoadScreen.cursor, 13);
  g_saveLoadScreen.cursor = 21;
  ShowSaveLoadPage(10, 1);
  EXPECT_EQ(g_saveLoadScreen.cursor, 11);

  CloseSaveLoadScreen(300);
  EXPECT_EQ(IsSaveLoadScreenOpen(), 0);
  EXPECT_EQ(g_pendingRequests.saveScreenOpen, 0u);
  for (PlaneId p = 923; p <= 1023; ++p) EXPECT_EQ(g_planeSizes[p].exists, 0) << p;
}

TEST_F(SaveLoadScreenTest, AMissingHitMapOpensNothing) {
  ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), ScreenPictures(false)));
  g_gameClockPaused = 0;
  EXPECT_EQ(OpenSaveLoadScreen(1, 1), 0);
  EXPECT_EQ(IsSaveLoadScreenOpen(), 0);
  EXPECT_EQ(g_gameClockPaused, 0);  // the game goes on
  for (PlaneId p = 923; p <= 1023; ++p) EXPECT_EQ(g_planeSizes[p].exists, 0) << p;
}

// A mode switch to a screen whose pictures are missing: the screen left is gone too, and the game
// comes back whole (no screen flag left set, the clock running).
TEST_F(SaveLoadScreenTest, AFailedModeSwitchReturnsToTheGame) {
  ArchiveMembers members = ScreenPictures(true);
  members.erase(
      std::remove_if(members.begin(), members.end(), [](const auto& m) { return m.first == "loadip.msk"; }),
      members.end());
  ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), members));
  g_gameClockPaused = 0;
  ASSERT_EQ(OpenSaveLoadScreen(0, 1), 1);
  g_transition.active = 0;
  EXPECT_EQ(g_gameClockPaused, 1);
  EXPECT_EQ(OpenSaveLoadScreen(1, 0), 0);
  EXPECT_EQ(IsSaveLoadScreenOpen(), 0);
  EXPECT_EQ(g_pendingRequests.saveScreenOpen, 0u);
  EXPECT_EQ(g_pendingRequests.loadScreenOpen, 0u);
  EXPECT_EQ(g_gameClockPaused, 0);
  EXPECT_EQ(g_transition.active, 1);  // back to the scene
}

// The display made again (F5, a display change) while the screen is open: the page's thumbnails,
// which have no picture file of their own, are read again from their slot files, not left black.
TEST_F(SaveLoadScreenTest, ThumbnailsComeBackAfterTheDisplayIsMadeAgain) {
  ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), ScreenPictures(true)));
  std::filesystem::create_directories(folder_.File("save"));
  std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", folder_.File("save").c_str());
  g_nextSaveThumbnail = static_cast<uint8_t*>(std::malloc(kThumbnailBytes));
  ASSERT_NE(g_nextSaveThumbnail, nullptr);
  std::memset(g_nextSaveThumbnail, 0x60, kThumbnailBytes);
  g_nextSaveThumbnailValid = 1;
  ASSERT_EQ(SaveGame(1, 0), 1);
  SetSaveLoadScreenStart(0, 0, 1);
  ASSERT_EQ(OpenSaveLoadScreen(0, 1), 1);
  g_transition.active = 0;
  const uint32_t shown = GetPixel(957, 5, 5);
  EXPECT_EQ(shown & 0xFFFFFF, 0x606060u);
  ReleaseDisplayDevice();
  ASSERT_EQ(InitWindowedDevice(nullptr, 1), 1);
  RedrawActiveScreen();
  EXPECT_EQ(GetPixel(957, 5, 5), shown);
  std::free(g_nextSaveThumbnail);
  g_nextSaveThumbnail = nullptr;
  g_nextSaveThumbnailValid = 0;
}

}  // namespace
