/*
 * Drives UpdateAndPresentFrame one frame at a time and checks which drawing and stepping calls it
 * makes, and in what order. The driver reaches the rest of the game through the table
 * g_frameDriverCalls, which the fixture replaces with lambdas that answer from g_world and append
 * their names to g_calls. Other inputs, such as the movie mode, the dirty flags, the transition
 * and the layer clocks, are real globals that the driver reads and writes directly. A test
 * therefore sets both kinds of state, runs a frame, and compares the log and the changed globals
 * with what it expects.
 */
#include "scene/frame_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/movie/movie.h"
#include "display/d3d_effects.h"
#include "display/transition.h"
#include "scene/animation.h"
#include "scene/face_portrait.h"
#include "scene/fog_fairy.h"
#include "scene/layer_geometry.h"
#include "scene/layer_motion.h"
#include "scene/overlays.h"
#include "scene/repaint.h"
#include "scene/scene.h"
#include "scene/screen_effects.h"
#include "scene/weather.h"
#include "screens/backlog_screen.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/replay_screen.h"
#include "screens/save_load_screen.h"
#include "screens/system_menu.h"
#include "script/script.h"
#include "script/timers.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// What the recording table answers, and what it heard.
struct World {
  // Answers for the table's queries, used as truth values. Zeroing the struct gives an idle scene:
  // no screen open, no effect running, nothing changed. The field confirm answers both the "open"
  // and the "shown" query of the dialog, so the two cannot disagree in these tests.
  int d3d, config, saveLoad, systemMenu, confirm, choiceShown, fog, movieEnds;
  int configDraws;
  int motionChanged;
  uint32_t animationChanges;
};
World g_world;
std::vector<std::string> g_calls;

// The position in g_calls is the call order, so a test may compare the whole list or index into
// it. Clear the list between two frames of one test, or the second comparison still sees the first
// frame.
void Note(const std::string& s) { g_calls.push_back(s); }

