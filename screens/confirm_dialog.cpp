// The confirmation dialog: its pictures and masks, its fades drawn into the composed screen, its
// hit map, and the dispatcher that carries the requests out once it has been answered.
//
// The dialog is always drawn in software into plane 1 (BlendPlanes through the part masks); while
// the Direct3D scene runs it is drawn the same way over the composed screen.
#include "screens/confirm_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/movie/movie.h"
#include "devices/sound/sound_system.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "resources/archive.h"
#include "saves/saves.h"
#include "scene/frame_driver.h"
#include "scene/layer_motion.h"
#include "scene/repaint.h"
#include "screens/backlog_screen.h"
#include "screens/config_screen.h"
#include "screens/glossary.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/replay_screen.h"
#include "screens/save_load_screen.h"
#include "screens/screens.h"
#include "screens/system_menu.h"
#include "script/messages.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/reveal.h"
#include "text/window.h"

ConfirmDialog g_confirmDialog;
PendingRequests g_pendingRequests;

namespace {

constexpr int kFadeSteps = 10;
constexpr int kVoiceSlot = 18;  // voice channel 8
constexpr uint32_t kVoiceFadeMs = 75;
constexpr int kCrossfade = 25;

void PostClose(platform::Window* window) {
  if (window) platform::PostWindowMessage(window, platform::WindowMessage::Close);
}

void FreeMask(void*& block, uint8_t*& mask) {
  std::free(block);
  block = nullptr;
  mask = nullptr;
}

// Blends frame `frame` (1-based) onto plane 1 at `at` through its mask, the mask scaled by alpha
// (1: as it is) in a temporary copy.
void BlendPart(int frame, POINT at, double alpha) {
  const ConfirmDialog& d = g_confirmDialog;
  if (frame < 1 || frame > d.frameCount || !d.partMasks[frame - 1]) return;
  const ZokFrameInfo& f = d.partRect[frame - 1];
  BlendPartThroughMask(1, kConfirmFirstPlane - 1 + frame, at, SIZE{f.width, f.height}, d.partMasks[frame - 1],
                       alpha);
}

void DrawParts(double alpha) {
  const ConfirmDialog& d = g_confirmDialog;
  BlendPart(1, POINT{kConfirmDialogX, kConfirmDialogY}, alpha);
  for (int i = 0; i < 2; ++i) {
    const int frame = d.answer == i ? 4 + i : 2 + i;
    if (frame > d.frameCount) continue;
    const ZokFrameInfo& f = d.partRect[frame - 1];
    BlendPart(frame, POINT{kConfirmDialogX + f.x, kConfirmDialogY + f.y}, alpha);
  }
}

// A request whose dialog could not be shown must not be carried out by a later dialog's answer.
void WithdrawRequests() {
  PendingRequests& r = g_pendingRequests;
  r.quitRequest = r.titleRequest = r.overwriteRequest = r.loadRequest = 0;
  for (uint32_t& a : r.replayActionRequest) a = 0;
  r.glideBackOnAnswer = 0;
}

int LoadHitMap();

// While the Direct3D scene runs the textured pictures stand in for the planes and masks; the hit
// map serves both.
int LoadDialogPictures(int type) {
  ConfirmDialog& d = g_confirmDialog;
  if (IsD3DSceneActive()) return OpenTexturedConfirmDialog(type, AreEffectsFast() ? 1 : 0) && LoadHitMap();
  char name[32], maskName[32];
  std::snprintf(name, sizeof name, "yesno%d.zok", type);
  std::snprintf(maskName, sizeof maskName, "yesno%d.msk", type);
  const char* archive = FindImageArchive(name);
  int frames = GetZokFrameCount(archive, name);
  if (frames <= 0) return 0;
  // Planes 721..821 and the mask table hold 101 frames; the dialog reads none past 5.
  frames = std::min(frames, kConfirmMaxFrames);
  for (int k = 1; k <= frames; ++k) {
    int bits = 0;
    if (!LoadImageToPlaneWithInfo(name, kConfirmFirstPlane - 1 + k, k, &d.partRect[k - 1], &bits, archive))
      return 0;
    d.frameCount = k;
  }
  const char* maskArchive = FindImageArchive(maskName);
  for (int k = 1; k <= frames; ++k) {
    int w = 0, h = 0;
    if (!LoadMaskImage(maskArchive, maskName, k, &d.partMaskBlocks[k - 1], &d.partMasks[k - 1], &w, &h))
      return 0;
    // A mask of another size than its frame would be read past its end by every blend.
    if (w != d.partRect[k - 1].width || h < d.partRect[k - 1].height) return 0;
  }
  return LoadHitMap();
}

int LoadHitMap() {
  ConfirmDialog& d = g_confirmDialog;
  int hw = 0, hh = 0;
  if (!LoadMaskImage(FindImageArchive("yesnoip.msk"), "yesnoip.msk", 1, &d.hitMaskBlock, &d.hitMask, &hw,
                     &hh))
    return 0;
  d.hitWidth = hw;
  d.hitHeight = hh;
  return 1;
}

void GlideBackWhenFlagged() {
  if (g_pendingRequests.glideBackOnAnswer) StartCursorGlideBack();
  g_pendingRequests.glideBackOnAnswer = 0;
}

// The "file could not be opened" box (text 15 filled with the name, caption text 17).
void ShowFileError(platform::Window* window, const char* name) {
  char text[kMessageBufferSize];
  const char* format = GetErrorText(15);
  const char* percent = std::strstr(format, "%s");
  if (percent)
    std::snprintf(text, sizeof text, "%.*s%s%s", int(percent - format), format, name, percent + 2);
  else
    std::snprintf(text, sizeof text, "%s", format);
  ShowMessage(window, platform::kMessageBoxIconError, GetErrorText(17), "%s", text);
}

// The fatal end of a failed return to the title: the box (unless a close is already under way),
// then the program closes without asking.
void CloseAfterFailedTitle(platform::Window* window) {
  if (!g_closeConfirmed) ShowFileError(window, "title.zun");
  g_closeConfirmed = 1;
  g_confirmDispatchCalls.postClose(window);
}

// A load that failed may have torn the scene down already: the game cannot go on from it. The
// player is told, and the game returns to the title; when even that fails the program closes.
void RecoverFromFailedLoad(platform::Window* window, int slot) {
  if (!g_closeConfirmed) {
    char file[sizeof g_saveExtension + 16];
    if (slot >= 200)
      std::snprintf(file, sizeof file, "asave%1d.%s", slot - 200, g_saveExtension);
    else
      std::snprintf(file, sizeof file, "save%03d.%s", slot, g_saveExtension);
    ShowFileError(window, file);
  }
  // A file that failed its checks changed nothing: the game goes on, drawn again over the screen
  // the load closed (its picture would stay on the pages until the script next recomposed).
  if (!g_confirmDispatchCalls.loadGameTornDown()) {
    g_confirmDispatchCalls.returnToGame();
    return;
  }
  if (!g_confirmDispatchCalls.resetToTitle(0)) CloseAfterFailedTitle(window);
}

void CarryOutTitleRequest(platform::Window* window, bool yes) {
  ConfirmDialog& d = g_confirmDialog;
  PendingRequests& r = g_pendingRequests;
  if (yes) {
    g_messageWindowFade.shown = 0;
    if (IsKeywordListOpen()) CloseKeywordList();
    if (IsKeywordDetailOpen()) CloseKeywordDetail();
    const int fromFullScreen = (IsSaveLoadScreenOpen() || g_backlog.screenOpen) ? 1 : 0;
    FreeSaveLoadScreen();
    FreeNextSaveThumbnail();
    g_nextSaveThumbnailValid = 0;
    r.modeSwitchLocked = 0;
    r.saveScreenOpen = r.loadScreenOpen = 0;
    ResumeGameClock(0);
    CloseConfigScreen(0);
    if (!g_confirmDispatchCalls.resetToTitle(fromFullScreen)) {
      d.answered = 0;
      r.titleRequest = 0;
      CloseAfterFailedTitle(window);
      return;
    }
  }
  d.answered = 0;
  r.titleRequest = 0;
}

void CarryOutOverwriteRequest(bool yes) {
  if (yes) {
    int page = 0, cursor = 0;
    GetSaveLoadScreenPosition(&page, &cursor);
    g_confirmDispatchCalls.saveGame(page * 10 + cursor, 0);
    ReloadSaveSlotThumbnail(cursor);
    g_modalTextDirty = 1;
    g_modalScreenDirty = 1;
    DrawSaveLoadScreen();
    g_confirmDispatchCalls.startTransition(kCrossfade, 300);
  }
  g_confirmDialog.answered = 0;
  g_pendingRequests.overwriteRequest = 0;
  GlideBackWhenFlagged();
}

void CarryOutLoadRequest(platform::Window* window, bool yes) {
  PendingRequests& r = g_pendingRequests;
  g_confirmDialog.answered = 0;
  r.loadRequest = 0;
  if (yes) {
    const int slot = r.pendingLoadSlot;
    g_confirmDispatchCalls.closeSaveLoadScreen(0);
    const int loaded = slot < 200 ? g_confirmDispatchCalls.loadGame(slot, 0)
                                  : g_confirmDispatchCalls.loadGame(slot - 200, 1);
    if (!loaded) RecoverFromFailedLoad(window, slot);
  } else if (r.glideBackOnAnswer) {
    StartCursorGlideBack();
  }
  r.glideBackOnAnswer = 0;
}

void CarryOutReplayActions(bool yes) {
  PendingRequests& r = g_pendingRequests;
  for (int n = 0; n < 4; ++n) {
    if (!g_confirmDialog.answered || !r.replayActionRequest[n]) continue;
    g_confirmDialog.answered = 0;
    r.replayActionRequest[n] = 0;
    if (yes)
      g_confirmDispatchCalls.performHxrSlotAction(n, g_transition.pageShown, g_hxrScreen);
    else if (r.glideBackOnAnswer)
      StartCursorGlideBack();
    r.glideBackOnAnswer = 0;
  }
}

// A close asked from outside the game becomes the quit dialog once nothing is moving.
void ServeCloseRequest(platform::Window* window) {
  if (!g_closeRequested) return;
  if (IsTransitionActive() || g_messageState.timedReveal || g_recomposeRequested) return;
  if (g_confirmDialog.open || IsSystemMenuOpen()) {
    g_closeRequested = 0;
    return;
  }
  const bool overGame = !IsHxrScreenOpen() && !IsSaveLoadScreenOpen() && !IsConfigScreenOpen() &&
                        !g_backlog.screenOpen && !IsKeywordListOpen() && !IsKeywordDetailOpen() &&
                        g_movieMode != 1 && g_movieMode != 2 && !IsD3DSceneActive() &&
                        g_gameConfig[ConfigIndex::ConfirmDialogs] != 0;
  if (overGame) {
    RedrawMessageText(0);
    g_messageState.backdropDirty = 1;
    PauseGameClock();
    g_menuBackdropValid = 0;
    DrawMenuBackdrop();
    g_confirmDispatchCalls.startTransition(kCrossfade, 200);
  }
  g_messageState.skipMode = 0;
  g_messageState.skipThisMessage = 0;
  g_pendingRequests.quitRequest = 1;
  if (!OpenConfirmDialog(-1, int(ConfirmDialogType::Quit)) && !g_confirmDialog.answered) {
    // The dialog's pictures are missing: there is no way to ask, and the player asked to close.
    g_closeConfirmed = 1;
    g_confirmDispatchCalls.postClose(window);
  }
  g_closeRequested = 0;
}

}  // namespace

