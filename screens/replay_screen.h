// The scene-replay screen. Not built yet: it never opens and no play list runs.
#pragma once

#include <cstdint>

struct ClientPoint;
struct HxrScreen;

extern HxrScreen* g_hxrScreen;
// 1 when the screen was made without an error of its own.
int ConstructHxrScreen();
void DestroyHxrScreen();
int IsHxrScreenOpen();
int DrawHxrScreen(uint32_t elapsedMs, int plane, const ClientPoint* pointer);
// The screen redraws (when open).
void RequestHxrScreenRedraw();
int CopyHxrPlaybackProgram(uint32_t* sizeOut, uint8_t** bufferOut);
void ReturnToHxrScreen(int16_t* variables, int composingPage);
// Pointer, click (rightButton 1 for the secondary button), the release of the primary button.
void HandleHxrMouseMove(int wheel, int x, int y);
void HandleHxrClick(int plane, int x, int y, int rightButton);
void HandleHxrDrop();
int IsHxrPlaybackRequested();
// A confirmed slot action: 0 save, 1 load, 2 clear the play list, 3 delete.
void PerformHxrSlotAction(int action, int plane, HxrScreen* screen);
