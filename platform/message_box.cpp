/*
 * Turns a message box request into a line on stderr and then into a test record, a modal window
 * or, when headless, nothing more. The recorder is asked first, so no window opens while one is
 * set. The caller gets the OK answer in each case, even when the window could not be shown.
 */
#include "platform/message_box.h"

#include <cstdio>

#include "platform/backend.h"
#include "platform/text.h"

namespace platform {

namespace {
// Borrowed: the vector must outlive its time as recorder.
std::vector<MessageBoxRecord>* g_recorder = nullptr;
}

// Drawn in message_box_window.cpp; false when no box could be shown.
bool RunMessageBoxWindow(Window* owner, const std::string& utf8Text, const std::string& utf8Caption,
                         unsigned type);

int ShowMessageBox(Window* owner, std::string_view cp932Text, std::string_view cp932Caption, unsigned type) {
  std::string text = Cp932ToUtf8(cp932Text);
  std::string caption = Cp932ToUtf8(cp932Caption);
  // Line ends are trimmed for the log only; the window gets the whole text.
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), line.c_str());
  std::fflush(stderr);
  if (g_recorder != nullptr) {
    g_recorder->push_back(MessageBoxRecord{std::string(cp932Text), std::string(cp932Caption), type});
    return kMessageBoxResultOk;
  }
  if (!IsHeadless()) RunMessageBoxWindow(owner, text, caption, type);
  return kMessageBoxResultOk;
}

void RecordMessageBoxes(std::vector<MessageBoxRecord>* recorder) { g_recorder = recorder; }

}  // namespace platform
