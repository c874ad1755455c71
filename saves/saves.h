// Save files: the system save "save000", the slot files (manual 1..100, quick 101..105, auto
// "asave1".."asave5"), loading a slot, the return to the title and the automatic save. Every file is
// written whole through the atomic writer; every file read is checked whole before anything changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kSystemSaveFileSize = 1012261;

// The system save "save000": total play time, persistent variables, read flags, counts and keyword
// states. Reading takes only a file of exactly its size; one of another size is renamed
// "save000.bad" (never overwritten unseen) and nothing is read.
int ReadSystemSave();
int WriteSystemSave();
// One line on stderr: the file of the save folder (a CP932 path) that could not be written, shown
// in UTF-8, with errno's reason.
void SayNotWritten(const char* what, const std::string& cp932Path);
void EncodeSystemSave(uint8_t* out);
int DecodeSystemSave(const uint8_t* data, size_t size);

// The CP932 path of a slot's file (isAuto: "asave%1d", else "save%03d"), "" for a slot outside them.
std::string SaveSlotPath(int slot, int isAuto);
// The newest slot number, -1 when none.
int FindNewestSave(int quick, int isAuto);
int SaveSlotExists(int slot, int isAuto);
int AnySaveExists();
// Any save exists; a quick save exists (the flags of the save/load screen).
int SaveExists();
int QuickSaveExists();
// The quick-save button shows as on: a quick save was made at a choice or a click wait and the
// Saved sound still plays on sound-effect channel 7.
int IsQuickSaveDoneSounding();
int SaveGame(int slot, int isAuto);
// The screen captured as the thumbnail, then SaveGame (quick saves, auto saves).
int SaveWithThumbnail(int slot, int isAuto);
// 0 without any change when the file is missing or fails its checks; 0 after a teardown when a
// script or picture could not be brought back (LoadGameTornDown then says so).
int LoadGame(int slot, int isAuto);
int LoadGameTornDown();
// Why the last LoadGame gave 0 before it changed anything, in one line: the slot file's path (UTF-8)
// and what is wrong with it; "" after a load that worked.
std::string DescribeLoadGameFailure();
// Back to the title after a confirmation (fromFullScreen: the save/load screen or the backlog was
// open); 0 when the title script cannot be loaded.
int ResetToTitle(int fromFullScreen);
extern uint32_t g_autoSaveRequested;
void ProcessAutoSaveRequest();
// The newest quick-save slot (101..105) when its file exists, else 0; the slot the next quick save uses.
int GetNewestQuickSaveSlot();
int GetNextQuickSaveSlot();
int ReadSaveSerial(int slot, int isAuto, uint32_t* serial);
int ReadAutoSaveHeader(int slot, int32_t* pcOffset, char name[17]);
// Temporary files that an interrupted write left in the save folder are removed (game start).
void RemoveSaveLeftovers();

// The picture captured for the next save and its valid flag.
extern uint8_t* g_nextSaveThumbnail;
extern uint32_t g_nextSaveThumbnailValid;
void FreeNextSaveThumbnail();

// What the save/load screen shows of a slot.
struct SaveSlotSummary {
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
// The summary of a slot file's bytes (the same checks).
int SummariseSlotFile(const uint8_t* data, size_t size, SaveSlotSummary* out);
// 1 when the slot's file starts with a valid 120x90 thumbnail: 32,400 bytes, three planes blue,
// green, red of 10,800 bytes, rows top to bottom.
int ReadSaveSlotThumbnail(int slot, int isAuto, uint8_t* out32400);
int ReadSlotFileThumbnail(const uint8_t* data, size_t size, uint8_t* out32400);
// 1 when the slot's file exists: its modification time (seconds since the epoch).
int ReadSaveSlotTime(int slot, int isAuto, int64_t* secondsOut);
// 1 when a slot file's bytes would load: its shape and every block (the script is not looked up).
int CheckSlotFile(const uint8_t* data, size_t size);
