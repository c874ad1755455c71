// Frame animations: tracks stepping under the test clock, the ".anm" reader's refusals, and slots
// loaded from archives made here (and by morowa-kit) into their planes.
#include "scene/animation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/planes.h"
#include "platform/clock.h"
#include "resources/zok_writer.h"
#include "shell/config.h"
#include "tests/support/archive_builder.h"

namespace {

namespace fs = std::filesystem;

// One step as a test writes it: the picture frame to show, how long the step lasts, and the
// percentage of that time spent fading in. A step of 200 ms with fade 50 is fully shown after 100
// ms.
struct Step {
  int32_t frame;
  uint32_t ms;
  int32_t fade;
};

// An ".anm" image: the given tracks from track 0, every other step -1.
std::vector<uint8_t> AnmBytes(const char* name,
                              const std::vector<std::pair<int32_t, std::vector<Step>>>& tracks) {
  // Zero bytes give unlisted tracks loop 0 and end any name shorter than its field. A name that
  // fills the field gets no terminator.
  std::vector<uint8_t> out(kAnmFileSize, 0);
  // Writes 32 bits with the low byte first, whatever the host's order: 100 becomes 64 00 00 00,
  // and -1 four FF bytes.
  auto put = [&](size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) out[at + b] = uint8_t(v >> (8 * b));
  };
  std::memcpy(out.data(), name, std::min(std::strlen(name), kAnmNameBytes));
  for (int t = 0; t < kAnimationTracks; ++t) {
    // A track is its 4-byte loop value and then its steps, so the first step's frame, time and
    // fade lie at 4, 8 and 12 from the track's start.
    const size_t track = kAnmNameBytes + kAnmTrackBytes * t;
    // A frame of -1 ends a track. The given steps overwrite these marks from the front, so the
    // first one left is the end; a track with no steps ends at once.
    for (int i = 0; i < kAnimationSteps; ++i) put(track + 4 + kAnmStepBytes * i, uint32_t(-1));
    // The test comes after the fill because unlisted tracks need their end marks too: a frame left
    // at 0 would count as a real step.
    if (t >= int(tracks.size())) continue;
    put(track, uint32_t(tracks[t].first));
    for (size_t i = 0; i < tracks[t].second.size(); ++i) {
      const Step& s = tracks[t].second[i];
      put(track + 4 + kAnmStepBytes * i, uint32_t(s.frame));
      put(track + 8 + kAnmStepBytes * i, s.ms);
      put(track + 12 + kAnmStepBytes * i, uint32_t(s.fade));
    }
  }
  return out;
}

// Each frame has its own width and x, so a test can tell which frame landed where: frame 2 is 10
// wide and placed at x 20.
std::vector<uint8_t> ZokBytes(int frames) {
  std::vector<ZokFrameImage> images;
  for (int f = 0; f < frames; ++f) {
    ZokFrameImage image;
    image.width = 8 + f, image.height = 4, image.x = 10 * f, image.y = 5;
    // Three bytes a pixel for the 24-bit picture, all of one value: 0 in frame 0, 40 in frame 1,
    // 80 in frame 2.
    image.planes.assign(size_t(3) * image.width * image.height, uint8_t(40 * f));
    images.push_back(image);
  }
  std::vector<uint8_t> out;
  EXPECT_TRUE(BuildZokFile(kZokfMagic, 24, images, out));
  return out;
}

// The slots, layers, planes, clock and game folder are globals, so each test starts from cleared
// records, time 5000 and a folder of its own, and hands the folder and clock back. Only the
// display device is shared by the whole suite.
class AnimationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
  }
  static void TearDownTestSuite() {
    ReleaseDisplayDevice();
    SetDisplayOverride(0, 0, 0, 0);
  }
  void SetUp() override {
    platform::UseTestClock(true, 5000);
    std::memset(g_animSlots, 0, sizeof g_animSlots);
    std::memset(g_layers, 0, sizeof g_layers);
    std::memcpy(savedFolder_, g_gameFolder, sizeof savedFolder_);
    // The process id keeps two runs at the same time from writing into, or removing, each other's
    // archives.
    folder_ = fs::temp_directory_path() / ("morowa_animation_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder_.string().c_str());
  }
  void TearDown() override {
    // Frees every frame plane of every slot, loaded or not, so a test that stopped at a failed
    // ASSERT leaves no pictures to the next one.
    for (int n = 0; n < kLayerCount; ++n)
      for (int f = 0; f < kAnimationFrames; ++f) FreePlane(AnimationPlaneBase(n) + f);
    std::memcpy(g_gameFolder, savedFolder_, sizeof savedFolder_);
    fs::remove_all(folder_);
    platform::UseTestClock(false);
  }
  // Slot n with tracks set straight into it, running from now on a visible layer.
  static void Start(int n, const std::vector<std::pair<int32_t, std::vector<Step>>>& tracks) {
    // ReadAnimationFile changes only the counts in the track states, so without this clearing a
    // second Start on a slot would inherit old steps and flags.
    std::memset(&g_animSlots[n], 0, sizeof g_animSlots[n]);
    // A failed ASSERT here leaves only Start, not the test that called it.
    ASSERT_TRUE(ReadAnimationFile(AnmBytes("pic", tracks).data(), kAnmFileSize, &g_animSlots[n]));
    g_layers[n].visible = 1;
    for (size_t t = 0; t < tracks.size(); ++t) {
      AnimationTrackState& s = g_animSlots[n].trackStates[t];
      s.running = 1, s.startMs = platform::NowMs(), s.fade = 1.0;
    }
  }
  char savedFolder_[sizeof g_gameFolder];
  fs::path folder_;
};

