#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/blend.h"
#include "display/scaler.h"
#include "display_fixture.h"
#include "resources/resource_errors.h"
#include "resources/zok.h"
#include "shell/config.h"
#include "tests/support/archive_builder.h"
#include "tests/support/picture_files.h"

namespace {

class PlanesTest : public DisplayDeviceTest {
 protected:
  TempFolder folder_;
};

// A picture with a colour of its own at every pixel, from the planes' x and y.
TestFrame Gradient(int width, int height) {
  TestFrame f{width, height, 0, 0, 0, {}};
  size_t n = size_t(width) * height;
  f.planes.resize(3 * n);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      size_t i = size_t(y) * width + x;
      f.planes[i] = uint8_t(x * 7), f.planes[n + i] = uint8_t(y * 13), f.planes[2 * n + i] = uint8_t(x + y);
    }
  return f;
}

uint32_t Expected(const TestFrame& f, int x, int y) {
  size_t n = size_t(f.width) * f.height, i = size_t(y) * f.width + x;
  return Rgb(f.planes[2 * n + i], f.planes[n + i], f.planes[i]);
}

TEST_P(PlanesTest, CreateAtOwnSizeKeepsPixelsAndKey) {
  ASSERT_EQ(CreatePlane(50, 8, 4), 1);
  FillPlane(50, 0x123456);
  platform::SetColourKey(PlaneSurface(50), 5);
  const uint32_t before = GetPixel(50, 3, 3);
  ASSERT_EQ(CreatePlane(50, 8, 4), 1);
  EXPECT_EQ(GetPixel(50, 3, 3), before);
  EXPECT_EQ(platform::GetColourKey(PlaneSurface(50)), 5u);
  ASSERT_EQ(CreatePlane(50, 9, 5), 1);
  EXPECT_EQ(platform::GetColourKey(PlaneSurface(50)), 0u);
  EXPECT_EQ(g_planeSizes[50].width, 9);
  int w = 0, h = 0;
  EXPECT_EQ(GetPlaneSize(50, &w, &h), 1);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(CreatePlane(kPlaneCount, 4, 4), 0);
  EXPECT_EQ(CreatePlane(-1, 4, 4), 0);
  FreePlane(50);
  EXPECT_EQ(g_planeSizes[50].exists, 0);
  EXPECT_EQ(GetPlaneSize(50, &w, &h), 0);
}

TEST_P(PlanesTest, FillOfTheBackBufferIsPureRed) {
  FillPlane(kBackBufferPlane, 0xFF);
  const uint32_t p = GetPixel(kBackBufferPlane, 100, 100);
  EXPECT_EQ(p, Wide() ? 0x00FF0000u : (GetParam().greenBits == 6 ? 0xF800u : 0x7C00u));
}

TEST_P(PlanesTest, UploadTakesTheTopLeftAsKeyAndPutClipsOverlays) {
  TestFrame f = Gradient(6, 3);
  ASSERT_EQ(CreatePlane(50, 6, 3), 1);
  ASSERT_EQ(UploadPlanarImage(f.planes.data(), 50, 6, 3, 1, "A.ARC", "pic.zok", 0), 1);
  EXPECT_EQ(GetPixel(50, 5, 2), Expected(f, 5, 2));
  EXPECT_EQ(platform::GetColourKey(PlaneSurface(50)), Expected(f, 0, 0));
  EXPECT_STREQ(g_planeSources[50].name, "pic.zok");
  EXPECT_EQ(UploadPlanarImage(f.planes.data(), 50, 7, 3, 1, nullptr, "x", 0), 0);  // wider than the plane
  // An overlay placed partly outside the plane writes only what lies inside, green left out.
  TestFrame o = SolidFrame(4, 4, 0, 0, 255);
  o.planes[16] = 255;  // green plane, pixel 0: pure green
  o.planes[0] = 0;
  o.planes[2 * 16] = 0;
  const uint32_t corner = GetPixel(50, 4, 1);
  ASSERT_EQ(PutPlanarImage(o.planes.data(), 50, 4, 4, 4, 1, 0x5, 1), 1);
  EXPECT_EQ(GetPixel(50, 4, 1), corner);  // the green pixel was transparent
  EXPECT_EQ(GetPixel(50, 5, 1), Rgb(255, 0, 0));
  EXPECT_EQ(GetPixel(50, 5, 2), Rgb(255, 0, 0));
  ASSERT_EQ(PutPlanarImage(o.planes.data(), 50, 4, 4, -3, -3, 0x5, 0), 1);
  EXPECT_EQ(GetPixel(50, 0, 0), Rgb(255, 0, 0));
  EXPECT_EQ(g_planeSources[50].hasOverlays, 1);
  EXPECT_EQ(g_planeSources[50].overlayMask, 5);
}

