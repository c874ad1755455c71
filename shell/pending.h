// Calls into Parts that are not built yet. Each declaration carries the name and signature its
// owner will give it; shell/pending.cpp defines it as a stub that does nothing (or reports
// nothing running). An owner who builds one moves its declaration into the owner's header,
// includes that header here, and deletes the stub.
#pragma once

#include <cstdint>

#include "text/reveal.h"
#include "text/window.h"

#include "display/display.h"
#include "shell/game.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "shell/startup_config.h"

namespace platform {
struct Window;
}

// ---- Start-up dialog: 0 to go on, -1 when the player cancelled.
int ShowStartupDialog(void* instance);

#include "display/scaler.h"

// ---- Sound system.
#include "devices/sound/sound_system.h"

// ---- Movie player.
extern int32_t g_movieMode;
void ReleaseMovie();
void PauseMovie();
void ResumeMovie();
void StopMovie();
// fileName null: the remembered movie; resume: seek to the remembered position.
int OpenMovie(const char* fileName, void* directDraw, int resume);
int StartMovie();

// ---- Display re-creation: the open screen and the message text drawn again, the Direct3D effect
// textures released and restored (both do nothing while no Direct3D effect state exists).
void RedrawActiveScreen();
void ReleaseEffectTextures();
int RestoreEffectTextures();

// ---- Frame driver, interpreter side, text.
void UpdateAndPresentFrame(uint32_t elapsedMs, uint32_t nowMs, const ClientPoint* cursorPos);
#include "text/backlog.h"
extern char g_lastVoiceName[20];

// ---- Input commands and mouse commands.
void HandleKeyAndPadInput(platform::Window* window, uint32_t nowMs, InputButtons* keys, InputButtons* pad);
void HandleMouseMoveAndWheel(int x, int y, int wheel);
void HandleLeftClick(platform::Window* window, int x, int y);
void HandleRightClick(platform::Window* window, int x, int y);
void HandleMiddleClick();
void HandleMouseRelease();
int IsConfirmDialogOpen();
// A loaded hotspot map's result word back to 0 (nothing when no map is loaded).
void ResetHotspotResult();
// The slider drag of the settings screen and the scroll-bar drag of the backlog end, undrawn.
void EndScreenDrags();
void ProcessAutoSaveRequest();

// ---- Sound channels.
#include "devices/sound/sound_channels.h"

// ---- Message window, text reveal, choices, novel page.
// The message window is hidden at once, without a fade (the end of a replay playback).
void HideMessageWindowAtReplayEnd();
int IsChoiceActive();
void CloseChoiceWindow();
int IsNovelMode();
// In novel mode: whether the page's lines are counted, and counting them (drawnLine + 1).
int IsNovelPageComplete();
void CompleteNovelPage(int lines);
// The novel page is switching while the message window fades.
int IsNovelPageSwitching();
// The face portrait is composed again over the message window.
void RecomposeFacePortrait();

// ---- Scene, transitions, animations, movies, screen effects.
int IsTransitionActive();
void StartTransition(int type, uint32_t durationMs);
// A running transition steps once, its shown page takes plane 1, and it ends.
void FinishTransitionForAbort();
int IsAnimationWaited();
void StopAllAnimationTracks();
int IsFullScreenMoviePlaying();
int IsScreenEffectHolding();
int IsInsetFrameMoving();
int IsRecomposeRequested();
// The layer move clock and the layer zoom clock: active, and their continue flags.
void GetLayerClockState(int* moveActive, int* moveContinue, int* zoomActive, int* zoomContinue);
void StopLayerClocks();
int SetScreenFrame(int kind);

// ---- Screens, saves, glossary, backlog.
void ProcessConfirmResult(platform::Window* window);
int OpenConfirmDialog(int focus, int type);
void SetQuitRequest();
int IsQuitRequestPending();
// The settings, save/load, confirmation, scene-replay, keyword detail or keyword list screen is open.
int IsScriptHeldByScreen();
// Auto mode waits while any of these is open or pending.
int IsAutoModeHeldByScreen();
// The confirmation dialog or the system menu is open.
int IsConfirmOrSystemMenuOpen();
int CopyHxrPlaybackProgram(uint32_t* sizeOut, uint8_t** bufferOut);
void ReturnToHxrScreen(int16_t* variables, int composingPage);
int GetComposingPage();
int SaveExists();
int QuickSaveExists();
void MarkKeywordEncountered(int keyword);
// The quick-save-done sound still plays on sound-effect channel 7 after a quick save.
int IsQuickSaveDoneSounding();
// Face portrait and voice replay.
int CanReplayVoice();
// Choice window pictures of a skin ("SelWnd%d0..2.zok" and masks), loaded with the window skin.
int LoadChoiceWindowPictures(int skin);
void FreeChoiceWindowPictures();
// Novel page: the whole page drawn again from the backlog.
void RedrawNovelPage();
// The layer moves and zooms prepared for a %W position start, as the start instruction starts them.
void StartPendingLayerMoves();
// Redraw requests of the confirmation dialog (when open), the choice window (its dirty and opened
// flags, when open) and the scene-replay screen (when open).
void RequestConfirmDialogRedraw();
void MarkChoiceWindowDirty();
void RequestHxrScreenRedraw();
// A glossary keyword's state: 0 unknown, 1 encountered, 2 viewed.
int GetKeywordState(int keyword);
// The save/load screen, the confirmation dialog or the settings screen is active.
int IsLinkHoverBlockedByScreen();
// Mirrors, every pass, whether a Control key or the pad's second trigger is held.
extern int32_t g_skipKeyHeld;
void LoadBacklogScreen();

