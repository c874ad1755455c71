/*
 * Decodes LZSS-packed image containers into planar pixels. The frame loaders open an input, walk
 * header, table and earlier frames in file order, check the wanted record against the bytes left,
 * unpack it and close the input before they return. The reader object keeps its stream and table
 * open between calls instead, and each draw seeks back to the first frame's data. Both rely on
 * FrameFits before they size memory from a record. ZOKF frames then pass through a colour filter
 * or dim table, while ZELF frames are merged straight into a surface.
 */
#include "resources/zok.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "resources/image_stream.h"
#include "resources/lzss.h"
#include "resources/png_image.h"
#include "resources/record_io.h"

namespace {

static_assert(sizeof(ZokFrameInfo) == kZokFrameInfoSize, "frame record layout");

// The byte offsets follow the order of the struct's fields, and WriteZokfHeader writes the same
// order; a change to one needs the other two.
ZokFrameInfo ParseFrameInfo(const uint8_t* p) {
  auto i32 = [p](int k) { return LoadLeI32(p + k); };
  return {i32(0), i32(4), i32(8), i32(12), i32(16), i32(20)};
}

void PutU16(uint8_t* p, uint16_t v) { StoreLe16(p, v); }
void PutU32(uint8_t* p, uint32_t v) { StoreLe32(p, v); }

struct FileHeader {
  uint32_t magic;
  uint16_t frameCount;
  uint16_t bitsPerPixel;
};

bool ReadFileHeader(ImageStream& in, FileHeader* h) {
  return in.ReadU32(&h->magic) && in.ReadU16(&h->frameCount) && in.ReadU16(&h->bitsPerPixel);
}

// Reads the first count records of a table of frameCount records (the rest are skipped).
bool ReadFrameTable(ImageStream& in, unsigned frameCount, unsigned count, ZokFrameInfo* out) {
  // The count comes from the file, so a table that would run past the member is refused before a
  // record is read.
  if (uint64_t{frameCount} * kZokFrameInfoSize > in.left) return false;
  uint8_t record[kZokFrameInfoSize];
  for (unsigned i = 0; i < count; ++i) {
    if (!in.Read(record, sizeof record)) return false;
    out[i] = ParseFrameInfo(record);
  }
  // count must not exceed frameCount, or this unsigned difference wraps; OpenZokFrame checks the
  // frame number first and OpenZokReader passes the same value twice.
  return in.Skip(uint64_t{frameCount - count} * kZokFrameInfoSize);
}

// Whether a frame of this record can be decoded from what is left of the member: a sane size, a
// packed size within the member, and no more output than that many packed bytes can give.
bool FrameFits(const ZokFrameInfo& f, unsigned planes, uint64_t bytesLeft) {
  if (f.width <= 0 || f.height <= 0 || f.width > kZokMaxSide || f.height > kZokMaxSide) return false;
  // The area has its own limit of 16,777,216 pixels, since two permitted sides can still exceed
  // it: 16384 × 1024 just passes, 16384 × 1025 does not.
  if (int64_t{f.width} * f.height > kZokMaxPixels) return false;
  if (f.packedSize <= 0 || static_cast<uint64_t>(f.packedSize) > bytesLeft) return false;
  // Comparing with the most that the packed bytes could unpack to stops a tiny block with a huge
  // claimed size before its planes are allocated.
  return uint64_t{planes} * static_cast<uint64_t>(f.width) * static_cast<uint64_t>(f.height) <=
         MaxLzssOutput(static_cast<uint64_t>(f.packedSize));
}

// The bytes that precede frame n's palette or data, from the end of the table.
bool SkipEarlierFrames(ImageStream& in, const ZokFrameInfo* frames, unsigned n, bool withPalettes) {
  // n counts from 0 and is the number of frames passed over. For n = 2, packed sizes 500 and 300
  // and palettes, the skips are 1524 and 1324 bytes. A negative size is refused because the cast
  // would turn it into an enormous skip.
  for (unsigned i = 0; i < n; ++i) {
    if (frames[i].packedSize < 0) return false;
    if (!in.Skip((withPalettes ? kZokPaletteSize : 0) + static_cast<uint64_t>(frames[i].packedSize)))
      return false;
  }
  return true;
}

// Reads packedSize bytes and unpacks exactly size bytes of output; a short stream is damage.
bool ReadAndUnpack(ImageStream& in, int32_t packedSize, uint8_t* out, size_t size) {
  void* block;
  uint8_t* packed;
  // The negative test comes first because the size is cast to unsigned; max then keeps a packed
  // size of 0 from asking for an empty block.
  if (packedSize < 0 || !AllocateAligned8(std::max<size_t>(size_t(packedSize), 1), &block, &packed, false))
    return false;
  const bool ok = in.Read(packed, static_cast<size_t>(packedSize)) &&
                  DecodeLzss(packed, static_cast<size_t>(packedSize), out, size) == size;
  ReleaseDecodeBlock(block);
  return ok;
}

// Opens a "ZOKF" container and positions it at frame frameNo's palette (8 bits) or data.
struct OpenedFrame {
  // Value-initialised because the destructor hands it to CloseImageInput even when the open
  // failed. The destructor also lets callers return early without closing anything themselves.
  ImageStream in{};
  FileHeader header{};
  ZokFrameInfo info{};
  ~OpenedFrame() { CloseImageInput(&in); }
};

bool OpenZokFrame(const char* fileName, const char* archiveName, int frameNo, OpenedFrame* f) {
  if (!OpenImageInput(fileName, archiveName, &f->in)) return false;
  if (!ReadFileHeader(f->in, &f->header) || f->header.magic != kZokfMagic) return false;
  if (frameNo < 1 || frameNo > f->header.frameCount) return false;
  // Records up to the wanted frame are enough: the earlier ones give the distance to skip, the
  // last one describes the frame itself.
  std::unique_ptr<ZokFrameInfo[]> frames(new (std::nothrow) ZokFrameInfo[static_cast<size_t>(frameNo)]);
  if (!frames || !ReadFrameTable(f->in, f->header.frameCount, static_cast<unsigned>(frameNo), frames.get()))
    return false;
  // Any depth other than 8 is treated as three planes without a palette. With 8, each frame's data
  // is preceded by its own 1024-byte palette.
  const bool indexed = f->header.bitsPerPixel == 8;
  if (!SkipEarlierFrames(f->in, frames.get(), static_cast<unsigned>(frameNo - 1), indexed)) return false;
  f->info = frames[frameNo - 1];
  const uint64_t palette = indexed ? kZokPaletteSize : 0;
  // Tested before the subtraction below, which is unsigned and would wrap to a huge remainder if
  // fewer bytes than a palette were left.
  if (f->in.left < palette) return false;
  return FrameFits(f->info, indexed ? 1 : 3, f->in.left - palette);
}

size_t PlaneBytes(const ZokFrameInfo& f) {
  return static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
}

// The exponent is 0.5 to the power k / 100, so positive k brightens and negative k darkens while 0
// and 255 stay put. With k = 100 the exponent is 0.5 and 64 becomes 127; with k = −100 it is 2 and
// 64 becomes 16. The offset is added afterwards and clamped, so 127 with offset −40 gives 87.
void BuildGammaTable(int k, int offset, uint8_t* table) {
  const double f = k != 0 ? std::pow(0.5, k * 0.01) : 1.0;
  for (int v = 0; v < 256; ++v) {
    // k = 0 takes v directly, as the trip through floating point is truncated and could lose a
    // step.
    int g = k != 0 ? static_cast<int>(255.0 * std::pow(v / 255.0, f)) : v;
    if (offset != 0) {
      g += offset;
      g = g < 0 ? 0 : (g > 255 ? 255 : g);
    }
    table[v] = static_cast<uint8_t>(g);
  }
}

void MapBytes(uint8_t* bytes, size_t n, const uint8_t* table) {
  for (size_t i = 0; i < n; ++i) bytes[i] = table[bytes[i]];
}

// Dimming of 8-bit frames: the factor index is dimEffect − 9, and 4 from 14 on.
constexpr double kDimFactors[5] = {0.8, 0.7, 0.6, 0.4, 0.3};

// Effects 14 to 16 leave the bytes alone, and 17 shares the factor 0.3 with 13. Products are
// truncated: effect 11 scales by 0.6 and turns 101 into 60. The stored bytes themselves are
// scaled, without looking at the palette.
void ApplyDim(int dimEffect, uint8_t* pixels, size_t n) {
  if (!((dimEffect >= 9 && dimEffect <= 13) || dimEffect == 17) || n == 0) return;
  const double f = kDimFactors[dimEffect >= 14 ? 4 : dimEffect - 9];
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(static_cast<int>(v * f));
  MapBytes(pixels, n, table);
}

}  // namespace

