// The scene-replay screen without its pictures: list lines, the playback program of each region,
// drops, removals and the icon, the automatic scroll, slot files, the confirmed slot actions
// (which never touch a game save) and the texts of rows and slots. Then over its pictures: which
// of them it holds while shown, and a slot screen whose pictures went bad after the check.
#include "screens/replay_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "screens/confirm_dialog.h"
#include "script/script.h"
#include "shell/config.h"
#include "tests/display/display_fixture.h"
#include "tests/support/archive_builder.h"
#include "tests/support/picture_files.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(HxrList, LinesAreTakenOrSkipped) {
  const std::string longTitle(1023 - 14, 'x');
  struct Case {
    std::string line;
    int accepted;
  } cases[] = {
      {"1000 1 2 t.zok Title Desc", 1},        {"1000 1 2 t.zok Title", 0},       // five fields
      {"1000 1 2 t.zok Title Desc more", 1},                                      // a seventh is ignored
      {"1000\t1  2 t.zok Title Desc\r", 1},                                       // blanks of any kind, CR LF
      {"x 1 2 t.zok Title Desc", 0},                                              // not a number
      {"1000 1 2x t.zok Title Desc", 0},       {"3000 1 2 t.zok Title Desc", 0},  // flag outside 0..2999
      {"-1 1 2 t.zok Title Desc", 0},          {"2999 99999999999 2 t.zok Title Desc", 0},  // past int32
      {"1 2 3 a.zok " + longTitle + " d", 1},                                               // 1,023 bytes
      {"1 2 3 a.zok " + longTitle + "x d", 0},                                              // 1,024
  };
  for (const Case& c : cases) {
    std::vector<HxrEntry> out;
    EXPECT_EQ(ParseHxrList(c.line.data(), c.line.size(), &out), c.accepted) << c.line.substr(0, 40);
  }
  const std::string file = "1000 -2 70000 a.zok A d1\r\nbad\n2 0 0 b.zok B d2";
  std::vector<HxrEntry> out;
  ASSERT_EQ(ParseHxrList(file.data(), file.size(), &out), 2);
  EXPECT_EQ(out[0].param1, -2);
  EXPECT_EQ(out[0].param2, 70000);
  EXPECT_EQ(out[0].thumbnailName, "a.zok");
  EXPECT_EQ(out[1].title, "B");
  EXPECT_EQ(out[1].description, "d2");
}

TEST(HxrList, LoadsAtMost200Records) {
  TempFolder folder;
  for (int lines : {200, 201}) {
    std::ofstream f("HXRList.txt");
    for (int i = 0; i < lines; ++i) f << i << " 0 0 t.zok T D\n";
    f << "junk line\n";  // not counted
    f.close();
    HxrScreen s{};
    EXPECT_EQ(LoadHxrList(&s), lines == 200 ? 1 : 0) << lines;
    EXPECT_EQ(s.records.size(), lines == 200 ? 200u : 0u);
  }
  std::filesystem::remove("HXRList.txt");
  HxrScreen s{};
  EXPECT_EQ(LoadHxrList(&s), 0);  // neither the file nor the archive
}

class HxrScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    UseQuietSettings();
    g_hxrScreen = new HxrScreen{};
    HxrScreen& s = S();
    for (int r = 0; r < 12; ++r) {
      HxrEntry e{};
      e.flagVariable = 1000 + r;
      e.param1 = r == 1 ? 70000 : r;
      e.param2 = r == 1 ? -2 : 10 + r;
      e.title = "T" + std::to_string(r);
      s.records.push_back(e);
      g_scriptVariables[1000 + r] = r == 3 ? 0 : 1;  // all seen but record 3
    }
    s.mainParts.assign(kHxrMainParts, ZokFrameInfo{});
    s.mainParts[16] = ZokFrameInfo{18, 300, 282, 286, 0, 0};
    s.mainParts[30] = ZokFrameInfo{230, 330, 40, 286, 0, 0};
    s.mainParts[46] = ZokFrameInfo{20, 436, 982, 188, 0, 0};
    s.dataParts.assign(kHxrDataParts, ZokFrameInfo{});
    s.dataParts[15] = ZokFrameInfo{24, 470, 960, 116, 0, 0};
    OpenHxrScreen(g_scriptVariables, 9);
  }
  void TearDown() override {
    DestroyHxrScreen();
    ClearPendingRequests();
    g_transition = TransitionState{};
    g_gameConfig = {};
  }
  void UseQuietSettings() {
    g_gameConfig = {};
    g_gameConfig[ConfigIndex::SeMute] = 1;
    g_gameConfig[ConfigIndex::NoCursorGlide] = 1;
    g_gameConfig[ConfigIndex::ConfirmDialogs] = 0;  // every question answers Yes at once
    ClearPendingRequests();
    std::memset(g_scriptVariables, 0, sizeof g_scriptVariables);
    std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", folder_.File("").c_str());
  }
  static HxrScreen& S() { return *g_hxrScreen; }
  static void SetList(std::initializer_list<int> records, int icon = 0) {
    HxrScreen& s = S();
    s.playListLength = 0;
    for (int r : records) s.playList[s.playListLength++] = r;
    s.playIcon = icon;
    s.scrollBars[0]->totalRows = s.playListLength;
  }
  static std::vector<int> List() { return std::vector<int>(S().playList, S().playList + S().playListLength); }
  static std::vector<uint8_t> Program() {
    return std::vector<uint8_t>(S().program, S().program + S().programSize);
  }
  // A press on the region at (x, y), the pointer moved to (tx, ty), the release.
  static void Drag(int region, int x, int y, int tx, int ty) {
    S().hoveredRegion = region;
    HandleHxrClick(9, x, y, 0);
    HandleHxrMouseMove(0, tx, ty);
    HandleHxrDrop();
  }
  TempFolder folder_;
};

std::vector<uint8_t> SetVar(int v, int x) {
  return {0x03, 0x01, uint8_t(v), uint8_t(v >> 8), 0, uint8_t(x), uint8_t(x >> 8), 0};
}
std::vector<uint8_t> Scene(int p1, int p2) {
  std::vector<uint8_t> out = SetVar(701, p1), b = SetVar(765, p2);
  out.insert(out.end(), b.begin(), b.end());
  for (char c : {'\x09', 'E', 'V', 'E', 'X', 'E', 'C', '\0'}) out.push_back(uint8_t(c));
  return out;
}
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
const std::vector<uint8_t> kEnd = {0x0A, 0x00, 0xFF};

TEST_F(HxrScreenTest, ProgramOfEachRegion) {
  EXPECT_EQ(S().seenCount, 11);
  SetList({2, 1}, 1);
  S().hoveredRegion = 2;  // from the start: two entries make 75 bytes
  ASSERT_EQ(BuildHxrPlaybackProgram(&S()), 1);
  EXPECT_EQ(Program(),
            Join({SetVar(901, -1), SetVar(901, 0), Scene(2, 12), SetVar(901, 1), Scene(70000, -2), kEnd}));
  EXPECT_EQ(Program().size(), 75u);
  // 70000 is 0x11170: its low 16 bits 70 11; -2 is FE FF.
  EXPECT_EQ(std::vector<uint8_t>(S().program + 53, S().program + 55), (std::vector<uint8_t>{0x70, 0x11}));
  EXPECT_EQ(std::vector<uint8_t>(S().program + 61, S().program + 63), (std::vector<uint8_t>{0xFE, 0xFF}));

  S().hoveredRegion = 3;  // from the icon
  ASSERT_EQ(BuildHxrPlaybackProgram(&S()), 1);
  EXPECT_EQ(Program(), Join({SetVar(901, -1), SetVar(901, 1), Scene(70000, -2), kEnd}));

  S().scrollBars[1]->topRow = 1;
  S().hoveredRegion = 33 + 2;  // the play button of the sixth seen scene, record 6
  ASSERT_EQ(BuildHxrPlaybackProgram(&S()), 1);
  EXPECT_EQ(Program(), Join({SetVar(901, -1), Scene(6, 16), kEnd}));

  S().hoveredRegion = 5;
  EXPECT_EQ(BuildHxrPlaybackProgram(&S()), 0);

  // Play all with nothing seen: 11 bytes, and the playback still starts.
  std::memset(g_scriptVariables, 0, sizeof g_scriptVariables);
  UpdateHxrSeenFlags(&S(), g_scriptVariables);
  S().hoveredRegion = 23;
  HandleHxrClick(9, 0, 0, 0);
  EXPECT_EQ(Program(), Join({SetVar(901, -1), kEnd}));
  EXPECT_EQ(S().open, 0);
  EXPECT_EQ(IsHxrPlaybackRequested(), 1);
  uint32_t size = 0;
  uint8_t* copy = nullptr;
  ASSERT_EQ(CopyHxrPlaybackProgram(&size, &copy), 1);
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(std::memcmp(copy, S().program, size), 0);
  std::free(copy);
}

