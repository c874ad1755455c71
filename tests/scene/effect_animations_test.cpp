// Effect animations on a headless 32-bit display with the test clock, their definitions in an
// "effect.arc" of their own: passes, loops, fades, holds, delays, the freeze, masks, the files the
// loader refuses and the saved form.
#include "scene/effect_animations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "display/blend.h"
#include "platform/clock.h"
#include "resources/record_io.h"
#include "shell/config.h"
#include "tests/display/display_fixture.h"
#include "tests/support/archive_builder.h"
#include "tests/support/picture_files.h"

namespace {

// Checks each effect through its public calls and reads the outcome from two places: one pixel of
// plane 1, and the overlap bits the draw returns. The suite packs definitions into an archive
// once, and each test then loads them into slots, starts instances and steps the test clock
// through Frame. Picture k is a solid colour, kColours[k % 3], so the colour found on the page
// tells which step was drawn and its brightness tells the fade. The clock, the game folder and the
// effect manager are globals shared by the tests, so the fixture sets them up before any load.
constexpr uint32_t kColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
constexpr int kX = 100, kY = 100, kSide = 16;
// Times in the tests are offsets from this reading: Frame(150) sets the clock to 10150.
constexpr uint32_t kStart = 10000;
// A 16-pixel picture at (100, 100) covers 100 to 115 on both axes, so only this rectangle is met
// and the expected result of Frame is 1. An instance at x 300 would meet kChoice too, which is why
// the fade test ignores the result there.
constexpr RECT kWindow{0, 100, 1024, 290};  // meets the instance at (100, 100)
constexpr RECT kChoice{248, 70, 780, 408};  // does not
constexpr RECT kFace{900, 0, 1000, 50};     // does not

struct Step {
  int32_t frame, ms;
};

// Encodes a definition table as the bytes of a .mat member. An explicit stepCount is written as
// given, even when it disagrees with the steps listed, which is how the tables claiming 0 or 101
// steps are made. The entries not listed stay zero.
std::vector<uint8_t> Mat(int loops, int blend, int fadeIn, int endMode, std::initializer_list<Step> steps,
                         int stepCount = -1) {
  EffectTable t{};
  t.loops = loops, t.blendMode = blend, t.fadeIn = fadeIn, t.endMode = endMode;
  // Zero is a count the tests need to write, so a negative value is what stands for "count the
  // list".
  t.stepCount = stepCount >= 0 ? stepCount : int32_t(steps.size());
  int i = 0;
  // The comma puts the frame assignment before the increment, so both values of a step land in the
  // same entry.
  for (const Step& s : steps) t.frame[i] = s.frame, t.ms[i++] = s.ms;
  std::vector<uint8_t> out(kMatFileSize);
  WriteEffectTable(t, out.data());
  return out;
}

// Colours repeat after three pictures, so a step's colour is unambiguous only in sets of up to
// three.
std::vector<ZokFrameImage> Frames(int count, int w = kSide, int h = kSide) {
  std::vector<ZokFrameImage> frames;
  for (int k = 0; k < count; ++k) frames.push_back(SolidPicture(w, h, kColours[k % 3]));
  return frames;
}

// Every byte of a mask has the same value, so the expected blend does not depend on which pixel is
// read.
std::vector<uint8_t> Masks(int count, uint8_t value, int w = kSide, int h = kSide) {
  std::vector<ZokFrameImage> masks;
  for (int k = 0; k < count; ++k) masks.push_back(MaskPicture(w, h, [=](int, int) { return value; }));
  return ZokBytes(8, masks);
}

// What a picture of colour c drawn over black at factor f (255: whole) leaves.
uint32_t Seen(uint32_t c, int f) { return ExpectedBlend(0, c, f); }

// The archive is written once for the suite and only read afterwards. Each test gets a new manager
// and plane, so slots and instances do not carry over from one test to the next.
class EffectAnimations : public WideDisplaySuite {
 protected:
  static void SetUpTestSuite() {
    WideDisplaySuite::SetUpTestSuite();
    folder_ = new TempFolder;
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder_->File("").c_str());
    // Most members share this file of pictures 0 to 2, so a step that names picture 3 is the first
    // one out of range.
    const auto three = ZokBytes(24, Frames(3));
    // The leading Mat arguments are loops, blend mode, fade-in and end mode. The members up to
    // "keyed" load. Each refused one differs from a loadable definition in one respect, so a
    // refusal points at a single check.
    ArchiveMembers m = {
        {"steps.mat", Mat(2, 0, 0, 0, {{0, 100}, {1, 100}, {2, 100}})},
        {"steps.zok", three},
        {"fades.mat", Mat(2, 0, 1, 1, {{0, 100}, {1, 100}})},
        {"fades.zok", three},
        {"hold.mat", Mat(0, 0, 0, 2, {{0, 100}, {2, 100}})},
        {"hold.zok", three},
        {"masked.mat", Mat(-1, 2, 1, 0, {{1, 200}})},
        {"masked.zok", three},
        {"masked.msk", Masks(3, 128)},
        // The mask bit without exactly 2: drawn without masks, none needed.
        {"keyed.mat", Mat(0, 3, 0, 0, {{0, 100}})},
        {"keyed.zok", three},
        // Refused.
        {"short.mat", std::vector<uint8_t>(kMatFileSize - 1)},
        {"short.zok", three},
        {"nosteps.mat", Mat(0, 0, 0, 0, {{0, 100}}, 0)},
        {"nosteps.zok", three},
        {"toomany.mat", Mat(0, 0, 0, 0, {{0, 100}}, 101)},
        {"toomany.zok", three},
        {"beyond.mat", Mat(0, 0, 0, 0, {{0, 100}, {3, 100}})},
        {"beyond.zok", three},
        {"negative.mat", Mat(0, 0, 0, 0, {{0, 100}, {1, -1}})},
        {"negative.zok", three},
        {"nopics.mat", Mat(0, 0, 0, 0, {{0, 100}})},
        {"frames31.mat", Mat(0, 0, 0, 0, {{0, 100}})},
        {"frames31.zok", ZokBytes(24, Frames(31, 2, 2))},
        {"huge.mat", Mat(0, 0, 0, 0, {{0, 100}})},
        {"huge.zok", ZokBytes(24, {SolidPicture(1025, 4, kColours[0])})},
        {"nomask.mat", Mat(0, 2, 0, 0, {{0, 100}})},
        {"nomask.zok", three},
        {"smallmsk.mat", Mat(0, 2, 0, 0, {{0, 100}})},
        {"smallmsk.zok", three},
        {"smallmsk.msk", Masks(3, 255, kSide - 1, kSide)},
        {"rgbmask.mat", Mat(0, 2, 0, 0, {{0, 100}})},
        {"rgbmask.zok", three},
        {"rgbmask.msk", three},
    };
    ASSERT_TRUE(WriteArchive(folder_->File("effect.arc"), m));
  }
  // Reverses the set-up: the folder was made after the base suite was ready, so it goes first.
  static void TearDownTestSuite() {
    delete folder_;
    WideDisplaySuite::TearDownTestSuite();
  }
  void SetUp() override {
    // The clock is switched before the manager exists, so no effect time is taken from the real
    // clock.
    platform::UseTestClock(true, kStart);
    ASSERT_TRUE(CreatePlane(1, 1024, 768));
    ASSERT_EQ(CreateEffectManager(), 1);
  }
  void TearDown() override {
    DestroyEffectManager();
    // The clock is global, so the real one is given back for tests outside this suite.
    platform::UseTestClock(false);
  }

