// Mouse into commands. Each handler walks the chain of the keys (confirmation dialog, click-skippable
// script, script lock, open screen, game) and acts for the first link that applies. Some screens
// only take the pointer once their transition or fade is over (until then it goes on down the
// chain); the others hold it and do nothing meanwhile.
#include "screens/mouse_commands.h"

#include "devices/movie/movie.h"
#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "saves/saves.h"
#include "scene/face_portrait.h"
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
#include "screens/input_commands.h"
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
#include "text/reveal.h"
#include "text/window.h"

int32_t g_backlogWheelFrames;

namespace {

// Where dialogs put the pointer: between their two buttons.
constexpr int kDialogGlideX = 446, kDialogGlideY = 302;
constexpr uint32_t kGlideMs = 250;
// Only the sign of the wheel value is used, so a fast turn moves the view by this same step in
// each pass.
constexpr int kBackgroundWheelStep = 8;

MessageState& Msg() { return g_messageState; }
bool Hidden() { return Msg().hiddenByUser != 0; }
bool ChoiceOpen() { return g_choices.active != 0; }
bool WindowFading() { return g_messageWindowFade.fading != 0; }
bool Transition() { return IsTransitionActive() != 0; }
bool SavingEnabled() { return g_saveDisabled == 0; }
bool ScriptTimerIdle() { return !g_scriptTimer.running && !g_scriptTimer.waiting; }
bool MessageOrChoice() { return Msg().waitClick || ChoiceOpen(); }
// The comparison is made unsigned, before the cast, so even a huge count comes out as kChoiceRows
// and never as a negative number. Loops over g_choices.entries rely on this bound.
int ChoiceCount() {
  return int(g_choices.count < uint32_t(kChoiceRows) ? g_choices.count : uint32_t(kChoiceRows));
}

void GlideToDialogWhenShown(int shown) {
  if (shown) StartCursorGlide(kDialogGlideX, kDialogGlideY, kGlideMs);
}

// The pointer onto the system menu's Save item (Config while saving is disabled), then the menu.
void OpenSystemMenuByMouse() {
  int x = 0, y = 0;
  // Without a target the pointer stays where it is, and the menu opens all the same.
  if (GetSystemMenuGlideTarget(&x, &y)) StartCursorGlide(x, y, kGlideMs);
  PlayUiSound(UiSound::Decide);
  g_mouseCommandCalls.openSystemMenu();
}

// ---- Hover and wheel.

// The game's hover: hotspots, the window's buttons, the choice rows; then the wheel.
void GameMouseMove(int x, int y, int wheel) {
  // Hotspots, message window and background view are independent tests, not a chain, so one pass
  // can serve several of them. The same wheel turn can act on the message and also scroll the
  // view.
  MessageState& m = Msg();
  if (IsHotspotMapLoaded()) SelectHotspot(HitTestHotspot(x, y));
  if (MessageOrChoice()) {
    const int hit = HitTestMessageWindow(x, y);
    // Anything but a button number is stored as 0. GameLeftClick acts on this stored value and
    // does not test the pointer again, so a click hits the button that the last hover pass found.
    g_messageWindowSkin.hoveredButton = hit >= 1 && hit <= kWindowButtonCount ? hit : 0;
    if (ChoiceOpen() && !Transition() && !IsRecomposeRequested()) {
      const int row = ChoiceRowAtPoint(x, y);
      // Every row is visited, so moving from row 1 to row 3 clears the one mark and sets the other
      // in the same pass. A row value that matches no index clears them all.
      for (int i = 0; i < ChoiceCount(); ++i) {
        ChoiceEntry& e = g_choices.entries[i];
        if (i == row) {
          if (e.hovered) continue;
          e.hovered = 1;
          // With the window hidden the row is still marked, but without sound or redraw. Since the
          // mark is then already set, showing the window again does not play the sound for that
          // row.
          if (!Hidden()) {
            PlayUiSound(UiSound::Hover);
            g_choices.dirty = 1;
          }
        } else if (e.hovered) {
          e.hovered = 0;
          g_choices.dirty = 1;
        }
      }
    }
    // A wheel turn counts only while the window is visible, settled and not held by a timed reveal
    // or a script timer. Turning up is also refused during skipping, turning down is not.
    if (!Hidden() && !WindowFading() && !Transition() && !m.timedReveal && !IsRecomposeRequested() &&
        ScriptTimerIdle()) {
      if (wheel > 0 && !IsSkipping())
        g_mouseCommandCalls.openBacklog();
      else if (wheel < 0)
        AdvanceMessage(0);
    }
  }
  if (g_wheelScrollsBackground && !Transition() && wheel != 0)
    MoveBackgroundView(0, wheel < 0 ? kBackgroundWheelStep : -kBackgroundWheelStep);
}

// hoveredBefore has to come from the caller: HandleMouseMoveAndWheel has already reset the menu's
// mark to 0, so comparing with the current mark would call the sound routine in every pass over an
// item.
void SystemMenuMouseMove(int x, int y, int hoveredBefore) {
  const MouseCommandCalls& c = g_mouseCommandCalls;
  const int item = c.hitTestSystemMenu(x, y);
  c.setSystemMenuHovered(item);
  if (item != hoveredBefore) c.playSystemMenuHoverSound();
}

// ---- Left click.

void WindowButtonCommand(int button) {
  // The caller has checked the button's range and that the window is visible and not fading. What
  // depends on the single button is tested in its own case, and a refused press ends without a
  // sound.
  MessageState& m = Msg();
  // A timed reveal bars the backlog, the system menu, quick save, quick load and hiding; Skip,
  // Auto and voice replay do not look at it.
  const bool revealFree = !m.timedReveal;
  switch (static_cast<WindowButtonId>(button)) {
    case WindowButtonId::Skip:
      // With choices open there is nothing to skip yet, so the button only toggles whether
      // skipping resumes after the choice. Otherwise skipping starts for a read message, or for an
      // unread one when SkipReadOnly is 0.
      if (ChoiceOpen()) {
        PlayUiSound(UiSound::Decide);
        m.resumeSkipAfterChoice = m.resumeSkipAfterChoice ? 0 : 1;
      } else if (!m.skipThisMessage && (m.isRead || !g_gameConfig[ConfigIndex::SkipReadOnly])) {
        PlayUiSound(UiSound::Decide);
        StartSkipping();
      }
      break;
    case WindowButtonId::Backlog:
      if (revealFree && ScriptTimerIdle()) {
        PlayUiSound(UiSound::Decide);
        g_mouseCommandCalls.openBacklog();
        UpdateWindowButtonStates();
      }
      break;
    case WindowButtonId::Auto:
      g_autoMode.on = g_autoMode.on ? 0 : 1;
      PlayUiSound(UiSound::Decide);
      // With the text already complete, the automatic wait counts from this click. If text is
      // still appearing or fading, no start time is taken here.
      if (m.fullyShown && !AreTextFadesPending()) {
        g_autoMode.waitStartMs = platform::NowMs();
        g_autoMode.waitStarted = 1;
      }
      break;
    case WindowButtonId::VoiceReplay:
      if (CanReplayVoice()) ReplayVoice(0, 1);
      break;
    case WindowButtonId::SystemMenu:
      if (revealFree && ScriptTimerIdle()) {
        OpenSystemMenuByMouse();
        UpdateWindowButtonStates();
      }
      break;
    case WindowButtonId::QuickSave:
      // A greyed button does nothing (a scene being replayed is not the player's game).
      if (!AreQuickSaveButtonsDisabled() && revealFree && ScriptTimerIdle()) g_mouseCommandCalls.quickSave();
      break;
    case WindowButtonId::QuickLoad:
      if (!AreQuickSaveButtonsDisabled() && revealFree) {
        // Slot 0 means that there is no quick save, and the press then does nothing.
        if (const int slot = GetNewestQuickSaveSlot()) {
          PlayUiSound(UiSound::Decide);
          // The slot must be requested before the dialog opens, because the dialog can answer
          // itself at once and the load then needs to know its slot.
          RequestLoad(slot);
          GlideToDialogWhenShown(OpenConfirmDialog(-1, 5));
          // Also when the dialog answered itself and the load has happened.
          PauseGameClock();
          g_menuBackdropValid = 0;
          DrawMenuBackdrop();
          StartTransition(25, 200);
        }
      }
      break;
    case WindowButtonId::Hide:
      if (!m.skipThisMessage && revealFree && ScriptTimerIdle()) {
        PlayUiSound(UiSound::Cancel);
        m.hiddenByUser = 1;
      }
      break;
  }
}

// The order decides what a click is spent on. Stopping a skip, cutting a transition, pressing a
// window button, cutting layer motion and stopping the inset frame each end the click; ending
// sounds, a screen effect or a click wait does not, so the same click can go on to advance the
// message.
void GameLeftClick(platform::Window* window, int x, int y) {
  MessageState& m = Msg();
  if (IsSkipping()) {
    StopSkipping();
    // With a hotspot map loaded, the click that stops skipping also goes on to answer the map.
    if (!IsHotspotMapLoaded()) return;
  }
  if (Transition()) {
    g_transition.type = 0;  // its next step ends it as a cut
    return;
  }
  // 1 reports a left click and GameRightClick reports -1. The hotspot itself was selected earlier
  // by GameMouseMove.
  if (IsHotspotMapLoaded()) SetHotspotResult(1);
  const int button = g_messageWindowSkin.hoveredButton;
  // This comes before the stops below, so pressing a window button leaves waited sounds, a running
  // screen effect and the voice of a click wait alone.
  if (MessageOrChoice() && !Hidden() && !WindowFading() && button >= 1 && button <= kWindowButtonCount) {
    WindowButtonCommand(button);
    return;
  }
  StopWaitedSoundEffects();
  if (IsScreenEffectRunning()) EndScreenEffectByPlayer();
  if (g_clickWait.waiting) {
    // A click always fades the voice out, whatever the keep-voice setting says.
    StopVoice(-1);
    g_clickWait.waiting = 0;
  }
  // A true result uses up the click; otherwise the player would lose the message along with the
  // motion.
  if (CutLayerClocksShort()) return;
  if (g_insetFrame.shown && g_insetFrame.moving) {
    g_insetFrame.moving = 0;
    return;
  }
  // A keyword link under the pointer takes precedence over advancing, so clicking a link does not
  // also turn the message.
  if (m.waitClick && !Hidden() && !ChoiceOpen() && !Transition() && !WindowFading()) {
    const int keyword = FindGameLinkAtPoint(x, y);
    if (keyword >= 0)
      OpenKeywordDetail(keyword, 0);
    else
      AdvanceMessage(1);
  }
  if (ChoiceOpen() && !Hidden() && !Transition() && !IsChoiceWindowFading()) {
    const int row = ChoiceRowAtPoint(x, y);
    if (row >= 0) ChooseChoiceRow(row, window);
    const int keyword = FindGameLinkAtPoint(x, y);
    if (keyword >= 0) OpenKeywordDetail(keyword, 0);
  }
  SkipSkippableMovie();
  // Showing the window again is left to the end on purpose. The message and choice branches above
  // refuse a hidden window, so the click that brings it back neither advances the text nor picks a
  // row; clearing the flag earlier would let it do both.
  if (Hidden()) {
    PlayUiSound(UiSound::Cancel);
    m.hiddenByUser = 0;
  }
}

void SystemMenuClick() {
  const MouseCommandCalls& c = g_mouseCommandCalls;
  // The item is the one marked by the last hover pass; the click position is not looked at. An
  // item of 0 falls to the default case and leaves the menu open.
  const int item = c.getSystemMenuHovered();
  if (item > 0) PlayUiSound(UiSound::Decide);
  switch (item) {
    case 1:
      if (SavingEnabled()) {
        LeaveSystemMenu();
        OpenSaveLoadScreen(0, 1);
      }
      break;
    case 2:
      // Loading needs saving to be enabled as well as a save to exist; failing either, the menu
      // stays open.
      if (SavingEnabled() && SaveExists()) {
        LeaveSystemMenu();
        OpenSaveLoadScreen(1, 1);
      }
      break;
    case 3:
      LeaveSystemMenu();
      OpenConfigScreen(GetConfigScreenPage() + 1, 0);
      break;
    case 4:
      // As with RequestLoad in WindowButtonCommand, the request is set before the dialog opens, so
      // that it is in place if the dialog answers itself. Quitting below keeps the same order.
      SetTitleRequest();
      GlideToDialogWhenShown(OpenConfirmDialog(-1, 2));
      LeaveSystemMenu();
      break;
    case 6:
      SetQuitRequest();
      GlideToDialogWhenShown(OpenConfirmDialog(-1, 3));
      LeaveSystemMenu();
      break;
    case 5:
      c.closeSystemMenu();
      break;
    default:
      break;
  }
}

// ---- Right click.

void GameRightClick(platform::Window* window) {
  MessageState& m = Msg();
  // The map gets its answer before the guard below, so a right click reaches it even when no
  // message or choice is waiting.
  if (IsHotspotMapLoaded()) SetHotspotResult(-1);
  if (!MessageOrChoice() || m.skipMode || WindowFading() || Transition() || m.timedReveal) return;
  const int action = g_gameConfig[ConfigIndex::RightClickAction];
  // Minimising is tested before the hidden window, so with setting 2 a right click never shows the
  // window again. With setting 1 a hidden window takes one click to come back and a second to open
  // the menu.
  if (action == 2) {
    g_keyCommandCalls.minimiseWindow(window);
  } else if (Hidden()) {
    PlayUiSound(UiSound::Cancel);
    m.hiddenByUser = 0;
  } else if (action == 0) {
    PlayUiSound(UiSound::Cancel);
    m.hiddenByUser = 1;
  } else if (action == 1 && !IsSystemMenuFading()) {
    OpenSystemMenuByMouse();
  }
}

}  // namespace

