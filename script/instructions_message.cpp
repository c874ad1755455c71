// The instructions that put text in front of the player and wait for the player: the message with
// and without a speaker, the append, the choice, and the execution of a picked choice row.
#include <algorithm>
#include <cstring>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/random.h"
#include "scene/face_portrait.h"
#include "scene/layer_motion.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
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
#include "text/layout.h"
#include "text/message.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

ChoiceTable g_choices;
int32_t g_previousMessageMode;

namespace {

constexpr uint8_t kOpMessage = 0x41;
constexpr uint8_t kOpNamedMessage = 0x42;
constexpr uint8_t kOpAppend = 0xb6;
constexpr int kNovelPageLines = 15;
constexpr int kGameVariableCount = 1000;

// "文章を追加できませんでした。[%s]"
constexpr const char kAppendRefusedText[] =
    "\x95\xb6\x8f\xcd\x82\xf0\x92\xc7\x89\xc1\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd"
    "\x81\x42[%s]";
// "ノベルモードでは選択肢は使用しないでください", a line feed, "暫定的に処理を継続します"
constexpr const char kChoiceInNovelText[] =
    "\x83\x6d\x83\x78\x83\x8b\x83\x82\x81\x5b\x83\x68\x82\xc5\x82\xcd\x91\x49\x91\xf0\x8e\x88\x82\xcd\x8e\x67"
    "\x97\x70\x82\xb5\x82\xc8\x82\xa2\x82\xc5\x82\xad\x82\xbe\x82\xb3\x82\xa2\n"
    "\x8e\x62\x92\xe8\x93\x49\x82\xc9\x8f\x88\x97\x9d\x82\xf0\x8c\x70\x91\xb1\x82\xb5\x82\xdc\x82\xb7";

// Copies src after the first `used` bytes of dst (size bytes), cut so that it fits with its NUL and
// never ends in half of a double-byte character. Returns the bytes copied.
size_t AppendCut(char* dst, size_t size, size_t used, const char* src) {
  if (used >= size) used = size - 1;
  const auto* in = reinterpret_cast<const unsigned char*>(src);
  const size_t room = size - 1 - used;
  const size_t length = strnlen(src, room + 1);
  size_t n = 0;
  while (n < length) {
    const int c = CharacterLength(in + n, length - n);
    if (n + size_t(c) > room) break;
    n += size_t(c);
  }
  std::memcpy(dst + used, src, n);
  dst[used + n] = 0;
  return n;
}

void CopyCut(char* dst, size_t size, const char* src) { AppendCut(dst, size, 0, src); }

// Colours index the 16 text colours; anything else is drawn, and saved, as colour 0.
int32_t TextColour(int64_t operand) { return operand >= 0 && operand <= 15 ? int32_t(operand) : 0; }

bool VoiceCameBefore() { return g_lastOpcode == kOpVoice || g_lastOpcode == kOpSecondVoice; }

StepResult RunAgainNextPass(const DecodedInstruction& in) {
  SetScriptPc(in.offset);
  return StepResult::Yield;
}

void StartAutoWait(int32_t length) {
  g_autoMode.waitStarted = 0;
  g_autoMode.messageLength = length;
}

void Prepare(int reprepare, int keepCount) {
  MessageState& m = g_messageState;
  ParseRubyMarkup(m.text, reprepare);
  PrepareMessageText(m.textColour, m.text, reprepare, keepCount);
  ApplyKinsokuBreaks(m.text);
  LayoutMessageLines();
}

// The read state of the message, and skip mode ending at unread text. Returns whether the
// per-message skip has just turned on.
bool UpdateReadState(int id, int skipKeyHeld, int latestPart) {
  MessageState& m = g_messageState;
  const uint32_t wasSkippingMessage = m.skipThisMessage;
  m.isRead = IsMessageRead(id, 1) ? 1 : 0;
  m.skipThisMessage =
      (g_gameConfig[ConfigIndex::AutoSkipRead] && IsMessageRead(id, 0) && !m.skipStopped) ? 1 : 0;
  if (g_gameConfig[ConfigIndex::SkipReadOnly] && m.skipMode && !skipKeyHeld && !IsMessageRead(id, 1)) {
    m.skipMode = 0;
    // The voice was not played while skipping.
    if (VoiceCameBefore()) ReplayVoice(latestPart, 0);
  }
  return !wasSkippingMessage && m.skipThisMessage;
}

// A message shown again whole (an append, or put back by a continuation) is counted again once
// shown: the lines the page counted for it are given back first, as the page laid them out (its
// name line stays counted, as its name is not drawn again).
void GiveBackCountedLines(NovelPage& page) {
  const MessageState& m = g_messageState;
  const int lines = std::clamp(m.codesOnly ? int(m.drawnLine) : int(m.drawnLine) + 1, 0, kNovelMessageLines);
  page.linesUsed = std::max(page.linesUsed - lines, 0);
}

// A message put back on the novel page waits for the click (there only a %K message does) and is
// shown again as an append shows it: its lines given back for the click to count again and, with
// an entry of its own, not one of the page's messages until its reveal ends again. One of codes
// only (the click would count a line more than it gave back), and one that line steps released
// (it faded out and ended its page), stay counted: the click counts nothing and a rebuild draws
// nothing of them.
void PutBackOnPage(NovelPage& page, bool counted) {
  MessageState& m = g_messageState;
  m.keepText = 1;
  m.fullyShown = 0;
  if (!counted || m.codesOnly) {
    page.complete = 1;
    return;
  }
  GiveBackCountedLines(page);
  if (m.mode != kContinuationMode && page.messages > 0) page.messages -= 1;
}

void StartTimedRevealFromVariable(uint32_t nowMs) {
  MessageState& m = g_messageState;
  const int16_t ms = SystemVar(SystemVariable::RevealMs);
  if (ms <= 0) return;
  m.timedReveal = 1;
  m.timedRevealStart = nowMs;
  m.timedRevealMs = ms;
}

StepResult RunMessage(const DecodedInstruction& in, const ScriptPass& pass) {
  if (IsNovelPageSwitchFading()) return RunAgainNextPass(in);
  const bool named = in.info->code == kOpNamedMessage;
  const int id = int(in.operands[0]);
  const int32_t mode = int32_t(in.operands[1]);
  const char* speaker = named ? in.strings[0] : nullptr;
  const char* text = in.strings[named ? 1 : 0];
  MessageState& m = g_messageState;
  NovelPage& page = g_novelPage;

  // Codes-only continuations put the previous message back.
  static MessageState saved;
  saved = m;
  const bool savedCounted = page.complete != 0;
  page.complete = 0;
  // A full page starts anew under the message, but a continuation may only put the message before
  // it back (known once its text is prepared), adding nothing: that is left to the message after it.
  bool fullPageLeft = false;
  if ((page.linesUsed >= kNovelPageLines || IsNewestEntryPageEnd()) &&
      g_previousMessageMode != kContinuationMode) {
    if (IsNovelMode() && mode == kContinuationMode && !IsNewestEntryPageEnd()) {
      fullPageLeft = true;
    } else {
      m.backdropDirty = 1;
      page.linesUsed = page.messages = 0;
    }
  }

  m.bytesShown = 0;
  m.hasName = named ? 1 : 0;
  m.keepFades = m.lineStepsRequested = m.lineSteps = m.keepText = m.allAtOnce = 0;
  if (named) m.pageOutRunning = 0;
  m.codesOnly = 1;
  m.fontPercent = 100;
  m.altFont = SystemVar(SystemVariable::SecondFontFace) != 0 ? 1 : 0;
  m.mode = g_previousMessageMode = mode;
  if (named) {
    m.nameColour = TextColour(in.operands[2]);
    m.textColour = TextColour(in.operands[3]);
    CopyCut(m.speakerName, sizeof m.speakerName, speaker);
  } else {
    m.textColour = TextColour(in.operands[2]);
  }
  CopyCut(m.text, sizeof m.text, text);
  m.fullyShown = 0;
  for (int32_t& a : m.lineAlign) a = 0;
  m.pendingMovePos = -1;
  m.linkCount = 0;
  std::memset(m.byteWait, 0, sizeof m.byteWait);
  std::memset(m.byteEffect, 0, sizeof m.byteEffect);
  std::memset(m.byteLayout, 0, sizeof m.byteLayout);
  for (uint16_t& link : m.byteLink) link = kNoLink;

  if (page.messages == 0 || !IsNovelMode()) g_linkRegions.clear();

  StartAutoWait(int32_t(std::strlen(m.text)));
  m.waiting = m.waitClick = 1;

  Prepare(0, 0);

  const bool putsBack = m.codesOnly && mode == kContinuationMode && (m.keepText || (named && m.lineSteps));
  if (fullPageLeft && !putsBack) {
    m.backdropDirty = 1;
    page.linesUsed = page.messages = 0;
    g_linkRegions.clear();
  }

  // The page lays the message out at its own size, not in the backlog's lines of 56 bytes: counted
  // by those, its last lines could fall past the fifteenth and never be drawn. Blank lines of codes
  // only count whole, as the backlog counts them.
  const int backlogLines = CountMessageLines(m.text, m.lineBytes);
  const int pageLines =
      m.codesOnly ? backlogLines : CountNovelPageLines(m.text, sizeof m.text, m.fontPercent);
  if (IsNovelMode() && !putsBack && pageLines + page.linesUsed >= kNovelPageLines) {
    m.backdropDirty = 1;
    page.linesUsed = page.messages = 0;
    g_linkRegions.clear();  // the old page's links go with it
  }

  if (!VoiceCameBefore()) g_backlog.entries[g_backlog.nextIndex % kBacklogEntries].hasVoice = 0;

  if (!m.codesOnly) {
    if (mode != kContinuationMode)
      RecordBacklogEntry(BacklogCommitMessage, nullptr, 0, 0, 0);
    else
      CountMessageLines(m.text, m.lineBytes);
    if (IsNovelMode()) page.counter += 1;
    // No entry holds a continuation's lines: the page keeps their height.
    if (IsNovelMode() && mode == kContinuationMode) MarkNovelContinuation();
  }

  if (UpdateReadState(id, pass.skipKeyHeld, 0)) StopVoice(-1);
  m.skipStopped = 0;
  MarkMessageRead(id, 0);
  ShowMessageWindow();
  StartTimedRevealFromVariable(pass.nowMs);

  if (m.codesOnly) {
    if (!named && m.keepText && mode == kContinuationMode) {
      // The previous text stays and waits for a click.
      m = saved;
      // On the page a message with an entry of its own keeps its mode, as the named form does: as
      // a continuation, text appended to it would reach no entry and a rebuilt page would lose it.
      const bool ownEntry = m.mode != kContinuationMode && !m.codesOnly;
      if (!IsNovelMode() || !ownEntry) m.mode = kContinuationMode;
      m.keepText = m.waiting = m.waitClick = 1;
      // The click counts them again.
      if (IsNovelMode())
        PutBackOnPage(page, savedCounted);
      else
        GiveBackCountedLines(page);
    } else if (!named && m.lineSteps) {
      // The page fades out; the reveal ends the wait when the fade has run.
      const RECT rect{170, 36, 1024, 768};
      // Only a queued fade ends the page-out (a cut one runs at its last step); none would hold the
      // script for good.
      if (QueueLinesFadeOut(GetTextSpeed(), &rect, IsSkipping(), AreEffectsFast())) m.pageOutRunning = 1;
      m.lineSteps = m.waiting = 0;
      m.fullyShown = m.keepFades = 1;
    } else if (named && mode == kContinuationMode && (m.keepText || m.lineSteps)) {
      m = saved;
      m.waiting = m.waitClick = 1;
      if (IsNovelMode()) PutBackOnPage(page, savedCounted);
    }
  }
  return StepResult::Yield;
}

StepResult RunAppend(const DecodedInstruction& in, const ScriptPass& pass) {
  if (IsNovelPageSwitchFading()) return RunAgainNextPass(in);
  MessageState& m = g_messageState;
  NovelPage& page = g_novelPage;
  const int id = int(in.operands[0]);
  const char* text = in.strings[0];
  if (m.bytesShown == 0) {
    ShowScriptBox(0, kAppendRefusedText, text);
    return StepResult::Yield;
  }
  if (IsNovelMode()) {
    // A message released by line steps was never counted: nothing to give back.
    if (page.complete) GiveBackCountedLines(page);
    // Only a message with an entry of its own is one of the page's messages.
    if (m.mode != kContinuationMode && !m.codesOnly && page.messages > 0) page.messages -= 1;
  }

  const size_t oldLength = strnlen(m.text, sizeof m.text - 1);
  const size_t added = AppendCut(m.text, sizeof m.text, oldLength, text);
  m.keepFades = m.lineStepsRequested = m.pageOutRunning = m.lineSteps = m.keepText = m.allAtOnce = 0;
  m.fullyShown = 0;
  m.codesOnly = 1;
  StartAutoWait(int32_t(added));
  m.waiting = m.waitClick = 1;
  page.complete = 0;

  Prepare(1, int(oldLength));

  if (!m.codesOnly) {
    if (m.mode != kContinuationMode)
      RecordBacklogEntry(BacklogAppendText, nullptr, VoiceCameBefore() ? 1 : 0, 0, 0);
    else
      CountMessageLines(m.text, m.lineBytes);
  }

  UpdateReadState(id, pass.skipKeyHeld, 1);
  m.skipStopped = 0;
  MarkMessageRead(id, 0);
  ShowMessageWindow();
  RedrawMessageText(0);
  m.backdropDirty = 1;
  if (!g_messageWindowFade.shown) ShowMessageWindow();
  return StepResult::Yield;
}

StepResult RunChoice(const DecodedInstruction& in) {
  ChoiceTable& t = g_choices;
  t.active = 1;
  t.count = uint32_t(in.choiceCount < kChoiceRows ? in.choiceCount : kChoiceRows);
  t.enabledCount = 0;
  for (uint32_t i = 0; i < t.count; ++i) {
    const DecodedChoiceEntry& d = in.choices[i];
    ChoiceEntry& e = t.entries[i];
    std::memset(&e, 0, sizeof e);
    e.choiceId = d.choiceId;
    CopyCut(e.text, sizeof e.text, d.text);
    e.enabled = ScriptValue(d.condition, d.conditionIsVariable != 0) != 0 ? 1 : 0;
    e.actionKind = d.actionKind;
    switch (d.actionKind) {
      case ChoiceActionVariable:
        e.varSubOp = d.subOp;
        e.varIndex = d.variable;
        // A variable's value is taken now, not when the row is picked.
        e.value = ScriptValue(d.value, d.valueIsVariable != 0);
        break;
      case ChoiceActionJump:
        e.jumpOffset = d.offset;
        break;
      case ChoiceActionLoadScript:
        CopyCut(e.scriptName, sizeof e.scriptName, d.script);
        break;
      default:
        break;
    }
    if (e.enabled) t.enabledCount += 1;
  }
  t.opened = t.dirty = 1;

  if (IsNovelMode()) {
    ShowScriptBox(0, "%s", kChoiceInNovelText);
    g_novelPage.linesUsed = g_novelPage.messages = 0;
  }
  if (t.enabledCount == 0) {
    t.active = 0;
    return StepResult::Continue;
  }

  MessageState& m = g_messageState;
  if (g_gameConfig[ConfigIndex::StopAutoAtChoice]) g_autoMode.on = 0;
  m.resumeSkipAfterChoice = (!g_gameConfig[ConfigIndex::StopSkipAtChoice] && IsSkipping()) ? 1 : 0;
  m.skipMode = m.skipThisMessage = 0;
  g_messageWindowFade.fading = 0;
  StartCursorGlide(514, (338 - 49 * int(t.enabledCount)) / 2 + 94, 350);
  // The glide puts the pointer, and so the highlight, on the first row; while the keyboard leads
  // the pointer stays, so the first enabled row is highlighted at once and Decide takes it.
  if (g_mouseIsActiveDevice != 1)
    for (uint32_t i = 0; i < t.count && i < uint32_t(kChoiceRows); ++i)
      if (t.entries[i].enabled) {
        t.entries[i].hovered = 1;
        break;
      }
  StartChoiceWindowFade();
  return StepResult::Yield;
}

void RunChoiceVariable(const ChoiceEntry& e) {
  const int x = e.value;
  if (e.varSubOp == 0) {
    std::memset(g_scriptVariables, 0, kGameVariableCount * sizeof g_scriptVariables[0]);
    return;
  }
  if (e.varSubOp > 6) return;
  int16_t* dest = ScriptVariable(e.varIndex);
  if (!dest) return;
  switch (e.varSubOp) {
    case 1:
      *dest = int16_t(x);
      break;
    case 2:
      *dest = int16_t(*dest + x);
      break;
    case 3:
      *dest = int16_t(*dest - x);
      break;
    case 4:
      if (int16_t* src = ScriptVariable(x)) *dest = *src;
      break;
    case 5:
      if (x != 0) *dest = int16_t(*dest % x);
      break;
    case 6:
      if (x != 0) *dest = int16_t(platform::Random() % x);
      break;
  }
}

}  // namespace

