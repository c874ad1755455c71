// The face portrait, the overlay picture, the screen frame, the ticker, the target markers and the
// captions on a headless 32-bit display, with their pictures in a "CHIP.ARC" of their own.
#include "scene/overlays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "resources/zok.h"
#include "scene/face_portrait.h"
#include "script/messages.h"
#include "script/script.h"
#include "shell/config.h"
#include "tests/text/window_fixture.h"
#include "text/message.h"
#include "text/window.h"

namespace {

constexpr uint32_t kScene = 0x204060;
constexpr uint32_t kGreenPen = 0x00E100;

// A picture whose colour tells its column: red 0x80, blue the column.
ZokFrameImage Columns(int w, int h) {
  ZokFrameImage f = Solid(w, h, 0, 0, 0, 0, 0x80);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.planes[size_t(y) * w + x] = uint8_t(x);
  return f;
}
uint32_t ColumnColour(int x) { return 0x800000u | uint32_t(x & 0xFF); }

std::vector<uint8_t> Zok(uint16_t bits, const std::vector<ZokFrameImage>& frames) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(BuildZokFile(kZokfMagic, bits, frames, out));
  return out;
}

class Overlays : public WideDisplaySuite {
 protected:
  static void SetUpTestSuite() {
    WideDisplaySuite::SetUpTestSuite();
    folder_ = new TempFolder;
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder_->File("").c_str());
    ZokFrameImage tvMask = MaskOf(1024, 768, 255);
    ASSERT_TRUE(WriteArchive(folder_->File("CHIP.ARC"),
                             {{"face.zok", Zok(24, {Columns(200, 180)})},
                              {"face.msk", Zok(8, {MaskOf(200, 180, 255)})},
                              {"face2.zok", Zok(24, {Solid(172, 172, 0, 0, 0, 0xFF, 0)})},
                              {"face2.msk", Zok(8, {MaskOf(172, 172, 255)})},
                              {"nomask.zok", Zok(24, {Solid(172, 172, 0, 0, 0, 0xFF, 0)})},
                              {"small.zok", Zok(24, {Solid(40, 30, 0, 0, 0, 0xFF, 0)})},
                              {"small.msk", Zok(8, {MaskOf(20, 30, 255)})},
                              {"ov.zok", Zok(24, {Columns(40, 30)})},
                              {"ov.msk", Zok(8, {MaskOf(40, 30, 255)})},
                              {"sepfrm.zok", Zok(24, {Solid(1024, 768, 0, 0, 0xFF, 0, 0)})},
                              {"sepfrm.msk", Zok(8, {MaskOf(1024, 768, 128)})},
                              {"tvfrm.zok", Zok(24, {Solid(1024, 768, 0, 0, 0, 0xFF, 0)})},
                              {"tvfrm.msk", Zok(8, {tvMask})}}));
  }
  static void TearDownTestSuite() {
    delete folder_;
    WideDisplaySuite::TearDownTestSuite();
  }
  void SetUp() override {
    platform::UseTestClock(true, 10000);
    ASSERT_TRUE(CreatePlane(1, 1024, 768));
    FillPlane(1, 0x604020);  // kScene as 0x00BBGGRR
    std::memset(&g_messageState, 0, sizeof g_messageState);
    std::memset(&g_messageWindowFade, 0, sizeof g_messageWindowFade);
    std::memset(&g_choices, 0, sizeof g_choices);
    g_gameConfig[ConfigIndex::MessageWindowX] = 0;
    g_gameConfig[ConfigIndex::MessageWindowY] = 578;
    ASSERT_EQ(CreateTicker(2020), 1);
  }
  void TearDown() override {
    FreeFacePortrait();
    HideOverlayPicture();
    FreeScreenFrame();
    DestroyTicker();
    HideAllTargetMarkers();
    for (int c = 0; c < kCaptionCount; ++c) ClearCaption(c);
    platform::UseTestClock(false);
  }
  static inline TempFolder* folder_;
};

// ---- Face portrait.

