/*
 * Composes small scenes of flat colours into one page and checks single pixels, so that layer
 * order, mask blending, scrolling, fading, zoom and the shadow mask can each be read from a
 * colour. The scene is described by globals: the fixture clears them and gives a two-coloured
 * background, a test adds sprites or changes records, and ComposeScene draws the result.
 * Lower-numbered sprites lie above higher ones. A test that makes other planes or changes the game
 * folder has to undo that itself, since the fixture's cleanup covers only the sprites.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "resources/zok_writer.h"
#include "scene/animation.h"
#include "scene/scene.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "tests/display/display_fixture.h"
#include "tests/support/archive_builder.h"
#include "text/choice_window.h"
#include "text/message.h"

namespace {

// The plane that the probes read after each compose.
constexpr PlaneId kPage = 10;

// SetUp zeroes the layer records, and with them the only pointers to the sprite masks, so TearDown
// has to free the masks first. The page and background planes are not freed there; SetUp makes
// them anew for each test.
class ComposeTest : public WideDisplaySuite {
 protected:
  void SetUp() override {
    std::memset(g_layers, 0, sizeof g_layers);
    std::memset(&g_layerPicture, 0, sizeof g_layerPicture);
    std::memset(g_objectPictures, 0, sizeof g_objectPictures);
    std::memset(&g_insetFrame, 0, sizeof g_insetFrame);
    std::memset(&g_layerMoveClock, 0, sizeof g_layerMoveClock);
    std::memset(&g_layerZoomClock, 0, sizeof g_layerZoomClock);
    std::memset(g_animSlots, 0, sizeof g_animSlots);
    std::memset(g_scriptVariables, 0, sizeof g_scriptVariables);
    // ComposeScene is given no plane; the page to draw on reaches it through this record.
    g_transition = {0, 0, 0, 9, kPage, 0, 0, 0};
    ASSERT_TRUE(CreatePlane(kPage, 1024, 768));
    ASSERT_TRUE(CreatePlane(kBackgroundPlane, 1024, 768));
    // The edge at column 300 lets a probe tell which part of the picture it sees once the
    // background is scrolled or zoomed.
    PaintPlane32(kBackgroundPlane, [](int x, int y) { return x < 300 ? 0x102030u : 0x405060u; });
    LayerRecord& bg = g_layers[0];
    bg.visible = 1;
    bg.srcRect = bg.dstRect = {0, 0, 1024, 768};
  }
  void TearDown() override {
    for (int n = 1; n <= 6; ++n) {
      FreePlane(LayerPicturePlane(n));
      // The block to free is maskAlloc; mask is the aligned address inside it and must not be
      // passed to free.
      std::free(g_layers[n].maskAlloc);
    }
  }

  // Sprite layer n: a w x h picture of one colour with a mask from maskOf, at (x, y).
  void LoadSprite(int n, int x, int y, int w, int h, uint32_t colour,
                  const std::function<uint8_t(int, int)>& maskOf) {
    const PlaneId plane = LayerPicturePlane(n);
    ASSERT_TRUE(CreatePlane(plane, w, h));
    PaintPlane32(plane, [&](int, int) { return colour; });
    LayerRecord& l = g_layers[n];
    l.mask = AllocAlignedBuffer(size_t(w) * h, &l.maskAlloc);
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx) l.mask[size_t(yy) * w + xx] = maskOf(xx, yy);
    // These must match the picture's size, or the layer is not drawn at all.
    l.maskWidth = w, l.maskHeight = h;
    l.visible = 1;
    // Source and destination have the same size, so sprite column c lands on page column x + c.
    l.srcRect = {0, 0, w, h};
    l.dstRect = {x, y, x + w, y + h};
  }
};

TEST_F(ComposeTest, BackgroundAndMaskedSpritesFollowTheBlend) {
  // Soft masks: a horizontal ramp on sprite 2, a constant 200 on sprite 1 (on top).
  LoadSprite(2, 100, 0, 400, 768, 0xFF0000, [](int x, int) { return uint8_t(x * 255 / 399); });
  // Sprite 1 covers columns 300 to 699 and sprite 2 columns 100 to 499, so both lie over 300 to
  // 499. At page column 350 the ramp is at its column 250, a mask of 250 * 255 / 399 = 159. The
  // red is blended at 159 first and the green at 200 over it; the other order would give another
  // colour.
  LoadSprite(1, 300, 0, 400, 768, 0x00FF00, [](int, int y) { return uint8_t(y < 10 ? 0 : 200); });
  ComposeScene(0);
  const struct {
    int x, y;
    uint32_t expected;
  } probes[] = {
      {50, 50, 0x102030},                                                // background only
      {900, 50, 0x405060},                                               // background right band
      {150, 50, ExpectedMaskBlend(0x102030, 0xFF0000, 50 * 255 / 399)},  // sprite 2 only
      {250, 400, ExpectedMaskBlend(0x102030, 0xFF0000, 150 * 255 / 399)},
      {350, 5, ExpectedMaskBlend(0x405060, 0xFF0000, 250 * 255 / 399)},  // sprite 1's mask is 0 there
      {350, 400,
       ExpectedMaskBlend(ExpectedMaskBlend(0x405060, 0xFF0000, 250 * 255 / 399), 0x00FF00,
                         200)},  // layer 1 on top
      {600, 400, ExpectedMaskBlend(0x405060, 0x00FF00, 200)},
  };
  for (const auto& p : probes) EXPECT_EQ(PlanePixel32(kPage, p.x, p.y), p.expected) << p.x << "," << p.y;
  EXPECT_EQ(g_messageState.backdropDirty, 1u);
}

TEST_F(ComposeTest, MissingPictureOrMaskLeavesTheLayerEmpty) {
  LoadSprite(3, 0, 0, 200, 200, 0xFFFFFF, [](int, int) { return uint8_t(255); });
  // Clearing both pointers after the free keeps TearDown from freeing the block a second time and
  // the compose from reading it.
  std::free(g_layers[3].maskAlloc);  // the mask failed to load
  g_layers[3].maskAlloc = nullptr, g_layers[3].mask = nullptr;
  g_layers[4].visible = 1;  // a layer whose picture never loaded
  g_layers[4].srcRect = {0, 0, 400, 768};
  g_layers[4].dstRect = {0, 0, 400, 768};
  LoadSprite(5, 500, 0, 100, 100, 0xFFFFFF, [](int, int) { return uint8_t(255); });
  g_layers[5].maskWidth = 50;  // a mask of another size than the picture is not used
  ComposeScene(0);
  // Layers 3 and 4 both cover this point and layer 5 covers the next one, so one layer drawn by
  // mistake would change a probe.
  EXPECT_EQ(PlanePixel32(kPage, 10, 10), 0x102030u);
  EXPECT_EQ(PlanePixel32(kPage, 550, 50), 0x405060u);

  // A background whose picture is missing leaves an empty (black) page and its record as it was.
  FreePlane(kBackgroundPlane);
  ComposeScene(0);
  EXPECT_EQ(PlanePixel32(kPage, 10, 10), 0u);
  // The record must keep its rectangle, so the background can be drawn from it once its picture is
  // there again.
  EXPECT_EQ(g_layers[0].srcRect.right, 1024);
}

TEST_F(ComposeTest, ScrolledBackgroundFillsWhatItUncovers) {
  const struct {
    int fadeMode;
    uint32_t fill;
  } cases[] = {{0, 0x000000}, {-2, 0xFFFFFF}};
  for (const auto& c : cases) {
    LayerRecord& bg = g_layers[0];
    // The source starts 100 columns left of the picture, so page columns 0 to 99 have nothing to
    // show and get the fill: black in mode 0, white in mode -2. From there page column x shows
    // picture column x - 100.
    bg.srcRect = {-100, 0, 924, 768};
    bg.dstRect = {0, 0, 1024, 768};
    bg.fadeMode = c.fadeMode;
    ComposeScene(0);
    EXPECT_EQ(PlanePixel32(kPage, 50, 50), c.fill);
    EXPECT_EQ(PlanePixel32(kPage, 100, 50), 0x102030u);  // picture column 0
    EXPECT_EQ(PlanePixel32(kPage, 450, 50), 0x405060u);  // picture column 350
  }
}

TEST_F(ComposeTest, ShadowMaskDarkensOnlyAFullCompose) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "morowa_scene_shadow";
  fs::create_directories(dir);
  // An 8-bit ".mos" of the background's size: 255 left of column 512, 0 right of it.
  ZokFrameImage frame;
  frame.width = 1024, frame.height = 768;
  frame.planes.resize(1024 * 768);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) frame.planes[size_t(y) * 1024 + x] = x < 512 ? 255 : 0;
  // 256 entries of 4 bytes, where entry i is the grey i, so a pixel's index is also its mask
  // strength.
  frame.palette.resize(1024);
  for (int i = 0; i < 256; ++i)
    frame.palette[i * 4] = frame.palette[i * 4 + 1] = frame.palette[i * 4 + 2] = uint8_t(i);
  std::vector<uint8_t> mos;
  ASSERT_TRUE(BuildZokFile(kZokfMagic, 8, {frame}, mos));
  ASSERT_TRUE(WriteArchive((dir / "CHIP.ARC").string(), {{"bg01.mos", mos}}));
  char savedFolder[sizeof g_gameFolder];
  std::memcpy(savedFolder, g_gameFolder, sizeof savedFolder);
  std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", dir.string().c_str());
  // The shadow mask is looked up by the background's image name, here as "bg01.mos".
  std::strcpy(g_layers[0].imageName, "bg01");

  ComposeScene(0);
  EXPECT_EQ(PlanePixel32(kPage, 100, 100), 0x102030u);
  // Mask 255 turns the background black and mask 0 leaves it alone. The same scene composed with 0
  // just above showed no shadow.
  ComposeScene(1);
  EXPECT_EQ(PlanePixel32(kPage, 100, 100), 0u);
  EXPECT_EQ(PlanePixel32(kPage, 700, 100), 0x405060u);
  // Scrolled by 100 the shadow's edge moves with the picture.
  g_layers[0].srcRect = {100, 0, 1024, 768};
  g_layers[0].dstRect = {0, 0, 1024, 768};
  // The edge moves from 512 to 412, so column 400 is dark and 450 is not. The source is 924 wide
  // and the destination 1024, but nothing is stretched: that would put the edge near column 456
  // and darken 450.
  ComposeScene(1);
  EXPECT_EQ(PlanePixel32(kPage, 450, 100), 0x405060u);
  EXPECT_EQ(PlanePixel32(kPage, 400, 100), 0u);
  EXPECT_EQ(PlaneSurface(kSceneTempPlaneB), nullptr);
  // A missing ".mos" leaves the page as the background made it.
  std::strcpy(g_layers[0].imageName, "bg02");
  ComposeScene(1);
  EXPECT_EQ(PlanePixel32(kPage, 400, 100), 0x405060u);
  // The fixture does not save the folder, so it is put back here. The checks after the change are
  // all EXPECTs, since a failed ASSERT would leave the test before this line.
  std::memcpy(g_gameFolder, savedFolder, sizeof savedFolder);
  fs::remove_all(dir);
}

TEST_F(ComposeTest, LayerPictureSitsBetweenTheSprites) {
  LoadSprite(2, 0, 0, 400, 768, 0xFF0000, [](int, int) { return uint8_t(255); });
  LoadSprite(3, 0, 0, 400, 768, 0x0000FF, [](int, int) { return uint8_t(255); });
  ASSERT_TRUE(CreatePlane(kLayerPicturePlane, 1024, 768));
  PaintPlane32(kLayerPicturePlane, [](int, int) { return 0x00FF00u; });
  std::vector<uint8_t> mask(1024 * 768, 255);
  // The mask belongs to the local vector, so the alloc field stays null and nobody may free it.
  g_layerPicture = {1, 2, nullptr, mask.data(), "pic", 1024, 768};  // above sprite layer 3, below 2
  g_layers[2].srcRect = {0, 0, 200, 768};                           // sprite 2 covers only the left part
  ComposeScene(0);
  EXPECT_EQ(PlanePixel32(kPage, 100, 100), 0xFF0000u);
  EXPECT_EQ(PlanePixel32(kPage, 300, 100), 0x00FF00u);
  // At 300 the blue of sprite 3 now hides the picture, and at 700, where no sprite reaches, its
  // green still covers the background. The compose also turns the 6 in the record into -1.
  g_layerPicture.layer = 6;  // below every sprite
  ComposeScene(0);
  EXPECT_EQ(g_layerPicture.layer, -1);
  EXPECT_EQ(PlanePixel32(kPage, 300, 100), 0x0000FFu);
  EXPECT_EQ(PlanePixel32(kPage, 700, 100), 0x00FF00u);
  // The record is global and would keep pointing at the vector's memory after the test ends.
  g_layerPicture = {};
  FreePlane(kLayerPicturePlane);
}

TEST_F(ComposeTest, PageZoomShowsTheCentredWindow) {
  SystemVar(SystemVariable::BackgroundZoom) = 1000;
  ComposeScene(0);
  EXPECT_EQ(PlanePixel32(kPage, 200, 100), 0x102030u);
  // 1000 is actual size, so 2000 shows half of each side, 512 x 384, around the centre (512, 384).
  // The left edge is 512 - 256 = 256, and page column 200 shows picture column 256 + 200 / 2 =
  // 356, past the colour change at 300.
  SystemVar(SystemVariable::BackgroundZoom) = 2000;  // window (256, 192, 768, 576)
  SystemVar(SystemVariable::BackgroundZoomCentreX) = 512;
  SystemVar(SystemVariable::BackgroundZoomCentreY) = 384;
  ComposeScene(0);
  EXPECT_EQ(PlanePixel32(kPage, 0, 0), 0x102030u);      // picture column 256
  EXPECT_EQ(PlanePixel32(kPage, 200, 100), 0x405060u);  // picture column 356
  EXPECT_EQ(PlaneSurface(kSceneTempPlaneA), nullptr);
}

TEST_F(ComposeTest, SpriteFadeScalesTheMaskForOneDrawOnly) {
  LoadSprite(1, 0, 0, 100, 100, 0xFFFFFF, [](int, int) { return uint8_t(255); });
  LayerRecord& l = g_layers[1];
  l.moving = 1;
  l.fadeMode = 1;
  l.fadeMs = 1000;
  g_layerMoveClock.active = 1;
  // Started 500 ms ago in a fade of 1000 ms, so the mask of 255 should count for about half.
  g_layerMoveClock.startMs = platform::NowMs() - 500;
  ComposeScene(0);
  const uint32_t p = PlanePixel32(kPage, 10, 10);
  const int a = int(p & 0xFF);  // blue of 0x30 towards 0xFF at about half strength
  // An exact value would fail if the clock moved on before the compose. These bounds let blue be
  // 146 to 160, about half way from 48 to 255.
  EXPECT_GT(a, 0x30 + (0xFF - 0x30) * 120 / 256);
  EXPECT_LT(a, 0x30 + (0xFF - 0x30) * 140 / 256);
  // The fade must not stay in the stored mask, or each further compose would weaken the sprite
  // again.
  EXPECT_EQ(l.mask[0], 255);  // restored
}

TEST_F(ComposeTest, ApplyLayerFilterRefusesAnotherKind) {
  g_layers[0].filterKind = 0;
  g_layers[0].filterStrength = 2;
  // The layer has filter kind 0 and the call asks for kind 1. With a last argument of 0 that is
  // refused; with 1 it is accepted, but the strength stays 2 either way.
  EXPECT_EQ(ApplyLayerFilter(0, 1, 1, 0), 0);
  EXPECT_EQ(ApplyLayerFilter(0, 1, 1, 1), 1);
  EXPECT_EQ(g_layers[0].filterStrength, 2);
  EXPECT_EQ(ApplyLayerFilter(0, 0, 1, 0), 1);
  // The kind matches here, so the 1 passed as third argument is added to the strength: 2 becomes
  // 3.
  EXPECT_EQ(g_layers[0].filterStrength, 3);
  EXPECT_EQ(ApplyLayerFilter(7, 0, 1, 0), 0);
}

TEST_F(ComposeTest, LoadLayerPictureFailsCleanlyForAMissingPicture) {
  EXPECT_EQ(LoadLayerPicture("absent", 2), 0);
  EXPECT_EQ(g_layerPicture.loaded, 0);
  EXPECT_EQ(PlaneSurface(kLayerPicturePlane), nullptr);
}

// A picture's frame records may place a frame anywhere: one whose rectangle lies beyond what a
// RECT holds draws nothing, and what it would have covered is drawn as before. (The overflow
// itself is seen by the sanitizer build.)
TEST_F(ComposeTest, FramesPlacedBeyondAnyCoordinateDrawNothing) {
  ASSERT_TRUE(CreatePlane(kBackgroundPlane + 1, 8, 8));
  PaintPlane32(kBackgroundPlane + 1, [](int, int) { return 0xFFFFFFu; });
  LoadSprite(1, 600, 100, 64, 64, 0x00FF00, [](int, int) { return uint8_t(255); });
  ASSERT_TRUE(CreatePlane(LayerPicturePlane(1) + 1, 8, 8));
  PaintPlane32(LayerPicturePlane(1) + 1, [](int, int) { return 0xFFFFFFu; });
  // Background frames are placed in picture coordinates, so the scroll of 20 and 10 is taken off:
  // INT32_MIN + 10 - 20 is below the range. On slot 1 the far edge overflows: INT32_MAX - 5 plus
  // the height of 8 is too large.
  const struct {
    int slot, x, y;
  } cases[] = {{0, INT32_MIN + 10, 0}, {0, 0, INT32_MIN + 1}, {1, INT32_MAX - 2, 0}, {1, 0, INT32_MAX - 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    std::memset(g_animSlots, 0, sizeof g_animSlots);
    AnimationSlot& slot = g_animSlots[c.slot];
    slot.tracks[0].frame[0] = 1;
    slot.trackStates[0] = {1, 0, 1.0, 0, 1, 0, 0, 0, 0};
    slot.frameInfo[1] = {8, 8, c.x, c.y, 0, 0};
    g_layers[0].srcRect = {20, 10, 1024, 768};
    g_layers[0].dstRect = {0, 0, 1024, 768};
    ComposeScene(0);
    // The frame is white, so if it were drawn over either probe it would show. Column 100 is
    // picture column 120 after the scroll, still in the left band.
    EXPECT_EQ(PlanePixel32(kPage, 100, 50), 0x102030u);
    EXPECT_EQ(PlanePixel32(kPage, 610, 110), 0x00FF00u);
  }
  // TearDown frees only the first plane of each sprite layer, so these second frames are freed
  // here.
  FreePlane(kBackgroundPlane + 1);
  FreePlane(LayerPicturePlane(1) + 1);
}

}  // namespace
