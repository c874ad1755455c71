#include "display/screen_record.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "display/planes.h"

using platform::Surface;

bool g_screenOpsPending = false;

namespace {

struct ScreenOp {
  bool blend;
  Surface *dst, *a, *b;  // a blit reads a
  int x, y;              // a blit's target point
  platform::SurfaceRect from;
  bool colourKey;
  POINT posDst, posA, posB;
  int width, first, last;
  uint16_t alpha;
  uint32_t flags;
  uint32_t key;  // the colour key of the plane read for its key
  uint64_t digestA, digestB;
  size_t maskAt, maskBytes;  // in the list's mask copy, or in g_done's when maskInDone
  bool maskInDone;

  bool SameCall(const ScreenOp& o) const {
    if (blend != o.blend || dst != o.dst || a != o.a || digestA != o.digestA || key != o.key) return false;
    if (!blend)
      return x == o.x && y == o.y && from.left == o.from.left && from.top == o.from.top &&
             from.right == o.from.right && from.bottom == o.from.bottom && colourKey == o.colourKey;
    return b == o.b && digestB == o.digestB && posDst.x == o.posDst.x && posDst.y == o.posDst.y &&
           posA.x == o.posA.x && posA.y == o.posA.y && posB.x == o.posB.x && posB.y == o.posB.y &&
           width == o.width && first == o.first && last == o.last && alpha == o.alpha && flags == o.flags &&
           maskBytes == o.maskBytes;
  }
};

struct OpList {
  std::vector<ScreenOp> ops;
  std::vector<uint8_t> masks;
  int idleClears = 0;  // clears in a row that found the masks' room mostly unused
  void Clear() {
    // A scene of many masks (weather) leaves megabytes of room behind it: given back once a second
    // of passes has used less than a quarter of it, kept while it is in use.
    constexpr size_t kKeptBytes = 256 * 1024;
    constexpr int kIdleClears = 64;
    const bool idle = masks.capacity() > kKeptBytes && masks.size() * 4 < masks.capacity();
    idleClears = idle ? idleClears + 1 : 0;
    ops.clear();
    masks.clear();
    if (idleClears >= kIdleClears) {
      std::vector<uint8_t>().swap(masks);
      idleClears = 0;
    }
  }
};

OpList g_pending, g_done;
bool g_recording = false;
// g_done is what plane 1 holds: the list carried out last, its first call covering the whole plane,
// with the plane's stamps as it left them.
bool g_doneValid = false;
Surface* g_doneScreen = nullptr;
std::vector<uint64_t> g_doneStamps;  // plane 1's row stamps as the list left them
ScreenOpsCounts g_counts;

// Rows [top, bottom) of s by their stamps: equal digests, equal content. Four lanes, so that the
// multiplications of neighbouring rows overlap.
uint64_t RowsDigest(const Surface* s, int top, int bottom) {
  const uint64_t* stamps = platform::SurfaceRowStamps(s);
  constexpr uint64_t kOdd = 0xFF51AFD7ED558CCDull;
  // Four named lanes rather than an array: an array indexed in the tail loop is kept in memory.
  uint64_t h0 = 0x9E3779B97F4A7C15ull ^ uint64_t(platform::SurfaceWidth(s)), h1 = 0x632BE59BD9B4E019ull,
           h2 = 0xC2B2AE3D27D4EB4Full, h3 = 0x165667B19E3779F9ull;
  if (!stamps || top >= bottom) return h0;
  int y = top;
  for (; y + 4 <= bottom; y += 4) {
    h0 = (h0 ^ stamps[y]) * kOdd;
    h1 = (h1 ^ stamps[y + 1]) * kOdd;
    h2 = (h2 ^ stamps[y + 2]) * kOdd;
    h3 = (h3 ^ stamps[y + 3]) * kOdd;
  }
  if (y < bottom) h0 = (h0 ^ stamps[y++]) * kOdd;
  if (y < bottom) h1 = (h1 ^ stamps[y++]) * kOdd;
  if (y < bottom) h2 = (h2 ^ stamps[y++]) * kOdd;
  uint64_t d = uint64_t(bottom - top);
  for (const uint64_t h : {h0, h1, h2, h3}) d = (d ^ (h >> 29) ^ h) * kOdd;
  return d;
}

Surface* Screen() { return PlaneSurfaceForRecording(1); }

// Plane 1 holds what the last list left on it: its stamps are those kept then. Compared whole (a few
// kilobytes), which costs less than a digest of them on every pass.
bool SameStamps(const Surface* screen) {
  const uint64_t* stamps = platform::SurfaceRowStamps(screen);
  return stamps && g_doneStamps.size() == size_t(platform::SurfaceHeight(screen)) &&
         std::memcmp(stamps, g_doneStamps.data(), g_doneStamps.size() * sizeof(uint64_t)) == 0;
}

void KeepStamps(const Surface* screen) {
  const uint64_t* stamps = screen ? platform::SurfaceRowStamps(screen) : nullptr;
  try {
    if (stamps) g_doneStamps.assign(stamps, stamps + platform::SurfaceHeight(screen));
  } catch (...) {
    stamps = nullptr;
  }
  if (!stamps) {
    g_doneStamps.clear();
    g_doneValid = false;
  }
}

// What a call reads of a plane other than plane 1 (plane 1's content is what the calls before made it).
uint64_t SourceDigest(const Surface* s, int top, int bottom) {
  return s == Screen() ? 0 : RowsDigest(s, top, bottom);
}

// What a call reads of its two planes, by their rows' stamps.
uint64_t DigestOfA(const ScreenOp& op) {
  return op.blend ? SourceDigest(op.a, op.posA.y + op.first, op.posA.y + op.last)
                  : SourceDigest(op.a, op.from.top, op.from.bottom);
}
uint64_t DigestOfB(const ScreenOp& op) {
  return op.blend ? SourceDigest(op.b, op.posB.y + op.first, op.posB.y + op.last) : 0;
}

bool Usable(const Surface* s) { return s && !platform::IsSurfaceLost(s) && !platform::IsSurfaceLocked(s); }

bool CoversScreen(const ScreenOp& op) {
  const Surface* screen = Screen();
  return !op.blend && !op.colourKey && op.dst == screen && op.a != screen && op.x == 0 && op.y == 0 &&
         op.from.left == 0 && op.from.top == 0 && op.from.right == platform::SurfaceWidth(screen) &&
         op.from.bottom == platform::SurfaceHeight(screen) &&
         platform::SurfaceWidth(op.a) == platform::SurfaceWidth(screen) &&
         platform::SurfaceHeight(op.a) == platform::SurfaceHeight(screen);
}

// The rows of plane 1 a call writes, [*top, *bottom).
void RowsWritten(const ScreenOp& op, int* top, int* bottom) {
  *top = op.blend ? op.posDst.y + op.first : op.y;
  *bottom = op.blend ? op.posDst.y + op.last : op.y + (op.from.bottom - op.from.top);
}

// A call that reads plane 1 reads it on the rows it writes: what it leaves on a row then depends on
// nothing but that row.
bool ReadsScreenOnItsOwnRows(const ScreenOp& op) {
  const Surface* screen = Screen();
  if (!op.blend) return op.a != screen || op.from.top == op.y;
  return (op.a != screen || op.posA.y == op.posDst.y) && (op.b != screen || op.posB.y == op.posDst.y);
}

// Carries out one call on rows [top, bottom) of plane 1 alone.
void Run(const OpList& list, const ScreenOp& op, int top, int bottom) {
  int writtenTop, writtenBottom;
  RowsWritten(op, &writtenTop, &writtenBottom);
  const int cutTop = std::max(0, top - writtenTop), cutBottom = std::max(0, writtenBottom - bottom);
  if (writtenTop + cutTop >= writtenBottom - cutBottom) return;
  if (!op.blend) {
    platform::SurfaceRect from = op.from;
    from.top += cutTop;
    from.bottom -= cutBottom;
    // The source's key as it was when the call was made.
    const uint32_t key = platform::GetColourKey(op.a);
    if (op.colourKey) platform::SetColourKey(op.a, op.key);
    platform::BlitFast(op.dst, op.x, op.y + cutTop, op.a, &from, op.colourKey);
    if (op.colourKey) platform::SetColourKey(op.a, key);
    return;
  }
  const uint8_t* mask =
      op.maskBytes ? (op.maskInDone ? g_done.masks : list.masks).data() + op.maskAt : nullptr;
  const BlendCall call{op.dst,
                       op.a,
                       op.b,
                       op.posDst,
                       op.posA,
                       op.posB,
                       op.width,
                       op.first + cutTop,
                       op.last - cutBottom,
                       op.alpha,
                       op.flags,
                       op.key,
                       mask ? mask + size_t(cutTop) * size_t(op.width) : nullptr,
                       size_t(op.width)};
  BlendRows(call);
}

// Carries out the pending list in order; the plane then holds what it made. False when a plane a
// call reads was changed behind the store's back since (the call then reads what it holds now).
bool CarryOut(int top = 0, int bottom = INT_MAX) {
  g_screenOpsPending = false;
  bool intact = true;
  for (const ScreenOp& op : g_pending.ops) {
    if (op.digestA != DigestOfA(op) || op.digestB != DigestOfB(op)) intact = false;
    Run(g_pending, op, top, bottom);
  }
  ++g_counts.carriedOut;
  if (!intact) ++g_counts.stale;
  return intact;
}

// The pending call p reads the mask its counterpart d in the last list read.
bool SameMask(const ScreenOp& p, const ScreenOp& d) {
  if (!p.maskBytes || (p.maskInDone && p.maskAt == d.maskAt)) return true;
  return std::memcmp(g_pending.masks.data() + p.maskAt, g_done.masks.data() + d.maskAt, p.maskBytes) == 0;
}

// How the pending list stands to the last one carried out, which plane 1 still holds.
enum class Likeness { Other, Band, Same };

// Same: every call repeats the last list's. Band: the calls that differ (as they were and as they
// are) write only rows [*top, *bottom) and no call reads plane 1 off its own rows; the rows outside
// the band then come out as they are, and only the band need be drawn again.
Likeness Compare(int* top, int* bottom) {
  if (!g_doneValid || g_pending.ops.size() != g_done.ops.size() || Screen() != g_doneScreen)
    return Likeness::Other;
  const Surface* screen = Screen();
  if (!SameStamps(screen)) return Likeness::Other;
  bool banded = CoversScreen(g_pending.ops.front());
  int bandTop = INT_MAX, bandBottom = INT_MIN;
  for (size_t i = 0; i < g_pending.ops.size(); ++i) {
    const ScreenOp &p = g_pending.ops[i], &d = g_done.ops[i];
    banded = banded && ReadsScreenOnItsOwnRows(p);
    if (p.SameCall(d) && SameMask(p, d)) continue;
    if (!banded) return Likeness::Other;
    for (const ScreenOp* op : {&p, &d}) {
      int t, b;
      RowsWritten(*op, &t, &b);
      bandTop = std::min(bandTop, t);
      bandBottom = std::max(bandBottom, b);
    }
  }
  if (bandTop >= bandBottom) return Likeness::Same;
  if (!banded) return Likeness::Other;
  *top = std::max(bandTop, 0);
  *bottom = std::min(bandBottom, platform::SurfaceHeight(screen));
  return Likeness::Band;
}

bool Append(const ScreenOp& op) {
  try {
    g_pending.ops.push_back(op);
  } catch (...) {
    return false;
  }
  g_screenOpsPending = true;
  return true;
}

// The pass stops recording: what it recorded is carried out now and nothing is remembered.
void StopRecording() {
  if (!g_recording) return;
  g_recording = false;
  if (!g_pending.ops.empty()) CarryOut();
  g_pending.Clear();
  g_doneValid = false;
}

}  // namespace

