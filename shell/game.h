// Game initialisation and shutdown, the save folder, and the game clock that modal screens and the
// window stop.
#pragma once

#include <cstdint>
#include <string>

#include "resources/zok.h"

namespace platform {
struct Window;
}

// Where save files are written and read, and the extension of every save file.
extern char g_saveFolder[260];
extern char g_saveExtension[256];

extern int32_t g_gameClockPaused;
extern uint32_t g_gameClockPauseStart;

// The mixer device opened at game start (its notifications reach the window procedure). This
// platform has no mixer device of its own: the record names the one SDL output.
struct Mixer {
  uint32_t handle;
  uint32_t deviceId;
  char productName[32];
  uint32_t destinations;
};
extern Mixer* g_mixer;
Mixer* OpenMixer(Mixer* mixer, platform::Window* window);
void CloseMixer(Mixer* mixer);

// An 8-bit mask or work buffer: the block freed with free() and the pointer rounded up to 8.
struct MaskBuffer {
  void* block;
  uint8_t* data;
  int32_t width, height;
};

// The masks and work buffers that game start loads for the whole run: the second transition rule,
// the weather sheets' masks and work buffers, the system menu's frames, masks and hit map, the
// dimmed menu backdrop, the "new" badge and the screen effects' fog mask. Their users read them here.
constexpr int kSystemMenuMaxFrames = 101;
constexpr int kSystemMenuFirstPlane = 822;  // frame k in plane 821 + k
struct GameStartPictures {
  MaskBuffer saveEffectRule;  // "SaveEf.msk", rule image 1 of the transitions
  MaskBuffer snowMask, rainMask, rain3Mask, sunMask;
  MaskBuffer sakuraMasks[3];  // large, medium, small
  MaskBuffer sakuraWork[3];   // each of its sheet's size
  MaskBuffer weatherWork[3];  // of the snow, rain and rain3 sheets' sizes
  int32_t systemMenuFrameCount;
  ZokFrameInfo systemMenuFrames[kSystemMenuMaxFrames];
  MaskBuffer systemMenuMasks[kSystemMenuMaxFrames];
  MaskBuffer systemMenuHitMap;   // "sysmnip.msk", item numbers
  MaskBuffer menuBackdropMask;   // "tdfilt.msk"
  MaskBuffer newBadgeMask;       // "new.msk"
  MaskBuffer fogMask;            // "fog.msk"
  MaskBuffer novelTextCoverage;  // 1024 x 768, the novel page's text
};
extern GameStartPictures g_gameStartPictures;

// Game start's loads that may run beside the main thread: the fixed pictures decoded ahead and
// the scene-replay screen's check, on helper threads. WinMain begins them before the devices are
// set up; InitGame begins them when nobody did and ends them (End: waits for the helpers and lets
// go of what was not taken; a start that fails before InitGame ends them too).
void BeginGameStartLoads();
void EndGameStartLoads();
// Of the last start's pictures decoded ahead: how many were named, and how many its loads asked
// for (tests: the list keeps to what game start loads).
struct StartDecodeAheadUse {
  int named = 0, asked = 0;
};
StartDecodeAheadUse LastStartDecodeAheadUse();
// 1 success / 0 failure; called once by WinMain after the devices.
int InitGame(platform::Window* window, const char* startName, int startIsSaveFile);
// Why the last InitGame gave 0, in one line: the start save and what is wrong with it, the game
// file that could not be used, or the step that failed.
std::string DescribeGameStartFailure();
void ShutdownGame();
void SetupSaveFolder();
// The per-user save folder (CP932, made when missing), empty when there is no usable one.
std::string FindUserSaveFolder();

// The slot named by a start file's title: "save" N (kind 0, manual or quick save) or "asave" N
// (kind 1, auto save), any letter case, the title cut at its first "."; 0 when it names none.
int ParseStartSaveName(const char* startName, int* slotOut, int* kindOut);

void PauseGameClock();
void ResumeGameClock(uint32_t extraMs);
void ShiftRunningTimers(uint32_t intervalMs, uint32_t extraMs);
