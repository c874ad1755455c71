// morowa-kit ogg: the tones it writes are what the game's decoder reads back, and bad options fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Returns what the kit prints on stdout and drops its stderr. A kit ended by a signal must not
// pass for an exit code, hence the -1; if popen fails, *status keeps the caller's value.
std::string RunKit(const std::string& arguments, int* status) {
  std::string command = std::string(MOROWA_KIT) + " " + arguments + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    int rc = pclose(p);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  return out;
}

TEST(KitOggTest, ToneAndInfo) {
  std::string path = ::testing::TempDir() + "kit_ogg_" + std::to_string(getpid()) + ".ogg";
  // The info line gives channels, rate, frames, loop start and loop length, with a dash for a loop
  // value not set. Frames round to the nearest: 50 ms at 22050 Hz is 1102.5, read back as 1103;
  // the sequence's 20 + 10 ms at 8000 Hz is 240.
  struct Case {
    std::string options, info;
  } cases[] = {
      {"--ms 100", "1 44100 4410 - -\n"},
      {"--ms 50 --rate 22050 --channels 2 --freq 300+400 --right 500 --loopstart 7 --looplength 99",
       "2 22050 1103 7 99\n"},
      {"--seq 500:20,0:10 --rate 8000", "1 8000 240 - -\n"},
      {"--noise --ms 10", "1 44100 441 - -\n"},
  };
  for (const Case& c : cases) {
    int status = -1;
    RunKit("ogg tone " + path + " " + c.options, &status);
    EXPECT_EQ(status, 0) << c.options;
    EXPECT_EQ(RunKit("ogg info " + path, &status), c.info) << c.options;
  }
  std::remove(path.c_str());
}

TEST(KitOggTest, BadOptionsFail) {
  std::string path = ::testing::TempDir() + "kit_ogg_bad_" + std::to_string(getpid()) + ".ogg";
  for (const char* options : {"--channels 3", "--rate 10", "--ms 0", "--ms", "--seq 500", "--seq 500:0",
                              "--freq abc", "--amplitude 2", "--loopstart -1", "--right 300", "--bogus 1",
                              "--channels 2 --right 300 --seq 500:10"}) {
    int status = -1;
    RunKit("ogg tone " + path + " " + options, &status);
    // Exactly 1 is required, so a kit the shell cannot find (127) fails here too instead of
    // passing as a refusal.
    EXPECT_EQ(status, 1) << options;
  }
  int status = -1;
  RunKit("ogg tone", &status);
  EXPECT_EQ(status, 1);
  RunKit("ogg info /nonexistent.ogg", &status);
  EXPECT_EQ(status, 1);
  std::remove(path.c_str());
}

}  // namespace
