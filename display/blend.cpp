/*
 * Copies, stretches, blends and fills rectangles of planes at 16 or 32 bits per pixel. BlitList
 * and BlendPlanes clip against the surfaces, then leave the work to a screen recording or do it at
 * once. A blend goes on to BlendRows, which locks the surfaces and picks an AVX2, SSE2 or scalar
 * row function, all giving the same pixels. Blends depend on g_pixelFormat being filled in first
 * and on the row band, which limits the rows written. The mask fades work on plain byte buffers
 * and keep a backup for RestoreMaskRect.
 */
#include "display/blend.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "display/image_ops.h"
#include "display/screen_record.h"
#include "shell/config.h"

using platform::Surface;
using platform::SurfaceResult;

PixelFormat g_pixelFormat;

// Written as 0xRRGGBB; DrawCoverageMask swaps red and blue before it converts a colour for the
// surface.
const uint32_t g_textColours[48] = {
    0xFFFFFF, 0xFF634B, 0xFFFFFF, 0x9696C8, 0x50FF50, 0x7070FF, 0x70FF70, 0xB0FFB0, 0xFF0000, 0xFF4040,
    0xFF5050, 0x00F5A4, 0xFFFFFF, 0xE1B0B0, 0x611830, 0x9C2D0F, 0xFFFFFF, 0xFF634B, 0xFFFFFF, 0xC8FFFF,
    0x50FF50, 0x7070FF, 0x70FF70, 0xB0FFB0, 0xFF0000, 0xFF4040, 0xFF5050, 0x00F5A4, 0xFFFFFF, 0xE1B0B0,
    0x611830, 0x9C2D0F, 0x000000, 0x74DCF6, 0xFFFFFF, 0x808080, 0x008080, 0x503080, 0x0C9678, 0x057A00,
    0xFFFFFF, 0x874287, 0x8080C0, 0x808000, 0x841E1E, 0x4B2714, 0xFFFFFF, 0xFFFFFF,
};

