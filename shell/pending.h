// Calls into Parts that are not built yet. Each declaration carries the name and signature its
// owner will give it; shell/pending.cpp defines it as a stub that does nothing (or reports
// nothing running). An owner who builds one moves its declaration into the owner's header,
// includes that header here, and deletes the stub.
#pragma once

#include <cstdint>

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
void RedrawMessageText(int mode);
void ReleaseEffectTextures();
int RestoreEffectTextures();

// ---- Frame driver, interpreter side, text.
void UpdateAndPresentFrame(uint32_t elapsedMs, uint32_t nowMs, const ClientPoint* cursorPos);
int TestAndClearSkipMode();
extern char g_lastVoiceName[20];
void UpdateLinkCursor(int x, int y);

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
int AreTextFadesPending();
void HideMessageWindow(int force);
int LoadWindowSkin(int n);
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
void ClearBacklog();
int SaveExists();
int QuickSaveExists();
void MarkKeywordEncountered(int keyword);
// The voice group recorded in the backlog entry being built for the current message.
int GetBacklogVoiceGroup();
