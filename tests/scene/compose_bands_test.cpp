// A scene that can be composed band by band gives the page that composing it whole gives. A full
// compose (shadow mask; none exists here, so it draws nothing) always composes whole, so the two
// are compared over random scenes with every layer kind the band path takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/clock.h"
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
#include "text/choice_window.h"

namespace {

constexpr PlaneId kPage = 10;

void Paint(PlaneId plane, std::mt19937& rng, uint32_t bits) {
  void* p;
  int pitch;
  platform::Surface* s = PlaneSurface(plane);
  ASSERT_EQ(platform::LockSurface(s, &p, &pitch), platform::SurfaceResult::Ok);
  for (int y = 0; y < platform::SurfaceHeight(s); ++y)
    for (int x = 0; x < platform::SurfaceWidth(s); ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + size_t(y) * pitch)[x] = rng() & bits;
  platform::UnlockSurface(s);
}

std::vector<uint32_t> Pixels(PlaneId plane) {
  const void* p;
  int pitch;
  platform::Surface* s = PlaneSurface(plane);
  EXPECT_EQ(platform::LockSurfaceForReading(s, &p, &pitch), platform::SurfaceResult::Ok);
  std::vector<uint32_t> out(size_t(1024) * 768);
  for (int y = 0; y < 768; ++y)
    std::memcpy(&out[size_t(y) * 1024], static_cast<const uint8_t*>(p) + size_t(y) * pitch, 4096);
  platform::UnlockSurface(s);
  return out;
}

// A soft mask: runs of 0, of 255 and of ramps, as character outlines give.
void SoftMask(uint8_t* m, int w, int h, std::mt19937& rng) {
  const int cx = w / 2 + int(rng() % 21) - 10, r = w / 3 + 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int d = std::abs(x - cx) + std::abs(y - h / 2) / 3;
      m[size_t(y) * w + x] = d < r ? 255 : d < r + 12 ? uint8_t((r + 12 - d) * 21) : 0;
    }
}

class ComposeBandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_TRUE(InitWindowedDevice(nullptr, 0));
    platform::UseTestClock(true, 100000);  // both composes see the same fade
  }
  static void TearDownTestSuite() {
    platform::UseTestClock(false);
    ReleaseDisplayDevice();
  }
  void SetUp() override {
    std::memset(g_layers, 0, sizeof g_layers);
    std::memset(&g_layerPicture, 0, sizeof g_layerPicture);
    std::memset(g_objectPictures, 0, sizeof g_objectPictures);
    std::memset(&g_insetFrame, 0, sizeof g_insetFrame);
    std::memset(&g_layerMoveClock, 0, sizeof g_layerMoveClock);
    std::memset(&g_layerZoomClock, 0, sizeof g_layerZoomClock);
    std::memset(g_animSlots, 0, sizeof g_animSlots);
    std::memset(g_scriptVariables, 0, sizeof g_scriptVariables);
    g_transition = {0, 0, 0, 9, kPage, 0, 0, 0};
    ASSERT_TRUE(CreatePlane(kPage, 1024, 768));
    std::memcpy(savedFolder_, g_gameFolder, sizeof savedFolder_);
    folder_ = std::filesystem::temp_directory_path() / "morowa_compose_bands";
    std::filesystem::create_directories(folder_);  // no archives: the shadow mask is not found
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder_.string().c_str());
  }
  void TearDown() override {
    for (int n = 1; n <= 6; ++n) {
      FreePlane(LayerPicturePlane(n));
      std::free(g_layers[n].maskAlloc);
      g_layers[n].maskAlloc = nullptr;
      FreePlane(kObjectPicturePlaneBase + n - 1);
      std::free(g_objectPictures[n - 1].maskAlloc);
      g_objectPictures[n - 1].maskAlloc = nullptr;
    }
    for (int f = 0; f < 4; ++f) FreePlane(kBackgroundPlane + f);
    FreePlane(kFadeSourcePlane);
    FreeLayerPicture();
    std::memcpy(g_gameFolder, savedFolder_, sizeof savedFolder_);
    std::filesystem::remove_all(folder_);
  }
  char savedFolder_[sizeof g_gameFolder];
  std::filesystem::path folder_;
};

