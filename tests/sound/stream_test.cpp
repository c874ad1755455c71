// Streams in slots: decoding, loops, the end heard, fades, ramps, pan, pause, delays and bad data,
// measured in the captured mix.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "devices/sound/sound_stream.h"
#include "devices/sound/sound_system.h"
#include "platform/clock.h"
#include "shell/config.h"
#include "tests/sound/sound_fixture.h"

namespace {

// Three 100 ms segments of 500, 1000 and 1500 Hz; 4,410 samples each.
const char kSegments[] = "--seq 500:100,1000:100,1500:100";

class StreamTest : public SoundFixture {
 protected:
  int Play(const std::string& name, int32_t loops = 0, int32_t volume = 1000, int32_t fadeIn = 0,
           uint32_t fadeMs = 0, uint32_t delayMs = 0, int32_t pan = 0, int32_t reverb = 0) {
    return PlayStreamInSlot(0, "se.arc", name.c_str(), volume, loops, fadeIn, fadeMs, g_gameFolder, delayMs,
                            pan, reverb);
  }
  SoundStream* Stream() { return GetSlotStream(0); }
  int32_t State() { return Stream() ? Stream()->state.load() : -1; }
  bool RunUntilStopped(uint32_t maxMs) {
    return RunUntil([&] { return State() == kSoundStopped; }, maxMs);
  }
  // The segment frequency heard in each 100 ms window of the mix (0: silence).
  std::vector<int> Heard(int windows) {
    std::vector<int> heard;
    for (int w = 0; w < windows; ++w) {
      double from = w * 100 + 15, to = w * 100 + 85;
      int best = 0;
      for (int f : {500, 1000, 1500})
        if (mix_.Tone(0, f, from, to) > kToneAmplitude * 0.7) best = f;
      heard.push_back(best);
    }
    return heard;
  }
};

TEST_F(StreamTest, PlaysOnceAndStopsAfterTheEndIsHeard) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 200 --freq 1000")}});
  ASSERT_EQ(Play("a.ogg"), 1);
  EXPECT_EQ(IsSlotPlaying(0), 1);
  ASSERT_TRUE(RunUntilStopped(1000));
  EXPECT_EQ(IsSlotPlaying(0), 0);
  EXPECT_EQ(Stream()->playedOut, 1);
  EXPECT_EQ(Stream()->buffer, nullptr);  // the worker released it
  EXPECT_NEAR(mix_.Tone(0, 1000, 20, 180), kToneAmplitude, kToneAmplitude * 0.1);
  EXPECT_NEAR(mix_.Tone(1, 1000, 20, 180), kToneAmplitude, kToneAmplitude * 0.1);
  EXPECT_LT(mix_.Rms(0, 210, mix_.Ms()), 50);
  EXPECT_LT(mix_.Ms(), 400);  // the end is noticed soon after it is heard
}

TEST_F(StreamTest, LoopCountsAndLoopPoints) {
  struct Case {
    const char* comments;
    int32_t loops;
    std::vector<int> heard;
  } cases[] = {
      {"", 0, {500, 1000, 1500, 0}},
      {"", 1, {500, 1000, 1500, 500, 1000, 1500, 0}},
      // A loop start alone: each further pass runs from it to the end.
      {"--loopstart 4410", 1, {500, 1000, 1500, 1000, 1500, 0}},
      // A loop length: the loop stays inside it while loops are left; the last pass runs to the end.
      {"--loopstart 4410 --looplength 4410", 2, {500, 1000, 1000, 1000, 1500, 0}},
      // Loop points outside the data loop the whole sound, or to its end.
      {"--loopstart 999999 --looplength 4410", 1, {500, 1000, 1500, 500, 1000, 1500, 0}},
      {"--loopstart 8820 --looplength 999999", 1, {500, 1000, 1500, 1500, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.comments) + " loops " + std::to_string(c.loops));
    mix_.samples.clear();
    Archive("se.arc", {{"a.ogg", Tone(std::string(kSegments) + " " + c.comments)}});
    ASSERT_EQ(Play("a.ogg", c.loops), 1);
    ASSERT_TRUE(RunUntilStopped(2000));
    Run(200);
    EXPECT_EQ(Heard(int(c.heard.size())), c.heard);
    StopSlot(0);
  }
}

