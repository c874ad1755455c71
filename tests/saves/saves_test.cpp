// Slot files and the system save: layout, round trips, refusals that change nothing, the quick and
// auto rotation and what a return to the title keeps.
#include "saves/saves.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "display/display.h"
#include "platform/files.h"
#include "platform/text.h"
#include "resources/zok_writer.h"
#include "saves/slot_file.h"
#include "scene/animation.h"
#include "scene/frame_driver.h"
#include "scene/overlays.h"
#include "scene/screen_effects.h"
#include "scene/weather.h"
#include "screens/glossary.h"
#include "screens/hotspot_map.h"
#include "shell/game.h"
#include "tests/script/script_fixture.h"
#include "tests/support/archive_builder.h"
#include "tests/text/window_fixture.h"
#include "text/choice_window.h"
#include "text/novel_page.h"
#include "text/reveal.h"

namespace {

class SavesTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
    std::filesystem::create_directories(dir_ / "save");
    std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", (dir_ / "save").c_str());
    std::snprintf(g_saveExtension, sizeof g_saveExtension, "ext");
    std::memset(g_layers, 0, sizeof g_layers);
    std::memset(g_animSlots, 0, sizeof g_animSlots);
    std::memset(g_keywordStates, 0, sizeof g_keywordStates);
    g_autoSaveRequested = 0;
    g_messageState.fontPercent = 100;  // as the game starts it
    Start("msg 1, 0, 0, \"hello\"\nvar 1, 7, 0, 1\npause\npause");
    WriteScript("title", "pause");
  }
  void TearDown() override {
    ReleaseDisplayDevice();
    SetDisplayOverride(0, 0, 0, 0);
    ScriptTest::TearDown();
  }

  // Some state in many blocks.
  void DressState() {
    for (int i = 0; i < kScriptVariableCount; ++i) Var(i) = int16_t(i * 7 - 5000);
    g_scriptCallStack.depth = 1;
    std::snprintf(g_scriptCallStack.frames[0].name, kScriptNameSize, "title");
    g_scriptCallStack.frames[0].pcOffset = 1;
    std::snprintf(g_messageState.text, sizeof g_messageState.text, "%s", "saved text");
    g_messageState.waiting = 1;
    g_layers[2].visible = 1;
    g_layers[2].scaleX = 1.5;
    g_layers[2].dstRect = {10, 20, 30, 40};
    g_animSlots[3].x = 77;
    std::snprintf(g_bgmState.name, sizeof g_bgmState.name, "x.ogg");
    std::snprintf(g_sceneTitle, sizeof g_sceneTitle, "%s", "a title");
    g_playTime.runMs = 4242;
    g_backlog.count = 0;
    SetScriptPc(2);
  }

  std::vector<uint8_t> Body(uint32_t now = 5000) {
    std::vector<uint8_t> out(kSlotBodySize);
    EncodeSlotBody(out.data(), 1, now);
    return out;
  }
  std::string Slot(int n) { return SaveSlotPath(n, 0); }
  static std::vector<uint8_t> Read(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
  }
  static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(platform::WriteFileAtomically(path, bytes.data(), bytes.size()));
  }
};

TEST_F(SavesTest, BlockOffsetsAndFieldsInPlace) {
  struct {
    int block;
    size_t offset;
  } const kOffsets[] = {{1, 0},        {2, 4},        {4, 25},       {6, 257},      {7, 15641},
                        {10, 22517},   {14, 913173},  {16, 922513},  {20, 2067917}, {27, 2069065},
                        {32, 2069130}, {36, 2069538}, {39, 2070825}, {40, 2072825}, {41, 2072903}};
  for (const auto& c : kOffsets) EXPECT_EQ(SlotBlockOffset(c.block), c.offset) << c.block;
  DressState();
  const std::vector<uint8_t> body = Body();
  EXPECT_EQ(std::memcmp(body.data() + 4, "START", 6), 0);
  EXPECT_EQ(body[21], 2);  // pc offset
  EXPECT_EQ(int16_t(body[2070825] | body[2070826] << 8), Var(0));
  EXPECT_EQ(std::memcmp(body.data() + 2072825, "a title", 8), 0);
  // The sprite layer's x scale as a little-endian double at its place in layer record 2.
  double scale;
  std::memcpy(&scale, body.data() + 22517 + 2 * (336 + 126832) + 144, 8);
  EXPECT_EQ(scale, 1.5);
}

