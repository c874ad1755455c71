// PNG pictures from any file, header only and in full, and their split into planes.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input_file.h"
#include "resources/png_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WriteFuzzInput(data, size, "input.png");
  PngImage image;
  ReadPngImage(nullptr, &image, path.c_str(), 1);
  ClosePngImage(&image);
  ReadPngImage(nullptr, &image, path.c_str(), 0);
  if (image.error == 0) {
    std::vector<uint8_t> planes(static_cast<size_t>(image.width) * image.height * 3);
    SplitDibToPlanes(&image, planes.data());
  }
  ClosePngImage(&image);
  return 0;
}
