/*
 * Adds reverberation to a stereo stream, one frame at a time. The constructor turns a preset and a
 * sample rate into gains, filter coefficients and buffer lengths, and Process works from these
 * alone. The input is summed to mono, low-passed and written to one shared delay line; early taps
 * go straight to the output, while a later tap feeds parallel combs and then two allpasses in
 * series on each side. Every call moves the filter states and ring positions, so an instance
 * belongs to one stream and must get its frames in order.
 */
#include "platform/audio_reverb.h"

#include <algorithm>
#include <cmath>

namespace platform {

// Room, RoomHF, RoomRolloffFactor, DecayTime, DecayHFRatio, Reflections, ReflectionsDelay, Reverb,
// ReverbDelay, Diffusion, Density, HFReference: the I3DL2 environment presets in the order of
// DirectSound's preset enumeration.
const I3dl2Preset kI3dl2Presets[kI3dl2PresetCount] = {
    {-1000, -100, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f, 5000.0f},     // default
    {-1000, -100, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f, 5000.0f},     // generic
    {-1000, -6000, 0.0f, 0.17f, 0.10f, -1204, 0.001f, 207, 0.002f, 100.0f, 100.0f, 5000.0f},    // padded cell
    {-1000, -454, 0.0f, 0.40f, 0.83f, -1646, 0.002f, 53, 0.003f, 100.0f, 100.0f, 5000.0f},      // room
    {-1000, -1200, 0.0f, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 100.0f, 60.0f, 5000.0f},     // bathroom
    {-1000, -6000, 0.0f, 0.50f, 0.10f, -1376, 0.003f, -1104, 0.004f, 100.0f, 100.0f, 5000.0f},  // living room
    {-1000, -300, 0.0f, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 100.0f, 100.0f, 5000.0f},       // stone room
    {-1000, -476, 0.0f, 4.32f, 0.59f, -789, 0.020f, -289, 0.030f, 100.0f, 100.0f, 5000.0f},     // auditorium
    {-1000, -500, 0.0f, 3.92f, 0.70f, -1230, 0.020f, -2, 0.029f, 100.0f, 100.0f, 5000.0f},    // concert hall
    {-1000, 0, 0.0f, 2.91f, 1.30f, -602, 0.015f, -302, 0.022f, 100.0f, 100.0f, 5000.0f},      // cave
    {-1000, -698, 0.0f, 7.24f, 0.33f, -1166, 0.020f, 16, 0.030f, 100.0f, 100.0f, 5000.0f},    // arena
    {-1000, -1000, 0.0f, 10.05f, 0.23f, -602, 0.020f, 198, 0.030f, 100.0f, 100.0f, 5000.0f},  // hangar
    {-1000, -4000, 0.0f, 0.30f, 0.10f, -1831, 0.002f, -1630, 0.030f, 100.0f, 100.0f,
     5000.0f},  // carpeted hallway
    {-1000, -300, 0.0f, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 100.0f, 100.0f, 5000.0f},  // hallway
    {-1000, -237, 0.0f, 2.70f, 0.79f, -1214, 0.013f, 395, 0.020f, 100.0f, 100.0f, 5000.0f},  // stone corridor
    {-1000, -270, 0.0f, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 100.0f, 100.0f, 5000.0f},   // alley
    {-1000, -3300, 0.0f, 1.49f, 0.54f, -2560, 0.162f, -613, 0.088f, 79.0f, 100.0f, 5000.0f},   // forest
    {-1000, -800, 0.0f, 1.49f, 0.67f, -2273, 0.007f, -2217, 0.011f, 50.0f, 100.0f, 5000.0f},   // city
    {-1000, -2500, 0.0f, 1.49f, 0.21f, -2780, 0.300f, -2014, 0.100f, 27.0f, 100.0f, 5000.0f},  // mountains
    {-1000, -1000, 0.0f, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 100.0f, 100.0f, 5000.0f},  // quarry
    {-1000, -2000, 0.0f, 1.49f, 0.50f, -2466, 0.179f, -2514, 0.100f, 21.0f, 100.0f, 5000.0f},  // plain
    {-1000, 0, 0.0f, 1.65f, 1.50f, -1363, 0.008f, -1153, 0.012f, 100.0f, 100.0f, 5000.0f},     // parking lot
    {-1000, -1000, 0.0f, 2.81f, 0.14f, 429, 0.014f, 648, 0.021f, 80.0f, 60.0f, 5000.0f},       // sewer pipe
    {-1000, -4000, 0.0f, 1.49f, 0.10f, -449, 0.007f, 1700, 0.011f, 100.0f, 100.0f, 5000.0f},   // underwater
    {-1000, -600, 0.0f, 1.10f, 0.83f, -400, 0.005f, 500, 0.010f, 100.0f, 100.0f, 5000.0f},     // small room
    {-1000, -600, 0.0f, 1.30f, 0.83f, -1000, 0.010f, -200, 0.020f, 100.0f, 100.0f, 5000.0f},   // medium room
    {-1000, -600, 0.0f, 1.50f, 0.83f, -1600, 0.020f, -1000, 0.040f, 100.0f, 100.0f, 5000.0f},  // large room
    {-1000, -600, 0.0f, 1.80f, 0.70f, -1300, 0.015f, -800, 0.030f, 100.0f, 100.0f, 5000.0f},   // medium hall
    {-1000, -600, 0.0f, 1.80f, 0.70f, -2000, 0.030f, -1400, 0.060f, 100.0f, 100.0f, 5000.0f},  // large hall
    {-1000, -200, 0.0f, 1.30f, 0.90f, 0, 0.002f, 0, 0.010f, 100.0f, 75.0f, 5000.0f},           // plate
};

namespace {

constexpr double kPi = 3.14159265358979323846;

// Converts hundredths of a decibel to a linear factor: -602 gives about 0.5, and positive values
// amplify. At -10000 or below the result is exactly zero.
float Gain(int32_t hundredthsDb) {
  return hundredthsDb <= -10000 ? 0.0f : std::pow(10.0f, hundredthsDb / 2000.0f);
}

// Coefficient a of the one-pole low-pass y += (1 - a)(x - y) whose gain at the frequency w (radians
// per sample) is g; 0 when g asks for no cut.
float OnePoleFor(float g, double w) {
  // The early return also keeps a2 away from zero, since it is a divisor below.
  if (g >= 0.999f) return 0.0f;
  g = std::max(g, 0.001f);
  // Setting the squared gain at w equal to g2 gives a quadratic in a whose two roots multiply to
  // 1. The minus sign picks the smaller root, the stable one. With g = 0.5 and cos(w) = 0: a2 =
  // -0.75, b = 2, d = 1.75, a = about 0.45.
  double g2 = double(g) * g;
  double a2 = g2 - 1.0;  // < 0
  double b = 2.0 - 2.0 * g2 * std::cos(w);
  // Mathematically d is not negative; the max absorbs rounding before the square root.
  double d = std::max(0.0, b * b - 4.0 * a2 * a2);
  double a = (b - std::sqrt(d)) / (-2.0 * a2);
  // The cap limits very deep cuts: g = 0.001 at 5000 Hz and 44,100 Hz solves to about 0.9993 and
  // becomes 0.99.
  return static_cast<float>(std::clamp(a, 0.0, 0.99));
}

// Comb and allpass lengths in samples at 44.1 kHz; the right side is offset for width.
constexpr int kCombLengths[4] = {1116, 1188, 1277, 1356};
constexpr int kAllpassLengths[2] = {556, 441};
constexpr int kStereoSpread = 23;

}  // namespace

I3dl2Reverb::I3dl2Reverb(const I3dl2Preset& p, int rate) {
  const double fs = rate > 0 ? rate : 44100;
  const double scale = fs / 44100.0;
  // The reference frequency is held below half the sample rate; at 8,000 Hz, 5000 becomes 3600.
  const double w = 2.0 * kPi * std::clamp<double>(p.hfReference, 20.0, fs * 0.45) / fs;
  // The lower bounds on decay and hfRatio keep the divisors of the comb exponents above zero.
  const float decay = std::clamp(p.decayTime, 0.1f, 20.0f);
  const float hfRatio = std::clamp(p.decayHFRatio, 0.1f, 1.0f);  // an HF boost is left out

  roomGain_ = Gain(p.room);
  inputDamping_ = OnePoleFor(Gain(p.roomHF), w);
  reflectionsGain_ = Gain(p.reflections) * 0.5f;  // four taps of equal energy
  lateGain_ = Gain(p.reverb);
  // Feedback of the allpasses, at most 0.6, so their loops die away.
  diffusion_ = 0.6f * std::clamp(p.diffusion, 0.0f, 100.0f) / 100.0f;

  const size_t reflections = static_cast<size_t>(std::clamp(p.reflectionsDelay, 0.0f, 0.3f) * fs);
  // The late delay counts from the first reflection, not from the input.
  const size_t late = reflections + static_cast<size_t>(std::clamp(p.reverbDelay, 0.0f, 0.1f) * fs);
  const size_t spread = static_cast<size_t>(0.012 * fs);
  // The line must be longer than the farthest tap. Generic at 44,100 Hz: reflections 308, late
  // 793, spread 529, so the size is 839 and the early taps are 309, 485, 661 and 838.
  delay_.assign(std::max(late, reflections + spread) + 2, 0.0f);
  for (int i = 0; i < 4; ++i) reflectionTaps_[i] = 1 + reflections + spread * i / 3;
  lateTap_ = 1 + late;

  // Lower density shortens the combs: 60 gives 0.76, so the first left comb at 44,100 Hz has 848
  // samples instead of 1116.
  const double density = 0.4 + 0.6 * std::clamp(p.density, 0.0f, 100.0f) / 100.0;
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 4; ++i) {
      Comb& c = combs_[side][i];
      size_t n = std::max<size_t>(
          8, static_cast<size_t>((kCombLengths[i] + side * kStereoSpread) * scale * density));
      c.line.assign(n, 0.0f);
      // Gain per trip round the loop that makes the echo fall by 60 dB in decay seconds: n = 1116
      // and 1.49 s at 44,100 Hz give about 0.89.
      double g = std::pow(10.0, -3.0 * n / (decay * fs));
      double gHF = std::pow(10.0, -3.0 * n / (decay * hfRatio * fs));
      c.feedback = static_cast<float>(g);
      // The low-pass sits inside the loop and passes low frequencies unchanged, so it only has to
      // supply the ratio gHF / g for the loop gain at w to reach gHF.
      c.damping = OnePoleFor(static_cast<float>(gHF / g), w);
      // Scaled so that the four combs together carry about the energy of their input.
      combNorm_[side][i] = static_cast<float>(std::sqrt(1.0 - g * g) * 0.5);
    }
    for (int i = 0; i < 2; ++i) {
      size_t n =
          std::max<size_t>(4, static_cast<size_t>((kAllpassLengths[i] + side * kStereoSpread) * scale));
      allpasses_[side][i].line.assign(n, 0.0f);
    }
  }
}

