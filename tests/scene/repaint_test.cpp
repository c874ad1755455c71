/*
 * Checks how the scene is repainted outside the normal frame loop: under a menu, on the way back
 * to the game, and after a redraw of whatever screen is open. The fixture replaces most entries of
 * the frame driver's call table with recorders, so a test can compare the exact order and
 * arguments of the calls, while pages, planes and the transition state stay real and are read back
 * as pixels. Each test starts from a fixed clock, cleared layers and variables and pages 9 and 10,
 * and the saved call table is put back afterwards. The second fixture adds a temporary archive of
 * mask pictures and small part planes, to check how a screen's base and parts are blended over the
 * scene.
 */
#include "scene/repaint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/movie/movie.h"
#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "resources/zok_writer.h"
#include "scene/frame_driver.h"
#include "scene/layer_motion.h"
#include "scene/scene.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/screens.h"
#include "script/messages.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "tests/display/display_fixture.h"
#include "tests/support/archive_builder.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/window.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

constexpr uint32_t kScene = 0x204060, kMenu = 0x808080;

// The recorders are lambdas without captures, so what they note and what they answer has to live
// in these globals. SetUp clears the list and the three flags, but not the rectangle.
std::vector<std::string> g_calls;
RECT g_effectWindow;
bool g_backlogOpen, g_menuOpen, g_configOpen;

void Note(const std::string& s) { g_calls.push_back(s); }

// Fills with a colour in the surface's own format (0x00RRGGBB).
void Fill(PlaneId plane, uint32_t rgb) {
  // A failed lock ends only this helper and not the calling test, because ASSERT returns from the
  // function it stands in. Rows are stepped by the pitch in bytes, which may be larger than width
  // times four.
  void* p;
  int pitch;
  platform::Surface* s = PlaneSurface(plane);
  ASSERT_EQ(platform::LockSurface(s, &p, &pitch), platform::SurfaceResult::Ok);
  for (int y = 0; y < platform::SurfaceHeight(s); ++y)
    for (int x = 0; x < platform::SurfaceWidth(s); ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + size_t(y) * pitch)[x] = rgb;
  platform::UnlockSurface(s);
}

// Starts from the default table, so an entry that is not replaced here still runs the real
// function.
FrameDriverCalls RecordingCalls() {
  FrameDriverCalls c = DefaultFrameDriverCalls();
  // The page is looked up when the call happens, so the colour lands on whichever page is being
  // composed at that moment. Finding kScene on a page or on plane 1 later shows where that
  // composed page went.
  c.composeScene = [](int full) {
    Note("ComposeScene " + std::to_string(full));
    Fill(g_transition.pageComposing, kScene);
  };
  c.drawWeatherParticles = [](int t) {
    Note("Weather " + std::to_string(t));
    return 0;
  };
  c.drawFairyEffect = [](uint32_t t) {
    Note("Fairy " + std::to_string(t));
    return 0;
  };
  c.effectManagerExists = [] { return 1; };
  // The rectangle is copied because only a pointer is passed in. It must not be null here, as it
  // is read without a check.
  c.drawEffectAnimations = [](const RECT* w, const RECT*, const RECT*) {
    g_effectWindow = *w;
    Note("EffectAnimations");
    return 1;
  };
  // With no ticker reported, "Ticker" is missing from the expected lists. The drawing entry still
  // records, so a call made in spite of this answer would fail the comparison.
  c.tickerExists = [] { return 0; };
  c.drawTicker = [](const RECT*, const RECT*, const RECT*) {
    Note("Ticker");
    return 0;
  };
  c.drawTargetMarker = [](int i) {
    Note("Marker " + std::to_string(i));
    return 0;
  };
  c.runScreenEffect = [](int t) { Note("ScreenEffect " + std::to_string(t)); };
  c.paintScreenFrame = [](uint32_t t) {
    Note("ScreenFrame " + std::to_string(t));
    return 0;
  };
  c.updateCaption = [](int k, uint32_t t) { Note("Caption " + std::to_string(k) + " " + std::to_string(t)); };
  // The three arguments are joined without separators: "Window 011" means t 0, a 1 and b 1.
  c.drawMessageWindow = [](int t, int a, int b) {
    Note("Window " + std::to_string(t) + std::to_string(a) + std::to_string(b));
  };
  c.isNovelMode = [] { return 0; };
  c.updateWindowText = [](int t, int f, uint32_t) {
    Note("WindowText " + std::to_string(t) + std::to_string(f));
  };
  c.updateNovelText = [](int, int, uint32_t) { Note("NovelText"); };
  c.drawFaceImage = [] { Note("Face"); };
  c.drawClickWaitIcon = [] { Note("ClickWait"); };
  c.flagFacePortraitRedraw = [] {};
  c.drawMovieFrame = [](PlaneId, const RECT*, int) {
    Note("Movie");
    return 0;
  };
  c.isSaveLoadScreenOpen = [] { return 0; };
  c.isConfigScreenOpen = [] { return g_configOpen ? 1 : 0; };
  c.isBacklogScreenOpen = [] { return g_backlogOpen ? 1 : 0; };
  c.isSystemMenuOpen = [] { return g_menuOpen ? 1 : 0; };
  c.isConfirmDialogOpen = [] { return 0; };
  c.isKeywordListOpen = [] { return 0; };
  c.isKeywordDetailOpen = [] { return 0; };
  return c;
}

