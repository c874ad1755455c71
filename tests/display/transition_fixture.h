// A headless display with the output plane, the two pages and the test clock, for the transitions.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/transition.h"
#include "display_fixture.h"
#include "platform/clock.h"
#include "scene/scene.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/game.h"
#include "text/message.h"

// Puts the globals the transition engine reads into a known state before each test: a black old
// page, a white new page, a third colour on the output and a test clock starting at 5000 ms. A
// test starts a transition, moves the clock with At and reads pixels back through Px, IsNew and
// IsOld. TearDown frees the mask and rule buffers.
constexpr PlaneId kOldPage = 9, kNewPage = 10;

// Resets the records the engine reads, and makes planes 1, 9 (old, shown) and 10 (new, composing).
class TransitionTest : public DisplayDeviceTest {
 protected:
  void SetUp() override {
    DisplayDeviceTest::SetUp();
    platform::UseTestClock(true, 5000);
    g_transition = TransitionState{0, 0, 0, kOldPage, kNewPage, 0, 0, 0};
    g_gameConfig[ConfigIndex::FastEffects] = 0;
    g_scriptLock = 0;
    g_messageState.skipMode = g_messageState.skipThisMessage = 0;
    std::memset(g_scriptVariables, 0, sizeof g_scriptVariables);
    // A layer may still point at a mask held by an earlier test's local vector; clearing the
    // records drops such pointers.
    std::memset(g_layers, 0, sizeof g_layers);
    std::memset(&g_transitionLayerRedraw, 0, sizeof g_transitionLayerRedraw);
    g_transitionMask = AllocAlignedBuffer(kTransitionMaskSize, &g_transitionMaskBlock);
    ASSERT_NE(g_transitionMask, nullptr);
    std::memset(g_transitionMask, 0, kTransitionMaskSize);
    for (PlaneId p : {kTransitionOutputPlane, kOldPage, kNewPage}) ASSERT_EQ(CreatePlane(p, 1024, 768), 1);
    oldColour = Rgb(0, 0, 0);
    newColour = Rgb(255, 255, 255);
    FillPlane(kOldPage, 0x000000);
    FillPlane(kNewPage, 0xFFFFFF);
    // FillPlane takes red in the low byte, so 0x0000FF is the same red as Rgb(255, 0, 0) below. A
    // pixel that a transition leaves alone then matches neither page.
    FillPlane(kTransitionOutputPlane, 0x0000FF);  // neither page
    outColour = Rgb(255, 0, 0);
  }
  void TearDown() override {
    FreeRuleImage();
    // The block is what gets freed, not the aligned data pointer; the reset keeps a later TearDown
    // from freeing it twice.
    std::free(g_gameStartPictures.saveEffectRule.block);
    g_gameStartPictures.saveEffectRule = MaskBuffer{};
    std::free(g_transitionMaskBlock);
    g_transitionMaskBlock = nullptr;
    g_transitionMask = nullptr;
    platform::UseTestClock(false);
    DisplayDeviceTest::TearDown();
  }

  // A rule picture of the given size whose byte at (x, y) is f(x, y).
  template <class F>
  static void MakeRule(MaskBuffer* out, int width, int height, F f) {
    out->data = AllocAlignedBuffer(size_t(width) * height, &out->block);
    ASSERT_NE(out->data, nullptr);
    out->width = width, out->height = height;
    // Rows are packed without padding, and f's result wraps to a byte: 256 is stored as 0.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out->data[size_t(y) * width + x] = uint8_t(f(x, y));
  }
  template <class F>
  static void MakeRuleImage(int width, int height, F f) {
    MaskBuffer m{};
    MakeRule(&m, width, height, f);
    // The buffer now belongs to g_ruleImage, and FreeRuleImage in TearDown releases it.
    g_ruleImage.maskAlloc = m.block, g_ruleImage.mask = m.data;
    g_ruleImage.width = width, g_ruleImage.height = height;
  }

  static uint32_t Px(PlaneId plane, int x, int y) {
    return GetPixel(plane, x, y) & (g_pixelFormat.rMask | g_pixelFormat.gMask | g_pixelFormat.bMask) &
           0xFFFFFF;
  }
  bool IsNew(PlaneId plane, int x, int y) const { return Px(plane, x, y) == (newColour & 0xFFFFFF); }
  bool IsOld(PlaneId plane, int x, int y) const { return Px(plane, x, y) == (oldColour & 0xFFFFFF); }

  static void At(uint32_t ms) { platform::SetTestClock(5000 + ms); }

  uint32_t oldColour = 0, newColour = 0, outColour = 0;
};

// The 32-bit display only.
class TransitionTest32 : public TransitionTest {};