bool MakePngTwinName(const char* fileName, char* out, size_t outSize) {
  if (!fileName || !out || outSize == 0) return false;
  const char* dot = std::strrchr(fileName, '.');
  const size_t base = dot ? static_cast<size_t>(dot - fileName) : std::strlen(fileName);
  // The 5 counts ".png" and its closing zero: "INTRO.ZOK" has a base of 5 and needs 10 bytes.
  if (base + 5 > outSize) return false;
  std::memcpy(out, fileName, base);
  std::memcpy(out + base, ".png", 5);
  return true;
}

// ---- Reader object ----

ZokReader* OpenZokReader(const char* archiveName, ZokReader* reader, const char* entryName) {
  if (!reader) return reader;
  // The fields are reset before the open, so that fail and CloseZokReader can delete the table
  // pointer whatever happened.
  reader->error = 0;
  reader->kind = ZokKind::Rgb24;
  reader->magic = 0;
  reader->frameCount = 0;
  reader->bitsPerPixel = 0;
  reader->frames = nullptr;
  reader->dataStart = 0;
  reader->memberSize = 0;
  OpenArchiveEntry(archiveName, &reader->entry, entryName, nullptr);
  if (!reader->entry.stream) {
    reader->error = -1;
    return reader;
  }
  // A failed open holds nothing: the stream is closed and no table is kept.
  auto fail = [reader](int32_t error) {
    reader->error = error;
    delete[] reader->frames;
    reader->frames = nullptr;
    reader->frameCount = 0;
    CloseArchiveEntry(&reader->entry);
    return reader;
  };
  // An archive member can begin anywhere in its stream, so the start is kept to make dataStart
  // absolute. With start 1000 and three frames, dataStart is 1000 + 8 + 72 = 1080.
  const long start = std::ftell(reader->entry.stream);
  ImageStream in{reader->entry.stream,
                 archiveName ? uint64_t{reader->entry.size} : LooseFileBytesLeft(reader->entry.stream)};
  reader->memberSize = in.left;
  FileHeader h;
  if (start < 0 || !ReadFileHeader(in, &h) || (h.magic != kZokfMagic && h.magic != kZelfMagic) ||
      uint64_t{h.frameCount} * kZokFrameInfoSize > in.left)
    return fail(-3);
  reader->magic = h.magic;
  reader->frameCount = h.frameCount;
  reader->bitsPerPixel = h.bitsPerPixel;
  // The magic decides first: a ZELF container is four-plane whatever its depth field says.
  reader->kind =
      h.magic == kZelfMagic ? ZokKind::FourPlane : (h.bitsPerPixel == 8 ? ZokKind::Indexed8 : ZokKind::Rgb24);
  // A container without frames opens without error and keeps a null table, which the size and draw
  // functions refuse.
  if (h.frameCount > 0) {
    reader->frames = new (std::nothrow) ZokFrameInfo[h.frameCount];
    if (!reader->frames) return fail(-2);
    if (!ReadFrameTable(in, h.frameCount, h.frameCount, reader->frames)) return fail(-3);
  }
  reader->dataStart =
      static_cast<uint64_t>(start) + kZokFileHeaderSize + uint64_t{h.frameCount} * kZokFrameInfoSize;
  return reader;
}

