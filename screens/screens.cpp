#include "screens/screens.h"

#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/glossary.h"
#include "screens/replay_screen.h"
#include "screens/save_load_screen.h"
#include "screens/system_menu.h"
#include "text/backlog.h"

int IsScriptHeldByScreen() {
  return IsConfigScreenOpen() || IsSaveLoadScreenOpen() || IsConfirmDialogOpen() || IsHxrScreenOpen() ||
         IsKeywordDetailOpen() || IsKeywordListOpen() || g_backlog.screenOpen;
}

int IsAutoModeHeldByScreen() {
  return IsSaveLoadScreenOpen() || IsConfigScreenOpen() || g_backlog.screenOpen || IsSystemMenuOpen() ||
         IsConfirmDialogOpen() || IsHxrScreenOpen() || IsKeywordDetailOpen() || IsKeywordListOpen();
}

int IsLinkHoverBlockedByScreen() {
  return IsSaveLoadScreenOpen() || IsConfirmDialogOpen() || IsConfigScreenOpen();
}

void EndScreenDrags() {}
int GetScreenParts(PartScreen screen, const ZokFrameInfo** partsOut) {
  if (partsOut) *partsOut = nullptr;
  return 0;
}
void FreeScreenPictures() {}
