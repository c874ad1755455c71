/*
 * Plays the shatter transition and draws the textured confirmation dialog above it, with both kept
 * in the one state behind g_d3dEffects. StartShatterTransition copies the two pages into texture
 * sets and marks the scene as running. RenderD3DEffects then advances both timers each frame,
 * draws the new page, the flying pieces of the old page and the dialog into plane 0's texture, and
 * ends the scene once the shatter is over and no dialog remains. Texture sets live in numbered
 * slots that own them, and an empty slot is null.
 */
#include "display/d3d_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "display/display.h"
#include "display/transition.h"
#include "screens/confirm_dialog.h"

using platform::D3DVertex;

D3DEffectState* g_d3dEffects = nullptr;

namespace {

// Caps the time one frame may add to the timers: after a stall of 500 ms they move on by 90, so a
// fade or shatter is not skipped in one jump.
constexpr uint32_t kMaxStepMs = 90;
constexpr uint32_t kDialogFadeInMs = 600, kDialogFadeOutMs = 320;
constexpr int kDialogX = 321, kDialogY = 189;
constexpr double kPi = 3.14159265358979323846;

// Null when the renderer cannot draw into textures, so drawing must test it first.
platform::D3DDevice* Device() { return g_displayDevice.device; }

// Clearing the pointer makes a second call harmless and tells OpenTexturedConfirmDialog to load
// the set afresh.
void FreeSlot(D3DEffectState* s, int n) {
  if (!s->slot[n]) return;
  ReleaseTextureSet(s->slot[n]);
  delete s->slot[n];
  s->slot[n] = nullptr;
}

TweenTimer RunOnce(uint32_t duration) { return TweenTimer{0, duration != 0, 0, duration, 1, 0, 0}; }

bool Drawable(const TextureSet* set) { return set && set->status == TextureStatus::Ok && set->tiles; }

// Direct3D's pixel rule: a corner on (integer part - 0.5) covers whole pixels.
float Snap(double v) { return float(std::trunc(v) - 0.5); }

}  // namespace

int InitD3DEffectState() {
  DestroyD3DEffectState();
  g_d3dEffects = new (std::nothrow) D3DEffectState{};
  return g_d3dEffects ? 1 : 0;
}

void DestroyD3DEffectState() {
  if (!g_d3dEffects) return;
  // Must run while g_d3dEffects is still set, because FreeTexturedConfirmDialog finds its slots
  // through it.
  FreeAllEffectTextures(g_d3dEffects);
  delete g_d3dEffects;
  g_d3dEffects = nullptr;
}

void FreeAllEffectTextures(D3DEffectState* state) {
  if (!state) return;
  // Goes first so that dialogState falls back to 0 with its textures; the slot loop then finds
  // those slots empty.
  FreeTexturedConfirmDialog();
  FreeEffectTextureSlots(state);
}

void FreeEffectTextureSlots(D3DEffectState* state) {
  if (!state) return;
  for (int n = 0; n < kEffectSlotCount; ++n) FreeSlot(state, n);
}

// ReleaseDisplayDevice calls this before it destroys the device. The sets themselves stay in their
// slots for RestoreEffectTextures to rebuild.
void ReleaseEffectTextures() {
  if (!g_d3dEffects) return;
  for (TextureSet* set : g_d3dEffects->slot) ReleaseTextureSetTiles(set);
}

int RestoreEffectTextures() {
  // Having nothing to restore counts as success, or RestoreLostSurfaces would fail on a display
  // without a device.
  if (!g_d3dEffects || !Device()) return 1;
  for (TextureSet* set : g_d3dEffects->slot)
    if (set && !RestoreTextureSet(set, Device())) return 0;
  return 1;
}

