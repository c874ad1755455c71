// Transition types 1..20: each draws one step of its pattern from the new and the old page.
#include <algorithm>
#include <cstring>

#include "display/blend.h"
#include "display/transition.h"
#include "display/transition_internal.h"

using transition_detail::BlitRect;
using transition_detail::ClampAlpha;
using transition_detail::CopyWholePlane;
using transition_detail::LockedPlane;

namespace {

// The three planes locked for a drawing by byte runs. The new picture and the output are
// required; a missing old picture leaves the output's own content under the pattern.
struct Planes {
  // The locks last as long as this object, so nothing that needs the surfaces unlocked may run
  // while it exists.
  LockedPlane d, n, o;
  bool hasOld, ok;
  int W = 0, H = 0, bpp = 0;

  Planes(PlaneId dst, PlaneId newPlane, PlaneId oldPlane)
      : d(dst), n(newPlane), o(oldPlane), hasOld(PlaneSurface(oldPlane) != nullptr) {
    // hasOld looks at the surface, not at the lock. An old plane that exists but cannot be locked,
    // or differs in shape, therefore makes the whole drawing fail instead of counting as absent.
    ok = transition_detail::SameShape(d, n) && (!hasOld || transition_detail::SameShape(d, o));
    if (ok) W = d.width, H = d.height, bpp = d.bytesPerPixel;
  }
  void CopyOld() {
    if (!hasOld) return;
    // Copied row by row because each plane has its own pitch; only the W * bpp visible bytes are
    // moved.
    for (int y = 0; y < H; ++y) std::memcpy(d.Row(y), o.Row(y), size_t(W) * bpp);
  }
  // Rows y0..y1 - 1 of the new picture (cut to the plane).
  void Rows(int y0, int y1) {
    y0 = std::max(y0, 0), y1 = std::min(y1, H);
    for (int y = y0; y < y1; ++y) std::memcpy(d.Row(y), n.Row(y), size_t(W) * bpp);
  }
  // Pixels x0..x1 - 1 of row y of the new picture (cut to the row).
  void Span(int y, int x0, int x1) {
    // The cut lets callers pass runs that begin left of the row or end past it, as the slanted
    // blinds do.
    x0 = std::max(x0, 0), x1 = std::min(x1, W);
    if (x0 >= x1 || y < 0 || y >= H) return;
    std::memcpy(d.Row(y) + size_t(x0) * bpp, n.Row(y) + size_t(x0) * bpp, size_t(x1 - x0) * bpp);
  }
  void Pixel(int y, int x) { Span(y, x, x + 1); }
};

// Locks the planes, lays down the old picture and lets draw put the new pixels on top. It returns
// 0 before writing anything if the planes do not fit together. The locks are held while draw runs,
// so draw should write through Planes and not call the blit helpers.
template <class Draw>
int DrawByRuns(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, Draw draw) {
  Planes p(dst, newPlane, oldPlane);
  if (!p.ok) return 0;
  p.CopyOld();
  draw(p);
  return 1;
}

// The old picture under a pattern that is then drawn with blits: the locks end before the blits.
bool CopyOldForBlits(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int* W, int* H) {
  // p is destroyed on return, which releases the locks; only the size is passed out for the blits
  // that follow.
  Planes p(dst, newPlane, oldPlane);
  if (!p.ok) return false;
  p.CopyOld();
  *W = p.W, *H = p.H;
  return true;
}

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// ThreeOf4 copies runs of three pixels from start, four apart: start 0 leaves out columns 3, 7 and
// so on, while start 1 leaves out 0, 4, 8.
enum Copier { None, Every4th, Every2nd, ThreeOf4, All };
struct StippleRow {
  Copier copier;
  int start;
};
// The first index is the density level and the second is y % 4. Level 2 copies 2, 1, 2 and 1 of
// every four pixels in its rows, so 6 of each 16 are new; level 4 copies 3, 2, 3 and 2, which
// makes 10.
constexpr StippleRow kStipple[8][4] = {
    {{None, 0}, {None, 0}, {None, 0}, {None, 0}},
    {{Every4th, 0}, {None, 0}, {Every4th, 2}, {None, 0}},
    {{Every2nd, 0}, {Every4th, 0}, {Every2nd, 0}, {Every4th, 0}},
    {{Every2nd, 0}, {Every2nd, 1}, {Every2nd, 0}, {Every2nd, 3}},
    {{ThreeOf4, 0}, {Every2nd, 1}, {ThreeOf4, 0}, {Every2nd, 1}},
    {{ThreeOf4, 0}, {ThreeOf4, 1}, {ThreeOf4, 0}, {ThreeOf4, 1}},
    {{All, 0}, {ThreeOf4, 1}, {All, 0}, {ThreeOf4, 1}},
    {{All, 0}, {All, 1}, {All, 0}, {All, 1}},
};

// One row of the soft sweeps' edge: new x (256 - 20i)/256 + old x 20i/256.
void BlendRow(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int y, int width, int i) {
  BlendPlanes(dst, newPlane, oldPlane, POINT{0, y}, POINT{0, y}, POINT{0, y}, SIZE{width, 1},
              ClampAlpha(20 * i), nullptr, 0);
}
// The column form of BlendRow, with the same weights: i = 0 is entirely new, and i = 11 has alpha
// 220, leaving the new picture 36/256.
void BlendColumn(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int x, int height, int i) {
  BlendPlanes(dst, newPlane, oldPlane, POINT{x, 0}, POINT{x, 0}, POINT{x, 0}, SIZE{1, height},
              ClampAlpha(20 * i), nullptr, 0);
}

}  // namespace