namespace {

// The builtin is undefined for 0, so a missing channel gets shift 0.
int TrailingZeros(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

// A lock held for one call; surfaces shared between the roles are locked once.
class LockSet {
 public:
  ~LockSet() {
    for (int i = 0; i < count_; ++i) platform::UnlockSurface(surfaces_[i]);
  }
  // The pixels of s, locking it unless it is locked by this set already; null on failure. A surface
  // only read is locked for reading (a shared copy stays shared); lock the one written first, with
  // the rows [top, bottom) it writes.
  uint8_t* Lock(Surface* s, int* pitch, bool write = true, int top = 0, int bottom = INT32_MAX) {
    // A surface that is in the set already gives back its first lock, whatever that was taken for.
    // This is why the written surface has to come first: locked for reading before, it would be
    // written through a read lock. The arrays have room for one destination and two sources.
    for (int i = 0; i < count_; ++i)
      if (surfaces_[i] == s) {
        *pitch = pitches_[i];
        return pixels_[i];
      }
    void* p;
    if (write) {
      if (platform::LockSurfaceRows(s, top, bottom, &p, pitch) != SurfaceResult::Ok) return nullptr;
    } else {
      const void* q;
      if (platform::LockSurfaceForReading(s, &q, pitch) != SurfaceResult::Ok) return nullptr;
      p = const_cast<void*>(q);
    }
    // Recorded only after the lock has succeeded, so the destructor unlocks exactly what was
    // locked, on every way out of the caller.
    surfaces_[count_] = s;
    pixels_[count_] = static_cast<uint8_t*>(p);
    pitches_[count_] = *pitch;
    ++count_;
    return static_cast<uint8_t*>(p);
  }

 private:
  Surface* surfaces_[3];
  uint8_t* pixels_[3];
  int pitches_[3];
  int count_ = 0;
};

struct Channels {
  uint32_t mask[3];  // 16-bit masks single, not doubled
  int shift[3];
  int max[3];
};

Channels ReadChannels() {
  const PixelFormat& f = g_pixelFormat;
  Channels c;
  const uint32_t masks[3] = {f.bMask, f.gMask, f.rMask};
  const int shifts[3] = {f.bLeftShift, f.gLeftShift, f.rLeftShift};
  const bool wide = g_displayDevice.format.bitsPerPixel == 32;
  for (int i = 0; i < 3; ++i) {
    c.mask[i] = wide ? masks[i] : masks[i] & 0xFFFF;
    c.shift[i] = shifts[i];
    // The largest value of the channel, where additive blending stops: a green mask of 0x07E0 with
    // shift 5 gives 63.
    c.max[i] = int(c.mask[i] >> c.shift[i]);
  }
  return c;
}

// One pixel of BlendPlanes, every format: the reference that the vector form must equal.
inline uint32_t BlendPixel(uint32_t A, uint32_t B, int alpha, bool additive, const Channels& c) {
  uint32_t D = 0;
  for (int i = 0; i < 3; ++i) {
    int av = int((A & c.mask[i]) >> c.shift[i]);
    int bv = int((B & c.mask[i]) >> c.shift[i]);
    // With av 100, bv 200 and alpha 128 the mix is (25600 + 12800) >> 8 = 150, and the additive
    // form gives 100 + 100 = 200. For alpha 0 to 256 the mixed sum equals av × (256 - alpha) + bv
    // × alpha, so it is never negative although bv - av may be, and it needs no clamp.
    int d = additive ? std::min(c.max[i], av + ((bv * alpha) >> 8)) : (av * 256 + (bv - av) * alpha) >> 8;
    D |= uint32_t(d) << c.shift[i];
  }
  return D;
}

// Stretches 0..255 to 0..256 so that a full mask byte gives B exactly: 0 stays 0, 1 becomes 2, 128
// becomes 129 and 255 becomes 256.
inline int MaskToAlpha(uint8_t m) { return m ? m + 1 : 0; }

// The colour bits a colour key compares: 24 at 32 bits per pixel, 16 at 16.
template <typename Pixel>
constexpr uint32_t kKeyBits = sizeof(Pixel) == 4 ? 0xFFFFFFu : 0xFFFFu;

template <typename Pixel>
void BlendRowScalar(Pixel* d, const Pixel* a, const Pixel* b, const uint8_t* m, int alpha, int n,
                    bool additive, bool keyed, uint32_t key, const Channels& c) {
  // Both sources are read before the pixel is written, left to right, so the destination may be
  // the same row as either. A keyed pixel takes A whole, including bits outside the channels,
  // while a blended pixel has zeros there; the vector forms have to do the same.
  for (int i = 0; i < n; ++i) {
    uint32_t A = a[i], B = b[i];
    int al = m ? MaskToAlpha(m[i]) : alpha;
    d[i] = Pixel((keyed && (B & kKeyBits<Pixel>) == key) ? A : BlendPixel(A, B, al, additive, c));
  }
}

// The 32-bit forms with byte-wide channels compute in 16-bit lanes:
// d = (a * (256 - alpha) + b * alpha) >> 8, each product below 65536; additive
// d = saturate(a + ((b * alpha) >> 8)). Runs of mask bytes 0 (alpha 0: D = A in every mode) and
// 255 (alpha 256: D = B unless additive) skip the arithmetic. D has 0 outside the channels
// (keep), so an alpha-0 run blended in place is left untouched when A has 0 there already: its
// pixels are the result, and the memory is not written.

// SSE2, four pixels per step.
template <bool kMask, bool kAdditive, bool kKeyed>
void BlendRow32(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* m, int alpha, int n,
                uint32_t key, uint32_t keep, const Channels& c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i keepV = _mm_set1_epi32(int(keep));
  const __m128i keyV = _mm_set1_epi32(int(key));
  const __m128i keyBits = _mm_set1_epi32(0xFFFFFF);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i full = _mm_set1_epi16(256);
  // With one alpha for the whole row, it and its complement are computed once here; a masked row
  // works them out for every step instead.
  const __m128i alphaC = _mm_set1_epi16(short(alpha));
  const __m128i invC = _mm_sub_epi16(full, alphaC);
  const bool inPlace = d == a;
  int i = 0;

  auto finish = [&](__m128i A, __m128i B, __m128i D) {
    // The order matters: bits outside the channels are cleared first, then A is put in whole where
    // B has the key colour. Masking last would strip bits of A that the scalar form keeps.
    D = _mm_and_si128(D, keepV);
    if (kKeyed) {
      __m128i eq = _mm_cmpeq_epi32(_mm_and_si128(B, keyBits), keyV);
      D = _mm_or_si128(_mm_and_si128(eq, A), _mm_andnot_si128(eq, D));
    }
    return D;
  };
  auto four = [&](int at, __m128i al16) {  // al16: the four alphas in lanes 0..3
    __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
    __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    __m128i aLo = _mm_unpacklo_epi8(A, zero), aHi = _mm_unpackhi_epi8(A, zero);
    __m128i bLo = _mm_unpacklo_epi8(B, zero), bHi = _mm_unpackhi_epi8(B, zero);
    __m128i alLo, alHi;
    if (kMask) {
      // Each pixel has four 16-bit lanes and needs its alpha in all of them. Alphas 0 1 2 3 become
      // 0 0 1 1 2 2 3 3 here, then 0 0 0 0 1 1 1 1 in alLo and 2 2 2 2 3 3 3 3 in alHi.
      __m128i pairs = _mm_unpacklo_epi16(al16, al16);
      alLo = _mm_unpacklo_epi32(pairs, pairs);
      alHi = _mm_unpackhi_epi32(pairs, pairs);
    } else {
      alLo = alHi = alphaC;
    }
    __m128i D;
    if (kAdditive) {
      // The shift has to be the logical one: a product such as 255 × 256 = 65280 has the lane's
      // top bit set, and an arithmetic shift would make it negative and pack it to 0.
      __m128i tLo = _mm_srli_epi16(_mm_mullo_epi16(bLo, alLo), 8);
      __m128i tHi = _mm_srli_epi16(_mm_mullo_epi16(bHi, alHi), 8);
      // The saturating add stops each byte at 255, which is the scalar form's clamp only because
      // these rows have channels of 8 bits.
      D = _mm_adds_epu8(A, _mm_packus_epi16(tLo, tHi));
    } else {
      __m128i invLo = kMask ? _mm_sub_epi16(full, alLo) : invC;
      __m128i invHi = kMask ? _mm_sub_epi16(full, alHi) : invC;
      __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(aLo, invLo), _mm_mullo_epi16(bLo, alLo)), 8);
      __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(aHi, invHi), _mm_mullo_epi16(bHi, alHi)), 8);
      D = _mm_packus_epi16(lo, hi);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), finish(A, B, D));
  };
  auto alphas = [&](uint32_t m4) {
    __m128i mv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(m4)), zero);
    // The comparison gives -1 where the mask byte is 0, which takes back the added 1: bytes 0, 7,
    // 255 give 0 + 1 - 1 = 0, 8 and 256.
    return _mm_add_epi16(_mm_add_epi16(mv, one), _mm_cmpeq_epi16(mv, zero));  // m + 1, or 0 for m = 0
  };

  if (kMask) {
    for (; i + 16 <= n; i += 16) {
      __m128i m16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
      int zeros = _mm_movemask_epi8(_mm_cmpeq_epi8(m16, zero));
      int fulls = _mm_movemask_epi8(_mm_cmpeq_epi8(m16, _mm_set1_epi8(char(0xFF))));
      if (zeros == 0xFFFF) {  // alpha 0: A (keyed or not, additive or not)
        __m128i A[4];
        for (int k = 0; k < 4; ++k) A[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 4 * k));
        if (inPlace) {
          // The sixteen pixels are ORed together, so a single test shows whether one of them has a
          // bit outside the channels. If none has, the result equals what is in memory already,
          // keyed or not.
          __m128i any = _mm_or_si128(_mm_or_si128(A[0], A[1]), _mm_or_si128(A[2], A[3]));
          if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_andnot_si128(keepV, any), zero)) == 0xFFFF) continue;
        }
        for (int k = 0; k < 4; ++k) {
          __m128i D =
              kKeyed ? finish(A[k], _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 4 * k)), A[k])
                     : _mm_and_si128(A[k], keepV);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4 * k), D);
        }
        continue;
      }
      // An additive row is left out because at alpha 256 it still has to add B to A.
      if (fulls == 0xFFFF && !kAdditive) {  // alpha 256: B
        for (int k = 0; k < 16; k += 4) {
          __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + k));
          // Without a key finish does not look at A, so the load is saved and B stands in for it.
          __m128i A = kKeyed ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + k)) : B;
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + k), finish(A, B, B));
        }
        continue;
      }
      for (int k = 0; k < 16; k += 4) {
        uint32_t m4;
        std::memcpy(&m4, m + i + k, 4);
        four(i + k, alphas(m4));
      }
    }
    for (; i + 4 <= n; i += 4) {
      uint32_t m4;
      std::memcpy(&m4, m + i, 4);
      four(i, alphas(m4));
    }
  } else {
    // The alphas passed are not used here: without a mask, four takes alphaC.
    for (; i + 4 <= n; i += 4) four(i, zero);
  }
  // The last 0 to 3 pixels go through the scalar form, because a full step would read and write
  // past the end of the row.
  BlendRowScalar<uint32_t>(d + i, a + i, b + i, kMask ? m + i : nullptr, alpha, n - i, kAdditive, kKeyed, key,
                           c);
}

// AVX2, eight pixels per step, the same arithmetic (the same results bit for bit). 256-bit
// unpacks and packs work within each 128-bit half, so the low half of a step holds pixels 0, 1,
// 4, 5 and the high half 2, 3, 6, 7, and the alphas are spread to match.
#define MOROWA_AVX2 __attribute__((target("avx2")))

struct Avx2Consts {
  __m256i zero, keep, key, keyBits, one, full, alpha, inv, spreadLo, spreadHi;
};

