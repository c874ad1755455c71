#include "display/display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "devices/sound/sound_system.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/image_ops.h"
#include "display/planes.h"
#include "display/scaler.h"
#include "display/screen_record.h"
#include "platform/files.h"
#include "platform/window.h"
#include "scene/layer_motion.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "shell/startup_config.h"

using platform::Surface;

DisplayDevice g_displayDevice;

namespace {

struct Override {
  int bits = 0, greenBits = 0, width = 0, height = 0;
} g_override;

constexpr int kFrameWidth = 1024, kFrameHeight = 768;

// Plane 1 as it last went out, to find the rows a frame changed: a frame that drew the same picture
// is neither uploaded nor presented, and a changed one uploads only its changed rows.
enum class OutputPath { None, Texture, BackBuffer };
struct OutputShadow {
  std::vector<uint8_t> rows;
  std::vector<uint64_t> stamps;  // of the rows kept: a row whose stamp is still plane 1's is unchanged
  int pitch = 0, width = 0, height = 0;
  OutputPath path = OutputPath::None;  // None: nothing kept, the next frame goes out whole
};
OutputShadow g_shadow;

// What the next frame-loop present must show: the rows of the back buffer that changed since the
// last present, whether anything changed at all, and the output's geometry at the last present.
constexpr int kMaxBands = 8;
struct PendingOutput {
  platform::SurfaceRect bands[kMaxBands];
  int bandCount = 0;
  bool wholeBackBuffer = true;
  bool changed = true;
};
PendingOutput g_pending;

struct OutputGeometry {
  int clientWidth, clientHeight, backWidth, backHeight, fromTexture;
  int sourceLeft, sourceTop, sourceRight, sourceBottom;
  float left, top, right, bottom;
  bool operator==(const OutputGeometry&) const = default;
};
OutputGeometry g_presentedGeometry{};
bool g_presentedOnce = false;

void ForgetOutput() {
  g_shadow.path = OutputPath::None;
  g_pending.changed = true;
  g_pending.wholeBackBuffer = true;
  g_presentedOnce = false;
}

// Adds a row band, joining it to the last one when they touch, or widening the last one when the
// list is full.
void AddBand(PendingOutput& out, int top, int bottom, int width) {
  if (out.bandCount > 0) {
    platform::SurfaceRect& last = out.bands[out.bandCount - 1];
    if ((top <= last.bottom && bottom >= last.top) || out.bandCount == kMaxBands) {
      last.top = std::min(last.top, top);
      last.bottom = std::max(last.bottom, bottom);
      last.right = std::max(last.right, width);
      return;
    }
  }
  out.bands[out.bandCount++] = platform::SurfaceRect{0, top, width, bottom};
}

// The rows of plane 1 that differ from what went out last by path, as bands in *out (the shadow then
// holds plane 1). A shadow kept for another path or size counts every row as changed.
void FindChangedRows(OutputPath path, PendingOutput* out) {
  out->bandCount = 0;
  Surface* plane = PlaneSurface(1);
  const void* pixels = nullptr;
  int pitch = 0;
  if (!plane || platform::LockSurfaceForReading(plane, &pixels, &pitch) != platform::SurfaceResult::Ok) {
    ForgetOutput();
    return;
  }
  const int w = platform::SurfaceWidth(plane), h = platform::SurfaceHeight(plane);
  const size_t rowBytes = size_t(w) * size_t(platform::SurfaceFormatOf(plane).bitsPerPixel / 8);
  OutputShadow& s = g_shadow;
  const bool whole = s.path != path || s.width != w || s.height != h;
  if (whole) {
    s.pitch = int(rowBytes);
    s.width = w;
    s.height = h;
    s.rows.resize(rowBytes * size_t(h));
    s.stamps.assign(size_t(h), 0);
    s.path = path;
  }
  const auto* from = static_cast<const uint8_t*>(pixels);
  const uint64_t* stamps = platform::SurfaceRowStamps(plane);
  // A still frame: every stamp as it went out, seen in one comparison of a few kilobytes.
  if (!whole && std::memcmp(s.stamps.data(), stamps, size_t(h) * sizeof(uint64_t)) == 0) {
    platform::UnlockSurface(plane);
    return;
  }
  uint64_t* kept = s.stamps.data();
  uint8_t* keptRows = s.rows.data();
  int runStart = -1;
  for (int y = 0; y < h; ++y) {
    if (!whole && kept[y] == stamps[y]) {
      // The rows whose stamps agree went out as they are: passed over at a few instructions each.
      if (runStart >= 0) {
        AddBand(*out, runStart, y, w);
        runStart = -1;
      }
      while (y + 1 < h && kept[y + 1] == stamps[y + 1]) ++y;
      continue;
    }
    const uint8_t* row = from + size_t(y) * size_t(pitch);
    uint8_t* keptRow = keptRows + size_t(y) * rowBytes;
    const bool differs = whole || std::memcmp(row, keptRow, rowBytes) != 0;
    if (differs) std::memcpy(keptRow, row, rowBytes);
    kept[y] = stamps[y];
    if (differs && runStart < 0) runStart = y;
    if (!differs && runStart >= 0) {
      AddBand(*out, runStart, y, w);
      runStart = -1;
    }
  }
  if (runStart >= 0) AddBand(*out, runStart, h, w);
  platform::UnlockSurface(plane);
  if (out->bandCount > 0) out->changed = true;
}

OutputGeometry CurrentGeometry(platform::Window* window) {
  const DisplayDevice& d = g_displayDevice;
  OutputGeometry g{};
  g.backWidth = d.backBufferWidth;
  g.backHeight = d.backBufferHeight;
  g.clientWidth = g.backWidth;
  g.clientHeight = g.backHeight;
  if (window) platform::GetClientSize(window, &g.clientWidth, &g.clientHeight);
  g.fromTexture = d.outputFromTexture;
  if (const DisplayScaler* s = g_displayScaler) {
    g.sourceLeft = s->sourceRect.left, g.sourceTop = s->sourceRect.top, g.sourceRight = s->sourceRect.right,
    g.sourceBottom = s->sourceRect.bottom;
    g.left = s->vertices[0].x, g.top = s->vertices[0].y, g.right = s->vertices[2].x,
    g.bottom = s->vertices[2].y;
  }
  return g;
}

void ReleaseD3DDevice() {
  DisplayDevice& d = g_displayDevice;
  platform::ReleaseTexture(d.planeTexture);
  d.planeTexture = nullptr;
  platform::DestroyD3DDevice(d.device);
  d.device = nullptr;
  d.outputFromTexture = 0;
}

// Plane 0's texture scaled to the output at the scaler's quad, nearest where it is exactly 1:1.
// With bands (rows of the texture) on an output that still shows the last present, one to one,
// only those rows are drawn again, and the areas of the output they cover go to *drawn (the
// count returned); -1 when the whole output was drawn.
int DrawTexturedOutput(const platform::SurfaceRect* bands = nullptr, int bandCount = 0,
                       platform::SurfaceRect* drawn = nullptr) {
  DisplayDevice& d = g_displayDevice;
  RECT src{0, 0, kFrameWidth, kFrameHeight};
  float left = -0.5f, top = -0.5f, right = float(d.backBufferWidth) - 0.5f,
        bottom = float(d.backBufferHeight) - 0.5f;
  if (const DisplayScaler* s = g_displayScaler) {
    src = s->sourceRect;
    left = s->vertices[0].x, top = s->vertices[0].y, right = s->vertices[2].x, bottom = s->vertices[2].y;
  }
  platform::SetRenderTarget(d.device, nullptr);
  const bool oneToOne =
      right - left == float(src.right - src.left) && bottom - top == float(src.bottom - src.top);
  const bool partly = bands && oneToOne;
  // A quad over the whole output draws every pixel of it: nothing to clear first.
  const bool covers = left <= -0.5f && top <= -0.5f && right >= float(d.backBufferWidth) - 0.5f &&
                      bottom >= float(d.backBufferHeight) - 0.5f;
  if (!partly && !covers) platform::ClearRenderTarget(d.device, 0);
  platform::SetLinearFilter(d.device, !oneToOne);
  platform::SetAlphaBlend(d.device, false);
  int count = partly ? 0 : -1;
  if (partly) {
    // One to one, pixel centres on the quad's: output pixel x is texture pixel x - src.left + x0.
    const int x0 = int(std::floor(left + 0.5f)), y0 = int(std::floor(top + 0.5f));
    for (int i = 0; i < bandCount; ++i) {
      const int from = std::max<int>(bands[i].top, src.top), to = std::min<int>(bands[i].bottom, src.bottom);
      if (from >= to) continue;
      const platform::SurfaceRect area{src.left, from, src.right, to};
      platform::DrawSprite(d.device, d.planeTexture, &area, left, top + float(from - src.top), right,
                           top + float(to - src.top), 1.0f);
      if (drawn)
        drawn[count++] =
            platform::SurfaceRect{x0, y0 + from - src.top, x0 + (src.right - src.left), y0 + to - src.top};
    }
  } else {
    const platform::SurfaceRect area{src.left, src.top, src.right, src.bottom};
    platform::DrawSprite(d.device, d.planeTexture, &area, left, top, right, bottom, 1.0f);
  }
  platform::SetAlphaBlend(d.device, true);
  platform::SetLinearFilter(d.device, true);
  return count;
}

int32_t QuadEdge(float corner) {
  constexpr float kFar = 1 << 30;  // past any surface, and still an int
  return int32_t(std::clamp(std::ceil(corner), -kFar, kFar));
}

platform::SurfaceFormat OverrideFormat() {
  if (g_override.bits == 16)
    return g_override.greenBits == 5 ? platform::kFormatX1R5G5B5 : platform::kFormatR5G6B5;
  return platform::kFormatX8R8G8B8;
}

}  // namespace