TEST_F(SavesTest, SystemSaveRoundTripAndAWrongSizeKeptAside) {
  Var(1000) = 11, Var(2999) = -3, Var(5) = 9;
  g_readFlags.bits[123] = 0x40;
  g_keywordStates[256] = 2;
  g_playTime.totalMs = 987654;
  ASSERT_EQ(WriteSystemSave(), 1);
  const std::string path = (dir_ / "save" / "save000").string();
  EXPECT_EQ(Read(path).size(), kSystemSaveFileSize);
  Var(1000) = Var(2999) = Var(5) = 0;
  g_readFlags.bits[123] = 0;
  g_keywordStates[256] = 0;
  g_playTime.totalMs = 0;
  ASSERT_EQ(ReadSystemSave(), 1);
  EXPECT_EQ(Var(1000), 11);
  EXPECT_EQ(Var(2999), -3);
  EXPECT_EQ(Var(5), 0);  // not a persistent variable
  EXPECT_EQ(g_readFlags.bits[123], 0x40);
  EXPECT_EQ(g_keywordStates[256], 2);
  EXPECT_EQ(g_playTime.totalMs, 987654u);

  std::vector<uint8_t> cut = Read(path);
  cut.pop_back();
  Write(path, cut);
  Var(1000) = 5;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadSystemSave(), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(path), std::string::npos) << said;  // the player learns where it went
  EXPECT_NE(said.find("save000.bad"), std::string::npos) << said;
  EXPECT_EQ(Var(1000), 5);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Read(path + ".bad").size(), kSystemSaveFileSize - 1);
}

TEST_F(SavesTest, BothSlotShapesRoundTrip) {
  for (int withThumbnail : {0, 1}) {
    SCOPED_TRACE(withThumbnail);
    DressState();
    if (withThumbnail) {
      g_nextSaveThumbnail = static_cast<uint8_t*>(std::malloc(kThumbnailBytes));
      for (size_t i = 0; i < kThumbnailBytes; ++i) g_nextSaveThumbnail[i] = uint8_t(i * 31 / 7);
      g_nextSaveThumbnailValid = 1;
    }
    const std::vector<uint8_t> before = Body();
    ASSERT_EQ(SaveGame(101, 0), 1);
    const std::vector<uint8_t> file = Read(Slot(101));
    EXPECT_EQ(file.size() > kSlotBodySize, withThumbnail == 1);
    std::vector<uint8_t> thumb(kThumbnailBytes);
    EXPECT_EQ(ReadSaveSlotThumbnail(101, 0, thumb.data()), withThumbnail);
    if (withThumbnail) {
      EXPECT_EQ(std::memcmp(thumb.data(), g_nextSaveThumbnail, kThumbnailBytes), 0);
      g_nextSaveThumbnailValid = 0;
      FreeNextSaveThumbnail();
    }
    SaveSlotSummary summary;
    ASSERT_EQ(ReadSaveSlotSummary(101, 0, &summary), 1);
    EXPECT_STREQ(summary.text, "saved text");

    // Something else runs, then the slot comes back.
    for (int i = 0; i < kScriptVariableCount; ++i) Var(i) = 0;
    g_layers[2] = LayerRecord{};
    g_scriptCallStack = ScriptCallStack{};
    std::memset(g_sceneTitle, 0, sizeof g_sceneTitle);
    g_autoMode = AutoMode{1, 1, 40, 123};
    g_recomposeRequested = 0;
    ASSERT_EQ(LoadGame(101, 0), 1);
    // The load's own transition brings the scene in, with its extras: no return to the game holds
    // them back (the backlog screen it closes is only let go).
    EXPECT_EQ(g_recomposeRequested, 0);
    EXPECT_EQ(g_autoMode.messageLength, 0u);  // cleared whole, not only switched off
    EXPECT_EQ(g_autoMode.waitStarted, 0u);
    EXPECT_EQ(GetScriptPcOffset(), 2u);
    EXPECT_EQ(Var(999), int16_t(999 * 7 - 5000));
    EXPECT_EQ(Var(1000), 0);  // persistent variables live in the system save
    EXPECT_EQ(g_layers[2].scaleX, 1.5);
    std::vector<uint8_t> after = Body();
    // A load marks the message read, restarts tracks and turns the clocks' elapsed times back.
    for (int block : {6, 10, 33, 34})
      std::memset(after.data() + SlotBlockOffset(block), 0, kSlotBlockSizes[block]);
    std::vector<uint8_t> expected = before;
    for (int block : {6, 10, 33, 34})
      std::memset(expected.data() + SlotBlockOffset(block), 0, kSlotBlockSizes[block]);
    for (size_t i = 0; i < kSlotBodySize; ++i)
      if (after[i] != expected[i]) {
        ADD_FAILURE() << "first difference at " << i;
        break;
      }
    std::filesystem::remove(Slot(101));
  }
}