TEST_F(StreamTest, EndlessLoopKeepsPlayingUntilStopped) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 100 --freq 1000")}});
  ASSERT_EQ(Play("a.ogg", -1), 1);
  Run(1500);
  EXPECT_EQ(IsSlotPlaying(0), 1);
  EXPECT_NEAR(mix_.Tone(0, 1000, 1300, 1400), kToneAmplitude, kToneAmplitude * 0.15);
  // The position folds back into the sound at every loop.
  EXPECT_LT(GetSlotSeconds(0), 0.11);
  StopSlot(0);
  EXPECT_EQ(GetSlotStream(0), nullptr);
}

TEST_F(StreamTest, LengthAndPosition) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 300 --freq 1000 --loopstart 100 --looplength 4000")},
                     {"b.ogg", Tone("--ms 300 --freq 1000 --channels 2")}});
  ASSERT_EQ(Play("a.ogg", 2), 1);
  EXPECT_EQ(GetSlotLength(0), (100 + 4000) * 2);  // while loops are left: up to the loop end
  ASSERT_EQ(Play("b.ogg"), 1);
  EXPECT_EQ(GetSlotLength(0), 13230 * 4);
  Run(160);
  EXPECT_NEAR(GetSlotSeconds(0), 0.16, 0.02);
  EXPECT_EQ(GetSlotLength(5), 0);
}

TEST_F(StreamTest, FadesAndRamps) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 2000 --freq 1000")}});
  // A fade-in rises from silence to the full level.
  ASSERT_EQ(Play("a.ogg", 0, 1000, 1, 400), 1);
  Run(500);
  EXPECT_LT(mix_.Tone(0, 1000, 0, 40), kToneAmplitude * 0.15);
  EXPECT_GT(mix_.Tone(0, 1000, 180, 220), kToneAmplitude * 0.2);
  EXPECT_NEAR(mix_.Tone(0, 1000, 420, 500), kToneAmplitude, kToneAmplitude * 0.1);
  EXPECT_EQ(IsSlotFading(0), 0);

  // A fade-in of 0 ms is at the full level at once.
  mix_.samples.clear();
  ASSERT_EQ(Play("a.ogg", 0, 1000, 1, 0), 1);
  Run(100);
  EXPECT_NEAR(mix_.Tone(0, 1000, 20, 100), kToneAmplitude, kToneAmplitude * 0.1);

  // A ramp to 500 halves the amplitude (-6 dB); a ramp of 0 ms sets it at the next pass.
  mix_.samples.clear();
  SetSlotVolume(0, 200, 500);
  Run(300);
  EXPECT_GT(mix_.Tone(0, 1000, 80, 120), kToneAmplitude * 0.55);
  EXPECT_NEAR(mix_.Tone(0, 1000, 230, 300), kToneAmplitude * 0.5, kToneAmplitude * 0.05);
  SetSlotVolume(0, 0, 100);
  Run(100);
  EXPECT_NEAR(mix_.Tone(0, 1000, 340, 400), kToneAmplitude * 0.1, kToneAmplitude * 0.02);

  // A fade-out of 0 ms is refused; a fade-out ends in silence and stops the stream; a second one
  // on a fading stream is refused.
  EXPECT_EQ(FadeOutSlot(0, 0), 0);
  EXPECT_EQ(IsSlotFading(0), 0);
  SetSlotVolume(0, 0, 1000);
  Run(32);
  EXPECT_EQ(FadeOutSlot(0, 200), 1);
  EXPECT_EQ(FadeOutSlot(0, 200), 0);
  EXPECT_EQ(IsSlotFading(0), 1);
  // A volume request during the fade changes only the level it fades from.
  SetSlotVolume(0, 0, 500);
  mix_.samples.clear();
  ASSERT_TRUE(RunUntilStopped(400));
  EXPECT_LT(mix_.Tone(0, 1000, 20, 50), kToneAmplitude * 0.5);
  EXPECT_LT(mix_.Rms(0, 230, mix_.Ms()), 30);
  EXPECT_EQ(IsSlotPlaying(0), 0);
}

