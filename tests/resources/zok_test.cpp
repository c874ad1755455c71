/*
 * Builds container, mask and PNG files in a scratch game folder and reads them back through the
 * game's loaders, loose and out of archives. The writers supply well-formed bytes, and tests
 * compare what the loaders return with the planes that went in, or with slower reference
 * arithmetic written out here. Damaged files are made by changing or cutting bytes of a good one.
 * The fixture changes the process's current folder and g_gameFolder, and decode blocks are kept
 * between loads, so these tests depend on shared process state and must not run side by side in
 * one process.
 */
#include "resources/zok.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "resources/image_stream.h"
#include "resources/lzss.h"
#include "resources/png_file.h"
#include "resources/png_image.h"
#include "resources/zok_writer.h"
#include "shell/config.h"
#include "tests/support/archive_builder.h"

namespace {

namespace fs = std::filesystem;

// A scratch game folder that is also the current directory.
class ImageFiles : public ::testing::Test {
 protected:
  // previous_ has to be read before the folder changes, or TearDown would have nowhere to return
  // to. g_gameFolder gets the same path, so lookups by game folder and by current folder reach the
  // same files.
  void SetUp() override {
    char pattern[] = "/tmp/morowa-images-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", dir_.c_str());
  }
  // The process leaves the scratch folder before deleting it; otherwise its current folder would
  // no longer exist and the next test's fs::current_path() would fail.
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((dir_ / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // An empty vector still leaves an empty file, which the damaged-file cases need; its data()
    // may be null, so fwrite is skipped.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  fs::path dir_, previous_;
};

// Equal arguments give equal bytes, so a test can rebuild the expected planes instead of keeping
// them. With seed 2, byte 10 is 70 + 62 + 4 = 136.
std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + seed * 31 + (i / 5) * seed) & 0xFF);
  return v;
}

// The planes lie one after another, w * h bytes each, not interleaved by pixel. No palette is
// filled in; the test that checks the colours of 8-bit frames adds its own.
ZokFrameImage Frame(int w, int h, int planes, unsigned seed, int x = 0, int y = 0, int reserved = 0) {
  ZokFrameImage f;
  f.width = w;
  f.height = h;
  f.x = x;
  f.y = y;
  f.reserved = reserved;
  f.planes = Pattern(static_cast<size_t>(w) * h * planes, seed);
  return f;
}

std::vector<uint8_t> Container(uint32_t magic, uint16_t bits, const std::vector<ZokFrameImage>& frames) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(BuildZokFile(magic, bits, frames, out));
  return out;
}

// A PNG whose pixel (x, y) is RGB {x * 40, y * 50, 7}.
std::vector<uint8_t> RgbPng(int w, int h) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rgb.insert(rgb.end(), {uint8_t(x * 40), uint8_t(y * 50), 7});
  std::vector<uint8_t> png;
  EXPECT_TRUE(EncodePngFile(rgb.data(), w, h, PNG_FORMAT_RGB, png));
  return png;
}

// Holds what a loader hands out: data is the aligned address inside allocation, so allocation is
// the pointer to free. The struct must not be copied, as both destructors would free the same
// block. Tests call Reset before passing a held Block to a loader again.
struct Block {
  void* allocation = nullptr;
  uint8_t* data = nullptr;
  ~Block() { std::free(allocation); }
  void Reset() {
    std::free(allocation);
    allocation = nullptr;
    data = nullptr;
  }
};

TEST_F(ImageFiles, MultiFrameColourContainerFromArchiveAndLooseFile) {
  std::vector<ZokFrameImage> frames = {Frame(5, 3, 3, 1), Frame(2, 7, 3, 2, -4, 9, 1),
                                       Frame(33, 20, 3, 3, 100, 5)};
  std::vector<uint8_t> file = Container(kZokfMagic, 24, frames);
  Write("pic.zok", file);
  ASSERT_TRUE(WriteArchive((dir_ / "CHIP.ARC").string(), {{"pic.zok", file}}));

  // The archive and the folder hold the same bytes, so one set of expectations serves both; an
  // empty or null archive name is expected to reach the loose file.
  for (const char* archive : {"CHIP.ARC", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(archive ? archive : "(null)");
    EXPECT_EQ(GetZokFrameCount(archive, "pic.zok"), 3);
    // Frames count from 1 here, so frame n is frames[n - 1], and both 0 and 4 are refused below.
    for (int n = 1; n <= 3; ++n) {
      const ZokFrameImage& want = frames[n - 1];
      ZokFrameInfo info{};
      int bits = 0;
      ASSERT_TRUE(GetZokFrameInfo("pic.zok", archive, &info, &bits, n, 0));
      EXPECT_EQ(bits, 24);
      EXPECT_EQ(info.width, want.width);
      EXPECT_EQ(info.height, want.height);
      EXPECT_EQ(info.x, want.x);
      EXPECT_EQ(info.y, want.y);
      EXPECT_EQ(info.reserved, want.reserved);
      Block b;
      ZokFrameInfo loaded{};
      ASSERT_TRUE(LoadZokRgbFrame(&loaded, "pic.zok", archive, &b.allocation, &b.data, n, 0));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 8, 0u);
      EXPECT_EQ(loaded.packedSize, info.packedSize);
      EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + want.planes.size()), want.planes);
    }
    ZokFrameInfo info{};
    EXPECT_FALSE(GetZokFrameInfo("pic.zok", archive, &info, nullptr, 0, 0));
    EXPECT_FALSE(GetZokFrameInfo("pic.zok", archive, &info, nullptr, 4, 0));
    Block b;
    EXPECT_FALSE(LoadZokIndexedFrame("pic.zok", archive, &info, &b.allocation, &b.data, 1, 0));  // not 8-bit
    EXPECT_EQ(b.allocation, nullptr);
  }
  EXPECT_EQ(GetZokFrameCount("CHIP.ARC", "missing.zok"), 0);
}

