// The engine: the first step's cut and halving, progress on the clock, ends, holds and the pages.
#include <gtest/gtest.h>

#include "transition_fixture.h"

namespace {

using Engine = TransitionTest32;

struct RuleCase {
  const char* what;
  int type;
  int fast, lock, skipMode, skipThis, var996;
  bool cut;           // the first step ended it as a cut (type 0, duration 0)
  uint32_t duration;  // otherwise the duration after the first step
};

TEST_P(Engine, FirstStepCutsAndHalves) {
  const RuleCase cases[] = {
      {"plain", 25, 0, 0, 0, 0, 0, false, 1000},
      {"fast 1 halves", 25, 1, 0, 0, 0, 0, false, 500},
      {"fast 3 halves too", 25, 3, 0, 0, 0, 0, false, 500},
      {"fast 2 cuts", 25, 2, 0, 0, 0, 0, true, 0},
      {"fast 1 with variable 996 cuts", 25, 1, 0, 0, 0, 1, true, 0},
      {"variable 996 alone changes nothing", 25, 0, 0, 0, 0, 1, false, 1000},
      {"script lock: fast 1 changes nothing", 25, 1, 1, 0, 0, 0, false, 1000},
      {"script lock: fast 2 changes nothing", 25, 2, 1, 0, 0, 0, false, 1000},
      {"script lock with variable 996", 25, 1, 1, 0, 0, 1, false, 1000},
      {"skip mode cuts", 25, 0, 0, 1, 0, 0, true, 0},
      {"skip mode cuts under the lock", 25, 0, 1, 1, 0, 0, true, 0},
      {"skipping a read message cuts", 42, 0, 0, 0, 1, 0, true, 0},
      {"a hold type is halved", 60, 1, 0, 0, 0, 0, false, 500},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_gameConfig[ConfigIndex::FastEffects] = c.fast;
    g_scriptLock = c.lock;
    g_messageState.skipMode = c.skipMode;
    g_messageState.skipThisMessage = c.skipThis;
    SystemVar(SystemVariable::KeepWindowDuringWaits) = int16_t(c.var996);
    g_transition.pageShown = kOldPage, g_transition.pageComposing = kNewPage;
    At(0);
    StartTransition(c.type, 1000);
    StepTransition();
    if (c.cut) {
      EXPECT_EQ(g_transition.active, 0);
      EXPECT_EQ(g_transition.type, 0);
      EXPECT_EQ(g_transition.duration, 0u);
      EXPECT_EQ(g_transition.pageShown, kNewPage);
      EXPECT_TRUE(IsNew(1, 512, 384));
    } else {
      EXPECT_EQ(g_transition.active, 1);
      EXPECT_EQ(g_transition.type, c.type);
      EXPECT_EQ(g_transition.duration, c.duration);
      // Once only, however long the progress stays 0.
      StepTransition();
      EXPECT_EQ(g_transition.duration, c.duration);
    }
    g_transition.active = 0;
  }
}

// Fast effects halve a transition, but not a 1 ms one down to 0 ms: its progress would stay 0 and
// only a click would end it.
TEST_P(Engine, FastEffectsLeaveA1msTransitionEnding) {
  g_gameConfig[ConfigIndex::FastEffects] = 1;
  for (const int type : {1, 25, 36, 42}) {
    SCOPED_TRACE(type);
    g_transition.pageShown = kOldPage, g_transition.pageComposing = kNewPage;
    At(0);
    StartTransition(type, 1);
    StepTransition();
    At(15);
    StepTransition();
    EXPECT_EQ(g_transition.active, 0);
    EXPECT_TRUE(IsNew(1, 512, 384));
    g_transition.active = 0;
  }
  g_gameConfig[ConfigIndex::FastEffects] = 0;
}

// The shatter needs the Direct3D scene: it is neither halved nor cut by the rules, and with no
// scene running it ends at once, showing the new page.
TEST_P(Engine, ShatterIsExemptAndEndsWithoutTheDirect3DScene) {
  for (int fast : {1, 2}) {
    g_gameConfig[ConfigIndex::FastEffects] = fast;
    g_messageState.skipMode = fast == 2;
    g_transition.pageShown = kOldPage, g_transition.pageComposing = kNewPage;
    StartTransition(47, 1000);
    StepTransition();
    EXPECT_EQ(g_transition.type, 47);
    EXPECT_EQ(g_transition.duration, 1000u);
    EXPECT_EQ(g_transition.active, 0);
    EXPECT_TRUE(IsNew(1, 0, 0));
  }
}

TEST_P(Engine, EveryStartAppliesTheRulesAgain) {
  g_gameConfig[ConfigIndex::FastEffects] = 1;
  StartTransition(25, 1000);
  StepTransition();
  ASSERT_EQ(g_transition.duration, 500u);
  StartTransition(25, 800);  // replaces the running one
  StepTransition();
  EXPECT_EQ(g_transition.duration, 400u);
  // A record filled by hand counts as armed as well, whole or field by field after an end.
  g_transition = TransitionState{1, 0, 25, kOldPage, kNewPage, platform::NowMs(), 600, 0};
  StepTransition();
  EXPECT_EQ(g_transition.duration, 300u);
  g_transition.type = 0;
  StepTransition();
  ASSERT_EQ(g_transition.active, 0);
  g_transition.active = 1, g_transition.type = 142, g_transition.duration = 300;
  g_transition.startMs = platform::NowMs(), g_transition.progress = 0;
  StepTransition();
  EXPECT_EQ(g_transition.duration, 150u);
}

TEST_P(Engine, ProgressFollowsTheClock) {
  At(0);
  StartTransition(25, 2000);
  EXPECT_EQ(GetTransitionProgress(255), 0);
  At(1);
  EXPECT_EQ(GetTransitionProgress(255), 0);
  At(1000);
  EXPECT_EQ(GetTransitionProgress(255), 127);
  At(2000);
  EXPECT_EQ(GetTransitionProgress(255), 255);
  EXPECT_EQ(GetTransitionProgress(0), 0);
  // A value beyond int32 reads as one past the end.
  StartTransition(25, 1);
  At(0x80000000u);
  EXPECT_EQ(GetTransitionProgress(255), 256);
  g_transition.duration = 0;
  EXPECT_EQ(GetTransitionProgress(255), 0);
}

TEST_P(Engine, StepCounts) {
  const struct {
    int type;
    int32_t count;
  } cases[] = {{0, 1},     {1, 16},   {20, 1024},  {21, 18}, {27, 767}, {32, 90}, {142, 511}, {127, 767},
               {145, 767}, {101, 16}, {46, 13824}, {47, 1},  {100, 1},  {146, 1}, {-5, 1}};
  for (const auto& c : cases) EXPECT_EQ(GetTransitionStepCount(c.type), c.count) << c.type;
}

// A crossfade over 255 ms: the blend at 0, half way and the last step, then the end after 256 ms.
TEST_P(Engine, CrossfadeRunsAndEndsOnTime) {
  FillPlane(kOldPage, 0x00402010);
  FillPlane(kNewPage, 0x00C0A080);
  At(0);
  StartTransition(25, 255);
  auto blue = [] { return Blue(Px(1, 300, 300)); };
  StepTransition();
  EXPECT_EQ(g_transition.progress, 0);
  EXPECT_EQ(blue(), 0x40);  // alpha 0: the old page exactly
  At(128);
  StepTransition();
  EXPECT_EQ(g_transition.progress, 128);
  EXPECT_EQ(blue(), (0x40 * 128 + 0xC0 * 128) >> 8);
  At(255);
  StepTransition();
  EXPECT_EQ(g_transition.active, 1);
  EXPECT_EQ(blue(), (0x40 * 1 + 0xC0 * 255) >> 8);  // alpha 255 is not yet the new page
  At(256);
  StepTransition();
  EXPECT_EQ(g_transition.active, 0);
  EXPECT_EQ(blue(), 0xC0);
  EXPECT_EQ(g_transition.pageShown, kNewPage);
  EXPECT_EQ(g_transition.pageComposing, kOldPage);
}

// The mosaic's first step shows the picture on screen before it, not whatever plane 0 holds (here
// black: the presented frame goes to the display's texture).
TEST_P(Engine, TheMosaicStartsFromThePictureShown) {
  ASSERT_EQ(CreatePlane(0, 1024, 1024), 1);
  FillPlane(0, 0);
  FillPlane(kOldPage, 0x00402010);
  FillPlane(kNewPage, 0x00C0A080);
  At(0);
  StartTransition(21, 1800);
  At(10);
  StepTransition();
  EXPECT_EQ(g_transition.progress, 0);
  EXPECT_EQ(Blue(Px(1, 500, 500)), 0x40);
  FreePlane(0);
}

TEST_P(Engine, TableTypeEndsWhenItsStepsAreReached) {
  At(0);
  StartTransition(1, 1600);
  At(1599);
  StepTransition();
  EXPECT_EQ(g_transition.active, 1);
  EXPECT_EQ(g_transition.progress, 15);
  EXPECT_TRUE(IsNew(1, 0, 14));
  EXPECT_TRUE(IsOld(1, 0, 15));
  At(1600);
  StepTransition();
  EXPECT_EQ(g_transition.active, 0);
  EXPECT_TRUE(IsNew(1, 0, 15));
}

TEST_P(Engine, ZeroDurationStaysAtItsFirstStateUntilItsHold) {
  At(0);
  StartTransition(25, 0);
  for (uint32_t t : {0u, 100u, 100000u}) {
    At(t);
    StepTransition();
    EXPECT_EQ(g_transition.active, 1);
    EXPECT_EQ(g_transition.progress, 0);
    EXPECT_TRUE(IsOld(1, 10, 10));
  }
  At(0);
  StartTransition(25, 0);
  g_transition.hold = 300;
  At(299);
  StepTransition();
  EXPECT_EQ(g_transition.active, 1);
  At(300);
  StepTransition();
  EXPECT_EQ(g_transition.active, 0);
  EXPECT_TRUE(IsNew(1, 10, 10));
}

TEST_P(Engine, HoldTypeLeavesTheOutputAloneUntilItsHold) {
  At(0);
  StartTransition(60, 1000);
  g_transition.hold = 300;
  At(200);
  StepTransition();
  EXPECT_EQ(Px(1, 0, 0), outColour & 0xFFFFFF);
  At(300);
  StepTransition();
  EXPECT_EQ(g_transition.active, 0);
  EXPECT_TRUE(IsNew(1, 0, 0));
  // The hold went with that transition: the next crossfade runs its whole second.
  StartTransition(25, 1000);
  At(900);
  StepTransition();
  EXPECT_EQ(g_transition.active, 1);
}

TEST_P(Engine, TypesOutsideTheRangeAreCuts) {
  for (int type : {-3, 146, 1000}) {
    g_transition.pageShown = kOldPage, g_transition.pageComposing = kNewPage;
    StartTransition(type, 1000);
    StepTransition();
    EXPECT_EQ(g_transition.active, 0) << type;
  }
}

TEST_P(Engine, AbortStepsOnceAndKeepsThePicture) {
  At(0);
  StartTransition(25, 1000);
  At(500);
  FinishTransitionForAbort();
  EXPECT_EQ(g_transition.active, 0);
  EXPECT_EQ(g_transition.pageShown, kOldPage);  // not exchanged: the step did not end it
  EXPECT_EQ(Px(kOldPage, 5, 5), Px(1, 5, 5));
  EXPECT_FALSE(IsOld(kOldPage, 5, 5));
}

// Flagged sprite layers are drawn again over the running transition; the end clears the request
// and flags the layers that show animations.
TEST_P(Engine, FlaggedSpriteLayersAreRedrawnOverTheOutput) {
  const PlaneId picture = LayerPicturePlane(2);
  ASSERT_EQ(CreatePlane(picture, 32, 32), 1);
  FillPlane(picture, 0x0000FF00);
  LayerRecord& l = g_layers[2];
  std::vector<uint8_t> mask(32 * 32, 255);
  l.visible = 1;
  l.mask = mask.data();
  l.maskWidth = l.maskHeight = 32;
  l.srcRect = {0, 0, 32, 32};
  l.dstRect = {100, 100, 132, 132};
  g_layers[4].animated = 1;
  g_transitionLayerRedraw.request = 1;
  g_transitionLayerRedraw.layers[1] = 1;
  At(0);
  StartTransition(25, 1000);
  StepTransition();
  EXPECT_EQ(Px(1, 110, 110), Rgb(0, 255, 0) & 0xFFFFFF);
  EXPECT_TRUE(IsOld(1, 99, 99));
  At(2000);
  StepTransition();
  ASSERT_EQ(g_transition.active, 0);
  EXPECT_EQ(Px(kNewPage, 110, 110), Rgb(0, 255, 0) & 0xFFFFFF);  // the shown page once ended
  EXPECT_EQ(g_transitionLayerRedraw.request, 0u);
  EXPECT_EQ(g_transitionLayerRedraw.layers[1], 0u);
  EXPECT_EQ(g_transitionLayerRedraw.layers[3], 1u);
  FreePlane(picture);
}

INSTANTIATE_TEST_SUITE_P(X8R8G8B8, Engine, testing::Values(kDisplayFormats[0]), FormatName);

}  // namespace
