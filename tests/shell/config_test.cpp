/*
 * Checks that the game configuration loads, falls back to defaults and saves with an exact byte
 * layout. Each test runs in an empty temporary directory made the current one, because the load
 * takes no path and picks up config.dat from there. Expected bytes are built by hand, 38
 * little-endian words and then a font face, and compared with what the save wrote. The
 * configuration lives in globals that outlast a test, so each test loads before it checks.
 */
#include "shell/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "platform/files.h"
#include "script/script.h"

namespace {

class ConfigFile : public ::testing::Test {
 protected:
  // The old directory is remembered before the change, since TearDown must go back to it. Clearing
  // first removes leftovers of an earlier process that had the same id.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("morowa_config_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The defaults test sets this global lock; left on, it would change GetTextSpeed in later
    // tests.
    g_scriptLock = 0;
    // Leave the directory before deleting it, so that the process never stands in a removed one.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  // Replaces the whole file, so a shorter one keeps no old tail. The temporary stream closes at
  // the end of the statement, which puts the bytes in place before the next load.
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ / "config.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::vector<uint8_t> Read() {
    std::ifstream in(dir_ / "config.dat", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path dir_, previous_;
};

// Writes v low byte first: 1001 (0x3E9) becomes E9 03 00 00. The unsigned cast keeps the shifts
// well defined for negative values. The caller must leave four bytes after offset.
void Put(std::vector<uint8_t>& b, size_t offset, int32_t v) {
  for (int k = 0; k < 4; ++k) b[offset + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

// The defaults as the file stores them, slot by slot in the file's order.
std::vector<uint8_t> DefaultFile(int32_t windowX, int32_t windowY) {
  std::vector<uint8_t> b(kConfigFileSize, 0);
  // Word i lands at offset 4 * i, so these fill bytes 0 to 151 and the face follows at 152. The
  // window position is passed in because the tests expect no fixed value for it.
  const int32_t words[38] = {0, windowX, windowY, 600, 0, 1000, 0, 1000, 0, 1000, 0, 1000, 0,
                             2, 7,       1,       0,   1, 0,    0, 0,    1, 7,    0, 0,    0,
                             2, 1,       1,       0,   0, 0,    0, 1,    1, 0,    0, 0};
  for (int i = 0; i < 38; ++i) Put(b, 4 * i, words[i]);
  const char face[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
  // The literal's own zero is left out; the buffer is already zero, which ends the name and fills
  // the rest.
  std::memcpy(b.data() + 152, face, sizeof face - 1);
  return b;
}

TEST_F(ConfigFile, MissingFileGivesTheDefaultsByteForByte) {
  ASSERT_EQ(LoadGameConfig(), 1);
  EXPECT_GE(g_gameConfig[ConfigIndex::WindowX], 0);
  EXPECT_GE(g_gameConfig[ConfigIndex::WindowY], 0);
  ASSERT_EQ(WriteGameConfigFile("config.dat"), 1);
  EXPECT_EQ(Read(), DefaultFile(g_gameConfig[ConfigIndex::WindowX], g_gameConfig[ConfigIndex::WindowY]));
  // Start values, whatever the file holds.
  EXPECT_EQ(g_gameConfig[ConfigIndex::SmoothScaling], 1);
  EXPECT_EQ(g_gameConfig[ConfigIndex::MessageWindowY], 680);
  EXPECT_STREQ(g_altFontFace, "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9");  // ＭＳ 明朝
  EXPECT_EQ(g_messageWindowHomePos.y, 680);
  ConfigPoint p;
  GetMessageWindowPos(&p);
  EXPECT_EQ(p.x, 0);
  // The position handed out is not the stored one: 578 against a stored 680.
  EXPECT_EQ(p.y, 578);
  EXPECT_EQ(GetTextSpeed(), 2);
  // A value other than 2 is needed here, or the locked result below could not be told from the
  // setting.
  g_gameConfig[ConfigIndex::TextSpeed] = 4;
  EXPECT_EQ(GetTextSpeed(), 4);
  g_scriptLock = 1;
  EXPECT_EQ(GetTextSpeed(), 2);
}

// A game folder is found again whatever its name: one that CP932 cannot carry back unchanged
// ("〜" U+301C, "—", "−", "‖") is kept as the relative ".", the others by their CP932 names.
TEST_F(ConfigFile, TheGameFolderIsFoundAgainWhateverItsName) {
  // U+301C and U+FF5E look alike, but only the second survives the trip through CP932, hence their
  // different expectations.
  const struct {
    const char* name;
    bool relative;
  } cases[] = {{"g\u301c", true}, {"g\u2014", true},  {"g\u2212", true},
               {"g\u2016", true}, {"g\uff5e", false}, {"plain", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = dir_ / c.name;
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    ASSERT_EQ(LoadGameConfig(), 1);
    EXPECT_EQ(std::string(g_gameFolder) == ".", c.relative);
    EXPECT_TRUE(platform::ChangeDirectory(g_gameFolder));
    EXPECT_EQ(std::filesystem::current_path(), folder);
    std::filesystem::current_path(dir_);
  }
}

TEST_F(ConfigFile, EveryStoredSlotAndTheFaceRoundTrip) {
  ASSERT_EQ(LoadGameConfig(), 1);
  // Pairs of slot index and value. The indexes have gaps, so they are not word positions in the
  // file. These 37 slots and g_configExtraValue make up the 38 words.
  const int changed[][2] = {{0, 10}, {1, 20}, {2, 30},  {3, 40},    {4, 50}, {5, 4},  {6, 11},  {7, 1},
                            {8, 0},  {9, 2},  {10, 1},  {11, 1},    {12, 0}, {14, 1}, {15, 1},  {16, 1},
                            {17, 1}, {18, 1}, {19, 1},  {20, 1},    {21, 0}, {23, 2}, {24, 0},  {25, 1},
                            {26, 1}, {27, 0}, {28, -5}, {29, 0},    {30, 1}, {31, 1}, {32, 10}, {33, 1},
                            {34, 1}, {35, 1}, {36, 2},  {39, -300}, {40, 77}};
  for (auto [slot, value] : changed) g_gameConfig.slots[slot] = value;
  g_configExtraValue = -12345;
  std::strcpy(g_gameConfig.fontFace, "IPAGothic");
  ASSERT_EQ(WriteGameConfigFile("config.dat"), 1);
  EXPECT_EQ(Read().size(), static_cast<size_t>(kConfigFileSize));
  // Wiped so that the values checked below can only come from the load.
  std::memset(&g_gameConfig, 0, sizeof g_gameConfig);
  g_configExtraValue = 0;
  ASSERT_EQ(LoadGameConfig(), 1);
  for (auto [slot, value] : changed) EXPECT_EQ(g_gameConfig.slots[slot], value) << slot;
  EXPECT_EQ(g_configExtraValue, -12345);
  EXPECT_STREQ(g_gameConfig.fontFace, "IPAGothic");
  // The stream form writes the same bytes and closes the stream.
  FILE* f = std::fopen("copy.dat", "wb");
  ASSERT_TRUE(f);
  // No fclose may follow, as the stream is already closed; that also flushes the bytes read back
  // next.
  SaveGameConfig(f);
  std::ifstream in(dir_ / "copy.dat", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            Read());
}

TEST_F(ConfigFile, ShortOrGarbageFilesGiveDefaultsForWhatIsMissingOrInvalid) {
  ASSERT_EQ(LoadGameConfig(), 1);
  std::vector<uint8_t> defaults =
      DefaultFile(g_gameConfig[ConfigIndex::WindowX], g_gameConfig[ConfigIndex::WindowY]);

  // Short: the first slots (full screen, window position, music volume 77) are taken, the rest default.
  std::vector<uint8_t> shortFile(defaults.begin(), defaults.begin() + 17);
  // Seventeen bytes hold four whole words and one byte of the fifth; offset 12 is the last whole
  // word.
  Put(shortFile, 12, 77);
  Write(shortFile);
  ASSERT_EQ(LoadGameConfig(), 1);
  EXPECT_EQ(g_gameConfig[ConfigIndex::BgmVolume], 77);
  EXPECT_EQ(g_gameConfig[ConfigIndex::SeVolume], 1000);
  EXPECT_EQ(g_gameConfig[ConfigIndex::AutoSpeed], 7);
  EXPECT_STREQ(g_gameConfig.fontFace, reinterpret_cast<const char*>(defaults.data() + 152));

  // Out of range: each slot falls back alone; a face without its zero is refused.
  std::vector<uint8_t> bad = defaults;
  // One above the accepted 1000. The slot must return to its default of 600, not be clamped to
  // 1000.
  Put(bad, 12, 1001);  // music volume
  Put(bad, 52, 5);     // text speed
  Put(bad, 56, 0);     // auto speed
  Put(bad, 88, 12);    // window opacity
  Put(bad, 136, 3);    // right click
  Put(bad, 20, 999);   // a volume in range
  std::memset(bad.data() + 152, 'A', 1024);
  Write(bad);
  ASSERT_EQ(LoadGameConfig(), 1);
  EXPECT_EQ(g_gameConfig[ConfigIndex::BgmVolume], 600);
  EXPECT_EQ(g_gameConfig[ConfigIndex::TextSpeed], 2);
  EXPECT_EQ(g_gameConfig[ConfigIndex::AutoSpeed], 7);
  EXPECT_EQ(g_gameConfig[ConfigIndex::WindowOpacity], 7);
  EXPECT_EQ(g_gameConfig[ConfigIndex::RightClickAction], 1);
  EXPECT_EQ(g_gameConfig[ConfigIndex::SeVolume], 999);
  EXPECT_STREQ(g_gameConfig.fontFace, reinterpret_cast<const char*>(defaults.data() + 152));

  // Any content of any length starts with every slot in its range.
  std::mt19937 random(3);
  // Sizes sit around the layout's edges: 151 is a byte short of the face, 153 holds one byte of
  // it, and 1175 is one short of 152 + 1024.
  for (size_t size : {0, 3, 151, 153, 1175, 1176, 5000}) {
    std::vector<uint8_t> junk(size);
    // About a third of the bytes are forced to zero, which makes small words and early string ends
    // more likely. The fixed seed repeats the same junk on every run.
    for (uint8_t& b : junk) b = static_cast<uint8_t>(random() % 3 ? random() : 0);
    Write(junk);
    ASSERT_EQ(LoadGameConfig(), 1);
    EXPECT_GE(g_gameConfig[ConfigIndex::TextSpeed], 0);
    EXPECT_LE(g_gameConfig[ConfigIndex::TextSpeed], 4);
    EXPECT_GE(g_gameConfig[ConfigIndex::AutoSpeed], 1);
    EXPECT_LE(g_gameConfig[ConfigIndex::AutoSpeed], 11);
    EXPECT_LE(g_gameConfig[ConfigIndex::BgmVolume], 1000);
    EXPECT_NE(std::memchr(g_gameConfig.fontFace, 0, sizeof g_gameConfig.fontFace), nullptr);
    EXPECT_NE(g_gameConfig.fontFace[0], 0);
  }
}

}  // namespace
