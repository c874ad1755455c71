/*
 * Plays short picture sequences over the screen plane, each paced by a table of steps read from an
 * archive. A definition holds the table, pictures and masks and can serve several instances, which
 * hold their own position, start time, loop count and alpha. A draw reads the clock once, moves
 * the active instances on, blends their pictures and reports which of three boxes they touched.
 * The manager must exist before a definition is loaded, and the definition before an instance
 * starts on it. Saved state holds names and progress but no pictures, so loading it reads the
 * archive again and expects bytes that passed CheckEffectState.
 */
#include "scene/effect_animations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "display/blend.h"
#include "platform/clock.h"
#include "resources/archive.h"
#include "resources/record_io.h"

EffectManager* g_effectManager = nullptr;

namespace {

constexpr PlaneId kScreen = 1;
constexpr int kMaxPictureWidth = 1024, kMaxPictureHeight = 768;
// Positions beyond this are no screen position (and keep the sums below inside 32 bits).
constexpr int32_t kCoordLimit = 1 << 20;
constexpr size_t kSavedSlotBytes = 4 + kEffectSavedNameBytes;
constexpr size_t kSavedInstanceBytes = 56;
// A slot takes 4 + 13 = 17 bytes and an instance 9 * 4 + 8 + 3 * 4 = 56, so the whole is 3 * 17 +
// 16 * 56 = 947. SaveEffectState and ReadSaved must keep the same field order, and a new field has
// to be counted here.
static_assert(kEffectStateFileSize ==
              kEffectDefinitionSlots * kSavedSlotBytes + kEffectInstanceCount * kSavedInstanceBytes);
// 5 leading values, 100 frame indexes and 100 durations make the 205.
static_assert(kMatFileSize == 205 * 4);

// Edges are half open: a rectangle ending at x = 100 and one starting at x = 100 do not meet, and
// an empty one meets nothing. A null b stands for a box that is not there.
bool Meets(const RECT& a, const RECT* b) {
  return b && std::max(a.left, b->left) < std::min(a.right, b->right) &&
         std::max(a.top, b->top) < std::min(a.bottom, b->bottom);
}

int OverlapBits(const RECT& r, const RECT* window, const RECT* choice, const RECT* face) {
  return (Meets(r, window) ? 1 : 0) | (Meets(r, choice) ? 2 : 0) | (Meets(r, face) ? 4 : 0);
}

EffectDefinition* Definition(int slot) {
  if (!g_effectManager || slot < 0 || slot >= kEffectDefinitionSlots) return nullptr;
  return g_effectManager->definitions[slot];
}

// A definition its instances can draw from.
EffectDefinition* Usable(int slot) {
  EffectDefinition* d = Definition(slot);
  return d && d->error == 0 ? d : nullptr;
}

// Summed in 64 bits because up to 100 durations, each as large as an int32 allows, would overflow
// 32.
int64_t TotalMs(const EffectTable& t) {
  int64_t sum = 0;
  for (int i = 0; i < t.stepCount; ++i) sum += t.ms[i];
  return sum;
}

// Needs a manager and a slot in range; callers check both. It walks all 30 planes and masks
// instead of frameCount, because a load can fail partway, and freeing a null mask does nothing.
// Planes belong to the slot by number, so this must run before a new definition is built in the
// same slot, or it would free the new pictures.
void DeleteDefinition(int slot) {
  EffectDefinition*& d = g_effectManager->definitions[slot];
  if (!d) return;
  for (int k = 0; k < kEffectMaxFrames; ++k) {
    FreePlane(d->firstPlane + k);
    std::free(d->maskAllocation[k]);
  }
  delete d;
  d = nullptr;
}

bool ReadTableMember(const char* name, EffectTable* out) {
  char file[kEffectNameBytes + 8];
  std::snprintf(file, sizeof file, "%s.mat", name);
  uint32_t size = 0;
  FILE* stream = LocateArchiveEntry(kEffectArchive, file, &size);
  if (!stream) return false;
  uint8_t bytes[kMatFileSize];
  // A member shorter than 820 bytes is not read at all, which leaves got at 0 and makes the return
  // below fail after the stream has been closed.
  const size_t got = size >= kMatFileSize ? std::fread(bytes, 1, kMatFileSize, stream) : 0;
  std::fclose(stream);
  return got == kMatFileSize && ReadEffectTable(bytes, got, out);
}

bool LoadPictures(EffectDefinition& d) {
  char file[kEffectNameBytes + 8];
  std::snprintf(file, sizeof file, "%s.zok", d.name);
  const int count = GetZokFrameCount(kEffectArchive, file);
  if (count < 1 || count > kEffectMaxFrames) return false;
  for (int k = 0; k < count; ++k) {
    ZokFrameInfo& f = d.frames[k];
    int bits = 0;
    // Pictures count from 1 in the archive and from 0 in the planes and arrays, hence k + 1.
    if (!LoadImageToPlaneWithInfo(file, d.firstPlane + k, k + 1, &f, &bits, kEffectArchive)) return false;
    d.frameCount = k + 1;
    if (f.width < 1 || f.height < 1 || f.width > kMaxPictureWidth || f.height > kMaxPictureHeight)
      return false;
    if (f.x <= -kCoordLimit || f.x >= kCoordLimit || f.y <= -kCoordLimit || f.y >= kCoordLimit) return false;
  }
  // Without the mask mode, mask[] stays null, and DrawPicture takes that as the sign to blend
  // without masks.
  if (d.table.blendMode != MaskAlpha) return true;
  std::snprintf(file, sizeof file, "%s.msk", d.name);
  for (int k = 0; k < count; ++k) {
    int w = 0, h = 0;
    if (!LoadMaskImage(kEffectArchive, file, k + 1, &d.maskAllocation[k], &d.mask[k], &w, &h)) return false;
    // The mask is read with its picture's width as its stride.
    if (w != d.frames[k].width || h != d.frames[k].height) return false;
  }
  return true;
}

// The definition named, error -1 when any part failed (with what loaded before the failure); null
// only when out of memory.
EffectDefinition* BuildDefinition(int slot, const char* name) {
  auto* d = new (std::nothrow) EffectDefinition{};
  if (!d) return nullptr;
  d->firstPlane = kEffectFirstPlane + kEffectMaxFrames * slot;
  // strnlen stops at 13, so a result of 13 means 13 or more bytes and is refused; 12 is the
  // longest name that fits the saved field with its terminator.
  const size_t n = name ? strnlen(name, kEffectSavedNameBytes) : 0;
  if (n == 0 || n >= kEffectSavedNameBytes) {  // no archive member has a longer name
    d->error = -1;
    return d;
  }
  std::memcpy(d->name, name, n);
  bool ok = ReadTableMember(d->name, &d->table) && LoadPictures(*d);
  // ReadEffectTable can only check frames against the limit of 30; the real count is known once
  // the pictures are loaded. With 5 pictures, a step that names frame 5 fails the definition.
  for (int i = 0; ok && i < d->table.stepCount; ++i) ok = d->table.frame[i] < d->frameCount;
  d->error = ok ? 0 : -1;
  return d;
}

// Which picture the instance shows now, -1 none. Moves the instance on unless frozen.
int StepInstance(EffectInstance& e, EffectDefinition& d, uint32_t now, bool frozen) {
  const int last = d.table.stepCount - 1;
  // A restored step is checked only against the limit of 100, and the table in the slot may be
  // shorter, so it is brought into range before it indexes frame[].
  if (e.step < 0 || e.step > last) e.step = last;
  // While frozen neither the clock nor the state is touched, so the same picture is drawn again
  // with the same alpha.
  if (frozen) return e.delaying ? -1 : d.table.frame[e.step];
  if (e.delaying) {
    if (now - e.startMs < e.delayMs) return -1;
    // The start moves to the end of the delay, not to now, so a late draw loses no time. With
    // start 1000 and delay 300, a draw at 1320 sets the start to 1300 and the first step is
    // already 20 ms old.
    e.startMs += e.delayMs;
    e.delaying = 0;
  }
  if (e.held) {
    // A held instance stays on its step until it is stopped. During a fade startMs is the start of
    // the fade: with fadeMs 400 and t = 100, alpha is 0.75. A fadeMs of 0 goes straight to the end
    // branch, so there is no division by zero.
    if (e.fadingOut) {
      const uint32_t t = now - e.startMs;
      if (t < e.fadeMs) {
        e.alpha = std::max(0.0, 1.0 - double(t) / double(e.fadeMs));
      } else {
        e.alpha = 0;
        e.active = e.held = e.fadingOut = 0;
        e.needsErase = 1;
      }
    }
    return d.table.frame[e.step];
  }
  if (!e.active) return -1;
  const uint32_t t = now - e.startMs;
  e.elapsedMs = t;
  // Finds the step that t falls in; s is the time at which step i begins. With durations 100, 50
  // and 200, t = 120 passes step 0 and stops at i = 1 with s = 100. Steps of 0 ms are passed over,
  // and i ends at last + 1 once the whole pass is over.
  int i = 0;
  int64_t s = 0;
  while (i <= last && int64_t(t) >= s + d.table.ms[i]) s += d.table.ms[i++];
  if (i > last) {
    e.alpha = 0;
  } else {
    e.alpha = 1;
    const double ms = d.table.ms[i], into = double(int64_t(t) - s);
    if (ms > 0 && i == 0 && d.table.fadeIn == 1) e.alpha = std::min(1.0, into / ms);
    // i != 0 keeps a table with a single step from fading out, so it can only use the fade-in
    // above.
    if (ms > 0 && i == last && i != 0 && d.table.endMode == 1) e.alpha = 1 - std::min(1.0, into / ms);
  }
  e.step = std::min(i, last);
  if (int64_t(t) >= e.totalMs) {
    // A count of 0 or 1 ends here after one pass, 3 gives three passes, and a negative count is
    // not lowered and so does not reach 0.
    if (e.loopsLeft > 0) --e.loopsLeft;
    if (e.loopsLeft != 0) {
      e.alpha = 1;
      // The time past the end is carried into the next pass: with a total of 350 and t = 360, the
      // new pass starts 10 ms ago. This draw still shows the last step, at full alpha.
      e.startMs = now - uint32_t(int64_t(t) - e.totalMs);
      d.table.fadeIn = 0;  // only the definition's very first pass fades in
    } else if (d.table.endMode == 2) {
      e.alpha = 1;
      e.held = 1;
    } else {
      e.active = 0;
      // Alpha is 0 by now, so the picture is already gone from this draw; the flag makes the next
      // draw report the rectangle it used to cover.
      e.needsErase = 1;
    }
  }
  return d.table.frame[e.step];
}

// The picture at the instance's position; the rectangle it covers.
RECT DrawPicture(const EffectDefinition& d, int frame, const EffectInstance& e) {
  const ZokFrameInfo& f = d.frames[frame];
  const POINT pos{e.x + f.x, e.y + f.y};
  const RECT drawn{pos.x, pos.y, pos.x + f.width, pos.y + f.height};
  // Alpha 0.5 gives 127. The rectangle is returned even for factor 0, so a fully faded instance
  // still counts in the overlap bits.
  const uint16_t factor = e.alpha < 1 ? uint16_t(std::max(0.0, e.alpha) * 255) : 255;
  if (factor == 0) return drawn;  // nothing would change
  const PlaneId plane = d.firstPlane + frame;
  const SIZE size{f.width, f.height};
  const uint32_t flags = uint32_t(d.table.blendMode);
  if (uint8_t* mask = d.mask[frame]) {
    MaskRectBackup backup{};
    const RECT whole{0, 0, f.width, f.height};
    // With a mask the fade goes into the mask values themselves. Other instances share that mask,
    // so it is scaled only for this blend and put back right after it.
    if (factor < 255) ScaleMaskRect(&whole, &backup, factor, mask, f.width);
    BlendPlanes(kScreen, kScreen, plane, pos, pos, POINT{0, 0}, size, 0, mask, flags | MaskAlpha,
                size_t(f.width) * f.height);
    RestoreMaskRect(&backup);
  } else {
    BlendPlanes(kScreen, kScreen, plane, pos, pos, POINT{0, 0}, size, factor, nullptr, flags & ~MaskAlpha);
  }
  return drawn;
}

bool InCoordRange(int32_t v) { return v > -kCoordLimit && v < kCoordLimit; }

struct SavedSlot {
  uint32_t present;
  char name[kEffectSavedNameBytes];
};

// Fills the caller's arrays without judging the values. Each instance is reset first, so fields
// that are not saved, such as startMs, totalMs and needsErase, come out as 0.
void ReadSaved(const uint8_t* in, SavedSlot* slots, EffectInstance* instances) {
  RecordReader r{in};
  for (int s = 0; s < kEffectDefinitionSlots; ++s) {
    slots[s].present = r.U32();
    r.Bytes(slots[s].name, kEffectSavedNameBytes);
  }
  for (int i = 0; i < kEffectInstanceCount; ++i) {
    EffectInstance& e = instances[i];
    e = EffectInstance{};
    e.definition = r.I32(), e.loopsLeft = r.I32(), e.active = r.I32(), e.x = r.I32(), e.y = r.I32();
    e.delaying = r.I32(), e.delayMs = r.U32(), e.held = r.I32(), e.step = r.I32();
    e.alpha = r.F64();
    e.elapsedMs = r.U32(), e.fadingOut = r.I32(), e.fadeMs = r.U32();
  }
}

bool Flag(int32_t v) { return v == 0 || v == 1; }

}  // namespace

