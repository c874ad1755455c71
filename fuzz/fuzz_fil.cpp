// ".fil" one-bit masks from any file.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input_file.h"
#include "resources/zok.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WriteFuzzInput(data, size, "input.fil");
  void* block;
  uint8_t* rows;
  int width, height;
  if (LoadLzssFile(path.c_str(), nullptr, &block, &rows, &width, &height)) {
    // Touch the last row byte: the block must hold every row.
    volatile uint8_t last = rows[static_cast<size_t>((width + 7) / 8) * height - 1];
    (void)last;
    std::free(block);
  }
  return 0;
}
