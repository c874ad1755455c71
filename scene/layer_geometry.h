// Transform geometry of scaled and rotated layers, the zoom and rotate tweens on the layer zoom
// clock, and the inset frame's scroll and move.
#pragma once

#include "display/geometry.h"
#include "scene/scene.h"

// Each edge of in times the scale of its axis, rounded with floor(v + 0.5).
void ScaleRect(const RECT& in, RECT* out, double sx, double sy);

// Layer 0's zoomSrcRect (the picture window that fills the screen at the scale, about the screen
// point (cx, cy)), zoomDstRect and geometryValid.
void ZoomBackground(double sx, double sy, int cx, int cy);

// The transform fields of sprite layer spriteIndex + 1 (spriteIndex 0..5).
void LayoutSpriteTransform(int spriteIndex, double sx, double sy, double angle);

// Advances the zoom and rotate tweens on g_layerZoomClock: 0 while the clock's delay runs, else 1.
int UpdateLayerZoom();

// Advances the scroll and move of a shown inset frame.
void UpdateInsetFrame();

// The shown inset frame moves or scrolls (the script waits for it).
int IsInsetFrameMoving();

// The inset frame's mask as it lies in memory: the width and rows of the picture in its plane
// (a save's record may say otherwise). False when the plane is missing or its width is not the
// record's, and the frame is not drawn.
bool InsetFrameMaskSize(int* width, int* rows);
