// morowa-kit save: slot files and the system save, read through the game's own readers.
#include <png.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/text.h"
#include "resources/png_file.h"
#include "resources/record_io.h"
#include "saves/saves.h"
#include "saves/slot_file.h"
#include "tools/kit.h"

namespace {

// The fields have a fixed size. strnlen stops at the first zero byte or at the end of the field,
// so a text that fills its field without a closing zero is not read beyond it.
std::string Text(const char* cp932, size_t size) {
  return platform::Cp932ToUtf8(std::string(cp932, strnlen(cp932, size)));
}

// The size alone tells the two kinds apart: a file of exactly kSystemSaveFileSize bytes is taken
// as the system save, and anything else has to pass as a slot file.
int Info(const std::vector<std::string>& args) {
  if (args.size() != 1) return kit::Fail("usage: save info FILE");
  std::vector<unsigned char> bytes;
  if (!kit::ReadWholeFile(args[0], bytes)) return kit::Fail("cannot read %s", args[0].c_str());
  if (bytes.size() == kSystemSaveFileSize) {
    RecordReader r{bytes.data()};
    std::printf("system save\nplay time ms: %u\n", r.U32());
    return 0;
  }
  size_t body = 0;
  uint32_t packed = 0;
  // Besides the place of the body this yields the packed size of the thumbnail, where 0 means that
  // the slot has none.
  if (!LocateSlotBody(bytes.data(), bytes.size(), &body, &packed))
    return kit::Fail("%s: neither a slot file nor a system save (%zu bytes)", args[0].c_str(), bytes.size());
  // Allocated without exceptions; the test below looks at the pointer before the decoder gets it,
  // and a failed allocation ends in the same message as a refused body.
  std::unique_ptr<SlotImage> s(new (std::nothrow) SlotImage);
  if (!s || !DecodeSlotBody(bytes.data() + body, s.get()))
    return kit::Fail("%s: the game refuses this slot file", args[0].c_str());
  std::printf("slot file\nthumbnail: %s", packed ? "yes" : "no");
  if (packed) std::printf(" (%u packed bytes)", packed);
  std::printf("\nserial: %u\nscript: %s\npc offset: %d\ncall depth: %u\n", s->serial,
              Text(s->scriptName, sizeof s->scriptName).c_str(), s->pcOffset, s->callStack.depth);
  // The strings returned by Text are temporaries that live until the end of the whole printf
  // statement, so their c_str pointers hold while it prints.
  std::printf("scene title: %s\nmessage: %s\nchoice rows: %u\nmusic: %s\nrun play time ms: %u\n",
              Text(s->sceneTitle, sizeof s->sceneTitle).c_str(),
              Text(s->message.text, sizeof s->message.text).c_str(), s->choices.active ? s->choices.count : 0,
              s->bgm.playing ? Text(s->bgm.name, sizeof s->bgm.name).c_str() : "-", s->runMs);
  // Only visible layers are listed. An animated one takes its name from the animation of the same
  // index, the others from their own image name.
  for (int i = 0; i < kLayerCount; ++i)
    if (s->layers[i].visible)
      std::printf("layer %d: %s%s\n", i,
                  s->layers[i].animated ? Text(s->animations[i].name, sizeof s->animations[i].name).c_str()
                                        : Text(s->layers[i].imageName, sizeof s->layers[i].imageName).c_str(),
                  s->layers[i].animated ? " (animation)" : "");
  return 0;
}

// Turns the thumbnail's three separate colour planes into interleaved pixels and has them encoded
// as a PNG in memory before the output is written.
int Thumb(const std::vector<std::string>& args) {
  if (args.size() != 2) return kit::Fail("usage: save thumb FILE OUT.png");
  std::vector<unsigned char> bytes;
  if (!kit::ReadWholeFile(args[0], bytes)) return kit::Fail("cannot read %s", args[0].c_str());
  std::vector<uint8_t> planes(kThumbnailBytes);
  if (!ReadSlotFileThumbnail(bytes.data(), bytes.size(), planes.data()))
    return kit::Fail("%s: no readable thumbnail", args[0].c_str());
  constexpr size_t kPlane = 120 * 90;
  std::vector<uint8_t> rgb(kPlane * 3);
  for (size_t i = 0; i < kPlane; ++i) {
    // The planes lie in the order blue, green, red, each 120 * 90 = 10800 bytes long, while the
    // PNG wants red first. Pixel 0 takes red from byte 21600, green from byte 10800 and blue from
    // byte 0.
    rgb[3 * i] = planes[2 * kPlane + i];
    rgb[3 * i + 1] = planes[kPlane + i];
    rgb[3 * i + 2] = planes[i];
  }
  std::vector<uint8_t> png;
  // The file is written only if the encoding succeeded; both failures share one message.
  if (!EncodePngFile(rgb.data(), 120, 90, PNG_FORMAT_RGB, png) ||
      !kit::WriteWholeFile(args[1], png.data(), png.size()))
    return kit::Fail("cannot write %s", args[1].c_str());
  return 0;
}

MOROWA_KIT_COMMAND("save", "info",
                   "FILE   a slot file's header and key blocks (exit 1 when the game refuses it)", Info);
MOROWA_KIT_COMMAND("save", "thumb", "FILE OUT.png   the slot's 120 x 90 thumbnail", Thumb);

}  // namespace
