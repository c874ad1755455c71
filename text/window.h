// The message window: its numbered skin (base picture with alpha mask, name box, eight buttons with
// four state pictures each, hit map), position and opacity, the opening and closing fade, the
// buttons' cross-fades and hover sound, the hit test and the click-wait icon.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry.h"
#include "display/planes.h"
#include "display/tween.h"
#include "resources/zok.h"

constexpr int kSkinMaxFrames = 101;
constexpr int kWindowButtonCount = 8;
constexpr int kMessageWindowWidth = 1024;
constexpr int kMessageWindowHeight = 190;
constexpr PlaneId kSkinFirstPlane = 1024;  // frame k of the skin is plane 1023 + k
constexpr PlaneId kWindowPicturePlane = 2;
constexpr PlaneId kTextGlyphPlane = 3;
constexpr PlaneId kWindowBackdropPlane = 4;
constexpr PlaneId kWindowFadePlane = 8;
constexpr PlaneId kNovelDimPlane = 2014;
constexpr PlaneId kClickWaitPlane = 2046;
constexpr int kSkinBaseFrame = 1, kSkinChoiceOverlayFrame = 35, kSkinNameBoxFrame = 49;

enum class WindowButtonId : int {
  Skip = 1,
  Backlog = 2,
  Auto = 3,
  VoiceReplay = 4,
  SystemMenu = 5,
  QuickSave = 6,
  QuickLoad = 7,
  Hide = 8,
};

enum class WindowButtonState : int { Disabled = 0, Normal = 1, Hover = 2, On = 3 };

struct ButtonStateImage {
  int32_t plane;  // 0: no picture for this state
  RECT rect;      // of the frame, relative to the window
  uint8_t* mask;
  int32_t fadeIn;
  uint8_t alphaFrom;
  uint8_t alphaRange;
  TweenTimer fade;
};

struct WindowButton {
  int32_t state;
  ButtonStateImage images[4];  // by WindowButtonState
};

struct MessageWindowSkin {
  int32_t hoveredButton;  // hit code under the pointer, 0 none
  void* frameMaskBlocks[kSkinMaxFrames];
  uint8_t* frameMasks[kSkinMaxFrames];
  void* hitMaskBlock;
  uint8_t* hitMask;
  ZokFrameInfo frames[kSkinMaxFrames];
  int32_t frameCount;  // frames loaded into planes
};

struct MessageWindowFade {
  int32_t step;
  int32_t shown;
  int32_t fadeIn;
  int32_t fading;
  int32_t finished;
};

extern MessageWindowSkin g_messageWindowSkin;
extern WindowButton* g_windowButtons[kWindowButtonCount];
extern MessageWindowFade g_messageWindowFade;
extern int32_t g_windowShownInNovel;

int LoadWindowSkin(int n);
// The skin system variable 978 asks for: the special skin when it names it, else the settings'.
constexpr int kSpecialWindowSkin = 10;
int LoadScriptWindowSkin();
int FreeWindowSkin();
void ShowMessageWindow();
void HideMessageWindow(int force);
int StepMessageWindowFade(int ticks);
int StepNovelDimFade(int ticks);
int DrawWindowButtonsFaded(double t);
void UpdateWindowButtons();
void UpdateWindowButtonStates();
// Quick save and quick load are greyed, and their buttons refuse a click, while a scene is replayed
// and while the script disables saving.
bool AreQuickSaveButtonsDisabled();
void AdvanceWindowButtonFades(int ticks);
void InitButtonFader(WindowButton* button, const RECT rects[4], const int32_t planes[4],
                     uint8_t* const masks[4]);
void UpdateButtonFader(WindowButton* button, int state, int skipping, int fast);
int HitTestMessageWindow(int x, int y);
void DrawClickWaitIcon();

// The backdrop (plane 4: the screen under the window with the base blended over it) when the message
// asks for it, then the window picture (plane 2: the backdrop and, with a speaker, the name box).
void RebuildWindowBackdrop();
void ComposeWindowPicture();

// The click-wait icon's and the novel dim layer's masks ("clkwait.msk", "novel.msk"); their
// pictures go to planes 2046 and 2014 (the dim layer on its first use). Game start loads them,
// shut-down frees them.
struct WindowPictures {
  void* clickWaitBlock;
  uint8_t* clickWaitMask;
  size_t clickWaitMaskBytes;
  void* novelBlock;
  uint8_t* novelMask;
  int novelMaskWidth, novelMaskHeight;
};
extern WindowPictures g_windowPictures;
int LoadWindowPictures();
void FreeWindowPictures();

// The opacity alpha of the base and the name box, 0..255.
int GetMessageWindowAlpha();
// The window is hidden at once, without a fade (the end of a replay playback).
void HideMessageWindowAtReplayEnd();
// The clamped window position.
POINT MessageWindowPos();
