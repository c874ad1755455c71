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
void RedrawMessageText(int mode) {}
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
int TestAndClearSkipMode() { return 0; }
char g_lastVoiceName[20];
void UpdateLinkCursor(int x, int y) {}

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
int AreTextFadesPending() { return 0; }
void HideMessageWindow(int force) {}
int LoadWindowSkin(int n) { return 1; }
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
void ClearBacklog() {}
int SaveExists() { return 0; }
int QuickSaveExists() { return 0; }
void MarkKeywordEncountered(int keyword) {}
int GetBacklogVoiceGroup() { return 0; }
