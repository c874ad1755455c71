// Face portrait, overlay picture and voice replay. Not built yet: nothing is shown.
#pragma once

#include <cstddef>
#include <cstdint>

// Face portrait beside the message window.
int LoadFaceImage(const char* name);
void FreeFaceImage();
void DrawFaceImage();
// The face portrait is composed again over the message window.
void RecomposeFacePortrait();
// The face portrait is drawn again with the next message-window draw.
void FlagFacePortraitRedraw();
// The face portrait's picture, freed at shut-down.
void FreeFacePortrait();

// Overlay picture.
int ShowOverlayPicture(int x, int y, const char* name);
void HideOverlayPicture();
void MoveOverlayPicture(int x, int y, uint32_t ms);
int IsOverlayPictureShown();
void DrawOverlayPicture(uint32_t nowMs);
// The overlay's move timer, moved on by d ms when it runs.
void ShiftOverlayPictureFade(uint32_t d);

// Voice replay: latestPart the newest appended part; fromButton the window's voice button.
int CanReplayVoice();
int ReplayVoice(int latestPart, int fromButton);

// Slot-file form: Save writes exactly kOverlayPictureFileSize bytes, Check changes nothing, Load commits.
constexpr size_t kOverlayPictureFileSize = 76;
void SaveOverlayPicture(uint8_t* out);
int CheckOverlayPicture(const uint8_t* in, size_t size);
void LoadOverlayPicture(const uint8_t* in);

// Slot-file form: Save writes exactly kFacePortraitFileSize bytes, Check changes nothing, Load commits.
constexpr size_t kFacePortraitFileSize = 32;
void SaveFacePortrait(uint8_t* out);
int CheckFacePortrait(const uint8_t* in, size_t size);
void LoadFacePortrait(const uint8_t* in);
