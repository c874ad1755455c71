// The movie libraries are no part of the program's start: they load when a movie is first opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/movie.h"

namespace {

// Every shared object the dynamic loader maps for the program at exec.
std::string ObjectsLoadedAtExec(const char* program) {
  const std::string command = std::string("LD_TRACE_LOADED_OBJECTS=1 ") + program + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool MappedHere(const char* name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

TEST(MovieLibraries, LoadOnFirstOpenNotAtExec) {
  const std::string objects = ObjectsLoadedAtExec(MOROWA_PROGRAM);
  ASSERT_NE(objects.find("libSDL2"), std::string::npos) << objects;
  EXPECT_EQ(objects.find("libavformat"), std::string::npos) << objects;
  EXPECT_EQ(objects.find("libavcodec"), std::string::npos) << objects;

  // A file that is not there still fails as before, with the libraries now in.
  EXPECT_EQ(platform::OpenMovieStream("/nonexistent/morowa/none.mpg", nullptr), nullptr);
  EXPECT_TRUE(MappedHere("libavformat"));
  EXPECT_TRUE(MappedHere("libswscale"));
}

}  // namespace
