#include "scene/face_portrait.h"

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