// A fade-in ends at its stream's volume itself, whatever its length: volume / ms × ms in floating
// point can come out just below the volume, and the last step would then stay a level short (at
// volume 1 silent).
TEST_F(StreamTest, AFadeInEndsAtTheFullVolume) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 2000 --freq 1000")}});
  struct Case {
    int32_t volume;
    uint32_t fadeMs;
  } cases[] = {{1, 49}, {2, 49}, {1, 98}, {1000, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " over " << c.fadeMs << " ms");
    mix_.samples.clear();
    ASSERT_EQ(Play("a.ogg", 0, c.volume, 1, c.fadeMs), 1);
    ASSERT_TRUE(RunUntil([&] { return IsSlotFading(0) == 0; }, c.fadeMs + 200));
    const double from = mix_.Ms() + 20;
    Run(200);
    const double full = kToneAmplitude * std::pow(10.0, VolumeToDirectSound(c.volume) / 2000.0);
    EXPECT_NEAR(mix_.Tone(0, 1000, from, mix_.Ms()), full, full * 0.2);
    StopSlot(0);
  }
}

// A fade-out that ends stops and frees the buffer: left alone it would loop its ring below hearing
// (or just above it) and keep the output from resting.
TEST_F(StreamTest, AFinishedFadeOutLetsGoOfTheBuffer) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 20000 --freq 1000")}});
  for (const uint32_t fade : {300u, 1000u, 1500u}) {
    for (const uint32_t before : {1000u, 1100u, 1250u}) {
      SCOPED_TRACE(testing::Message() << fade << " ms after " << before);
      ASSERT_EQ(Play("a.ogg", 0, 1000), 1);
      Run(before);
      ASSERT_EQ(FadeOutSlot(0, fade), 1);
      ASSERT_TRUE(RunUntilStopped(fade + 300));
      Run(64);
      EXPECT_EQ(Stream()->buffer, nullptr);
    }
  }
}

// The main thread may start a fade after a worker pass read the clock: the pass sees a start a
// little ahead of its own time, which is a fade just begun, not one long over.
TEST_F(StreamTest, AFadeThatStartsAheadOfTheWorkersClockStillFades) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 5000 --freq 1000")}});
  ASSERT_EQ(Play("a.ogg", 0, 1000), 1);
  Run(200);
  SoundStream* s = Stream();
  s->fadeMs = 400;
  s->fadeStartMs = platform::NowMs() + 150;
  s->fadeDirection = -1;
  mix_.samples.clear();
  Run(250);
  EXPECT_EQ(IsSlotPlaying(0), 1);
  EXPECT_NEAR(mix_.Tone(0, 1000, 20, 140), kToneAmplitude, kToneAmplitude * 0.1);
  ASSERT_TRUE(RunUntilStopped(800));
}

TEST_F(StreamTest, PanAcrossTheChannels) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 2000 --freq 1000")}});
  struct Case {
    int32_t pan;
    double left, right;
  } cases[] = {{0, 1, 1}, {-1000, 1, 0}, {1000, 0, 1}, {500, 0.5, 1}, {-500, 1, 0.5}, {-900, 1, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pan);
    mix_.samples.clear();
    ASSERT_EQ(Play("a.ogg", 0, 1000, 0, 0, 0, c.pan), 1);
    Run(100);
    EXPECT_NEAR(mix_.Tone(0, 1000, 20, 100), kToneAmplitude * c.left, kToneAmplitude * 0.05);
    EXPECT_NEAR(mix_.Tone(1, 1000, 20, 100), kToneAmplitude * c.right, kToneAmplitude * 0.05);
  }
  // A later pan request moves the playing sound.
  SetSlotPan(0, 1000);
  Run(100);
  EXPECT_LT(mix_.Tone(0, 1000, 140, 200), kToneAmplitude * 0.01);
  EXPECT_NEAR(mix_.Tone(1, 1000, 140, 200), kToneAmplitude, kToneAmplitude * 0.05);
}