  // One frame at `ms` after the start: plane 1 black, then the effects. The overlap bits.
  static int Frame(uint32_t ms) {
    platform::SetTestClock(kStart + ms);
    // The page is blackened on every frame, so a pixel shows this frame's drawing alone. An erase
    // therefore cannot be seen in the pixels; only the returned bits reveal it.
    FillPlane(1, 0);
    return DrawEffectAnimations(&kWindow, &kChoice, &kFace);
  }
  static uint32_t Shown(int x = kX + 1, int y = kY + 1) { return PlanePixel32(1, x, y); }
  static const EffectInstance& Instance(int i) { return g_effectManager->instances[i]; }

  // Owned by the suite: allocated in SetUpTestSuite and deleted in TearDownTestSuite.
  static inline TempFolder* folder_;
};

// One pass takes 3 * 100 = 300 ms and the definition asks for two. The second pass counts from
// 300, so 450 is 150 ms into it and shows step 1, and 599 is its last millisecond.
TEST_F(EffectAnimations, TwoPassesShowEachStepThenEraseOnce) {
  ASSERT_EQ(LoadEffectDefinition(0, "steps"), 1);
  StartEffectAnimation(0, 0, kX, kY, 0, 0);
  const struct {
    uint32_t ms;
    int shows;                                                     // colour index, -1 black
  } frames[] = {{0, 0},   {99, 0},  {100, 1}, {250, 2}, {300, 2},  // the pass ends: its last step once more
                {350, 0}, {450, 1}, {599, 2}, {600, -1}};          // the second pass ends it
  for (const auto& f : frames) {
    SCOPED_TRACE(f.ms);
    EXPECT_EQ(Frame(f.ms), 1);
    EXPECT_EQ(Shown(), f.shows < 0 ? 0u : Seen(kColours[f.shows], 255));
  }
  // The instance is inactive from the frame at 600 on, yet the next frame still reports the
  // window's bit once, because the place it occupied has to be composed again without it. After
  // that the result falls to 0.
  EXPECT_EQ(Instance(0).active, 0);
  EXPECT_EQ(Frame(615), 1);  // the erase
  EXPECT_EQ(Frame(630), 0);
  EXPECT_EQ(Shown(kX, kY), 0u);
}