void SetDisplayOverride(int bitsPerPixel, int greenBits, int width, int height) {
  g_override = {bitsPerPixel, greenBits, width, height};
}

int InitWindowedDevice(platform::Window* window, int rebuild) {
  if (g_displayDevice.present) ReleaseDisplayDevice();
  StartupConfig config{};
  ReadStartupConfig(&config);
  g_displayDevice = DisplayDevice{};
  ForgetOutput();
  g_displayDevice.vsyncWait = int(config.vsyncWait);
  g_displayDevice.window = window;
  g_displayDevice.present = platform::CreatePresentDevice(window);
  if (!g_displayDevice.present) return 0;

  int width = 1024, height = 768;
  if (window) platform::GetClientSize(window, &width, &height);
  if (g_override.width > 0 && g_override.height > 0) width = g_override.width, height = g_override.height;
  g_displayDevice.format = g_override.bits ? OverrideFormat() : platform::DisplayFormat(window);
  g_displayDevice.bitsPerPixel =
      g_override.bits ? g_override.bits : (window ? platform::GetDisplayBitsPerPixel(window) : 32);
  g_displayDevice.backBufferWidth = width;
  g_displayDevice.backBufferHeight = height;
  g_displayDevice.backBuffer = platform::CreateSurface(width, height, g_displayDevice.format);
  if (!g_displayDevice.backBuffer) {
    platform::DestroyPresentDevice(g_displayDevice.present);
    g_displayDevice.present = nullptr;
    return 0;
  }
  platform::FillSurfaceRect(g_displayDevice.backBuffer, nullptr, 0);

  // The Direct3D device on the window's renderer. A renderer that cannot draw into textures leaves
  // the display without one: the frame then goes out through the software stretch.
  g_displayDevice.device = platform::CreateD3DDevice(g_displayDevice.present, width, height);
  if (g_displayDevice.device) {
    g_displayDevice.planeTexture =
        platform::CreateRenderTargetTexture(g_displayDevice.device, kFrameWidth, kFrameHeight);
    if (!g_displayDevice.planeTexture) ReleaseD3DDevice();
  }

  g_displayDevice.ready = 1;
  ReadPixelFormat(g_displayDevice.backBuffer, &g_pixelFormat);
  // One form per pixel routine serves every processor; only bilinear sampling keeps an SSE form.
  g_displayDevice.mmx = 0;
  g_displayDevice.sse = __builtin_cpu_supports("sse") ? 1 : 0;
  if (!rebuild) {
    std::memset(g_planeSizes, 0, sizeof g_planeSizes);
    std::memset(g_planeSources, 0, sizeof g_planeSources);
    ForgetDeferredPlanes();
    return 1;
  }
  return RecreateAllPlanes();
}

