#include "saves/saves.h"

int ReadSystemSave() { return 0; }
int WriteSystemSave() { return 0; }
int FindNewestSave(int quick, int isAuto) { return -1; }
int SaveSlotExists(int slot, int isAuto) { return 0; }
int AnySaveExists() { return 0; }
int SaveExists() { return 0; }
int QuickSaveExists() { return 0; }
int IsQuickSaveDoneSounding() { return 0; }
int SaveGame(int slot, int flags) { return 0; }
int LoadGame(int slot, int isAuto) { return 0; }
int ResetToTitle(int fromFullScreen) { return 1; }
void ProcessAutoSaveRequest() {}
int GetNewestQuickSaveSlot() { return 0; }
int GetNextQuickSaveSlot() { return 101; }
uint8_t* g_nextSaveThumbnail;
uint32_t g_nextSaveThumbnailValid;
void FreeNextSaveThumbnail() {}