TEST_F(ImageFiles, IndexedFramesUseTheirOwnPalettesAndDim) {
  ZokFrameImage a = Frame(4, 4, 1, 5), b = Frame(3, 2, 1, 6);
  a.planes[0] = 255;
  a.planes[1] = 10;
  for (int i = 0; i < 256; ++i)
    a.palette.insert(a.palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0});
  for (int i = 0; i < 256; ++i) b.palette.insert(b.palette.end(), {uint8_t(3), uint8_t(i), uint8_t(200), 0});
  Write("m.msk", Container(kZokfMagic, 8, {a, b}));

  for (int n = 1; n <= 2; ++n) {
    const ZokFrameImage& f = n == 1 ? a : b;
    const size_t size = f.planes.size();
    Block rgb;
    ZokFrameInfo info{};
    ASSERT_TRUE(LoadZokRgbFrame(&info, "m.msk", nullptr, &rgb.allocation, &rgb.data, n, 0));
    for (size_t i = 0; i < size; ++i) {
      // Palette entries take four bytes, of which the first three go to the three planes in order.
      // Pixel 1 of frame a is 10, so data[1] = 10, data[17] = 245 and data[33] = 5.
      const uint8_t* entry = &f.palette[4 * f.planes[i]];
      ASSERT_EQ(rgb.data[i], entry[0]);
      ASSERT_EQ(rgb.data[size + i], entry[1]);
      ASSERT_EQ(rgb.data[2 * size + i], entry[2]);
    }
    Block raw;
    ASSERT_TRUE(LoadZokIndexedFrame("m.msk", nullptr, &info, &raw.allocation, &raw.data, n, 0));
    EXPECT_EQ(std::vector<uint8_t>(raw.data, raw.data + size), f.planes);
  }

  // dimEffect → factor; 14..16 and others leave the bytes alone.
  const struct {
    int effect;
    double factor;
  } dims[] = {{9, 0.8}, {10, 0.7}, {11, 0.6}, {12, 0.4}, {13, 0.3}, {17, 0.3}, {0, 1},
              {8, 1},   {14, 1},   {15, 1},   {16, 1},   {18, 1},   {-3, 1}};
  // The product is cut, not rounded: 255 * 0.7 = 178.5 gives 178. Effects without a factor are
  // listed with 1, which must return the bytes as stored.
  for (const auto& d : dims) {
    Block raw;
    ASSERT_TRUE(LoadZokIndexedFrame("m.msk", nullptr, nullptr, &raw.allocation, &raw.data, 1, d.effect));
    for (size_t i = 0; i < a.planes.size(); ++i)
      ASSERT_EQ(raw.data[i], static_cast<uint8_t>(static_cast<int>(a.planes[i] * d.factor))) << d.effect;
    if (d.effect == 10) {
      EXPECT_EQ(raw.data[0], 178);
    }
  }
}

// The filter table with the power written out per byte.
void ReferenceFilter(int filter, std::vector<uint8_t>& planes, size_t planeSize) {
  struct {
    int filter, kRed, kGreen, kBlue, offset;
  } table[] = {{1, 0, 0, 0, -10},       {2, 15, 0, 0, 0},         {3, 40, 0, 0, 10},
               {17, 40, 0, 0, 10},      {4, 0, 0, 10, -10},       {5, 0, 0, 25, -25},
               {6, 0, 0, 25, -40},      {7, 0, 0, 10, -5},        {8, 0, 0, 15, -40},
               {16, 0, 0, 20, 10},      {18, -55, 100, -53, -40}, {19, -55, 100, -53, -40},
               {20, -55, 100, -53, -40}};
  if (filter == 14 || filter == 15) {
    std::fill(planes.begin(), planes.end(), filter == 14 ? 0 : 255);
    return;
  }
  for (const auto& t : table) {
    if (t.filter != filter) continue;
    // The planes are stored blue, green, red, so the table's columns are picked in reverse.
    const int k[3] = {t.kBlue, t.kGreen, t.kRed};
    for (int p = 0; p < 3; ++p) {
      // Without this, a zero exponent would still go through 255 * (v / 255.0), where the cut to
      // an integer can lose 1.
      if (!k[p]) continue;
      // A positive k gives f below 1 and brightens, a negative k darkens. Filter 18 has k = 100
      // for green, so f = 0.5: byte 64 becomes 255 * sqrt(64 / 255), about 127.7, cut to 127, and
      // the offset of -40 makes it 87.
      double f = std::pow(0.5, k[p] * 0.01);
      for (size_t i = 0; i < planeSize; ++i) {
        uint8_t& v = planes[p * planeSize + i];
        v = static_cast<uint8_t>(static_cast<int>(255 * std::pow(v / 255.0, f)));
      }
    }
    // The offset comes after the power and reaches the three planes alike, even those whose
    // exponent is 0. Clamping works on int, so 250 + 10 stops at 255 instead of wrapping to 4.
    if (t.offset)
      for (uint8_t& v : planes) v = static_cast<uint8_t>(std::clamp(v + t.offset, 0, 255));
  }
}