// Both steps last 100 ms. Half way through the first, the fade-in gives 255 * 50 / 100 = 127; half
// way through the last, the fade-out gives 127 as well. The frame that ends the pass, at 200,
// shows the last step whole rather than at 0.
TEST_F(EffectAnimations, FadeInOnlyOnTheDefinitionsFirstPassAndTheLastStepFadesOut) {
  ASSERT_EQ(LoadEffectDefinition(1, "fades"), 1);
  StartEffectAnimation(3, 1, kX, kY, 0, 0);
  const struct {
    uint32_t ms;
    int colour, factor;
  } frames[] = {{0, 0, 0},     {50, 0, 127}, {100, 1, 255}, {150, 1, 127},  // last step fades out
                {200, 1, 255},                                              // the pass ends
                {250, 0, 255},                                              // second pass: no fade-in
                {350, 1, 127}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.ms);
    Frame(f.ms);
    // At factor 0 nothing of the picture is left, so plain black is expected.
    EXPECT_EQ(Shown(), f.factor ? Seen(kColours[f.colour], f.factor) : 0u);
  }
  // A later instance of the same definition starts at full strength.
  StartEffectAnimation(4, 1, kX + 200, kY, 0, 0);
  // The start was taken at 350, the clock's last reading, so this is 50 ms into the first step. A
  // fade-in would give 127 here; 255 shows that the used-up first pass belongs to the definition,
  // not to the instance.
  Frame(400);
  EXPECT_EQ(Shown(kX + 201, kY + 1), Seen(kColours[0], 255));
}

// The definition has end mode 2 and a single pass of 200 ms. Its last step uses picture 2, so a
// held instance is recognised by the third colour.
TEST_F(EffectAnimations, HeldLastStepStaysUntilAFadingStop) {
  ASSERT_EQ(LoadEffectDefinition(0, "hold"), 1);
  StartEffectAnimation(0, 0, kX, kY, 0, 0);
  StartEffectAnimation(1, 0, kX + 100, kY, 0, 1);  // started held: the last step at once
  Frame(0);
  EXPECT_EQ(Shown(), Seen(kColours[0], 255));
  EXPECT_EQ(Shown(kX + 101, kY + 1), Seen(kColours[2], 255));
  Frame(200);
  // Long after the pass ended the step still shows: holding has no time limit of its own.
  Frame(5000);
  EXPECT_EQ(Instance(0).held, 1);
  EXPECT_EQ(Shown(), Seen(kColours[2], 255));
  // The clock is moved before the stop because the fade counts from the moment of the call. With
  // 300 ms from 6000, the frame at 6150 is half way and shows factor 127.
  platform::SetTestClock(kStart + 6000);
  StopEffectAnimation(0, 1, 300);
  // Stopped without a fade, this one is gone by the next frame while its neighbour is still
  // fading.
  StopEffectAnimation(1, 0, 0);
  EXPECT_EQ(Frame(6150), 1);
  EXPECT_EQ(Shown(), Seen(kColours[2], 127));
  EXPECT_EQ(Shown(kX + 101, kY + 1), 0u);
  // The fade is over at exactly 300 ms: nothing is drawn and the instance is inactive, with one
  // more reported frame to follow.
  EXPECT_EQ(Frame(6300), 1);
  EXPECT_EQ(Shown(), 0u);
  EXPECT_EQ(Instance(0).active, 0);
  EXPECT_EQ(Frame(6315), 1);  // erased once
  EXPECT_EQ(Frame(6330), 0);
}