TEST_F(StreamTest, PauseHoldsPositionAndFade) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 2000 --freq 1000")}});
  ASSERT_EQ(Play("a.ogg", 0, 1000, 1, 400), 1);
  Run(200);
  double position = GetSlotSeconds(0);
  SetAllSoundsPaused(1);
  SetAllSoundsPaused(1);
  mix_.samples.clear();
  Run(1000);
  EXPECT_LT(mix_.Rms(0, 0, 1000), 1);
  EXPECT_EQ(IsSlotPlaying(0), 1);
  EXPECT_NEAR(GetSlotSeconds(0), position, 0.02);
  // The fade resumes where it stood: about half-way, not finished by the paused time.
  SetAllSoundsPaused(0);
  Run(100);
  EXPECT_LT(mix_.Tone(0, 1000, 1010, 1060), kToneAmplitude * 0.75);
  Run(300);
  EXPECT_NEAR(mix_.Tone(0, 1000, 1320, 1400), kToneAmplitude, kToneAmplitude * 0.1);
}

TEST_F(StreamTest, StartDelay) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 300 --freq 1000")}});
  ASSERT_EQ(Play("a.ogg", 0, 1000, 0, 0, 200), 1);
  Run(150);
  EXPECT_EQ(State(), kSoundOpening);
  EXPECT_EQ(Stream()->buffer, nullptr);
  Run(250);
  EXPECT_LT(mix_.Rms(0, 0, 190), 1);
  EXPECT_NEAR(mix_.Tone(0, 1000, 240, 380), kToneAmplitude, kToneAmplitude * 0.1);
  // A stop during the delay ends the worker before it opens anything.
  ASSERT_EQ(Play("a.ogg", 0, 1000, 0, 0, 1000), 1);
  Run(100);
  SoundStream* s = Stream();
  EXPECT_EQ(s->state, kSoundOpening);
  EXPECT_EQ(s->hasStreamInfo, 0);
  StopSlot(0);
  EXPECT_EQ(GetSlotStream(0), nullptr);
}

TEST_F(StreamTest, ASleepingWorkerRefillsItsBufferAndActsOnRequestsAtOnce) {
  // Longer than the mixer's 5-second buffer, in chunks of about a second: the worker sleeps
  // between them and refills the buffer as the mixer plays it.
  Archive("se.arc", {{"a.ogg", Tone("--ms 12000 --freq 1000 --rate 22050")}});
  ASSERT_EQ(Play("a.ogg"), 1);
  for (int second = 1; second <= 8; ++second) {
    Run(1000);
    // The position follows the mixer, not the worker's last pass.
    EXPECT_NEAR(GetSlotSeconds(0), second, 0.005) << second;
  }
  EXPECT_NEAR(mix_.Tone(0, 1000, 7500, 7900), kToneAmplitude, kToneAmplitude * 0.1);

  // Each request is heard from the very next period.
  struct Case {
    const char* what;
    std::function<void()> request;
    double left, right;  // of the tone's RMS
  } cases[] = {
      {"pan right", [] { SetSlotPan(0, 1000); }, 0, 1},
      {"pan centre", [] { SetSlotPan(0, 0); }, 1, 1},
      {"volume 0", [] { SetSlotVolume(0, 0, 0); }, 0, 0},
      {"volume 1000", [] { SetSlotVolume(0, 0, 1000); }, 1, 1},
      {"pause", [] { SetAllSoundsPaused(1); }, 0, 0},
      {"resume", [] { SetAllSoundsPaused(0); }, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(160);
    c.request();
    double from = mix_.Ms();
    Run(16);
    EXPECT_NEAR(mix_.Rms(0, from, mix_.Ms()), kToneRms * c.left, kToneRms * 0.05);
    EXPECT_NEAR(mix_.Rms(1, from, mix_.Ms()), kToneRms * c.right, kToneRms * 0.05);
  }
  // A fade-out steps down from its start and stops the stream on time.
  ASSERT_EQ(FadeOutSlot(0, 48), 1);
  ASSERT_TRUE(RunUntilStopped(64));
}

TEST_F(StreamTest, ReverbAddsATail) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 200 --freq 1000")}});
  double tails[2];
  for (int reverb : {0, 29}) {
    mix_.samples.clear();
    ASSERT_EQ(Play("a.ogg", 0, 1000, 0, 0, 0, 0, reverb), 1);
    Run(300);
    tails[reverb ? 1 : 0] = mix_.Rms(0, 205, 280);
  }
  EXPECT_LT(tails[0], 1);
  EXPECT_GT(tails[1], 100);
}

