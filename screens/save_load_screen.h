// The save/load screen. Not built yet: it never opens.
#pragma once

struct InputButtons;

int IsSaveLoadScreenOpen();
int IsSaveLoadScreenInLoadMode();
int OpenSaveLoadScreen(int mode, int resetCursor);
// keepClock 300: the caller leaves through ReturnToGame, whose recompose resumes the clock.
void CloseSaveLoadScreen(int keepClock);
// The screen's planes, hit map and text buffer released; it is closed.
void FreeSaveLoadScreen();
void DrawSaveLoadScreen();
// The start page and the quick-save and any-save flags, set at game start.
void SetSaveLoadScreenStart(int startPage, int quickSaveExists, int anySaveExists);
// The current page (0..10) and cursor item.
void GetSaveLoadScreenPosition(int* page, int* cursor);
// The thumbnail plane (956 + item) of a slot on the shown page, reloaded from its file.
void ReloadSaveSlotThumbnail(int item);
void HandleSaveLoadScreenKeys(const InputButtons* keys, const InputButtons* pad);
void HandleSaveLoadScreenMouseMove(int x, int y);
void HandleSaveLoadScreenClick(int x, int y);
