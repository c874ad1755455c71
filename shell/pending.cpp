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
void ReleaseEffectTextures() {}
// Reports success because ReleaseEffectTextures lets nothing go, so there is nothing to load back.
// A 0 here would read as a failed restore.
int RestoreEffectTextures() { return 1; }

// ---- Movie player.
int32_t g_movieMode;
// These four keep no state and may be called in any order or repeatedly, since OpenMovie never
// leaves a movie open behind them.
void ReleaseMovie() {}
void PauseMovie() {}
void ResumeMovie() {}
void StopMovie() {}
// The arguments are not read, so a null fileName (the remembered movie) and a real name both give
// 0. StartMovie also gives 0, in step with a movie that was not opened.
int OpenMovie(const char* fileName, void* directDraw, int resume) { return 0; }
int StartMovie() { return 0; }

// ---- Input commands and mouse commands.
void ResetHotspotResult() {}
void EndScreenDrags() {}
void ProcessAutoSaveRequest() {}

// ---- Message window, text reveal, choices, novel page.
void HideMessageWindowAtReplayEnd() {}
void RecomposeFacePortrait() {}

// ---- Scene, transitions, animations, movies, screen effects.
int IsFullScreenMoviePlaying() { return 0; }
// Gives 1 for every kind without storing it, while PaintScreenFrame further down goes on returning
// 0.
int SetScreenFrame(int kind) { return 1; }

// ---- Screens, saves, glossary, backlog.
int IsScriptHeldByScreen() { return 0; }
// Has to agree with the screen queries below: they all report closed, so nothing holds auto mode
// back. A constant 1 would keep it waiting for good.
int IsAutoModeHeldByScreen() { return 0; }
// On this 0 neither sizeOut nor bufferOut is written. A caller must test the result before using
// them, and owns no buffer to free.
int CopyHxrPlaybackProgram(uint32_t* sizeOut, uint8_t** bufferOut) { return 0; }
void ReturnToHxrScreen(int16_t* variables, int composingPage) {}
int GetComposingPage() { return 0; }
// The save queries have to tell one story: this and QuickSaveExists give 0, as do SaveSlotExists
// and AnySaveExists, and FindNewestSave gives -1.
int SaveExists() { return 0; }
int QuickSaveExists() { return 0; }
void MarkKeywordEncountered(int keyword) {}
int IsQuickSaveDoneSounding() { return 0; }
int CanReplayVoice() { return 0; }
int ReplayVoice(int latestPart, int fromButton) { return 0; }
void RequestHxrScreenRedraw() {}
// MarkKeywordEncountered records nothing, so a keyword that has just been marked still reads as 0
// (unknown) rather than 1.
int GetKeywordState(int keyword) { return 0; }
int IsLinkHoverBlockedByScreen() { return 0; }
void LoadBacklogScreen() {}

// ---- What the transition engine asks.
void StartShatterTransition(int effectId, uint32_t duration, platform::Surface* oldSurface,
                            platform::Surface* newSurface, int bitsPerPixel) {}
void ArmScreenFrameFade(uint32_t durationMs) {}
void RetimeScreenFrameFade(uint32_t durationMs) {}
int IsWeatherRunning() { return 0; }
void SwitchWeatherOff() {}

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
// The result tells whether the stream has ended, not whether a frame was drawn. Returning 1 would
// signal the end of a movie on every call.
int DrawMovieFrame(int plane, const RECT* rect, int noRewind) { return 0; }
int IsHxrScreenOpen() { return 0; }
int IsSaveLoadScreenOpen() { return 0; }
int IsConfigScreenOpen() { return 0; }
int IsSystemMenuOpen() { return 0; }
int IsKeywordDetailOpen() { return 0; }
int IsKeywordListOpen() { return 0; }
int DrawConfigScreen(int force) { return 0; }
void ClearConfigScreenRedraw() {}
void DrawSaveLoadScreen() {}
int DrawHxrScreen(uint32_t elapsedMs, int plane, const ClientPoint* pointer) { return 0; }
// This and DrawKeywordList return 1 where DrawConfigScreen and DrawHxrScreen return 0, so the draw
// results can't be treated as one shared convention.
int DrawKeywordDetail() { return 1; }
int DrawKeywordList() { return 1; }
void DrawBacklogScreen() {}
int IsFairyEffectRunning() { return 0; }
int DrawFairyEffect(uint32_t elapsedMs) { return 0; }
int DrawWeatherParticles(int ticks) { return 0; }
int EffectAnimationManagerExists() { return 0; }
int DrawEffectAnimations(const RECT* windowRect, const RECT* choiceBox, const RECT* faceBox) { return 0; }
// Stays 0 even after CreateTicker has returned 1: creation reports success but makes no object.
// Code that needs the ticker must ask here and not rely on the creation result.
int TickerExists() { return 0; }
void AdvanceTicker(int ticks) {}
int DrawTicker(const RECT* window, const RECT* choiceBox, const RECT* faceBox) { return 0; }
int DrawTargetMarker(int index) { return 0; }
void AdvanceTargetMarker(int index, uint32_t elapsedMs) {}
int PaintScreenFrame(uint32_t elapsedMs) { return 0; }
void DrawFaceImage() {}
void UpdateCaption(int caption, uint32_t elapsedMs) {}
void DrawSystemMenu(int steps) {}
int IsOverlayPictureShown() { return 0; }
void DrawOverlayPicture(uint32_t nowMs) {}

