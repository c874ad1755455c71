// Hotspot maps: the table and code picture read from the archive, hits on enabled codes only, the
// key walk over the map's grid, the map through a slot's block and back, the instructions, and
// damaged tables, pictures and blocks.
#include "screens/hotspot_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "resources/zok_writer.h"
#include "tests/script/script_fixture.h"
#include "tests/support/archive_builder.h"

namespace {

// The room: code 1 three cells wide, then 2; below, 3 (switched off) and 4. Code 5 names a
// variable the script does not have.
HotspotTable RoomTable(const char* picture = "room") {
  HotspotTable t{};
  t.firstField = 77;
  std::snprintf(t.pictureName, sizeof t.pictureName, "%s", picture);
  // Codes count from 1 and this array from 0, so code c has its variable at c - 1: codes 1 to 4
  // get 300 to 303.
  for (int c = 1; c <= 4; ++c) t.flagVariables[c - 1] = 299 + c;
  t.flagVariables[4] = 5000;
  // Each row fills only its first five columns; the remaining cells keep the zero from t{}, which
  // stands for no code.
  const uint8_t rows[2][5] = {{1, 1, 1, 2, 0}, {0, 3, 0, 0, 4}};
  for (int r = 0; r < 2; ++r) std::memcpy(t.grid.cells[r], rows[r], 5);
  t.grid.cells[3][0] = 5;
  return t;
}

std::vector<uint8_t> TableBytes(const HotspotTable& t) {
  std::vector<uint8_t> bytes(kHotspotTableFileSize);
  WriteHotspotTable(t, bytes.data());
  return bytes;
}

// 40 x 20: codes 1..4 side by side in the top half, code 5 under code 1.
std::vector<uint8_t> CodePicture(uint16_t bits = 8) {
  ZokFrameImage f;
  f.width = 40, f.height = 20;
  // An 8-bit picture has one plane, the colour one three. Only the first plane receives codes; the
  // others stay 0.
  f.planes.assign(size_t(40) * 20 * (bits == 8 ? 1 : 3), 0);
  // For example x = 25, y = 5 gives 1 + 25 / 10 = 3, and x = 5, y = 15 gives 5. In the lower half
  // everything from x = 10 on is 0.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) f.planes[size_t(y) * 40 + x] = uint8_t(y < 10 ? 1 + x / 10 : x < 10 ? 5 : 0);
  std::vector<uint8_t> out;
  EXPECT_TRUE(BuildZokFile(kZokfMagic, bits, {f}, out));
  return out;
}

class HotspotMapTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The map is a global that outlives a test, so it is freed on both sides of each one.
    FreeHotspotMap();
    WriteRoom(TableBytes(RoomTable()), CodePicture());
    // Variable 302 is left out, which keeps code 3 switched off until a test sets it.
    Var(300) = Var(301) = Var(303) = 1;
  }
  void TearDown() override {
    FreeHotspotMap();
    ScriptTest::TearDown();
  }
  // Replaces the whole archive. An empty vector leaves its member out, which is how the tests make
  // a missing table or picture; other.msk is written in every case.
  void WriteRoom(const std::vector<uint8_t>& table, const std::vector<uint8_t>& picture) {
    ArchiveMembers members;
    if (!table.empty()) members.push_back({"room.tbl", table});
    if (!picture.empty()) members.push_back({"room.msk", picture});
    members.push_back({"other.msk", CodePicture()});
    ASSERT_TRUE(WriteArchive((dir_ / "CHIP.ARC").string(), members));
  }
};

