// "HXRList.txt" and a play-list slot file from any bytes. The first byte picks which: even bytes
// are a list, whose records must have their flag in 0..2999 and no field longer than a line; odd
// bytes are a slot file checked against a list of (second byte) records, whose accepted fields must
// lie inside the list and whose refusal must leave them untouched.
#include <cstdint>
#include <vector>

#include "screens/replay_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t* body = data + 2;
  const size_t n = size - 2;
  if ((data[0] & 1) == 0) {
    std::vector<HxrEntry> records;
    const int accepted = ParseHxrList(reinterpret_cast<const char*>(body), n, &records);
    if (accepted != int(records.size())) __builtin_trap();
    for (const HxrEntry& e : records) {
      if (e.flagVariable < 0 || e.flagVariable >= 3000) __builtin_trap();
      if (e.title.empty() || e.title.size() > size_t(kHxrLineBytes) || e.thumbnailName.empty())
        __builtin_trap();
    }
    return 0;
  }
  const int recordCount = data[1];
  int32_t entries[kHxrPlayListMax], count = -7, row = -7, icon = -7, record = -7;
  if (!DecodeHxrSlot(body, n, recordCount, entries, &count, &row, &icon, &record)) {
    if (count != -7 || row != -7 || icon != -7 || record != -7) __builtin_trap();
    return 0;
  }
  if (count < 1 || count > kHxrPlayListMax || n != HxrSlotFileSize(count)) __builtin_trap();
  if (icon < 0 || icon >= count || row < 0 || row > (count > 10 ? count - 10 : 0)) __builtin_trap();
  if (record < -1 || record >= recordCount) __builtin_trap();
  for (int k = 0; k < count; ++k)
    if (entries[k] < 0 || entries[k] >= recordCount) __builtin_trap();
  return 0;
}