void CloseZokReader(ZokReader* reader) {
  if (!reader) return;
  delete[] reader->frames;
  reader->frames = nullptr;
  // error is left as it was, so the zero count and null table are what make later lookups on a
  // closed reader fail.
  reader->frameCount = 0;
  CloseArchiveEntry(&reader->entry);
}

// Frames count from 0 here and in DecodeZokFrameToSurface, unlike the loaders, which count from 1.
int GetZokReaderFrameSize(int frameIndex, ZokSize* sizeOut, int32_t* reservedOut, const ZokReader* reader) {
  if (!reader || reader->error != 0 || !reader->frames || frameIndex < 0 || frameIndex >= reader->frameCount)
    return 0;
  const ZokFrameInfo& f = reader->frames[frameIndex];
  if (sizeOut) *sizeOut = {f.width, f.height};
  if (reservedOut) *reservedOut = f.reserved;
  return 1;
}

namespace {

// __builtin_ctz is undefined for 0. A zero mask gets shift 0, and the later AND with that mask
// drops the channel.
unsigned TrailingZeros(uint32_t mask) { return mask ? static_cast<unsigned>(__builtin_ctz(mask)) : 0; }

}  // namespace

int DecodeZokFrameToSurface(const ZokChannelMasks* channelMasks, int frameIndex, ZokReader* reader,
                            void* pixels, int pitch, ZokClipRect* clip, int bitsPerPixel) {
  if (!reader || reader->error != 0 || !reader->entry.stream || !pixels || !channelMasks) return 0;
  if (frameIndex < 0 || frameIndex >= reader->frameCount || !reader->frames) return 0;
  if (reader->kind != ZokKind::FourPlane || (bitsPerPixel != 16 && bitsPerPixel != 32)) return 0;
  if (std::fseek(reader->entry.stream, static_cast<long>(reader->dataStart), SEEK_SET) != 0) return 0;
  // Measured from the member's start, unlike dataStart, because it is taken from memberSize to
  // rebuild the count of bytes left for this call.
  const uint64_t tableEnd = kZokFileHeaderSize + uint64_t{reader->frameCount} * kZokFrameInfoSize;
  ImageStream in{reader->entry.stream, reader->memberSize > tableEnd ? reader->memberSize - tableEnd : 0};
  if (!SkipEarlierFrames(in, reader->frames, static_cast<unsigned>(frameIndex), false)) return 0;
  const ZokFrameInfo& f = reader->frames[frameIndex];
  if (!FrameFits(f, 4, in.left)) return 0;

  const size_t planeSize = PlaneBytes(f);
  void* block;
  uint8_t* planes;
  if (!AllocateAligned8(planeSize * 4, &block, &planes, false)) return 0;
  // Owns the planes from here on, so each later return releases them.
  const std::unique_ptr<void, void (*)(void*)> release(block, ReleaseDecodeBlock);
  if (!ReadAndUnpack(in, f.packedSize, planes, planeSize * 4)) return 0;

  ZokClipRect r{0, 0, f.width, f.height};
  // The limited rectangle may turn out empty or inverted; the loops then do not run and the result
  // is still 1.
  if (clip) {
    r = *clip;
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > f.width) r.right = f.width;
    if (r.bottom > f.height) r.bottom = f.height;
    *clip = r;
  }
  const uint32_t masks[4] = {channelMasks->alpha, channelMasks->red, channelMasks->green, channelMasks->blue};
  unsigned shifts[4];
  for (int c = 0; c < 4; ++c) shifts[c] = TrailingZeros(masks[c]);
  const uint8_t* plane[4];
  for (int c = 0; c < 4; ++c) plane[c] = planes + planeSize * static_cast<size_t>(c);

  // pixels addresses the top-left corner of the clipped area, not of the frame: row advances from
  // r.top and the column offset is x − r.left.
  uint8_t* row = static_cast<uint8_t*>(pixels);
  for (int y = r.top; y < r.bottom; ++y, row += pitch) {
    const size_t base = static_cast<size_t>(y) * static_cast<size_t>(f.width);
    for (int x = r.left; x < r.right; ++x) {
      uint32_t value = 0;
      for (int c = 0; c < 4; ++c) {
        uint32_t b = plane[c][base + static_cast<size_t>(x)];
        // At 16 bits a channel gives its upper four bits. With mask 0x0F00 the shift is 8, so 0xAB
        // becomes 0xA and lands as 0x0A00; at 32 bits with mask 0x00FF0000 it lands as 0x00AB0000.
        if (bitsPerPixel == 16) b >>= 4;
        value |= (b << shifts[c]) & masks[c];
      }
      if (bitsPerPixel == 32) {
        std::memcpy(row + 4 * (x - r.left), &value, 4);
      } else {
        const uint16_t v16 = static_cast<uint16_t>(value);
        std::memcpy(row + 2 * (x - r.left), &v16, 2);
      }
    }
  }
  return 1;
}

