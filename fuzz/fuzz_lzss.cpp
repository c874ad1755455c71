// DecodeLzss on any bytes: the first two choose the destination size; the rest is the stream. The
// output must equal that of a plain ring-buffer decoder of the format.
#include <cstdint>
#include <cstring>
#include <vector>

#include "resources/lzss.h"
#include "tools/lzss_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t capacity = (size_t{data[0]} << 8 | data[1]) * 4;
  // Exactly sized buffers, so that the sanitizer sees any read or write past either end.
  std::vector<uint8_t> source(data + 2, data + size);
  std::vector<uint8_t> out(capacity), reference(capacity);
  size_t n = DecodeLzss(source.data(), source.size(), out.data(), out.size());
  size_t m = RingDecode(source.data(), source.size(), reference.data(), reference.size());
  if (n != m || (n != 0 && std::memcmp(out.data(), reference.data(), n) != 0)) __builtin_trap();
  return 0;
}