MouseCommandCalls DefaultMouseCommandCalls() {
  // The braces set every pointer to null. The handlers call through the table without testing, so
  // a field added to MouseCommandCalls needs its line here too.
  MouseCommandCalls c{};
  c.hitTestConfirmDialog = HitTestConfirmDialog;
  c.getConfirmDialogAnswer = GetConfirmDialogAnswer;
  c.setConfirmDialogAnswer = SetConfirmDialogAnswer;
  c.closeConfirmDialog = CloseConfirmDialog;
  c.saveLoadMouseMove = HandleSaveLoadScreenMouseMove;
  c.saveLoadClick = HandleSaveLoadScreenClick;
  c.closeSaveLoadScreen = CloseSaveLoadScreen;
  c.configMouseMove = HandleConfigScreenMouseMove;
  c.applyConfigItem = ApplyConfigItem;
  c.closeConfigScreen = CloseConfigScreen;
  c.keywordDetailMouseMove = HandleKeywordDetailMouseMove;
  c.keywordDetailClick = HandleKeywordDetailClick;
  c.keywordDetailBackToList = KeywordDetailBackToList;
  c.keywordListMouseMove = HandleKeywordListMouseMove;
  c.keywordListClick = HandleKeywordListClick;
  c.closeKeywordList = CloseKeywordList;
  c.backlogMouseMove = HandleBacklogScreenMouseMove;
  c.backlogClick = HandleBacklogClick;
  c.closeBacklogScreen = CloseBacklogScreen;
  c.hitTestSystemMenu = HitTestSystemMenu;
  c.getSystemMenuHovered = GetSystemMenuHovered;
  c.setSystemMenuHovered = SetSystemMenuHovered;
  c.playSystemMenuHoverSound = PlaySystemMenuHoverSound;
  c.closeSystemMenu = CloseSystemMenu;
  c.hxrMouseMove = HandleHxrMouseMove;
  c.hxrClick = HandleHxrClick;
  c.hxrDrop = HandleHxrDrop;
  c.returnToGame = ReturnToGame;
  c.openBacklog = OpenBacklog;
  c.openSystemMenu = OpenSystemMenu;
  c.quickSave = QuickSave;
  return c;
}

