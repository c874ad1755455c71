// The locale of the user's session, standing in for the system default locale.
#pragma once

#include <string>

namespace platform {

// LC_ALL when set and not empty, else LANG, else "".
std::string SystemLocaleName();
// The locale's language is Japanese: its name begins with "ja".
bool IsSystemLocaleJapanese();

}  // namespace platform
