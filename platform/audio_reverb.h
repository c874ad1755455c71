// The I3DL2 environment reverb of the mixer: the public preset table and a small reverberator
// (early reflections from a tapped delay, late reverberation from damped comb filters and allpass
// diffusers) that follows each preset's levels, delays and decay times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct I3dl2Preset {
  int32_t room, roomHF;  // hundredths of a decibel
  float roomRolloffFactor, decayTime, decayHFRatio;
  int32_t reflections;
  float reflectionsDelay;
  int32_t reverb;
  float reverbDelay, diffusion, density, hfReference;
};

constexpr int kI3dl2PresetCount = 30;  // 0 Default, 1 Generic .. 29 Plate
extern const I3dl2Preset kI3dl2Presets[kI3dl2PresetCount];

class I3dl2Reverb {
 public:
  I3dl2Reverb(const I3dl2Preset& preset, int rate);
  // Adds the reverberation of one stereo frame to it.
  void Process(float& left, float& right);

 private:
  struct Comb {
    std::vector<float> line;
    size_t index = 0;
    float feedback = 0, damping = 0, state = 0;
  };
  struct Allpass {
    std::vector<float> line;
    size_t index = 0;
  };
  static float CombStep(Comb& c, float in, float norm);
  static float AllpassStep(Allpass& a, float in, float feedback);

  float inputDamping_ = 0, inputState_ = 0;
  float roomGain_, reflectionsGain_, lateGain_, diffusion_;
  std::vector<float> delay_;
  size_t delayIndex_ = 0;
  size_t reflectionTaps_[4];
  size_t lateTap_;
  Comb combs_[2][4];
  float combNorm_[2][4];
  Allpass allpasses_[2][2];
};

}  // namespace platform
