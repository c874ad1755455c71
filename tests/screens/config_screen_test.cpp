// The settings screen without pictures: the key cursor's walk over the page's grid, each item's key
// step and wrap, slider values and knob hits from the pointer, and the derived selections.
#include "screens/config_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/input/input.h"
#include "display/glyph.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/font.h"
#include "resources/zok_writer.h"
#include "screens/screen_common.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "tests/display/display_fixture.h"
#include "tests/support/archive_builder.h"

namespace {

class ConfigScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    saved = g_gameConfig;
    g_configScreen = ConfigScreen{};
    g_configScreen.open = 1;
    g_configScreen.partCount = kConfigParts;
    // Knobs: text speed at x 100, auto 400, opacity 600, volumes at 700; each 22 x 20 on y 50 + 40 k.
    const int xs[] = {100, 400, 600, 700, 700, 700, 700};
    for (int k = 0; k < 7; ++k) g_configScreen.parts[12 + k] = ZokFrameInfo{22, 20, xs[k], 50 + 40 * k, 0, 0};
    g_gameConfig[ConfigIndex::FullScreen] = 0;
    g_gameConfig[ConfigIndex::FastEffects] = 0;
    g_gameConfig[ConfigIndex::SkipReadOnly] = 1;
    g_gameConfig[ConfigIndex::TextOutline] = 1;
    g_gameConfig[ConfigIndex::RightClickAction] = 1;
    g_gameConfig[ConfigIndex::DuckAmbientForVoice] = 1;
    g_gameConfig[ConfigIndex::KeepVoiceOnAdvance] = 0;
    g_gameConfig[ConfigIndex::VoicePack1] = 0;
    g_gameConfig[ConfigIndex::VoicePack2] = 0;
    g_gameConfig[ConfigIndex::ImagePack] = 0;
    g_scriptLock = 0;
  }
  void TearDown() override {
    g_gameConfig = saved;
    g_configScreen = ConfigScreen{};
    g_scriptLock = 0;
  }
  int Key(int item) {
    g_configScreen.hoveredItem = item;
    ApplyConfigItem(nullptr, 1, 0, 0);
    return g_configScreen.hoveredItem;
  }
  GameConfig saved;
};

TEST_F(ConfigScreenTest, GridWalk) {
  ConfigScreen& s = g_configScreen;
  // Selected now, so never the cursor: 1 (window), 5 (stretch Full), 7 (fast effects off), 18.
  struct Step {
    int (*move)();
    int expected;
  } steps[] = {
      {MoveConfigCursorDown, 2},   // nothing hovered: the first selectable cell
      {MoveConfigCursorDown, 4},   // the cursor's column
      {MoveConfigCursorRight, 6},  // past the selected 5
      {MoveConfigCursorDown, 21},  {MoveConfigCursorLeft, 20}, {MoveConfigCursorLeft, 8},
      {MoveConfigCursorLeft, 3},  // 7 is selected: on to the row above, from the left
      {MoveConfigCursorUp, 2},    // 1 is selected: the leftmost selectable cell of the row
      {MoveConfigCursorRight, 19}, {MoveConfigCursorRight, 6},  // its row ends: the row below, scanned from
                                                                // column 15 leftwards
  };
  s.hoveredItem = 0;
  for (const Step& st : steps) {
    s.hoveredItem = st.move();
    EXPECT_EQ(s.hoveredItem, st.expected);
  }
  // A slider fills two cells: moving right from it skips its second cell.
  s.hoveredItem = 9, s.cursor = NavCursor{0, 3};
  EXPECT_EQ(MoveConfigCursorRight(), 22);
  // Down from a column that is empty below takes the row's leftmost selectable cell (34 is selected).
  s.hoveredItem = 16, s.cursor = NavCursor{0, 8};
  EXPECT_EQ(MoveConfigCursorDown(), 35);
}