// ---- Choice table (the record the choice instruction fills; saved with every slot).
struct ChoiceEntry {
  uint32_t enabled;
  uint8_t actionKind;
  uint8_t varSubOp;
  uint32_t hovered;
  uint32_t jumpOffset;
  int16_t choiceId;
  int32_t varIndex;
  int16_t value;
  char text[1024];
  char scriptName[262];
};
struct ChoiceTable {
  uint32_t active;
  uint32_t dirty;
  uint32_t opened;
  uint32_t count;  // at most 5
  uint32_t enabledCount;
  ChoiceEntry entries[5];
};
extern ChoiceTable g_choices;

// ---- Novel page (saved with every slot).
struct NovelPage {
  int32_t mode;
  int32_t on;
  int32_t switching;
  int32_t lineX;
  int32_t linesUsed;  // 0..15
  int32_t messages;
  int32_t complete;
  int32_t counter;
};
extern NovelPage g_novelPage;

// ---- Transition engine (the two pages and the screen transition between them).
struct TransitionState {
  int32_t active;
  int32_t progress;
  int32_t type;
  int32_t pageShown;      // 9 or 10: the old picture
  int32_t pageComposing;  // the other page: the new picture
  uint32_t startMs;
  uint32_t duration;
  uint32_t hold;
};
extern TransitionState g_transition;
void StepTransition();

// ---- Scene overlays and the objects the compositor asks.
int FogEffectExists();
int IsFogEffectRunning();
void DrawFogEffect(int page);
void AdvanceFogEffect(uint32_t elapsedMs);
// The full-screen copy of a loaded weather occlusion mask follows the new background window.
void RebuildWeatherMaskForWindow(const RECT* window);
// The face portrait is drawn again with the next message-window draw.
void FlagFacePortraitRedraw();

// ---- What the frame driver draws and asks, Parts still to come.
int IsD3DSceneActive();
void RenderD3DEffects(uint32_t elapsedMs);
// 1 when the movie stream had ended (nothing drawn this frame).
int DrawMovieFrame(int plane, const RECT* rect, int noRewind);
int IsHxrScreenOpen();
int IsSaveLoadScreenOpen();
int IsConfigScreenOpen();
int IsSystemMenuOpen();
int IsConfirmDialogShown();  // open or closing
int IsKeywordDetailOpen();
int IsKeywordListOpen();
int DrawConfigScreen(int force);
void ClearConfigScreenRedraw();
void DrawSaveLoadScreen();
int DrawHxrScreen(uint32_t elapsedMs, int plane, const ClientPoint* pointer);
int DrawKeywordDetail();
int DrawKeywordList();
void DrawBacklogScreen();
int DrawMenuBackdrop();
uint32_t StepAnimations(int firstSlot);
void UpdateInsetFrame();
int UpdateLayerMotion();
int UpdateLayerZoom();
int IsFairyEffectRunning();
int DrawFairyEffect(uint32_t elapsedMs);
int DrawWeatherParticles(int ticks);
int EffectAnimationManagerExists();
int DrawEffectAnimations(const RECT* windowRect, const RECT* choiceBox, const RECT* faceBox);
int TickerExists();
// The ticker's scroll offset grows by its speed x ticks.
void AdvanceTicker(int ticks);
int DrawTicker(const RECT* window, const RECT* choiceBox, const RECT* faceBox);
int DrawTargetMarker(int index);
void AdvanceTargetMarker(int index, uint32_t elapsedMs);
int IsScreenEffectCounting();
void RunScreenEffect(int ticks);
int PaintScreenFrame(uint32_t elapsedMs);
void DrawMessageWindow(int ticks, int choiceRows, int windowBase);
int IsChoiceWindowShown();
void UpdateNovelText(int ticks, int redrawAll, uint32_t elapsedMs);
void DrawFaceImage();
// caption 0 the scene title, 1 the clock.
void UpdateCaption(int caption, uint32_t elapsedMs);
void DrawSystemMenu(int steps);
int IsOverlayPictureShown();
void DrawOverlayPicture(uint32_t nowMs);
void DrawConfirmDialog(int steps);
