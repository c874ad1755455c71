// Image containers: ".zok" ("ZOKF": 24-bit colour or 8-bit indexed pictures, masks and hit maps) and
// ".zel" ("ZELF": four planes alpha, red, green, blue), each frame LZSS-packed; ".fil" one-bit masks;
// and the header of the save thumbnail. Decoded pictures are planar: one plane of width × height bytes
// per channel, rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "resources/archive.h"

// One frame record as stored (24 bytes, little-endian).
struct ZokFrameInfo {
  int32_t width;
  int32_t height;
  int32_t x;  // placement offset (animation frames, overlay frames)
  int32_t y;
  int32_t reserved;  // written as 0; non-zero on an overlay frame: pure green is transparent
  int32_t packedSize;
};
constexpr size_t kZokFrameInfoSize = 24;
constexpr size_t kZokFileHeaderSize = 8;     // magic, frameCount, bitsPerPixel
constexpr size_t kZokPaletteSize = 256 * 4;  // {blue, green, red, 0} per entry

constexpr uint32_t kZokfMagic = 0x464B4F5Au;  // "ZOKF" read as a little-endian uint32
constexpr uint32_t kZelfMagic = 0x464C455Au;  // "ZELF"

// Limits on a frame that is decoded at all: larger sides or pixel counts are refused as damaged.
constexpr int32_t kZokMaxSide = 16384;
constexpr int64_t kZokMaxPixels = int64_t{4096} * 4096;

enum class ZokKind : int32_t { FourPlane = 0, Rgb24 = 1, Indexed8 = 2 };

// An open container (the texture loader's reader).
struct ZokReader {
  ArchiveEntry entry;
  int32_t error;  // 0 ok, −1 opening the entry failed, −2 out of memory, −3 not an image container
  ZokKind kind;
  uint32_t magic;
  uint16_t frameCount;
  uint16_t bitsPerPixel;
  ZokFrameInfo* frames;  // frameCount records, owned
  uint64_t dataStart;    // stream offset of the first frame's data
  uint64_t memberSize;   // bytes of the member (for a loose file: of the file)
};

struct ZokSize {
  int32_t width;
  int32_t height;
};

struct ZokChannelMasks {
  uint32_t alpha, red, green, blue;
};

struct ZokClipRect {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

// The header of the save thumbnail: frameCount records follow the 8 header bytes.
struct ZokHeader {
  uint32_t magic;
  uint16_t frameCount;
  uint16_t bitsPerPixel;
  const ZokFrameInfo* frames;
};

// Reader object. The entry is opened in the current directory (null archive: a loose file). After
// an error the reader holds no stream and no table; CloseZokReader is safe either way.
ZokReader* OpenZokReader(const char* archiveName, ZokReader* reader, const char* entryName);
void CloseZokReader(ZokReader* reader);
int GetZokReaderFrameSize(int frameIndex, ZokSize* sizeOut, int32_t* reservedOut, const ZokReader* reader);
// Draws a "ZELF" frame at 16 or 32 bits per pixel. The clip rectangle (may be null: the whole frame)
// is limited to the frame and written back; an empty one draws nothing.
int DecodeZokFrameToSurface(const ZokChannelMasks* channelMasks, int frameIndex, ZokReader* reader,
                            void* pixels, int pitch, ZokClipRect* clip, int bitsPerPixel);

// Loaders. An archive name that is null or empty means a loose file in the current directory; other
// names are looked up in the game folder. Frame numbers count from 1.
//
// The loaders allocate the output themselves, sized from what was actually decoded (a PNG twin that
// fails falls back to a container frame of another size), as one C-heap block (*allocationOut, to be
// freed with free()) used from its first address that is a multiple of 8 (*pixelsOut / *planesOut).
// On failure both are null.
int GetZokFrameCount(const char* archiveName, const char* fileName);
int GetZokFrameInfo(const char* fileName, const char* archiveName, ZokFrameInfo* infoOut,
                    int* bitsPerPixelOut, int frameNo, int zokOnly);
// An 8-bit frame as its raw bytes (width × height); dimEffect 9..13 and 17 scale every byte.
int LoadZokIndexedFrame(const char* fileName, const char* archiveName, ZokFrameInfo* infoOut,
                        void** allocationOut, uint8_t** pixelsOut, int frameNo, int dimEffect);
// A frame as three planes blue, green, red (3 × width × height), with the colour filter 1..20 applied.
int LoadZokRgbFrame(ZokFrameInfo* infoOut, const char* fileName, const char* archiveName,
                    void** allocationOut, uint8_t** planesOut, int frameNo, int colourFilter);
void ApplyGammaBrightness(int width, int height, int kRed, int kGreen, int kBlue, int offset,
                          uint8_t* planes);
void ApplyColourFilter(int colourFilter, int width, int height, uint8_t* planes);
// A ".fil" mask: height rows of (width + 7) / 8 bytes, most significant bit first, set = covered.
int LoadLzssFile(const char* fileName, const char* archiveName, void** allocationOut, uint8_t** rowsOut,
                 int* widthOut, int* heightOut);
// Seeks to the start of the stream and writes the header and its frame records. 1/0.
int WriteZokfHeader(FILE* stream, const ZokHeader* header);

// The name of a picture's PNG twin: everything from the last "." replaced by ".png" (the whole name
// plus ".png" without a dot). At most outSize − 1 bytes; false when it does not fit.
bool MakePngTwinName(const char* fileName, char* out, size_t outSize);
