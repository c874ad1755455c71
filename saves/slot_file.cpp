/*
 * Moves the running game state to and from the fixed run of numbered blocks in a slot file.
 * LocateSlotBody finds where the blocks start, DecodeSlotBody checks them and fills a SlotImage,
 * and CommitSlotImage copies that image into the live globals; EncodeSlotBody goes the other way.
 * Some owners, such as weather, hotspots and effects, keep their state private, so their blocks
 * are only checked while decoding and are parsed from the same bytes again at commit. The body
 * passed to commit must therefore be the one that was decoded, unchanged.
 */
#include "saves/slot_file.h"

#include <cstring>

#include "devices/movie/movie.h"
#include "resources/record_io.h"
#include "resources/zok.h"
#include "scene/effect_animations.h"
#include "scene/face_portrait.h"
#include "scene/fog_fairy.h"
#include "scene/overlays.h"
#include "scene/weather.h"
#include "screens/hotspot_map.h"
#include "script/timers.h"
#include "text/window.h"

namespace {

// Three owners share block 36 back to back: effects first, then the ticker, then the fog. Encode,
// decode and commit all use these offsets, so changing the order here changes the file format.
constexpr size_t kEffectStateOffset = 0;
constexpr size_t kTickerStateOffset = kEffectStateFileSize;
constexpr size_t kFogStateOffset = kEffectStateFileSize + kTickerStateFileSize;
// 1279 is the size of block 36, so the three parts must fill it exactly.
static_assert(kEffectStateFileSize + kTickerStateFileSize + kFogStateFileSize == 1279);
// The movie state is one record lying across blocks 27, 28 and 29 (4, 8 and 13 bytes), which is
// why no code addresses 28 or 29 separately.
static_assert(kMovieStateFileSize == 4 + 8 + 13);
static_assert(kWeatherStateFileSize == 9312 && kHotspotMapFileSize == 1476 && kOverlayPictureFileSize == 76 &&
              kFacePortraitFileSize == 32 && kTargetMarkersFileSize == 96);

// Pairs of block number and record size. Blocks 10, 12 and 35 hold arrays, so their size is the
// count times one element. Blocks missing here are written as plain fields or covered by the
// asserts above.
constexpr size_t kBlockSizesOfRecords[][2] = {
    {4, kScriptCallStackFileSize},
    {6, kMessageStateFileSize},
    {7, kChoiceTableFileSize},
    {8, kBgmStateFileSize},
    {10, kLayerCount*(kLayerRecordFileSize + kAnimationSlotFileSize)},
    {11, kInsetFrameFileSize},
    {12, kScriptSeChannelCount* kSeChannelFileSize},
    {13, kRuleImageFileSize},
    {14, kWeatherStateFileSize},
    {15, kTransitionLayerRedrawFileSize},
    {16, kBacklogFileSize},
    {17, kHotspotMapFileSize},
    {18, kOverlayPictureFileSize},
    {19, kFacePortraitFileSize},
    {20, kScreenEffectFileSize},
    {22, kScreenFlashFileSize},
    {26, kNovelPageFileSize},
    {30, kLayerPictureFileSize},
    {32, kTargetMarkersFileSize},
    {33, kLayerClockFileSize},
    {34, kLayerClockFileSize},
    {35, kSpriteCount* kObjectPictureFileSize},
};
// Runs at compile time: a record whose size drifts from its block stops the build instead of
// shifting every later block in the file.
constexpr bool BlocksMatchRecords() {
  for (const auto& b : kBlockSizesOfRecords)
    if (kSlotBlockSizes[b[0]] != b[1]) return false;
  return true;
}
static_assert(BlocksMatchRecords(), "every block holds its record exactly");

// Block numbers start at 1, and the offset is the sum of the sizes before it: block 4 starts at 4
// + 17 + 4 = 25.
uint8_t* At(uint8_t* body, int block) { return body + SlotBlockOffset(block); }
const uint8_t* At(const uint8_t* body, int block) { return body + SlotBlockOffset(block); }

}  // namespace

// Field order and values must stay in step with the test in LocateSlotBody, which accepts nothing
// else.
void WriteThumbnailHeader(uint32_t packedSize, uint8_t* out) {
  RecordWriter w{out};
  w.U32(kZokfMagic), w.U16(1), w.U16(24);
  w.I32(120), w.I32(90), w.I32(0), w.I32(0), w.I32(0), w.U32(packedSize);
}

