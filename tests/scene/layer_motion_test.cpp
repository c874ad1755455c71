/*
 * Checks the timed movement of layers: moves, quakes and fades, and the calls that start, hurry,
 * pause and stop them. Each layer holds its own distance, duration and delay, while
 * g_layerMoveClock holds the common start time, easing and delay. A test prepares layers first,
 * starts the clock, sets the test clock to a chosen moment and calls UpdateLayerMotion, which
 * places the layers for that moment and switches the clock off after the last one has ended.
 * Positions are computed from the stored starting rectangle and the elapsed time, so a test may
 * jump straight to any moment.
 */
#include "scene/layer_motion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/clock.h"
#include "platform/random.h"
#include "scene/scene.h"
#include "script/script.h"
#include "shell/game.h"

namespace {

constexpr uint32_t kStart = 10000;
constexpr RECT kSpriteRect{200, 100, 400, 500};

class LayerMotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseTestClock(true, kStart);
    // Quake offsets are random; a fixed seed makes them the same on every run.
    platform::SeedRandom(1);
    std::memset(g_layers, 0, sizeof g_layers);
    std::memset(&g_layerMoveClock, 0, sizeof g_layerMoveClock);
    std::memset(&g_layerZoomClock, 0, sizeof g_layerZoomClock);
    for (LayerRecord& l : g_layers) l.scaleX = l.scaleY = 1.0;
    g_layers[0].visible = 1;
    g_layers[0].srcRect = {0, 0, 1024, 768};
  }
  void TearDown() override { platform::UseTestClock(false); }

  // Prepares a move of layer k as the script does, and starts the move clock now.
  static LayerRecord& Prepare(int k, int dx, int dy, uint32_t ms, int quake = 0, int fadeMode = 0,
                              uint32_t fadeMs = 0, uint32_t delayMs = 0) {
    // A quake uses the same two distances as its amplitude, and a fade mode of -1 or -2 hides the
    // layer at the end.
    LayerRecord& l = g_layers[k];
    l.visible = 1;
    if (k != 0) l.dstRect = kSpriteRect;
    l.moving = 1;
    l.quake = quake;
    l.moveDx = int16_t(dx);
    l.moveDy = int16_t(dy);
    l.moveMs = ms;
    l.fadeMode = fadeMode;
    l.fadeMs = fadeMs;
    l.delayMs = delayMs;
    // Positions are measured from this copy, so it must be taken after dstRect has been set. The
    // background moves by shifting the part of the picture it shows, a sprite by shifting its
    // place on the screen.
    l.moveFrom = k == 0 ? l.srcRect : l.dstRect;
    return l;
  }
  static void StartClock(int easing, uint32_t delayMs = 0) {
    g_layerMoveClock = {easing, delayMs != 0, 1, 0, delayMs, platform::NowMs()};
  }
  static void At(uint32_t ms) { platform::SetTestClock(kStart + ms); }
};

TEST_F(LayerMotionTest, TimedMoveFollowsItsEasing) {
  // Easing 1 is ahead at half time with 75 of 100 and easing 2 behind with 25. The value 7 has no
  // curve of its own and behaves like 0, so an unexpected easing still gives a proper move.
  struct Case {
    int easing;
    int at0, atHalf, atEnd;
  } cases[] = {{0, 0, 50, 100}, {1, 0, 75, 100}, {2, 0, 25, 100}, {7, 0, 50, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.easing);
    SetUp();
    LayerRecord& sprite = Prepare(3, 100, -40, 1000);
    StartClock(c.easing);
    const int offsets[] = {c.at0, c.atHalf, c.atEnd};
    const uint32_t times[] = {0, 500, 1000};
    for (int i = 0; i < 3; ++i) {
      At(times[i]);
      // The answer is 1 even at time 0, where the layer has not yet left its place: it reports a
      // running move, not a changed position.
      EXPECT_EQ(UpdateLayerMotion(), 1);
      EXPECT_EQ(sprite.dstRect.left, kSpriteRect.left + offsets[i]);
      EXPECT_EQ(sprite.dstRect.right, kSpriteRect.right + offsets[i]);
      // dy = -40 follows the same curve, truncated toward zero.
      EXPECT_EQ(sprite.dstRect.top, kSpriteRect.top + int(-40 * offsets[i] / 100.0));
    }
    EXPECT_EQ(sprite.moving, 0);
    EXPECT_EQ(sprite.visible, 1);
    EXPECT_EQ(g_layerMoveClock.active, 0);
  }
}