ConfirmDispatchCalls DefaultConfirmDispatchCalls() {
  ConfirmDispatchCalls c{};
  c.saveGame = SaveGame;
  c.loadGame = LoadGame;
  c.loadGameTornDown = LoadGameTornDown;
  c.resetToTitle = ResetToTitle;
  c.performHxrSlotAction = PerformHxrSlotAction;
  c.closeSaveLoadScreen = CloseSaveLoadScreen;
  c.startTransition = StartTransition;
  c.postClose = PostClose;
  c.returnToGame = ReturnToGame;
  return c;
}

ConfirmDispatchCalls g_confirmDispatchCalls = DefaultConfirmDispatchCalls();

void ClearPendingRequests() {
  g_pendingRequests = {};
  g_scriptLock = 0;
  g_saveDisabled = 0;
  g_movieSkippable = 0;
  g_nextSaveThumbnailValid = 0;
}

void FreeConfirmDialog() {
  ConfirmDialog& d = g_confirmDialog;
  for (int k = 1; k <= kConfirmMaxFrames; ++k)
    if (g_planeSizes[kConfirmFirstPlane - 1 + k].exists) FreePlane(kConfirmFirstPlane - 1 + k);
  for (int k = 0; k < kConfirmMaxFrames; ++k) FreeMask(d.partMaskBlocks[k], d.partMasks[k]);
  FreeMask(d.hitMaskBlock, d.hitMask);
  FreeTexturedConfirmDialog();
  d.frameCount = 0;
  d.hitWidth = d.hitHeight = 0;
  d.fading = 0;
}