FrameDriverCalls RecordingCalls() {
  FrameDriverCalls c{};
  c.isD3DSceneActive = [] { return g_world.d3d; };
  c.isHxrScreenOpen = [] { return 0; };
  c.isSaveLoadScreenOpen = [] { return g_world.saveLoad; };
  c.isConfigScreenOpen = [] { return g_world.config; };
  // Unlike its neighbours this one reads the real backlog state, so a test opens the backlog with
  // g_backlog.screenOpen and not through g_world.
  c.isBacklogScreenOpen = [] { return int(g_backlog.screenOpen); };
  c.isSystemMenuOpen = [] { return g_world.systemMenu; };
  c.isConfirmDialogOpen = [] { return g_world.confirm; };
  c.isConfirmDialogShown = [] { return g_world.confirm; };
  c.isKeywordDetailOpen = [] { return 0; };
  c.isKeywordListOpen = [] { return 0; };
  c.isInsetFrameMovingOrScrolling = [] { return 0; };
  c.isFogRunning = [] { return g_world.fog; };
  c.isFairyRunning = [] { return 0; };
  c.effectManagerExists = [] { return 0; };
  c.tickerExists = [] { return 0; };
  c.isScreenEffectCounting = [] { return 0; };
  c.isChoiceWindowShown = [] { return g_world.choiceShown; };
  c.isOverlayPictureShown = [] { return 0; };
  c.isNovelMode = [] { return 0; };
  c.isSoftwareStretch = [] { return 0; };
  c.renderD3DEffects = [](uint32_t) { Note("RenderD3DEffects"); };
  c.drawMovieFrame = [](PlaneId plane, const RECT*, int) {
    Note("DrawMovieFrame " + std::to_string(plane));
    // A nonzero answer tells the driver that the movie has finished; it then releases the movie
    // and leaves movie mode.
    return g_world.movieEnds;
  };
  c.releaseMovie = [] { Note("ReleaseMovie"); };
  c.drawConfigScreen = [](int force) {
    Note("DrawConfigScreen " + std::to_string(force));
    return g_world.configDraws;
  };
  c.clearConfigScreenRedraw = [] {};
  c.stepTransition = [] { Note("StepTransition"); };
  c.drawSaveLoadScreen = [] { Note("DrawSaveLoadScreen"); };
  c.composeScene = [](int full) { Note("ComposeScene " + std::to_string(full)); };
  c.resumeGameClock = [](uint32_t) { Note("ResumeGameClock"); };
  c.drawHxrScreen = [](uint32_t, PlaneId, const ClientPoint*) { return 0; };
  c.drawKeywordDetail = [] { return 1; };
  c.drawKeywordList = [] { return 1; };
  c.drawBacklogScreen = [] { Note("DrawBacklogScreen"); };
  c.drawMenuBackdrop = [] {
    Note("DrawMenuBackdrop");
    return 0;
  };
  c.stepAnimations = [](int) {
    Note("StepAnimations");
    return g_world.animationChanges;
  };
  c.updateInsetFrame = [] { Note("UpdateInsetFrame"); };
  c.updateLayerMotion = [] {
    Note("UpdateLayerMotion");
    return g_world.motionChanged;
  };
  c.updateLayerZoom = [] {
    Note("UpdateLayerZoom");
    return 0;
  };
  c.advanceFogEffect = [](uint32_t) { Note("AdvanceFogEffect"); };
  c.drawFairyEffect = [](uint32_t) { return 0; };
  c.drawWeatherParticles = [](int ticks) {
    Note("DrawWeatherParticles " + std::to_string(ticks));
    return 0;
  };
  c.drawEffectAnimations = [](const RECT*, const RECT*, const RECT*) { return 0; };
  c.advanceTicker = [](int) {};
  c.drawTicker = [](const RECT*, const RECT*, const RECT*) { return 0; };
  c.drawTargetMarker = [](int i) {
    // Logged for index 0 alone, so the expected lists hold one entry however many markers the
    // driver goes through.
    if (i == 0) Note("DrawTargetMarker");
    return 0;
  };
  c.advanceTargetMarker = [](int, uint32_t) {};
  c.runScreenEffect = [](int) { Note("RunScreenEffect"); };
  c.paintScreenFrame = [](uint32_t) {
    Note("PaintScreenFrame");
    return 0;
  };
  c.redrawMessageText = [](int) { Note("RedrawMessageText"); };
  c.flagFacePortraitRedraw = [] {};
  c.drawMessageWindow = [](int ticks, int rows, int base) {
    // The arguments become part of the entry, so comparing the text also checks the numbers:
    // "DrawMessageWindow 13 1 1" means 13 ticks, rows 1, base 1.
    Note("DrawMessageWindow " + std::to_string(ticks) + " " + std::to_string(rows) + " " +
         std::to_string(base));
  };
  c.updateWindowText = [](int ticks, int force, uint32_t) {
    Note("UpdateWindowText " + std::to_string(ticks) + " " + std::to_string(force));
  };
  c.updateNovelText = [](int, int, uint32_t) { Note("UpdateNovelText"); };
  c.drawFaceImage = [] { Note("DrawFaceImage"); };
  c.drawClickWaitIcon = [] { Note("DrawClickWaitIcon"); };
  c.updateCaption = [](int which, uint32_t) { Note("UpdateCaption " + std::to_string(which)); };
  c.drawSystemMenu = [](int) { Note("DrawSystemMenu"); };
  c.drawOverlayPicture = [](uint32_t) { Note("DrawOverlayPicture"); };
  c.drawConfirmDialog = [](int) { Note("DrawConfirmDialog"); };
  c.copyScreenToTexture = [] { Note("CopyScreenToTexture"); };
  // Logged as "Present", not under the entry's own name. It is the last call in each frame whose
  // full list is checked here.
  c.scaleFrameToOutput = [](int) { Note("Present"); };
  return c;
}

