// The weather's occlusion mask and each particle's alpha: the sheet's alpha cut by the mask's set
// bits, then by the sprite layers, the object pictures and the inset frame in front of it.
#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/planes.h"
#include "platform/clock.h"
#include "resources/zok.h"
#include "scene/layer_geometry.h"
#include "scene/scene.h"
#include "scene/weather.h"

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kFullMaskStride = kScreenWidth / 8;

// The work buffer of one particle: its clipped rectangle on the screen (r) and in the sheet.
struct ParticleArea {
  RECT r;
  int fx, fy;  // sheet position of r's top-left
  uint8_t* work;
  int stride;
};

// An 8-bit picture mask in front of the particles: the screen area it covers, the screen position
// of its byte (0, 0), its size (its width is its row length) and its fade (-1 none, else 0..255).
struct Occluder {
  RECT area;
  const uint8_t* mask;  // null: the area hides everything
  int originX, originY, width, height;
  int fade;
};

RECT Intersect(const RECT& a, const RECT& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// w := (f * w) >> 8 for n bytes, f = 256 - (m + (m != 0)) of each mask byte m: unchanged under 0,
// ((255 - m) * w) >> 8 elsewhere; from byte c on. Sixteen bytes a step, then one at a time.
void ReduceByMaskSse2(uint8_t* w, const uint8_t* m, int n, int c) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256), one = _mm_set1_epi16(1);
  for (; c + 16 <= n; c += 16) {
    const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + c));
    const __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + c));
    __m128i out[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i m16 = half ? _mm_unpackhi_epi8(mv, zero) : _mm_unpacklo_epi8(mv, zero);
      const __m128i w16 = half ? _mm_unpackhi_epi8(wv, zero) : _mm_unpacklo_epi8(wv, zero);
      const __m128i nonzero = _mm_andnot_si128(_mm_cmpeq_epi16(m16, zero), one);
      const __m128i f = _mm_sub_epi16(full, _mm_add_epi16(m16, nonzero));
      out[half] = _mm_srli_epi16(_mm_mullo_epi16(f, w16), 8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + c), _mm_packus_epi16(out[0], out[1]));
  }
  for (; c < n; ++c)
    if (m[c]) w[c] = uint8_t(((255 - m[c]) * w[c]) >> 8);
}

// The same, sixteen bytes widened to 16-bit lanes of one AVX2 register a step.
__attribute__((target("avx2"))) void ReduceByMaskAvx2(uint8_t* w, const uint8_t* m, int n) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(256), one = _mm256_set1_epi16(1);
  int c = 0;
  for (; c + 16 <= n; c += 16) {
    const __m256i m16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + c)));
    const __m256i w16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + c)));
    const __m256i nonzero = _mm256_andnot_si256(_mm256_cmpeq_epi16(m16, zero), one);
    const __m256i f = _mm256_sub_epi16(full, _mm256_add_epi16(m16, nonzero));
    const __m256i r = _mm256_srli_epi16(_mm256_mullo_epi16(f, w16), 8);
    const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + c), packed);
  }
  ReduceByMaskSse2(w, m, n, c);
}

void ReduceByMask(uint8_t* w, const uint8_t* m, int n) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    ReduceByMaskAvx2(w, m, n);
  else
    ReduceByMaskSse2(w, m, n, 0);
}

void ApplyOccluder(const ParticleArea& p, const Occluder& o) {
  RECT i = Intersect(p.r, o.area);
  if (o.mask) i = Intersect(i, {o.originX, o.originY, o.originX + o.width, o.originY + o.height});
  if (i.right <= i.left || i.bottom <= i.top) return;
  const int n = i.right - i.left;
  for (int y = i.top; y < i.bottom; ++y) {
    uint8_t* w = p.work + size_t(p.fy + y - p.r.top) * p.stride + p.fx + (i.left - p.r.left);
    if (!o.mask) {
      std::memset(w, 0, n);
      continue;
    }
    const uint8_t* m = o.mask + size_t(y - o.originY) * o.width + (i.left - o.originX);
    if (o.fade < 0) {
      ReduceByMask(w, m, n);
    } else {
      for (int c = 0; c < n; ++c) {
        const int mf = (m[c] * o.fade) >> 8;
        if (m[c]) w[c] = uint8_t(((255 - mf) * w[c]) >> 8);
      }
    }
  }
}

