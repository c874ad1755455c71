#include "screens/screens.h"

#include "screens/save_load_screen.h"

int IsScriptHeldByScreen() { return IsSaveLoadScreenOpen(); }
int IsAutoModeHeldByScreen() { return IsSaveLoadScreenOpen(); }
int IsLinkHoverBlockedByScreen() { return IsSaveLoadScreenOpen(); }
void EndScreenDrags() {}
int GetScreenParts(PartScreen screen, const ZokFrameInfo** partsOut) {
  if (partsOut) *partsOut = nullptr;
  if (screen == PartScreen::SaveLoad && g_saveLoadScreen.frameCount > 0) {
    if (partsOut) *partsOut = g_saveLoadScreen.partRect;
    return g_saveLoadScreen.frameCount;
  }
  return 0;
}
void FreeScreenPictures() { FreeSaveLoadScreen(); }
