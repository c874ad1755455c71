// Message boxes that can show Japanese text: a small modal window of our own, drawn with the
// system's Japanese font. Every box is also written to stderr; without a display, only there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Window;

// Box types after the Windows flags (only the icon is told apart).
constexpr unsigned kMessageBoxOk = 0x00;
constexpr unsigned kMessageBoxIconError = 0x10;
constexpr unsigned kMessageBoxIconWarning = 0x30;
constexpr unsigned kMessageBoxIconInformation = 0x40;

// Windows' answer for the OK button.
constexpr int kMessageBoxResultOk = 1;

// Shows text and caption (both CP932) and waits until the player closes the box. Returns
// kMessageBoxResultOk.
int ShowMessageBox(Window* owner, std::string_view cp932Text, std::string_view cp932Caption, unsigned type);

// For tests: while a recorder is set, boxes are kept in it (and written to stderr) instead of
// being shown.
struct MessageBoxRecord {
  std::string text;     // CP932
  std::string caption;  // CP932
  unsigned type;
};
void RecordMessageBoxes(std::vector<MessageBoxRecord>* recorder);

}  // namespace platform
