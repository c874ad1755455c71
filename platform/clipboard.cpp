/*
 * Moves text between CP932 callers and SDL's UTF-8 clipboard; until the platform has started,
 * setting fails and reading gives an empty string.
 */
#include "platform/clipboard.h"

#include <SDL.h>

#include "platform/backend.h"
#include "platform/text.h"

namespace platform {

bool SetClipboardText(std::string_view cp932Text) {
  if (!IsPlatformStarted()) return false;
  std::string utf8 = Cp932ToUtf8(cp932Text);
  return SDL_SetClipboardText(utf8.c_str()) == 0;
}

std::string GetClipboardText() {
  if (!IsPlatformStarted()) return {};
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return {};
  std::string out = Utf8ToCp932(text);
  // SDL allocated this buffer, so SDL_free must release it.
  SDL_free(text);
  return out;
}

}  // namespace platform
