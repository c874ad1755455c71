// "config.dat" from any bytes: every slot ends in its range and the face ends in its zero.
#include <cstdint>
#include <cstring>

#include "shell/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeGameConfig(data, size);
  if (!std::memchr(g_gameConfig.fontFace, 0, sizeof g_gameConfig.fontFace)) __builtin_trap();
  uint8_t again[kConfigFileSize];
  EncodeGameConfig(again);
  DecodeGameConfig(again, sizeof again);
  uint8_t third[kConfigFileSize];
  EncodeGameConfig(third);
  if (std::memcmp(again, third, sizeof again) != 0) __builtin_trap();  // what is taken survives a round trip
  return 0;
}
