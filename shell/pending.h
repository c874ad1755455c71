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
#include "text/choice_window.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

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
void ReleaseEffectTextures();
int RestoreEffectTextures();

// ---- Frame driver, interpreter side, text.
#include "scene/frame_driver.h"
#include "script/sound_instructions.h"
#include "text/backlog.h"

// ---- Input commands and mouse commands.
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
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
// The face portrait is composed again over the message window.
void RecomposeFacePortrait();

// ---- Scene, transitions, animations, movies, screen effects.
#include "display/transition.h"
#include "scene/animation.h"
int IsFullScreenMoviePlaying();
#include "devices/sound/voice_pan.h"
#include "scene/layer_geometry.h"
#include "scene/layer_motion.h"
#include "scene/repaint.h"
#include "scene/screen_effects.h"
#include "scene/sprite_parts.h"
int SetScreenFrame(int kind);

// ---- Screens, saves, glossary, backlog.
// The settings, save/load, confirmation, scene-replay, keyword detail or keyword list screen is open.
int IsScriptHeldByScreen();
// Auto mode waits while any of these is open or pending.
int IsAutoModeHeldByScreen();
int CopyHxrPlaybackProgram(uint32_t* sizeOut, uint8_t** bufferOut);
void ReturnToHxrScreen(int16_t* variables, int composingPage);
int GetComposingPage();
int SaveExists();
int QuickSaveExists();
void MarkKeywordEncountered(int keyword);
// The quick-save-done sound still plays on sound-effect channel 7 after a quick save.
int IsQuickSaveDoneSounding();
// The scene-replay screen redraws (when open).
void RequestHxrScreenRedraw();
// Face portrait and voice replay.
int CanReplayVoice();
// latestPart: the newest appended part; fromButton: the window's voice button.
int ReplayVoice(int latestPart, int fromButton);
// A glossary keyword's state: 0 unknown, 1 encountered, 2 viewed.
int GetKeywordState(int keyword);
// The save/load screen, the confirmation dialog or the settings screen is active.
int IsLinkHoverBlockedByScreen();
void LoadBacklogScreen();

// ---- Choice table.
#include "script/messages.h"

// ---- What the transition engine asks of Parts still to come.
// The Direct3D shatter (transition type 47) starts on the two pages' surfaces.
void StartShatterTransition(int effectId, uint32_t duration, platform::Surface* oldSurface,
                            platform::Surface* newSurface, int bitsPerPixel);
// The screen frame's fade clock: armed with a transition's duration when the frame is fading and
// the clock is idle; a running clock takes the duration of a transition shortened on its first step.
void ArmScreenFrameFade(uint32_t durationMs);
void RetimeScreenFrameFade(uint32_t durationMs);
// The weather is on; switching it off.
int IsWeatherRunning();
void SwitchWeatherOff();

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
int IsKeywordDetailOpen();
int IsKeywordListOpen();
int DrawConfigScreen(int force);
void ClearConfigScreenRedraw();
void DrawSaveLoadScreen();
int DrawHxrScreen(uint32_t elapsedMs, int plane, const ClientPoint* pointer);
int DrawKeywordDetail();
int DrawKeywordList();
void DrawBacklogScreen();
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
int PaintScreenFrame(uint32_t elapsedMs);
void DrawFaceImage();
// caption 0 the scene title, 1 the clock.
void UpdateCaption(int caption, uint32_t elapsedMs);
void DrawSystemMenu(int steps);
int IsOverlayPictureShown();
void DrawOverlayPicture(uint32_t nowMs);

// ---- Game start and shut-down: saves, screens and long-lived objects still to come.
int ReadSystemSave();
int WriteSystemSave();
// The newest slot number, -1 when none.
int FindNewestSave(int quick, int isAuto);
int SaveSlotExists(int slot, int isAuto);
int AnySaveExists();
int LoadGame(int slot, int isAuto);
// The save/load screen's start page and its quick-save and any-save flags.
void SetSaveLoadScreenStart(int startPage, int quickSaveExists, int anySaveExists);
// Each makes its object (1, or 0 when memory runs out) or destroys it and nulls its pointer. An
// object whose data file is missing stays empty; only the scene-replay screen's error fails start-up.
int CreateEffectManager();
void DestroyEffectManager();
int CreateTicker(int plane);
void DestroyTicker();
int CreateD3DEffectState();
void DestroyD3DEffectState();
int CreateFogEffect();
void DestroyFogEffect();
int CreateKeywordDictionary(const char* fileName);
void DestroyKeywordDictionaryObject();
int CreateFairyEffect();
void DestroyFairyEffect();
// 1 when the screen was made without an error of its own.
int CreateHxrScreen();
void DestroyHxrScreen();
// The next-save thumbnail and the face portrait's picture, freed at shut-down.
void FreeNextSaveThumbnail();
void FreeFacePortrait();
// Pictures and buffers of Parts still to come that shut-down frees (layer picture work pictures,
// the glossary and backlog screens' buffers, object pictures, hotspot and overlay pictures, the
// rule image, the save/load thumbnails).
void FreePendingPictures();
// Timers of Parts still to come that the game clock moves on by d ms when they run.
void ShiftOverlayPictureFade(uint32_t d);
void ShiftEffectAnimationTimers(uint32_t d);
void ShiftWeatherSpawnTimes(uint32_t d);
// The effect-animation manager stands still while the game clock is paused.
void FreezeEffectAnimations(int frozen);

