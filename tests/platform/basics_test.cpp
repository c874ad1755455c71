#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/text.h"

namespace {

TEST(Random, MatchesTheMsvcSequence) {
  platform::SeedRandom(1);
  // The first values of MSVC's rand() after srand(1).
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(platform::Random(), e);
}

TEST(Clock, TestClockAdvancesOnlyWhenTold) {
  platform::UseTestClock(true, 0xFFFFFFF0u);
  EXPECT_EQ(platform::NowMs(), 0xFFFFFFF0u);
  platform::SleepMs(0x20);  // sleeping advances the test time, and it wraps like the real clock
  EXPECT_EQ(platform::NowMs(), 0x10u);
  EXPECT_EQ(platform::NowMs() - 0xFFFFFFF0u, 0x20u);
  platform::UseTestClock(false);
}

TEST(Cp932, ConvertsBothWaysAndKeepsTrailBackslash) {
  // "―" is 81 5C in CP932: its trail byte is a backslash.
  std::string utf8;
  ASSERT_TRUE(platform::Cp932ToUtf8("\x83\x82\x83\x8D\x83\x8F\x81\x5C", utf8));
  EXPECT_EQ(utf8, "モロワ―");
  std::string back;
  ASSERT_TRUE(platform::Utf8ToCp932(utf8, back));
  EXPECT_EQ(back, "\x83\x82\x83\x8D\x83\x8F\x81\x5C");
  EXPECT_FALSE(platform::Cp932ToUtf8("abc\x81", utf8));  // lone lead byte at the end
  EXPECT_EQ(platform::Cp932ToUtf8("abc\x81"), "abc?");
  EXPECT_TRUE(platform::IsLeadByte(0x81));
  EXPECT_TRUE(platform::IsLeadByte(0xFC));
  EXPECT_FALSE(platform::IsLeadByte(0xA0));
  EXPECT_FALSE(platform::IsLeadByte(0x7F));
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("morowa-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "Sub");
    std::ofstream(dir_ / "Sub" / "CHIP.ARC") << "x";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(FilesTest, LooksUpEveryComponentWithoutLetterCase) {
  std::string base = dir_.string();
  EXPECT_EQ(platform::ResolvePath(base + "\\sub\\chip.arc"), (dir_ / "Sub" / "CHIP.ARC").string());
  EXPECT_TRUE(platform::FileExists(base + "/SUB/Chip.Arc"));
  // A folder written as it is on disk, and a name that is not.
  EXPECT_EQ(platform::ResolvePath(base + "/Sub/chip.arc"), (dir_ / "Sub" / "CHIP.ARC").string());
  EXPECT_FALSE(platform::FileExists(base + "/Sub/CHIP+.ARC"));
  FILE* f = platform::OpenFile(base + "/sub/chip.arc", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(FilesTest, AtomicWriteReplacesTheWholeFile) {
  std::string path = dir_.string() + "/sub/config.dat";
  ASSERT_TRUE(platform::WriteFileAtomically(path, "first", 5));
  ASSERT_TRUE(platform::WriteFileAtomically(path, "ab", 2));
  std::ifstream in(dir_ / "Sub" / "config.dat");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "ab");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Sub" / "config.dat.tmp"));
  EXPECT_FALSE(platform::WriteFileAtomically(dir_.string() + "/missing/x.dat", "a", 1));
  auto names = platform::ListFolder(dir_.string() + "/sub");
  EXPECT_EQ(names.size(), 2u);
}

}  // namespace
