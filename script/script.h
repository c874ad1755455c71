// The script machine: the loaded ".zun" body, the call stack, the script variables and the
// interpreter pass that runs one frame's worth of instructions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {
struct Window;
}

constexpr int kScriptNameSize = 20;  // a name without extension, at most 19 bytes
constexpr int kScriptVariableCount = 3000;
constexpr int kScriptCallDepth = 8;
constexpr uint32_t kScriptTrailerSize = 8;

// Every body byte of a ".zun" file is stored rotated left by this many bits; the loader rotates it
// back. morowa-kit's "zun wrap" uses the same constant.
constexpr unsigned kScriptByteRotation = 3;

constexpr uint8_t RotateScriptByteForStorage(uint8_t b) {
  return static_cast<uint8_t>((b << kScriptByteRotation) | (b >> (8 - kScriptByteRotation)));
}
constexpr uint8_t RestoreScriptByte(uint8_t b) {
  return static_cast<uint8_t>((b >> kScriptByteRotation) | (b << (8 - kScriptByteRotation)));
}

struct ScriptVm {
  uint32_t fromPatchArchive;  // the body came from "KAB+.ARC"
  uint32_t bodySize;
  uint32_t trailer[2];
  char name[kScriptNameSize];
  uint8_t* body;  // null when no script is loaded
  uint8_t* pc;    // the opcode of the next instruction, within body .. body + bodySize
};

struct ScriptCallFrame {
  uint32_t sceneNumber;
  uint32_t pcOffset;  // of the instruction after the call, in the caller's body
  char name[kScriptNameSize];
};

struct ScriptCallStack {
  uint32_t depth;  // 0..8
  ScriptCallFrame frames[kScriptCallDepth];
};
constexpr size_t kScriptCallStackFileSize = 228;
// Slot-file form; Read refuses a depth above 8 or an unterminated name (1/0, *out unchanged on 0).
void WriteScriptCallStack(const ScriptCallStack& stack, uint8_t* out);
int ReadScriptCallStack(const uint8_t* in, size_t size, ScriptCallStack* out);

// The engine's own variables among g_scriptVariables.
enum class SystemVariable : int {
  ReplayRunning = 900,
  ReplayEntry = 901,
  FacePortraitKey = 930,
  ConfigExtraValue = 931,
  VoiceSlot18Sounding = 932,
  FromPatchArchive = 933,
  LightOrbs = 940,  // 940..951: on, x, y of four orbs
  MotionHurry = 954,
  MotionEasing = 955,
  MoveClockActive = 956,
  ZoomClockActive = 957,
  FairyPath = 960,  // 960..967
  FairyMirrored = 968,
  InsetMovieX = 970,
  InsetMovieY = 971,
  WindowFadeSteps = 972,
  FogIntoPage = 975,
  MoviePlaysOnce = 977,
  WindowSkin = 978,
  SecondFontFace = 979,
  Filter5Alpha = 980,  // 980..983
  BackgroundZoom = 984,
  BackgroundZoomCentreX = 985,
  BackgroundZoomCentreY = 986,
  WeatherOverlayFade = 987,
  WeatherVariant = 988,
  RainSpacing = 989,
  ScreenFrameKind = 991,
  AskBeforeQuit = 992,
  RevealMs = 993,
  SavingDisabled = 994,
  ReplayMode = 995,
  KeepWindowDuringWaits = 996,
  ScreenModeSwitch = 997,
  SkipActive = 998,
  ScreenFilter = 999,
};

extern ScriptVm g_scriptVm;
extern ScriptCallStack g_scriptCallStack;
extern int16_t g_scriptVariables[kScriptVariableCount];
extern uint32_t g_scriptLock;
extern uint32_t g_saveDisabled;
extern uint32_t g_clickSkippable;
extern uint8_t g_lastOpcode;

inline int16_t& SystemVar(SystemVariable v) { return g_scriptVariables[static_cast<int>(v)]; }

// Replaces the current body with the script name (loose "name.zun" in the game folder, then
// "KAB+.ARC", then "KAB.ARC"); pc at its first byte. 0 when it cannot be loaded: no body then.
int LoadScript(const char* name);
// Loads a script into *out without touching the running one (a load checks it first). The body is
// then installed as the running script (the old one freed) or freed.
int LoadScriptAside(const char* name, ScriptVm* out);
void InstallScript(ScriptVm* vm);
void FreeScriptAside(ScriptVm* vm);
int CallScript(const char* name);
int CallHxrSubScript();
int ReturnFromScript();
int AbortSkippableScript();
// Frees the body (shut-down, tests).
void UnloadScript();

// Moves pc to a body offset; 0 (pc unchanged) when the offset does not name a byte of the body.
int SetScriptPc(uint32_t offset);
uint32_t GetScriptPcOffset();

// The script error box: code 1 out of memory, 2 a file (name) could not be opened, 3 the movie
// device, anything else an unknown error. Nothing while a close is confirmed.
void ReportScriptError(int code, platform::Window* owner, const char* name);
// Sets g_closeConfirmed and asks the window to close.
void RequestClose(platform::Window* window);

// One interpreter pass. 0 when no body is loaded or a fatal script error closed the program.
int32_t RunScriptFrame(uint32_t nowMs, int skipKeyHeld);

// Clears the machine: no body, empty call stack, variables 0, no lock (game start, tests).
void ResetScriptMachine();