class Repaint : public WideDisplaySuite {
 protected:
  void SetUp() override {
    g_movieMode = 0;  // a test before may have left a movie playing
    platform::UseTestClock(true, 7000);
    // The table must be saved before it is replaced, since TearDown puts this copy back for the
    // suites that run later.
    saved_ = g_frameDriverCalls;
    g_frameDriverCalls = RecordingCalls();
    g_calls.clear();
    g_backlogOpen = g_menuOpen = g_configOpen = false;
    std::memset(g_scriptVariables, 0, sizeof g_scriptVariables);
    std::memset(g_layers, 0, sizeof g_layers);
    // Pages 9 and 10 take turns as the shown and the composed page; both are created below. Tests
    // read the current numbers from g_transition, because a repaint swaps them.
    g_transition = {0, 0, 0, 9, 10, 0, 0, 0};
    g_messageState.waitClick = 0;
    g_menuBackdropValid = 0;
    g_recomposeRequested = g_modalScreenDirty = g_modalTextDirty = 0;
    g_gameConfig[ConfigIndex::MessageWindowX] = 0;
    g_gameConfig[ConfigIndex::MessageWindowY] = 578;
    for (PlaneId p : {1, 9, 10, 2028, 2029, 2002, kScreenPartsFirstPlane})
      ASSERT_TRUE(CreatePlane(p, 1024, 768));
    Fill(2029, 0x000000);  // the dimming picture
  }
  void TearDown() override {
    g_frameDriverCalls = saved_;
    // The block is what gets freed, not data, which is the aligned address obtained from it.
    // Clearing the struct afterwards prevents a second free and lets the next test start without a
    // mask.
    MaskBuffer& dim = g_gameStartPictures.menuBackdropMask;
    std::free(dim.block);
    dim = MaskBuffer{};
    platform::UseTestClock(false);
  }
  // Gives every pixel of a 1024 x 768 mask the same strength. TearDown frees the buffer, so call
  // this at most once per test; a second call would lose the first block.
  static void GiveDimmingMask(uint8_t value) {
    MaskBuffer& dim = g_gameStartPictures.menuBackdropMask;
    dim.data = AllocAlignedBuffer(1024 * 768, &dim.block);
    ASSERT_NE(dim.data, nullptr);
    dim.width = 1024, dim.height = 768;
    std::memset(dim.data, value, 1024 * 768);
  }

  FrameDriverCalls saved_;
};