// The table is filled by a function call during static initialisation, so static initialisers in
// other files must not count on it being ready.
MouseCommandCalls g_mouseCommandCalls = DefaultMouseCommandCalls();
int32_t g_wheelScrollsBackground;

void HandleMouseMoveAndWheel(int x, int y, int wheel) {
  const KeyCommandCalls& k = g_keyCommandCalls;
  const MouseCommandCalls& c = g_mouseCommandCalls;
  // The backlog's wheel goes one line at the first pass of a turn, two at the following ones; any
  // other pass ends the turn.
  const int32_t wheelFramesBefore = g_backlogWheelFrames;
  // The count is zeroed for every pass, and only the backlog branch puts it back, one higher. That
  // way no other branch has to remember to end the turn.
  g_backlogWheelFrames = 0;

  // Whatever link handles the pointer, the game's hover marks start cleared; the link that owns
  // one sets it again.
  const int menuHoveredBefore = c.getSystemMenuHovered();
  g_messageWindowSkin.hoveredButton = 0;
  c.setSystemMenuHovered(0);
  SelectHotspot(0);

  if (k.isConfirmDialogOpen()) {
    const int hit = c.hitTestConfirmDialog(x, y);
    // Moving off both buttons gives -1: the focus is dropped and redrawn without a sound, and a
    // left click then does nothing until a button is focused again.
    if (hit != c.getConfirmDialogAnswer()) {
      if (hit >= 0) PlayUiSound(UiSound::Hover);
      RequestConfirmDialogRedraw();
      c.setConfirmDialogAnswer(hit);
    }
  } else if (g_scriptLock) {
    // A cut scene: the pointer does nothing.
  } else if (k.isSaveLoadScreenOpen() && !Transition()) {
    c.saveLoadMouseMove(x, y);
  } else if (k.isConfigScreenOpen() && !Transition()) {
    c.configMouseMove(x, y);
  } else if (k.isKeywordDetailOpen()) {
    c.keywordDetailMouseMove(x, y);
  } else if (k.isKeywordListOpen()) {
    c.keywordListMouseMove(x, y, wheel);
  } else if (k.isBacklogScreenOpen() && !Transition()) {
    if (wheel != 0) g_backlogWheelFrames = wheelFramesBefore + 1;
    // Four passes with wheel values 1, 1, 0, 1 leave the count at 1, 2, 0, 1 and ask for 1, 2, 0
    // and 1 lines.
    c.backlogMouseMove(x, y, wheel, wheel == 0 ? 0 : g_backlogWheelFrames > 1 ? 2 : 1);
  } else if (k.isSystemMenuOpen() && !IsSystemMenuFading() && !Transition()) {
    SystemMenuMouseMove(x, y, menuHoveredBefore);
  } else if (k.isHxrScreenOpen()) {
    if (!Transition()) c.hxrMouseMove(wheel, x, y);
  } else {
    GameMouseMove(x, y, wheel);
  }
}

