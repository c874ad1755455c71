// The save instructions (auto save, quick load, quick save), and the last stop of the dispatch: an
// instruction no family claims is decoded whole (the loop has moved pc past it) and ends the pass
// where its layout says, so that scripts stay in step.
#include "saves/saves.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "shell/config.h"

StepResult RunPendingInstruction(const DecodedInstruction& in, const ScriptPass& pass) {
  switch (in.info->code) {
    case 0x8e:
      if (!SystemVar(SystemVariable::ReplayMode)) g_autoSaveRequested = 1;
      return StepResult::Continue;
    case 0xe2:
      // Without a quick save the load fails unchanged and the script goes on after it.
      LoadGame(GetNewestQuickSaveSlot(), 0);
      return StepResult::Yield;
    case 0xe3:
      if (!g_saveDisabled) SaveWithThumbnail(GetNextQuickSaveSlot(), 0);
      return StepResult::Continue;
    default:
      return in.info->yield == OpcodeYield::Yields ? StepResult::Yield : StepResult::Continue;
  }
}
