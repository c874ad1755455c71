// Keys and pad into commands: the confirmation dialog first, then a click-skippable script, the
// script lock, the open screen, and finally the game (the message, its window, skip and auto mode,
// choices and the quick commands).
#include "screens/input_commands.h"

#include <cstdlib>

#include "devices/movie/movie.h"
#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/scaler.h"
#include "display/transition.h"
#include "platform/window.h"
#include "saves/saves.h"
#include "scene/frame_driver.h"
#include "scene/layer_motion.h"
#include "scene/repaint.h"
#include "scene/scene.h"
#include "scene/screen_effects.h"
#include "screens/backlog_screen.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/glossary.h"
#include "screens/hotspot_map.h"
#include "screens/mouse_commands.h"
#include "screens/replay_screen.h"
#include "screens/save_load_screen.h"
#include "screens/system_menu.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/timers.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

int32_t g_skipKeyHeld;

// Only the four arrows (latch entries 0..3) repeat; any other key counts once, when pressed.
bool IsKeyRepeat(const InputButtons& keys, KeyBit b) {
  const int entry = static_cast<int>(b);
  if (entry < 0 || entry > static_cast<int>(KeyBit::Right)) return keys.pressed & Bit(b);
  return (keys.held & Bit(b)) && !g_keyLatch[entry].down;
}

bool IsPadRepeat(const InputButtons& pad, PadBit b) {
  int entry;
  switch (b) {
    case PadBit::Up:
    case PadBit::Down:
    case PadBit::Left:
    case PadBit::Right:
      entry = 8 + static_cast<int>(b);
      break;
    case PadBit::Button4:
      entry = 12;
      break;
    case PadBit::Button5:
      entry = 13;
      break;
    case PadBit::Trigger1:
      entry = 14;
      break;
    case PadBit::Trigger2:
      entry = 15;
      break;
    default:
      return pad.pressed & Bit(b);
  }
  return (pad.held & Bit(b)) && !g_keyLatch[entry].down;
}

namespace {

constexpr PlaneId kMovieWorkPlane = 2037;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;

struct UiSoundFile {
  const char* name;
  int channel;
};
constexpr UiSoundFile kUiSounds[] = {
    {"sysse01.ogg", 6},  // Hover
    {"sysse02.ogg", 5},  // Decide
    {"sysse03.ogg", 5},  // Cancel
    {"sysse02.ogg", 7},  // Saved
};

int IsBacklogScreenOpen() { return g_backlog.screenOpen ? 1 : 0; }
void Minimise(platform::Window* window) {
  if (window) platform::MinimiseWindow(window);
}

// The frame's readings, with the definitions every command shares.
struct Frame {
  const InputButtons& keys;
  const InputButtons& pad;

