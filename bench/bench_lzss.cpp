// LZSS decoding of one 1024 × 768 colour picture (three planes) against memcpy of the same output,
// and against a plain ring-buffer decoder of the format; then its upload to a 32-bit plane against
// OpenCV's merge of the planes of the same picture; and the whole read of the picture's file (open,
// read, unpack into blocks from the allocator) against the decode alone.
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "display/display.h"
#include "display/planes.h"
#include "resources/image_stream.h"
#include "resources/lzss.h"
#include "resources/zok.h"
#include "resources/zok_writer.h"
#include "tools/lzss_reference.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// A picture with the parts real ones have: gradients, flat areas, noisy patches, edges.
std::vector<uint8_t> MakePicture() {
  std::vector<uint8_t> planes(size_t{kWidth} * kHeight * 3);
  std::mt19937 rng(1234);
  for (int p = 0; p < 3; ++p) {
    uint8_t* plane = planes.data() + size_t{kWidth} * kHeight * p;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        int v;
        if (y < 256)
          v = (x * 255 / (kWidth - 1) + p * 40) & 0xFF;  // sky: horizontal gradient
        else if (y < 384)
          v = ((x / 128) % 2) ? 60 + p * 30 : 200 - p * 20;  // flat panels
        else
          v = (x + y) * 255 / (kWidth + kHeight) + p * 17;  // diagonal gradient
        // Noisy patches (texture, foliage): every third 64 × 64 block below the sky.
        if (y >= 256 && ((x / 64) + (y / 64)) % 3 == 0) v += static_cast<int>(rng() % 24) - 12;
        // A few sharp-edged shapes.
        int dx = x - 700, dy = y - 500;
        if (dx * dx + dy * dy < 120 * 120) v = 30 + p * 70;
        plane[size_t{kWidth} * y + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  return planes;
}

}  // namespace

int main() {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);  // as the game runs: large blocks mapped on their own
  const std::vector<uint8_t> picture = MakePicture();
  std::vector<uint8_t> packed;
  if (!PackLzss(picture.data(), picture.size(), packed)) {
    std::fprintf(stderr, "packing failed\n");
    return 1;
  }
  std::vector<uint8_t> out(picture.size()), copy(picture.size());
  if (DecodeLzss(packed.data(), packed.size(), out.data(), out.size()) != picture.size() || out != picture) {
    std::fprintf(stderr, "decoding does not give the picture back\n");
    return 1;
  }
  volatile uint8_t sink = 0;
  auto decode = [&] {
    DecodeLzss(packed.data(), packed.size(), out.data(), out.size());
    sink = sink + out[out.size() / 2];
  };
  auto memcopy = [&] {
    std::memcpy(copy.data(), picture.data(), picture.size());
    sink = sink + copy[copy.size() / 2];
  };
  auto ring = [&] {
    RingDecode(packed.data(), packed.size(), copy.data(), copy.size());
    sink = sink + copy[copy.size() / 2];
  };
  std::printf("picture %dx%dx3: %zu bytes packed to %zu\n", kWidth, kHeight, picture.size(), packed.size());
  bench::Compare("lzss decode", decode, "memcpy", memcopy, 10);
  bench::Compare("lzss decode", decode, "ring-buffer decode", ring, 10);
  const double ns = bench::BestNanosPerOp(decode, 10, 9);
  std::printf("lzss decode: %.0f MB/s of output (%.3f ms per picture)\n", picture.size() / (ns / 1e9) / 1e6,
              ns / 1e6);

  // The picture as a container file, read as a load reads it.
  ZokFrameImage frame;
  frame.width = kWidth, frame.height = kHeight, frame.planes = picture;
  std::vector<uint8_t> file;
  const std::string path = "/tmp/bench_lzss_" + std::to_string(getpid()) + ".zok";
  if (!BuildZokFile(kZokfMagic, 24, {frame}, file) ||
      !std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size())) {
    std::fprintf(stderr, "bench_lzss: cannot write %s\n", path.c_str());
    return 1;
  }
  auto load = [&](bool letGo) {
    ZokFrameInfo info{};
    void* block = nullptr;
    uint8_t* planes = nullptr;
    if (LoadZokRgbFrame(&info, path.c_str(), nullptr, &block, &planes, 1, 0)) sink = sink + planes[100];
    if (letGo)
      ReleaseDecodeBlock(block);
    else
      std::free(block);  // each load's blocks fresh from the system
  };
  bench::Compare(
      "picture file read and unpacked", [&] { load(true); }, "lzss decode into blocks in place", decode, 10);
  bench::Compare(
      "picture file read and unpacked into fresh blocks", [&] { load(false); },
      "lzss decode into blocks in place", decode, 10);
  std::remove(path.c_str());

  SetDisplayOverride(32, 8, kWidth, kHeight);
  if (!InitWindowedDevice(nullptr, 0) || !CreatePlane(40, kWidth, kHeight)) {
    std::fprintf(stderr, "bench_lzss: no display device\n");
    return 1;
  }
  auto upload = [&] { UploadPlanarImage(picture.data(), 40, kWidth, kHeight, 1, nullptr, "bench", 0); };
  // OpenCV's vectorised merge of the same three planes and a clear one into four bytes a pixel.
  const size_t plane = size_t(kWidth) * kHeight;
  std::vector<uint8_t> clear(plane);
  const cv::Mat planes[4] = {
      cv::Mat(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(picture.data())),
      cv::Mat(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(picture.data() + plane)),
      cv::Mat(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(picture.data() + 2 * plane)),
      cv::Mat(kHeight, kWidth, CV_8UC1, clear.data())};
  cv::Mat merged(kHeight, kWidth, CV_8UC4);
  auto merge = [&] {
    cv::merge(planes, 4, merged);
    sink = sink + merged.data[plane * 2];
  };
  bench::Compare("UploadPlanarImage 1024x768 to a 32-bit plane", upload, "OpenCV merge to 4 channels", merge,
                 10);
  return 0;
}
