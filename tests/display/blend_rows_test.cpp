// The 32-bit row forms of BlendPlanes (SSE2 and AVX2) against the formula over long rows with
// runs of transparent and opaque mask bytes, pixels with bits outside the channels, in place and
// not; and row bands, which together must draw what the whole call draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "display/blend.h"
#include "display_fixture.h"

namespace {

constexpr int kW = 300, kH = 6;

class BlendRowsTest : public testing::Test {
 protected:
  void SetUp() override {
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
    for (PlaneId p : {30, 31, 32, 33}) ASSERT_EQ(CreatePlane(p, kW, kH), 1);
  }
  void TearDown() override {
    SetBlendRowForm(-1);
    ClearRowBand();
    ReleaseDisplayDevice();
    SetDisplayOverride(0, 0, 0, 0);
  }
  static void Put(PlaneId plane, const std::vector<uint32_t>& v) {
    for (int i = 0; i < kW * kH; ++i) SetPixel(plane, i % kW, i / kW, v[size_t(i)]);
  }
  static std::vector<uint32_t> Get(PlaneId plane) {
    std::vector<uint32_t> v(size_t(kW) * kH);
    for (int i = 0; i < kW * kH; ++i) v[size_t(i)] = GetPixel(plane, i % kW, i / kW);
    return v;
  }
};

// Runs of 0, of 255 and of other values, 1 to 80 bytes long, so that every step width of the
// forms meets whole runs, runs cut at its edges and mixed steps.
std::vector<uint8_t> RunMask(std::mt19937& rng) {
  std::vector<uint8_t> m(size_t(kW) * kH);
  for (size_t i = 0; i < m.size();) {
    const int kind = int(rng() % 3);
    const size_t n = std::min(m.size() - i, size_t(1 + rng() % 80));
    for (size_t k = 0; k < n; ++k, ++i) m[i] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(rng());
  }
  return m;
}

uint32_t Formula(uint32_t A, uint32_t B, int alpha, uint32_t flags, uint32_t key) {
  if ((flags & ColourKey) && (B & 0xFFFFFF) == key) return A;
  uint32_t d = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = int(A >> shift & 0xFF), b = int(B >> shift & 0xFF);
    const int v =
        (flags & Additive) ? std::min(255, a + b * alpha / 256) : (a * (256 - alpha) + b * alpha) / 256;
    d |= uint32_t(v) << shift;
  }
  return d;
}

TEST_F(BlendRowsTest, EveryFormMatchesTheFormula) {
  std::mt19937 rng(2024);
  const bool avx2 = __builtin_cpu_supports("avx2");
  for (int form : {0, 1}) {
    if (form == 1 && !avx2) continue;
    SetBlendRowForm(form);
    for (uint32_t flags = 0; flags < 8; ++flags)
      for (int round = 0; round < 8; ++round) {
        const bool inPlace = round % 2 == 1, highBits = round % 4 >= 2;
        std::vector<uint32_t> A(size_t(kW) * kH), B(A.size());
        for (size_t i = 0; i < A.size(); ++i) {
          A[i] = rng() & (highBits ? 0xFFFFFFFFu : 0xFFFFFFu);
          B[i] = rng() & (highBits ? 0xFFFFFFFFu : 0xFFFFFFu);
        }
        const uint32_t key = B[5] & 0xFFFFFF;
        for (size_t i = 0; i < B.size(); i += 3 + rng() % 20)
          B[i] = key | (rng() & (highBits ? 0xFF000000u : 0));
        const std::vector<uint8_t> mask = RunMask(rng);
        Put(30, A);
        Put(31, B);
        platform::SetColourKey(PlaneSurface(31), key);
        const int alpha = round == 0 ? 255 : round == 2 ? 0 : int(rng() % 256);
        const int x0 = int(rng() % 9), w = kW - x0 - int(rng() % 9);
        const PlaneId dst = inPlace ? 30 : 32;
        FillPlane(32, 0);
        ASSERT_EQ(BlendPlanes(dst, 30, 31, {x0, 1}, {x0, 1}, {x0, 1}, {w, kH - 1}, uint16_t(alpha),
                              mask.data(), flags, mask.size()),
                  1);
        const std::vector<uint32_t> D = Get(dst);
        for (int y = 1; y < kH; ++y)
          for (int x = x0; x < x0 + w; ++x) {
            const size_t i = size_t(y) * kW + x;
            const int al = (flags & MaskAlpha) ? (mask[i] ? mask[i] + 1 : 0) : alpha;
            ASSERT_EQ(D[i], Formula(A[i], B[i], al, flags, key))
                << "form " << form << " flags " << flags << " round " << round << " at " << x << "," << y;
          }
        if (inPlace) {
          ASSERT_EQ(D[0], A[0]);  // outside the area: untouched
        }
      }
  }
}

// The compositor's use: in-place blends and copies from other planes, band by band, give the
// pixels of the whole calls, and nothing outside a band is written.
TEST_F(BlendRowsTest, RowBandsTogetherDrawTheWholeCalls) {
  std::mt19937 rng(5);
  std::vector<uint32_t> base(size_t(kW) * kH), B(base.size());
  for (size_t i = 0; i < base.size(); ++i) base[i] = rng(), B[i] = rng() & 0xFFFFFF;
  const std::vector<uint8_t> mask = RunMask(rng);
  Put(31, B);
  auto draw = [&](PlaneId page) {
    const RECT src{3, 0, 250, 5};
    const RECT to{20, 1, 267, 6};
    const BlitEntry list[] = {{page, 31, &src, &to, 0}, {kEndOfBlitList, 0, nullptr, nullptr, 0}};
    BlitList(list);
    BlendPlanes(page, page, 31, {-7, 2}, {-7, 2}, {0, 0}, {280, 9}, 0, mask.data(), MaskAlpha, mask.size());
    BlendPlanes(page, page, 31, {40, -1}, {40, -1}, {10, 0}, {200, 5}, 100, nullptr, Additive);
  };
  Put(32, base);
  draw(32);
  for (int band : {1, 2, 4}) {
    Put(33, base);
    for (int top = 0; top < kH; top += band) {
      SetRowBand(33, top, std::min(kH, top + band));
      const std::vector<uint32_t> before = Get(33);
      draw(33);
      const std::vector<uint32_t> after = Get(33);
      for (int i = 0; i < kW * kH; ++i)
        if (i / kW < top || i / kW >= top + band) {
          ASSERT_EQ(after[size_t(i)], before[size_t(i)]) << "row " << i / kW;
        }
    }
    ClearRowBand();
    ASSERT_EQ(Get(33), Get(32)) << "bands of " << band;
  }
}

}  // namespace