int TransitionBlindsDown(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  const int p = Clamp(step, 0, 16);
  return DrawByRuns(dst, newPlane, oldPlane, [&](Planes& q) {
    // Each band of 16 rows shows its first p rows. At step 5 these are rows 0..4, 16..20 and so
    // on; a shorter last band is limited to the rows it has.
    for (int top = 0; top < q.H; top += 16) q.Rows(top, top + std::min(p, std::min(16, q.H - top)));
  });
}

int TransitionBlindsUp(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  const int p = Clamp(step, 0, 16);
  return DrawByRuns(dst, newPlane, oldPlane, [&](Planes& q) {
    // Bands are counted from the bottom edge, so a partial band falls at the top. With height 768,
    // step 5 starts with rows 763..767.
    for (int bottom = q.H; bottom > 0; bottom -= 16)
      q.Rows(bottom - std::min(p, std::min(16, bottom)), bottom);
  });
}

int TransitionBlindsRight(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  const int p = Clamp(step, 0, 16);
  return DrawByRuns(dst, newPlane, oldPlane, [&](Planes& q) {
    // Span cuts the last strip at the right edge, so its remaining width needs no separate limit.
    for (int y = 0; y < q.H; ++y)
      for (int left = 0; left < q.W; left += 16) q.Span(y, left, left + std::min(p, 16));
  });
}

int TransitionBlindsLeft(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  const int p = Clamp(step, 0, 16);
  return DrawByRuns(dst, newPlane, oldPlane, [&](Planes& q) {
    // Strips are counted from the right edge, so any narrower strip is the leftmost one.
    for (int y = 0; y < q.H; ++y)
      for (int right = q.W; right > 0; right -= 16)
        q.Span(y, right - std::min(p, std::min(16, right)), right);
  });
}

