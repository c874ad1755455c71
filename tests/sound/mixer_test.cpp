// The volume and pan conversions, and the mixer's buffers on the capture backend: cursors, gains,
// the saturating mix, resampling, reverb and focus; and the SDL output resting while nothing plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/sound/sound_stream.h"
#include "platform/audio.h"
#include "platform/audio_reverb.h"
#include "platform/clock.h"

namespace {

TEST(SoundConversionTest, VolumeToDirectSound) {
  struct Case {
    int32_t volume, expected;
  } cases[] = {{1000, 0}, {500, -602}, {100, -2000}, {1, -6000}, {0, -10000}, {-7, -10000}, {1500, 0}};
  for (const Case& c : cases) EXPECT_EQ(VolumeToDirectSound(c.volume), c.expected) << c.volume;
}

TEST(SoundConversionTest, PanToDirectSound) {
  struct Case {
    int32_t pan, expected;
  } cases[] = {{0, 0},       {-1000, -10000}, {1000, 10000}, {-1200, -10000}, {1200, 10000},
               {-500, -602}, {500, 602},      {-900, -2000}, {900, 2000},     {999, 6000}};
  for (const Case& c : cases) EXPECT_EQ(PanToDirectSound(c.pan), c.expected) << c.pan;
}

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseTestClock(true, 5000);
    platform::UseCapturedAudio(true);
    device_ = platform::OpenAudioDevice();
    ASSERT_NE(device_, nullptr);
    EXPECT_EQ(platform::OpenAudioDevice(), nullptr);  // one output at a time
  }
  void TearDown() override {
    for (platform::AudioBuffer* b : buffers_) platform::ReleaseAudioBuffer(b);
    platform::CloseAudioDevice(device_);
    platform::SetAudioFocus(true);
    platform::UseCapturedAudio(false);
    platform::UseTestClock(false);
  }
  // A looping buffer of one second holding a constant level (or a sine when frequency is set).
  platform::AudioBuffer* Buffer(int channels, int rate, int16_t level, double frequency = 0,
                                bool globalFocus = true) {
    std::vector<int16_t> data(size_t(rate) * channels);
    for (size_t i = 0; i < data.size(); ++i) {
      double t = double(i / channels) / rate;
      data[i] = frequency ? int16_t(level * std::sin(2 * 3.14159265358979 * frequency * t)) : level;
    }
    platform::AudioBuffer* b =
        platform::CreateAudioBuffer(device_, channels, rate, uint32_t(data.size() * 2), globalFocus);
    EXPECT_NE(b, nullptr);
    EXPECT_TRUE(platform::WriteAudioBuffer(b, 0, data.data(), uint32_t(data.size() * 2)));
    EXPECT_TRUE(platform::PlayAudioBuffer(b, true));
    buffers_.push_back(b);
    return b;
  }
  std::vector<int16_t> Mix(uint32_t ms) {
    std::vector<int16_t> out;
    EXPECT_TRUE(platform::StepCapturedAudio(ms, &out));
    return out;
  }
  platform::AudioDevice* device_ = nullptr;
  std::vector<platform::AudioBuffer*> buffers_;
};

TEST_F(MixerTest, VolumeAndPanGains) {
  struct Case {
    int32_t volume, pan;
    int left, right;
  } cases[] = {{0, 0, 10000, 10000},     {-602, 0, 5000, 5000},  {-10000, 0, 0, 0},
               {0, -2000, 10000, 1000},  {0, 2000, 1000, 10000}, {0, 10000, 0, 10000},
               {-602, -602, 5000, 2500}, {-20000, 0, 0, 0},      {0, -30000, 10000, 0}};
  platform::AudioBuffer* b = Buffer(1, 44100, 10000);
  for (const Case& c : cases) {
    platform::SetAudioBufferVolume(b, c.volume);
    platform::SetAudioBufferPan(b, c.pan);
    std::vector<int16_t> out = Mix(10);
    EXPECT_NEAR(out[2 * 100], c.left, 2) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[2 * 100 + 1], c.right, 2) << c.volume << " " << c.pan;
  }
}