// The delay postpones the start of the pass and takes nothing from it. At 499 nothing shows, at
// 500 step 0 begins, and 650 is 150 ms into the pass, which is step 1.
TEST_F(EffectAnimations, DelayShowsNothingThenTheFirstStepBegins) {
  ASSERT_EQ(LoadEffectDefinition(0, "steps"), 1);
  StartEffectAnimation(0, 0, kX, kY, 500, 0);
  EXPECT_EQ(Frame(0), 0);
  EXPECT_EQ(Frame(499), 0);
  EXPECT_EQ(Shown(), 0u);
  Frame(500);
  EXPECT_EQ(Shown(), Seen(kColours[0], 255));
  Frame(650);
  EXPECT_EQ(Shown(), Seen(kColours[1], 255));
}

TEST_F(EffectAnimations, FrozenInstancesStandStillAndGoOnAfterTheFreeze) {
  ASSERT_EQ(LoadEffectDefinition(0, "steps"), 1);
  StartEffectAnimation(0, 0, kX, kY, 0, 0);
  StartEffectAnimation(1, 0, kX + 100, kY, 400, 0);  // still delaying when frozen: not shown
  Frame(150);
  platform::SetTestClock(kStart + 150);
  FreezeEffectAnimations(1);
  // The picture stays at step 1, where 150 ms had put it, however far the clock runs. By 1000 the
  // second instance's 400 ms delay would have passed on a running clock, so its black pixel shows
  // that delays stand still too.
  for (uint32_t ms : {160u, 1000u, 5000u}) {
    Frame(ms);
    EXPECT_EQ(Shown(), Seen(kColours[1], 255));
    EXPECT_EQ(Shown(kX + 101, kY + 1), 0u);
  }
  // The clock still reads 5000 from the last frame, so the freeze lasted 5000 - 150 = 4850 ms and
  // the start moves on by that much. The frame at 5100 is then 5100 - 4850 = 250 ms into the pass.
  FreezeEffectAnimations(0);  // 4850 ms later
  Frame(5000 + 100);          // 250 ms into the pass
  EXPECT_EQ(Shown(), Seen(kColours[2], 255));
  // A shift from the window's own pause moves the start on as well.
  ShiftEffectTimers(1000);
  // The start is now at 4850 + 1000 = 5850, so 6050 is 200 ms into the pass, the first millisecond
  // of step 2.
  Frame(6100 - 50);
  EXPECT_EQ(Shown(), Seen(kColours[2], 255));
}

TEST_F(EffectAnimations, MaskedPicturesBlendThroughTheirScaledMaskAndTheMaskIsRestored) {
  ASSERT_EQ(LoadEffectDefinition(2, "masked"), 1);
  const EffectDefinition* d = g_effectManager->definitions[2];
  // The test cannot go on without this mask, since its bytes are read below.
  ASSERT_NE(d->mask[1], nullptr);
  StartEffectAnimation(0, 2, kX, kY, 0, 0);
  Frame(100);  // half way through the fade-in: the mask at 128 * 127 / 256
  EXPECT_EQ(Shown(), ExpectedMaskBlend(0, kColours[1], 128 * 127 >> 8));
  // The fade scales the mask for the drawing, 128 * 127 >> 8 = 63, and must put it back. Left
  // scaled, it would make the next pass too faint and lose more with every faded frame.
  EXPECT_EQ(d->mask[1][0], 128);
  Frame(200 + 10);  // the next pass, whole
  EXPECT_EQ(Shown(), ExpectedMaskBlend(0, kColours[1], 128));
  // Column 116 is the first one right of the picture and stays black.
  EXPECT_EQ(Shown(kX + kSide, kY), 0u);
}

