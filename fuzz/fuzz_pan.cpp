// "pan.dat" from any bytes: the count never exceeds the records read, and every name ends in its zero.
#include <cstdint>
#include <cstring>

#include "devices/sound/voice_pan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PanTable table = ParsePanTable(data, size);
  if (table.count < 0 || size_t(table.count) != table.records.size()) __builtin_trap();
  for (const PanRecord& r : table.records)
    if (!std::memchr(r.imageName, 0, sizeof r.imageName) ||
        !std::memchr(r.voicePrefix, 0, sizeof r.voicePrefix))
      __builtin_trap();
  return 0;
}