void StartShatterTransition(int effectId, uint32_t duration, platform::Surface* oldSurface,
                            platform::Surface* newSurface, int bitsPerPixel) {
  D3DEffectState* s = g_d3dEffects;
  // A start while a scene runs is ignored: its pages and timer carry on untouched.
  if (!s || s->sceneState != 0) return;
  s->effectId = effectId;
  s->transitionTimer = RunOnce(duration);
  // A shatter of no time has nothing to show: it ends at its first frame.
  s->finished = duration == 0 ? 1 : 0;
  s->sceneState = 2;
  // Without a device the timer and sceneState are already set, so RenderD3DEffects still ends the
  // transition on time.
  if (!Device()) return;
  FreeSlot(s, kOldPageSlot);
  FreeSlot(s, kNewPageSlot);
  s->slot[kOldPageSlot] = new (std::nothrow) TextureSet{};
  s->slot[kNewPageSlot] = new (std::nothrow) TextureSet{};
  CreateTextureSetFromSurface(s->slot[kOldPageSlot], Device(), oldSurface, bitsPerPixel);
  CreateTextureSetFromSurface(s->slot[kNewPageSlot], Device(), newSurface, bitsPerPixel);
}

int IsD3DSceneActive() { return g_d3dEffects && g_d3dEffects->sceneState != 0 ? 1 : 0; }

void RenderD3DEffects(uint32_t elapsedMs) {
  D3DEffectState* s = g_d3dEffects;
  if (!s) return;
  const uint32_t ms = std::min(elapsedMs, kMaxStepMs);
  AdvanceTween(&s->dialogTimer, ms);
  // A faded-out dialog goes here, not only where it is drawn: without a device nothing is drawn,
  // and the scene waits for the dialog.
  if (s->dialogState == -1 && !s->dialogTimer.active) FreeTexturedConfirmDialog();
  TweenTimer& t = s->transitionTimer;
  AdvanceTween(&t, ms);
  if (t.duration != 0 && t.elapsed >= t.duration) s->finished = 1;

  if (platform::D3DDevice* device = Device();
      device && platform::SetRenderTarget(device, g_displayDevice.planeTexture)) {
    // Painted back to front: new page, old page's pieces, dialog. Setting the target to null
    // afterwards sends later drawing to the output again.
    platform::ClearRenderTarget(device, 0);
    platform::SetAlphaBlend(device, true);
    DrawTextureSet(s, s->slot[kNewPageSlot], 0, 0, 1.0f);
    if (!s->finished && s->effectId == kShatterEffect)
      DrawShatteredTextureSet(s->slot[kOldPageSlot], GetTweenProgress(&t));
    DrawTexturedConfirmDialog();
    platform::SetRenderTarget(device, nullptr);
  }

  if (!s->finished) return;
  // The pages change once, when the shatter's time is over; a dialog still open keeps the scene.
  if (g_transition.active && g_transition.type == kShatterEffect) EndTransitionWithPageExchange();
  // Only an open dialog holds the scene: a plane dialog's fade-out is drawn outside it and would
  // never end.
  if (IsConfirmDialogOpen() || s->dialogState != 0) return;
  s->finished = 0;
  s->sceneState = 0;
  // Reached only with no dialog left, so freeing the dialog slots along with the page copies takes
  // nothing off the screen.
  FreeAllEffectTextures(s);
}

void DrawTextureSet(D3DEffectState* state, const TextureSet* set, int x, int y, float alpha) {
  platform::D3DDevice* device = Device();
  if (!device || !Drawable(set)) return;
  platform::SetLinearFilter(device, true);
  // A page copy is opaque: at full alpha blending gives the same pixels at a copy's cost.
  const bool opaque = set->fromSurface && alpha >= 1.0f;
  if (opaque) platform::SetAlphaBlend(device, false);
  for (int j = 0; j < set->tilesY; ++j)
    for (int i = 0; i < set->tilesX; ++i) {
      platform::D3DTexture* tile = set->tiles[j * set->tilesX + i];
      if (!tile) continue;
      // Tiles are stored row by row. With x = 321 the first two tiles start at 320.5 and 576.5, so
      // each one ends exactly where its neighbour begins.
      const float left = Snap(x + 256.0 * i), top = Snap(y + 256.0 * j);
      platform::DrawSprite(device, tile, nullptr, left, top, left + 256, top + 256, alpha);
    }
  // Blending goes back on for the pieces and the dialog drawn next.
  if (opaque) platform::SetAlphaBlend(device, true);
}

// Stretches the first tile alone over the 1024 x 768 frame; further tiles are ignored.
void DrawFullScreenTexture(D3DEffectState* state, const TextureSet* set, float alpha) {
  platform::D3DDevice* device = Device();
  if (!device || !Drawable(set) || set->tileCount < 1 || !set->tiles[0]) return;
  platform::SetLinearFilter(device, true);
  platform::DrawSprite(device, set->tiles[0], nullptr, -0.5f, -0.5f, 1023.5f, 767.5f, alpha);
}