TEST_F(HxrScreenTest, ThumbnailDropsAppendAndInsert) {
  // Cell 0 holds record 0; cell 3 (second row) record 4, record 3 not being seen.
  Drag(24, 450, 250, 100, 600);  // into the append zone
  EXPECT_EQ(List(), (std::vector<int>{0}));
  Drag(27, 450, 400, 100, 300);  // band 0: before the first entry
  EXPECT_EQ(List(), (std::vector<int>{4, 0}));
  EXPECT_EQ(S().playIcon, 0);
  Drag(25, 640, 250, 100, 340);  // band 1
  EXPECT_EQ(List(), (std::vector<int>{4, 1, 0}));
  EXPECT_EQ(S().playIcon, 1);
  Drag(24, 450, 250, 700, 700);  // nowhere
  EXPECT_EQ(List(), (std::vector<int>{4, 1, 0}));
  EXPECT_EQ(S().scrollBars[0]->totalRows, 3);
  // A full list takes no thumbnail.
  SetList({});
  for (int k = 0; k < kHxrPlayListMax; ++k) S().playList[S().playListLength++] = 0;
  Drag(24, 450, 250, 100, 300);
  EXPECT_EQ(S().playListLength, kHxrPlayListMax);
}

TEST_F(HxrScreenTest, RowDropsMoveTheIconEntry) {
  struct Case {
    int row, targetY;  // press on row, release in band (targetY - 286) / 30
    std::vector<int> list;
    int icon;
  } cases[] = {
      {0, 290, {5, 6, 7, 8}, 0},                             // onto itself
      {0, 320, {5, 6, 7, 8}, 0},                             // just after itself
      {0, 350, {6, 5, 7, 8}, 1}, {0, 410, {6, 7, 8, 5}, 3},  // after the last
      {3, 290, {8, 5, 6, 7}, 0}, {2, 330, {5, 7, 6, 8}, 1},
  };
  for (const Case& c : cases) {
    SetList({5, 6, 7, 8});
    Drag(10 + c.row, 100, 290 + 30 * c.row, 100, c.targetY);
    EXPECT_EQ(List(), c.list) << c.row << " " << c.targetY;
    EXPECT_EQ(S().playIcon, c.icon) << c.row << " " << c.targetY;
    EXPECT_EQ(S().drag.active, 0);
  }
}

