// A picture whose PNG twin sits beside it in an archive: the twin is any bytes, the container a
// small valid frame, so every path through the twin and the fall-back to the container is reached.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input_file.h"
#include "resources/archive_writer.h"
#include "resources/zok.h"
#include "resources/zok_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> zok;
  if (zok.empty()) {
    ZokFrameImage frame;
    frame.width = 6;
    frame.height = 4;
    frame.planes.assign(3 * 6 * 4, 0x5A);
    if (!BuildZokFile(kZokfMagic, 24, {frame}, zok)) std::abort();
  }
  std::vector<uint8_t> archive;
  std::string error;
  if (!BuildArchive({{"PIC.zok", zok}, {"PIC.png", std::vector<uint8_t>(data, data + size)}}, archive, error))
    std::abort();
  const std::string& path = WriteFuzzInput(archive.data(), archive.size(), "TWIN.ARC");

  ZokFrameInfo info;
  int bits;
  GetZokFrameInfo("PIC.zok", path.c_str(), &info, &bits, 1, 0);
  void* block;
  uint8_t* planes;
  if (LoadZokRgbFrame(&info, "PIC.zok", path.c_str(), &block, &planes, 1, 0)) std::free(block);
  return 0;
}