TEST_F(SavesTest, DamagedSlotsChangeNothing) {
  DressState();
  ASSERT_EQ(SaveGame(3, 0), 1);
  const std::vector<uint8_t> good = Read(Slot(3));
  auto damaged = [&](auto edit) {
    std::vector<uint8_t> bytes = good;
    edit(bytes);
    return bytes;
  };
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  std::vector<std::vector<uint8_t>> cases;
  for (size_t cut : {size_t(0), size_t(3), size_t(30), size_t(1000000), kSlotBodySize - 1})
    cases.push_back(std::vector<uint8_t>(good.begin(), good.begin() + std::min(cut, good.size())));
  cases.push_back(damaged([](auto& b) { b.push_back(0); }));
  // A thumbnail header whose packed size does not match the file.
  cases.push_back(damaged([&](auto& b) {
    std::vector<uint8_t> head(32);
    WriteThumbnailHeader(100, head.data());
    b.insert(b.begin(), head.begin(), head.end());
    b.insert(b.begin() + 32, 99, 0);
  }));
  cases.push_back(damaged([](auto& b) {  // a layer name without its zero
    std::memset(b.data() + SlotBlockOffset(10) + 64, 'a', 16);
  }));
  cases.push_back(damaged([&](auto& b) { put32(b, SlotBlockOffset(4), 9); }));         // depth 9
  cases.push_back(damaged([&](auto& b) { put32(b, SlotBlockOffset(3), 4000); }));      // pc past the body
  cases.push_back(damaged([&](auto& b) { put32(b, SlotBlockOffset(27), 5); }));        // movie mode 5
  cases.push_back(damaged([](auto& b) { std::memcpy(b.data() + 4, "nothere", 8); }));  // no such script

  // Something else is running when each load is tried.
  Var(3) = 1234;
  g_layers[1].visible = 1;
  const std::vector<uint8_t> state = Body();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Write(Slot(4), cases[i]);
    EXPECT_EQ(LoadGame(4, 0), 0);
    EXPECT_EQ(LoadGameTornDown(), 0);
    EXPECT_TRUE(Body() == state);
    SaveSlotSummary summary;
    EXPECT_EQ(ReadSaveSlotSummary(4, 0, &summary), i == 9 || i == 11 ? 1 : 0);  // the file alone is whole
  }
  EXPECT_EQ(LoadGame(7, 0), 0);  // missing
  EXPECT_TRUE(Body() == state);
}

TEST_F(SavesTest, QuickSavesRotateAndTiesGoToTheLargerSerial) {
  std::vector<int> order;
  for (int n = 0; n < 7; ++n) {
    const int slot = GetNextQuickSaveSlot();
    order.push_back(slot);
    ASSERT_EQ(SaveGame(slot, 0), 1);
    platform::AdvanceTestClock(10);
    // Every file gets the same time: only the serial tells them apart.
    const timespec same[2] = {{100, 0}, {100, 0}};
    utimensat(AT_FDCWD, Slot(slot).c_str(), same, 0);
  }
  EXPECT_EQ(order, (std::vector<int>{101, 102, 103, 104, 105, 101, 102}));
  EXPECT_EQ(GetNewestQuickSaveSlot(), 102);
  EXPECT_EQ(QuickSaveExists(), 1);
  // A later write time wins over any serial.
  const timespec later[2] = {{200, 0}, {200, 0}};
  utimensat(AT_FDCWD, Slot(104).c_str(), later, 0);
  EXPECT_EQ(FindNewestSave(1, 0), 104);
  EXPECT_EQ(FindNewestSave(0, 1), -1);
}

// Whether a save or a quick save exists is a fact of the save folder it was found in: another
// folder is searched again, and coming back finds the saves made there.
TEST_F(SavesTest, TheSaveFlagsAreThoseOfTheFolderInUse) {
  const std::filesystem::path other = dir_ / "other";
  std::filesystem::create_directories(other);
  const std::string saves(g_saveFolder);
  EXPECT_EQ(SaveExists(), 0);
  EXPECT_EQ(QuickSaveExists(), 0);
  ASSERT_EQ(SaveGame(GetNextQuickSaveSlot(), 0), 1);
  EXPECT_EQ(SaveExists(), 1);
  EXPECT_EQ(QuickSaveExists(), 1);
  std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", other.c_str());
  EXPECT_EQ(SaveExists(), 0);
  EXPECT_EQ(QuickSaveExists(), 0);
  std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", saves.c_str());
  EXPECT_EQ(SaveExists(), 1);
  EXPECT_EQ(QuickSaveExists(), 1);
}