// ---- Loaders ----

int GetZokFrameCount(const char* archiveName, const char* fileName) {
  ImageStream in;
  if (!OpenImageInput(fileName, archiveName, &in)) return 0;
  FileHeader h;
  const bool ok = ReadFileHeader(in, &h) && h.magic == kZokfMagic;
  CloseImageInput(&in);
  // 0 stands for a failed open, another magic (ZELF included) and a container without frames
  // alike.
  return ok ? h.frameCount : 0;
}

int GetZokFrameInfo(const char* fileName, const char* archiveName, ZokFrameInfo* infoOut,
                    int* bitsPerPixelOut, int frameNo, int zokOnly) {
  if (!fileName) return 0;
  char twin[260];
  if (archiveName && *archiveName && frameNo == 1 && !zokOnly &&
      MakePngTwinName(fileName, twin, sizeof twin)) {
    PngImage png;
    // Reading the header is enough for the size. If the twin's pixels later fail to decode,
    // LoadZokRgbFrame falls back to the container, so buffers should follow the size that loader
    // reports.
    ReadPngImage(archiveName, &png, twin, 1);
    ClosePngImage(&png);
    if (png.error == 0) {
      if (bitsPerPixelOut) *bitsPerPixelOut = 24;
      if (infoOut) *infoOut = {png.width, png.height, 0, 0, 0, 0};
      return 1;
    }
  }
  OpenedFrame f;
  if (!OpenZokFrame(fileName, archiveName, frameNo, &f)) return 0;
  if (bitsPerPixelOut) *bitsPerPixelOut = f.header.bitsPerPixel;
  if (infoOut) *infoOut = f.info;
  return 1;
}

