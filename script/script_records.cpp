// Slot-file forms of the script machine's records: the call stack, the choice table, the music
// record and the screen effect and flash.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "resources/record_io.h"
#include "scene/screen_effects.h"
#include "script/messages.h"
#include "script/scene_instructions.h"
#include "script/script.h"
#include "script/sound_instructions.h"

// Each record has a writer and a reader that must handle the same fields in the same order,
// because nothing in the bytes names a field. The writers take no size, so the caller must supply
// a buffer of at least the record's file size. The readers test the size first, fill a temporary
// copy and assign it to out only when the checks pass, so a refused record returns 0 and leaves
// the caller's state as it was.
void WriteScriptCallStack(const ScriptCallStack& s, uint8_t* out) {
  RecordWriter w{out};
  w.U32(s.depth);
  for (const ScriptCallFrame& f : s.frames) {
    w.U32(f.sceneNumber), w.U32(f.pcOffset);
    w.Text(f.name, kScriptNameSize);
  }
}
// The 4 is the depth, and each frame adds two 32-bit numbers and its name; a field added to the
// writer must be added here and to the reader as well.
static_assert(kScriptCallStackFileSize == 4 + kScriptCallDepth * (8 + kScriptNameSize));

int ReadScriptCallStack(const uint8_t* in, size_t size, ScriptCallStack* out) {
  if (!in || !out || size < kScriptCallStackFileSize) return 0;
  RecordReader r{in};
  ScriptCallStack s{};
  s.depth = r.U32();
  // A depth equal to kScriptCallDepth is a full stack and is accepted.
  bool ok = s.depth <= kScriptCallDepth;
  // The writer stores the whole array, so frames past the depth are read too, but may have empty
  // names: with depth 2, only frames 0 and 1 need one.
  for (uint32_t i = 0; i < kScriptCallDepth; ++i) {
    ScriptCallFrame& f = s.frames[i];
    f.sceneNumber = r.U32(), f.pcOffset = r.U32();
    // The frames a return will load must name a script.
    ok = r.Text(f.name, kScriptNameSize) && (i >= s.depth || f.name[0] != 0) && ok;
  }
  if (!ok) return 0;
  *out = s;
  return 1;
}

void WriteChoiceTable(const ChoiceTable& t, uint8_t* out) {
  RecordWriter w{out};
  w.U32(t.active), w.U32(t.dirty), w.U32(t.opened), w.U32(t.count), w.U32(t.enabledCount);
  for (const ChoiceEntry& e : t.entries) {
    // The zero bytes keep the 32-bit fields on multiples of four within an entry: 4 + 1 + 1 + 2
    // puts hovered at byte 8, and the two after choiceId put varIndex at byte 20. The text follows
    // value directly, at byte 26.
    w.U32(e.enabled), w.U8(e.actionKind), w.U8(e.varSubOp), w.Zeros(2);
    w.U32(e.hovered), w.U32(e.jumpOffset), w.I16(e.choiceId), w.Zeros(2), w.I32(e.varIndex), w.I16(e.value);
    w.Text(e.text, kChoiceTextBytes);
    w.Text(e.scriptName, kChoiceScriptNameBytes);
  }
}

int ReadChoiceTable(const uint8_t* in, size_t size, ChoiceTable* out) {
  if (!in || !out || size < kChoiceTableFileSize) return 0;
  RecordReader r{in};
  // Failure to allocate gives 0, just as a bad record does. From here on every path must reach the
  // delete below.
  auto* t = new (std::nothrow) ChoiceTable{};
  if (!t) return 0;
  t->active = r.U32(), t->dirty = r.U32(), t->opened = r.U32(), t->count = r.U32(), t->enabledCount = r.U32();
  // A count of 3 with 4 enabled entries is refused, as is a count above the number of rows.
  bool ok = t->count <= kChoiceRows && t->enabledCount <= t->count;
  for (ChoiceEntry& e : t->entries) {
    e.enabled = r.U32(), e.actionKind = r.U8(), e.varSubOp = r.U8();
    r.Skip(2);
    e.hovered = r.U32(), e.jumpOffset = r.U32(), e.choiceId = r.I16();
    r.Skip(2);
    e.varIndex = r.I32(), e.value = r.I16();
    // The read stands before "&& ok" so that it runs even after an earlier failure; the other way
    // round it would be skipped and the fields after it read from the wrong place.
    ok = r.Text(e.text, kChoiceTextBytes) && ok;
    ok = r.Text(e.scriptName, kChoiceScriptNameBytes) && ok;
  }
  if (ok) *out = *t;
  delete t;
  return ok ? 1 : 0;
}

