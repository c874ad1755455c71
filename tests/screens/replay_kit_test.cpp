// morowa-kit's hxr commands: the list's record limit, a slot file packed and shown back, a refused
// one, and the programs of a slot, of no seen scene and of one scene.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the kit program through a shell in a temporary folder and checks its exit codes, its output
// and the files it writes. SetUp makes the folder and a list whose bad line must not take a record
// number, Kit runs one command there, and TearDown deletes it all. The order of the steps matters:
// slot.dat, packed early, is read by later show and program commands.
class HxrKit : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morowa-kit-hxr-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream list(dir_ / "list.txt");
    list << "1000 1 2 a.zok 部屋 説明\nbad\n1001 70000 -2 b.zok 正解 説明\n1002 5 6 c.zok 来月 説明\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  int Kit(const std::string& args, std::string* out = nullptr) {
    const std::string command = "cd '" + dir_.string() + "' && '" MOROWA_KIT "' " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buffer[4096];
    // Reading to the end before pclose keeps the command from blocking on a full pipe.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    const int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  size_t Size(const std::string& name) { return fs::file_size(dir_ / name); }
  fs::path dir_;
};

TEST_F(HxrKit, ListPackShowAndProgram) {
  std::string out;
  ASSERT_EQ(Kit("hxr list list.txt", &out), 0);
  EXPECT_EQ(out, "0 1000 1 2 a.zok 部屋 説明\n1 1001 70000 -2 b.zok 正解 説明\n2 1002 5 6 c.zok 来月 説明\n");
  for (int lines : {200, 201}) {
    std::ofstream big(dir_ / "big.txt");
    for (int i = 0; i < lines; ++i) big << i << " 0 0 t.zok T D\n";
    // Closed first so that the buffered lines are in the file before the other process reads it.
    big.close();
    EXPECT_EQ(Kit("hxr list big.txt"), lines == 200 ? 0 : 1) << lines;
  }

  ASSERT_EQ(Kit("hxr pack slot.dat 0 1 2 0 1"), 0);
  // A 4-byte count, three 2-byte records, then the row, the icon and the icon's record at 4 bytes
  // each: 4 + 6 + 12.
  EXPECT_EQ(Size("slot.dat"), 22u);
  ASSERT_EQ(Kit("hxr show slot.dat --list list.txt", &out), 0);
  EXPECT_EQ(out, "count 3\nrow 0\nicon 1\nicon record 0\nentry 0 2 来月\nentry 1 0 部屋\nentry 2 1 正解\n");
  ASSERT_EQ(Kit("hxr pack bad.dat 0 3 2 0 1"), 0);  // the icon past the list
  EXPECT_EQ(Kit("hxr show bad.dat"), 1);
  ASSERT_EQ(Kit("hxr pack far.dat 0 0 3"), 0);  // record 3 of a list of 3
  EXPECT_EQ(Kit("hxr show far.dat --list list.txt"), 1);

  ASSERT_EQ(Kit("hxr program list.txt start.bin start slot.dat"), 0);
  // 8 bytes before the entries, 32 for each and 3 to end: 107 here. Starting from icon 1 leaves
  // two entries, so 75.
  EXPECT_EQ(Size("start.bin"), 8 + 3 * 32 + 3u);
  ASSERT_EQ(Kit("hxr program list.txt icon.bin icon slot.dat"), 0);
  EXPECT_EQ(Size("icon.bin"), 8 + 2 * 32 + 3u);
  ASSERT_EQ(Kit("hxr program list.txt none.bin all --seen ''"), 0);
  EXPECT_EQ(Size("none.bin"), 11u);
  ASSERT_EQ(Kit("hxr program list.txt one.bin scene 1 --seen 0,2"), 0);  // the second seen: record 2
  std::ifstream one(dir_ / "one.bin", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(one)), std::istreambuf_iterator<char>());
  // A single scene goes without the 8 bytes that set its list position: 8 + 24 + 3.
  ASSERT_EQ(bytes.size(), 35u);
  EXPECT_EQ(bytes[13], 5);  // variable 701 from record 2
  EXPECT_EQ(bytes[21], 6);
}

}  // namespace
