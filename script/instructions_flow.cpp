// Flow, variable and system instructions, and the two waits the frame timers end.
#include <cstring>
#include <string>

#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/random.h"
#include "saves/saves.h"
#include "scene/face_portrait.h"
#include "scene/layer_motion.h"
#include "scene/overlays.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/glossary.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/replay_screen.h"
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "script/timers.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/window.h"

namespace {

// "変更不可能な変数を初期化しようとしています"
constexpr const char kFillRefusedText[] =
    "\x95\xcf\x8d\x58\x95\x73\x89\xc2\x94\x5c\x82\xc8\x95\xcf\x90\x94\x82\xf0\x8f\x89\x8a\xfa\x89\xbb"
    "\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7";

constexpr int kGameVariableCount = 1000;  // 0..999 belong to the current game

int16_t& Var(SystemVariable v) { return SystemVar(v); }

void EndSkipping() {
  g_messageState.skipMode = 0;
  g_messageState.skipThisMessage = 0;
}

// The skin number is read before the load and recorded after it, so the message state holds the
// number the load started from.
void ReloadWindowSkin() {
  int skin = Var(SystemVariable::WindowSkin);
  LoadScriptWindowSkin();
  g_messageState.skin = skin;
}

// Used when a script cannot be loaded. The name must be the caller's own copy, since the load may
// already have freed the body it came from.
StepResult FailLoad(const char* name) {
  ReportScriptError(2, ScriptOwnerWindow(), name);
  RequestClose(ScriptOwnerWindow());
  return StepResult::Fatal;
}

// Operands are the sub-operation, the destination index, the source flag and the source: "var 1,
// 5, 0, 10" sets variable 5 to 10. A destination or source that cannot be resolved leaves
// everything unchanged and the script goes on.
StepResult RunVariable(const DecodedInstruction& in) {
  int subOp = static_cast<int>(in.operands[0]);
  bool srcIsVariable = in.operands[2] != 0;
  // The destination may be one of these system variables, so their values are kept here and
  // compared after the write to decide what must be redrawn.
  int16_t faceKey = Var(SystemVariable::FacePortraitKey);
  int16_t skin = Var(SystemVariable::WindowSkin);
  int16_t frameKind = Var(SystemVariable::ScreenFrameKind);

  if (subOp == 0) {
    // Only variables 0..999 are cleared; those from 1000 up outlive the current game.
    std::memset(g_scriptVariables, 0, kGameVariableCount * sizeof g_scriptVariables[0]);
    EndSkipping();
    g_playTime.runMs = 0;
    ReloadWindowSkin();
  } else if (subOp >= 1 && subOp <= 6) {
    int16_t* dest = ScriptVariable(in.operands[1]);
    if (!dest) return StepResult::Continue;
    int x;
    if (subOp == 4) {
      // A copy names its source by index; with the flag the source's value is the index.
      int16_t* src = ScriptVariable(in.operands[3]);
      // With the flag set, source 7 and variable 7 holding 20, the value copied is that of
      // variable 20, not 20 itself.
      if (src && srcIsVariable) src = ScriptVariable(*src);
      if (!src) return StepResult::Continue;
      x = *src;
    } else {
      int16_t value;
      if (!ReadScriptValue(in.operands[3], srcIsVariable, &value)) return StepResult::Continue;
      x = value;
    }
    switch (subOp) {
      case 1:
        *dest = static_cast<int16_t>(x);
        break;
      case 2:
        *dest = static_cast<int16_t>(*dest + x);
        // The sum is taken as int and cut back to 16 bits, so 32767 + 1 is stored as -32768; the
        // subtraction below wraps the same way.
        break;
      case 3:
        *dest = static_cast<int16_t>(*dest - x);
        break;
      case 4:
        *dest = static_cast<int16_t>(x);
        break;
      case 5:
        // A zero divisor leaves the destination as it was. The remainder takes the sign of the
        // destination: -7 with 3 gives -1.
        if (x != 0) *dest = static_cast<int16_t>(*dest % x);
        break;
      case 6:
        // The source is the divisor of the random number, so 10 keeps the result below 10; zero
        // would divide by zero and is skipped.
        if (x != 0) *dest = static_cast<int16_t>(platform::Random() % x);
        break;
    }
    // Only a plain set reloads the skin here, and it does so even when the number is the one
    // already there. Comparing addresses catches the variable by whatever index the script named
    // it.
    if (subOp == 1 && dest == &Var(SystemVariable::WindowSkin)) {
      ReloadWindowSkin();
      HideMessageWindow(0);
    }
  }

  // The portrait is composed again for a new skin as well as for a new key, and the backdrop is
  // marked so that the message area is redrawn with it.
  if (Var(SystemVariable::FacePortraitKey) != faceKey || Var(SystemVariable::WindowSkin) != skin) {
    RecomposeFacePortrait();
    g_messageState.backdropDirty = 1;
  }
  if (Var(SystemVariable::ScreenFrameKind) != frameKind) SetScreenFrame(Var(SystemVariable::ScreenFrameKind));
  return StepResult::Continue;
}

// The quit confirmation (type 3); the dialog holds the script until it is answered.
StepResult AskBeforeQuitting() {
  SetQuitRequest();
  bool mouse = g_mouseIsActiveDevice != 0;
  // The pointer glides only if the dialog really opened and the mouse is in use; the keyboard case
  // passes 1 instead of -1 and leaves the pointer alone.
  if (OpenConfirmDialog(mouse ? -1 : 1, 3) && mouse) StartCursorGlide(446, 302, 250);
  return StepResult::Yield;
}

StepResult RunEnd(const DecodedInstruction& in) {
  if (Var(SystemVariable::AskBeforeQuit)) return AskBeforeQuitting();
  if (!IsTransitionActive()) RequestClose(ScriptOwnerWindow());
  // Setting the position back to this instruction makes it run again on the next pass. While a
  // transition runs no close is requested, and the repeat is what requests it once the transition
  // has ended.
  SetScriptPc(in.offset);
  return StepResult::Yield;
}

// A nonzero operand lets skipping cut the wait short, which also stops the timer. With a zero
// operand the wait is kept even while skipping.
StepResult RunTimerWait(const DecodedInstruction& in) {
  HideWindowForWait();
  if (in.operands[0] != 0 && IsSkipping()) {
    g_scriptTimer.running = 0;
    return StepResult::Continue;
  }
  // The wait is armed only if a timer was started or has expired. With neither, nothing would end
  // it, so the script just gives up this pass.
  if (g_scriptTimer.running || g_scriptTimer.expired) g_scriptTimer.waiting = 1;
  return StepResult::Yield;
}

// While skipping there is no wait at all. Otherwise the auto mode's clock starts together with the
// click wait.
StepResult RunClickWait(const DecodedInstruction& in, uint32_t now) {
  HideWindowForWait();
  if (IsSkipping()) return StepResult::Continue;
  g_clickWait.waiting = 1;
  g_autoMode.waitStarted = 1;
  g_autoMode.waitStartMs = now;
  g_clickWait.timeoutMs = static_cast<uint32_t>(static_cast<int32_t>(in.operands[0]));
  // A timeout of 0 means none, so the start time matters only for a nonzero one.
  if (g_clickWait.timeoutMs) g_clickWait.startMs = now;
  return StepResult::Yield;
}

StepResult RunFill(const DecodedInstruction& in) {
  int64_t first = in.operands[0], count = in.operands[1];
  int16_t value = static_cast<int16_t>(in.operands[2]);
  // The 64-bit sum keeps first + count from overflowing for 32-bit operands. First 10 and count 3
  // write 10, 11 and 12; a count of zero or less writes nothing. Variables written before a
  // refused index keep their new value.
  for (int64_t i = first; i < first + count; ++i) {
    // The format's check is for negative indices; an index past the variables is refused alike.
    if (i < 0 || i >= kScriptVariableCount) {
      ShowScriptBox(0, "%s", kFillRefusedText);
      break;
    }
    g_scriptVariables[i] = value;
  }
  return StepResult::Continue;
}

// The scene-replay screen: opened afresh, or shown again after a play list that was left early.
void RunReplayScreen() {
  g_autoMode.on = 0;
  g_messageState.skipThisMessage = 0;
  g_messageState.skipMode = 0;
  HideMessageWindow(0);
  g_messageWindowFade.fading = 0;
  g_choiceWindow.fading = 0;
  // The flag is cleared as it is used, so the next run of this instruction opens the screen afresh
  // unless a play list sets it again.
  if (Var(SystemVariable::ReplayRunning) != 0) {
    Var(SystemVariable::ReplayRunning) = 0;
    ReturnToHxrScreen(g_scriptVariables, GetComposingPage());
  } else {
    OpenHxrScreen(g_scriptVariables, GetComposingPage());
  }
  StartTransition(142, 1000);
}

}  // namespace