TEST_F(HxrScreenTest, RightClickRemovesARowAndMovesTheIcon) {
  struct Case {
    int icon, removed, iconAfter;
  } cases[] = {{2, 2, 1}, {0, 0, 0}, {2, 0, 1}, {1, 2, 1}};
  for (const Case& c : cases) {
    SetList({5, 6, 7, 8}, c.icon);
    S().hoveredRegion = 10 + c.removed;
    HandleHxrClick(9, 100, 300, 1);
    EXPECT_EQ(S().playListLength, 3);
    EXPECT_EQ(S().playIcon, c.iconAfter) << c.icon << " " << c.removed;
    EXPECT_EQ(S().open, 1);
  }
  // Inside the drop zone the secondary button does nothing; elsewhere it goes back.
  S().hoveredRegion = 0;
  HandleHxrClick(9, 100, 600, 1);
  EXPECT_EQ(S().open, 1);
  HandleHxrClick(9, 600, 700, 1);
  EXPECT_EQ(S().open, 0);
  EXPECT_EQ(S().scrollBars[0], nullptr);
}

TEST_F(HxrScreenTest, AutomaticScrollStepsEvery250Ms) {
  SetList({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // 12 entries: tops 0..2
  S().dirty = 0;
  S().dropTarget = HxrDrop::ScrollDown;
  DrawHxrScreen(200, 9, nullptr);
  EXPECT_EQ(S().scrollBars[0]->topRow, 0);
  DrawHxrScreen(50, 9, nullptr);
  EXPECT_EQ(S().scrollBars[0]->topRow, 1);
  EXPECT_EQ(S().dirty, 1);
  DrawHxrScreen(249, 9, nullptr);
  EXPECT_EQ(S().scrollBars[0]->topRow, 1);
  DrawHxrScreen(1, 9, nullptr);
  EXPECT_EQ(S().scrollBars[0]->topRow, 2);
  EXPECT_EQ(S().dropTarget, 0);  // the last row came into view
  S().dropTarget = HxrDrop::ScrollUp;
  DrawHxrScreen(250, 9, nullptr);
  DrawHxrScreen(250, 9, nullptr);
  EXPECT_EQ(S().scrollBars[0]->topRow, 0);
  EXPECT_EQ(S().dropTarget, 0);
}

TEST_F(HxrScreenTest, ReturningAfterAPlaybackPlacesTheIcon) {
  SetList({0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1}, 1);
  for (int entry : {-1, 13, -7}) {  // none, or outside the list: the icon stays
    g_scriptVariables[901] = int16_t(entry);
    ReturnToHxrScreen(g_scriptVariables, 9);
    EXPECT_EQ(S().playIcon, 1) << entry;
  }
  g_scriptVariables[901] = 12;
  ReturnToHxrScreen(g_scriptVariables, 9);
  EXPECT_EQ(S().playIcon, 12);
  EXPECT_EQ(S().scrollBars[0]->topRow, 3);  // brought into view
  EXPECT_EQ(S().open, 1);
  EXPECT_EQ(S().playListLength, 13);
}

// A save made during a playback, loaded after the screen was shut: the return makes the bars anew,
// and the list that stayed must still scroll to its end.
TEST_F(HxrScreenTest, AReturnAfterTheScreenShutKeepsTheListScrollable) {
  SetList({0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 0}, 2);
  CloseHxrScreen(&S());
  ASSERT_EQ(S().scrollBars[0], nullptr);
  g_scriptVariables[901] = -1;
  ReturnToHxrScreen(g_scriptVariables, 9);
  ASSERT_NE(S().scrollBars[0], nullptr);
  EXPECT_EQ(S().scrollBars[0]->totalRows, 12);
  S().hoveredRegion = 8;  // the list's down arrow
  HandleHxrClick(9, 0, 0, 0);
  HandleHxrClick(9, 0, 0, 0);
  HandleHxrClick(9, 0, 0, 0);
  EXPECT_EQ(S().scrollBars[0]->topRow, 2);
}

TEST_F(HxrScreenTest, SlotFilesRoundTripAndRefuseDamage) {
  SetList({5, 2, 9}, 1);
  const std::vector<uint8_t> example = {3, 0, 0, 0, 5, 0, 2, 0, 9, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(EncodeHxrSlot(S()), example);
  ASSERT_EQ(SaveHxrSlot(4), 1);
  EXPECT_EQ(ReadBytes(folder_.File("hxr005.dat")), example);
  ReadHxrSlotInfo(&S(), 4);
  EXPECT_EQ(S().slotInfos[4].exists, 1);
  EXPECT_EQ(S().slotInfos[4].count, 3);
  EXPECT_EQ(S().slotInfos[4].iconRecord, 2);

  SetList({7});
  ASSERT_EQ(LoadHxrSlot(&S(), 4), 1);
  EXPECT_EQ(List(), (std::vector<int>{5, 2, 9}));
  EXPECT_EQ(S().playIcon, 1);

  auto patched = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> f = example;
    f[at] = v;
    return f;
  };
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      std::vector<uint8_t>(example.begin(), example.end() - 1),  // short
      Join({example, {0}}),                                      // long
      patched(0, 0),                                             // count 0
      patched(0, 101),
      patched(8, 12),  // record 12 of 12
      patched(10, 1),  // first row past the list
      patched(14, 3),  // icon past the list
  };
  for (size_t k = 0; k < bad.size(); ++k) {
    std::ofstream(folder_.File("hxr006.dat"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bad[k].data()), std::streamsize(bad[k].size()));
    SetList({7, 8}, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadHxrSlot(&S(), 5), 0) << k;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("hxr006.dat"), std::string::npos) << k << said;  // a refusal is named
    EXPECT_EQ(List(), (std::vector<int>{7, 8})) << k;
    ReadHxrSlotInfo(&S(), 5);
    EXPECT_EQ(S().slotInfos[5].exists, 1);
    EXPECT_EQ(S().slotInfos[5].iconRecord, -1) << k;  // its row shows no scene
  }
  DeleteHxrSlot(4, &S());
  EXPECT_FALSE(std::filesystem::exists(folder_.File("hxr005.dat")));
  EXPECT_EQ(S().slotInfos[4].exists, 0);
  EXPECT_EQ(LoadHxrSlot(&S(), 4), 0);
  SetList({});
  EXPECT_EQ(SaveHxrSlot(0), 0);  // an empty list is not saved

  // A write that fails says so: the screen goes back to the list as after a save.
  SetList({5});
  std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s",
                folder_.File("gone\x83\x5a\x81\x5b\x83\x75").c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(SaveHxrSlot(2), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("goneセーブ/hxr003.dat"), std::string::npos)
      << said;  // the folder is kept in code page 932
}

