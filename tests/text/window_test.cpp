#include "saves/saves.h"
#include "scene/screen_effects.h"
#include "shell/game.h"
#include "tests/support/quick_slots.h"
#include "tests/text/window_fixture.h"
#include "text/backlog.h"

namespace {

// Rows of plane 1 at column x that are not black.
std::pair<int, int> LitRows(int x) {
  int first = -1, last = -1;
  for (int y = 0; y < 768; ++y)
    if (GetPixel(1, x, y) & 0xFFFFFF) {
      if (first < 0) first = y;
      last = y;
    }
  return {first, last};
}

TEST_F(MessageWindowTest, SkinLoadsAndTheHitTestUsesTheClampedPosition) {
  WriteSkin(1);
  ASSERT_EQ(LoadWindowSkin(1), 1);
  EXPECT_EQ(g_messageState.skin, 1);
  EXPECT_EQ(g_messageState.backdropDirty, 1u);
  EXPECT_EQ(g_messageWindowSkin.frameCount, 49);
  for (WindowButton* b : g_windowButtons) ASSERT_NE(b, nullptr);
  EXPECT_EQ(g_windowButtons[0]->images[3].plane, 1023 + 26);
  EXPECT_EQ(g_windowButtons[1]->images[3].plane, 0);  // Backlog has no On picture
  const POINT pos = MessageWindowPos();
  EXPECT_EQ(pos.y, 578);
  EXPECT_EQ(HitTestMessageWindow(ButtonX(3) + 2, 578 + 12), 3);
  EXPECT_EQ(HitTestMessageWindow(50, 578 + 100), 0);  // transparent part of the base
  EXPECT_EQ(HitTestMessageWindow(50, 577), -1);
  EXPECT_EQ(HitTestMessageWindow(1024, 600), -1);
  EXPECT_EQ(LoadWindowSkin(1), 1);  // loaded already
  EXPECT_EQ(FreeWindowSkin(), 1);
  EXPECT_EQ(HitTestMessageWindow(50, 600), -1);
}

TEST_F(MessageWindowTest, BadSkinsAreRefusedOrCut) {
  WriteSkin(2, SkinSpec{49, 1000, true});  // the base mask is narrower than the base
  EXPECT_EQ(LoadWindowSkin(2), 0);
  WriteSkin(3, SkinSpec{49, 1024, false});  // no hit map
  EXPECT_EQ(LoadWindowSkin(3), 0);
  EXPECT_EQ(g_messageWindowSkin.frameCount, 0);
  EXPECT_EQ(LoadWindowSkin(9), 0);          // no such skin
  WriteSkin(4, SkinSpec{120, 1024, true});  // more frames than the window keeps
  EXPECT_EQ(LoadWindowSkin(4), 1);
  EXPECT_EQ(g_messageWindowSkin.frameCount, kSkinMaxFrames);
}

// A skin changed under a message already on screen (the script goes on once the message is
// shown): the window is drawn again from the new base, not kept from the old one under the new
// buttons.
TEST_F(MessageWindowTest, ASkinChangeRedrawsTheWindowOnScreen) {
  ArchiveMembers members = SkinMembers(1, {});
  for (auto& m : SkinMembers(2, SkinSpec{49, 1024, true, 90})) members.push_back(m);
  ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), members));
  ASSERT_EQ(LoadWindowSkin(1), 1);
  g_messageWindowFade.shown = 1;
  g_gameConfig[ConfigIndex::TextSpeed] = 4;
  DisplayMessage("abc");
  const POINT pos = MessageWindowPos();
  for (int f = 0; f < 3; ++f) UpdateWindowText(1, 0, 15);
  ASSERT_EQ(g_messageState.waiting, 0u);  // released, the text stays
  EXPECT_EQ(Red(GetPixel(1, pos.x + 500, pos.y + 150)), 200);

  ASSERT_EQ(LoadWindowSkin(2), 1);
  FillPlane(1, 0);
  UpdateWindowText(1, 0, 15);
  EXPECT_EQ(Red(GetPixel(1, pos.x + 500, pos.y + 150)), 90);
  long text = 0;
  for (int x = 170; x < 210; ++x)
    for (int y = 54; y < 78; ++y) text += Red(GetPixel(1, pos.x + x, pos.y + y)) != 90;
  EXPECT_GT(text, 0);  // with its text
}