TEST_F(SavesTest, AutoSavesSkipTheSamePlaceAndWaitForTheChoiceWindow) {
  g_autoSaveRequested = 1;
  ProcessAutoSaveRequest();
  EXPECT_TRUE(SaveSlotExists(1, 1));
  EXPECT_EQ(g_autoSaveRequested, 0u);
  // The same script and offset: dropped.
  g_autoSaveRequested = 1;
  ProcessAutoSaveRequest();
  EXPECT_FALSE(SaveSlotExists(2, 1));
  EXPECT_EQ(g_autoSaveRequested, 0u);
  // A choice still fading in holds it; the pass after it settles only ends the hold.
  SetScriptPc(2);
  g_choices.active = 1;
  g_choiceWindow.fading = 1;
  g_autoSaveRequested = 1;
  ProcessAutoSaveRequest();
  g_choiceWindow.fading = 0;
  ProcessAutoSaveRequest();
  EXPECT_FALSE(SaveSlotExists(2, 1));
  ProcessAutoSaveRequest();
  EXPECT_TRUE(SaveSlotExists(2, 1));
  g_choices.active = 0;
  // Five wrap to one.
  for (int n = 3; n <= 6; ++n) {
    platform::AdvanceTestClock(10);
    SetScriptPc(n % 2 ? 1 : 2);
    g_autoSaveRequested = 1;
    ProcessAutoSaveRequest();
    ASSERT_EQ(FindNewestSave(0, 1), (n - 1) % 5 + 1) << n;
  }
}

// What a load takes from the file rather than from the running game: the screen frame of variable
// 991 (none as well), the frame placements the script set, and running tracks, which hold their
// step for 800 ms before they restart.
TEST_F(SavesTest, ALoadTakesFramePlacementsTheScreenFrameAndTrackStartsFromTheFile) {
  std::vector<ZokFrameImage> frames(2);
  for (ZokFrameImage& f : frames) {
    f.width = 8, f.height = 4;
    f.planes.assign(size_t(3) * f.width * f.height, 90);
  }
  std::vector<uint8_t> zok;
  ASSERT_TRUE(BuildZokFile(kZokfMagic, 24, frames, zok));
  ASSERT_TRUE(WriteArchive((dir_ / "Chip_a.arc").string(), {{"anim.zok", zok}}));
  g_layers[1].visible = g_layers[1].animated = 1;
  AnimationSlot& slot = g_animSlots[1];
  std::snprintf(slot.name, sizeof slot.name, "anim");
  for (int32_t& f : slot.tracks[0].frame) f = -1;
  for (int i = 0; i < 5; ++i) slot.tracks[0].frame[i] = i % 2, slot.tracks[0].stepMs[i] = 1000;
  ASSERT_EQ(LoadAnimationFrames(1), 1);
  slot.frameInfo[1].x = 50, slot.frameInfo[1].y = 60;  // placed by the script
  AnimationTrackState& track = slot.trackStates[0];
  track.frameCount = 5, track.running = 1, track.waited = 1, track.fade = 1.0, track.step = 2;
  track.startMs = platform::NowMs() - 2500;
  Var(991) = 0;
  ASSERT_EQ(SaveGame(1, 0), 1);

  Var(991) = 1;
  ASSERT_EQ(SetScreenFrame(1), 1);
  ASSERT_EQ(LoadGame(1, 0), 1);
  EXPECT_EQ(g_screenFrame.kind, 0);
  EXPECT_EQ(slot.frameInfo[1].x, 50);
  EXPECT_EQ(slot.frameInfo[1].y, 60);
  EXPECT_EQ(slot.frameInfo[1].width, 8);
  for (int ms = 15; ms < 800; ms += 15) {
    platform::AdvanceTestClock(15);
    StepAnimations(0);
    ASSERT_EQ(track.step, 2) << ms;
    ASSERT_EQ(track.running, 1) << ms;
  }
  platform::AdvanceTestClock(30);
  StepAnimations(0);
  EXPECT_EQ(track.step, 0);  // restarted
  EXPECT_EQ(track.waited, 1);
  SetScreenFrame(0);
}