int ReadEffectTable(const uint8_t* in, size_t size, EffectTable* out) {
  if (!in || !out || size < kMatFileSize) return 0;
  RecordReader r{in};
  EffectTable t{};
  t.loops = r.I32(), t.blendMode = r.I32(), t.stepCount = r.I32(), t.fadeIn = r.I32(), t.endMode = r.I32();
  for (int32_t& v : t.frame) v = r.I32();
  for (int32_t& v : t.ms) v = r.I32();
  // Only the steps in use are checked; entries past stepCount may hold anything. The result is
  // built in t, so a refused table leaves *out as it was.
  if (t.stepCount < 1 || t.stepCount > kEffectMaxSteps) return 0;
  for (int i = 0; i < t.stepCount; ++i)
    if (t.frame[i] < 0 || t.frame[i] >= kEffectMaxFrames || t.ms[i] < 0) return 0;
  // Masks are loaded only for exactly 2: drawing through masks that were never loaded is no mode.
  if ((t.blendMode & MaskAlpha) && t.blendMode != MaskAlpha) t.blendMode &= ~int32_t(MaskAlpha);
  *out = t;
  return 1;
}

// Same field order as ReadEffectTable; out must have room for kMatFileSize bytes.
void WriteEffectTable(const EffectTable& t, uint8_t* out) {
  RecordWriter w{out};
  for (int32_t v : {t.loops, t.blendMode, t.stepCount, t.fadeIn, t.endMode}) w.I32(v);
  for (int32_t v : t.frame) w.I32(v);
  for (int32_t v : t.ms) w.I32(v);
}