// The order is part of the check. Each trailing 0 is the time passed to a recorder that receives
// one, which is how the test sees that nothing advances; the number after "Marker" and the first
// one after "Caption" are indices.
const std::vector<std::string> kOverlays = {
    "Weather 0", "Fairy 0",  "EffectAnimations", "Marker 0",      "Marker 1",    "Marker 2",   "Marker 3",
    "Marker 4",  "Marker 5", "ScreenEffect 0",   "ScreenFrame 0", "Caption 0 0", "Caption 1 0"};

TEST_F(Repaint, RepaintDrawsTheOverlaysWithoutAdvancingAndTheWindowOnlyWhenAsked) {
  struct Case {
    int full, withWindow;
    bool transition, waitClick;
    std::vector<std::string> window;
  } cases[] = {
      {1, 1, false, true, {"Window 011", "WindowText 01", "Face", "ClickWait"}},
      {0, 1, false, false, {"Window 011", "Face", "ClickWait"}},
      {0, 1, true, true, {}},  // a running transition: no message window
      {0, 0, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.full << c.withWindow << c.transition << c.waitClick);
    g_calls.clear();
    g_transition.active = c.transition;
    g_messageState.waitClick = c.waitClick;
    // Read before the repaint, because the page composed now is the one expected to be shown
    // afterwards.
    const int composing = g_transition.pageComposing;
    // Blackens plane 1 so that the scene colour found there at the end comes from this repaint and
    // not from the previous case.
    Fill(1, 0);
    RepaintScene(c.full, c.withWindow);
    std::vector<std::string> expected{"ComposeScene " + std::to_string(c.full)};
    expected.insert(expected.end(), kOverlays.begin(), kOverlays.end());
    expected.insert(expected.end(), c.window.begin(), c.window.end());
    EXPECT_THAT(g_calls, ElementsAreArray(expected));
    EXPECT_EQ(g_transition.pageShown, composing);
    EXPECT_EQ(PlanePixel32(1, 500, 500), kScene);
  }
}

// The window is 1024 x 190. A configured position of (30, 700) would reach x 1054 and y 890, so it
// is moved back to left 1024 - 1024 = 0 and top 768 - 190 = 578.
TEST_F(Repaint, WindowRectangleIsKeptOnTheScreen) {
  g_gameConfig[ConfigIndex::MessageWindowX] = 30;
  g_gameConfig[ConfigIndex::MessageWindowY] = 700;
  RepaintScene(0, 0);
  EXPECT_EQ(g_effectWindow.left, 0);
  EXPECT_EQ(g_effectWindow.top, 578);
  EXPECT_EQ(g_effectWindow.right, 1024);
  EXPECT_EQ(g_effectWindow.bottom, 768);
}

TEST_F(Repaint, MenuBackdropIsTheDimmedSceneUnlessVariable992IsSet) {
  EXPECT_EQ(DrawMenuBackdrop(), 0);  // no dimming mask: nothing drawn
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_menuBackdropValid, 0);

  GiveDimmingMask(127);
  const int composing = g_transition.pageComposing;
  const int page = DrawMenuBackdrop();
  EXPECT_EQ(g_menuBackdropValid, 1);
  // The repaint flipped the pages; the dimmed screen goes to the page being composed.
  EXPECT_EQ(page, g_transition.pageComposing);
  EXPECT_NE(page, composing);
  // The dimming picture is black, so mask value 127 darkens the scene to about half. Plane 2028
  // keeps the result, and the returned page carries a copy of it.
  const uint32_t dimmed = ExpectedMaskBlend(kScene, 0, 127);
  EXPECT_EQ(PlanePixel32(2028, 10, 10), dimmed);
  EXPECT_EQ(PlanePixel32(page, 10, 10), dimmed);
  EXPECT_EQ(PlanePixel32(g_transition.pageShown, 10, 10), kScene);

  g_calls.clear();
  DrawMenuBackdrop();  // still valid: not drawn again
  EXPECT_TRUE(g_calls.empty());

  // Without this the kept backdrop would be reused and the variable would have no effect on the
  // picture. The dimming mask is still present, so the undimmed colour below is due to the
  // variable alone.
  g_menuBackdropValid = 0;
  SystemVar(SystemVariable::AskBeforeQuit) = 1;
  const int shown = DrawMenuBackdrop();
  EXPECT_EQ(shown, g_transition.pageShown);
  EXPECT_EQ(PlanePixel32(2028, 10, 10), kScene);
  EXPECT_EQ(PlanePixel32(shown, 10, 10), kScene);
}

