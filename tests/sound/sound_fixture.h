// A sound system on the capture backend and the test clock, a game folder of archives holding
// tones made by morowa-kit, and measurements of the captured mix.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/archive_builder.h"

// Interleaved stereo at 44,100 Hz.
struct CapturedMix {
  std::vector<int16_t> samples;
  double Ms() const { return samples.size() / 2 * 1000.0 / 44100; }
  // RMS of one channel (0 left, 1 right) over [fromMs, toMs).
  double Rms(int channel, double fromMs, double toMs) const;
  // Amplitude of the sine of this frequency in one channel over [fromMs, toMs).
  double Tone(int channel, double frequency, double fromMs, double toMs) const;
};

class SoundFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The capture backend and the test clock; false: the SDL device and the real clock.
  virtual bool Captured() const { return true; }

  // The bytes of an Ogg file made by "morowa-kit ogg tone" with these options (cached per run).
  static std::vector<uint8_t> Tone(const std::string& options);
  // Writes an archive into the game folder.
  void Archive(const std::string& name, const ArchiveMembers& members);
  // Steps the mix and the workers by ms (in 16 ms steps), appending to mix_.
  void Run(uint32_t ms);
  // Steps until done() holds or maxMs have passed; true when it held.
  bool RunUntil(const std::function<bool()>& done, uint32_t maxMs);

  std::string folder_;
  CapturedMix mix_;
};

// The peak amplitude morowa-kit's default --amplitude 0.5 gives, and its RMS.
constexpr double kToneAmplitude = 16384;
constexpr double kToneRms = kToneAmplitude / 1.41421356;
