// Stubs for the calls declared in shell/pending.h.
#include "shell/pending.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <string>

#include "platform/files.h"
#include "platform/text.h"
#include "shell/config.h"

// ---- Start-up dialog.
int ShowStartupDialog(void* instance) { return 0; }

// ---- Display re-creation.
void RedrawActiveScreen() {}
void ReleaseEffectTextures() {}
int RestoreEffectTextures() { return 1; }

// ---- Movie player.
int32_t g_movieMode;
void ReleaseMovie() {}
void PauseMovie() {}
void ResumeMovie() {}
void StopMovie() {}
int OpenMovie(const char* fileName, void* directDraw, int resume) { return 0; }
int StartMovie() { return 0; }

// ---- Frame driver, interpreter side, text.
void UpdateAndPresentFrame(uint32_t elapsedMs, uint32_t nowMs, const ClientPoint* cursorPos) {}
char g_lastVoiceName[20];

// ---- Input commands and mouse commands.
void HandleKeyAndPadInput(platform::Window* window, uint32_t nowMs, InputButtons* keys, InputButtons* pad) {
  LatchInputEdges(keys, pad, nowMs);
}
void HandleMouseMoveAndWheel(int x, int y, int wheel) {}
void HandleLeftClick(platform::Window* window, int x, int y) {}
void HandleRightClick(platform::Window* window, int x, int y) {}
void HandleMiddleClick() {}
void HandleMouseRelease() {}
int IsConfirmDialogOpen() { return 0; }
void ResetHotspotResult() {}
void EndScreenDrags() {}
void ProcessAutoSaveRequest() {}

// ---- Game initialisation, shutdown and the game clock.
int InitGame(platform::Window* window, const char* startName, int startIsSaveFile) {
  std::string folder = platform::Utf8ToCp932(platform::CurrentDirectory());
  std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder.c_str());
  return 1;
}
void ShutdownGame() {}
void PauseGameClock() {}
void ResumeGameClock(uint32_t extraMs) {}
void ShiftRunningTimers(uint32_t intervalMs, uint32_t extraMs) {}

// ---- Message window, text reveal, choices, novel page.
void HideMessageWindowAtReplayEnd() {}
int IsChoiceActive() { return 0; }
void CloseChoiceWindow() {}
int IsNovelMode() { return 0; }
int IsNovelPageComplete() { return 0; }
void CompleteNovelPage(int lines) {}
int IsNovelPageSwitching() { return 0; }
void RecomposeFacePortrait() {}

// ---- Scene, transitions, animations, movies, screen effects.
int IsTransitionActive() { return 0; }
void StartTransition(int type, uint32_t durationMs) {}
void FinishTransitionForAbort() {}
int IsAnimationWaited() { return 0; }
void StopAllAnimationTracks() {}
int IsFullScreenMoviePlaying() { return 0; }
int IsScreenEffectHolding() { return 0; }
int IsInsetFrameMoving() { return 0; }
int IsRecomposeRequested() { return 0; }
void GetLayerClockState(int* moveActive, int* moveContinue, int* zoomActive, int* zoomContinue) {
  *moveActive = *moveContinue = *zoomActive = *zoomContinue = 0;
}
void StopLayerClocks() {}
int SetScreenFrame(int kind) { return 1; }

