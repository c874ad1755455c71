// Drawing onto plane 1 within one pass of the frame driver is recorded and carried out when the
// pass hands the frame to the output. A pass that draws exactly what the last one drew, from
// sources that hold what they held then, leaves plane 1 as it is: a still page composes nothing,
// and the output finds nothing changed.
// A pass whose calls differ from the last one's only on some rows (the click-wait icon's next
// cell, a button fading) draws those rows again and no others.
//
// Recorded: whole-row and partial blits and BlendPlanes calls whose target is plane 1. Anything
// else that reaches plane 1, or a plane a recorded call reads, through PlaneSurface or the plane
// store first carries out what was recorded, in order, and the rest of the pass draws at once.
#pragma once

#include <cstdint>

#include "display/blend.h"
#include "platform/surface.h"

// Set while calls are recorded and not yet carried out (read by PlaneSurface on every call).
extern bool g_screenOpsPending;

void BeginScreenFrame();
// Carries out what the pass recorded, unless it repeats the last pass that was carried out.
void EndScreenFrame();
// True while a pass records (BlitList and BlendPlanes then hand plane-1 calls to the two below).
bool IsScreenFrameRecording();

// Record a call already clipped and checked; false when it cannot be recorded (the caller then
// does it itself, after what was recorded before it was carried out).
bool RecordScreenBlit(platform::Surface* dst, int x, int y, platform::Surface* src,
                      const platform::SurfaceRect& from, bool colourKey);
bool RecordScreenBlend(const BlendCall& blend);

// Plane `plane` is about to be used other than by a recorded call: what was recorded is carried out.
void TouchPlaneForScreenOps(int plane);
// The planes go away (the display is shut or re-created): nothing recorded or remembered survives.
void ForgetScreenOps();

// Tests: passes whose drawing was left out because it repeated the last, and passes carried out.
struct ScreenOpsCounts {
  long repeated = 0, carriedOut = 0, touched = 0;
  long banded = 0;      // of those carried out, drawn again only on the rows where calls changed
  long stale = 0;       // carried out after a plane it read changed without the store knowing (a fault)
  size_t maskRoom = 0;  // bytes the two lists hold for mask copies
};
ScreenOpsCounts GetScreenOpsCounts();