// Plane 1 holds the menu as it was last seen. It must end up on the shown page and the new scene
// on the composed one, so the transition runs from menu to scene. The start time is the test
// clock's 7000.
TEST_F(Repaint, ReturnToGameRunsATransitionFromTheMenuToTheScene) {
  Fill(1, kMenu);
  ReturnToGame();
  EXPECT_EQ(g_recomposeRequested, 1);
  EXPECT_EQ(PlanePixel32(g_transition.pageShown, 5, 5), kMenu);
  EXPECT_EQ(PlanePixel32(g_transition.pageComposing, 5, 5), kScene);
  EXPECT_EQ(g_transition.active, 1);
  EXPECT_EQ(g_transition.type, 142);
  EXPECT_EQ(g_transition.duration, 300u);
  EXPECT_EQ(g_transition.startMs, 7000u);
  EXPECT_EQ(g_transition.progress, 0);
  EXPECT_EQ(g_transition.stepped, 0);
}

TEST_F(Repaint, RedrawActiveScreenRebuildsWhatIsOpen) {
  struct Case {
    bool backlog, menu;
    std::vector<std::string> calls;
    int screenDirty;
  } cases[] = {
      {false, false, {"ComposeScene 0"}, 0},
      {true, false, {"ComposeScene 0"}, 1},  // the scene behind the backlog, its masks, then its redraw
      {false, true, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.backlog << c.menu);
    g_backlogOpen = c.backlog, g_menuOpen = c.menu;
    g_calls.clear();
    // The flags start at the opposite of what most cases expect, so the checks below prove that
    // the redraw changed them.
    g_menuBackdropValid = 1;
    g_modalScreenDirty = 0;
    g_transition.active = 1;
    const int composing = g_transition.pageComposing;
    RedrawActiveScreen();
    std::vector<std::string> calls;
    // Only the scene and movie calls are compared; the overlay calls of a repaint are covered by
    // the test of RepaintScene.
    for (const std::string& s : g_calls)
      if (s.rfind("ComposeScene", 0) == 0 || s == "Movie") calls.push_back(s);
    EXPECT_THAT(calls, ElementsAreArray(c.calls));
    EXPECT_EQ(g_modalScreenDirty, c.screenDirty);
    EXPECT_EQ(g_menuBackdropValid, 0);
    EXPECT_EQ(g_transition.active, 0);
    // Flipped once in every case (and once more by the backlog's repaint).
    EXPECT_EQ(g_transition.pageShown == composing, !c.backlog);
    if (c.backlog || c.menu) {
      EXPECT_EQ(g_modalTextDirty, 1);
    }
    // Cleared so that the menu case has to set the flag itself and cannot pass on what the backlog
    // case left behind.
    g_modalTextDirty = 0;
  }
}

// A script transition with a hold, dropped by the redraw: the hold goes with it, and the return to
// the game that follows runs its whole 300 ms.
TEST_F(Repaint, ATransitionDroppedByTheRedrawTakesItsHoldAlong) {
  StartTransition(25, 1000);
  g_transition.hold = 50;
  RedrawActiveScreen();
  EXPECT_EQ(g_transition.hold, 0u);
  ReturnToGame();
  // The return starts at 7000. At 7100 it has run 100 of its 300 ms and is still active; at 7350
  // it is 50 ms past its end.
  platform::AdvanceTestClock(100);
  StepTransition();
  EXPECT_EQ(g_transition.active, 1);
  platform::AdvanceTestClock(250);
  StepTransition();
  EXPECT_EQ(g_transition.active, 0);
}

