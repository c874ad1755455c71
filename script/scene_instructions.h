// The scene instructions' own records: the colour filter each sprite layer's next pictures take,
// the zoom pivot and the scene title. All of them are saved with each slot.
#pragma once

#include <cstdint>

constexpr int kSceneTitleBytes = 80;  // a title of at most 78 bytes and its NUL
constexpr int kSceneTitleMaxLength = 78;

// Per sprite layer 1..6 (index layer - 1): the ColourFilter of its next pictures, 0 none.
extern uint32_t g_planeImageSets[6];
// 1: sprite layers scale about g_spriteZoomCentre; 0: each about itself.
extern uint32_t g_layerZoomPivot;
// The scene title with its ruby notation removed; empty when there is none.
extern char g_sceneTitle[kSceneTitleBytes];