// A load puts up the skin the save's system variable 978 asks for (10, or the settings' skin), not
// the one that happens to be loaded, whatever number the saved message state gives.
TEST_F(SavesTest, ALoadPutsUpTheSkinOfItsVariable978) {
  ArchiveMembers members = SkinMembers(10, {});
  ASSERT_TRUE(WriteArchive((dir_ / "CHIP.ARC").string(), members));
  g_gameConfig[ConfigIndex::WindowSkin] = 0;
  Var(978) = 10;
  g_messageState.skin = 10;  // as the variable instruction leaves it
  ASSERT_EQ(SaveGame(3, 0), 1);
  g_messageState.skin = 0;  // skin 0 shown (here: none, its files are missing)
  Var(978) = 0;
  ASSERT_EQ(LoadGame(3, 0), 1);
  EXPECT_EQ(g_messageState.skin, 10);
  EXPECT_EQ(g_messageWindowSkin.frameCount, 49);

  // Back to a save of the settings' skin while skin 10 is up: skin 0 is asked for (and fails here,
  // its files missing), rather than skin 10 staying.
  Var(978) = 0;
  g_messageState.skin = 0;
  ASSERT_EQ(SaveGame(4, 0), 1);
  g_messageState.skin = 10;
  ASSERT_EQ(LoadGame(3, 0), 1);
  ASSERT_EQ(g_messageWindowSkin.frameCount, 49);
  ASSERT_EQ(LoadGame(4, 0), 1);
  EXPECT_EQ(g_messageState.skin, 0);
  EXPECT_EQ(g_messageWindowSkin.frameCount, 0);
  FreeWindowSkin();
}

// What the instructions can leave in the records loads again: fade modes of any 16-bit value, a
// negative novel mode, an angle gathered by many turns, a frame as large as a picture may be. A
// screen effect whose parameters lie beyond any operand (a damaged file) is refused, not run.
TEST_F(SavesTest, WhatTheScriptCanStoreLoadsAndDamageIsRefused) {
  struct Case {
    const char* what;
    std::function<void()> set;
    int loads;
  } cases[] = {
      {"fade mode 2", [] { g_layers[1].fadeMode = 2; }, 1},
      {"zoom fade mode -3", [] { g_layers[1].zoomFadeMode = -3; }, 1},
      {"novel mode -1", [] { g_novelPage.mode = -1; }, 1},
      {"angle of many turns", [] { g_layers[1].angle = g_layers[1].angleFrom = 1.1e6; }, 1},
      {"inset picture 400 x 9000",
       [] { g_insetFrame.pictureInfo.width = 400, g_insetFrame.pictureInfo.height = 9000; }, 1},
      {"screen effect INT_MIN / -1",
       [] {
         g_screenEffect.type = 1, g_screenEffect.count = 1;
         g_screenEffect.p2 = -1, g_screenEffect.p4 = INT32_MIN;
       },
       0},
  };
  for (const Case& c : cases) {
    std::memset(g_layers, 0, sizeof g_layers);
    g_novelPage = NovelPage{};
    g_insetFrame = InsetFrame{};
    g_screenEffect = ScreenEffect{};
    c.set();
    ASSERT_EQ(SaveGame(5, 0), 1) << c.what;
    g_screenEffect = ScreenEffect{};
    EXPECT_EQ(LoadGame(5, 0), c.loads) << c.what;
  }
  std::memset(g_layers, 0, sizeof g_layers);
  g_novelPage = NovelPage{};
  g_insetFrame = InsetFrame{};
  g_screenEffect = ScreenEffect{};
}

// The keyword links of the message shown before a load are not the loaded game's: a slot saved
// where no message waits for a click (at a choice, in either mode) leaves no link to hover or click.
TEST_F(SavesTest, ALoadLeavesNoKeywordLinkOfTheGameItReplaces) {
  for (int novel : {0, 1}) {
    SCOPED_TRACE(novel);
    g_messageState.waitClick = 0;
    g_choices.active = 1;
    g_novelPage.on = novel;
    g_backlog.count = 0;
    ASSERT_EQ(SaveGame(6, 0), 1);
    g_linkRegions.assign(1, LinkRegion{3, RECT{10, 10, 50, 30}});
    ASSERT_EQ(LoadGame(6, 0), 1);
    g_messageWindowFade.shown = 1;
    EXPECT_EQ(FindGameLinkAtPoint(20, 20), -1);
  }
  g_choices.active = 0;
  g_novelPage = NovelPage{};
  g_linkRegions.clear();
}