TEST_F(LayerMotionTest, BackgroundMoveShiftsItsSourceWindow) {
  LayerRecord& bg = Prepare(0, 200, 0, 1000);
  StartClock(0);
  At(250);
  UpdateLayerMotion();
  // 200 x 250 / 1000 = 50, and both edges shift alike, so the window keeps its width of 1024. The
  // destination rectangle is not touched.
  EXPECT_EQ(bg.srcRect.left, 50);
  EXPECT_EQ(bg.srcRect.right, 1074);
  EXPECT_EQ(bg.dstRect.left, 0);
  // Twice the duration: the move ends at its full distance and does not run past it.
  At(2000);
  UpdateLayerMotion();
  EXPECT_EQ(bg.srcRect.left, 200);
  EXPECT_EQ(bg.moving, 0);
}

TEST_F(LayerMotionTest, DelaysHoldTheClockThenEachLayer) {
  LayerRecord& early = Prepare(1, 100, 0, 1000);
  // Two delays add up: the clock waits 200 ms, then this layer waits a further 400, so it moves
  // from 600 to 1600.
  LayerRecord& late = Prepare(2, 100, 0, 1000, 0, 0, 0, 400);
  late.visible = 0;  // shown once the clock's delay has passed
  StartClock(0, 200);
  At(150);
  EXPECT_EQ(UpdateLayerMotion(), 0);
  EXPECT_EQ(late.visible, 0);
  At(700);  // 500 ms into the clock: the late layer's own delay ends at 400
  EXPECT_EQ(UpdateLayerMotion(), 1);
  EXPECT_EQ(g_layerMoveClock.delayPending, 0);
  // The start moves on by the delay, to 200, not to the moment of this update at 700. A late frame
  // therefore costs no time: the early layer is already at 500 of 1000, and the late one at 100 of
  // 1000, which is 10 pixels.
  EXPECT_EQ(g_layerMoveClock.startMs, kStart + 200);
  EXPECT_EQ(late.visible, 1);
  EXPECT_EQ(early.dstRect.left, kSpriteRect.left + 50);
  EXPECT_EQ(late.dstRect.left, kSpriteRect.left + 10);
  At(1500);  // early has ended, late is at 900 of 1400
  UpdateLayerMotion();
  EXPECT_EQ(early.moving, 0);
  EXPECT_EQ(late.moving, 1);
  EXPECT_EQ(g_layerMoveClock.active, 1);
}

TEST_F(LayerMotionTest, QuakeShakesWithinItsAmplitudeAndEndsAtItsStart) {
  // Amplitude 10 means up to 5 pixels to either side. The vertical amplitude is 0, so the top edge
  // must not move.
  LayerRecord& sprite = Prepare(4, 10, 0, 1000, 1);
  StartClock(0);
  std::set<int> seen;
  for (uint32_t t = 0; t < 1000; t += 10) {
    At(t);
    UpdateLayerMotion();
    const int r = sprite.dstRect.left - kSpriteRect.left;
    EXPECT_GE(r, -5);
    EXPECT_LE(r, 5);
    EXPECT_EQ(sprite.dstRect.right - sprite.dstRect.left, kSpriteRect.right - kSpriteRect.left);
    EXPECT_EQ(sprite.dstRect.top, kSpriteRect.top);
    seen.insert(r);
  }
  // At most 11 different offsets are possible. More than 5 in 100 samples shows a real shake and
  // not a layer swinging between a few places.
  EXPECT_GT(seen.size(), 5u);
  At(1000);
  UpdateLayerMotion();
  // A quake has no destination; it must end without any remaining offset, or the sprite would stay
  // displaced by the last random value.
  EXPECT_EQ(sprite.dstRect.left, kSpriteRect.left);
  EXPECT_EQ(sprite.dstRect.top, kSpriteRect.top);
  EXPECT_EQ(sprite.moving, 0);
}

