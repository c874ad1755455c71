// The SDL output (the dummy driver under the tests): streams play in real time and stop promptly.
#include <gtest/gtest.h>

#include "devices/sound/sound_stream.h"
#include "devices/sound/sound_system.h"
#include "platform/clock.h"
#include "shell/config.h"
#include "tests/sound/sound_fixture.h"

namespace {

class SoundDeviceTest : public SoundFixture {
 protected:
  bool Captured() const override { return false; }
};

TEST_F(SoundDeviceTest, PlaysAndStopsWithoutWaitingLong) {
  Archive("se.arc", {{"a.ogg", Tone("--ms 100 --freq 1000")}});
  for (int slot : {0, 1, 2})
    ASSERT_EQ(PlayStreamInSlot(slot, "se.arc", "a.ogg", 1000, -1, 0, 0, g_gameFolder, slot * 30, 0, 0), 1);
  // The play cursor moves as the device consumes the mix.
  for (int i = 0; i < 500 && GetSlotSeconds(0) < 0.05; ++i) platform::SleepMs(10);
  EXPECT_GE(GetSlotSeconds(0), 0.05);
  EXPECT_EQ(IsSlotPlaying(0), 1);
  SetAllSoundsPaused(1);
  SetAllSoundsPaused(0);
  // A stop wakes the workers at once (a hang here would end at the test's time-out).
  StopSlot(0);
  EXPECT_EQ(GetSlotStream(0), nullptr);
  DestroySoundSystem();
}

}  // namespace
