// Script files, the call stack and the click-skippable scripts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/files.h"
#include "resources/archive.h"
#include "resources/record_io.h"
#include "saves/slot_file.h"
#include "scene/animation.h"
#include "scene/layer_motion.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/replay_screen.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "script/timers.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/window.h"

ScriptVm g_scriptVm;
ScriptCallStack g_scriptCallStack;
int16_t g_scriptVariables[kScriptVariableCount];
uint32_t g_scriptLock;
uint32_t g_saveDisabled;
uint32_t g_clickSkippable;
uint8_t g_lastOpcode;

namespace {

constexpr const char* kPatchScriptArchive = "KAB+.ARC";
constexpr const char* kScriptArchive = "KAB.ARC";
constexpr const char* kReplayScriptName = "-HXRSub";
// The null entry ends the list for IsClickSkippable, so new names go before it.
const char* const kClickSkippableScripts[] = {"brand", nullptr};

// Only A to Z are folded; bytes above 0x7F must match exactly, whatever the locale. "BRAND" equals
// "brand", while "brand2" differs where one name ends and the other still has '2'.
bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    if (!x) return true;
  }
}

bool IsClickSkippable(const char* name) {
  for (const char* const* p = kClickSkippableScripts; *p; ++p)
    if (EqualsIgnoringAsciiCase(*p, name)) return true;
  return false;
}

// Cuts the name to leave room for a final zero and clears the rest of the field, so no bytes of a
// longer earlier name stay behind.
void CopyName(char (&dest)[kScriptNameSize], const char* src) {
  size_t n = strnlen(src, kScriptNameSize - 1);
  std::memcpy(dest, src, n);
  std::memset(dest + n, 0, kScriptNameSize - n);
}

// Drops the body together with everything that points into it or measures it. The name and trailer
// stay, so a null body is the sign that no script is loaded.
void FreeBody() {
  std::free(g_scriptVm.body);
  g_scriptVm.body = nullptr;
  g_scriptVm.pc = nullptr;
  g_scriptVm.bodySize = 0;
}

uint32_t ReadLe32(const uint8_t* p) { return LoadLe32(p); }

// Reads size bytes of a script file from stream (closing it) into a fresh body.
bool ReadScriptStream(FILE* stream, uint64_t size) {
  bool ok = false;
  // A file shorter than its trailer has no body at all; one too large for the body size field
  // cannot be a script.
  if (size >= kScriptTrailerSize && size - kScriptTrailerSize < 0xFFFFFFFFull) {
    uint32_t bodySize = static_cast<uint32_t>(size - kScriptTrailerSize);
    // An empty body still gets one byte, so that a null pointer means only that the allocation
    // failed.
    uint8_t* body = static_cast<uint8_t*>(std::malloc(bodySize ? bodySize : 1));
    uint8_t trailer[kScriptTrailerSize];
    if (body && std::fread(body, 1, bodySize, stream) == bodySize &&
        std::fread(trailer, 1, sizeof trailer, stream) == sizeof trailer) {
      // Only the body bytes are restored; the trailer is used as read. The machine is touched only
      // after both reads succeed, and pc is left for the caller to set.
      for (uint32_t i = 0; i < bodySize; ++i) body[i] = RestoreScriptByte(body[i]);
      g_scriptVm.body = body;
      g_scriptVm.bodySize = bodySize;
      g_scriptVm.trailer[0] = ReadLe32(trailer);
      g_scriptVm.trailer[1] = ReadLe32(trailer + 4);
      ok = true;
    } else {
      std::free(body);
    }
  }
  std::fclose(stream);
  return ok;
}

// The size of a loose file from its stream, or -1.
int64_t StreamSize(FILE* stream) {
  if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(stream);
  if (size < 0 || std::fseek(stream, 0, SEEK_SET) != 0) return -1;
  return size;
}

// Fills the frame at the current depth without raising it: the caller checks that there is room
// first and raises the depth once the new script is loaded. RunScriptFrame moves pc on before it
// runs an instruction, so a call made from one resumes at the next.
void PushFrame() {
  ScriptCallFrame& frame = g_scriptCallStack.frames[g_scriptCallStack.depth];
  frame.sceneNumber = g_messageState.sceneNumber;
  frame.pcOffset = GetScriptPcOffset();
  CopyName(frame.name, g_scriptVm.name);
}