StepResult RunMessageInstruction(const DecodedInstruction& in, const ScriptPass& pass, bool* handled) {
  *handled = true;
  switch (in.info->code) {
    case kOpMessage:
    case kOpNamedMessage:
      return RunMessage(in, pass);
    case kOpAppend:
      return RunAppend(in, pass);
    case kOpChoice:
      return RunChoice(in);
    default:
      *handled = false;
      return StepResult::Continue;
  }
}

int IsChoiceActive() { return g_choices.active ? 1 : 0; }

int ExecuteChoice(int row, platform::Window* ownerWindow) {
  if (row < 0 || row >= int(g_choices.count) || row >= kChoiceRows) return 0;
  const ChoiceEntry& e = g_choices.entries[row];
  switch (e.actionKind) {
    case ChoiceActionVariable:
      RunChoiceVariable(e);
      break;
    case ChoiceActionJump:
      // A target outside the body ends the script as running past its end does.
      if (g_scriptVm.body && !SetScriptPc(e.jumpOffset))
        g_scriptVm.pc = g_scriptVm.body + g_scriptVm.bodySize;
      break;
    case ChoiceActionLoadScript:
      if (!LoadScript(e.scriptName)) {
        ReportScriptError(2, ownerWindow, e.scriptName);
        RequestClose(ownerWindow);
        return 0;
      }
      break;
    default:
      break;
  }
  MarkMessageRead(e.choiceId, 1);
  if (!AreEffectsFast()) StartChoiceWindowFadeOut();
  MessageState& m = g_messageState;
  if (m.resumeSkipAfterChoice) {
    m.skipMode = 1;
    m.resumeSkipAfterChoice = 0;
  }
  return 1;
}