TEST_F(ImageFiles, ColourFiltersMatchThePerBytePower) {
  // 16 × 16 × 3: every byte value in every plane.
  ZokFrameImage f;
  f.width = f.height = 16;
  for (int p = 0; p < 3; ++p)
    for (int v = 0; v < 256; ++v) f.planes.push_back(static_cast<uint8_t>(v * (p + 1) * 37));
  Write("f.zok", Container(kZokfMagic, 24, {f}));
  for (int filter = -1; filter <= 22; ++filter) {
    Block b;
    ASSERT_TRUE(LoadZokRgbFrame(nullptr, "f.zok", nullptr, &b.allocation, &b.data, 1, filter));
    std::vector<uint8_t> want = f.planes;
    ReferenceFilter(filter, want, 256);
    EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + want.size()), want) << "filter " << filter;
    // Checks the reference itself, so that an error in its table can't hide a changed picture. 9
    // to 13 dim indexed frames and do nothing to colour ones.
    if (filter == 0 || (filter >= 9 && filter <= 13) || filter > 20 || filter < 0) {
      EXPECT_EQ(want, f.planes) << filter;
    }
  }
  std::vector<uint8_t> planes = f.planes;
  ApplyGammaBrightness(16, 16, 0, 0, 0, 0, planes.data());
  EXPECT_EQ(planes, f.planes);
  // An offset of 300 must clamp: even a byte of 0 becomes 255, not 300 - 256 = 44.
  ApplyGammaBrightness(16, 16, 0, 0, 0, 300, planes.data());
  EXPECT_EQ(planes, std::vector<uint8_t>(planes.size(), 255));
}

TEST_F(ImageFiles, PngTwinReplacesFrameOneOnlyWhenItDecodes) {
  // The container's frames have positions other than 0,0 while a twin reports 0,0, so size and
  // position both tell the source apart.
  std::vector<uint8_t> zok = Container(kZokfMagic, 24, {Frame(4, 2, 3, 1, 3, 4), Frame(2, 2, 3, 2, 5, 6)});
  std::vector<uint8_t> rgba(4 * 5 * 5, 0x80), rgbaPng, greyPng;
  ASSERT_TRUE(EncodePngFile(rgba.data(), 5, 5, PNG_FORMAT_RGBA, rgbaPng));
  ASSERT_TRUE(EncodePngFile(rgba.data(), 9, 9, PNG_FORMAT_GRAY, greyPng));
  std::vector<uint8_t> cut = RgbPng(64, 64);
  // Half the file still holds the complete header, so its size can be read though its pixels
  // can't.
  cut.resize(cut.size() / 2);
  ASSERT_TRUE(WriteArchive((dir_ / "CHIP+.ARC").string(), {{"bg01.zok", zok},
                                                           {"bg01.png", RgbPng(6, 3)},
                                                           {"bg02.zok", zok},
                                                           {"bg02.png", rgbaPng},
                                                           {"bg03.zok", zok},
                                                           {"bg03.png", greyPng},
                                                           {"bg04.zok", zok},
                                                           {"bg04.png", cut}}));
  Write("bg01.zok", zok);
  Write("bg01.png", RgbPng(6, 3));

  ZokFrameInfo info{};
  int bits = 0;
  ASSERT_TRUE(GetZokFrameInfo("bg01.zok", "CHIP+.ARC", &info, &bits, 1, 0));
  EXPECT_EQ(bits, 24);
  EXPECT_EQ(info.width, 6);
  EXPECT_EQ(info.height, 3);
  EXPECT_EQ(info.x, 0);
  EXPECT_EQ(info.packedSize, 0);
  ASSERT_TRUE(GetZokFrameInfo("bg01.zok", "CHIP+.ARC", &info, &bits, 1, 1));  // zokOnly
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.x, 3);
  ASSERT_TRUE(GetZokFrameInfo("bg01.zok", "CHIP+.ARC", &info, &bits, 2, 0));
  EXPECT_EQ(info.width, 2);
  EXPECT_EQ(info.x, 5);
  char twin[16];
  // Only the last extension is swapped, and a name without one gains .png. abcdefghijklm.png has
  // 17 characters plus the terminator, too many for 16 bytes, so the call has to refuse and not
  // cut the name.
  ASSERT_TRUE(MakePngTwinName("plain", twin, sizeof twin));
  EXPECT_STREQ(twin, "plain.png");
  ASSERT_TRUE(MakePngTwinName("a.b.zok", twin, sizeof twin));
  EXPECT_STREQ(twin, "a.b.png");
  EXPECT_FALSE(MakePngTwinName("abcdefghijklm.zok", twin, sizeof twin));
  ASSERT_TRUE(GetZokFrameInfo("bg01.zok", nullptr, &info, &bits, 1, 0));  // no twin for loose files
  EXPECT_EQ(info.width, 4);

  Block b;
  ASSERT_TRUE(LoadZokRgbFrame(&info, "bg01.zok", "CHIP+.ARC", &b.allocation, &b.data, 1, 0));
  EXPECT_EQ(info.width, 6);
  EXPECT_EQ(info.y, 0);
  // A 6 by 3 twin has 18 bytes a plane, in the container's blue, green, red order with the top row
  // first: pixel (2, 1) is 7 at b.data[8], 50 at 26 and 80 at 44.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(b.data[y * 6 + x], 7);            // blue
      EXPECT_EQ(b.data[18 + y * 6 + x], y * 50);  // green
      EXPECT_EQ(b.data[36 + y * 6 + x], x * 40);  // red
    }
  b.Reset();
  ASSERT_TRUE(LoadZokRgbFrame(&info, "bg01.zok", "CHIP+.ARC", &b.allocation, &b.data, 1, 14));
  EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 54), std::vector<uint8_t>(54, 0));

  // A twin that is not 8-bit RGB or is damaged: the container's frame, at its own size. The cut
  // twin's header still reads, so the frame record says 64 × 64 until the pixels fail.
  std::vector<uint8_t> frame1 = Frame(4, 2, 3, 1).planes;
  for (const char* name : {"bg02.zok", "bg03.zok", "bg04.zok"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(GetZokFrameInfo(name, "CHIP+.ARC", &info, &bits, 1, 0));
    EXPECT_EQ(info.width, std::string(name) == "bg04.zok" ? 64 : 4);
    b.Reset();
    ASSERT_TRUE(LoadZokRgbFrame(&info, name, "CHIP+.ARC", &b.allocation, &b.data, 1, 0));
    // The query left 64 here for the cut twin, so the load has to fill the record again from the
    // container when it falls back.
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + frame1.size()), frame1);
  }
}

