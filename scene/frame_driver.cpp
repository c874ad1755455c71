/*
 * Builds and presents one frame: UpdateAndPresentFrame chooses a path, draws the picture on plane
 * 1 and sends it to the output. Scenes are composed on one of two pages; FlipPages makes that page
 * the shown one, and its copy on plane 1 is what overlays, message window and menus are drawn
 * over. Open modal screens take a shorter path without overlays or window, unless a recompose was
 * served. The drawing routines are reached through g_frameDriverCalls, while pages, clocks and
 * dirty flags are shared globals, so the order of steps matters.
 */
#include "scene/frame_driver.h"

#include <algorithm>

#include "devices/movie/movie.h"
#include "devices/sound/sound_channels.h"
#include "devices/sound/voice_pan.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/screen_record.h"
#include "display/transition.h"
#include "scene/animation.h"
#include "scene/effect_animations.h"
#include "scene/face_portrait.h"
#include "scene/fog_fairy.h"
#include "scene/layer_geometry.h"
#include "scene/layer_motion.h"
#include "scene/overlays.h"
#include "scene/repaint.h"
#include "scene/scene.h"
#include "scene/screen_effects.h"
#include "scene/weather.h"
#include "screens/backlog_screen.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/glossary.h"
#include "screens/replay_screen.h"
#include "screens/save_load_screen.h"
#include "screens/system_menu.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/timers.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "shell/startup_config.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

// Nonzero sends a frame without a full-screen movie into RunModalPath, even with no modal screen
// open. It stays set while a transition runs or the save/load screen is open, and is served
// afterwards.
int32_t g_recomposeRequested;
// One flag shared by the save/load, keyword, backlog and menu branches of RunModalPath; the branch
// that draws clears it.
int32_t g_modalScreenDirty;
int32_t g_modalTextDirty;