// ---- Game start and shut-down.
int ReadSystemSave() { return 0; }
int WriteSystemSave() { return 0; }
// None is -1 and not 0, so that the result can't be taken for a slot numbered 0.
int FindNewestSave(int quick, int isAuto) { return -1; }
int SaveSlotExists(int slot, int isAuto) { return 0; }
int AnySaveExists() { return 0; }
int LoadGame(int slot, int isAuto) { return 0; }
void SetSaveLoadScreenStart(int startPage, int quickSaveExists, int anySaveExists) {}
// The creators from here to CreateHxrScreen return 1 because 0 stands for running out of memory.
// Their destroy partners hold no pointer, so calling one twice, or without its creator, has no
// effect.
int CreateEffectManager() { return 1; }
void DestroyEffectManager() {}
int CreateTicker(int plane) { return 1; }
void DestroyTicker() {}
int CreateD3DEffectState() { return 1; }
void DestroyD3DEffectState() {}
int CreateFogEffect() { return 1; }
void DestroyFogEffect() {}
int CreateKeywordDictionary(const char* fileName) { return 1; }
void DestroyKeywordDictionaryObject() {}
int CreateFairyEffect() { return 1; }
void DestroyFairyEffect() {}
// Reports no error, yet g_hxrScreen is not assigned here and stays null. A result of 1 therefore
// doesn't mean the pointer can be followed.
int CreateHxrScreen() { return 1; }
void DestroyHxrScreen() {}
void FreeNextSaveThumbnail() {}
void FreeFacePortrait() {}
void FreePendingPictures() {}
void ShiftOverlayPictureFade(uint32_t d) {}
void ShiftEffectAnimationTimers(uint32_t d) {}
void ShiftWeatherSpawnTimes(uint32_t d) {}
void FreezeEffectAnimations(int frozen) {}

// ---- What the keyboard and controller commands ask of Parts to come.
void HandleSaveLoadScreenKeys(const InputButtons* keys, const InputButtons* pad) {}
void HandleConfigScreenKeys(const InputButtons* keys, const InputButtons* pad) {}
void HandleKeywordDetailKeys(const InputButtons* keys, const InputButtons* pad) {}
void HandleKeywordListKeys(const InputButtons* keys, const InputButtons* pad) {}
void HandleBacklogScreenKeys(const InputButtons* keys, const InputButtons* pad) {}
void HandleSystemMenuKeys(const InputButtons* keys, const InputButtons* pad) {}
void RequestConfigScreenFirstPageRedraw() {}
// Zero before any code runs, as a namespace-scope variable without an initialiser, so the
// background doesn't scroll until something sets it.
int32_t g_wheelScrollsBackground;
int IsHotspotMapLoaded() { return 0; }
// The four moves return the hotspot then selected. With no map loaded that is 0, the same "none"
// that HitTestHotspot gives.
int MoveHotspotCursorUp() { return 0; }
int MoveHotspotCursorLeft() { return 0; }
int MoveHotspotCursorDown() { return 0; }
int MoveHotspotCursorRight() { return 0; }
void SelectHotspot(int hotspot) {}
void SetHotspotResult(int result) {}
int IsSystemMenuFading() { return 0; }
void OpenSystemMenu() {}
int GetConfigScreenPage() { return 0; }
void OpenConfigScreen(int page, int fromScript) {}
void OpenSaveLoadScreen(int loadMode, int fromScript) {}
int GetNewestQuickSaveSlot() { return 0; }
// The first slot of the quick-save range 101..105, which fits GetNewestQuickSaveSlot reporting 0.
// SaveGame stores nothing, so a second request gets 101 again instead of moving on to 102.
int GetNextQuickSaveSlot() { return 101; }
int32_t g_movieSkippable;
// Starts null together with a zero valid flag below. The two belong together: the picture may be
// read only while the flag is set.
uint8_t* g_nextSaveThumbnail;
uint32_t g_nextSaveThumbnailValid;
int SaveGame(int slot, int flags) { return 0; }

// ---- What the scene instructions call in Parts still to come.
void SetWeather(int type, int density, int prefill) {}
// Neither name is opened, so a file that doesn't exist also gives 1.
int LoadWeatherMask(const char* name, const char* archive) { return 1; }
void FreeWeatherMask() {}
void StartFogEffect(int red, int green, int blue, int alphaFrom, int alphaTo, int alphaCycleMs,
                    int xAmplitude, int xCycleMs, int yAmplitude, int yCycleMs) {}