// The usual tail of a frame, after either the scene or an open screen. A confirmation dialog goes
// between the menu and the texture copy, and the Direct3D path uses nothing of this but "Present".
const std::vector<std::string> kScreensAndPresent = {"DrawSystemMenu", "CopyScreenToTexture", "Present"};

// Takes the first list by value, so appending to it leaves the caller's list as it was, and a
// braced list can be passed directly.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class FrameDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is global to the test program, so it is kept here and put back in TearDown;
    // otherwise later tests would go on calling the recording lambdas.
    saved_ = g_frameDriverCalls;
    g_frameDriverCalls = RecordingCalls();
    g_world = {};
    g_calls.clear();
    // The 9 and 10 are the numbers of the two scene pages. Tests that expect a flip look for
    // pageShown 10 and, in one case, pageComposing 9 afterwards.
    g_transition = {0, 0, 0, 9, 10, 0, 0, 0};
    g_movieMode = 0;
    // These globals bypass the table, so zeroing g_world does not reset them. A flag or an active
    // clock left over from an earlier test would add calls to the log.
    g_recomposeRequested = g_modalScreenDirty = g_modalTextDirty = 0;
    std::memset(&g_layerMoveClock, 0, sizeof g_layerMoveClock);
    std::memset(&g_layerZoomClock, 0, sizeof g_layerZoomClock);
    std::memset(g_layers, 0, sizeof g_layers);
    std::memset(&g_messageWindowFade, 0, sizeof g_messageWindowFade);
    std::memset(&g_clickWait, 0, sizeof g_clickWait);
    std::memset(&g_scriptTimer, 0, sizeof g_scriptTimer);
    std::memset(g_scriptVariables, 0, sizeof g_scriptVariables);
    ClearBacklog();
  }
  void TearDown() override { g_frameDriverCalls = saved_; }
  FrameDriverCalls saved_;
};

// The scene overlays through the captions for a frame that changes nothing.
std::vector<std::string> QuietOverlays(int ticks) {
  const std::string t = std::to_string(ticks);
  // The text calls are part of the quiet list because the message window is gone over even when
  // the picture stays the same. A ComposeScene or RedrawMessageText entry is absent here, and its
  // presence marks a changed picture.
  return {"DrawWeatherParticles " + t,
          "DrawTargetMarker",
          "RunScreenEffect",
          "PaintScreenFrame",
          "DrawMessageWindow " + t + " 1 1",
          "UpdateWindowText " + t + " 0",
          "DrawFaceImage",
          "DrawClickWaitIcon",
          "UpdateCaption 0",
          "UpdateCaption 1"};
}

TEST_F(FrameDriverTest, IdleSceneFrameRunsTheFixedOrder) {
  // A tick is 15 ms of the first argument, rounded down: 16 ms gives 1. No layer clock is active,
  // so neither UpdateLayerMotion nor UpdateLayerZoom appears, and with nothing changed the scene
  // is not composed.
  UpdateAndPresentFrame(16, 1000, nullptr);
  EXPECT_THAT(g_calls,
              ElementsAreArray(Join(Join({"StepAnimations"}, QuietOverlays(1)), kScreensAndPresent)));
}

TEST_F(FrameDriverTest, TicksAreCappedForTheSceneButNotForTheChoiceWindow) {
  g_world.choiceShown = 1;
  // 200 / 15 gives 13 ticks. The scene's steps are held to 8 so that a long frame does not make
  // them jump, while the choice window receives the full 13.
  UpdateAndPresentFrame(200, 1000, nullptr);
  auto expected = Join({"StepAnimations"}, QuietOverlays(8));
  // The choice window is a second DrawMessageWindow call, placed after the click-wait icon and
  // before the two captions, which are the last two entries of the quiet list.
  expected.insert(expected.end() - 2, "DrawMessageWindow 13 1 1");
  EXPECT_THAT(g_calls, ElementsAreArray(Join(expected, kScreensAndPresent)));
  g_calls.clear();
  // 5 / 15 would be 0 ticks, which is raised to 1. Entry 0 is StepAnimations, so the particles are
  // entry 1.
  UpdateAndPresentFrame(5, 1000, nullptr);  // under one pass still counts one tick
  EXPECT_EQ(g_calls[1], "DrawWeatherParticles 1");
}

