/*
 * Loads and stores the display settings as 60 bytes and lists the monitors. A read lays down
 * defaults, overlays the whole fields the file has, then replaces sizes and modes that cannot be
 * used, so a missing, short or damaged file goes through the same repair. Writing stores the
 * fields as given and leaves repair to the next read. The monitor lookups need a list that
 * EnumerateMonitors has filled.
 */
#include "shell/startup_config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "resources/record_io.h"
#include "shell/config.h"

namespace {

// File order: the fields through stretchMode, then the flags, padLayout last.
uint32_t* FieldInFileOrder(StartupConfig* c, int i) {
  // The struct holds padLayout before vsyncWait but the file holds it last, so the struct cannot
  // be copied to the file as one block. Entry 10 is vsyncWait (bytes 40 to 43), entry 14 padLayout
  // (bytes 56 to 59). i must be 0 to 14.
  uint32_t* order[15] = {
      &c->monitorIndex, &c->windowSizeStep, &c->fullscreenWidth,   &c->fullscreenHeight, &c->windowWidth,
      &c->windowHeight, &c->fullscreen,     &c->textureWidth,      &c->textureHeight,    &c->stretchMode,
      &c->vsyncWait,    &c->reservedFlag,   &c->skipStartupDialog, &c->softwareStretch,  &c->padLayout};
  return order[i];
}

void SetDefaults(StartupConfig* config) {
  // A size of 0 means "not chosen", which DeriveMissingSizes fills in later.
  std::memset(config, 0, sizeof *config);
  config->stretchMode = static_cast<uint32_t>(StretchMode::Pillarbox);
  // Step 7 gives 800 + 224 by 600 + 168, that is 1024 x 768.
  config->windowSizeStep = 7;
}

// Sizes that nobody has chosen yet (or that no window could have) are derived as the dialog
// would: the window from the size step, full screen from the chosen monitor. A damaged file never
// asks for more than the monitors can show.
void DeriveMissingSizes(StartupConfig* config) {
  MonitorList monitors;
  EnumerateMonitors(&monitors);
  uint32_t largestW = 0, largestH = 0;
  for (int i = 0; i < monitors.count; ++i) {
    // A negative extent is raised to 0 first, as the cast would turn it into a huge unsigned size.
    largestW = std::max(largestW, uint32_t(std::max(monitors.entries[i].size.Width(), 0)));
    largestH = std::max(largestH, uint32_t(std::max(monitors.entries[i].size.Height(), 0)));
  }
  // Without a usable monitor size the window is only held to this wide limit.
  if (largestW == 0 || largestH == 0) largestW = largestH = 16384;
  if (config->windowWidth == 0 || config->windowHeight == 0 || config->windowWidth > largestW ||
      config->windowHeight > largestH) {
    platform::Rect size;
    // The bound of 64 keeps a huge stored step from overflowing the int arithmetic; the stored
    // step itself stays unchanged.
    GetWindowSizeForSlider(&size,
                           config->windowSizeStep <= 64 ? static_cast<int>(config->windowSizeStep) : 7);
    config->windowWidth = static_cast<uint32_t>(size.Width());
    config->windowHeight = static_cast<uint32_t>(size.Height());
  }
  // Full screen covers the chosen monitor, whatever the file says.
  platform::Rect size{0, 0, 1024, 768};
  // The order matters: the first lookup that succeeds fills size and ends the test. With neither
  // monitor found, a stored size from 1 to 16384 is kept, and any other becomes the 1024 x 768 set
  // above.
  if (GetMonitorSize(config->monitorIndex, &monitors, &size) || GetMonitorSize(0, &monitors, &size) ||
      config->fullscreenWidth == 0 || config->fullscreenHeight == 0 || config->fullscreenWidth > 16384 ||
      config->fullscreenHeight > 16384) {
    config->fullscreenWidth = static_cast<uint32_t>(size.Width());
    config->fullscreenHeight = static_cast<uint32_t>(size.Height());
  }
  constexpr uint32_t kLargestTexture = 4096;
  if (config->textureWidth == 0 || config->textureHeight == 0 || config->textureWidth > kLargestTexture ||
      config->textureHeight > kLargestTexture) {
    config->textureWidth = 1024;
    config->textureHeight = 1024;
  }
  if (config->stretchMode > static_cast<uint32_t>(StretchMode::Unscaled))
    config->stretchMode = static_cast<uint32_t>(StretchMode::Pillarbox);
  if (config->padLayout > static_cast<uint32_t>(PadLayout::KeyAssign2Vibration))
    config->padLayout = static_cast<uint32_t>(PadLayout::None);
}

}  // namespace

