/*
 * Gathers the state of the separate screens into single answers and actions, so callers need not
 * ask each screen. The queries only read open flags, while the drag and release functions change
 * the screens' own globals.
 */
#include "screens/screens.h"

#include "screens/backlog_screen.h"
#include "screens/config_screen.h"
#include "screens/glossary.h"
#include "screens/replay_screen.h"
#include "text/backlog.h"

int IsScriptHeldByScreen() {
  return IsConfigScreenOpen() || IsKeywordDetailOpen() || IsKeywordListOpen() || IsHxrScreenOpen();
}
int IsAutoModeHeldByScreen() { return IsConfigScreenOpen() || g_backlog.screenOpen; }
int IsLinkHoverBlockedByScreen() { return IsConfigScreenOpen(); }
void EndScreenDrags() {
  g_configScreen.dragging = 0;
  g_backlogScreen.dragging = 0;
}
int GetScreenParts(PartScreen screen, const ZokFrameInfo** partsOut) {
  if (screen == PartScreen::Config) return GetConfigScreenParts(partsOut);
  if (screen == PartScreen::Backlog) return GetBacklogScreenParts(partsOut);
  if (screen == PartScreen::KeywordList) return GetKeywordListParts(partsOut);
  if (screen == PartScreen::KeywordDetail) return GetKeywordDetailParts(partsOut);
  // A screen with no branch above gets 0 records and a null table; partsOut itself may be null
  // here.
  if (partsOut) *partsOut = nullptr;
  return 0;
}
void FreeScreenPictures() {
  FreeConfigScreenPictures();
  if (IsKeywordListOpen()) CloseKeywordList();
  if (IsKeywordDetailOpen()) CloseKeywordDetail();
  FreeBacklogScreen();
  delete g_backlogScreen.scrollBar;
  // Cleared so that a repeated call deletes null, which does nothing.
  g_backlogScreen.scrollBar = nullptr;
}
