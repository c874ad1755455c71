// Face portrait beside the message window, the overlay picture that scripts place and glide, and
// the replay of a message's voice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/planes.h"

struct ZokFrameInfo;

constexpr PlaneId kFaceComposedPlane = 2035, kFacePicturePlane = 2036, kOverlayPicturePlane = 2041;
constexpr int kFaceBoxSize = 172;
constexpr int kPictureNameBytes = 16;  // a base name of at most 15 bytes

struct FacePortrait {
  int32_t loaded;
  int32_t composed;  // plane 2035 holds the face over the current scene
  void* maskAllocation;
  uint8_t* mask;
  char name[kPictureNameBytes];
};

struct OverlayPicture {
  int32_t shown;
  char name[kPictureNameBytes];
  int32_t x, y;
  int32_t width, height;
  void* maskAllocation;
  uint8_t* mask;
  int32_t spare;
  int32_t moving;
  int32_t fromX, fromY, toX, toY;
  uint32_t moveMs, moveStart;
};

extern FacePortrait g_facePortrait;
extern OverlayPicture g_overlayPicture;

// Frame 1 of base + ".zok" into plane with its frame record, and frame 1 of base + ".msk" as its
// mask, from the picture archives. The mask must have the picture's size; on any failure nothing is
// kept (the plane is released) and the result is 0.
int LoadMaskedPicture(const char* base, PlaneId plane, ZokFrameInfo* frame, void** maskAllocation,
                      uint8_t** mask);

// Face portrait beside the message window.
int LoadFaceImage(const char* name);
void FreeFaceImage();
void DrawFaceImage();
// The scene under the face box may have changed: the face is composed again when next drawn.
void RecomposeFacePortrait();
void FlagFacePortraitRedraw();
// Shut-down: the face's mask is freed and its record cleared.
void FreeFacePortrait();

// Overlay picture.
int ShowOverlayPicture(int x, int y, const char* name);
void HideOverlayPicture();
// The picture glides from where it stands to (x, y) over ms.
void MoveOverlayPicture(int x, int y, uint32_t ms, uint32_t nowMs);
int IsOverlayPictureShown();
void DrawOverlayPicture(uint32_t nowMs);
// The overlay's move, moved on by d ms when it runs (a pause of the game clock).
void ShiftOverlayPictureFade(uint32_t d);

// Voice replay: latestPart the newest appended part; fromButton the window's voice button.
int CanReplayVoice();
int ReplayVoice(int latestPart, int fromButton);
// The backlog screen names the line under the cursor here before it calls ReplayVoice: the
// backlog entry index and the line's index within that entry's text.
struct BacklogVoiceLine {
  int32_t entry;
  int32_t line;
};
extern BacklogVoiceLine g_backlogVoiceLine;

// Slot-file forms. Pointer fields are zeros on disk and never taken from a file; a load frees the
// current pictures and loads the saved ones again (a picture that no longer loads stays hidden).
constexpr size_t kOverlayPictureFileSize = 76;
constexpr size_t kFacePortraitFileSize = 32;
void SaveOverlayPicture(uint8_t* out);
int CheckOverlayPicture(const uint8_t* in, size_t size);
void LoadOverlayPicture(const uint8_t* in);
void SaveFacePortrait(uint8_t* out);
int CheckFacePortrait(const uint8_t* in, size_t size);
void LoadFacePortrait(const uint8_t* in);