// An existing manager is dropped with its pictures and instances, so 0 means that there is now no
// manager at all.
int CreateEffectManager() {
  DestroyEffectManager();
  g_effectManager = new (std::nothrow) EffectManager{};
  return g_effectManager ? 1 : 0;
}

void DestroyEffectManager() {
  if (!g_effectManager) return;
  for (int slot = 0; slot < kEffectDefinitionSlots; ++slot) DeleteDefinition(slot);
  delete g_effectManager;
  g_effectManager = nullptr;
}

int EffectAnimationManagerExists() { return g_effectManager ? 1 : 0; }

int LoadEffectDefinition(int slot, const char* name) {
  if (!g_effectManager || slot < 0 || slot >= kEffectDefinitionSlots) return 0;
  // The old definition goes first because the new one loads into the same planes. If the new one
  // fails, the slot is left empty; the old one does not come back.
  DeleteDefinition(slot);
  EffectDefinition* d = BuildDefinition(slot, name);
  if (!d) return 0;
  g_effectManager->definitions[slot] = d;
  if (d->error == 0) return 1;
  DeleteDefinition(slot);
  return 0;
}

void UnloadEffectDefinition(int slot) {
  if (!g_effectManager || slot < 0 || slot >= kEffectDefinitionSlots) return;
  // Instances are stopped before their definition goes, with needsErase set so that the next draw
  // reports the area they covered.
  for (EffectInstance& e : g_effectManager->instances)
    if (e.active && e.definition == slot) {
      e.active = 0;
      e.needsErase = 1;
    }
  DeleteDefinition(slot);
}