MOROWA_AVX2 inline __m256i Avx2Load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
MOROWA_AVX2 inline void Avx2Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

template <bool kKeyed>
MOROWA_AVX2 inline __m256i Avx2Finish(const Avx2Consts& k, __m256i A, __m256i B, __m256i D) {
  D = _mm256_and_si256(D, k.keep);
  if (kKeyed) {
    __m256i eq = _mm256_cmpeq_epi32(_mm256_and_si256(B, k.keyBits), k.key);
    // The blend picks byte by byte on the top bit of eq, which is all ones or all zeros across a
    // pixel, so pixels are taken whole.
    D = _mm256_blendv_epi8(D, A, eq);
  }
  return D;
}

// Eight pixels at alpha 0 (D = A, keyed or not): skipped in place when A is the result already.
template <bool kKeyed>
MOROWA_AVX2 inline void Avx2Transparent(const Avx2Consts& k, uint32_t* d, const uint32_t* a,
                                        const uint32_t* b, bool inPlace) {
  __m256i A = Avx2Load(a);
  // The test is true when A has no bit outside keep. It holds for the eight pixels together; one
  // stray bit makes all eight be written.
  if (inPlace && _mm256_testz_si256(A, _mm256_xor_si256(k.keep, _mm256_set1_epi32(-1)))) return;
  Avx2Store(d, kKeyed ? Avx2Finish<true>(k, A, Avx2Load(b), A) : _mm256_and_si256(A, k.keep));
}

// Eight pixels at alpha 256, not additive: D = B.
template <bool kKeyed>
MOROWA_AVX2 inline void Avx2Opaque(const Avx2Consts& k, uint32_t* d, const uint32_t* a, const uint32_t* b) {
  __m256i B = Avx2Load(b);
  Avx2Store(d, Avx2Finish<kKeyed>(k, kKeyed ? Avx2Load(a) : B, B, B));
}

// Eight pixels blended; m8 the eight mask bytes (kMask) or ignored.
template <bool kMask, bool kAdditive, bool kKeyed>
MOROWA_AVX2 inline void Avx2Eight(const Avx2Consts& k, uint32_t* d, const uint32_t* a, const uint32_t* b,
                                  uint64_t m8) {
  __m256i A = Avx2Load(a), B = Avx2Load(b);
  __m256i aLo = _mm256_unpacklo_epi8(A, k.zero), aHi = _mm256_unpackhi_epi8(A, k.zero);
  __m256i bLo = _mm256_unpacklo_epi8(B, k.zero), bHi = _mm256_unpackhi_epi8(B, k.zero);
  __m256i alLo = k.alpha, alHi = k.alpha, invLo = k.inv, invHi = k.inv;
  if (kMask) {
    // The byte shuffle reaches only within its own 128-bit half, so the eight mask bytes are
    // copied into both halves. The low half then picks bytes 0 and 1 for alLo and 2 and 3 for
    // alHi, the high half 4 and 5, then 6 and 7, which is the pixel order of the unpacked colours.
    __m256i mv = _mm256_broadcastq_epi64(_mm_cvtsi64_si128(int64_t(m8)));
    __m256i mLo = _mm256_shuffle_epi8(mv, k.spreadLo), mHi = _mm256_shuffle_epi8(mv, k.spreadHi);
    // m + 1, or 0 for m = 0
    alLo = _mm256_add_epi16(_mm256_add_epi16(mLo, k.one), _mm256_cmpeq_epi16(mLo, k.zero));
    alHi = _mm256_add_epi16(_mm256_add_epi16(mHi, k.one), _mm256_cmpeq_epi16(mHi, k.zero));
    invLo = _mm256_sub_epi16(k.full, alLo);
    invHi = _mm256_sub_epi16(k.full, alHi);
  }
  __m256i D;
  if (kAdditive) {
    __m256i tLo = _mm256_srli_epi16(_mm256_mullo_epi16(bLo, alLo), 8);
    __m256i tHi = _mm256_srli_epi16(_mm256_mullo_epi16(bHi, alHi), 8);
    D = _mm256_adds_epu8(A, _mm256_packus_epi16(tLo, tHi));
  } else {
    __m256i lo =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(aLo, invLo), _mm256_mullo_epi16(bLo, alLo)), 8);
    __m256i hi =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(aHi, invHi), _mm256_mullo_epi16(bHi, alHi)), 8);
    // The pack works within the halves just as the unpacks did, so it undoes their order and the
    // pixels come out as 0 to 7 with no further permutation.
    D = _mm256_packus_epi16(lo, hi);
  }
  Avx2Store(d, Avx2Finish<kKeyed>(k, A, B, D));
}

// Eight pixels through their mask bytes, runs of 0 or 255 without the arithmetic.
template <bool kAdditive, bool kKeyed>
MOROWA_AVX2 inline void Avx2Masked(const Avx2Consts& k, uint32_t* d, const uint32_t* a, const uint32_t* b,
                                   const uint8_t* m, bool inPlace) {
  // Copied out because the mask row need not be aligned to 8 bytes. As one integer the eight bytes
  // are tested for all 0 or all 255 with a plain comparison.
  uint64_t m8;
  std::memcpy(&m8, m, 8);
  if (m8 == 0)
    Avx2Transparent<kKeyed>(k, d, a, b, inPlace);
  else if (!kAdditive && m8 == ~uint64_t(0))
    Avx2Opaque<kKeyed>(k, d, a, b);
  else
    Avx2Eight<true, kAdditive, kKeyed>(k, d, a, b, m8);
}