  bool Pressed(KeyBit b) const { return keys.pressed & Bit(b); }
  bool Pressed(PadBit b) const { return pad.pressed & Bit(b); }
  bool Held(KeyBit b) const { return keys.held & Bit(b); }
  bool Held(PadBit b) const { return pad.held & Bit(b); }
  bool Released(KeyBit b) const { return keys.released & Bit(b); }
  bool Released(PadBit b) const { return pad.released & Bit(b); }
  // Held, and its latch entry not down: the frame of the press, then every frame once 500 ms
  // have passed.
  bool Repeat(KeyBit b) const { return IsKeyRepeat(keys, b); }
  bool Repeat(PadBit b) const { return IsPadRepeat(pad, b); }
  bool Up() const { return Repeat(KeyBit::Up) || Repeat(PadBit::Up); }
  bool Down() const { return Repeat(KeyBit::Down) || Repeat(PadBit::Down); }
  bool Decide() const { return Pressed(KeyBit::Return) || Pressed(PadBit::Button0); }
  bool CancelKey() const { return Pressed(KeyBit::Space) || Pressed(PadBit::Button1); }
  bool SkipKeyHeld() const {
    return Held(KeyBit::LeftControl) || Held(KeyBit::RightControl) || Held(PadBit::Trigger2);
  }
  bool SkipKeyPressed() const {
    return Pressed(KeyBit::LeftControl) || Pressed(KeyBit::RightControl) || Pressed(PadBit::Trigger2);
  }
  bool SkipKeyReleased() const {
    return Released(KeyBit::LeftControl) || Released(KeyBit::RightControl) || Released(PadBit::Trigger2);
  }
  bool SkipToggle() const { return Pressed(KeyBit::F7) || Pressed(PadBit::Button9); }
};

MessageState& Msg() { return g_messageState; }
bool Hidden() { return Msg().hiddenByUser != 0; }
bool ChoiceOpen() { return g_choices.active != 0; }
bool KeyboardActive() { return g_mouseIsActiveDevice == 0; }
bool SavingEnabled() { return g_saveDisabled == 0; }
bool ScriptTimerIdle() { return !g_scriptTimer.running && !g_scriptTimer.waiting; }

void StopVoiceOnAdvance() {
  if (!g_gameConfig[ConfigIndex::KeepVoiceOnAdvance]) StopVoice(-1);
}

// The highlight moves between enabled rows only; at most one row is highlighted.
void WalkChoiceHighlight(const Frame& f) {
  const bool up = f.Up(), down = f.Down();
  if (!up && !down) return;
  ChoiceTable& t = g_choices;
  const int count = int(t.count < uint32_t(kChoiceRows) ? t.count : uint32_t(kChoiceRows));
  int current = -1;
  for (int i = 0; i < count && current < 0; ++i)
    if (t.entries[i].hovered) current = i;
  auto highlight = [&](int row) {
    for (int i = 0; i < kChoiceRows; ++i) t.entries[i].hovered = 0;
    t.entries[row].hovered = 1;
    t.dirty = 1;
    PlayUiSound(UiSound::Hover);
    current = row;
  };
  if (current < 0) {
    for (int i = 0; i < count; ++i)
      if (t.entries[i].enabled) {
        highlight(i);
        break;
      }
    return;
  }
  if (up)
    for (int i = current - 1; i >= 0; --i)
      if (t.entries[i].enabled) {
        highlight(i);
        break;
      }
  if (down)
    for (int i = current + 1; i < count; ++i)
      if (t.entries[i].enabled) {
        highlight(i);
        break;
      }
}

// The pad's right stick moves the background's view window.
void ScrollBackground(const InputButtons& pad) {
  const int dx = pad.axisX / 100, dy = pad.axisY / 100;
  if (dx == 0 && dy == 0) return;
  MoveBackgroundView(dx, dy);
}

void HotspotKeys(const Frame& f) {
  if (f.Repeat(KeyBit::Up) || f.Repeat(PadBit::Up)) SelectHotspot(MoveHotspotCursorUp());
  if (f.Repeat(KeyBit::Left) || f.Repeat(PadBit::Left)) SelectHotspot(MoveHotspotCursorLeft());
  if (f.Repeat(KeyBit::Down) || f.Repeat(PadBit::Down)) SelectHotspot(MoveHotspotCursorDown());
  if (f.Repeat(KeyBit::Right) || f.Repeat(PadBit::Right)) SelectHotspot(MoveHotspotCursorRight());
  int result = 0;
  if (f.Pressed(PadBit::Button4)) result = 2;
  if (f.Pressed(PadBit::Button5)) result = 3;
  if (f.Pressed(PadBit::Trigger1)) result = 4;
  if (f.Pressed(PadBit::Trigger2)) result = 5;
  if (f.Decide()) result = 1;
  if (f.CancelKey()) result = -1;
  SetHotspotResult(result);
}

// The window commands; true when one of them ends the pass.
bool WindowCommands(const Frame& f, uint32_t nowMs) {
  MessageState& m = Msg();
  if (!(m.waiting || ChoiceOpen()) || Hidden() || IsSkipping() || IsTransitionActive() ||
      IsRecomposeRequested() || !ScriptTimerIdle())
    return false;
  const bool revealFree = !m.timedReveal;
  if (f.Pressed(KeyBit::Tab) || f.Pressed(PadBit::Button9)) {
    if (revealFree && !g_keyCommandCalls.isSystemMenuOpen() && !IsSystemMenuFading()) {
      PlayUiSound(UiSound::Decide);
      OpenSystemMenu();
    }
    return true;
  }
  if ((f.Pressed(KeyBit::F1) || f.Pressed(PadBit::Button3)) && revealFree) {
    PlayUiSound(UiSound::Decide);
    OpenConfigScreen(GetConfigScreenPage() + 1, 0);
    return true;
  }
  if ((f.Pressed(KeyBit::F2) || f.Pressed(PadBit::Button4)) && SavingEnabled() && revealFree) {
    PlayUiSound(UiSound::Decide);
    OpenSaveLoadScreen(0, 0);
    return true;
  }
  if ((f.Pressed(KeyBit::F3) || f.Pressed(PadBit::Button5)) && SavingEnabled() && revealFree &&
      SaveExists()) {
    PlayUiSound(UiSound::Decide);
    OpenSaveLoadScreen(1, 0);
    return true;
  }
  if ((f.Pressed(KeyBit::PageUp) || f.Pressed(PadBit::Trigger1)) && revealFree) {
    if (g_backlog.count > 0) PlayUiSound(UiSound::Decide);
    OpenBacklog();
  }
  if (f.Pressed(KeyBit::F6) || f.Pressed(PadBit::Button2)) {
    g_autoMode.on = g_autoMode.on ? 0 : 1;
    if (m.fullyShown && !AreTextFadesPending()) {
      PlayUiSound(UiSound::Decide);
      g_autoMode.waitStartMs = nowMs;
      g_autoMode.waitStarted = 1;
    }
  }
  // Only where the window's quick buttons act: a scene being replayed is not the player's game, and
  // a quick save of it would push out one of theirs.
  if ((f.Pressed(KeyBit::F8) || f.Pressed(PadBit::Button7)) && !AreQuickSaveButtonsDisabled() && revealFree &&
      ScriptTimerIdle())
    QuickSave();
  if ((f.Pressed(KeyBit::F9) || f.Pressed(PadBit::Button6)) && !g_gameConfig[ConfigIndex::QuickLoadKeyOff] &&
      !AreQuickSaveButtonsDisabled() && revealFree) {
    if (const int slot = GetNewestQuickSaveSlot()) {
      PlayUiSound(UiSound::Decide);
      RequestLoad(slot);
      if (OpenConfirmDialog(0, 5)) {
        PauseGameClock();
        g_menuBackdropValid = 0;
        DrawMenuBackdrop();
        StartTransition(25, 200);
      }
    }
  }
  return false;
}

void SkipCommands(const Frame& f) {
  MessageState& m = Msg();
  if (!m.skipMode && f.SkipKeyHeld() && !ChoiceOpen() && m.waitClick) StartSkipping();
  if (m.skipMode) {
    if (f.SkipToggle()) {
      PlayUiSound(UiSound::Decide);
      StopSkipping();
    }
  } else if (f.SkipToggle() && (m.isRead || !g_gameConfig[ConfigIndex::SkipReadOnly]) && !ChoiceOpen() &&
             m.waitClick) {
    PlayUiSound(UiSound::Decide);
    StartSkipping();
  }
  if (g_appActive && f.SkipKeyReleased()) StopSkipping();
  if (f.SkipKeyPressed()) StopVoice(-1);
}

void SkipMovie(const Frame& f) {
  if (f.Pressed(KeyBit::Return) || f.Pressed(KeyBit::LeftControl) || f.Pressed(KeyBit::RightControl) ||
      f.Pressed(PadBit::Button0) || f.Pressed(PadBit::Trigger2))
    SkipSkippableMovie();
}

void DecideInGame(platform::Window* window) {
  MessageState& m = Msg();
  bool tryChoice = true;
  if (IsSkipping()) {
    StopSkipping();
  } else if (m.waitClick && !Hidden() && !ChoiceOpen()) {
    AdvanceMessage(1);
    tryChoice = false;
  }
  if (tryChoice && ChoiceOpen() && !Hidden() && !IsChoiceWindowFading()) {
    const int count = int(g_choices.count < uint32_t(kChoiceRows) ? g_choices.count : uint32_t(kChoiceRows));
    for (int i = 0; i < count; ++i) {
      if (!g_choices.entries[i].hovered) continue;
      ChooseChoiceRow(i, window);
      break;
    }
  }
  StopWaitedSoundEffects();
  if (g_clickWait.waiting) {
    StopVoiceOnAdvance();
    g_clickWait.waiting = 0;
  }
}

void GameKeys(platform::Window* window, const Frame& f, uint32_t nowMs) {
  MessageState& m = Msg();
  if (IsScreenEffectRunning() && f.Decide()) {
    EndScreenEffectByPlayer();
    return;
  }
  if (f.Decide()) CutLayerClocksShort();
  if (IsTransitionActive() && !IsSkipping() && f.Decide()) {
    g_transition.type = 0;  // its next step ends it as a cut
    return;
  }
  if (g_wheelScrollsBackground && !IsTransitionActive()) ScrollBackground(f.pad);
  if (IsHotspotMapLoaded()) HotspotKeys(f);
  const bool choiceSteady = ChoiceOpen() && !IsRecomposeRequested() && !Hidden() && KeyboardActive();
  if (choiceSteady && !IsTransitionActive()) WalkChoiceHighlight(f);
  if (choiceSteady && g_backlog.count > 0 && f.SkipToggle()) {
    PlayUiSound(UiSound::Decide);
    m.resumeSkipAfterChoice = m.resumeSkipAfterChoice ? 0 : 1;
  }
  if (ChoiceOpen() && f.SkipKeyReleased()) m.resumeSkipAfterChoice = 0;
  if (g_messageWindowFade.fading) return;

  if (WindowCommands(f, nowMs)) return;
  if (!Hidden()) SkipCommands(f);
  if (!IsSkipping() && (m.waitClick || ChoiceOpen()) && !m.timedReveal &&
      (f.Pressed(KeyBit::Space) || f.Pressed(KeyBit::F4) || f.Pressed(PadBit::Button1))) {
    PlayUiSound(UiSound::Cancel);
    m.hiddenByUser = m.hiddenByUser ? 0 : 1;
  }
  SkipMovie(f);
  if (f.Decide()) DecideInGame(window);
}

}  // namespace

