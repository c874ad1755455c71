#include "screens/hotspot_map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "resources/archive.h"
#include "resources/record_io.h"
#include "resources/zok.h"
#include "script/script.h"

HotspotMap g_hotspotMap;

namespace {

// Reads the whole table, bounded by the member (or the loose file).
bool ReadTableFile(const char* name, const char* archive, std::vector<uint8_t>* bytes) {
  FILE* stream = nullptr;
  uint32_t memberSize = 0;
  ArchiveEntry loose = {0, nullptr};
  if (archive && archive[0]) {
    stream = LocateArchiveEntry(archive, name, &memberSize);
  } else {
    OpenArchiveEntry(nullptr, &loose, name, nullptr);
    stream = loose.stream;
  }
  if (!stream) return false;
  bytes->assign(kHotspotTableFileSize, 0);
  bytes->resize(std::fread(bytes->data(), 1, kHotspotTableFileSize, stream));
  if (loose.stream)
    CloseArchiveEntry(&loose);
  else
    std::fclose(stream);
  return true;
}

void FreeCodePicture(HotspotMap& m) {
  std::free(m.codeBlock);
  m.codeBlock = nullptr;
  m.codes = nullptr;
}

NavRules HotspotRules() {
  NavRules r;
  const int selected = g_hotspotMap.selected;
  r.eligible = [selected](int code) { return code != selected && IsHotspotEnabled(code); };
  r.firstEligible = [](int code) { return IsHotspotEnabled(code) != 0; };
  r.upRows = NavScan::FromLeft;
  r.downRows = NavScan::FromRight;
  return r;
}

int Move(NavMove move) {
  HotspotMap& m = g_hotspotMap;
  if (!m.loaded) return 0;
  return MoveGridCursor(m.grid, move, m.selected, HotspotRules(), &m.cursor);
}

}  // namespace

int ReadHotspotTable(const uint8_t* in, size_t size, HotspotTable* out) {
  if (!in || !out || size < kHotspotTableFileSize) return 0;
  if (!std::memchr(in + 4, 0, kHotspotPictureNameBytes)) return 0;
  RecordReader r{in};
  HotspotTable t{};
  t.firstField = r.I32();
  r.Bytes(t.pictureName, kHotspotPictureNameBytes);
  for (int32_t& v : t.flagVariables) v = r.I32();
  r.Bytes(t.grid.cells, sizeof t.grid.cells);
  *out = t;
  return 1;
}

void WriteHotspotTable(const HotspotTable& t, uint8_t* out) {
  RecordWriter w{out};
  w.I32(t.firstField);
  w.Bytes(t.pictureName, kHotspotPictureNameBytes);
  for (int32_t v : t.flagVariables) w.I32(v);
  w.Bytes(t.grid.cells, sizeof t.grid.cells);
}

void SaveHotspotMap(uint8_t* out) {
  const HotspotMap& m = g_hotspotMap;
  RecordWriter w{out};
  w.U32(m.loaded);
  w.Bytes(m.tblName, sizeof m.tblName);
  w.U16(uint16_t(m.result));
  w.U16(uint16_t(m.selected));
  w.Zeros(2);
  w.I32(m.tblFirstField);
  w.I32(m.width);
  w.I32(m.height);
  w.I32(m.cursor.column);
  w.I32(m.cursor.row);
  for (int32_t v : m.flagVariables) w.I32(v);
  w.Zeros(8);  // the code picture's buffer: rebuilt on load
  w.Bytes(m.grid.cells, sizeof m.grid.cells);
}

int CheckHotspotMap(const uint8_t* in, size_t size) {
  if (!in || size < kHotspotMapFileSize) return 0;
  RecordReader r{in};
  const uint32_t loaded = r.U32();
  if (loaded > 1) return 0;
  if (!std::memchr(in + 4, 0, kHotspotTblNameBytes)) return 0;
  if (loaded && in[4] == 0) return 0;
  r.Skip(kHotspotTblNameBytes);
  const int16_t result = int16_t(r.U16()), selected = int16_t(r.U16());
  if (result < -1 || result > 5 || selected < 0 || selected > kHotspotCodes) return 0;
  r.Skip(2 + 4 + 8);
  const int32_t column = r.I32(), row = r.I32();
  return column >= 0 && column < kNavGridColumns && row >= 0 && row < kNavGridRows;
}