bool ResizeBackBuffer(int width, int height) {
  DisplayDevice& d = g_displayDevice;
  if (!d.present || !d.backBuffer || width <= 0 || height <= 0) return false;
  if (d.backBufferWidth == width && d.backBufferHeight == height) return true;
  Surface* resized = platform::CreateSurface(width, height, d.format);
  if (!resized) return false;
  platform::FillSurfaceRect(resized, nullptr, 0);
  platform::ReleaseSurface(d.backBuffer);
  d.backBuffer = resized;
  d.backBufferWidth = width;
  d.backBufferHeight = height;
  ForgetOutput();
  return true;
}

void ReleaseDisplayDevice() {
  ForgetScreenOps();
  ReleaseEffectTextures();
  ReleaseD3DDevice();
  for (Surface*& plane : g_planes) {
    if (!plane) continue;
    if (platform::IsSurfaceLost(plane)) platform::RestoreSurface(plane);
    platform::ReleaseSurface(plane);
    plane = nullptr;
  }
  platform::ReleaseSurface(g_displayDevice.backBuffer);
  g_displayDevice.backBuffer = nullptr;
  platform::DestroyPresentDevice(g_displayDevice.present);
  g_displayDevice.present = nullptr;
  // Not ready until the next set-up: a restore in between (a mode switch) finds nothing to touch.
  g_displayDevice.ready = 0;
}

