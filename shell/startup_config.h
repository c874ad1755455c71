// The display settings of "config2.dat" (StartupConfig) and the list of monitors that the window
// placement and the full-screen mode use.
#pragma once

#include <cstdint>

#include "platform/window.h"

enum class StretchMode : uint32_t { Full = 0, Pillarbox = 1, Zoom = 2, Unscaled = 3 };
enum class PadLayout : uint32_t { None = 0, KeyAssign1 = 1, KeyAssign2 = 2, KeyAssign2Vibration = 3 };

struct StartupConfig {
  uint32_t monitorIndex;
  uint32_t windowSizeStep;
  uint32_t fullscreenWidth, fullscreenHeight;
  uint32_t windowWidth, windowHeight;
  uint32_t fullscreen;
  uint32_t textureWidth, textureHeight;
  uint32_t stretchMode;
  uint32_t padLayout;
  uint32_t vsyncWait;
  uint32_t reservedFlag;
  uint32_t skipStartupDialog;
  uint32_t softwareStretch;
};

constexpr int kStartupConfigFileSize = 60;  // 15 little-endian uint32, padLayout last
constexpr const char* kStartupConfigFileName = "config2.dat";

// The 60 bytes of the file and back; Decode leaves a field it has no bytes for unchanged.
void EncodeStartupConfig(const StartupConfig& config, uint8_t out[kStartupConfigFileSize]);
void DecodeStartupConfig(const uint8_t* in, int size, StartupConfig* config);

// Reads "config2.dat" of the current folder into config: 1 read, 0 missing (defaults). Fields
// the file lacks (a short file) keep their defaults; sizes of 0 (the dialog has not run yet) are
// derived from the size step and the monitor, the texture size is 1024 x 1024, and a stretch
// mode or pad layout out of range takes its default.
int ReadStartupConfig(StartupConfig* config);
// Writes "config2.dat"; nothing when it cannot be written.
void WriteStartupConfig(const StartupConfig* config);

// {800 + 32 step, 600 + 24 step}.
void GetWindowSizeForSlider(platform::Rect* sizeOut, int step);

struct MonitorEntry {
  platform::Rect size;         // {0, 0, width, height}
  platform::Rect workSize;     // {0, 0, work-area width, work-area height}
  platform::Rect monitorRect;  // in desktop coordinates
  char deviceString[128];      // CP932
};

constexpr int kMaxMonitors = 16;

struct MonitorList {
  int32_t count;
  MonitorEntry entries[kMaxMonitors];
};

MonitorList* EnumerateMonitors(MonitorList* list);
// 1, or 0 without touching rectOut when index is not that of a monitor.
int GetMonitorSize(uint32_t index, const MonitorList* list, platform::Rect* rectOut);
int GetMonitorWorkSize(uint32_t index, const MonitorList* list, platform::Rect* rectOut);
int GetMonitorRect(uint32_t index, const MonitorList* list, platform::Rect* rectOut);

// From "config2.dat": the monitor the framed window opens on, its client size and the controller
// layout.
void GetStartupWindowPlacement(int* monitorIndex, int* clientWidth, int* clientHeight, int* padLayout);
