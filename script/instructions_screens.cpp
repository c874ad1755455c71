// The instructions that load, read and free hotspot maps and open the save and load screens.
#include <cstdio>

#include "resources/archive.h"
#include "screens/confirm_dialog.h"
#include "screens/hotspot_map.h"
#include "screens/save_load_screen.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "shell/shell.h"
#include "text/choice_window.h"
#include "text/window.h"

namespace {

using Op = const DecodedInstruction&;

// An operand the instruction does not carry reads as 0, and in Str a missing string reads as "",
// so the handlers need no count checks.
int64_t Arg(Op in, int i) { return i < in.operandCount ? in.operands[i] : 0; }
const char* Str(Op in, int i) { return i < in.stringCount && in.strings[i] ? in.strings[i] : ""; }

StepResult LoadMap(Op in) {
  char name[64];
  // A name of up to 59 characters fits with its extension and the final zero; a longer one is cut.
  std::snprintf(name, sizeof name, "%s.tbl", Str(in, 0));
  if (LoadHotspotMap(name, FindImageArchive(name))) return StepResult::Continue;
  ReportScriptError(2, ScriptOwnerWindow(), name);
  RequestClose(ScriptOwnerWindow());
  return StepResult::Fatal;
}

StepResult ReadMap(Op in) {
  // ScriptVariable reports an index out of range and returns null; that store is skipped and the
  // other still happens.
  if (int16_t* result = ScriptVariable(Arg(in, 0))) *result = g_hotspotMap.result;
  if (int16_t* code = ScriptVariable(Arg(in, 1))) *code = g_hotspotMap.selected;
  return StepResult::Yield;
}

StepResult OpenScreen(int mode) {
  if (SystemVar(SystemVariable::ScreenModeSwitch) == 0) g_pendingRequests.modeSwitchLocked = 1;
  // Mode 0 hides the message window and ends both fades before the screen opens; mode 1 leaves
  // them as they are.
  if (mode == 0) {
    HideMessageWindow(0);
    g_messageWindowFade.fading = 0;
    g_choiceWindow.fading = 0;
  }
  OpenSaveLoadScreen(mode, g_mouseIsActiveDevice ? 1 : 0);
  return StepResult::Yield;
}

}  // namespace

StepResult RunScreenInstruction(const DecodedInstruction& in, const ScriptPass& pass, bool* handled) {
  *handled = true;
  switch (in.info->code) {
    case 0x50:
      return LoadMap(in);
    case 0x51:
      return ReadMap(in);
    case 0x52:
      FreeHotspotMap();
      return StepResult::Continue;
    case 0x83:
      return OpenScreen(1);
    case 0x84:
      return OpenScreen(0);
    // With handled cleared, RunScriptFrame offers the instruction to the next group and replaces
    // this result.
    default:
      *handled = false;
      return StepResult::Continue;
  }
}