int TransitionZoomReveal(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  int W = 0, H = 0;
  if (!GetPlaneSize(dst, &W, &H)) return 0;
  // The source rectangle grows from the centre as step rises: at 1024 x 768, step 16 stretches the
  // middle 512 x 384 over the whole plane, and step 32 uses the full picture.
  const RECT from = transition_detail::ZoomRect(W, H, 32 - Clamp(step, 0, 32));
  // The empty centre of step 0 cannot be stretched: the old picture shows instead.
  if (!transition_detail::StretchBlitNearest(dst, RECT{0, 0, W, H}, newPlane, from))
    CopyWholePlane(dst, oldPlane);
  return 1;
}

int TransitionTileDissolve(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  int W = 0, H = 0;
  if (!GetPlaneSize(dst, &W, &H) || !PlaneSurface(newPlane)) return 0;
  const int p = Clamp(step, 0, 64);
  CopyWholePlane(dst, oldPlane);
  for (int i = 0; i * 64 < H; ++i)
    for (int j = 0; j * 64 < W; ++j) {
      // Each tile's new square grows from its top-left corner, and tiles further right or down are
      // ahead by i + j. At step 10 the tile at i = 1, j = 2 has k = 13.
      const int k = std::min(i + j + p, 64);
      // Only the top-left tile at step 0 has no area to blend.
      if (k == 0) continue;
      const POINT at{64 * j, 64 * i};
      // The square gets more opaque as it grows: k = 16 gives alpha 192, mostly old, and k = 64
      // gives 0, entirely new.
      BlendPlanes(dst, newPlane, oldPlane, at, at, at, SIZE{k, k}, ClampAlpha(256 - 4 * k), nullptr, 0);
    }
  return 1;
}

int TransitionInterlaceRows(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  const int p = Clamp(step, 0, 384);
  return DrawByRuns(dst, newPlane, oldPlane, [&](Planes& q) {
    // Even rows fill from the top while the others fill from the bottom. With height 768, i = 0
    // draws rows 0 and 767 and i = 1 draws 2 and 765; the two sets interleave without meeting, and
    // 384 passes cover every row.
    for (int i = 0; i < p; ++i) {
      q.Rows(2 * i, 2 * i + 1);
      q.Rows(q.H - 1 - 2 * i, q.H - 2 * i);
    }
  });
}

int TransitionStipple(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  // Two steps share a level: 3 and 4 give 1, and 15 and 16 give 7. Steps up to 2 give 0, so the
  // index stays within the eight levels.
  const int k = step <= 2 ? 0 : (std::min(step, 16) - 1) / 2;
  return DrawByRuns(dst, newPlane, oldPlane, [&](Planes& q) {
    for (int y = 0; y < q.H; ++y) {
      const StippleRow r = kStipple[k][y % 4];
      switch (r.copier) {
        case None:
          break;
        case Every4th:
          for (int x = r.start; x < q.W; x += 4) q.Pixel(y, x);
          break;
        case Every2nd:
          for (int x = r.start; x < q.W; x += 2) q.Pixel(y, x);
          break;
        case ThreeOf4:
          // Span trims a run of three that would cross the right edge.
          for (int x = r.start; x < q.W; x += 4) q.Span(y, x, x + 3);
          break;
        case All:
          q.Span(y, r.start, q.W);
          break;
      }
    }
  });
}

int TransitionSlantedBlinds(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  const int p = Clamp(step, 0, 16);
  return DrawByRuns(dst, newPlane, oldPlane, [&](Planes& q) {
    // Each row starts its strips one pixel further left than the row above, repeating every 16
    // rows. Row 3 at step 5 has runs from -3 and 13, so it shows columns 0..1 and 13..17. Starting
    // below zero fills the strip cut by the left edge.
    for (int y = 0; y < q.H; ++y)
      for (int start = -(y % 16); start < q.W; start += 16) q.Span(y, start, start + p);
  });
}