void BeginScreenFrame() {
  if (g_recording) StopRecording();
  g_pending.Clear();
  g_screenOpsPending = false;
  g_recording = true;
}

void EndScreenFrame() {
  if (!g_recording) return;
  g_recording = false;
  g_screenOpsPending = false;
  if (g_pending.ops.empty()) return;  // nothing drawn: the plane keeps what it holds
  int top = 0, bottom = INT_MAX;
  const Likeness likeness = Compare(&top, &bottom);
  if (likeness == Likeness::Same) {
    ++g_counts.repeated;
    g_pending.Clear();
    return;
  }
  if (likeness == Likeness::Band) ++g_counts.banded;
  bool intact = CarryOut(top, bottom);
  // The list kept must hold its own masks: those it shares with the last list are copied over.
  try {
    for (ScreenOp& op : g_pending.ops) {
      if (!op.maskInDone) continue;
      const uint8_t* from = g_done.masks.data() + op.maskAt;
      op.maskAt = g_pending.masks.size();
      op.maskInDone = false;
      g_pending.masks.insert(g_pending.masks.end(), from, from + op.maskBytes);
    }
  } catch (...) {
    intact = false;  // not kept: the next pass is drawn in full
    for (ScreenOp& op : g_pending.ops) op.maskBytes = 0, op.maskInDone = false;
  }
  std::swap(g_pending, g_done);
  g_pending.Clear();
  Surface* screen = Screen();
  g_doneValid = intact && screen && CoversScreen(g_done.ops.front());
  g_doneScreen = screen;
  KeepStamps(screen);
}