TEST_F(ConfigScreenTest, KeyStepsWrapAndGroupsMoveOn) {
  g_gameConfig[ConfigIndex::TextSpeed] = 4;
  Key(9);
  EXPECT_EQ(g_gameConfig[ConfigIndex::TextSpeed], 0);
  g_scriptLock = 1;  // the speed reads 2 under the lock
  Key(9);
  EXPECT_EQ(g_gameConfig[ConfigIndex::TextSpeed], 3);
  g_scriptLock = 0;
  for (ConfigIndex slot : {ConfigIndex::AutoSpeed, ConfigIndex::WindowOpacity}) {
    g_gameConfig[slot] = 11;
    Key(slot == ConfigIndex::AutoSpeed ? 10 : 13);
    EXPECT_EQ(g_gameConfig[slot], 1);
  }
  for (int v : {1000, 950}) {
    g_gameConfig[ConfigIndex::SeVolume] = v;
    Key(23);
    EXPECT_EQ(g_gameConfig[ConfigIndex::SeVolume], 0);
  }
  g_gameConfig[ConfigIndex::BgmMute] = 0;
  Key(20);
  EXPECT_EQ(g_gameConfig[ConfigIndex::BgmMute], 1);
  // A group's decide moves the highlight on, wrapping within the group.
  EXPECT_EQ(Key(12), 11);
  EXPECT_EQ(g_gameConfig[ConfigIndex::SkipReadOnly], 0);
  EXPECT_EQ(Key(6), 3);
  EXPECT_EQ(Key(30), 31);
  EXPECT_EQ(Key(37), 36);
  EXPECT_EQ(g_gameConfig[ConfigIndex::ImagePack], 1);
}

TEST_F(ConfigScreenTest, SlidersFromThePointer) {
  struct Case {
    int (*read)(int, int);
    int hovered, x, y, expected;
  } cases[] = {
      {GetTextSpeedFromMouse, 9, 100, 60, 0},  {GetTextSpeedFromMouse, 9, 338, 60, 4},
      {GetTextSpeedFromMouse, 9, 200, 60, 1},  {GetTextSpeedFromMouse, 9, 200, 82, -1},
      {GetAutoSpeedFromMouse, 10, 500, 95, 4}, {GetVolumeFromMouse, 21, 800, 175, 3},
      {GetVolumeFromMouse, 21, 705, 175, 0},   {GetVolumeFromMouse, 21, 990, 175, 10},
      {GetVolumeFromMouse, 21, 800, 169, -1},
  };
  for (const Case& c : cases) {
    g_configScreen.hoveredItem = c.hovered;
    EXPECT_EQ(c.read(c.x, c.y), c.expected) << c.hovered << " " << c.x;
  }
  // A volume off the hundreds hit-tests its knob where it is: 650 x 0.237.
  g_gameConfig[ConfigIndex::BgmVolume] = 650;
  EXPECT_EQ(HitTestVolumeKnob(0, 853, 175), 0);
  EXPECT_EQ(HitTestVolumeKnob(0, 854, 175), 1);
  EXPECT_EQ(g_configScreen.dragging, 1);
}

// The cursor keys pressed with the button down leave the dragged slider hovered: moving the hover
// would hand the drag to whatever item they reach.
TEST_F(ConfigScreenTest, TheKeysLeaveADraggedSliderHovered) {
  const int savedDevice = g_mouseIsActiveDevice;
  g_mouseIsActiveDevice = 0;
  g_configScreen.hoveredItem = 21, g_configScreen.dragging = 1, g_configScreen.cursor = NavCursor{3, 2};
  InputButtons down{};
  down.pressed = down.held = Bit(KeyBit::Down);
  HandleConfigScreenKeys(&down, nullptr);
  EXPECT_EQ(g_configScreen.hoveredItem, 21);
  g_mouseIsActiveDevice = savedDevice;
}

TEST_F(ConfigScreenTest, SelectedMembersAreNotSelectable) {
  EXPECT_EQ(IsConfigItemSelectable(1), 0);
  EXPECT_EQ(IsConfigItemSelectable(2), 1);
  g_scriptLock = 1;
  g_gameConfig[ConfigIndex::FastEffects] = 1;
  EXPECT_EQ(IsConfigItemSelectable(7), 0);  // shown off under the lock
  g_gameConfig[ConfigIndex::ImagePack] = 2;
  EXPECT_EQ(IsConfigItemSelectable(36), 1);
  EXPECT_EQ(IsConfigItemSelectable(37), 1);
  EXPECT_EQ(IsConfigItemSelectable(21), 1);
  // Fast effects 2 (transitions cut) is neither button; 8 then sets 1 at once.
  g_scriptLock = 0;
  g_gameConfig[ConfigIndex::FastEffects] = 2;
  EXPECT_EQ(IsConfigItemSelectable(7), 1);
  EXPECT_EQ(IsConfigItemSelectable(8), 1);
  Key(8);
  EXPECT_EQ(g_gameConfig[ConfigIndex::FastEffects], 1);
}