TEST_F(StreamTest, LowSampleRatesPlayAtTheirPitch) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 400 --freq 1000 --rate 8000")},
                     {"b.ogg", Tone("--ms 400 --freq 1000 --rate 22050 --channels 2")}});
  for (const char* name : {"a.ogg", "b.ogg"}) {
    SCOPED_TRACE(name);
    mix_.samples.clear();
    ASSERT_EQ(Play(name), 1);
    ASSERT_TRUE(RunUntilStopped(2000));
    EXPECT_NEAR(mix_.Tone(0, 1000, 50, 350), kToneAmplitude, kToneAmplitude * 0.15);
    EXPECT_LT(mix_.Rms(0, 420, mix_.Ms()), 50);
  }
}

TEST_F(StreamTest, MissingOrDamagedMembersFailCleanly) {
  std::vector<uint8_t> good = Tone("--ms 300 --freq 1000");
  std::vector<uint8_t> half(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> headers(good.begin(), good.begin() + 200);
  std::vector<uint8_t> flipped = good;
  for (size_t i = 100; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
  Archive("se.arc", {{"half.ogg", half},
                     {"head.ogg", headers},
                     {"noise.ogg", std::vector<uint8_t>(5000, 0x4F)},
                     {"flip.ogg", flipped},
                     {"empty.ogg", {}}});

  // Missing archives and members leave the slot empty; out-of-range slots do nothing.
  EXPECT_EQ(PlayStreamInSlot(0, "none.arc", "a.ogg", 1000, 0, 0, 0, g_gameFolder, 0, 0, 0), 0);
  EXPECT_EQ(Play("absent.ogg"), 0);
  EXPECT_EQ(GetSlotStream(0), nullptr);
  for (int slot : {-1, 128, 1000}) {
    EXPECT_EQ(PlayStreamInSlot(slot, "se.arc", "half.ogg", 1000, 0, 0, 0, g_gameFolder, 0, 0, 0), 0);
    EXPECT_EQ(IsSlotPlaying(slot), 0);
    EXPECT_EQ(FadeOutSlot(slot, 100), 0);
    SetSlotVolume(slot, 0, 0);
    SetSlotPan(slot, 0);
    StopSlot(slot);
  }

  // Damaged data: the decoder refuses it (Failed) or plays what it can and ends; nothing hangs.
  for (const char* name : {"half.ogg", "head.ogg", "noise.ogg", "flip.ogg", "empty.ogg"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Play(name, -1), 1);
    ASSERT_TRUE(RunUntil([&] { return State() == kSoundFailed || State() == kSoundStopped; }, 8000));
    EXPECT_EQ(IsSlotPlaying(0), 0);
    EXPECT_EQ(GetSlotSeconds(0), 0);
    StopSlot(0);
  }
}

TEST_F(StreamTest, NoManagerMeansNoOps) {
  DestroySoundSystem();
  EXPECT_EQ(PlayStreamInSlot(0, "se.arc", "a.ogg", 1000, 0, 0, 0, g_gameFolder, 0, 0, 0), 0);
  EXPECT_EQ(IsSlotPlaying(0), 0);
  EXPECT_EQ(GetSlotLength(0), 0);
  SetAllSoundsPaused(1);
  StopSlot(0);
}

}  // namespace