// ---- What the keyboard and controller commands ask of Parts to come.
// Each open screen's own keys for the frame: the confirmation dialog, the save/load, settings,
// keyword detail, keyword list and backlog screens and the system menu.
void HandleSaveLoadScreenKeys(const InputButtons* keys, const InputButtons* pad);
void HandleConfigScreenKeys(const InputButtons* keys, const InputButtons* pad);
void HandleKeywordDetailKeys(const InputButtons* keys, const InputButtons* pad);
void HandleKeywordListKeys(const InputButtons* keys, const InputButtons* pad);
void HandleBacklogScreenKeys(const InputButtons* keys, const InputButtons* pad);
void HandleSystemMenuKeys(const InputButtons* keys, const InputButtons* pad);
// The settings screen redraws when it is open on its first page (the stretch mode changed).
void RequestConfigScreenFirstPageRedraw();
// Set by the script: the pad's right stick scrolls the background's view window.
extern int32_t g_wheelScrollsBackground;
// A hotspot map is loaded; its cursor moves return the hotspot then selected.
int IsHotspotMapLoaded();
int MoveHotspotCursorUp();
int MoveHotspotCursorLeft();
int MoveHotspotCursorDown();
int MoveHotspotCursorRight();
void SelectHotspot(int hotspot);
void SetHotspotResult(int result);
int IsSystemMenuFading();
void OpenSystemMenu();
// The settings page shown last (0 the first).
int GetConfigScreenPage();
void OpenConfigScreen(int page, int fromScript);
void OpenSaveLoadScreen(int loadMode, int fromScript);
// The newest quick-save slot (101..105) when its file exists, else 0; the slot the next quick save uses.
int GetNewestQuickSaveSlot();
int GetNextQuickSaveSlot();
extern int32_t g_movieSkippable;
// The picture captured for the next save and its valid flag.
extern uint8_t* g_nextSaveThumbnail;
extern uint32_t g_nextSaveThumbnailValid;
int SaveGame(int slot, int flags);

// ---- What the scene instructions call in Parts still to come. A load stub reports success so
// that scripts go on in step while the Part is missing.
// Weather, its occlusion mask ("<name>.fil"), fog, fairy particles, effect animations.
void SetWeather(int type, int density, int prefill);
int LoadWeatherMask(const char* name, const char* archive);
void FreeWeatherMask();
void StartFogEffect(int red, int green, int blue, int alphaFrom, int alphaTo, int alphaCycleMs,
                    int xAmplitude, int xCycleMs, int yAmplitude, int yCycleMs);
void StopFogEffect();
int StartFairyEffect(uint8_t cell, uint32_t trailMs, uint32_t intervalMs, const int32_t points[8],
                     int mirror);
void ClearFairyEffect();
int LoadEffectDefinition(int slot, const char* name);
void UnloadEffectDefinition(int slot);
void StartEffectAnimation(int instance, int definition, int x, int y, uint32_t delayMs, int startHeld);
void StopEffectAnimation(int instance, int fadeOut, uint32_t fadeMs);
// Overlay picture and face portrait.
int ShowOverlayPicture(int x, int y, const char* name);
void HideOverlayPicture();
void MoveOverlayPicture(int x, int y, uint32_t ms);
int LoadFaceImage(const char* name);
void FreeFaceImage();
// Target markers 0..5, captions (0 the scene title, 1 the clock), ticker.
void ShowTargetMarker(int marker, int x, int y);
void MoveTargetMarker(int marker, POINT to);
void MoveTargetMarkerWithRing(int marker, POINT to);
void HideTargetMarker(int marker);
void SetupCaption(int caption, int x, int y, int plane, const char* text);
void ClearCaption(int caption);
int StartTicker(const char* text, int x, int y, int charWidth, int charHeight, int colour, int altFont,
                int speed, int oneShot, int width);
void StopTicker();

