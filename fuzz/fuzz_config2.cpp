// "config2.dat" from any bytes: a short file leaves the rest at its defaults, nothing is read past it.
#include <cstdint>

#include "shell/startup_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartupConfig config{};
  DecodeStartupConfig(data, size > 4096 ? 4096 : int(size), &config);
  uint8_t again[kStartupConfigFileSize];
  EncodeStartupConfig(config, again);
  return 0;
}
