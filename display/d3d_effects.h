// Direct3D effects: the shatter transition and the textured dialog. Not built yet: no Direct3D scene ever
// runs.
#pragma once

#include <cstdint>

namespace platform {
struct Surface;
}

// The effect state made at game start (1, or 0 when memory runs out) and destroyed at shutdown.
int InitD3DEffectState();
void DestroyD3DEffectState();
// Display re-creation: the effect textures released and restored (nothing while no state exists).
void ReleaseEffectTextures();
int RestoreEffectTextures();
// The shatter (transition type 47) starts on the two pages' surfaces.
void StartShatterTransition(int effectId, uint32_t duration, platform::Surface* oldSurface,
                            platform::Surface* newSurface, int bitsPerPixel);
int IsD3DSceneActive();
void RenderD3DEffects(uint32_t elapsedMs);
