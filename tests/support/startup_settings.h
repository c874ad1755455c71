// The start-up settings file of a game folder, as the tests and benchmarks set it up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "shell/startup_config.h"

// What the start-up dialog writes when its defaults are kept (a framed 1024 x 768 window), with the
// dialog not to be shown again.
inline StartupConfig KeptStartupSettings() {
  StartupConfig config{};
  config.windowSizeStep = 7;
  config.skipStartupDialog = 1;
  return config;
}

inline void WriteStartupSettings(const std::filesystem::path& gameFolder, const StartupConfig& config) {
  uint8_t bytes[kStartupConfigFileSize];
  EncodeStartupConfig(config, bytes);
  std::ofstream(gameFolder / kStartupConfigFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}