TEST_F(ImageFiles, PngReading) {
  Write("three.png", RgbPng(3, 2));
  PngImage image;
  ReadPngImage(nullptr, &image, "three.png", 1);
  EXPECT_EQ(image.error, 0);
  EXPECT_EQ(image.width, 3);
  // 3 pixels take 9 bytes, and rows are padded to a multiple of 4.
  EXPECT_EQ(image.stride, 12);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.entry.stream, nullptr);

  ReadPngImage(nullptr, &image, "three.png", 0);
  ASSERT_EQ(image.error, 0);
  ASSERT_NE(image.pixels, nullptr);
  EXPECT_EQ(image.bitsPerPixel, 24);
  // Bottom-up BGR rows: the last block row is the picture's top row.
  const uint8_t* top = image.pixels + 12;
  EXPECT_EQ((std::vector<uint8_t>(top, top + 9)), (std::vector<uint8_t>{7, 0, 0, 7, 0, 40, 7, 0, 80}));
  std::vector<uint8_t> planes(18, 0xEE);
  // The 0xEE fill would show a byte that was not written. Splitting drops the 3 padding bytes of
  // the rows and puts the top row first.
  SplitDibToPlanes(&image, planes.data());
  EXPECT_EQ(planes, (std::vector<uint8_t>{7, 7, 7, 7, 7, 7, 0, 0, 0, 50, 50, 50, 0, 40, 80, 0, 40, 80}));
  ClosePngImage(&image);
  EXPECT_EQ(image.pixels, nullptr);

  std::vector<uint8_t> px(64 * 2 * 4, 0x40), sixteen, palette, grey, alpha, greyAlpha;
  uint8_t colours[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(EncodePngFile(px.data(), 4, 4, PNG_FORMAT_RGB | PNG_FORMAT_FLAG_LINEAR, sixteen));
  ASSERT_TRUE(
      EncodePngFile(std::vector<uint8_t>(16, 1).data(), 4, 4, PNG_FORMAT_RGB_COLORMAP, palette, colours, 2));
  ASSERT_TRUE(EncodePngFile(px.data(), 4, 4, PNG_FORMAT_GRAY, grey));
  ASSERT_TRUE(EncodePngFile(px.data(), 4, 4, PNG_FORMAT_RGBA, alpha));
  ASSERT_TRUE(EncodePngFile(px.data(), 4, 4, PNG_FORMAT_GA, greyAlpha));
  std::vector<uint8_t> good = RgbPng(40, 40);
  // Takes off the closing chunk and some of the pixel data but leaves the header, so the
  // header-only read still succeeds.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() - 30);
  std::vector<uint8_t> flipped = good;
  flipped[good.size() / 2] ^= 0x55;
  std::vector<uint8_t> hugeHeader = good;  // IHDR width 0x7fffffff (CRC left wrong too)
  // Width starts at byte 16, after the 8-byte signature and the chunk's length and type, high byte
  // first.
  hugeHeader[16] = 0x7F;
  hugeHeader[17] = hugeHeader[18] = hugeHeader[19] = 0xFF;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // The codes separate three cases: -1 for a file that isn't there, -2 for one that can't be
    // read as a PNG, -3 for a sound PNG that isn't 8-bit RGB. headerError is the result when the
    // pixels are not read, which is why damage further in gives 0.
    int error, headerError;
  } cases[] = {{"sixteen.png", sixteen, -3, -3}, {"palette.png", palette, -3, -3},
               {"grey.png", grey, -3, -3},       {"alpha.png", alpha, -3, -3},
               {"ga.png", greyAlpha, -3, -3},    {"cut.png", truncated, -2, 0},
               {"flip.png", flipped, -2, 0},     {"huge.png", hugeHeader, -2, -2},
               {"empty.png", {}, -2, -2},        {"text.png", {'h', 'e', 'l', 'l', 'o'}, -2, -2}};
  for (const auto& c : cases) {
    Write(c.name, c.bytes);
    for (int headerOnly : {0, 1}) {
      ReadPngImage(nullptr, &image, c.name, headerOnly);
      EXPECT_EQ(image.error, headerOnly ? c.headerError : c.error) << c.name << " headerOnly " << headerOnly;
      EXPECT_EQ(image.pixels, nullptr) << c.name;
      EXPECT_EQ(image.entry.stream, nullptr) << c.name;
    }
  }
  ReadPngImage(nullptr, &image, "absent.png", 0);
  EXPECT_EQ(image.error, -1);

  PngImage* heap = new PngImage;
  ReadPngImage(nullptr, heap, "three.png", 0);
  EXPECT_EQ(heap->error, 0);
  FreePngImage(heap);  // frees the pixels and the record (checked by the sanitizer build)
}

