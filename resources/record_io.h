// Little-endian field writers and readers for the records the game stores in files (settings,
// saves). Callers check the record's size before they read; these only step through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct RecordWriter {
  uint8_t* p;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = uint8_t(v >> (8 * i));
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void U16(uint16_t v) {
    *p++ = uint8_t(v);
    *p++ = uint8_t(v >> 8);
  }
  void I16(int16_t v) { U16(uint16_t(v)); }
  void U8(uint8_t v) { *p++ = v; }
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U32(uint32_t(bits));
    U32(uint32_t(bits >> 32));
  }
  // A text field: the bytes up to its zero, zeros after it (nothing of an older text survives).
  void Text(const char* s, size_t n) {
    size_t len = strnlen(s, n);
    Bytes(s, len);
    Zeros(n - len);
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
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    return v;
  }
  int32_t I32() { return int32_t(U32()); }
  uint16_t U16() {
    uint16_t v = uint16_t(p[0] | p[1] << 8);
    p += 2;
    return v;
  }
  int16_t I16() { return int16_t(U16()); }
  uint8_t U8() { return *p++; }
  double F64() {
    uint64_t bits = U32();
    bits |= uint64_t(U32()) << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  // A text field of n bytes; false when it holds no zero (the field is still copied, ended by one).
  bool Text(char* d, size_t n) {
    std::memcpy(d, p, n);
    p += n;
    if (std::memchr(d, 0, n)) return true;
    d[n - 1] = 0;
    return false;
  }
  void Bytes(void* d, size_t n) {
    std::memcpy(d, p, n);
    p += n;
  }
  void Skip(size_t n) { p += n; }
};