bool IsScreenFrameRecording() { return g_recording; }

bool RecordScreenBlit(Surface* dst, int x, int y, Surface* src, const platform::SurfaceRect& from,
                      bool colourKey) {
  if (!g_recording || dst != Screen() || !Usable(dst) || !Usable(src)) {
    StopRecording();
    return false;
  }
  ScreenOp op{};
  op.dst = dst;
  op.a = src;
  op.x = x, op.y = y;
  op.from = from;
  op.colourKey = colourKey;
  op.key = colourKey ? platform::GetColourKey(src) : 0;
  op.digestA = DigestOfA(op);
  if (!Append(op)) {
    StopRecording();
    return false;
  }
  return true;
}

bool RecordScreenBlend(const BlendCall& call) {
  if (!g_recording || call.dst != Screen() || !Usable(call.dst) || !Usable(call.a) || !Usable(call.b)) {
    StopRecording();
    return false;
  }
  ScreenOp op{};
  op.blend = true;
  op.dst = call.dst, op.a = call.a, op.b = call.b;
  op.posDst = call.posDst, op.posA = call.posA, op.posB = call.posB;
  op.width = call.width, op.first = call.first, op.last = call.last;
  op.alpha = call.alpha;
  op.flags = call.flags;
  op.key = call.key;
  op.digestA = DigestOfA(op);
  op.digestB = DigestOfB(op);
  // The mask may change once the call returns: its rows are kept, packed at the area's width. When
  // the call at this place in the last list read the same bytes, those are kept already.
  if (call.maskRows && call.last > call.first) {
    const size_t width = size_t(call.width), rows = size_t(call.last - call.first);
    op.maskBytes = width * rows;
    const size_t at = g_pending.ops.size();
    if (at < g_done.ops.size() && g_done.ops[at].maskBytes == op.maskBytes && !g_done.ops[at].maskInDone) {
      const uint8_t* kept = g_done.masks.data() + g_done.ops[at].maskAt;
      bool same = true;
      if (call.maskStride == width) {  // packed at the area's width already: compared in one go
        same = std::memcmp(kept, call.maskRows, op.maskBytes) == 0;
      } else {
        for (size_t row = 0; same && row < rows; ++row)
          same = std::memcmp(kept + row * width, call.maskRows + row * call.maskStride, width) == 0;
      }
      if (same) op.maskInDone = true, op.maskAt = g_done.ops[at].maskAt;
    }
    if (!op.maskInDone) {
      op.maskAt = g_pending.masks.size();
      try {
        for (size_t row = 0; row < rows; ++row) {
          const uint8_t* from = call.maskRows + row * call.maskStride;
          g_pending.masks.insert(g_pending.masks.end(), from, from + width);
        }
      } catch (...) {
        StopRecording();
        return false;
      }
    }
  }
  if (!Append(op)) {
    StopRecording();
    return false;
  }
  return true;
}

void TouchPlaneForScreenOps(int plane) {
  if (!g_screenOpsPending) return;
  Surface* s = PlaneSurfaceForRecording(plane);
  if (!s) return;
  bool read = plane == 1;
  for (const ScreenOp& op : g_pending.ops)
    if (op.a == s || (op.blend && op.b == s)) read = true;
  if (!read) return;
  ++g_counts.touched;
  StopRecording();
}

void ForgetScreenOps() {
  g_recording = false;
  g_screenOpsPending = false;
  g_pending.Clear();
  g_done.Clear();
  g_doneValid = false;
  g_doneScreen = nullptr;
}

ScreenOpsCounts GetScreenOpsCounts() {
  ScreenOpsCounts counts = g_counts;
  counts.maskRoom = g_pending.masks.capacity() + g_done.masks.capacity();
  return counts;
}