namespace {

constexpr RECT kWholeScreen{0, 0, 1024, 768};
constexpr RECT kChoiceBox{248, 70, 780, 408};

int g_softwareStretchSetting = -1;  // -1: not read yet

void CopyPlane(PlaneId dst, PlaneId src) { BlitOne(dst, src, &kWholeScreen, &kWholeScreen); }

// Reads the startup configuration once and keeps the answer until ReloadFrameDisplaySettings sets
// it back to -1.
int SoftwareStretchSetting() {
  if (g_softwareStretchSetting < 0) {
    StartupConfig config;
    ReadStartupConfig(&config);
    g_softwareStretchSetting = config.softwareStretch ? 1 : 0;
  }
  return g_softwareStretchSetting;
}

bool AnySoundEffectWait() {
  for (const SeChannel& c : g_seChannels)
    if (c.waitForEnd || c.waitForFade) return true;
  return false;
}

// Sprite layers that draw random parts every frame.
bool AnyRandomPartsLayer() {
  for (int n = 1; n < kLayerCount; ++n)
    if (g_layers[n].visible && (g_layers[n].colourFilter == 18 || g_layers[n].colourFilter == 19))
      return true;
  return false;
}

// The screens over the scene, then the output.
void DrawScreensAndPresent(const FrameDriverCalls& c, int ticks, uint32_t nowMs) {
  c.drawSystemMenu(ticks);
  if (c.isOverlayPictureShown()) c.drawOverlayPicture(nowMs);
  if (c.isConfirmDialogShown()) c.drawConfirmDialog(ticks);
  // Drawing on plane 1 is only recorded until here, so it must be carried out before the plane is
  // copied or scaled.
  EndScreenFrame();
  const int software = c.isSoftwareStretch();
  if (!software) c.copyScreenToTexture();
  c.scaleFrameToOutput(software);
}

// The modal path. Returns true when the frame goes on with the scene path (a served recompose).
bool RunModalPath(const FrameDriverCalls& c, uint32_t elapsedMs, const ClientPoint* cursorPos) {
  int configDrew = 0;
  const int configOpen = c.isConfigScreenOpen();
  // The configuration screen is drawn ahead of the branches below, and configDrew remembers
  // whether there is a new page to flip to. During a transition it is left alone and its text flag
  // stays set.
  if (configOpen && !g_transition.active) {
    configDrew = c.drawConfigScreen(g_modalTextDirty);
    g_modalTextDirty = 0;
    c.clearConfigScreenRedraw();
  }
  // A running transition has the frame to itself: no flip and no page copy happen here, and the
  // other screens keep their dirty flags for later.
  if (g_transition.active) {
    c.stepTransition();
    return false;
  }
  if (c.isSaveLoadScreenOpen()) {
    if (g_modalScreenDirty) {
      c.drawSaveLoadScreen();
      g_modalScreenDirty = 0;
      FlipPages();
    }
  } else if (g_recomposeRequested) {
    // Cleared before composing, so a request raised during composeScene is kept for the next
    // frame.
    g_recomposeRequested = 0;
    c.composeScene(0);
    FlipPages();
    c.resumeGameClock(0);
    // The scene path goes on from here and copies the newly shown page to plane 1 itself.
    return true;
  } else if (c.isHxrScreenOpen()) {
    if (c.drawHxrScreen(elapsedMs, g_transition.pageComposing, cursorPos)) FlipPages();
  } else if (c.isKeywordDetailOpen()) {
    if (g_modalScreenDirty) {
      c.drawKeywordDetail();
      g_modalScreenDirty = 0;
      FlipPages();
    }
  } else if (c.isKeywordListOpen()) {
    if (g_modalScreenDirty) {
      c.drawKeywordList();
      g_modalScreenDirty = 0;
      FlipPages();
    }
  } else {
    if (configOpen && configDrew) FlipPages();
    const int backlogOpen = c.isBacklogScreenOpen();
    if (backlogOpen && g_modalScreenDirty) {
      c.drawBacklogScreen();
      FlipPages();
      g_modalScreenDirty = 0;
    }
    // A confirm dialog needs the backdrop only when it stands alone; over the configuration or
    // backlog screen that screen's page already serves as its background.
    const bool menu = c.isSystemMenuOpen() || (c.isConfirmDialogOpen() && !configOpen && !backlogOpen);
    if (menu && g_modalScreenDirty) {
      // The backdrop may have been drawn on the composing page. It is then copied onto the shown
      // page instead of flipping, so both pages hold the same picture.
      if (c.drawMenuBackdrop() == g_transition.pageComposing)
        CopyPlane(g_transition.pageShown, g_transition.pageComposing);
      g_modalScreenDirty = 0;
    }
  }
  // Repeated on modal frames where nothing was redrawn, because DrawScreensAndPresent draws over a
  // fresh copy of the page.
  CopyShownPageToScreen();
  return false;
}

}  // namespace

// With A composing and B shown, A becomes shown and B is composed next. Call it only after the
// composing page is complete.
void FlipPages() {
  g_transition.pageShown = g_transition.pageComposing;
  g_transition.pageComposing = g_transition.pageComposing == kPageA ? kPageB : kPageA;
}

void CopyShownPageToScreen() { CopyPlane(1, g_transition.pageShown); }

void ReloadFrameDisplaySettings() { g_softwareStretchSetting = -1; }

int IsRecomposeRequested() { return g_recomposeRequested ? 1 : 0; }

