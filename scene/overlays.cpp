/*
 * Satisfies the overlay interface with bodies that keep no state and draw nothing. The calls that
 * create or start an overlay report success, while those that look for or draw one report that
 * there is none, so the picture stays unchanged. Saving writes a zeroed block of the fixed size,
 * checking looks only at the pointer and that size, and loading ignores the bytes, so a block
 * saved here passes its own check.
 */
#include "scene/overlays.h"

#include <cstring>

int SetScreenFrame(int kind) { return 1; }
int PaintScreenFrame(uint32_t elapsedMs) { return 0; }
void ArmScreenFrameFade(uint32_t durationMs) {}
void RetimeScreenFrameFade(uint32_t durationMs) {}
int CreateTicker(int plane) { return 1; }
void DestroyTicker() {}
// Stays 0 even after CreateTicker has returned 1.
int TickerExists() { return 0; }
int StartTicker(const char* text, int x, int y, int charWidth, int charHeight, int colour, int altFont,
                int speed, int oneShot, int width) {
  return 1;
}
void StopTicker() {}
void AdvanceTicker(int ticks) {}
int DrawTicker(const RECT* window, const RECT* choiceBox, const RECT* faceBox) { return 0; }
void RerenderTickerText() {}
void ShowTargetMarker(int marker, int x, int y) {}
void MoveTargetMarker(int marker, POINT to) {}
void MoveTargetMarkerWithRing(int marker, POINT to) {}
void HideTargetMarker(int marker) {}
int DrawTargetMarker(int index) { return 0; }
void AdvanceTargetMarker(int index, uint32_t elapsedMs) {}
void SetupCaption(int caption, int x, int y, int plane, const char* text) {}
void ClearCaption(int caption) {}
void UpdateCaption(int caption, uint32_t elapsedMs) {}
void RedrawCaptionTexts() {}
// PLACEHOLDER until the owner stores its state: zeros, any block of the right size, nothing loaded.
void SaveTargetMarkers(uint8_t* out) { std::memset(out, 0, kTargetMarkersFileSize); }
int CheckTargetMarkers(const uint8_t* in, size_t size) {
  return in && size == kTargetMarkersFileSize ? 1 : 0;
}
void LoadTargetMarkers(const uint8_t* in) {}
// PLACEHOLDER until the owner stores its state: zeros, any block of the right size, nothing loaded.
void SaveTickerState(uint8_t* out) { std::memset(out, 0, kTickerStateFileSize); }
int CheckTickerState(const uint8_t* in, size_t size) { return in && size == kTickerStateFileSize ? 1 : 0; }
void LoadTickerState(const uint8_t* in) {}