void LoadHotspotMap(const uint8_t* in) {
  HotspotMap& m = g_hotspotMap;
  FreeCodePicture(m);
  RecordReader r{in};
  HotspotMap saved{};
  saved.loaded = r.U32();
  r.Bytes(saved.tblName, sizeof saved.tblName);
  saved.result = int16_t(r.U16());
  saved.selected = int16_t(r.U16());
  r.Skip(2);
  saved.tblFirstField = r.I32();
  saved.width = r.I32();
  saved.height = r.I32();
  saved.cursor.column = r.I32();
  saved.cursor.row = r.I32();
  for (int32_t& v : saved.flagVariables) v = r.I32();
  r.Skip(8);  // the code picture's buffer
  r.Bytes(saved.grid.cells, sizeof saved.grid.cells);
  const bool wasLoaded = saved.loaded != 0;
  saved.loaded = 0;
  m = saved;
  if (!wasLoaded) return;
  char name[kHotspotTblNameBytes];
  std::memcpy(name, m.tblName, sizeof name);
  LoadHotspotMap(name, FindImageArchive(name));
}

int LoadHotspotMap(const char* tblName, const char* archive) {
  HotspotMap& m = g_hotspotMap;
  if (m.loaded) FreeHotspotMap();
  FreeCodePicture(m);
  m.loaded = 0;
  const size_t length = tblName ? std::strlen(tblName) : 0;
  if (length == 0 || length >= sizeof m.tblName) return 0;
  std::memset(m.tblName, 0, sizeof m.tblName);
  std::memcpy(m.tblName, tblName, length);

  std::vector<uint8_t> bytes;
  HotspotTable table;
  if (!ReadTableFile(tblName, archive, &bytes) || !ReadHotspotTable(bytes.data(), bytes.size(), &table))
    return 0;
  char mskName[kHotspotPictureNameBytes + 4];
  std::snprintf(mskName, sizeof mskName, "%s.msk", table.pictureName);
  const char* mskArchive = FindImageArchive(mskName);
  ZokFrameInfo info{};
  int bits = 0;
  if (!GetZokFrameInfo(mskName, mskArchive, &info, &bits, 1, 1) || bits != 8) return 0;
  void* block = nullptr;
  uint8_t* codes = nullptr;
  if (!LoadZokIndexedFrame(mskName, mskArchive, &info, &block, &codes, 1, 0)) return 0;
  if (info.width <= 0 || info.height <= 0) {
    std::free(block);
    return 0;
  }
  m.tblFirstField = table.firstField;
  std::memcpy(m.flagVariables, table.flagVariables, sizeof m.flagVariables);
  m.grid = table.grid;
  m.width = info.width;
  m.height = info.height;
  m.codeBlock = block;
  m.codes = codes;
  m.loaded = 1;
  return 1;
}

void FreeHotspotMap() {
  FreeCodePicture(g_hotspotMap);
  g_hotspotMap = HotspotMap{};
}

void ResetHotspotResult() {
  if (g_hotspotMap.loaded) g_hotspotMap.result = 0;
}

int IsHotspotMapLoaded() { return g_hotspotMap.loaded ? 1 : 0; }

// A flag variable outside the script's variables switches its code off for good.
int IsHotspotEnabled(int code) {
  if (code < 1 || code > kHotspotCodes) return 0;
  const int32_t v = g_hotspotMap.flagVariables[code - 1];
  return v >= 0 && v < kScriptVariableCount && g_scriptVariables[v] != 0 ? 1 : 0;
}

int SelectFirstHotspot() {
  HotspotMap& m = g_hotspotMap;
  return m.loaded ? SelectFirstGridItem(m.grid, HotspotRules(), &m.cursor) : 0;
}
int MoveHotspotCursorUp() { return Move(NavMove::Up); }
int MoveHotspotCursorLeft() { return Move(NavMove::Left); }
int MoveHotspotCursorDown() { return Move(NavMove::Down); }
int MoveHotspotCursorRight() { return Move(NavMove::Right); }

void SelectHotspot(int hotspot) {
  if (g_hotspotMap.loaded) g_hotspotMap.selected = int16_t(hotspot);
}

void SetHotspotResult(int result) {
  if (g_hotspotMap.loaded) g_hotspotMap.result = int16_t(result);
}

int HitTestHotspot(int x, int y) {
  const HotspotMap& m = g_hotspotMap;
  if (!m.loaded || !m.codes || x < 0 || y < 0 || x >= m.width || y >= m.height) return 0;
  const int code = m.codes[size_t(y) * size_t(m.width) + size_t(x)];
  return IsHotspotEnabled(code) ? code : 0;
}