// Every question the replay screen asks sets only its own request, and its answer reaches only
// the replay's slot files: the game's saves stay as they were.
TEST_F(HxrScreenTest, ConfirmedActionsLeaveGameSavesAlone) {
  const std::vector<uint8_t> game = {'g', 'a', 'm', 'e'};
  for (const char* name : {"save001.dat", "save101.dat", "save000"})
    std::ofstream(folder_.File(name), std::ios::binary).write("game", 4);
  g_confirmDispatchCalls.saveGame = [](int, int) { return ADD_FAILURE() << "a game save", 0; };
  g_confirmDispatchCalls.loadGame = [](int, int) { return ADD_FAILURE() << "a game load", 0; };
  g_confirmDispatchCalls.startTransition = [](int, uint32_t) {};
  g_pendingRequests.pendingLoadSlot = 101;
  auto answer = [] {
    EXPECT_EQ(g_pendingRequests.overwriteRequest, 0u);
    EXPECT_EQ(g_pendingRequests.loadRequest, 0u);
    EXPECT_EQ(g_pendingRequests.pendingLoadSlot, 101);
    ProcessConfirmResult(nullptr);
  };
  SetList({5, 2, 9}, 1);
  ASSERT_EQ(SaveHxrSlot(0), 1);
  SetHxrScreenMode(1, &S(), 9);
  S().hoveredRegion = 5;  // the used slot 1: overwritten after the question
  SetList({4});
  HandleHxrClick(9, 100, 100, 0);
  answer();
  EXPECT_EQ(ReadBytes(folder_.File("hxr001.dat")).size(), 18u);
  EXPECT_EQ(S().mode, 0);

  SetHxrScreenMode(2, &S(), 9);
  S().hoveredRegion = 5;  // load slot 1
  HandleHxrClick(9, 100, 100, 0);
  answer();
  EXPECT_EQ(List(), (std::vector<int>{4}));

  S().hoveredRegion = 4;  // clear the list
  HandleHxrClick(9, 100, 100, 0);
  answer();
  EXPECT_EQ(S().playListLength, 0);

  SetHxrScreenMode(2, &S(), 9);
  S().hoveredRegion = 5;  // delete slot 1
  HandleHxrClick(9, 100, 100, 1);
  answer();
  EXPECT_FALSE(std::filesystem::exists(folder_.File("hxr001.dat")));
  EXPECT_EQ(S().mode, 2);
  for (const char* name : {"save001.dat", "save101.dat", "save000"})
    EXPECT_EQ(ReadBytes(folder_.File(name)), game) << name;
  g_confirmDispatchCalls = DefaultConfirmDispatchCalls();
}