// The outputs are written only on success. bodyOffset must not be null; packedSize may be.
int LocateSlotBody(const uint8_t* data, size_t size, size_t* bodyOffset, uint32_t* packedSize) {
  if (!data) return 0;
  // Besides leaving room for a header, this keeps the unsigned subtraction below from wrapping
  // round.
  if (size > kThumbnailHeaderSize + kSlotBodySize) {
    RecordReader r{data};
    const uint32_t magic = r.U32();
    const uint16_t frames = r.U16(), bits = r.U16();
    const int32_t width = r.I32(), height = r.I32(), x = r.I32(), y = r.I32(), reserved = r.I32();
    const uint32_t packed = r.U32();
    // The packed size must account for every remaining byte. With 5,000 packed bytes the file is
    // 32 + 5,000 + 2,072,903 = 2,077,935 bytes long and the blocks start at 5,032; one byte more
    // or less is refused.
    if (magic == kZokfMagic && frames == 1 && bits == 24 && width == 120 && height == 90 && x == 0 &&
        y == 0 && reserved == 0 && packed > 0 && size - kThumbnailHeaderSize - kSlotBodySize == packed) {
      *bodyOffset = kThumbnailHeaderSize + packed;
      if (packedSize) *packedSize = packed;
      return 1;
    }
  }
  // A bare slot: its serial may look like the magic by chance, its size decides.
  if (size != kSlotBodySize) return 0;
  *bodyOffset = 0;
  // A packed size of 0 tells the caller that there is no thumbnail.
  if (packedSize) *packedSize = 0;
  return 1;
}

// The buffer must hold kSlotBodySize bytes. Nothing here can fail, and the live state is only
// read.
void EncodeSlotBody(uint8_t* out, uint32_t serial, uint32_t nowMs) {
  RecordWriter w{out};
  // Blocks 1 to 3 are adjacent, so one cursor runs through serial, name and script offset.
  w.U32(serial);
  w.Bytes(g_scriptVm.name, kSlotScriptNameBytes);
  w.U32(GetScriptPcOffset());
  WriteScriptCallStack(g_scriptCallStack, At(out, 4));
  // The record writers get their own pointers and leave this cursor where it was, so it has to be
  // moved before each group of plain fields.
  w.p = At(out, 5);
  w.I32(g_windowShownInNovel);
  WriteMessageState(g_messageState, At(out, 6));
  WriteChoiceTable(g_choices, At(out, 7));
  WriteBgmState(g_bgmState, At(out, 8));
  w.p = At(out, 9);
  for (uint32_t v : g_planeImageSets) w.U32(v);
  for (int i = 0; i < kLayerCount; ++i) {
    // Each layer's record is followed directly by its animation slot; the two are interleaved, not
    // kept in separate arrays.
    uint8_t* p = At(out, 10) + i * (kLayerRecordFileSize + kAnimationSlotFileSize);
    WriteLayerRecord(g_layers[i], p);
    WriteAnimationSlot(g_animSlots[i], p + kLayerRecordFileSize);
  }
  WriteInsetFrame(g_insetFrame, At(out, 11));
  for (int i = 0; i < kScriptSeChannelCount; ++i)
    WriteSeChannel(g_seChannels[i], At(out, 12) + i * kSeChannelFileSize);
  WriteRuleImage(g_ruleImage, At(out, 13));
  SaveWeatherState(At(out, 14));
  WriteTransitionLayerRedraw(g_transitionLayerRedraw, At(out, 15));
  WriteBacklog(g_backlog, At(out, 16));
  SaveHotspotMap(At(out, 17));
  SaveOverlayPicture(At(out, 18));
  SaveFacePortrait(At(out, 19));
  WriteScreenEffect(g_screenEffect, At(out, 20));
  w.p = At(out, 21);
  w.U32(g_layerZoomPivot);
  WriteScreenFlash(g_screenFlash, At(out, 22));
  w.p = At(out, 23);
  // Three points of 8 bytes fill blocks 23, 24 and 25 in this order, which the decoder repeats.
  for (const ScenePoint* p : {&g_spriteZoomCentre, &g_backgroundZoomCentre, &g_backgroundZoomTarget})
    w.I32(p->x), w.I32(p->y);
  WriteNovelPage(g_novelPage, At(out, 26));
  SaveMovieState(At(out, 27));
  WriteLayerPicture(g_layerPicture, At(out, 30));
  w.p = At(out, 31);
  w.U32(g_playTime.runMs);
  SaveTargetMarkers(At(out, 32));
  // Elapsed time is stored because a start time means nothing in a later run: started at 1,000 and
  // saved at 1,750 gives 750.
  WriteLayerClock(g_layerMoveClock, nowMs - g_layerMoveClock.startMs, At(out, 33));
  WriteLayerClock(g_layerZoomClock, nowMs - g_layerZoomClock.startMs, At(out, 34));
  for (int i = 0; i < kSpriteCount; ++i)
    WriteObjectPicture(g_objectPictures[i], At(out, 35) + i * kObjectPictureFileSize);
  uint8_t* effects = At(out, 36);
  SaveEffectState(effects + kEffectStateOffset);
  SaveTickerState(effects + kTickerStateOffset);
  SaveFogState(effects + kFogStateOffset);
  w.p = At(out, 37);
  w.U32(g_saveDisabled);
  // Block 38 is always written as zero and skipped on reading, but its 4 bytes keep the variables
  // in place.
  w.U32(0);
  for (int i = 0; i < 1000; ++i) w.I16(g_scriptVariables[i]);
  w.Bytes(g_sceneTitle, kSlotSceneTitleBytes);
}

