// The scene's shared records: the seven layers (background and six sprites), the layer clocks, the
// inset frame, the object pictures, the full-screen layer picture and the frame-animation slots.
// The slot files store them through their own little-endian writers (in-memory layout is free).
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry.h"
#include "display/planes.h"
#include "resources/zok.h"

constexpr int kLayerCount = 7;  // 0 background, 1..6 sprites
constexpr int kSpriteCount = 6;
constexpr int kLayerNameBytes = 16;

// Planes of the scene.
constexpr PlaneId kLayerPicturePlane = 13;
constexpr PlaneId kBackgroundPlane = 14;
constexpr PlaneId kLayerPlaneStride = 101;          // layer n's picture: 14 + 101 n, its frames after it
constexpr PlaneId kLayerWorkPlaneBase = 1125;       // + layer
constexpr PlaneId kLayerTransformPlaneBase = 1132;  // + layer
constexpr PlaneId kNoisePlane = 1980;
constexpr PlaneId kChatWindowPlane = 1981;
constexpr PlaneId kFadeSourcePlane = 2015;
constexpr PlaneId kObjectPicturePlaneBase = 2021;  // + index
constexpr PlaneId kInsetFramePlane = 2034;
constexpr PlaneId kSceneTempPlaneA = 2038;
constexpr PlaneId kSceneTempPlaneB = 2039;
constexpr PlaneId kPageA = 9, kPageB = 10;

constexpr PlaneId LayerPicturePlane(int layer) { return kBackgroundPlane + kLayerPlaneStride * layer; }

struct LayerRecord {
  int32_t changed;
  int32_t visible;
  int32_t animated;
  int32_t additive;
  uint32_t overlayMask;
  RECT srcRect;
  RECT dstRect;
  void* maskAlloc;
  uint8_t* mask;
  uint32_t fillColour;  // 0x00BBGGRR
  char imageName[kLayerNameBytes];
  int32_t colourFilter;
  int32_t filterKind;  // 0 sharpen, 1 blur
  int32_t filterStrength;
  int32_t fadeMode;  // 0, 1 in, -1 out to black, -2 out to white
  int32_t moving;
  int32_t quake;
  int32_t endAction;
  int16_t moveDx, moveDy;
  RECT moveFrom;
  uint32_t moveMs, fadeMs, delayMs;
  double scaleX, scaleY, angle;
  int32_t transformed;
  int32_t zoomFadeMode;
  int32_t rerender;
  int32_t geometryValid;
  RECT zoomSrcRect;
  RECT zoomDstRect;
  void* transformMaskAlloc;
  uint8_t* transformMask;
  double srcHalfWidth, srcHalfHeight;
  double pivotX, pivotY;
  int32_t zooming;
  double scaleXFrom, scaleXTo, scaleYFrom, scaleYTo;
  int32_t centreXFrom, centreYFrom;
  uint32_t zoomMs, zoomFadeMs, zoomDelayMs;
  int32_t rotateForward;
  double angleFrom, angleDelta;
  // Not stored: the size of the mask buffer (its stride is maskWidth), so that no read leaves it.
  int32_t maskWidth, maskHeight;
};
constexpr size_t kLayerRecordFileSize = 336;

struct LayerPicture {
  int32_t loaded;
  int32_t layer;  // 0..5 above sprite layer layer + 1; 6 (stored as -1 once drawn) below every sprite
  void* maskAlloc;
  uint8_t* mask;
  char name[20];
  int32_t maskWidth, maskHeight;  // not stored
};
constexpr size_t kLayerPictureFileSize = 36;

struct ObjectPicture {
  int32_t loaded;
  int32_t width, height;
  int32_t x, y;  // from the top-left of sprite layer i + 1's dstRect
  int32_t shown;
  void* maskAlloc;
  uint8_t* mask;  // width x height
  char name[12];  // the picture's base name, so that a load can bring it back
};
constexpr size_t kObjectPictureFileSize = 44;

struct LayerClock {
  int32_t easing;  // 0 linear, 1 ease-out, 2 ease-in
  int32_t delayPending;
  int32_t active;
  int32_t continueScript;
  uint32_t delayMs;
  uint32_t startMs;
};
constexpr size_t kLayerClockFileSize = 24;