void UpdateAndPresentFrame(uint32_t elapsedMs, uint32_t nowMs, const ClientPoint* cursorPos) {
  const FrameDriverCalls& c = g_frameDriverCalls;
  // 1. Ticks.
  const int32_t passes = int32_t(elapsedMs) / 15;
  const int rawTicks = std::max(passes, 1);
  const int ticks = std::min(rawTicks, 8);

  // 2. A Direct3D effect draws the frame alone.
  if (c.isD3DSceneActive()) {
    c.renderD3DEffects(elapsedMs);
    c.scaleFrameToOutput(c.isSoftwareStretch());
    return;
  }

  // Plane 1's drawing is recorded up to the output; a pass that returns before it is carried out on
  // the way out.
  BeginScreenFrame();
  // After DrawScreensAndPresent this is a second EndScreenFrame for the same frame, so that
  // function must accept being called again.
  struct EndOnReturn {
    ~EndOnReturn() { EndScreenFrame(); }
  } endOnReturn;

  // 3. Movie frames that feed the scene.
  const int noRewind = SystemVar(SystemVariable::MoviePlaysOnce) != 0;
  // The movie picture goes into its plane before any composeScene below, which can then use the
  // new frame.
  if (g_movieMode == 3)
    c.drawMovieFrame(kBackgroundPlane, &kWholeScreen, noRewind);
  else if (g_movieMode == 4)
    c.drawMovieFrame(kInsetFramePlane, &g_insetFrame.pictureRect, noRewind);

  // 4. The path.
  const bool fullScreenMovie = g_movieMode == 1 || g_movieMode == 2;
  const bool modal =
      !fullScreenMovie && (c.isHxrScreenOpen() || c.isSaveLoadScreenOpen() || c.isConfigScreenOpen() ||
                           c.isBacklogScreenOpen() || c.isSystemMenuOpen() || c.isConfirmDialogOpen() ||
                           c.isKeywordDetailOpen() || c.isKeywordListOpen() || g_recomposeRequested);
  if (modal && !RunModalPath(c, elapsedMs, cursorPos)) {
    DrawScreensAndPresent(c, ticks, nowMs);
    return;
  }

  // 6 and 7. The scene path.
  bool underWindow = false;
  // Taken before anything is stepped: a transition or move may end during this frame, and step 9
  // still has to treat the frame as busy.
  bool transitionAtStart = false, moveClockWasActive = false, zoomClockWasActive = false,
       insetWasMoving = false;
  bool fogAdvances = true;
  if (fullScreenMovie) {
    fogAdvances = false;
    // A nonzero result ends the movie: the mode is reset, the movie released, and the scene
    // composed and shown in the same frame so that no stale picture is left.
    if (c.drawMovieFrame(1, &kWholeScreen, noRewind)) {
      g_movieMode = 0;
      c.releaseMovie();
      c.composeScene(0);
      FlipPages();
      underWindow = true;
      CopyShownPageToScreen();
    }
  } else {
    transitionAtStart = g_transition.active != 0;
    moveClockWasActive = g_layerMoveClock.active != 0;
    zoomClockWasActive = g_layerZoomClock.active != 0;
    insetWasMoving = c.isInsetFrameMovingOrScrolling() != 0;
    const bool backgroundMovie = g_movieMode == 3 || g_movieMode == 4;
    bool changed = false;
    uint32_t animationChanges = 0;
    bool randomParts = false;
    if (g_transition.active) {
      // A movie in the background changes the scene during a transition too, so the scene is
      // composed before the transition takes its step.
      if (backgroundMovie) c.composeScene(0);
      c.stepTransition();
      if (SystemVar(SystemVariable::KeepWindowDuringWaits)) underWindow = true;
    } else {
      animationChanges = c.stepAnimations(0);
      randomParts = AnyRandomPartsLayer();
    }
    if (insetWasMoving) {
      c.updateInsetFrame();
      changed = true;
    }
    // Tested again because stepTransition may just have ended the transition; moves and zooms then
    // go on in this same frame.
    if (!g_transition.active) {
      if (g_layerMoveClock.active && c.updateLayerMotion()) changed = true;
      if (g_layerZoomClock.active && c.updateLayerZoom()) changed = true;
      if (backgroundMovie) changed = underWindow = true;
      const int filter = SystemVar(SystemVariable::ScreenFilter);
      // A running fog changes the picture each frame, so the scene is composed again, except under
      // screen filter 6.
      if (c.isFogRunning() && filter != 6) changed = underWindow = true;
      if (filter == 7) changed = underWindow = true;
    }
    // The changes gathered above share one composition and one flip.
    if (changed) {
      c.composeScene(0);
      FlipPages();
    }
    // The clocks are read afresh here, after their updates. While a move, zoom, inset motion or
    // transition still runs, animation changes do not cause a composition of their own.
    if ((animationChanges || randomParts) && !g_layerMoveClock.active && !g_layerZoomClock.active &&
        !c.isInsetFrameMovingOrScrolling() && !g_transition.active) {
      // Transformed layers are marked before composing, so that the new animation frame is
      // rendered into them.
      if (animationChanges)
        for (LayerRecord& l : g_layers)
          if (l.visible && l.transformed) l.rerender = 1;
      c.composeScene(0);
      FlipPages();
      underWindow = true;
    }
    if (!g_transition.active) CopyShownPageToScreen();
  }

  // 8. Scene overlays onto plane 1.
  if (fogAdvances && c.isFogRunning()) c.advanceFogEffect(elapsedMs);
  if (c.isFairyRunning()) {
    c.drawFairyEffect(elapsedMs);
    underWindow = true;
  }
  if (c.drawWeatherParticles(ticks)) underWindow = true;

  // These carry the choice flags to drawMessageWindow. The lambda below saves the old values here
  // before it forces the flags to 1.
  int choiceRows = 1, windowBase = 1;
  ConfigPoint pos{0, 680};
  GetMessageWindowPos(&pos);
  const bool novel = c.isNovelMode() != 0;
  const RECT windowRect = novel ? kWholeScreen : RECT{pos.x, pos.y, pos.x + 1024, pos.y + 190};
  const RECT tickerWindow{pos.x, pos.y, pos.x + 1024, pos.y + 190};
  // The box is 172 pixels each way (125 + 47 and 180 - 8), the same as kFaceBoxSize.
  const RECT faceRect{pos.x - 47, pos.y + 8, pos.x + 125, pos.y + 180};
  const bool waitsForClick = g_messageState.waitClick != 0;
  const bool choices = g_choices.active != 0;
  const bool keepWindow = SystemVar(SystemVariable::KeepWindowDuringWaits) != 0 && g_messageWindowFade.shown;
  // The bits follow the order of the rectangles passed to the drawing calls: 1 the window, 2 the
  // choice box, 4 the face. Nothing is repainted unless a click wait, choices or a kept window has
  // something on the screen to cover.
  auto overlapped = [&](int bits, bool ticker) {
    if (!bits || !(waitsForClick || choices || keepWindow)) return;
    if (bits & 1) {
      // For the ticker a kept window alone is not enough; the text is drawn again only while a
      // click is awaited.
      if (ticker ? waitsForClick : (waitsForClick || keepWindow)) {
        c.redrawMessageText(1);
        g_messageState.backdropDirty = 1;
      }
      if (choices) {
        windowBase = int(g_choices.opened);
        g_choices.opened = 1;
      }
    }
    if ((bits & 2) && choices) {
      choiceRows = int(g_choices.dirty);
      g_choices.dirty = 1;
    }
    if (bits & 4) c.flagFacePortraitRedraw();
  };
  // Effects are drawn before the ticker, so the ticker lies on top where they meet.
  if (c.effectManagerExists()) overlapped(c.drawEffectAnimations(&windowRect, &kChoiceBox, &faceRect), false);
  if (c.tickerExists()) {
    c.advanceTicker(ticks);
    overlapped(c.drawTicker(&tickerWindow, &kChoiceBox, &faceRect), true);
  }
  for (int i = 0; i < 6; ++i) {
    if (c.drawTargetMarker(i)) underWindow = true;
    c.advanceTargetMarker(i, elapsedMs);
  }
  if (underWindow) {
    choiceRows = int(g_choices.dirty);
    windowBase = int(g_choices.opened);
    c.redrawMessageText(1);
    g_messageState.backdropDirty = 1;
    c.flagFacePortraitRedraw();
  }
  // Sampled before runScreenEffect, which may finish the count; the comparison near the end of the
  // frame depends on this earlier value.
  const bool effectCounting =
      SystemVar(SystemVariable::KeepWindowDuringWaits) != 0 && c.isScreenEffectCounting();
  c.runScreenEffect(ticks);
  // If the backdrop is already dirty the text and face were flagged above, and a second request is
  // not needed.
  if (c.paintScreenFrame(elapsedMs) && !g_messageState.backdropDirty) {
    c.redrawMessageText(1);
    g_messageState.backdropDirty = 1;
    c.flagFacePortraitRedraw();
  }

  // 9. The message window and its text.
  auto textUpdate = [&](int t, int force) {
    if (novel)
      c.updateNovelText(t, force, elapsedMs);
    else
      c.updateWindowText(t, force, elapsedMs);
  };
  // The ordinary window drawing is held back while anything the script may wait for is running.
  // The start-of-frame flags keep the frame in which a motion ends out of it as well.
  const bool quiet = !transitionAtStart && !moveClockWasActive && !zoomClockWasActive && !effectCounting &&
                     !insetWasMoving && !g_clickWait.waiting && !g_scriptTimer.waiting &&
                     !AnySoundEffectWait();
  // The window is the background of the rest, so it comes first, then text, face and click icon.
  if (quiet) {
    c.drawMessageWindow(ticks, choiceRows, windowBase);
    textUpdate(ticks, 0);
    c.drawFaceImage();
    c.drawClickWaitIcon();
  } else {
    bool fadeRan = false;
    if (g_messageWindowFade.fading) {
      textUpdate(rawTicks, 0);
      // Keeps the layer-motion branch below from updating the text a second time in this frame.
      fadeRan = true;
    }
    if (keepWindow) {
      // A kept window is drawn again only when the backlog has an entry. The text update is forced
      // because ordinary stepping is on hold, and novel mode shows no face here.
      if (g_backlog.count >= 1) {
        g_messageFullRedraw = 1;
        textUpdate(ticks, 1);
        if (!novel) c.drawFaceImage();
      }
      if (transitionAtStart && !g_transition.active) g_messageWindowFade.shown = 1;
    } else if (!fadeRan && !transitionAtStart && (moveClockWasActive || zoomClockWasActive) &&
               ((moveClockWasActive && g_layerMoveClock.continueScript) ||
                (zoomClockWasActive && g_layerZoomClock.continueScript))) {
      // Reached when a move or zoom lets the script continue: text goes on appearing while the
      // layers are in motion.
      g_messageFullRedraw = 1;
      textUpdate(rawTicks, 0);
      c.drawFaceImage();
      c.drawClickWaitIcon();
    }
  }

  // 10 to 12.
  if (c.isChoiceWindowShown()) c.drawMessageWindow(rawTicks, 1, 1);
  c.updateCaption(0, elapsedMs);
  c.updateCaption(1, elapsedMs);
  // The count ended within this frame, so the window's backdrop is marked for the next one.
  if (effectCounting && !c.isScreenEffectCounting()) g_messageState.backdropDirty = 1;

  // 13 and 14.
  DrawScreensAndPresent(c, ticks, nowMs);
}

