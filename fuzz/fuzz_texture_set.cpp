// The texture loader on any member: a texture set built from its first frames on the software
// renderer, then rebuilt as after a device loss.
#include <cstdint>

#include "display/texture_sets.h"
#include "fuzz/fuzz_input_file.h"
#include "platform/d3d_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::D3DDevice* device = platform::CreateD3DDevice(nullptr, 16, 16);
  if (!device) return 0;
  const std::string& path = WriteFuzzInput(data, size, "input.zel");
  for (int frame = 0; frame < 3; ++frame) {
    TextureSet set{};
    BuildTextureSetFromArchive(&set, device, nullptr, path.c_str(), frame);
    if (set.status == TextureStatus::Ok && set.tileCount > 0) {
      platform::SimulateD3DDeviceLoss(device);
      RestoreTextureSet(&set, device);
    }
    ReleaseTextureSet(&set);
  }
  return 0;
}