int RestoreLostSurfaces() {
  if (!g_displayDevice.ready || !g_displayDevice.present) return 1;
  ForgetOutput();
  if (Surface* back = g_displayDevice.backBuffer; back && platform::IsSurfaceLost(back)) {
    if (platform::RestoreSurface(back) != platform::SurfaceResult::Ok) return 0;
    platform::FillSurfaceRect(back, nullptr, 0);
  }
  if (!ReloadLostPlanes()) return 0;
  if (!RestoreEffectTextures()) return 0;
  if (g_displayDevice.device &&
      platform::RestoreTexture(g_displayDevice.planeTexture) != platform::SurfaceResult::Ok)
    return 0;
  return 1;
}

namespace {

// The present itself; whole: the back buffer goes up whole, else only its pending bands.
int Present(platform::Window* window, bool whole) {
  DisplayDevice& d = g_displayDevice;
  if (!d.ready || !d.present || !d.backBuffer) return 0;
  int width = d.backBufferWidth, height = d.backBufferHeight;
  bool waitVsync = d.vsyncWait != 0;
  if (window) {
    platform::GetClientSize(window, &width, &height);
    // A framed window squeezed below its size by the system goes back to its place and size.
    if (!g_fullscreen && (width < g_clientSize.width || height < g_clientSize.height)) {
      g_gameConfig[ConfigIndex::WindowX] = g_previousWindowPos.x;
      g_gameConfig[ConfigIndex::WindowY] = g_previousWindowPos.y;
      platform::SetWindowMode(window, false, g_previousWindowPos.x, g_previousWindowPos.y, g_clientSize.width,
                              g_clientSize.height);
      waitVsync = false;
    }
  }
  const OutputGeometry geometry = CurrentGeometry(window);
  const bool sameOutput = g_presentedOnce && geometry == g_presentedGeometry;
  g_presentedGeometry = geometry;
  g_presentedOnce = true;
  g_pending.changed = false;
  d.framesPresented++;
  if (d.outputFromTexture && d.device) {
    const bool rows =
        !whole && !g_pending.wholeBackBuffer && sameOutput && platform::D3DDeviceKeepsOutput(d.device);
    platform::SurfaceRect drawn[kMaxBands];
    const int count = DrawTexturedOutput(rows ? g_pending.bands : nullptr, g_pending.bandCount, drawn);
    g_pending.bandCount = 0;
    g_pending.wholeBackBuffer = false;
    return platform::PresentRendered(d.present, waitVsync, count >= 0 ? drawn : nullptr, count) ? 1 : 0;
  }
  width = std::min(width, d.backBufferWidth);
  height = std::min(height, d.backBufferHeight);
  const bool bands = !whole && !g_pending.wholeBackBuffer;
  const int count = g_pending.bandCount;
  g_pending.bandCount = 0;
  g_pending.wholeBackBuffer = false;
  return platform::PresentSurface(d.present, d.backBuffer, width, height, waitVsync,
                                  bands ? g_pending.bands : nullptr, bands ? count : 0)
             ? 1
             : 0;
}

}  // namespace

