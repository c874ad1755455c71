// The scene instructions run from assembled scripts against pictures in test archives, on a
// headless display: what they load and where the layers land on the composed page, what each
// instruction stores, when it ends the pass, and that indices outside their ranges touch nothing.
#include "script/scene_instructions.h"

#include <cstdlib>
#include <cstring>
#include <functional>

#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/surface.h"
#include "resources/zok_writer.h"
#include "scene/animation.h"
#include "scene/effect_animations.h"
#include "scene/face_portrait.h"
#include "scene/layer_motion.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "scene/screen_effects.h"
#include "scene/sprite_parts.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "tests/script/script_fixture.h"
#include "tests/support/archive_builder.h"
#include "tests/support/picture_files.h"
#include "text/choice_window.h"
#include "text/window.h"

namespace {

ZokFrameImage Picture(int w, int h, const std::function<uint32_t(int, int)>& rgb) {
  ZokFrameImage f;
  f.width = w, f.height = h;
  const size_t n = size_t(w) * h;
  f.planes.resize(3 * n);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = rgb(x, y);
      const size_t i = size_t(y) * w + x;
      f.planes[i] = uint8_t(c), f.planes[n + i] = uint8_t(c >> 8), f.planes[2 * n + i] = uint8_t(c >> 16);
    }
  return f;
}

ZokFrameImage Mask(int w, int h, const std::function<uint8_t(int, int)>& value) {
  return MaskPicture(w, h, value);
}

std::vector<uint8_t> Zok(uint16_t bits, const std::vector<ZokFrameImage>& frames) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(BuildZokFile(kZokfMagic, bits, frames, out));
  return out;
}

// The blend of a over b through mask byte m, per channel.
uint32_t Blend(uint32_t a, uint32_t b, int m) {
  const int alpha = m + (m != 0);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= uint32_t((ca * (256 - alpha) + cb * alpha) >> 8) << shift;
  }
  return out;
}

constexpr uint32_t kSky = 0x204060, kGround = 0x605040, kRed = 0xE01010, kGreen = 0x10C020;

class SceneInstructions : public ScriptTest {
 protected:
  static void SetUpTestSuite() {
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_TRUE(InitWindowedDevice(nullptr, 0));
  }
  static void TearDownTestSuite() { ReleaseDisplayDevice(); }

  void SetUp() override {
    ScriptTest::SetUp();
    ClearScene();
    for (PlaneId p : {1, kPageA, kPageB}) ASSERT_TRUE(CreatePlane(p, 1024, 768));
    g_transition.pageShown = kPageA;
    g_transition.pageComposing = kPageB;
    g_transition.active = 0;
  }
  void TearDown() override {
    ClearScene();
    ScriptTest::TearDown();
  }

  static void ClearScene() {
    for (LayerRecord& l : g_layers) {
      std::free(l.maskAlloc);
      std::free(l.transformMaskAlloc);
    }
    for (ObjectPicture& o : g_objectPictures) std::free(o.maskAlloc);
    std::free(g_insetFrame.maskAlloc);
    FreeLayerPicture();
    std::memset(g_layers, 0, sizeof g_layers);
    std::memset(g_animSlots, 0, sizeof g_animSlots);
    std::memset(g_objectPictures, 0, sizeof g_objectPictures);
    std::memset(&g_insetFrame, 0, sizeof g_insetFrame);
    std::memset(&g_layerMoveClock, 0, sizeof g_layerMoveClock);
    std::memset(&g_layerZoomClock, 0, sizeof g_layerZoomClock);
    std::memset(&g_screenEffect, 0, sizeof g_screenEffect);
    std::memset(&g_screenFlash, 0, sizeof g_screenFlash);
    std::memset(g_planeImageSets, 0, sizeof g_planeImageSets);
    std::memset(g_sceneTitle, 0, sizeof g_sceneTitle);
    g_layerZoomPivot = 0;
    for (PlaneId p = 0; p < kPlaneCount; ++p) FreePlane(p);
  }