// Cuts a tile into 4 x 4 cells of 64 pixels, two triangles each: 16 * 2 * 3 = 96 vertices, for
// which out must have room.
void BuildShatterVertices(const TextureSet* set, int tile, double progress, D3DVertex* out) {
  const double cx = set->width / 2.0, cy = set->height / 2.0;
  // For a 1024 x 768 page this is 640, the distance from the centre to a corner.
  const double halfDiagonal = std::sqrt(cx * cx + cy * cy);
  const int tx = tile % set->tilesX, ty = tile / set->tilesX;
  D3DVertex* v = out;
  for (int cellY = 0; cellY < 4; ++cellY)
    for (int cellX = 0; cellX < 4; ++cellX) {
      const double x0 = 256.0 * tx + 64 * cellX, y0 = 256.0 * ty + 64 * cellY;
      const float u0 = 0.25f * cellX, v0 = 0.25f * cellY;
      struct Corner {
        double x, y;
        float u, v;
      };
      const Corner tl{x0, y0, u0, v0}, tr{x0 + 64, y0, u0 + 0.25f, v0}, bl{x0, y0 + 64, u0, v0 + 0.25f},
          br{x0 + 64, y0 + 64, u0 + 0.25f, v0 + 0.25f};
      const Corner triangles[2][3] = {{tl, tr, bl}, {tr, br, bl}};
      for (int n = 0; n < 2; ++n) {
        // The second corner stands for the whole triangle, so its three vertices share one delay,
        // path and alpha and the piece keeps its shape.
        const Corner& p = triangles[n][1];
        const double dx = p.x - cx, dy = p.y - cy;
        const double d = halfDiagonal > 0 ? std::sqrt(dx * dx + dy * dy) / halfDiagonal : 0.0;
        // Pieces leave from the centre outwards: one at d = 0 starts at once, one at d = 1 waits
        // until progress 0.5.
        const double t = std::max(progress - 0.5 * d, 0.0);
        // At t = 0 a piece is opaque (255); at t = 0.5 it has 127.
        const uint32_t alpha = uint32_t(std::clamp((1.0 - t) * 255.0, 0.0, 255.0));
        // Pieces fly straight away from the centre, farther the more tiles there are: with 4 tiles
        // across, a piece 100 pixels right of the centre has moved 200 at t = 0.5.
        const double mx = set->tilesX * t * dx, my = set->tilesY * t * dy;
        // The two triangles of a cell turn in opposite directions, which splits the cell apart.
        const double angle = (n == 0 ? -1.0 : 1.0) * t * 2.0 * kPi;
        const double c = std::cos(angle), sn = std::sin(angle), scale = 1.0 + 0.25 * t;
        // The pivot is the triangle's first corner after the move. At t = 0 rotation and scale
        // change nothing, so the pieces join into the unbroken page.
        const double px = Snap(triangles[n][0].x + mx), py = Snap(triangles[n][0].y + my);
        for (const Corner& k : triangles[n]) {
          const double qx = Snap(k.x + mx) - px, qy = Snap(k.y + my) - py;
          *v++ = D3DVertex{float(px + scale * (qx * c - qy * sn)),
                           float(py + scale * (qx * sn + qy * c)),
                           0.0f,
                           1.0f,
                           alpha << 24 | 0xFFFFFFu,
                           0,
                           k.u,
                           k.v};
        }
      }
    }
}

void DrawShatteredTextureSet(const TextureSet* set, double progress) {
  platform::D3DDevice* device = Device();
  if (!device || !Drawable(set)) return;
  platform::SetLinearFilter(device, true);
  platform::SetAlphaBlend(device, true);
  D3DVertex vertices[kShatterVerticesPerTile];
  for (int tile = 0; tile < set->tileCount; ++tile) {
    // A copy of a page has no texture left after the display was made again: it draws nothing,
    // not untextured (white) pieces.
    if (!set->tiles[tile]) continue;
    BuildShatterVertices(set, tile, progress, vertices);
    platform::DrawTriangleList(device, set->tiles[tile], vertices, kShatterVerticesPerTile);
  }
}