void HandleLeftClick(platform::Window* window, int x, int y) {
  const KeyCommandCalls& k = g_keyCommandCalls;
  const MouseCommandCalls& c = g_mouseCommandCalls;
  if (k.isConfirmDialogOpen()) {
    const int focus = c.getConfirmDialogAnswer();
    // The focused answer decides, not the click position. With the focus at -1 the dialog stays
    // open, and the click is still kept from everything behind it.
    if (!Transition() && (focus == 0 || focus == 1)) c.closeConfirmDialog();
    return;
  }
  // The lock is read only after the abort, so the state AbortSkippableScript leaves behind decides
  // whether this same click goes on to a screen or the game.
  if (g_clickSkippable) AbortSkippableScript();
  if (g_scriptLock) return;
  // During the transition the click passes down the chain. With no other screen open and no
  // skipping it ends in GameLeftClick, which turns the transition into a cut.
  if (k.isSaveLoadScreenOpen() && !Transition()) {
    c.saveLoadClick(x, y);
  } else if (k.isConfigScreenOpen()) {
    c.applyConfigItem(window, 0, x, y);
  } else if (k.isKeywordDetailOpen()) {
    if (!Transition()) c.keywordDetailClick(x, y);
  } else if (k.isKeywordListOpen()) {
    if (!Transition()) c.keywordListClick(x, y);
  } else if (k.isBacklogScreenOpen()) {
    if (!Transition()) c.backlogClick(y, 0, 1, x);
  } else if (k.isSystemMenuOpen()) {
    if (!IsSystemMenuFading()) SystemMenuClick();
  } else if (k.isHxrScreenOpen()) {
    if (Transition()) return;
    c.hxrClick(g_transition.pageShown, x, y, 0);
    // The click may have closed the screen, so its state is asked again. Only after a close is
    // there something to follow: the requested playback, or else the return to the game.
    if (k.isHxrScreenOpen()) return;
    if (IsHxrPlaybackRequested())
      CallHxrSubScript();
    else
      c.returnToGame();
  } else {
    GameLeftClick(window, x, y);
  }
}