// The two-step loop of the format's description: frame 1 for 100 ms, frame 2 until 200 ms, then
// again from frame 1 (or, with stopAtEnd, the end after frame 2).
TEST_F(AnimationTest, TrackStepsLoopsAndEnds) {
  struct Case {
    const char* what;
    int32_t loop;
    bool stopAtEnd;
    std::vector<std::pair<uint32_t, int>> at;  // time since start -> shown step, -1 = ended
    uint32_t restartAt;                        // 0: never restarts
  };
  // A step keeps its last millisecond: step 0 still shows at 100 and step 1 from 101. The restart
  // happens in the call at 201 and the new round counts from there, so step 0 then holds until 301
  // and step 1 comes at 302.
  const Case cases[] = {
      {"loop", 1, false, {{0, 0}, {100, 0}, {101, 1}, {200, 1}, {201, 0}, {301, 0}, {302, 1}}, 201},
      {"stop at end", 1, true, {{50, 0}, {150, 1}, {201, -1}}, 0},
      {"no loop", 0, false, {{150, 1}, {250, -1}, {400, -1}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(g_animSlots, 0, sizeof g_animSlots);
    platform::SetTestClock(5000);
    Start(2, {{c.loop, {{1, 100, 0}, {2, 100, 0}}}});
    AnimationTrackState& s = g_animSlots[2].trackStates[0];
    s.stopAtEnd = c.stopAtEnd;
    s.waited = 1;
    int shown = 0;
    for (auto [ms, step] : c.at) {
      platform::SetTestClock(5000 + ms);
      const uint32_t bits = StepAnimations(0);
      // An ended track is folded into -1, so ending counts as a change of what is shown, just as a
      // new step does.
      const int now = s.running ? s.step : -1;
      EXPECT_EQ(now, step) << ms;
      // The result has one bit per slot, 4 for slot 2, and it is set only in the call that changes
      // the shown step. "no loop" ends at 250, so the call at 400 must give 0.
      EXPECT_EQ(bits, now != shown ? 4u : 0u) << ms;
      shown = now;
      if (ms == c.restartAt) EXPECT_EQ(s.startMs, 5000 + ms);
    }
    EXPECT_EQ(s.restarted, c.restartAt != 0);
    EXPECT_EQ(s.finished, c.restartAt == 0);
    EXPECT_EQ(IsAnimationWaited(), c.restartAt != 0);  // an ended track no longer holds the script
  }
}

TEST_F(AnimationTest, CatchesUpOneStepPerCallAfterAHiddenPause) {
  // The five steps take 500 ms in all, so the 1000 ms spent hidden outlast the whole track.
  Start(1, {{0, {{1, 100, 0}, {2, 100, 0}, {3, 100, 0}, {4, 100, 0}, {5, 100, 0}}}});
  g_layers[1].visible = 0;
  platform::AdvanceTestClock(1000);
  EXPECT_EQ(StepAnimations(0), 0u);  // hidden: nothing moves
  g_layers[1].visible = 1;
  const AnimationTrackState& s = g_animSlots[1].trackStates[0];
  // The clock stands still here. Each call moves one step although the time for all of them has
  // passed, and the fifth call ends the track; each reports slot 1's bit, 2.
  for (int expect = 1; expect <= 4; ++expect) {
    EXPECT_EQ(StepAnimations(0), 2u);
    EXPECT_EQ(s.step, expect);
  }
  EXPECT_EQ(StepAnimations(0), 2u);
  EXPECT_FALSE(s.running);
  // Inside the steps' time a far step is reached one call at a time as well.
  Start(1, {{0, {{1, 100, 0}, {2, 100, 0}, {3, 100, 0}, {4, 100, 0}}}});
  // 350 ms lies in step 3 (300 to 400), yet one call gets only from step 0 to step 1.
  platform::AdvanceTestClock(350);
  StepAnimations(0);
  EXPECT_EQ(s.step, 1);
}

TEST_F(AnimationTest, FadeInShareAndTheBackgroundRecompose) {
  Start(0, {{0, {{1, 200, 50}, {2, 100, 0}}}});
  const AnimationTrackState& s = g_animSlots[0].trackStates[0];
  // Half of 200 ms is the fade, so 50 ms gives 50 / 100 = 0.5 and 99 ms gives 0.99. Slot 0 reports
  // its bit while the share is below 1, though the step itself stays the same; from 100 ms on it
  // reports nothing.
  const struct {
    uint32_t ms;
    double fade;
    uint32_t bits;
  } table[] = {{0, 0.0, 1}, {50, 0.5, 1}, {99, 0.99, 1}, {100, 1.0, 0}, {150, 1.0, 0}};
  for (const auto& row : table) {
    platform::SetTestClock(5000 + row.ms);
    EXPECT_EQ(StepAnimations(0), row.bits) << row.ms;
    EXPECT_DOUBLE_EQ(s.fade, row.fade) << row.ms;
  }
  // The same fade on a sprite slot changes no bit by itself; from slot 1 the background is not stepped.
  platform::SetTestClock(5000);
  // Slot 0 is still running and, with the clock back at 5000, would report its bit again. The 0
  // below therefore shows both that slot 0 was left out and that slot 3's fade is silent.
  Start(3, {{0, {{1, 200, 50}}}});
  EXPECT_EQ(StepAnimations(1), 0u);
  // Start set the share to 1.0, so 0.0 proves that slot 3 was stepped even though no bit was
  // reported.
  EXPECT_DOUBLE_EQ(g_animSlots[3].trackStates[0].fade, 0.0);
  double fade = -1;
  // The third argument is the time since the track's start, so the clock plays no part: 60 ms of a
  // 100 ms fade is 0.6, still in step 0.
  EXPECT_EQ(ComputeAnimationStep(3, 0, 60, &fade), 0);
  EXPECT_DOUBLE_EQ(fade, 0.6);
}

TEST_F(AnimationTest, EmptyTracksRedrawRequestsAndStops) {
  Start(4, {{1, {}}});  // frameCount 0: runs out on its first step (and, looping, restarts)
  EXPECT_EQ(g_animSlots[4].trackStates[0].frameCount, 0);
  EXPECT_EQ(StepAnimations(0), 16u);
  EXPECT_EQ(g_animSlots[4].trackStates[0].restarted, 1);
  // With stopAtEnd the same looping track finishes instead of restarting, and that change is
  // reported as well.
  g_animSlots[4].trackStates[0].stopAtEnd = 1;
  EXPECT_EQ(StepAnimations(0), 16u);
  EXPECT_EQ(g_animSlots[4].trackStates[0].finished, 1);

  g_animSlots[5].redrawRequest = 1;  // hidden layer: the request still counts, once
  // The answer to a request is 7, not slot 5's own bit 32. The call uses the request up, so the
  // next one gives 0.
  EXPECT_EQ(StepAnimations(0), 7u);
  EXPECT_EQ(StepAnimations(0), 0u);

  Start(6, {{0, {{1, 100, 0}}}, {0, {{2, 100, 0}}}});
  StopAllAnimationTracks();
  EXPECT_FALSE(g_animSlots[6].trackStates[0].running || g_animSlots[6].trackStates[1].running);
  // Out-of-range slots and tracks, and states from a damaged save, stay inside the arrays.
  double fade = 0;
  EXPECT_EQ(ComputeAnimationStep(7, 0, 0, &fade), -1);
  EXPECT_EQ(ComputeAnimationStep(0, 100, 0, &fade), -1);
  // No file gives a count of 5000 or a step of -9. At 10 ms the answer must still be step 0, found
  // without using either value as an index.
  g_animSlots[6].trackStates[0].frameCount = 5000, g_animSlots[6].trackStates[0].step = -9;
  EXPECT_EQ(ComputeAnimationStep(6, 0, 10, &fade), 0);
}

TEST_F(AnimationTest, ReaderRefusesBadFilesAndChangesNothing) {
  // Frame 99 is accepted, as the end of this test shows, so the "frame 100" case goes just one
  // past what is allowed.
  const std::vector<uint8_t> good = AnmBytes("pic", {{1, {{1, 100, 0}, {99, 100, 0}}}});
  struct Case {
    const char* what;
    size_t size;
    size_t at;  // byte to change, or SIZE_MAX
    std::vector<uint8_t> bytes;
  };
  // Offset of the frame value in track 0's second step: past the name, the loop value and one
  // whole step.
  const size_t step1 = kAnmNameBytes + 4 + kAnmStepBytes;
  // Each case spoils one thing in a good file. The frame values are stored low byte first: FE FF
  // FF FF is -2, which unlike -1 is no end mark, and 00 00 00 40 is 0x40000000.
  const Case cases[] = {
      {"short by one byte", kAnmFileSize - 1, SIZE_MAX, {}},
      {"empty", 0, SIZE_MAX, {}},
      {"name without its zero", kAnmFileSize, 0, std::vector<uint8_t>(13, 'a')},
      {"empty name", kAnmFileSize, 0, {0}},
      {"frame 100", kAnmFileSize, step1, {100, 0, 0, 0}},
      {"frame -2", kAnmFileSize, step1, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"frame far beyond", kAnmFileSize, step1, {0, 0, 0, 0x40}},
  };
  AnimationSlot& slot = g_animSlots[3];
  // With every byte set to 0x5A, a write to any field before the refusal shows up in the memcmp
  // below.
  std::memset(&slot, 0x5A, sizeof slot);
  std::vector<uint8_t> before(sizeof slot);
  std::memcpy(before.data(), &slot, sizeof slot);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    if (c.at != SIZE_MAX) std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + c.at);
    EXPECT_EQ(ReadAnimationFile(bad.data(), c.size, &slot), 0);
    EXPECT_EQ(std::memcmp(before.data(), &slot, sizeof slot), 0);
  }
  // Values after a track's end are never used: accepted whatever they hold.
  std::vector<uint8_t> tail = good;
  const size_t step3 = kAnmNameBytes + 4 + kAnmStepBytes * 3;
  // 0xEEEEEEEE is negative and no end mark, so it would be refused in a live step. Step 2 already
  // ends the track, so step 3 is not checked.
  for (int b = 0; b < 12; ++b) tail[step3 + b] = 0xEE;
  ASSERT_EQ(ReadAnimationFile(tail.data(), tail.size(), &slot), 1);
  EXPECT_STREQ(slot.name, "pic");
  EXPECT_EQ(slot.tracks[0].loop, 1);
  EXPECT_EQ(slot.tracks[0].frame[1], 99);
  EXPECT_EQ(slot.tracks[0].stepMs[1], 100u);
  EXPECT_EQ(slot.trackStates[0].frameCount, 2);
  EXPECT_EQ(slot.trackStates[1].frameCount, 0);
  EXPECT_EQ(slot.trackStates[0].running, 0x5A5A5A5A);  // only the counts of the states change
}