int OpenTexturedConfirmDialog(int kind, int noFade) {
  D3DEffectState* s = g_d3dEffects;
  if (!s || !Device()) return 0;
  if (!s->slot[kDialogBackdropSlot]) {
    s->slot[kDialogBackdropSlot] = new (std::nothrow) TextureSet{};
    if (!s->slot[kDialogBackdropSlot]) return 0;
    LoadTextureSetFromZel(s->slot[kDialogBackdropSlot], Device(), "tdfilt.zel", 0);
  }
  // A set that failed to load stays in its slot, so later calls return 0 here without loading
  // again until the slot is freed.
  if (s->slot[kDialogBackdropSlot]->status != TextureStatus::Ok) return 0;
  char name[32];
  std::snprintf(name, sizeof name, "YesNo%d.zel", kind);
  for (int i = 0; i < 5; ++i) {
    // A reference, so the new set is stored in the slot at once and FreeTexturedConfirmDialog can
    // free it even if a later frame fails.
    TextureSet*& set = s->slot[kDialogFirstSlot + i];
    if (!set) {
      set = new (std::nothrow) TextureSet{};
      if (!set) return 0;
      LoadTextureSetFromZel(set, Device(), name, i);
    }
    if (set->status != TextureStatus::Ok) return 0;
  }
  s->dialogState = 1;
  // Without a fade the timer is idle, which DrawTexturedConfirmDialog takes as full alpha.
  s->dialogTimer = noFade ? TweenTimer{} : RunOnce(kDialogFadeInMs);
  return 1;
}

void CloseTexturedConfirmDialog() {
  if (!g_d3dEffects) return;
  // The textures must outlive this call for the fade-out; RenderD3DEffects frees them when the
  // timer stops.
  g_d3dEffects->dialogState = -1;
  g_d3dEffects->dialogTimer = RunOnce(kDialogFadeOutMs);
}

void FreeTexturedConfirmDialog() {
  D3DEffectState* s = g_d3dEffects;
  if (!s) return;
  FreeSlot(s, kDialogBackdropSlot);
  for (int i = 0; i < 5; ++i) FreeSlot(s, kDialogFirstSlot + i);
  s->dialogState = 0;
}

int IsTexturedConfirmDialogShown() { return g_d3dEffects && g_d3dEffects->dialogState != 0 ? 1 : 0; }

void DrawTexturedConfirmDialog() {
  D3DEffectState* s = g_d3dEffects;
  if (!s || !s->slot[kDialogFirstSlot + 1] || !s->slot[kDialogFirstSlot + 2]) return;
  float a = 1.0f;
  if (s->dialogTimer.active) {
    const float p = float(GetTweenProgress(&s->dialogTimer));
    // A quarter of the way through, an opening dialog has alpha 0.25 and a closing one 0.75.
    a = s->dialogState == -1 ? 1.0f - p : p;
  } else if (s->dialogState == -1) {
    FreeTexturedConfirmDialog();
    return;
  }
  DrawFullScreenTexture(s, s->slot[kDialogBackdropSlot], a);
  DrawTextureSet(s, s->slot[kDialogFirstSlot], kDialogX, kDialogY, a);
  const int focus = GetConfirmDialogAnswer();
  for (int i = 0; i < 2; ++i) {
    // Frames 1 and 2 are the plain buttons, 3 and 4 the same two focused. With answer 0 this picks
    // frames 3 and 2, with answer 1 frames 1 and 4, and with any other value both plain ones.
    const TextureSet* button = s->slot[kDialogFirstSlot + (focus == i ? 3 : 1) + i];
    if (button) DrawTextureSet(s, button, kDialogX + button->frameX, kDialogY + button->frameY, a);
  }
}

void TranslateQuadVertices(D3DVertex* vertices, float dx, float dy) {
  for (int i = 0; i < 4; ++i) {
    vertices[i].x += dx;
    vertices[i].y += dy;
  }
}

void InitIdentityMatrix(float matrix[16]) {
  // Multiples of 5 (0, 5, 10, 15) are the diagonal of a 4 x 4 matrix.
  for (int i = 0; i < 16; ++i) matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
}