// The screen over its pictures: frame 1 of each fills the screen in a colour of its own, every
// other part is 8 x 8 (wideDataPart 10 x 8) in the top left corner. Hit maps, in 100-pixel cells
// along the top: the list screen back (1), load (6), save (5); the slot screens back (1).
constexpr uint32_t kListColour = 0x203040, kSaveColour = 0x506070, kLoadColour = 0x8090A0;

ArchiveMembers MakeHxrPictureFiles(int dataFrames, int wideDataPart) {
  ArchiveMembers out;
  auto picture = [&](const std::string& name, int frames, std::vector<uint32_t> backgrounds, int wide) {
    std::vector<ZokFrameImage> parts, masks;
    for (int k = 0; k < frames; ++k) {
      const bool whole = k < int(backgrounds.size());
      const int w = whole ? 1024 : k == wide ? 10 : 8, h = whole ? 768 : 8;
      parts.push_back(SolidPicture(w, h, whole ? backgrounds[size_t(k)] : 0xFFFFFF));
      masks.push_back(MaskPicture(w, h, [](int, int) { return uint8_t(255); }));
    }
    out.push_back({name + ".zok", ZokBytes(24, parts)});
    out.push_back({name + ".msk", ZokBytes(8, masks)});
  };
  auto hitMap = [&](const std::string& name, std::vector<int> cells) {
    out.push_back({name, ZokBytes(8, {MaskPicture(1024, 768, [&](int x, int y) {
                                    return uint8_t(
                                        y < 100 && x / 100 < int(cells.size()) ? cells[size_t(x / 100)] : 0);
                                  })})});
  };
  picture("HXRMain", kHxrMainParts, {kListColour}, -1);
  picture("HXRData", dataFrames, {kSaveColour, kLoadColour}, wideDataPart);
  hitMap("HXRMainip.msk", {1, 6, 5});
  hitMap("HXRDataip.msk", {1});
  out.push_back({"t.zok", ZokBytes(24, {SolidPicture(kHxrThumbWidth, kHxrThumbHeight, 0x00FF00)})});
  return out;
}

// Packing the whole-screen frames takes a while: the sound set is made once.
ArchiveMembers HxrPictureFiles(int dataFrames = kHxrDataParts, int wideDataPart = -1) {
  if (dataFrames != kHxrDataParts || wideDataPart >= 0) return MakeHxrPictureFiles(dataFrames, wideDataPart);
  static const ArchiveMembers sound = MakeHxrPictureFiles(kHxrDataParts, -1);
  return sound;
}