float I3dl2Reverb::CombStep(Comb& c, float in, float norm) {
  // The slot at index holds the oldest sample, so it must be read before the new one overwrites
  // it.
  float out = c.line[c.index];
  c.state = out + c.damping * (c.state - out);
  c.line[c.index] = in * norm + c.state * c.feedback;
  if (++c.index == c.line.size()) c.index = 0;
  return out;
}

// With feedback 0.6, a single 1 comes out as -1 at once, then 1, 0.6, 0.36 and so on, one line
// length apart.
float I3dl2Reverb::AllpassStep(Allpass& a, float in, float feedback) {
  float stored = a.line[a.index];
  float out = stored - in;
  a.line[a.index] = in + stored * feedback;
  if (++a.index == a.line.size()) a.index = 0;
  return out;
}

void I3dl2Reverb::Process(float& left, float& right) {
  float in = 0.5f * (left + right);
  inputState_ = in + inputDamping_ * (inputState_ - in);
  const size_t size = delay_.size();
  // Written before any tap is read, so a tap distance counts back from the current frame.
  delay_[delayIndex_] = inputState_ * roomGain_;
  // Adding size first keeps the unsigned subtraction from wrapping below zero.
  auto tap = [&](size_t back) { return delay_[(delayIndex_ + size - back) % size]; };  // back < size

  // Left takes taps 0 and 2, right takes 1 and 3, so the sides hear reflections at different
  // times; the second of each pair is inverted.
  float early[2] = {(tap(reflectionTaps_[0]) - tap(reflectionTaps_[2])) * reflectionsGain_,
                    (tap(reflectionTaps_[1]) - tap(reflectionTaps_[3])) * reflectionsGain_};
  float lateIn = tap(lateTap_) * lateGain_;
  float out[2];
  for (int side = 0; side < 2; ++side) {
    float sum = 0;
    // Both sides get the same late input; their differing line lengths make the tails differ.
    for (int i = 0; i < 4; ++i) sum += CombStep(combs_[side][i], lateIn, combNorm_[side][i]);
    for (int i = 0; i < 2; ++i) sum = AllpassStep(allpasses_[side][i], sum, diffusion_);
    out[side] = early[side] + sum;
  }
  // Advanced only after all taps are read, because tap measures from delayIndex_.
  if (++delayIndex_ == size) delayIndex_ = 0;
  // The effect is added to the caller's samples, which keep their full level; the sum is not
  // limited here.
  left += out[0];
  right += out[1];
}

}  // namespace platform
