// Timed layer moves, quakes and fades on the layer move clock, the hurry and finish of both layer
// clocks when the player skips, and the exchange of two sprite layers with all their state.
// The fades themselves are drawn by the compositor from the clock and the layer's fade fields.
#pragma once

#include <cstdint>

#include "scene/scene.h"

// Progress p of t in 0..1 under a clock easing: 0 linear, 1 ease-out, 2 ease-in; others linear.
double LayerEasing(int easing, double t);

// Advances the layers on g_layerMoveClock: 0 while the clock's delay runs, else 1.
// A clock's milliseconds since its start, once its delay has passed; false while it still waits.
// The delay's end shows the hidden layers the clock drives (wakes(layer) true).
bool ElapsedPastClockDelay(LayerClock& c, bool (*wakes)(const LayerRecord&), uint32_t* elapsed);

int UpdateLayerMotion();

// clocks: bit 1 the move clock, bit 2 the zoom clock; mode 0 hurries (delays and durations a third),
// 2 finishes (no delay, 100 ms left); other modes change nothing.
void HurryLayerMotion(int clocks, int mode);
// Plane 2015 holds the page that the clocks just started (1 move, 2 zoom, 3 both) fade the
// background from.
void PrepareClockFadeSource(int clocks);

// Sprite indices 0..5 (layers i + 1 and j + 1).
void ExchangeLayers(int i, int j);

// The layer move clock and the layer zoom clock: active, and their continue flags.
void GetLayerClockState(int* moveActive, int* moveContinue, int* zoomActive, int* zoomContinue);

// Both clocks stop, and every layer's move and zoom with them, where they stand.
void StopLayerClocks();

// The layer moves and zooms prepared for a %W position start, as the start instruction starts them
// (easing and hurry from the script's motion variables), without hiding the message window.
void StartPendingLayerMoves();

// Loads the sprite layer's ".msk" (frame 1, 8-bit) as its mask, dimmed per colourFilter; the
// caller frees any mask the layer had. False when the mask is missing or not 8-bit.
bool LoadLayerMask(LayerRecord& l, const char* base, int colourFilter);
// A sprite layer's picture, mask and work plane loaded again from its recorded names (the chosen
// image pack changed); 0 on the first failure.
int ReloadSpriteLayer(int layer);
