// Fuzz targets of file readers: the input is written to one scratch file, read by absolute path.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string& WriteFuzzInput(const uint8_t* data, size_t size, const char* name) {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/morowa-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
  }
  static std::string path;
  path = folder + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}