int TransitionQuadrantSplit(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  int W = 0, H = 0;
  if (!GetPlaneSize(dst, &W, &H)) return 0;
  // Whole pixels per step: a 1024 x 768 plane moves 4 across and 3 down, so step 64 gives dx 256
  // and dy 192.
  const int p = Clamp(step, 0, 256), dx = p * (W / 256), dy = p * (H / 256);
  // The new picture goes down first, and the old quarters are then laid over it. Each quarter
  // gives way along one inner edge: top-left from below, top-right from the left, bottom-left from
  // the right and bottom-right from above.
  CopyWholePlane(dst, newPlane);
  const RECT quarters[4] = {{0, 0, W / 2, H / 2 - dy},
                            {W / 2 + dx, 0, W, H / 2},
                            {0, H / 2, W / 2 - dx, H},
                            {W / 2, H / 2 + dy, W, H}};
  // A quarter that has shrunk to nothing has equal or crossed edges and is skipped.
  for (const RECT& r : quarters)
    if (r.left < r.right && r.top < r.bottom) BlitRect(dst, oldPlane, r, r.left, r.top);
  return 1;
}

int TransitionCascadeDown(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  return DrawByRuns(dst, newPlane, oldPlane, [&](Planes& q) {
    // Band i starts i steps after the first. At step 20 bands 0..4 are full, band 5 shows 15 rows
    // and band 19 shows one; with height 768 the last band, 47, fills at step 63.
    for (int i = 0, top = 0; top < q.H; ++i, top += 16)
      q.Rows(top, top + std::min(Clamp(step - i, 0, 16), q.H - top));
  });
}

int TransitionCascadeUp(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  return DrawByRuns(dst, newPlane, oldPlane, [&](Planes& q) {
    // The same delay per band, counted from the bottom edge upwards.
    for (int i = 0, bottom = q.H; bottom > 0; ++i, bottom -= 16)
      q.Rows(bottom - std::min(Clamp(step - i, 0, 16), bottom), bottom);
  });
}

int TransitionCascadeRight(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  return DrawByRuns(dst, newPlane, oldPlane, [&](Planes& q) {
    // With width 1024 there are 64 strips, and the last one is full at step 79.
    for (int y = 0; y < q.H; ++y)
      for (int i = 0, left = 0; left < q.W; ++i, left += 16) q.Span(y, left, left + Clamp(step - i, 0, 16));
  });
}

int TransitionCascadeLeft(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  return DrawByRuns(dst, newPlane, oldPlane, [&](Planes& q) {
    // The rightmost strip leads, and each strip to its left follows one step later.
    for (int y = 0; y < q.H; ++y)
      for (int i = 0, right = q.W; right > 0; ++i, right -= 16)
        q.Span(y, right - std::min(Clamp(step - i, 0, 16), right), right);
  });
}

int TransitionCheckerSweep(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  int W = 0, H = 0;
  if (!CopyOldForBlits(dst, newPlane, oldPlane, &W, &H)) return 0;
  // Works on 64 x 48 cells in two halves. Steps up to 48 fill the even cells from the bottom up,
  // and later steps fill the odd ones from the top down. At step 60, q stays at 48, so even cells
  // are complete and odd cells show their top 12 rows.
  const int p = Clamp(step, 0, 96), q = std::min(p, 48);
  for (int r = 0; r * 48 < H; ++r)
    for (int c = 0; c * 64 < W; ++c) {
      const int x = 64 * c, y = 48 * r;
      RECT part;
      if ((r + c) % 2 == 0) {
        if (q == 0) continue;
        part = {x, y + 48 - q, x + 64, y + 48};
      } else {
        // At 48 or below the odd cells' height, p - 48, would be zero or negative.
        if (p < 49) continue;
        part = {x, y, x + 64, y + (p - 48)};
      }
      BlitRect(dst, newPlane, part, part.left, part.top);
    }
  return 1;
}

int TransitionInterlaceColumns(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  const int p = Clamp(step, 0, 512);
  return DrawByRuns(dst, newPlane, oldPlane, [&](Planes& q) {
    for (int y = 0; y < q.H; ++y)
      for (int i = 0; i < p; ++i) {
        q.Pixel(y, 2 * i);
        q.Pixel(y, q.W - 1 - 2 * i);
      }
  });
}

