// The volume and pan conversions, and the mixer's buffers on the capture backend: cursors, gains,
// the saturating mix, resampling, reverb and focus.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devices/sound/sound_stream.h"
#include "platform/audio.h"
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

}  // namespace