// The music instructions store any balance their signed byte gives; a save made then loads.
TEST_F(SavesTest, AMusicBalanceOutsideZeroToTenStillLoads) {
  for (const int32_t balance : {11, -1, 127}) {
    g_bgmState.balance = balance;
    ASSERT_EQ(SaveGame(2, 0), 1);
    g_bgmState.balance = 5;
    EXPECT_EQ(LoadGame(2, 0), 1) << balance;
    EXPECT_EQ(g_bgmState.balance, balance);
  }
}

TEST_F(SavesTest, ReturnToTitleKeepsWhatOutlivesAPlaythrough) {
  DressState();
  ASSERT_EQ(SetScreenFrame(1), 1);  // letterbox bars
  g_weather.type = 3, g_weather.density = 40, g_weather.enabled = 1;
  g_hotspotMap.loaded = 1;
  std::snprintf(g_hotspotMap.tblName, sizeof g_hotspotMap.tblName, "map.tbl");
  g_readFlags.bits[7] = 1;
  g_keywordStates[3] = 1;
  Var(993) = Var(999) = 4;
  g_playTime.totalMs = 55;
  ASSERT_EQ(ResetToTitle(0), 1);
  EXPECT_STREQ(g_scriptVm.name, "title");
  EXPECT_EQ(g_scriptCallStack.depth, 0u);
  EXPECT_EQ(g_layers[2].visible, 0);
  EXPECT_EQ(g_sceneTitle[0], 0);
  EXPECT_EQ(Var(993), 0);
  EXPECT_EQ(Var(999), 0);
  EXPECT_EQ(Var(998), int16_t(998 * 7 - 5000));
  EXPECT_EQ(Var(2000), int16_t(2000 * 7 - 5000));
  EXPECT_EQ(g_readFlags.bits[7], 1);
  EXPECT_EQ(g_keywordStates[3], 1);
  EXPECT_EQ(g_playTime.totalMs, 55u);
  EXPECT_EQ(IsHotspotMapLoaded(), 0);  // its clicks and keys would still take the title's input
  EXPECT_EQ(g_screenFrame.kind, 0);    // the bars fade out with the title's transition
  EXPECT_EQ(g_screenFrame.direction, -1);
  EXPECT_EQ(g_screenFrame.fadeClock.duration, 500u);
  const WeatherState none{};
  EXPECT_EQ(std::memcmp(&g_weather, &none, sizeof none), 0);  // a new game's saves record no weather
  EXPECT_EQ(g_hotspotMap.tblName[0], 0);
  std::filesystem::remove(dir_ / "title.zun");
  EXPECT_EQ(ResetToTitle(0), 0);
}

TEST_F(SavesTest, FailedWritesKeepTheOldFileAndLeaveNoTemporaries) {
  ASSERT_EQ(SaveGame(5, 0), 1);
  const std::vector<uint8_t> old = Read(Slot(5));
  // Only hidden temporaries: no slot search sees them, and the start removes them.
  for (const std::string& name : platform::ListFolder(g_saveFolder)) EXPECT_NE(name[0], '.') << name;
  Write((dir_ / "save" / "x").string(), {1});
  FILE* stray = std::fopen((dir_ / "save" / ".morowa-save006.ext.tmp").c_str(), "wb");
  std::fclose(stray);
  RemoveSaveLeftovers();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "save" / ".morowa-save006.ext.tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "save" / "x"));
  // A write that fails says which file, for the slot and the system save alike, named as the
  // terminal shows it: the save folder is kept in code page 932 (here "goneセーブ").
  char folder[sizeof g_saveFolder];
  std::memcpy(folder, g_saveFolder, sizeof folder);
  std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", (dir_ / "gone\x83\x5a\x81\x5b\x83\x75").c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(SaveGame(5, 0), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find((dir_ / "goneセーブ" / "save000").string()), std::string::npos) << said;
  EXPECT_NE(said.find(platform::Cp932ToUtf8(SaveSlotPath(5, 0))), std::string::npos) << said;
  EXPECT_NE(SaveSlotPath(5, 0).find("\x83\x5a"), std::string::npos);
  std::memcpy(g_saveFolder, folder, sizeof folder);
  if (geteuid() != 0) {  // root writes into read-only folders
    chmod(g_saveFolder, 0500);
    Var(1) = 99;
    EXPECT_EQ(SaveGame(5, 0), 0);
    chmod(g_saveFolder, 0700);
    EXPECT_TRUE(Read(Slot(5)) == old);
  }
}

}  // namespace
