/*
 * Gives each sound test its own game folder, reset settings and a new sound system, then measures
 * what is played. Tone has the kit write an ogg file and Archive packs such bytes into the folder;
 * Run steps the captured output and gathers its samples in mix_, over which levels and single
 * frequencies are measured by time window.
 */
#include "tests/sound/sound_fixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "resources/archive.h"
#include "shell/config.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

size_t FrameAt(double ms) { return size_t(std::llround(ms * 44.1)); }

}  // namespace

// Samples are interleaved stereo, so channel is 0 or 1 and the frame count is half the size. A
// window past the end is cut short, and an empty one gives 0.
double CapturedMix::Rms(int channel, double fromMs, double toMs) const {
  size_t from = FrameAt(fromMs), to = std::min(FrameAt(toMs), samples.size() / 2);
  if (to <= from) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(samples[2 * i + channel]) * samples[2 * i + channel];
  return std::sqrt(sum / double(to - from));
}

// Correlating with both cosine and sine makes the result independent of the tone's phase. The
// factor 2 / frames turns the sum into a peak amplitude: a sine of 1000 over whole cycles gives
// about 1000.
double CapturedMix::Tone(int channel, double frequency, double fromMs, double toMs) const {
  size_t from = FrameAt(fromMs), to = std::min(FrameAt(toMs), samples.size() / 2);
  if (to <= from) return 0;
  double re = 0, im = 0;
  for (size_t i = from; i < to; ++i) {
    double phase = 2 * kPi * frequency * double(i) / 44100;
    re += samples[2 * i + channel] * std::cos(phase);
    im += samples[2 * i + channel] * std::sin(phase);
  }
  return 2 * std::sqrt(re * re + im * im) / double(to - from);
}

void SoundFixture::SetUp() {
  static int counter = 0;
  folder_ =
      ::testing::TempDir() + "morowa_sound_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  std::filesystem::create_directories(folder_);
  std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder_.c_str());
  std::memset(&g_gameConfig, 0, sizeof g_gameConfig);
  g_gameConfig[ConfigIndex::BgmVolume] = 1000;
  g_gameConfig[ConfigIndex::SeVolume] = 1000;
  g_gameConfig[ConfigIndex::VoiceVolume] = 1000;
  g_gameConfig[ConfigIndex::Voice2Volume] = 1000;
  g_gameConfig[ConfigIndex::AmbientVolume] = 1000;
  std::memset(g_seChannels, 0, sizeof g_seChannels);
  g_voiceBank = 0;
  g_voicePacksPresent = 0;
  // A subclass whose Captured() is false keeps the real clock, as its streams play in real time.
  if (Captured()) platform::UseTestClock(true, 100000);
  platform::UseCapturedAudio(Captured());
  g_soundSystem = CreateSoundSystem(nullptr, 1);
  ASSERT_NE(g_soundSystem, nullptr);
  ASSERT_EQ(GetSoundSystemError(g_soundSystem), 0);
}

void SoundFixture::TearDown() {
  // A test may already have destroyed the system itself, so this call must stand being repeated.
  DestroySoundSystem();
  EXPECT_EQ(g_soundSystem, nullptr);
  platform::UseCapturedAudio(false);
  platform::UseTestClock(false);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<uint8_t> SoundFixture::Tone(const std::string& options) {
  static std::map<std::string, std::vector<uint8_t>> cache;
  auto found = cache.find(options);
  // Tones are kept for the whole process by their exact option string; a failed run is not kept,
  // so it is tried again.
  if (found != cache.end()) return found->second;
  std::string path = ::testing::TempDir() + "morowa_tone_" + std::to_string(getpid()) + "_" +
                     std::to_string(cache.size()) + ".ogg";
  std::string command = std::string(MOROWA_KIT) + " ogg tone " + path + " " + options;
  std::vector<uint8_t> bytes;
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "morowa-kit failed: " << command;
    return bytes;
  }
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  std::remove(path.c_str());
  cache[options] = bytes;
  return bytes;
}

void SoundFixture::Archive(const std::string& name, const ArchiveMembers& members) {
  ASSERT_TRUE(WriteArchive(folder_ + "/" + name, members));
}

void SoundFixture::Run(uint32_t ms) {
  while (ms > 0) {
    // Steps are at most 16 ms: 40 runs as 16, 16 and 8.
    uint32_t step = std::min<uint32_t>(ms, 16);
    ASSERT_TRUE(platform::StepCapturedAudio(step, &mix_.samples)) << "a sound worker did not come back";
    ms -= step;
  }
}

bool SoundFixture::RunUntil(const std::function<bool()>& done, uint32_t maxMs) {
  // Time moves in whole steps, so a maxMs of 20 can run 32 ms; the check after the loop covers the
  // last step.
  for (uint32_t t = 0; t < maxMs; t += 16) {
    if (done()) return true;
    Run(16);
  }
  return done();
}
