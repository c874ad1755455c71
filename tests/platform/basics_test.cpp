#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/zero_pages.h"

namespace {

// The resident bytes of the mapping that begins at start, from /proc/self/smaps (the system's
// shared zero page is not counted).
long ResidentKb(const void* start) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = from == reinterpret_cast<unsigned long>(start);
    } else if (inside && line.rfind("Rss:", 0) == 0) {
      return std::stol(line.substr(4));
    }
  }
  return -1;
}

// Clearing writes only the pages that are not zero, and exactly the bytes asked for.
TEST(ZeroBytes, ClearsTheBytesAskedForAndLeavesZeroPagesUnwritten) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE)), bytes = 256 * page;
  auto* block =
      static_cast<uint8_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(block, MAP_FAILED);
  madvise(block, bytes, MADV_NOHUGEPAGE);  // a page a fault, not a larger folio
  block[0] = 1;                            // before the range: kept
  block[3] = 2, block[page + 5] = 3, block[100 * page + 7] = 4, block[bytes - 2] = 5;
  block[bytes - 1] = 6;  // after the range: kept
  platform::ZeroBytes(block + 3, bytes - 4);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[bytes - 1], 6);
  EXPECT_TRUE(std::all_of(block + 1, block + bytes - 1, [](uint8_t b) { return b == 0; }));
  // The four pages written before are still in memory; the other 252 were only read.
  EXPECT_LE(ResidentKb(block), long(4 * page / 1024));
  munmap(block, bytes);
}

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

TEST_F(FilesTest, FolderNamesAnswerAsFileExistsDoes) {
  const std::string base = dir_.string();
  std::ofstream(dir_ / "Sub" / "save001.\xe3\x82\xbb\xe3\x83\xbc\xe3\x83\x96") << "x";  // save001.セーブ
  std::filesystem::create_directories(dir_ / "Sub" / "Inner");
  const platform::FolderNames names(base + "\\sub");
  const struct {
    const char* name;
    bool has;
  } cases[] = {
      {"CHIP.ARC", true}, {"chip.arc", true},
      {"chip.ar", false}, {"Inner", true},
      {".", false},       {"..", false},
      {"Inner/x", false}, {"SAVE001.\x83\x5a\x81\x5b\x83\x75", true},
      {"", false},        {"save002.\x83\x5a\x81\x5b\x83\x75", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names.Has(c.name), c.has) << c.name;
    if (c.name[0] != 0 && c.name[0] != '.' && !std::strchr(c.name, '/')) {
      EXPECT_EQ(platform::FileExists(base + "/Sub/" + c.name), c.has) << c.name;
    }
  }
  EXPECT_FALSE(platform::FolderNames(base + "/missing").Has("CHIP.ARC"));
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
