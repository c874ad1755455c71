#include "text/choice_window.h"

#include "tests/text/window_fixture.h"
#include "text/backlog.h"

namespace {

// Row pictures of the fixture skin: blue 80 (normal), 140 (highlighted), 200 (decided), full masks.
constexpr int kNormalBlue = 80, kHoverBlue = 140, kDecidedBlue = 200;
constexpr uint32_t kSceneColour = 0x00008000;  // green 128

class ChoiceWindowTest : public MessageWindowTest {
 protected:
  void SetUp() override {
    MessageWindowTest::SetUp();
    WriteSkin(1);
    ASSERT_EQ(LoadWindowSkin(1), 1);
    ASSERT_EQ(CreatePlane(kChoiceBoxPlane, 532, 338), 1);
    ASSERT_EQ(CreatePlane(kChoiceTextPlane, 532, 338), 1);
    ClearBacklog();
    g_choices = {};
    g_choiceWindow.fading = 0;
    g_messageWindowFade.shown = 1;
    g_gameConfig[ConfigIndex::FastEffects] = 1;
    FillPlane(1, kSceneColour);
  }
  void TearDown() override {
    g_choices = {};
    g_choiceWindow.fading = 0;
    g_scriptLock = 0;
    MessageWindowTest::TearDown();
  }
  // A choice of `count` entries of which those in `enabled` are offered.
  static void Offer(int count, std::initializer_list<int> enabled) {
    g_choices = {};
    g_choices.count = uint32_t(count);
    for (int i = 0; i < count; ++i) std::snprintf(g_choices.entries[i].text, kChoiceTextBytes, "row %d", i);
    for (int i : enabled) g_choices.entries[i].enabled = 1, g_choices.entries[i].choiceId = int16_t(100 + i);
    g_choices.enabledCount = uint32_t(enabled.size());
    g_choices.active = g_choices.dirty = g_choices.opened = 1;
  }
  static int BlueAt(int x, int y) { return Blue(GetPixel(1, x, y)); }
  // Coverage of the row texts in rows top..bottom-1 of the box.
  static long TextCoverage(int top, int bottom) {
    long sum = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, 338); ++y)
      for (int x = 0; x < 532; ++x) sum += g_choiceWindow.textCoverage[size_t(y) * 532 + x];
    return sum;
  }
  static long WindowCoverage(int left, int top, int right, int bottom) {
    long sum = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) sum += g_messageTextCoverage[size_t(y) * 1024 + x];
    return sum;
  }
};

TEST_F(ChoiceWindowTest, RowsStandWhereTheFormulaPutsThem) {
  const std::vector<std::vector<int>> tops = {
      {144}, {120, 181}, {95, 156, 217}, {71, 132, 193, 254}, {46, 107, 168, 229, 290}};
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    g_choices = {};
    g_choices.count = uint32_t(n), g_choices.enabledCount = uint32_t(n);
    for (int k = 0; k < n; ++k) g_choices.entries[k].enabled = 1;
    g_choices.active = g_choices.dirty = 1;
    FillPlane(1, kSceneColour);
    DrawMessageWindow(1, 1, 1);
    for (int k = 0; k < n; ++k) {
      const int top = tops[size_t(n - 1)][size_t(k)];
      EXPECT_EQ(ChoiceRowTop(k, n), top);
      EXPECT_EQ(BlueAt(250, 70 + top), kNormalBlue);
      EXPECT_EQ(BlueAt(777, std::min(70 + top + 48, 407)),
                kNormalBlue);  // the box clips the 5th row's last line
      EXPECT_EQ(BlueAt(250, 70 + top - 1), 0) << "above row " << k;
      if (70 + top + 49 < 768) {
        EXPECT_EQ(BlueAt(250, 70 + top + 49), 0) << "below row " << k;
      }
    }
  }
  // With five rows the last one ends a pixel below the box, which cuts it.
  EXPECT_EQ(70 + ChoiceRowTop(4, 5) + 49, 409);
  EXPECT_EQ(BlueAt(777, 408), 0);
}