int OpenConfirmDialog(int focus, int type) {
  ConfirmDialog& d = g_confirmDialog;
  const PendingRequests& r = g_pendingRequests;
  // A play-list load never takes the game's quick-load kind from a stale game slot.
  if (type == int(ConfirmDialogType::Load) && !r.replayActionRequest[1] && r.pendingLoadSlot >= 101 &&
      r.pendingLoadSlot <= 199)
    type = int(ConfirmDialogType::QuickLoad);
  if (type == int(ConfirmDialogType::ReturnToTitle) && SystemVar(SystemVariable::ReplayMode) != 0)
    type = int(ConfirmDialogType::ReturnToTitleAlt);
  if ((type == int(ConfirmDialogType::ReturnToTitle) || type == int(ConfirmDialogType::ReturnToTitleAlt)) &&
      IsHxrPlaybackRequested())
    type = int(ConfirmDialogType::ReturnFromReplay);

  if (g_gameConfig[ConfigIndex::ConfirmDialogs] == 0) {
    d.answer = ConfirmAnswer::Yes;
    d.answered = 1;
    return 0;
  }
  // A dialog still fading out gives its planes to the new one.
  FreeConfirmDialog();
  d.open = 0;
  if (!LoadDialogPictures(type)) {
    FreeConfirmDialog();
    WithdrawRequests();
    return 0;
  }
  d.answer = focus;
  d.answered = 0;
  d.open = 1;
  d.repaint = 1;
  if (AreEffectsFast() || IsTexturedConfirmDialogShown()) {
    // The textured dialog runs its own fade.
    if (g_scriptLock) SetAllSoundsPaused(1);
    d.fading = 0;
    return 1;
  }
  d.fading = 1;
  d.fadeIn = 1;
  d.fadeStep = 1;
  if (g_scriptLock) SetAllSoundsPaused(1);
  return 1;
}

