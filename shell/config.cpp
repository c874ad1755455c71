#include "shell/config.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/record_io.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "script/script.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "shell/startup_config.h"
#include "text/choice_window.h"

GameConfig g_gameConfig;
int32_t g_configExtraValue;
char g_altFontFace[1024];
char g_gameFolder[260];
ConfigPoint g_messageWindowHomePos;

namespace {

constexpr const char* kConfigFileName = "config.dat";
constexpr int kExtraValue = -1;  // the layout position of g_configExtraValue
constexpr size_t kFontFaceOffset = 152;
constexpr size_t kFontFaceSize = sizeof(GameConfig::fontFace);
static_assert(kFontFaceOffset + kFontFaceSize == kConfigFileSize);

// Texts 1 and 2 of the resource texts: the default message face and the second face.
constexpr const char kDefaultFontFace[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
constexpr const char kAltFontFace[] = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";
constexpr int32_t kMessageWindowHomeX = 0;
constexpr int32_t kMessageWindowHomeY = 680;

struct StoredSlot {
  int slot;  // ConfigIndex, or kExtraValue
  int32_t min, max;
};

// The file's slots in their order on disk, each with the range it may hold.
constexpr StoredSlot kStoredSlots[] = {
    {15, 0, 1},
    {39, INT32_MIN, INT32_MAX},
    {40, INT32_MIN, INT32_MAX},
    {0, 0, 1000},
    {16, 0, 1},
    {1, 0, 1000},
    {17, 0, 1},
    {2, 0, 1000},
    {18, 0, 1},
    {3, 0, 1000},
    {19, 0, 1},
    {4, 0, 1000},
    {20, 0, 1},
    {5, 0, 4},
    {6, 1, 11},
    {8, 0, 1},
    {23, 0, 2},
    {24, 0, 1},
    {30, 0, 1},
    {31, 0, 1},
    {25, 0, 1},
    {12, 0, 1},
    {7, 1, 11},
    {10, 0, 1},
    {11, 0, 1},
    {26, 0, 1},
    {27, 0, 2},
    {28, INT32_MIN, INT32_MAX},
    {29, 0, 1},
    {14, 0, 1},
    {kExtraValue, INT32_MIN, INT32_MAX},
    {32, 0, INT32_MAX},
    {33, 0, 1},
    {21, 0, 1},
    {9, 0, 2},
    {34, 0, 1},
    {35, 0, 1},
    {36, 0, 2},
};
static_assert(sizeof kStoredSlots / sizeof kStoredSlots[0] * 4 == kFontFaceOffset);

// Defaults of every slot; the window position is computed, the start values are set at every load.
constexpr int32_t kDefaults[kConfigSlotCount] = {
    600,
    1000,
    1000,
    1000,
    1000,  // volumes
    2,
    7,
    7,
    1,
    1,
    0,
    0,
    1,
    1,
    0,
    0,
    0,
    0,
    0,
    0,
    0,  // mutes
    1,
    0,
    0,
    1,
    0,
    0,
    2,
    1,
    1,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,  // window position, centred below
    kMessageWindowHomeX,
    kMessageWindowHomeY,
};

void PutLe32(uint8_t* p, int32_t value) { StoreLe32(p, static_cast<uint32_t>(value)); }

int32_t GetLe32(const uint8_t* p) { return LoadLeI32(p); }

void SetDefaultFontFace() {
  std::memset(g_gameConfig.fontFace, 0, kFontFaceSize);
  std::memcpy(g_gameConfig.fontFace, kDefaultFontFace, sizeof kDefaultFontFace);
}

// The framed window centred on the monitor chosen in the display settings, its top-left never
// left of or above the monitor.
void CentreWindow() {
  int monitor = 0, width = 0, height = 0, padLayout = 0;
  GetStartupWindowPlacement(&monitor, &width, &height, &padLayout);
  platform::Rect outer = platform::AdjustWindowRect(nullptr, platform::Rect{0, 0, width, height}, false);
  platform::Rect screen{0, 0, outer.Width(), outer.Height()};
  platform::GetDisplayRect(monitor, &screen);
  int32_t x = screen.left + screen.Width() / 2 - outer.Width() / 2;
  int32_t y = screen.top + screen.Height() / 2 - outer.Height() / 2;
  g_gameConfig[ConfigIndex::WindowX] = std::max(x, static_cast<int32_t>(screen.left));
  g_gameConfig[ConfigIndex::WindowY] = std::max(y, static_cast<int32_t>(screen.top));
}

void SetStartValues() {
  int monitor = 0, width = 0, height = 0, padLayout = 0;
  GetStartupWindowPlacement(&monitor, &width, &height, &padLayout);
  g_gameConfig[ConfigIndex::Texture16Bit] = 0;
  g_gameConfig[ConfigIndex::NoDirect3D] = 0;
  g_gameConfig[ConfigIndex::MessageWindowX] = kMessageWindowHomeX;
  g_gameConfig[ConfigIndex::MessageWindowY] = kMessageWindowHomeY;
  g_gameConfig[ConfigIndex::ControllerLayout] = padLayout;
  g_gameConfig[ConfigIndex::SmoothScaling] = 1;
  std::memset(g_altFontFace, 0, sizeof g_altFontFace);
  std::memcpy(g_altFontFace, kAltFontFace, sizeof kAltFontFace);

  // The game folder is kept as CP932; a folder whose name does not fit, or does not come back from
  // CP932 as it was, is named relatively.
  std::string folder;
  std::memset(g_gameFolder, 0, sizeof g_gameFolder);
  if (platform::Utf8ToCp932Exactly(platform::CurrentDirectory(), folder) && !folder.empty() &&
      folder.size() < sizeof g_gameFolder)
    std::memcpy(g_gameFolder, folder.data(), folder.size());
  else
    g_gameFolder[0] = '.';
  g_messageWindowHomePos = ConfigPoint{kMessageWindowHomeX, kMessageWindowHomeY};
}

}  // namespace

void SetDefaultGameConfig() {
  std::copy(std::begin(kDefaults), std::end(kDefaults), g_gameConfig.slots);
  g_configExtraValue = 0;
  SetDefaultFontFace();
  CentreWindow();
}

void EncodeGameConfig(uint8_t (&out)[kConfigFileSize]) {
  size_t offset = 0;
  for (const StoredSlot& s : kStoredSlots) {
    PutLe32(out + offset, s.slot == kExtraValue ? g_configExtraValue : g_gameConfig.slots[s.slot]);
    offset += 4;
  }
  // The face up to its zero, which always lies within the field; nothing of an older face after it.
  size_t face = strnlen(g_gameConfig.fontFace, kFontFaceSize - 1);
  std::memset(out + kFontFaceOffset, 0, kFontFaceSize);
  std::memcpy(out + kFontFaceOffset, g_gameConfig.fontFace, face);
}

void DecodeGameConfig(const uint8_t* data, size_t size) {
  SetDefaultGameConfig();
  size_t offset = 0;
  for (const StoredSlot& s : kStoredSlots) {
    if (offset + 4 > size) break;
    int32_t v = GetLe32(data + offset);
    offset += 4;
    if (v < s.min || v > s.max) continue;
    if (s.slot == kExtraValue)
      g_configExtraValue = v;
    else
      g_gameConfig.slots[s.slot] = v;
  }
  // A face is taken only when it ends within the bytes read and is not empty.
  if (size > kFontFaceOffset) {
    size_t available = std::min(size - kFontFaceOffset, kFontFaceSize);
    const uint8_t* face = data + kFontFaceOffset;
    const void* nul = std::memchr(face, 0, available);
    if (nul && nul != face) {
      std::memset(g_gameConfig.fontFace, 0, kFontFaceSize);
      std::memcpy(g_gameConfig.fontFace, face, static_cast<const uint8_t*>(nul) - face);
    }
  }
}

std::string SettingsPath(const char* name) {
  static const std::string folder = FindUserSaveFolder();
  return folder.empty() ? std::string(name) : folder + "/" + name;
}

FILE* OpenSettingsFile(const char* name) {
  if (FILE* f = platform::OpenFile(SettingsPath(name), "rb")) return f;
  return platform::OpenFile(name, "rb");  // the game folder's, until the first write moves it
}

int WriteSettingsFile(const char* name, const void* bytes, size_t size) {
  const std::string path = SettingsPath(name);
  if (platform::WriteFileAtomically(path, bytes, size)) return 1;
  std::fprintf(stderr, "morowa: cannot write the settings file %s: %s\n", platform::Cp932ToUtf8(path).c_str(),
               std::strerror(errno));
  return 0;
}

int LoadGameConfig() {
  std::vector<uint8_t> bytes;
  if (FILE* f = OpenSettingsFile(kConfigFileName)) {
    uint8_t buffer[kConfigFileSize];
    size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    DecodeGameConfig(buffer, n);
  } else {
    SetDefaultGameConfig();
  }
  SetStartValues();
  return 1;
}

void SaveGameConfig(FILE* stream) {
  if (!stream) return;
  uint8_t bytes[kConfigFileSize];
  EncodeGameConfig(bytes);
  std::fwrite(bytes, 1, sizeof bytes, stream);
  std::fclose(stream);
}

int WriteGameConfigFile(const char* path) {
  uint8_t bytes[kConfigFileSize];
  EncodeGameConfig(bytes);
  if (path) return platform::WriteFileAtomically(path, bytes, sizeof bytes) ? 1 : 0;
  return WriteSettingsFile(kConfigFileName, bytes, sizeof bytes);
}

int GetTextSpeed() { return g_scriptLock ? 2 : g_gameConfig[ConfigIndex::TextSpeed]; }
int AreEffectsFast() { return g_gameConfig[ConfigIndex::FastEffects] && !g_scriptLock ? 1 : 0; }

void GetMessageWindowPos(ConfigPoint* pointOut) {
  if (!pointOut) return;
  int32_t x = g_gameConfig[ConfigIndex::MessageWindowX];
  int32_t y = g_gameConfig[ConfigIndex::MessageWindowY];
  // The window is 1024 wide on a 1024 screen: it can only stand at x 0.
  if (x > 0) x = 0;
  if (static_cast<int64_t>(y) + 190 > 768) y = 768 - 190;
  *pointOut = ConfigPoint{x, y};
}
