// The voice panning table: reading "pan.dat" (and refusing damaged ones), finding the speaker of a
// voice among the sprite layers, the pan of a sprite against its anchor and the voice-pan switch.
#include "devices/sound/voice_pan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resources/record_io.h"
#include "scene/scene.h"
#include "scene/sprite_parts.h"
#include "shell/config.h"

namespace {

struct Rec {
  int32_t anchorX;
  std::string image, prefix;
};

std::vector<uint8_t> PanFile(int32_t count, const std::vector<Rec>& recs) {
  std::vector<uint8_t> bytes(4 + recs.size() * kPanRecordFileSize);
  RecordWriter out{bytes.data()};
  out.I32(count);
  for (const Rec& r : recs) {
    out.I32(r.anchorX);
    char image[kPanImageNameBytes] = {}, prefix[kPanVoicePrefixBytes] = {};
    std::memcpy(image, r.image.data(), std::min(r.image.size(), sizeof image));
    std::memcpy(prefix, r.prefix.data(), std::min(r.prefix.size(), sizeof prefix));
    out.Bytes(image, sizeof image);
    out.Bytes(prefix, sizeof prefix);
  }
  return bytes;
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = ::testing::TempDir() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

TEST(PanTableFile, ReadsRecordsInOrder) {
  auto bytes = PanFile(2, {{-120, "ch01a", "v_aki"}, {300, "CH02", ""}});
  bytes.push_back(0x55);  // bytes after the records are not part of the table
  PanTable t = LoadPanTable(WriteTemp("pan_good.dat", bytes).c_str());
  ASSERT_EQ(t.count, 2);
  ASSERT_EQ(t.records.size(), 2u);
  EXPECT_EQ(t.records[0].anchorX, -120);
  EXPECT_STREQ(t.records[0].imageName, "ch01a");
  EXPECT_STREQ(t.records[0].voicePrefix, "v_aki");
  EXPECT_EQ(t.records[1].anchorX, 300);
  EXPECT_STREQ(t.records[1].imageName, "CH02");
  EXPECT_STREQ(t.records[1].voicePrefix, "");
}

// A file shorter than its count keeps the records it holds; the missing ones, and the missing
// bytes of a cut last one, are zero (empty names, which only an empty picture name matches).
TEST(PanTableFile, AShortFileKeepsItsRecordsAndZeroFillsTheRest) {
  auto cut = PanFile(2, {{1, "a", "b"}, {7, "c", "d"}});
  cut.resize(4 + 32 + 4 + 1);  // the second record's anchor and the first byte of its name
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int count;
    int32_t lastAnchor;
  } cases[] = {
      {"count beyond the records", PanFile(3, {{1, "a", "b"}, {2, "c", "d"}}), 3, 0},
      {"last record cut", cut, 2, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const PanTable& t : {LoadPanTable(WriteTemp("pan_short.dat", c.bytes).c_str()),
                              ParsePanTable(c.bytes.data(), c.bytes.size())}) {
      ASSERT_EQ(t.count, c.count);
      ASSERT_EQ(t.records.size(), size_t(c.count));
      EXPECT_EQ(t.records[0].anchorX, 1);
      EXPECT_STREQ(t.records[0].imageName, "a");
      EXPECT_STREQ(t.records[0].voicePrefix, "b");
      EXPECT_EQ(t.records.back().anchorX, c.lastAnchor);
      EXPECT_EQ(FindPanRecord(t, "A", 2), &t.records[0]);
      EXPECT_STREQ(t.records.back().voicePrefix, "");
    }
  }
}

TEST(PanTableFile, UnusableFilesGiveAnEmptyTable) {
  auto unterminatedImage = PanFile(1, {{1, "abcdefghijklm", "v"}});     // 13 bytes, no zero
  auto unterminatedPrefix = PanFile(1, {{1, "a", "abcdefghijklmno"}});  // 15 bytes, no zero
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty file", {}},
      {"short count", {2, 0, 0}},
      {"negative count", PanFile(-1, {{1, "a", "b"}})},
      {"huge count", PanFile(0x7fffffff, {{1, "a", "b"}})},
      {"image name without its zero", unterminatedImage},
      {"voice prefix without its zero", unterminatedPrefix},
  };
  for (const Case& c : cases) {
    PanTable t = LoadPanTable(WriteTemp("pan_bad.dat", c.bytes).c_str());
    EXPECT_EQ(t.count, 0) << c.what;
    EXPECT_TRUE(t.records.empty()) << c.what;
    PanTable m = ParsePanTable(c.bytes.data(), c.bytes.size());
    EXPECT_TRUE(m.records.empty()) << c.what;
  }
  EXPECT_TRUE(LoadPanTable((::testing::TempDir() + "no_such_pan.dat").c_str()).records.empty());
  EXPECT_EQ(PanFile(0, {}).size(), 4u);
  EXPECT_TRUE(LoadPanTable(WriteTemp("pan_zero.dat", PanFile(0, {})).c_str()).records.empty());
}