// Rows are packed many pixels at a time with the rest one by one: every width writes each pixel of
// the picture and nothing past it.
TEST_P(PlanesTest, UploadWritesEveryPixelOfRowsOfAnyWidth) {
  for (int width : {1, 15, 16, 17, 37, 64}) {
    TestFrame f = Gradient(width, 3);
    ASSERT_EQ(CreatePlane(50, 70, 3), 1);
    FillPlane(50, 0x0000FF);
    const uint32_t untouched = GetPixel(50, width, 1);
    ASSERT_EQ(UploadPlanarImage(f.planes.data(), 50, width, 3, 1, nullptr, "rows", 0), 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < width; ++x) ASSERT_EQ(GetPixel(50, x, y), Expected(f, x, y)) << width << ": " << x;
    EXPECT_EQ(GetPixel(50, width, 1), untouched) << width;
  }
}

TEST_P(PlanesTest, LoadersWithOverlaysAndOddWidths) {
  TestFrame base = Gradient(16, 8);
  TestFrame two = SolidFrame(4, 2, 255, 0, 0);  // blue, at (2, 1)
  two.x = 2, two.y = 1;
  TestFrame three = SolidFrame(4, 2, 0, 0, 255);  // frame 3: not asked for
  TestFrame four = SolidFrame(3, 3, 0, 255, 0);   // pure green with the transparent flag: invisible
  four.x = 10, four.y = 4, four.reserved = 1;
  four.planes[2 * 9 + 4] = 200;                   // centre pixel red-green: drawn
  TestFrame outside = SolidFrame(4, 4, 9, 9, 9);  // frame 5, placed past the edge
  outside.x = 14, outside.y = 6;
  TestFrame far = SolidFrame(2, 2, 7, 7, 7), farDown = far;  // frames 6 and 7: offsets of a damaged file
  far.x = INT32_MIN, farDown.y = INT32_MIN;
  WriteZok(folder_.File("pic.zok"), {base, two, three, four, outside, far, farDown});
  ASSERT_EQ(LoadImageWithOverlays(60, 0x5, nullptr, "pic.zok", 0), 1);
  EXPECT_EQ(GetPixel(60, 2, 1), Rgb(0, 0, 255));
  EXPECT_EQ(GetPixel(60, 5, 2), Rgb(0, 0, 255));
  EXPECT_EQ(GetPixel(60, 6, 1), Expected(base, 6, 1));
  EXPECT_EQ(GetPixel(60, 10, 4), Expected(base, 10, 4));
  EXPECT_EQ(GetPixel(60, 11, 5), Rgb(200, 255, 0));
  ASSERT_EQ(LoadImageWithOverlays(61, 0x8, nullptr, "pic.zok", 0), 1);  // the overlay is cut at the edges
  EXPECT_EQ(GetPixel(61, 15, 7), Rgb(9, 9, 9));
  EXPECT_EQ(LoadImageWithOverlays(62, 0x80, nullptr, "pic.zok", 0), 0);  // no frame 9
  ASSERT_EQ(LoadImageWithOverlays(62, 0x30, nullptr, "pic.zok", 0), 1);  // drawn nowhere, read nowhere
  EXPECT_EQ(GetPixel(62, 0, 0), Expected(base, 0, 0));

  WriteZok(folder_.File("odd.zok"), {Gradient(301, 2)});
  EXPECT_EQ(LoadImageToPlane("odd.zok", 63, 1, nullptr, 0), 0);
  EXPECT_EQ(g_planeSizes[63].width, 301);
  ZokFrameInfo info{};
  int bits = 0;
  ASSERT_EQ(LoadImageToPlaneWithInfo("odd.zok", 63, 1, &info, &bits, nullptr), 1);
  EXPECT_EQ(info.width, 301);
  EXPECT_EQ(bits, 24);
  EXPECT_EQ(GetPixel(63, 300, 1), Expected(Gradient(301, 2), 300, 1));
  EXPECT_EQ(LoadImageToPlane("missing.zok", 64, 1, nullptr, 0), 0);
}

TEST_P(PlanesTest, MaskImagesAreEightBitOnly) {
  WriteZok(folder_.File("rgb.zok"), {Gradient(4, 4)});
  void* block = nullptr;
  uint8_t* mask = nullptr;
  EXPECT_EQ(LoadMaskImage(nullptr, "rgb.zok", 1, &block, &mask, nullptr, nullptr), 0);
  EXPECT_EQ(block, nullptr);
}

