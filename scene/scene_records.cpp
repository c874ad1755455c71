// Slot-file forms of the scene's records, field by field in their stored order.
#include <cmath>
#include <cstring>
#include <new>

#include "resources/record_io.h"
#include "scene/scene.h"

namespace {

// A rectangle takes 16 bytes: left, top, right, bottom. The size asserts below count every PutRect
// as 16.
void PutRect(RecordWriter& w, const RECT& r) { w.I32(r.left), w.I32(r.top), w.I32(r.right), w.I32(r.bottom); }
// The reads depend on the comma operator, which fixes their order from left to right. As arguments
// of one function call they could run in any order and swap the edges.
RECT GetRect(RecordReader& r) {
  RECT out;
  out.left = r.I32(), out.top = r.I32(), out.right = r.I32(), out.bottom = r.I32();
  return out;
}

// Six 32-bit words in the order GetFrameInfo reads them back; reserved is stored too, because the
// sprite code picks colour-keyed drawing by it.
void PutFrameInfo(RecordWriter& w, const ZokFrameInfo& f) {
  w.I32(f.width), w.I32(f.height), w.I32(f.x), w.I32(f.y), w.I32(f.reserved), w.I32(f.packedSize);
}
ZokFrameInfo GetFrameInfo(RecordReader& r) {
  ZokFrameInfo f;
  f.width = r.I32(), f.height = r.I32(), f.x = r.I32(), f.y = r.I32(), f.reserved = r.I32();
  f.packedSize = r.I32();
  return f;
}
// Bounds the two sides only. Zero is accepted, so an unused frame entry passes; the position,
// reserved and packedSize stay as read.
bool SaneFrameInfo(const ZokFrameInfo& f) {
  return f.width >= 0 && f.height >= 0 && f.width <= kZokMaxSide && f.height <= kZokMaxSide;
}

// Scales and progress values are turned into integers by their users: only finite values of a
// sensible size may come from a file.
bool Sane(double v) { return std::isfinite(v) && std::fabs(v) < 1e6; }
// Angles only go through sine and cosine, and a sprite turned again and again gathers them.
bool SaneAngle(double v) { return std::isfinite(v) && std::fabs(v) < 1e15; }

}  // namespace

// The writer is built from the pointer alone, so out must have room for kLayerRecordFileSize
// bytes. Order and widths must match ReadLayerRecord step by step, since the stored form has no
// tags or lengths to find a field by.
void WriteLayerRecord(const LayerRecord& l, uint8_t* out) {
  RecordWriter w{out};
  w.I32(l.changed), w.I32(l.visible), w.I32(l.animated), w.I32(l.additive), w.U32(l.overlayMask);
  PutRect(w, l.srcRect), PutRect(w, l.dstRect);
  // These eight bytes carry no field. They are written as zeros and skipped on loading, but have
  // to keep their place or every later field shifts.
  w.Zeros(8);
  w.U32(l.fillColour);
  w.Text(l.imageName, kLayerNameBytes);
  w.I32(l.colourFilter), w.I32(l.filterKind), w.I32(l.filterStrength), w.I32(l.fadeMode), w.I32(l.moving);
  w.I32(l.quake), w.I32(l.endAction), w.I16(l.moveDx), w.I16(l.moveDy);
  PutRect(w, l.moveFrom);
  w.U32(l.moveMs), w.U32(l.fadeMs), w.U32(l.delayMs);
  w.Zeros(4);
  w.F64(l.scaleX), w.F64(l.scaleY), w.F64(l.angle);
  w.I32(l.transformed), w.I32(l.zoomFadeMode), w.I32(l.rerender), w.I32(l.geometryValid);
  PutRect(w, l.zoomSrcRect), PutRect(w, l.zoomDstRect);
  w.Zeros(8);
  w.F64(l.srcHalfWidth), w.F64(l.srcHalfHeight), w.F64(l.pivotX), w.F64(l.pivotY);
  w.I32(l.zooming);
  w.Zeros(4);
  w.F64(l.scaleXFrom), w.F64(l.scaleXTo), w.F64(l.scaleYFrom), w.F64(l.scaleYTo);
  w.I32(l.centreXFrom), w.I32(l.centreYFrom), w.U32(l.zoomMs), w.U32(l.zoomFadeMs), w.U32(l.zoomDelayMs);
  w.I32(l.rotateForward);
  w.F64(l.angleFrom), w.F64(l.angleDelta);
}
// The terms follow the writes group by group and come to 320 bytes plus the name: 20 is the five
// leading words, 32 the two rectangles, and the 4 after 28 is the two 16-bit move steps. The
// assert can't see the calls themselves, so a new field needs a change in the writer, the reader
// and this sum.
static_assert(kLayerRecordFileSize == 20 + 32 + 8 + 4 + kLayerNameBytes + 28 + 4 + 16 + 12 + 4 + 24 + 16 +
                                          32 + 8 + 32 + 4 + 4 + 32 + 8 + 12 + 4 + 16);

