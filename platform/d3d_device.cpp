/*
 * Draws Direct3D-style textures, triangle lists and sprites through an SDL renderer, either
 * borrowed from the present device or made in software over a memory surface. Ordinary textures
 * keep a copy of their pixels: locks and fills change that copy and then upload it. Render targets
 * have no copy and are filled by drawing or from surface areas. Filter and blend settings are only
 * stored in the device and reach SDL at the next draw. Simulated loss drops the SDL texture but
 * keeps the D3DTexture, so its pointer stays valid for RestoreTexture.
 */
#include "platform/d3d_device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/present.h"

namespace platform {

// While lost is true, texture is null. Only ordinary textures have pixels and a pitch, which is
// why locks and fills refuse a render target.
struct D3DTexture {
  D3DDevice* device = nullptr;
  SDL_Texture* texture = nullptr;
  TextureFormat format = TextureFormat::A8R8G8B8;
  int width = 0, height = 0;
  bool isTarget = false;
  bool lost = false;
  bool locked = false;
  std::vector<uint8_t> pixels;  // what a lock hands out; uploaded on unlock
  int pitch = 0;
};

struct D3DDevice {
  SDL_Renderer* renderer = nullptr;
  // Decides whether the renderer is destroyed with the device; a borrowed one outlives it.
  bool ownsRenderer = false;
  SDL_Surface* memory = nullptr;  // the output of a device without a window
  bool accelerated = false;
  bool keepsOutput = false;  // the software renderer
  bool linear = true;
  bool blend = true;
  // Null stands for the output. The short target switches in MakeSdlTexture and ReadInto leave
  // this field alone, because they put SDL's target back.
  D3DTexture* target = nullptr;
  std::vector<D3DTexture*> textures;
  std::vector<SDL_Vertex> scratch;  // the triangle list in SDL's form
};

namespace {

// One set for the whole process: a change also affects devices and textures that already exist.
D3DFailures g_failures;

uint32_t SdlFormat(TextureFormat f) {
  switch (f) {
    case TextureFormat::A4R4G4B4:
      return SDL_PIXELFORMAT_ARGB4444;
    case TextureFormat::R5G6B5:
      return SDL_PIXELFORMAT_RGB565;
    default:
      return SDL_PIXELFORMAT_ARGB8888;
  }
}

uint32_t SdlSurfaceFormat(const SurfaceFormat& f) {
  // The green mask tells the 16-bit layouts apart: anything but the 5-6-5 mask is taken as 5-5-5.
  if (f.bitsPerPixel == 16)
    return f.gMask == kFormatR5G6B5.gMask ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB555;
  return SDL_PIXELFORMAT_RGB888;
}

// Direct3D puts a pixel's centre on its integer coordinates, SDL half a pixel further on.
constexpr float kCentreShift = 0.5f;

bool MakeSdlTexture(D3DTexture* t) {
  D3DDevice* d = t->device;
  // A target ignores its stored format: SDL's RGB888 takes 32 bits a pixel with the top byte
  // unused, so a target holds no alpha.
  const uint32_t format = t->isTarget ? uint32_t(SDL_PIXELFORMAT_RGB888) : SdlFormat(t->format);
  t->texture = SDL_CreateTexture(d->renderer, format,
                                 t->isTarget ? SDL_TEXTUREACCESS_TARGET : SDL_TEXTUREACCESS_STATIC, t->width,
                                 t->height);
  if (!t->texture) return false;
  if (t->isTarget) {
    // Clearing needs the new target bound; the previous one is put back so that making a texture
    // between draws does not redirect them.
    SDL_Texture* previous = SDL_GetRenderTarget(d->renderer);
    SDL_SetRenderTarget(d->renderer, t->texture);
    SDL_SetRenderDrawColor(d->renderer, 0, 0, 0, 255);
    SDL_RenderClear(d->renderer);
    SDL_SetRenderTarget(d->renderer, previous);
    return true;
  }
  // RestoreTexture comes through here too, so a restored texture starts at 0 and not with its
  // pixels from before the loss.
  std::fill(t->pixels.begin(), t->pixels.end(), uint8_t{0});
  return SDL_UpdateTexture(t->texture, nullptr, t->pixels.data(), t->pitch) == 0;
}

void DropSdlTexture(D3DTexture* t) {
  if (!t->texture) return;
  // Drawing falls back to the output, and d->target must not go on naming a texture that is about
  // to be destroyed.
  if (t->device->target == t) {
    SDL_SetRenderTarget(t->device->renderer, nullptr);
    t->device->target = nullptr;
  }
  SDL_DestroyTexture(t->texture);
  t->texture = nullptr;
}

// Makes both kinds of texture and returns null on failure. The texture joins the device's list
// only when complete, so the failure paths need not take it out again.
D3DTexture* NewTexture(D3DDevice* d, int width, int height, TextureFormat format, bool isTarget) {
  if (!d || width <= 0 || height <= 0 || width > 16384 || height > 16384 || g_failures.refuseTextures)
    return nullptr;
  D3DTexture* t = new (std::nothrow) D3DTexture;
  if (!t) return nullptr;
  t->device = d;
  t->format = format;
  t->width = width;
  t->height = height;
  t->isTarget = isTarget;
  if (!isTarget) {
    // Rows are packed without padding: 100 pixels give a pitch of 200 bytes in A4R4G4B4 and 400 in
    // A8R8G8B8.
    t->pitch = width * (TextureFormatMasks(format).bitsPerPixel / 8);
    // resize throws when memory runs out; callers get null instead, as for other failures.
    try {
      t->pixels.resize(size_t(t->pitch) * size_t(height));
    } catch (...) {
      delete t;
      return nullptr;
    }
  }
  if (!MakeSdlTexture(t)) {
    // The SDL texture may already exist here, when only its first upload failed.
    DropSdlTexture(t);
    delete t;
    return nullptr;
  }
  d->textures.push_back(t);
  return t;
}

// Applies the device's filter and blend state to the texture about to be drawn.
bool PrepareTexture(D3DDevice* d, D3DTexture* t) {
  if (!t) {
    // Without a texture, SDL takes the blend mode from the renderer's draw state.
    SDL_SetRenderDrawBlendMode(d->renderer, d->blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return true;
  }
  // A locked texture is refused because its changes reach SDL only on unlock.
  if (t->lost || !t->texture || t->locked) return false;
  SDL_SetTextureScaleMode(t->texture, d->linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(t->texture, d->blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  return true;
}

bool ReadInto(D3DDevice* d, SDL_Texture* target, Surface* out) {
  if (!d || !out) return false;
  void* pixels = nullptr;
  int pitch = 0;
  if (LockSurface(out, &pixels, &pitch) != SurfaceResult::Ok) return false;
  SDL_Texture* previous = SDL_GetRenderTarget(d->renderer);
  // SDL reads from the bound target, so the wanted one is bound for the copy (null: the output).
  // SDL converts the pixels to the surface's format.
  SDL_SetRenderTarget(d->renderer, target);
  SDL_Rect area{0, 0, SurfaceWidth(out), SurfaceHeight(out)};
  const bool ok =
      SDL_RenderReadPixels(d->renderer, &area, SdlSurfaceFormat(SurfaceFormatOf(out)), pixels, pitch) == 0;
  SDL_SetRenderTarget(d->renderer, previous);
  UnlockSurface(out);
  return ok;
}

}  // namespace

TextureMasks TextureFormatMasks(TextureFormat format) {
  switch (format) {
    case TextureFormat::A4R4G4B4:
      return {16, 0xF000u, 0x0F00u, 0x00F0u, 0x000Fu};
    case TextureFormat::R5G6B5:
      return {16, 0, 0xF800u, 0x07E0u, 0x001Fu};
    default:
      return {32, 0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  }
}

void SetD3DFailures(const D3DFailures& failures) { g_failures = failures; }

D3DDevice* CreateD3DDevice(PresentDevice* present, int width, int height) {
  if (g_failures.refuseDevice) return nullptr;
  D3DDevice* d = new (std::nothrow) D3DDevice;
  if (!d) return nullptr;
  d->renderer = GetPresentRenderer(present);
  if (!d->renderer) {
    if (width <= 0 || height <= 0) {
      delete d;
      return nullptr;
    }
    d->memory = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (d->memory) d->renderer = SDL_CreateSoftwareRenderer(d->memory);
    d->ownsRenderer = true;
  }
  // Plane 0 is drawn into: a renderer without target textures cannot stand in for the device.
  if (!d->renderer || !SDL_RenderTargetSupported(d->renderer)) {
    // The software renderer draws into memory, so it goes before that surface.
    if (d->ownsRenderer && d->renderer) SDL_DestroyRenderer(d->renderer);
    if (d->memory) SDL_FreeSurface(d->memory);
    delete d;
    return nullptr;
  }
  SDL_RendererInfo info;
  // If SDL cannot describe the renderer, both flags stay false, and the output is not taken to
  // survive a present.
  if (SDL_GetRendererInfo(d->renderer, &info) == 0) {
    d->accelerated = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
    d->keepsOutput = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  }
  return d;
}

// ReleaseTexture removes each texture from the list, which is what ends the loop. Textures go
// first because dropping them still uses the renderer.
void DestroyD3DDevice(D3DDevice* d) {
  if (!d) return;
  while (!d->textures.empty()) ReleaseTexture(d->textures.back());
  SDL_SetRenderTarget(d->renderer, nullptr);
  if (d->ownsRenderer) SDL_DestroyRenderer(d->renderer);
  if (d->memory) SDL_FreeSurface(d->memory);
  delete d;
}

bool IsD3DDeviceAccelerated(const D3DDevice* d) { return d && d->accelerated; }

bool D3DDeviceKeepsOutput(const D3DDevice* d) { return d && d->keepsOutput; }

bool CheckTextureRequirements(D3DDevice* d, int* width, int* height, TextureFormat* format) {
  if (!d || !width || !height || !format) return false;
  if (g_failures.textureSize > 0) *width = *height = g_failures.textureSize;
  if (g_failures.only16BitTextures) *format = TextureFormat::A4R4G4B4;
  // Tested last, so R5G6B5 wins when both format failures are set.
  if (g_failures.noAlphaFormat) *format = TextureFormat::R5G6B5;
  return true;
}

D3DTexture* CreateTexture(D3DDevice* d, int width, int height, TextureFormat format) {
  return NewTexture(d, width, height, format, false);
}

D3DTexture* CreateRenderTargetTexture(D3DDevice* d, int width, int height) {
  return NewTexture(d, width, height, TextureFormat::A8R8G8B8, true);
}

void ReleaseTexture(D3DTexture* t) {
  if (!t) return;
  D3DDevice* d = t->device;
  DropSdlTexture(t);
  d->textures.erase(std::remove(d->textures.begin(), d->textures.end(), t), d->textures.end());
  delete t;
}

TextureFormat TextureFormatOf(const D3DTexture* t) { return t ? t->format : TextureFormat::A8R8G8B8; }
int TextureWidth(const D3DTexture* t) { return t ? t->width : 0; }
int TextureHeight(const D3DTexture* t) { return t ? t->height : 0; }

SurfaceResult FillTexture(D3DTexture* t, uint32_t value) {
  if (!t || t->isTarget) return SurfaceResult::InvalidArgs;
  if (t->lost) return SurfaceResult::Lost;
  if (t->locked) return SurfaceResult::Busy;
  const int bytes = TextureFormatMasks(t->format).bitsPerPixel / 8;
  for (int y = 0; y < t->height; ++y) {
    uint8_t* row = t->pixels.data() + size_t(y) * size_t(t->pitch);
    // Copies the first bytes of value: on a little-endian machine 0x1234F00F puts 0xF00F into each
    // pixel of a 16-bit format.
    for (int x = 0; x < t->width; ++x) std::memcpy(row + x * bytes, &value, size_t(bytes));
  }
  return SDL_UpdateTexture(t->texture, nullptr, t->pixels.data(), t->pitch) == 0 ? SurfaceResult::Ok
                                                                                 : SurfaceResult::Lost;
}

SurfaceResult LockTexture(D3DTexture* t, void** pixels, int* pitch) {
  if (!t || t->isTarget || !pixels || !pitch) return SurfaceResult::InvalidArgs;
  if (t->lost) return SurfaceResult::Lost;
  if (t->locked || g_failures.refuseLocks) return SurfaceResult::Busy;
  // Until UnlockTexture, draws, fills and further locks of this texture fail. The caller writes
  // straight into t->pixels.
  t->locked = true;
  *pixels = t->pixels.data();
  *pitch = t->pitch;
  return SurfaceResult::Ok;
}

void UnlockTexture(D3DTexture* t) {
  if (!t || !t->locked) return;
  t->locked = false;
  if (t->texture) SDL_UpdateTexture(t->texture, nullptr, t->pixels.data(), t->pitch);
}

namespace {

// Copies areas to the texture's corner or to their own positions. Null areas mean the whole
// surface, so count is then 1.
bool UploadAreas(D3DTexture* t, Surface* surface, const SurfaceRect* areas, int count, bool atOrigin) {
  if (!t || !t->isTarget || t->lost || !t->texture || !surface) return false;
  // The source offset below counts 4 bytes a pixel.
  if (SurfaceFormatOf(surface).bitsPerPixel != 32) return false;
  const void* pixels = nullptr;
  int pitch = 0;
  if (LockSurfaceForReading(surface, &pixels, &pitch) != SurfaceResult::Ok) return false;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    SurfaceRect r = areas ? areas[i] : SurfaceRect{0, 0, SurfaceWidth(surface), SurfaceHeight(surface)};
    const int x = atOrigin ? 0 : r.left, y = atOrigin ? 0 : r.top;
    // Clips to the surface and to the room in the texture. With a 256-wide texture and an area
    // from 100 to 500 of a wide enough surface, right becomes 356 at the origin (256 columns) but
    // 256 at its own place (156 columns).
    r.right = std::min({r.right, SurfaceWidth(surface), r.left + t->width - x});
    r.bottom = std::min({r.bottom, SurfaceHeight(surface), r.top + t->height - y});
    // A negative corner is refused, not clipped. The result turns false, yet the remaining areas
    // are still uploaded.
    if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top) {
      ok = false;
      continue;
    }
    const uint8_t* from =
        static_cast<const uint8_t*>(pixels) + size_t(r.top) * size_t(pitch) + size_t(r.left) * 4;
    SDL_Rect to{x, y, r.right - r.left, r.bottom - r.top};
    // The upload stands before ok so that an earlier failure does not skip it.
    ok = SDL_UpdateTexture(t->texture, &to, from, pitch) == 0 && ok;
  }
  UnlockSurface(surface);
  return ok;
}

}  // namespace

bool UploadSurfaceToTexture(D3DTexture* t, Surface* surface, const SurfaceRect* area) {
  return UploadAreas(t, surface, area, 1, true);
}

bool UploadSurfaceAreas(D3DTexture* t, Surface* surface, const SurfaceRect* areas, int count) {
  // Null is refused here because UploadAreas would read it as the whole surface.
  return areas && count > 0 && UploadAreas(t, surface, areas, count, false);
}

bool IsTextureLost(const D3DTexture* t) { return t && t->lost; }

SurfaceResult RestoreTexture(D3DTexture* t) {
  if (!t) return SurfaceResult::InvalidArgs;
  if (!t->lost) return SurfaceResult::Ok;
  if (g_failures.refuseRestore || !MakeSdlTexture(t)) {
    // Drops what a failed attempt may have left, so the texture stays lost without an SDL texture
    // and can be tried again.
    DropSdlTexture(t);
    return SurfaceResult::Lost;
  }
  t->lost = false;
  return SurfaceResult::Ok;
}

void SimulateTextureLoss(D3DTexture* t) {
  if (!t || t->lost) return;
  DropSdlTexture(t);
  t->lost = true;
  // An UnlockTexture still to come then does nothing, and the texture can be locked again once
  // restored.
  t->locked = false;
}

void SimulateD3DDeviceLoss(D3DDevice* d) {
  if (!d) return;
  for (D3DTexture* t : d->textures) SimulateTextureLoss(t);
}

int LiveTextureCount(const D3DDevice* d) { return d ? int(d->textures.size()) : 0; }

bool SetRenderTarget(D3DDevice* d, D3DTexture* target) {
  if (!d) return false;
  if (target && (!target->isTarget || target->lost || !target->texture)) return false;
  if (SDL_SetRenderTarget(d->renderer, target ? target->texture : nullptr) != 0) return false;
  // Recorded only after SDL accepts the change, so a failed call leaves the old target noted.
  d->target = target;
  return true;
}

void ClearRenderTarget(D3DDevice* d, uint32_t colour) {
  if (!d) return;
  // Clears whichever target is bound, always opaque: the top byte of colour is ignored.
  SDL_SetRenderDrawColor(d->renderer, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255);
  SDL_RenderClear(d->renderer);
}

void SetLinearFilter(D3DDevice* d, bool linear) {
  if (d) d->linear = linear;
}

void SetAlphaBlend(D3DDevice* d, bool on) {
  if (d) d->blend = on;
}

// Each three consecutive vertices form a triangle. Positions, diffuse colour and texture
// coordinates are passed on; z, rhw and specular are not used.
bool DrawTriangleList(D3DDevice* d, D3DTexture* t, const D3DVertex* vertices, int count) {
  if (!d || !vertices || count <= 0 || count % 3 != 0) return false;
  if (!PrepareTexture(d, t)) return false;
  std::vector<SDL_Vertex>& out = d->scratch;
  // The buffer stays with the device, so later lists of the same or smaller size need no new
  // allocation.
  out.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const D3DVertex& v = vertices[i];
    // A corner at -0.5 lands on 0 and one at 639.5 on 640, SDL's pixel edges.
    out[size_t(i)].position = {v.x + kCentreShift, v.y + kCentreShift};
    // Unpacks 0xAARRGGBB: 0x80FF4020 gives red 255, green 64, blue 32 and alpha 128.
    out[size_t(i)].color = {uint8_t(v.diffuse >> 16), uint8_t(v.diffuse >> 8), uint8_t(v.diffuse),
                            uint8_t(v.diffuse >> 24)};
    out[size_t(i)].tex_coord = {v.u, v.v};
  }
  return SDL_RenderGeometry(d->renderer, t ? t->texture : nullptr, out.data(), count, nullptr, 0) == 0;
}

bool DrawSprite(D3DDevice* d, D3DTexture* t, const SurfaceRect* source, float left, float top, float right,
                float bottom, float alpha) {
  if (!d || !t || !PrepareTexture(d, t)) return false;
  // Written as negations so that a NaN edge is refused as well as an empty or reversed rectangle.
  if (!(right > left) || !(bottom > top)) return false;
  SDL_Rect from{0, 0, t->width, t->height};
  if (source) from = {source->left, source->top, source->right - source->left, source->bottom - source->top};
  if (from.w <= 0 || from.h <= 0) return false;
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  SDL_SetTextureColorMod(t->texture, 255, 255, 255);
  // Adding 0.5 rounds to nearest: alpha 0.5 gives 127.5 + 0.5 = 128.
  SDL_SetTextureAlphaMod(t->texture, uint8_t(a * 255.0f + 0.5f));
  const SDL_FRect to{left + kCentreShift, top + kCentreShift, right - left, bottom - top};
  return SDL_RenderCopyF(d->renderer, t->texture, &from, &to) == 0;
}

bool ReadOutputPixels(D3DDevice* d, Surface* out) { return ReadInto(d, nullptr, out); }

bool ReadTargetPixels(D3DDevice* d, D3DTexture* target, Surface* out) {
  // A lost target must be refused here: its null texture would make ReadInto read the output
  // instead.
  if (!target || !target->isTarget || target->lost || !target->texture) return false;
  return ReadInto(d, target->texture, out);
}

}  // namespace platform
