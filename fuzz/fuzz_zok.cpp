// The image container readers on any file: the reader object with its surface decoder, and the
// loaders of frame information, 8-bit and colour frames.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_input_file.h"
#include "resources/zok.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WriteFuzzInput(data, size, "input.zok");
  const char* name = path.c_str();

  ZokReader reader;
  OpenZokReader(nullptr, &reader, name);
  if (reader.error == 0) {
    const ZokChannelMasks masks[2] = {{0xFF000000u, 0xFF0000u, 0xFF00u, 0xFFu},
                                      {0xF000u, 0x0F00u, 0x00F0u, 0x000Fu}};
    for (int i = 0; i < reader.frameCount && i < 3; ++i) {
      ZokSize frame;
      int32_t reserved;
      if (!GetZokReaderFrameSize(i, &frame, &reserved, &reader)) continue;
      // A 16 × 16 target with the clip held inside it.
      std::vector<uint32_t> target(16 * 16);
      ZokClipRect clip{0, 0, 16, 16};
      DecodeZokFrameToSurface(&masks[i & 1], i, &reader, target.data(), 16 * 4, &clip, (i & 1) ? 16 : 32);
    }
  }
  CloseZokReader(&reader);

  const int frames = GetZokFrameCount(nullptr, name);
  for (int n = 1; n <= 3 && n <= frames + 1; ++n) {
    ZokFrameInfo info;
    int bits;
    GetZokFrameInfo(name, nullptr, &info, &bits, n, 0);
    void* block;
    uint8_t* pixels;
    if (LoadZokIndexedFrame(name, nullptr, &info, &block, &pixels, n, 10)) std::free(block);
    if (LoadZokRgbFrame(&info, name, nullptr, &block, &pixels, n, n == 1 ? 18 : 15)) std::free(block);
  }
  return 0;
}
