// The real program looks for the add-on archives when it starts: with the picture pack and both
// voice packs in the game folder, their presence flags are set before the first pass.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/archive_builder.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

TEST(AddOnArchives, PresenceFlagsAreSetAtStartUp) {
  const fs::path folder = fs::temp_directory_path() / ("morowa_addons_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy(fs::path(MOROWA_BINARY_DIR) / "demo" / "game", folder / "game", fs::copy_options::recursive);
  for (const char* name : {"PVOICE1.arc", "PVOICE2.arc", "PCHIP1.arc"})
    ASSERT_TRUE(WriteArchive((folder / "game" / name).string(), {{"UNUSED.OGG", MemberBytes("x")}}));
  {
    std::ofstream control(folder / "control.txt");
    control << "passes 2\nat 1 state " << (folder / "state.txt").string() << "\n";
  }
  EXPECT_EQ(RunSeamProgram(folder), 0);

  std::ifstream state(folder / "state.txt");
  std::string line, addons;
  while (std::getline(state, line))
    if (line.rfind("addons ", 0) == 0) addons = line;
  EXPECT_EQ(addons, "addons 1 1");
  fs::remove_all(folder);
}

}  // namespace