TEST_F(AnimationTest, LoadsFramesFromArchivesAndUnloads) {
  // The tracks name only frames 1 and 2, while the picture has frames 0 to 2.
  const std::vector<uint8_t> anm = AnmBytes("bgpic", {{1, {{1, 100, 0}, {2, 100, 0}}}});
  std::vector<uint8_t> truncated(anm.begin(), anm.begin() + 1000);
  ASSERT_TRUE(WriteArchive((folder_ / "CHIP.ARC").string(),
                           {{"bg.anm", anm},
                            {"bgpic.zok", ZokBytes(3)},
                            {"cut.anm", truncated},
                            {"far.anm", AnmBytes("bgpic", {{0, {{3, 100, 0}}}})},
                            {"nopic.anm", AnmBytes("nothere", {{0, {{1, 100, 0}}}})}}));
  ASSERT_TRUE(WriteArchive((folder_ / "Chip_s.arc").string(),
                           {{"sp.anm", AnmBytes("spic", {{0, {{1, 50, 0}}}})}, {"spic.zok", ZokBytes(2)}}));

  // Refused before anything is touched: missing, short member.
  g_animSlots[0].x = 77;
  for (const char* name : {"none.anm", "cut.anm"}) {
    EXPECT_EQ(LoadAnimation(0, name, "CHIP.ARC"), 0) << name;
    EXPECT_EQ(g_animSlots[0].name[0], 0) << name;
  }
  EXPECT_EQ(LoadAnimation(7, "bg.anm", "CHIP.ARC"), 0);
  // Read, but its frames cannot be shown: a missing picture, a frame the picture lacks.
  EXPECT_EQ(LoadAnimation(0, "nopic.anm", "CHIP.ARC"), 0);
  EXPECT_EQ(LoadAnimation(0, "far.anm", "CHIP.ARC"), 0);
  // "far.anm" names a picture that exists but asks for frame 3 of its three. None of its planes
  // may stay behind after the refusal.
  EXPECT_EQ(PlaneSurface(AnimationPlaneBase(0)), nullptr);

  ASSERT_EQ(LoadAnimation(0, "bg.anm", "CHIP.ARC"), 1);
  const AnimationSlot& bg = g_animSlots[0];
  EXPECT_EQ(bg.x, 77);
  // All the frames of the picture are loaded, even frame 0, which no track shows. Frame f goes to
  // the slot's plane base plus f, with its size and place in frameInfo.
  for (int f = 0; f < 3; ++f) {
    int w = 0, h = 0;
    ASSERT_TRUE(GetPlaneSize(AnimationPlaneBase(0) + f, &w, &h)) << f;
    EXPECT_EQ(w, 8 + f);
    EXPECT_EQ(bg.frameInfo[f].width, 8 + f);
    EXPECT_EQ(bg.frameInfo[f].x, 10 * f);
  }
  EXPECT_EQ(PlaneSurface(AnimationPlaneBase(0) + 3), nullptr);

  ASSERT_EQ(LoadAnimation(1, "sp.anm", "Chip_s.arc"), 1);
  EXPECT_NE(PlaneSurface(AnimationPlaneBase(1) + 1), nullptr);

  UnloadAnimation(1, 1);  // keep: the slot stays for a reload
  EXPECT_EQ(PlaneSurface(AnimationPlaneBase(1)), nullptr);
  EXPECT_STREQ(g_animSlots[1].name, "spic");
  // Only the slot number is passed, so the reload depends on what the unload kept in the slot, the
  // picture name among it.
  ASSERT_EQ(LoadAnimationFrames(1), 1);
  EXPECT_NE(PlaneSurface(AnimationPlaneBase(1) + 1), nullptr);

  UnloadAnimation(0, 0);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(PlaneSurface(AnimationPlaneBase(0) + f), nullptr);
  // Without keep the whole slot is cleared: the marker 77 is gone, and so is the name a reload
  // would need.
  EXPECT_EQ(g_animSlots[0].x, 0);
  EXPECT_EQ(LoadAnimationFrames(0), 0);  // no picture named any more
}