void CloseConfirmDialog() {
  ConfirmDialog& d = g_confirmDialog;
  if (!d.open) return;
  if (g_scriptLock) SetAllSoundsPaused(0);
  // A fade-out already running is left as it is (the stream refuses a second one).
  if (IsStreamSounding(GetSlotStream(kVoiceSlot))) FadeOutSlot(kVoiceSlot, kVoiceFadeMs);
  if (AreEffectsFast() || (d.answer == ConfirmAnswer::Yes && g_pendingRequests.quitRequest)) {
    FreeConfirmDialog();
  } else if (IsTexturedConfirmDialogShown()) {
    CloseTexturedConfirmDialog();
  } else {
    d.fading = 1;
    d.fadeStep = 1;
    d.fadeIn = 0;
  }
  d.answered = 1;
  d.open = 0;
  if (!IsSaveLoadScreenOpen() && !IsConfigScreenOpen() && !IsKeywordListOpen() && g_menuBackdropValid) {
    ResumeGameClock(0);
    g_menuBackdropValid = 0;
    RepaintScene(1, 0);
  }
}

int StepConfirmDialogFade(int steps) {
  ConfirmDialog& d = g_confirmDialog;
  if (!d.fading) return 0;
  const double alpha = d.fadeIn ? d.fadeStep * 0.1 : 1.0 - d.fadeStep * 0.1;
  DrawParts(alpha);
  d.fadeStep += steps;
  if (d.fadeStep > kFadeSteps) {
    d.fading = 0;
    if (!d.fadeIn) FreeConfirmDialog();
  }
  return 1;
}

void DrawConfirmDialog(int steps) {
  ConfirmDialog& d = g_confirmDialog;
  if (d.fading) {
    StepConfirmDialogFade(steps);
    return;
  }
  if (!d.open) return;
  DrawParts(1.0);
  d.repaint = 0;
}