TEST_F(MixerTest, MixSaturatesInsteadOfWrapping) {
  Buffer(1, 44100, 30000);
  platform::AudioBuffer* b = Buffer(2, 44100, -30000);
  std::vector<int16_t> out = Mix(10);
  EXPECT_EQ(out[0], 0);
  platform::StopAudioBuffer(b);
  Buffer(1, 44100, 30000);
  out = Mix(10);
  EXPECT_EQ(out[10], 32767);
  EXPECT_EQ(out[11], 32767);
}

TEST_F(MixerTest, CursorsFollowTheMixAtTheBufferRate) {
  platform::AudioBuffer* b = Buffer(2, 22050, 1000, 1000);
  Mix(100);
  uint32_t play = 0, write = 0;
  ASSERT_TRUE(platform::GetAudioBufferPosition(b, &play, &write));
  EXPECT_NEAR(play, 2205 * 4, 4);
  EXPECT_GT((write + 88200 - play) % 88200, 0u);
  // A stopped buffer holds its cursor; a looping one wraps at its end.
  platform::StopAudioBuffer(b);
  Mix(100);
  uint32_t held = 0;
  platform::GetAudioBufferPosition(b, &held, nullptr);
  EXPECT_EQ(held, play);
  platform::PlayAudioBuffer(b, true);
  Mix(1000);
  platform::GetAudioBufferPosition(b, &play, nullptr);
  EXPECT_NEAR(play, 2205 * 4, 8);
  // The resampled tone keeps its pitch: 1 kHz at 22,050 Hz is 1 kHz at the output.
  std::vector<int16_t> out = Mix(100);
  double re = 0, im = 0;
  for (size_t i = 0; i < out.size() / 2; ++i) {
    double phase = 2 * 3.14159265358979 * 1000 * double(i) / 44100;
    re += out[2 * i] * std::cos(phase);
    im += out[2 * i] * std::sin(phase);
  }
  EXPECT_NEAR(2 * std::sqrt(re * re + im * im) / double(out.size() / 2), 1000, 50);
}