// The A8R8G8B8 and A4R4G4B4 texture formats.
constexpr ZokChannelMasks kMasks32 = {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
// Masks are listed in plane order, so plane 0 goes to the highest bits. With four bits a channel,
// a byte keeps its upper half: 0xB7 is stored as 0xB.
constexpr ZokChannelMasks kMasks16 = {0xF000u, 0x0F00u, 0x00F0u, 0x000Fu};

TEST_F(ImageFiles, FourPlaneReaderDrawsClippedFrames) {
  std::vector<ZokFrameImage> frames = {Frame(3, 2, 4, 1), Frame(5, 4, 4, 2, 7, 8, 3)};
  Write("t.zel", Container(kZelfMagic, 32, frames));
  ASSERT_TRUE(WriteArchive((dir_ / "Chip_3D.arc").string(), {{"t.zel", Container(kZelfMagic, 32, frames)}}));

  for (const char* archive : {static_cast<const char*>(nullptr), "Chip_3D.arc"}) {
    ZokReader reader;
    OpenZokReader(archive, &reader, "t.zel");
    ASSERT_EQ(reader.error, 0);
    EXPECT_EQ(reader.kind, ZokKind::FourPlane);
    EXPECT_EQ(reader.frameCount, 2);
    ZokSize size{};
    int32_t reserved = -1;
    // The reader counts frames from 0, unlike the loaders above: 1 is the second frame, and 2 is
    // past the end.
    ASSERT_TRUE(GetZokReaderFrameSize(1, &size, &reserved, &reader));
    EXPECT_EQ(size.width, 5);
    EXPECT_EQ(size.height, 4);
    EXPECT_EQ(reserved, 3);
    EXPECT_FALSE(GetZokReaderFrameSize(2, &size, &reserved, &reader));

    const ZokFrameImage& f = frames[1];
    const size_t plane = 20;
    // Clip {1, 1, 99, 3}: limited to the frame and written back; rows 1..2, columns 1..4.
    std::vector<uint32_t> out32(2 * 6, 0xDEADBEEF);
    ZokClipRect clip{1, 1, 99, 3};
    // The pitch is in bytes, 24 for six pixels, though just four are drawn in a row; the two spare
    // columns reveal writing too far.
    ASSERT_TRUE(DecodeZokFrameToSurface(&kMasks32, 1, &reader, out32.data(), 6 * 4, &clip, 32));
    EXPECT_EQ(clip.right, 5);
    EXPECT_EQ(clip.bottom, 3);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 4; ++c) {
        // The clip's corner lands at the surface's first pixel, so surface (0, 0) comes from frame
        // byte 1 * 5 + 1 = 6.
        size_t i = (1 + r) * 5 + (1 + c);
        uint32_t want = (uint32_t{f.planes[i]} << 24) | (uint32_t{f.planes[plane + i]} << 16) |
                        (uint32_t{f.planes[2 * plane + i]} << 8) | f.planes[3 * plane + i];
        EXPECT_EQ(out32[r * 6 + c], want) << r << "," << c;
      }
    EXPECT_EQ(out32[4], 0xDEADBEEF);  // beyond the clipped width

    std::vector<uint16_t> out16(5 * 4, 0);
    ASSERT_TRUE(DecodeZokFrameToSurface(&kMasks16, 1, &reader, out16.data(), 5 * 2, nullptr, 16));
    for (size_t i = 0; i < plane; ++i) {
      uint16_t want =
          static_cast<uint16_t>(((f.planes[i] >> 4) << 12) | ((f.planes[plane + i] >> 4) << 8) |
                                ((f.planes[2 * plane + i] >> 4) << 4) | (f.planes[3 * plane + i] >> 4));
      EXPECT_EQ(out16[i], want) << i;
    }
    // Left is beyond right, so there is nothing to draw, and that counts as success; a bad frame
    // number or a null destination does not.
    ZokClipRect empty{4, 2, 2, 9};
    EXPECT_TRUE(DecodeZokFrameToSurface(&kMasks32, 0, &reader, out32.data(), 24, &empty, 32));
    EXPECT_FALSE(DecodeZokFrameToSurface(&kMasks32, 2, &reader, out32.data(), 24, nullptr, 32));
    EXPECT_FALSE(DecodeZokFrameToSurface(&kMasks32, 0, &reader, nullptr, 24, nullptr, 32));
    CloseZokReader(&reader);
    EXPECT_EQ(reader.entry.stream, nullptr);
  }

  // Other kinds open but are not drawn; damaged files report their error.
  Write("c.zok", Container(kZokfMagic, 24, {Frame(2, 2, 3, 1)}));
  std::vector<uint8_t> longTable = Container(kZelfMagic, 32, {Frame(2, 2, 4, 1)});
  // Byte 4 is the low byte of the frame count. 50 records of 24 bytes would need 1,200 bytes, far
  // more than the file has.
  longTable[4] = 50;  // 50 frames claimed
  Write("long.zel", longTable);
  Write("bad.zel", {'Z', 'E', 'L', 'X', 1, 0, 32, 0});
  Write("short.zel", {'Z', 'E'});
  const struct {
    const char* name;
    int error;
  } opens[] = {{"c.zok", 0}, {"long.zel", -3}, {"bad.zel", -3}, {"short.zel", -3}, {"none.zel", -1}};
  for (const auto& o : opens) {
    ZokReader reader;
    OpenZokReader(nullptr, &reader, o.name);
    EXPECT_EQ(reader.error, o.error) << o.name;
    if (o.error) {
      EXPECT_EQ(reader.entry.stream, nullptr) << o.name;
    }
    uint32_t pixel;
    // c.zok opened without error but has three planes, so drawing refuses it by kind; the others
    // hold no open file.
    EXPECT_FALSE(DecodeZokFrameToSurface(&kMasks32, 0, &reader, &pixel, 4, nullptr, 32)) << o.name;
    CloseZokReader(&reader);
  }
}