template <bool kMask, bool kAdditive, bool kKeyed>
MOROWA_AVX2 void BlendRow32Avx2(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* m,
                                int alpha, int n, uint32_t key, uint32_t keep, const Channels& c) {
  Avx2Consts k;
  k.zero = _mm256_setzero_si256();
  k.keep = _mm256_set1_epi32(int(keep));
  k.key = _mm256_set1_epi32(int(key));
  k.keyBits = _mm256_set1_epi32(0xFFFFFF);
  k.one = _mm256_set1_epi16(1);
  k.full = _mm256_set1_epi16(256);
  k.alpha = _mm256_set1_epi16(short(alpha));
  k.inv = _mm256_sub_epi16(k.full, k.alpha);
  // Mask byte j to the four 16-bit lanes of pixel j (-1: a zero byte).
  k.spreadLo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,  //
                                4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
  k.spreadHi = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1,  //
                                6, -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  const bool inPlace = d == a;
  int i = 0;
  if (kMask) {
    const __m256i ones = _mm256_set1_epi8(char(0xFF));
    // The mask is looked at 32 bytes at a time first, so long empty or full stretches cost one
    // test; a mixed stretch is tested again in steps of eight by Avx2Masked.
    for (; i + 32 <= n; i += 32) {
      __m256i m32 = Avx2Load(m + i);
      const uint32_t zeros = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(m32, k.zero)));
      const uint32_t fulls = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(m32, ones)));
      if (zeros == 0xFFFFFFFFu) {
        if (inPlace) {
          __m256i any = _mm256_or_si256(_mm256_or_si256(Avx2Load(a + i), Avx2Load(a + i + 8)),
                                        _mm256_or_si256(Avx2Load(a + i + 16), Avx2Load(a + i + 24)));
          if (_mm256_testz_si256(any, _mm256_xor_si256(k.keep, ones))) continue;
        }
        // False, because the block has just been found to need writing or is not blended in place;
        // testing each step again is not needed.
        for (int j = 0; j < 32; j += 8) Avx2Transparent<kKeyed>(k, d + i + j, a + i + j, b + i + j, false);
        continue;
      }
      if (!kAdditive && fulls == 0xFFFFFFFFu) {
        for (int j = 0; j < 32; j += 8) Avx2Opaque<kKeyed>(k, d + i + j, a + i + j, b + i + j);
        continue;
      }
      for (int j = 0; j < 32; j += 8)
        Avx2Masked<kAdditive, kKeyed>(k, d + i + j, a + i + j, b + i + j, m + i + j, inPlace);
    }
    for (; i + 8 <= n; i += 8) Avx2Masked<kAdditive, kKeyed>(k, d + i, a + i, b + i, m + i, inPlace);
  } else {
    for (; i + 8 <= n; i += 8) Avx2Eight<false, kAdditive, kKeyed>(k, d + i, a + i, b + i, 0);
  }
  // Fewer than eight pixels are left. A row of 47 takes 40 here, four in the SSE2 form and the
  // last three in the scalar form.
  if (i < n)
    BlendRow32<kMask, kAdditive, kKeyed>(d + i, a + i, b + i, kMask ? m + i : nullptr, alpha, n - i, key,
                                         keep, c);
}

using Row32 = void (*)(uint32_t*, const uint32_t*, const uint32_t*, const uint8_t*, int, int, uint32_t,
                       uint32_t, const Channels&);

// The order is the binary number that PickRow32 builds: mask counts 4, additive 2, keyed 1. A
// masked, keyed row is entry 5, fn<true, false, true>. The two have to change together.
#define MOROWA_ROW_TABLE(fn)                                                                        \
  {                                                                                                 \
    fn<false, false, false>, fn<false, false, true>, fn<false, true, false>, fn<false, true, true>, \
        fn<true, false, false>, fn<true, false, true>, fn<true, true, false>, fn<true, true, true>  \
  }

int g_blendForm = -1;  // -1: by the processor; 0: SSE2; 1: AVX2

}  // namespace

// Form 1 takes effect only on a processor with AVX2; PickRow32 falls back to SSE2 on others.
void SetBlendRowForm(int form) { g_blendForm = form; }

namespace {

Row32 PickRow32(bool mask, bool additive, bool keyed) {
  static const Row32 sse2[8] = MOROWA_ROW_TABLE(BlendRow32);
  static const Row32 avx2[8] = MOROWA_ROW_TABLE(BlendRow32Avx2);
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  const bool wide = g_blendForm < 0 ? hasAvx2 : g_blendForm == 1 && hasAvx2;
  return (wide ? avx2 : sse2)[(mask ? 4 : 0) | (additive ? 2 : 0) | (keyed ? 1 : 0)];
}

// The vector forms treat a pixel as four separate bytes, so they fit only when each channel fills
// one whole byte: mask 0x00FF00 with shift 8 passes, while a channel of 5 or 10 bits sends the row
// to the scalar form.
bool ByteChannels(const Channels& c) {
  for (int i = 0; i < 3; ++i)
    if (c.shift[i] % 8 != 0 || c.mask[i] != (0xFFu << c.shift[i])) return false;
  return true;
}

// Moves the area so that it starts inside [0, extent) at pos; false when nothing is left.
// In 64 bits: script sizes and offsets may be near the ends of the int range.
bool ClipAxis(int32_t& pos, int extent, int32_t& length, int32_t* others[2]) {
  // With pos -10, length 50 and extent 640, ten pixels are cut: length becomes 40, pos 0, and both
  // other positions move on by 10 so that they still name the same pixels. At pos 620 only the
  // length changes, to 20. The references may be partly changed when the result is false, so the
  // caller has to give up then.
  if (pos < 0) {
    const int64_t cut = -int64_t(pos);
    if (cut >= length) return false;
    // An offset pushed past the int range lies outside every plane: nothing is left.
    for (int k = 0; k < 2; ++k)
      if (*others[k] + cut > INT32_MAX) return false;
    length = int32_t(length - cut);
    for (int k = 0; k < 2; ++k) *others[k] = int32_t(*others[k] + cut);
    pos = 0;
  }
  if (pos >= extent) return false;
  if (int64_t(pos) + length > extent) length = extent - pos;
  return length > 0;
}

// The row band of a plane that BlitList and BlendPlanes write while one is set.
Surface* g_bandSurface = nullptr;
int g_bandTop = 0, g_bandBottom = 0;

}  // namespace

void SetRowBand(PlaneId plane, int top, int bottom) {
  // The band is tied to the surface the plane has now and stays set until ClearRowBand or another
  // SetRowBand. Rows run from top up to but not including bottom, and drawing on other surfaces is
  // not limited.
  g_bandSurface = PlaneSurface(plane);
  g_bandTop = top;
  g_bandBottom = bottom;
}

void ClearRowBand() { g_bandSurface = nullptr; }

int ReadPixelFormat(const Surface* primary, PixelFormat* out) {
  if (!primary || !out) return 0;
  const platform::SurfaceFormat& f = platform::SurfaceFormatOf(primary);
  // Refused before out is touched, so the caller's format stays as it was.
  if (f.bitsPerPixel != 16 && f.bitsPerPixel != 32) return 0;
  const bool narrow = f.bitsPerPixel == 16;
  // The bits a 16-bit channel lacks to make a byte: 3 for a channel of 5 bits, 2 for one of 6.
  // UnpackPixel shifts left by it to bring a value up to the byte range.
  auto rightShift = [&](uint32_t mask) { return uint8_t(narrow ? 8 - __builtin_popcount(mask) : 0); };
  // A 16-bit mask is repeated in both halves of the word, so 0xF800 is stored as 0xF800F800.
  // ReadChannels cuts it back to one pixel, and the shifts below are taken from the single mask.
  out->rMask = narrow ? f.rMask * 0x10001u : f.rMask;
  out->gMask = narrow ? f.gMask * 0x10001u : f.gMask;
  out->bMask = narrow ? f.bMask * 0x10001u : f.bMask;
  out->rRightShift = rightShift(f.rMask);
  out->gRightShift = rightShift(f.gMask);
  out->bRightShift = rightShift(f.bMask);
  out->rLeftShift = uint8_t(TrailingZeros(f.rMask));
  out->gLeftShift = uint8_t(TrailingZeros(f.gMask));
  out->bLeftShift = uint8_t(TrailingZeros(f.bMask));
  return 1;
}

