// System menu: the frame each item shows, the key walk and the hit test under saving disabled and
// with no save, and the fade.
#include "screens/system_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screens/save_load_screen.h"
#include "script/script.h"
#include "shell/game.h"

namespace {

// One row of the frame table: the six arguments of ChooseSystemMenuFrame in call order, then the
// frame it must return.
struct FrameCase {
  int item, hovered, replayMode, playback, saveDisabled, noSave, frame;
};

TEST(SystemMenu, EachItemShowsItsFrame) {
  // The frame is item + 1 at rest and item + 9 when hovered, so item 6 hovered gives 15. Item 4
  // shows 8 or 16 in replay mode and 9 or 17 during playback, which wins when both are set. With
  // saving disabled item 1 shows 18 and item 2 shows 19; a missing save changes item 2 but not
  // item 1. Item 3 keeps its frame 4 with all four flags set.
  const FrameCase cases[] = {
      {1, 0, 0, 0, 0, 0, 2},  {1, 1, 0, 0, 0, 0, 10}, {2, 0, 0, 0, 0, 0, 3},  {6, 1, 0, 0, 0, 0, 15},
      {4, 0, 1, 0, 0, 0, 8},  {4, 1, 1, 0, 0, 0, 16}, {4, 0, 0, 1, 0, 0, 9},  {4, 1, 1, 1, 0, 0, 17},
      {1, 1, 0, 0, 1, 0, 18}, {2, 0, 0, 0, 1, 0, 19}, {2, 1, 0, 0, 0, 1, 19}, {1, 0, 0, 0, 0, 1, 2},
      {3, 0, 1, 1, 1, 1, 4},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(ChooseSystemMenuFrame(c.item, c.hovered, c.replayMode, c.playback, c.saveDisabled, c.noSave),
              c.frame)
        << "item " << c.item << " hovered " << c.hovered << " 995 " << c.replayMode << " playback "
        << c.playback << " save off " << c.saveDisabled << " no save " << c.noSave;
}

class SystemMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    g_systemMenu = {};
    g_saveDisabled = 0;
    SetSaveLoadScreenStart(0, 0, 1);
    // A 100 x 120 panel whose hit map has the six items in rows of 20 pixels and a stray code 9.
    GameStartPictures& p = g_gameStartPictures;
    // Frame 0 is the panel, and frames 1 and 2 belong to items 1 and 2. Config, item 3, would need
    // frame 3, which the count excludes; the glide check relies on that.
    p.systemMenuFrameCount = 3;
    p.systemMenuFrames[0] = ZokFrameInfo{100, 120, 0, 0, 0, 0};
    p.systemMenuFrames[1] = ZokFrameInfo{60, 20, 20, 0, 0, 0};
    p.systemMenuFrames[2] = ZokFrameInfo{60, 20, 20, 20, 0, 0};
    hit_.assign(100 * 100, 0);  // 20 rows short of the panel
    // Columns 20 to 79 get one code per 20 rows: y = 45 gives 1 + 45 / 20 = 3.
    for (int y = 0; y < 100; ++y)
      for (int x = 20; x < 80; ++x) hit_[size_t(y) * 100 + x] = uint8_t(1 + y / 20);
    hit_[0] = 9;
    p.systemMenuHitMap.data = hit_.data();
    p.systemMenuHitMap.width = 100;
    p.systemMenuHitMap.height = 100;
  }
  void TearDown() override {
    // The global map only points into hit_, so it is detached before the fixture and its vector
    // are destroyed.
    g_gameStartPictures.systemMenuHitMap = MaskBuffer{};
    g_gameStartPictures.systemMenuFrameCount = 0;
    g_saveDisabled = 0;
  }
  std::vector<uint8_t> hit_;
};