  // "CHIP.ARC" with a 1024 x 768 background, sky above row 400 and ground below; "Chip_a.arc" with
  // a 200 x 300 red sprite whose mask is opaque on its left half; "Chip_b.arc" with a 100 x 100
  // green sprite at half coverage.
  // "anim.anm" (in both) shows the frames of "a01", its tracks empty; "wm.fil" is a weather mask.
  // "face01" and "ov" are a face portrait and an overlay picture with their masks.
  void WritePictures() {
    std::vector<uint8_t> anim(kAnmFileSize, 0);
    std::memcpy(anim.data(), "a01", 3);
    for (int t = 0; t < kAnimationTracks; ++t)
      std::memset(&anim[kAnmNameBytes + kAnmTrackBytes * t + 4], 0xFF, 4);
    const auto red = [](int, int) { return kRed; };
    std::vector<uint8_t> weatherMask;
    ASSERT_TRUE(BuildFilFile(8, 2, {0xF0, 0x0F}, weatherMask));
    ASSERT_TRUE(WriteArchive(
        (dir_ / "CHIP.ARC").string(),
        {{"BG01.zok", Zok(24, {Picture(1024, 768, [](int, int y) { return y < 400 ? kSky : kGround; })})},
         {"ins.zok", Zok(24, {Picture(64, 48, [](int, int) { return kGreen; })})},
         {"anim.anm", anim},
         {"wm.fil", weatherMask},
         {"a01.zok", Zok(24, {Picture(200, 300, red)})},
         {"face01.zok", Zok(24, {Picture(172, 172, red)})},
         {"face01.msk", Zok(8, {Mask(172, 172, [](int, int) { return uint8_t(255); })})},
         {"ov.zok", Zok(24, {Picture(40, 30, red)})},
         {"ov.msk", Zok(8, {Mask(40, 30, [](int, int) { return uint8_t(255); })})}}));
    ASSERT_TRUE(WriteArchive(
        (dir_ / "Chip_a.arc").string(),
        {{"anim.anm", anim},
         {"a01.zok", Zok(24, {Picture(200, 300, red)})},
         {"a01.msk", Zok(8, {Mask(200, 300, [](int x, int) { return uint8_t(x < 100 ? 255 : 0); })})}}));
    ASSERT_TRUE(WriteArchive((dir_ / "Chip_b.arc").string(),
                             {{"b01.zok", Zok(24, {Picture(100, 100, [](int, int) { return kGreen; })})},
                              {"b01.msk", Zok(8, {Mask(100, 100, [](int, int) { return uint8_t(128); })})}}));
    EffectTable table{};
    table.stepCount = 1, table.ms[0] = 100;
    std::vector<uint8_t> mat(kMatFileSize);
    WriteEffectTable(table, mat.data());
    ASSERT_TRUE(WriteArchive((dir_ / "effect.arc").string(),
                             {{"fx.mat", mat}, {"fx.zok", Zok(24, {Picture(32, 32, red)})}}));
  }

  static uint32_t Pixel(PlaneId plane, int x, int y) {
    void* p;
    int pitch;
    platform::Surface* s = PlaneSurface(plane);
    if (!s || platform::LockSurface(s, &p, &pitch) != platform::SurfaceResult::Ok) return 0xDEADBEEF;
    const uint32_t v =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p) + size_t(y) * pitch)[x] & 0xFFFFFF;
    platform::UnlockSurface(s);
    return v;
  }

  // Runs text followed by a marker that sets variable 7: true when the first pass ended before it.
  bool YieldsBeforeNext(const std::string& text) {
    Start(text + "\nvar 1, 7, 0, 1\npause");
    Var(7) = 0;
    EXPECT_EQ(Pass(), 1);
    const bool yielded = Var(7) == 0;
    g_transition.active = 0;                                // the frame driver would end it
    g_layerMoveClock.active = g_layerZoomClock.active = 0;  // and the layer clocks
    g_screenEffect.count = 0;                               // and run a counted screen effect out
    g_insetFrame.moving = g_insetFrame.scrolling = 0;       // and end the inset frame's move and scroll
    for (AnimationSlot& slot : g_animSlots)                 // and end a waited track
      for (AnimationTrackState& t : slot.trackStates) t.waited = 0;
    if (yielded) {
      EXPECT_EQ(Pass(), 1);
    }
    EXPECT_EQ(Var(7), 1) << "the instruction's operands were not consumed exactly";
    return yielded;
  }
};

