// Screen frame, ticker, target markers and captions. Not built yet: nothing is shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry.h"

// Screen frame.
int SetScreenFrame(int kind);
int PaintScreenFrame(uint32_t elapsedMs);
// The frame's fade clock: armed with a transition's duration when the frame is fading and the clock
// is idle; a running clock takes the duration of a transition shortened on its first step.
void ArmScreenFrameFade(uint32_t durationMs);
void RetimeScreenFrameFade(uint32_t durationMs);

// Ticker (constructed empty for its plane at game start).
int CreateTicker(int plane);
void DestroyTicker();
int TickerExists();
int StartTicker(const char* text, int x, int y, int charWidth, int charHeight, int colour, int altFont,
                int speed, int oneShot, int width);
void StopTicker();
// The ticker's scroll offset grows by its speed x ticks.
void AdvanceTicker(int ticks);
int DrawTicker(const RECT* window, const RECT* choiceBox, const RECT* faceBox);
// The ticker renders its text again when it is active.
void RerenderTickerText();

// Target markers 0..5.
void ShowTargetMarker(int marker, int x, int y);
void MoveTargetMarker(int marker, POINT to);
void MoveTargetMarkerWithRing(int marker, POINT to);
void HideTargetMarker(int marker);
int DrawTargetMarker(int index);
void AdvanceTargetMarker(int index, uint32_t elapsedMs);

// Captions: 0 the scene title, 1 the clock.
void SetupCaption(int caption, int x, int y, int plane, const char* text);
void ClearCaption(int caption);
void UpdateCaption(int caption, uint32_t elapsedMs);
// Every caption that shows text redraws it.
void RedrawCaptionTexts();

// Slot-file form: Save writes exactly kTargetMarkersFileSize bytes, Check changes nothing, Load commits.
constexpr size_t kTargetMarkersFileSize = 96;
void SaveTargetMarkers(uint8_t* out);
int CheckTargetMarkers(const uint8_t* in, size_t size);
void LoadTargetMarkers(const uint8_t* in);

// Slot-file form: Save writes exactly kTickerStateFileSize bytes, Check changes nothing, Load commits.
constexpr size_t kTickerStateFileSize = 296;
void SaveTickerState(uint8_t* out);
int CheckTickerState(const uint8_t* in, size_t size);
void LoadTickerState(const uint8_t* in);