void StopFogEffect() {}
int StartFairyEffect(uint8_t cell, uint32_t trailMs, uint32_t intervalMs, const int32_t points[8],
                     int mirror) {
  // Success here doesn't switch the effect on: IsFairyEffectRunning still gives 0 afterwards. The
  // points array is not read or kept, so the caller may reuse it at once.
  return 1;
}
void ClearFairyEffect() {}
int LoadEffectDefinition(int slot, const char* name) { return 1; }
void UnloadEffectDefinition(int slot) {}
void StartEffectAnimation(int instance, int definition, int x, int y, uint32_t delayMs, int startHeld) {}
void StopEffectAnimation(int instance, int fadeOut, uint32_t fadeMs) {}
int ShowOverlayPicture(int x, int y, const char* name) { return 1; }
void HideOverlayPicture() {}
void MoveOverlayPicture(int x, int y, uint32_t ms) {}
int LoadFaceImage(const char* name) { return 1; }
void FreeFaceImage() {}
void ShowTargetMarker(int marker, int x, int y) {}
void MoveTargetMarker(int marker, POINT to) {}
void MoveTargetMarkerWithRing(int marker, POINT to) {}
void HideTargetMarker(int marker) {}
void SetupCaption(int caption, int x, int y, int plane, const char* text) {}
void ClearCaption(int caption) {}
int StartTicker(const char* text, int x, int y, int charWidth, int charHeight, int colour, int altFont,
                int speed, int oneShot, int width) {
  // The text pointer is not kept, so the caller's string need not outlive the call.
  return 1;
}
void StopTicker() {}

// ---- What the mouse commands ask of Parts to come.
void HandleSaveLoadScreenMouseMove(int x, int y) {}
void HandleSaveLoadScreenClick(int x, int y) {}
void CloseSaveLoadScreen(int keepClock) {}
void HandleConfigScreenMouseMove(int x, int y) {}
void ApplyConfigItem(platform::Window* window, int byKey, int x, int y) {}
void CloseConfigScreen(int keepClock) {}
void ReleaseConfigSlider() {}
void HandleKeywordDetailMouseMove(int x, int y) {}
void HandleKeywordDetailClick(int x, int y) {}
void KeywordDetailBackToList() {}
void HandleKeywordListMouseMove(int x, int y, int wheel) {}
void HandleKeywordListClick(int x, int y) {}
void CloseKeywordList() {}
int OpenKeywordDetail(int keywordId, int fromList) { return 0; }
void HandleBacklogScreenMouseMove(int x, int y, int wheel, int wheelLines) {}
void HandleBacklogClick(int y, int silent, int clickKind, int x) {}
void CloseBacklogScreen() {}
void ReleaseBacklogScrollBar() {}
// Every point counts as outside the menu. A 0 would instead mean the point lies on its background
// or on an unavailable item.
int HitTestSystemMenu(int x, int y) { return -1; }
// SetSystemMenuHovered stores nothing, so setting item 3 and then asking still gives 0.
int GetSystemMenuHovered() { return 0; }
void SetSystemMenuHovered(int item) {}
void PlaySystemMenuHoverSound() {}
void CloseSystemMenu() {}
void LeaveSystemMenu() {}
// On 0 the coordinates are left as they were, so the caller must check the result before moving
// the pointer to them.
int GetSystemMenuGlideTarget(int* x, int* y) { return 0; }
void HandleHxrMouseMove(int wheel, int x, int y) {}
void HandleHxrClick(int plane, int x, int y, int rightButton) {}
void HandleHxrDrop() {}
int IsHxrPlaybackRequested() { return 0; }
int HitTestHotspot(int x, int y) { return 0; }

// ---- What the confirmation dialog's dispatcher asks.
int ResetToTitle(int fromFullScreen) { return 1; }
void PerformHxrSlotAction(int action, int plane, HxrScreen* screen) {}
// Null from program start. Code that follows this pointer has to check it first.
HxrScreen* g_hxrScreen;
void FreeSaveLoadScreen() {}
// Both pointers are written without a null check, so the caller must pass two valid addresses. The
// result is page 0, the first of 0..10, with the cursor on item 0.
void GetSaveLoadScreenPosition(int* page, int* cursor) { *page = *cursor = 0; }
void ReloadSaveSlotThumbnail(int item) {}
void CloseKeywordDetail() {}

void RerenderTickerText() {}
void RedrawCaptionTexts() {}
void RefillFogColourPlane() {}
int IsSaveLoadScreenInLoadMode() { return 0; }
int GetScreenParts(PartScreen screen, const ZokFrameInfo** partsOut) {
  // A caller that wants only the count may pass null. Otherwise the pointer is cleared, so that a
  // table from an earlier call isn't used by mistake.
  if (partsOut) *partsOut = nullptr;
  // The count is 0 for every PartScreen value and matches the null table, so a loop over the parts
  // runs no steps.
  return 0;
}
