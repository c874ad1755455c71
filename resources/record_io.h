// Little-endian values, and field writers and readers for the records the game stores in files (settings,
// saves). Callers check the record's size before they read; these only step through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint16_t LoadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t LoadLeI32(const uint8_t* p) { return int32_t(LoadLe32(p)); }
inline void StoreLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

struct RecordWriter {
  uint8_t* p;
  void U32(uint32_t v) {
    StoreLe32(p, v);
    p += 4;
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void U16(uint16_t v) {
    StoreLe16(p, v);
    p += 2;
  }
  void Bytes(const void* s, size_t n) {
    std::memcpy(p, s, n);
    p += n;
  }
  void Zeros(size_t n) {
    std::memset(p, 0, n);
    p += n;
  }
};

struct RecordReader {
  const uint8_t* p;
  uint32_t U32() {
    uint32_t v = LoadLe32(p);
    p += 4;
    return v;
  }
  int32_t I32() { return int32_t(U32()); }
  uint16_t U16() {
    uint16_t v = LoadLe16(p);
    p += 2;
    return v;
  }
  void Bytes(void* d, size_t n) {
    std::memcpy(d, p, n);
    p += n;
  }
  void Skip(size_t n) { p += n; }
};
