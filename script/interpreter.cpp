// One interpreter pass per frame: hold while anything on screen holds the story, else run
// instructions until one yields.
#include <cstring>

#include "devices/movie/movie.h"
#include "devices/sound/sound_channels.h"
#include "display/transition.h"
#include "scene/animation.h"
#include "scene/frame_driver.h"
#include "scene/layer_geometry.h"
#include "scene/layer_motion.h"
#include "scene/screen_effects.h"
#include "scene/sprite_parts.h"
#include "screens/screens.h"
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "script/timers.h"
#include "shell/shell.h"
#include "text/message.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

namespace {

// Opcodes that may run while a layer motion runs in continuable mode (0xfe is no instruction).
constexpr uint8_t kContinuableWaitOpcodes[30] = {
    0x03, 0x05, 0x0b, 0x0c, 0x21, 0x22, 0x33, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x30,
    0x08, 0x41, 0xb6, 0x42, 0xfe, 0xb4, 0xb5, 0x31, 0x32, 0xe5, 0x06, 0x01, 0x88, 0x4b, 0x81,
};

// A script that loops without yielding would hang the frame loop: the pass ends after this many
// instructions and the script goes on in the next one.
constexpr uint32_t kMaxInstructionsPerPass = 100000;

// "未知のコマンドを検出しました" and "スクリプト終端を検出しました", after the script name in brackets.
constexpr const char kUnknownInstructionText[] =
    "[%s]"
    "\x96\xa2\x92\x6d\x82\xcc\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xf0\x8c\x9f\x8f\x6f\x82\xb5\x82\xdc\x82\xb5"
    "\x82\xbd";
constexpr const char kEndOfScriptText[] =
    "[%s]"
    "\x83\x58\x83\x4e\x83\x8a\x83\x76\x83\x67\x8f\x49\x92\x5b\x82\xf0\x8c\x9f\x8f\x6f\x82\xb5\x82\xdc\x82\xb5"
    "\x82\xbd";

bool IsContinuable(uint8_t op) {
  for (uint8_t c : kContinuableWaitOpcodes)
    if (c == op) return true;
  return false;
}

// A waiting, fully shown message ends by itself while skipping.
void SkipThroughWaitingMessage() {
  MessageState& m = g_messageState;
  if (!IsSkipping() || !m.waiting || !m.fullyShown || AreTextFadesPending()) return;
  if (IsNovelMode() && !IsNovelPageComplete() && !m.lineStepsRequested) CompleteNovelPage(m.drawnLine + 1);
  m.waitClick = 0;
  m.waiting = 0;
  m.pageOutRunning = 0;
  m.lineSteps = 0;
}

bool IsStoryHeld() {
  const MessageState& m = g_messageState;
  int moveActive, moveContinue, zoomActive, zoomContinue;
  GetLayerClockState(&moveActive, &moveContinue, &zoomActive, &zoomContinue);
  return IsFullScreenMoviePlaying() || IsScreenEffectHolding() || AreWaitedSoundsPlaying() ||
         IsAnimationWaited() || IsInsetFrameMoving() || IsScriptHeldByScreen() || g_clickWait.waiting ||
         g_scriptTimer.waiting || IsChoiceActive() || IsTransitionActive() || m.lineSteps ||
         m.pageOutRunning || m.waiting || IsRecomposeRequested() || (moveActive && !moveContinue) ||
         (zoomActive && !zoomContinue) || IsNovelPageSwitchFading();
}

bool IsContinuableMotionRunning() {
  int moveActive, moveContinue, zoomActive, zoomContinue;
  GetLayerClockState(&moveActive, &moveContinue, &zoomActive, &zoomContinue);
  return (moveActive && moveContinue) || (zoomActive && zoomContinue);
}

// The unknown-instruction and end-of-script boxes: the pass ends with pc on the instruction, and
// the program closes unless a transition still runs.
int32_t StopAtInstruction(const char* format) {
  char name[kScriptNameSize];
  std::memcpy(name, g_scriptVm.name, sizeof name);
  name[kScriptNameSize - 1] = 0;
  if (!IsCloseConfirmed()) ShowScriptBox(0, format, name);
  if (IsTransitionActive()) return 1;
  RequestClose(ScriptOwnerWindow());
  return 0;
}

bool Compare(int compare, int16_t a, int16_t b) {
  switch (compare & 0x0f) {
    case 1:
      return a >= b;
    case 2:
      return a <= b;
    case 3:
      return a == b;
    case 4:
      return a != b;
    case 5:
      return a > b;
    case 6:
      return a < b;
    default:
      return true;  // not a comparison of the format: the IF is passed over
  }
}

enum class IfResult { Next, Overrun };

// Evaluates the IF at offset and moves pc after it, and past its skip when it is false.
IfResult RunIf(const DecodedInstruction& in) {
  int compare = static_cast<int>(in.operands[0]);
  bool condition = true;
  // A variable index outside the variables skips the test: the IF is passed over.
  int16_t rhs;
  if (int16_t* variable = ScriptVariable(in.operands[1]);
      variable && ReadScriptValue(in.operands[2], (compare & 0x10) != 0, &rhs))
    condition = Compare(compare, *variable, rhs);
  uint64_t next = static_cast<uint64_t>(in.offset) + in.length;
  if (!condition) next += static_cast<uint32_t>(in.operands[3]);
  if (next > g_scriptVm.bodySize) return IfResult::Overrun;
  g_scriptVm.pc = g_scriptVm.body + next;
  return IfResult::Next;
}

}  // namespace

