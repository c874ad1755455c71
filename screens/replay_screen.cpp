#include "screens/replay_screen.h"

HxrScreen* g_hxrScreen;
int ConstructHxrScreen() { return 1; }
void DestroyHxrScreen() {}
int IsHxrScreenOpen() { return 0; }
int DrawHxrScreen(uint32_t elapsedMs, int plane, const ClientPoint* pointer) { return 0; }
void RequestHxrScreenRedraw() {}
int CopyHxrPlaybackProgram(uint32_t* sizeOut, uint8_t** bufferOut) { return 0; }
void ReturnToHxrScreen(int16_t* variables, int composingPage) {}
void HandleHxrMouseMove(int wheel, int x, int y) {}
void HandleHxrClick(int plane, int x, int y, int rightButton) {}
void HandleHxrDrop() {}
int IsHxrPlaybackRequested() { return 0; }
void PerformHxrSlotAction(int action, int plane, HxrScreen* screen) {}
