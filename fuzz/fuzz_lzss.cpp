// DecodeLzss on any bytes: the first two choose the destination size; the rest is the stream.
#include <cstdint>
#include <cstring>
#include <vector>

#include "resources/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t capacity = (size_t{data[0]} << 8 | data[1]) * 4;
  // Exactly sized buffers, so that the sanitizer sees any write or read past either end.
  std::vector<uint8_t> source(data + 2, data + size);
  std::vector<uint8_t> out(capacity);
  size_t n = DecodeLzss(source.data(), source.size(), out.data(), out.size());
  if (n > capacity) __builtin_trap();
  return 0;
}
