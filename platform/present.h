// Putting a finished frame on the main window: a surface uploaded to an SDL streaming texture and
// drawn with the window's renderer. Without a window, or where no renderer can be made (the dummy
// video driver may refuse), the device still exists and a present shows nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/surface.h"

// The renderer behind a present device, for platform/'s own Direct3D stand-in.
struct SDL_Renderer;

namespace platform {

struct PresentDevice;
struct Window;

// A device for the window (null: a device that shows nothing). Null only when memory runs out.
PresentDevice* CreatePresentDevice(Window* window);
void DestroyPresentDevice(PresentDevice* device);

// The pixel format of the window's display: 16-bit 565 or 555 when the display runs at 16 bits
// per pixel, else X8R8G8B8. Without a window, X8R8G8B8.
SurfaceFormat DisplayFormat(Window* window);

// Shows the top-left width x height of the surface over the whole window, after the next vertical
// blank when waitVsync is set. False when the surface cannot be read (locked or lost) or the
// renderer fails; true without a renderer. With areas, only those rectangles are uploaded (the
// rest of the picture is what the last present uploaded), unless the texture had to be made anew.
bool PresentSurface(PresentDevice* device, Surface* surface, int width, int height, bool waitVsync,
                    const SurfaceRect* areas = nullptr, int areaCount = 0);

// The renderer behind the window (null without one): the Direct3D stand-in draws with it.
SDL_Renderer* GetPresentRenderer(PresentDevice* device);
// Shows what was drawn on the renderer's output, after the next vertical blank when waitVsync is
// set. True without a renderer. With areas (of the output; none drawn when areaCount is 0) on the
// software renderer, whose window keeps the last present, only they go to the window system.
bool PresentRendered(PresentDevice* device, bool waitVsync, const SurfaceRect* areas = nullptr,
                     int areaCount = 0);

// What the video system says of itself, for the device report.
struct PresentReport {
  bool hasRenderer = false;
  std::string videoDriver;   // SDL's video driver
  std::string rendererName;  // SDL's renderer, "" without one
  std::string displayName;
  bool accelerated = false;
  uint32_t rendererFlags = 0;
  int maxTextureWidth = 0, maxTextureHeight = 0;
  uint32_t pixelFormat = 0;  // SDL pixel format of the display
  int displayWidth = 0, displayHeight = 0, refreshRate = 0;
  std::string libraryVersion;  // SDL's, "2.26.5"
};
PresentReport GetPresentReport(const PresentDevice* device);

}  // namespace platform