TEST_F(MessageWindowTest, OpeningAndClosingFadesGrowFromTheMiddle) {
  WriteSkin(1);
  ASSERT_EQ(LoadWindowSkin(1), 1);
  ShowMessageWindow();
  ASSERT_EQ(g_messageWindowFade.fading, 1);
  for (int step = 1; step <= 10; ++step) {
    FillPlane(1, 0);
    ASSERT_EQ(StepMessageWindowFade(1), 1);
    const int h = int(190 * step / 10.0 + 0.5);
    const auto rows = LitRows(500);
    EXPECT_EQ(rows.first, 578 + (190 - h) / 2) << step;
    EXPECT_EQ(rows.second - rows.first + 1, h) << step;
    EXPECT_EQ(LitRows(50).first, -1);  // the transparent part stays clear
  }
  EXPECT_EQ(g_messageWindowFade.fading, 0);
  EXPECT_EQ(g_messageWindowFade.finished, 1);

  HideMessageWindow(0);
  ASSERT_EQ(g_messageWindowFade.fading, 1);
  for (int step = 1; step < 10; ++step) StepMessageWindowFade(1);
  FillPlane(1, 0);
  StepMessageWindowFade(1);  // t = 0: nothing drawn, the fade ends without "finished"
  EXPECT_EQ(LitRows(500).first, -1);
  EXPECT_EQ(g_messageWindowFade.fading, 0);
  EXPECT_EQ(g_messageWindowFade.finished, 0);

  // The step count from system variable 972; fast effects show the window at once.
  struct Case {
    int v972, steps;
  } cases[] = {{150, 10}, {14, 1}, {1, 1}, {0, 10}, {45, 3}};
  for (const Case& c : cases) {
    g_messageWindowFade = {};
    SystemVar(SystemVariable::WindowFadeSteps) = int16_t(c.v972);
    ShowMessageWindow();
    int frames = 0;
    while (g_messageWindowFade.fading && frames < 50) StepMessageWindowFade(1), ++frames;
    EXPECT_EQ(frames, c.steps) << c.v972;
  }
  SystemVar(SystemVariable::WindowFadeSteps) = 0;
  g_messageWindowFade = {};
  g_gameConfig[ConfigIndex::FastEffects] = 1;
  ShowMessageWindow();
  EXPECT_EQ(g_messageWindowFade.fading, 0);
  EXPECT_EQ(g_messageWindowFade.shown, 1);
}

TEST_F(MessageWindowTest, OpacityScalesTheBaseOnly) {
  WriteSkin(1);
  ASSERT_EQ(LoadWindowSkin(1), 1);
  const uint32_t green = ConvertFillColour(0x00FF00);
  const uint32_t base = ConvertFillColour(0x0000C8);  // red 200 as 0x00BBGGRR
  struct Case {
    int level;
    uint32_t pixel;
  } cases[] = {{1, green}, {11, base}};
  for (const Case& c : cases) {
    g_gameConfig[ConfigIndex::WindowOpacity] = c.level;
    FillPlane(1, 0x00FF00);
    g_messageState.backdropDirty = 1;
    RebuildWindowBackdrop();
    EXPECT_EQ(GetPixel(4, 500, 100) & 0xFFFFFF, c.pixel & 0xFFFFFF) << c.level;
    EXPECT_EQ(GetPixel(4, 50, 100) & 0xFFFFFF, green & 0xFFFFFF) << c.level;
    EXPECT_EQ(g_messageState.backdropDirty, 0u);
  }
}