int TransitionSoftSweepDown(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  int W = 0, H = 0;
  if (!CopyOldForBlits(dst, newPlane, oldPlane, &W, &H)) return 0;
  const int p = Clamp(step, 0, 768);
  if (p > 0) BlitRect(dst, newPlane, RECT{0, 0, W, p}, 0, 0);
  // At step 100 rows 0..99 are solid, and rows 100..111 fade from new to old. The bound on H cuts
  // the edge short near the bottom, and none is left once p reaches H.
  for (int i = 0; i < 12 && p + i < H; ++i) BlendRow(dst, newPlane, oldPlane, p + i, W, i);
  return 1;
}

int TransitionSoftSweepUp(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  int W = 0, H = 0;
  if (!CopyOldForBlits(dst, newPlane, oldPlane, &W, &H)) return 0;
  const int p = Clamp(step, 0, 768);
  if (p > 0) BlitRect(dst, newPlane, RECT{0, H - p, W, H}, 0, H - p);
  // The fade runs upwards from the solid part. With height 768 and step 100, rows 668..767 are
  // solid and the blend goes from row 668 to 657.
  for (int i = 0; i < 12 && H - p - i >= 0; ++i) BlendRow(dst, newPlane, oldPlane, H - p - i, W, i);
  return 1;
}

int TransitionSoftSweepRight(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  int W = 0, H = 0;
  if (!CopyOldForBlits(dst, newPlane, oldPlane, &W, &H)) return 0;
  const int p = Clamp(step, 0, 1024);
  if (p > 0) BlitRect(dst, newPlane, RECT{0, 0, p, H}, 0, 0);
  // The fade lies just right of the solid columns: step 100 blends columns 100..111.
  for (int i = 0; i < 12 && p + i < W; ++i) BlendColumn(dst, newPlane, oldPlane, p + i, H, i);
  return 1;
}

int TransitionSoftSweepLeft(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step) {
  int W = 0, H = 0;
  if (!CopyOldForBlits(dst, newPlane, oldPlane, &W, &H)) return 0;
  const int p = Clamp(step, 0, 1024);
  if (p > 0) BlitRect(dst, newPlane, RECT{W - p, 0, W, H}, W - p, 0);
  // With width 1024 and step 100, the solid part starts at column 924 and the blend runs left from
  // there to 913.
  for (int i = 0; i < 12 && W - p - i >= 0; ++i) BlendColumn(dst, newPlane, oldPlane, W - p - i, H, i);
  return 1;
}

// Indexed by transition type, so the order is fixed. Type 0 has no function, and its entry must
// not be called.
const TableTransition g_tableTransitions[21] = {
    nullptr,
    TransitionBlindsDown,
    TransitionBlindsUp,
    TransitionBlindsRight,
    TransitionBlindsLeft,
    TransitionZoomReveal,
    TransitionTileDissolve,
    TransitionInterlaceRows,
    TransitionStipple,
    TransitionSlantedBlinds,
    TransitionQuadrantSplit,
    TransitionCascadeDown,
    TransitionCascadeUp,
    TransitionCascadeRight,
    TransitionCascadeLeft,
    TransitionCheckerSweep,
    TransitionInterlaceColumns,
    TransitionSoftSweepDown,
    TransitionSoftSweepUp,
    TransitionSoftSweepRight,
    TransitionSoftSweepLeft,
};

// Indexed like g_tableTransitions, so both arrays must change together. Outside the cascades, each
// entry equals the upper limit its function clamps step to, such as 384 for type 7.
const int32_t g_tableTransitionSteps[21] = {0,  16, 16, 16, 16, 32,  64,  384, 16,   16,  256,
                                            76, 76, 96, 96, 96, 512, 768, 768, 1024, 1024};
