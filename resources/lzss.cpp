#include "resources/lzss.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kRingSize = 4096;
constexpr unsigned kRingMask = kRingSize - 1;
constexpr unsigned kMaxMatch = 17;
constexpr unsigned kAnchor = kRingSize;  // tree node whose greater child is the root

inline void Copy8(uint8_t* to, const uint8_t* from) {
  uint64_t v;
  std::memcpy(&v, from, 8);
  std::memcpy(to, &v, 8);
}
inline void Copy4(uint8_t* to, const uint8_t* from) {
  uint32_t v;
  std::memcpy(&v, from, 4);
  std::memcpy(to, &v, 4);
}
inline void Copy2(uint8_t* to, const uint8_t* from) {
  uint16_t v;
  std::memcpy(&v, from, 2);
  std::memcpy(to, &v, 2);
}

// Copies n (2..17) bytes that lie distance bytes behind out, all inside the output already written.
// Writes exactly n bytes; overlapping copies repeat the pattern as a byte-by-byte copy would.
inline void CopyMatch(uint8_t* out, size_t distance, unsigned n) {
  const uint8_t* from = out - distance;
  if (distance >= 8) {
    if (n >= 8) {
      Copy8(out, from);
      if (n >= 16) {
        Copy8(out + 8, from + 8);
        if (n == 17) out[16] = from[16];
      } else {
        Copy8(out + n - 8, from + n - 8);
      }
    } else if (n >= 4) {
      Copy4(out, from);
      Copy4(out + n - 4, from + n - 4);
    } else {
      Copy2(out, from);
      out[n - 1] = from[n - 1];
    }
  } else if (distance == 1) {
    std::memset(out, from[0], n);
  } else {
    for (unsigned k = 0; k < n; ++k) out[k] = from[k];
  }
}

}  // namespace

// Output byte j sits at ring position (1 + j) mod 4096, so a pair naming ring position p, met after
// `produced` bytes, copies from a fixed distance ((produced - p) mod 4096) + 1 behind the output; the
// bytes before the start of the output are the ring's initial zeros. Decoding straight into the
// destination this way needs no ring at all.
size_t DecodeLzss(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize) {
  const uint8_t* in = source;
  const uint8_t* const inEnd = source + sourceSize;
  uint8_t* out = destination;
  uint8_t* const outEnd = destination + destinationSize;
  if (!source || !destination) return 0;

  for (;;) {
    // A whole group fits in what is left of both buffers: no per-item bounds checks.
    while (inEnd - in >= 17 && outEnd - out >= 8 * 17) {
      unsigned flags = *in++;
      if (flags == 0xFF) {
        Copy8(out, in);
        out += 8;
        in += 8;
        continue;
      }
      for (int item = 0; item < 8; ++item, flags >>= 1) {
        if (flags & 1) {
          *out++ = *in++;
          continue;
        }
        const unsigned b0 = in[0], b1 = in[1];
        in += 2;
        const unsigned position = (b0 << 4) | (b1 >> 4);
        if (position == 0) return static_cast<size_t>(out - destination);
        const unsigned n = (b1 & 15) + 2;
        const size_t produced = static_cast<size_t>(out - destination);
        const size_t distance = ((produced - position) & kRingMask) + 1;
        if (distance <= produced) {
          CopyMatch(out, distance, n);
        } else {
          for (unsigned k = 0; k < n; ++k)
            out[k] = produced + k >= distance ? destination[produced + k - distance] : 0;
        }
        out += n;
      }
    }

    // Near either end: check every item.
    if (in >= inEnd || out >= outEnd) return static_cast<size_t>(out - destination);
    unsigned flags = *in++;
    for (int item = 0; item < 8; ++item, flags >>= 1) {
      if (out >= outEnd) return static_cast<size_t>(out - destination);
      if (flags & 1) {
        if (in >= inEnd) return static_cast<size_t>(out - destination);
        *out++ = *in++;
        continue;
      }
      if (inEnd - in < 2) return static_cast<size_t>(out - destination);
      const unsigned b0 = in[0], b1 = in[1];
      in += 2;
      const unsigned position = (b0 << 4) | (b1 >> 4);
      if (position == 0) return static_cast<size_t>(out - destination);
      const size_t produced = static_cast<size_t>(out - destination);
      const size_t distance = ((produced - position) & kRingMask) + 1;
      const size_t n = std::min<size_t>((b1 & 15) + 2, static_cast<size_t>(outEnd - out));
      for (size_t k = 0; k < n; ++k)
        out[k] = produced + k >= distance ? destination[produced + k - distance] : 0;
      out += n;
    }
  }
}

