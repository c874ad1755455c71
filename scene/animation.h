// Frame animations: ".anm" tracks of timed frames over one ".zok" picture, one slot per layer
// (g_animSlots, scene/scene.h). The frames live in the layer's block of planes: slot n's plane
// base is the layer picture plane 14 + 101 n, frame value f is drawn from base + f.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/scene.h"

// ".anm": char name[13] (NUL-terminated), then 100 tracks of {i32 loop, 100 × {i32 frame,
// u32 durationMs, i32 fadePercent}}, little-endian, no header.
constexpr size_t kAnmNameBytes = 13;
constexpr size_t kAnmStepBytes = 12;
constexpr size_t kAnmTrackBytes = 4 + kAnmStepBytes * kAnimationSteps;
constexpr size_t kAnmFileSize = kAnmNameBytes + kAnmTrackBytes * kAnimationTracks;
static_assert(kAnmTrackBytes == 1204);
static_assert(kAnmFileSize == 120413);

constexpr PlaneId AnimationPlaneBase(int slot) { return LayerPicturePlane(slot); }

// Parses an ".anm" image of size bytes into slot's name and tracks and sets every track state's
// frameCount; nothing else of the slot changes. A file that is short, whose name has no NUL or is
// empty, or whose counted steps hold a frame value outside -1..99 is refused (0) with the slot
// unchanged.
int ReadAnimationFile(const uint8_t* data, size_t size, AnimationSlot* slot);

// Reads the ".anm" name (from archive in the game folder, or a loose file when archive is null or
// empty) into slot 0..6, then loads its frames. 0 when the file is missing or refused (slot
// unchanged) or when the frames fail to load.
int LoadAnimation(int slot, const char* name, const char* archive);

// (Re)loads every frame of the slot's picture into its planes. 0 when the picture is missing, has
// no frames or more than 100, when a counted step shows a frame the picture lacks, or when a frame
// fails to load (the frames before it stay loaded).
int LoadAnimationFrames(int slot);

// Releases the slot's frame planes and, unless keep, clears the slot. Nothing happens when the
// slot's picture cannot be found.
void UnloadAnimation(int slot, int keep);

// The step a track shows elapsedMs into its pass (never more than one step past the shown step),
// or -1 when the track has run out; fadeOut gets the shown frame's fade-in factor 0..1.
int ComputeAnimationStep(int slot, int track, uint32_t elapsedMs, double* fadeOut);

// Advances the running tracks of visible layers firstSlot..6. Bit n: slot n's shown picture
// changed; 7 after a slot's redraw request.
uint32_t StepAnimations(int firstSlot);

// 1 while any track of any slot holds the script.
int IsAnimationWaited();

// Every track of every slot stops running (where it stands).
void StopAllAnimationTracks();
