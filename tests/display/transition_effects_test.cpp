// Rule masks, the blended, pushed, rotated, noisy and waving transitions.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "transition_fixture.h"

namespace {

using Effects = TransitionTest32;

// Every pixel from its position: red x, green y, blue x / 256 + 16 y / 256 (all 8-bit).
uint32_t Pattern(int x, int y) { return Rgb(x & 255, y & 255, (x >> 8) | ((y >> 8) << 4)); }

TEST_P(Effects, RuleMaskFromEitherRule) {
  MakeRuleImage(1024, 768, [](int x, int) { return x & 255; });
  ASSERT_EQ(BuildRuleMask(0, 100, 0), 1);
  EXPECT_EQ(g_transitionMask[0], 100);
  EXPECT_EQ(g_transitionMask[99], 1);
  EXPECT_EQ(g_transitionMask[100], 0);
  EXPECT_EQ(g_transitionMask[1024 * 700 + 200], 0);
  ASSERT_EQ(BuildRuleMask(0, 100, 1), 1);
  EXPECT_EQ(g_transitionMask[0], 101);
  EXPECT_EQ(g_transitionMask[200], 255);
  // Rule image 1 is "SaveEf.msk"; missing, nothing is built.
  EXPECT_EQ(BuildRuleMask(1, 100, 0), 0);
  MakeRule(&g_gameStartPictures.saveEffectRule, 1024, 768, [](int, int) { return 40; });
  ASSERT_EQ(BuildRuleMask(1, 100, 0), 1);
  EXPECT_EQ(g_transitionMask[0], 60);
  EXPECT_EQ(BuildRuleMask(2, 100, 0), 0);
}

// A rule picture smaller than the screen is refused by everything that reads it.
TEST_P(Effects, RuleTooSmallFailsSoundly) {
  MakeRuleImage(16, 16, [](int, int) { return 0; });
  std::memset(g_transitionMask, 7, kTransitionMaskSize);
  EXPECT_EQ(BuildRuleMask(0, 100, 0), 0);
  EXPECT_EQ(g_transitionMask[0], 7);
  EXPECT_EQ(TransitionRuleSweep(g_ruleImage.mask, 16, 16, kNewPage, kOldPage, 200, 0), 0);
  EXPECT_EQ(TransitionMaskedZoom(kNewPage, kOldPage, 10, g_ruleImage.mask, 16, 16, 0), 0);
  EXPECT_EQ(Px(1, 0, 0), outColour & 0xFFFFFF);
  // The engine steps such transitions without drawing from the rule.
  for (int type : {23, 34, 42}) {
    At(0);
    StartTransition(type, 1000);
    At(500);
    StepTransition();
    EXPECT_EQ(g_transition.active, 1) << type;
  }
}

TEST_P(Effects, RuleSweepTurnsInRuleOrder) {
  MakeRuleImage(1024, 768, [](int x, int) { return x & 255; });
  ASSERT_EQ(TransitionRuleSweep(g_ruleImage.mask, 1024, 768, kNewPage, kOldPage, 0, 0), 1);
  EXPECT_TRUE(IsOld(1, 0, 0));
  ASSERT_EQ(TransitionRuleSweep(g_ruleImage.mask, 1024, 768, kNewPage, kOldPage, 100, 0), 1);
  EXPECT_TRUE(IsNew(1, 99, 3));
  EXPECT_TRUE(IsOld(1, 100, 3));
  ASSERT_EQ(TransitionRuleSweep(g_ruleImage.mask, 1024, 768, kNewPage, kOldPage, 255, 0), 1);
  EXPECT_TRUE(IsOld(1, 255, 0));  // byte 255 never turns forward
  ASSERT_EQ(TransitionRuleSweep(g_ruleImage.mask, 1024, 768, kNewPage, kOldPage, 200, 1), 1);
  EXPECT_TRUE(IsNew(1, 201, 0));
  EXPECT_TRUE(IsOld(1, 200, 0));
}

// Type 142 reads "SaveEf.msk" even while the script has a rule picture loaded.
TEST_P(Effects, SecondRuleImageTypes) {
  MakeRuleImage(1024, 768, [](int, int) { return 255; });
  MakeRule(&g_gameStartPictures.saveEffectRule, 1024, 768, [](int, int) { return 0; });
  At(0);
  StartTransition(142, 511);
  At(100);
  StepTransition();
  EXPECT_EQ(g_transition.progress, 100);
  EXPECT_EQ(Blue(Px(1, 0, 0)), 255 * 101 >> 8);
  StartTransition(42, 511);
  StepTransition();
  EXPECT_TRUE(IsOld(1, 0, 0));
}

TEST_P(Effects, MosaicBlocks) {
  ASSERT_EQ(CreatePlane(2040, 1024, 768), 1);
  PaintPlane32(2040, Pattern);
  ASSERT_EQ(CreatePlane(0, 1024, 768), 1);
  FillPlane(0, 0x00112233);
  ASSERT_EQ(TransitionMosaic(1, 2040, 0, 8), 1);
  EXPECT_EQ(Px(1, 47, 47), Pattern(0, 0) & 0xFFFFFF);
  EXPECT_EQ(Px(1, 48, 0), Pattern(48, 0) & 0xFFFFFF);
  EXPECT_EQ(Px(1, 1023, 767), Pattern(1008, 720) & 0xFFFFFF);
  ASSERT_EQ(TransitionMosaic(1, 2040, 0, 0), 1);  // step 0: the third plane
  EXPECT_EQ(Px(1, 500, 500), Px(0, 500, 500));
  ASSERT_EQ(TransitionMosaic(1, 2040, 0, 30), 1);  // capped at 18: the source itself
  EXPECT_EQ(Px(1, 501, 333), Pattern(501, 333) & 0xFFFFFF);
  FreePlane(2040);
}

TEST_P(Effects, ZoomCrossfadeEnds) {
  FillPlane(kNewPage, 0x00C8C8C8);
  TransitionZoomCrossfade(kNewPage, kOldPage, 0);  // the empty centre: the old picture
  EXPECT_TRUE(IsOld(1, 512, 384));
  TransitionZoomCrossfade(kNewPage, kOldPage, 32);  // alpha 256 counts as 255
  EXPECT_EQ(Blue(Px(1, 0, 0)), 200 * 255 >> 8);
  FreePlane(2040);
}

TEST_P(Effects, MaskedZoomOutEndsOnTheNewPicture) {
  MakeRuleImage(1024, 768, [](int, int) { return 128; });
  PaintPlane32(kNewPage, Pattern);
  TransitionMaskedZoom(kOldPage, kNewPage, 32, g_ruleImage.mask, 1024, 768, 1);
  EXPECT_EQ(Px(1, 700, 20), Pattern(700, 20) & 0xFFFFFF);
  FreePlane(2040);
}

TEST_P(Effects, Pushes) {
  PaintPlane32(kNewPage, Pattern);
  FillPlane(kOldPage, 0x00102030);
  TransitionPushHorizontal(0, kOldPage, kNewPage);
  EXPECT_EQ(Px(1, 5, 6), Pattern(5, 6) & 0xFFFFFF);
  TransitionPushHorizontal(1024, kNewPage, kOldPage);
  EXPECT_EQ(Px(1, 1023, 6), Pattern(1023, 6) & 0xFFFFFF);
  TransitionPushHorizontal(100, kOldPage, kNewPage);
  EXPECT_EQ(Px(1, 0, 6), Pattern(100, 6) & 0xFFFFFF);
  EXPECT_EQ(Px(1, 923, 6), Pattern(1023, 6) & 0xFFFFFF);
  EXPECT_EQ(Px(1, 924, 6), Px(kOldPage, 0, 6));
  TransitionPushVertical(100, kOldPage, kNewPage);
  EXPECT_EQ(Px(1, 7, 0), Pattern(7, 100) & 0xFFFFFF);
  EXPECT_EQ(Px(1, 7, 668), Px(kOldPage, 7, 0));
}

TEST_P(Effects, RotatePlane) {
  PaintPlane32(kNewPage, Pattern);
  ASSERT_EQ(CreatePlane(2040, 1024, 768), 1);
  ASSERT_EQ(RotatePlane(2040, kNewPage, 360, 0), 1);
  EXPECT_EQ(Px(2040, 3, 700), Pattern(3, 700) & 0xFFFFFF);
  ASSERT_EQ(RotatePlane(2040, kNewPage, 90, 0), 1);
  EXPECT_EQ(Px(2040, 0, 0), 0u);  // outside the turned picture: black
  EXPECT_EQ(Px(2040, 512, 384), Pattern(512, 384) & 0xFFFFFF);
  EXPECT_EQ(Px(2040, 512, 390), Pattern(506, 384) & 0xFFFFFF);
  ASSERT_EQ(RotatePlane(2040, kNewPage, 90, 1), 1);
  EXPECT_EQ(Px(2040, 0, 0), Pattern(896, 640) & 0xFFFFFF);
  EXPECT_EQ(RotatePlane(2040, 2040, 10, 0), 0);
  FreePlane(2040);
}

TEST_P(Effects, NoiseCrossfadeAtItsEndsMovesNoRow) {
  PaintPlane32(kNewPage, Pattern);
  ASSERT_EQ(CreatePlane(2040, 1024, 768), 1);
  BlendPlanes(2040, kOldPage, kNewPage, {0, 0}, {0, 0}, {0, 0}, {1024, 768}, 255, nullptr, 0);
  ASSERT_EQ(TransitionNoiseCrossfade(255, 1, kNewPage, kOldPage), 1);
  for (int y : {0, 300, 767})
    for (int x : {0, 1, 500, 1023}) EXPECT_EQ(Px(1, x, y), Px(2040, x, y));
  FillPlane(1, 0x0000FF);
  ASSERT_EQ(TransitionNoiseCrossfade(0, 1, kNewPage, kOldPage), 1);
  EXPECT_EQ(Px(1, 0, 0), outColour & 0xFFFFFF);
  FreePlane(2040);
}

TEST_P(Effects, WaveDistortion) {
  PaintPlane32(kNewPage, Pattern);
  ASSERT_EQ(WaveDistortPlane(1, kNewPage, 0, 0, 17), 1);
  EXPECT_EQ(Px(1, 321, 123), Pattern(321, 123) & 0xFFFFFF);
  // Row 96 is a quarter of the first cycle: shifted by the whole amplitude and stretched back.
  ASSERT_EQ(WaveDistortPlane(1, kNewPage, 0, 10, 0), 1);
  EXPECT_EQ(Px(1, 0, 96), Pattern(10, 96) & 0xFFFFFF);
  EXPECT_EQ(Px(1, 1023, 96), Pattern(1023, 96) & 0xFFFFFF);
  EXPECT_EQ(Px(1, 0, 0), Pattern(0, 0) & 0xFFFFFF);
  // Columns: a quarter of the first cycle over 1024 columns is column 128.
  ASSERT_EQ(WaveDistortPlane(1, kNewPage, 1, 10, 0), 1);
  EXPECT_EQ(Px(1, 128, 0), Pattern(128, 10) & 0xFFFFFF);
}

// An endless wave's phase keeps growing: at the top of the int range the wave still repeats every
// half line count of phase (two cycles run over the lines), instead of jumping.
TEST_P(Effects, WaveKeepsItsShapeAtTheTopOfThePhaseRange) {
  PaintPlane32(kNewPage, Pattern);
  ASSERT_EQ(CreatePlane(2040, 1024, 768), 1);
  struct Case {
    int vertical, period, lines;
  };
  for (const Case c : {Case{0, 384, 768}, Case{1, 512, 1024}}) {
    SCOPED_TRACE(c.vertical);
    ASSERT_EQ(WaveDistortPlane(2040, kNewPage, c.vertical, 100, INT_MAX - c.period), 1);
    ASSERT_EQ(WaveDistortPlane(1, kNewPage, c.vertical, 100, INT_MAX), 1);
    // The first pixel of each line shows where its source segment starts.
    for (int i = 0; i < c.lines; ++i) {
      const int x = c.vertical ? i : 0, y = c.vertical ? 0 : i;
      ASSERT_EQ(Px(1, x, y), Px(2040, x, y)) << i;
    }
  }
  FreePlane(2040);
}

// Every drawing type steps at its start, half way and past its end, where the new page shows
// and the work planes are gone.
TEST_P(Effects, EveryTypeRunsToItsEnd) {
  MakeRuleImage(1024, 768, [](int x, int y) { return (x + y) & 255; });
  MakeRule(&g_gameStartPictures.saveEffectRule, 1024, 768, [](int x, int) { return x & 255; });
  ASSERT_EQ(CreatePlane(0, 1024, 768), 1);
  PaintPlane32(kNewPage, Pattern);
  std::vector<int> types;
  for (int t = 1; t <= 46; ++t) types.push_back(t);
  for (int t : {127, 142, 144, 145}) types.push_back(t);
  for (int type : types) {
    SCOPED_TRACE(type);
    g_transition.pageShown = kOldPage, g_transition.pageComposing = kNewPage;
    FillPlane(kOldPage, 0x00000000);
    At(0);
    StartTransition(type, 1000);
    for (uint32_t t : {0u, 1u, 300u, 500u, 999u}) {
      At(t);
      StepTransition();
      ASSERT_EQ(g_transition.active, 1) << t;
    }
    At(2000);
    StepTransition();
    EXPECT_EQ(g_transition.active, 0);
    EXPECT_EQ(Px(1, 640, 480), Pattern(640, 480) & 0xFFFFFF);
    EXPECT_EQ(PlaneSurface(2040), nullptr);
    EXPECT_EQ(PlaneSurface(2039), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(X8R8G8B8, Effects, testing::Values(kDisplayFormats[0]), FormatName);

}  // namespace
