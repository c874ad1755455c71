// Screen effects and the screen flash: each frame they distort or tint the composed screen
// (plane 1) after the scene overlays; the pages are never touched. The records themselves
// (g_screenEffect, g_screenFlash, g_screenFlashTimer) are kept with the scene instructions that
// start them, because the slot files store them with those.
#pragma once

#include "script/scene_instructions.h"

// ticks: logic ticks of the frame; 0 draws again without advancing (a repaint).
void RunScreenEffect(int ticks);
// The effect holds the script: it runs with cycles left and the script asked to wait for it.
int IsScreenEffectHolding();
// An effect of a known type runs with cycles left (a count above 0).
int IsScreenEffectCounting();
// A screen effect runs (its type is not 0 and its count not negative); ending it sets type 0.
int IsScreenEffectRunning();
void EndScreenEffect();

// Type 6's shake, per step of its 12-step cycle.
extern const int kZoomPulseDy[12];
extern const int kZoomPulseDx[12];
