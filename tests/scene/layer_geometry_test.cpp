/*
 * Checks how scale, angle and centre become the source and destination rectangles of a layer, and
 * how timed zooms and the inset frame change them. The direct tests call ZoomBackground or
 * LayoutSpriteTransform and read back zoomSrcRect, zoomDstRect and geometryValid. The tween tests
 * fill a layer's zoom fields, start the shared g_layerZoomClock, move the test clock and call
 * UpdateLayerZoom, which advances the values and lays the layer out again. The inset frame keeps
 * its own start times and is advanced by UpdateInsetFrame. The test clock must be set before a
 * tween starts, because the start time is read from it.
 */
#include "scene/layer_geometry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "display/display.h"
#include "display/planes.h"
#include "platform/clock.h"
#include "scene/scene.h"
#include "script/scene_instructions.h"
#include "tests/display/display_fixture.h"

// Global and file-local, so that gtest finds them beside RECT.
static bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Lets gtest show the four edges in a failure message, where it would otherwise print the bytes of
// the struct.
static void PrintTo(const RECT& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Just before the 32-bit clock wraps: every tween below runs across the wrap.
constexpr uint32_t kStart = 0xFFFFFF00u;

class LayerGeometryTest : public WideDisplaySuite {
 protected:
  void SetUp() override {
    platform::UseTestClock(true, kStart);
    std::memset(g_layers, 0, sizeof g_layers);
    std::memset(&g_layerZoomClock, 0, sizeof g_layerZoomClock);
    std::memset(&g_insetFrame, 0, sizeof g_insetFrame);
    // Zeroed records have scale 0, which counts as an invalid geometry, so the scales must be set
    // to 1 after the memset.
    for (LayerRecord& l : g_layers) l.scaleX = l.scaleY = 1.0;
    g_layers[0].visible = 1;
    g_layers[0].srcRect = {0, 0, 1024, 768};
    g_layers[0].dstRect = {0, 0, 1024, 768};
    // Pivot 0 scales a sprite about itself, pivot 1 about g_spriteZoomCentre, here the middle of
    // the 1024 x 768 screen.
    g_layerZoomPivot = 0;
    g_spriteZoomCentre = {512, 384};
    g_backgroundZoomCentre = {512, 384};
    g_backgroundZoomTarget = {512, 384};
    // The background zoom keeps its window inside this plane's picture, so the plane has to exist
    // before ZoomBackground is called.
    ASSERT_TRUE(CreatePlane(kBackgroundPlane, 1024, 768));
  }
  void TearDown() override {
    // free accepts null, so layers that never had a mask need no test.
    for (LayerRecord& l : g_layers) std::free(l.transformMaskAlloc);
    for (int k = 0; k < kLayerCount; ++k) FreePlane(kLayerTransformPlaneBase + k);
    FreePlane(kBackgroundPlane);
    platform::UseTestClock(false);
  }

  // The sum wraps: At(500) sets the clock to 244, since 256 ms remain before the wrap. Elapsed
  // time is still 500 when taken as an unsigned 32-bit difference, which is what the tweens must
  // rely on.
  static void At(uint32_t ms) { platform::SetTestClock(kStart + ms); }

  // A 200 x 400 sprite at (100, 50) on layer k.
  static LayerRecord& Sprite(int k) {
    LayerRecord& l = g_layers[k];
    l.visible = 1;
    // Source and destination have the same size, so scale 1 shows the sprite unchanged. Its
    // horizontal centre is 200 and its top 50, the two numbers from which the expected rectangles
    // below follow.
    l.srcRect = {0, 0, 200, 400};
    l.dstRect = {100, 50, 300, 450};
    return l;
  }
  static void Zoom(LayerRecord& l, double from, double to, uint32_t ms, uint32_t delayMs = 0) {
    l.zooming = 1;
    // The current scale starts equal to the "from" value, so a test that reads it during a delay
    // finds the starting scale. The start time is not stored per layer; it comes from the shared
    // clock.
    l.scaleX = l.scaleY = l.scaleXFrom = l.scaleYFrom = from;
    l.scaleXTo = l.scaleYTo = to;
    l.zoomMs = ms;
    l.zoomDelayMs = delayMs;
  }
  static void StartClock(int easing, uint32_t delayMs = 0) {
    // In order: easing, whether a delay is pending, active, 0, the delay, and the current time as
    // start. Call it after the clock has been moved to where the tween should begin.
    g_layerZoomClock = {easing, delayMs != 0, 1, 0, delayMs, platform::NowMs()};
  }
};

TEST_F(LayerGeometryTest, BackgroundWindowFillsTheScreenInsideThePicture) {
  // The window is the screen size divided by the scale, placed about the centre: at 2.0 it is 512
  // x 384, so (512, 384) gives 256 to 768 across. About (0, 0) it would begin at (-256, -192) and
  // is shifted, not shrunk, to (0, 0). A scrolled source adds its offset to the centre: 100 + 512
  // = 612 gives 356 to 868. At 0.5 the window would be 2048 wide and is cut to the picture.
  struct Case {
    double sx, sy;
    int cx, cy;
    RECT src;
    int planeW;
    RECT window;
  } cases[] = {
      {2.0, 2.0, 512, 384, {0, 0, 1024, 768}, 1024, {256, 192, 768, 576}},
      {2.0, 2.0, 0, 0, {0, 0, 1024, 768}, 1024, {0, 0, 512, 384}},            // pushed right and down
      {2.0, 2.0, 1024, 768, {0, 0, 1024, 768}, 1024, {512, 384, 1024, 768}},  // pushed left and up
      {4.0, 2.0, 512, 384, {0, 0, 1024, 768}, 1024, {384, 192, 640, 576}},
      {2.0, 2.0, 512, 384, {100, 0, 1124, 768}, 2048, {356, 192, 868, 576}},  // scrolled background
      {0.5, 0.5, 512, 384, {0, 0, 1024, 768}, 1024, {0, 0, 1024, 768}},       // larger than the picture: cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << "x" << c.sy << " at " << c.cx << "," << c.cy);
    // The scrolled case reads from 100 to 1124 and so needs a picture wider than 1024; the plane
    // is created anew with each case's width.
    ASSERT_TRUE(CreatePlane(kBackgroundPlane, c.planeW, 768));
    g_layers[0].srcRect = c.src;
    // Cleared first, so that the 1 expected below must have been set by this call.
    g_layers[0].geometryValid = 0;
    ZoomBackground(c.sx, c.sy, c.cx, c.cy);
    EXPECT_EQ(g_layers[0].geometryValid, 1);
    EXPECT_EQ(g_layers[0].zoomSrcRect, c.window);
    EXPECT_EQ(g_layers[0].zoomDstRect, (RECT{0, 0, 1024, 768}));
  }
}

TEST_F(LayerGeometryTest, DegenerateBackgroundZoomIsInvalid) {
  // One bad axis is enough: a zero or negative scale in x or y, or a source without width, makes
  // the whole geometry invalid.
  struct Case {
    double sx, sy;
    RECT src;
  } cases[] = {{0.0, 2.0, {0, 0, 1024, 768}},
               {2.0, 0.0, {0, 0, 1024, 768}},
               {-1.0, 1.0, {0, 0, 1024, 768}},
               {2.0, 2.0, {0, 0, 0, 768}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << "x" << c.sy);
    g_layers[0].srcRect = c.src;
    g_layers[0].geometryValid = 1;
    ZoomBackground(c.sx, c.sy, 512, 384);
    EXPECT_EQ(g_layers[0].geometryValid, 0);
  }
}

TEST_F(LayerGeometryTest, SpriteScalesAboutItselfOrTheCommonCentre) {
  // With pivot 0 a sprite grows sideways about its centre and downwards from its top: at 1.5 the
  // width 300 about x = 200 gives 50 to 350, and the height 600 from 50 gives 650. With pivot 1
  // each edge moves away from (512, 384): 512 + (100 - 512) x 1.5 = -106. What the screen cuts off
  // is taken from the source in proportion.
  struct Case {
    int pivot;
    double scale;
    RECT from, dst, src;
  } cases[] = {
      {0, 1.5, {100, 50, 300, 450}, {50, 50, 350, 650}, {0, 0, 200, 400}},
      {0, 0.5, {100, 50, 300, 450}, {150, 50, 250, 250}, {0, 0, 200, 400}},
      // (-106, -117, 194, 483) before clipping: the source loses trunc(106 / 300 x 200) and
      // trunc(117 / 600 x 400).
      {1, 1.5, {100, 50, 300, 450}, {0, 0, 194, 483}, {70, 78, 200, 400}},
      // (288, 216, 688, 1016): the bottom loses 248 of 800, the source trunc(248 / 800 x 400).
      {1, 2.0, {400, 300, 600, 700}, {288, 216, 688, 768}, {0, 0, 200, 276}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pivot " << c.pivot << " scale " << c.scale);
    g_layerZoomPivot = uint32_t(c.pivot);
    LayerRecord& l = Sprite(2);
    l.dstRect = c.from;
    l.geometryValid = 0;
    // The index counts sprites, not layers: layer 0 is the background, so sprite 1 is layer 2.
    LayoutSpriteTransform(1, c.scale, c.scale, 0.0);
    EXPECT_EQ(l.geometryValid, 1);
    EXPECT_EQ(l.zoomDstRect, c.dst);
    EXPECT_EQ(l.zoomSrcRect, c.src);
  }
}

TEST_F(LayerGeometryTest, EmptyOrOffScreenSpriteIsInvalid) {
  // The scale 0.001 leaves 200 x 0.001 = 0.2 pixels, which is no pixel at all. The two cases at
  // scale 1 lie wholly beyond the right edge (1100 and up) and the left edge (up to -100).
  struct Case {
    double scale;
    RECT dst;
  } cases[] = {{0.0, {100, 50, 300, 450}},
               {0.001, {100, 50, 300, 450}},
               {1.0, {1100, 50, 1300, 450}},
               {1.0, {-300, 50, -100, 450}},
               {-1.0, {100, 50, 300, 450}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " at " << c.dst.left);
    LayerRecord& l = Sprite(1);
    l.dstRect = c.dst;
    // Set beforehand, so that the 0 shows the call withdrew an earlier valid geometry.
    l.geometryValid = 1;
    LayoutSpriteTransform(0, c.scale, c.scale, 0.0);
    EXPECT_EQ(l.geometryValid, 0);
  }
  // Out-of-range sprite indices touch nothing.
  const LayerRecord before = g_layers[6];
  LayoutSpriteTransform(6, 2.0, 2.0, 0.0);
  LayoutSpriteTransform(-1, 2.0, 2.0, 0.0);
  EXPECT_EQ(std::memcmp(&before, &g_layers[6], sizeof before), 0);
}

TEST_F(LayerGeometryTest, RotationGivesTheBoundingBoxAndAPivotInsideTheClip) {
  LayerRecord& l = Sprite(1);
  l.srcRect = {0, 0, 100, 100};
  l.dstRect = {462, 334, 562, 434};
  // The box is rounded outwards: 512 - 70.71 = 441.29 becomes 441, and 582.71 becomes 583. The
  // pivot is the sprite's centre measured from that corner, 512 - 441 = 71.
  LayoutSpriteTransform(0, 1.0, 1.0, 45.0);
  EXPECT_EQ(l.geometryValid, 1);
  // Half diagonal 70.71 about (512, 384).
  EXPECT_EQ(l.zoomDstRect, (RECT{441, 313, 583, 455}));
  EXPECT_EQ(l.pivotX, 71.0);
  EXPECT_EQ(l.pivotY, 71.0);
  EXPECT_EQ(l.srcHalfWidth, 50.0);
  EXPECT_EQ(l.srcHalfHeight, 50.0);
  EXPECT_EQ(l.zoomSrcRect, (RECT{0, 0, 100, 100}));

  // Clipped at the top-left: the pivot stays relative to the clipped rectangle's corner.
  l.dstRect = {-50, -20, 50, 80};
  LayoutSpriteTransform(0, 1.0, 1.0, 90.0);
  EXPECT_EQ(l.zoomDstRect, (RECT{0, 0, 50, 80}));
  EXPECT_EQ(l.pivotX, 50.0 - 50.0);
  EXPECT_EQ(l.pivotY, 50.0 - 20.0);
}

TEST_F(LayerGeometryTest, SpriteZoomTweenFollowsTheClockEasing) {
  // At half time the easings stand at 0.5, 0.75 and 0.25 of the way, so a zoom from 1 to 2 gives
  // 1.5, 1.75 and 1.25. At 1.75 the width 350 about x = 200 runs from 25 to 375, and the height
  // 700 from 50 to 750.
  struct Case {
    int easing;
    double atHalf;
    RECT dstAtHalf;
  } cases[] = {{0, 1.5, {50, 50, 350, 650}}, {1, 1.75, {25, 50, 375, 750}}, {2, 1.25, {75, 50, 325, 550}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.easing);
    // The case before left the clock at 1000 ms, so clock and records are put back to the start.
    SetUp();
    LayerRecord& l = Sprite(2);
    Zoom(l, 1.0, 2.0, 1000);
    StartClock(c.easing);
    At(500);
    EXPECT_EQ(UpdateLayerZoom(), 1);
    EXPECT_DOUBLE_EQ(l.scaleX, c.atHalf);
    EXPECT_DOUBLE_EQ(l.scaleY, c.atHalf);
    EXPECT_EQ(l.transformed, 1);
    EXPECT_EQ(l.rerender, 1);
    EXPECT_EQ(l.zoomDstRect, c.dstAtHalf);
    EXPECT_EQ(g_layerZoomClock.active, 1);
    At(1000);
    EXPECT_EQ(UpdateLayerZoom(), 1);
    EXPECT_EQ(l.scaleX, 2.0);
    EXPECT_EQ(l.zooming, 0);
    EXPECT_EQ(l.visible, 1);
    // Height 800 from 50 would reach 850, which the screen cuts at 768.
    EXPECT_EQ(l.zoomDstRect, (RECT{0, 50, 400, 768}));
    EXPECT_EQ(g_layerZoomClock.active, 0);
    TearDown();
  }
}

TEST_F(LayerGeometryTest, BackgroundZoomCentreTravelsToItsTarget) {
  LayerRecord& bg = g_layers[0];
  Zoom(bg, 1.0, 2.0, 1000);
  bg.centreXFrom = 512;
  bg.centreYFrom = 384;
  // The target is a global, while the starting centre is kept in the layer's own centreXFrom and
  // centreYFrom.
  g_backgroundZoomTarget = {256, 192};
  StartClock(0);
  At(500);
  UpdateLayerZoom();
  // trunc(512 - 256 x 0.5 x 2 / 1.5), trunc(384 - 192 x 0.5 x 2 / 1.5)
  EXPECT_EQ(g_backgroundZoomCentre.x, 341);
  EXPECT_EQ(g_backgroundZoomCentre.y, 256);
  EXPECT_EQ(bg.transformed, 1);
  EXPECT_EQ(bg.geometryValid, 1);
  At(1000);
  UpdateLayerZoom();
  EXPECT_EQ(g_backgroundZoomCentre.x, 256);
  EXPECT_EQ(g_backgroundZoomCentre.y, 192);
  EXPECT_EQ(bg.zoomSrcRect, (RECT{0, 0, 512, 384}));
  EXPECT_EQ(g_layerZoomClock.active, 0);
}

TEST_F(LayerGeometryTest, TweenBackToIdentityUntransformsAndReleasesThePlane) {
  LayerRecord& l = Sprite(3);
  Zoom(l, 2.0, 1.0, 400);
  l.transformed = 1;
  l.angleFrom = 0.0;
  l.angleDelta = 360.0;
  l.rotateForward = 1;
  // The plane and the mask stand for a picture rendered while the layer was transformed, so the
  // test can see both given up. transformMask is the aligned pointer for use, transformMaskAlloc
  // the one to free.
  ASSERT_TRUE(CreatePlane(kLayerTransformPlaneBase + 3, 64, 64));
  l.transformMask = AllocAlignedBuffer(64 * 64, &l.transformMaskAlloc);
  StartClock(0);
  At(200);
  UpdateLayerZoom();
  EXPECT_DOUBLE_EQ(l.angle, 180.0);
  EXPECT_EQ(l.transformed, 1);
  At(400);
  UpdateLayerZoom();
  EXPECT_EQ(l.angle, 360.0);
  EXPECT_EQ(l.scaleX, 1.0);
  // Scale 1 with a full turn of 360 degrees counts as untransformed, so the layer can be drawn
  // directly and its buffers are not needed any more.
  EXPECT_EQ(l.transformed, 0);
  EXPECT_EQ(l.transformMask, nullptr);
  EXPECT_EQ(l.transformMaskAlloc, nullptr);
  EXPECT_EQ(PlaneSurface(kLayerTransformPlaneBase + 3), nullptr);

  // Backwards: angleFrom - p x delta.
  Zoom(l, 1.0, 1.5, 400);
  l.angleFrom = 90.0;
  l.angleDelta = 30.0;
  l.rotateForward = 0;
  StartClock(0);
  // The clock was started anew at 400, so 600 is half of this tween: 90 - 0.5 x 30 = 75.
  At(600);
  UpdateLayerZoom();
  EXPECT_DOUBLE_EQ(l.angle, 75.0);
}

TEST_F(LayerGeometryTest, DelaysHoldTheTweenAndZeroDurationsEndAtOnce) {
  // The clock's delay: nothing moves, then hidden transformed layers appear.
  LayerRecord& a = Sprite(4);
  a.visible = 0;
  a.transformed = 1;
  Zoom(a, 1.0, 2.0, 100);
  // A layer's own delay and a zero duration.
  LayerRecord& b = Sprite(5);
  Zoom(b, 1.0, 3.0, 0, 50);
  // Hidden and not transformed: it loses its tween.
  LayerRecord& c = Sprite(6);
  c.visible = 0;
  Zoom(c, 1.0, 2.0, 100);
  StartClock(0, 300);
  At(100);
  EXPECT_EQ(UpdateLayerZoom(), 0);
  EXPECT_EQ(a.visible, 0);
  EXPECT_EQ(a.scaleX, 1.0);
  // The clock's delay is over exactly now, and layer time counts from here: a runs from 300 to
  // 400, while b waits until 350 and then jumps to its end, having no duration to divide by.
  At(300);
  EXPECT_EQ(UpdateLayerZoom(), 1);
  EXPECT_EQ(a.visible, 1);
  EXPECT_EQ(c.zooming, 0);
  EXPECT_EQ(b.scaleX, 1.0);  // still in its own delay
  EXPECT_EQ(b.zooming, 1);
  At(350);
  UpdateLayerZoom();
  EXPECT_EQ(b.scaleX, 3.0);
  EXPECT_EQ(b.zooming, 0);
  // The shared clock stays active as long as one layer is still zooming, here a.
  EXPECT_EQ(g_layerZoomClock.active, 1);
  At(400);
  UpdateLayerZoom();
  EXPECT_EQ(a.scaleX, 2.0);
  EXPECT_EQ(g_layerZoomClock.active, 0);
}

TEST_F(LayerGeometryTest, ZoomFadeOutHidesTheLayerAtTheEnd) {
  struct Case {
    int mode;
    uint32_t fill;
  } cases[] = {{-1, 0x000000}, {-2, 0xFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetUp();
    LayerRecord& l = Sprite(1);
    std::strcpy(l.imageName, "chara");
    // A colour that is neither black nor white, so that the fill expected at the end must have
    // been written.
    l.fillColour = 0x123456;
    l.zoomFadeMode = c.mode;
    Zoom(l, 1.0, 2.0, 100);
    StartClock(0);
    At(50);
    // Halfway through, the fade has not touched visibility; hiding, the fill colour and the
    // emptied image name come with the end of the zoom.
    UpdateLayerZoom();
    EXPECT_EQ(l.visible, 1);
    At(100);
    UpdateLayerZoom();
    EXPECT_EQ(l.visible, 0);
    EXPECT_EQ(l.fillColour, c.fill);
    EXPECT_EQ(l.imageName[0], 0);
    TearDown();
  }
}

TEST_F(LayerGeometryTest, InsetFrameMovesWithItsEasingAndStops) {
  // Offsets are cut toward zero before they are added: for easing 1 the vertical one is -10 x 0.75
  // = -7.5, cut to -7, giving 13; for easing 2 it is -2.5, cut to -2, giving 18.
  struct Case {
    int easing;
    int leftAtHalf, topAtHalf;
  } cases[] = {{0, 110, 15}, {1, 160, 13}, {2, 60, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.easing);
    InsetFrame& f = g_insetFrame;
    f = {};
    f.shown = 1;
    f.pictureRect = {0, 0, 400, 300};
    f.srcRect = {0, 0, 100, 50};
    f.dstRect = {10, 20, 110, 70};
    f.moving = 1;
    f.moveFromX = 10;
    f.moveFromY = 20;
    f.moveDx = 200;
    f.moveDy = -10;
    f.moveMs = 1000;
    // The clock runs on from case to case, so each move takes its start from the current time.
    f.moveStartMs = platform::NowMs();
    f.easing = c.easing;
    EXPECT_EQ(IsInsetFrameMoving(), 1);
    platform::AdvanceTestClock(500);
    UpdateInsetFrame();
    EXPECT_EQ(f.dstRect, (RECT{c.leftAtHalf, c.topAtHalf, c.leftAtHalf + 100, c.topAtHalf + 50}));
    EXPECT_EQ(f.moving, 1);
    platform::AdvanceTestClock(500);
    UpdateInsetFrame();
    EXPECT_EQ(f.dstRect, (RECT{210, 10, 310, 60}));
    EXPECT_EQ(f.moving, 0);
    EXPECT_EQ(f.shown, 1);
    EXPECT_EQ(IsInsetFrameMoving(), 0);
  }
}

TEST_F(LayerGeometryTest, InsetFrameEndsAndHides) {
  // Mode -1 hides the frame when its motion ends; -2, 0 and 1 leave it shown. The cases with zero
  // duration must reach the same end on the first update.
  struct Case {
    int fadeMode;
    uint32_t moveMs, scrollMs;
    int shownAtEnd;
  } cases[] = {{-1, 300, 300, 0}, {-2, 300, 300, 1}, {1, 300, 300, 1}, {-1, 0, 0, 0}, {0, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fade " << c.fadeMode << " ms " << c.moveMs);
    InsetFrame& f = g_insetFrame;
    f = {};
    f.shown = 1;
    f.pictureRect = {0, 0, 400, 300};
    f.srcRect = {0, 0, 100, 50};
    f.dstRect = {0, 0, 100, 50};
    f.moving = f.scrolling = 1;
    f.moveDx = 40;
    f.moveMs = c.moveMs;
    f.scrollDx = 300;
    f.scrollDy = 250;
    f.scrollMs = c.scrollMs;
    f.moveStartMs = f.scrollStartMs = platform::NowMs();
    f.fadeMode = c.fadeMode;
    // Halfway, the source has scrolled by (150, 125) and the destination has moved by 20,
    // independently of each other. A zero duration has no halfway point to look at.
    if (c.moveMs) {
      platform::AdvanceTestClock(150);
      UpdateInsetFrame();
      EXPECT_EQ(f.srcRect, (RECT{150, 125, 250, 175}));
      EXPECT_EQ(f.dstRect, (RECT{20, 0, 120, 50}));
      EXPECT_EQ(IsInsetFrameMoving(), 1);
      platform::AdvanceTestClock(150);
    }
    UpdateInsetFrame();
    EXPECT_EQ(f.srcRect, (RECT{300, 250, 400, 300}));
    EXPECT_EQ(f.dstRect, (RECT{40, 0, 140, 50}));
    EXPECT_EQ(f.scrolling, 0);
    EXPECT_EQ(f.moving, 0);
    EXPECT_EQ(f.shown, c.shownAtEnd);
    EXPECT_EQ(IsInsetFrameMoving(), 0);
  }
}

TEST_F(LayerGeometryTest, InsetFrameScrollStaysInsideItsPicture) {
  InsetFrame& f = g_insetFrame;
  f.shown = 1;
  f.pictureRect = {0, 0, 400, 300};
  f.srcRect = {0, 0, 100, 50};
  f.dstRect = {0, 0, 100, 50};
  f.scrolling = 1;
  f.scrollFromX = 50;
  f.scrollFromY = 20;
  f.scrollDx = 500;
  f.scrollDy = -100;
  f.scrollMs = 100;
  f.scrollStartMs = platform::NowMs();
  platform::AdvanceTestClock(100);
  UpdateInsetFrame();
  // Unclamped, the scroll would end at (550, -80). A 100 wide window in a 400 wide picture can
  // start at 300 at most, and never above 0, and it keeps its size.
  EXPECT_EQ(f.srcRect, (RECT{300, 0, 400, 50}));

  // A hidden frame does not move and holds nothing.
  f.shown = 0;
  f.moving = 1;
  f.moveMs = 100;
  f.moveDx = 10;
  // The start lies a full duration back, so a shown frame would finish on this update. The hidden
  // one keeps its moving flag, yet IsInsetFrameMoving answers 0, so nothing waits for it.
  f.moveStartMs = platform::NowMs() - 100;
  UpdateInsetFrame();
  EXPECT_EQ(f.moving, 1);
  EXPECT_EQ(IsInsetFrameMoving(), 0);
}

}  // namespace
