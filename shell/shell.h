// The process: start-up (WinMain), the command line, the 15 ms frame loop with the per-frame input
// dispatch, the cursor bookkeeping (auto-hide and glide), the close handshake flags, the message
// box formatter and the program's 17 texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/input/input.h"

namespace platform {
struct Window;
struct Cursor;
struct Accelerator;
}  // namespace platform

constexpr const char* kWindowClassName = "Morowa_t";
// "モロワ―体験版" in CP932 (its "―" is 81 5C: the trail byte is a backslash).
constexpr const char* kWindowTitle = "\x83\x82\x83\x8D\x83\x8F\x81\x5C\x91\xCC\x8C\xB1\x94\xC5";

constexpr int kCommandToggleScreenMode = 40001;  // F5
constexpr int kCommandCopyMessage = 40002;       // C
constexpr uint32_t kFrameMs = 15;

constexpr int kStartNameSize = 260;
constexpr int kErrorTextCount = 17;
constexpr int kErrorTextSize = 8192;
constexpr int kMessageBufferSize = 256;
constexpr int kClipboardBufferSize = 4096;

struct ClientPoint {
  int32_t x, y;
};

struct CursorGlide {
  int32_t active;
  int32_t fromX, fromY;
  int32_t toX, toY;  // client coordinates
  uint32_t startMs;
  uint32_t lengthMs;
};

extern platform::Window* g_mainWindow;
extern const platform::Accelerator* g_accelerators;
extern platform::Cursor* g_cursors[2];  // 0 arrow, 1 hand
extern int g_appActive;
extern int g_runInBackground;
extern int g_stepOnce;
extern int g_quitting;
extern int g_closeRequested;
extern int g_closeConfirmed;
extern int g_wheelDisabled;
extern int g_forceStartupDialog;
extern char g_errorTexts[kErrorTextCount][kErrorTextSize];
extern int g_cursorVisible;
extern ClientPoint g_cursorClientPos;
extern ClientPoint g_cursorGamePos;
extern ClientPoint g_cursorPreviousPos;
extern uint32_t g_cursorIdleMs;
extern CursorGlide g_cursorGlide;
extern int g_mouseIsActiveDevice;

// The start-up state that the command line hands to InitGame.
extern char g_startName[kStartNameSize];
extern int g_startIsSaveFile;

// Exit statuses of the program (0: a normal end, a cancelled start-up dialog, or another copy
// brought to the front).
enum ExitStatus : int {
  kExitUsage = 2,           // the command line could not be used
  kExitLocale = 3,          // not a Japanese locale
  kExitGameData = 4,        // the game's files are missing or damaged
  kExitDevice = 5,          // the window, display, sound or input could not be set up
  kExitSingleInstance = 6,  // whether another copy runs could not be told
};

int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);

// 0 to go on, -1 to end at once. startNameOut has kStartNameSize bytes.
int ParseCommandLine(const char* commandLine, char* startNameOut, int* startIsSaveFileOut);
int MeasureOptionToken(const char* text);
int MeasureQuotedToken(const char* text);

// The program's arguments (UTF-8, as the shell passed them) as the command line ParseCommandLine
// reads: CP932, blanks between them. A "/l" keeps only the title of its path, in double quotes; one
// that the command line cannot carry becomes a bare "/l", which the parser refuses, and
// g_argumentRefusal says why.
std::string CommandLineFromArguments(const std::vector<std::string>& args);
// Why an argument could not be passed on ("" when every one could); said when the command line is
// refused.
extern std::string g_argumentRefusal;

int CheckSystemRequirements();
void ProbeDirectXVersion(uint32_t* minorOut, uint32_t* levelOut, uint32_t* platformOut, uint32_t* majorOut);

platform::Cursor* LoadHandCursor();
void FreeHandCursor(platform::Cursor* cursor);

// 0 success, 1 display failed, 2 sound failed, 3 input failed.
int InitDevices(int padVibration);
void ShutdownDevices();

// 0 when the quit message was taken (its code in *quitCode when given), else 1.
int PumpMessages(int* quitCode = nullptr);

int DispatchFrameInput(InputButtons* pad, InputButtons* keys, uint32_t nowMs, int* skipHeldOut);
void UpdateCursorVisibility(uint32_t elapsedMs, int mouseActivity);

void StartCursorGlide(int x, int y, uint32_t lengthMs);
void StartCursorGlideBack();
void StepCursorGlide(uint32_t nowMs, platform::Window* window);

// Text n (1..17) of the string table, CP932; "" for any other n.
const char* GetErrorText(int n);
// printf-style into 256 bytes with CR LF appended (longer texts cut, never inside a double-byte
// character), shown in a message box with the caption and type (platform/message_box.h).
int ShowMessage(platform::Window* owner, unsigned type, const char* caption, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void CopyMessageToClipboard();

// Small shared routines (count is at least 1).
void FillWords(void* destination, uint16_t value, int count);
void FillDwords(void* destination, uint32_t value, int count);
int GetCpuSimdFlags();
int RoundUpTo8(uint32_t source, uint32_t* destination);

// The logic ticks a pass of elapsedMs stands for: elapsedMs / 15, at least 1 and at most 8.
int LogicTicksFor(uint32_t elapsedMs);

// The frame loop, pass by pass. The calls a pass makes go through this table, so that tests can
// record them; it starts out pointing at the real routines.
struct FramePassCalls {
  void (*readInput)(InputButtons* keys, InputButtons* pad);
  void (*clearInput)();
  int (*dispatchFrameInput)(InputButtons* pad, InputButtons* keys, uint32_t nowMs, int* skipHeldOut);
  void (*updateFrameTimers)(uint32_t elapsedMs, uint32_t nowMs);
  void (*runScriptFrame)(uint32_t nowMs, int skipHeld);
  void (*updateAndPresentFrame)(uint32_t elapsedMs, uint32_t nowMs, const ClientPoint* cursorPos);
  void (*updateCursorVisibility)(uint32_t elapsedMs, int mouseActivity);
  void (*presentFrame)();
  void (*processAutoSaveRequest)();
  int (*pumpMessages)(int* quitCode);
};
extern FramePassCalls g_framePassCalls;
FramePassCalls DefaultFramePassCalls();

// Notes the start of the pass before the first one (WinMain does this before the loop).
void BeginFrameLoop();
// One pass of the loop, its 15 ms wait included. 0 when the quit message ended the loop (its code
// in *quitCode), else 1.
int RunFramePass(int* quitCode);
