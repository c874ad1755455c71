// Reading the picture files: every read is bounded by the bytes the member (or loose file) holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "resources/archive.h"

// A stream positioned inside a member, with the bytes left before the member's end.
struct ImageStream {
  FILE* stream;
  uint64_t left;

  bool Read(void* out, size_t n) {
    if (n > left || std::fread(out, 1, n, stream) != n) return false;
    left -= n;
    return true;
  }
  bool Skip(uint64_t n);
  bool ReadU16(uint16_t* v);
  bool ReadU32(uint32_t* v);
  bool ReadI32(int32_t* v);
};

// The bytes of a loose file from its current position to its end (0 when that cannot be told).
uint64_t LooseFileBytesLeft(FILE* stream);

// Opens a loader's input: with a non-empty archive name the member in the game folder, otherwise
// the loose file in the current directory. False when it is missing.
bool OpenImageInput(const char* fileName, const char* archiveName, ImageStream* out);
void CloseImageInput(ImageStream* in);

// A C-heap block of size bytes (zeroed unless zeroed is false) and its first address that is a
// multiple of 8; null pointers and false when size is 0 or memory runs out. The block may be one a
// decode let go of (its pages already in place); std::free and ReleaseDecodeBlock both end it.
bool AllocateAligned8(size_t size, void** allocationOut, uint8_t** alignedOut, bool zeroed = true);
// Ends a block of AllocateAligned8 (null does nothing): a large one is kept for the next decode.
void ReleaseDecodeBlock(void* allocation);
// Once a pass: the kept blocks go back to the system when no load used them for two seconds of
// the clock nowMs reads (platform::NowMs).
void LetGoOfIdleDecodeBlocks(uint32_t nowMs);
// The bytes kept for the next decodes.
size_t KeptDecodeBlockBytes();
