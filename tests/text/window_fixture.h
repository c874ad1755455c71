// A headless display with the message window's planes, a game folder holding a small skin in
// "CHIP.ARC", and a prepared message.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/glyph.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "resources/zok_writer.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/main_window.h"
#include "tests/display/display_fixture.h"
#include "tests/support/archive_builder.h"
#include "tests/support/game_state.h"
#include "text/layout.h"
#include "text/message.h"
#include "text/reveal.h"
#include "text/window.h"

// Builds a window skin in memory from flat colours, plain masks and a hit map, so that tests can
// predict exact pixels and positions. SkinMembers turns a SkinSpec into archive members and
// WriteSkin stores them in the fixture's folder, which SetUp has already made the game folder; the
// test then calls LoadWindowSkin itself. DisplayMessage only prepares and lays out the text, and
// later UpdateWindowText calls reveal it. Nearly all of this state is global, so SetUp resets it
// and TearDown releases it around each test.
inline std::string Sj(const char* utf8) { return platform::Utf8ToCp932(utf8); }

// Button b (1..8) stands at x 850 + 20 (b - 1), y 10, 8 x 8; frame 49 (the name box) at (10, 0).
inline int ButtonX(int b) { return 850 + 20 * (b - 1); }

struct SkinSpec {
  int frames = 49;
  // Any width but 1024 makes the mask disagree with its picture, which LoadWindowSkin is expected
  // to refuse.
  int baseMaskWidth = 1024;  // frame 1's mask
  bool hitMap = true;
  uint8_t baseRed = 200;  // frame 1 is this red
};

// The planes follow one another instead of interleaving: pixel i has its blue at i, green at n + i
// and red at 2n + i.
inline ZokFrameImage Solid(int w, int h, int x, int y, uint8_t b, uint8_t g, uint8_t r) {
  ZokFrameImage f;
  f.width = w, f.height = h, f.x = x, f.y = y;
  const size_t n = size_t(w) * h;
  f.planes.resize(3 * n);
  for (size_t i = 0; i < n; ++i) f.planes[i] = b, f.planes[n + i] = g, f.planes[2 * n + i] = r;
  return f;
}

inline ZokFrameImage MaskOf(int w, int h, uint8_t value) {
  ZokFrameImage f;
  f.width = w, f.height = h;
  f.planes.assign(size_t(w) * h, value);
  return f;
}

// Pictures and masks are pushed in pairs so that both lists keep the same frame numbering. EXPECT
// is used because ASSERT cannot return from a function with a result.
inline ArchiveMembers SkinMembers(int n, const SkinSpec& spec) {
  std::vector<ZokFrameImage> frames, masks;
  for (int k = 1; k <= spec.frames; ++k) {
    if (k == 1) {
      frames.push_back(Solid(1024, 190, 0, 0, 0, 0, spec.baseRed));
      ZokFrameImage m = MaskOf(spec.baseMaskWidth, 190, 255);
      // The left 100 columns are transparent, which gives tests a part of the window that neither
      // draws nor hits. The min keeps a narrower mask from being written past its row.
      for (int y = 0; y < 190; ++y)
        for (int x = 0; x < std::min(100, spec.baseMaskWidth); ++x)
          m.planes[size_t(y) * spec.baseMaskWidth + x] = 0;
      masks.push_back(m);
    } else if (k <= 28) {
      // Frames 2 to 25 are three states of eight buttons: frame 13 gives state 11 / 8 = 1 and
      // button 11 % 8 + 1 = 4.
      const int state = (k - 2) / 8, button = (k - 2) % 8 + 1;
      // Frames 26 to 28 hold the fourth state, which only buttons 1, 3 and 6 have.
      const int b = k >= 26 ? (k == 26 ? 1 : k == 27 ? 3 : 6) : button;
      const uint8_t v = uint8_t(60 + 60 * (k >= 26 ? 3 : state));
      frames.push_back(Solid(8, 8, ButtonX(b), 10, v, v, 0));
      masks.push_back(MaskOf(8, 8, 255));
    } else if (k == 49) {
      frames.push_back(Solid(300, 40, 10, 0, 0, 200, 200));
      masks.push_back(MaskOf(300, 40, 255));
    } else {
      // Invisible filler that keeps frame 49 at its number and pads skins with more frames.
      frames.push_back(Solid(4, 4, 0, 0, 1, 1, 1));
      masks.push_back(MaskOf(4, 4, 0));
    }
  }
  std::vector<uint8_t> zok, msk, hit;
  EXPECT_TRUE(BuildZokFile(kZokfMagic, 24, frames, zok));
  EXPECT_TRUE(BuildZokFile(kZokfMagic, 8, masks, msk));
  // Each pixel holds the button number under it, 0 elsewhere; button 3 fills x 890 to 897, y 10 to
  // 17.
  ZokFrameImage hitMap = MaskOf(1024, 190, 0);
  for (int b = 1; b <= 8; ++b)
    for (int y = 10; y < 18; ++y)
      for (int x = ButtonX(b); x < ButtonX(b) + 8; ++x) hitMap.planes[size_t(y) * 1024 + x] = uint8_t(b);
  EXPECT_TRUE(BuildZokFile(kZokfMagic, 8, {hitMap}, hit));
  ArchiveMembers members = {{"WinBase" + std::to_string(n) + ".zok", zok},
                            {"WinBase" + std::to_string(n) + ".msk", msk}};
  if (spec.hitMap) members.push_back({"Winip" + std::to_string(n) + ".msk", hit});
  // The choice rows that load with the skin: normal, highlighted, decided.
  for (int row = 0; row < 3; ++row) {
    std::vector<uint8_t> picture, mask;
    const uint8_t v = uint8_t(80 + 60 * row);
    EXPECT_TRUE(BuildZokFile(kZokfMagic, 24, {Solid(532, 49, 0, 0, v, 0, 0)}, picture));
    EXPECT_TRUE(BuildZokFile(kZokfMagic, 8, {MaskOf(532, 49, 255)}, mask));
    const std::string stem = "SelWnd" + std::to_string(n) + std::to_string(row);
    members.push_back({stem + ".zok", picture});
    members.push_back({stem + ".msk", mask});
  }
  return members;
}

class MessageWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearLeftoverGameState();
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder_.File("").c_str());
    g_gameConfig = {};
    // At level 11 the base covers the background completely, so its colours can be compared
    // unblended.
    g_gameConfig[ConfigIndex::WindowOpacity] = 11;
    // The window is 190 rows high, so 768 - 190 = 578 is the lowest position that keeps it on
    // screen.
    g_gameConfig[ConfigIndex::MessageWindowY] = 700;  // drawn at 578
    g_gameConfig[ConfigIndex::UseCustomFont] = 1;
    std::strcpy(g_gameConfig.fontFace, Sj("ＭＳ ゴシック").c_str());
    g_messageState.skin = -1;
    g_messageWindowFade = {};
    g_messageWindowSkin = {};
    ASSERT_EQ(CreatePlane(1, 1024, 768), 1);
    FillPlane(1, 0);
    for (PlaneId p : {2, 3, 4}) ASSERT_EQ(CreatePlane(p, 1024, 190), 1);
    ASSERT_EQ(AllocMessageTextCoverage(), 1);
    g_fontAntialias = 1;
    platform::UseTestClock(true, 1000);
  }
  // Runs even when an ASSERT in SetUp has failed. The skin, coverage and glyph caches go before
  // the display device.
  void TearDown() override {
    FreeWindowSkin();
    FreeMessageTextCoverage();
    DestroyGlyphCaches();
    g_textFadeQueue.count = 0;
    g_linkRegions.clear();
    platform::UseTestClock(false);
    ReleaseDisplayDevice();
    SetDisplayOverride(0, 0, 0, 0);
    g_gameConfig = {};
  }
  // A test that needs two skins at once joins their member lists and writes a single archive
  // itself.
  void WriteSkin(int n, const SkinSpec& spec = {}) {
    ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), SkinMembers(n, spec)));
  }

  // Prepares a message as the message instruction does and displays it.
  static void DisplayMessage(const std::string& raw) {
    MessageState& m = g_messageState;
    const int skin = m.skin;
    const uint32_t hidden = m.hiddenByUser;
    std::memset(m.byteWait, 0, sizeof m.byteWait);
    std::memset(m.byteEffect, 0, sizeof m.byteEffect);
    std::memset(m.byteLayout, 0, sizeof m.byteLayout);
    // All bits set instead of zero, so that an unlinked byte does not read as link number 0.
    std::memset(m.byteLink, 0xFF, sizeof m.byteLink);
    m.skin = skin, m.hiddenByUser = hidden;
    m.bytesShown = 0, m.fullyShown = 0, m.keepText = 0, m.allAtOnce = 0, m.codesOnly = 1, m.fontPercent = 100;
    m.pendingMovePos = -1, m.linkCount = 0, m.lineAlign[0] = m.lineAlign[1] = m.lineAlign[2] = 0;
    // Both start set: waiting drops once the message releases the script, while waitClick can stay
    // set with the text on screen.
    m.waitClick = m.waiting = 1;
    std::strncpy(g_messageText, raw.c_str(), kMessageBytes - 1);
    ParseRubyMarkup(g_messageText, 0);
    PrepareMessageText(m.textColour, g_messageText, 0, 0);
    // Comes before the layout so that line positions take its breaks into account.
    ApplyKinsokuBreaks(g_messageText);
    LayoutMessageLines();
  }

  TempFolder folder_;
};