TEST_F(ImageFiles, FilMasksOfAnyWidth) {
  // Widths that fill their last byte, that use one bit of it, and that stop one short.
  for (uint32_t width : {1u, 8u, 10u, 17u, 1023u}) {
    // Rows are padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2.
    const uint32_t height = 3, stride = (width + 7) / 8;
    std::vector<uint8_t> rows(stride * height, 0);
    auto covered = [](uint32_t x, uint32_t y) { return (x * 3 + y) % 4 == 0; };
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        if (covered(x, y)) rows[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    std::vector<uint8_t> file;
    ASSERT_TRUE(BuildFilFile(width, height, rows, file));
    Write("w.fil", file);
    Block b;
    int w = 0, h = 0;
    ASSERT_TRUE(LoadLzssFile("w.fil", nullptr, &b.allocation, &b.data, &w, &h)) << width;
    EXPECT_EQ(w, static_cast<int>(width));
    EXPECT_EQ(h, 3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 8, 0u);
    EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + rows.size()), rows);
    if (width == 10) {
      // Pixel 9 of row 1 is bit 0x40 of the row's second byte.
      EXPECT_EQ((b.data[stride + 1] & 0x40) != 0, covered(9, 1));
      EXPECT_TRUE(covered(9, 1));
    }
  }
  ASSERT_TRUE(WriteArchive((dir_ / "CHIP.ARC").string(), {{"rain.fil", [] {
                                                             std::vector<uint8_t> f;
                                                             BuildFilFile(10, 2, {0xFF, 0xC0, 0x00, 0x40}, f);
                                                             return f;
                                                           }()}}));
  Block b;
  int w = 0, h = 0;
  ASSERT_TRUE(LoadLzssFile("rain.fil", "CHIP.ARC", &b.allocation, &b.data, &w, &h));
  EXPECT_EQ((std::vector<uint8_t>(b.data, b.data + 4)), (std::vector<uint8_t>{0xFF, 0xC0, 0x00, 0x40}));
}

TEST_F(ImageFiles, ThumbnailHeaderMakesAnOrdinaryContainer) {
  std::vector<uint8_t> picture = Pattern(32400, 9);
  FILE* f = std::fopen((dir_ / "save001.dat").c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  // The packed size isn't known until the pixels have been packed, so the header is written twice:
  // first with 0 to hold its place, then with the real size. header points at record, so changing
  // record is enough.
  ZokFrameInfo record{120, 90, 0, 0, 0, 0};
  ZokHeader header{kZokfMagic, 1, 24, &record};
  ASSERT_TRUE(WriteZokfHeader(f, &header));
  uint32_t packed = PackLzssToFile(picture.data(), f, 32400);
  ASSERT_GT(packed, 0u);
  record.packedSize = static_cast<int32_t>(packed);
  ASSERT_TRUE(WriteZokfHeader(f, &header));
  // The second header write leaves the file position near the start; without the seek, the text
  // would overwrite pixel data.
  std::fseek(f, 0, SEEK_END);
  std::fputs("state blocks", f);
  std::fclose(f);

  std::vector<uint8_t> want = Container(kZokfMagic, 24, {[&] {
                                          ZokFrameImage fr;
                                          fr.width = 120;
                                          fr.height = 90;
                                          fr.planes = picture;
                                          return fr;
                                        }()});
  std::vector<uint8_t> got(want.size());
  f = std::fopen((dir_ / "save001.dat").c_str(), "rb");
  ASSERT_EQ(std::fread(got.data(), 1, got.size(), f), got.size());
  std::fclose(f);
  EXPECT_EQ(got, want);
  Block b;
  ZokFrameInfo info{};
  ASSERT_TRUE(LoadZokRgbFrame(&info, "save001.dat", nullptr, &b.allocation, &b.data, 1, 0));
  EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 32400), picture);
}