// A new body holding the replay screen's compiled play list, named "-HXRSub".
bool LoadReplayProgram() {
  uint32_t size = 0;
  uint8_t* program = nullptr;
  // The program is fetched before the old body is freed, so a failure here leaves the running
  // script intact. From here on the machine owns the program, and FreeBody releases it.
  if (!CopyHxrPlaybackProgram(&size, &program) || !program) return false;
  FreeBody();
  g_scriptVm.body = program;
  g_scriptVm.bodySize = size;
  g_scriptVm.pc = program;
  g_scriptVm.trailer[0] = g_scriptVm.trailer[1] = 0;
  CopyName(g_scriptVm.name, kReplayScriptName);
  g_clickSkippable = 0;
  return true;
}

// The replay play list itself has returned: back to the replay screen.
void EndReplayPlayback() {
  SystemVar(SystemVariable::ReplayRunning) = 0;
  g_autoMode.on = 0;
  g_messageState.skipMode = 0;
  g_messageState.skipThisMessage = 0;
  HideMessageWindowAtReplayEnd();
  SystemVar(SystemVariable::ReplayEntry) = -1;
  CloseChoiceWindow();
  ReturnToHxrScreen(g_scriptVariables, GetComposingPage());
  StartTransition(142, 1000);
}

}  // namespace

int SetScriptPc(uint32_t offset) {
  // The offset must lie inside the body: with 10 bytes, 0 to 9 are accepted and 10 is refused. An
  // empty body accepts none.
  if (!g_scriptVm.body || offset >= g_scriptVm.bodySize) return 0;
  g_scriptVm.pc = g_scriptVm.body + offset;
  return 1;
}

uint32_t GetScriptPcOffset() {
  // Without a script the result is 0, the same as at the start of one; callers that care must test
  // the body.
  if (!g_scriptVm.body || !g_scriptVm.pc) return 0;
  return static_cast<uint32_t>(g_scriptVm.pc - g_scriptVm.body);
}

void UnloadScript() { FreeBody(); }

void ResetScriptMachine() {
  // The body has to be freed before the memset clears the only pointer to it.
  FreeBody();
  std::memset(&g_scriptVm, 0, sizeof g_scriptVm);
  std::memset(&g_scriptCallStack, 0, sizeof g_scriptCallStack);
  std::memset(g_scriptVariables, 0, sizeof g_scriptVariables);
  g_scriptLock = 0;
  g_saveDisabled = 0;
  g_clickSkippable = 0;
  g_lastOpcode = 0;
}

// Looks for the name with ".zun" added, first as a loose file, then in the patch archive, then in
// the main one. The running body is freed before anything is checked, so every failure leaves no
// script loaded, and name must not point into that body.
int LoadScript(const char* name) {
  FreeBody();
  // A name that does not fit the slot file's name field could not be saved and reloaded: refuse it.
  if (!name || !*name || std::strlen(name) > kSlotScriptNameBytes) return 0;
  // A loose script is opened by its name as a path: it must not reach outside the game folder.
  if (!platform::StaysInFolder(name)) return 0;
  std::string fileName = std::string(name) + ".zun";

  FILE* stream = nullptr;
  uint64_t size = 0;
  if (FILE* loose = platform::OpenFile(fileName, "rb")) {
    int64_t looseSize = StreamSize(loose);
    if (looseSize < 0) {
      std::fclose(loose);
      return 0;
    }
    stream = loose;
    size = static_cast<uint64_t>(looseSize);
    g_scriptVm.fromPatchArchive = 0;
  } else {
    uint32_t memberSize = 0;
    // Set ahead of the lookup and taken back when the patch archive lacks the member, so it ends
    // up telling which archive supplied the script.
    g_scriptVm.fromPatchArchive = 1;
    stream = LocateArchiveEntry(kPatchScriptArchive, fileName.c_str(), &memberSize);
    if (!stream) {
      g_scriptVm.fromPatchArchive = 0;
      stream = LocateArchiveEntry(kScriptArchive, fileName.c_str(), &memberSize);
    }
    if (!stream) return 0;
    size = memberSize;
  }
  // ReadScriptStream closes the stream whether it succeeds or not, so nothing is left to close
  // here.
  if (!ReadScriptStream(stream, size)) return 0;
  CopyName(g_scriptVm.name, name);
  g_scriptVm.pc = g_scriptVm.body;
  g_clickSkippable = IsClickSkippable(g_scriptVm.name) ? 1 : 0;
  return 1;
}

