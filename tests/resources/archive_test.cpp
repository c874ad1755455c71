#include "resources/archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "resources/archive_writer.h"
#include "shell/config.h"
#include "tests/support/archive_builder.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder, removed again with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "morowa-archive-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  std::fclose(f);
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Keeps g_gameFolder as it was for the other tests of this program.
class GameFolderSaver {
 public:
  GameFolderSaver() { std::memcpy(saved_, g_gameFolder, sizeof saved_); }
  ~GameFolderSaver() { std::memcpy(g_gameFolder, saved_, sizeof saved_); }

 private:
  char saved_[sizeof g_gameFolder];
};

// Enters a folder and comes back to the previous current directory, whatever the test's outcome.
class EnterFolder {
 public:
  explicit EnterFolder(const std::string& path) : previous_(fs::current_path().string()) {
    entered_ = ::chdir(path.c_str()) == 0;
  }
  ~EnterFolder() {
    if (::chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_;
  }
  bool entered() const { return entered_; }

 private:
  std::string previous_;
  bool entered_;
};

// The whole member through the game's lookup, or "<missing>".
std::string ReadMember(const std::string& folder, const char* archive, const std::string& name) {
  ArchiveEntry entry{123, nullptr};
  OpenArchiveEntry(archive, &entry, name.c_str(), folder.c_str());
  if (!entry.stream) {
    EXPECT_EQ(entry.size, 0u) << name;
    return "<missing>";
  }
  std::string data(entry.size, '\0');
  size_t got = entry.size ? std::fread(data.data(), 1, entry.size, entry.stream) : 0;
  EXPECT_EQ(got, entry.size) << name;
  EXPECT_EQ(std::fgetc(entry.stream), EOF) << name << ": the stream runs past its member";
  CloseArchiveEntry(&entry);
  EXPECT_EQ(entry.stream, nullptr);
  return data;
}

// groupCount 2: "png" with no entries, then "zok" with one entry "a" holding "Z".
std::vector<uint8_t> EmptyGroupArchive() {
  std::vector<uint8_t> bytes(4 + 24 + 21 + 1, 0);
  PutU32(bytes, 0, 2);
  std::memcpy(&bytes[4], "png", 3);
  PutU32(bytes, 8, 0);
  PutU32(bytes, 12, 28);
  std::memcpy(&bytes[16], "zok", 3);
  PutU32(bytes, 20, 1);
  PutU32(bytes, 24, 28);
  bytes[28] = 'a';
  PutU32(bytes, 28 + 13, 1);
  PutU32(bytes, 28 + 17, 49);
  bytes[49] = 'Z';
  return bytes;
}

// Three members in one group "zok": the index lies at 16, entry i at 16 + 21 i; "b" is the middle
// entry, which every search reads first. 85 bytes.
std::vector<uint8_t> ThreeMemberArchive() {
  return ArchiveBytes(
      {{"a.zok", MemberBytes("aa")}, {"b.zok", MemberBytes("bb")}, {"c.zok", MemberBytes("cc")}});
}

struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
  const char* name;  // looked up after the damage
};