TEST(PanTableFile, CreateAndDestroy) {
  ASSERT_EQ(CreatePanTable(WriteTemp("pan_create.dat", PanFile(1, {{5, "x", ""}})).c_str()), 1);
  ASSERT_NE(g_panTable, nullptr);
  EXPECT_EQ(g_panTable->records.size(), 1u);
  // A missing file is no start-up failure: the table is there and empty.
  ASSERT_EQ(CreatePanTable((::testing::TempDir() + "no_such_pan.dat").c_str()), 1);
  ASSERT_NE(g_panTable, nullptr);
  EXPECT_TRUE(g_panTable->records.empty());
  DestroyPanTable();
  EXPECT_EQ(g_panTable, nullptr);
}

class VoicePanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(layers_, 0, sizeof layers_);
    g_gameConfig[ConfigIndex::VoicePanOff] = 0;
    auto bytes = PanFile(5, {{400, "aki", "v_aki"},
                             {400, "AKI", "v_"},  // same picture again: never reached
                             {100, "mio", ""},    // empty prefix: every voice
                             {0, "ren_l", "V_Ren"},
                             {-50, "wide", "w"}});
    table_ = ParsePanTable(bytes.data(), bytes.size());
    ASSERT_EQ(table_.records.size(), 5u);
    saved_ = g_panTable;
    g_panTable = &table_;
  }
  void TearDown() override {
    g_panTable = saved_;
    g_gameConfig[ConfigIndex::VoicePanOff] = 0;
  }
  // A visible sprite layer showing `width` pixels of `image` at x.
  void Sprite(int layer, const char* image, int32_t x, int32_t width, int visible = 1) {
    LayerRecord& l = layers_[layer];
    l.visible = visible;
    std::strncpy(l.imageName, image, sizeof l.imageName);
    l.srcRect = {10, 0, 10 + width, 400};
    l.dstRect = {x, 0, x + width, 400};
  }
  LayerRecord layers_[kLayerCount];
  PanTable table_;
  PanTable* saved_ = nullptr;
};

TEST_F(VoicePanTest, SpriteNotAtItsAnchor) {
  struct Case {
    int32_t offset, width, pan;
  } cases[] = {
      {331, 300, 500},                                         // 331 / (150 + 512)
      {-331, 300, -500},   {0, 300, 0},     {662, 300, 1000},  // exactly fully right
      {5000, 300, 1000},                                       // clamped
      {-5000, 300, -1000}, {100, 301, 151},  // 100 / (150 + 512): the half width 150.5 is cut to 150
      {-1, 0, -1},                           // truncated towards zero: -1000 / 512 = -1.95
  };
  for (const Case& c : cases) {
    Sprite(2, "aki", 400 + c.offset, c.width);
    int32_t anchor = -7, layer = -7;
    EXPECT_EQ(ComputeVoicePan("v_aki_001", layers_, &anchor, &layer), c.pan) << c.offset << " " << c.width;
    EXPECT_EQ(anchor, 400);
    EXPECT_EQ(layer, 2);
    EXPECT_EQ(ComputeSpritePan(layers_[2], 400), c.pan);
  }
  // A source rectangle that makes the divisor zero: fully to one side, or centred at the anchor.
  layers_[2].srcRect = {1024, 0, 0, 0};
  EXPECT_EQ(ComputeSpritePan(layers_[2], 400), -1000);
  layers_[2].dstRect.left = 400;
  EXPECT_EQ(ComputeSpritePan(layers_[2], 400), 0);
}