// The font sample names the chosen face, cut to the sample's 20 bytes, in the face the messages will
// be drawn in. fontconfig ignores blanks in family names, so the padded name is IPAMincho whole, while
// its first 20 bytes name no face and fall back to another.
class ConfigFontSample : public WideDisplaySuite {
 protected:
  static constexpr int kWidth = 240, kHeight = 54;
  static constexpr PlaneId kReferencePlane = 2100;
  void SetUp() override {
    saved = g_gameConfig;
    savedAntialias = g_fontAntialias;
    savedPage = g_transition.pageComposing;
    g_fontAntialias = 1;
    g_configScreen = ConfigScreen{};
    g_configScreen.open = 1;
    g_configScreen.partCount = kConfigParts;
    g_transition.pageComposing = 9;
    ASSERT_EQ(CreatePlane(9, 1024, 768), 1);
    ASSERT_EQ(CreatePlane(1015, kWidth, kHeight), 1);
    ASSERT_EQ(CreatePlane(kReferencePlane, kWidth, kHeight), 1);
    ASSERT_EQ(AllocScreenBuffer(&g_configScreen.fontSample, size_t(kWidth) * kHeight), 1);
    g_gameConfig[ConfigIndex::UseCustomFont] = 1;
  }
  void TearDown() override {
    FreeConfigScreenPictures();
    g_configScreen = ConfigScreen{};
    FreePlane(9);
    FreePlane(kReferencePlane);
    g_transition.pageComposing = savedPage;
    g_fontAntialias = savedAntialias;
    g_gameConfig = saved;
  }
  // The coverage of text drawn as the sample draws it, in face.
  static std::vector<uint8_t> Coverage(const char* face, const char* text) {
    std::vector<uint8_t> buffer(size_t(kWidth) * kHeight, 0);
    ClearPlaneRect(kReferencePlane, nullptr);
    DrawGlyphString(kReferencePlane, 0, 20, 17, 10, 20, face, text, buffer.data(), nullptr);
    return buffer;
  }
  static std::vector<uint8_t> Sample() {
    const uint8_t* p = g_configScreen.fontSample.data;
    return std::vector<uint8_t>(p, p + size_t(kWidth) * kHeight);
  }
  GameConfig saved;
  int savedAntialias = 1;
  PlaneId savedPage = 0;
};

TEST_F(ConfigFontSample, TheCutNameInTheWholeFace) {
  const char kLong[] = "IPA                 Mincho";  // 26 bytes: a font's face field holds it whole
  char cut[sizeof kLong];
  std::memcpy(cut, kLong, sizeof kLong);
  TruncateFaceName(cut);
  ASSERT_EQ(std::strlen(cut), 20u);
  if (platform::MatchFontFile(kLong) != platform::MatchFontFile("IPAMincho") ||
      platform::MatchFontFile(cut) == platform::MatchFontFile(kLong))
    GTEST_SKIP() << "fontconfig here does not resolve the padded name to IPAMincho and its first 20 bytes "
                    "elsewhere";
  struct Case {
    const char* face;
    const char* shown;
  } cases[] = {{"IPAMincho", "IPAMincho"}, {kLong, cut}};
  for (const Case& c : cases) {
    std::strcpy(g_gameConfig.fontFace, c.face);
    const std::vector<uint8_t> expected = Coverage(GetConfiguredFaceName(), c.shown);
    ASSERT_FALSE(expected == std::vector<uint8_t>(expected.size(), 0)) << c.face;
    ASSERT_EQ(DrawConfigScreen(1), 1);
    EXPECT_TRUE(Sample() == expected) << "\"" << c.face << "\" drawn in another face";
  }
  // The cut name is another face here: drawn in it, the sample would not show the chosen one.
  EXPECT_FALSE(Coverage(cut, cut) == Coverage(kLong, cut));
}

// A screen's parts whose picture fails at a later frame leave no plane behind: the screen counts
// none of them, so its close would free only the first.
class ScreenParts : public WideDisplaySuite {};

TEST_F(ScreenParts, AFrameThatFailsLetsGoOfThePartsBeforeIt) {
  TempFolder folder;
  std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder.File("").c_str());
  std::vector<ZokFrameImage> frames(3);
  for (ZokFrameImage& f : frames) {
    f.width = f.height = 4;
    f.planes.assign(3 * 16, 50);
  }
  std::vector<uint8_t> zok;
  ASSERT_TRUE(BuildZokFile(kZokfMagic, 24, frames, zok));
  zok.resize(zok.size() - 8);  // the last frame's data cut short
  ASSERT_TRUE(WriteArchive(folder.File("CHIP.ARC"), {{"cfgbg.zok", zok}}));
  ZokFrameInfo parts[3];
  EXPECT_EQ(LoadScreenParts("cfgbg.zok", parts, 3), 0);
  int w = 0, h = 0;
  for (PlaneId p : {923, 924}) EXPECT_FALSE(GetPlaneSize(p, &w, &h)) << p;  // the parts start at 923
  g_gameFolder[0] = 0;
}

}  // namespace
