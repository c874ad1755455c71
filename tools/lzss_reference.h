// A plain ring-buffer LZSS decoder, written as the format reads, for checking the game's fast
// decoder (fuzzing) and as a reference run beside it (benchmarks). Not used by the game.
#pragma once

#include <cstddef>
#include <cstdint>

inline size_t RingDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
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
