#include "saves/saves.h"

#include "screens/save_load_screen.h"

int ReadSystemSave() { return 0; }
int WriteSystemSave() { return 0; }
int FindNewestSave(int quick, int isAuto) { return -1; }
int SaveSlotExists(int slot, int isAuto) { return 0; }
int AnySaveExists() { return 0; }
int SaveExists() { return IsSaveRecorded(); }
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
int ReadSaveSlotSummary(int slot, int isAuto, SaveSlotSummary* out) {
  *out = SaveSlotSummary{};
  return 0;
}
int ReadSaveSlotThumbnail(int slot, int isAuto, uint8_t* out32400) { return 0; }
int ReadSaveSlotTime(int slot, int isAuto, int64_t* secondsOut) { return 0; }