// The screen as the game makes it: checked at start, its pictures let go until it is shown.
class HxrPicturesTest : public HxrScreenTest {
 protected:
  void SetUp() override {
    UseQuietSettings();
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
    for (PlaneId p : {9, 10}) ASSERT_EQ(CreatePlane(p, 1024, 768), 1);
    g_transition = TransitionState{};
    g_transition.pageShown = 9;
    g_transition.pageComposing = 10;
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder_.File("").c_str());
    std::ofstream(folder_.File("HXRList.txt")) << "1000 1 2 t.zok T0 D0\n1001 3 4 t.zok T1 D1\n";
    g_scriptVariables[1000] = g_scriptVariables[1001] = 1;
    ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), HxrPictureFiles()));
    ASSERT_EQ(ConstructHxrScreen(), 1);
  }
  void TearDown() override {
    HxrScreenTest::TearDown();
    ReleaseDisplayDevice();
    SetDisplayOverride(0, 0, 0, 0);
  }
  // The slot screens' planes that exist: their parts and text plane 1.
  static int SlotPlanes() {
    int n = PlaneSurface(HxrTextPlane(S(), 1)) ? 1 : 0;
    for (int k = 0; k < S().dataCount; ++k) n += PlaneSurface(HxrDataPlane(S(), k)) ? 1 : 0;
    return n;
  }
  static bool SlotBuffersHeld() {
    bool any = S().dataHitMap.data || S().dataCoverage.data;
    for (const MaskBuffer& m : S().dataMasks) any = any || m.data;
    return any;
  }
  static void Click(int x, int y) {
    HandleHxrMouseMove(0, x, y);
    HandleHxrClick(10, x, y, 0);
  }
  static uint32_t Shown() { return PlanePixel32(10, 900, 400); }  // a spot no part covers
};

TEST_F(HxrPicturesTest, TheSlotPicturesComeWithTheFirstSlotScreen) {
  HxrScreen& s = S();
  const std::vector<ZokFrameInfo> checked = s.dataParts;
  ASSERT_EQ(s.dataCount, kHxrDataParts);
  const PlaneId text = HxrTextPlane(s, 0), thumb = HxrThumbPlane(s, 0);
  auto numberingKept = [&] {
    EXPECT_EQ(s.dataCount, kHxrDataParts);
    EXPECT_EQ(s.dataParts.size(), checked.size());
    for (size_t k = 0; k < checked.size() && k < s.dataParts.size(); ++k)
      EXPECT_EQ(std::memcmp(&s.dataParts[k], &checked[k], sizeof checked[k]), 0) << k;
    EXPECT_EQ(HxrTextPlane(s, 0), text);
    EXPECT_EQ(HxrThumbPlane(s, 0), thumb);
  };
  for (int visit = 0; visit < 2; ++visit) {
    OpenHxrScreen(g_scriptVariables, 10);
    ASSERT_EQ(s.open, 1);
    EXPECT_EQ(Shown(), kListColour);
    EXPECT_EQ(SlotPlanes(), 0) << visit;
    EXPECT_FALSE(SlotBuffersHeld()) << visit;
    EXPECT_NE(PlaneSurface(thumb), nullptr);
    numberingKept();
    HandleHxrMouseMove(0, 150, 50);
    EXPECT_EQ(s.hoveredRegion, 6);

    Click(150, 50);  // load
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(g_transition.active, 1);
    EXPECT_EQ(Shown(), kLoadColour);
    EXPECT_EQ(SlotPlanes(), kHxrDataParts + 1);
    numberingKept();
    g_transition.active = 0;
    Click(50, 50);  // back: what was loaded stays
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(Shown(), kListColour);
    EXPECT_EQ(SlotPlanes(), kHxrDataParts + 1);
    g_transition.active = 0;
    SetList({0});
    Click(250, 50);  // save
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(Shown(), kSaveColour);
    g_transition.active = 0;
    Click(50, 50);
    Click(50, 50);  // and out of the screen: everything goes
    EXPECT_EQ(s.open, 0);
    EXPECT_EQ(SlotPlanes(), 0);
    EXPECT_FALSE(SlotBuffersHeld());
    EXPECT_EQ(PlaneSurface(HxrMainPlane(0)), nullptr);
    numberingKept();
  }
}