void StartEffectAnimation(int i, int slot, int x, int y, uint32_t delayMs, int startHeld) {
  const EffectDefinition* d = Usable(slot);
  if (!d || i < 0 || i >= kEffectInstanceCount) return;
  EffectInstance& e = g_effectManager->instances[i];
  // Whatever the instance was doing is dropped, including a pending needsErase.
  e = EffectInstance{};
  e.definition = slot;
  e.x = x, e.y = y;
  e.delayMs = delayMs;
  e.loopsLeft = d->table.loops;
  e.active = 1;
  e.delaying = delayMs != 0 ? 1 : 0;
  e.startMs = platform::NowMs();
  e.totalMs = TotalMs(d->table);
  e.alpha = 1;
  // Starts on the last step at once, without the delay, and stays there until StopEffectAnimation.
  if (startHeld) {
    e.held = 1;
    e.delaying = 0;
    e.step = d->table.stepCount - 1;
  }
}

void StopEffectAnimation(int i, int fadeOut, uint32_t fadeMs) {
  if (!g_effectManager || i < 0 || i >= kEffectInstanceCount) return;
  EffectInstance& e = g_effectManager->instances[i];
  if (!e.active) return;
  if (fadeOut) {
    // held freezes the current step while StepInstance lowers alpha, and startMs is reused as the
    // start of the fade. The instance stays active until the fade is over.
    e.fadingOut = 1;
    e.held = 1;
    e.fadeMs = fadeMs;
    e.startMs = platform::NowMs();
  } else {
    e.active = 0;
    e.needsErase = 1;
  }
}

