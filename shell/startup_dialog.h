// The start-up settings dialog "起動設定": screen mode, monitor, window size, how the picture is fitted,
// the controller's key assignment, the vertical-blank wait and software stretching. Its values and
// texts live here, apart from the window that shows them, so that they can be driven without one;
// closing it (OK or Cancel) writes "config2.dat".
#pragma once

#include <string>

#include "shell/startup_config.h"

// Texts of the dialog's controls (UTF-8).
extern const char* const kStartupStretchItems[4];  // items 0..3: StretchMode 1, 3, 0, 2
extern const char* const kStartupPadItems[3];      // items 0..2: PadLayout 0..2

struct StartupDialog {
  MonitorList monitors;
  int monitor;      // the list's selection
  int fullscreen;   // the full-screen radio button is chosen (else the window one)
  int trackMax;     // the trackbar's range is 0..trackMax
  int trackPos;     // the window size step
  int stretchItem;  // 0..3
  int padItem;      // 0..2
  int vsyncWait, skipNext, softwareStretch;
  int okEnabled;
  uint32_t storedPadLayout;       // kept when its item is left alone (3 shows as item 2)
  int frameWidth, frameHeight;    // what the frame adds to a framed window's client area
  std::string displayInfo;        // three lines: resolution, internal resolution, screen coordinates
  std::string windowSize, ratio;  // "1024 x 768 ピクセル", "4 : 3"
};

// The dialog as it opens over the monitors and the stored settings.
void OpenStartupDialog(StartupDialog* d, const MonitorList& monitors, const StartupConfig& stored,
                       int frameWidth, int frameHeight);
void ChooseStartupMonitor(StartupDialog* d, int index);
void MoveStartupTrackbar(StartupDialog* d, int position);
// For the chosen monitor: the trackbar's range (never empty) and position 8 kept inside it, the
// information text, and OK enabled only on a monitor of at least 800 x 600.
void UpdateDisplayInfoText(StartupDialog* d);
// The frame the window manager draws, once it is known (the dialog's own, some milliseconds after
// it is shown: no framed window exists before it): the steps are counted again and the chosen one
// kept when it still fits.
void SetStartupDialogFrame(StartupDialog* d, int frameWidth, int frameHeight);
void UpdateWindowSizeText(StartupDialog* d);
// The settings the dialog stores when it closes, by OK or Cancel.
StartupConfig CloseStartupDialog(const StartupDialog& d);

// 0 to go on, -1 when the player cancelled. Not shown (0) when the stored settings ask so and /s was
// not given, or without a display.
int ShowStartupDialog(void* instance);