KeyCommandCalls DefaultKeyCommandCalls() {
  KeyCommandCalls c{};
  c.isConfirmDialogOpen = IsConfirmDialogOpen;
  c.isSaveLoadScreenOpen = IsSaveLoadScreenOpen;
  c.isConfigScreenOpen = IsConfigScreenOpen;
  c.isKeywordDetailOpen = IsKeywordDetailOpen;
  c.isKeywordListOpen = IsKeywordListOpen;
  c.isBacklogScreenOpen = IsBacklogScreenOpen;
  c.isSystemMenuOpen = IsSystemMenuOpen;
  c.isHxrScreenOpen = IsHxrScreenOpen;
  c.confirmDialogKeys = HandleConfirmDialogKeys;
  c.saveLoadScreenKeys = HandleSaveLoadScreenKeys;
  c.configScreenKeys = HandleConfigScreenKeys;
  c.keywordDetailKeys = HandleKeywordDetailKeys;
  c.keywordListKeys = HandleKeywordListKeys;
  c.backlogScreenKeys = HandleBacklogScreenKeys;
  c.systemMenuKeys = HandleSystemMenuKeys;
  c.minimiseWindow = Minimise;
  return c;
}

KeyCommandCalls g_keyCommandCalls = DefaultKeyCommandCalls();

