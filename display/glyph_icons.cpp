// The six icon characters, drawn once from simple shapes at each of the four icon sizes with 4x4
// samples a pixel (16 samples x 4 = the 0..64 scale of a glyph outline).
#include <cmath>
#include <vector>

#include "display/glyph.h"

namespace {

// The position of a code here is the icon number IconCovers switches on and the first index of
// IconSet::bitmaps, so the order must not change alone.
constexpr uint16_t kIconCodes[6] = {0x8194, 0x8168, 0x8197, 0x8190, 0x8196, 0x8159};
// Width and height of each cell; the row number is the second index of IconSet::bitmaps.
constexpr int kIconCells[4][2] = {{12, 24}, {8, 16}, {14, 28}, {16, 32}};

double Sq(double v) { return v * v; }

bool InEllipse(double u, double v, double cu, double cv, double ru, double rv) {
  return Sq((u - cu) / ru) + Sq((v - cv) / rv) <= 1.0;
}

// Distance from p to the segment a-b.
double SegmentDistance(double u, double v, double au, double av, double bu, double bv) {
  const double du = bu - au, dv = bv - av;
  // How far along the segment the nearest point lies, 0 at a and 1 at b; clamping gives strokes
  // round ends. The division needs a and b to differ.
  double t = ((u - au) * du + (v - av) * dv) / (du * du + dv * dv);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(u - (au + t * du), v - (av + t * dv));
}

// Even-odd test: each edge crossed to the right of the point flips the answer. Comparing both ends
// with the same strict > skips horizontal edges, so the division never has a zero divisor, and a
// corner the outline passes through is not counted twice.
bool InPolygon(double u, double v, const double (*pts)[2], int n) {
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    if ((pts[i][1] > v) != (pts[j][1] > v) &&
        u < (pts[j][0] - pts[i][0]) * (v - pts[i][1]) / (pts[j][1] - pts[i][1]) + pts[i][0])
      inside = !inside;
  }
  return inside;
}

// u, v in 0..1 across the icon, v downwards.
bool IconCovers(int icon, double u, double v) {
  switch (icon) {
    case 0:  // a note
      return InEllipse(u, v, 0.38, 0.74, 0.17, 0.12) || (u >= 0.50 && u <= 0.57 && v >= 0.16 && v <= 0.74) ||
             SegmentDistance(u, v, 0.55, 0.18, 0.78, 0.40) < 0.05;
    case 1:  // two strokes
      return SegmentDistance(u, v, 0.30, 0.18, 0.24, 0.46) < 0.07 ||
             SegmentDistance(u, v, 0.62, 0.18, 0.56, 0.46) < 0.07;
    case 2: {  // a heart
      // Centres the curve and turns y upwards; the middle, u 0.5 and v 0.42, gives -1, which is
      // inside.
      const double x = (u - 0.5) * 2.5, y = (0.42 - v) * 2.5;
      return std::pow(x * x + y * y - 1, 3) - x * x * y * y * y <= 0;
    }
    case 3: {  // a drop
      if (InEllipse(u, v, 0.5, 0.64, 0.26, 0.26)) return true;
      const double pts[3][2] = {{0.5, 0.08}, {0.27, 0.56}, {0.73, 0.56}};
      return InPolygon(u, v, pts, 3);
    }
    case 4: {  // a skull
      const bool head =
          InEllipse(u, v, 0.5, 0.42, 0.32, 0.30) || (u >= 0.34 && u <= 0.66 && v >= 0.55 && v <= 0.84);
      const bool hole = InEllipse(u, v, 0.38, 0.44, 0.08, 0.09) || InEllipse(u, v, 0.62, 0.44, 0.08, 0.09) ||
                        InEllipse(u, v, 0.5, 0.60, 0.04, 0.05) || (u >= 0.49 && u <= 0.51 && v >= 0.72);
      return head && !hole;
    }
    default: {  // a star
      double pts[10][2];
      for (int i = 0; i < 10; ++i) {
        // Tips and notches alternate every 36 degrees, starting at -90; with v downwards the first
        // tip points up, at (0.5, 0.08).
        const double r = i % 2 ? 0.2 : 0.46, a = -M_PI / 2 + i * M_PI / 5;
        pts[i][0] = 0.5 + r * std::cos(a);
        pts[i][1] = 0.54 + r * std::sin(a);
      }
      return InPolygon(u, v, pts, 10);
    }
  }
}

struct IconSet {
  std::vector<uint8_t> bitmaps[6][4];
  IconSet() {
    for (int icon = 0; icon < 6; ++icon)
      for (int s = 0; s < 4; ++s) {
        const int size = 2 * kIconCells[s][0];  // square: 2 x cellWidth = cellHeight
        std::vector<uint8_t>& b = bitmaps[icon][s];
        b.assign(size_t(size) * size, 0);
        for (int y = 0; y < size; ++y)
          for (int x = 0; x < size; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
              for (int sx = 0; sx < 4; ++sx)
                hits += IconCovers(icon, (x + (sx + 0.5) / 4) / size, (y + (sy + 0.5) / 4) / size);
            b[size_t(y) * size + x] = uint8_t(hits * 4);
          }
      }
  }
};

}  // namespace

const uint8_t* GetIconGlyph(uint16_t code, int cellWidth, int cellHeight) {
  int icon = -1, size = -1;
  for (int i = 0; i < 6; ++i)
    if (kIconCodes[i] == code) icon = i;
  for (int s = 0; s < 4; ++s)
    if (kIconCells[s][0] == cellWidth && kIconCells[s][1] == cellHeight) size = s;
  if (icon < 0 || size < 0) return nullptr;
  // Built on the first request that finds both indexes, and once even if threads race for it. The
  // vectors are not resized afterwards, so the returned pointers stay good while the program runs.
  static const IconSet set;
  return set.bitmaps[icon][size].data();
}