int DrawEffectAnimations(const RECT* windowRect, const RECT* choiceBox, const RECT* faceBox) {
  if (!g_effectManager) return 0;
  EffectManager& m = *g_effectManager;
  const uint32_t now = platform::NowMs();
  int bits = 0;
  for (int i = 0; i < kEffectInstanceCount; ++i) {
    EffectInstance& e = m.instances[i];
    if (e.active) {
      EffectDefinition* d = Usable(e.definition);
      if (!d) {  // its definition went or failed to load again
        e.active = 0;
        continue;
      }
      const int frame = StepInstance(e, *d, now, m.frozen != 0);
      if (frame < 0 || frame >= d->frameCount) continue;
      m.lastDrawn[i] = DrawPicture(*d, frame, e);
      bits |= OverlapBits(m.lastDrawn[i], windowRect, choiceBox, faceBox);
    } else if (e.needsErase) {
      // Reported once, from the rectangle of its last draw, so that the caller learns which boxes
      // the vanished picture had touched.
      bits |= OverlapBits(m.lastDrawn[i], windowRect, choiceBox, faceBox);
      e.needsErase = 0;
    }
  }
  return bits;
}

void ShiftEffectTimers(uint32_t ms) {
  if (!g_effectManager) return;
  for (EffectInstance& e : g_effectManager->instances)
    if (e.active) e.startMs += ms;
}

