// Movies made by morowa-kit for the tests (once per run), and reading back the frame number that
// each of its frames carries across its top (bit i: the 16 x 16 block at x = 16i, white when set).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

// The path of a movie made with these "movie make" options.
inline std::string KitMovie(const std::string& options) {
  static std::map<std::string, std::string> made;
  auto it = made.find(options);
  if (it != made.end()) return it->second;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("morowa_movies_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / ("m" + std::to_string(made.size()) + ".mpg")).string();
  const std::string command =
      std::string(MOROWA_KIT) + " movie make " + path + " " + options + " 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  made[options] = path;
  return path;
}

// The frame number shown in a picture of the movie placed at (left, top) at scale (sx, sy);
// bright(x, y) tells whether that pixel is white.
inline int FrameNumber(const std::function<bool(int, int)>& bright, int left, int top, double sx, double sy) {
  int n = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (bright(left + int((16 * bit + 8) * sx), top + int(8 * sy))) n |= 1 << bit;
  return n;
}