// Runs through the entries up to the one whose dstPlane is kEndOfBlitList. The copy is never
// scaled: its size comes from the source rectangle, and the destination rectangle gives the
// position and how much sticks out at the far edges. An entry that cannot be drawn is skipped and
// the rest still are.
void BlitList(const BlitEntry* list) {
  if (!list) return;
  for (; list->dstPlane != kEndOfBlitList; ++list) {
    if (!list->srcRect || !list->dstRect) continue;
    // In 64 bits: the rectangles may come from scripts with values near the ends of the int range.
    int64_t left = list->srcRect->left, top = list->srcRect->top, right = list->srcRect->right,
            bottom = list->srcRect->bottom;
    int64_t x = list->dstRect->left, y = list->dstRect->top;
    // A destination at x = -20 with source left 0 becomes x = 0 and left = 20. The source check
    // has to follow: if left is still negative, say -5, it becomes 0 and x moves to 5. That step
    // only raises x, so both are now 0 or more.
    if (x < 0) left -= x, x = 0;
    if (y < 0) top -= y, y = 0;
    if (left < 0) x -= left, left = 0;
    if (top < 0) y -= top, top = 0;
    int dw = 0, dh = 0;
    if (list->dstPlane == kBackBufferPlane) {
      dw = g_displayDevice.backBufferWidth;
      dh = g_displayDevice.backBufferHeight;
    } else if (list->dstPlane >= 0 && list->dstPlane < kPlaneCount) {
      dw = g_planeSizes[list->dstPlane].width;
      dh = g_planeSizes[list->dstPlane].height;
    }
    // What sticks out beyond the destination comes off the source: on a plane 640 wide a far edge
    // of 700 shortens the copy by 60.
    if (list->dstRect->right > dw) right -= int64_t(list->dstRect->right) - dw;
    if (list->dstRect->bottom > dh) bottom -= int64_t(list->dstRect->bottom) - dh;
    // Onto plane 1 in a recording pass: the planes are looked at without carrying out what was recorded.
    const bool recording = list->dstPlane == 1 && list->srcPlane >= 0 && IsScreenFrameRecording();
    Surface* d = recording ? PlaneSurfaceForRecording(1) : PlaneSurface(list->dstPlane);
    Surface* s = recording ? PlaneSurfaceForRecording(list->srcPlane) : PlaneSurface(list->srcPlane);
    if (!d || !s) continue;
    // The caller's far edge is not the surfaces': cut the copy at both surfaces' edges as well.
    right = std::min<int64_t>({right, platform::SurfaceWidth(s), left + (platform::SurfaceWidth(d) - x)});
    bottom = std::min<int64_t>({bottom, platform::SurfaceHeight(s), top + (platform::SurfaceHeight(d) - y)});
    if (right <= left || bottom <= top) continue;
    if (d == g_bandSurface) {
      // The source top moves down with y, so each row of the band shows what it would in the whole
      // copy. Several calls with adjoining bands together give the full picture.
      if (y < g_bandTop) top += g_bandTop - y, y = g_bandTop;
      bottom = std::min<int64_t>(bottom, top + (g_bandBottom - y));
      if (bottom <= top) continue;
    }
    // Inside both surfaces now, so every value fits in an int again.
    platform::SurfaceRect r{int(left), int(top), int(right), int(bottom)};
    const bool keyed = (list->flags & kBlitColourKey) != 0;
    // A copy the recording takes is not carried out here; one it refuses is done at once.
    if (recording && RecordScreenBlit(d, int(x), int(y), s, r, keyed)) continue;
    platform::BlitFast(d, int(x), int(y), s, &r, keyed);
  }
}

void StretchBlitList(const BlitEntry* list) {
  if (!list) return;
  for (; list->dstPlane != kEndOfBlitList; ++list) {
    if (!list->srcRect || !list->dstRect) continue;
    // In 64 bits, as BlitList; StretchSurface refuses what is not inside both surfaces.
    int64_t src[4] = {list->srcRect->left, list->srcRect->top, list->srcRect->right, list->srcRect->bottom};
    int64_t dst[4] = {list->dstRect->left, list->dstRect->top, list->dstRect->right, list->dstRect->bottom};
    for (int k = 0; k < 2; ++k)
      if (dst[k] < 0) src[k] -= dst[k], dst[k] = 0;
    Surface* d = PlaneSurface(list->dstPlane);
    Surface* s = PlaneSurface(list->srcPlane);
    if (!d || !s) continue;
    const int64_t extent[2] = {platform::SurfaceWidth(d), platform::SurfaceHeight(d)};
    for (int k = 0; k < 2; ++k)
      if (dst[2 + k] > extent[k]) src[2 + k] -= dst[2 + k] - extent[k], dst[2 + k] = extent[k];
    auto fits = [](const int64_t(&v)[4]) {
      for (int64_t e : v)
        if (e < INT32_MIN || e > INT32_MAX) return false;
      return true;
    };
    // Clipping can push a far-off coordinate out of the 32-bit range. Such an entry is dropped,
    // because narrowing the value would wrap it round to a place that might lie inside the
    // surface.
    if (!fits(src) || !fits(dst)) continue;  // outside every surface
    const RECT from{int32_t(src[0]), int32_t(src[1]), int32_t(src[2]), int32_t(src[3])};
    const RECT to{int32_t(dst[0]), int32_t(dst[1]), int32_t(dst[2]), int32_t(dst[3])};
    StretchSurface(&from, d, s, &to, nullptr, nullptr, 0, (list->flags & kStretchBlitColourKey) != 0);
  }
}

void BlitOne(PlaneId dst, PlaneId src, const RECT* srcRect, const RECT* dstRect, uint32_t flags) {
  // The second entry is the end mark that BlitList needs to stop.
  const BlitEntry list[] = {{dst, src, srcRect, dstRect, flags}, {kEndOfBlitList, 0, nullptr, nullptr, 0}};
  BlitList(list);
}

void StretchBlitOne(PlaneId dst, PlaneId src, const RECT* srcRect, const RECT* dstRect, uint32_t flags) {
  const BlitEntry list[] = {{dst, src, srcRect, dstRect, flags}, {kEndOfBlitList, 0, nullptr, nullptr, 0}};
  StretchBlitList(list);
}