TEST_F(SystemMenuTest, KeysWalkTheAvailableItems) {
  struct Walk {
    const char* what;
    int saveDisabled, anySave;
    std::vector<int> next, previous;  // items after each press from nothing hovered
  };
  // A press at the end of the walk stays where it is. Disabling saving takes out Load as well,
  // even with a save present, so that walk starts at 3 in both directions.
  const Walk walks[] = {
      {"everything", 0, 1, {1, 2, 3, 4, 5, 6, 6}, {1, 1}},
      {"no save: Load is skipped", 0, 0, {1, 3, 4}, {1, 1}},
      {"saving disabled: Config first", 1, 1, {3, 4, 5, 6, 6}, {3, 3}},
  };
  for (const Walk& w : walks) {
    g_saveDisabled = w.saveDisabled;
    SetSaveLoadScreenStart(0, 0, w.anySave);
    // Both -1 and 0 count as nothing hovered. The test sets the field once per walk, so each press
    // must store its item for the next press to start from.
    g_systemMenu.hovered = -1;
    for (int expected : w.next) EXPECT_EQ(SelectNextSystemMenuItem(), expected) << w.what;
    g_systemMenu.hovered = 0;
    for (int expected : w.previous) EXPECT_EQ(SelectPreviousSystemMenuItem(), expected) << w.what;
  }
  SetSaveLoadScreenStart(0, 0, 0);
  g_saveDisabled = 0;
  g_systemMenu.hovered = 3;
  EXPECT_EQ(SelectPreviousSystemMenuItem(), 1) << "from Config back over Load";
}

TEST_F(SystemMenuTest, HitTestStaysInsideItsMapAndRefusesUnavailableItems) {
  // A miss has two results: 0 on the panel but on no available item, -1 off the panel, whose right
  // edge at + 100 is already outside.
  EXPECT_EQ(HitTestSystemMenu(kSystemMenuX + 30, kSystemMenuY + 5), 1);
  EXPECT_EQ(HitTestSystemMenu(kSystemMenuX + 30, kSystemMenuY + 25), 2);
  EXPECT_EQ(HitTestSystemMenu(kSystemMenuX + 30, kSystemMenuY + 99), 5);
  EXPECT_EQ(HitTestSystemMenu(kSystemMenuX + 30, kSystemMenuY + 110), 0) << "below the map, on the panel";
  EXPECT_EQ(HitTestSystemMenu(kSystemMenuX, kSystemMenuY), 0) << "a code that is no item";
  EXPECT_EQ(HitTestSystemMenu(kSystemMenuX - 1, kSystemMenuY), -1);
  EXPECT_EQ(HitTestSystemMenu(kSystemMenuX + 100, kSystemMenuY), -1);
  SetSaveLoadScreenStart(0, 0, 0);
  EXPECT_EQ(HitTestSystemMenu(kSystemMenuX + 30, kSystemMenuY + 25), 0) << "Load without a save";
  g_saveDisabled = 1;
  EXPECT_EQ(HitTestSystemMenu(kSystemMenuX + 30, kSystemMenuY + 5), 0) << "Save while saving is disabled";
  EXPECT_EQ(HitTestSystemMenu(kSystemMenuX + 30, kSystemMenuY + 45), 3);

  // Saving is still disabled here, so the first available item is Config, which has no frame to
  // aim at. Once saving is back the target is the centre of item 1's frame: 20 + 60 / 2 across and
  // 0 + 20 / 2 down.
  int x = 0, y = 0;
  ASSERT_EQ(GetSystemMenuGlideTarget(&x, &y), 0) << "the Config frame is missing";
  g_saveDisabled = 0;
  ASSERT_EQ(GetSystemMenuGlideTarget(&x, &y), 1);
  EXPECT_EQ(x, kSystemMenuX + 20 + 30);
  EXPECT_EQ(y, kSystemMenuY + 0 + 10);
}

TEST_F(SystemMenuTest, TheFadeRunsTenStepsEachWay) {
  g_systemMenu.open = 1;
  g_systemMenu.fading = 1;
  g_systemMenu.fadeStep = 1;
  // The argument is the number of steps to advance: 1 goes to 5, 9 and then 13, and the fade ends
  // only on passing 10.
  DrawSystemMenu(4);
  DrawSystemMenu(4);
  EXPECT_EQ(g_systemMenu.fading, 1u);
  DrawSystemMenu(4);
  EXPECT_EQ(g_systemMenu.fading, 0u) << "past step 10";
  g_systemMenu.open = 0;
  g_systemMenu.fading = 1;
  g_systemMenu.fadeStep = 10;
  // With the menu closed the steps count down: 10 - 9 = 1 is still a valid step, and one more
  // reaches 0 and ends the fade.
  DrawSystemMenu(9);
  EXPECT_EQ(g_systemMenu.fading, 1u);
  DrawSystemMenu(1);
  EXPECT_EQ(g_systemMenu.fading, 0u) << "below step 1";
}

}  // namespace
