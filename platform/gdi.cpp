#include "platform/gdi.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "platform/text.h"

namespace platform {

namespace {

constexpr double kHalfPen = 1.0;  // the 2-pixel pen reaches one pixel to either side of its path

uint32_t ChannelValue(uint32_t v8, uint32_t mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask), bits = std::popcount(mask);
  return ((v8 >> (8 - std::min(bits, 8))) << shift) & mask;
}

uint32_t PixelOf(const SurfaceFormat& f, uint32_t colour) {
  return ChannelValue(colour & 0xFF, f.rMask) | ChannelValue(colour >> 8 & 0xFF, f.gMask) |
         ChannelValue(colour >> 16 & 0xFF, f.bMask);
}

// The locked pixels of a surface, painted one horizontal span at a time.
class Painter {
 public:
  explicit Painter(Surface* s) : surface_(s) {
    if (!s) {
      result_ = SurfaceResult::InvalidArgs;
      return;
    }
    result_ = LockSurface(s, &pixels_, &pitch_);
    if (result_ != SurfaceResult::Ok) return;
    width_ = SurfaceWidth(s);
    height_ = SurfaceHeight(s);
    bytes_ = SurfaceFormatOf(s).bitsPerPixel / 8;
  }
  ~Painter() {
    if (result_ == SurfaceResult::Ok) UnlockSurface(surface_);
  }
  SurfaceResult result() const { return result_; }
  int height() const { return height_; }
  // Columns [x0, x1) of row y, clipped to the surface.
  void Span(int y, int x0, int x1, uint32_t pixel) {
    if (y < 0 || y >= height_) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_);
    uint8_t* row = static_cast<uint8_t*>(pixels_) + size_t(y) * size_t(pitch_);
    for (int x = x0; x < x1; ++x) {
      if (bytes_ == 4)
        reinterpret_cast<uint32_t*>(row)[x] = pixel;
      else
        reinterpret_cast<uint16_t*>(row)[x] = uint16_t(pixel);
    }
  }

 private:
  Surface* surface_;
  SurfaceResult result_ = SurfaceResult::InvalidArgs;
  void* pixels_ = nullptr;
  int pitch_ = 0, width_ = 0, height_ = 0, bytes_ = 4;
};

// Columns of row y whose pixel centres lie in [lo, hi).
void CentreSpan(Painter& p, int y, double lo, double hi, uint32_t pixel) {
  if (!(hi > lo)) return;
  p.Span(y, int(std::ceil(lo - 0.5)), int(std::ceil(hi - 0.5)), pixel);
}

}  // namespace

SurfaceResult DrawPenLine(Surface* surface, int x0, int y0, int x1, int y1, uint32_t colour) {
  Painter p(surface);
  if (p.result() != SurfaceResult::Ok) return p.result();
  const uint32_t pixel = PixelOf(SurfaceFormatOf(surface), colour);
  const double dx = x1 - x0, dy = y1 - y0, length = std::hypot(dx, dy);
  if (length == 0) return SurfaceResult::Ok;
  const double ux = dx / length, uy = dy / length;
  // A pixel belongs to the stroke when its centre projects onto [0, length) of the path and lies
  // within half the pen of it. Per row the stroke is the intersection of two slabs.
  const int top = int(std::floor(std::min(y0, y1) - kHalfPen)) - 1;
  const int bottom = int(std::ceil(std::max(y0, y1) + kHalfPen)) + 1;
  for (int y = std::max(top, 0); y <= std::min(bottom, p.height() - 1); ++y) {
    const double cy = y + 0.5 - y0;
    double lo = -1e18, hi = 1e18;
    // along: 0 <= (cx * ux + cy * uy) < length; across: |cx * uy - cy * ux| < half pen
    auto slab = [&](double a, double b, double from, double to) {  // from <= a * cx + b < to
      if (a == 0) {
        if (!(b >= from && b < to)) hi = lo;
        return;
      }
      double l = (from - b) / a, h = (to - b) / a;
      if (a < 0) std::swap(l, h);
      lo = std::max(lo, l);
      hi = std::min(hi, h);
    };
    slab(ux, cy * uy, 0, length);
    slab(uy, -cy * ux, -kHalfPen, kHalfPen);
    CentreSpan(p, y, lo + x0, hi + x0, pixel);
  }
  return SurfaceResult::Ok;
}

SurfaceResult DrawPenEllipse(Surface* surface, int left, int top, int right, int bottom, uint32_t colour) {
  Painter p(surface);
  if (p.result() != SurfaceResult::Ok) return p.result();
  const uint32_t pixel = PixelOf(SurfaceFormatOf(surface), colour);
  const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
  const double a = (right - 1 - left) / 2.0, b = (bottom - 1 - top) / 2.0;
  if (a < 0 || b < 0) return SurfaceResult::Ok;
  const double ao = a + kHalfPen, bo = b + kHalfPen, ai = a - kHalfPen, bi = b - kHalfPen;
  // Half the width of an ellipse with half-axes (ax, by) at height v from its centre.
  auto halfWidth = [](double ax, double by, double v) {
    if (ax <= 0 || by <= 0 || std::fabs(v) >= by) return -1.0;
    return ax * std::sqrt(1.0 - (v / by) * (v / by));
  };
  const int y0 = std::max(int(std::floor(cy - bo)) - 1, 0),
            y1 = std::min(int(std::ceil(cy + bo)) + 1, p.height() - 1);
  for (int y = y0; y <= y1; ++y) {
    const double v = y + 0.5 - cy;
    const double outer = halfWidth(ao, bo, v);
    if (outer < 0) continue;
    const double inner = halfWidth(ai, bi, v);
    if (inner <= 0) {
      CentreSpan(p, y, cx - outer, cx + outer, pixel);
    } else {
      CentreSpan(p, y, cx - outer, cx - inner, pixel);
      CentreSpan(p, y, cx + inner, cx + outer, pixel);
    }
  }
  return SurfaceResult::Ok;
}

std::string ToFullWidth(std::string_view cp932) {
  // The full-width forms of 0x20..0x7E in code page 932, made once.
  static const auto table = [] {
    std::array<std::string, 95> t;
    for (int c = 0x20; c <= 0x7E; ++c) {
      const char32_t wide = c == 0x20 ? U'\u3000' : char32_t(0xFF01 + (c - 0x21));
      char utf8[4] = {char(0xE0 | (wide >> 12)), char(0x80 | ((wide >> 6) & 0x3F)),
                      char(0x80 | (wide & 0x3F)), 0};
      std::string out;
      t[c - 0x20] = Utf8ToCp932(std::string_view(utf8, 3), out) ? out : std::string(1, char(c));
    }
    return t;
  }();
  std::string out;
  for (size_t i = 0; i < cp932.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(cp932[i]);
    if (IsLeadByte(c) && i + 1 < cp932.size()) {
      out.append(cp932.substr(i, 2));
      ++i;
    } else if (c >= 0x20 && c <= 0x7E) {
      out += table[c - 0x20];
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace platform
