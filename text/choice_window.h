// The choice window: the box of up to five rows in the upper middle of the screen (its row pictures
// and masks come with the window skin), its fade in and out, and the message window drawn under it
// from the newest backlog entry while a choice is open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/planes.h"
#include "script/messages.h"

constexpr PlaneId kChoiceNormalRowPlane = 2031;
constexpr PlaneId kChoiceHoverRowPlane = 2030;
constexpr PlaneId kChoiceDecidedRowPlane = 2000;
constexpr PlaneId kChoiceBoxPlane = 2032;
constexpr PlaneId kChoiceTextPlane = 2033;

constexpr size_t kChoiceTextCoverageBytes = size_t(532) * 338;  // the box, 532 x 338

struct ChoiceRowMask {
  void* block;    // the allocation, freed with free()
  uint8_t* data;  // rounded up to 8
  int32_t width, height;
};

struct ChoiceWindow {
  ChoiceRowMask normalRowMask;   // "SelWnd%d0.msk"
  ChoiceRowMask decidedRowMask;  // "SelWnd%d2.msk"
  ChoiceRowMask hoverRowMask;    // "SelWnd%d1.msk"
  void* textCoverageBlock;
  uint8_t* textCoverage;  // 532 x 338, the coverage of plane 2033
  int32_t fadeStep;
  int32_t fading;
  int32_t fadeIn;
  // The row texts have not been drawn since the box opened: its first whole drawing draws them,
  // so the rows never show without their labels.
  int32_t textPending;
};

extern ChoiceWindow g_choiceWindow;

// The box is {248, 70, 780, 408}; its rows are 532 x 49, 61 pixels apart. Top of the k-th enabled
// row (k from 0) inside the box, with n enabled rows.
inline int ChoiceRowTop(int k, int n) { return (338 - 49 * n) / 2 + 61 * k; }
// The entry (0..4) of g_choices whose row holds the game-screen point, -1 when none.
int ChoiceRowAtPoint(int x, int y);

// The row pictures of skin n with their masks, and the row-text coverage (loaded and freed with the
// window skin). 0 when a picture or mask is missing or a mask does not cover its picture.
int LoadChoiceWindowPictures(int skin);
void FreeChoiceWindowPictures();

// One frame of the choice box and the message window under it; the frame driver passes whether
// the row texts and the window text are to be drawn again.
void DrawMessageWindow(int ticks, int redrawChoiceText, int redrawWindowText);
void StartChoiceWindowFade();
// The fade-out after a row was picked (the caller decides whether it fades).
void StartChoiceWindowFadeOut();
int StepChoiceWindowFade(int ticks);
// The box is open or still fading out.
int IsChoiceWindowShown();
int IsChoiceWindowFading();
// The box closes at once, without a fade.
void CloseChoiceWindow();
// The box and the window under it are built again over the current scene (when a choice is open).
void MarkChoiceWindowDirty();