TEST_F(HotspotMapTest, EnabledCodesAnswerThePointerAndTheKeys) {
  ASSERT_EQ(LoadHotspotMap("room.tbl", "CHIP.ARC"), 1);
  EXPECT_EQ(g_hotspotMap.tblFirstField, 77);
  EXPECT_EQ(HitTestHotspot(5, 5), 1);
  EXPECT_EQ(HitTestHotspot(35, 9), 4);
  EXPECT_EQ(HitTestHotspot(25, 5), 0) << "its variable is 0";
  EXPECT_EQ(HitTestHotspot(5, 15), 0) << "its variable lies outside the script's";
  // The picture is 40 wide, so x = 39 is its last column and 40 the first one outside.
  EXPECT_EQ(HitTestHotspot(40, 5), 0);
  EXPECT_EQ(HitTestHotspot(-1, 5), 0);
  Var(302) = 1;
  EXPECT_EQ(HitTestHotspot(25, 5), 3) << "switched on by the script";
  Var(302) = 0;

  // The first press selects the first enabled code rather than moving.
  SelectHotspot(MoveHotspotCursorDown());
  EXPECT_EQ(g_hotspotMap.selected, 1);
  SelectHotspot(MoveHotspotCursorRight());
  EXPECT_EQ(g_hotspotMap.selected, 2) << "past the other two cells of code 1";
  // The cell straight below code 2 (column 3) is empty, so the walk has to find code 4 one column
  // further right.
  SelectHotspot(MoveHotspotCursorDown());
  EXPECT_EQ(g_hotspotMap.selected, 4);
  // Left of code 4 its row holds only the disabled code 3, so the walk ends on code 1 in the row
  // above.
  SelectHotspot(MoveHotspotCursorLeft());
  EXPECT_EQ(g_hotspotMap.selected, 1) << "code 3 is off, code 5 never on";

  SetHotspotResult(5);
  ResetHotspotResult();
  EXPECT_EQ(g_hotspotMap.result, 0);
}

TEST_F(HotspotMapTest, TheMapGoesThroughASlotBlockAndComesBack) {
  ASSERT_EQ(LoadHotspotMap("room.tbl", "CHIP.ARC"), 1);
  SelectHotspot(2);
  g_hotspotMap.cursor = {3, 0};
  SetHotspotResult(-1);
  // Filled with 0xEE so that a byte the save fails to write shows up, both in the zero checks
  // below and in the final comparison with a block that started as zeros.
  std::vector<uint8_t> block(kHotspotMapFileSize, 0xEE);
  SaveHotspotMap(block.data());
  EXPECT_EQ(block[0], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[4]), "room.tbl");
  // The result is a signed 16-bit value, so -1 is stored as FF FF.
  EXPECT_EQ(block[22], 0xFF);
  EXPECT_EQ(block[23], 0xFF);
  EXPECT_EQ(block[24], 2);
  EXPECT_EQ(block[28], 77);
  EXPECT_EQ(block[32], 40);
  EXPECT_EQ(block[40], 3);
  // 300 is 1 * 256 + 44, stored low byte first.
  EXPECT_EQ(block[48], 44) << "code 1's variable, 300";
  EXPECT_EQ(block[49], 1);
  for (size_t i = 1068; i < 1076; ++i) EXPECT_EQ(block[i], 0) << "no pointer goes to the file";
  EXPECT_EQ(block[1076], 1);

  FreeHotspotMap();
  EXPECT_EQ(IsHotspotMapLoaded(), 0);
  ASSERT_EQ(CheckHotspotMap(block.data(), block.size()), 1);
  LoadHotspotMap(block.data());
  ASSERT_EQ(IsHotspotMapLoaded(), 1);
  EXPECT_EQ(g_hotspotMap.selected, 2);
  EXPECT_EQ(g_hotspotMap.result, -1);
  EXPECT_EQ(HitTestHotspot(15, 5), 2) << "the code picture was loaded again";
  std::vector<uint8_t> again(kHotspotMapFileSize);
  SaveHotspotMap(again.data());
  EXPECT_EQ(again, block);

  // A block without a map clears the one loaded; a table that is gone leaves none.
  std::vector<uint8_t> empty(kHotspotMapFileSize, 0);
  LoadHotspotMap(empty.data());
  EXPECT_EQ(IsHotspotMapLoaded(), 0);
  // The block itself is still valid, but it carries only the table's name, so loading it depends
  // on the archive.
  WriteRoom({}, CodePicture());
  LoadHotspotMap(block.data());
  EXPECT_EQ(IsHotspotMapLoaded(), 0);
  EXPECT_EQ(HitTestHotspot(15, 5), 0);
}