// Damages of ThreeMemberArchive.
std::vector<Damage> Damages() {
  constexpr uint32_t kSize = 85;
  return {
      {"name without its zero", [](auto& b) { std::memset(&b[16 + 21], 'b', 13); }, "b.zok"},
      {"offset past the end", [](auto& b) { PutU32(b, 16 + 21 + 17, kSize); }, "b.zok"},
      {"size past the end", [](auto& b) { PutU32(b, 16 + 21 + 13, kSize); }, "b.zok"},
      {"offset and size wrap around",
       [](auto& b) {
         PutU32(b, 16 + 21 + 17, 0xFFFFFFF0u);
         PutU32(b, 16 + 21 + 13, 0x20);
       },
       "b.zok"},
      {"huge group count", [](auto& b) { PutU32(b, 0, 0xFFFFFFFFu); }, "a.zok"},
      {"group count past the table", [](auto& b) { PutU32(b, 0, 7); }, "a.zok"},
      {"huge entry count", [](auto& b) { PutU32(b, 8, 0x7FFFFFFFu); }, "a.zok"},
      {"huge entry count, top bit", [](auto& b) { PutU32(b, 8, 0xFFFFFFFFu); }, "a.zok"},
      {"index past the end", [](auto& b) { PutU32(b, 12, 0xFFFFFFF0u); }, "a.zok"},
      {"truncated index", [](auto& b) { b.resize(16 + 21 * 2 + 5); }, "a.zok"},
      {"truncated group table", [](auto& b) { b.resize(10); }, "a.zok"},
      {"shorter than the group count", [](auto& b) { b.resize(3); }, "a.zok"},
      {"empty file", [](auto& b) { b.clear(); }, "a.zok"},
      {"extension without its zero", [](auto& b) { std::memcpy(&b[4], "zokz", 4); }, "a.zok"},
  };
}