// The body must have kSlotBodySize bytes, as no length is passed. After the first failed check the
// later checks are skipped, while plain fields are still read from their fixed offsets. On 0 the
// image is partly filled and must not be committed.
int DecodeSlotBody(const uint8_t* body, SlotImage* s) {
  if (!body || !s) return 0;
  // Zeroing also supplies the ends of the strings and leaves null whatever the readers do not set.
  std::memset(s, 0, sizeof *s);
  RecordReader r{body};
  s->serial = r.U32();
  // Names that fill their fields are whole: the reader adds the zero.
  r.Bytes(s->scriptName, kSlotScriptNameBytes);
  s->pcOffset = r.I32();
  // An empty script name fails the slot. Whether the script exists and the offset lies inside it
  // is not checked here.
  bool ok = s->scriptName[0] != 0;
  ok = ok && ReadScriptCallStack(At(body, 4), kScriptCallStackFileSize, &s->callStack);
  r.p = At(body, 5);
  s->windowShownInNovel = r.I32();
  ok = ok && ReadMessageState(At(body, 6), kMessageStateFileSize, &s->message);
  ok = ok && ReadChoiceTable(At(body, 7), kChoiceTableFileSize, &s->choices);
  ok = ok && ReadBgmState(At(body, 8), kBgmStateFileSize, &s->bgm);
  r.p = At(body, 9);
  for (uint32_t& v : s->planeImageSets) v = r.U32();
  for (int i = 0; ok && i < kLayerCount; ++i) {
    const uint8_t* p = At(body, 10) + i * (kLayerRecordFileSize + kAnimationSlotFileSize);
    ok = ReadLayerRecord(p, kLayerRecordFileSize, &s->layers[i]) &&
         ReadAnimationSlot(p + kLayerRecordFileSize, kAnimationSlotFileSize, &s->animations[i]);
  }
  ok = ok && ReadInsetFrame(At(body, 11), kInsetFrameFileSize, &s->inset);
  for (int i = 0; ok && i < kScriptSeChannelCount; ++i)
    ok = ReadSeChannel(At(body, 12) + i * kSeChannelFileSize, kSeChannelFileSize, &s->seChannels[i]);
  ok = ok && ReadRuleImage(At(body, 13), kRuleImageFileSize, &s->rule);
  // Only checked: the image has no weather member, so commit reads this block from the body. The
  // same goes for the other Check calls below.
  ok = ok && CheckWeatherState(At(body, 14), kWeatherStateFileSize);
  ok = ok && ReadTransitionLayerRedraw(At(body, 15), kTransitionLayerRedrawFileSize, &s->layerRedraw);
  ok = ok && ReadBacklog(At(body, 16), kBacklogFileSize, &s->backlog);
  ok = ok && CheckHotspotMap(At(body, 17), kHotspotMapFileSize);
  ok = ok && CheckOverlayPicture(At(body, 18), kOverlayPictureFileSize);
  ok = ok && CheckFacePortrait(At(body, 19), kFacePortraitFileSize);
  ok = ok && ReadScreenEffect(At(body, 20), kScreenEffectFileSize, &s->screenEffect);
  r.p = At(body, 21);
  s->layerZoomPivot = r.U32();
  ok = ok && ReadScreenFlash(At(body, 22), kScreenFlashFileSize, &s->screenFlash);
  r.p = At(body, 23);
  for (ScenePoint* p : {&s->spriteZoomCentre, &s->backgroundZoomCentre, &s->backgroundZoomTarget})
    p->x = r.I32(), p->y = r.I32();
  ok = ok && ReadNovelPage(At(body, 26), kNovelPageFileSize, &s->novelPage);
  r.p = At(body, 27);
  s->movieMode = r.I32();
  // The mode is kept in the image for the caller, while the check covers the whole movie record,
  // starting at the same byte.
  ok = ok && s->movieMode >= 0 && s->movieMode <= 4 && CheckMovieState(At(body, 27), kMovieStateFileSize);
  ok = ok && ReadLayerPicture(At(body, 30), kLayerPictureFileSize, &s->layerPicture);
  r.p = At(body, 31);
  s->runMs = r.U32();
  ok = ok && CheckTargetMarkers(At(body, 32), kTargetMarkersFileSize);
  ok = ok && ReadLayerClock(At(body, 33), kLayerClockFileSize, &s->moveClock);
  ok = ok && ReadLayerClock(At(body, 34), kLayerClockFileSize, &s->zoomClock);
  for (int i = 0; ok && i < kSpriteCount; ++i)
    ok = ReadObjectPicture(At(body, 35) + i * kObjectPictureFileSize, kObjectPictureFileSize, &s->objects[i]);
  const uint8_t* effects = At(body, 36);
  ok = ok && CheckEffectState(effects + kEffectStateOffset, kEffectStateFileSize) &&
       CheckTickerState(effects + kTickerStateOffset, kTickerStateFileSize) &&
       CheckFogState(effects + kFogStateOffset, kFogStateFileSize);
  r.p = At(body, 37);
  s->saveDisabled = r.U32();
  r.Skip(4);
  for (int16_t& v : s->variables) v = r.I16();
  r.Bytes(s->sceneTitle, kSlotSceneTitleBytes);
  return ok ? 1 : 0;
}