TEST_F(ChoiceWindowTest, DisabledEntriesLeaveNoGapAndHitTestingFollowsTheRows) {
  Offer(5, {0, 2, 4});
  struct Case {
    int x, y, row;
  } cases[] = {{248, 165, 0}, {779, 165 + 48, 0}, {780, 165, -1}, {247, 165, -1},     {400, 165 + 49, -1},
               {400, 226, 2}, {400, 287 + 48, 4}, {400, 164, -1}, {400, 287 + 49, -1}};
  for (const Case& c : cases) EXPECT_EQ(ChoiceRowAtPoint(c.x, c.y), c.row) << c.x << "," << c.y;
  g_choices.entries[2].hovered = 1;
  DrawMessageWindow(1, 1, 1);
  EXPECT_EQ(BlueAt(300, 165), kNormalBlue);
  EXPECT_EQ(BlueAt(300, 226), kHoverBlue);
  EXPECT_EQ(BlueAt(300, 287), kNormalBlue);
  EXPECT_EQ(g_choices.dirty, 0u);
  // Each row's text lies in its own 28-pixel band, centred on the row.
  for (int top : {95, 156, 217}) {
    EXPECT_GT(TextCoverage(top + 12, top + 40), 0) << top;
    EXPECT_EQ(TextCoverage(top, top + 10), 0) << top;
  }
  EXPECT_EQ(TextCoverage(0, 95) + TextCoverage(95 + 49, 156) + TextCoverage(217 + 49, 338), 0);

  // Moving the highlight redraws the box only when it is marked dirty.
  g_choices.entries[2].hovered = 0;
  g_choices.entries[4].hovered = 1;
  FillPlane(1, kSceneColour);
  DrawMessageWindow(1, 1, 1);
  EXPECT_EQ(BlueAt(300, 226), kHoverBlue);  // the kept box
  g_choices.dirty = 1;
  DrawMessageWindow(1, 1, 1);
  EXPECT_EQ(BlueAt(300, 226), kNormalBlue);
  EXPECT_EQ(BlueAt(300, 287), kHoverBlue);
}

TEST_F(ChoiceWindowTest, FadesInWithoutTextOnlyWithoutFastEffects) {
  struct Case {
    int fast, lock, skip, fades;
  } cases[] = {{1, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 0, 1}, {0, 0, 1, 0}};
  for (const Case& c : cases) {
    g_gameConfig[ConfigIndex::FastEffects] = c.fast;
    g_scriptLock = uint32_t(c.lock);
    g_messageState.skipMode = uint32_t(c.skip);
    g_choiceWindow.fading = 0;
    StartChoiceWindowFade();
    EXPECT_EQ(IsChoiceWindowFading(), c.fades) << c.fast << c.lock << c.skip;
  }
  g_scriptLock = 0;
  g_messageState.skipMode = 0;

  Offer(2, {0, 1});
  g_gameConfig[ConfigIndex::FastEffects] = 0;
  StartChoiceWindowFade();
  int previous = -1, frames = 0;
  while (IsChoiceWindowFading() && frames < 50) {
    FillPlane(1, kSceneColour);
    DrawMessageWindow(1, 1, 1);
    const int blue = BlueAt(300, 70 + 120);
    EXPECT_GT(blue, previous);
    EXPECT_LE(blue, kNormalBlue);
    previous = blue;
    EXPECT_EQ(TextCoverage(0, 338), 0);
    ++frames;
  }
  EXPECT_EQ(frames, 20);
  EXPECT_EQ(g_choices.dirty, 1u);  // the box is built once the fade is over
  FillPlane(1, kSceneColour);
  DrawMessageWindow(1, 1, 1);
  EXPECT_EQ(BlueAt(300, 70 + 120), kNormalBlue);
  EXPECT_GT(TextCoverage(0, 338), 0);

  // Long frames take several steps at once.
  StartChoiceWindowFade();
  for (frames = 0; IsChoiceWindowFading() && frames < 50; ++frames) DrawMessageWindow(8, 1, 1);
  EXPECT_EQ(frames, 3);
}

