// What the full-screen pages (backlog, settings, glossary) share: their picture parts in planes 923
// onwards, their masks and hit maps, the page snapshot behind the opening transition, and the
// command inputs as the screens read them.
#pragma once

#include <cstdint>

#include "devices/input/input.h"
#include "display/planes.h"
#include "resources/zok.h"
#include "shell/game.h"

// Every frame of a multi-part picture (at most maxParts) into planes 923.. with its record in
// parts[frame - 1]: the frame count, 0 when a frame fails (the planes loaded before it are released).
int LoadScreenParts(const char* name, ZokFrameInfo* parts, int maxParts);
// Planes first .. first + count - 1 released.
void FreeScreenPlanes(PlaneId first, int count);
// Frame imageNo of an 8-bit mask of at least minWidth x minHeight pixels and exactly width pixels
// per row when width is not 0; 0 and nothing held otherwise.
int LoadScreenMask(const char* name, int imageNo, MaskBuffer* out, int width, int minWidth, int minHeight);
void FreeScreenMask(MaskBuffer* buffer);
// A zeroed buffer of bytes usable bytes; 0 when memory runs out.
int AllocScreenBuffer(MaskBuffer* buffer, size_t bytes);

// The screen shown at this moment, kept in plane 2040 while the screen's page is drawn.
int SnapshotShownScreen();
// The snapshot back onto the shown page, freed, and the 300 ms transition to the drawn page.
void StartScreenTransition();
// Plane src whole onto plane dst (optionally through src's colour key).
void CopyWholePlane(PlaneId dst, PlaneId src, int colourKey);

// The command inputs of a frame as the screens read them.
struct ScreenKeys {
  const InputButtons& keys;
  const InputButtons& pad;
  bool Pressed(KeyBit b) const { return keys.pressed & Bit(b); }
  bool Pressed(PadBit b) const { return pad.pressed & Bit(b); }
  bool Up() const;
  bool Down() const;
  bool Left() const;
  bool Right() const;
  bool Decide() const { return Pressed(KeyBit::Return) || Pressed(PadBit::Button0); }
  // On these screens the pad's fourth button cancels too.
  bool Cancel() const {
    return Pressed(KeyBit::Space) || Pressed(PadBit::Button1) || Pressed(PadBit::Button3);
  }
};
ScreenKeys MakeScreenKeys(const InputButtons* keys, const InputButtons* pad);