int PresentFrame(platform::Window* window) { return Present(window, true); }

int PresentChangedFrame(platform::Window* window) {
  if (!g_pending.changed && g_presentedOnce && CurrentGeometry(window) == g_presentedGeometry) return 1;
  return Present(window, false);
}

void ClearAndPresent(platform::Window* window) {
  if (!g_displayDevice.backBuffer || !g_displayDevice.present) return;
  platform::FillSurfaceRect(g_displayDevice.backBuffer, nullptr, 0);
  // The black back buffer is what goes out, not the last frame's texture (the next frame then
  // goes out whole: its geometry differs).
  g_displayDevice.outputFromTexture = 0;
  PresentFrame(window);
}

void WriteDeviceReport() {
  FILE* f = platform::OpenFile("info.txt", "w");
  if (!f) return;
  const DisplayDevice& d = g_displayDevice;
  const platform::PresentReport r = platform::GetPresentReport(d.present);
  if (d.present) {
    std::fprintf(f, "DEVICEIDENTIFIER -------------------------------------------------------------\n");
    std::string description = "SDL " + r.videoDriver;
    if (!r.displayName.empty()) description += " (" + r.displayName + ")";
    std::fprintf(f, "Description      : %s\n", description.c_str());
    std::fprintf(f, "Driver           : %s\n", r.hasRenderer ? r.rendererName.c_str() : "none");
    std::fprintf(f, "VendorId         : 0x%08x\n", 0u);
    std::fprintf(f, "DeviceId         : 0x%08x\n", 0u);
    std::fprintf(f, "SubSysId         : 0x%08x\n", 0u);
    std::fprintf(f, "Revision         : %d\n", 0);
    std::fprintf(f, "DeviceIdentifier : 0x%08x\n", r.pixelFormat);
    std::fprintf(f, "WHQLLevel        : %d\n", 0);
    if (!r.libraryVersion.empty()) std::fprintf(f, "Version          : %s\n", r.libraryVersion.c_str());
  }
  // The renderer that draws the frame stands where the Direct3D device's description went.
  if (d.device) {
    std::fprintf(f, "D3DDEVICEDESC ----------------------------------------------------------------\n");
    std::fprintf(f, "DevCaps          : 0x%08x\n", r.rendererFlags);
    std::fprintf(f, "RenderBitDepth   : 0x%08x\n", unsigned(d.bitsPerPixel));
    std::fprintf(f, "ZBufferBitDepth  : 0x%08x\n", 0u);
    std::fprintf(f, "AspectRatio      : %d\n", 0);
    std::fprintf(f, "MaxAnisotropy    : %d\n", 0);
    std::fprintf(f, "ExtentsAdjust    : %f\n", 0.0);
    std::fprintf(f, "TextureOpCaps    : 0x%08x\n", 0u);
    std::fprintf(f, "MinTextureSize   : %dx%d\n", 1, 1);
    std::fprintf(f, "MaxTextureSize   : %dx%d\n", r.maxTextureWidth, r.maxTextureHeight);
    std::fprintf(f, "deviceGUID       : %s\n", platform::IsD3DDeviceAccelerated(d.device) ? "HAL" : "RGB");
  }
  std::fprintf(f, "VRAM -------------------------------------------------------------------------\n");
  std::fprintf(f, "Total           : %u\n", 0u);
  std::fprintf(f, "Free            : %u\n", 0u);
  std::fclose(f);
}