// Fills a local record and copies it to *out only after the last check, so a refused record leaves
// *out as it was. The copy replaces the whole struct: members the file doesn't hold, such as mask
// and transformMaskAlloc, end up as in a fresh LayerRecord, so buffers still held by *out must be
// dealt with before the call. Bytes beyond the record size are ignored.
int ReadLayerRecord(const uint8_t* in, size_t size, LayerRecord* out) {
  if (!in || !out || size < kLayerRecordFileSize) return 0;
  RecordReader r{in};
  LayerRecord l{};
  l.changed = r.I32(), l.visible = r.I32(), l.animated = r.I32(), l.additive = r.I32(),
  l.overlayMask = r.U32();
  l.srcRect = GetRect(r), l.dstRect = GetRect(r);
  r.Skip(8);
  l.fillColour = r.U32();
  // A refused name doesn't stop the reading; ok carries the verdict to the checks at the end.
  bool ok = r.Text(l.imageName, kLayerNameBytes);
  l.colourFilter = r.I32(), l.filterKind = r.I32(), l.filterStrength = r.I32(), l.fadeMode = r.I32();
  l.moving = r.I32(), l.quake = r.I32(), l.endAction = r.I32(), l.moveDx = r.I16(), l.moveDy = r.I16();
  l.moveFrom = GetRect(r);
  l.moveMs = r.U32(), l.fadeMs = r.U32(), l.delayMs = r.U32();
  r.Skip(4);
  l.scaleX = r.F64(), l.scaleY = r.F64(), l.angle = r.F64();
  l.transformed = r.I32(), l.zoomFadeMode = r.I32(), l.rerender = r.I32(), l.geometryValid = r.I32();
  l.zoomSrcRect = GetRect(r), l.zoomDstRect = GetRect(r);
  r.Skip(8);
  l.srcHalfWidth = r.F64(), l.srcHalfHeight = r.F64(), l.pivotX = r.F64(), l.pivotY = r.F64();
  l.zooming = r.I32();
  r.Skip(4);
  l.scaleXFrom = r.F64(), l.scaleXTo = r.F64(), l.scaleYFrom = r.F64(), l.scaleYTo = r.F64();
  l.centreXFrom = r.I32(), l.centreYFrom = r.I32(), l.zoomMs = r.U32(), l.zoomFadeMs = r.U32();
  l.zoomDelayMs = r.U32(), l.rotateForward = r.I32();
  l.angleFrom = r.F64(), l.angleDelta = r.F64();
  // The bound is strict: 999999.5 passes, while 1e6, an infinity or a NaN refuses the whole
  // record. Zero and negative values pass.
  for (double v : {l.scaleX, l.scaleY, l.srcHalfWidth, l.srcHalfHeight, l.pivotX, l.pivotY, l.scaleXFrom,
                   l.scaleXTo, l.scaleYFrom, l.scaleYTo})
    ok = ok && Sane(v);
  // The wider limit lets an angle through that many turns have added up; the 1e6 limit for scales
  // would refuse it.
  for (double v : {l.angle, l.angleFrom, l.angleDelta}) ok = ok && SaneAngle(v);
  // Fade modes are any 16-bit operand (only their sign and a few values mean something); a filter's
  // strength is a sum of 8-bit ones and counts passes of a whole-plane filter.
  auto int16 = [](int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
  // Both ends are inclusive: a strength of 65536 passes and 65537 fails. Negative fade modes must
  // pass, because SpriteFadeAlpha reverses the fade on the sign.
  if (!ok || !int16(l.fadeMode) || !int16(l.zoomFadeMode) || l.filterStrength < -65536 ||
      l.filterStrength > 65536)
    return 0;
  *out = l;
  return 1;
}

void WriteAnimationSlot(const AnimationSlot& s, uint8_t* out) {
  RecordWriter w{out};
  w.Text(s.name, sizeof s.name);
  // The size assert counts the name and this filler together as 16 bytes.
  w.Zeros(3);
  // Each track is stored array by array, not step by step: all frames, then all step times, then
  // all fade percentages. That makes 4 + 12 * kAnimationSteps bytes a track.
  for (const AnimationTrack& t : s.tracks) {
    w.I32(t.loop);
    for (int32_t v : t.frame) w.I32(v);
    for (uint32_t v : t.stepMs) w.U32(v);
    for (int32_t v : t.fadePercent) w.I32(v);
  }
  w.U32(s.redrawRequest), w.I32(s.x), w.I32(s.y);
  for (const ZokFrameInfo& f : s.frameInfo) PutFrameInfo(w, f);
  w.Zeros(4);
  // One track state takes 40 bytes: eight 32-bit words and the 64-bit fade, which comes third.
  for (const AnimationTrackState& t : s.trackStates) {
    w.I32(t.frameCount), w.I32(t.step), w.F64(t.fade), w.I32(t.restarted), w.I32(t.running), w.I32(t.waited);
    w.I32(t.stopAtEnd), w.I32(t.finished), w.U32(t.startMs);
  }
}
static_assert(kAnimationSlotFileSize == 16 + kAnimationTracks * (4 + 3 * 4 * kAnimationSteps) + 12 +
                                            kAnimationFrames * kZokFrameInfoSize + 4 + kAnimationTracks * 40);

// Builds the slot on the heap and copies it to *out only if every check held. A failed allocation
// returns 0, just like a bad record. Past that point there is a single way out, so the temporary
// is released in both cases.
int ReadAnimationSlot(const uint8_t* in, size_t size, AnimationSlot* out) {
  if (!in || !out || size < kAnimationSlotFileSize) return 0;
  RecordReader r{in};
  AnimationSlot* s = new (std::nothrow) AnimationSlot{};
  if (!s) return 0;
  bool ok = r.Text(s->name, sizeof s->name);
  r.Skip(3);
  for (AnimationTrack& t : s->tracks) {
    t.loop = r.I32();
    for (int32_t& v : t.frame) v = r.I32();
    for (uint32_t& v : t.stepMs) v = r.U32();
    for (int32_t& v : t.fadePercent) v = r.I32();
  }
  s->redrawRequest = r.U32(), s->x = r.I32(), s->y = r.I32();
  // Once ok is false, && skips the read as well and the reader falls behind the record. What is
  // read afterwards has no meaning, which is acceptable only because ok can't turn true again and
  // the slot is dropped.
  for (ZokFrameInfo& f : s->frameInfo) ok = ok && SaneFrameInfo(f = GetFrameInfo(r));
  r.Skip(4);
  // Goes by index because each state is checked together with the track of the same number, read
  // further up.
  for (int i = 0; i < kAnimationTracks; ++i) {
    AnimationTrackState& t = s->trackStates[i];
    t.frameCount = r.I32(), t.step = r.I32(), t.fade = r.F64(), t.restarted = r.I32(), t.running = r.I32();
    t.waited = r.I32(), t.stopAtEnd = r.I32(), t.finished = r.I32(), t.startMs = r.U32();
    // The steps index the track's arrays and the frames index the slot's planes.
    ok = ok && t.frameCount >= 0 && t.frameCount <= kAnimationSteps && t.step >= 0 &&
         t.step < kAnimationSteps && std::isfinite(t.fade) && t.fade >= 0.0 && t.fade <= 1.0;
    // A frame list ends at the first -1, and entries behind it aren't checked. So 2, 0, -1 passes
    // whatever follows, a list that starts with -1 is empty and passes, and -2 ahead of the end
    // mark refuses the slot.
    for (int k = 0; ok && k < kAnimationSteps && s->tracks[i].frame[k] != -1; ++k)
      ok = s->tracks[i].frame[k] >= 0 && s->tracks[i].frame[k] < kAnimationFrames;
  }
  if (ok) *out = *s;
  delete s;
  return ok ? 1 : 0;
}

void WriteInsetFrame(const InsetFrame& f, uint8_t* out) {
  RecordWriter w{out};
  w.I32(f.shown), w.U32(f.overlayMask);
  PutRect(w, f.pictureRect), PutRect(w, f.srcRect), PutRect(w, f.dstRect);
  w.Text(f.name, sizeof f.name);
  PutFrameInfo(w, f.pictureInfo);
  w.Zeros(8);
  w.I32(f.scrolling), w.I32(f.scrollFromX), w.I32(f.scrollFromY), w.I32(f.scrollDx), w.I32(f.scrollDy);
  w.U32(f.scrollMs), w.U32(f.scrollStartMs);
  w.I32(f.moving), w.I32(f.moveFromX), w.I32(f.moveFromY), w.I32(f.moveDx), w.I32(f.moveDy);
  w.U32(f.moveMs), w.U32(f.moveStartMs), w.I32(f.easing), w.I32(f.fadeMode), w.U32(f.fadeMs);
}
// The 7 words are the scroll fields from scrolling to scrollStartMs; the 10 are the seven move
// fields plus easing, fadeMode and fadeMs.
static_assert(kInsetFrameFileSize == 8 + 3 * 16 + 16 + kZokFrameInfoSize + 8 + 7 * 4 + 10 * 4);

int ReadInsetFrame(const uint8_t* in, size_t size, InsetFrame* out) {
  if (!in || !out || size < kInsetFrameFileSize) return 0;
  RecordReader r{in};
  InsetFrame f{};
  f.shown = r.I32(), f.overlayMask = r.U32();
  f.pictureRect = GetRect(r), f.srcRect = GetRect(r), f.dstRect = GetRect(r);
  bool ok = r.Text(f.name, sizeof f.name);
  // The read stands to the left of && so that it happens even after a refused name, and the fields
  // behind it are still read from their own places.
  ok = SaneFrameInfo(f.pictureInfo = GetFrameInfo(r)) && ok;
  r.Skip(8);
  f.scrolling = r.I32(), f.scrollFromX = r.I32(), f.scrollFromY = r.I32(), f.scrollDx = r.I32();
  f.scrollDy = r.I32(), f.scrollMs = r.U32(), f.scrollStartMs = r.U32();
  f.moving = r.I32(), f.moveFromX = r.I32(), f.moveFromY = r.I32(), f.moveDx = r.I32(), f.moveDy = r.I32();
  f.moveMs = r.U32(), f.moveStartMs = r.U32(), f.easing = r.I32(), f.fadeMode = r.I32(), f.fadeMs = r.U32();
  if (!ok) return 0;
  *out = f;
  return 1;
}

// Only the name and the two numbers are stored, not the pixels or a plane.
void WriteLayerPicture(const LayerPicture& p, uint8_t* out) {
  RecordWriter w{out};
  w.I32(p.loaded), w.I32(p.layer);
  w.Zeros(8);
  w.Text(p.name, sizeof p.name);
}
static_assert(kLayerPictureFileSize == 8 + 8 + sizeof(LayerPicture::name));

int ReadLayerPicture(const uint8_t* in, size_t size, LayerPicture* out) {
  if (!in || !out || size < kLayerPictureFileSize) return 0;
  RecordReader r{in};
  LayerPicture p{};
  p.loaded = r.I32(), p.layer = r.I32();
  r.Skip(8);
  // Layers -1 to 6 are accepted; 7 or -2 refuses the record before *out is touched.
  if (!r.Text(p.name, sizeof p.name) || p.layer < -1 || p.layer > 6) return 0;
  *out = p;
  return 1;
}

void WriteObjectPicture(const ObjectPicture& o, uint8_t* out) {
  RecordWriter w{out};
  w.I32(o.loaded), w.I32(o.width), w.I32(o.height), w.I32(o.x), w.I32(o.y), w.I32(o.shown);
  w.Zeros(8);
  w.Text(o.name, sizeof o.name);
}
static_assert(kObjectPictureFileSize == 6 * 4 + 8 + sizeof(ObjectPicture::name));

int ReadObjectPicture(const uint8_t* in, size_t size, ObjectPicture* out) {
  if (!in || !out || size < kObjectPictureFileSize) return 0;
  RecordReader r{in};
  ObjectPicture o{};
  o.loaded = r.I32(), o.width = r.I32(), o.height = r.I32(), o.x = r.I32(), o.y = r.I32(), o.shown = r.I32();
  r.Skip(8);
  // Zero sizes pass, as in a record that holds no picture; a negative side is refused.
  if (!r.Text(o.name, sizeof o.name) || o.width < 0 || o.height < 0) return 0;
  *out = o;
  return 1;
}

// The sixth word comes from the caller and c.startMs is not written. ReadLayerClock loads that
// word into startMs, so lastWord decides the start time the clock has after loading.
void WriteLayerClock(const LayerClock& c, uint32_t lastWord, uint8_t* out) {
  RecordWriter w{out};
  w.I32(c.easing), w.I32(c.delayPending), w.I32(c.active), w.I32(c.continueScript), w.U32(c.delayMs);
  w.U32(lastWord);
}
static_assert(kLayerClockFileSize == 6 * 4);

// Only the pointers and the size are checked; the six words are taken as they are.
int ReadLayerClock(const uint8_t* in, size_t size, LayerClock* out) {
  if (!in || !out || size < kLayerClockFileSize) return 0;
  RecordReader r{in};
  LayerClock c{};
  c.easing = r.I32(), c.delayPending = r.I32(), c.active = r.I32(), c.continueScript = r.I32();
  c.delayMs = r.U32(), c.startMs = r.U32();
  *out = c;
  return 1;
}