TEST_F(Overlays, FaceBoxFollowsTheWindowAndIsClippedAtTheScreenEdge) {
  ASSERT_EQ(LoadFaceImage("face"), 1);
  g_messageState.waitClick = 1;
  for (int windowX : {0, -100}) {
    SCOPED_TRACE(windowX);
    FillPlane(1, 0x604020);
    g_gameConfig[ConfigIndex::MessageWindowX] = windowX;
    RecomposeFacePortrait();
    DrawFaceImage();
    const int left = windowX - 47, right = windowX + 125;
    // Only the 172 x 172 top-left of the picture is used; the box excludes its right column.
    EXPECT_EQ(PlanePixel32(1, 0, 586), ExpectedMaskBlend(kScene, ColumnColour(-left), 255));
    EXPECT_EQ(PlanePixel32(1, right - 1, 757), ExpectedMaskBlend(kScene, ColumnColour(171), 255));
    EXPECT_EQ(PlanePixel32(1, right, 586), kScene);
    EXPECT_EQ(PlanePixel32(1, 10, 585), kScene);  // the box starts at window y + 8
  }
}

TEST_F(Overlays, FaceLoadsOnceIsReplacedAndIsDrawnOnlyBesideAMessage) {
  ASSERT_EQ(LoadFaceImage("face"), 1);
  FreePlane(kFacePicturePlane);  // the same name again does not read the file
  EXPECT_EQ(LoadFaceImage("face"), 1);
  EXPECT_FALSE(g_planeSizes[kFacePicturePlane].exists);
  ASSERT_EQ(LoadFaceImage("face2"), 1);
  EXPECT_STREQ(g_facePortrait.name, "face2");

  DrawFaceImage();  // no message waits
  EXPECT_EQ(PlanePixel32(1, 10, 600), kScene);
  g_messageState.waitClick = 1;
  g_messageWindowFade.fading = 1;
  DrawFaceImage();
  EXPECT_EQ(PlanePixel32(1, 10, 600), kScene);
  g_messageWindowFade.fading = 0;
  DrawFaceImage();
  EXPECT_EQ(PlanePixel32(1, 10, 600), ExpectedMaskBlend(kScene, 0x00FF00, 255));

  // Composed once: a scene change under the box shows only after the face is flagged.
  FillPlane(1, 0);
  DrawFaceImage();
  EXPECT_EQ(PlanePixel32(1, 10, 600), ExpectedMaskBlend(kScene, 0x00FF00, 255));
  FillPlane(1, 0);
  FlagFacePortraitRedraw();
  DrawFaceImage();
  EXPECT_EQ(PlanePixel32(1, 10, 600), ExpectedMaskBlend(0, 0x00FF00, 255));
}

TEST_F(Overlays, MissingOrSmallMasksLeaveThePictureOff) {
  for (const char* name : {"nomask", "small", "absent", "a_name_too_long_for_16"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoadFaceImage(name), 0);
    EXPECT_EQ(g_facePortrait.loaded, 0);
    EXPECT_EQ(ShowOverlayPicture(0, 0, name), 0);
    EXPECT_EQ(IsOverlayPictureShown(), 0);
  }
}

// ---- Overlay picture.

