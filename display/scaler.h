// The fit of the 1024x768 game frame to the output (the window's client area or the monitor): the
// output quad's corners, the part of the frame shown, and the mapping of points between the two.
#pragma once

#include "display/geometry.h"
#include "shell/startup_config.h"  // StretchMode

struct ScalerVertex {
  float x, y, z, w;
};

struct DisplayScaler {
  int mode;  // StretchMode
  int outputWidth, outputHeight;
  ScalerVertex vertices[4];  // top-left, top-right, bottom-right, bottom-left, in output pixels
  RECT sourceRect;           // in the 1024x768 frame
};

extern DisplayScaler* g_displayScaler;

// The heap object of game start (mode and output size from the display settings) and its end.
DisplayScaler* CreateDisplayScaler(int mode, int outputWidth, int outputHeight);
void DestroyDisplayScaler();

void RecalcDisplayScaling(DisplayScaler* scaler);
void SetDisplayOutputSize(int width, int height);
void CycleStretchMode();
void ScreenToGame(int* x, int* y);
void GameToScreen(int* x, int* y);
void MapMouseToGame(int point[2]);