TEST(ArchiveKey, ComparesAsTheIndexIsSorted) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"title.zok", "TITLE.ZOK", 0},  // ASCII letters compare in upper case
      {"bg01.zok", "bg010.zok", -1},  // '.' < '0'
      {"bg01", "bg010", -1},          // a text that ends first is smaller
      {"_a", "Za", 1},                // '_' (0x5F) sorts after the upper-case letters ...
      {"_a", "za", 1},                // ... and after lower-case ones, which compare as upper case
      {"\x82\xa0", "a", -1},          // bytes from 0x80 are negative
      {"\x83\x61", "\x83\x41", 0},    // trail bytes are upper-cased too: the format's rule
      {"\xe0", "\x81", 1},
  };
  for (const Case& c : cases) {
    int r = CompareArchiveKey(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    int back = CompareArchiveKey(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(ArchiveLookup, FindsMembersByTheLookupRule) {
  TempFolder dir;
  ASSERT_TRUE(WriteArchive(dir / "CHIP.ARC", {{"title.zok", MemberBytes("title")},
                                              {"bg01.zok", MemberBytes("bg01")},
                                              {"bg010.zok", MemberBytes("bg010")},
                                              {"bg01.msk", MemberBytes("mask")},
                                              {"a.b", MemberBytes("ab")},
                                              {"empty.tbl", {}}}));
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"Title.ZOK", "title"},      {"TITLE.zok", "title"},   {"bg01.zok", "bg01"},
      {"bg010.zok", "bg010"},      {"BG01.MSK", "mask"},     {"a.b", "ab"},
      {"empty.tbl", ""},           {"a.b.zok", "<missing>"}, {"bg0.zok", "<missing>"},
      {"bg0100.zok", "<missing>"}, {"title", "<missing>"},   {"title.", "<missing>"},
      {"title.png", "<missing>"},  {"", "<missing>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadMember(dir.path(), "CHIP.ARC", c.name), c.want) << c.name;
}

// The halving search finds every member only if the writer sorted by the same rule.
TEST(ArchiveLookup, WriterOrderServesTheSearch) {
  std::vector<std::string> names = {
      "_x", "ZZ", "a", "A0",       "a_", "\x82\xa0", "\x82\xa2\x82\xa4", "\x83\x61", "~", "0", "9z",
      "[",  "`",  "{", "\x81\x5c", "ab", "abc",      "abcdefghijkl"};
  for (int i = 0; i < 40; ++i) names.push_back("n" + std::to_string(i * 7));
  ArchiveMembers members;
  for (const std::string& n : names) members.push_back({n + ".zok", MemberBytes(n)});
  TempFolder dir;
  ASSERT_TRUE(WriteArchive(dir / "X.ARC", members));
  for (const std::string& n : names) EXPECT_EQ(ReadMember(dir.path(), "X.ARC", n + ".ZOK"), n);
  // Trail bytes compare upper-cased: 83 41 finds the member 83 61.
  EXPECT_EQ(ReadMember(dir.path(), "X.ARC", "\x83\x41.zok"), "\x83\x61");
}

TEST(ArchiveWriter, RefusesNamesTheLookupCannotFind) {
  const char* bad[] = {"noext", "abcdefghijklm.zok", "a.zokz", "a.b.zok", ".zok", "x."};
  for (const char* name : bad) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(BuildArchive({{name, {}}}, out, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(BuildArchive({{"Same.zok", {}}, {"sAME.ZOK", {}}}, out, error))
      << "duplicate under the key rule";
  // One group per extension whatever its letter case: a second "ZOK" group would never be searched.
  ASSERT_TRUE(BuildArchive({{"a.zok", {1}}, {"b.ZOK", {2}}}, out, error));
  std::vector<ArchiveListing> listing;
  ASSERT_TRUE(ListArchive(out, listing, error));
  EXPECT_EQ(out[0], 1u);
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[1].name, "b.zok");
}

TEST(ArchiveLookup, MemberStreamCoversTheMemberAlone) {
  TempFolder dir;
  ASSERT_TRUE(WriteArchive(
      dir / "A.ARC",
      {{"a.dat", MemberBytes("AAAA")}, {"b.dat", MemberBytes("bcd")}, {"c.dat", MemberBytes("CCCC")}}));
  ArchiveEntry e;
  OpenArchiveEntry("A.ARC", &e, "b.dat", dir.path().c_str());
  ASSERT_NE(e.stream, nullptr);
  EXPECT_EQ(e.size, 3u);
  EXPECT_EQ(std::ftell(e.stream), 0);
  char buffer[16] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, e.stream), 3u);
  EXPECT_STREQ(buffer, "bcd");
  EXPECT_EQ(std::fseek(e.stream, -1, SEEK_END), 0);
  EXPECT_EQ(std::ftell(e.stream), 2);
  EXPECT_EQ(std::fgetc(e.stream), 'd');
  EXPECT_EQ(std::fgetc(e.stream), EOF);
  EXPECT_EQ(std::fseek(e.stream, 1, SEEK_SET), 0);
  EXPECT_EQ(std::fgetc(e.stream), 'c');
  EXPECT_NE(std::fseek(e.stream, -5, SEEK_CUR), 0);
  CloseArchiveEntry(&e);
  CloseArchiveEntry(&e);  // closing twice is harmless
}

TEST(ArchiveLookup, EmptyGroupAndMissingArchive) {
  TempFolder dir;
  WriteBytes(dir / "E.ARC", EmptyGroupArchive());
  EXPECT_EQ(ReadMember(dir.path(), "E.ARC", "a.png"), "<missing>");
  EXPECT_EQ(ReadMember(dir.path(), "E.ARC", "a.zok"), "Z");
  EXPECT_EQ(ReadMember(dir.path(), "NONE.ARC", "a.zok"), "<missing>");
}

// Each kind of damage gives a failed lookup (run under AddressSanitizer in CI).
TEST(ArchiveLookup, DamagedArchivesFailCleanly) {
  const std::vector<uint8_t> good = ThreeMemberArchive();
  ASSERT_EQ(good.size(), 16u + 63 + 6);
  TempFolder dir;
  GameFolderSaver keep;
  for (const Damage& d : Damages()) {
    std::vector<uint8_t> bytes = good;
    d.apply(bytes);
    WriteBytes(dir / "D.ARC", bytes);
    EXPECT_EQ(ReadMember(dir.path(), "D.ARC", d.name), "<missing>") << d.what;
    uint32_t size = 77;
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", dir.path().c_str());
    EXPECT_EQ(LocateArchiveEntry("D.ARC", d.name, &size), nullptr) << d.what;
    EXPECT_EQ(size, 77u) << d.what << ": sizeOut is left alone on failure";
  }
  // A member that ends exactly at the end of the file is whole.
  WriteBytes(dir / "D.ARC", good);
  EXPECT_EQ(ReadMember(dir.path(), "D.ARC", "c.zok"), "cc");
}

// An archive whose groups all name one large range as their index: the tables are not copied once
// a group (which would take the file's size times the group count), and its lookups still work.
TEST(ArchiveLookup, GroupsThatShareOneLargeIndexAreNotEachCopied) {
  constexpr uint32_t kGroups = 5000, kSize = 64 * 1024;
  std::vector<uint8_t> bytes(kSize, 0);
  PutU32(bytes, 0, kGroups);
  const uint32_t index = kArchiveHeaderSize + kGroups * kArchiveGroupSize, member = index + 21;
  std::memcpy(&bytes[4], "zok", 4);  // group 0: one real entry
  PutU32(bytes, 8, 1);
  PutU32(bytes, 12, index);
  for (uint32_t g = 1; g < kGroups; ++g) {
    std::memcpy(&bytes[4 + 12 * g], "zzz", 4);
    PutU32(bytes, 4 + 12 * g + 4, kSize / 21);  // the whole file as an index
    PutU32(bytes, 4 + 12 * g + 8, 0);
  }
  std::memcpy(&bytes[index], "a", 2);  // the name without its extension
  PutU32(bytes, index + 13, 2);
  PutU32(bytes, index + 17, member);
  bytes[member] = 'o', bytes[member + 1] = 'k';
  TempFolder dir;
  WriteBytes(dir / "BIG.ARC", bytes);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(ReadMember(dir.path(), "BIG.ARC", "a.zok"), "ok");
  EXPECT_EQ(ReadMember(dir.path(), "BIG.ARC", "b.zzz"), "<missing>");
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // kB: far below the 300 MB of copies
}

TEST(ArchiveOpen, FoldersFileNamesAndLooseFiles) {
  TempFolder dir;
  // "モロワ―" ends in 81 5C: its trail byte is no folder separator.
  std::string folderCp932 = platform::Utf8ToCp932("モロワ―");
  ASSERT_EQ(folderCp932.back(), '\\');
  ASSERT_TRUE(fs::create_directory(dir / "モロワ―"));
  ASSERT_TRUE(WriteArchive(dir / "モロワ―/chip.arc", {{"x.zok", MemberBytes("deep")}}));
  ASSERT_TRUE(WriteArchive(dir / "chip.arc", {{"x.zok", MemberBytes("top")}}));
  std::string base = platform::Utf8ToCp932(dir.path());
  struct Case {
    std::string folder;
    const char* want;
  } cases[] = {
      {base, "top"},
      {base + "/", "top"},
      {base + "\\", "top"},
      {base + "\\" + folderCp932, "deep"},
      {base + "/" + folderCp932 + "\\", "deep"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadMember(c.folder, "CHIP.ARC", "X.ZOK"), c.want) << c.folder;

  GameFolderSaver keep;
  std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", (base + "\\" + folderCp932).c_str());
  uint32_t size = 0;
  FILE* f = LocateArchiveEntry("Chip.Arc", "x.zok", &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(size, 4u);
  std::fclose(f);

  // Loose files are relative to the current directory and have size 0.
  EnterFolder enter(dir.path());
  ASSERT_TRUE(enter.entered());
  WriteBytes(dir / "loose.txt", MemberBytes("loose"));
  ArchiveEntry e{9, nullptr};
  OpenArchiveEntry(nullptr, &e, "LOOSE.TXT", nullptr);
  EXPECT_NE(e.stream, nullptr);
  EXPECT_EQ(e.size, 0u);
  CloseArchiveEntry(&e);
  OpenArchiveEntry(nullptr, &e, "absent.txt", nullptr);
  EXPECT_EQ(e.stream, nullptr);
  OpenArchiveEntry(nullptr, &e, folderCp932.c_str(), nullptr);
  EXPECT_EQ(e.stream, nullptr) << "a folder is no loose file";
  // With a null folder the archive is looked for in the current directory.
  EXPECT_EQ(ReadMember(".", "CHIP.ARC", "x.zok"), "top");
  OpenArchiveEntry("CHIP.ARC", &e, "x.zok", nullptr);
  EXPECT_EQ(e.size, 3u);
  CloseArchiveEntry(&e);
}

// The pickers look in the current directory, which the game makes its folder.
class ArchivePickers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(enter_.entered());
    savedPack_ = g_gameConfig[ConfigIndex::ImagePack];
    savedPresent_ = g_imagePackPresent;
  }
  void TearDown() override {
    g_gameConfig[ConfigIndex::ImagePack] = savedPack_;
    g_imagePackPresent = savedPresent_;
  }
  void Archive(const char* name, std::vector<const char*> members) {
    ArchiveMembers list;
    for (const char* m : members) list.push_back({m, MemberBytes(m)});
    ASSERT_TRUE(WriteArchive(dir_ / name, list));
  }
  std::string Sprite(const char* name) {
    char out[16];
    std::memset(out, 'X', sizeof out);
    FindSpriteArchive(out, name);
    return std::string(out, ::strnlen(out, sizeof out));
  }

  TempFolder dir_;
  EnterFolder enter_{dir_.path()};
  int savedPack_ = 0, savedPresent_ = 0;
};

TEST_F(ArchivePickers, ImageArchiveOrder) {
  Archive("chip+.arc", {"EV0001l.png", "EV0002l.zok", "sys.msk", "EV0003.zok"});
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"EV0123l.zok", "LCHIP.ARC"},       {"ev0123L.ZOK", "LCHIP.ARC"}, {"BG01l.zok", "LCHIP.ARC"},
      {"EV0001l.zok", "CHIP+.ARC"},  // its PNG twin is in the patch archive
      {"EV0002l.zok", "CHIP+.ARC"},       {"EV0003.zok", "CHIP+.ARC"},  {"sys.msk", "CHIP+.ARC"},
      {"EV0123.zok", "CHIP.ARC"},         {"XX0123l.zok", "CHIP.ARC"},  {"EV0123l.msk", "CHIP.ARC"},
      {"EV0123l.a.zok", "CHIP.ARC"},  // extension "a.zok"
      {"EV01\x83l.zok", "CHIP.ARC"},  // ends in the character 83 6C, not in 'l'
      {"EV01\x83l\x6c.zok", "LCHIP.ARC"},
  };
  for (const Case& c : cases) EXPECT_STREQ(FindImageArchive(c.name), c.want) << c.name;
  ASSERT_TRUE(fs::remove(dir_ / "chip+.arc"));
  EXPECT_STREQ(FindImageArchive("EV0001l.zok"), "LCHIP.ARC") << "no patch archive";
}

