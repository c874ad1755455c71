// The platform's movie streams: frames paced by the clock, late frames skipped, exact seeks, the
// stopped clock, pixel formats, the sound in the mixer and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/movie.h"
#include "tests/movie/movie_files.h"

namespace {

using platform::MovieUpdate;

constexpr int64_t kMs = 10000;  // 100 ns units per millisecond

// 1 s at 25 frames a second (frames 0..24, 40 ms each), red then green then blue, with a tone.
const char* const kOneSecond = "--segments C03030:400,30C030:300,3030C0:300 --gop 12";

class MovieStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseTestClock(true, 5000);
    surface_ = platform::CreateSurface(320, 240, platform::kFormatX8R8G8B8);
  }
  void TearDown() override {
    platform::CloseMovieStream(movie_);
    platform::ReleaseSurface(surface_);
    platform::UseTestClock(false);
  }
  void Open(const std::string& options, platform::AudioDevice* audio = nullptr) {
    movie_ = platform::OpenMovieStream(KitMovie(options).c_str(), audio);
    ASSERT_NE(movie_, nullptr);
  }
  uint32_t Pixel(int x, int y) {
    void* p;
    int pitch;
    if (platform::LockSurface(surface_, &p, &pitch) != platform::SurfaceResult::Ok) return 0xDEADBEEF;
    uint32_t v = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + size_t(y) * pitch)[x] & 0xFFFFFF;
    platform::UnlockSurface(surface_);
    return v;
  }
  // The frame number in the sample, -1 when nothing could be drawn.
  int Shown() {
    if (!platform::DrawMovieSample(movie_, surface_, {0, 0, 320, 240}, true)) return -1;
    return FrameNumber([this](int x, int y) { return (Pixel(x, y) & 0xFF00) > 0x8000; }, 0, 0, 1, 1);
  }
  // Updates until the next frame (or the end); the frame number, -1 at the end.
  int Next() { return platform::UpdateMovieSample(movie_) == MovieUpdate::Frame ? Shown() : -1; }
  int64_t Time() const { return platform::MovieStreamTime(movie_); }

  platform::MovieStream* movie_ = nullptr;
  platform::Surface* surface_ = nullptr;
};

// Each update waits for the frame due next, so the clock stands at that frame's time; a late
// update skips to the frame due now; the end comes after the last frame's time is over.
TEST_F(MovieStreamTest, FramesComeWhenDueAndLateOnesAreSkipped) {
  Open(kOneSecond);
  EXPECT_EQ(platform::MovieFrameWidth(movie_), 320);
  EXPECT_EQ(platform::MovieFrameHeight(movie_), 240);
  EXPECT_EQ(platform::UpdateMovieSample(movie_), MovieUpdate::Stopped);  // not running yet
  platform::RunMovieStream(movie_);
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(Next(), frame);
    EXPECT_EQ(Time(), frame * 40 * kMs);
  }
  platform::AdvanceTestClock(130);  // 290 ms: frame 7 is on screen
  EXPECT_EQ(Next(), 7);
  EXPECT_EQ(Time(), 290 * kMs);
  EXPECT_EQ(Next(), 8);
  EXPECT_EQ(Time(), 320 * kMs);
  int last = 8;
  while (int n = Next()) {
    if (n < 0) break;
    EXPECT_EQ(n, last + 1);
    last = n;
  }
  EXPECT_EQ(last, 24);
  EXPECT_EQ(Time(), 1000 * kMs);
  EXPECT_EQ(platform::UpdateMovieSample(movie_), MovieUpdate::End);
  EXPECT_EQ(Time(), 1000 * kMs);  // no further wait
}

