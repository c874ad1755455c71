// Screen frame, ticker, target markers and captions: overlays the frame driver draws on plane 1
// after the scene and before the message window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry.h"
#include "display/planes.h"
#include "display/tween.h"

// ---- Screen frame (system variable 991): 0 none, 1 letterbox bars, 2 "sepfrm", 3 "tvfrm".

constexpr PlaneId kScreenFramePlane = 2013;

struct ScreenFrame {
  int32_t kind;
  int32_t previousKind;  // drawn while fading out to kind 0
  int32_t direction;     // +1 fading in, -1 fading out
  int32_t fading;
  void* maskAllocation;
  uint8_t* mask;  // of the last picture frame loaded, 1024 x 768
  TweenTimer fadeClock;
};
extern ScreenFrame g_screenFrame;

// 1, or 0 when a picture or its mask failed to load (no frame is then shown).
int SetScreenFrame(int kind);
// The frame's picture and mask freed and the record cleared (shut-down).
void FreeScreenFrame();
// 1 when a frame was drawn (or its fade ended), 0 when there is none.
int PaintScreenFrame(uint32_t elapsedMs);
// The frame's fade clock: armed with a transition's duration when the frame is fading and the clock
// is idle; a running clock takes the duration of a transition shortened on its first step.
void ArmScreenFrameFade(uint32_t durationMs);
void RetimeScreenFrameFade(uint32_t durationMs);

// ---- Ticker.

constexpr int kTickerTextBytes = 256;
constexpr int kTickerMinWindow = 65;
constexpr int kTickerFadeWidth = 32;

struct Ticker {
  int32_t speed;  // pixels a logic tick
  PlaneId plane;
  int32_t x, y;
  int32_t windowWidth;
  int32_t oneShot;
  int32_t needsRender;
  int32_t active;
  int32_t entering;
  int32_t scroll;
  char text[kTickerTextBytes];
  int32_t bufferWidth, bufferHeight;
  void* coverageAllocation;
  uint8_t* coverage;
  int32_t width;  // as the script gave it
  int32_t charWidth, charHeight;
  int32_t colour;
  int32_t altFont;
};
extern Ticker* g_ticker;

// Constructed at game start with its plane, idle and without a buffer.
int CreateTicker(int plane);
void DestroyTicker();
int TickerExists();
// Text cut at 255 bytes on a character boundary; a zero cell size or a failed buffer fails.
int StartTicker(const char* text, int x, int y, int charWidth, int charHeight, int colour, int altFont,
                int speed, int oneShot, int width);
// The plane is released, the buffer freed, the ticker idle.
void StopTicker();
// The scroll offset grows by speed x ticks.
void AdvanceTicker(int ticks);
// Bits 1, 2, 4: the ticker's rectangle meets window, choiceBox, faceBox (a null one is skipped).
int DrawTicker(const RECT* window, const RECT* choiceBox, const RECT* faceBox);
// The ticker renders its text again when it is active (its plane came back empty).
void RerenderTickerText();

constexpr size_t kTickerStateFileSize = 296;
void SaveTickerState(uint8_t* out);
int CheckTickerState(const uint8_t* in, size_t size);
// The ticker stops; a saved running ticker starts again and scrolls in from the right edge.
void LoadTickerState(const uint8_t* in);

// ---- Target markers 0..5.

constexpr int kTargetMarkerCount = 6;
constexpr uint32_t kTargetMarkerMoveMs = 200;

struct TargetMarker {
  int32_t shown;
  int32_t ring;
  int32_t x, y;  // the point it stands on or moves to
  TweenTimer moveClock;
  int32_t fromX, fromY;
};
extern TargetMarker g_targetMarkers[kTargetMarkerCount];

void ShowTargetMarker(int marker, int x, int y);
void MoveTargetMarker(int marker, POINT to);
void MoveTargetMarkerWithRing(int marker, POINT to);
void HideTargetMarker(int marker);
// Every marker hidden with an idle clock (the return to the title).
void HideAllTargetMarkers();
int DrawTargetMarker(int index);
void AdvanceTargetMarker(int index, uint32_t elapsedMs);

constexpr size_t kTargetMarkersFileSize = 96;
void SaveTargetMarkers(uint8_t* out);
int CheckTargetMarkers(const uint8_t* in, size_t size);
void LoadTargetMarkers(const uint8_t* in);

// ---- Captions: 0 the scene title, 1 the clock.

constexpr int kCaptionCount = 2;
constexpr int kCaptionTextBytes = 80;
constexpr PlaneId kCaptionBlockPlane = 2012;

struct AlignedBuffer {
  uint32_t size;
  void* allocation;
  uint8_t* data;  // the first 16-byte boundary in the allocation
};

struct Caption {
  int32_t active;
  int32_t needsRender;
  int32_t x, y;
  int32_t cellWidth, cellHeight;
  int32_t colour;
  PlaneId plane;
  int32_t shownBytes;
  char text[kCaptionTextBytes];
  int32_t autoFade;
  AlignedBuffer coverage;
  TweenTimer revealClock, blockClock, fadeClock;
};
extern Caption g_captions[kCaptionCount];

void SetupCaption(int caption, int x, int y, int plane, const char* text);
void ClearCaption(int caption);
void UpdateCaption(int caption, uint32_t elapsedMs);
// Every active caption renders its text again.
void RedrawCaptionTexts();
// Both captions stop showing (a load, the return to the title); their buffers stay.
void DeactivateCaptions();

// Characters of a code page 932 text, and the bytes of its first n characters.
int CountTextChars(const char* text);
// The bytes of text's longest prefix of at most limit bytes that ends on a character boundary.
size_t CutToCharacters(const char* text, size_t limit);
int GetCharsByteLength(const char* text, int n);
// The clock caption's text for hour and minute: full-width "AM"/"PM" and hour, a half-width colon,
// the full-width minute.
void BuildClockText(int hour, int minute, char* out, size_t size);
// Instruction 0xAA: the clock text shown by the clock caption at (482, 48).
void ShowClockCaption(int hour, int minute);