void WriteBgmState(const BgmState& b, uint8_t* out) {
  RecordWriter w{out};
  w.I32(b.playing), w.I32(b.loops), w.I32(b.balance);
  w.Text(b.name, kBgmNameBytes);
}
static_assert(kBgmStateFileSize == 12 + kBgmNameBytes);

int ReadBgmState(const uint8_t* in, size_t size, BgmState* out) {
  if (!in || !out || size < kBgmStateFileSize) return 0;
  RecordReader r{in};
  BgmState b{};
  // Of these three numbers only the balance has a range to meet: 50 loads, 200 is refused.
  b.playing = r.I32(), b.loops = r.I32(), b.balance = r.I32();
  // Any balance the music instructions store (their operand is one signed byte), not only 0..10:
  // a script's odd balance must not make its saves unloadable.
  if (!r.Text(b.name, kBgmNameBytes) || b.balance < INT8_MIN || b.balance > INT8_MAX) return 0;
  *out = b;
  return 1;
}

void WriteScreenEffect(const ScreenEffect& e, uint8_t* out) {
  RecordWriter w{out};
  w.I32(e.type), w.I32(e.count), w.I32(e.phase), w.I32(e.p1), w.I32(e.p2), w.I32(e.p3), w.I32(e.p4);
  w.I32(e.noWait), w.I32(e.amplitude);
  for (int32_t v : e.jitter) w.I32(v);
}
// Nine single numbers, type to amplitude, come before the jitter steps.
static_assert(kScreenEffectFileSize == 9 * 4 + kScreenEffectJitterSteps * 4);

int ReadScreenEffect(const uint8_t* in, size_t size, ScreenEffect* out) {
  if (!in || !out || size < kScreenEffectFileSize) return 0;
  RecordReader r{in};
  auto* e = new (std::nothrow) ScreenEffect{};
  if (!e) return 0;
  e->type = r.I32(), e->count = r.I32(), e->phase = r.I32(), e->p1 = r.I32(), e->p2 = r.I32();
  e->p3 = r.I32(), e->p4 = r.I32(), e->noWait = r.I32(), e->amplitude = r.I32();
  for (int32_t& v : e->jitter) v = r.I32();
  // The parameters are the instruction's 16-bit operands; larger ones (a damaged file) would
  // overflow the effects' arithmetic (INT_MIN / -1 traps).
  bool ok = e->type >= 0 && e->type <= 8;
  // 32767 passes and 32768 refuses the whole record, rather than being clamped.
  for (const int32_t p : {e->p1, e->p2, e->p3, e->p4}) ok = ok && p >= INT16_MIN && p <= INT16_MAX;
  if (ok) *out = *e;
  delete e;
  return ok ? 1 : 0;
}

void WriteScreenFlash(const ScreenFlash& f, uint8_t* out) {
  RecordWriter w{out};
  w.I32(f.active), w.I32(f.additive), w.U8(f.maxAlpha), w.Zeros(3), w.I32(f.unused), w.I32(f.currentAlpha);
  w.I32(f.cycleTenths), w.U32(f.colour);
}
// The 8 is active and additive, the 4 is maxAlpha with its three zero bytes, and the 16 is the
// four 32-bit fields after them.
static_assert(kScreenFlashFileSize == 8 + 4 + 16);

int ReadScreenFlash(const uint8_t* in, size_t size, ScreenFlash* out) {
  if (!in || !out || size < kScreenFlashFileSize) return 0;
  RecordReader r{in};
  ScreenFlash f{};
  f.active = r.I32(), f.additive = r.I32(), f.maxAlpha = r.U8();
  r.Skip(3);
  f.unused = r.I32(), f.currentAlpha = r.I32(), f.cycleTenths = r.I32(), f.colour = r.U32();
  // Zero is accepted; only a negative cycle refuses the record.
  if (f.cycleTenths < 0) return 0;
  *out = f;
  return 1;
}
