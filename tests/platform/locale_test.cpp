/*
 * Checks the Japanese-locale decision against a table of LC_ALL and LANG pairs, where null means
 * unset. The environment belongs to the whole process, so the values found at the start are put
 * back after the loop.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(SystemLocale, IsJapaneseWhenLcAllElseLangBeginsWithJa) {
  struct Case {
    const char* lcAll;
    const char* lang;
    bool japanese;
  } cases[] = {
      {nullptr, "ja_JP.UTF-8", true}, {nullptr, "ja", true},       {nullptr, "en_US.UTF-8", false},
      {"ja_JP.UTF-8", "C", true},     {"C", "ja_JP.UTF-8", false}, {"", "ja_JP.UTF-8", true},
      {nullptr, nullptr, false},      {nullptr, "JA_JP", false},
  };
  // Copies are kept because setenv and unsetenv may invalidate the pointers getenv returned.
  std::string savedAll = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
  std::string savedLang = std::getenv("LANG") ? std::getenv("LANG") : "";
  for (const Case& c : cases) {
    if (c.lcAll)
      setenv("LC_ALL", c.lcAll, 1);
    else
      unsetenv("LC_ALL");
    if (c.lang)
      setenv("LANG", c.lang, 1);
    else
      unsetenv("LANG");
    // EXPECT lets the loop go on after a mismatch, so the restoring below still runs.
    EXPECT_EQ(platform::IsSystemLocaleJapanese(), c.japanese)
        << (c.lcAll ? c.lcAll : "(unset)") << " / " << (c.lang ? c.lang : "(unset)");
  }
  if (savedAll.empty())
    unsetenv("LC_ALL");
  else
    setenv("LC_ALL", savedAll.c_str(), 1);
  if (savedLang.empty())
    unsetenv("LANG");
  else
    setenv("LANG", savedLang.c_str(), 1);
}

}  // namespace
