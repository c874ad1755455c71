// ".fil" occlusion masks from any file, loaded as the weather's mask.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input_file.h"
#include "scene/weather.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFuzzInput(data, size, "w.fil");
  // The mask is looked up by its short name, so the scratch folder is the current one.
  static const bool inFolder = chdir(fuzz_input::folder.c_str()) == 0;
  if (!inFolder) std::abort();
  if (LoadWeatherMask("w", nullptr)) {
    const WeatherState& w = g_weather;
    if (!w.mask || w.maskStride != (w.maskWidth + 7) / 8) std::abort();
    // Touch the last row byte: the block must hold every row; a full-screen copy from it stays inside.
    volatile uint8_t last = w.mask[size_t(w.maskStride) * w.maskHeight - 1];
    (void)last;
    if (EnsureWeatherFullMask()) {
      const RECT window{-3, -2, w.maskWidth + 5, w.maskHeight + 7};
      ScaleWeatherMask(&window, w.mask, w.fullMask, w.maskStride);
    }
  }
  FreeWeatherMask();
  return 0;
}
