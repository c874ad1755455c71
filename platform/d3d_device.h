// Our stand-in for the Direct3D 7 device and the parts of its utility library the game uses, on
// SDL_Renderer: textures with locks, fills, loss and restore; a render-target texture; triangle
// lists of pre-transformed lit vertices; sprite quads; colour and alpha modulated by the diffuse;
// source-alpha over inverse-source-alpha blending, clamped addressing, linear or nearest filtering.
// Coordinates follow Direct3D's rule: pixel (i, j) has its centre at (i, j), so a quad whose
// corners lie at (integer - 0.5) covers whole pixels. The GPU renderer serves players; without a
// window (tests, tools) a software renderer draws into memory that can be read back.
#pragma once

#include <cstdint>

#include "platform/surface.h"

namespace platform {

struct PresentDevice;
struct D3DDevice;
struct D3DTexture;

enum class TextureFormat { A8R8G8B8, A4R4G4B4, R5G6B5 };

struct TextureMasks {
  int bitsPerPixel;
  uint32_t alpha, red, green, blue;
};
TextureMasks TextureFormatMasks(TextureFormat format);

// The FVF 0x1C4 vertex: position, rhw, diffuse and specular 0xAARRGGBB, texture coordinates.
struct D3DVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(D3DVertex) == 32, "the vertex layout of the triangle lists");

// Failures a test can make happen; all off by default.
struct D3DFailures {
  bool refuseDevice = false;       // no device (the renderer cannot draw into textures)
  bool refuseTextures = false;     // texture creation fails
  bool refuseLocks = false;        // texture locks fail
  bool refuseRestore = false;      // restoring a lost texture fails
  bool only16BitTextures = false;  // requirements answer A4R4G4B4
  bool noAlphaFormat = false;      // requirements answer R5G6B5
  int textureSize = 0;             // requirements answer this size instead of the one asked for
};
void SetD3DFailures(const D3DFailures& failures);

// A device over the present device's renderer; without one (no window, or none could be made),
// over a software renderer drawing into memory of width x height. Null when refused.
D3DDevice* CreateD3DDevice(PresentDevice* present, int width, int height);
// Releases every texture still alive, then the device.
void DestroyD3DDevice(D3DDevice* device);
bool IsD3DDeviceAccelerated(const D3DDevice* device);
// Whether what was drawn to the output before a present is still there after it (the software
// renderer draws into memory of its own), so that a frame may draw only what changed over it.
bool D3DDeviceKeepsOutput(const D3DDevice* device);

// The utility library's requirement check: what the device makes of the size and format asked for.
bool CheckTextureRequirements(D3DDevice* device, int* width, int* height, TextureFormat* format);
// A texture to lock and fill; contents 0. Null when refused.
D3DTexture* CreateTexture(D3DDevice* device, int width, int height, TextureFormat format);
// A texture that can be drawn into (X8R8G8B8); contents black.
D3DTexture* CreateRenderTargetTexture(D3DDevice* device, int width, int height);
void ReleaseTexture(D3DTexture* texture);
TextureFormat TextureFormatOf(const D3DTexture* texture);
int TextureWidth(const D3DTexture* texture);
int TextureHeight(const D3DTexture* texture);

SurfaceResult FillTexture(D3DTexture* texture, uint32_t value);
// The texture's pixels in its format. Busy when locked, Lost when lost; unlocking uploads them.
SurfaceResult LockTexture(D3DTexture* texture, void** pixels, int* pitch);
void UnlockTexture(D3DTexture* texture);
// The part area (null: the whole surface) of an X8R8G8B8 surface into a render-target texture at
// (0, 0).
bool UploadSurfaceToTexture(D3DTexture* target, Surface* surface, const SurfaceRect* area);
// The count areas of an X8R8G8B8 surface into a render-target texture, each at its own place.
bool UploadSurfaceAreas(D3DTexture* target, Surface* surface, const SurfaceRect* areas, int count);

// Loss: a lost texture refuses locks and draws nothing until restored (contents then 0).
bool IsTextureLost(const D3DTexture* texture);
SurfaceResult RestoreTexture(D3DTexture* texture);
void SimulateTextureLoss(D3DTexture* texture);
void SimulateD3DDeviceLoss(D3DDevice* device);  // every texture of the device
int LiveTextureCount(const D3DDevice* device);

// Render state.
bool SetRenderTarget(D3DDevice* device, D3DTexture* target);  // null: the output
void ClearRenderTarget(D3DDevice* device, uint32_t colour);   // 0x00RRGGBB
void SetLinearFilter(D3DDevice* device, bool linear);
void SetAlphaBlend(D3DDevice* device, bool on);

// Draws count vertices (a multiple of 3) as a triangle list with the texture (null: untextured).
bool DrawTriangleList(D3DDevice* device, D3DTexture* texture, const D3DVertex* vertices, int count);
// The utility library's sprite: the source area (null: the whole texture) drawn over the
// rectangle (left, top)-(right, bottom) with the alpha 0..1.
bool DrawSprite(D3DDevice* device, D3DTexture* texture, const SurfaceRect* source, float left, float top,
                float right, float bottom, float alpha);

// The output (for tests and tools): copied into a surface of its size in the surface's format.
bool ReadOutputPixels(D3DDevice* device, Surface* out);
// A render-target texture's pixels into a surface of its size.
bool ReadTargetPixels(D3DDevice* device, D3DTexture* target, Surface* out);

}  // namespace platform
