// The plane store: 2,500 numbered images in the display's pixel format, with the size and picture
// source of each so that every plane can be rebuilt after the display is re-created or lost.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry.h"
#include "platform/surface.h"

using PlaneId = int;

constexpr int kPlaneCount = 2500;
constexpr PlaneId kBackBufferPlane = -1;
constexpr PlaneId kEndOfBlitList = -2;

struct PlaneSize {
  int exists;
  int width;
  int height;
};

struct PlaneSource {
  int hasOverlays;
  int imageNo;
  int width;
  int height;
  int colourFilter;
  int overlayMask;
  char archive[260];
  char name[260];  // empty: the plane has no picture source
};

struct ZokFrameInfo;

extern platform::Surface* g_planes[kPlaneCount];
extern PlaneSize g_planeSizes[kPlaneCount];
extern PlaneSource g_planeSources[kPlaneCount];

// The surface of a plane (−1: the back buffer), null when it does not exist or the number is out of range.
platform::Surface* PlaneSurface(PlaneId plane);
// The same without carrying out drawing recorded for plane 1 (for the recording calls themselves).
platform::Surface* PlaneSurfaceForRecording(PlaneId plane);

// A pixel or mask buffer: malloc'd bytes + 7, used from the first 8-byte boundary. The block is
// what is freed (free). Null on failure or when bytes is 0.
uint8_t* AllocAlignedBuffer(size_t bytes, void** allocationOut);
// The same, zeroed; fresh pages are not touched to zero them (calloc knows which are), so a large
// buffer costs no memory until it is written.
uint8_t* AllocZeroedAlignedBuffer(size_t bytes, void** allocationOut);

// A colour 0x00BBGGRR in the display's pixel format.
uint32_t ConvertFillColour(uint32_t colour);

int CreatePlane(PlaneId plane, int width, int height);
void FreePlane(PlaneId plane);
int GetPlaneSize(PlaneId plane, int* width, int* height);
void FillPlane(PlaneId plane, uint32_t colour);
void FillSurface(platform::Surface* surface, uint32_t colour);
void ClearPlaneRect(PlaneId plane, const RECT* rect);

int UploadPlanarImage(const uint8_t* picture, PlaneId plane, int width, int height, int imageNo,
                      const char* archive, const char* name, int colourFilter);
int PutPlanarImage(const uint8_t* picture, PlaneId plane, int width, int height, int x, int y,
                   uint32_t overlayMask, int greenIsTransparent);

int LoadImageToPlane(const char* name, PlaneId plane, int imageNo, const char* archive, int colourFilter);
int LoadImageWithOverlays(PlaneId plane, uint32_t overlayMask, const char* archive, const char* name,
                          int colourFilter);
int LoadImageToPlaneWithInfo(const char* name, PlaneId plane, int imageNo, ZokFrameInfo* frameOut,
                             int* bitsPerPixelOut, const char* archive);
// What loading frame imageNo into a plane checks, without a plane: the frame decodes (and, with
// refuseOddWidth, has an even width). Its record and bit depth as the load gives them.
int CheckImageFrame(const char* name, int imageNo, const char* archive, bool refuseOddWidth,
                    ZokFrameInfo* frameOut, int* bitsPerPixelOut);
int LoadMaskImage(const char* archive, const char* name, int imageNo, void** allocationOut, uint8_t** maskOut,
                  int* widthOut, int* heightOut);

// Pictures (frame 1, no colour filter) and 8-bit masks (frame 1) that loads made while one lives
// are about to ask for: they are decoded on helper threads while the loads before them run. A load
// of one takes what was decoded, with the notes its decoding made; it decodes the picture itself
// when that failed or has not started. What is not taken is let go at the end. Main thread only;
// one at a time.
struct AheadPicture {
  const char* name;        // null: nothing (left out)
  const char* archive;     // null: a file of the game folder
  bool mask = false;       // taken by LoadMaskImage, not by a load into a plane
  bool checkOnly = false;  // taken by CheckImageFrame (a deferred plane): no plane's memory with it
};
class PicturesDecodedAhead {
 public:
  PicturesDecodedAhead(const AheadPicture* pictures, int count, int threads);
  ~PicturesDecodedAhead();
  PicturesDecodedAhead(const PicturesDecodedAhead&) = delete;
  PicturesDecodedAhead& operator=(const PicturesDecodedAhead&) = delete;
  // Tests: waits until the helpers are done; pictures taken decoded, and decoded by the load itself
  // though named (a plane's memory counts as a picture).
  void WaitForHelpers() const;
  int taken() const;
  int decodedByTheLoad() const;

 private:
  bool owner_ = false;  // this one started the helpers (a second one at the same time does nothing)
};

// A fixed picture that no screen may ever draw holds no memory until it is used: checked now as a
// load into the plane would be (0 when that load would fail), then loaded on the first use of the
// plane through PlaneSurface. GetPlaneSize answers from the check without loading it. A load that
// fails then (the file changed since) leaves no plane, with a line naming it.
int DeferImageToPlane(const char* name, PlaneId plane, const char* archive);
// The same for a plane that is a fill of colour (0x00BBGGRR) only.
int DeferFilledPlane(PlaneId plane, int width, int height, uint32_t colour);
// Tests: whether a plane still waits for its first use.
bool IsPlaneDeferred(PlaneId plane);
// The display is set up afresh: no plane waits any more.
void ForgetDeferredPlanes();

// Reloads a plane's recorded picture (the rebuild, the restore after a loss, a deferred plane's
// first use); 1 when it has none.
int ReloadPlaneSource(PlaneId plane);
// Rebuilds every recorded plane after a set-up with rebuild (all handles null), then restarts a
// playing movie and redraws the open screen and the message text.
int RecreateAllPlanes();
// Restores the planes that report themselves lost, black, and reloads those with a source.
int ReloadLostPlanes();
