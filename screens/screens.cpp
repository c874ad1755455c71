#include "screens/screens.h"

int IsScriptHeldByScreen() { return 0; }
int IsAutoModeHeldByScreen() { return 0; }
int IsLinkHoverBlockedByScreen() { return 0; }
void EndScreenDrags() {}
int GetScreenParts(PartScreen screen, const ZokFrameInfo** partsOut) {
  if (partsOut) *partsOut = nullptr;
  return 0;
}
void FreeScreenPictures() {}
