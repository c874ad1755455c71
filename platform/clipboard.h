// Clipboard text. The game's text is CP932; the desktop's is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Replaces the clipboard's contents with the text. False when it could not be set.
bool SetClipboardText(std::string_view cp932Text);
// The clipboard's text in CP932 ("" when there is none).
std::string GetClipboardText();

}  // namespace platform