TEST_F(FrameDriverTest, MotionRecomposesAndTheBusyWindowUpdatesOnlyWhileFading) {
  g_layerMoveClock.active = 1;
  g_world.motionChanged = 1;
  g_messageWindowFade.fading = 1;
  // 45 ms gives 3 ticks. While the move clock runs, the window, face and click-wait icon are not
  // drawn; UpdateWindowText stays because the window is fading. The composition has to come before
  // the overlays, which are drawn on top of it.
  UpdateAndPresentFrame(45, 1000, nullptr);
  EXPECT_THAT(g_calls, ElementsAreArray(Join(
                           {"StepAnimations", "UpdateLayerMotion", "ComposeScene 0", "DrawWeatherParticles 3",
                            "DrawTargetMarker", "RunScreenEffect", "PaintScreenFrame", "UpdateWindowText 3 0",
                            "UpdateCaption 0", "UpdateCaption 1"},
                           kScreensAndPresent)));
  // Composing ends in a page flip: the page just filled is shown, and the one shown before becomes
  // the next to be composed.
  EXPECT_EQ(g_transition.pageShown, 10);
  EXPECT_EQ(g_transition.pageComposing, 9);
}

TEST_F(FrameDriverTest, AnimationChangeRecomposesOnlyWithTheClocksIdle) {
  g_world.animationChanges = 1;
  // A visible, transformed layer holds a picture rendered earlier, so a change in its animation
  // must set rerender or the old picture would be composed again.
  g_layers[2].visible = g_layers[2].transformed = 1;
  UpdateAndPresentFrame(15, 1000, nullptr);
  EXPECT_EQ(g_calls[1], "ComposeScene 0");
  EXPECT_EQ(g_layers[2].rerender, 1);
  EXPECT_THAT(g_calls, ::testing::Contains("RedrawMessageText"));  // the picture under the window changed
  g_calls.clear();
  g_layerZoomClock.active = 1;
  UpdateAndPresentFrame(15, 1000, nullptr);
  EXPECT_THAT(g_calls, ::testing::Not(::testing::Contains("ComposeScene 0")));
}

TEST_F(FrameDriverTest, RecomposeRequestIsServedByTheModalPathAndGoesOnWithTheScene) {
  g_recomposeRequested = 1;
  UpdateAndPresentFrame(15, 1000, nullptr);
  // Here ComposeScene comes before StepAnimations, whereas a motion composes after it. The game
  // clock is resumed before the animations step, and the same frame then continues with the scene.
  EXPECT_THAT(g_calls, ElementsAreArray(Join(
                           Join({"ComposeScene 0", "ResumeGameClock", "StepAnimations"}, QuietOverlays(1)),
                           kScreensAndPresent)));
  EXPECT_EQ(g_recomposeRequested, 0);
  EXPECT_EQ(g_transition.pageShown, 10);
}

