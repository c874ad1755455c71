// The shatter, the textured dialog and the texture sets, on SDL's software renderer.
#include "display/d3d_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "display/texture_sets.h"
#include "display/transition.h"
#include "display_fixture.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "screens/confirm_dialog.h"
#include "shell/shell.h"
#include "tests/support/archive_builder.h"
#include "tests/support/picture_files.h"

namespace {

using platform::D3DVertex;

// A four-plane frame: alpha, red, green, blue planes of one value each, or per pixel from f.
TestFrame ZelFrame(int w, int h, uint8_t a, uint8_t r, uint8_t g, uint8_t b, int x = 0, int y = 0) {
  TestFrame f{w, h, x, y, 0, {}};
  const size_t n = size_t(w) * h;
  f.planes.resize(4 * n);
  for (size_t i = 0; i < n; ++i)
    f.planes[i] = a, f.planes[n + i] = r, f.planes[2 * n + i] = g, f.planes[3 * n + i] = b;
  return f;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> ZelBytes(const std::vector<TestFrame>& frames, bool zel = true) {
  WriteZok("member.tmp", frames, zel);
  return FileBytes("member.tmp");
}

class D3DEffectsTest : public testing::Test {
 protected:
  TempFolder folder_;
  std::vector<platform::MessageBoxRecord> boxes_;
  void SetUp() override {
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
    ASSERT_NE(g_displayDevice.device, nullptr);
    ASSERT_EQ(InitD3DEffectState(), 1);
    platform::RecordMessageBoxes(&boxes_);
    g_closeConfirmed = 0;
    g_transition = TransitionState{};
    g_transition.pageShown = 9;
    g_transition.pageComposing = 10;
    ASSERT_EQ(CreatePlane(9, 1024, 768), 1);
    ASSERT_EQ(CreatePlane(10, 1024, 768), 1);
    ASSERT_EQ(CreatePlane(1, 1024, 768), 1);
    FillPlane(9, 0x0000FF);   // old page red (0x00BBGGRR)
    FillPlane(10, 0xFF0000);  // new page blue
  }
  void TearDown() override {
    DestroyD3DEffectState();
    platform::RecordMessageBoxes(nullptr);
    platform::SetD3DFailures({});
    ReleaseDisplayDevice();
    SetDisplayOverride(0, 0, 0, 0);
    g_closeConfirmed = 0;
  }
  void Shatter(uint32_t ms) {
    StartTransition(TransitionType::Shatter, ms);
    ASSERT_EQ(IsD3DSceneActive(), 1);
  }
  // Plane 0's texture as the scene left it.
  uint32_t ScenePixel(int x, int y) {
    EXPECT_TRUE(
        platform::ReadTargetPixels(g_displayDevice.device, g_displayDevice.planeTexture, PlaneSurface(1)));
    return PlanePixel32(1, x, y);
  }
  // backdrop: "tdfilt.zel"'s bytes; by default a black four-plane picture.
  void WriteDialogArchive(std::vector<uint8_t> backdrop = {}) {
    if (backdrop.empty()) backdrop = ZelBytes({ZelFrame(256, 256, 255, 0, 0, 0)});
    std::vector<uint8_t> cut = ZelBytes({ZelFrame(64, 64, 255, 1, 2, 3)});
    std::vector<uint8_t> table = cut;
    cut.resize(cut.size() - 4);  // the frame's data ends early
    table.resize(20);            // inside the frame table
    const ArchiveMembers members = {
        {"tdfilt.zel", backdrop},
        {"YesNo3.zel",
         ZelBytes({ZelFrame(300, 120, 255, 200, 200, 200), ZelFrame(80, 40, 255, 0, 255, 0, 20, 60),
                   ZelFrame(80, 40, 255, 0, 255, 0, 180, 60), ZelFrame(80, 40, 255, 255, 255, 0, 20, 60),
                   ZelFrame(80, 40, 255, 255, 255, 0, 180, 60)})},
        {"cut.zel", cut},
        {"table.zel", table},
        {"colour.zel", ZokBytes(24, {SolidPicture(300, 120, 0x102030)})},
        {"mask.zel", ZokBytes(8, {MaskPicture(40, 300, [](int, int) { return uint8_t(200); })})},
    };
    ASSERT_TRUE(WriteArchive(kTextureArchive, members));
  }
};

// The pieces from the formulas: cell corners, the second corner's distance from the centre, the
// flight by the tile counts, the snap, the turn about the first corner and the growth.
TEST_F(D3DEffectsTest, ShatterPiecesFollowTheirFormulas) {
  TextureSet set{};
  set.width = 1024, set.height = 768, set.tilesX = 4, set.tilesY = 3, set.tileCount = 12;
  D3DVertex v[kShatterVerticesPerTile];
  const double D = std::sqrt(512.0 * 512 + 384.0 * 384);
  for (const double progress : {0.0, 0.5, 1.0}) {
    for (const int tile : {0, 5, 11}) {
      BuildShatterVertices(&set, tile, progress, v);
      for (int k = 0; k < 32; ++k) {
        SCOPED_TRACE(testing::Message() << "progress " << progress << " tile " << tile << " triangle " << k);
        const int cell = k / 2, second = k % 2;
        const double x0 = 256.0 * (tile % 4) + 64 * (cell % 4), y0 = 256.0 * (tile / 4) + 64 * (cell / 4);
        const double corners[2][3][2] = {{{x0, y0}, {x0 + 64, y0}, {x0, y0 + 64}},
                                         {{x0 + 64, y0}, {x0 + 64, y0 + 64}, {x0, y0 + 64}}};
        const double px = corners[second][1][0] - 512, py = corners[second][1][1] - 384;
        const double t = std::max(progress - 0.5 * std::hypot(px, py) / D, 0.0);
        const double a = (second ? 1 : -1) * t * 2 * M_PI, s = 1 + 0.25 * t;
        auto snap = [](double q) { return std::trunc(q) - 0.5; };
        const double ox = snap(corners[second][0][0] + 4 * t * px),
                     oy = snap(corners[second][0][1] + 3 * t * py);
        for (int c = 0; c < 3; ++c) {
          const double qx = snap(corners[second][c][0] + 4 * t * px) - ox;
          const double qy = snap(corners[second][c][1] + 3 * t * py) - oy;
          const D3DVertex& got = v[3 * k + c];
          EXPECT_NEAR(got.x, ox + s * (qx * std::cos(a) - qy * std::sin(a)), 1e-3);
          EXPECT_NEAR(got.y, oy + s * (qx * std::sin(a) + qy * std::cos(a)), 1e-3);
          EXPECT_EQ(got.diffuse, uint32_t((1 - t) * 255) << 24 | 0xFFFFFFu);
        }
      }
    }
  }
  // At the end the piece whose second corner is the screen's corner is only half gone.
  BuildShatterVertices(&set, 11, 1.0, v);
  EXPECT_EQ(v[3 * 31].diffuse >> 24, 127u);
}

// The scene over time: the old page whole at the start, broken over the new page in the middle,
// and at its end the new page, the pages exchanged once and every effect texture freed. A long
// stall advances only 90 ms.
TEST_F(D3DEffectsTest, ShatterRunsEndsAndFreesItsTextures) {
  const int before = platform::LiveTextureCount(g_displayDevice.device);
  Shatter(1000);
  RenderD3DEffects(0);
  EXPECT_EQ(ScenePixel(512, 384), 0xFF0000u);  // red, as 0x00RRGGBB
  EXPECT_EQ(ScenePixel(3, 3), 0xFF0000u);
  RenderD3DEffects(5000);
  EXPECT_EQ(g_d3dEffects->transitionTimer.elapsed, 90u);
  for (int i = 0; i < 5; ++i) RenderD3DEffects(90);
  const uint32_t middle = ScenePixel(512, 384);
  EXPECT_NE(middle, 0xFF0000u);
  EXPECT_GT(middle & 0xFF, 0u);  // blue shows through
  EXPECT_EQ(IsTransitionActive(), 1);
  for (int i = 0; i < 6; ++i) RenderD3DEffects(90);
  EXPECT_EQ(IsD3DSceneActive(), 0);
  EXPECT_EQ(IsTransitionActive(), 0);
  EXPECT_EQ(g_transition.pageShown, 10);
  EXPECT_EQ(ScenePixel(512, 384), 0x0000FFu);
  EXPECT_EQ(platform::LiveTextureCount(g_displayDevice.device), before);
}

TEST_F(D3DEffectsTest, ShatterOfNoTimeEndsAtOnce) {
  Shatter(0);
  RenderD3DEffects(15);
  EXPECT_EQ(IsD3DSceneActive(), 0);
  EXPECT_EQ(IsTransitionActive(), 0);
}

// A device lost in the middle, or the display made again: the page copies stay without textures
// (nothing drawn), the scene runs to its end all the same.
TEST_F(D3DEffectsTest, DeviceLossInTheMiddleOfAShatter) {
  // Without its textures a piece draws nothing, not an untextured (white) triangle.
  const struct {
    const char* what;
    std::function<bool()> lose;
  } cases[] = {{"device lost",
                [] {
                  platform::SimulateD3DDeviceLoss(g_displayDevice.device);
                  return RestoreLostSurfaces() == 1;
                }},
               {"display made again", [] {
                  ReleaseDisplayDevice();
                  return InitWindowedDevice(nullptr, 1) == 1;
                }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_transition.pageShown = 9, g_transition.pageComposing = 10;
    Shatter(300);
    RenderD3DEffects(90);
    ASSERT_TRUE(c.lose());
    RenderD3DEffects(90);
    for (const POINT p : {POINT{512, 384}, POINT{3, 3}, POINT{300, 200}}) EXPECT_EQ(ScenePixel(p.x, p.y), 0u);
    RenderD3DEffects(90);
    RenderD3DEffects(90);
    EXPECT_EQ(IsD3DSceneActive(), 0);
    EXPECT_EQ(g_transition.pageShown, 10);
  }
}

// A click-skip abort ends the transition while the shatter flies on; the pages change once, when
// the shatter ends, so that the new page stays.
TEST_F(D3DEffectsTest, AShatterCutByAnAbortStillChangesThePages) {
  Shatter(300);
  RenderD3DEffects(90);
  FinishTransitionForAbort();
  EXPECT_EQ(g_transition.active, 0);
  for (int i = 0; i < 5; ++i) RenderD3DEffects(90);
  EXPECT_EQ(IsD3DSceneActive(), 0);
  EXPECT_EQ(g_transition.pageShown, 10);
  EXPECT_EQ(g_transition.pageComposing, 9);
}

// The dialog fades in over 600 ms and out over 320 ms, its highlighted button follows the focus,
// and the scene waits for it; after a device loss its pictures come back from the file.
TEST_F(D3DEffectsTest, TexturedDialogFadesAndSurvivesALoss) {
  WriteDialogArchive();
  Shatter(90);
  ASSERT_EQ(OpenTexturedConfirmDialog(3, 0), 1);
  SetConfirmDialogAnswer(1);
  RenderD3DEffects(90);  // the shatter's time is over, the dialog keeps the scene
  EXPECT_EQ(IsTransitionActive(), 0);
  EXPECT_EQ(IsD3DSceneActive(), 1);
  for (int i = 0; i < 2; ++i) RenderD3DEffects(75);  // 240 of 600 ms: alpha 0.4 (102 of 255)
  const uint32_t panel = ScenePixel(321 + 150, 189 + 10);
  EXPECT_NEAR(int(panel >> 16), 200 * 102 / 255, 2);
  // The new page (blue) under the black backdrop and the grey panel, each at 0.4.
  EXPECT_NEAR(int(panel & 0xFF), 255 * 0.6 * 0.6 + 200 * 0.4, 2);
  for (int i = 0; i < 5; ++i) RenderD3DEffects(90);
  EXPECT_EQ(ScenePixel(321 + 150, 189 + 10), 0xC8C8C8u);
  EXPECT_EQ(ScenePixel(321 + 180 + 10, 189 + 60 + 10), 0xFFFF00u);  // No highlighted
  EXPECT_EQ(ScenePixel(321 + 20 + 10, 189 + 60 + 10), 0x00FF00u);

  platform::SimulateD3DDeviceLoss(g_displayDevice.device);
  ASSERT_EQ(RestoreLostSurfaces(), 1);
  RenderD3DEffects(15);
  EXPECT_EQ(ScenePixel(321 + 150, 189 + 10), 0xC8C8C8u);

  CloseTexturedConfirmDialog();
  for (int i = 0; i < 2; ++i) RenderD3DEffects(80);  // 160 of 320 ms: alpha 0.5
  EXPECT_NEAR(int(ScenePixel(321 + 150, 189 + 10) >> 16), 100, 2);
  EXPECT_EQ(IsD3DSceneActive(), 1);
  for (int i = 0; i < 3; ++i) RenderD3DEffects(80);
  EXPECT_EQ(IsD3DSceneActive(), 0);
  EXPECT_EQ(g_d3dEffects->slot[kDialogBackdropSlot], nullptr);
  EXPECT_TRUE(boxes_.empty());
}

// The frame driver draws nothing but the scene while it runs, so whatever holds the scene must be
// able to end inside it: a textured dialog closed after the display came back without a device,
// and a plane dialog caught fading out when the shatter began (its fade is drawn only outside).
TEST_F(D3DEffectsTest, TheSceneEndsWhateverDialogWasAboutWhenItBegan) {
  WriteDialogArchive();
  const struct {
    const char* what;
    std::function<void()> before, during;
  } cases[] = {
      {"plane dialog fading out", [] { g_confirmDialog.fading = 1; }, [] {}},
      {"textured dialog closed without a device", [] { ASSERT_EQ(OpenTexturedConfirmDialog(3, 0), 1); },
       [] {
         ReleaseDisplayDevice();
         platform::D3DFailures f;
         f.refuseDevice = true;
         platform::SetD3DFailures(f);
         ASSERT_EQ(InitWindowedDevice(nullptr, 1), 1);
         ASSERT_EQ(g_displayDevice.device, nullptr);
         CloseTexturedConfirmDialog();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_confirmDialog = ConfirmDialog{};
    Shatter(90);
    c.before();
    RenderD3DEffects(90);
    c.during();
    for (int i = 0; i < 10; ++i) RenderD3DEffects(90);
    EXPECT_EQ(IsD3DSceneActive(), 0);
    EXPECT_EQ(IsTexturedConfirmDialogShown(), 0);
    EXPECT_EQ(g_d3dEffects->slot[kDialogBackdropSlot], nullptr);
    g_confirmDialog = ConfirmDialog{};
  }
}

// A 300x120 frame is 2x1 tiles; the second holds 44 columns and 0 beyond them. On a device with
// only 16-bit textures the tiles are A4R4G4B4 with the file's alpha.
TEST_F(D3DEffectsTest, ZelFramesBecomeTiles) {
  WriteDialogArchive();
  for (const bool narrow : {false, true}) {
    platform::D3DFailures f;
    f.only16BitTextures = narrow;
    platform::SetD3DFailures(f);
    TextureSet set{};
    LoadTextureSetFromZel(&set, g_displayDevice.device, "YesNo3.zel", 0);
    ASSERT_EQ(set.status, 0);
    EXPECT_EQ(set.tilesX, 2);
    EXPECT_EQ(set.tilesY, 1);
    void* p;
    int pitch;
    ASSERT_EQ(platform::LockTexture(set.tiles[1], &p, &pitch), platform::SurfaceResult::Ok);
    auto at = [&](int x, int y) -> uint32_t {
      const uint8_t* row = static_cast<uint8_t*>(p) + y * pitch;
      return narrow ? reinterpret_cast<const uint16_t*>(row)[x] : reinterpret_cast<const uint32_t*>(row)[x];
    };
    EXPECT_EQ(at(43, 119), narrow ? 0xFCCCu : 0xFFC8C8C8u);
    EXPECT_EQ(at(44, 0), 0u);
    EXPECT_EQ(at(0, 120), 0u);
    platform::UnlockTexture(set.tiles[1]);
    ReleaseTextureSet(&set);
  }
  EXPECT_TRUE(boxes_.empty());
}

// A colour or 8-bit picture in the texture archive has no alpha to draw: blank tiles of its frame's
// size, a line on stderr naming the archive and the member, no box; blank again after a device
// loss. The dialog drawn from such a backdrop goes on with the new page showing through.
TEST_F(D3DEffectsTest, PicturesWithoutAlphaGiveBlankSets) {
  WriteDialogArchive();
  struct Case {
    const char* entry;
    int tilesX, tilesY;
  };
  for (const Case& c : {Case{"colour.zel", 2, 1}, Case{"mask.zel", 1, 2}}) {
    SCOPED_TRACE(c.entry);
    TextureSet set{};
    testing::internal::CaptureStderr();
    LoadTextureSetFromZel(&set, g_displayDevice.device, c.entry, 0);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(set.status, 0);
    EXPECT_NE(said.find(std::string("Chip_3D.arc: ") + c.entry), std::string::npos) << said;
    EXPECT_EQ(set.tilesX, c.tilesX);
    EXPECT_EQ(set.tilesY, c.tilesY);
    for (const bool lost : {false, true}) {
      if (lost) {
        platform::SimulateD3DDeviceLoss(g_displayDevice.device);
        ASSERT_EQ(RestoreTextureSet(&set, g_displayDevice.device), 1);
      }
      for (int i = 0; i < set.tileCount; ++i) {
        void* p;
        int pitch;
        ASSERT_EQ(platform::LockTexture(set.tiles[i], &p, &pitch), platform::SurfaceResult::Ok);
        int nonZero = 0;
        for (int y = 0; y < kTextureTileSize; ++y)
          for (int x = 0; x < kTextureTileSize; ++x)
            nonZero += reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(p) + y * pitch)[x] != 0;
        platform::UnlockTexture(set.tiles[i]);
        EXPECT_EQ(nonZero, 0) << "tile " << i << (lost ? " after the loss" : "");
      }
    }
    ReleaseTextureSet(&set);
  }
  ASSERT_EQ(RestoreLostSurfaces(), 1);

  testing::internal::CaptureStderr();
  WriteDialogArchive(ZokBytes(24, {SolidPicture(256, 256, 0x000000)}));
  Shatter(90);
  ASSERT_EQ(OpenTexturedConfirmDialog(3, 1), 1);
  RenderD3DEffects(90);  // the shatter is over, the dialog keeps the scene
  RenderD3DEffects(15);
  EXPECT_EQ(IsD3DSceneActive(), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ScenePixel(10, 10), 0x0000FFu);  // the new page, not the black backdrop
  EXPECT_EQ(ScenePixel(321 + 150, 189 + 10), 0xC8C8C8u);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(g_closeConfirmed, 0);
}

// Each failure: its status, the box "D3D Error(Chip)" with its text, "info.txt", and the close.
TEST_F(D3DEffectsTest, EveryTextureFailureReportsAndCloses) {
  WriteDialogArchive();
  struct Case {
    const char* entry;
    int frame;
    platform::D3DFailures failures;
    int status;
    const char* text;
  };
  platform::D3DFailures refuse, narrowFormat, small, locks;
  refuse.refuseTextures = true;
  narrowFormat.noAlphaFormat = true;
  small.textureSize = 128;
  locks.refuseLocks = true;
  const Case cases[] = {
      {"missing.zel", 0, {}, 2, "[missing.zel]のオープンに失敗しました"},
      {"cut.zel", 0, {}, 2, "[cut.zel]のオープンに失敗しました"},
      {"table.zel", 0, {}, 2, "[table.zel]のオープンに失敗しました"},
      {"tdfilt.zel", 1, {}, 2, "[tdfilt.zel]のオープンに失敗しました"},
      {"tdfilt.zel", 0, refuse, 1, "テクスチャ作成に失敗しました"},
      {"tdfilt.zel", 0, narrowFormat, 3, "適切なピクセルフォーマットが利用できませんでした"},
      {"tdfilt.zel", 0, small, 4, "適切なテクスチャサイズが利用できませんでした"},
      {"tdfilt.zel", 0, locks, 5, "不明なエラーが発生しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    boxes_.clear();
    g_closeConfirmed = 0;
    std::filesystem::remove("info.txt");
    platform::SetD3DFailures(c.failures);
    TextureSet set{};
    LoadTextureSetFromZel(&set, g_displayDevice.device, c.entry, c.frame);
    EXPECT_EQ(set.status, c.status);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "D3D Error(Chip)");
    EXPECT_NE(boxes_[0].text.find(platform::Utf8ToCp932(c.text)), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("info.txt"));
    EXPECT_EQ(g_closeConfirmed, 1);
    ReleaseTextureSet(&set);
    // A failed set draws nothing and is never restored.
    DrawTextureSet(g_d3dEffects, &set, 0, 0, 1.0f);
    EXPECT_EQ(RestoreTextureSet(&set, g_displayDevice.device), 0);
  }
}

}  // namespace
