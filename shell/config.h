// The player's game settings: g_gameConfig, indexed by ConfigIndex, stored in "config.dat".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum class ConfigIndex : int {
  BgmVolume = 0,
  SeVolume = 1,
  VoiceVolume = 2,
  Voice2Volume = 3,
  AmbientVolume = 4,
  TextSpeed = 5,
  AutoSpeed = 6,
  WindowOpacity = 7,
  SkipReadOnly = 8,
  RightClickAction = 9,
  StopSkipAtChoice = 10,
  StopAutoAtChoice = 11,
  UseCustomFont = 12,
  SmoothScaling = 13,
  AutoSkipRead = 14,
  FullScreen = 15,
  BgmMute = 16,
  SeMute = 17,
  VoiceMute = 18,
  Voice2Mute = 19,
  AmbientMute = 20,
  TextOutline = 21,
  ControllerLayout = 22,
  FastEffects = 23,
  PlayInBackground = 24,
  VoicePanOff = 25,
  KeepVoiceOnAdvance = 26,
  CursorHideDelay = 27,
  Reserved28 = 28,
  ConfirmDialogs = 29,
  NoCursorGlide = 30,
  QuickLoadKeyOff = 31,
  WindowSkin = 32,
  DuckAmbientForVoice = 33,
  VoicePack1 = 34,
  VoicePack2 = 35,
  ImagePack = 36,
  Texture16Bit = 37,
  NoDirect3D = 38,
  WindowX = 39,
  WindowY = 40,
  MessageWindowX = 41,
  MessageWindowY = 42,
};

constexpr int kConfigSlotCount = 43;
constexpr int kConfigFileSize = 1176;

struct GameConfig {
  int32_t slots[kConfigSlotCount];
  char fontFace[1024];

  int32_t& operator[](ConfigIndex i) { return slots[static_cast<int>(i)]; }
  int32_t operator[](ConfigIndex i) const { return slots[static_cast<int>(i)]; }
};

struct ConfigPoint {
  int32_t x, y;
};

extern GameConfig g_gameConfig;
extern int32_t g_configExtraValue;
extern char g_altFontFace[1024];
extern char g_gameFolder[260];
extern ConfigPoint g_messageWindowHomePos;

// Fills g_gameConfig and the values beside it from "config.dat" in the current directory. Returns 1.
// Slots the file does not reach, or holds out of their range, take their defaults.
int LoadGameConfig();
// Writes the 1,176 bytes of "config.dat" to stream and closes it.
void SaveGameConfig(FILE* stream);
// The settings files live in the save folder; a file not there yet is read from the game folder.
// Writes go to the save folder through a temporary file (a failure is said on stderr).
std::string SettingsPath(const char* name);
FILE* OpenSettingsFile(const char* name);
int WriteSettingsFile(const char* name, const void* bytes, size_t size);
// Writes "config.dat" at path (CP932; null: the settings path) through a temporary file renamed over
// the old one.
// 1 written, 0 not (the old file is then left as it was).
int WriteGameConfigFile(const char* path);

// The 1,176 bytes of "config.dat" for the current settings, and their reading: every slot that
// the bytes hold within its range is taken, every other one gets its default.
void EncodeGameConfig(uint8_t (&out)[kConfigFileSize]);
void DecodeGameConfig(const uint8_t* data, size_t size);
// Every slot and the font face at their defaults (the window position centred).
void SetDefaultGameConfig();
int GetTextSpeed();
// Fast effects: ConfigIndex::FastEffects on and the script lock off.
int AreEffectsFast();
void GetMessageWindowPos(ConfigPoint* pointOut);