// "missing" has no member in the archive at all. "name13bytesxx" is exactly 13 characters, which
// leaves no room for a terminator in the 13-byte name field of the saved form.
TEST_F(EffectAnimations, DefinitionsTheLoaderRefusesLeaveTheSlotEmpty) {
  const char* refused[] = {"short",    "nosteps", "toomany",  "beyond",       "negative",
                           "nopics",   "missing", "frames31", "huge",         "nomask",
                           "smallmsk", "rgbmask", "",         "name13bytesxx"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    // The slot is filled again on every round, so the checks below show that a refused load also
    // removes what was there before.
    ASSERT_EQ(LoadEffectDefinition(1, "steps"), 1);
    EXPECT_EQ(LoadEffectDefinition(1, name), 0);
    EXPECT_EQ(g_effectManager->definitions[1], nullptr);
    // Slot 1's pictures begin 30 planes after slot 0's. A 31st picture would reach into the next
    // slot's planes, which is the case "frames31" covers.
    EXPECT_EQ(PlaneSurface(kEffectFirstPlane + 30), nullptr);  // the old pictures went too
  }
  // Slots run from 0 to 2, so 3 and -1 are the nearest values outside.
  EXPECT_EQ(LoadEffectDefinition(3, "steps"), 0);
  EXPECT_EQ(LoadEffectDefinition(-1, "steps"), 0);
  // The mask bit with another bit is dropped: no masks are looked for.
  ASSERT_EQ(LoadEffectDefinition(0, "keyed"), 1);
  // The file says 3; the table kept in memory holds 1, so drawing code sees a mode without the
  // mask bit.
  EXPECT_EQ(g_effectManager->definitions[0]->table.blendMode, 1);
  EXPECT_EQ(g_effectManager->definitions[0]->mask[0], nullptr);
  // Out-of-range instances and empty slots start nothing.
  StartEffectAnimation(16, 0, kX, kY, 0, 0);
  StartEffectAnimation(0, 2, kX, kY, 0, 0);
  StopEffectAnimation(-1, 1, 100);
  EXPECT_EQ(Frame(0), 0);
}

// The pictures are freed at once, but the instance had been drawn, so its place is still reported
// on one more frame. Nothing may be drawn from the freed planes on that frame.
TEST_F(EffectAnimations, UnloadingStopsItsInstancesWithOneErase) {
  ASSERT_EQ(LoadEffectDefinition(0, "hold"), 1);
  StartEffectAnimation(5, 0, kX, kY, 0, 1);
  EXPECT_EQ(Frame(0), 1);
  UnloadEffectDefinition(0);
  EXPECT_EQ(PlaneSurface(kEffectFirstPlane), nullptr);
  EXPECT_EQ(Frame(15), 1);
  EXPECT_EQ(Shown(), 0u);
  EXPECT_EQ(Frame(30), 0);
}

// ---- The saved form.

constexpr size_t kSlotBytes = 17, kInstanceBytes = 56;
// Instances follow the three slots: number 0 starts at byte 51 and number 7 at 51 + 7 * 56 = 443.
size_t InstanceAt(int i) { return 3 * kSlotBytes + kInstanceBytes * size_t(i); }

// The buffer is filled with 0xAA first, so a byte the save leaves unwritten shows up in
// comparisons instead of passing for zero.
std::vector<uint8_t> Saved() {
  std::vector<uint8_t> out(kEffectStateFileSize, 0xAA);
  SaveEffectState(out.data());
  return out;
}

TEST_F(EffectAnimations, SavedFormRoundTripsAndRestartsEachInstanceWhereItWas) {
  EXPECT_EQ(Saved(), std::vector<uint8_t>(kEffectStateFileSize, 0)) << "nothing loaded";
  ASSERT_EQ(LoadEffectDefinition(0, "steps"), 1);
  ASSERT_EQ(LoadEffectDefinition(2, "hold"), 1);
  StartEffectAnimation(0, 0, kX, kY, 0, 0);
  StartEffectAnimation(7, 2, -10, 700, 0, 1);
  // Drawing at 150 gives the instance a step and an elapsed time worth saving; the file holds
  // times relative to the start, not clock readings.
  Frame(150);
  const std::vector<uint8_t> before = Saved();
  ASSERT_EQ(before.size(), 947u);
  EXPECT_EQ(LoadLe32(&before[0]), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&before[4]), "steps");
  EXPECT_EQ(LoadLe32(&before[kSlotBytes]), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&before[2 * kSlotBytes + 4]), "hold");
  const uint8_t* i0 = &before[InstanceAt(0)];
  EXPECT_EQ(LoadLeI32(i0 + 8), 1);     // active
  EXPECT_EQ(LoadLeI32(i0 + 12), kX);   // x
  EXPECT_EQ(LoadLeI32(i0 + 32), 1);    // step
  EXPECT_EQ(LoadLe32(i0 + 44), 150u);  // elapsedMs
  EXPECT_EQ(LoadLeI32(&before[InstanceAt(7) + 16]), 700);
  ASSERT_EQ(CheckEffectState(before.data(), before.size()), 1);

  // Into a fresh manager some time later: the definitions are built again and the pass goes on.
  ASSERT_EQ(CreateEffectManager(), 1);
  // The clock is moved before loading because each start is worked out from the time of the load.
  // It becomes 9000 - 150 = 8850, so the frame at 9060 is 210 ms into the pass.
  platform::SetTestClock(kStart + 9000);
  LoadEffectState(before.data());
  ASSERT_NE(g_effectManager->definitions[0], nullptr);
  EXPECT_EQ(g_effectManager->definitions[1], nullptr);
  EXPECT_EQ(Instance(0).totalMs, 300);
  // Saved again before any frame is drawn, the state must match byte for byte, elapsed time
  // included.
  EXPECT_EQ(Saved(), before);
  Frame(9000 + 60);  // 210 ms into the pass
  EXPECT_EQ(Shown(), Seen(kColours[2], 255));
  // At x -10 the picture covers columns -10 to 5, so column 1 lies in the part that is still on
  // the page.
  EXPECT_EQ(Shown(1, 701), Seen(kColours[2], 255));  // the held instance at (-10, 700)
}