TEST_F(SceneInstructions, BackgroundAndTwoMaskedSpritesLandWhereTheScriptPutsThem) {
  WritePictures();
  // Sprite 2's position comes from variables 10 and 11 (flags 3).
  Var(10) = 150, Var(11) = 100;
  Start(
      "bgmode 1\nbg 0, 0, 0, 0, \"BG01\"\nsprite 1, 100, 50, 0, 0, 0, \"a01\"\n"
      "sprite 2, 10, 11, 0, 3, 0, \"b01\"\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_STREQ(g_layers[0].imageName, "BG01");
  EXPECT_STREQ(g_layers[1].imageName, "a01");
  EXPECT_EQ(g_layers[1].maskWidth, 200);
  EXPECT_EQ(g_layers[1].maskHeight, 300);
  EXPECT_EQ(g_layers[2].dstRect.left, 150);
  EXPECT_EQ(g_layers[2].dstRect.bottom, 200);
  EXPECT_EQ(g_layers[1].changed, 1);

  ComposeScene(0);
  const struct {
    int x, y;
    uint32_t expected;
  } probes[] = {
      {10, 10, kSky},  // background only
      {10, 700, kGround},
      {120, 60, kRed},                       // sprite 1, opaque half
      {250, 60, kSky},                       // sprite 1's transparent half
      {160, 150, kRed},                      // sprite 1 covers sprite 2
      {220, 150, Blend(kSky, kGreen, 128)},  // sprite 2 through its half mask
      {260, 150, kSky},                      // beyond sprite 2
      {120, 349, kRed},                      // sprite 1's last row
      {120, 351, kSky},                      // below sprite 1
      {120, 700, kGround},
  };
  for (const auto& p : probes) EXPECT_EQ(Pixel(kPageB, p.x, p.y), p.expected) << p.x << "," << p.y;

  // Moving, hiding and showing sprite 1 and scrolling the background, then composing again.
  Start("spriteplace 1, 600, 400, 0\nspritevisible 2, 0\nbgscroll 0, 200, 0\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(g_layers[1].dstRect.right, 800);
  ComposeScene(0);
  EXPECT_EQ(Pixel(kPageB, 220, 150), kSky);    // sprite 2 hidden
  EXPECT_EQ(Pixel(kPageB, 620, 420), kRed);    // sprite 1 at its new place
  EXPECT_EQ(Pixel(kPageB, 10, 250), kGround);  // window 200 rows down
  EXPECT_EQ(Pixel(kPageB, 10, 700), 0u);       // below the picture: black
}

// A position read from a variable index outside the variables shows the error box and skips the
// instruction: the picture is not loaded and nothing is moved to a made-up place.
TEST_F(SceneInstructions, PositionsFromBadVariableIndicesSkipTheInstruction) {
  WritePictures();
  Start("bg 0, 0, 0, 0, \"BG01\"\nsprite 1, 100, 50, 0, 0, 0, \"a01\"\ninset 30, 40, 0, 0, \"ins\"\npause");
  EXPECT_EQ(Pass(), 1);
  const RECT bgSource = g_layers[0].srcRect, spritePlace = g_layers[1].dstRect,
             insetPlace = g_insetFrame.dstRect;
  for (const char* text : {"bgscroll 3000, 200, 1", "bgscroll 0, -1, 2", "spriteplace 1, 3000, 10, 1",
                           "sprite 1, 5, 3000, 0, 2, 0, \"b01\"", "sprite 2, 3000, 0, 0, 1, 0, \"b01\"",
                           "bg 3000, 0, 0, 1, \"nobg\"", "layeranim 1, 3000, 0, 1, \"anim\"",
                           "inset 0, 3000, 0, 2, \"ins\"", "overlay 1, 3000, 0, \"ov\""}) {
    SCOPED_TRACE(text);
    boxes_.clear();
    Start(std::string(text) + "\npause");
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_STREQ(g_layers[0].imageName, "BG01");
    EXPECT_EQ(std::memcmp(&g_layers[0].srcRect, &bgSource, sizeof bgSource), 0);
    EXPECT_STREQ(g_layers[1].imageName, "a01");
    EXPECT_EQ(g_layers[1].animated, 0);
    EXPECT_EQ(std::memcmp(&g_layers[1].dstRect, &spritePlace, sizeof spritePlace), 0);
    EXPECT_EQ(g_layers[2].imageName[0], 0);
    EXPECT_EQ(std::memcmp(&g_insetFrame.dstRect, &insetPlace, sizeof insetPlace), 0);
    EXPECT_EQ(g_overlayPicture.shown, 0);
  }
}

TEST_F(SceneInstructions, PicturesLoadOnceAndFailuresLeaveTheLayerEmpty) {
  WritePictures();
  Start(
      "sprite 3, 0, 0, 0, 0, 0, \"a01\"\npause\nsprite 3, 40, 0, 0, 0, 0, \"a01\"\npause\n"
      "sprite 3, 0, 0, 0, 0, 0, \"missing\"\npause\nbg 0, 0, 0, 0, \"nobg\"\npause");
  EXPECT_EQ(Pass(), 1);
  ASSERT_TRUE(g_layers[3].mask);
  const uint8_t* firstMask = g_layers[3].mask;
  g_layers[3].changed = 0;
  EXPECT_EQ(Pass(), 1);  // the same picture is not loaded again, only placed
  EXPECT_EQ(g_layers[3].mask, firstMask);
  EXPECT_EQ(g_layers[3].changed, 0);
  EXPECT_EQ(g_layers[3].dstRect.left, 40);
  EXPECT_EQ(Pass(), 1);  // a missing picture leaves no picture, mask or name
  EXPECT_EQ(g_layers[3].mask, nullptr);
  EXPECT_EQ(g_layers[3].imageName[0], 0);
  EXPECT_EQ(PlaneSurface(LayerPicturePlane(3)), nullptr);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(PlaneSurface(kBackgroundPlane), nullptr);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(g_closeConfirmed);
  ComposeScene(0);  // nothing to draw is no fault
}

TEST_F(SceneInstructions, InsetAndObjectPicturesAndTheirRefusals) {
  WritePictures();
  Start("inset 30, 40, 0, 0, \"ins\"\ninsetwindow 8, 8, 32, 24\npause\ninsetwindow 40, 0, 32, 24\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(g_insetFrame.shown, 1);
  EXPECT_EQ(g_insetFrame.pictureRect.right, 64);
  EXPECT_EQ(g_insetFrame.srcRect.left, 8);
  EXPECT_EQ(g_insetFrame.dstRect.right, 30 + 32);
  EXPECT_EQ(Pass(), 1);  // a window beyond the 64-pixel picture: box with the script name, hidden
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "[START]小コマのフレームサイズが不正です");
  EXPECT_EQ(g_insetFrame.shown, 0);
}

TEST_F(SceneInstructions, BoxesOfRefusedFiltersZoomsAndTitles) {
  struct Case {
    const char* text;
    const char* box;  // UTF-8, null: none
  } cases[] = {
      {"layerfilter 3, 1, 2", "[317]プレーンのフィルタ適用に失敗しました"},  // no picture on layer 3
      {"bgzoom 50, 200, 512, 384", "BG面の縮小はできません。１倍に変更します"},
      {"scenetitle \"0123456789012345678901234567890123456789012345678901234567890123456789012345678\"",
       "章タイトルが長すぎます"},
      {"scenetitle \"{漢字:かんじ}の章\"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    boxes_.clear();
    Start(std::string(c.text) + "\npause");
    EXPECT_EQ(Pass(), 1);
    if (c.box) {
      ASSERT_EQ(BoxTexts().size(), 1u);
      EXPECT_EQ(BoxTexts()[0], c.box);
    } else {
      EXPECT_TRUE(boxes_.empty());
    }
  }
  EXPECT_EQ(platform::Cp932ToUtf8(g_sceneTitle), "漢字の章");
  EXPECT_EQ(g_layers[0].transformed, 0);  // the refused zoom became scale 1
  EXPECT_EQ(g_backgroundZoomCentre.x, 512);
}

// An overlay glide started by the script runs from the pass's time: the clock read while the
// instruction runs can lie past it, and the drawing later in the pass measures from the pass.
TEST_F(SceneInstructions, AnOverlayGlideStartsAtThePassTime) {
  WritePictures();
  Start("overlay 0, 0, 0, \"ov\"\noverlaymove 100, 50, 500\npause");
  const uint32_t pass = platform::NowMs() - 3;  // the pass began 3 ms before the clock reads now
  RunScriptFrame(pass, 0);
  ASSERT_EQ(g_overlayPicture.moving, 1);
  DrawOverlayPicture(pass);
  EXPECT_EQ(g_overlayPicture.moving, 1);
  EXPECT_EQ(g_overlayPicture.x, 0);
  DrawOverlayPicture(pass + 250);
  EXPECT_EQ(g_overlayPicture.x, 50);
  HideOverlayPicture();
}

// Waiting for a track to end holds the script only while the track runs: one that has ended or
// never started would hold it for good.
// Only a track that is stepped holds the script: one that does not run, or one of a hidden layer
// (its tracks stand still), would hold it for good.
TEST_F(SceneInstructions, WaitingForATrackThatDoesNotRunGoesOn) {
  const struct { int running, visible, holds; } cases[] = {{0, 1, 0}, {1, 1, 1}, {1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "running " << c.running << " visible " << c.visible);
    std::memset(g_animSlots, 0, sizeof g_animSlots);
    g_layers[1].visible = c.visible;
    g_animSlots[1].trackStates[2].running = c.running;
    Start("trackfinish 1, 2, 1\nvar 1, 5, 0, 1\npause");  // variable 5 := 1
    Var(5) = 0;
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(IsAnimationWaited(), c.holds);
    EXPECT_EQ(g_animSlots[1].trackStates[2].stopAtEnd, 1);
    Pass();
    EXPECT_EQ(Var(5), c.holds ? 0 : 1);
  }
  g_layers[1].visible = 0;
  std::memset(g_animSlots, 0, sizeof g_animSlots);
}

// What each instruction stores, read back from the records.
TEST_F(SceneInstructions, InstructionsStoreTheirParameters) {
  WritePictures();
  Start(
      "sprite 1, 100, 50, 0, 0, 0, \"a01\"\n"
      "motion 101, 10, 4, 500, 0, 0, 0\n"  // a quake of layer 1, not a move
      "motion 0, 30, 0, 0, -2, 100, 50\n"  // no duration: prepared but not moving
      "zoomtween 2, 150, 150, 1, 900, 0, 0, 0, 0\n"
      "zoompivot 1\nzoomtarget 300, 200\nzoomcentre 400, 300\n"
      "imageset 2, 5\nspriteadditive 1, 1\nbgmode 1\n"
      "trackstart 2, 7, 0\ntrackfinish 3, 4, 0\ntrackstop 4, 5, 0\nframepos 5, 6, 0, -20, 30\n"
      "flash 10, 200, 1, 0x00FF00\neffect 5, 2, 8, 0, 1, 0, 0\npause");
  g_messageState.skipMode = 0;
  EXPECT_EQ(Pass(), 1);
  const LayerRecord& l1 = g_layers[1];
  EXPECT_EQ(l1.moving, 1);
  EXPECT_EQ(l1.quake, 1);
  EXPECT_EQ(l1.moveDx, 10);
  EXPECT_EQ(l1.moveFrom.left, 100);
  EXPECT_EQ(l1.additive, 1);
  EXPECT_EQ(g_layers[0].moving, 0);
  EXPECT_EQ(g_layers[0].fadeMode, -2);
  EXPECT_EQ(g_layers[0].visible, 1);
  const LayerRecord& l2 = g_layers[2];
  EXPECT_EQ(l2.zooming, 0);  // a zero duration stores the values but never starts
  EXPECT_DOUBLE_EQ(l2.scaleXTo, 1.5);
  EXPECT_DOUBLE_EQ(l2.angleDelta, 90.0);
  EXPECT_EQ(l2.rotateForward, 1);
  EXPECT_EQ(g_layerZoomPivot, 1u);
  EXPECT_EQ(g_backgroundZoomTarget.x, 300);
  EXPECT_EQ(g_spriteZoomCentre.y, 300);
  EXPECT_EQ(g_planeImageSets[1], 5u);
  EXPECT_EQ(g_animSlots[2].trackStates[7].running, 1);
  EXPECT_EQ(g_animSlots[2].trackStates[7].startMs, platform::NowMs());
  EXPECT_EQ(g_animSlots[3].trackStates[4].stopAtEnd, 1);
  EXPECT_EQ(g_animSlots[4].redrawRequest, 1u);
  EXPECT_EQ(g_animSlots[5].frameInfo[6].x, -20);
  EXPECT_EQ(g_animSlots[5].frameInfo[6].y, 30);
  EXPECT_EQ(g_screenFlash.active, 1);
  EXPECT_EQ(g_screenFlash.maxAlpha, 200);
  EXPECT_EQ(g_screenFlashTimer.duration, 1000u);
  EXPECT_EQ(g_screenFlashTimer.repeat, -1);
  EXPECT_EQ(g_screenEffect.type, 5);
  int jitters = 0;
  for (int v : g_screenEffect.jitter) {
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 255);
    jitters += v != 0;
  }
  EXPECT_LE(jitters, 8);

  // The colour filter of the image set reaches the next picture of layer 2, unless refused.
  Start(
      "sprite 2, 0, 0, 0, 0, 0, \"b01\"\nsprite 3, 0, 0, 0, 0, 1, \"b01\"\nimageset 3, 5\nsprite 3, 0, 0, 0, "
      "0, 1, \"b01\"\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(g_layers[2].colourFilter, 5);
  EXPECT_EQ(g_layers[3].colourFilter, 0);

  // Starting the move clock: a fade of the background to white prepares plane 2015 white.
  Start("motion 0, 0, 0, 300, -2, 300, 0\nmovestart 1, 2, 0, 40\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(g_layerMoveClock.active, 1);
  EXPECT_EQ(g_layerMoveClock.continueScript, 1);
  EXPECT_EQ(g_layerMoveClock.easing, 2);
  EXPECT_EQ(g_layerMoveClock.delayPending, 1);
  EXPECT_EQ(g_layers[1].changed, 0);
  EXPECT_EQ(Pixel(kFadeSourcePlane, 5, 5), 0xFFFFFFu);
}

TEST_F(SceneInstructions, ScreenEffectsWhileSkippingAndWindowHiding) {
  struct Case {
    const char* text;
    bool skipping;
    bool yields;
    int typeAfter;
    bool windowHome;
  } cases[] = {
      {"effect 1, 3, 2, 0, 0, 20, 0", false, true, 1, true},
      {"effect 1, 3, 2, 0, 1, 20, 0", false, false, 1, true},  // no wait
      {"effect 1, 3, 2, 0, 0, 20, 0", true, false, 0, true},   // skipping: not started, the running one ends
      {"effect 4, -1, 0, 0, 0, 0, 0", true, false, 4, true},   // an endless effect starts all the same
      {"effect 5, -2, 0, 0, 0, 0, 0", false, true, 5, true},
      {"effect 5, 2, -3, 0, 1, 0, 0", false, false, 5, true},  // a negative jitter count: no jitter
      {"effect 9, 3, 0, 0, 0, 0, 0", false, true, 7, false},   // no such effect: nothing starts
      {"effectoff", false, false, 0, true},
  };
  g_gameConfig[ConfigIndex::FastEffects] = 0;
  g_messageWindowHomePos = {0, 578};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_screenEffect.type = 7;
    g_gameConfig[ConfigIndex::MessageWindowX] = 33;
    g_messageState.skipMode = c.skipping;
    EXPECT_EQ(YieldsBeforeNext(c.text), c.yields);
    EXPECT_EQ(g_screenEffect.type, c.typeAfter);
    EXPECT_EQ(g_gameConfig[ConfigIndex::MessageWindowX], c.windowHome ? 0 : 33);
  }
  for (int v : g_screenEffect.jitter) EXPECT_EQ(v, 0);
  g_messageState.skipMode = 0;

  // The window closes with its fade for a transition, at once for a cut, and at once without
  // fading in background mode 2.
  const struct {
    const char* text;
    int fading;
  } hides[] = {{"transition 25, 500, 0", 1}, {"transition 25, 0, 0", 0}, {"bgmode 2", 0}};
  for (const auto& h : hides) {
    SCOPED_TRACE(h.text);
    g_messageWindowFade = {};
    g_messageWindowFade.shown = 1;
    g_transition.active = 0;
    Start(std::string(h.text) + "\npause");
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(g_messageWindowFade.shown, 0);
    EXPECT_EQ(g_messageWindowFade.fading, h.fading);
  }
}

TEST_F(SceneInstructions, TransitionsComposeThePageAndArmTheEngine) {
  WritePictures();
  Start("bgmode 1\nbg 0, 0, 0, 0, \"BG01\"\ntransition 25, 500, 40\npause");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Pixel(kPageB, 10, 10), kSky);  // composed before the transition starts
  EXPECT_EQ(g_layers[0].changed, 0);
  EXPECT_EQ(g_transition.active, 1);
  EXPECT_EQ(g_transition.type, 25);
  EXPECT_EQ(g_transition.duration, 500u);
  EXPECT_EQ(g_transition.hold, 40u);

  const struct {
    const char* text;
    bool skipping, clickSkippable;
    int type;
  } cases[] = {
      {"transition 25, 500, 0", true, false, 0},       // skipping cuts
      {"transition 25, 500, 0", true, true, 25},       // unless the script is click-skippable
      {"transition 25, 0, 0", false, false, 0},        // no duration: a cut
      {"transition -114, 500, 0", false, false, 142},  // the type byte is unsigned
      {"transition -100, 500, 0", false, false, 0},    // 156 is no transition
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    g_transition.active = 0;
    g_messageState.skipMode = c.skipping;
    Start(std::string(c.text) + "\npause");
    g_clickSkippable = c.clickSkippable;  // loading decides it from the script name
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(g_transition.type, c.type);
  }
  g_messageState.skipMode = 0;
  g_clickSkippable = 0;
}

// Every instruction of the scene family, with operands in range: it consumes exactly its operands
// and ends the pass only where its layout says.
TEST_F(SceneInstructions, EveryInstructionConsumesItsOperandsAndYieldsAsLaidOut) {
  WritePictures();
  const struct {
    const char* text;
    bool yields;
  } cases[] = {
      {"layeranim 2, 0, 0, 0, \"anim\"", false},
      {"layeranim 0, 10, 20, 0, \"anim\"", false},
      {"trackfinish 1, 2, 1", true},
      {"trackfinish 1, 2, 0", false},
      {"trackstart 1, 2, 1", true},
      {"trackstart 1, 2, 0", false},
      {"bg 0, 0, 0, 0, \"BG01\"", false},
      {"bgmode 0", false},
      {"bgmode 2", false},
      {"sprite 6, 1, 2, 0, 0, 0, \"a01\"", false},
      {"spritevisible 6, 1", false},
      {"transition 25, 300, 0", true},
      {"transition -114, 300, 0", true},  // type 142
      {"motion 3, 100, 0, 1000, 0, 0, 0", false},
      {"movestart 0, 0, 0, 0", true},
      {"effect 1, 3, 0, 0, 0, 0, 0", true},
      {"effect 1, 3, 0, 0, 1, 0, 0", false},
      {"weather 3, 10, 1", false},
      {"trackstop 1, 2, 1", true},
      {"trackstop 1, 2, 0", false},
      {"overlay 0, 10, 20, \"ov\"", false},
      {"rule \"rule1\"", false},
      {"rulefree", false},
      {"overlayhide", false},
      {"overlaymove 10, 20, 300", false},
      {"framepos 1, 2, 1, 5, 5", true},
      {"framepos 1, 2, 0, 5, 5", false},
      {"weathermask \"wm\"", false},
      {"weathermaskfree", false},
      {"effectoff", false},
      {"spriteadditive 1, 1", false},
      {"spritezoom 1, 150, 150, 0", false},
      {"spritezoom 1, 100, 100, 3600", false},
      {"zoomcentre 512, 384", false},
      {"zoomtween 1, 200, 200, 1, 0, 500, 0, 0, 0", false},
      {"zoomstart 0, 1, 0, 0", true},
      {"bgzoom 200, 200, 512, 384", false},
      {"zoompivot 1", false},
      {"bothstart 1, 0, 0, 100", true},
      {"face \"face01\"", false},
      {"faceoff", false},
      {"inset 0, 0, 0, 0, \"ins\"", false},
      {"insetshown 1", false},
      {"insetwindow 0, 0, 10, 10", false},
      {"insetmove 10, 0, 200, 0, 0, 0, 0", true},
      {"insetscroll 4, 4, 200", true},
      {"flash 10, 128, 0, 0xFFFFFF", false},
      {"flashoff", false},
      {"bgscroll 100, 0, 0", false},
      {"spriteplace 2, 10, 10, 0", false},
      {"markershow 0, 100, 100", false},
      {"markermove 1, 100, 100", false},
      {"markerring 2, 100, 100", false},
      {"markerhide 3", false},
      {"titlecaption", false},
      {"fog 255, 255, 255, 0, 128, 1000, 10, 2000, 10, 3000", false},
      {"fogoff", false},
      {"clockcaption 13, 5", false},
      {"captionfade", false},
      {"fairy 1, 3000, 100", false},
      {"fairyoff", false},
      {"zoomtarget 100, 100", false},
      {"effectdef 0, \"fx\"", false},
      {"effectdeffree 0", false},
      {"effectstart 0, 1, 10, 10, 0, 1", false},
      {"effectstop 1, 1, 200", false},
      {"object 0, 5, 5, \"ins\"", false},
      {"objectvisible 0, 1", false},
      {"imageset 1, 3", false},
      {"ticker 0, 700, 12, 24, 1, 2, 0, 800, \"news\"", false},
      {"tickeroff", false},
      {"layerfilter 4, 0, 1", false},
      {"wheelscroll 1", false},
      {"layerswap 0, 1", false},
      {"flashupdate 20, 100, 1, 0xFF", false},
      {"scenetitle \"title\"", false},
      {"novelon 1", false},
      {"noveloff", false},
      {"redrawtext \"unused\"", false},
      {"redraw", false},
      {"layerpicture 0, \"lp\"", false},
      {"layerpicturefree", false},
  };
  // Layer 4 carries a picture so that its filter succeeds; the ticker and the effect manager exist
  // as at game start.
  ASSERT_EQ(CreateTicker(2020), 1);
  ASSERT_EQ(CreateEffectManager(), 1);
  Start("sprite 4, 0, 0, 0, 0, 0, \"b01\"\npause");
  EXPECT_EQ(Pass(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    g_messageWindowFade = {};
    EXPECT_EQ(YieldsBeforeNext(c.text), c.yields);
  }
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_FALSE(g_closeConfirmed);
  DestroyTicker();
  DestroyEffectManager();
}

// Indices beyond the seven layers, six sprites, 100 tracks and frames, six markers and object
// pictures and three effect definitions change nothing and show nothing.
TEST_F(SceneInstructions, IndicesOutOfRangeAreIgnored) {
  WritePictures();
  const char* cases[] = {
      "layeranim 7, 0, 0, 0, \"anim\"",
      "layeranim -1, 0, 0, 0, \"anim\"",
      "sprite 0, 0, 0, 0, 0, 0, \"a01\"",
      "sprite 7, 0, 0, 0, 0, 0, \"a01\"",
      "sprite -128, 0, 0, 0, 0, 0, \"a01\"",
      "spritevisible 0, 1",
      "spritevisible 7, 1",
      "spriteadditive -1, 1",
      "spriteplace 7, 1, 1, 0",
      "spritezoom 0, 150, 150, 0",
      "spritezoom 7, 150, 150, 0",
      "zoomtween 7, 150, 150, 0, 0, 100, 0, 0, 0",
      "motion 7, 1, 1, 100, 0, 0, 0",
      "motion 100, 1, 1, 100, 0, 0, 0",
      "motion 107, 1, 1, 100, 0, 0, 0",
      "trackstart 7, 0, 0",
      "trackstart 0, 100, 0",
      "trackstart 0, -1, 0",
      "trackfinish -1, 0, 0",
      "trackstop 0, 100, 0",
      "framepos 0, 100, 0, 1, 1",
      "framepos 7, 0, 0, 1, 1",
      "framepos 0, -1, 0, 1, 1",
      "imageset 0, 3",
      "imageset 7, 3",
      "imageset 1, 21",
      "layerfilter 7, 0, 1",
      "layerfilter 1, 2, 1",
      "layerswap 0, 6",
      "layerswap -1, 0",
      "object 6, 0, 0, \"ins\"",
      "object -1, 0, 0, \"ins\"",
      "objectvisible 6, 1",
      "markershow 6, 0, 0",
      "markerhide -1",
      "effectdef 3, \"fx\"",
      "effectstart 3, 0, 0, 0, 0, 1",
      "effectstart 0, 16, 0, 0, 0, 1",
      "effectstop 16, 0, 0",
      "layerpicture 7, \"lp\"",
      "weather 17, 1, 0",
  };
  std::vector<uint8_t> before(sizeof g_layers + sizeof g_animSlots + sizeof g_objectPictures +
                              sizeof g_planeImageSets);
  auto snapshot = [&](uint8_t* out) {
    std::memcpy(out, g_layers, sizeof g_layers);
    out += sizeof g_layers;
    std::memcpy(out, g_animSlots, sizeof g_animSlots);
    out += sizeof g_animSlots;
    std::memcpy(out, g_objectPictures, sizeof g_objectPictures);
    out += sizeof g_objectPictures;
    std::memcpy(out, g_planeImageSets, sizeof g_planeImageSets);
  };
  std::vector<uint8_t> after(before.size());
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    snapshot(before.data());
    EXPECT_FALSE(YieldsBeforeNext(text));
    snapshot(after.data());
    EXPECT_TRUE(before == after);
  }
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