TEST_F(FrameDriverTest, OpenScreenRedrawsOnlyWhenDirtyAndAdvancesNothing) {
  g_backlog.screenOpen = 1;
  g_modalScreenDirty = 1;
  UpdateAndPresentFrame(15, 1000, nullptr);
  // ElementsAre compares the complete log, so this also proves that no animation, particle or text
  // call ran behind the open screen.
  EXPECT_THAT(g_calls, ElementsAre("DrawBacklogScreen", "DrawSystemMenu", "CopyScreenToTexture", "Present"));
  EXPECT_EQ(g_modalScreenDirty, 0);
  EXPECT_EQ(g_transition.pageShown, 10);
  g_calls.clear();
  UpdateAndPresentFrame(15, 1000, nullptr);
  // The first frame cleared the dirty flag, so the second adds no drawing of the backlog and
  // consists of the tail alone.
  EXPECT_THAT(g_calls, ElementsAreArray(kScreensAndPresent));

  // With the system menu (and no backlog) the dimmed backdrop is drawn; a confirmation dialog is drawn last.
  g_backlog.screenOpen = 0;
  g_world.systemMenu = g_world.confirm = 1;
  g_modalScreenDirty = 1;
  g_calls.clear();
  UpdateAndPresentFrame(15, 1000, nullptr);
  EXPECT_THAT(g_calls, ElementsAre("DrawMenuBackdrop", "DrawSystemMenu", "DrawConfirmDialog",
                                   "CopyScreenToTexture", "Present"));

  // A running transition is stepped instead.
  g_transition.active = 1;
  g_calls.clear();
  UpdateAndPresentFrame(15, 1000, nullptr);
  EXPECT_THAT(g_calls, ElementsAre("StepTransition", "DrawSystemMenu", "DrawConfirmDialog",
                                   "CopyScreenToTexture", "Present"));
}

TEST_F(FrameDriverTest, SettingsScreenDrawsWithTheTextFlagAndFlipsWhenItDrew) {
  g_world.config = 1;
  g_world.configDraws = 1;
  g_modalTextDirty = 1;
  UpdateAndPresentFrame(15, 1000, nullptr);
  EXPECT_THAT(g_calls, ElementsAre("DrawConfigScreen 1", "DrawSystemMenu", "CopyScreenToTexture", "Present"));
  EXPECT_EQ(g_modalTextDirty, 0);
  EXPECT_EQ(g_transition.pageShown, 10);
}

TEST_F(FrameDriverTest, FullScreenMovieTakesPrecedenceAndItsEndRecomposes) {
  g_backlog.screenOpen = 1;
  g_movieMode = 2;
  g_world.movieEnds = 1;
  g_world.fog = 1;
  UpdateAndPresentFrame(15, 1000, nullptr);
  EXPECT_EQ(g_movieMode, 0);
  // IsSupersetOf ignores order, so the check of entry 0 below is what fixes the movie frame as the
  // first call. The open backlog and the running fog are set to show that neither is served in a
  // frame that belongs to the movie.
  EXPECT_THAT(g_calls, ::testing::IsSupersetOf({"DrawMovieFrame 1", "ReleaseMovie", "ComposeScene 0"}));
  EXPECT_THAT(g_calls, ::testing::Not(::testing::Contains("AdvanceFogEffect")));
  EXPECT_THAT(g_calls, ::testing::Not(::testing::Contains("DrawBacklogScreen")));
  EXPECT_EQ(g_calls[0], "DrawMovieFrame 1");
}

TEST_F(FrameDriverTest, Direct3DEffectAloneDrawsTheFrame) {
  g_world.d3d = 1;
  g_recomposeRequested = 1;
  UpdateAndPresentFrame(15, 1000, nullptr);
  EXPECT_THAT(g_calls, ElementsAre("RenderD3DEffects", "Present"));
  // The request is not consumed on this path and stays pending, as the scene was not composed. The
  // system menu and the texture copy are skipped too.
  EXPECT_EQ(g_recomposeRequested, 1);
}

TEST_F(FrameDriverTest, BackgroundMovieFeedsThePageBeforeTheTransitionSteps) {
  g_movieMode = 3;
  g_transition.active = 1;
  UpdateAndPresentFrame(15, 1000, nullptr);
  // Mode 3 draws to plane 14, where the full-screen mode 2 draws to plane 1. The scene is composed
  // from the new movie frame before the transition steps, so the transition works with the current
  // picture. Calls after the third are not checked.
  EXPECT_THAT(std::vector<std::string>(g_calls.begin(), g_calls.begin() + 3),
              ElementsAre("DrawMovieFrame 14", "ComposeScene 0", "StepTransition"));
}

}  // namespace