TEST_F(EffectAnimations, SavedValuesOutOfRangeAreRefusedAndAMissingDefinitionShowsNothing) {
  ASSERT_EQ(LoadEffectDefinition(0, "steps"), 1);
  StartEffectAnimation(0, 0, kX, kY, 0, 0);
  Frame(10);
  const std::vector<uint8_t> good = Saved();
  // Comparisons with NaN are false, so a range test that only refuses values below 0 or above 1
  // would let it through. It needs a case of its own.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    size_t at;
    int64_t value;  // int32, or for alpha the bits of a double
    bool isDouble;
  } cases[] = {
      {"present 2", 0, 2, false},
      {"active 2", InstanceAt(0) + 8, 2, false},
      {"definition 3", InstanceAt(0), 3, false},
      {"definition of an empty slot", InstanceAt(0), 1, false},
      {"step 100", InstanceAt(0) + 32, 100, false},
      {"step -1", InstanceAt(0) + 32, -1, false},
      {"held 5", InstanceAt(0) + 28, 5, false},
      {"x far away", InstanceAt(0) + 12, 1 << 30, false},
      {"alpha 2", InstanceAt(0) + 36, 0, true},
      {"alpha NaN", InstanceAt(0) + 36, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case changes one field in a fresh copy of a valid state, so a refusal can only come
    // from that field.
    std::vector<uint8_t> bad = good;
    if (c.isDouble) {
      RecordWriter w{&bad[c.at]};
      // For the alpha cases value is just a switch: 0 writes 2.0 and anything else writes NaN.
      w.F64(c.value ? nan : 2.0);
    } else {
      StoreLe32(&bad[c.at], uint32_t(int32_t(c.value)));
    }
    EXPECT_EQ(CheckEffectState(bad.data(), bad.size()), 0);
  }
  std::vector<uint8_t> unterminated = good;
  // Bytes 4 to 16 are the whole name field, so no terminator is left in it.
  std::memset(&unterminated[4], 'a', 13);
  EXPECT_EQ(CheckEffectState(unterminated.data(), unterminated.size()), 0);
  EXPECT_EQ(CheckEffectState(good.data(), good.size() - 1), 0);
  // An inactive instance's other fields are not used.
  std::vector<uint8_t> idle = good;
  // This is the definition field of instance 9, which was never started. The same 77 in an active
  // instance would be out of range.
  StoreLe32(&idle[InstanceAt(9)], 77);
  EXPECT_EQ(CheckEffectState(idle.data(), idle.size()), 1);

  // A definition whose files have gone keeps its slot and name and draws nothing.
  std::vector<uint8_t> gone = good;
  // Seven bytes include the terminator and cover the old "steps" completely. The archive has a
  // table of this name but no pictures.
  std::memcpy(&gone[4], "nopics", 7);
  LoadEffectState(gone.data());
  // Unlike a refused LoadEffectDefinition, which leaves the slot null, loading a state keeps an
  // entry marked with error -1, so the name survives into the next save.
  ASSERT_NE(g_effectManager->definitions[0], nullptr);
  EXPECT_EQ(g_effectManager->definitions[0]->error, -1);
  EXPECT_EQ(Frame(20), 0);
  EXPECT_EQ(Shown(), 0u);
  EXPECT_EQ(std::memcmp(&Saved()[4], "nopics", 7), 0);
}

}  // namespace