int16_t* ScriptVariable(int64_t index) {
  if (index >= 0 && index < kScriptVariableCount) return &g_scriptVariables[index];
  ReportScriptError(0, ScriptOwnerWindow(), nullptr);
  return nullptr;
}

bool ReadScriptValue(int64_t operand, bool isVariable, int16_t* out) {
  if (!isVariable) {
    *out = static_cast<int16_t>(operand);
    return true;
  }
  int16_t* v = ScriptVariable(operand);
  if (!v) return false;
  *out = *v;
  return true;
}

int16_t ScriptValue(int64_t operand, bool isVariable) {
  int16_t value = 0;
  return ReadScriptValue(operand, isVariable, &value) ? value : 0;
}

void HideWindowForWait() {
  if (!SystemVar(SystemVariable::KeepWindowDuringWaits)) HideMessageWindow(0);
}

int32_t RunScriptFrame(uint32_t nowMs, int skipKeyHeld) {
  if (!g_scriptVm.body) return 0;
  SkipThroughWaitingMessage();
  EndLipSyncOfStoppedVoices();
  if (IsStoryHeld()) return 1;

  const ScriptPass pass{nowMs, skipKeyHeld};
  DecodedInstruction in;
  for (uint32_t count = 0; count < kMaxInstructionsPerPass; ++count) {
    if (!g_scriptVm.body) return 0;
    uint32_t offset = GetScriptPcOffset();
    if (offset >= g_scriptVm.bodySize) return StopAtInstruction(kEndOfScriptText);

    if (IsContinuableMotionRunning() && !IsContinuable(g_scriptVm.body[offset])) {
      HideWindowForWait();
      return 1;
    }

    // IF instructions are evaluated in a chain before the next instruction is dispatched.
    bool overran = false;
    while (!overran && offset < g_scriptVm.bodySize && g_scriptVm.body[offset] == kOpIf) {
      if (DecodeInstruction(g_scriptVm.body, g_scriptVm.bodySize, offset, &in) != DecodeResult::Ok ||
          RunIf(in) == IfResult::Overrun) {
        overran = true;
        break;
      }
      offset = GetScriptPcOffset();
      if (++count >= kMaxInstructionsPerPass) return 1;
    }
    if (overran || offset >= g_scriptVm.bodySize) return StopAtInstruction(kEndOfScriptText);

    uint8_t op = g_scriptVm.body[offset];
    if (op == kOpEndOfScript) return StopAtInstruction(kEndOfScriptText);
    switch (DecodeInstruction(g_scriptVm.body, g_scriptVm.bodySize, offset, &in)) {
      case DecodeResult::Ok:
        break;
      case DecodeResult::Overrun:
        return StopAtInstruction(kEndOfScriptText);
      case DecodeResult::Unknown:
      case DecodeResult::Malformed:
        return StopAtInstruction(kUnknownInstructionText);
    }

    g_scriptVm.pc = g_scriptVm.body + offset + in.length;
    bool handled = false;
    StepResult result = RunFlowInstruction(in, pass, &handled);
    if (!handled) result = RunMessageInstruction(in, pass, &handled);
    if (!handled) result = RunSceneInstruction(in, pass, &handled);
    if (!handled) result = RunSoundInstruction(in, pass, &handled);
    if (!handled) result = RunScreenInstruction(in, pass, &handled);
    if (!handled) result = RunMovieInstruction(in, pass, &handled);
    if (!handled) result = RunPendingInstruction(in, pass);
    // An instruction that waits to run again next pass has not run yet.
    const bool runsAgain = result == StepResult::Yield && g_scriptVm.body && GetScriptPcOffset() == offset;
    if (op != kOpSecondVoice && !runsAgain) g_lastOpcode = op;
    switch (result) {
      case StepResult::Continue:
        break;
      case StepResult::Yield:
        return 1;
      case StepResult::Fatal:
        return 0;
      case StepResult::Overrun:
        if (g_scriptVm.body) g_scriptVm.pc = g_scriptVm.body + offset;
        return StopAtInstruction(kEndOfScriptText);
    }
  }
  return 1;
}
