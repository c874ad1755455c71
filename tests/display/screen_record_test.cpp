// Drawing onto plane 1 recorded through a pass and carried out at its end: the plane always ends
// as drawing at once leaves it, and a pass that repeats the last one does not touch it.
#include "display/screen_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "display_fixture.h"

namespace {

constexpr PlaneId kPage = 10, kWindow = 11, kButton = 12;
constexpr RECT kWhole{0, 0, 1024, 768};
constexpr RECT kWindowRect{0, 0, 1024, 190};
constexpr RECT kWindowAt{0, 578, 1024, 768};

std::vector<uint8_t> Pixels(PlaneId plane) {
  platform::Surface* s = PlaneSurfaceForRecording(plane);
  const void* p;
  int pitch;
  EXPECT_EQ(platform::LockSurfaceForReading(s, &p, &pitch), platform::SurfaceResult::Ok);
  const size_t row = size_t(platform::SurfaceWidth(s)) * 4;
  std::vector<uint8_t> out(row * size_t(platform::SurfaceHeight(s)));
  for (int y = 0; y < platform::SurfaceHeight(s); ++y)
    std::memcpy(out.data() + row * y, static_cast<const uint8_t*>(p) + size_t(pitch) * y, row);
  platform::UnlockSurface(s);
  return out;
}

std::vector<uint64_t> Stamps(PlaneId plane) {
  platform::Surface* s = PlaneSurfaceForRecording(plane);
  const uint64_t* st = platform::SurfaceRowStamps(s);
  return std::vector<uint64_t>(st, st + platform::SurfaceHeight(s));
}

class ScreenRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
    for (auto [plane, w, h] :
         {std::tuple{1, 1024, 768}, {kPage, 1024, 768}, {kWindow, 1024, 190}, {kButton, 64, 32}})
      ASSERT_EQ(CreatePlane(plane, w, h), 1);
    PaintPlane32(kPage, [](int x, int y) { return uint32_t(x * 7 + y) & 0xFFFFFF; });
    PaintPlane32(kWindow, [](int x, int y) { return (x / 3 + y) % 5 == 0 ? 0u : 0x203040u + uint32_t(x); });
    PaintPlane32(kButton, [](int x, int y) { return 0xFF00FFu ^ uint32_t(x * y); });
    platform::SetColourKey(PlaneSurface(kWindow), 0);
    mask_.resize(64 * 32);
    for (size_t i = 0; i < mask_.size(); ++i) mask_[i] = uint8_t(i * 37);
  }
  void TearDown() override {
    ForgetScreenOps();
    ReleaseDisplayDevice();
    SetDisplayOverride(0, 0, 0, 0);
  }

 public:
  // What the frame driver does on a message page: the page, the window keyed over it, a button
  // through its mask, which the caller scales for the call and puts back after, as a fader does.
  void Draw(int buttonX, uint16_t scale) {
    BlitOne(1, kPage, &kWhole, &kWhole);
    BlitOne(1, kWindow, &kWindowRect, &kWindowAt, kBlitColourKey);
    std::vector<uint8_t> kept = mask_;
    for (uint8_t& m : mask_) m = uint8_t(m * scale / 256);
    BlendPlanes(1, 1, kButton, {buttonX, 700}, {buttonX, 700}, {0, 0}, {64, 32}, 0, mask_.data(), MaskAlpha,
                mask_.size());
    mask_ = kept;
  }
  // The plane after one pass drawn at once, with plane 1 and the sources as they are now restored.
  std::vector<uint8_t> AtOnce(const std::function<void()>& pass) {
    const std::vector<uint8_t> before = Pixels(1), window = Pixels(kWindow);
    pass();
    std::vector<uint8_t> after = Pixels(1);
    platform::Surface* s = PlaneSurface(1);
    void* p;
    int pitch;
    EXPECT_EQ(platform::LockSurface(s, &p, &pitch), platform::SurfaceResult::Ok);
    for (int y = 0; y < 768; ++y)
      std::memcpy(static_cast<uint8_t*>(p) + pitch * y, before.data() + 4096 * y, 4096);
    platform::UnlockSurface(s);
    PaintPlane32(kWindow, [&](int x, int y) {
      uint32_t v;
      std::memcpy(&v, window.data() + (size_t(y) * 1024 + x) * 4, 4);
      return v & 0xFFFFFF;
    });
    platform::SetColourKey(PlaneSurface(kWindow), 0);
    return after;
  }
  std::vector<uint8_t> Recorded(const std::function<void()>& pass) {
    BeginScreenFrame();
    pass();
    EndScreenFrame();
    return Pixels(1);
  }
  std::vector<uint8_t> mask_;
};

