// Questions every modal screen answers together.
#pragma once

struct ZokFrameInfo;

// The settings, save/load, confirmation, scene-replay, keyword detail or keyword list screen or the
// backlog is open: the script does not run.
int IsScriptHeldByScreen();
// Auto mode waits while any screen, the system menu or the confirmation dialog is open.
int IsAutoModeHeldByScreen();
// The save/load screen, the confirmation dialog or the settings screen is active: no link hover.
int IsLinkHoverBlockedByScreen();
// The slider drag of the settings screen and the scroll-bar drag of the backlog end, undrawn.
void EndScreenDrags();
// The part table of a multi-part screen picture (its frame records, part i = frame i + 1 in plane
// 923 + i): the record count, 0 and null when the screen has none loaded.
enum class PartScreen { SaveLoad, Config, Backlog, KeywordList, KeywordDetail };
int GetScreenParts(PartScreen screen, const ZokFrameInfo** partsOut);
// Pictures and buffers of the screens and objects still to come that shut-down frees.
void FreeScreenPictures();
