// The frame driver: once per pass it decides what the frame shows (a Direct3D effect, an open
// modal screen, a full-screen movie or the scene), advances and recomposes the scene when it
// changed, draws the overlays and the message window on plane 1 and scales plane 1 to the output.
#pragma once

#include <cstdint>

#include "display/geometry.h"
#include "display/planes.h"

struct ClientPoint;

extern int32_t g_recomposeRequested;  // served by the next frame's modal path
extern int32_t g_modalScreenDirty;    // the open screen redraws itself
extern int32_t g_modalTextDirty;      // the settings screen redraws its texts

void UpdateAndPresentFrame(uint32_t elapsedMs, uint32_t nowMs, const ClientPoint* cursorPos);
int IsRecomposeRequested();

// The pages: shown := composing, composing := the other one; and the shown page onto plane 1.
void FlipPages();
void CopyShownPageToScreen();

// The display settings the frame needs (bit depth aside): read once, kept until reloaded (the
// start-up dialog or the settings screen wrote "config2.dat").
void ReloadFrameDisplaySettings();

// Everything the frame calls or asks outside itself, in one table so that tests can follow the
// order; it starts out pointing at the real routines.
struct FrameDriverCalls {
  // What is open or running.
  int (*isD3DSceneActive)();
  int (*isHxrScreenOpen)();
  int (*isSaveLoadScreenOpen)();
  int (*isConfigScreenOpen)();
  int (*isBacklogScreenOpen)();
  int (*isSystemMenuOpen)();
  int (*isConfirmDialogOpen)();
  int (*isConfirmDialogShown)();  // open or closing
  int (*isKeywordDetailOpen)();
  int (*isKeywordListOpen)();
  int (*isInsetFrameMovingOrScrolling)();
  int (*isFogRunning)();
  int (*isFairyRunning)();
  int (*effectManagerExists)();
  int (*tickerExists)();
  int (*isScreenEffectCounting)();  // active with a count above 0
  int (*isChoiceWindowShown)();
  int (*isOverlayPictureShown)();
  int (*isNovelMode)();
  int (*isSoftwareStretch)();  // 32 bits per pixel with software stretching on
  // Steps of the frame.
  void (*renderD3DEffects)(uint32_t elapsedMs);
  int (*drawMovieFrame)(PlaneId plane, const RECT* rect, int noRewind);
  void (*releaseMovie)();
  int (*drawConfigScreen)(int force);
  void (*clearConfigScreenRedraw)();
  void (*stepTransition)();
  void (*drawSaveLoadScreen)();
  void (*composeScene)(int full);
  void (*resumeGameClock)(uint32_t extraMs);
  int (*drawHxrScreen)(uint32_t elapsedMs, PlaneId page, const ClientPoint* cursorPos);
  int (*drawKeywordDetail)();
  int (*drawKeywordList)();
  void (*drawBacklogScreen)();
  int (*drawMenuBackdrop)();
  uint32_t (*stepAnimations)(int firstSlot);
  void (*updateInsetFrame)();
  int (*updateLayerMotion)();
  int (*updateLayerZoom)();
  void (*advanceFogEffect)(uint32_t elapsedMs);
  int (*drawFairyEffect)(uint32_t elapsedMs);
  int (*drawWeatherParticles)(int ticks);
  int (*drawEffectAnimations)(const RECT* window, const RECT* choiceBox, const RECT* faceBox);
  void (*advanceTicker)(int ticks);
  int (*drawTicker)(const RECT* window, const RECT* choiceBox, const RECT* faceBox);
  int (*drawTargetMarker)(int index);
  void (*advanceTargetMarker)(int index, uint32_t elapsedMs);
  void (*runScreenEffect)(int ticks);
  int (*paintScreenFrame)(uint32_t elapsedMs);
  void (*redrawMessageText)(int mode);
  void (*flagFacePortraitRedraw)();
  void (*drawMessageWindow)(int ticks, int choiceRows, int windowBase);
  void (*updateWindowText)(int ticks, int force, uint32_t elapsedMs);
  void (*updateNovelText)(int ticks, int force, uint32_t elapsedMs);
  void (*drawFaceImage)();
  void (*drawClickWaitIcon)();
  void (*updateCaption)(int clock, uint32_t elapsedMs);  // 0 the scene-title caption, 1 the clock
  void (*drawSystemMenu)(int ticks);
  void (*drawOverlayPicture)(uint32_t nowMs);
  void (*drawConfirmDialog)(int ticks);
  void (*copyScreenToTexture)();  // plane 1 onto plane 0
  void (*scaleFrameToOutput)(int softwareStretch);
};
extern FrameDriverCalls g_frameDriverCalls;
FrameDriverCalls DefaultFrameDriverCalls();
