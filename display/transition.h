// Screen transitions: the one running transition between the two pages (planes 9 and 10), its
// cut and halving on the first step, its progress on the millisecond clock, the drawing of every
// type onto plane 1, the page exchange at its end, and the sprite animations kept moving over it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/planes.h"

struct TransitionState {
  int32_t active;
  int32_t progress;       // of the last step, in the type's own steps
  int32_t type;           // TransitionType
  int32_t pageShown;      // 9 or 10: the old picture
  int32_t pageComposing;  // the other page: the new picture
  uint32_t startMs;
  uint32_t duration;
  uint32_t hold;  // nonzero: the transition ends this many ms after its start, whatever its type
  // 1 once the first step has applied the cut and halving rules. StartTransition and the end of a
  // transition clear it; a caller that fills the record by hand while another transition runs
  // must clear it as well.
  int32_t stepped = 0;
};
extern TransitionState g_transition;
// The page the next picture is composed on.
int GetComposingPage();

namespace TransitionType {
constexpr int Cut = 0;
constexpr int LastTable = 20;  // 1..20: the table transitions
constexpr int MosaicFade = 21;
constexpr int ZoomCrossfade = 22;
constexpr int RuleSweep = 23;
constexpr int RuleSweepReverse = 24;
constexpr int Crossfade = 25;
constexpr int AdditiveCrossfade = 26;
constexpr int AdditiveRuleDissolve = 27;
constexpr int PushUp = 28;
constexpr int PushDown = 29;
constexpr int PushLeft = 30;
constexpr int PushRight = 31;
constexpr int SpinIn = 32;
constexpr int SpinInReverse = 33;
constexpr int MaskedZoomIn = 34;
constexpr int MaskedZoomOut = 35;
constexpr int WaveCrossfade = 36;
constexpr int WaveCrossfadeVertical = 37;
constexpr int SpinWave = 38;
constexpr int SpinWaveReverse = 39;
constexpr int CounterSpin = 40;
constexpr int CounterSpinReverse = 41;
constexpr int RuleDissolve = 42;
constexpr int NoiseCrossfade = 43;
constexpr int RuleDissolveFalling = 44;
constexpr int AdditiveRuleDissolveFalling = 45;
constexpr int NoiseRoll = 46;
constexpr int Shatter = 47;
constexpr int Last = 145;  // 127, 142, 144, 145: 27, 42, 44, 45 with rule image 1; the rest hold
}  // namespace TransitionType

constexpr PlaneId kTransitionOutputPlane = 1;
constexpr PlaneId kTransitionWorkPlane = 2040;
constexpr PlaneId kTransitionWorkPlane2 = 2039;
constexpr int kTransitionWidth = 1024, kTransitionHeight = 768;
constexpr size_t kTransitionMaskSize = size_t(kTransitionWidth) * kTransitionHeight;

// The mask that the rule transitions build (allocated at game start): block and 8-aligned pointer.
extern void* g_transitionMaskBlock;
extern uint8_t* g_transitionMask;

// Rule image 0: the script's rule picture (an 8-bit mask, normally 1024 x 768). 28 bytes in the
// slot file: two pointer placeholders and the name; the size is not stored.
struct RuleImage {
  void* maskAlloc;
  uint8_t* mask;
  char name[20];  // the name the script gave, without ".msk"; empty when none is loaded
  int32_t width, height;
};
constexpr size_t kRuleImageFileSize = 28;
extern RuleImage g_ruleImage;
void WriteRuleImage(const RuleImage& rule, uint8_t* out);
int ReadRuleImage(const uint8_t* in, size_t size, RuleImage* out);

// Loads "name.msk" (looked up like a picture) as rule image 0, replacing the one loaded; 0 when it
// cannot be loaded (no rule image then).
int LoadRuleImage(const char* name);
void FreeRuleImage();

// The redraw flags of the transition step: sprite layers flagged here are drawn again over the
// output while their animations run. Saved with the game (28 bytes).
struct TransitionLayerRedraw {
  uint32_t request;    // set while a running transition must redraw the flagged layers
  uint32_t layers[6];  // sprite layers 1..6
};
constexpr size_t kTransitionLayerRedrawFileSize = 28;
extern TransitionLayerRedraw g_transitionLayerRedraw;
void WriteTransitionLayerRedraw(const TransitionLayerRedraw& redraw, uint8_t* out);
int ReadTransitionLayerRedraw(const uint8_t* in, size_t size, TransitionLayerRedraw* out);

void StartTransition(int type, uint32_t durationMs);
void StepTransition();
int IsTransitionActive();
// The end every transition has: inactive, the pages exchanged (the shatter's scene ends it so).
void EndTransitionWithPageExchange();
// The abort of a click-skippable script: one more step, plane 1 over the shown page, inactive.
void FinishTransitionForAbort();
// Ends the running transition where it stands, without changing the pages (a redraw that makes
// the screen again); its hold goes with it.
void DropTransition();

int32_t GetTransitionProgress(int steps);
int32_t GetTransitionStepCount(int type);
// Builds g_transitionMask from rule image slot 0 or 1; 0 when that rule is missing or too small.
int BuildRuleMask(int slot, int progress, int direction);

// ---- Table transitions 1..20 (dst, new, old, step): 1 drawn, 0 a plane missing or not lockable.
using TableTransition = int (*)(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionBlindsDown(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionBlindsUp(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionBlindsRight(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionBlindsLeft(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionZoomReveal(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionTileDissolve(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionInterlaceRows(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionStipple(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionSlantedBlinds(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionQuadrantSplit(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionCascadeDown(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionCascadeUp(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionCascadeRight(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionCascadeLeft(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionCheckerSweep(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionInterlaceColumns(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionSoftSweepDown(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionSoftSweepUp(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionSoftSweepRight(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionSoftSweepLeft(PlaneId dst, PlaneId newPlane, PlaneId oldPlane, int step);
extern const TableTransition g_tableTransitions[21];  // by type, entry 0 empty
extern const int32_t g_tableTransitionSteps[21];

// ---- Blended, rotating and wave transitions. Rule bytes: ruleWidth x ruleHeight, row after row;
// a rule smaller than plane 1 fails the call.
int TransitionMosaic(PlaneId dst, PlaneId src, PlaneId third, int step);
int TransitionZoomCrossfade(PlaneId newPlane, PlaneId oldPlane, int step);
int TransitionRuleSweep(const uint8_t* rule, int ruleWidth, int ruleHeight, PlaneId newPlane,
                        PlaneId oldPlane, int threshold, int reverse);
int TransitionMaskedZoom(PlaneId a, PlaneId b, int step, const uint8_t* rule, int ruleWidth, int ruleHeight,
                         int direction);
int TransitionPushHorizontal(int offset, PlaneId a, PlaneId b);
int TransitionPushVertical(int offset, PlaneId a, PlaneId b);
int RotatePlane(PlaneId dst, PlaneId src, int angleDegrees, int wrap);
int TransitionNoiseCrossfade(int alpha, PlaneId dst, PlaneId newPlane, PlaneId oldPlane);
int WaveDistortPlane(PlaneId dst, PlaneId src, int vertical, int amplitude, int phase);