TEST_F(Overlays, OverlayGlidesLinearlyAndStopsOnItsTarget) {
  ASSERT_EQ(ShowOverlayPicture(0, 0, "ov"), 1);
  EXPECT_EQ(g_overlayPicture.width, 40);
  const uint32_t start = platform::NowMs();
  MoveOverlayPicture(100, 50, 500, platform::NowMs());
  const struct {
    uint32_t t;
    int x, y, moving;
  } cases[] = {{0, 0, 0, 1}, {250, 50, 25, 1}, {499, 99, 49, 1}, {500, 100, 50, 0}, {900, 100, 50, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    FillPlane(1, 0x604020);
    DrawOverlayPicture(start + c.t);
    EXPECT_EQ(g_overlayPicture.x, c.x);
    EXPECT_EQ(g_overlayPicture.y, c.y);
    EXPECT_EQ(g_overlayPicture.moving, c.moving);
    EXPECT_EQ(PlanePixel32(1, c.x + 5, c.y), ExpectedMaskBlend(kScene, ColumnColour(5), 255));
    EXPECT_EQ(PlanePixel32(1, c.x + 40, c.y), kScene);
  }
  // A pause of the game clock moves the glide's start on.
  MoveOverlayPicture(0, 0, 100, platform::NowMs());
  ShiftOverlayPictureFade(1000);
  DrawOverlayPicture(platform::NowMs() + 1050);
  EXPECT_EQ(g_overlayPicture.x, 50);
  // A start a few ms after the pass's time (the clock resumed later in that pass) is not a glide
  // already over: the picture waits at its start.
  MoveOverlayPicture(100, 0, 500, 20000);
  DrawOverlayPicture(19990);
  EXPECT_EQ(g_overlayPicture.x, 50);
  EXPECT_EQ(g_overlayPicture.moving, 1);
  DrawOverlayPicture(20250);
  EXPECT_EQ(g_overlayPicture.x, 75);
  HideOverlayPicture();
  EXPECT_FALSE(g_planeSizes[kOverlayPicturePlane].exists);
}

// ---- Screen frame.

TEST_F(Overlays, LetterboxFadesWithTheTransitionClock) {
  ASSERT_EQ(SetScreenFrame(1), 1);
  // No transition yet: the new frame shows at full strength.
  EXPECT_EQ(PaintScreenFrame(15), 1);
  EXPECT_EQ(PlanePixel32(1, 500, 86), ExpectedBlend(kScene, 0, 255));
  EXPECT_EQ(PlanePixel32(1, 500, 87), kScene);
  ArmScreenFrameFade(240);
  FillPlane(1, 0x604020);
  EXPECT_EQ(PaintScreenFrame(60), 1);
  EXPECT_EQ(PlanePixel32(1, 500, 700), ExpectedBlend(kScene, 0, 63));  // 60 / 240 of 255
  PaintScreenFrame(130);                                               // 130 mod 120: 10 ms more
  EXPECT_EQ(g_screenFrame.fadeClock.elapsed, 70u);
  PaintScreenFrame(119);
  PaintScreenFrame(119);
  EXPECT_EQ(g_screenFrame.fading, 0);
  FillPlane(1, 0x604020);
  PaintScreenFrame(15);
  EXPECT_EQ(PlanePixel32(1, 500, 700), 0u);  // whole: the bars are black
  EXPECT_EQ(SetScreenFrame(1), 1);           // the same kind restarts nothing
  EXPECT_EQ(g_screenFrame.fading, 0);
  // Switched off without a transition, it vanishes at once.
  ASSERT_EQ(SetScreenFrame(0), 1);
  FillPlane(1, 0x604020);
  EXPECT_EQ(PaintScreenFrame(15), 0);
  EXPECT_EQ(PlanePixel32(1, 500, 700), kScene);
}

TEST_F(Overlays, PictureFramesFadeThroughTheirMasksAndKeepThePictureForTheFadeOut) {
  ASSERT_EQ(SetScreenFrame(2), 1);
  PaintScreenFrame(15);
  EXPECT_EQ(PlanePixel32(1, 500, 400), ExpectedMaskBlend(kScene, 0x0000FF, 128));
  ASSERT_EQ(SetScreenFrame(3), 1);  // "tvfrm": borders only, the picture area untouched
  FillPlane(1, 0x604020);
  PaintScreenFrame(15);
  EXPECT_EQ(PlanePixel32(1, 5, 400), ExpectedMaskBlend(kScene, 0x00FF00, 255));
  EXPECT_EQ(PlanePixel32(1, 781, 527), kScene);
  EXPECT_EQ(PlanePixel32(1, 782, 527), ExpectedMaskBlend(kScene, 0x00FF00, 255));
  // Fading out: the old picture at falling strength, then nothing.
  ASSERT_EQ(SetScreenFrame(0), 1);
  ArmScreenFrameFade(100);
  FillPlane(1, 0x604020);
  EXPECT_EQ(PaintScreenFrame(25), 1);
  int scaled = 255 * (255 - 63) >> 8;
  EXPECT_EQ(PlanePixel32(1, 5, 400), ExpectedMaskBlend(kScene, 0x00FF00, scaled));
  PaintScreenFrame(100);
  EXPECT_EQ(PaintScreenFrame(15), 0);
  // A picture that does not load leaves no frame.
  FreePlane(kScreenFramePlane);
  std::rename(folder_->File("CHIP.ARC").c_str(), folder_->File("CHIP.bak").c_str());
  EXPECT_EQ(SetScreenFrame(2), 0);
  EXPECT_EQ(g_screenFrame.kind, 0);
  std::rename(folder_->File("CHIP.bak").c_str(), folder_->File("CHIP.ARC").c_str());
}

// A change that fails to load leaves no frame, also for a change before it still waiting for its
// transition to fade in.
TEST_F(Overlays, AFrameThatFailsToLoadIsNotDrawnByTheNextTransition) {
  for (int before : {1, 2}) {
    for (int failing : {2, 3}) {
      if (failing == before) continue;
      SCOPED_TRACE(testing::Message() << before << " to " << failing);
      ASSERT_EQ(SetScreenFrame(before), 1);  // no transition yet
      std::rename(folder_->File("CHIP.ARC").c_str(), folder_->File("CHIP.bak").c_str());
      EXPECT_EQ(SetScreenFrame(failing), 0);
      std::rename(folder_->File("CHIP.bak").c_str(), folder_->File("CHIP.ARC").c_str());
      ArmScreenFrameFade(100);
      FillPlane(1, 0x604020);
      EXPECT_EQ(PaintScreenFrame(50), 0);
      EXPECT_EQ(PlanePixel32(1, 5, 40), kScene);
      FreeScreenFrame();
    }
  }
}

TEST_F(Overlays, ACutOrAShortenedTransitionEndsTheFadeWithoutDividingByZero) {
  ASSERT_EQ(SetScreenFrame(1), 1);
  ArmScreenFrameFade(0);
  EXPECT_EQ(g_screenFrame.fading, 0);
  ASSERT_EQ(SetScreenFrame(0), 1);
  ArmScreenFrameFade(400);
  RetimeScreenFrameFade(200);
  EXPECT_EQ(g_screenFrame.fadeClock.duration, 200u);
  RetimeScreenFrameFade(0);
  EXPECT_EQ(g_screenFrame.fading, 0);
  EXPECT_EQ(PaintScreenFrame(15), 0);
}

// ---- Ticker.

TEST_F(Overlays, TickerWindowScrollAndOverlaps) {
  ASSERT_EQ(StartTicker("ab", 100, 300, 12, 24, 1, 0, 4, 0, 40), 1);
  const Ticker& t = *g_ticker;
  EXPECT_EQ(t.windowWidth, 65);
  EXPECT_EQ(t.bufferWidth, 12 * 2 + 4);
  EXPECT_EQ(t.bufferHeight, 28);
  // Scroll 0 draws nothing but still reports what the window meets.
  const RECT window{0, 290, 1024, 480}, face{0, 0, 10, 10};
  EXPECT_EQ(DrawTicker(&window, nullptr, &face), 1);
  for (int x = 100; x < 165; x += 8) EXPECT_EQ(PlanePixel32(1, x, 305), kScene);
  EXPECT_EQ(StartTicker("ab", 0, 300, 0, 24, 1, 0, 4, 0, 40), 0);  // zero cell size
  EXPECT_EQ(TickerExists(), 1);
  EXPECT_EQ(DrawTicker(&window, nullptr, nullptr), 0);
}

TEST_F(Overlays, OneShotTickerStopsAfterItsPassAndAnEndlessOneRepeats) {
  // Buffer 300 wide (74 bytes of 4 pixels + 4) in a 500-pixel window: stops at scroll 800.
  const std::string text(74, 'x');
  ASSERT_EQ(StartTicker(text.c_str(), 0, 300, 4, 8, 1, 0, 0, 1, 500), 1);
  ASSERT_EQ(g_ticker->bufferWidth, 300);
  g_ticker->scroll = 799;
  DrawTicker(nullptr, nullptr, nullptr);
  EXPECT_EQ(g_ticker->active, 1);
  g_ticker->scroll = 800;
  DrawTicker(nullptr, nullptr, nullptr);
  EXPECT_EQ(g_ticker->active, 0);
  EXPECT_FALSE(g_planeSizes[2020].exists);

  // Endless: the strip at scroll s and at s + bufferWidth is the same.
  ASSERT_EQ(StartTicker(Sj("あいう").c_str(), 0, 300, 12, 24, 1, 0, 3, 0, 600), 1);
  const int bw = g_ticker->bufferWidth;
  auto strip = [&](int scroll) {
    FillPlane(1, 0x604020);
    g_ticker->scroll = scroll;
    g_ticker->entering = 0;
    DrawTicker(nullptr, nullptr, nullptr);
    std::vector<uint32_t> row;
    for (int x = 0; x < 600; ++x) row.push_back(PlanePixel32(1, x, 314));
    return row;
  };
  const auto first = strip(700);
  EXPECT_EQ(strip(700 + bw), first);
  EXPECT_NE(strip(705), first);
  // Advancing keeps the offset small without changing the picture.
  g_ticker->scroll = 600 + 2 * bw + 7;
  AdvanceTicker(0);
  EXPECT_EQ(g_ticker->scroll, 600 + bw + 7);
}

TEST_F(Overlays, TickerTextIsCutAt255BytesOnACharacterBoundary) {
  std::string text(254, 'a');
  text += Sj("あ");  // would end at byte 256
  ASSERT_EQ(StartTicker(text.c_str(), 0, 0, 2, 4, 1, 0, 1, 0, 100), 1);
  EXPECT_EQ(std::strlen(g_ticker->text), 254u);
  EXPECT_EQ(g_ticker->bufferWidth, 2 * 254 + 4);
}

// ---- Target markers.

bool Green(int x, int y) { return PlanePixel32(1, x, y) == kGreenPen; }

TEST_F(Overlays, MarkerRingShrinksOntoItsPointWhileTheCrossHairGlides) {
  ShowTargetMarker(0, 100, 100);
  MoveTargetMarkerWithRing(0, POINT{500, 300});
  AdvanceTargetMarker(0, 100);
  ASSERT_EQ(DrawTargetMarker(0), 1);
  EXPECT_TRUE(Green(10, 199) && Green(10, 200) && !Green(10, 201));  // cross-hair at (300, 200)
  EXPECT_TRUE(Green(299, 50) && Green(300, 50) && !Green(301, 50));
  // Ring of radius 165 round (500, 300): its box {335, 135, 665, 465}.
  EXPECT_TRUE(Green(663, 300) && Green(664, 300) && !Green(665, 300) && !Green(661, 300));
  EXPECT_FALSE(Green(500 + 117, 300));  // no outer ring while moving

  AdvanceTargetMarker(0, 100);
  FillPlane(1, 0x604020);
  DrawTargetMarker(0);
  EXPECT_TRUE(Green(10, 299) && Green(10, 300));
  EXPECT_TRUE(Green(609, 290));  // ring of radius 110
  EXPECT_TRUE(Green(616, 290));  // the outer ring, 1.07 r
  EXPECT_FALSE(Green(612, 290));
  EXPECT_TRUE(Green(500 + 85, 300 + 85) || Green(500 + 84, 300 + 84));  // a tick at 45 degrees

  HideTargetMarker(0);
  EXPECT_EQ(DrawTargetMarker(0), 0);
  EXPECT_EQ(g_targetMarkers[0].ring, 0);
  EXPECT_EQ(DrawTargetMarker(6), 0);  // out of range
}

// ---- Captions and the clock text.

TEST_F(Overlays, ClockTextIsFullWidthWithAHalfWidthColon) {
  const struct {
    int h, m;
    const char* text;
  } cases[] = {
      {21, 5, "ＰＭ０９:０５"}, {9, 30, "ＡＭ０９:３０"}, {12, 0, "ＰＭ００:００"}, {0, 7, "ＡＭ００:０７"}};
  for (const auto& c : cases) {
    char out[64];
    BuildClockText(c.h, c.m, out, sizeof out);
    EXPECT_EQ(std::string(out), Sj(c.text)) << c.h << ":" << c.m;
  }
  char out[64];
  BuildClockText(21, 5, out, sizeof out);
  EXPECT_EQ(std::strlen(out), 13u);
}

TEST_F(Overlays, CharacterCountsOverDoubleByteText) {
  const std::string mixed = Sj("あiう");
  const struct {
    std::string text;
    int chars, bytesOf2;
  } cases[] = {{"", 0, 0}, {"abc", 3, 2}, {mixed, 3, 3}, {Sj("あ") + "\x82", 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CountTextChars(c.text.c_str()), c.chars);
    EXPECT_EQ(GetCharsByteLength(c.text.c_str(), 2), c.bytesOf2);
  }
  EXPECT_EQ(GetCharsByteLength(mixed.c_str(), 99), 5);
}

TEST_F(Overlays, CaptionWaitsRevealsHoldsAndFades) {
  const std::string title = Sj("春ab");  // 3 characters, 4 bytes
  SetupCaption(0, 32, 16, 2011, title.c_str());
  std::vector<int> shown;
  int frames = 0;
  while (g_captions[0].active && frames < 1000) {
    UpdateCaption(0, 100);
    shown.push_back(g_captions[0].shownBytes);
    ++frames;
  }
  // 4500 + 100 n ms in all.
  EXPECT_EQ(frames * 100, 4500 + 300);
  EXPECT_EQ(shown[14], 0);  // the first 1500 ms only the block pulses
  EXPECT_EQ(shown[15], 0);
  EXPECT_EQ(shown[16], 2);  // one character every 100 ms; the reveal's end shows the whole text
  EXPECT_EQ(shown[17], 4);
  // An empty text is active but draws nothing.
  SetupCaption(1, 482, 48, 2010, "");
  FillPlane(1, 0x604020);
  UpdateCaption(1, 100);
  EXPECT_EQ(g_captions[1].active, 1);
  EXPECT_EQ(PlanePixel32(1, 482, 48), kScene);
}

TEST_F(Overlays, CaptionShowsItsBlockAndTextOnPlaneOne) {
  SetupCaption(0, 100, 100, 2011, "AB");
  UpdateCaption(0, 0);
  EXPECT_EQ(PlanePixel32(1, 107, 115), ExpectedBlend(kScene, g_textColours[15], 255));  // the block
  for (int i = 0; i < 18; ++i) UpdateCaption(0, 100);
  FillPlane(1, 0x604020);
  UpdateCaption(0, 0);
  int text = 0;
  for (int y = 100; y < 130; ++y)
    for (int x = 100; x < 130; ++x) text += PlanePixel32(1, x, y) != kScene;
  EXPECT_GT(text, 20);
  ClearCaption(0);
  EXPECT_EQ(g_captions[0].coverage.data, nullptr);
}

// ---- Saved forms.

TEST_F(Overlays, SavedFormsRoundTripAndRefuseDamagedValues) {
  // Ticker.
  ASSERT_EQ(StartTicker("news", 10, 700, 12, 24, 3, 1, 2, 1, 800), 1);
  std::vector<uint8_t> ticker(kTickerStateFileSize);
  SaveTickerState(ticker.data());
  EXPECT_EQ(CheckTickerState(ticker.data(), ticker.size()), 1);
  StopTicker();
  LoadTickerState(ticker.data());
  EXPECT_EQ(g_ticker->active, 1);
  EXPECT_STREQ(g_ticker->text, "news");
  EXPECT_EQ(g_ticker->windowWidth, 800);
  EXPECT_EQ(g_ticker->altFont, 1);
  EXPECT_EQ(g_ticker->scroll, 0);  // scrolls in again
  std::vector<uint8_t> again(kTickerStateFileSize);
  SaveTickerState(again.data());
  EXPECT_EQ(again, ticker);
  for (size_t offset :
       {size_t(8), size_t(12), size_t(276), size_t(284)}) {  // active, speed, cell width, colour
    std::vector<uint8_t> bad = ticker;
    bad[offset + 3] = 0x80;
    EXPECT_EQ(CheckTickerState(bad.data(), bad.size()), 0) << offset;
  }
  std::vector<uint8_t> unterminated = ticker;
  std::memset(&unterminated[20], 'x', 256);
  EXPECT_EQ(CheckTickerState(unterminated.data(), unterminated.size()), 0);
  EXPECT_EQ(CheckTickerState(ticker.data(), 295), 0);
  // What the instruction's operands can give stays loadable: a colour byte past 15 (drawn as 0),
  // a 16-bit position of -32768.
  ASSERT_EQ(StartTicker("news", -32768, 700, 12, 24, 20, 0, 2, 0, 800), 1);
  SaveTickerState(again.data());
  EXPECT_EQ(CheckTickerState(again.data(), again.size()), 1);
  StopTicker();

  // Markers: shown, ring and point; the move clock is idle after a load.
  MoveTargetMarkerWithRing(2, POINT{30, 40});
  ShowTargetMarker(2, 30, 40);
  std::vector<uint8_t> markers(kTargetMarkersFileSize);
  SaveTargetMarkers(markers.data());
  HideAllTargetMarkers();
  ASSERT_EQ(CheckTargetMarkers(markers.data(), markers.size()), 1);
  LoadTargetMarkers(markers.data());
  EXPECT_EQ(g_targetMarkers[2].shown, 1);
  EXPECT_EQ(g_targetMarkers[2].ring, 1);
  EXPECT_EQ(g_targetMarkers[2].x, 30);
  EXPECT_EQ(g_targetMarkers[2].moveClock.active, 0);
  EXPECT_EQ(g_targetMarkers[5].x, 400);  // never moved
  markers[2 * 16] = 2;
  EXPECT_EQ(CheckTargetMarkers(markers.data(), markers.size()), 0);

  // Face and overlay: names kept, pointers zero on disk, pictures loaded again.
  ASSERT_EQ(LoadFaceImage("face2"), 1);
  ASSERT_EQ(ShowOverlayPicture(7, 9, "ov"), 1);
  std::vector<uint8_t> face(kFacePortraitFileSize), overlay(kOverlayPictureFileSize);
  SaveFacePortrait(face.data());
  SaveOverlayPicture(overlay.data());
  for (int i = 8; i < 16; ++i) EXPECT_EQ(face[i], 0);
  for (int i = 36; i < 44; ++i) EXPECT_EQ(overlay[i], 0);
  FreeFacePortrait();
  HideOverlayPicture();
  ASSERT_EQ(CheckFacePortrait(face.data(), face.size()), 1);
  ASSERT_EQ(CheckOverlayPicture(overlay.data(), overlay.size()), 1);
  std::memset(&face[8], 0xAB, 8);  // pointers in a file are never used
  LoadFacePortrait(face.data());
  LoadOverlayPicture(overlay.data());
  EXPECT_EQ(g_facePortrait.loaded, 1);
  EXPECT_STREQ(g_facePortrait.name, "face2");
  EXPECT_NE(g_facePortrait.mask, nullptr);
  EXPECT_EQ(IsOverlayPictureShown(), 1);
  EXPECT_EQ(g_overlayPicture.x, 7);
  EXPECT_EQ(g_overlayPicture.height, 30);
  std::vector<uint8_t> badFace = face;
  std::memset(&badFace[16], 'x', 16);
  EXPECT_EQ(CheckFacePortrait(badFace.data(), badFace.size()), 0);
  std::vector<uint8_t> badOverlay = overlay;
  badOverlay[0] = 5;
  EXPECT_EQ(CheckOverlayPicture(badOverlay.data(), badOverlay.size()), 0);
  // A saved picture that is gone leaves the object hidden.
  std::memcpy(&overlay[4], "gone", 5);
  LoadOverlayPicture(overlay.data());
  EXPECT_EQ(IsOverlayPictureShown(), 0);
}

}  // namespace