// One row of the alpha copy under the occlusion bits: pixel c is bit x + c of the row. Eight pixels
// whose bits are all clear or all set are copied or cleared at once.
void CopyUnderBits(uint8_t* work, const uint8_t* source, const uint8_t* bits, int stride, int x, int width) {
  int c = 0;
  for (; c + 8 <= width; c += 8) {
    const int px = x + c, shift = px & 7, at = px >> 3;
    unsigned b = unsigned(bits[at]) << 8;
    if (shift && at + 1 < stride) b |= bits[at + 1];
    const unsigned group = (b << shift >> 8) & 0xFF;
    if (group == 0) {
      std::memcpy(work + c, source + c, 8);
    } else if (group == 0xFF) {
      std::memset(work + c, 0, 8);
    } else {
      for (int k = 0; k < 8; ++k) work[c + k] = (group & (0x80 >> k)) ? 0 : source[c + k];
    }
  }
  for (; c < width; ++c) {
    const int px = x + c;
    work[c] = (bits[px >> 3] & (0x80 >> (px & 7))) ? 0 : source[c];
  }
}

void ApplySpriteLayers(const ParticleArea& p, uint32_t now) {
  for (int k = 1; k <= kSpriteCount; ++k) {
    const LayerRecord& l = g_layers[k];
    if (!l.visible) continue;
    Occluder o{};
    if (l.transformed) {
      // The mask has the size of the transformed picture it was made with (its plane's), which
      // the shown rectangle can outgrow until the next rebuild, as a clipped edge moves.
      int w = 0, h = 0;
      if (!l.transformMask || !GetPlaneSize(kLayerTransformPlaneBase + k, &w, &h)) continue;
      const RECT& z = l.zoomDstRect;
      o = {z, l.transformMask, z.left, z.top, w, h, 0};
    } else {
      if (!l.mask) continue;
      // The mask is read as the compositor reads it: its own width as row length, the shown
      // rectangle's top-left at dstRect's.
      o = {l.dstRect,    l.mask, l.dstRect.left - l.srcRect.left, l.dstRect.top - l.srcRect.top, l.maskWidth,
           l.maskHeight, 0};
    }
    if (o.width <= 0 || o.height <= 0) continue;
    o.fade = SpriteFadeAlpha(l, now);
    ApplyOccluder(p, o);
  }
}

void ApplyObjectPictures(const ParticleArea& p) {
  for (int i = 0; i < kSpriteCount; ++i) {
    const ObjectPicture& obj = g_objectPictures[i];
    if (!obj.loaded || !obj.shown || !obj.mask || !g_layers[i + 1].visible) continue;
    if (obj.width <= 0 || obj.height <= 0) continue;
    const int x = g_layers[i + 1].dstRect.left + obj.x, y = g_layers[i + 1].dstRect.top + obj.y;
    ApplyOccluder(p, {{x, y, x + obj.width, y + obj.height}, obj.mask, x, y, obj.width, obj.height, -1});
  }
}

void ApplyInsetFrame(const ParticleArea& p) {
  const InsetFrame& f = g_insetFrame;
  if (!f.shown) return;
  Occluder o{f.dstRect, nullptr, 0, 0, 0, 0, -1};
  if (f.mask) {
    // As the compositor blends it: the picture's width as row length, srcRect's top-left at dstRect's.
    o.mask = f.mask;
    o.originX = f.dstRect.left - f.srcRect.left;
    o.originY = f.dstRect.top - f.srcRect.top;
    if (!InsetFrameMaskSize(&o.width, &o.height) || o.width <= 0 || o.height <= 0) return;
  }
  ApplyOccluder(p, o);
}

}  // namespace