// A decode block let go is kept for the next decode of a like size: it comes back zeroed when a
// caller asks for zeroes, never smaller than asked, and a picture unpacked into one that held
// another picture is that picture alone.
TEST_F(ImageFiles, DecodeBlocksLetGoComeBackWholeAndClean) {
  void* first;
  uint8_t* bytes;
  ASSERT_TRUE(AllocateAligned8(size_t(1) << 20, &first, &bytes));
  // Dirties the block, so the count of zeroes below proves that it was cleared before being handed
  // out again.
  std::memset(bytes, 0xAB, size_t(1) << 20);
  ReleaseDecodeBlock(first);
  void* again;
  ASSERT_TRUE(AllocateAligned8((size_t(1) << 20) - 100, &again, &bytes));
  EXPECT_EQ(again, first);  // its pages are already in place
  EXPECT_EQ(std::count(bytes, bytes + (size_t(1) << 20) - 100, 0), (1 << 20) - 100);
  ReleaseDecodeBlock(again);
  void* larger;
  ASSERT_TRUE(AllocateAligned8(size_t(3) << 20, &larger, &bytes));
  EXPECT_NE(larger, first);
  // The 7 spare bytes leave room to move the start up to a multiple of 8.
  EXPECT_GE(malloc_usable_size(larger), (size_t(3) << 20) + 7);
  std::memset(bytes, 1, size_t(3) << 20);
  ReleaseDecodeBlock(larger);
  // Kept while loads use them; let go once none did for two seconds.
  const size_t kept = KeptDecodeBlockBytes();
  EXPECT_GE(kept, (size_t(4) << 20) + 14);
  const uint32_t now = platform::NowMs();
  // Here the last use is later than the given time. An unchecked unsigned difference would wrap to
  // over four billion and look like a long idle spell.
  LetGoOfIdleDecodeBlocks(now - 5000);  // a pass that began before the last use
  LetGoOfIdleDecodeBlocks(now + 1000);
  EXPECT_EQ(KeptDecodeBlockBytes(), kept);
  LetGoOfIdleDecodeBlocks(now + 2500);
  EXPECT_EQ(KeptDecodeBlockBytes(), 0u);

  // Two pictures, the second a little smaller, unpacked one after the other into kept blocks.
  const std::vector<ZokFrameImage> frames = {Frame(640, 600, 3, 9), Frame(600, 560, 3, 4)};
  Write("a.zok", Container(kZokfMagic, 24, {frames[0]}));
  Write("b.zok", Container(kZokfMagic, 24, {frames[1]}));
  Write("m.zok", Container(kZokfMagic, 8, {Frame(1000, 900, 1, 3), Frame(990, 880, 1, 5)}));
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 2; ++k) {
      ZokFrameInfo info{};
      void* block;
      uint8_t* planes;
      ASSERT_TRUE(LoadZokRgbFrame(&info, k == 0 ? "a.zok" : "b.zok", nullptr, &block, &planes, 1, 0));
      EXPECT_TRUE(std::equal(frames[k].planes.begin(), frames[k].planes.end(), planes)) << k;
      // ReleaseDecodeBlock gives the block back to the keep; a Block would free it, and nothing
      // would be reused.
      ReleaseDecodeBlock(block);
      ASSERT_TRUE(LoadZokIndexedFrame("m.zok", nullptr, &info, &block, &planes, k + 1, 0));
      const std::vector<uint8_t> mask =
          Frame(k == 0 ? 1000 : 990, k == 0 ? 900 : 880, 1, k == 0 ? 3 : 5).planes;
      EXPECT_TRUE(std::equal(mask.begin(), mask.end(), planes)) << k;
      ReleaseDecodeBlock(block);
    }
}

