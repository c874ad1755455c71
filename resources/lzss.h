// The LZSS variant shared by image frames, ".fil" masks and save thumbnails: a zero-filled 4,096-byte
// ring whose first write position is 1, flag bytes read from bit 0 up (set = literal byte), pairs of a
// 12-bit ring position and a 4-bit length − 2 (big-endian), and a pair naming position 0 as the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Unpacks one stream of sourceSize bytes into destination. Decoding stops at the end pair, at the end
// of the source and at the end of the destination, whichever comes first, and writes nothing past the
// bytes it produced. Returns the number of bytes produced.
size_t DecodeLzss(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);

// The most bytes a stream of packedSize bytes can unpack to (every item a 17-byte pair).
inline uint64_t MaxLzssOutput(uint64_t packedSize) { return (packedSize / 17 + 1) * 8 * 17; }

// Packs length bytes of source and writes the stream at the stream's current position. Returns the
// number of bytes written, or 0 when writing failed (a stream is never shorter than 3 bytes).
// Uses static state: main thread only.
uint32_t PackLzssToFile(const uint8_t* source, FILE* stream, uint32_t length);