// Amplitudes below 1 (a save may hold -1, which would divide by zero) shake nothing.
TEST_F(LayerMotionTest, QuakeWithoutAmplitudeStaysPut) {
  for (int amplitude : {0, -1, -7}) {
    SCOPED_TRACE(amplitude);
    SetUp();
    LayerRecord& sprite = Prepare(2, amplitude, amplitude, 500, 1);
    StartClock(0);
    At(100);
    UpdateLayerMotion();
    EXPECT_EQ(sprite.dstRect.left, kSpriteRect.left);
    EXPECT_EQ(sprite.dstRect.top, kSpriteRect.top);
    At(600);
    UpdateLayerMotion();
    EXPECT_EQ(sprite.dstRect.left, kSpriteRect.left);
    EXPECT_EQ(sprite.moving, 0);
  }
}

TEST_F(LayerMotionTest, FadeAlphaRunsOverItsDurationAndFadeOutHides) {
  LayerRecord& sprite = Prepare(1, 0, 0, 1000, 0, -1, 1000, 0);
  std::strcpy(sprite.imageName, "chara");
  StartClock(0);
  struct {
    uint32_t at;
    int alpha;
  } steps[] = {{100, 255 - 25}, {500, 255 - 127}, {1000, 0}};
  for (const auto& s : steps) {
    At(s.at);
    EXPECT_EQ(SpriteFadeAlpha(sprite, platform::NowMs()), s.alpha) << s.at;
  }
  UpdateLayerMotion();
  // The end of a fade-out empties the layer: hidden, black fill, no image name. Mode -2 below does
  // the same with white.
  EXPECT_EQ(sprite.visible, 0);
  EXPECT_EQ(sprite.fillColour, 0u);
  EXPECT_EQ(sprite.imageName[0], 0);

  // A background faded out to white ends hidden and white; a zero fade duration draws no fade.
  LayerRecord& bg = Prepare(0, 0, 0, 300, 0, -2, 0, 0);
  StartClock(0);
  At(1000 + 300);
  EXPECT_EQ(SpriteFadeAlpha(bg, platform::NowMs()), -1);
  UpdateLayerMotion();
  EXPECT_EQ(bg.visible, 0);
  EXPECT_EQ(bg.fillColour, 0xFFFFFFu);
}

TEST_F(LayerMotionTest, HurryShortensOrFinishesTheChosenClocks) {
  LayerRecord& a = Prepare(1, 100, 0, 900, 0, 1, 600, 300);
  LayerRecord& hidden = Prepare(2, 100, 0, 900, 0, 1, 600, 300);
  // Hidden while the clock's delay is pending, this layer waits to be shown when the delay ends.
  // Hurrying must not make it appear.
  hidden.visible = 0;
  a.zoomMs = 900;
  a.zoomDelayMs = 300;
  StartClock(0, 300);
  g_layerZoomClock = {0, 1, 1, 0, 600, kStart};

  HurryLayerMotion(1, 1);  // other modes change nothing
  EXPECT_EQ(a.moveMs, 900u);

  // The first argument picks the clocks, 1 for the move clock and 3 for both; mode 0 divides
  // durations and delays by three, so 900 becomes 300 and 300 becomes 100. The fade duration keeps
  // its 600.
  HurryLayerMotion(1, 0);
  EXPECT_EQ(a.moveMs, 300u);
  EXPECT_EQ(a.delayMs, 100u);
  EXPECT_EQ(a.fadeMs, 600u);
  EXPECT_EQ(g_layerMoveClock.delayMs, 100u);
  EXPECT_EQ(a.zoomMs, 900u);  // the zoom clock was not chosen
  EXPECT_EQ(g_layerZoomClock.delayMs, 600u);

  // Mode 2 sets a fixed 100 ms whatever was left, 300 for the move and 900 for the zoom, and drops
  // the delays. The hidden layer loses its move instead of being shown.
  HurryLayerMotion(3, 2);
  EXPECT_EQ(a.moveMs, 100u);
  EXPECT_EQ(a.delayMs, 0u);
  EXPECT_EQ(a.zoomMs, 100u);
  EXPECT_EQ(a.zoomDelayMs, 0u);
  EXPECT_EQ(a.moving, 1);
  EXPECT_EQ(hidden.moving, 0);
  EXPECT_EQ(hidden.visible, 0);
  EXPECT_EQ(g_layerMoveClock.delayPending, 0);
  EXPECT_EQ(g_layerZoomClock.delayPending, 0);

  At(50);
  UpdateLayerMotion();
  // The clock still counts from its start and has no delay left, so 50 ms is half of the new 100
  // ms.
  EXPECT_EQ(a.dstRect.left, kSpriteRect.left + 50);
  EXPECT_EQ(hidden.visible, 0);
  EXPECT_EQ(hidden.dstRect.left, kSpriteRect.left);
}