// Every frame as the mixer defines it: linear interpolation between a source frame and the next (the
// first after the last when looping), the reverb, the gains, then a sum of all buffers rounded to
// the nearest and saturated. The mixer's block-wise paths must give the same bits.
TEST_F(MixerTest, MixMatchesTheFrameByFrameDefinition) {
  struct Source {
    int channels, rate;
    uint32_t frames;
    bool looping;
    int32_t volume, pan;
    int reverb;
  } sources[] = {
      {1, 44100, 1000, true, 0, 0, 0},     {2, 22050, 777, true, -602, 2000, 0},
      {2, 48000, 1500, true, 0, -3000, 0}, {1, 32000, 5000, false, -300, 0, 0},
      {2, 96000, 2000, true, 0, 0, 29},    {2, 96000, 2, true, -1000, 500, 0},
      {1, 8000, 3000, true, 0, 0, 1},
  };
  auto gain = [](int32_t db) { return db <= -10000 ? 0.0f : db >= 0 ? 1.0f : std::pow(10.0f, db / 2000.0f); };
  struct Model {
    std::vector<int16_t> data;
    Source source;
    uint64_t position = 0, step = 0;
    float gainLeft = 0, gainRight = 0;
    std::unique_ptr<platform::I3dl2Reverb> reverb;
    bool playing = true;
  };
  std::vector<Model> models;
  uint32_t seed = 12345;
  for (const Source& src : sources) {
    Model m;
    m.source = src;
    m.data.resize(size_t(src.frames) * src.channels);
    for (int16_t& v : m.data) {
      seed = seed * 1664525u + 1013904223u;
      v = int16_t(seed >> 16);
    }
    m.step = (uint64_t(src.rate) << 32) / 44100;
    m.gainLeft = gain(src.volume) * (src.pan > 0 ? gain(-src.pan) : 1.0f);
    m.gainRight = gain(src.volume) * (src.pan < 0 ? gain(src.pan) : 1.0f);
    if (src.reverb) m.reverb.reset(new platform::I3dl2Reverb(platform::kI3dl2Presets[src.reverb], 44100));
    platform::AudioBuffer* b =
        platform::CreateAudioBuffer(device_, src.channels, src.rate, uint32_t(m.data.size() * 2), true);
    ASSERT_NE(b, nullptr);
    buffers_.push_back(b);
    platform::WriteAudioBuffer(b, 0, m.data.data(), uint32_t(m.data.size() * 2));
    platform::SetAudioBufferVolume(b, src.volume);
    platform::SetAudioBufferPan(b, src.pan);
    platform::SetAudioBufferReverb(b, src.reverb);
    platform::PlayAudioBuffer(b, src.looping);
    models.push_back(std::move(m));
  }
  std::vector<int16_t> mixed;
  for (uint32_t ms : {10, 16, 7, 23, 16, 100, 1, 16}) ASSERT_TRUE(platform::StepCapturedAudio(ms, &mixed));

  std::vector<int16_t> expected;
  for (size_t f = 0; f < mixed.size() / 2; ++f) {
    float acc[2] = {0, 0};
    for (Model& m : models) {
      if (!m.playing) continue;
      const int ch = m.source.channels;
      const uint32_t frame = uint32_t(m.position >> 32);
      const uint32_t next = frame + 1 < m.source.frames ? frame + 1 : m.source.looping ? 0 : frame;
      float fraction = float(m.position & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
      float l0 = m.data[size_t(frame) * ch], r0 = m.data[size_t(frame) * ch + ch - 1];
      float l1 = m.data[size_t(next) * ch], r1 = m.data[size_t(next) * ch + ch - 1];
      float left = l0 + (l1 - l0) * fraction, right = r0 + (r1 - r0) * fraction;
      if (m.reverb) m.reverb->Process(left, right);
      acc[0] += left * m.gainLeft;
      acc[1] += right * m.gainRight;
      const uint64_t end = uint64_t(m.source.frames) << 32;
      m.position += m.step;
      if (m.position >= end) {
        if (m.source.looping) {
          m.position %= end;
        } else {
          m.position = 0;
          m.playing = false;
        }
      }
    }
    for (float v : acc) expected.push_back(int16_t(std::clamp(std::nearbyint(v), -32768.0f, 32767.0f)));
  }
  ASSERT_EQ(mixed.size(), expected.size());
  size_t differ = 0;
  for (size_t i = 0; i < mixed.size(); ++i) differ += mixed[i] != expected[i];
  EXPECT_EQ(differ, 0u);
}

TEST_F(MixerTest, ReverbPresetsAddATail) {
  EXPECT_FALSE(platform::SetAudioBufferReverb(nullptr, 1));
  std::vector<double> tails;
  for (int preset : {0, 1, 29}) {
    // A 10 ms burst, then silence.
    std::vector<int16_t> data(44100, 0);
    for (int i = 0; i < 441; ++i) data[i] = (i % 20 < 10) ? 20000 : -20000;
    platform::AudioBuffer* b = platform::CreateAudioBuffer(device_, 1, 44100, 88200, true);
    ASSERT_NE(b, nullptr);
    buffers_.push_back(b);
    platform::WriteAudioBuffer(b, 0, data.data(), 88200);
    EXPECT_TRUE(platform::SetAudioBufferReverb(b, preset));
    EXPECT_FALSE(platform::SetAudioBufferReverb(b, 30));
    EXPECT_FALSE(platform::SetAudioBufferReverb(b, -1));
    platform::PlayAudioBuffer(b, true);
    std::vector<int16_t> out = Mix(300);
    platform::StopAudioBuffer(b);
    double sum = 0;
    for (size_t i = 2 * 4410; i < out.size(); ++i) sum += double(out[i]) * out[i];
    tails.push_back(std::sqrt(sum / double(out.size() - 2 * 4410)));
  }
  EXPECT_EQ(tails[0], 0);
  EXPECT_GT(tails[1], 20);
  EXPECT_GT(tails[2], 20);
}

TEST_F(MixerTest, BuffersWithoutGlobalFocusAreMutedWithoutFocus) {
  platform::AudioBuffer* local = Buffer(1, 44100, 1000, 0, false);
  Buffer(1, 44100, 100, 0, true);
  platform::SetAudioFocus(false);
  std::vector<int16_t> out = Mix(10);
  EXPECT_EQ(out[20], 100);
  uint32_t play = 0;
  platform::GetAudioBufferPosition(local, &play, nullptr);
  EXPECT_EQ(play, 441u * 2);  // still playing
  platform::SetAudioFocus(true);
  out = Mix(10);
  EXPECT_EQ(out[20], 1100);
}

TEST_F(MixerTest, RefusesBadBuffersAndWrites) {
  EXPECT_EQ(platform::CreateAudioBuffer(device_, 3, 44100, 1000, true), nullptr);
  EXPECT_EQ(platform::CreateAudioBuffer(device_, 1, 999, 1000, true), nullptr);
  EXPECT_EQ(platform::CreateAudioBuffer(device_, 2, 44100, 3, true), nullptr);
  EXPECT_EQ(platform::CreateAudioBuffer(nullptr, 2, 44100, 400, true), nullptr);
  platform::AudioBuffer* b = Buffer(2, 44100, 0);
  EXPECT_FALSE(platform::WriteAudioBuffer(b, 0, nullptr, 44100 * 4 + 1));
  EXPECT_TRUE(platform::WriteAudioBuffer(b, 44100 * 4 - 2, nullptr, 44100 * 4));  // wraps
  EXPECT_FALSE(platform::WriteAudioBuffer(nullptr, 0, nullptr, 4));
}

// Threads of this process whose name starts with `prefix`.
int ThreadsNamed(const std::string& prefix) {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

bool WithinSeconds(double seconds, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// SDL's output (its dummy driver here) closes once nothing has played for a second, so that its
// thread stops waking; a buffer played then opens it again and plays from its start, and a worker
// waiting on the buffer is woken as it would be.
TEST(AudioOutputTest, RestsWhileNothingPlaysAndPlaysAgainWhenABufferStarts) {
  platform::UseCapturedAudio(false);
  platform::AudioDevice* device = platform::OpenAudioDevice();
  ASSERT_NE(device, nullptr);
  // SDL's thread names itself once it runs.
  const auto running = [] { return ThreadsNamed("SDLAudio") == 1; };
  EXPECT_TRUE(WithinSeconds(2, running));
  platform::AudioBuffer* b = platform::CreateAudioBuffer(device, 2, 44100, 44100 * 4 / 5, true);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(WithinSeconds(3, [] { return ThreadsNamed("SDLAudio") == 0; }));

  platform::AudioWorker* worker = platform::RegisterAudioWorker();
  ASSERT_NE(worker, nullptr);
  platform::SetAudioBufferWake(b, worker, 0, 44100 * 4 / 10);  // a tenth of a second in
  EXPECT_TRUE(platform::PlayAudioBuffer(b, false));
  const auto played = std::chrono::steady_clock::now();
  platform::AudioWorkerWait(worker, 3000);
  EXPECT_LT(std::chrono::steady_clock::now() - played, std::chrono::seconds(2));
  uint32_t cursor = 0;
  EXPECT_TRUE(platform::GetAudioBufferPosition(b, &cursor, nullptr));
  EXPECT_GE(cursor, 44100u * 4 / 10 - 4);
  EXPECT_TRUE(running());
  // Played to its end, then quiet again: the output rests once more, and closes cleanly resting.
  EXPECT_TRUE(WithinSeconds(4, [] { return ThreadsNamed("SDLAudio") == 0; }));
  EXPECT_FALSE(platform::IsAudioBufferPlaying(b));
  platform::ReleaseAudioWorker(worker);
  platform::ReleaseAudioBuffer(b);
  const int before = ThreadsNamed("");
  platform::CloseAudioDevice(device);
  EXPECT_EQ(ThreadsNamed(""), before - 1);  // the keeper is gone with it
  // Opened afresh, it plays at once.
  device = platform::OpenAudioDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(WithinSeconds(2, running));
  platform::CloseAudioDevice(device);
}

// A program that ends with the output still open ends as it asked, not through std::terminate.
TEST(AudioOutputTest, AProgramEndingWithTheOutputOpenExitsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts afresh, with this environment
  // What the child leaves open on purpose is no leak to report under the sanitizers.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS",
         (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0").c_str(), 1);
  EXPECT_EXIT(
      {
        platform::UseCapturedAudio(false);
        if (!platform::OpenAudioDevice()) std::exit(3);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