// Draws rows first to last - 1 of a call that is already clipped. It checks neither positions nor
// formats, so these have to hold as BlendPlanes leaves them: each rectangle inside its surface,
// one depth for all three, and maskRows pointing at row first. Returns 0 only when a lock fails,
// before a pixel is written.
int BlendRows(const BlendCall& call) {
  Surface *sd = call.dst, *sa = call.a, *sb = call.b;
  const POINT posDst = call.posDst, posA = call.posA, posB = call.posB;
  const int w = call.width, first = call.first, last = call.last;
  const bool useMask = call.maskRows != nullptr;
  const bool keyed = (call.flags & ColourKey) != 0, additive = (call.flags & Additive) != 0;
  const uint32_t key = call.key;
  const int bits = platform::SurfaceFormatOf(sd).bitsPerPixel;
  LockSet locks;
  int pa, pb, pd;
  // Locked first and for writing, with only the rows this call draws. When a or b is the same
  // surface, the set hands back this lock.
  uint8_t* pixD = locks.Lock(sd, &pd, true, posDst.y + first, posDst.y + last);
  if (!pixD) return 0;
  const uint8_t* pixA = locks.Lock(sa, &pa, false);
  if (!pixA) return 0;
  const uint8_t* pixB = locks.Lock(sb, &pb, false);
  if (!pixB) return 0;

  const Channels c = ReadChannels();
  const int bpp = bits / 8;
  // The rows go top down unless the destination overlaps a source lower down in the same plane.
  const bool bottomUp = (sd == sa && posDst.y > posA.y) || (sd == sb && posDst.y > posB.y);
  // A destination on a source's own rows, shifted sideways, goes one pixel at a time in order (the
  // vector forms read a whole step before they write it).
  const bool sideways = (sd == sa && posDst.y == posA.y && posDst.x != posA.x) ||
                        (sd == sb && posDst.y == posB.y && posDst.x != posB.x);
  Row32 row32 = (!sideways && bits == 32 && ByteChannels(c)) ? PickRow32(useMask, additive, keyed) : nullptr;
  const uint32_t keep = c.mask[0] | c.mask[1] | c.mask[2];
  for (int k = first; k < last; ++k) {
    // Going bottom up, rows 2 to 4 (first 2, last 5) are drawn as 4, 3, 2. Each source row in an
    // overlap is then read before it is overwritten.
    int row = bottomUp ? first + last - 1 - k : k;
    uint8_t* d = pixD + size_t(posDst.y + row) * pd + size_t(posDst.x) * bpp;
    const uint8_t* ra = pixA + size_t(posA.y + row) * pa + size_t(posA.x) * bpp;
    const uint8_t* rb = pixB + size_t(posB.y + row) * pb + size_t(posB.x) * bpp;
    // Counted from first, not from row 0, because maskRows has been moved to the first drawn row
    // already.
    const uint8_t* m = useMask ? call.maskRows + size_t(row - first) * call.maskStride : nullptr;
    if (row32)
      row32(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint32_t*>(ra),
            reinterpret_cast<const uint32_t*>(rb), m, call.alpha, w, key, keep, c);
    else if (bits == 32)
      BlendRowScalar(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint32_t*>(ra),
                     reinterpret_cast<const uint32_t*>(rb), m, call.alpha, w, additive, keyed, key, c);
    else
      BlendRowScalar(reinterpret_cast<uint16_t*>(d), reinterpret_cast<const uint16_t*>(ra),
                     reinterpret_cast<const uint16_t*>(rb), m, call.alpha, w, additive, keyed, key, c);
  }
  return 1;
}

// Mixes b over a into dst. Returns 1 also when clipping leaves nothing to draw, and 0 for a
// missing plane, a missing or short mask, or planes of different depths. The destination is
// clipped before the sources are checked, so an area wholly outside it gives 1 even when a source
// is missing.
int BlendPlanes(PlaneId dst, PlaneId a, PlaneId b, POINT posDst, POINT posA, POINT posB, SIZE size,
                uint16_t alpha, const uint8_t* mask, uint32_t flags, size_t maskBytes) {
  // A plain alpha therefore stops just short of B: over 0, a value of 255 gives (255 × 255) >> 8 =
  // 254. Only a mask byte of 255 reaches alpha 256.
  if (alpha > 255) alpha = 255;
  // Onto plane 1 in a recording pass: the planes are looked at without carrying out what was recorded.
  const bool recording = dst == 1 && a >= 0 && b >= 0 && IsScreenFrameRecording();
  Surface* sd = recording ? PlaneSurfaceForRecording(1) : PlaneSurface(dst);
  if (!sd) return 0;
  Surface* sa = recording ? PlaneSurfaceForRecording(a) : PlaneSurface(a);
  Surface* sb = recording ? PlaneSurfaceForRecording(b) : PlaneSurface(b);
  const bool useMask = (flags & MaskAlpha) != 0;
  // Clip against the destination, then against both sources (reads never leave a plane).
  int32_t w = size.cx, h = size.cy;
  if (w <= 0 || h <= 0) return 1;
  {
    // Each round clips one plane and moves the start in the other two by the same amount, so the
    // three areas stay lined up. Later rounds only move starts inward and shorten the area, so
    // what was clipped before stays inside its plane.
    int32_t* ox[2] = {&posA.x, &posB.x};
    int32_t* oy[2] = {&posA.y, &posB.y};
    if (!ClipAxis(posDst.x, platform::SurfaceWidth(sd), w, ox)) return 1;
    if (!ClipAxis(posDst.y, platform::SurfaceHeight(sd), h, oy)) return 1;
  }
  if (!sa || !sb) return 0;
  {
    int32_t* ox[2] = {&posDst.x, &posB.x};
    int32_t* oy[2] = {&posDst.y, &posB.y};
    if (!ClipAxis(posA.x, platform::SurfaceWidth(sa), w, ox)) return 1;
    if (!ClipAxis(posA.y, platform::SurfaceHeight(sa), h, oy)) return 1;
  }
  {
    int32_t* ox[2] = {&posDst.x, &posA.x};
    int32_t* oy[2] = {&posDst.y, &posA.y};
    if (!ClipAxis(posB.x, platform::SurfaceWidth(sb), w, ox)) return 1;
    if (!ClipAxis(posB.y, platform::SurfaceHeight(sb), h, oy)) return 1;
  }
  const int bw = platform::SurfaceWidth(sb);
  if (useMask) {
    if (!mask) return 0;
    // The mask has one byte for each pixel of plane b and is addressed with b's position and
    // width. At posB (10, 2) with a 30 × 4 area and b 100 wide, the last row starts at 500 and 500
    // + 10 + 30 = 540 bytes are needed.
    size_t last = size_t(posB.y + h - 1) * bw + size_t(posB.x) + size_t(w);
    if (last > maskBytes) return 0;
  }
  const int bits = platform::SurfaceFormatOf(sd).bitsPerPixel;
  if (platform::SurfaceFormatOf(sa).bitsPerPixel != bits ||
      platform::SurfaceFormatOf(sb).bitsPerPixel != bits)
    return 0;

  // The key comes from b, the plane laid on top, cut to the bits the row functions compare; an
  // extra high bit would keep it from ever matching.
  const uint32_t key = platform::GetColourKey(sb) & (bits == 32 ? 0xFFFFFFu : 0xFFFFu);
  // Inside a row band only the band's rows are written; everything else (clipping, checks, locks)
  // is as without one, so that each band's call does what its share of the whole call does.
  int first = 0, last = h;
  // A blend at y 50 with height 100 and the band 80 to 120 gives first 30 and last 70. A band that
  // misses the area leaves first at or above last, and no row is drawn.
  if (sd == g_bandSurface)
    first = std::max(0, g_bandTop - posDst.y), last = std::min(h, g_bandBottom - posDst.y);
  const uint8_t* maskRows = nullptr;
  // With no row to draw the pointer stays at the start of the mask rather than being moved outside
  // it. It must not become null, since BlendRows takes null to mean a blend without a mask.
  if (useMask) maskRows = first < last ? mask + size_t(posB.y + first) * bw + size_t(posB.x) : mask;
  const BlendCall call{sd,    sa,   sb,    posDst, posA, posB,     w,
                       first, last, alpha, flags,  key,  maskRows, size_t(bw)};
  if (recording && RecordScreenBlend(call)) return 1;
  return BlendRows(call);
}

