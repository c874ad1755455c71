// DecodeLzss on any bytes: the first two choose the destination size; the rest is the stream. The
// output must equal that of a plain ring-buffer decoder of the format.
#include <cstdint>
#include <cstring>
#include <vector>

#include "resources/lzss.h"

static size_t RingDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  uint8_t ring[4096] = {};
  unsigned w = 1;
  size_t i = 0, o = 0;
  for (;;) {
    if (i >= inSize) return o;
    unsigned flags = in[i++];
    for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
      if (o >= outSize) return o;
      if (flags & 1) {
        if (i >= inSize) return o;
        out[o++] = ring[w] = in[i++];
        w = (w + 1) & 4095;
        continue;
      }
      if (i + 2 > inSize) return o;
      unsigned p = (in[i] << 4) | (in[i + 1] >> 4), n = (in[i + 1] & 15) + 2;
      i += 2;
      if (p == 0) return o;
      for (unsigned k = 0; k < n && o < outSize; ++k) {
        out[o++] = ring[w] = ring[p];
        w = (w + 1) & 4095;
        p = (p + 1) & 4095;
      }
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t capacity = (size_t{data[0]} << 8 | data[1]) * 4;
  // Exactly sized buffers, so that the sanitizer sees any read or write past either end.
  std::vector<uint8_t> source(data + 2, data + size);
  std::vector<uint8_t> out(capacity), reference(capacity);
  size_t n = DecodeLzss(source.data(), source.size(), out.data(), out.size());
  size_t m = RingDecode(source.data(), source.size(), reference.data(), reference.size());
  if (n != m || std::memcmp(out.data(), reference.data(), n) != 0) __builtin_trap();
  return 0;
}
