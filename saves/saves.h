// Save files: the system save, slots, quick and auto saves. Not built yet: nothing is saved or loaded.
#pragma once

#include <cstdint>

// The system save "save000": persistent variables, read flags, counts and keyword states.
int ReadSystemSave();
int WriteSystemSave();
// The newest slot number, -1 when none.
int FindNewestSave(int quick, int isAuto);
int SaveSlotExists(int slot, int isAuto);
int AnySaveExists();
// Any manual or quick save exists; a quick save exists.
int SaveExists();
int QuickSaveExists();
// The quick-save-done sound still plays on sound-effect channel 7 after a quick save.
int IsQuickSaveDoneSounding();
int SaveGame(int slot, int flags);
int LoadGame(int slot, int isAuto);
// Back to the title after a confirmation (fromFullScreen: the save/load screen or the backlog was
// open); 0 when the title script cannot be loaded.
int ResetToTitle(int fromFullScreen);
void ProcessAutoSaveRequest();
// The newest quick-save slot (101..105) when its file exists, else 0; the slot the next quick save uses.
int GetNewestQuickSaveSlot();
int GetNextQuickSaveSlot();
// The picture captured for the next save and its valid flag.
extern uint8_t* g_nextSaveThumbnail;
extern uint32_t g_nextSaveThumbnailValid;
void FreeNextSaveThumbnail();
