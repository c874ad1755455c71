// The slot file's layout: an optional 120 x 90 thumbnail, then forty blocks of game state in a fixed
// order. Encoding reads the live records; decoding checks every block into a SlotImage aside, so a
// file that fails changes nothing; committing writes the image into the live records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/sound/sound_channels.h"
#include "display/transition.h"
#include "scene/scene.h"
#include "script/messages.h"
#include "script/scene_instructions.h"
#include "script/script.h"
#include "script/sound_instructions.h"
#include "text/backlog.h"
#include "text/message.h"
#include "text/novel_page.h"

constexpr int kSlotBlockCount = 40;
// Bytes of block n (1..40); index 0 is unused.
constexpr size_t kSlotBlockSizes[kSlotBlockCount + 1] = {
    0,    4,  17,      4,    228, 4,  15384, 6580, 272,  24, 890176, 172,  280, 28,
    9312, 28, 1143820, 1476, 76,  32, 1060,  4,    28,   8,  8,      8,    32,  4,
    8,    13, 36,      4,    96,  24, 24,    264,  1279, 4,  4,      2000, 78};
constexpr size_t SlotBlockOffset(int block) {
  size_t offset = 0;
  for (int n = 1; n < block; ++n) offset += kSlotBlockSizes[n];
  return offset;
}
constexpr size_t kSlotBodySize = SlotBlockOffset(kSlotBlockCount + 1);
static_assert(kSlotBodySize == 2072903, "a slot file's blocks always take 2,072,903 bytes");

constexpr size_t kSlotScriptNameBytes = 17;
constexpr size_t kSlotSceneTitleBytes = 78;
constexpr size_t kThumbnailHeaderSize = 32;
constexpr size_t kThumbnailBytes = 120 * 90 * 3;

// The thumbnail's 32-byte header for a packed size.
void WriteThumbnailHeader(uint32_t packedSize, uint8_t* out);
// Where the blocks start in a slot file of size bytes: 0, or 32 + packed size behind a valid
// one-frame 120 x 90 24-bit header; 0 (false) when the file has neither shape.
int LocateSlotBody(const uint8_t* data, size_t size, size_t* bodyOffset, uint32_t* packedSize);

// Everything a slot holds, decoded and checked. Large: allocate it on the heap.
struct SlotImage {
  uint32_t serial;
  char scriptName[kScriptNameSize];
  int32_t pcOffset;
  ScriptCallStack callStack;
  int32_t windowShownInNovel;
  MessageState message;
  ChoiceTable choices;
  BgmState bgm;
  uint32_t planeImageSets[6];
  LayerRecord layers[kLayerCount];
  AnimationSlot animations[kLayerCount];
  InsetFrame inset;
  SeChannel seChannels[kScriptSeChannelCount];
  RuleImage rule;
  TransitionLayerRedraw layerRedraw;
  Backlog backlog;
  ScreenEffect screenEffect;
  uint32_t layerZoomPivot;
  ScreenFlash screenFlash;
  ScenePoint spriteZoomCentre, backgroundZoomCentre, backgroundZoomTarget;
  NovelPage novelPage;
  int32_t movieMode;
  LayerPicture layerPicture;
  uint32_t runMs;
  LayerClock moveClock, zoomClock;  // startMs holds the elapsed time
  ObjectPicture objects[kSpriteCount];
  uint32_t saveDisabled;
  int16_t variables[1000];
  char sceneTitle[kSceneTitleBytes];
};

// The 2,072,903 bytes of the blocks from the live records. nowMs is the time the layer clocks'
// elapsed times count to; serial is block 1.
void EncodeSlotBody(uint8_t* out, uint32_t serial, uint32_t nowMs);
// 1 when every block would load (the owners' checks included); *image filled. 0 otherwise.
int DecodeSlotBody(const uint8_t* body, SlotImage* image);
// Writes a decoded image into the live records (pointers stay null: the pictures are loaded after)
// and hands the owners their blocks. Only after a teardown of the running scene.
void CommitSlotImage(const SlotImage& image, const uint8_t* body);