TEST_F(ScreenRecordTest, EndsAsDrawingAtOnceDoes) {
  struct Case {
    const char* what;
    std::function<void(ScreenRecordTest&)> pass;
  };
  const Case cases[] = {
      {"the message page", [](ScreenRecordTest& t) { t.Draw(877, 256); }},
      {"the button fading", [](ScreenRecordTest& t) { t.Draw(877, 90); }},
      {"the button moved", [](ScreenRecordTest& t) { t.Draw(500, 256); }},
      // Plane 1 read halfway: what was recorded is on it by then.
      {"plane 1 read",
       [](ScreenRecordTest& t) {
         t.Draw(877, 256);
         PlanePixel32(1, 0, 0);
         static constexpr RECT from{0, 0, 64, 32}, to{10, 10, 74, 42};
         BlitOne(1, kButton, &from, &to);
       }},
      // A source written after a recorded call read it: the call still sees what it held.
      {"the window redrawn after",
       [](ScreenRecordTest& t) {
         t.Draw(877, 256);
         FillPlane(kWindow, 0x123456);
       }},
      // The key changed after the keyed copy was recorded, through the store and behind its back.
      {"the key changed after",
       [](ScreenRecordTest& t) {
         t.Draw(877, 256);
         platform::SetColourKey(PlaneSurface(kWindow), 0x203041);
       }},
      {"the key changed behind the store",
       [](ScreenRecordTest& t) {
         platform::Surface* window = PlaneSurface(kWindow);
         t.Draw(877, 256);
         platform::SetColourKey(window, 0x203041);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> want = AtOnce([&] { c.pass(*this); });
    EXPECT_TRUE(Recorded([&] { c.pass(*this); }) == want);
    platform::SetColourKey(PlaneSurface(kWindow), 0);
    PaintPlane32(kWindow, [](int x, int y) { return (x / 3 + y) % 5 == 0 ? 0u : 0x203040u + uint32_t(x); });
  }
  EXPECT_EQ(GetScreenOpsCounts().stale, 0);
}

TEST_F(ScreenRecordTest, APassThatRepeatsTheLastLeavesThePlaneAlone) {
  const std::vector<uint8_t> first = Recorded([&] { Draw(877, 256); });
  const std::vector<uint64_t> stamps = Stamps(1);
  const ScreenOpsCounts before = GetScreenOpsCounts();
  EXPECT_TRUE(Recorded([&] { Draw(877, 256); }) == first);
  EXPECT_EQ(GetScreenOpsCounts().repeated, before.repeated + 1);
  EXPECT_TRUE(Stamps(1) == stamps);  // not written at all

  // Each change of what the pass reads is drawn: the mask, a source, plane 1 behind its back.
  struct Change {
    const char* what;
    std::function<void()> make, undo;
  };
  const Change changes[] = {
      {"mask", [&] { mask_[64 * 5 + 3] ^= 0x80; }, [&] { mask_[64 * 5 + 3] ^= 0x80; }},
      {"button picture", [&] { SetPixel(kButton, 1, 1, 0x00FF00); },
       [&] { SetPixel(kButton, 1, 1, 0xFF00FF); }},
      {"plane 1 written between passes", [&] { SetPixel(1, 3, 3, 0x111111); }, [] {}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    const std::vector<uint8_t> want = AtOnce([&] { Draw(877, 256); });
    const long carried = GetScreenOpsCounts().carriedOut;
    EXPECT_TRUE(Recorded([&] { Draw(877, 256); }) == want);
    EXPECT_EQ(GetScreenOpsCounts().carriedOut, carried + 1);
    c.undo();
    Recorded([&] { Draw(877, 256); });
  }
}

// A pass whose calls differ from the last one's only on the button's rows draws those rows alone,
// and ends as drawing at once does; a call that reads plane 1 off its own rows makes it whole again.
TEST_F(ScreenRecordTest, APassThatChangesSomeRowsDrawsOnlyThose) {
  const auto readsOtherRows = [](int x) {
    BlendPlanes(1, 1, kButton, {x, 100}, {x, 300}, {0, 0}, {64, 32}, 128, nullptr, 0);
  };
  // A call through a mask that stays as it was across the band: drawn in part, from its mask's
  // rows there.
  std::vector<uint8_t> shade(64 * 32);
  for (size_t i = 0; i < shade.size(); ++i) shade[i] = uint8_t(i * 13 + i / 64);
  const auto shaded = [&] {
    ASSERT_EQ(BlendPlanes(1, 1, kButton, {200, 690}, {200, 690}, {0, 0}, {64, 32}, 0, shade.data(), MaskAlpha,
                          shade.size()),
              1);
  };
  struct Case {
    const char* what;
    std::function<void(ScreenRecordTest&)> before, after;
    bool banded;
  };
  const Case cases[] = {
      {"the button fading",
       [&](ScreenRecordTest& t) {
         t.Draw(877, 256);
         shaded();
       },
       [&](ScreenRecordTest& t) {
         t.Draw(877, 90);
         shaded();
       },
       true},
      {"the button moved along its rows", [](ScreenRecordTest& t) { t.Draw(877, 256); },
       [](ScreenRecordTest& t) { t.Draw(500, 256); }, true},
      {"plane 1 read off the rows written",
       [&](ScreenRecordTest& t) {
         t.Draw(877, 256);
         readsOtherRows(40);
       },
       [&](ScreenRecordTest& t) {
         t.Draw(877, 256);
         readsOtherRows(48);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> want = AtOnce([&] { c.after(*this); });
    Recorded([&] { c.before(*this); });
    const std::vector<uint64_t> stamps = Stamps(1);
    const ScreenOpsCounts counts = GetScreenOpsCounts();
    EXPECT_TRUE(Recorded([&] { c.after(*this); }) == want);
    EXPECT_EQ(GetScreenOpsCounts().carriedOut, counts.carriedOut + 1);
    EXPECT_EQ(GetScreenOpsCounts().banded, counts.banded + (c.banded ? 1 : 0));
    // Rows copied whole keep their source's stamps: only the rows drawn in the band are new.
    const std::vector<uint64_t> now = Stamps(1);
    for (int y = 0; c.banded && y < 768; ++y) EXPECT_TRUE(now[y] == stamps[y] || (y >= 700 && y < 732)) << y;
  }
  EXPECT_EQ(GetScreenOpsCounts().stale, 0);
}

// Without a first call covering the whole plane the result depends on what the plane held: such a
// pass is always carried out.
TEST_F(ScreenRecordTest, APassOverWhatThePlaneHeldIsAlwaysDrawn) {
  const auto pass = [&] {
    BlendPlanes(1, 1, kButton, {100, 100}, {100, 100}, {0, 0}, {64, 32}, 128, nullptr, 0);
  };
  Recorded(pass);
  const std::vector<uint8_t> want = AtOnce(pass);
  const long repeated = GetScreenOpsCounts().repeated;
  EXPECT_TRUE(Recorded(pass) == want);
  EXPECT_EQ(GetScreenOpsCounts().repeated, repeated);
}

// The room a scene of large masks needed is kept while such passes go on and given back about a
// second of small passes after they end.
TEST_F(ScreenRecordTest, TheRoomOfLargeMasksGoesBackOnceTheyEnd) {
  std::vector<uint8_t> large(size_t(1024) * 600, 128);
  auto pass = [&](int k, bool withLarge) {
    BeginScreenFrame();
    Draw(k % 900, 256);
    if (withLarge) {
      large[0] = uint8_t(k);  // a mask that changes: its bytes are copied every pass
      BlendPlanes(1, 1, kPage, {0, 0}, {0, 0}, {0, 0}, {1024, 600}, 0, large.data(), MaskAlpha, large.size());
    }
    EndScreenFrame();
  };
  for (int k = 0; k < 100; ++k) pass(k, true);
  EXPECT_GE(GetScreenOpsCounts().maskRoom, large.size()) << "in use: kept";
  for (int k = 0; k < 10; ++k) pass(k, false);
  EXPECT_GE(GetScreenOpsCounts().maskRoom, large.size()) << "a few small passes keep it";
  for (int k = 0; k < 200; ++k) pass(k, false);
  EXPECT_LT(GetScreenOpsCounts().maskRoom, size_t(256 * 1024));
}

}  // namespace
