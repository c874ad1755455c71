#include "screens/save_load_screen.h"

int IsSaveLoadScreenOpen() { return 0; }
int IsSaveLoadScreenInLoadMode() { return 0; }
int OpenSaveLoadScreen(int mode, int resetCursor) { return 0; }
void CloseSaveLoadScreen(int keepClock) {}
void FreeSaveLoadScreen() {}
void DrawSaveLoadScreen() {}
void SetSaveLoadScreenStart(int startPage, int quickSaveExists, int anySaveExists) {}
void GetSaveLoadScreenPosition(int* page, int* cursor) { *page = *cursor = 0; }
void ReloadSaveSlotThumbnail(int item) {}
void HandleSaveLoadScreenKeys(const InputButtons* keys, const InputButtons* pad) {}
void HandleSaveLoadScreenMouseMove(int x, int y) {}
void HandleSaveLoadScreenClick(int x, int y) {}