void FreezeEffectAnimations(int frozen) {
  if (!g_effectManager) return;
  EffectManager& m = *g_effectManager;
  const uint32_t now = platform::NowMs();
  // A second freeze is ignored, so frozenSinceMs keeps the first moment. Frozen at 5000 and
  // released at 5800, active instances start 800 ms later and go on where they stood.
  if (frozen && !m.frozen) {
    m.frozen = 1;
    m.frozenSinceMs = now;
  } else if (!frozen && m.frozen) {
    m.frozen = 0;
    ShiftEffectTimers(now - m.frozenSinceMs);
  }
}

void SaveEffectState(uint8_t* out) {
  RecordWriter w{out};
  if (!g_effectManager) {
    // All zeros means no definitions and no active instances, a state that CheckEffectState
    // accepts.
    w.Zeros(kEffectStateFileSize);
    return;
  }
  for (int s = 0; s < kEffectDefinitionSlots; ++s) {
    const EffectDefinition* d = g_effectManager->definitions[s];
    w.U32(d ? 1 : 0);
    w.Text(d ? d->name : "", kEffectSavedNameBytes);
  }
  for (const EffectInstance& e : g_effectManager->instances) {
    for (int32_t v :
         {e.definition, e.loopsLeft, e.active, e.x, e.y, e.delaying, int32_t(e.delayMs), e.held, e.step})
      w.I32(v);
    w.F64(e.alpha);
    // The elapsed time is saved in place of startMs, which means nothing to the clock of a later
    // run.
    w.U32(e.elapsedMs);
    w.I32(e.fadingOut);
    w.U32(e.fadeMs);
  }
}

// Reads into local arrays, so the running effects are untouched. An active instance must point to
// a slot marked present; whether that definition still loads is found out only in LoadEffectState.
int CheckEffectState(const uint8_t* in, size_t size) {
  if (!in || size < kEffectStateFileSize) return 0;
  SavedSlot slots[kEffectDefinitionSlots];
  EffectInstance instances[kEffectInstanceCount];
  ReadSaved(in, slots, instances);
  for (const SavedSlot& s : slots) {
    if (!Flag(int32_t(s.present))) return 0;
    const size_t n = strnlen(s.name, kEffectSavedNameBytes);
    if (s.present && (n == 0 || n == kEffectSavedNameBytes)) return 0;
  }
  for (const EffectInstance& e : instances) {
    if (!Flag(e.active)) return 0;
    if (!e.active) continue;  // nothing of it is used
    if (e.definition < 0 || e.definition >= kEffectDefinitionSlots || !slots[e.definition].present) return 0;
    if (!Flag(e.delaying) || !Flag(e.held) || !Flag(e.fadingOut)) return 0;
    if (e.step < 0 || e.step >= kEffectMaxSteps || !InCoordRange(e.x) || !InCoordRange(e.y)) return 0;
    if (!(e.alpha >= 0.0 && e.alpha <= 1.0)) return 0;  // NaN fails too
  }
  return 1;
}

void LoadEffectState(const uint8_t* in) {
  if (!g_effectManager || !in) return;
  EffectManager& m = *g_effectManager;
  SavedSlot slots[kEffectDefinitionSlots];
  // Overwrites the live instances directly, so the bytes must have passed CheckEffectState first.
  ReadSaved(in, slots, m.instances);
  for (int s = 0; s < kEffectDefinitionSlots; ++s) {
    DeleteDefinition(s);
    // A definition that no longer loads keeps its slot (and name) and shows nothing.
    if (slots[s].present) m.definitions[s] = BuildDefinition(s, slots[s].name);
  }
  const uint32_t now = platform::NowMs();
  for (EffectInstance& e : m.instances) {
    e.needsErase = 0;
    if (!e.active) continue;
    const EffectDefinition* d = Usable(e.definition);
    e.totalMs = d ? TotalMs(d->table) : 0;
    // Continues the pass where it was: with 120 ms elapsed and now = 9000, the start becomes 8880.
    // An instance saved during its delay has 0 elapsed and waits the full delay again.
    e.startMs = now - e.elapsedMs;
  }
  // The starts above were just set against now, so the frozen time must count from now too;
  // otherwise unfreezing would also add the time before the load.
  if (m.frozen) m.frozenSinceMs = now;
}
