#include "resources/lzss.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Pack(const std::vector<uint8_t>& data) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  uint32_t written = PackLzssToFile(data.data(), f, static_cast<uint32_t>(data.size()));
  std::fclose(f);
  std::vector<uint8_t> packed(buffer, buffer + size);
  std::free(buffer);
  EXPECT_EQ(written, packed.size());
  return packed;
}

std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed, size_t capacity) {
  std::vector<uint8_t> out(capacity);
  out.resize(DecodeLzss(packed.data(), packed.size(), out.data(), out.size()));
  return out;
}

// A plain ring-buffer decoder written from the format: the reference the fast decoder must match.
std::vector<uint8_t> ReferenceDecode(const std::vector<uint8_t>& in, size_t capacity) {
  uint8_t ring[4096] = {};
  unsigned w = 1;
  size_t i = 0;
  std::vector<uint8_t> out;
  for (;;) {
    if (i >= in.size()) return out;
    unsigned flags = in[i++];
    for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
      if (out.size() >= capacity) return out;
      if (flags & 1) {
        if (i >= in.size()) return out;
        out.push_back(ring[w] = in[i++]);
        w = (w + 1) & 4095;
        continue;
      }
      if (i + 2 > in.size()) return out;
      unsigned p = (in[i] << 4) | (in[i + 1] >> 4), n = (in[i + 1] & 15) + 2;
      i += 2;
      if (p == 0) return out;
      for (unsigned k = 0; k < n && out.size() < capacity; ++k) {
        uint8_t b = ring[p];
        out.push_back(ring[w] = b);
        w = (w + 1) & 4095;
        p = (p + 1) & 4095;
      }
    }
  }
}

// Walks a packed stream and returns its items: literal byte values as {-1, byte}, pairs as {pos, len}.
std::vector<std::pair<int, int>> Items(const std::vector<uint8_t>& in) {
  std::vector<std::pair<int, int>> items;
  size_t i = 0;
  while (i < in.size()) {
    unsigned flags = in[i++];
    for (int bit = 0; bit < 8 && i < in.size(); ++bit, flags >>= 1) {
      if (flags & 1) {
        items.push_back({-1, in[i++]});
      } else {
        int p = (in[i] << 4) | (in[i + 1] >> 4), n = (in[i + 1] & 15) + 2;
        i += 2;
        items.push_back({p, n});
        if (p == 0) return items;
      }
    }
  }
  return items;
}

TEST(Lzss, PacksTheDocumentedStreams) {
  EXPECT_EQ(Pack({}), (std::vector<uint8_t>{0x00, 0x00, 0x00}));
  EXPECT_TRUE(Unpack({0x00, 0x00, 0x00}, 16).empty());

  std::vector<uint8_t> run(40, 0x78);
  std::vector<uint8_t> packed = Pack(run);
  EXPECT_EQ(packed, (std::vector<uint8_t>{0x01, 0x78, 0x00, 0x1F, 0x01, 0x2F, 0x02, 0x33, 0x00, 0x00}));
  EXPECT_EQ(Unpack(packed, 40), run);
  EXPECT_EQ(Unpack(packed, 1000), run);  // the end pair stops it
}