int HitTestConfirmDialog(int x, int y) {
  const ConfirmDialog& d = g_confirmDialog;
  if (!d.hitMask) return -1;
  const int dx = x - kConfirmDialogX, dy = y - kConfirmDialogY;
  if (dx < 0 || dy < 0 || dx >= d.hitWidth || dy >= d.hitHeight) return -1;
  const int v = d.hitMask[size_t(dy) * size_t(d.hitWidth) + size_t(dx)];
  // Only the two buttons answer; any other code in the map is background.
  return (v == 1 || v == 2) ? v - 1 : -1;
}

void ProcessConfirmResult(platform::Window* window) {
  ConfirmDialog& d = g_confirmDialog;
  PendingRequests& r = g_pendingRequests;
  if (d.answered) {
    const bool yes = d.answer == ConfirmAnswer::Yes;
    if (r.quitRequest && yes) {
      g_closeConfirmed = 1;
      g_confirmDispatchCalls.postClose(window);
      d.answered = 0;
      r.quitRequest = 0;
    } else {
      PlayUiSound(d.answer == ConfirmAnswer::Cancel ? UiSound::Cancel : UiSound::Decide);
      if (r.quitRequest) {
        r.quitRequest = 0;
        d.answered = 0;
      }
    }
    if (d.answered && r.titleRequest) CarryOutTitleRequest(window, yes);
    if (d.answered && r.overwriteRequest) CarryOutOverwriteRequest(yes);
    if (d.answered && r.loadRequest) CarryOutLoadRequest(window, yes);
    CarryOutReplayActions(yes);
    // An answer no request waits for (the request was withdrawn) is spent here.
    d.answered = 0;
  }
  ServeCloseRequest(window);
}

int IsConfirmDialogOpen() { return g_confirmDialog.open ? 1 : 0; }
int IsConfirmDialogShown() { return (g_confirmDialog.open || g_confirmDialog.fading) ? 1 : 0; }
int IsConfirmOrSystemMenuOpen() { return (g_confirmDialog.open || IsSystemMenuOpen()) ? 1 : 0; }

void RequestConfirmDialogRedraw() {
  if (g_confirmDialog.open) g_confirmDialog.repaint = 1;
}

int GetConfirmDialogAnswer() { return g_confirmDialog.answer; }
void SetConfirmDialogAnswer(int answer) { g_confirmDialog.answer = answer; }

void HandleConfirmDialogKeys(const InputButtons* keys, const InputButtons* pad) {
  static const InputButtons kNothing{};
  const InputButtons& k = keys ? *keys : kNothing;
  const InputButtons& p = pad ? *pad : kNothing;
  auto pressedKey = [&](KeyBit b) { return (k.pressed & Bit(b)) != 0; };
  auto pressedPad = [&](PadBit b) { return (p.pressed & Bit(b)) != 0; };
  ConfirmDialog& d = g_confirmDialog;
  const int before = d.answer;
  if (pressedKey(KeyBit::Left) || pressedKey(KeyBit::Up) || pressedPad(PadBit::Up) ||
      pressedPad(PadBit::Left)) {
    if (d.answer == ConfirmAnswer::None || d.answer == ConfirmAnswer::No) d.answer = ConfirmAnswer::Yes;
  }
  if (pressedKey(KeyBit::Right) || pressedKey(KeyBit::Down) || pressedPad(PadBit::Down) ||
      pressedPad(PadBit::Right)) {
    if (d.answer == ConfirmAnswer::None)
      d.answer = ConfirmAnswer::Yes;
    else if (d.answer == ConfirmAnswer::Yes)
      d.answer = ConfirmAnswer::No;
  }
  if (d.answer != before) {
    d.repaint = 1;
    PlayUiSound(UiSound::Hover);
  }
  const bool decide = pressedKey(KeyBit::Return) || pressedPad(PadBit::Button0);
  const bool cancel = pressedKey(KeyBit::Space) || pressedPad(PadBit::Button1);
  if (decide && (d.answer == ConfirmAnswer::Yes || d.answer == ConfirmAnswer::No)) {
    CloseConfirmDialog();
  } else if (cancel) {
    d.answer = ConfirmAnswer::Cancel;
    CloseConfirmDialog();
  }
}

void SetQuitRequest() { g_pendingRequests.quitRequest = 1; }
int IsQuitRequestPending() { return g_pendingRequests.quitRequest ? 1 : 0; }
void SetTitleRequest() { g_pendingRequests.titleRequest = 1; }

void RequestLoad(int slot) {
  g_pendingRequests.pendingLoadSlot = slot;
  g_pendingRequests.loadRequest = 1;
}