// A move shortened to under 1 ms ends at once instead of dividing by its zero duration.
TEST_F(LayerMotionTest, HurriedTinyMoveEndsAtOnce) {
  // Whole-number division turns 2 / 3 into 0.
  LayerRecord& sprite = Prepare(5, 30, 0, 2);
  StartClock(0);
  HurryLayerMotion(1, 0);
  EXPECT_EQ(sprite.moveMs, 0u);
  UpdateLayerMotion();
  EXPECT_EQ(sprite.dstRect.left, kSpriteRect.left + 30);
  EXPECT_EQ(sprite.moving, 0);
}

TEST_F(LayerMotionTest, PausedGameClockShiftsTheRunningMove) {
  LayerRecord& sprite = Prepare(1, 100, 0, 1000);
  StartClock(0);
  At(400);
  UpdateLayerMotion();
  EXPECT_EQ(sprite.dstRect.left, kSpriteRect.left + 40);
  PauseGameClock();
  At(3400);
  ResumeGameClock(0);
  // The pause lasted 3000 ms, and resuming moves the start of the running clock by as much. The
  // move goes on at 400 of 1000, and at 3900 it stands at 900, which is 90 pixels.
  UpdateLayerMotion();
  EXPECT_EQ(sprite.dstRect.left, kSpriteRect.left + 40);
  At(3900);
  UpdateLayerMotion();
  EXPECT_EQ(sprite.dstRect.left, kSpriteRect.left + 90);
}

TEST_F(LayerMotionTest, ClockStateAndStop) {
  Prepare(1, 100, 0, 1000);
  g_layers[2].zooming = 1;
  StartClock(0);
  g_layerMoveClock.continueScript = 1;
  g_layerZoomClock = {0, 0, 1, 0, 0, kStart};
  // zc starts at 1, so its 0 shows that the call writes the output even when the flag is not set.
  // The sum of 3 is both active flags and the move clock's continueScript.
  int ma = 0, mc = 0, za = 0, zc = 1;
  GetLayerClockState(&ma, &mc, &za, &zc);
  EXPECT_EQ(ma + mc + za + zc, 3);
  EXPECT_EQ(zc, 0);
  StopLayerClocks();
  GetLayerClockState(&ma, &mc, &za, &zc);
  // Stopping clears the layers' own moving and zooming flags as well as the clocks, so a clock
  // started later does not pick up an old motion.
  EXPECT_EQ(ma + za, 0);
  EXPECT_EQ(g_layers[1].moving, 0);
  EXPECT_EQ(g_layers[2].zooming, 0);
}

