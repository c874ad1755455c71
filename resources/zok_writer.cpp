/*
 * Builds image containers and mask files wholly in memory. Both builders first check the sizes
 * they are given, then pack the pixel bytes through PackLzss and append little-endian fields and
 * packed data to the caller's vector. PackLzss, BuildZokFile and BuildFilFile clear that vector
 * before anything else, so a false return leaves it empty.
 */
#include "resources/zok_writer.h"

#include <cstdio>
#include <cstdlib>

#include "resources/lzss.h"
#include "resources/record_io.h"

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.resize(out.size() + 2);
  StoreLe16(&out[out.size() - 2], v);
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  StoreLe32(&out[out.size() - 4], v);
}

}  // namespace

bool PackLzss(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  if (size > UINT32_MAX) return false;
  char* buffer = nullptr;
  size_t length = 0;
  FILE* f = open_memstream(&buffer, &length);
  if (!f) return false;
  uint32_t written = PackLzssToFile(data, f, static_cast<uint32_t>(size));
  // A memory stream settles buffer and length only at fclose, so the close has to come first in
  // this chain. A count of 0 from the encoder means failure.
  bool ok = std::fclose(f) == 0 && written != 0 && written == length;
  if (ok) out.assign(buffer, buffer + length);
  std::free(buffer);
  return ok;
}

bool BuildZokFile(uint32_t magic, uint16_t bitsPerPixel, const std::vector<ZokFrameImage>& frames,
                  std::vector<uint8_t>& out) {
  out.clear();
  if (frames.size() > 0xFFFF) return false;
  const bool zel = magic == kZelfMagic;
  const bool indexed = !zel && bitsPerPixel == 8;
  // Bytes per pixel: a 10 × 10 frame must bring 400 for ZELF, 100 when indexed and 300 otherwise.
  const size_t planes = zel ? 4 : (indexed ? 1 : 3);
  // Each frame record holds its packed size and all records precede the pixel data, so every frame
  // is packed before the first header byte is written.
  std::vector<std::vector<uint8_t>> packed(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const ZokFrameImage& f = frames[i];
    if (f.width <= 0 || f.height <= 0) return false;
    if (f.planes.size() != planes * static_cast<size_t>(f.width) * static_cast<size_t>(f.height))
      return false;
    if (indexed && !f.palette.empty() && f.palette.size() != kZokPaletteSize) return false;
    if (!PackLzss(f.planes.data(), f.planes.size(), packed[i]) || packed[i].size() > INT32_MAX) return false;
  }
  PutU32(out, magic);
  PutU16(out, static_cast<uint16_t>(frames.size()));
  PutU16(out, bitsPerPixel);
  for (size_t i = 0; i < frames.size(); ++i) {
    const ZokFrameImage& f = frames[i];
    for (int32_t v : {f.width, f.height, f.x, f.y, f.reserved, static_cast<int32_t>(packed[i].size())})
      PutU32(out, static_cast<uint32_t>(v));
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    if (indexed) {
      if (frames[i].palette.empty()) {
        // As long as a given palette, 256 × 4 = 1,024 bytes: entry 200 is {200, 200, 200, 0}.
        for (int v = 0; v < 256; ++v) out.insert(out.end(), {uint8_t(v), uint8_t(v), uint8_t(v), 0});
      } else {
        out.insert(out.end(), frames[i].palette.begin(), frames[i].palette.end());
      }
    }
    out.insert(out.end(), packed[i].begin(), packed[i].end());
  }
  return true;
}

bool BuildFilFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rows,
                  std::vector<uint8_t>& out) {
  out.clear();
  // Rows end on whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes a row.
  if (rows.size() != static_cast<size_t>((width + 7) / 8) * height) return false;
  std::vector<uint8_t> packed;
  if (!PackLzss(rows.data(), rows.size(), packed)) return false;
  PutU32(out, width);
  PutU32(out, height);
  PutU32(out, static_cast<uint32_t>(packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
  return true;
}