// Has no way to report failure, so DecodeSlotBody must have returned 1 first. The serial, the
// script offset and the movie mode are not applied here; they stay in the image for the caller.
void CommitSlotImage(const SlotImage& s, const uint8_t* body) {
  std::memcpy(g_scriptVm.name, s.scriptName, sizeof g_scriptVm.name);
  g_scriptCallStack = s.callStack;
  g_windowShownInNovel = s.windowShownInNovel;
  g_messageState = s.message;
  g_choices = s.choices;
  g_bgmState = s.bgm;
  std::memcpy(g_planeImageSets, s.planeImageSets, sizeof g_planeImageSets);
  for (int i = 0; i < kLayerCount; ++i) {
    g_layers[i] = s.layers[i];
    g_animSlots[i] = s.animations[i];
  }
  g_insetFrame = s.inset;
  for (int i = 0; i < kScriptSeChannelCount; ++i) g_seChannels[i] = s.seChannels[i];
  g_ruleImage = s.rule;
  LoadWeatherState(At(body, 14));
  g_transitionLayerRedraw = s.layerRedraw;
  g_backlog = s.backlog;
  LoadHotspotMap(At(body, 17));
  LoadOverlayPicture(At(body, 18));
  LoadFacePortrait(At(body, 19));
  g_screenEffect = s.screenEffect;
  g_layerZoomPivot = s.layerZoomPivot;
  g_screenFlash = s.screenFlash;
  g_spriteZoomCentre = s.spriteZoomCentre;
  g_backgroundZoomCentre = s.backgroundZoomCentre;
  g_backgroundZoomTarget = s.backgroundZoomTarget;
  g_novelPage = s.novelPage;
  ForgetNovelContinuations();
  g_layerPicture = s.layerPicture;
  g_playTime.runMs = s.runMs;
  LoadTargetMarkers(At(body, 32));
  // After this, startMs in both live clocks holds an elapsed time, not a moment. It must be
  // rebased on the current time before now minus startMs is meaningful again.
  g_layerMoveClock = s.moveClock;
  g_layerZoomClock = s.zoomClock;
  for (int i = 0; i < kSpriteCount; ++i) g_objectPictures[i] = s.objects[i];
  const uint8_t* effects = At(body, 36);
  LoadEffectState(effects + kEffectStateOffset);
  LoadTickerState(effects + kTickerStateOffset);
  LoadFogState(effects + kFogStateOffset);
  g_saveDisabled = s.saveDisabled;
  std::memcpy(g_scriptVariables, s.variables, sizeof s.variables);
  // Cleared first so that nothing of the previous title remains behind the 78 bytes copied.
  std::memset(g_sceneTitle, 0, sizeof g_sceneTitle);
  std::memcpy(g_sceneTitle, s.sceneTitle, kSlotSceneTitleBytes);
}