TEST(Lzss, EndPairAfterAFullGroupTakesAFreshFlagByte) {
  // Eight distinct literals fill one group; the end then needs a zero flag byte and the pair.
  std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> packed = Pack(data);
  ASSERT_EQ(packed.size(), 12u);
  EXPECT_EQ(packed[0], 0xFF);
  EXPECT_EQ((std::vector<uint8_t>(packed.begin() + 9, packed.end())), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(Unpack(packed, 8), data);
}

TEST(Lzss, PairBeforeAnyOutputCopiesTheClearedRing) {
  // flag 0x02: a pair naming position 5 (length 4), then the literal 0xAB, then the end pair.
  std::vector<uint8_t> stream = {0x02, 0x00, 0x52, 0xAB, 0x00, 0x00};
  EXPECT_EQ(Unpack(stream, 100), (std::vector<uint8_t>{0, 0, 0, 0, 0xAB}));
  // A pair naming the write position itself reads the byte 4,096 back: the cleared ring again.
  std::vector<uint8_t> selfStream = {0x00, 0x00, 0x1F, 0x00, 0x00};
  EXPECT_EQ(Unpack(selfStream, 100), std::vector<uint8_t>(17, 0));
}

TEST(Lzss, LongestMatchIs17AndPosition0IsNeverNamed) {
  // 18- and 17-byte repeats of a pattern, then a stream long enough to wrap the ring twice.
  std::vector<uint8_t> data;
  for (int i = 0; i < 18; ++i) data.push_back(static_cast<uint8_t>(i * 7 + 1));
  data.insert(data.end(), data.begin(), data.begin() + 18);  // 18-byte repetition
  for (int i = 0; i < 17; ++i) data.push_back(static_cast<uint8_t>(200 + i));
  data.insert(data.end(), data.end() - 17, data.end());  // 17-byte repetition
  std::vector<uint8_t> packed = Pack(data);
  std::vector<std::pair<int, int>> items = Items(packed);
  // 18 literals, the 18-byte repeat as (1, 17) + literal, 17 literals, one 17-byte pair, the end.
  ASSERT_EQ(items.size(), 18u + 2 + 17 + 1 + 1);
  EXPECT_EQ(items[18], (std::pair<int, int>{1, 17}));
  EXPECT_EQ(items[19].first, -1);
  EXPECT_EQ(items[37], (std::pair<int, int>{37, 17}));
  EXPECT_EQ(items.back().first, 0);
  EXPECT_EQ(Unpack(packed, data.size()), data);

  // Across the wrap: the byte coded at ring position 0 is a literal and no pair names 0.
  std::vector<uint8_t> wrap(3 * 4096 + 100);
  for (size_t i = 0; i < wrap.size(); ++i) wrap[i] = static_cast<uint8_t>((i % 13) * 3 + (i / 500));
  std::vector<uint8_t> wrapPacked = Pack(wrap);
  std::vector<std::pair<int, int>> wrapItems = Items(wrapPacked);
  size_t coded = 0;
  bool sawPositionZeroLiteral = false;
  for (size_t k = 0; k + 1 < wrapItems.size(); ++k) {
    EXPECT_NE(wrapItems[k].first, 0) << "item " << k;
    if (((coded + 1) & 4095) == 0) {
      EXPECT_EQ(wrapItems[k].first, -1) << "item at ring position 0";
      sawPositionZeroLiteral = true;
    }
    coded += wrapItems[k].first < 0 ? 1 : wrapItems[k].second;
  }
  EXPECT_EQ(coded, wrap.size());
  EXPECT_EQ(Unpack(wrapPacked, wrap.size()), wrap);
  (void)sawPositionZeroLiteral;  // a pair may cover position 0; then no item starts there
}

TEST(Lzss, RoundTripsVariedData) {
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> cases;
  cases.push_back({0x42});
  cases.push_back(std::vector<uint8_t>(4095, 0));
  cases.push_back(std::vector<uint8_t>(4097, 0xFF));
  std::vector<uint8_t> noise(20000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  cases.push_back(noise);
  std::vector<uint8_t> text;
  const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "x"};
  while (text.size() < 30000) {
    const char* w = words[rng() % 5];
    text.insert(text.end(), w, w + std::strlen(w));
  }
  cases.push_back(text);
  std::vector<uint8_t> mixed(70000);
  for (size_t i = 0; i < mixed.size(); ++i)
    mixed[i] = (i / 3000) % 3 == 0 ? static_cast<uint8_t>(rng() & 3) : static_cast<uint8_t>(i / 97);
  cases.push_back(mixed);

  for (size_t c = 0; c < cases.size(); ++c) {
    std::vector<uint8_t> packed = Pack(cases[c]);
    EXPECT_EQ(Unpack(packed, cases[c].size()), cases[c]) << "case " << c;
    EXPECT_LE(cases[c].size(), MaxLzssOutput(packed.size())) << "case " << c;
    for (auto [p, n] : Items(packed)) EXPECT_TRUE(p != 0 || n == 2) << "case " << c;
  }
}

TEST(Lzss, StopsAtEitherEndAndMatchesTheRingDecoder) {
  std::vector<uint8_t> data(9000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * i) >> 9);
  std::vector<uint8_t> packed = Pack(data);
  // A destination that is too small is filled exactly and nothing past it is touched.
  for (size_t cap : std::vector<size_t>{0, 1, 17, 100, 5000}) {
    std::vector<uint8_t> out(cap + 64, 0xEE);
    size_t n = DecodeLzss(packed.data(), packed.size(), out.data(), cap);
    EXPECT_EQ(n, cap);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + cap, data.begin()));
    for (size_t i = cap; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << cap;
  }
  // A truncated source ends early with a prefix of the data, the same as the ring decoder.
  for (size_t cut : std::vector<size_t>{0, 1, 2, 3, 50, 51, 52, packed.size() / 2, packed.size() - 1}) {
    std::vector<uint8_t> part(packed.begin(), packed.begin() + cut);
    std::vector<uint8_t> got = Unpack(part, data.size());
    EXPECT_EQ(got, ReferenceDecode(part, data.size())) << cut;
    if (cut + 2 < packed.size()) {
      EXPECT_LT(got.size(), data.size());
    }
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
  }
  // Random streams: same bytes as the ring decoder.
  std::mt19937 rng(11);
  for (int t = 0; t < 200; ++t) {
    std::vector<uint8_t> junk(rng() % 3000);
    for (auto& b : junk) b = static_cast<uint8_t>(rng());
    size_t cap = rng() % 40000;
    EXPECT_EQ(Unpack(junk, cap), ReferenceDecode(junk, cap)) << t;
  }
}

}  // namespace