// ---- What the mouse commands ask of Parts to come.
// Save/load screen, pointer over it (no transition running): HitTestSaveLoad; on a change of the
// cursor the Hover sound when not 0, g_modalScreenDirty, cursor := the hit.
void HandleSaveLoadScreenMouseMove(int x, int y);
// A left click (no transition running) on the hovered item: the save/load table of the keys with
// the mouse's differences (a tab acts only when it is not the current page and moves no cursor; a
// used slot (save) and every load ask with focus -1, and a shown dialog gets the pointer glide to
// (446, 302) over 250 ms with the glide-back flag set).
void HandleSaveLoadScreenClick(int x, int y);
// keepClock 300: the caller leaves through ReturnToGame, whose recompose resumes the clock.
void CloseSaveLoadScreen(int keepClock);
// Settings screen, pointer over it (no transition running): the hover with its sound and, while a
// slider is dragged on the first page, the value under the pointer applied.
void HandleConfigScreenMouseMove(int x, int y);
// Carries out the hovered item; byKey 1 for the decide command, 0 for a left click at (x, y).
void ApplyConfigItem(platform::Window* window, int byKey, int x, int y);
void CloseConfigScreen(int keepClock);
// A dragged settings slider is released (redraw flag); nothing while none is dragged.
void ReleaseConfigSlider();
// Glossary detail: hover (item := hit test; on a change g_modalScreenDirty and, for an item, the
// Hover sound); a left click (no transition): a keyword link under the point shows that keyword's
// first page in place (not from the list), else the hovered item acts as the Decide key's, with the
// Decide sound; back to the list as the detail's item 4 (no sound).
void HandleKeywordDetailMouseMove(int x, int y);
void HandleKeywordDetailClick(int x, int y);
void KeywordDetailBackToList();
// Glossary list: hover as the detail's, then the wheel scrolls one row (up above row 0, down below
// the category's entry count - 1; both dirty flags); a left click (no transition) with a hovered
// item: the Decide sound and the item as the Decide key's (a shown dialog gets the pointer glide).
void HandleKeywordListMouseMove(int x, int y, int wheel);
void HandleKeywordListClick(int x, int y);
void CloseKeywordList();
// Opens the glossary detail of a keyword (fromList 0: from a link); 1 when it opened.
int OpenKeywordDetail(int keywordId, int fromList);
// Backlog screen, pointer over it (no transition running): a dragged scroll bar follows the pointer
// while x lies on the bar (GetScrollBarPosition, when it changed and is not negative; both dirty
// flags; nothing else); else HitTestBacklogScreen with its hover sounds; then the wheel moves the
// first line by wheelLines (up not below 0; down not past line count - 19 while CanScrollBacklogDown,
// otherwise, undragged, CloseBacklogScreen); both dirty flags on a move.
void HandleBacklogScreenMouseMove(int x, int y, int wheel, int wheelLines);
// Acts on the hovered item; the mouse passes (y, 0, 1, x).
void HandleBacklogClick(int y, int silent, int clickKind, int x);
void CloseBacklogScreen();
// A dragged backlog scroll bar is released (g_modalScreenDirty); nothing while none is dragged.
void ReleaseBacklogScrollBar();
// System menu: the item under a point (1..6, 0 unavailable or background, -1 outside); the hovered
// item; the Hover sound when an item is hovered; closing with its fade; leaving it for another
// screen or dialog (only its open flag clears: the clock stays paused, the backdrop stays).
int HitTestSystemMenu(int x, int y);
int GetSystemMenuHovered();
void SetSystemMenuHovered(int item);
void PlaySystemMenuHoverSound();
void CloseSystemMenu();
void LeaveSystemMenu();
// The centre of the menu's Save item (its Config item while saving is disabled); 0 without pictures.
int GetSystemMenuGlideTarget(int* x, int* y);
// Scene-replay screen: pointer, click (the shown page; rightButton 1 for the secondary button),
// the release of the primary button; and whether the player asked to play the play list.
void HandleHxrMouseMove(int wheel, int x, int y);
void HandleHxrClick(int plane, int x, int y, int rightButton);
void HandleHxrDrop();
int IsHxrPlaybackRequested();
// The enabled hotspot code under a game point, else 0.
int HitTestHotspot(int x, int y);

// ---- What the confirmation dialog's dispatcher asks of Parts to come.
// Back to the title after a confirmation (fromFullScreen: the save/load screen or the backlog was
// open); 0 when the title script cannot be loaded.
int ResetToTitle(int fromFullScreen);
// A confirmed slot action of the scene-replay screen: 0 save, 1 load, 2 clear the play list, 3 delete.
void PerformHxrSlotAction(int action, int plane, HxrScreen* screen);
extern HxrScreen* g_hxrScreen;
// The save/load screen's planes, hit map and text buffer released; it is closed.
void FreeSaveLoadScreen();
// The save/load screen's current page (0..10) and cursor item.
void GetSaveLoadScreenPosition(int* page, int* cursor);
// The thumbnail plane (956 + item) of a slot on the shown page, reloaded from its file.
void ReloadSaveSlotThumbnail(int item);
void CloseKeywordDetail();

// ---- What the repaint after a display re-creation asks of Parts to come.
// The ticker renders its text again when it is active; every caption that shows text redraws it;
// the fog fills its colour plane again (each nothing while its object does not exist).
void RerenderTickerText();
void RedrawCaptionTexts();
void RefillFogColourPlane();
// The save/load screen is open in load mode.
int IsSaveLoadScreenInLoadMode();
// The part table of a multi-part screen picture (its frame records, part i = frame i + 1 in plane
// 923 + i): the record count, 0 and null when the screen has none loaded.
enum class PartScreen { SaveLoad, Config, Backlog, KeywordList, KeywordDetail };
int GetScreenParts(PartScreen screen, const ZokFrameInfo** partsOut);