int LoadZokIndexedFrame(const char* fileName, const char* archiveName, ZokFrameInfo* infoOut,
                        void** allocationOut, uint8_t** pixelsOut, int frameNo, int dimEffect) {
  if (!allocationOut || !pixelsOut) return 0;
  *allocationOut = nullptr;
  *pixelsOut = nullptr;
  OpenedFrame f;
  if (!OpenZokFrame(fileName, archiveName, frameNo, &f) || f.header.bitsPerPixel != 8) return 0;
  // The palette is passed over and not returned; callers get the bare index bytes.
  if (!f.in.Skip(kZokPaletteSize)) return 0;
  const size_t size = PlaneBytes(f.info);
  void* block;
  uint8_t* pixels;
  if (!AllocateAligned8(size, &block, &pixels, false)) return 0;
  if (!ReadAndUnpack(f.in, f.info.packedSize, pixels, size)) {
    ReleaseDecodeBlock(block);
    return 0;
  }
  ApplyDim(dimEffect, pixels, size);
  if (infoOut) *infoOut = f.info;
  *allocationOut = block;
  *pixelsOut = pixels;
  return 1;
}

int LoadZokRgbFrame(ZokFrameInfo* infoOut, const char* fileName, const char* archiveName,
                    void** allocationOut, uint8_t** planesOut, int frameNo, int colourFilter) {
  if (!allocationOut || !planesOut || !fileName) return 0;
  *allocationOut = nullptr;
  *planesOut = nullptr;
  void* block;
  uint8_t* planes;

  char twin[260];
  if (archiveName && *archiveName && frameNo == 1 && MakePngTwinName(fileName, twin, sizeof twin)) {
    PngImage png;
    ReadPngImage(archiveName, &png, twin, 0);
    if (png.error == 0) {
      const size_t planeSize = static_cast<size_t>(png.width) * static_cast<size_t>(png.height);
      // The planes are packed without the row padding of the PNG's stride, hence width × height
      // per plane. If this allocation fails the load ends, with no try at the container.
      const bool ok = AllocateAligned8(planeSize * 3, &block, &planes);
      if (ok) SplitDibToPlanes(&png, planes);
      ClosePngImage(&png);
      if (!ok) return 0;
      ApplyColourFilter(colourFilter, png.width, png.height, planes);
      if (infoOut) *infoOut = {png.width, png.height, 0, 0, 0, 0};
      *allocationOut = block;
      *planesOut = planes;
      return 1;
    }
    ClosePngImage(&png);  // fall back to the container, sized from its own frame record
  }

  OpenedFrame f;
  if (!OpenZokFrame(fileName, archiveName, frameNo, &f)) return 0;
  const size_t planeSize = PlaneBytes(f.info);
  // Every byte is written below before the block is handed out.
  if (!AllocateAligned8(planeSize * 3, &block, &planes, false)) return 0;
  bool ok;
  if (f.header.bitsPerPixel == 8) {
    uint8_t palette[kZokPaletteSize];
    // The indices need a buffer of their own because one index byte spreads into three planes.
    std::unique_ptr<uint8_t[]> indices(new (std::nothrow) uint8_t[planeSize]);
    ok = indices && f.in.Read(palette, sizeof palette) &&
         ReadAndUnpack(f.in, f.info.packedSize, indices.get(), planeSize);
    if (ok) {
      for (size_t i = 0; i < planeSize; ++i) {
        // Any index byte is in range, as the palette holds 256 entries of 4 bytes. Index 5 takes
        // blue, green and red from bytes 20, 21 and 22.
        const uint8_t* entry = palette + 4 * indices[i];
        planes[i] = entry[0];
        planes[planeSize + i] = entry[1];
        planes[2 * planeSize + i] = entry[2];
      }
    }
  } else {
    // The three planes are packed as one stream already in blue, green, red order, so they unpack
    // straight into the result.
    ok = ReadAndUnpack(f.in, f.info.packedSize, planes, planeSize * 3);
  }
  if (!ok) {
    ReleaseDecodeBlock(block);
    return 0;
  }
  ApplyColourFilter(colourFilter, f.info.width, f.info.height, planes);
  if (infoOut) *infoOut = f.info;
  *allocationOut = block;
  *planesOut = planes;
  return 1;
}

