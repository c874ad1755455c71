// ".tbl" hotspot tables (and the map's slot block) from any bytes: a refusal changes nothing, and
// what is accepted walks and hit-tests inside the grid and the script's variables.
#include <cstdint>
#include <cstring>

#include "screens/hotspot_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HotspotTable table;
  std::memset(&table, 0x5A, sizeof table);
  const HotspotTable before = table;
  if (!ReadHotspotTable(data, size, &table)) {
    if (std::memcmp(&before, &table, sizeof table) != 0) __builtin_trap();
  } else {
    if (strnlen(table.pictureName, sizeof table.pictureName) >= sizeof table.pictureName) __builtin_trap();
    FreeHotspotMap();
    HotspotMap& m = g_hotspotMap;
    std::memcpy(m.flagVariables, table.flagVariables, sizeof m.flagVariables);
    m.grid = table.grid;
    m.loaded = 1;
    for (int code = 0; code <= 256; ++code) IsHotspotEnabled(code);
    SelectHotspot(SelectFirstHotspot());
    for (int step = 0; step < 64; ++step) {
      const int move = (data[step % size] >> (step % 4)) & 3;
      const int code = move == 0   ? MoveHotspotCursorUp()
                       : move == 1 ? MoveHotspotCursorDown()
                       : move == 2 ? MoveHotspotCursorLeft()
                                   : MoveHotspotCursorRight();
      if (code < 0 || code > 255) __builtin_trap();
      if (m.cursor.column < 0 || m.cursor.column >= kNavGridColumns || m.cursor.row < 0 ||
          m.cursor.row >= kNavGridRows)
        __builtin_trap();
      SelectHotspot(code);
    }
    if (HitTestHotspot(0, 0) != 0) __builtin_trap();  // no code picture
    FreeHotspotMap();
  }
  if (size >= kHotspotMapFileSize && CheckHotspotMap(data, size)) {
    // Not loaded: the block is taken as it is; loaded: its table is looked for and not found.
    LoadHotspotMap(data);
    FreeHotspotMap();
  }
  return 0;
}