// Damaged containers and masks: every loader says 0, holds nothing, and reads nothing outside.
TEST_F(ImageFiles, DamagedFilesFailCleanly) {
  const std::vector<uint8_t> good = Container(kZokfMagic, 24, {Frame(6, 5, 3, 1), Frame(4, 4, 3, 2)});
  const std::vector<uint8_t> good8 = Container(kZokfMagic, 8, {Frame(6, 5, 1, 1)});
  // Takes the bytes by value, so the cases don't add up on one another, and writes the value low
  // byte first.
  auto field = [](std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<uint8_t>(value >> (8 * k));
    return bytes;
  };
  // The header takes 8 bytes and a record 24. Within a record, width is at 0, height at 4 and
  // packed size at 20.
  const size_t frame2 = 8 + 24;  // second record
  const uint32_t packed2 = good[frame2 + 20] | (good[frame2 + 21] << 8);
  std::vector<uint8_t> cutData(good.begin(), good.end() - 5);
  std::vector<uint8_t> shortStream = field(good, frame2 + 4, 9);  // frame 2 claims 4 × 9: stream runs out
  std::vector<uint8_t> magic = good;
  magic[3] = 'X';
  std::vector<uint8_t> zel = good;
  zel[1] = 'E', zel[2] = 'L';
  const struct {
    // Frame 2 is the one asked for below. A false packed size in frame 1 matters too, because it
    // shifts where frame 2's data starts.
    const char* what;
    std::vector<uint8_t> bytes;
    bool count;             // GetZokFrameCount still reports the header's count
    bool infoFails = true;  // only decoding finds a stream that is too short
  } cases[] = {
      {"wrong magic", magic, false},
      {"ZELF at a loader", zel, false},
      {"zero width", field(good, frame2 + 0, 0), true},
      {"negative height", field(good, frame2 + 4, 0xFFFFFFFF), true},
      {"huge width", field(good, frame2 + 0, 0x7FFFFFFF), true},
      {"too many pixels", field(field(good, frame2 + 0, 16384), frame2 + 4, 16384), true},
      {"negative packed size", field(good, frame2 + 20, 0xFFFFFFF0), true},
      {"zero packed size", field(good, frame2 + 20, 0), true},
      {"packed size past the member", field(good, frame2 + 20, packed2 + 6), true},
      {"earlier frame past the member", field(good, 8 + 20, 0x7FFFFF00), true},
      {"frame table past the file", field(good, 4, 0x00000FFF), true},
      {"truncated data", cutData, true},
      {"stream shorter than the frame", shortStream, true, false},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8), true},
      {"four bytes", std::vector<uint8_t>(good.begin(), good.begin() + 4), false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("d.zok", c.bytes);
    ASSERT_TRUE(WriteArchive((dir_ / "CHIP.ARC").string(), {{"d.zok", c.bytes}}));
    for (const char* archive : {static_cast<const char*>(nullptr), "CHIP.ARC"}) {
      ZokFrameInfo info{};
      int bits = 0;
      // Compares with the unwanted result: 1 must not come back where the query should fail, nor 0
      // where a good record hides a short stream.
      EXPECT_NE(GetZokFrameInfo("d.zok", archive, &info, &bits, 2, 0), c.infoFails ? 1 : 0);
      Block b;
      EXPECT_FALSE(LoadZokRgbFrame(&info, "d.zok", archive, &b.allocation, &b.data, 2, 3));
      EXPECT_EQ(b.allocation, nullptr);
      EXPECT_EQ(b.data, nullptr);
      EXPECT_EQ(GetZokFrameCount(archive, "d.zok") != 0, c.count);
    }
  }
  // An 8-bit file cut inside its palette or its data.
  for (size_t keep : {size_t{8 + 24 + 100}, good8.size() - 1}) {
    Write("p.msk", std::vector<uint8_t>(good8.begin(), good8.begin() + keep));
    Block b;
    // 132 bytes end inside the palette. The indexed loader returns no colours but has to refuse
    // that file too.
    EXPECT_FALSE(LoadZokIndexedFrame("p.msk", nullptr, nullptr, &b.allocation, &b.data, 1, 0)) << keep;
    EXPECT_FALSE(LoadZokRgbFrame(nullptr, "p.msk", nullptr, &b.allocation, &b.data, 1, 0)) << keep;
    EXPECT_EQ(b.allocation, nullptr);
  }

  std::vector<uint8_t> fil;
  ASSERT_TRUE(BuildFilFile(10, 3, std::vector<uint8_t>(6, 0xA5), fil));
  const struct {
    // 0xFFFFFFF9 + 7 wraps to 0 in 32 bits and would make a row of no bytes; 0x40000000 rows of 2
    // bytes pass what a signed 32-bit size can hold. The packed size case claims the whole file's
    // length, 12 more than what follows the header.
    const char* what;
    std::vector<uint8_t> bytes;
  } fils[] = {
      {"zero width", field(fil, 0, 0)},
      {"zero height", field(fil, 4, 0)},
      {"huge width", field(fil, 0, 0xFFFFFFF9)},
      {"huge height", field(fil, 4, 0x40000000)},
      {"packed size past the member", field(fil, 8, static_cast<uint32_t>(fil.size()))},
      {"rows beyond what the stream holds", field(fil, 4, 4000)},
      {"truncated", std::vector<uint8_t>(fil.begin(), fil.end() - 1)},
      {"short header", std::vector<uint8_t>(fil.begin(), fil.begin() + 10)},
  };
  for (const auto& c : fils) {
    Write("d.fil", c.bytes);
    Block b;
    // Starting at -1 shows that a failed load leaves the caller's width alone.
    int w = -1, h = -1;
    EXPECT_FALSE(LoadLzssFile("d.fil", nullptr, &b.allocation, &b.data, &w, &h)) << c.what;
    EXPECT_EQ(b.allocation, nullptr) << c.what;
    EXPECT_EQ(w, -1) << c.what;
  }
  Block b;
  EXPECT_FALSE(LoadLzssFile("absent.fil", nullptr, &b.allocation, &b.data, nullptr, nullptr));
  EXPECT_FALSE(LoadLzssFile("absent.fil", "CHIP.ARC", &b.allocation, &b.data, nullptr, nullptr));
}

}  // namespace