void CopyFrameToTexture() {
  const DisplayDevice& d = g_displayDevice;
  if (!d.device || d.bitsPerPixel != 32) return;
  PendingOutput rows;
  FindChangedRows(OutputPath::Texture, &rows);
  if (rows.bandCount == 0) return;
  g_pending.changed = true;
  for (int i = 0; i < rows.bandCount; ++i)
    AddBand(g_pending, rows.bands[i].top, rows.bands[i].bottom, rows.bands[i].right);
  platform::UploadSurfaceAreas(d.planeTexture, PlaneSurface(1), rows.bands, rows.bandCount);
}

void ScaleFrameToOutput(int softwareStretch) {
  DisplayDevice& d = g_displayDevice;
  if (softwareStretch || !d.device || d.bitsPerPixel != 32) {
    // What the Direct3D scene drew into plane 0 reaches the software stretch through plane 1.
    if (d.device && IsD3DSceneActive())
      if (Surface* screen = PlaneSurface(1)) platform::ReadTargetPixels(d.device, d.planeTexture, screen);
    d.outputFromTexture = 0;
    PendingOutput rows;
    FindChangedRows(OutputPath::BackBuffer, &rows);
    if (rows.bandCount == 0 && g_presentedOnce && CurrentGeometry(d.window) == g_presentedGeometry) return;
    ScaleFrameToBackBuffer();
    g_pending.changed = true;
    const bool oneToOne = d.backBufferWidth == kFrameWidth && d.backBufferHeight == kFrameHeight;
    for (int i = 0; oneToOne && i < rows.bandCount; ++i) {
      const platform::SurfaceRect& r = rows.bands[i];
      AddBand(g_pending, r.top, r.bottom, r.right);
    }
    if (!oneToOne) g_pending.wholeBackBuffer = true;
    return;
  }
  // The Direct3D scene draws plane 0's texture itself: what it holds is no longer plane 1.
  if (IsD3DSceneActive()) {
    g_shadow.path = OutputPath::None;
    g_pending.changed = true;
    g_pending.wholeBackBuffer = true;
  }
  d.outputFromTexture = 1;
}

void ScaleFrameToBackBuffer() {
  DisplayDevice& d = g_displayDevice;
  d.outputFromTexture = 0;
  Surface* back = d.backBuffer;
  if (!back || !PlaneSurface(1)) return;
  const int bw = d.backBufferWidth, bh = d.backBufferHeight;
  if (bw == 1024 && bh == 768) {
    static const RECT whole{0, 0, 1024, 768};
    BlitOne(kBackBufferPlane, 1, &whole, &whole);
    return;
  }
  if (!CreatePlane(0, bw, bh)) return;
  RECT src{0, 0, 1024, 768}, dst{0, 0, bw, bh};
  if (const DisplayScaler* s = g_displayScaler) {
    src = s->sourceRect;
    // The pixels whose centres the quad covers, as the renderer fills it: the corners lie half a
    // pixel's shift before the edges, so truncating them would drop the last column and row.
    dst = {QuadEdge(s->vertices[0].x), QuadEdge(s->vertices[0].y), QuadEdge(s->vertices[2].x),
           QuadEdge(s->vertices[2].y)};
  }
  platform::FillSurfaceRect(back, nullptr, 0);
  // The quad may reach past the output (Unscaled on a small output): cut both rectangles in step.
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  RECT cut{std::max(dst.left, 0), std::max(dst.top, 0), std::min(dst.right, bw), std::min(dst.bottom, bh)};
  if (cut.right <= cut.left || cut.bottom <= cut.top) return;
  RECT from{src.left + int32_t(int64_t(cut.left - dst.left) * sw / dw),
            src.top + int32_t(int64_t(cut.top - dst.top) * sh / dh),
            src.left + int32_t(int64_t(cut.right - dst.left) * sw / dw),
            src.top + int32_t(int64_t(cut.bottom - dst.top) * sh / dh)};
  if (from.right <= from.left || from.bottom <= from.top) return;
  StretchSurface(&from, PlaneSurface(0), PlaneSurface(1), &cut, nullptr, nullptr, 0, 0);
  platform::SurfaceRect area{cut.left, cut.top, cut.right, cut.bottom};
  platform::BlitFast(back, cut.left, cut.top, PlaneSurface(0), &area, false);
}