int BuildParticleAlphaClipped(POINT pos, const uint8_t* occlusion, int limitWidth, int limitHeight,
                              int occlusionStride, uint8_t* work, const uint8_t* source, int stride,
                              int withSprites, int screenCoords, SIZE size, POINT framePos, RECT* drawn) {
  int x = pos.x, y = pos.y, fx = framePos.x, fy = framePos.y, width = size.cx, height = size.cy;
  if (y < 0) height += y, fy -= y, y = 0;
  if (x < 0) width += x, fx -= x, x = 0;
  height = std::min(height, limitHeight - y);
  width = std::min(width, limitWidth - x);
  if (width <= 0 || height <= 0 || !work || !source) return 0;
  for (int r = 0; r < height; ++r) {
    const size_t at = size_t(fy + r) * stride + fx;
    if (!occlusion) {
      std::memcpy(work + at, source + at, width);
      continue;
    }
    CopyUnderBits(work + at, source + at, occlusion + size_t(y + r) * occlusionStride, occlusionStride, x,
                  width);
  }
  if (occlusion) withSprites = 1;
  ParticleArea p{{x, y, x + width, y + height}, fx, fy, work, stride};
  if (!screenCoords) {
    const RECT& s = g_layers[0].srcRect;
    p.r = {x - s.left, y - s.top, x - s.left + width, y - s.top + height};
  }
  const uint32_t now = platform::NowMs();
  if (withSprites) ApplySpriteLayers(p, now);
  ApplyObjectPictures(p);
  ApplyInsetFrame(p);
  if (drawn) *drawn = {fx, fy, fx + width, fy + height};
  return 1;
}

int BuildParticleAlpha(POINT pos, const uint8_t* occlusion, int limitWidth, int limitHeight,
                       int occlusionStride, uint8_t* work, const uint8_t* source, int stride, int withSprites,
                       int screenCoords, SIZE size, POINT framePos) {
  return BuildParticleAlphaClipped(pos, occlusion, limitWidth, limitHeight, occlusionStride, work, source,
                                   stride, withSprites, screenCoords, size, framePos, nullptr);
}

void FreeWeatherMask() {
  WeatherState& w = g_weather;
  std::free(w.fullMaskAlloc);
  std::free(w.maskAlloc);
  w.fullMaskAlloc = w.maskAlloc = nullptr;
  w.fullMask = w.mask = nullptr;
  w.maskWidth = w.maskHeight = w.maskStride = 0;
  std::memset(w.maskName, 0, sizeof w.maskName);
}

int LoadWeatherMask(const char* name, const char* archive) {
  FreeWeatherMask();
  if (!name || std::strlen(name) >= sizeof g_weather.maskName || name[0] == 0) return 0;
  char file[kWeatherMaskNameBytes + 4];
  std::snprintf(file, sizeof file, "%s.fil", name);
  void* block = nullptr;
  uint8_t* rows = nullptr;
  int width = 0, height = 0;
  if (!LoadLzssFile(file, archive, &block, &rows, &width, &height)) return 0;
  WeatherState& w = g_weather;
  w.maskAlloc = block;
  w.mask = rows;
  w.maskWidth = width;
  w.maskHeight = height;
  w.maskStride = (width + 7) / 8;
  std::memcpy(w.maskName, name, std::strlen(name) + 1);
  return 1;
}

int EnsureWeatherFullMask() {
  WeatherState& w = g_weather;
  if (!w.mask) return 0;
  if (!w.fullMaskAlloc) {
    const size_t bytes = size_t(kFullMaskStride) * kScreenHeight;
    w.fullMask = AllocZeroedAlignedBuffer(bytes, &w.fullMaskAlloc);
    if (!w.fullMask) return 0;
  }
  return 1;
}

void ScaleWeatherMask(const RECT* window, const uint8_t* mask, uint8_t* fullMask, int maskStride) {
  if (!window || !mask || !fullMask) return;
  const int64_t w = int64_t(window->right) - window->left, h = int64_t(window->bottom) - window->top;
  const int64_t limitX = std::min<int64_t>(g_weather.maskWidth, int64_t(maskStride) * 8);
  const int64_t limitY = g_weather.maskHeight;
  static int32_t columns[kScreenWidth];
  for (int x = 0; x < kScreenWidth; ++x) {
    const int64_t sx = window->left + (x * w) / kScreenWidth;
    columns[x] = sx >= 0 && sx < limitX ? int32_t(sx) : -1;
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    uint8_t* out = fullMask + size_t(y) * kFullMaskStride;
    std::memset(out, 0, kFullMaskStride);
    const int64_t sy = window->top + (y * h) / kScreenHeight;
    if (sy < 0 || sy >= limitY) continue;
    const uint8_t* in = mask + size_t(sy) * maskStride;
    for (int x = 0; x < kScreenWidth; ++x) {
      const int sx = columns[x];
      if (sx >= 0 && (in[sx >> 3] & (0x80 >> (sx & 7)))) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
  }
}
