// A sound member of any content, played by a stream on the capture backend: it plays, fails or
// ends, and its worker neither hangs nor touches memory it does not own.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/sound/sound_stream.h"
#include "devices/sound/sound_system.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "resources/archive_writer.h"

namespace {

struct Scratch {
  std::string folder;
  Scratch() {
    folder = std::filesystem::temp_directory_path().string() + "/morowa_fuzz_ogg_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
  }
  ~Scratch() {
    DestroySoundSystem();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const std::string& Folder() {
  static Scratch scratch;
  return scratch.folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Folder();
  if (!g_soundSystem) {
    platform::UseTestClock(true, 1000);
    platform::UseCapturedAudio(true);
    g_soundSystem = CreateSoundSystem(nullptr, 1);
    if (!g_soundSystem || g_soundSystem->error) return 0;
  }
  std::vector<uint8_t> archive;
  std::string error;
  if (!BuildArchive({ArchiveMember{"f.ogg", std::vector<uint8_t>(data, data + size)}}, archive, error))
    return 0;
  std::string path = Folder() + "/se.arc";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(archive.data(), 1, archive.size(), f);
  std::fclose(f);

  if (!PlayStreamInSlot(0, "se.arc", "f.ogg", 1000, 1, 0, 0, Folder().c_str(), 0, 300, 29)) return 0;
  SetSlotVolume(0, 50, 500);
  GetSlotLength(0);
  // Up to 3 s of mix, one worker pass at a time; a failed or ended stream stops early.
  for (int step = 0; step < 190; ++step) {
    SoundStream* s = GetSlotStream(0);
    if (!s || s->state == kSoundFailed || s->state == kSoundStopped) break;
    if (!platform::StepCapturedAudio(16)) __builtin_trap();  // a worker that does not come back
  }
  GetSlotSeconds(0);
  StopSlot(0);
  return 0;
}
