// The modal yes/no dialog that confirms every destructive or leaving action, the request flags the
// askers set, and the per-frame dispatcher that carries the flagged requests out once the dialog
// has been answered. The close handshake (a close asked from outside the game) goes through it too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/input/input.h"
#include "display/planes.h"
#include "resources/zok.h"

namespace platform {
struct Window;
}
struct HxrScreen;

// The picture set shown, and the question it asks ("yesno%d.zok").
enum class ConfirmDialogType : int {
  OverwriteSave = 1,
  ReturnToTitle = 2,
  Quit = 3,
  ReturnToTitleAlt = 4,  // while the scene-replay mode variable is set
  Load = 5,
  QuickLoad = 6,
  ClearPlayList = 7,
  ReturnFromReplay = 8,  // while a replay play list is playing
  DeleteReplaySlot = 9,
};

namespace ConfirmAnswer {
constexpr int None = -1;
constexpr int Yes = 0;
constexpr int No = 1;
constexpr int Cancel = 3;
}  // namespace ConfirmAnswer

constexpr int kConfirmDialogX = 321, kConfirmDialogY = 189;
constexpr int kConfirmMaxFrames = 101;
constexpr PlaneId kConfirmFirstPlane = 721;  // frame k in plane 720 + k
constexpr int kConfirmGlideX = 446, kConfirmGlideY = 302;

struct ConfirmDialog {
  int32_t answer;  // the focus while open, the answer once closed
  int32_t hitWidth, hitHeight;
  uint32_t open;
  uint32_t repaint;
  uint32_t answered;
  void* partMaskBlocks[kConfirmMaxFrames];
  uint8_t* partMasks[kConfirmMaxFrames];
  void* hitMaskBlock;
  uint8_t* hitMask;
  ZokFrameInfo partRect[kConfirmMaxFrames];
  int32_t fadeStep;  // 1..10 during a fade
  int32_t fadeIn;
  uint32_t fading;
  int32_t frameCount;  // frames loaded into planes 721..
};
extern ConfirmDialog g_confirmDialog;

// What the askers ask; flags, not a queue: every set flag is carried out with the one answer.
// The lock, save-disabled, movie-skippable and next-save thumbnail words of this record live in
// g_scriptLock, g_saveDisabled, g_movieSkippable and g_nextSaveThumbnail(Valid); the modal dirty
// flags in g_modalScreenDirty and g_modalTextDirty.
struct PendingRequests {
  int32_t pendingLoadSlot;  // 1..105 a slot file, 200 + n auto-save slot n
  uint32_t glideBackOnAnswer;
  uint32_t saveScreenOpen, loadScreenOpen;
  uint32_t modeSwitchLocked;
  uint32_t quitRequest;
  uint32_t titleRequest;
  uint32_t overwriteRequest;
  uint32_t loadRequest;
  uint32_t replayActionRequest[4];  // 0 save, 1 load, 2 clear the play list, 3 delete a slot
};
extern PendingRequests g_pendingRequests;

// Game start: every request withdrawn, the script lock off.
void ClearPendingRequests();

// focus -1 (nothing focused: mouse callers) or 0 (Yes: key callers). 1 when the dialog is shown;
// 0 when it answered itself (confirmations off) or a picture is missing. A dialog that cannot be
// shown withdraws the requests that were waiting for it.
int OpenConfirmDialog(int focus, int type);
void CloseConfirmDialog();
void FreeConfirmDialog();
void DrawConfirmDialog(int steps);
int StepConfirmDialogFade(int steps);
// 0 Yes, 1 No, -1 none, in game coordinates.
int HitTestConfirmDialog(int x, int y);
void ProcessConfirmResult(platform::Window* window);

int IsConfirmDialogOpen();
int IsConfirmDialogShown();  // open or fading out
int IsConfirmOrSystemMenuOpen();
void RequestConfirmDialogRedraw();
int GetConfirmDialogAnswer();
void SetConfirmDialogAnswer(int answer);

// The dialog's keys for the frame (press edges): focus moves, Decide answers the focus, Cancel
// (Space or Button1) answers Cancel.
void HandleConfirmDialogKeys(const InputButtons* keys, const InputButtons* pad);

// Request setters of the askers.
void SetQuitRequest();
int IsQuitRequestPending();
void SetTitleRequest();
void RequestLoad(int slot);

// What the dispatcher calls in other parts of the game, in one table so that tests can record
// them; it starts out pointing at the real routines.
struct ConfirmDispatchCalls {
  int (*saveGame)(int slot, int isAuto);
  int (*loadGame)(int slot, int isAuto);
  int (*loadGameTornDown)();  // the failed load had already torn the scene down
  int (*resetToTitle)(int fromFullScreen);
  void (*performHxrSlotAction)(int action, int plane, HxrScreen* screen);
  void (*closeSaveLoadScreen)(int keepClock);
  void (*startTransition)(int type, uint32_t durationMs);
  void (*postClose)(platform::Window* window);
  void (*returnToGame)();
};
extern ConfirmDispatchCalls g_confirmDispatchCalls;
ConfirmDispatchCalls DefaultConfirmDispatchCalls();
