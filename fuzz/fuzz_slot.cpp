// Slot files from any bytes: short inputs are taken as a whole file; longer ones also as edits
// (offset, byte) on a slot the game wrote, so that every block's reader meets damage deep inside.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "saves/saves.h"
#include "saves/slot_file.h"

namespace {

const std::vector<uint8_t>& WrittenSlot() {
  static std::vector<uint8_t> body = [] {
    std::memset(&g_messageState, 0, sizeof g_messageState);
    g_messageState.fontPercent = 100;
    std::memcpy(g_scriptVm.name, "START", 6);
    std::vector<uint8_t> out(kSlotBodySize);
    EncodeSlotBody(out.data(), 1, 0);
    return out;
  }();
  return body;
}

void Check(const uint8_t* data, size_t size) {
  SaveSlotSummary summary;
  const int whole = CheckSlotFile(data, size);
  if (SummariseSlotFile(data, size, &summary) != whole) __builtin_trap();
  if (whole && (summary.choiceCount < 0 || summary.choiceCount > 5 || summary.text[294] != 0))
    __builtin_trap();
  std::vector<uint8_t> thumb(kThumbnailBytes);
  ReadSlotFileThumbnail(data, size, thumb.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(data, size);
  std::vector<uint8_t> slot = WrittenSlot();
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t offset =
        (uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16) % kSlotBodySize;
    slot[offset] = data[i + 3];
  }
  Check(slot.data(), slot.size());
  return 0;
}
