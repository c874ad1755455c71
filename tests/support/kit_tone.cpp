/*
 * Runs morowa-kit through the shell and reads back the file it wrote; a nonzero exit marks the
 * calling test failed but lets it go on, with no bytes.
 */
#include "tests/support/kit_tone.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

std::vector<uint8_t> KitTone(const std::string& path, int ms, int freq) {
  const std::string command = std::string(MOROWA_KIT) + " ogg tone " + path + " --ms " + std::to_string(ms) +
                              " --freq " + std::to_string(freq);
  std::vector<uint8_t> bytes;
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << command;
    return bytes;
  }
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}