namespace {

// The encoder's ring and search tree (node i is the 17-byte string at ring position i; 0 is none).
struct LzssEncoder {
  uint8_t ring[kRingSize];
  uint16_t parent[kRingSize + 1];
  uint16_t smaller[kRingSize + 1];
  uint16_t greater[kRingSize + 1];
  unsigned matchPosition;
};

LzssEncoder g_encoder;

// Inserts position r and returns the longest match found on the walk (its position in
// matchPosition). Among equally long matches the last one met wins. Position 0 never enters the tree.
unsigned InsertNode(LzssEncoder& e, unsigned r) {
  if (r == 0) return 0;
  e.smaller[r] = e.greater[r] = 0;
  unsigned a = e.greater[kAnchor];
  if (a == 0) {
    e.greater[kAnchor] = static_cast<uint16_t>(r);
    e.parent[r] = kAnchor;
    return 0;
  }
  unsigned best = 0;
  for (;;) {
    unsigned i = 0;
    int difference = 0;
    for (; i < kMaxMatch; ++i) {
      difference = int{e.ring[(r + i) & kRingMask]} - int{e.ring[(a + i) & kRingMask]};
      if (difference != 0) break;
    }
    if (i >= best) {
      e.matchPosition = a;
      best = i;
    }
    if (i == kMaxMatch) {
      // r takes a's place; a leaves the tree.
      e.parent[r] = e.parent[a];
      e.smaller[r] = e.smaller[a];
      e.greater[r] = e.greater[a];
      if (e.smaller[a]) e.parent[e.smaller[a]] = static_cast<uint16_t>(r);
      if (e.greater[a]) e.parent[e.greater[a]] = static_cast<uint16_t>(r);
      unsigned up = e.parent[a];
      if (e.greater[up] == a)
        e.greater[up] = static_cast<uint16_t>(r);
      else
        e.smaller[up] = static_cast<uint16_t>(r);
      e.parent[a] = 0;
      return best;
    }
    uint16_t& child = difference < 0 ? e.smaller[a] : e.greater[a];
    if (child == 0) {
      child = static_cast<uint16_t>(r);
      e.parent[r] = static_cast<uint16_t>(a);
      return best;
    }
    a = child;
  }
}

void DeleteNode(LzssEncoder& e, unsigned p) {
  if (e.parent[p] == 0) return;
  unsigned q;
  if (e.greater[p] == 0) {
    q = e.smaller[p];
  } else if (e.smaller[p] == 0) {
    q = e.greater[p];
  } else {
    q = e.smaller[p];
    if (e.greater[q] != 0) {
      do q = e.greater[q];
      while (e.greater[q] != 0);
      // Unhook the rightmost node of the smaller subtree, then give it p's smaller subtree.
      e.greater[e.parent[q]] = e.smaller[q];
      if (e.smaller[q]) e.parent[e.smaller[q]] = e.parent[q];
      e.smaller[q] = e.smaller[p];
      e.parent[e.smaller[p]] = static_cast<uint16_t>(q);
    }
    e.greater[q] = e.greater[p];
    e.parent[e.greater[p]] = static_cast<uint16_t>(q);
  }
  const unsigned up = e.parent[p];
  if (q) e.parent[q] = static_cast<uint16_t>(up);
  if (e.greater[up] == p)
    e.greater[up] = static_cast<uint16_t>(q);
  else
    e.smaller[up] = static_cast<uint16_t>(q);
  e.parent[p] = 0;
}

}  // namespace

uint32_t PackLzssToFile(const uint8_t* source, FILE* stream, uint32_t length) {
  if (!stream || (!source && length)) return 0;
  LzssEncoder& e = g_encoder;
  std::memset(&e, 0, sizeof e);

  uint32_t lookAhead = std::min<uint32_t>(length, kMaxMatch);
  if (lookAhead) std::memcpy(e.ring + 1, source, lookAhead);
  uint32_t nextInput = lookAhead;
  e.greater[kAnchor] = 1;
  e.parent[1] = kAnchor;

  unsigned s = 1, matchLength = 0, mask = 1;
  uint8_t group[17];
  unsigned groupLength = 1;
  group[0] = 0;
  uint32_t written = 0;
  bool ok = true;
  auto flush = [&](unsigned count) {
    if (std::fwrite(group, 1, count, stream) != count) ok = false;
    written += count;
  };

  while (lookAhead > 0) {
    matchLength = std::min<uint32_t>(matchLength, lookAhead);
    unsigned n;
    if (matchLength >= 2) {
      const unsigned pair = (e.matchPosition << 4) | (matchLength - 2);
      group[groupLength++] = static_cast<uint8_t>(pair >> 8);
      group[groupLength++] = static_cast<uint8_t>(pair);
      n = matchLength;
    } else {
      group[0] |= static_cast<uint8_t>(mask);
      group[groupLength++] = e.ring[s];
      n = 1;
    }
    mask <<= 1;
    if (mask == 0x100) {
      flush(groupLength);
      group[0] = 0;
      groupLength = 1;
      mask = 1;
    }
    for (unsigned k = 0; k < n; ++k) {
      const unsigned oldest = (s + kMaxMatch) & kRingMask;
      DeleteNode(e, oldest);
      if (nextInput < length)
        e.ring[oldest] = source[nextInput++];
      else
        --lookAhead;
      s = (s + 1) & kRingMask;
      if (lookAhead > 0) matchLength = InsertNode(e, s);
    }
  }
  // The end pair takes the next flag bit, which stays clear.
  group[groupLength++] = 0;
  group[groupLength++] = 0;
  flush(groupLength);
  return ok ? written : 0;
}
