// Where the window's quick save and quick load act, by the button or by the key: not while saving
// is disabled, not in a replayed scene. And the save folder pointed elsewhere for a test's scope.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "shell/game.h"

struct QuickSlotCase {
  uint32_t saveDisabled;
  int16_t replay;
  bool acts;
};
inline constexpr QuickSlotCase kQuickSlotCases[] = {{0, 1, false}, {1, 0, false}, {0, 0, true}};

class ScopedSaveFolder {
 public:
  explicit ScopedSaveFolder(const char* folder) {
    std::memcpy(saved_, g_saveFolder, sizeof saved_);
    std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", folder);
  }
  ~ScopedSaveFolder() { std::memcpy(g_saveFolder, saved_, sizeof saved_); }
  ScopedSaveFolder(const ScopedSaveFolder&) = delete;
  ScopedSaveFolder& operator=(const ScopedSaveFolder&) = delete;

 private:
  char saved_[sizeof g_saveFolder];
};
