#include "display/d3d_effects.h"

int InitD3DEffectState() { return 1; }
void DestroyD3DEffectState() {}
void ReleaseEffectTextures() {}
int RestoreEffectTextures() { return 1; }
void StartShatterTransition(int effectId, uint32_t duration, platform::Surface* oldSurface,
                            platform::Surface* newSurface, int bitsPerPixel) {}
int IsD3DSceneActive() { return 0; }
void RenderD3DEffects(uint32_t elapsedMs) {}