void PlayUiSound(UiSound sound) {
  const int i = static_cast<int>(sound);
  if (i < 0 || i >= int(sizeof kUiSounds / sizeof kUiSounds[0])) return;
  if (g_gameConfig[ConfigIndex::SeMute]) return;
  PlaySeOrVoice(kUiSounds[i].channel, kUiSounds[i].name, 0, g_gameConfig[ConfigIndex::SeVolume], 0, 0, 0, 0,
                0, 0, 0);
}

int IsKeyRepeat(const InputButtons* keys, KeyBit b) {
  static const InputButtons kNothing{};
  return Frame{keys ? *keys : kNothing, kNothing}.Repeat(b) ? 1 : 0;
}

int IsPadRepeat(const InputButtons* pad, PadBit b) {
  static const InputButtons kNothing{};
  return Frame{kNothing, pad ? *pad : kNothing}.Repeat(b) ? 1 : 0;
}

void HandleKeyAndPadInput(platform::Window* window, uint32_t nowMs, InputButtons* keys, InputButtons* pad) {
  static const InputButtons kNothing{};
  const Frame f{keys ? *keys : kNothing, pad ? *pad : kNothing};
  const KeyCommandCalls& c = g_keyCommandCalls;

  if (f.Pressed(KeyBit::Escape)) {
    c.minimiseWindow(window);
  } else {
    if (f.Pressed(KeyBit::F10) || f.Pressed(PadBit::Button8)) {
      if (g_displayScaler) CycleStretchMode();
      if (c.isConfigScreenOpen()) RequestConfigScreenFirstPageRedraw();
    }
    g_skipKeyHeld = f.SkipKeyHeld() ? 1 : 0;

    if (c.isConfirmDialogOpen()) {
      if (!IsTransitionActive()) c.confirmDialogKeys(&f.keys, &f.pad);
    } else if (g_clickSkippable && f.Decide()) {
      AbortSkippableScript();
    } else if (g_scriptLock) {
      // A cut scene: the keys do nothing.
    } else if (c.isSaveLoadScreenOpen()) {
      c.saveLoadScreenKeys(&f.keys, &f.pad);
    } else if (c.isConfigScreenOpen()) {
      c.configScreenKeys(&f.keys, &f.pad);
    } else if (c.isKeywordDetailOpen()) {
      c.keywordDetailKeys(&f.keys, &f.pad);
    } else if (c.isKeywordListOpen()) {
      c.keywordListKeys(&f.keys, &f.pad);
    } else if (c.isBacklogScreenOpen()) {
      c.backlogScreenKeys(&f.keys, &f.pad);
    } else if (c.isSystemMenuOpen()) {
      c.systemMenuKeys(&f.keys, &f.pad);
    } else if (c.isHxrScreenOpen()) {
      // The scene-replay screen takes the mouse only.
    } else {
      GameKeys(window, f, nowMs);
    }
  }
  LatchInputEdges(&f.keys, &f.pad, nowMs);
}