// Archive tables are read once, but an archive added, rewritten or removed during the run is seen:
// files just written (not held, their times may not move yet) and files whose times say they
// settled long ago (held, until their time or size moves).
TEST_F(ArchivePickers, LookupsFollowArchivesThatChangeDuringTheRun) {
  for (const bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "settled" : "just written");
    int tick = 0;
    auto settle = [&] {
      if (!settled) return;
      ++tick;
      for (const fs::path& p : {dir_.path(), dir_ / "CHIP+.ARC"}) {
        const timespec times[2] = {{time(nullptr) - 3600 + tick, 0}, {time(nullptr) - 3600 + tick, 0}};
        utimensat(AT_FDCWD, p.c_str(), times, 0);  // the archive may not be there
      }
    };
    settle();
    EXPECT_STREQ(FindImageArchive("sys.msk"), "CHIP.ARC");
    Archive("CHIP+.ARC", {"sys.msk"});
    settle();
    EXPECT_STREQ(FindImageArchive("sys.msk"), "CHIP+.ARC") << "added after a lookup found none";
    EXPECT_EQ(ReadMember(".", "CHIP+.ARC", "sys.msk"), "sys.msk");
    Archive("CHIP+.ARC", {"other.msk", "more.msk"});
    settle();
    EXPECT_STREQ(FindImageArchive("sys.msk"), "CHIP.ARC") << "rewritten without it";
    EXPECT_STREQ(FindImageArchive("other.msk"), "CHIP+.ARC");
    EXPECT_EQ(ReadMember(".", "CHIP+.ARC", "sys.msk"), "<missing>");
    EXPECT_EQ(ReadMember(".", "CHIP+.ARC", "more.msk"), "more.msk");
    ASSERT_TRUE(fs::remove(dir_ / "CHIP+.ARC"));
    settle();
    EXPECT_STREQ(FindImageArchive("other.msk"), "CHIP.ARC") << "removed";
  }
}

