// morowa-kit tex: a frame of a texture archive member read through the game's texture loader.
#include <cstdlib>
#include <string>

#include "display/texture_sets.h"
#include "platform/d3d_device.h"
#include "platform/text.h"
#include "tools/kit.h"

namespace {

int Info(const std::vector<std::string>& args) {
  if (args.size() != 3) return kit::Fail("usage: tex info ARC NAME FRAME");
  char* end = nullptr;
  const long frame = std::strtol(args[2].c_str(), &end, 10);
  if (end == args[2].c_str() || *end != 0 || frame < 1 || frame > 65535)
    return kit::Fail("frame %s: frames count from 1", args[2].c_str());
  // A device of our own without a window: the software renderer makes the textures.
  platform::D3DDevice* device = platform::CreateD3DDevice(nullptr, 16, 16);
  if (!device) return kit::Fail("no texture device");
  const std::string name = platform::Utf8ToCp932(args[1]);
  TextureSet set{};
  BuildTextureSetFromArchive(&set, device, args[0].c_str(), name.c_str(), int(frame - 1));
  int rc = 0;
  if (set.status != TextureStatus::Ok) {
    char text[600];
    std::snprintf(text, sizeof text, TextureStatusFormat(set.status), args[1].c_str());
    rc = kit::Fail("%s", text);
  } else {
    std::printf("%dx%d tiles %dx%d offset %d,%d status %d\n", set.width, set.height, set.tilesX, set.tilesY,
                set.frameX, set.frameY, set.status);
  }
  ReleaseTextureSet(&set);
  platform::DestroyD3DDevice(device);
  return rc;
}

}  // namespace

MOROWA_KIT_COMMAND("tex", "info",
                   "ARC NAME FRAME   a texture frame (from 1) as the game loads it: size, tiles, offset",
                   Info);