// Runs one decoded instruction of this group. For an opcode outside it, handled becomes false and
// nothing has been done, so the Continue returned then says nothing about the instruction.
StepResult RunFlowInstruction(const DecodedInstruction& in, const ScriptPass& pass, bool* handled) {
  *handled = true;
  const auto& op = in.operands;
  switch (in.info->code) {
    case 0x03:
      return RunVariable(in);
    case 0x04:
      return RunEnd(in);
    case 0x05:
      return RunTimerWait(in);
    case 0x06:
      // The operand is an absolute body offset; one that SetScriptPc refuses ends the script as an
      // overrun.
      return SetScriptPc(static_cast<uint32_t>(op[0])) ? StepResult::Continue : StepResult::Overrun;
    case 0x07: {
      // The name lives in the body that the load frees.
      std::string name(in.strings[0]);
      return LoadScript(name.c_str()) ? StepResult::Continue : FailLoad(name.c_str());
    }
    case 0x08:
      return StepResult::Yield;
    case 0x09: {
      // Copied for the same reason as in 0x07: the string points into the body, and FailLoad still
      // needs the name after the call.
      std::string name(in.strings[0]);
      return CallScript(name.c_str()) ? StepResult::Continue : FailLoad(name.c_str());
    }
    case 0x0a:
      // A return that fails, as with no caller left, is fatal: there is no position to go on from.
      if (!ReturnFromScript()) {
        ReportScriptError(0, ScriptOwnerWindow(), nullptr);
        RequestClose(ScriptOwnerWindow());
        return StepResult::Fatal;
      }
      // While a transition runs, the caller's next instruction waits for a later pass.
      return IsTransitionActive() ? StepResult::Yield : StepResult::Continue;
    case 0x0b:
      g_scriptTimer.running = 1;
      g_scriptTimer.expired = 0;
      g_scriptTimer.startMs = pass.nowMs;
      // The operand counts tenths of a second: 25 sets the end 2500 ms after this pass. Starting
      // again replaces a running timer and clears its expired flag.
      g_scriptTimer.endMs = pass.nowMs + static_cast<uint32_t>(static_cast<int32_t>(op[0]) * 100);
      return StepResult::Continue;
    case 0x0c:
      if (int16_t* v = ScriptVariable(op[0])) *v = static_cast<int16_t>(g_scriptTimer.expired);
      return StepResult::Continue;
    case 0x0d:
      return RunFill(in);
    case 0x0e:
      // Skipping and auto mode end both when the lock is set and when a zero operand releases it.
      EndSkipping();
      g_autoMode.on = 0;
      g_scriptLock = op[0] != 0;
      return StepResult::Continue;
    // Accepted and does nothing; handled stays true, so it is not taken for an unknown opcode.
    case 0x81:
      return StepResult::Continue;
    case 0x82:
      return RunClickWait(in, pass.nowMs);
    case 0x8d:
      return AskBeforeQuitting();
    case 0x85:
      g_saveDisabled = static_cast<uint32_t>(static_cast<int32_t>(op[0]));
      return StepResult::Continue;
    case 0x86:
      // These variables are copies taken now and do not follow later changes; a script must run
      // this again to see them.
      Var(SystemVariable::ConfigExtraValue) = static_cast<int16_t>(g_configExtraValue);
      Var(SystemVariable::VoiceSlot18Sounding) = IsSlotPlaying(18) ? 1 : 0;
      Var(SystemVariable::FromPatchArchive) = g_scriptVm.fromPatchArchive ? 1 : 0;
      // The skip of a single message is not counted here, only the held key and skip mode.
      Var(SystemVariable::SkipActive) = (pass.skipKeyHeld || g_messageState.skipMode) ? 1 : 0;
      return StepResult::Continue;
    case 0x87:
      if (int16_t* v = ScriptVariable(op[0])) *v = IsSkipping() ? 1 : 0;
      return StepResult::Continue;
    case 0x88: {
      int moveActive, moveContinue, zoomActive, zoomContinue;
      GetLayerClockState(&moveActive, &moveContinue, &zoomActive, &zoomContinue);
      Var(SystemVariable::MoveClockActive) = moveActive ? 1 : 0;
      Var(SystemVariable::ZoomClockActive) = zoomActive ? 1 : 0;
      return StepResult::Continue;
    }
    case 0x89:
      // A running replay keeps its skip state, while the backlog and the whole auto mode state are
      // cleared either way.
      if (!Var(SystemVariable::ReplayRunning)) EndSkipping();
      ClearBacklog();
      std::memset(&g_autoMode, 0, sizeof g_autoMode);
      return StepResult::Continue;
    case 0x8a:
      RunReplayScreen();
      return StepResult::Yield;
    case 0x8b:
      OpenConfigScreen(1, 1);
      return StepResult::Yield;
    case 0x8c:
      g_messageState.sceneNumber = static_cast<uint32_t>(op[0]);
      return StepResult::Continue;
    case 0xab:
      Var(SystemVariable::AnySaveExists) = SaveExists() ? 1 : 0;
      Var(SystemVariable::QuickSaveExists) = QuickSaveExists() ? 1 : 0;
      return StepResult::Continue;
    case 0xe6:
      return StepResult::Yield;
    case 0xe7:
      // An index outside the keyword table is ignored, so a bad operand marks nothing.
      if (op[0] >= 0 && op[0] < kKeywordCount) MarkKeywordEncountered(static_cast<int>(op[0]));
      return StepResult::Continue;
    default:
      *handled = false;
      return StepResult::Continue;
  }
}
