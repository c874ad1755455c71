// An arbitrary script body run for a bounded number of passes, and its text form assembled back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "script/assembler.h"
#include "script/script.h"
#include "script/timers.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "text/message.h"

namespace {

// Enough passes for waits and timers to run out; each pass may run 100,000 instructions.
constexpr int kPasses = 8;

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  // Load and call instructions look in an empty folder of their own.
  char pattern[] = "/tmp/morowa-fuzz-script-XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
  std::strncpy(g_gameFolder, pattern, sizeof g_gameFolder - 1);
  static std::vector<platform::MessageBoxRecord> boxes;
  platform::RecordMessageBoxes(&boxes);
  platform::UseTestClock(true, 0);
  SetDefaultGameConfig();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  ResetScriptMachine();
  std::memset(&g_messageState, 0, sizeof g_messageState);
  std::memset(&g_scriptTimer, 0, sizeof g_scriptTimer);
  std::memset(&g_clickWait, 0, sizeof g_clickWait);
  std::memset(&g_autoMode, 0, sizeof g_autoMode);
  g_closeConfirmed = 0;

  // The body as the loader leaves it: a heap block of exactly its size.
  g_scriptVm.body = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(g_scriptVm.body, data, size);
  g_scriptVm.bodySize = static_cast<uint32_t>(size);
  g_scriptVm.pc = g_scriptVm.body;
  std::strcpy(g_scriptVm.name, "FUZZ");
  for (int pass = 0; pass < kPasses && g_scriptVm.body; ++pass) {
    platform::AdvanceTestClock(15);
    UpdateFrameTimers(15, platform::NowMs());
    RunScriptFrame(platform::NowMs(), pass & 1);
    // Waits that only the player would end.
    g_clickWait.waiting = 0;
    g_messageState.waiting = 0;
  }
  ResetScriptMachine();

  std::string text = DisassembleScript(data, size);
  std::vector<uint8_t> back;
  std::string error;
  if (!AssembleScript(text, back, error) || back != std::vector<uint8_t>(data, data + size)) std::abort();
  return 0;
}