void EncodeStartupConfig(const StartupConfig& config, uint8_t out[kStartupConfigFileSize]) {
  StartupConfig copy = config;
  for (int i = 0; i < 15; i++) {
    uint32_t v = *FieldInFileOrder(&copy, i);
    // Shifting gives the same bytes on any host: 1024 is written as 00 04 00 00.
    for (int b = 0; b < 4; b++) out[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
  }
}

void DecodeStartupConfig(const uint8_t* in, int size, StartupConfig* config) {
  // Only whole fields are taken: 59 bytes give 14 fields, and padLayout keeps its value.
  for (int i = 0; i < 15 && (i + 1) * 4 <= size; i++) {
    const uint8_t* p = in + i * 4;
    *FieldInFileOrder(config, i) = LoadLe32(p);
  }
}

int ReadStartupConfig(StartupConfig* config) {
  SetDefaults(config);
  FILE* f = OpenSettingsFile(kStartupConfigFileName);
  if (f == nullptr) {
    DeriveMissingSizes(config);
    return 0;
  }
  uint8_t bytes[kStartupConfigFileSize];
  size_t n = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  DecodeStartupConfig(bytes, static_cast<int>(n), config);
  DeriveMissingSizes(config);
  return 1;
}

void WriteStartupConfig(const StartupConfig* config) {
  uint8_t bytes[kStartupConfigFileSize];
  EncodeStartupConfig(*config, bytes);
  WriteSettingsFile(kStartupConfigFileName, bytes, sizeof bytes);
}

void GetWindowSizeForSlider(platform::Rect* sizeOut, int step) {
  *sizeOut = platform::Rect{0, 0, 800 + 32 * step, 600 + 24 * step};
}

MonitorList* EnumerateMonitors(MonitorList* list) {
  // Only the count is reset; entries at or past it may hold old data.
  list->count = 0;
  int n = platform::GetDisplayCount();
  for (int i = 0; i < n && list->count < kMaxMonitors; i++) {
    platform::Rect rect, work;
    // A display without a rectangle is skipped, so later list indexes can be lower than the
    // platform's display numbers.
    if (!platform::GetDisplayRect(i, &rect)) continue;
    if (!platform::GetDisplayWorkRect(i, &work)) work = rect;
    MonitorEntry& e = list->entries[list->count++];
    e.size = platform::Rect{0, 0, rect.Width(), rect.Height()};
    e.workSize = platform::Rect{0, 0, work.Width(), work.Height()};
    e.monitorRect = rect;
    platform::GetDisplayName(i, e.deviceString, sizeof e.deviceString);
  }
  return list;
}

int GetMonitorSize(uint32_t index, const MonitorList* list, platform::Rect* rectOut) {
  // Callers cast int indexes, so a negative one arrives as a huge value and is refused here. The
  // count must not be negative.
  if (index >= static_cast<uint32_t>(list->count)) return 0;
  *rectOut = list->entries[index].size;
  return 1;
}

int GetMonitorWorkSize(uint32_t index, const MonitorList* list, platform::Rect* rectOut) {
  if (index >= static_cast<uint32_t>(list->count)) return 0;
  *rectOut = list->entries[index].workSize;
  return 1;
}

int GetMonitorRect(uint32_t index, const MonitorList* list, platform::Rect* rectOut) {
  if (index >= static_cast<uint32_t>(list->count)) return 0;
  *rectOut = list->entries[index].monitorRect;
  return 1;
}

void GetStartupWindowPlacement(int* monitorIndex, int* clientWidth, int* clientHeight, int* padLayout) {
  StartupConfig config;
  ReadStartupConfig(&config);
  *monitorIndex = static_cast<int>(config.monitorIndex);
  *clientWidth = static_cast<int>(config.windowWidth);
  *clientHeight = static_cast<int>(config.windowHeight);
  *padLayout = static_cast<int>(config.padLayout);
}