void AdvanceMessage(int guarded) {
  MessageState& m = Msg();
  if (!m.fullyShown) {
    if (!guarded || (!m.timedReveal && m.mode != 2)) m.showAllRequest = 1;
    return;
  }
  if (AreTextFadesPending()) {
    g_finishTextFades = 1;
    return;
  }
  if (!m.lineSteps) {
    if (IsNovelMode() && !IsNovelPageComplete()) CompleteNovelPage(m.drawnLine + 1);
    m.showAllRequest = m.waitClick = m.waiting = 0;
  } else if (m.keepText) {
    // Without it the message releases the script by itself once its line steps have run.
    m.waiting = 0;
  }
  StopVoiceOnAdvance();
}

void QuickSave() {
  // The sound tells the player the game is safe: not after a save that failed.
  if (SaveWithThumbnail(GetNextQuickSaveSlot(), 0)) PlayUiSound(UiSound::Saved);
}

void StartSkipping() {
  Msg().skipMode = 1;
  g_finishTextFades = 1;
  StopVoice(-1);
}

void StopSkipping() {
  Msg().skipMode = 0;
  Msg().skipStopped = 1;
}

void ChooseChoiceRow(int row, platform::Window* window) {
  RecordBacklogEntry(BacklogCommitChoices, nullptr, row, 0, 0);
  PlayUiSound(UiSound::Decide);
  if (ExecuteChoice(row, window)) {
    g_choices.active = 0;
    Msg().waitClick = 0;
  }
}

void StopWaitedSoundEffects() {
  if (!AreWaitedSoundsPlaying()) return;
  for (int c = 0; c < kScriptSeChannelCount; ++c) {
    SeChannel& ch = g_seChannels[c];
    if (!ch.waitForEnd && !ch.waitForFade) continue;
    StopSe(c);
    ch.waitForEnd = ch.waitForFade = 0;
  }
}

void EndScreenEffectByPlayer() {
  EndScreenEffect();
  g_gameConfig[ConfigIndex::MessageWindowX] = g_messageWindowHomePos.x;
  g_gameConfig[ConfigIndex::MessageWindowY] = g_messageWindowHomePos.y;
  Msg().backdropDirty = 1;
}

int CutLayerClocksShort() {
  int moveActive, moveContinue, zoomActive, zoomContinue;
  GetLayerClockState(&moveActive, &moveContinue, &zoomActive, &zoomContinue);
  // A clock still in its delay has not begun: cutting it would throw its motion away unseen.
  const bool moveCut = moveActive && !g_layerMoveClock.delayPending && (!moveContinue || !Msg().waitClick);
  const bool zoomCut = zoomActive && !g_layerZoomClock.delayPending && !zoomContinue;
  if (!moveCut && !zoomCut) return 0;
  StopLayerClocks();
  return 1;
}

// The view window is kept inside the background plane.
void MoveBackgroundView(int dx, int dy) {
  int width = kScreenWidth, height = kScreenHeight;
  GetPlaneSize(kBackgroundPlane, &width, &height);
  RECT& r = g_layers[0].srcRect;
  auto move = [](int32_t& low, int32_t& high, int delta, int span, int size) {
    low += delta;
    high += delta;
    if (low < 0) {
      low = 0;
      high = span;
    } else if (high > size) {
      high = size;
      low = size - span;
    }
  };
  move(r.left, r.right, dx, kScreenWidth, width);
  move(r.top, r.bottom, dy, kScreenHeight, height);
  ComposeScene(0);
  FlipPages();
}

void SkipSkippableMovie() {
  if (g_movieMode != 2 || !g_movieSkippable) return;
  const RECT screen{0, 0, kScreenWidth, kScreenHeight};
  DrawMovieFrame(g_transition.pageShown, &screen, 1);
  FreePlane(kMovieWorkPlane);
  ReleaseMovie();
  g_movieMode = 0;
  g_movieSkippable = 0;
}