// The slot pictures changed after the check: the list screen goes on, the slot screen is not shown
// and nothing of it is kept; once the files are sound again it comes.
TEST_F(HxrPicturesTest, ASlotScreenWhosePicturesWentBadIsNotShown) {
  auto without = [](const std::string& name) {
    ArchiveMembers m = HxrPictureFiles();
    m.erase(std::remove_if(m.begin(), m.end(), [&](const auto& e) { return e.first == name; }), m.end());
    return m;
  };
  ArchiveMembers damaged = HxrPictureFiles();
  for (auto& m : damaged)
    if (m.first == "HXRData.zok") std::fill(m.second.end() - 16, m.second.end(), uint8_t(0));
  const struct Case {
    const char* what;
    ArchiveMembers files;
  } cases[] = {
      {"picture gone", without("HXRData.zok")},
      {"hit map gone", without("HXRDataip.msk")},
      {"last frame damaged", damaged},
      {"a frame more", HxrPictureFiles(kHxrDataParts + 1)},  // would number the planes after it anew
      {"a part of another size", HxrPictureFiles(kHxrDataParts, 6)},
  };
  HxrScreen& s = S();
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), c.files)) << c.what;
    OpenHxrScreen(g_scriptVariables, 10);
    ASSERT_EQ(s.open, 1) << c.what;
    EXPECT_EQ(Shown(), kListColour) << c.what;
    testing::internal::CaptureStderr();
    Click(150, 50);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.mode, 0) << c.what;
    EXPECT_EQ(g_transition.active, 0) << c.what;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
    EXPECT_NE(said.find("morowa: the scene-replay save and load screens could not be shown (HXRData"),
              std::string::npos)
        << c.what << ": " << said;
    EXPECT_EQ(SlotPlanes(), 0) << c.what;
    EXPECT_FALSE(SlotBuffersHeld()) << c.what;
    int w = 0, h = 0;  // the list screen's text plane, right after the slot parts, untouched
    EXPECT_TRUE(GetPlaneSize(HxrTextPlane(s, 0), &w, &h) && w == 1024 && h == 768) << c.what;
    EXPECT_EQ(s.dataCount, kHxrDataParts) << c.what;
    EXPECT_EQ(s.pictures, HxrPictures::Held) << c.what;
    s.dirty = 1;
    EXPECT_EQ(DrawHxrScreen(0, 10, nullptr), 1) << c.what;
    EXPECT_EQ(Shown(), kListColour) << c.what;

    ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), HxrPictureFiles()));
    Click(150, 50);
    EXPECT_EQ(s.mode, 2) << c.what;
    EXPECT_EQ(Shown(), kLoadColour) << c.what;
    g_transition.active = 0;
    CloseHxrScreen(&s);
  }
}

TEST(HxrTexts, RowTitlesAndSlotTexts) {
  EXPECT_EQ(CutHxrRowTitle(std::string(30, 'a').c_str()), std::string(30, 'a'));
  EXPECT_EQ(CutHxrRowTitle(std::string(31, 'a').c_str()), std::string(28, 'a') + "\x81\x63");
  // Byte 28 would be the first half of a character: 27 bytes are kept.
  const std::string split = std::string(27, 'a') + "\x82\xa0" + "bb";
  EXPECT_EQ(CutHxrRowTitle(split.c_str()), std::string(27, 'a') + "\x81\x63");

  char number[16], count[32], date[48];
  HxrSlotInfo info{1, 3, 0, {5, 4, 3, 2, 0, 124, 0, 0, 0}};
  FormatHxrSlotTexts(6, info, number, count, date);
  EXPECT_STREQ(number, "No.07");
  EXPECT_STREQ(count, "\x93o\x98^\x90\x94   3");  // 登録数   3
  EXPECT_STREQ(date, "2024/01/02\x81@03:04:05");  // month + 1, year + 1900
  FormatHxrSlotTexts(0, HxrSlotInfo{}, number, count, date);
  EXPECT_STREQ(count,
               "\x83\x66\x81[\x83^\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1");  // データがありません
  EXPECT_STREQ(date, "----/--/--\x81@--:--:--");
}

}  // namespace