TEST_F(ArchivePickers, SpriteArchiveOrder) {
  Archive("CHIP+.ARC", {"p01.png", "p02.zok", "p03.zok"});
  Archive("PCHIP1.arc", {"a01.zok", "m01.msk"});
  Archive("PCHIP2.arc", {"a01.zok", "b01.png", "p03.png", "p01.zok", "m01.msk"});
  struct Case {
    int pack;
    int present;
    const char* name;
    const char* want;
  } cases[] = {
      {0, 1, "a01.zok", "Chip_a.arc"},
      {2, 0, "a01.zok", "Chip_a.arc"},  // pack archives absent
      {2, 1, "a01.zok", "PCHIP2.arc"},
      {1, 1, "a01.zok", "PCHIP1.arc"},
      {3, 1, "a01.zok", "Chip_a.arc"},
      {2, 1, "b01.zok", "PCHIP2.arc"},  // the PNG twin in the add-on archive
      {2, 1, "p01.zok", "CHIP+.ARC"},   // the patch archive's twin comes first
      {2, 1, "p02.zok", "CHIP+.ARC"},
      {2, 1, "p03.zok", "PCHIP2.arc"},  // the add-on twin precedes the patch
                                        // archive's picture
      {2, 1, "m01.msk", "PCHIP2.arc"},
      {0, 1, "m01.msk", "Chip_m.arc"},
      {2, 1, "Z9.zok", "Chip_Z.arc"},
  };
  for (const Case& c : cases) {
    g_gameConfig[ConfigIndex::ImagePack] = c.pack;
    g_imagePackPresent = c.present;
    EXPECT_EQ(Sprite(c.name), c.want) << c.name << " pack " << c.pack << " present " << c.present;
  }
}

