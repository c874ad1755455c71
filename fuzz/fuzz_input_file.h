// Fuzz targets of file readers: the input is written to one scratch file, read by absolute path.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_input {
inline std::string folder, path;
inline void RemoveScratch() {
  if (!path.empty()) std::remove(path.c_str());
  if (!folder.empty()) ::rmdir(folder.c_str());
}
}  // namespace fuzz_input

inline const std::string& WriteFuzzInput(const uint8_t* data, size_t size, const char* name) {
  using namespace fuzz_input;
  if (folder.empty()) {
    char pattern[] = "/tmp/morowa-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    std::atexit(RemoveScratch);
  }
  path = folder + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}
