// Instructions whose subsystems are not built yet: each is decoded whole (the loop has moved pc
// past it) and ends the pass where it would, so that scripts already run in step.
#include "script/opcodes.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "shell/config.h"

StepResult RunPendingInstruction(const DecodedInstruction& in, const ScriptPass& pass) {
  (void)pass;
  return in.info->yield == OpcodeYield::Yields ? StepResult::Yield : StepResult::Continue;
}
