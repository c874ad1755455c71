// Direct3D effects: the shatter transition (type 47), drawn as flying triangles of the old page
// over the new one, and the confirmation dialog drawn as textured quads while that scene runs.
// While the scene runs it alone draws every frame, into plane 0's texture.
#pragma once

#include <cstdint>

#include "display/texture_sets.h"
#include "display/tween.h"
#include "platform/d3d_device.h"

namespace platform {
struct Surface;
}

constexpr int kEffectSlotCount = 1024;
constexpr int kOldPageSlot = 0, kNewPageSlot = 1;
constexpr int kDialogFirstSlot = 1018;     // frames 0..4 of "YesNo%d.zel"
constexpr int kDialogBackdropSlot = 1023;  // "tdfilt.zel"
constexpr int kShatterEffect = 47;
constexpr int kShatterVerticesPerTile = 96;

struct D3DEffectState {
  TextureSet* slot[kEffectSlotCount];
  int32_t finished;
  int32_t effectId;
  int32_t sceneState;  // 0 idle, 2 the scene runs
  TweenTimer transitionTimer;
  int32_t dialogState;  // 0 none, 1 shown or fading in, -1 fading out
  TweenTimer dialogTimer;
};
extern D3DEffectState* g_d3dEffects;

// The effect state made at game start (1, or 0 when memory runs out) and destroyed at shutdown.
int InitD3DEffectState();
void DestroyD3DEffectState();
void FreeAllEffectTextures(D3DEffectState* state);
void FreeEffectTextureSlots(D3DEffectState* state);
// Display re-creation and loss: the tile textures released (sets kept) and rebuilt.
void ReleaseEffectTextures();
int RestoreEffectTextures();

// The shatter (transition type 47) starts on the two pages' surfaces.
void StartShatterTransition(int effectId, uint32_t duration, platform::Surface* oldSurface,
                            platform::Surface* newSurface, int bitsPerPixel);
int IsD3DSceneActive();
void RenderD3DEffects(uint32_t elapsedMs);

void DrawTextureSet(D3DEffectState* state, const TextureSet* set, int x, int y, float alpha);
void DrawFullScreenTexture(D3DEffectState* state, const TextureSet* set, float alpha);
void DrawShatteredTextureSet(const TextureSet* set, double progress);
// The 96 vertices of one tile of the shattered picture at the progress 0..1.
void BuildShatterVertices(const TextureSet* set, int tile, double progress, platform::D3DVertex* out);

// The textured form of the confirmation dialog.
int OpenTexturedConfirmDialog(int kind, int noFade);
void CloseTexturedConfirmDialog();
void FreeTexturedConfirmDialog();
void DrawTexturedConfirmDialog();
int IsTexturedConfirmDialogShown();  // shown, fading in or fading out

void TranslateQuadVertices(platform::D3DVertex* vertices, float dx, float dy);
void InitIdentityMatrix(float matrix[16]);