// ---- Screens, saves, glossary, backlog.
void ProcessConfirmResult(platform::Window* window) {}
int OpenConfirmDialog(int focus, int type) { return 0; }
void SetQuitRequest() {}
int IsQuitRequestPending() { return 0; }
int IsScriptHeldByScreen() { return 0; }
int IsAutoModeHeldByScreen() { return 0; }
int IsConfirmOrSystemMenuOpen() { return 0; }
int CopyHxrPlaybackProgram(uint32_t* sizeOut, uint8_t** bufferOut) { return 0; }
void ReturnToHxrScreen(int16_t* variables, int composingPage) {}
int GetComposingPage() { return 0; }
int SaveExists() { return 0; }
int QuickSaveExists() { return 0; }
void MarkKeywordEncountered(int keyword) {}
int IsQuickSaveDoneSounding() { return 0; }
int CanReplayVoice() { return 0; }
int LoadChoiceWindowPictures(int skin) { return 1; }
void FreeChoiceWindowPictures() {}
void RedrawNovelPage() {}
void StartPendingLayerMoves() {}
void RequestConfirmDialogRedraw() {}
void MarkChoiceWindowDirty() {}
void RequestHxrScreenRedraw() {}
int GetKeywordState(int keyword) { return 0; }
int IsLinkHoverBlockedByScreen() { return 0; }
int32_t g_skipKeyHeld;
void LoadBacklogScreen() {}
ChoiceTable g_choices;
NovelPage g_novelPage;

// ---- Transition engine.
TransitionState g_transition{0, 0, 0, 9, 10, 0, 0, 0};
void StepTransition() {}

// ---- Scene overlays.
int FogEffectExists() { return 0; }
int IsFogEffectRunning() { return 0; }
void DrawFogEffect(int page) {}
void AdvanceFogEffect(uint32_t elapsedMs) {}
void RebuildWeatherMaskForWindow(const RECT* window) {}
void FlagFacePortraitRedraw() {}

// ---- What the frame driver draws and asks.
int IsD3DSceneActive() { return 0; }
void RenderD3DEffects(uint32_t elapsedMs) {}
int DrawMovieFrame(int plane, const RECT* rect, int noRewind) { return 0; }
int IsHxrScreenOpen() { return 0; }
int IsSaveLoadScreenOpen() { return 0; }
int IsConfigScreenOpen() { return 0; }
int IsSystemMenuOpen() { return 0; }
int IsConfirmDialogShown() { return 0; }
int IsKeywordDetailOpen() { return 0; }
int IsKeywordListOpen() { return 0; }
int DrawConfigScreen(int force) { return 0; }
void ClearConfigScreenRedraw() {}
void DrawSaveLoadScreen() {}
int DrawHxrScreen(uint32_t elapsedMs, int plane, const ClientPoint* pointer) { return 0; }
int DrawKeywordDetail() { return 1; }
int DrawKeywordList() { return 1; }
void DrawBacklogScreen() {}
int DrawMenuBackdrop() { return 0; }
uint32_t StepAnimations(int firstSlot) { return 0; }
void UpdateInsetFrame() {}
int UpdateLayerMotion() { return 0; }
int UpdateLayerZoom() { return 0; }
int IsFairyEffectRunning() { return 0; }
int DrawFairyEffect(uint32_t elapsedMs) { return 0; }
int DrawWeatherParticles(int ticks) { return 0; }
int EffectAnimationManagerExists() { return 0; }
int DrawEffectAnimations(const RECT* windowRect, const RECT* choiceBox, const RECT* faceBox) { return 0; }
int TickerExists() { return 0; }
void AdvanceTicker(int ticks) {}
int DrawTicker(const RECT* window, const RECT* choiceBox, const RECT* faceBox) { return 0; }
int DrawTargetMarker(int index) { return 0; }
void AdvanceTargetMarker(int index, uint32_t elapsedMs) {}
int IsScreenEffectCounting() { return 0; }
void RunScreenEffect(int ticks) {}
int PaintScreenFrame(uint32_t elapsedMs) { return 0; }
void DrawMessageWindow(int ticks, int choiceRows, int windowBase) {}
int IsChoiceWindowShown() { return 0; }
void UpdateNovelText(int ticks, int redrawAll, uint32_t elapsedMs) {}
void DrawFaceImage() {}
void UpdateCaption(int caption, uint32_t elapsedMs) {}
void DrawSystemMenu(int steps) {}
int IsOverlayPictureShown() { return 0; }
void DrawOverlayPicture(uint32_t nowMs) {}
void DrawConfirmDialog(int steps) {}