int LoadScriptAside(const char* name, ScriptVm* out) {
  const ScriptVm running = g_scriptVm;
  const uint32_t skippable = g_clickSkippable;
  // With the machine blanked, the FreeBody inside LoadScript finds nothing to free and the running
  // body survives. The caller then owns the body in out and passes it to InstallScript or
  // FreeScriptAside.
  g_scriptVm = ScriptVm{};
  const int loaded = LoadScript(name);
  *out = g_scriptVm;
  g_scriptVm = running;
  g_clickSkippable = skippable;
  return loaded;
}

void InstallScript(ScriptVm* vm) {
  FreeBody();
  g_scriptVm = *vm;
  // LoadScriptAside put back the flag of the script running then, so it is worked out again from
  // the installed name. Clearing vm afterwards leaves the body with one owner.
  g_clickSkippable = IsClickSkippable(g_scriptVm.name) ? 1 : 0;
  *vm = ScriptVm{};
}

void FreeScriptAside(ScriptVm* vm) {
  std::free(vm->body);
  *vm = ScriptVm{};
}

int CallScript(const char* name) {
  if (g_scriptCallStack.depth >= kScriptCallDepth) return 0;
  // The frame is saved first because loading replaces the name and pc it records. If the load
  // fails the depth is unchanged, but the calling script's body is already gone.
  PushFrame();
  if (!LoadScript(name)) return 0;
  g_scriptCallStack.depth += 1;
  return 1;
}

int CallHxrSubScript() {
  if (g_scriptCallStack.depth >= kScriptCallDepth) return 0;
  PushFrame();
  // Unlike a failed CallScript, a failure here keeps the calling script loaded, and the replay
  // flag is not yet set.
  if (!LoadReplayProgram()) return 0;
  SystemVar(SystemVariable::ReplayRunning) = 1;
  g_scriptCallStack.depth += 1;
  return 1;
}

int ReturnFromScript() {
  if (g_scriptCallStack.depth == 0 || g_scriptCallStack.depth > kScriptCallDepth) return 0;
  // Tested before loading, which overwrites the name with the caller's.
  bool leavingReplay = std::strncmp(g_scriptVm.name, kReplayScriptName, kScriptNameSize) == 0;
  g_scriptCallStack.depth -= 1;
  // Works on a copy, so ending the name with a zero does not alter the stack. The depth stays
  // lowered even if the caller cannot be loaded.
  ScriptCallFrame frame = g_scriptCallStack.frames[g_scriptCallStack.depth];
  frame.name[kScriptNameSize - 1] = 0;
  // The play list is no script file, so a return into it builds the program again instead of going
  // through LoadScript.
  if (std::strcmp(frame.name, kReplayScriptName) == 0) {
    if (!LoadReplayProgram()) {
      FreeBody();
      return 0;
    }
  } else if (!LoadScript(frame.name)) {
    return 0;
  }
  // The offset comes from a save as often as from a call: one outside the body resumes nothing.
  if (!SetScriptPc(frame.pcOffset)) {
    FreeBody();
    return 0;
  }
  g_messageState.sceneNumber = frame.sceneNumber;
  if (leavingReplay) EndReplayPlayback();
  return 1;
}

int AbortSkippableScript() {
  // Ends what the aborted script started or waited for, such as its transition, timer, layer
  // motions, sounds and animations. IsStoryHeld tests several of these, and one left running would
  // hold the calling script after the return.
  FinishTransitionForAbort();
  g_scriptLock = 0;
  g_scriptTimer.waiting = 0;
  StopLayerClocks();
  StopScriptSoundEffects();
  StopAllAnimationTracks();
  StopVoice(-1);
  return ReturnFromScript();
}

void ReportScriptError(int code, platform::Window* owner, const char* name) {
  (void)owner;  // every script box is owned by the main window
  if (IsCloseConfirmed()) return;
  switch (code) {
    case 1:
      ShowScriptBox(1, "%s", ScriptErrorText(14));
      break;
    case 2:
      ShowScriptBox(1, ScriptErrorText(15), name ? name : "");
      // Here the message text is itself the format and takes the name; the other texts are passed
      // through "%s" and printed as they are.
      break;
    case 3:
      ShowScriptBox(1, "%s", ScriptErrorText(16));
      break;
    // Code 0, which ScriptVariable reports for an index out of range, ends up here with every code
    // not listed.
    default:
      ShowScriptBox(1, "%s", ScriptErrorText(13));
      break;
  }
}