// While the window shakes, its base moves by the shake's offset from the home position inside the
// window's backdrop. From the usual home (0, 680) the window is drawn at 578 whatever the shake
// gives, so the offset is the stored position's, not the drawn one's.
TEST_F(MessageWindowTest, TheShakeMovesTheBaseByItsOwnOffset) {
  WriteSkin(1);
  ASSERT_EQ(LoadWindowSkin(1), 1);
  const ConfigPoint home = g_messageWindowHomePos;
  g_messageWindowHomePos = ConfigPoint{0, 680};
  g_screenEffect.type = 7;
  const uint32_t green = ConvertFillColour(0x00FF00) & 0xFFFFFF;
  const struct { int dx, dy; } cases[] = {{3, -7}, {-5, 12}, {0, -16}, {15, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    g_gameConfig[ConfigIndex::MessageWindowX] = c.dx;
    g_gameConfig[ConfigIndex::MessageWindowY] = 680 + c.dy;
    FillPlane(1, 0x00FF00);
    g_messageState.backdropDirty = 1;
    RebuildWindowBackdrop();
    auto based = [&](int x, int y) { return (GetPixel(4, x, y) & 0xFFFFFF) != green; };
    // The base's rows run from dy to 190 + dy, its opaque columns from 100 + dx.
    const int top = std::max(c.dy, 0), bottom = std::min(190 + c.dy, 190);
    EXPECT_TRUE(based(500, top));
    EXPECT_TRUE(based(500, bottom - 1));
    if (top > 0) {
      EXPECT_FALSE(based(500, top - 1));
    }
    if (bottom < 190) {
      EXPECT_FALSE(based(500, bottom));
    }
    EXPECT_TRUE(based(100 + c.dx, 100));
    EXPECT_FALSE(based(99 + c.dx, 100));
  }
  g_screenEffect.type = 0;
  g_messageWindowHomePos = home;
}

TEST_F(MessageWindowTest, ButtonsCrossFadeFromTheirCurrentAlpha) {
  WriteSkin(1);
  ASSERT_EQ(LoadWindowSkin(1), 1);
  UpdateWindowButtonStates();
  EXPECT_EQ(g_windowButtons[int(WindowButtonId::Backlog) - 1]->state, int(WindowButtonState::Normal));
  // Hovering the disabled Backlog button (the backlog is empty) shows no Hover picture.
  g_backlog.count = 0;
  g_messageWindowSkin.hoveredButton = int(WindowButtonId::Backlog);
  UpdateWindowButtons();
  EXPECT_EQ(g_windowButtons[1]->state, int(WindowButtonState::Disabled));

  g_messageWindowSkin.hoveredButton = int(WindowButtonId::Auto);
  UpdateWindowButtons();
  WindowButton* autoButton = g_windowButtons[int(WindowButtonId::Auto) - 1];
  EXPECT_EQ(autoButton->state, int(WindowButtonState::Hover));
  const ButtonStateImage& hover = autoButton->images[int(WindowButtonState::Hover)];
  EXPECT_EQ(hover.fade.active, 1);
  EXPECT_EQ(hover.fade.duration, 150u);
  AdvanceWindowButtonFades(5);  // 75 ms: half way
  g_messageWindowSkin.hoveredButton = int(WindowButtonId::Skip);
  UpdateWindowButtons();
  EXPECT_EQ(autoButton->state, int(WindowButtonState::Normal));
  EXPECT_EQ(hover.fadeIn, 0);
  EXPECT_EQ(hover.alphaFrom, 127);
  EXPECT_EQ(hover.alphaRange, 127);
  const ButtonStateImage& normal = autoButton->images[int(WindowButtonState::Normal)];
  EXPECT_EQ(normal.fadeIn, 1);
  EXPECT_EQ(normal.alphaFrom, 128);  // faded out half way, it comes back from there
  EXPECT_EQ(normal.alphaRange, 127);
  EXPECT_EQ(normal.fade.duration, 75u);
  // Fast effects change states at once.
  g_gameConfig[ConfigIndex::FastEffects] = 1;
  g_messageWindowSkin.hoveredButton = 0;
  UpdateWindowButtons();
  EXPECT_EQ(g_windowButtons[0]->state, int(WindowButtonState::Normal));

  // Quick save and quick load look disabled exactly when their commands refuse: saving disabled
  // by the script (system variable 994 belongs to the save screen's mode switch) or a scene being
  // replayed; both state routines agree, so the picture does not come back after the window opens.
  struct QuickCase {
    uint32_t saveDisabled;
    int16_t replay;
    bool disabled;
  } quickCases[] = {{1, 0, true}, {0, 1, true}, {0, 0, false}};
  const ScopedSaveFolder saveFolder(folder_.File("").c_str());
  ASSERT_EQ(SaveGame(101, 0), 1);  // a quick save to load
  for (const QuickCase& c : quickCases) {
    SCOPED_TRACE(testing::Message() << "saveDisabled " << c.saveDisabled << " replay " << c.replay);
    g_saveDisabled = c.saveDisabled;
    SystemVar(SystemVariable::SavingDisabled) = int16_t(1 - c.saveDisabled);
    SystemVar(SystemVariable::ReplayMode) = c.replay;
    UpdateWindowButtonStates();
    EXPECT_EQ(g_windowButtons[int(WindowButtonId::QuickSave) - 1]->state,
              int(c.disabled ? WindowButtonState::Disabled : WindowButtonState::Normal));
    g_messageWindowSkin.hoveredButton = int(WindowButtonId::QuickSave);
    UpdateWindowButtons();
    EXPECT_EQ(g_windowButtons[int(WindowButtonId::QuickSave) - 1]->state,
              int(c.disabled ? WindowButtonState::Disabled : WindowButtonState::Hover));
    EXPECT_EQ(g_windowButtons[int(WindowButtonId::QuickLoad) - 1]->state,
              int(c.disabled ? WindowButtonState::Disabled : WindowButtonState::Normal));
  }
  g_saveDisabled = 0;
  SystemVar(SystemVariable::SavingDisabled) = 0;
  SystemVar(SystemVariable::ReplayMode) = 0;
}

}  // namespace
