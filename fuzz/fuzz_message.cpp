// Message preparation over arbitrary bytes: ruby, control codes, line-break rules and layout, then
// the appended-text path over the same state.
#include <cstdint>
#include <cstring>

#include "text/layout.h"
#include "text/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Bit 0 becomes the skip mode and the high four bits go to both preparation calls: 0x31 gives
  // skip mode 1 and the value 3.
  const uint8_t flags = data[0];
  ++data, --size;
  // An optional second part after a NUL is appended as instruction 0xb6 does.
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t firstSize = nul ? size_t(nul - data) : size;

  static MessageState state;
  g_messageState = state;
  g_messageState.fontPercent = 100;
  g_messageState.codesOnly = 1;
  g_messageState.pendingMovePos = -1;
  g_messageState.skipMode = flags & 1;
  std::memcpy(g_messageText, data, firstSize < kMessageBytes - 1 ? firstSize : kMessageBytes - 1);
  ParseRubyMarkup(g_messageText, 0);
  PrepareMessageText(flags >> 4, g_messageText, 0, 0);
  ApplyKinsokuBreaks(g_messageText);
  LayoutMessageLines();
  for (int line = 0; line < 4; ++line) {
    int w, h;
    MeasureLine(g_messageText, line, &w, &h, g_messageState.byteLayout);
    LineWidthBefore(line, 1024);
  }

  if (nul) {
    // Measured after the first pass, which may have rewritten the text in place, so firstSize need
    // not be where it now ends.
    const size_t shown = std::strlen(g_messageText);
    // The NUL itself is left out: with size 10 and the NUL at 4, five bytes follow. The copy
    // overwrites the old terminator, so a new one is set after it.
    const size_t rest = size - firstSize - 1;
    const size_t room = kMessageBytes - 1 - shown;
    std::memcpy(g_messageText + shown, nul + 1, rest < room ? rest : room);
    g_messageText[shown + (rest < room ? rest : room)] = 0;
    g_messageText[kMessageBytes - 1] = 0;
    ParseRubyMarkup(g_messageText, 1);
    PrepareMessageText(flags >> 4, g_messageText, 1, int(shown));
    ApplyKinsokuBreaks(g_messageText);
    LayoutMessageLines();
  }
  uint8_t record[kMessageStateFileSize];
  WriteMessageState(g_messageState, record);
  ReadMessageState(record, sizeof record, &state);
  // Clears what was just read back, so that the next input starts from zeros again.
  state = {};
  return 0;
}