TEST_F(ChoiceWindowTest, FadeOutKeepsTheDecidedRowWholeWithItsText) {
  Offer(3, {0, 1, 2});
  g_choices.entries[1].hovered = 1;
  DrawMessageWindow(1, 1, 1);
  g_choices.active = 0;  // the row was picked
  StartChoiceWindowFadeOut();
  EXPECT_EQ(IsChoiceWindowShown(), 1);
  int previous = 256, frames = 0;
  while (IsChoiceWindowFading() && frames < 50) {
    FillPlane(1, kSceneColour);
    DrawMessageWindow(1, 1, 1);
    EXPECT_EQ(BlueAt(300, 70 + 95 + 61), kDecidedBlue);
    const int blue = BlueAt(300, 70 + 95);
    EXPECT_LT(blue, previous);
    previous = blue;
    ++frames;
  }
  EXPECT_EQ(frames, 20);
  // The decided row's text was drawn alone, at the top of the text plane.
  EXPECT_GT(TextCoverage(12, 40), 0);
  EXPECT_EQ(TextCoverage(40, 338), 0);
  EXPECT_EQ(IsChoiceWindowShown(), 0);
  FillPlane(1, kSceneColour);
  DrawMessageWindow(1, 1, 1);
  EXPECT_EQ(BlueAt(300, 70 + 95 + 61), 0);
}

// A fade belongs to the table it started with. A choice that opens at once while the last one
// still fades out (the script lock went off in between), or a load that brings another table in
// mid-fade, shows the rows it has and can be taken straight away.
TEST_F(ChoiceWindowTest, AFadeLeftFromAnotherTableEnds) {
  struct Case {
    bool fadeIn;  // the fade running when the table changes
    bool active;  // the table then in place
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fadeIn " << c.fadeIn);
    Offer(3, {0, 1, 2});
    g_choices.entries[1].hovered = 1;
    if (c.fadeIn) {
      g_gameConfig[ConfigIndex::FastEffects] = 0;
      StartChoiceWindowFade();
    } else {
      g_choices.active = 0;  // picked
      StartChoiceWindowFadeOut();
    }
    FillPlane(1, kSceneColour);
    DrawMessageWindow(1, 1, 1);
    ASSERT_EQ(IsChoiceWindowFading(), 1);

    Offer(2, {0, 1});
    g_choices.active = c.active ? 1 : 0;
    g_gameConfig[ConfigIndex::FastEffects] = 1;
    StartChoiceWindowFade();
    FillPlane(1, kSceneColour);
    DrawMessageWindow(1, 1, 1);
    EXPECT_EQ(IsChoiceWindowFading(), 0);
    // Two rows at 120 and 181: whole when the choice is open, not drawn at all when none is.
    EXPECT_EQ(BlueAt(300, 70 + 120), c.active ? kNormalBlue : 0);
    EXPECT_EQ(BlueAt(300, 70 + 181), c.active ? kNormalBlue : 0);
    EXPECT_EQ(BlueAt(300, 70 + 95 + 61), c.active ? kNormalBlue : 0);
  }
}

