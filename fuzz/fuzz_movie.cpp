// A movie file of any content through the game's opener with its sound on the capture backend:
// it fails to open, or plays what decodes and ends. Pacing is off and at most 120 frames are
// taken, so that each input is done in bounded time.
#include <cstdint>

#include "fuzz/fuzz_input_file.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/movie.h"
#include "platform/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::AudioDevice* device = [] {
    platform::UseTestClock(true, 0);
    platform::UseCapturedAudio(true);
    return platform::OpenAudioDevice();
  }();
  static platform::Surface* surface = platform::CreateSurface(160, 120, platform::kFormatX8R8G8B8);
  const std::string& path = WriteFuzzInput(data, size, "movie.mpg");
  platform::MovieStream* m = platform::OpenMovieStream(path.c_str(), device);
  if (!m) return 0;
  platform::SetMoviePacing(m, false);
  platform::RunMovieStream(m);
  for (int frame = 0; frame < 120 && platform::UpdateMovieSample(m) == platform::MovieUpdate::Frame;
       ++frame) {
    platform::DrawMovieSample(m, surface, {0, 0, 160, 120}, frame & 1);
    if (frame == 30) platform::SeekMovieStream(m, 0);
  }
  platform::CloseMovieStream(m);
  return 0;
}