void HandleRightClick(platform::Window* window, int x, int y) {
  const KeyCommandCalls& k = g_keyCommandCalls;
  const MouseCommandCalls& c = g_mouseCommandCalls;
  if (k.isConfirmDialogOpen()) {
    if (!Transition()) {
      // The answer must be set first, because the dialog closes with whatever answer it holds, and
      // that may still be a focused Yes.
      c.setConfirmDialogAnswer(3);  // Cancel
      c.closeConfirmDialog();
    }
  } else if (g_scriptLock) {
    // A cut scene: nothing.
  } else if (k.isSaveLoadScreenOpen()) {
    if (Transition()) return;
    PlayUiSound(UiSound::Cancel);
    c.closeSaveLoadScreen(300);
    c.returnToGame();
  } else if (k.isConfigScreenOpen()) {
    if (Transition()) return;
    PlayUiSound(UiSound::Cancel);
    c.closeConfigScreen(300);
    c.returnToGame();
  } else if (k.isKeywordDetailOpen()) {
    // The detail page only steps back to the list, so leaving the glossary from there takes a
    // second right click.
    c.keywordDetailBackToList();
  } else if (k.isKeywordListOpen()) {
    c.closeKeywordList();
    RedrawMessageText(0);
    c.returnToGame();
  } else if (k.isBacklogScreenOpen()) {
    if (Transition()) return;
    PlayUiSound(UiSound::Cancel);
    c.closeBacklogScreen();
  } else if (k.isSystemMenuOpen() && !Transition() && !IsSystemMenuFading()) {
    // While the menu is fading the click falls through to GameRightClick, whose own fade test
    // keeps it from opening the menu again.
    PlayUiSound(UiSound::Cancel);
    c.closeSystemMenu();
  } else if (k.isHxrScreenOpen() && !Transition()) {
    c.hxrClick(g_transition.pageShown, x, y, 1);
    if (!k.isHxrScreenOpen()) c.returnToGame();
  } else {
    GameRightClick(window);
  }
}