struct InsetFrame {
  int32_t shown;
  uint32_t overlayMask;
  RECT pictureRect;
  RECT srcRect;
  RECT dstRect;
  char name[16];
  ZokFrameInfo pictureInfo;
  void* maskAlloc;
  uint8_t* mask;  // pictureInfo.width x pictureInfo.height, or null
  int32_t scrolling;
  int32_t scrollFromX, scrollFromY;
  int32_t scrollDx, scrollDy;
  uint32_t scrollMs;
  uint32_t scrollStartMs;
  int32_t moving;
  int32_t moveFromX, moveFromY;
  int32_t moveDx, moveDy;
  uint32_t moveMs;
  uint32_t moveStartMs;
  int32_t easing;
  int32_t fadeMode;
  uint32_t fadeMs;
};
constexpr size_t kInsetFrameFileSize = 172;

constexpr int kAnimationTracks = 100;
constexpr int kAnimationSteps = 100;
constexpr int kAnimationFrames = 100;

struct AnimationTrack {
  int32_t loop;
  int32_t frame[kAnimationSteps];  // -1 ends the track, 0 draws nothing, f draws plane base + f
  uint32_t stepMs[kAnimationSteps];
  int32_t fadePercent[kAnimationSteps];
};

struct AnimationTrackState {
  int32_t frameCount;
  int32_t step;
  double fade;
  int32_t restarted;
  int32_t running;
  int32_t waited;
  int32_t stopAtEnd;
  int32_t finished;
  uint32_t startMs;
};

struct AnimationSlot {
  char name[13];
  AnimationTrack tracks[kAnimationTracks];
  uint32_t redrawRequest;
  int32_t x, y;
  ZokFrameInfo frameInfo[kAnimationFrames];
  AnimationTrackState trackStates[kAnimationTracks];
};
constexpr size_t kAnimationSlotFileSize = 126832;

struct ScenePoint {
  int32_t x, y;
};

extern LayerRecord g_layers[kLayerCount];
extern LayerPicture g_layerPicture;
extern ObjectPicture g_objectPictures[kSpriteCount];
extern LayerClock g_layerMoveClock;
extern LayerClock g_layerZoomClock;
extern InsetFrame g_insetFrame;
extern AnimationSlot g_animSlots[kLayerCount];
extern ScenePoint g_spriteZoomCentre;
extern ScenePoint g_backgroundZoomCentre;
extern ScenePoint g_backgroundZoomTarget;
// The chat window's 272 x 288 mask ("chatwnd.msk", loaded at game start) for colour filters 19 and 20.
extern void* g_chatWindowMaskAlloc;
extern uint8_t* g_chatWindowMask;

// Slot-file forms: Write fills exactly the record's file size (pointers as zeros); Read returns 1
// and fills *out (pointers null) when the bytes hold a usable record, else 0 with *out unchanged.
void WriteLayerRecord(const LayerRecord& in, uint8_t* out);
int ReadLayerRecord(const uint8_t* in, size_t size, LayerRecord* out);
void WriteAnimationSlot(const AnimationSlot& in, uint8_t* out);
int ReadAnimationSlot(const uint8_t* in, size_t size, AnimationSlot* out);
void WriteInsetFrame(const InsetFrame& in, uint8_t* out);
int ReadInsetFrame(const uint8_t* in, size_t size, InsetFrame* out);
void WriteLayerPicture(const LayerPicture& in, uint8_t* out);
int ReadLayerPicture(const uint8_t* in, size_t size, LayerPicture* out);
void WriteObjectPicture(const ObjectPicture& in, uint8_t* out);
int ReadObjectPicture(const uint8_t* in, size_t size, ObjectPicture* out);
// The last word is what the caller gives (a save stores the elapsed time there).
void WriteLayerClock(const LayerClock& in, uint32_t lastWord, uint8_t* out);
int ReadLayerClock(const uint8_t* in, size_t size, LayerClock* out);

// The frame of a track's shown step, 0 when it draws nothing (or the track holds no frame there).
int TrackFrame(const AnimationSlot& slot, int track);
// Where a frame of width x height lands with its top-left at (x, y); false when an edge lies beyond
// what a RECT holds (a picture's frame records may place a frame anywhere).
bool FramePartRect(const ZokFrameInfo& info, int64_t x, int64_t y, RECT* out);

// ---- Compositor.
void ComposeScene(int full);
int ApplyLayerFilter(int layer, int filter, int strength, int noRecord);
int LoadLayerPicture(const char* name, int layer);
void FreeLayerPicture();
void DrawLayerPicture(PlaneId dest, int layer);

// ---- Sprite layers.
int PlanSpriteCrossFade(uint32_t nowMs, const int order[kSpriteCount], int modesOut[kSpriteCount]);
void DrawSpriteLayer(PlaneId dest, int spriteIndex, uint32_t nowMs, int crossFade);
// The fade alpha 0..255 of a sprite layer's timed fade, or -1 when no fade applies now.
int SpriteFadeAlpha(const LayerRecord& layer, uint32_t nowMs);