TEST_F(ChoiceWindowTest, TheWindowUnderTheBoxComesFromTheNewestBacklogEntry) {
  DisplayMessage("abcdefghij");
  RecordBacklogEntry(BacklogCommitMessage, nullptr, 0, 0, 0);
  Offer(2, {0, 1});
  const POINT pos = MessageWindowPos();
  DrawMessageWindow(1, 1, 1);
  EXPECT_EQ(g_choices.opened, 0u);
  EXPECT_GT(WindowCoverage(170, 54, 842, 54 + 24), 0);
  EXPECT_EQ(WindowCoverage(0, 0, 1024, 50), 0);  // no speaker
  // The base (red 200 behind an opaque mask from x 100) with the text blended over it.
  EXPECT_EQ(Red(GetPixel(1, pos.x + 500, pos.y + 150)), 200);
  int textPixels = 0;
  for (int x = 170; x < 300; ++x)
    for (int y = 54; y < 78; ++y) textPixels += Red(GetPixel(1, pos.x + x, pos.y + y)) != 200;
  EXPECT_GT(textPixels, 0);

  // At a font percent of 0..4 the text area shrinks to the left margin instead of dividing by zero.
  g_backlog.entries[0].fontPercent = 3;
  g_choices.opened = 1;
  FillPlane(1, kSceneColour);
  DrawMessageWindow(1, 1, 1);
  textPixels = 0;
  for (int x = 180; x < 300; ++x)
    for (int y = 54; y < 78; ++y) textPixels += Red(GetPixel(1, pos.x + x, pos.y + y)) != 200;
  EXPECT_EQ(textPixels, 0);

  // A choice entry as the newest record leaves the window alone; so does the hidden window.
  RecordBacklogEntry(BacklogCommitChoices, nullptr, 0, 0, 0);
  g_choices.opened = 1;
  FillPlane(1, kSceneColour);
  DrawMessageWindow(1, 1, 1);
  EXPECT_EQ(Green(GetPixel(1, pos.x + 500, pos.y + 150)), 128);
  g_messageState.hiddenByUser = 1;
  g_choices.dirty = 1;
  DrawMessageWindow(1, 1, 1);
  EXPECT_EQ(g_choices.dirty, 1u);
  g_messageState.hiddenByUser = 0;
}

TEST_F(ChoiceWindowTest, FadingInShowsAHiddenWindowAndRedrawRequestsMarkTheBox) {
  DisplayMessage("abc");
  RecordBacklogEntry(BacklogCommitMessage, nullptr, 0, 0, 0);
  Offer(1, {0});
  g_messageWindowFade.shown = 0;
  g_gameConfig[ConfigIndex::FastEffects] = 0;
  StartChoiceWindowFade();
  DrawMessageWindow(1, 1, 1);
  EXPECT_EQ(g_messageWindowFade.shown, 1);

  g_choices.dirty = g_choices.opened = 0;
  MarkChoiceWindowDirty();
  EXPECT_EQ(g_choices.dirty, 1u);
  EXPECT_EQ(g_choices.opened, 1u);
  CloseChoiceWindow();
  EXPECT_EQ(IsChoiceWindowShown(), 0);
  g_choices.dirty = 0;
  MarkChoiceWindowDirty();
  EXPECT_EQ(g_choices.dirty, 0u);
}

TEST_F(ChoiceWindowTest, MissingOrShortRowMasksFailTheSkin) {
  FreeWindowSkin();
  ArchiveMembers members = SkinMembers(2, {});
  std::vector<uint8_t> narrow;
  ASSERT_TRUE(BuildZokFile(kZokfMagic, 8, {MaskOf(500, 49, 255)}, narrow));
  for (auto& m : members)
    if (m.first == "SelWnd21.msk") m.second = narrow;
  ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), members));
  g_messageState.skin = -1;
  EXPECT_EQ(LoadWindowSkin(2), 0);
  EXPECT_EQ(g_choiceWindow.hoverRowMask.data, nullptr);

  members.erase(
      std::remove_if(members.begin(), members.end(), [](const auto& m) { return m.first == "SelWnd22.zok"; }),
      members.end());
  ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), members));
  g_messageState.skin = -1;
  EXPECT_EQ(LoadWindowSkin(2), 0);

  // A choice opened without the skin's row masks still ends its fades, so that a row can be picked.
  Offer(2, {0, 1});
  g_gameConfig[ConfigIndex::FastEffects] = 0;
  for (const bool in : {true, false}) {
    in ? StartChoiceWindowFade() : StartChoiceWindowFadeOut();
    for (int frames = 0; IsChoiceWindowFading() && frames < 50; ++frames) DrawMessageWindow(1, 1, 1);
    EXPECT_EQ(IsChoiceWindowFading(), 0) << in;
  }
}

}  // namespace
