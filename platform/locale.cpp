/*
 * Judges from environment variables whether the locale is Japanese.
 */
#include "platform/locale.h"

#include <cstdlib>

namespace platform {

std::string SystemLocaleName() {
  const char* all = std::getenv("LC_ALL");
  // An empty LC_ALL falls through to LANG.
  if (all != nullptr && all[0] != 0) return all;
  const char* lang = std::getenv("LANG");
  return lang != nullptr ? lang : "";
}

// Tests only the prefix, so ja_JP.UTF-8 matches.
bool IsSystemLocaleJapanese() { return SystemLocaleName().rfind("ja", 0) == 0; }

}  // namespace platform
