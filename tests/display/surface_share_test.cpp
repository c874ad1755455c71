// Whole-surface copies share the pixels until either side is written: every sequence of copies,
// writes, releases and losses must leave each surface with the pixels real copies would give.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/surface.h"

namespace {

using platform::Surface;
using platform::SurfaceRect;
using platform::SurfaceResult;

constexpr int kW = 13, kH = 5;

std::vector<uint32_t> Read(Surface* s) {
  const void* p;
  int pitch;
  EXPECT_EQ(platform::LockSurfaceForReading(s, &p, &pitch), SurfaceResult::Ok);
  std::vector<uint32_t> out(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    std::memcpy(&out[size_t(y) * kW], static_cast<const uint8_t*>(p) + size_t(y) * pitch, kW * 4);
  platform::UnlockSurface(s);
  return out;
}

// Surfaces under test beside plain pixel arrays that do what real copies do.
struct Model {
  std::vector<Surface*> surfaces;
  std::vector<std::vector<uint32_t>> pixels;
  explicit Model(int n) {
    for (int i = 0; i < n; ++i) {
      surfaces.push_back(platform::CreateSurface(kW, kH, platform::kFormatX8R8G8B8));
      pixels.emplace_back(size_t(kW) * kH, 0);
    }
  }
  ~Model() {
    for (Surface* s : surfaces) platform::ReleaseSurface(s);
  }
  void Check(const char* step) {
    for (size_t i = 0; i < surfaces.size(); ++i)
      ASSERT_EQ(Read(surfaces[i]), pixels[i]) << step << ", surface " << i;
    // Rows with one stamp hold the same pixels, wherever they are.
    for (size_t i = 0; i < surfaces.size(); ++i)
      for (size_t j = 0; j < surfaces.size(); ++j)
        for (int y = 0; y < kH; ++y)
          for (int v = 0; v < kH; ++v)
            if (platform::SurfaceRowStamps(surfaces[i])[y] == platform::SurfaceRowStamps(surfaces[j])[v])
              ASSERT_TRUE(std::equal(&pixels[i][size_t(y) * kW], &pixels[i][size_t(y + 1) * kW],
                                     &pixels[j][size_t(v) * kW]))
                  << step << ", row " << y << " of " << i << " and row " << v << " of " << j;
  }
};

TEST(SurfaceShare, EverySequenceOfOperationsMatchesRealCopies) {
  std::mt19937 rng(7);
  for (int run = 0; run < 40; ++run) {
    Model m(4);
    uint32_t next = 1;
    for (int step = 0; step < 60; ++step) {
      const int i = int(rng() % 4), j = int(rng() % 4);
      Surface* s = m.surfaces[i];
      std::vector<uint32_t>& p = m.pixels[i];
      const char* what = "";
      switch (rng() % 11) {
        case 0:
        case 1:
        case 2:  // whole copy (shared)
          what = "whole copy";
          ASSERT_EQ(platform::BlitFast(s, 0, 0, m.surfaces[j], nullptr, false), SurfaceResult::Ok);
          p = m.pixels[j];
          break;
        case 3: {  // one pixel written through a lock
          what = "lock";
          void* q;
          int pitch;
          ASSERT_EQ(platform::LockSurface(s, &q, &pitch), SurfaceResult::Ok);
          const int x = int(rng() % kW), y = int(rng() % kH);
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(q) + size_t(y) * pitch)[x] = next;
          platform::UnlockSurface(s);
          p[size_t(y) * kW + x] = next++;
          break;
        }
        case 4: {  // fill, whole or part
          what = "fill";
          const int kind = int(rng() % 3);  // the whole surface, whole rows, a part of rows
          const bool whole = kind == 0;
          const SurfaceRect r = kind == 1 ? SurfaceRect{0, 1, kW, 3} : SurfaceRect{1, 1, 4, 3};
          ASSERT_EQ(platform::FillSurfaceRect(s, whole ? nullptr : &r, next), SurfaceResult::Ok);
          for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
              if (whole || (x >= r.left && x < r.right && y >= r.top && y < r.bottom))
                p[size_t(y) * kW + x] = next;
          ++next;
          break;
        }
        case 5: {  // part of one surface onto another (or itself), shifted
          what = "partial copy";
          SurfaceRect r{2, 1, 9, 4};
          ASSERT_EQ(platform::BlitFast(s, 3, 0, m.surfaces[j], &r, false), SurfaceResult::Ok);
          const std::vector<uint32_t> from = m.pixels[j];
          for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) p[size_t(y) * kW + 3 + x] = from[size_t(1 + y) * kW + 2 + x];
          break;
        }
        case 6: {  // whole copy with a colour key: not shared, some pixels stay
          what = "keyed copy";
          const uint32_t key = m.pixels[j][0];
          platform::SetColourKey(m.surfaces[j], key);
          ASSERT_EQ(platform::BlitFast(s, 0, 0, m.surfaces[j], nullptr, true), SurfaceResult::Ok);
          const std::vector<uint32_t> from = m.pixels[j];
          for (size_t k = 0; k < p.size(); ++k)
            if (from[k] != key) p[k] = from[k];
          break;
        }
        case 7:  // released and made again
          what = "release";
          platform::ReleaseSurface(s);
          m.surfaces[i] = platform::CreateSurface(kW, kH, platform::kFormatX8R8G8B8);
          ASSERT_NE(m.surfaces[i], nullptr);
          std::fill(p.begin(), p.end(), 0u);
          break;
        case 9: {  // whole rows of one surface onto other rows of another (or the same)
          what = "row copy";
          const int top = int(rng() % 3), to = int(rng() % 3);
          SurfaceRect r{0, top, kW, top + 2};
          ASSERT_EQ(platform::BlitFast(s, 0, to, m.surfaces[j], &r, false), SurfaceResult::Ok);
          const std::vector<uint32_t> from = m.pixels[j];
          std::copy(&from[size_t(top) * kW], &from[size_t(top + 2) * kW], &p[size_t(to) * kW]);
          break;
        }
        case 10: {  // one pixel written through a lock of its row alone
          what = "row lock";
          void* q;
          int pitch;
          const int x = int(rng() % kW), y = int(rng() % kH);
          ASSERT_EQ(platform::LockSurfaceRows(s, y, y + 1, &q, &pitch), SurfaceResult::Ok);
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(q) + size_t(y) * pitch)[x] = next;
          platform::UnlockSurface(s);
          p[size_t(y) * kW + x] = next++;
          break;
        }
        case 8:  // lost and restored: the pattern of returned memory, the others untouched
          what = "loss";
          platform::SimulateSurfaceLoss(s);
          ASSERT_EQ(platform::RestoreSurface(s), SurfaceResult::Ok);
          std::fill(p.begin(), p.end(), 0xCDCDCDCDu);
          break;
      }
      m.Check(what);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// The frame loop's pattern: a page shown again and again on a screen that draws over it. Rows the
// screen already holds as the draw leaves them are kept; a draw within the screen that reads such
// a row must still read the page's row.
TEST(SurfaceShare, DrawsOverAPageShownAgainMatchRealCopies) {
  for (const bool self : {false, true}) {
    Model m(3);  // 0 the page, 1 the screen, 2 what is drawn over it
    auto fill = [&](int i, int row, uint32_t v) {
      SurfaceRect r{0, row, kW, row + 1};
      ASSERT_EQ(platform::FillSurfaceRect(m.surfaces[i], &r, v), SurfaceResult::Ok);
      std::fill(&m.pixels[i][size_t(row) * kW], &m.pixels[i][size_t(row + 1) * kW], v);
    };
    for (int y = 0; y < kH; ++y) fill(0, y, 0x100u + y), fill(2, y, 0x200u + y);
    for (int round = 0; round < 3; ++round) {
      if (round == 2) fill(0, 0, 0x300u);  // the page changes in one row
      ASSERT_EQ(platform::BlitFast(m.surfaces[1], 0, 0, m.surfaces[0], nullptr, false), SurfaceResult::Ok);
      m.pixels[1] = m.pixels[0];
      const SurfaceRect r{2, 1, 9, 4};
      ASSERT_EQ(platform::BlitFast(m.surfaces[1], 3, 0, m.surfaces[self ? 1 : 2], &r, false),
                SurfaceResult::Ok);
      const std::vector<uint32_t> from = m.pixels[self ? 1 : 2];
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) m.pixels[1][size_t(y) * kW + 3 + x] = from[size_t(1 + y) * kW + 2 + x];
      m.Check(self ? "self copy" : "copy");
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(SurfaceShare, ReadingLockSharesAndBusiesButWritingLockSeparates) {
  Surface* a = platform::CreateSurface(kW, kH, platform::kFormatX8R8G8B8);
  Surface* b = platform::CreateSurface(kW, kH, platform::kFormatX8R8G8B8);
  platform::FillSurfaceRect(a, nullptr, 0x123456);
  ASSERT_EQ(platform::BlitFast(b, 0, 0, a, nullptr, false), SurfaceResult::Ok);
  const void* ra;
  const void* rb;
  int pitch;
  ASSERT_EQ(platform::LockSurfaceForReading(a, &ra, &pitch), SurfaceResult::Ok);
  ASSERT_EQ(platform::LockSurfaceForReading(b, &rb, &pitch), SurfaceResult::Ok);
  EXPECT_EQ(ra, rb);  // one block until a write
  EXPECT_EQ(platform::FillSurfaceRect(a, nullptr, 0), SurfaceResult::Busy);
  platform::UnlockSurface(a);
  platform::UnlockSurface(b);
  void* wb;
  ASSERT_EQ(platform::LockSurface(b, &wb, &pitch), SurfaceResult::Ok);
  EXPECT_NE(wb, ra);
  EXPECT_EQ(*static_cast<uint32_t*>(wb), 0x123456u);
  platform::UnlockSurface(b);
  // Surfaces of another size are copied as before.
  Surface* c = platform::CreateSurface(kW + 1, kH, platform::kFormatX8R8G8B8);
  SurfaceRect r{0, 0, kW, kH};
  ASSERT_EQ(platform::BlitFast(c, 0, 0, a, &r, false), SurfaceResult::Ok);
  EXPECT_EQ(Read(a), std::vector<uint32_t>(size_t(kW) * kH, 0x123456u));
  // b shares with a again; a released, b keeps its pixels.
  ASSERT_EQ(platform::BlitFast(b, 0, 0, a, nullptr, false), SurfaceResult::Ok);
  platform::ReleaseSurface(a);
  EXPECT_EQ(Read(b), std::vector<uint32_t>(size_t(kW) * kH, 0x123456u));
  platform::ReleaseSurface(b);
  platform::ReleaseSurface(c);
}

// Pages of a surface's block that are in memory.
size_t ResidentPages(Surface* s) {
  const void* p;
  int pitch;
  EXPECT_EQ(platform::LockSurfaceForReading(s, &p, &pitch), SurfaceResult::Ok);
  platform::UnlockSurface(s);
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const size_t bytes =
      size_t(pitch) * size_t(platform::SurfaceHeight(s)) + (reinterpret_cast<uintptr_t>(p) - from);
  std::vector<unsigned char> in((bytes + page - 1) / page);
  EXPECT_EQ(mincore(reinterpret_cast<void*>(from), bytes, in.data()), 0);
  return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

// A new surface holds zeros: clearing it to 0 writes nothing, so a plane made and cleared but never
// drawn keeps no memory; its rows pass for any other zero-filled rows of that width.
TEST(SurfaceShare, ClearingANewSurfaceWritesNothing) {
  Surface* page = platform::CreateSurface(1024, 768, platform::kFormatX8R8G8B8);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(platform::FillSurfaceRect(page, nullptr, 0), SurfaceResult::Ok);
  EXPECT_EQ(ResidentPages(page), 0u);
  Surface* drawn = platform::CreateSurface(1024, 768, platform::kFormatX8R8G8B8);
  ASSERT_EQ(platform::FillSurfaceRect(drawn, nullptr, 0x0000FF), SurfaceResult::Ok);
  EXPECT_GT(ResidentPages(drawn), 700u);
  ASSERT_EQ(platform::FillSurfaceRect(drawn, nullptr, 0), SurfaceResult::Ok);
  for (int y = 0; y < 768; ++y)
    ASSERT_EQ(platform::SurfaceRowStamps(drawn)[y], platform::SurfaceRowStamps(page)[y]) << y;
  // A copy of the new one over the cleared one: both read as zeros.
  ASSERT_EQ(platform::BlitFast(drawn, 0, 0, page, nullptr, false), SurfaceResult::Ok);
  const void* p;
  int pitch;
  ASSERT_EQ(platform::LockSurfaceForReading(drawn, &p, &pitch), SurfaceResult::Ok);
  const auto* row = static_cast<const uint32_t*>(p) + size_t(pitch / 4) * 500;
  EXPECT_TRUE(std::all_of(row, row + 1024, [](uint32_t v) { return v == 0; }));
  platform::UnlockSurface(drawn);
  platform::ReleaseSurface(drawn);
  platform::ReleaseSurface(page);
}

// A block made ahead goes to the first surface of its size made under the offer, with its pages in
// memory, and reads and stamps as a fresh block; a surface of another size does not take it.
TEST(SurfaceShare, APreparedBlockGoesToTheFirstSurfaceOfItsSizeWithItsPagesInPlace) {
  EXPECT_EQ(platform::PreparedBlock(16, 16, 32).bytes(), 0u);  // small blocks come from the heap
  platform::PreparedBlock block(1024, 768, 32);
  ASSERT_GE(block.bytes(), size_t(1024) * 768 * 4);
  Surface* fresh = platform::CreateSurface(1024, 768, platform::kFormatX8R8G8B8);
  Surface *narrow = nullptr, *page = nullptr;
  {
    const platform::SurfaceBlockOffer offer(&block);
    narrow = platform::CreateSurface(1024, 768, platform::kFormatR5G6B5);
    EXPECT_GT(block.bytes(), 0u);
    page = platform::CreateSurface(1024, 768, platform::kFormatX8R8G8B8);
    EXPECT_EQ(block.bytes(), 0u);
  }
  ASSERT_NE(page, nullptr);
  EXPECT_GT(ResidentPages(page), 700u);
  EXPECT_EQ(ResidentPages(narrow), 0u);
  for (int y = 0; y < 768; ++y)
    ASSERT_EQ(platform::SurfaceRowStamps(page)[y], platform::SurfaceRowStamps(fresh)[y]) << y;
  const void* p;
  int pitch;
  ASSERT_EQ(platform::LockSurfaceForReading(page, &p, &pitch), SurfaceResult::Ok);
  const auto* pixels = static_cast<const uint32_t*>(p);
  EXPECT_TRUE(std::all_of(pixels, pixels + size_t(pitch / 4) * 768, [](uint32_t v) { return v == 0; }));
  platform::UnlockSurface(page);
  for (Surface* s : {fresh, narrow, page}) platform::ReleaseSurface(s);
}

}  // namespace
