// Instructions whose subsystems are not built yet: each is decoded whole (the loop has moved pc
// past it) and ends the pass where it would, so that scripts already run in step.
#include "script/opcodes.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "shell/config.h"

namespace {

bool AnyChoiceEnabled(const DecodedInstruction& in) {
  bool any = false;
  for (int i = 0; i < in.choiceCount; ++i) {
    const DecodedChoiceEntry& e = in.choices[i];
    if (ScriptValue(e.condition, e.conditionIsVariable != 0) != 0) any = true;
  }
  return any;
}

// A screen effect holds the script when it starts with a positive count (or type 5 with -2) and
// without its no-wait flag; while skipping or with fast effects only a count of -1 starts one.
bool ScreenEffectWaits(const DecodedInstruction& in) {
  int64_t type = in.operands[0], count = in.operands[1], noWait = in.operands[4];
  bool hurried = IsSkipping() || (g_gameConfig[ConfigIndex::FastEffects] && !g_scriptLock);
  if (hurried && count != -1) return false;
  return (count > 0 || (type == 5 && count == -2)) && noWait == 0;
}

StepResult YieldIf(bool condition) { return condition ? StepResult::Yield : StepResult::Continue; }

}  // namespace

StepResult RunPendingInstruction(const DecodedInstruction& in, const ScriptPass& pass) {
  const auto& op = in.operands;
  switch (in.info->code) {
    case 0x02: return YieldIf(AnyChoiceEnabled(in));
    case 0x25: return YieldIf(op[2] != 0);  // waiting for the sound's end
    case 0x44: return YieldIf(op[2] != 0);  // wait
    case 0x45:
    case 0x4f:
    case 0x58: return YieldIf(op[2] != 0);  // pause
    case 0x4d: return YieldIf(ScreenEffectWaits(in));
    case 0x61: return YieldIf(op[0] == 0 || op[0] == 1);  // full-screen movies hold the script
    default:
      return in.info->yield == OpcodeYield::Yields ? StepResult::Yield : StepResult::Continue;
  }
}