// Every plane with a source comes back unchanged after a simulated loss and after a rebuild; a
// plane without one comes back black.
TEST_P(PlanesTest, LossAndRebuildBringSourcedPlanesBack) {
  TestFrame base = Gradient(16, 8), over = SolidFrame(2, 2, 1, 2, 3);
  over.x = 4, over.y = 4;
  WriteZok(folder_.File("bg.zok"), {base, over});
  ASSERT_EQ(LoadImageToPlane("bg.zok", 14, 1, nullptr, 3), 1);
  ASSERT_EQ(LoadImageWithOverlays(15, 0x1, nullptr, "bg.zok", 0), 1);
  ASSERT_EQ(CreatePlane(16, 8, 8), 1);
  FillPlane(16, 0xFFFFFF);
  ASSERT_EQ(CreatePlane(17, 8, 8), 1);  // freed below: must not come back
  FreePlane(17);
  auto snapshot = [](PlaneId p) {
    std::vector<uint32_t> v;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) v.push_back(GetPixel(p, x, y));
    return v;
  };
  // A frame loaded with its record may be of odd width (a screen part); it comes back as well, and
  // so do the planes after it.
  WriteZok(folder_.File("odd.zok"), {Gradient(301, 2)});
  ZokFrameInfo info{};
  int bits = 0;
  ASSERT_EQ(LoadImageToPlaneWithInfo("odd.zok", 13, 1, &info, &bits, nullptr), 1);
  const uint32_t oddPixel = GetPixel(13, 300, 1);
  const auto filtered = snapshot(14), overlaid = snapshot(15);
  EXPECT_NE(filtered, overlaid);  // the colour filter did something

  platform::SimulateLossOfAllSurfaces();
  ASSERT_EQ(RestoreLostSurfaces(), 1);
  EXPECT_EQ(snapshot(14), filtered);
  EXPECT_EQ(snapshot(15), overlaid);
  EXPECT_EQ(GetPixel(16, 7, 7), 0u);
  EXPECT_EQ(GetPixel(kBackBufferPlane, 0, 0), 0u);

  ReleaseDisplayDevice();
  EXPECT_EQ(RestoreLostSurfaces(), 1);  // between release and set-up: nothing to touch
  EXPECT_EQ(PlaneSurface(14), nullptr);
  ASSERT_EQ(InitWindowedDevice(nullptr, 1), 1);
  EXPECT_EQ(GetPixel(13, 300, 1), oddPixel);
  EXPECT_EQ(snapshot(14), filtered);
  EXPECT_EQ(snapshot(15), overlaid);
  EXPECT_NE(PlaneSurface(16), nullptr);
  EXPECT_EQ(PlaneSurface(17), nullptr);
  ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);  // a first set-up forgets every plane
  EXPECT_EQ(g_planeSizes[14].exists, 0);
}