void ApplyGammaBrightness(int width, int height, int kRed, int kGreen, int kBlue, int offset,
                          uint8_t* planes) {
  if (!planes || width <= 0 || height <= 0) return;
  const size_t planeSize = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The parameters come red first but the planes are stored blue first, so the order is turned
  // round here.
  const int k[3] = {kBlue, kGreen, kRed};  // planes blue, green, red
  for (int p = 0; p < 3; ++p) {
    // The offset applies to all three planes, so a plane is skipped just when its own k is 0 as
    // well.
    if (k[p] == 0 && offset == 0) continue;
    uint8_t table[256];
    BuildGammaTable(k[p], offset, table);
    MapBytes(planes + planeSize * static_cast<size_t>(p), planeSize, table);
  }
}

void ApplyColourFilter(int colourFilter, int width, int height, uint8_t* planes) {
  if (!planes || width <= 0 || height <= 0) return;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  struct Filter {
    int kRed, kGreen, kBlue, offset;
  };
  Filter filter;
  // Filter 4 shows how the values combine: grey 128 keeps red and green at 128 − 10 = 118, while
  // blue is first raised to 134 and ends at 124.
  switch (colourFilter) {
    case 1:
      filter = {0, 0, 0, -10};
      break;
    case 2:
      filter = {15, 0, 0, 0};
      break;
    case 3:
    case 17:
      filter = {40, 0, 0, 10};
      break;
    case 4:
      filter = {0, 0, 10, -10};
      break;
    case 5:
      filter = {0, 0, 25, -25};
      break;
    case 6:
      filter = {0, 0, 25, -40};
      break;
    case 7:
      filter = {0, 0, 10, -5};
      break;
    case 8:
      filter = {0, 0, 15, -40};
      break;
    case 16:
      filter = {0, 0, 20, 10};
      break;
    case 18:
    case 19:
    case 20:
      // Red and blue are darkened and green is raised: grey 128 becomes red 52, green 140, blue
      // 54.
      filter = {-55, 100, -53, -40};
      break;
    case 14:
      std::memset(planes, 0, bytes);
      return;
    case 15:
      std::memset(planes, 255, bytes);
      return;
    default:
      return;  // 9..13 and values outside 1..20 change nothing
  }
  ApplyGammaBrightness(width, height, filter.kRed, filter.kGreen, filter.kBlue, filter.offset, planes);
}