// A seek lands exactly: the next update shows the frame on screen at that time at once.
TEST_F(MovieStreamTest, SeeksAreExactToTheFrame) {
  Open(kOneSecond);
  platform::RunMovieStream(movie_);
  struct Case {
    int64_t ms;
    int frame;
  } cases[] = {{517, 12}, {0, 0}, {39, 0}, {40, 1}, {963, 24}, {481, 12}, {479, 11}, {120, 3}};
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::SeekMovieStream(movie_, c.ms * kMs)) << c.ms;
    const uint32_t before = platform::NowMs();
    EXPECT_EQ(Next(), c.frame) << c.ms;
    EXPECT_EQ(platform::NowMs(), before) << c.ms;  // shown without a wait
    EXPECT_EQ(Next(), c.frame == 24 ? -1 : c.frame + 1) << c.ms;
  }
  platform::SeekMovieStream(movie_, 5000 * kMs);                       // past the end
  EXPECT_EQ(platform::UpdateMovieSample(movie_), MovieUpdate::Frame);  // the last frame
  EXPECT_EQ(Shown(), 24);
  EXPECT_EQ(platform::UpdateMovieSample(movie_), MovieUpdate::End);
}

// Stopped, the clock stands and updates neither wait nor change the sample; running again goes on
// from the same place.
TEST_F(MovieStreamTest, StoppedClockStandsStill) {
  Open(kOneSecond);
  platform::RunMovieStream(movie_);
  for (int i = 0; i < 4; ++i) Next();
  platform::StopMovieStream(movie_);
  const int64_t at = Time();
  platform::AdvanceTestClock(2000);
  EXPECT_EQ(platform::UpdateMovieSample(movie_), MovieUpdate::Stopped);
  EXPECT_EQ(Time(), at);
  EXPECT_FALSE(platform::IsMovieStreamRunning(movie_));
  EXPECT_TRUE(platform::SeekMovieStream(movie_, at));  // back to where it stopped: nothing to read
  platform::RunMovieStream(movie_);
  EXPECT_EQ(Next(), 4);
  EXPECT_EQ(Time(), 160 * kMs);
}

// The frame in each display format, in place and scaled: the segment's colour and the blocks.
TEST_F(MovieStreamTest, DrawsInEveryFormatAndScales) {
  Open(kOneSecond);
  platform::RunMovieStream(movie_);
  Next();
  struct Case {
    platform::SurfaceFormat format;
    uint32_t red;  // C03030 in the format, after the cut to its bits
  } cases[] = {{platform::kFormatX8R8G8B8, 0xC03030},
               {platform::kFormatR5G6B5, (0xC0 >> 3) << 11 | (0x30 >> 2) << 5 | 0x30 >> 3},
               {platform::kFormatX1R5G5B5, (0xC0 >> 3) << 10 | (0x30 >> 3) << 5 | 0x30 >> 3}};
  for (const Case& c : cases) {
    platform::Surface* s = platform::CreateSurface(1024, 768, c.format);
    ASSERT_TRUE(platform::DrawMovieSample(movie_, s, {0, 0, 1024, 768}, true));
    void* p;
    int pitch;
    ASSERT_EQ(platform::LockSurface(s, &p, &pitch), platform::SurfaceResult::Ok);
    auto at = [&](int x, int y) -> uint32_t {
      const uint8_t* row = static_cast<uint8_t*>(p) + size_t(y) * pitch;
      return c.format.bitsPerPixel == 32 ? reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF
                                         : reinterpret_cast<const uint16_t*>(row)[x];
    };
    auto channel = [&](uint32_t v, uint32_t mask) {
      int shift = __builtin_ctz(mask);
      return int((v & mask) >> shift);
    };
    const uint32_t v = at(600, 500);
    for (uint32_t mask : {c.format.rMask, c.format.gMask, c.format.bMask})
      EXPECT_NEAR(channel(v, mask), channel(c.red, mask), 0x100 * 3 / (mask >> __builtin_ctz(mask)) + 1)
          << c.format.bitsPerPixel << " " << std::hex << v;
    // Frame 0: every block black, at the scaled place too.
    EXPECT_EQ(channel(at(int(8 * 3.2), int(8 * 3.2)), c.format.gMask), 0);
    platform::UnlockSurface(s);
    EXPECT_FALSE(platform::DrawMovieSample(movie_, s, {1000, 0, 1100, 100}, true));  // outside
    EXPECT_FALSE(platform::DrawMovieSample(movie_, s, {10, 10, 10, 20}, true));      // empty
    platform::ReleaseSurface(s);
  }
}