// A screen picture of three parts: the base over the whole screen and two parts placed on it.
class ScreenMasks : public Repaint {
 protected:
  void SetUp() override {
    Repaint::SetUp();
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("morowa_screen_masks_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::vector<ZokFrameImage> frames(3);
    auto frame = [](int w, int h, uint8_t v) {
      ZokFrameImage f;
      f.width = w, f.height = h;
      f.planes.assign(size_t(w) * h, v);
      return f;
    };
    frames[0] = frame(1024, 768, 127);
    frames[1] = frame(100, 50, 255);
    frames[2] = frame(40, 40, 255);
    std::vector<uint8_t> three, one, broken, translucent, smallPart, smallBase;
    ASSERT_TRUE(BuildZokFile(kZokfMagic, 8, frames, three));
    // The part masks are 128 here, so a blend of a white part would clearly change its colour. The
    // test of the settings screen depends on that.
    ASSERT_TRUE(
        BuildZokFile(kZokfMagic, 8, {frames[0], frame(100, 50, 128), frame(40, 40, 128)}, translucent));
    ASSERT_TRUE(BuildZokFile(kZokfMagic, 8, {frames[0], frame(10, 10, 255), frames[2]}, smallPart));
    ASSERT_TRUE(BuildZokFile(kZokfMagic, 8, {frame(512, 384, 127), frames[1], frames[2]}, smallBase));
    ASSERT_TRUE(BuildZokFile(kZokfMagic, 8, {frames[0]}, one));
    ZokFrameImage colour = frame(100, 50, 0);
    // A 24-bit picture needs three bytes per pixel, 100 * 50 * 3 = 15000, so the one-byte planes
    // made by the helper are replaced.
    colour.planes.assign(100 * 50 * 3, 0);
    ASSERT_TRUE(BuildZokFile(kZokfMagic, 24, {colour}, broken));
    ASSERT_TRUE(WriteArchive((dir_ / "CHIP.ARC").string(), {{"blog.msk", three},
                                                            {"cfgbg.msk", translucent},
                                                            {"one.msk", one},
                                                            {"bad.msk", broken},
                                                            {"smallpart.msk", smallPart},
                                                            {"smallbase.msk", smallBase}}));
    // Saved before the folder is redirected to the temporary archive; TearDown must restore it
    // before later tests look for their files.
    std::memcpy(savedFolder_, g_gameFolder, sizeof savedFolder_);
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", dir_.string().c_str());
    // Each entry gives width, height, then the position on the screen. Part 1 covers x 200 to 299
    // and y 300 to 349, so screen pixel (250, 320) is its own pixel (50, 20). Entry 0, the base,
    // stays zero.
    parts_[1] = {100, 50, 200, 300, 0, 0};
    parts_[2] = {40, 40, 900, 700, 0, 0};
    Fill(1, kScene);
    Fill(kScreenPartsFirstPlane, 0);
    // The base plane already exists from Repaint::SetUp, so only the parts are created. They are
    // white and the base black, which lets a pixel tell which of them was blended.
    for (int i = 1; i <= 2; ++i) {
      ASSERT_TRUE(CreatePlane(kScreenPartsFirstPlane + i, parts_[i].width, parts_[i].height));
      Fill(kScreenPartsFirstPlane + i, 0xFFFFFF);
    }
  }
  void TearDown() override {
    std::memcpy(g_gameFolder, savedFolder_, sizeof savedFolder_);
    std::filesystem::remove_all(dir_);
    Repaint::TearDown();
  }
  std::filesystem::path dir_;
  char savedFolder_[sizeof g_gameFolder];
  ZokFrameInfo parts_[3]{};
};

TEST_F(ScreenMasks, PartsAreBlendedOverTheBaseAndTheScene) {
  ASSERT_EQ(LoadScreenMasks(parts_, 3, "blog.msk", 0), 1);
  // The expected colours are built in two steps: the black base over the scene at 127, then the
  // white part over that result at 255. The part planes receive the blended pixels too, not just
  // plane 1.
  const uint32_t base = ExpectedMaskBlend(kScene, 0, 127);
  EXPECT_EQ(PlanePixel32(1, 10, 10), base);
  EXPECT_EQ(PlanePixel32(kScreenPartsFirstPlane, 10, 10), base);
  EXPECT_EQ(PlanePixel32(1, 250, 320), ExpectedMaskBlend(base, 0xFFFFFF, 255));
  EXPECT_EQ(PlanePixel32(kScreenPartsFirstPlane + 1, 50, 20), ExpectedMaskBlend(base, 0xFFFFFF, 255));
  EXPECT_EQ(PlanePixel32(kScreenPartsFirstPlane + 2, 5, 5), ExpectedMaskBlend(base, 0xFFFFFF, 255));
}

TEST_F(ScreenMasks, BaseOnlyOneFrameAndFailures) {
  struct Case {
    const char* name;
    int baseOnly, partCount, result;
    bool partBlended;
  } cases[] = {
      {"blog.msk", 1, 3, 1, false},      {"one.msk", 0, 3, 1, false},  // one frame: only the base
      {"blog.msk", 0, 2, 1, true},                                     // parts past the table are left out
      {"bad.msk", 0, 3, 0, false},        // not an 8-bit picture: nothing touched
      {"smallpart.msk", 0, 3, 0, false},  // a mask smaller than its part: nothing touched
      {"smallbase.msk", 0, 3, 0, false},  // a base mask smaller than the screen
      {"none.msk", 0, 3, 0, false},       // no such file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled again for each case, because a successful load overwrites the planes with blended
    // pixels.
    Fill(1, kScene);
    Fill(kScreenPartsFirstPlane, 0);
    Fill(kScreenPartsFirstPlane + 1, 0xFFFFFF);
    Fill(kScreenPartsFirstPlane + 2, 0xFFFFFF);
    EXPECT_EQ(LoadScreenMasks(parts_, c.partCount, c.name, c.baseOnly), c.result);
    const uint32_t base = c.result ? ExpectedMaskBlend(kScene, 0, 127) : kScene;
    EXPECT_EQ(PlanePixel32(1, 10, 10), base);
    EXPECT_EQ(PlanePixel32(kScreenPartsFirstPlane, 10, 10), c.result ? base : 0u);
    // Where the part is not blended, this spot shows the same colour as the rest of the screen:
    // the dimmed base after a success, the bare scene after a failure.
    EXPECT_EQ(PlanePixel32(1, 250, 320), c.partBlended ? ExpectedMaskBlend(base, 0xFFFFFF, 255) : base);
    // Part 2 stays white in every case: it is skipped for a base-only load or a single frame, lies
    // past a table of two, or the load fails.
    EXPECT_EQ(PlanePixel32(kScreenPartsFirstPlane + 2, 5, 5), 0xFFFFFFu);
  }
}

// The settings screen draws its parts through their masks: the repaint after the display was made
// again leaves them as loaded (blended here as well, a half-transparent part showed at a quarter).
TEST_F(ScreenMasks, TheRepaintBehindTheSettingsScreenBlendsItsBaseOnly) {
  // The flag answers the driver's question whether the screen is open, while g_configScreen holds
  // the part table; both are set here.
  g_configOpen = true;
  g_configScreen.open = 1;
  g_configScreen.partCount = 3;
  for (int i = 0; i < 3; ++i) g_configScreen.parts[i] = parts_[i];
  RedrawActiveScreen();
  EXPECT_EQ(PlanePixel32(kScreenPartsFirstPlane + 1, 50, 20), 0xFFFFFFu);
  EXPECT_EQ(PlanePixel32(kScreenPartsFirstPlane + 2, 5, 5), 0xFFFFFFu);
  // Reset by hand, because neither SetUp nor TearDown touches this global and a later test would
  // find the screen open.
  g_configScreen = {};
}

}  // namespace