TEST_F(AnimationTest, KitMakesTracksTheGameReads) {
  {
    // The braces close both streams, so the text is on disk before the kit reads it.
    std::ofstream txt(folder_ / "walk.txt");
    txt << "picture walker\n# a comment\ntrack 0 loop\n1 120\n2 80 50\n\ntrack 5\n0 300\n";
    std::ofstream bad(folder_ / "bad.txt");
    // Frame 100 is one past the highest allowed; the kit has to refuse it just as the reader does.
    bad << "picture walker\ntrack 0\n100 10\n";
  }
  // The last quote is left open and the path ends in a separator, so each command adds a file name
  // and closes the quote itself.
  const std::string kit = std::string("'" MOROWA_KIT "' anm make '") + (folder_ / "").string();
  ASSERT_EQ(std::system((kit + "walk.txt' '" + (folder_ / "walk.anm").string() + "'").c_str()), 0);
  EXPECT_NE(std::system((kit + "bad.txt' '" + (folder_ / "bad.anm").string() + "' 2>/dev/null").c_str()), 0);
  // A refused text must leave no output file, not even a partial one.
  EXPECT_FALSE(fs::exists(folder_ / "bad.anm"));
  std::ifstream in(folder_ / "walk.anm", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), kAnmFileSize);
  AnimationSlot& slot = g_animSlots[2];
  ASSERT_EQ(ReadAnimationFile(bytes.data(), bytes.size(), &slot), 1);
  EXPECT_STREQ(slot.name, "walker");
  EXPECT_EQ(slot.tracks[0].loop, 1);
  EXPECT_EQ(slot.trackStates[0].frameCount, 2);
  EXPECT_EQ(slot.tracks[0].frame[1], 2);
  EXPECT_EQ(slot.tracks[0].stepMs[1], 80u);
  // The third number on a step's line is its fade, here from "2 80 50".
  EXPECT_EQ(slot.tracks[0].fadePercent[1], 50);
  // Track 5 keeps its number from the text. It does not move up to follow track 0, and the tracks
  // between them stay empty.
  EXPECT_EQ(slot.trackStates[1].frameCount, 0);
  EXPECT_EQ(slot.tracks[5].loop, 0);
  EXPECT_EQ(slot.trackStates[5].frameCount, 1);
  EXPECT_EQ(slot.tracks[5].stepMs[0], 300u);
}

}  // namespace
