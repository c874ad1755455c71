// The busiest overlay frame: fog over the whole page, the largest fairy trail with every sparkle
// alive, and an effect animation of 30 masked 512x384 frames, against one full-page masked
// BlendPlanes in the same run.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "display/blend.h"
#include "display/display.h"
#include "display/planes.h"
#include "platform/clock.h"
#include "resources/archive_writer.h"
#include "resources/zok_writer.h"
#include "scene/effect_animations.h"
#include "scene/fog_fairy.h"
#include "shell/config.h"

namespace {

constexpr int kW = 1024, kH = 768;
constexpr PlaneId kPage = 2;

// The noise comes from a fixed seed, so each run measures the same picture. The planes lie one
// after another, w * h bytes each.
ZokFrameImage Frame(int w, int h, int planes, uint32_t seed) {
  std::mt19937 rng(seed);
  ZokFrameImage f;
  f.width = w, f.height = h;
  f.planes.resize(size_t(planes) * w * h);
  for (uint8_t& b : f.planes) b = uint8_t(rng());
  return f;
}

// An 8-bit file gets one plane per frame, any other depth three. Frame k is seeded with k + bits,
// so frame 0 starts from 24 in a colour file and from 8 in its mask, and the two do not share
// their noise.
std::vector<uint8_t> Zok(uint16_t bits, int count, int w, int h) {
  std::vector<ZokFrameImage> frames;
  for (int k = 0; k < count; ++k) frames.push_back(Frame(w, h, bits == 8 ? 1 : 3, uint32_t(k + bits)));
  std::vector<uint8_t> out;
  BuildZokFile(kZokfMagic, bits, frames, out);
  return out;
}

// Buffered bytes may fail to reach the disk only at the close, so that result counts too. fclose
// stands first in the test so that the file is closed even after a short write.
bool WriteArchive(const std::string& path, const std::vector<ArchiveMember>& members) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!BuildArchive(members, bytes, error)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main() {
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char folder[] = "/tmp/morowa-bench-effects-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder);
  // The game runs in its folder: a picture's PNG twin is looked for in the current one.
  if (chdir(folder) != 0) return 1;
  EffectTable table{};
  table.loops = -1, table.blendMode = MaskAlpha, table.stepCount = 30;
  // Step i shows frame i for 50 ms, 1500 ms in all; 725 ms in falls within step 14 (700 to 749).
  for (int i = 0; i < 30; ++i) table.frame[i] = i, table.ms[i] = 50;
  // WriteEffectTable is given no length, so the buffer must have its full size beforehand.
  std::vector<uint8_t> mat(kMatFileSize);
  WriteEffectTable(table, mat.data());
  const std::string chip = std::string(folder) + "/CHIP.ARC", effect = std::string(folder) + "/effect.arc";
  if (!WriteArchive(chip, {{"fog.msk", Zok(8, 1, 800, 600)}}) ||
      !WriteArchive(effect, {{"burst.mat", mat},
                             {"burst.zok", Zok(24, 30, 512, 384)},
                             {"burst.msk", Zok(8, 30, 512, 384)},
                             {"fairy.zok", Zok(24, 1, 32, 8)},
                             {"fairy.msk", Zok(8, 1, 32, 8)}}))
    return 1;

  platform::UseTestClock(true, 1000);
  SetDisplayOverride(32, 8, kW, kH);
  // The order matters: g_fogEffect and g_fairyEffect are read only after their create calls have
  // succeeded.
  if (!InitWindowedDevice(nullptr, 0) || !CreatePlane(1, kW, kH) || !CreatePlane(kPage, kW, kH) ||
      !CreateEffectManager() || !CreateFogEffect() || !CreateFairyEffect() || !g_fogEffect->mask ||
      g_fairyEffect->status != 0 || !LoadEffectDefinition(0, "burst")) {
    std::fprintf(stderr, "bench_effects: set-up failed\n");
    return 1;
  }
  StartFogEffect(200, 210, 230, 60, 180, 4000, 120, 9000, 60, 7000);
  AdvanceFogEffect(1700);
  const int32_t points[8] = {100, 600, 300, 200, 700, 300, 950, 100};
  StartFairyEffect(1, 2 * kFairyLifeMs, 1, points, 1);  // the largest trail
  DrawFairyEffect(kFairyLifeMs - 1);                    // every sparkle alive
  StartEffectAnimation(0, 0, 256, 192, 0, 0);
  platform::AdvanceTestClock(725);  // half way through the frames
  const RECT window{0, 578, 1024, 768}, choice{248, 70, 780, 408}, face{-47, 586, 125, 758};

  auto busiest = [&] {
    AdvanceFogEffect(15);  // a new strength in most frames: the mask is scaled again
    DrawFogEffect(kPage);
    DrawFairyEffect(0);
    DrawEffectAnimations(&window, &choice, &face);
  };
  // Random bytes are seldom 0 or 255, so nearly every pixel of the reference has a partial mask
  // value.
  std::vector<uint8_t> mask(size_t(kW) * kH);
  std::mt19937 rng(5);
  for (uint8_t& m : mask) m = uint8_t(rng());
  auto blend = [&] {
    BlendPlanes(1, 1, kPage, {0, 0}, {0, 0}, {0, 0}, {kW, kH}, 0, mask.data(), MaskAlpha, mask.size());
  };
  // Compare calls busiest once to warm up, then 3 x 3 x 20 times: 181 calls, which advance the fog
  // by 2715 ms in all.
  bench::Compare("fog + 2000 fairy sparkles + a 30-frame masked 512x384 effect", busiest,
                 "one full-page masked BlendPlanes", blend, 20);

  // Torn down in the reverse order of creation, the device last.
  DestroyFairyEffect();
  DestroyFogEffect();
  DestroyEffectManager();
  ReleaseDisplayDevice();
  std::remove(chip.c_str());
  std::remove(effect.c_str());
  // Steps out of the folder before deleting it; rmdir takes only an empty one, hence the two
  // removals above.
  if (chdir("/") != 0) return 1;
  rmdir(folder);
  return 0;
}
