// What the script machine's own files share: the shell's boxes and close flag as the script
// machine uses them, and the handlers of the instruction families.
#pragma once

#include <cstdint>

#include "script/opcodes.h"

namespace platform {
struct Window;
}

// The main window, owner of every script box (null in tests without a window).
platform::Window* ScriptOwnerWindow();
int IsCloseConfirmed();
// A box captioned "スクリプト実行エラー" over the main window; errorIcon 0 for a plain box.
void ShowScriptBox(int errorIcon, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Text n (1..17) of the resource texts.
const char* ScriptErrorText(int n);

// How a handler ended: go on with the next instruction, end the pass (returning 1), end the pass
// returning 0 after a fatal error closed the program, or stop at the instruction because it points
// outside the body (the end-of-script path).
enum class StepResult { Continue, Yield, Fatal, Overrun };

struct ScriptPass {
  uint32_t nowMs;
  int skipKeyHeld;
};

// Handlers: the instruction has been decoded from the body at pc. A handler that moves pc itself
// says so; otherwise the loop moves pc past the instruction before calling it.
StepResult RunFlowInstruction(const DecodedInstruction& in, const ScriptPass& pass, bool* handled);
StepResult RunMessageInstruction(const DecodedInstruction& in, const ScriptPass& pass, bool* handled);
StepResult RunSceneInstruction(const DecodedInstruction& in, const ScriptPass& pass, bool* handled);
StepResult RunSoundInstruction(const DecodedInstruction& in, const ScriptPass& pass, bool* handled);
StepResult RunScreenInstruction(const DecodedInstruction& in, const ScriptPass& pass, bool* handled);
StepResult RunMovieInstruction(const DecodedInstruction& in, const ScriptPass& pass, bool* handled);
StepResult RunPendingInstruction(const DecodedInstruction& in, const ScriptPass& pass);

// The value of a variable-or-literal operand.
int16_t ScriptValue(int64_t operand, bool isVariable);
// The same, false (after the error box) when the variable index is outside the variables: the
// instruction is then skipped.
bool ReadScriptValue(int64_t operand, bool isVariable, int16_t* out);
// The variable of an index operand, or null (after an error box) when the index is out of range.
int16_t* ScriptVariable(int64_t index);

// Skip mode or the per-message skip is on.
// HideMessageWindow (0) unless SystemVariable::KeepWindowDuringWaits is set.
void HideWindowForWait();