// A deferred picture is checked as a load would be, holds no plane until its first use, and is then
// what a load makes; its size is known before. A fill comes back filled. A plane made or freed over
// one ends the wait; a rebuild keeps it waiting, a first set-up forgets it; a picture gone by its
// first use leaves no plane and a line naming it.
TEST_P(PlanesTest, DeferredPlanesAreMadeOnFirstUse) {
  const TestFrame base = Gradient(16, 8);
  WriteZok(folder_.File("bg.zok"), {base});
  WriteZok(folder_.File("odd.zok"), {Gradient(15, 2)});
  EXPECT_EQ(DeferImageToPlane("missing.zok", 20, nullptr), 0);
  EXPECT_EQ(DeferImageToPlane("odd.zok", 20, nullptr), 0);  // refused as a load would refuse it
  EXPECT_FALSE(IsPlaneDeferred(20));

  ASSERT_EQ(LoadImageToPlane("bg.zok", 21, 1, nullptr, 0), 1);
  ASSERT_EQ(DeferImageToPlane("bg.zok", 22, nullptr), 1);
  ASSERT_EQ(DeferFilledPlane(23, 4, 3, 0x402000), 1);
  ASSERT_EQ(DeferImageToPlane("bg.zok", 24, nullptr), 1);
  ASSERT_EQ(DeferImageToPlane("bg.zok", 25, nullptr), 1);
  int w = 0, h = 0;
  ASSERT_EQ(GetPlaneSize(22, &w, &h), 1);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  EXPECT_TRUE(IsPlaneDeferred(22));
  EXPECT_EQ(g_planes[22], nullptr);

  ASSERT_NE(PlaneSurface(22), nullptr);
  EXPECT_FALSE(IsPlaneDeferred(22));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(GetPixel(22, x, y), GetPixel(21, x, y)) << x << "," << y;
  EXPECT_EQ(platform::GetColourKey(PlaneSurface(22)), platform::GetColourKey(PlaneSurface(21)));
  EXPECT_EQ(GetPixel(23, 3, 2), Rgb(0x00, 0x20, 0x40));

  // A blit list onto one that waits clips to its size, not to nothing.
  ASSERT_EQ(DeferFilledPlane(29, 8, 8, 0), 1);
  const RECT from{0, 0, 4, 4}, to{2, 2, 6, 6};
  const BlitEntry list[] = {{29, 21, &from, &to, 0}, {kEndOfBlitList, 0, nullptr, nullptr, 0}};
  BlitList(list);
  EXPECT_EQ(GetPixel(29, 3, 3), GetPixel(21, 1, 1));

  FreePlane(24);
  EXPECT_EQ(PlaneSurface(24), nullptr);
  ASSERT_EQ(CreatePlane(25, 2, 2), 1);
  EXPECT_EQ(GetPixel(25, 1, 1), 0u);

  ASSERT_EQ(DeferImageToPlane("bg.zok", 26, nullptr), 1);
  ASSERT_EQ(DeferImageToPlane("bg.zok", 27, nullptr), 1);
  ReleaseDisplayDevice();
  EXPECT_EQ(PlaneSurface(26), nullptr);  // no display: it waits on
  ASSERT_EQ(InitWindowedDevice(nullptr, 1), 1);
  EXPECT_TRUE(IsPlaneDeferred(26));
  EXPECT_EQ(GetPixel(26, 5, 3), Expected(base, 5, 3));

  std::remove(folder_.File("bg.zok").c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(PlaneSurface(27), nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("bg.zok"), std::string::npos) << said;
  EXPECT_FALSE(IsPlaneDeferred(27));

  ASSERT_EQ(DeferFilledPlane(28, 4, 4, 0), 1);
  ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
  EXPECT_FALSE(IsPlaneDeferred(28));
}

TEST_P(PlanesTest, FrameScalesIntoTheBackBufferInEveryMode) {
  ASSERT_EQ(CreatePlane(1, 1024, 768), 1);
  ReleaseDisplayDevice();
  SetDisplayOverride(GetParam().bits, GetParam().greenBits, 800, 600);
  ASSERT_EQ(InitWindowedDevice(nullptr, 1), 1);
  ASSERT_NE(PlaneSurface(1), nullptr);  // re-created, its pixels left to its owner
  FillPlane(1, 0x0000FF);
  SetPixel(1, 512, 384, Rgb(0, 255, 0));
  for (int mode = 0; mode < 4; ++mode) {
    CreateDisplayScaler(mode, 800, 600);
    ScaleFrameToBackBuffer();
    EXPECT_EQ(GetPixel(kBackBufferPlane, 400, 300) != 0, true) << mode;
    EXPECT_EQ(PresentFrame(nullptr), 1);
  }
  // Unscaled on 800x600 shows the middle of the frame at its own size.
  EXPECT_EQ(GetPixel(kBackBufferPlane, 400, 300), Rgb(0, 255, 0));
  DestroyDisplayScaler();
  ScaleFrameToBackBuffer();
  EXPECT_EQ(GetPixel(kBackBufferPlane, 0, 0), Rgb(255, 0, 0));
}

// The software renderer stands behind the device without a window; a refused device leaves its
// section out.
TEST_P(PlanesTest, DeviceReportWithAndWithoutADevice) {
  for (const bool refused : {false, true}) {
    platform::D3DFailures f;
    f.refuseDevice = refused;
    platform::SetD3DFailures(f);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
    EXPECT_EQ(g_displayDevice.device == nullptr, refused);
    WriteDeviceReport();
    std::ifstream in(folder_.File("info.txt"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("DEVICEIDENTIFIER ---"), std::string::npos);
    EXPECT_EQ(text.find("D3DDEVICEDESC"), refused ? std::string::npos : text.find("D3DDEVICEDESC ---"));
    EXPECT_EQ(text.find("deviceGUID       : RGB\n") == std::string::npos, refused);
    EXPECT_NE(text.find("VRAM ---"), std::string::npos);
    EXPECT_NE(text.find("Total           : 0\n"), std::string::npos);
  }
  platform::SetD3DFailures({});
}

INSTANTIATE_TEST_SUITE_P(Formats, PlanesTest, testing::ValuesIn(kDisplayFormats), FormatName);

}  // namespace

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pictures decoded ahead on helper threads load exactly as they load alone: the same pixels, the
// same failure named for a damaged one, and a load of a picture not named decodes as always.
TEST_P(PlanesTest, PicturesDecodedAheadLoadAsTheyLoadAlone) {
  WriteZok(folder_.File("a.zok"), {Gradient(64, 48)});
  WriteZok(folder_.File("b.zok"), {Gradient(40, 30)});
  WriteZok(folder_.File("c.zok"), {Gradient(8, 6)});
  std::vector<uint8_t> bad = FileBytes(folder_.File("a.zok"));
  bad.resize(bad.size() - 40);  // the packed pixels end early
  ArchiveMembers members{
      {"A.ZOK", FileBytes(folder_.File("a.zok"))},
      {"B.ZOK", FileBytes(folder_.File("b.zok"))},
      {"C.ZOK", FileBytes(folder_.File("c.zok"))},
      {"BAD.ZOK", bad},
      {"UNUSED.ZOK", FileBytes(folder_.File("b.zok"))},
      {"M.MSK", ZokBytes(8, {MaskPicture(20, 10, [](int x, int y) { return uint8_t(x * 9 + y); })})}};
  ASSERT_TRUE(WriteArchive(folder_.File("PICS.ARC"), members));
  // Members are looked up in the game folder.
  std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder_.File("").c_str());
  struct Forget {
    ~Forget() { g_gameFolder[0] = 0; }
  } forget;
  const char* const names[] = {"a.zok", "bad.zok", "b.zok", "c.zok"};
  struct Outcome {
    std::vector<int> loaded;
    std::vector<std::vector<uint32_t>> pixels;
    std::vector<uint8_t> mask;
    std::vector<std::string> failures;  // as a failure after each load would be described
  };
  const auto loadAll = [&](PlaneId first) {
    Outcome o;
    for (int k = 0; k < 4; ++k) {
      o.loaded.push_back(LoadImageToPlane(names[k], first + k, 1, "PICS.ARC", 0));
      o.failures.push_back(DescribeLastResourceFailure());
      std::vector<uint32_t> px;
      int w = 0, h = 0;
      if (GetPlaneSize(first + k, &w, &h))
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) px.push_back(GetPixel(first + k, x, y));
      o.pixels.push_back(px);
    }
    // A mask, by the mask loader; the same name as a picture is not it.
    void* block = nullptr;
    uint8_t* mask = nullptr;
    int w = 0, h = 0;
    o.loaded.push_back(LoadMaskImage("PICS.ARC", "m.msk", 1, &block, &mask, &w, &h));
    o.failures.push_back(DescribeLastResourceFailure());
    if (mask) o.mask.assign(mask, mask + size_t(w) * size_t(h));
    std::free(block);
    return o;
  };
  const Outcome alone = loadAll(70);
  EXPECT_EQ(alone.loaded, (std::vector<int>{1, 0, 1, 1, 1}));
  EXPECT_EQ(alone.mask.size(), 200u);
  EXPECT_NE(alone.failures[1], "");

  // The same name in another archive is another picture (that one is missing).
  const AheadPicture ahead[] = {
      {"a.zok", "OTHER.ARC"},  {"a.zok", "PICS.ARC"},
      {"bad.zok", "PICS.ARC"}, {"b.zok", "PICS.ARC", true},  // as a mask it fails: not the picture
      {"b.zok", "PICS.ARC"},   {"unused.zok", "PICS.ARC"},
      {"m.msk", "PICS.ARC"},   {"m.msk", "PICS.ARC", true}};
  for (const bool waited : {true, false}) {
    SCOPED_TRACE(waited ? "decoded before the loads" : "loads racing the helpers");
    Outcome withAhead;
    {
      const PicturesDecodedAhead decoded(ahead, int(std::size(ahead)), 2);
      if (waited) decoded.WaitForHelpers();
      withAhead = loadAll(80);
      if (waited) {
        EXPECT_EQ(decoded.taken(), 3);             // a, b and the mask
        EXPECT_EQ(decoded.decodedByTheLoad(), 1);  // bad, decoded again to say why it fails
      }
    }
    EXPECT_EQ(withAhead.loaded, alone.loaded);
    EXPECT_EQ(withAhead.pixels, alone.pixels);
    EXPECT_EQ(withAhead.failures, alone.failures);
    EXPECT_EQ(withAhead.mask, alone.mask);
  }
}

}  // namespace