// The table starts with null pointers, so an entry added to FrameDriverCalls must be assigned here
// as well before the frame code may call it.
FrameDriverCalls DefaultFrameDriverCalls() {
  FrameDriverCalls c{};
  c.isD3DSceneActive = IsD3DSceneActive;
  c.isHxrScreenOpen = IsHxrScreenOpen;
  c.isSaveLoadScreenOpen = IsSaveLoadScreenOpen;
  c.isConfigScreenOpen = IsConfigScreenOpen;
  c.isBacklogScreenOpen = [] { return g_backlog.screenOpen ? 1 : 0; };
  c.isSystemMenuOpen = IsSystemMenuOpen;
  c.isConfirmDialogOpen = IsConfirmDialogOpen;
  c.isConfirmDialogShown = IsConfirmDialogShown;
  c.isKeywordDetailOpen = IsKeywordDetailOpen;
  c.isKeywordListOpen = IsKeywordListOpen;
  c.isInsetFrameMovingOrScrolling = IsInsetFrameMoving;
  c.isFogRunning = IsFogEffectRunning;
  c.isFairyRunning = IsFairyEffectRunning;
  c.effectManagerExists = EffectAnimationManagerExists;
  c.tickerExists = TickerExists;
  c.isScreenEffectCounting = IsScreenEffectCounting;
  c.isChoiceWindowShown = IsChoiceWindowShown;
  c.isOverlayPictureShown = IsOverlayPictureShown;
  c.isNovelMode = IsNovelMode;
  // The colour depth is tested first, so the configuration is not read on displays that are not 32
  // bits deep.
  c.isSoftwareStretch = [] { return g_displayDevice.bitsPerPixel == 32 && SoftwareStretchSetting() ? 1 : 0; };
  c.renderD3DEffects = RenderD3DEffects;
  c.drawMovieFrame = DrawMovieFrame;
  c.releaseMovie = ReleaseMovie;
  c.drawConfigScreen = DrawConfigScreen;
  c.clearConfigScreenRedraw = ClearConfigScreenRedraw;
  c.stepTransition = StepTransition;
  c.drawSaveLoadScreen = DrawSaveLoadScreen;
  c.composeScene = ComposeScene;
  c.resumeGameClock = ResumeGameClock;
  c.drawHxrScreen = DrawHxrScreen;
  c.drawKeywordDetail = DrawKeywordDetail;
  c.drawKeywordList = DrawKeywordList;
  c.drawBacklogScreen = DrawBacklogScreen;
  c.drawMenuBackdrop = DrawMenuBackdrop;
  c.stepAnimations = StepAnimations;
  c.updateInsetFrame = UpdateInsetFrame;
  c.updateLayerMotion = UpdateLayerMotion;
  c.updateLayerZoom = UpdateLayerZoom;
  c.advanceFogEffect = AdvanceFogEffect;
  c.drawFairyEffect = DrawFairyEffect;
  c.drawWeatherParticles = DrawWeatherParticles;
  c.drawEffectAnimations = DrawEffectAnimations;
  c.advanceTicker = AdvanceTicker;
  c.drawTicker = DrawTicker;
  c.drawTargetMarker = DrawTargetMarker;
  c.advanceTargetMarker = AdvanceTargetMarker;
  c.runScreenEffect = RunScreenEffect;
  c.paintScreenFrame = PaintScreenFrame;
  c.redrawMessageText = RedrawMessageText;
  c.flagFacePortraitRedraw = FlagFacePortraitRedraw;
  c.drawMessageWindow = DrawMessageWindow;
  c.updateWindowText = UpdateWindowText;
  c.updateNovelText = UpdateNovelText;
  c.drawFaceImage = DrawFaceImage;
  c.drawClickWaitIcon = DrawClickWaitIcon;
  c.updateCaption = UpdateCaption;
  c.drawSystemMenu = DrawSystemMenu;
  c.drawOverlayPicture = DrawOverlayPicture;
  c.drawConfirmDialog = DrawConfirmDialog;
  c.copyScreenToTexture = CopyFrameToTexture;
  c.scaleFrameToOutput = ScaleFrameToOutput;
  return c;
}

// UpdateAndPresentFrame looks up its calls here each frame, so replacing an entry takes effect
// from the next call through it.
FrameDriverCalls g_frameDriverCalls = DefaultFrameDriverCalls();
