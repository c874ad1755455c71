// Plane 1 as the test seam's "raw" command writes it: 1024 x 768 RGB bytes, rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

struct Rgb {
  int r, g, b;
};

constexpr size_t kPlaneDumpBytes = size_t(1024) * 768 * 3;

// The dump's bytes (empty when the file is missing).
inline std::vector<uint8_t> ReadPlaneDump(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Rgb DumpPixel(const std::vector<uint8_t>& p, int x, int y) {
  const uint8_t* c = &p[(size_t(y) * 1024 + size_t(x)) * 3];
  return {c[0], c[1], c[2]};
}
