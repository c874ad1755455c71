// PNG pictures (8-bit RGB only) that stand in for frame 1 of a ".zok" picture of the same base name.
#pragma once

#include <cstdint>

#include "resources/archive.h"

struct PngImage {
  ArchiveEntry entry;
  int32_t error;  // 0 ok, −1 opening the entry failed, −2 decoder set-up failed or the file is
                  // corrupt, −3 not an 8-bit RGB picture, −4 out of memory (or larger than allowed)
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;  // 24 once the header was accepted
  int32_t stride;        // bytes per row, padded to a multiple of 4
  uint8_t* pixels;       // stride × height bytes, rows bottom-up, blue-green-red; or null
};

// Opens the entry in the current directory (null archive: a loose file) and decodes it; with
// headerOnly only width, height, bitsPerPixel and stride are filled. The stream is closed before it
// returns, in every case. After a failure no pixels are held.
PngImage* ReadPngImage(const char* archiveName, PngImage* image, const char* entryName, int headerOnly);
// Frees the pixels and closes the stream if it is still open.
void ClosePngImage(PngImage* image);
// The same, then deletes the image (one made with new).
void FreePngImage(PngImage* image);
// Copies the pixels into three planes of width × height bytes, blue, green, red, top row first.
void SplitDibToPlanes(const PngImage* image, uint8_t* planes);
