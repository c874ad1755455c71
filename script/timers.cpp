/*
 * Ends waits whose time has run out by clearing their flags, once per call of UpdateFrameTimers.
 * That function settles the script timer first, then steps the auto mode, which may end a message
 * wait or a click wait, and only then looks at the click wait's own time-out. Times are unsigned
 * milliseconds compared by subtraction, so a wrap of the clock does no harm.
 */
#include "script/timers.h"

#include "devices/input/input.h"
#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/window.h"
#include "scene/frame_driver.h"
#include "scene/layer_motion.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/screens.h"
#include "script/messages.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/message.h"
#include "text/novel_page.h"
#include "text/reveal.h"

PlayTime g_playTime;
ScriptTimer g_scriptTimer;
ClickWait g_clickWait;
AutoMode g_autoMode;
// At level 7 a byte takes 55 ms, so a 20-byte message waits 1100 ms. Entry 0 is not reached
// through GetAutoDelayPerByte.
const uint32_t g_autoDelayPerByte[kAutoSpeedLevels] = {16777215, 7, 10, 20, 30, 40, 50, 55, 60, 65, 70, 75};
int32_t g_clickWaitCell;
uint32_t g_clickWaitIconStepMs;
int32_t g_voiceWasPlaying;

namespace {

constexpr uint32_t kClickWaitIconStepMs = 50;
constexpr int kClickWaitCells = 8;
constexpr uint32_t kKeyLatchRepeatMs = 500;
constexpr int kKeyLatchEntries = 16;

// A hold here does not move waitStartMs, so unless other code shifts it the time goes on counting
// and the advance may come on the first frame after the hold.
bool AutoModeMayAdvance() {
  if (!g_autoMode.on || !g_autoMode.waitStarted) return false;
  if (g_mainWindow && platform::IsWindowMinimised(g_mainWindow)) return false;
  if (IsAutoModeHeldByScreen() || IsTransitionActive() || IsQuitRequestPending()) return false;
  if (g_messageState.hiddenByUser || IsRecomposeRequested()) return false;
  return true;
}

void StepAutoMode(uint32_t now) {
  if (!AutoModeMayAdvance()) return;
  uint32_t elapsed = now - g_autoMode.waitStartMs;
  // 64 bits wide, so that the product with a long message cannot overflow.
  uint64_t perByte = GetAutoDelayPerByte();
  if (!g_clickWait.waiting) {
    // A negative length would become a huge unsigned number in the cast and never elapse.
    int64_t length = g_autoMode.messageLength > 0 ? g_autoMode.messageLength : 0;
    if (elapsed < perByte * static_cast<uint64_t>(length)) return;
    if (IsVoicePlaying() || AreTextFadesPending()) return;
    MessageState& m = g_messageState;
    if (m.lineSteps) {
      if (m.keepText) m.waiting = 0;
    } else if (m.keepText && m.waiting) {
      if (IsNovelMode() && !IsNovelPageComplete()) CompleteNovelPage(m.drawnLine + 1);
      m.showAllRequest = 0;
      m.waitClick = 0;
      m.waiting = 0;
    }
  } else if (g_clickWait.timeoutMs == 0) {
    // A click wait without a time-out lasts as long as five bytes, 275 ms at level 7; one with a
    // time-out is left to UpdateFrameTimers.
    if (elapsed >= 5 * perByte) g_clickWait.waiting = 0;
  }
}

}  // namespace

uint32_t GetAutoDelayPerByte() {
  int level = g_gameConfig[ConfigIndex::AutoSpeed];
  if (level < 1 || level >= kAutoSpeedLevels) level = 7;
  return g_autoDelayPerByte[level];
}

void UpdateFrameTimers(uint32_t elapsedMs, uint32_t now) {
  g_playTime.totalMs += elapsedMs;
  g_playTime.runMs += elapsedMs;

  ProcessConfirmResult(g_mainWindow);

  // Compared by unsigned difference so that the clock's wrap does not end a timer early. Held while
  // the game clock is paused: the resume moves its end on by the pause, which it cannot once expired.
  if (g_scriptTimer.running && !g_gameClockPaused && static_cast<int32_t>(now - g_scriptTimer.endMs) >= 0) {
    g_scriptTimer.running = 0;
    g_scriptTimer.expired = 1;
  }
  // Tested apart from the expiry above, so a wait begun after the timer ran out ends at once.
  if (g_scriptTimer.waiting && g_scriptTimer.expired) g_scriptTimer.waiting = 0;

  if (!IsConfirmOrSystemMenuOpen() && now - g_clickWaitIconStepMs > kClickWaitIconStepMs) {
    g_clickWaitIconStepMs = now;
    // Cells run 0 to 7; 7 and any negative value go to 0.
    g_clickWaitCell = g_clickWaitCell + 1 >= kClickWaitCells || g_clickWaitCell < 0 ? 0 : g_clickWaitCell + 1;
  }

  StepAutoMode(now);

  MessageState& m = g_messageState;
  if (m.timedReveal && m.fullyShown && m.waiting) m.timedReveal = 0;

  // Without the test for 0, a wait with no time-out would end immediately.
  if (g_clickWait.waiting && g_clickWait.timeoutMs != 0 && now - g_clickWait.startMs >= g_clickWait.timeoutMs)
    g_clickWait.waiting = 0;

  for (int i = 0; i < kKeyLatchEntries; ++i) {
    KeyLatchEntry& e = g_keyLatch[i];
    if (e.down && now - e.pressMs > kKeyLatchRepeatMs) {
      e.down = 0;
      e.pressMs = now;
    }
  }

  int voice = IsVoicePlaying();
  // True only on the frame where a voice has just stopped, so the restore runs once per ending.
  if (voice != g_voiceWasPlaying && !voice && g_gameConfig[ConfigIndex::DuckAmbientForVoice])
    RestoreDuckedAmbientSounds();
  g_voiceWasPlaying = voice;
}
