// The display device: the window's present device, the back buffer (plane −1) the frame is scaled
// into, the pixel format every plane uses, set-up and release, the restore after a loss, the
// per-frame present and the device report "info.txt".
#pragma once

#include <cstdint>

#include "platform/d3d_device.h"
#include "platform/present.h"
#include "platform/surface.h"

namespace platform {
struct Window;
}

struct DisplayDevice {
  int mmx;  // always 0: every pixel routine has one form, SIMD where it gives the same pixels
  int sse;
  int vsyncWait;
  int ready;
  platform::PresentDevice* present;  // stands for the DirectDraw object, clipper and primary surface
  platform::Surface* backBuffer;     // plane −1
  platform::SurfaceFormat format;    // of the back buffer and of every plane
  int bitsPerPixel;
  int backBufferWidth, backBufferHeight;
  platform::Window* window;
  // The Direct3D device (null: every frame goes out through the software stretch) and plane 0 as
  // it sees it: the render target of the effects and the texture the present scales to the output.
  platform::D3DDevice* device;
  platform::D3DTexture* planeTexture;
  int outputFromTexture;     // the last frame was left in plane 0's texture for the present
  uint32_t framesPresented;  // presents since the set-up
};

extern DisplayDevice g_displayDevice;

// rebuild 0: program start, no planes; rebuild 1: every recorded plane is made and reloaded again.
// A null window gives a device that draws but shows nothing (tests, no video).
int InitWindowedDevice(platform::Window* window, int rebuild);
void ReleaseDisplayDevice();
// The back buffer at a new client size (the window manager resized the window): the software
// stretch then draws the frame over the whole client area, as the pointer is mapped. False when
// memory runs out (the old buffer then stays).
bool ResizeBackBuffer(int width, int height);
int RestoreLostSurfaces();
// Shows the frame whole (a repaint, a cleared screen).
int PresentFrame(platform::Window* window);
// The frame loop's present: only when the frame changed since the last present (its picture, the
// output's size or scaling), uploading only the changed rows; else nothing happens. 1 also then.
int PresentChangedFrame(platform::Window* window);
void ClearAndPresent(platform::Window* window);
void WriteDeviceReport();

// The software-stretch present of the frame: plane 1 (its scaler source rectangle) scaled into the
// back buffer at the scaler's output quad, black bars around; a plain blit when the back buffer is
// 1024x768. Without a scaler the frame fills the back buffer.
void ScaleFrameToBackBuffer();

// The frame's output: plane 1 copied into plane 0's texture; then either the software stretch, or
// plane 0's texture left for the present to draw scaled by the renderer. The software stretch
// serves when asked for, at 16 bits per pixel and without a device; a frame the Direct3D scene drew
// is read back into plane 1 first.
void CopyFrameToTexture();
void ScaleFrameToOutput(int softwareStretch);

// For tests and the headless device: the pixel format (16, 16 with 5 green bits as 555, or 32 bits)
// and back-buffer size the next set-up uses instead of the window's; bits 0 turns it off.
void SetDisplayOverride(int bitsPerPixel, int greenBits, int width, int height);