TEST_F(ComposeBandsTest, BandedComposeEqualsTheWholeCompose) {
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) {
      TearDown();
      SetUp();
    }
    // A background larger than the screen, scrolled, with bits outside the channels in half the
    // rounds (alpha-0 runs must still clear them).
    const uint32_t bits = round % 2 ? 0xFFFFFFFFu : 0xFFFFFFu;
    ASSERT_TRUE(CreatePlane(kBackgroundPlane, 1100, 800));
    Paint(kBackgroundPlane, rng, bits);
    LayerRecord& bg = g_layers[0];
    bg.visible = 1;
    const int sx = int(rng() % 77), sy = int(rng() % 33);
    bg.srcRect = {sx, sy, sx + 1024, sy + 768};
    bg.dstRect = {0, 0, 1024, 768};
    // Animation frames over it: one plain, one colour-keyed, one fading.
    AnimationSlot& slot = g_animSlots[0];
    for (int t = 0; t < 3; ++t) {
      const int f = t + 1;
      const int w = 50 + int(rng() % 300), h = 20 + int(rng() % 300);
      ASSERT_TRUE(CreatePlane(kBackgroundPlane + f, w, h));
      Paint(kBackgroundPlane + f, rng, 0x00FF00);  // many pixels of the key
      platform::SetColourKey(PlaneSurface(kBackgroundPlane + f), 0x00FF00);
      slot.frameInfo[f] = {w, h, sx + int(rng() % 900) - 50, sy + int(rng() % 700) - 50, t == 1, 0};
      slot.tracks[t].frame[0] = f;
      slot.trackStates[t].running = 1;
      slot.trackStates[t].fade = t == 2 ? 0.4 : 1.0;
    }
    // A background fade from the fade plane in odd rounds.
    if (round % 2) {
      ASSERT_TRUE(CreatePlane(kFadeSourcePlane, 1024, 768));
      Paint(kFadeSourcePlane, rng, 0xFFFFFF);
      bg.moving = 1, bg.fadeMode = 1, bg.fadeMs = 1000;
      g_layerMoveClock.active = 1;
      g_layerMoveClock.startMs = platform::NowMs() - 400;
    }
    // Six sprites with soft masks, some additive, some off the screen's edges, one object picture.
    for (int n = 1; n <= 6; ++n) {
      const int w = 64 + int(rng() % 400), h = 100 + int(rng() % 700);
      const PlaneId plane = LayerPicturePlane(n);
      ASSERT_TRUE(CreatePlane(plane, w, h));
      Paint(plane, rng, bits);
      LayerRecord& l = g_layers[n];
      l.mask = AllocAlignedBuffer(size_t(w) * h, &l.maskAlloc);
      SoftMask(l.mask, w, h, rng);
      l.maskWidth = w, l.maskHeight = h;
      l.visible = n != 4 || round % 3 != 0;
      l.additive = rng() % 4 == 0;
      const int x = int(rng() % 1200) - 150, y = int(rng() % 300) - 100;
      l.srcRect = {0, 0, w, h};
      l.dstRect = {x, y, x + w, y + h};
    }
    ObjectPicture& o = g_objectPictures[1];
    ASSERT_TRUE(CreatePlane(kObjectPicturePlaneBase + 1, 120, 90));
    Paint(kObjectPicturePlaneBase + 1, rng, 0xFFFFFF);
    o.mask = AllocAlignedBuffer(120 * 90, &o.maskAlloc);
    SoftMask(o.mask, 120, 90, rng);
    o.loaded = o.shown = 1;
    o.width = 120, o.height = 90, o.x = 10, o.y = 20;
    // The layer picture above sprite layer 3.
    ASSERT_TRUE(CreatePlane(kLayerPicturePlane, 1024, 768));
    Paint(kLayerPicturePlane, rng, 0xFFFFFF);
    g_layerPicture.mask = AllocAlignedBuffer(1024 * 768, &g_layerPicture.maskAlloc);
    SoftMask(g_layerPicture.mask, 1024, 768, rng);
    g_layerPicture.loaded = 1, g_layerPicture.layer = 2;
    g_layerPicture.maskWidth = 1024, g_layerPicture.maskHeight = 768;

    ComposeScene(0);
    const std::vector<uint32_t> banded = Pixels(kPage);
    FillPlane(kPage, 0x123456);
    ComposeScene(1);
    const std::vector<uint32_t> whole = Pixels(kPage);
    ASSERT_TRUE(banded == whole);
    EXPECT_EQ(g_layerPicture.layer, 2);
  }
}

}  // namespace