TEST_F(VoicePanTest, FindsTheSpeaker) {
  struct Case {
    const char* what;
    const char* voice;
    int pan, layer;  // pan 9999: no speaker
  } cases[] = {
      {"prefix and picture ignore case", "V_REN_003.ogg", 500, 4},
      {"first record of a picture decides", "v_other", 9999, 0},
      {"a hidden layer is never the speaker", "zzz", 9999, 0},
      {"prefix longer than the name", "v_ak", 9999, 0},
  };
  Sprite(1, "AkI", 400, 300);     // record 0 (and its duplicate)
  Sprite(3, "mio", 100, 200, 0);  // hidden: skipped
  Sprite(4, "REN_L", 331, 300);
  for (const Case& c : cases) {
    int32_t anchor = -7, layer = -7;
    int pan = ComputeVoicePan(c.voice, layers_, &anchor, &layer);
    EXPECT_EQ(pan, c.pan) << c.what;
    if (c.pan == kVoicePanNoSpeaker) {
      EXPECT_EQ(anchor, -7) << c.what;
      EXPECT_EQ(layer, -7) << c.what;
    } else {
      EXPECT_EQ(layer, c.layer) << c.what;
    }
  }
  // An empty prefix matches any voice.
  int32_t anchor = 0, layer = 0;
  layers_[3].visible = 1;
  EXPECT_EQ(ComputeVoicePan("zzz", layers_, &anchor, &layer), 0);
  EXPECT_EQ(layer, 3);
  layers_[3].visible = 0;
  // The lowest matching layer wins; the background is never a speaker.
  Sprite(0, "mio", 999, 300);
  Sprite(5, "mio", 100, 300);
  EXPECT_EQ(ComputeVoicePan("v_aki_1", layers_, &anchor, &layer), 0);
  EXPECT_EQ(layer, 1);
  EXPECT_EQ(ComputeVoicePan("x", layers_, &anchor, &layer), 0);
  EXPECT_EQ(layer, 5);
  EXPECT_EQ(anchor, 100);
  // A sixteen-byte layer name with no zero matches nothing and is not read past.
  std::memset(layers_[6].imageName, 'w', sizeof layers_[6].imageName);
  layers_[6].visible = 1;
  layers_[5].visible = 0;
  EXPECT_EQ(ComputeVoicePan("w1", layers_, &anchor, &layer), kVoicePanNoSpeaker);
}

TEST_F(VoicePanTest, NoTableOrEmptyTable) {
  Sprite(1, "aki", 731, 300);
  int32_t anchor = 0, layer = 0;
  g_panTable = nullptr;
  EXPECT_EQ(ComputeVoicePan("v_aki", layers_, &anchor, &layer), kVoicePanNoSpeaker);
  PanTable empty;
  g_panTable = &empty;
  EXPECT_EQ(ComputeVoicePan("v_aki", layers_, &anchor, &layer), kVoicePanNoSpeaker);
  // An empty table's zero-filled records would match an unnamed layer: there are none.
  Sprite(2, "", 0, 300);
  EXPECT_EQ(ComputeVoicePan("v_aki", layers_, &anchor, &layer), kVoicePanNoSpeaker);
}

TEST_F(VoicePanTest, LinePanAndPanOffSwitch) {
  Sprite(2, "aki", 731, 300);
  struct Case {
    int32_t storedPan, followsLayer, layer;
    int32_t pan, panOff;  // without and with ConfigIndex::VoicePanOff
  } cases[] = {
      {kAutoVoicePan, 1, 2, 500, 0},  // follows its sprite
      {kAutoVoicePan, 0, 0, 0, 0},    // automatic, no speaker found: centred
      {-7, 0, 0, -70, 0},             // the script's pan in tenths
      {10, 0, 0, 100, 0},
      {kAutoVoicePan, 1, 9, 0, 0},  // a layer number out of range pans nothing
  };
  for (const Case& c : cases) {
    LipSyncRecord line{};
    line.storedPan = c.storedPan;
    line.followsLayer = c.followsLayer;
    line.layer = c.layer;
    line.anchorX = 400;
    g_gameConfig[ConfigIndex::VoicePanOff] = 0;
    EXPECT_EQ(VoiceLinePan(line, layers_), c.pan) << c.storedPan << " " << c.layer;
    g_gameConfig[ConfigIndex::VoicePanOff] = 1;
    EXPECT_EQ(VoiceLinePan(line, layers_), c.panOff) << c.storedPan << " " << c.layer;
  }
}

}  // namespace