int LoadLzssFile(const char* fileName, const char* archiveName, void** allocationOut, uint8_t** rowsOut,
                 int* widthOut, int* heightOut) {
  if (!allocationOut || !rowsOut) return 0;
  *allocationOut = nullptr;
  *rowsOut = nullptr;
  ImageStream in;
  if (!OpenImageInput(fileName, archiveName, &in)) return 0;
  uint32_t width = 0, height = 0, packedSize = 0;
  bool ok = in.ReadU32(&width) && in.ReadU32(&height) && in.ReadU32(&packedSize);
  ok = ok && width > 0 && height > 0 && width <= static_cast<uint32_t>(kZokMaxSide) &&
       height <= static_cast<uint32_t>(kZokMaxSide) && packedSize > 0 && packedSize <= in.left;
  // Computed even when ok is already false, so width can be any 32-bit value; 64-bit arithmetic
  // keeps the + 7 from wrapping. Rows are whole bytes: width 10 and height 3 take 2 × 3 = 6 bytes.
  const size_t size = static_cast<size_t>((uint64_t{width} + 7) / 8 * height);
  ok = ok && size <= MaxLzssOutput(packedSize);
  void* block = nullptr;
  uint8_t* rows = nullptr;
  ok = ok && AllocateAligned8(size, &block, &rows);
  if (ok) {
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[packedSize]);
    ok = packed && in.Read(packed.get(), packedSize) &&
         DecodeLzss(packed.get(), packedSize, rows, size) == size;
  }
  CloseImageInput(&in);
  if (!ok) {
    // block starts as null, so a failure before the allocation frees nothing.
    std::free(block);
    return 0;
  }
  *allocationOut = block;
  *rowsOut = rows;
  if (widthOut) *widthOut = static_cast<int>(width);
  if (heightOut) *heightOut = static_cast<int>(height);
  return 1;
}

int WriteZokfHeader(FILE* stream, const ZokHeader* header) {
  // A null table is accepted when frameCount is 0; the header is then written alone.
  if (!stream || !header || (header->frameCount && !header->frames)) return 0;
  // Existing bytes at the start are overwritten. On success the stream stands just past the last
  // record, at byte 56 for two frames.
  if (std::fseek(stream, 0, SEEK_SET) != 0) return 0;
  uint8_t head[kZokFileHeaderSize];
  PutU32(head, header->magic);
  PutU16(head + 4, header->frameCount);
  PutU16(head + 6, header->bitsPerPixel);
  if (std::fwrite(head, 1, sizeof head, stream) != sizeof head) return 0;
  for (unsigned i = 0; i < header->frameCount; ++i) {
    const ZokFrameInfo& f = header->frames[i];
    uint8_t record[kZokFrameInfoSize];
    const int32_t fields[6] = {f.width, f.height, f.x, f.y, f.reserved, f.packedSize};
    for (int k = 0; k < 6; ++k) PutU32(record + 4 * k, static_cast<uint32_t>(fields[k]));
    if (std::fwrite(record, 1, sizeof record, stream) != sizeof record) return 0;
  }
  return 1;
}