// The sound plays in the mixer at the volume given, stops with the clock and starts again with it.
TEST_F(MovieStreamTest, SoundPlaysAtItsVolume) {
  platform::UseCapturedAudio(true);
  platform::AudioDevice* device = platform::OpenAudioDevice();
  ASSERT_NE(device, nullptr);
  Open("--segments C03030:2000 --tone 441", device);
  ASSERT_TRUE(platform::MovieHasAudio(movie_));
  auto rms = [](const std::vector<int16_t>& s, size_t from) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 2 * from; i < s.size(); i += 2, ++n) sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / n) : 0.0;
  };
  std::vector<int16_t> mix;
  platform::RunMovieStream(movie_);
  ASSERT_TRUE(platform::StepCapturedAudio(200, &mix));
  EXPECT_NEAR(rms(mix, 2205), 16384 / std::sqrt(2.0), 800);
  platform::SetMovieVolume(movie_, -602);
  EXPECT_EQ(platform::MovieVolume(movie_), -602);
  mix.clear();
  platform::UpdateMovieSample(movie_);
  ASSERT_TRUE(platform::StepCapturedAudio(100, &mix));
  EXPECT_NEAR(rms(mix, 0), 16384 / std::sqrt(2.0) / 2, 400);
  platform::StopMovieStream(movie_);
  mix.clear();
  ASSERT_TRUE(platform::StepCapturedAudio(100, &mix));
  EXPECT_EQ(rms(mix, 0), 0);
  platform::CloseMovieStream(movie_);
  movie_ = nullptr;
  platform::CloseAudioDevice(device);
  platform::UseCapturedAudio(false);
}

// Damaged files: those that open play what decodes and then end; none hangs or crashes.
TEST_F(MovieStreamTest, DamagedFilesEndOrFailToOpen) {
  std::ifstream in(KitMovie(kOneSecond), std::ios::binary);
  const std::vector<char> good((std::istreambuf_iterator<char>(in)), {});
  struct Case {
    const char* name;
    std::function<std::vector<char>()> make;
    bool opens;
  } cases[] = {
      {"empty", [] { return std::vector<char>(); }, false},
      {"text",
       [] {
         std::string t = "not a movie at all\n";
         return std::vector<char>(t.begin(), t.end());
       },
       false},
      {"header only", [&] { return std::vector<char>(good.begin(), good.begin() + 64); }, false},
      {"half", [&] { return std::vector<char>(good.begin(), good.begin() + good.size() / 2); }, true},
      {"scrambled middle",
       [&] {
         std::vector<char> d = good;
         uint32_t x = 12345;
         for (size_t i = d.size() / 3; i < d.size() * 2 / 3; ++i)
           d[i] = char((x = x * 214013 + 2531011) >> 16);
         return d;
       },
       true},
  };
  const std::string path = ::testing::TempDir() + "morowa_damaged_" + std::to_string(getpid()) + ".mpg";
  for (const Case& c : cases) {
    std::vector<char> bytes = c.make();
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    platform::MovieStream* m = platform::OpenMovieStream(path.c_str(), nullptr);
    EXPECT_EQ(m != nullptr, c.opens) << c.name;
    if (!m) continue;
    platform::RunMovieStream(m);
    const uint32_t start = platform::NowMs();
    int updates = 0;
    while (platform::UpdateMovieSample(m) != MovieUpdate::End && updates < 100) {
      EXPECT_LE(platform::NowMs() - start, 1250u + 250u * updates) << c.name;
      ++updates;
    }
    EXPECT_LT(updates, 100) << c.name;
    platform::CloseMovieStream(m);
  }
  std::remove(path.c_str());
}

}  // namespace