void HandleMiddleClick() {
  const KeyCommandCalls& k = g_keyCommandCalls;
  const MessageState& m = Msg();
  // The menu belongs to the game: over another screen it would open where neither keys nor pointer
  // reach it, and offer saving from the glossary, the backlog or the replay screen; under a
  // full-screen movie it would take the keys unseen.
  const bool screenOpen = k.isSystemMenuOpen() || k.isConfigScreenOpen() || k.isSaveLoadScreenOpen() ||
                          k.isKeywordDetailOpen() || k.isKeywordListOpen() || k.isBacklogScreenOpen() ||
                          k.isHxrScreenOpen() || g_movieMode == 1 || g_movieMode == 2;
  // The middle button serves only setting 0, where the right button hides the window and so cannot
  // open the menu. Unlike GameRightClick this does not ask for a waiting message or choice.
  if (g_gameConfig[ConfigIndex::RightClickAction] != 0 || g_scriptLock || screenOpen || Hidden() ||
      m.skipMode || WindowFading() || Transition() || m.timedReveal)
    return;
  OpenSystemMenuByMouse();
}

void HandleMouseRelease() {
  // Both releases are called whichever screen is open; only the drop on the replay screen depends
  // on its being open.
  ReleaseConfigSlider();
  ReleaseBacklogScrollBar();
  if (g_keyCommandCalls.isHxrScreenOpen()) g_mouseCommandCalls.hxrDrop();
}
