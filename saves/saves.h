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

// What the save/load screen shows of a slot.
struct SaveSlotSummary {  // in the order of its record
  int32_t valid;
  int32_t hasSpeaker;
  int32_t isChoice;
  int32_t choiceCount;
  int32_t choiceEnabled[5];
  char speaker[57];
  char text[295];          // a message
  char choiceText[5][59];  // or a choice list
};
// 1 when the slot's file is whole (it would load) and its summary was read; else *out zeroed.
int ReadSaveSlotSummary(int slot, int isAuto, SaveSlotSummary* out);
// 1 when the slot's file starts with a valid 120x90 thumbnail: 32,400 bytes, three planes blue,
// green, red of 10,800 bytes, rows top to bottom.
int ReadSaveSlotThumbnail(int slot, int isAuto, uint8_t* out32400);
// 1 when the slot's file exists: its modification time (seconds since the epoch).
int ReadSaveSlotTime(int slot, int isAuto, int64_t* secondsOut);