TEST_F(ArchivePickers, ProbeFindsOptionalArchivesWithoutLetterCase) {
  ProbeOptionalArchives();
  EXPECT_EQ(g_voicePacksPresent, 0);
  EXPECT_EQ(g_imagePackPresent, 0);
  WriteBytes(dir_ / "pvoice1.ARC", {});
  WriteBytes(dir_ / "pchip1.ARC", {});
  ProbeOptionalArchives();
  EXPECT_EQ(g_voicePacksPresent, 0) << "needs both voice packs";
  EXPECT_EQ(g_imagePackPresent, 1);
  WriteBytes(dir_ / "PVoice2.arc", {});
  ProbeOptionalArchives();
  EXPECT_EQ(g_voicePacksPresent, 1);
}

// The kit's pack, list and get, through the real binary.
class KitArc : public ::testing::Test {
 protected:
  static int Run(const std::string& command, std::string* output = nullptr) {
    std::string full = std::string("'") + MOROWA_KIT + "' " + command + " 2>/dev/null";
    FILE* p = ::popen(full.c_str(), "r");
    if (!p) return -1;
    char buffer[512];
    size_t n;
    std::string text;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    int status = ::pclose(p);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TempFolder dir_;
};

TEST_F(KitArc, PackListGetRoundTrip) {
  const std::string d = dir_.path();
  WriteBytes(dir_ / "title.zok", MemberBytes("title picture"));
  WriteBytes(dir_ / "BG01.ZOK", MemberBytes("bg"));
  WriteBytes(dir_ / "立ち絵.zok", MemberBytes("sprite"));
  WriteBytes(dir_ / "empty.msk", {});
  ASSERT_EQ(Run("arc pack '" + d + "/OUT.ARC' '" + d + "/title.zok' '" + d + "/BG01.ZOK' '" + d +
                "/立ち絵.zok' '" + d + "/empty.msk' '" + d + "/title.zok=renamed.png'"),
            0);
  std::string listing;
  ASSERT_EQ(Run("arc list '" + d + "/OUT.ARC'", &listing), 0);
  // Groups sorted by extension, each index by the key rule; offsets follow the index.
  EXPECT_EQ(listing,
            "empty.msk 0 145\n"
            "renamed.png 13 145\n"
            "立ち絵.zok 6 158\n"  // CP932 bytes from 0x80 sort first
            "BG01.zok 2 164\n"
            "title.zok 13 166\n");
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {{"TITLE.ZOK", "title picture"},
               {"bg01.zok", "bg"},
               {"立ち絵.ZOK", "sprite"},
               {"empty.msk", ""},
               {"Renamed.PNG", "title picture"}};
  for (const Case& c : cases) {
    ASSERT_EQ(Run("arc get '" + d + "/out.arc' '" + c.name + "' '" + d + "/got'"), 0) << c.name;
    FILE* f = std::fopen((dir_ / "got").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string data(64, '\0');
    data.resize(std::fread(data.data(), 1, data.size(), f));
    std::fclose(f);
    EXPECT_EQ(data, c.want) << c.name;
  }
  EXPECT_EQ(Run("arc get '" + d + "/OUT.ARC' absent.zok '" + d + "/got'"), 1);
  EXPECT_EQ(Run("arc get '" + d + "/NONE.ARC' title.zok '" + d + "/got'"), 1);
}

TEST_F(KitArc, RefusesBadInput) {
  const std::string d = dir_.path();
  WriteBytes(dir_ / "ok.zok", MemberBytes("x"));
  WriteBytes(dir_ / "long.zokz", MemberBytes("x"));
  WriteBytes(dir_ / "abcdefghijklm.zok", MemberBytes("x"));
  WriteBytes(dir_ / "noext", MemberBytes("x"));
  const std::string cases[] = {
      "arc pack '" + d + "/o.arc' '" + d + "/long.zokz'",
      "arc pack '" + d + "/o.arc' '" + d + "/abcdefghijklm.zok'",
      "arc pack '" + d + "/o.arc' '" + d + "/noext'",
      "arc pack '" + d + "/o.arc' '" + d + "/ok.zok' '" + d + "/ok.zok=OK.ZOK'",
      "arc pack '" + d + "/o.arc' '" + d + "/missing.zok'",
      "arc pack '" + d + "/o.arc'",
      "arc list '" + d + "/ok.zok'",  // not an archive: its group table runs past the end
      "arc get '" + d + "/o.arc' x",
  };
  for (const std::string& c : cases) EXPECT_EQ(Run(c), 1) << c;
  EXPECT_FALSE(fs::exists(dir_ / "o.arc"));
}

// Regenerates the fuzz target's seed corpus: run with --gtest_also_run_disabled_tests
// --gtest_filter='*WriteFuzzSeeds'.
TEST(ArchiveFuzzSeeds, DISABLED_WriteFuzzSeeds) {
  const std::string out = std::string(MOROWA_SOURCE_DIR) + "/fuzz/corpus/fuzz_archive/";
  fs::create_directories(out);
  WriteBytes(out + "good.arc", ArchiveBytes({{"title.zok", MemberBytes("title")},
                                             {"bg01.zok", MemberBytes("bg01")},
                                             {"bg010.zok", MemberBytes("bg010")},
                                             {"EV0001l.png", MemberBytes("png")},
                                             {"a.msk", {}}}));
  WriteBytes(out + "empty_group.arc", EmptyGroupArchive());
  int n = 0;
  for (const Damage& d : Damages()) {
    std::vector<uint8_t> bytes = ThreeMemberArchive();
    d.apply(bytes);
    WriteBytes(out + "damaged_" + std::to_string(n++) + ".arc", bytes);
  }
}

}  // namespace
