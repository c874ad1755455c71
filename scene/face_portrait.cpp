#include "scene/face_portrait.h"

#include <cstring>

int LoadFaceImage(const char* name) { return 1; }
void FreeFaceImage() {}
void DrawFaceImage() {}
void RecomposeFacePortrait() {}
void FlagFacePortraitRedraw() {}
void FreeFacePortrait() {}
int ShowOverlayPicture(int x, int y, const char* name) { return 1; }
void HideOverlayPicture() {}
void MoveOverlayPicture(int x, int y, uint32_t ms) {}
int IsOverlayPictureShown() { return 0; }
void DrawOverlayPicture(uint32_t nowMs) {}
void ShiftOverlayPictureFade(uint32_t d) {}
int CanReplayVoice() { return 0; }
int ReplayVoice(int latestPart, int fromButton) { return 0; }
// PLACEHOLDER until the owner stores its state: zeros, any block of the right size, nothing loaded.
void SaveOverlayPicture(uint8_t* out) { std::memset(out, 0, kOverlayPictureFileSize); }
int CheckOverlayPicture(const uint8_t* in, size_t size) {
  return in && size == kOverlayPictureFileSize ? 1 : 0;
}
void LoadOverlayPicture(const uint8_t* in) {}
// PLACEHOLDER until the owner stores its state: zeros, any block of the right size, nothing loaded.
void SaveFacePortrait(uint8_t* out) { std::memset(out, 0, kFacePortraitFileSize); }
int CheckFacePortrait(const uint8_t* in, size_t size) { return in && size == kFacePortraitFileSize ? 1 : 0; }
void LoadFacePortrait(const uint8_t* in) {}
