// Instructions whose subsystems are not built yet: each is decoded whole (the loop has moved pc
// past it) and ends the pass where it would, so that scripts already run in step.
#include "script/opcodes.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "shell/config.h"

namespace {

StepResult YieldIf(bool condition) { return condition ? StepResult::Yield : StepResult::Continue; }

}  // namespace

StepResult RunPendingInstruction(const DecodedInstruction& in, const ScriptPass& pass) {
  const auto& op = in.operands;
  switch (in.info->code) {
    case 0x61:
      return YieldIf(op[0] == 0 || op[0] == 1);  // full-screen movies hold the script
    default:
      return in.info->yield == OpcodeYield::Yields ? StepResult::Yield : StepResult::Continue;
  }
}
