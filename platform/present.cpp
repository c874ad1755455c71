/*
 * Uploads a surface's pixels to a streaming texture, draws the texture over the window and shows
 * the result. The surface stays locked only for the upload. PresentRendered does the showing, both
 * for PresentSurface and for code that draws with the renderer itself. On SDL's software renderer
 * a present with areas can draw and send just those, provided the window still holds the previous
 * picture. PresentRendered clears the flag for that, and only a successful one-to-one
 * PresentSurface sets it again.
 */
#include "platform/present.h"

#include <SDL.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/sdl_access.h"

namespace platform {

struct PresentDevice {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // Format and size the texture was made with; when a present needs others, the texture is
  // replaced.
  uint32_t textureFormat = 0;
  int textureWidth = 0, textureHeight = 0;
  int vsync = -1;  // what the renderer was last told
  // The software renderer draws into the window's own pixels, which keep the last present: a
  // present of a few changed rows then draws only those. Set while what they hold is that texture
  // at this output size, one to one.
  bool keepsLastPresent = false;
};

namespace {

// The two 16-bit layouts are told apart by their green mask, six bits wide in 565 and five in 555.
// Any other depth is taken as 32 bits.
uint32_t SdlFormatOf(const SurfaceFormat& f) {
  if (f.bitsPerPixel == 16)
    return f.gMask == kFormatR5G6B5.gMask ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB555;
  return SDL_PIXELFORMAT_RGB888;  // X8R8G8B8
}

// It draws into the window's own pixels, which keep the last present.
bool IsSoftwareRenderer(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

// A GL renderer on a software rasterizer (no GPU driver, a virtual display) redraws the whole
// window on every present with many threads; SDL's own software renderer draws only what changed.
bool IsGlOnSoftwareRasterizer(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // Comparing six characters also catches SDL's "opengles" and "opengles2" renderers.
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  // glGetString needs a current context. Whenever the name cannot be read the answer is false, and
  // the caller keeps its accelerated renderer.
  if (!getString || !SDL_GL_GetCurrentContext()) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = getString(kGlRenderer);
  if (!name) return false;
  const std::string text(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"})
    if (text.find(soft) != std::string::npos) return true;
  return false;
}

}  // namespace

SurfaceFormat DisplayFormat(Window* owner) {
  SDL_Window* window = GetSdlWindow(owner);
  if (!window) return kFormatX8R8G8B8;
  // A failed query returns SDL's unknown format, which ends in the default case like the 24-bit
  // and 32-bit ones.
  switch (SDL_GetWindowPixelFormat(window)) {
    case SDL_PIXELFORMAT_RGB565:
    case SDL_PIXELFORMAT_BGR565:
      return kFormatR5G6B5;
    case SDL_PIXELFORMAT_RGB555:
    case SDL_PIXELFORMAT_BGR555:
    case SDL_PIXELFORMAT_ARGB1555:
      return kFormatX1R5G5B5;
    default:
      return kFormatX8R8G8B8;
  }
}

PresentDevice* CreatePresentDevice(Window* owner) {
  SDL_Window* window = GetSdlWindow(owner);
  PresentDevice* d = new (std::nothrow) PresentDevice;
  // Returns null when the allocation failed, else a device without window or renderer, which the
  // present functions accept.
  if (!d || !window) return d;
  d->window = window;
  // A renderer may already belong to the window (a second device after a release reuses it).
  d->renderer = SDL_GetRenderer(window);
  if (!d->renderer) {
    d->renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (d->renderer && IsGlOnSoftwareRasterizer(d->renderer)) {
      // SDL allows one renderer per window, so this one has to go before the software renderer can
      // be made.
      SDL_DestroyRenderer(d->renderer);
      d->renderer = nullptr;
    }
  }
  if (!d->renderer) d->renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  return d;
}

void DestroyPresentDevice(PresentDevice* d) {
  if (!d) return;
  // Destroying a renderer also frees its textures, so the texture has to be destroyed first.
  if (d->texture) SDL_DestroyTexture(d->texture);
  if (d->renderer) SDL_DestroyRenderer(d->renderer);
  delete d;
}

bool PresentSurface(PresentDevice* d, Surface* surface, int width, int height, bool waitVsync,
                    const SurfaceRect* areas, int areaCount) {
  if (!d || !surface) return false;
  if (width <= 0 || height <= 0) return false;
  if (width > SurfaceWidth(surface)) width = SurfaceWidth(surface);
  if (height > SurfaceHeight(surface)) height = SurfaceHeight(surface);
  const void* pixels = nullptr;
  int pitch = 0;
  if (LockSurfaceForReading(surface, &pixels, &pitch) != SurfaceResult::Ok) return false;
  // The lock comes before this test, so a surface that cannot be read gives false even without a
  // renderer.
  if (!d->renderer) {
    UnlockSurface(surface);
    return true;
  }
  uint32_t format = SdlFormatOf(SurfaceFormatOf(surface));
  if (!d->texture || d->textureFormat != format || d->textureWidth != width || d->textureHeight != height) {
    if (d->texture) SDL_DestroyTexture(d->texture);
    // A new texture holds no earlier picture, so the areas are dropped and the whole picture is
    // uploaded and drawn.
    areas = nullptr;
    d->texture = SDL_CreateTexture(d->renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    d->textureFormat = format;
    d->textureWidth = width;
    d->textureHeight = height;
  }
  bool ok = d->texture != nullptr;
  const int bytes = SurfaceFormatOf(surface).bitsPerPixel / 8;
  // Without areas the loop runs once for the whole picture; with areas and a count of 0 nothing is
  // uploaded.
  for (int i = 0; ok && i < (areas ? areaCount : 1); ++i) {
    SDL_Rect area{0, 0, width, height};
    if (areas) {
      const SurfaceRect& r = areas[i];
      SDL_Rect want{r.left, r.top, r.right - r.left, r.bottom - r.top};
      // Clips the area to the picture and skips it when nothing is left. In a picture 640 wide,
      // columns 600 to 700 shrink to 600 to 640.
      if (!SDL_IntersectRect(&want, &area, &area)) continue;
    }
    const uint8_t* from =
        static_cast<const uint8_t*>(pixels) + size_t(area.y) * size_t(pitch) + size_t(area.x) * size_t(bytes);
    // SDL expects the address of the area's first pixel but the pitch of the whole surface. At 16
    // bits, column 600 starts 1200 bytes into its row.
    ok = SDL_UpdateTexture(d->texture, &area, from, pitch) == 0;
  }
  UnlockSurface(surface);
  if (!ok) return false;
  // Code using the renderer may have left a texture as target. This comes before the size query,
  // which would otherwise report that texture's size.
  SDL_SetRenderTarget(d->renderer, nullptr);
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(d->renderer, &outWidth, &outHeight);
  const bool software = IsSoftwareRenderer(d->renderer);
  // Areas count in picture pixels, so they fit the output only at equal size: a 640x480 picture on
  // a 1280x960 output is drawn whole.
  const bool partly = areas && software && d->keepsLastPresent && outWidth == width && outHeight == height;
  if (partly) {
    for (int i = 0; ok && i < areaCount; ++i) {
      SDL_Rect area{0, 0, width, height};
      const SurfaceRect& r = areas[i];
      SDL_Rect want{r.left, r.top, r.right - r.left, r.bottom - r.top};
      if (SDL_IntersectRect(&want, &area, &area))
        ok = SDL_RenderCopy(d->renderer, d->texture, &area, &area) == 0;
    }
  } else {
    // SDL leaves the back buffer undefined after a present, so the whole output is cleared and
    // drawn again.
    SDL_SetRenderDrawColor(d->renderer, 0, 0, 0, 255);
    SDL_RenderClear(d->renderer);
    ok = SDL_RenderCopy(d->renderer, d->texture, nullptr, nullptr) == 0;
  }
  // Drawn one to one: the areas are the window's too, and only they go to the window system.
  ok = PresentRendered(d, waitVsync, partly ? areas : nullptr, partly ? areaCount : 0) && ok;
  // Has to follow PresentRendered, which clears the flag. A failed or scaled present leaves it
  // off, and the next one draws everything.
  d->keepsLastPresent = ok && software && outWidth == width && outHeight == height;
  return ok;
}

SDL_Renderer* GetPresentRenderer(PresentDevice* d) { return d ? d->renderer : nullptr; }

bool PresentRendered(PresentDevice* d, bool waitVsync, const SurfaceRect* areas, int areaCount) {
  if (!d || !d->renderer) return true;
  // The caller may have drawn anything, so the window no longer counts as holding the texture's
  // picture until PresentSurface says so.
  d->keepsLastPresent = false;
  constexpr int kMostAreas = 32;
  // SDL queues draw calls; the flush brings them into the window's pixels before those are sent.
  // More than 32 areas take the full present below.
  if (areas && areaCount <= kMostAreas && IsSoftwareRenderer(d->renderer) &&
      SDL_RenderFlush(d->renderer) == 0) {
    int width = 0, height = 0;
    SDL_GetWindowSize(d->window, &width, &height);
    SDL_Rect rects[kMostAreas];
    int count = 0;
    const SDL_Rect window{0, 0, width, height};
    for (int i = 0; i < areaCount; ++i) {
      const SDL_Rect want{areas[i].left, areas[i].top, areas[i].right - areas[i].left,
                          areas[i].bottom - areas[i].top};
      // The clipped area goes into the next free slot, and count moves on only when something is
      // left, so an empty result is overwritten.
      if (SDL_IntersectRect(&want, &window, &rects[count])) ++count;
    }
    // With nothing inside the window there is nothing to send, which counts as success. If SDL
    // refuses the update, the full present follows.
    if (count == 0 || SDL_UpdateWindowSurfaceRects(d->window, rects, count) == 0) return true;
  }
  int vsync = waitVsync ? 1 : 0;
  // The stored value starts at -1, so the first present to get here sets the mode; later ones do
  // so only on a change.
  if (vsync != d->vsync) {
    SDL_RenderSetVSync(d->renderer, vsync);  // not every renderer can; then the present does not wait
    d->vsync = vsync;
  }
  SDL_RenderPresent(d->renderer);
  return true;
}

PresentReport GetPresentReport(const PresentDevice* d) {
  PresentReport report;
  if (const char* driver = SDL_GetCurrentVideoDriver()) report.videoDriver = driver;
  SDL_version version;
  // Asks the SDL library that is running, which can differ from the headers compiled against.
  SDL_GetVersion(&version);
  report.libraryVersion = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                          std::to_string(version.patch);
  if (!d) return report;
  if (d->renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(d->renderer, &info) == 0) {
      report.hasRenderer = true;
      report.rendererName = info.name ? info.name : "";
      report.rendererFlags = info.flags;
      report.accelerated = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
      report.maxTextureWidth = info.max_texture_width;
      report.maxTextureHeight = info.max_texture_height;
    }
  }
  if (d->window) {
    int index = SDL_GetWindowDisplayIndex(d->window);
    // SDL reports failure with a negative index; the display fields then keep their defaults.
    if (index >= 0) {
      if (const char* name = SDL_GetDisplayName(index)) report.displayName = name;
      SDL_DisplayMode mode;
      if (SDL_GetCurrentDisplayMode(index, &mode) == 0) {
        report.pixelFormat = mode.format;
        report.displayWidth = mode.w;
        report.displayHeight = mode.h;
        report.refreshRate = mode.refresh_rate;
      }
    }
  }
  return report;
}

}  // namespace platform