TEST_F(LayerMotionTest, StartPendingMovesStartsOnlyPreparedClocks) {
  LayerRecord& sprite = Prepare(3, 100, 0, 900);
  g_layers[3].changed = 1;
  SystemVar(SystemVariable::MotionEasing) = 2;
  At(100);
  // The move clock starts because a layer is marked as moving; no layer is zooming, so the zoom
  // clock stays idle. The easing comes from the script variable and the start from the current
  // time.
  StartPendingLayerMoves();
  EXPECT_EQ(g_layerMoveClock.active, 1);
  EXPECT_EQ(g_layerMoveClock.easing, 2);
  EXPECT_EQ(g_layerMoveClock.startMs, kStart + 100);
  EXPECT_EQ(g_layerZoomClock.active, 0);
  EXPECT_EQ(g_layers[3].changed, 0);
  At(550);
  UpdateLayerMotion();
  // 450 of 900 ms is half time, where easing 2 stands at a quarter.
  EXPECT_EQ(sprite.dstRect.left, kSpriteRect.left + 25);
  // The fixture does not reset script variables, so the easing is put back here for the tests that
  // follow.
  SystemVar(SystemVariable::MotionEasing) = 0;
}

// Each exchanged layer gives up both its buffers; neither pointer may be left to the other layer.
TEST_F(LayerMotionTest, ExchangeMovesRecordsAndReleasesBothMasks) {
  LayerRecord& one = g_layers[1];
  one.visible = 1;
  one.dstRect = kSpriteRect;
  one.maskAlloc = std::malloc(16);
  one.mask = static_cast<uint8_t*>(one.maskAlloc);
  one.transformMaskAlloc = std::malloc(16);
  one.transformMask = static_cast<uint8_t*>(one.transformMaskAlloc);
  one.transformed = 1;
  g_layers[2].maskAlloc = std::malloc(8);
  g_layers[2].mask = static_cast<uint8_t*>(g_layers[2].maskAlloc);
  // Sprite indices 0 and 1 are layers 1 and 2. Layer 1 has both buffers and layer 2 just one, so
  // the exchange meets a null buffer too.
  ExchangeLayers(0, 1);
  for (int k : {1, 2}) {
    EXPECT_EQ(g_layers[k].maskAlloc, nullptr);
    EXPECT_EQ(g_layers[k].mask, nullptr);
    EXPECT_EQ(g_layers[k].transformMaskAlloc, nullptr);
    EXPECT_EQ(g_layers[k].transformMask, nullptr);
  }
  EXPECT_EQ(g_layers[1].visible, 0);
  EXPECT_EQ(g_layers[2].visible, 1);
  EXPECT_EQ(g_layers[2].dstRect.left, kSpriteRect.left);
  // The transformed picture was given up with its buffers, so the moved record must ask to be
  // rendered again.
  EXPECT_EQ(g_layers[2].rerender, 1);
  ExchangeLayers(0, 6);  // out of range: nothing
  EXPECT_EQ(g_layers[2].visible, 1);
}

// Stopping the clocks mid-quake (a click that cuts the motion short, an aborted script) puts the
// shaken sprite back on its place; a plain move stops where it stands.
TEST_F(LayerMotionTest, StoppedQuakeLeavesNoOffset) {
  LayerRecord& quake = Prepare(2, 10, 10, 1000, 1);
  LayerRecord& move = Prepare(3, 100, 0, 1000);
  StartClock(0);
  bool shaken = false;
  // A random offset can be 0, so the loop goes on until the sprite is visibly displaced; the check
  // after it makes sure that the stop has something to undo.
  for (uint32_t t = 100; t < 900 && !shaken; t += 50) {
    At(t);
    UpdateLayerMotion();
    shaken = quake.dstRect.left != kSpriteRect.left || quake.dstRect.top != kSpriteRect.top;
  }
  ASSERT_TRUE(shaken);
  const int moved = move.dstRect.left;
  StopLayerClocks();
  EXPECT_EQ(quake.dstRect.left, kSpriteRect.left);
  EXPECT_EQ(quake.dstRect.top, kSpriteRect.top);
  EXPECT_EQ(quake.dstRect.right, kSpriteRect.right);
  EXPECT_EQ(quake.dstRect.bottom, kSpriteRect.bottom);
  EXPECT_EQ(quake.moving, 0);
  // Compared with the place reached at the last update, neither the start at 200 nor the end at
  // 300.
  EXPECT_EQ(move.dstRect.left, moved);
}

}  // namespace