// Lays src over dst through a mask of size.cx × size.cy bytes. BlendPlanes steps through a mask by
// the width of its plane b, so src has to be exactly size.cx wide for the rows to line up.
int BlendPartThroughMask(PlaneId dst, PlaneId src, POINT at, SIZE size, const uint8_t* mask, double alpha) {
  if (!mask || size.cx <= 0 || size.cy <= 0) return 0;
  const size_t bytes = size_t(size.cx) * size_t(size.cy);
  std::vector<uint8_t> scaled;
  if (alpha < 1.0) {
    alpha = std::max(alpha, 0.0);
    scaled.resize(bytes);
    // The mask is scaled in a copy, so the caller's bytes stay as they are and the same mask can
    // be used for each step of a fade. At alpha 0.5 a byte of 200 becomes 100; an alpha of 1 or
    // more uses the mask unchanged.
    for (size_t i = 0; i < bytes; ++i) scaled[i] = uint8_t(int(mask[i] * alpha));
    mask = scaled.data();
  }
  return BlendPlanes(dst, dst, src, at, at, POINT{0, 0}, size, 0, mask, MaskAlpha, bytes);
}

// Every pixel with a mask byte other than 0 gets the full colour; the byte's size makes no
// difference, so edges are not smoothed.
int DrawCoverageMask(PlaneId plane, int colourIndex, int x, int y, int width, int height, int stride,
                     const uint8_t* mask) {
  if (!mask || colourIndex < 0 || colourIndex >= 48) return 0;
  if (x < 0) {
    // The mask start moves by what is cut off: at x = -3 with width 10, drawing begins with the
    // fourth mask byte of each row and 7 columns are left.
    mask += -x;
    width += x;
    x = 0;
  }
  if (y < 0) {
    mask += size_t(-y) * stride;
    height += y;
    y = 0;
  }
  if (width <= 0 || height <= 0) return 0;
  Surface* s = PlaneSurface(plane);
  if (!s) return 0;
  const int sw = platform::SurfaceWidth(s), sh = platform::SurfaceHeight(s);
  if (x >= sw || y >= sh) return 0;
  void* pixels;
  int pitch;
  if (platform::LockSurfaceRows(s, y, y + std::min(height, sh - y), &pixels, &pitch) != SurfaceResult::Ok)
    return 0;
  uint32_t rgb = g_textColours[colourIndex];
  // ConvertFillColour is given red in the low byte, as FillPlane is elsewhere here, so the table's
  // 0xFF634B is turned into 0x4B63FF.
  uint32_t colour = ConvertFillColour((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
  width = std::min(width, sw - x);
  height = std::min(height, sh - y);
  const bool wide = platform::SurfaceFormatOf(s).bitsPerPixel == 32;
  for (int row = 0; row < height; ++row) {
    const uint8_t* m = mask + size_t(row) * stride;
    uint8_t* line = static_cast<uint8_t*>(pixels) + size_t(y + row) * pitch;
    if (wide) {
      uint32_t* p = reinterpret_cast<uint32_t*>(line) + x;
      for (int i = 0; i < width; ++i)
        if (m[i]) p[i] = colour;
    } else {
      uint16_t* p = reinterpret_cast<uint16_t*>(line) + x;
      for (int i = 0; i < width; ++i)
        if (m[i]) p[i] = uint16_t(colour);
    }
  }
  platform::UnlockSurface(s);
  return 1;
}

// Plane 2005 is scratch space: it is made, filled with the colour, blended over the plane and
// freed, so no picture can be kept in it across this call. The result is 1 once the scratch plane
// was made, whether or not the blend drew something.
int DrawTranslucentRect(const RECT* rect, int alpha, PlaneId plane, int red, int green, int blue) {
  if (!rect) return 0;
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (!CreatePlane(2005, w, h)) return 0;
  FillPlane(2005,
            uint32_t(blue * 17 & 0xFF) << 16 | uint32_t(green * 17 & 0xFF) << 8 | uint32_t(red * 17 & 0xFF));
  BlendPlanes(plane, plane, 2005, POINT{rect->left, rect->top}, POINT{rect->left, rect->top}, POINT{0, 0},
              SIZE{w, h}, uint16_t(std::clamp(alpha, 0, 15) * 17), nullptr, 0);
  FreePlane(2005);
  return 1;
}

int InvertPlaneRect(RECT* rect, PlaneId plane) {
  Surface* s = PlaneSurface(plane);
  if (!s || !rect) return 0;
  const int maxX = std::min(1024, platform::SurfaceWidth(s)),
            maxY = std::min(768, platform::SurfaceHeight(s));
  // The clipped rectangle is written back to the caller, also when nothing is left of it and 0 is
  // returned.
  rect->left = std::clamp<int32_t>(rect->left, 0, maxX);
  rect->right = std::clamp<int32_t>(rect->right, 0, maxX);
  rect->top = std::clamp<int32_t>(rect->top, 0, maxY);
  rect->bottom = std::clamp<int32_t>(rect->bottom, 0, maxY);
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 0;
  void* pixels;
  int pitch;
  if (platform::LockSurfaceRows(s, rect->top, rect->bottom, &pixels, &pitch) != SurfaceResult::Ok) return 0;
  const int bpp = platform::SurfaceFormatOf(s).bitsPerPixel / 8;
  for (int y = rect->top; y < rect->bottom; ++y) {
    uint8_t* p = static_cast<uint8_t*>(pixels) + size_t(y) * pitch + size_t(rect->left) * bpp;
    // The rectangle is inverted as bytes, which works for both pixel sizes. Doing it again over
    // the same area restores it, because the spare bits are inverted as well.
    for (int i = 0, n = (rect->right - rect->left) * bpp; i < n; ++i) p[i] = uint8_t(~p[i]);
  }
  platform::UnlockSurface(s);
  return 1;
}

namespace {

// The save step of both mask fades; false when nothing can be saved (the mask then stays as it is).
bool SaveMaskRect(const RECT* rect, MaskRectBackup* backup, uint8_t* buffer, int stride) {
  // Cleared before the checks, so after a failed save RestoreMaskRect does nothing.
  backup->savedBytes = nullptr;
  backup->buffer = nullptr;
  if (!rect) return false;
  backup->rect = *rect;
  backup->stride = stride;
  backup->buffer = buffer;
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  // The stride is the only bound known here; the caller has to see to it that rect->bottom lies
  // within the buffer. On failure the fades leave the mask alone, since a change without a backup
  // could not be undone.
  if (!buffer || w <= 0 || h <= 0 || rect->left < 0 || rect->top < 0 || rect->right > stride) return false;
  backup->savedBytes = static_cast<uint8_t*>(std::malloc(size_t(w) * h));
  if (!backup->savedBytes) return false;
  // The rows are packed without gaps, w bytes each, which is the layout RestoreMaskRect counts on.
  for (int row = 0; row < h; ++row)
    std::memcpy(backup->savedBytes + size_t(row) * w, buffer + size_t(rect->top + row) * stride + rect->left,
                w);
  return true;
}

}  // namespace

MaskRectBackup* ScaleMaskRect(const RECT* rect, MaskRectBackup* backup, uint16_t factor, uint8_t* buffer,
                              int stride) {
  if (!backup || !SaveMaskRect(rect, backup, buffer, stride)) return backup;
  for (int y = rect->top; y < rect->bottom; ++y) {
    uint8_t* p = buffer + size_t(y) * stride;
    // The factor is in 256ths: 128 turns 200 into 100, and 256 leaves a byte as it is. The product
    // is kept in 16 bits, which holds every byte for factors up to 256.
    for (int x = rect->left; x < rect->right; ++x) p[x] = uint8_t(uint16_t(p[x] * factor) >> 8);
  }
  return backup;
}

MaskRectBackup* ScaleMaskRectGradient(const RECT* rect, MaskRectBackup* backup, uint16_t factorA,
                                      uint8_t* buffer, int stride, int direction, uint16_t factorB) {
  if (!backup || !SaveMaskRect(rect, backup, buffer, stride)) return backup;
  // The two factors may come in either order; direction alone decides which side is the faint one.
  // A width above 0 is sure here, since SaveMaskRect has refused the others, so the division below
  // cannot be by zero.
  const int a = std::min<int>(factorA, 256), b = std::min<int>(factorB, 256);
  const int lo = std::min(a, b), hi = std::max(a, b);
  const int width = rect->right - rect->left;
  const int step = (hi - lo) / width;
  for (int i = 0; i < width; ++i) {
    // Direction 0 grows from left to right, 1 from right to left, and other values use the lower
    // factor throughout. From 0 to 256 over 64 columns the step is 4, so direction 0 runs 0, 4, 8
    // and so on up to 252.
    int factor = direction == 0 ? lo + step * i : direction == 1 ? lo + step * (width - 1 - i) : lo;
    factor = std::min(factor, 255);
    for (int y = rect->top; y < rect->bottom; ++y) {
      uint8_t& v = buffer[size_t(y) * stride + rect->left + i];
      v = uint8_t((v * factor) >> 8);
    }
  }
  return backup;
}

// Writes the saved bytes back and frees them, so the mask buffer has to be alive still. Where two
// fades overlap, the later one has to be restored first, because its backup holds the bytes as the
// earlier one left them.
void RestoreMaskRect(MaskRectBackup* backup) {
  if (!backup || !backup->savedBytes) return;
  const RECT& r = backup->rect;
  const int w = r.right - r.left;
  if (backup->buffer)
    for (int row = 0; row < r.bottom - r.top; ++row)
      std::memcpy(backup->buffer + size_t(r.top + row) * backup->stride + r.left,
                  backup->savedBytes + size_t(row) * w, w);
  std::free(backup->savedBytes);
  backup->savedBytes = nullptr;  // a second restore does nothing
}

// Splits a pixel into bytes with the masks of g_pixelFormat, which must suit the depth given. At
// 16 bits the channels are shifted up but not stretched, so a full 5-bit channel gives 31 << 3 =
// 248. A depth other than 16, 24 or 32 leaves the three results untouched.
void UnpackPixel(int bitsPerPixel, const uint8_t* pixel, uint8_t* blue, uint8_t* green, uint8_t* red) {
  const PixelFormat& f = g_pixelFormat;
  uint32_t p;
  if (bitsPerPixel == 16) {
    uint16_t v;
    // Copied rather than read through a cast pointer, because the pixel address need not be
    // aligned.
    std::memcpy(&v, pixel, 2);
    *blue = uint8_t(((v & f.bMask) >> f.bLeftShift) << f.bRightShift);
    *green = uint8_t(((v & f.gMask) >> f.gLeftShift) << f.gRightShift);
    *red = uint8_t(((v & f.rMask) >> f.rLeftShift) << f.rRightShift);
    return;
  }
  if (bitsPerPixel == 24)
    p = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
  else if (bitsPerPixel == 32)
    std::memcpy(&p, pixel, 4);
  else
    return;
  *blue = uint8_t((p & f.bMask) >> f.bLeftShift);
  *green = uint8_t((p & f.gMask) >> f.gLeftShift);
  *red = uint8_t((p & f.rMask) >> f.rLeftShift);
}

// Gives a small picture of plane 1 as three byte planes, blue, then green, then red. On success
// the caller owns the block and releases it with free; on failure *out is null.
int CaptureScreenThumbnail(uint8_t** out) {
  if (!out) return 0;
  *out = nullptr;
  Surface* screen = PlaneSurface(1);
  if (!screen) return 0;
  // The factor is 15/128, so a 1024 × 768 screen gives 120 × 90; fractions are cut off.
  const int w = int(platform::SurfaceWidth(screen) * 0.1171875);
  const int h = int(platform::SurfaceHeight(screen) * 0.1171875);
  Surface* small = platform::CreateSurface(w, h, platform::SurfaceFormatOf(screen));
  if (!small) return 0;
  RECT whole{0, 0, platform::SurfaceWidth(screen), platform::SurfaceHeight(screen)}, target{0, 0, w, h};
  StretchSurface(&whole, small, screen, &target, nullptr, nullptr, g_gameConfig[ConfigIndex::SmoothScaling],
                 0);
  // Allocated before the lock, so giving up here needs no unlock.
  uint8_t* planes = static_cast<uint8_t*>(std::malloc(size_t(w) * h * 3));
  if (!planes) {
    platform::ReleaseSurface(small);
    return 0;
  }
  void* pixels;
  int pitch;
  if (platform::LockSurface(small, &pixels, &pitch) != SurfaceResult::Ok) {
    std::free(planes);
    platform::ReleaseSurface(small);
    return 0;
  }
  const int bits = platform::SurfaceFormatOf(small).bitsPerPixel;
  const size_t n = size_t(w) * h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = static_cast<uint8_t*>(pixels) + size_t(y) * pitch + size_t(x) * (bits / 8);
      size_t at = size_t(y) * w + x;
      // For 120 × 90 pixels n is 10800: blue starts at 0, green at 10800 and red at 21600. The
      // rows are packed without the surface's pitch.
      UnpackPixel(bits, p, &planes[at], &planes[n + at], &planes[2 * n + at]);
    }
  platform::UnlockSurface(small);
  platform::ReleaseSurface(small);
  *out = planes;
  return 1;
}