TEST_F(HotspotMapTest, DamagedTablesPicturesAndBlocksLoadNothing) {
  std::vector<uint8_t> table = TableBytes(RoomTable());
  HotspotTable out{};
  out.firstField = 5;
  EXPECT_EQ(ReadHotspotTable(table.data(), table.size() - 1, &out), 0);
  // A refused table leaves the caller's structure as it was.
  EXPECT_EQ(out.firstField, 5);
  std::vector<uint8_t> unterminated = table;
  // The name follows the four bytes of firstField; filling its whole field leaves no room for the
  // terminating zero.
  std::memset(&unterminated[4], 'a', kHotspotPictureNameBytes);

  struct Case {
    const char* what;
    std::vector<uint8_t> table, picture;
  };
  const std::vector<Case> cases = {
      {"a table one byte short", std::vector<uint8_t>(table.begin(), table.end() - 1), CodePicture()},
      {"a picture name without its zero", unterminated, CodePicture()},
      {"no code picture", table, {}},
      {"a colour code picture", table, CodePicture(24)},
      {"no table", {}, CodePicture()},
  };
  for (const Case& c : cases) {
    WriteRoom(c.table, c.picture);
    EXPECT_EQ(LoadHotspotMap("room.tbl", "CHIP.ARC"), 0) << c.what;
    EXPECT_EQ(IsHotspotMapLoaded(), 0) << c.what;
    EXPECT_EQ(HitTestHotspot(5, 5), 0) << c.what;
  }
  EXPECT_EQ(LoadHotspotMap("a-name-far-too-long.tbl", "CHIP.ARC"), 0);

  // The last case left an archive without a table, so the intact room must be written again before
  // a good block can be saved.
  WriteRoom(table, CodePicture());
  ASSERT_EQ(LoadHotspotMap("room.tbl", "CHIP.ARC"), 1);
  std::vector<uint8_t> good(kHotspotMapFileSize);
  SaveHotspotMap(good.data());
  // Returns a copy of the good block with the bytes from offset at replaced, so each case below
  // differs from a valid block in one field only.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
    return b;
  };
  // Values are low byte first: {6, 0} is 6, one above the 5 that another test sets as a result. A
  // single 0 at offset 4 is enough to empty the name.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> blocks = {
      {"loaded 2", with(0, {2})},
      {"a name without its zero", with(4, std::vector<uint8_t>(18, 'x'))},
      {"loaded without a name", with(4, {0})},
      {"result 6", with(22, {6, 0})},
      {"selected code -1", with(24, {0xFF, 0xFF})},
      {"cursor column 16", with(40, {16})},
      {"cursor row 25", with(44, {25})},
  };
  for (const auto& [what, b] : blocks) EXPECT_EQ(CheckHotspotMap(b.data(), b.size()), 0) << what;
  EXPECT_EQ(CheckHotspotMap(good.data(), good.size() - 1), 0);
}

TEST_F(HotspotMapTest, InstructionsLoadReadAndFreeAndAMissingTableCloses) {
  // The scripts name the table without its extension; the message checked at the end shows that
  // .tbl is added.
  Start(
      "  hotspotload \"room\"\n"
      "  hotspotread 50, 51\n"
      "  hotspotread 52, 53\n"
      "  hotspotfree\n"
      "  hotspotload \"nothere\"\n");
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(IsHotspotMapLoaded(), 1);
  EXPECT_EQ(Var(50), 0);
  // Set between two passes: the first read has already run and found 0, and the second must pick
  // up these values, result first and selected code second.
  SelectHotspot(2);
  SetHotspotResult(3);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(Var(52), 3);
  EXPECT_EQ(Var(53), 2);
  // The third pass reaches the table that does not exist: the pass returns 0, one message box
  // names the file and the game is told to close.
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(IsHotspotMapLoaded(), 0);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_NE(BoxTexts()[0].find("nothere.tbl"), std::string::npos);
  EXPECT_EQ(g_closeConfirmed, 1);
}

}  // namespace
