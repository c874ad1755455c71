#include "screens/screens.h"

#include "screens/backlog_screen.h"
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

void EndScreenDrags() {
  g_configScreen.dragging = 0;
  g_backlogScreen.dragging = 0;
}
int GetScreenParts(PartScreen screen, const ZokFrameInfo** partsOut) {
  if (screen == PartScreen::Config) return GetConfigScreenParts(partsOut);
  if (screen == PartScreen::Backlog) return GetBacklogScreenParts(partsOut);
  if (screen == PartScreen::KeywordList) return GetKeywordListParts(partsOut);
  if (screen == PartScreen::KeywordDetail) return GetKeywordDetailParts(partsOut);
  if (partsOut) *partsOut = nullptr;
  if (screen == PartScreen::SaveLoad && g_saveLoadScreen.frameCount > 0) {
    if (partsOut) *partsOut = g_saveLoadScreen.partRect;
    return g_saveLoadScreen.frameCount;
  }
  return 0;
}
void FreeScreenPictures() {
  FreeConfigScreenPictures();
  if (IsKeywordListOpen()) CloseKeywordList();
  if (IsKeywordDetailOpen()) CloseKeywordDetail();
  FreeBacklogScreen();
  delete g_backlogScreen.scrollBar;
  g_backlogScreen.scrollBar = nullptr;
  FreeSaveLoadScreen();
}
