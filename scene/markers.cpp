// Target markers: green cross-hairs over the whole screen, gliding to a point in 200 ms, with a ring
// that shrinks onto the point.
#include <cmath>

#include "display/blend.h"
#include "platform/gdi.h"
#include "resources/record_io.h"
#include "scene/overlays.h"

// Hidden, without a ring and with an idle clock; (400, 300) is where the first glide starts unless
// a show or a load sets another point.
TargetMarker g_targetMarkers[kTargetMarkerCount] = {{0, 0, 400, 300, {}, 0, 0}, {0, 0, 400, 300, {}, 0, 0},
                                                    {0, 0, 400, 300, {}, 0, 0}, {0, 0, 400, 300, {}, 0, 0},
                                                    {0, 0, 400, 300, {}, 0, 0}, {0, 0, 400, 300, {}, 0, 0}};

namespace {

constexpr uint32_t kMarkerColour = 0x00E100;  // RGB(0, 225, 0) as 0x00BBGGRR
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kPointLimit = 1 << 16;  // saved points beyond this are refused

// Null outside 0..5, which turns a bad index into no action in the functions below.
TargetMarker* Marker(int m) { return m >= 0 && m < kTargetMarkerCount ? &g_targetMarkers[m] : nullptr; }

void StopClock(TweenTimer& t) { t.active = 0, t.elapsed = 0, t.duration = 0; }

// x, y already holds the destination during a glide, so it must be copied to the start point
// before it is overwritten; a move given mid-glide therefore starts at the earlier destination,
// not at the point last drawn.
void StartMove(TargetMarker& t, POINT to) {
  t.fromX = t.x, t.fromY = t.y;
  t.x = to.x, t.y = to.y;
  t.moveClock = TweenTimer{0, 1, 0, kTargetMarkerMoveMs, 1, 0, 0};
}

void Circle(platform::Surface* s, int x, int y, double r) {
  platform::DrawPenEllipse(s, int(x - r), int(y - r), int(x + r), int(y + r), kMarkerColour);
}

}  // namespace

void ShowTargetMarker(int marker, int x, int y) {
  if (TargetMarker* t = Marker(marker)) t->shown = 1, t->x = x, t->y = y;
}

void MoveTargetMarker(int marker, POINT to) {
  if (TargetMarker* t = Marker(marker)) StartMove(*t, to);
}

// The ring stays after the glide ends, until the marker is hidden or a load replaces its state.
void MoveTargetMarkerWithRing(int marker, POINT to) {
  if (TargetMarker* t = Marker(marker)) {
    StartMove(*t, to);
    t->ring = 1;
  }
}

void HideTargetMarker(int marker) {
  if (TargetMarker* t = Marker(marker)) {
    t->shown = 0, t->ring = 0;
    StopClock(t->moveClock);
  }
}

void HideAllTargetMarkers() {
  for (int m = 0; m < kTargetMarkerCount; ++m) HideTargetMarker(m);
}

// Gives 0 only for a bad index or a hidden marker; a shown marker gives 1 even when plane 1 has no
// surface. No time passes here: AdvanceTargetMarker moves the clock.
int DrawTargetMarker(int index) {
  const TargetMarker* t = Marker(index);
  if (!t || !t->shown) return 0;
  platform::Surface* s = PlaneSurface(1);
  if (!s) return 1;
  const bool moving = t->moveClock.active != 0;
  const double p = moving ? GetTweenProgress(&t->moveClock) : 1.0;
  int px = t->x, py = t->y;
  if (moving) {
    px = int(t->fromX + p * (t->x - t->fromX));
    py = int(t->fromY + p * (t->y - t->fromY));
  }
  platform::DrawPenLine(s, 0, py, 1024, py, kMarkerColour);
  platform::DrawPenLine(s, px, 0, px, 768, kMarkerColour);
  if (t->ring) {
    // The radius falls from 220 to 110 (165 at p 0.5) around the destination, while the
    // cross-hairs are still on their way there.
    const int r = moving ? int(220 - 110 * p) : 110;
    Circle(s, t->x, t->y, r);
    if (!moving) {
      Circle(s, t->x, t->y, 1.07 * r);
      // Four diagonal ticks cross the finished ring from radius 126.5 to 93.5: at 45 degrees
      // around (400, 300), from (489, 389) to (466, 366).
      for (int a : {45, 135, 225, 315}) {
        const double sa = std::sin(a * kPi / 180), ca = std::cos(a * kPi / 180);
        platform::DrawPenLine(s, int(t->x + 1.15 * r * sa), int(t->y + 1.15 * r * ca),
                              int(t->x + 0.85 * r * sa), int(t->y + 0.85 * r * ca), kMarkerColour);
      }
    }
  }
  return 1;
}

void AdvanceTargetMarker(int index, uint32_t elapsedMs) {
  if (TargetMarker* t = Marker(index)) AdvanceTween(&t->moveClock, elapsedMs);
}

// ---- Slot-file form: per marker uint32 shown, uint32 ring, int32 x, int32 y.

static_assert(kTargetMarkersFileSize == kTargetMarkerCount * 16);

// The clock and the start point are not stored, so a marker saved mid-glide loads standing on its
// destination.
void SaveTargetMarkers(uint8_t* out) {
  RecordWriter w{out};
  for (const TargetMarker& t : g_targetMarkers) {
    w.U32(uint32_t(t.shown));
    w.U32(uint32_t(t.ring));
    w.I32(t.x);
    w.I32(t.y);
  }
}

int CheckTargetMarkers(const uint8_t* in, size_t size) {
  if (!in || size < kTargetMarkersFileSize) return 0;
  RecordReader r{in};
  for (int m = 0; m < kTargetMarkerCount; ++m) {
    const uint32_t shown = r.U32(), ring = r.U32();
    const int32_t x = r.I32(), y = r.I32();
    // The unsigned test also refuses flags saved from negative values; coordinates from -65535 to
    // 65535 pass.
    if (shown > 1 || ring > 1 || x <= -kPointLimit || x >= kPointLimit || y <= -kPointLimit ||
        y >= kPointLimit)
      return 0;
  }
  return 1;
}

// Checks nothing itself, so CheckTargetMarkers must have accepted the block first.
void LoadTargetMarkers(const uint8_t* in) {
  RecordReader r{in};
  for (TargetMarker& t : g_targetMarkers) {
    t.shown = int32_t(r.U32());
    t.ring = int32_t(r.U32());
    t.x = r.I32();
    t.y = r.I32();
    t.moveClock = TweenTimer{};
    t.fromX = t.x, t.fromY = t.y;
  }
}
