// The instructions that build and animate the scene: background and sprite pictures, their
// positions, filters, zooms, timed moves and fades, frame-animation tracks, transitions, screen
// effects and flashes, weather, fog, effects, the inset frame, pictures, markers, captions, the
// ticker and novel mode. Each stores its parameters where the scene code advances and draws them.
// Layer, slot, track, frame and marker indices outside their ranges leave the instruction without
// effect; it still consumes its operands and ends the pass as laid out.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/movie/movie.h"
#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/text.h"
#include "resources/archive.h"
#include "resources/zok.h"
#include "scene/animation.h"
#include "scene/effect_animations.h"
#include "scene/face_portrait.h"
#include "scene/fog_fairy.h"
#include "scene/frame_driver.h"
#include "scene/layer_geometry.h"
#include "scene/layer_motion.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "scene/screen_effects.h"
#include "scene/sprite_parts.h"
#include "scene/weather.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/screens.h"
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/scene_instructions.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

// Carries out scene instructions: RunSceneInstruction picks a handler by opcode, and the handler
// turns the decoded operands into changes of the shared scene state, chiefly the layer records,
// animation slots, planes and inset frame. Operands come through Arg, Str and Position or straight
// from the operand array, and indices are checked while still 64 bits wide. The returned
// StepResult tells the script loop whether to go on, end the pass or stop. Timed layer work takes
// two steps: moves and zooms are first stored per layer, then a clock instruction starts them
// together.
uint32_t g_planeImageSets[6];
uint32_t g_layerZoomPivot;
char g_sceneTitle[kSceneTitleBytes];

namespace {

// "[%d]プレーンのフィルタ適用に失敗しました"
constexpr const char kFilterFailedText[] =
    "[%d]"
    "\x83\x76\x83\x8c\x81\x5b\x83\x93\x82\xcc\x83\x74\x83\x42\x83\x8b\x83\x5e\x93\x4b\x97\x70\x82\xc9\x8e\xb8"
    "\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// "BG面の縮小はできません。１倍に変更します"
constexpr const char kNoShrinkText[] =
    "BG\x96\xca\x82\xcc\x8f\x6b\x8f\xac\x82\xcd\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42\x82\x50\x94"
    "\x7b\x82"
    "\xc9\x95\xcf\x8d\x58\x82\xb5\x82\xdc\x82\xb7";
// "[%s]小コマのフレームサイズが不正です"
constexpr const char kInsetWindowText[] =
    "[%s]"
    "\x8f\xac\x83\x52\x83\x7d\x82\xcc\x83\x74\x83\x8c\x81\x5b\x83\x80\x83\x54\x83\x43\x83\x59\x82\xaa\x95\x73"
    "\x90\xb3\x82\xc5\x82\xb7";
// "章タイトルが長すぎます"
constexpr const char kTitleTooLongText[] =
    "\x8f\xcd\x83\x5e\x83\x43\x83\x67\x83\x8b\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7";

constexpr int kFileNameBytes = 64;
constexpr int kMaxTransitionType = 145;
constexpr PlaneId kTitleCaptionPlane = 2011;
constexpr int kTitleCaption = 0, kClockCaption = 1;
constexpr int kMarkerCount = 6;
// An effect definition is what 0xb2 loads and 0xb3 unloads; an instance is one running animation
// of a definition. The two have separate index ranges, so several instances can play the same
// definition.
constexpr int kEffectInstances = 16;
constexpr int kEffectDefinitions = 3;
constexpr uint8_t kOpTransition = 0x4a;

using Op = const DecodedInstruction&;

// A missing operand reads as 0, so a handler may ask for trailing operands that an instruction's
// layout does not have. The result stays 64 bits wide so that range checks come before narrowing;
// a cast to int first could bring a bad index back into range.
int64_t Arg(Op in, int i) { return i < in.operandCount ? in.operands[i] : 0; }
// A missing or null string becomes an empty one, because the callers pass the result straight to
// strlen and snprintf, which need a real pointer.
const char* Str(Op in, int i) { return i < in.stringCount && in.strings[i] ? in.strings[i] : ""; }

// The x and y operands at i and i + 1, each a literal or, with bit 0 (x) or bit 1 (y) of flags, a
// variable index. Some instructions take their literals as unsigned. False (after the error box)
// when a variable index is out of range: the instruction is then skipped.
bool Position(Op in, int i, int flags, bool unsignedLiteral, int* x, int* y) {
  // With flags 2 and operands 40 and 7, x is the literal 40 and y is the value of variable 7. The
  // literal 65520 gives 65520 when unsigned and -16 when signed; a variable's value is signed
  // either way. If y fails, x has already been written, so a caller must not use either after
  // false.
  int* out[2] = {x, y};
  for (int k = 0; k < 2; ++k) {
    const int64_t operand = Arg(in, i + k);
    int16_t value = 0;
    if (flags & (1 << k)) {
      if (!ReadScriptValue(operand, true, &value)) return false;
      *out[k] = value;
    } else {
      *out[k] = unsignedLiteral ? int(uint16_t(operand)) : int(int16_t(operand));
    }
  }
  return true;
}

// Layer 0 is the background and the layers from 1 up are sprites. The two differ in what their
// rectangles mean: the background moves by its source rectangle, a sprite by its destination.
bool IsLayer(int64_t n) { return n >= 0 && n < kLayerCount; }
bool IsSpriteLayer(int64_t n) { return n >= 1 && n < kLayerCount; }

bool HurryEffects() { return IsSkipping() || AreEffectsFast(); }

StepResult YieldIf(bool condition) { return condition ? StepResult::Yield : StepResult::Continue; }

// "name" + extension, or false when it does not fit.
bool FileName(char (&out)[kFileNameBytes], const char* base, const char* extension) {
  // snprintf returns the length the whole name needs, so a result equal to the buffer size already
  // means it was cut. With 64 bytes, a base of 59 characters and a four-character extension fit
  // (63), but a base of 60 does not.
  const int n = std::snprintf(out, sizeof out, "%s%s", base, extension);
  return n > 0 && n < int(sizeof out);
}

// A name into a fixed field: cut to the field, never past it, and never in half of a double-byte
// character.
void CopyName(char* dst, size_t size, const char* src) {
  // One byte is kept back for the terminator. With a field of 4 and two double-byte characters,
  // the first is taken (2 bytes), the second would make 4, which is more than 3, so 2 bytes are
  // copied and 2 zeroed. A lead byte right before the terminator counts as one byte, or the loop
  // would step over the end.
  size_t n = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(src);
  while (in[n]) {
    const size_t c = (platform::IsLeadByte(in[n]) && in[n + 1]) ? 2 : 1;
    if (n + c > size - 1) break;
    n += c;
  }
  std::memcpy(dst, src, n);
  std::memset(dst + n, 0, size - n);
}

// A name too long for the field is never equal to it, even if the field holds its cut form. Two
// long names with the same beginning are therefore not confused; the price is that such a picture
// is loaded again each time.
bool SameName(const char* field, size_t size, const char* name) {
  return std::strlen(name) < size && std::strncmp(field, name, size) == 0;
}

// For files the script cannot go on without: layer animations, face images and effect definitions.
// Callers must return this result at once. A missing background, sprite or inset picture takes a
// milder path and leaves its place empty.
StepResult FailFatally(const char* name) {
  ReportScriptError(2, ScriptOwnerWindow(), name);
  RequestClose(ScriptOwnerWindow());
  return StepResult::Fatal;
}

// The system variable can keep the window up, and then force has no effect either. Code that must
// hide the window regardless calls HideMessageWindow directly, as background mode 2 and the inset
// scroll do.
void HideWindow(int force) {
  if (!SystemVar(SystemVariable::KeepWindowDuringWaits)) HideMessageWindow(force);
}

// Called before a new screen effect begins as well as when one ends, so that a window offset left
// in the configuration by the earlier effect is not carried into the next.
void RestoreWindowHome() {
  g_gameConfig[ConfigIndex::MessageWindowX] = g_messageWindowHomePos.x;
  g_gameConfig[ConfigIndex::MessageWindowY] = g_messageWindowHomePos.y;
}

// ---- Layers.

void FreeLayerMask(LayerRecord& l) {
  // maskAlloc is the block to free; mask is the pointer used for reading and must be cleared with
  // it. Freeing null does nothing, so a layer without a mask may come here too.
  std::free(l.maskAlloc);
  l.maskAlloc = nullptr;
  l.mask = nullptr;
  l.maskWidth = l.maskHeight = 0;
}

// Scale and angle go back to 1 and 0 as well as the flags, because a later timed zoom takes the
// current values as its start. The background's work plane is not freed here; its callers do that
// themselves.
void ResetTransform(int layer) {
  LayerRecord& l = g_layers[layer];
  l.scaleX = l.scaleY = 1.0;
  l.angle = 0.0;
  l.transformed = l.rerender = l.geometryValid = 0;
  std::free(l.transformMaskAlloc);
  l.transformMaskAlloc = nullptr;
  l.transformMask = nullptr;
  FreePlane(kLayerTransformPlaneBase + layer);
}

// The layer picture drawn right above the layer (above the background: the one below every sprite).
void FreeLayerPictureAbove(int layer) {
  // The picture's number is one less than that of the layer it lies above: for layer 3 it is freed
  // when its number is 2. For the background, both 6 and -1 count as a match.
  const LayerPicture& p = g_layerPicture;
  if (!p.loaded) return;
  if (layer == 0 ? (p.layer == 6 || p.layer == -1) : p.layer == layer - 1) FreeLayerPicture();
}

void UnloadLayerAnimation(int layer) {
  LayerRecord& l = g_layers[layer];
  if (!l.animated) return;
  UnloadAnimation(layer, 0);
  l.animated = 0;
}

// A sprite's ".msk" (frame 1, 8-bit), dimmed by the colour filters that dim masks.
bool LoadSpriteMask(LayerRecord& l, const char* base, int colourFilter) {
  // The old mask is released whether or not the new one loads. RunSprite does not check the
  // result, but it asks for a mask before it reuses a picture, so a sprite whose mask failed is
  // loaded again next time.
  FreeLayerMask(l);
  return LoadLayerMask(l, base, colourFilter);
}

// The layer and position are checked before the old animation is unloaded, so a bad operand leaves
// the layer as it was. From the unload on, a file that cannot be named or loaded is fatal.
StepResult RunLayerAnimation(Op in) {
  const int64_t layer = Arg(in, 0);
  if (!IsLayer(layer)) return StepResult::Continue;
  const int flags = int(Arg(in, 3));
  int x, y;
  if (!Position(in, 1, flags, false, &x, &y)) return StepResult::Continue;
  LayerRecord& l = g_layers[layer];
  UnloadLayerAnimation(int(layer));
  char file[kFileNameBytes], archive[32];
  if (!FileName(file, Str(in, 0), ".anm")) return FailFatally(Str(in, 0));
  if (layer == 0)
    std::snprintf(archive, sizeof archive, "%s", FindImageArchive(file));
  else
    FindSpriteArchive(archive, file);
  if (!LoadAnimation(int(layer), file, archive)) return FailFatally(file);
  AnimationSlot& slot = g_animSlots[layer];
  slot.x = x, slot.y = y;
  l.animated = 1;
  l.changed = 1;
  if (layer == 0) {
    // For the background x and y choose which part of the picture fills the 1024 by 768 screen;
    // for a sprite they are the place on the screen. With x 100 the background shows columns 100
    // to 1123.
    l.srcRect = {x, y, x + 1024, y + 768};
    l.dstRect = {0, 0, 1024, 768};
    l.visible = 1;
  } else {
    // The slot's name may fill its whole field without a terminator, so it is copied into a buffer
    // one byte longer and ended there before it serves as the mask's base name.
    char base[sizeof slot.name + 1];
    std::memcpy(base, slot.name, sizeof slot.name);
    base[sizeof slot.name] = 0;
    LoadSpriteMask(l, base, 0);
    const int w = slot.frameInfo[0].width, h = slot.frameInfo[0].height;
    if (w > 0 && h > 0) CreatePlane(kLayerWorkPlaneBase + int(layer), w, h);
    l.srcRect = {0, 0, w, h};
    l.dstRect = {x, y, x + w, y + h};
  }
  l.filterKind = l.filterStrength = 0;
  ResetTransform(int(layer));
  FreeLayerPictureAbove(int(layer));
  return StepResult::Continue;
}

StepResult RunBackground(Op in) {
  const int flags = int(Arg(in, 3));
  int x, y;
  if (!Position(in, 0, flags, true, &x, &y)) return StepResult::Continue;
  const uint32_t overlayMask = uint32_t(Arg(in, 2));
  const char* name = Str(in, 0);
  LayerRecord& bg = g_layers[0];
  // Read before the unload, which clears the flag. The image name stays in the record while an
  // animation uses the layer, so without this test the same name could pass for a picture that is
  // still in place.
  const bool wasAnimated = bg.animated != 0;
  UnloadLayerAnimation(0);
  // The picture is reused only if name and overlays match, its plane exists and no filter is in
  // force. Naming the same background again after a filter thus loads it afresh and clears the
  // filter.
  const bool same = !wasAnimated && SameName(bg.imageName, sizeof bg.imageName, name) &&
                    bg.overlayMask == overlayMask && bg.filterStrength == 0 && PlaneSurface(kBackgroundPlane);
  if (!same) {
    char file[kFileNameBytes];
    const bool loaded = FileName(file, name, ".zok") &&
                        LoadImageWithOverlays(kBackgroundPlane, overlayMask, FindImageArchive(file), file, 0);
    if (loaded) {
      CopyName(bg.imageName, sizeof bg.imageName, name);
      bg.changed = 1;
    } else {
      // A failed load raises no error here: the background is left empty and the script goes on.
      // Clearing the name keeps the next request from matching a picture that is not there.
      FreePlane(kBackgroundPlane);
      std::memset(bg.imageName, 0, sizeof bg.imageName);
    }
    bg.overlayMask = overlayMask;
    bg.colourFilter = 0;
    bg.filterKind = bg.filterStrength = 0;
    ClearCaption(kTitleCaption);
    ClearCaption(kClockCaption);
  }
  // Set for a reused picture too, so repeating a name with other coordinates moves the view
  // without loading. The zoom is dropped in both cases, and its centre returns to the middle of
  // the screen, 1024 / 2 = 512 and 768 / 2 = 384.
  bg.srcRect = {x, y, x + 1024, y + 768};
  bg.dstRect = {0, 0, 1024, 768};
  ResetTransform(0);
  FreePlane(kLayerWorkPlaneBase);
  g_backgroundZoomCentre = {512, 384};
  return StepResult::Continue;
}

StepResult RunBackgroundMode(Op in) {
  const int64_t mode = Arg(in, 0);
  if (mode == 0 || mode == 1) {
    g_layers[0].fillColour = 0;
    g_layers[0].visible = int32_t(mode);
  } else if (mode == 2) {
    // Mode 2 leaves the layer record alone. It blits the full screen, then clears the message
    // window and the choice window away; resetting the fade after the hide keeps the window from
    // lingering in a fade.
    static const RECT whole{0, 0, 1024, 768};
    BlitOne(g_transition.pageShown, 1, &whole, &whole);
    HideMessageWindow(1);
    g_messageWindowFade.fading = 0;
    CloseChoiceWindow();
  }
  return StepResult::Continue;
}

StepResult RunSprite(Op in) {
  const int64_t layer = Arg(in, 0);
  if (!IsSpriteLayer(layer)) return StepResult::Continue;
  const int flags = int(Arg(in, 4));
  int x, y;
  if (!Position(in, 1, flags, false, &x, &y)) return StepResult::Continue;
  const uint32_t overlayMask = uint32_t(Arg(in, 3));
  // The colour filter is the one 0xb9 stored for this layer, in a table that starts at the first
  // sprite: layer 3 reads entry 2. A nonzero operand 5 loads the picture without it.
  const int filter = Arg(in, 5) ? 0 : int(g_planeImageSets[layer - 1]);
  const char* name = Str(in, 0);
  LayerRecord& l = g_layers[layer];
  const PlaneId plane = LayerPicturePlane(int(layer));
  const bool wasAnimated = l.animated != 0;
  UnloadLayerAnimation(int(layer));
  // The colour filter and mask are part of the comparison because both were settled when the
  // picture was loaded. After 0xb9 changes a layer's filter, the same name therefore loads again;
  // if all matches, a filter set by 0xbc stays.
  const bool same = !wasAnimated && SameName(l.imageName, sizeof l.imageName, name) &&
                    l.overlayMask == overlayMask && l.colourFilter == filter && PlaneSurface(plane) && l.mask;
  if (!same) {
    char file[kFileNameBytes], archive[32];
    bool loaded = FileName(file, name, ".zok");
    if (loaded) {
      FindSpriteArchive(archive, file);
      loaded = LoadImageWithOverlays(plane, overlayMask, archive, file, filter) != 0;
    }
    l.filterKind = l.filterStrength = 0;
    l.overlayMask = overlayMask;
    l.colourFilter = filter;
    if (loaded) {
      CopyName(l.imageName, sizeof l.imageName, name);
      LoadSpriteMask(l, name, filter);
      l.changed = 1;
    } else {
      FreePlane(plane);
      FreeLayerMask(l);
      std::memset(l.imageName, 0, sizeof l.imageName);
    }
  }
  // The size starts at 0 and is taken from the plane after loading, so a picture without a size
  // makes no work plane. The code from here on also runs for a reused picture, which is placed
  // anew, made visible and stripped of its zoom.
  int w = 0, h = 0;
  GetPlaneSize(plane, &w, &h);
  if (w > 0 && h > 0) CreatePlane(kLayerWorkPlaneBase + int(layer), w, h);
  l.srcRect = {0, 0, w, h};
  l.dstRect = {x, y, x + w, y + h};
  l.visible = 1;
  ResetTransform(int(layer));
  FreeLayerPictureAbove(int(layer));
  return StepResult::Continue;
}

StepResult RunBackgroundScroll(Op in) {
  const int flags = int(Arg(in, 2));
  int x, y;
  if (!Position(in, 0, flags, true, &x, &y)) return StepResult::Continue;
  LayerRecord& bg = g_layers[0];
  bg.srcRect = {x, y, x + 1024, y + 768};
  bg.dstRect = {0, 0, 1024, 768};
  // The zoomed geometry depends on the rectangles just set, so it is worked out again from the
  // scales and centre already stored. The layer is rendered again only if that geometry is valid.
  if (bg.transformed) {
    ZoomBackground(bg.scaleX, bg.scaleY, g_backgroundZoomCentre.x, g_backgroundZoomCentre.y);
    if (bg.geometryValid) bg.rerender = 1;
  }
  return StepResult::Continue;
}

StepResult RunSpritePlace(Op in) {
  const int64_t layer = Arg(in, 0);
  if (!IsSpriteLayer(layer)) return StepResult::Continue;
  const int flags = int(Arg(in, 3));
  int x, y;
  if (!Position(in, 1, flags, false, &x, &y)) return StepResult::Continue;
  LayerRecord& l = g_layers[layer];
  int w = 0, h = 0;
  GetPlaneSize(LayerPicturePlane(int(layer)), &w, &h);
  l.dstRect = {x, y, x + w, y + h};
  if (l.transformed) {
    // The transform code counts sprites from 0 while layers count from 1, hence the minus 1: layer
    // 4 is sprite 3. Scale and angle are kept, so a zoomed sprite moves without losing its zoom.
    LayoutSpriteTransform(int(layer) - 1, l.scaleX, l.scaleY, l.angle);
    if (l.geometryValid) l.rerender = 1;
  }
  return StepResult::Continue;
}

StepResult RunLayerFilter(Op in) {
  const int64_t layer = Arg(in, 0), filter = Arg(in, 1);
  if (!IsLayer(layer) || (filter != 0 && filter != 1)) return StepResult::Continue;
  // Once closing has been confirmed, the error box is held back so that it does not stand in the
  // way of shutting down. The other script boxes in these handlers follow the same rule.
  if (!ApplyLayerFilter(int(layer), int(filter), int(Arg(in, 2)), 0) && !IsCloseConfirmed())
    ShowScriptBox(0, kFilterFailedText, LayerPicturePlane(int(layer)));
  return StepResult::Continue;
}

// ---- Frame-animation tracks.

AnimationTrackState* Track(Op in) {
  const int64_t slot = Arg(in, 0), track = Arg(in, 1);
  if (!IsLayer(slot) || track < 0 || track >= kAnimationTracks) return nullptr;
  return &g_animSlots[slot].trackStates[track];
}

StepResult RunTrack(Op in, uint32_t nowMs) {
  // Read before the track is looked up, so that an instruction with a bad slot or track still ends
  // the pass when its operand asks for it.
  const bool pause = Arg(in, 2) != 0;
  AnimationTrackState* t = Track(in);
  if (t) {
    switch (in.info->code) {
      case 0x44:
        t->stopAtEnd = 1;
        // Only a running track ever ends: a wait on one that has ended (or never ran) would hold
        // the script for good.
        t->waited = pause && t->running ? 1 : 0;
        break;
      case 0x45:
        // Restarting clears a pending stop at the end, or the new run would halt at its end
        // through an earlier 0x44. The start time is the pass's own time, so tracks started in one
        // pass run in step.
        t->restarted = t->stopAtEnd = 0;
        t->running = 1;
        t->startMs = nowMs;
        break;
      case 0x4f:
        t->running = t->finished = 0;
        // The slot index needs no check of its own here: Track returned a pointer, so it is in
        // range.
        g_animSlots[Arg(in, 0)].redrawRequest = 1;
        break;
    }
  }
  return YieldIf(pause);
}

StepResult RunFramePosition(Op in) {
  const int64_t slot = Arg(in, 0), frame = Arg(in, 1);
  if (IsLayer(slot) && frame >= 0 && frame < kAnimationFrames) {
    // The record of the picture's frame frame + 1.
    ZokFrameInfo& info = g_animSlots[slot].frameInfo[frame];
    info.x = int16_t(Arg(in, 3));
    info.y = int16_t(Arg(in, 4));
    g_animSlots[slot].redrawRequest = 1;
  }
  return YieldIf(Arg(in, 2) != 0);
}

// ---- Zoom and rotation.

StepResult RunBackgroundZoom(Op in) {
  int sx = int16_t(Arg(in, 0)), sy = int16_t(Arg(in, 1));
  const int cx = int16_t(Arg(in, 2)), cy = int16_t(Arg(in, 3));
  // If either scale is below 100, both become 100. Scales of 90 and 150 therefore show the box and
  // then take the path below, which removes the zoom altogether instead of keeping the 150.
  if (sx < 100 || sy < 100) {
    if (!IsCloseConfirmed()) ShowScriptBox(0, "%s", kNoShrinkText);
    sx = sy = 100;
  }
  LayerRecord& bg = g_layers[0];
  if (sx == 100 && sy == 100) {
    ResetTransform(0);
    FreePlane(kLayerWorkPlaneBase);
    g_backgroundZoomCentre = {512, 384};
    return StepResult::Continue;
  }
  bg.scaleX = sx * 0.01;
  bg.scaleY = sy * 0.01;
  g_backgroundZoomCentre = {cx, cy};
  ZoomBackground(bg.scaleX, bg.scaleY, cx, cy);
  bg.transformed = 1;
  if (bg.geometryValid) bg.rerender = 1;
  return StepResult::Continue;
}

// Scales are in percent and the angle in tenths of a degree, so 3600 is a full turn. 0, 7200 and
// -3600 all count as unrotated.
bool IsIdentity(int sx, int sy, int angleTenths) { return sx == 100 && sy == 100 && angleTenths % 3600 == 0; }

StepResult RunSpriteZoom(Op in) {
  const int64_t layer = Arg(in, 0);
  if (!IsSpriteLayer(layer)) return StepResult::Continue;
  const int sx = int16_t(Arg(in, 1)), sy = int16_t(Arg(in, 2)), angle = int16_t(Arg(in, 3));
  LayerRecord& l = g_layers[layer];
  // An identity removes the transform instead of storing it, so the sprite needs no transformed
  // plane or mask. A full turn is also kept as angle 0, not 360, and a later timed rotation starts
  // from there.
  if (IsIdentity(sx, sy, angle)) {
    ResetTransform(int(layer));
    return StepResult::Continue;
  }
  l.scaleX = sx * 0.01;
  l.scaleY = sy * 0.01;
  l.angle = angle * 0.1;
  LayoutSpriteTransform(int(layer) - 1, l.scaleX, l.scaleY, l.angle);
  l.transformed = 1;
  if (l.geometryValid) l.rerender = 1;
  return StepResult::Continue;
}

StepResult RunZoomCentre(Op in) {
  g_spriteZoomCentre = {int16_t(Arg(in, 0)), int16_t(Arg(in, 1))};
  // The zoom centre is shared by the sprites, so those already transformed must be laid out again
  // at once. The others are skipped and pick up the new centre when they are next zoomed.
  for (int n = 1; n < kLayerCount; ++n) {
    LayerRecord& l = g_layers[n];
    if (!l.transformed) continue;
    LayoutSpriteTransform(n - 1, l.scaleX, l.scaleY, l.angle);
    if (l.geometryValid) l.rerender = 1;
  }
  return StepResult::Continue;
}

StepResult RunZoomTween(Op in) {
  const int64_t layer = Arg(in, 0);
  if (!IsLayer(layer)) return StepResult::Continue;
  LayerRecord& l = g_layers[layer];
  const uint32_t duration = uint32_t(Arg(in, 5));
  // The start values are what the layer has now. The target scales are absolute, while the angle
  // is a difference: with operands of 200 and 450, the scale ends at 2.0 and the angle changes by
  // 45 degrees. Nothing moves until 0x67 or 0x70 starts the zoom clock.
  l.scaleXFrom = l.scaleX;
  l.scaleYFrom = l.scaleY;
  l.scaleXTo = int16_t(Arg(in, 1)) * 0.01;
  l.scaleYTo = int16_t(Arg(in, 2)) * 0.01;
  l.rotateForward = int32_t(Arg(in, 3));
  l.angleFrom = l.angle;
  l.angleDelta = int16_t(Arg(in, 4)) * 0.1;
  l.centreXFrom = g_backgroundZoomCentre.x;
  l.centreYFrom = g_backgroundZoomCentre.y;
  l.zoomMs = duration;
  l.zoomFadeMode = int16_t(Arg(in, 6));
  l.zoomFadeMs = uint32_t(Arg(in, 7));
  l.zoomDelayMs = uint32_t(Arg(in, 8));
  // A duration of 0 cancels the layer's prepared zoom, so that no progress is reckoned over an
  // empty span.
  l.zooming = duration != 0;
  if (layer == 0) l.visible = 1;
  return StepResult::Continue;
}

// ---- Timed moves, quakes and fades.

StepResult RunPrepareMotion(Op in) {
  // Codes 0 to 6 move that layer; 101 to 106 shake sprite layers 1 to 6, so 103 is a quake of
  // layer 3. Code 100 is refused, which means the background has no quake here. The values are
  // only stored: 0x4c or 0x70 starts the move clock.
  const int64_t code = Arg(in, 0);
  int layer;
  bool quake = false;
  if (code >= 0 && code <= 6)
    layer = int(code);
  else if (code >= 101 && code <= 106)
    layer = int(code - 100), quake = true;
  else
    return StepResult::Continue;
  LayerRecord& l = g_layers[layer];
  l.moveMs = uint32_t(Arg(in, 3));
  l.moving = l.moveMs != 0;
  l.quake = quake;
  l.endAction = 0;
  l.moveDx = int16_t(Arg(in, 1));
  l.moveDy = int16_t(Arg(in, 2));
  // A quake's amplitude is its dx/dy, a bound of a random offset: below 0 it has no meaning.
  if (quake) {
    if (l.moveDx < 0) l.moveDx = 0;
    if (l.moveDy < 0) l.moveDy = 0;
  }
  l.fadeMode = int16_t(Arg(in, 4));
  l.fadeMs = uint32_t(Arg(in, 5));
  l.delayMs = uint32_t(Arg(in, 6));
  // The background moves by sliding the part of its picture that is seen, a sprite by its place on
  // the screen, so the starting rectangle differs.
  l.moveFrom = layer == 0 ? l.srcRect : l.dstRect;
  if (layer == 0) l.visible = 1;
  return StepResult::Continue;
}

StepResult RunStartClocks(Op in, uint32_t nowMs) {
  const uint8_t code = in.info->code;
  // Bit 1 is the move clock and bit 2 the zoom clock: 0x4c starts the first, 0x67 the second and
  // 0x70 both (3). Both get the same start time and so run in step.
  const int clocks = code == 0x4c ? 1 : code == 0x67 ? 2 : 3;
  for (int bit = 1; bit <= 2; bit <<= 1) {
    if (!(clocks & bit)) continue;
    LayerClock& c = bit == 1 ? g_layerMoveClock : g_layerZoomClock;
    c.continueScript = Arg(in, 0) != 0;
    c.easing = int32_t(Arg(in, 1));
    c.delayMs = uint32_t(Arg(in, 3));
    c.delayPending = c.delayMs != 0;
    c.startMs = nowMs;
    c.active = 1;
  }
  // Hurrying comes after the clocks are filled in, because it works on the motion they describe.
  // The fade source is prepared after that, and the pass then ends even if the clock lets the
  // script continue.
  if (HurryEffects()) HurryLayerMotion(clocks, int(Arg(in, 2)));
  PrepareClockFadeSource(clocks);
  HideWindow(0);
  for (LayerRecord& l : g_layers) l.changed = 0;
  return StepResult::Yield;
}

// ---- Transitions and screen effects.

StepResult RunTransition(Op in) {
  // The type byte is read unsigned: types 127..145 lie above the signed range. Values beyond the
  // last type are no transition and cut.
  int type = uint8_t(Arg(in, 0));
  const uint32_t duration = uint16_t(Arg(in, 1)), hold = uint16_t(Arg(in, 2));
  // Animations are advanced and the scene composed before the transition starts, so that it leads
  // to the picture as the preceding instructions left it.
  StepAnimations(0);
  ComposeScene(0);
  // Skipping turns a transition into a cut (type 0) unless it was marked as skippable by click. So
  // do a duration of 0 and a type above 145. A cut also forces the message window away at once, in
  // the call below.
  if ((IsSkipping() && !g_clickSkippable) || duration == 0 || type > kMaxTransitionType) type = 0;
  StartTransition(type, duration);
  g_transition.hold = hold;
  HideWindow(type == 0 ? 1 : 0);
  for (LayerRecord& l : g_layers) l.changed = 0;
  if (IsD3DSceneActive()) {
    SystemVar(SystemVariable::KeepWindowDuringWaits) = 0;
    g_messageWindowFade.fading = 0;
    g_messageWindowFade.shown = 0;
  }
  return StepResult::Yield;
}

void EndEffect() {
  g_screenEffect.type = 0;
  RestoreWindowHome();
  g_messageState.backdropDirty = 1;
}

StepResult RunScreenEffectStart(Op in) {
  const int type = int(Arg(in, 0)), count = int(Arg(in, 1));
  const int noWait = int16_t(Arg(in, 4));
  // In a hurry, effects are not started and one that is running is ended. A count of -1 is the
  // exception and starts as usual.
  if (HurryEffects() && count != -1) {
    if (g_screenEffect.type != 0) EndEffect();
    return StepResult::Continue;
  }
  // The script waits for a positive count, or for type 5 with -2, provided the no-wait operand is
  // 0. This is settled apart from the type's range, so an unknown type starts nothing but still
  // ends the pass.
  const bool waits = (count > 0 || (type == 5 && count == -2)) && noWait == 0;
  if (type >= 1 && type <= 8) {
    RestoreWindowHome();
    ScreenEffect& e = g_screenEffect;
    e.type = type;
    e.count = count;
    e.p1 = int16_t(Arg(in, 2));
    e.p2 = int16_t(Arg(in, 3));
    e.noWait = noWait;
    e.p3 = int16_t(Arg(in, 5));
    e.p4 = int16_t(Arg(in, 6));
    e.phase = e.amplitude = 0;
    if (type == 5) {
      std::memset(e.jitter, 0, sizeof e.jitter);
      const int n = e.p1 < kScreenEffectJitterSteps ? e.p1 : kScreenEffectJitterSteps;
      if (n > 0) {
        // The table is split into equal stretches with one random entry at a random place in each.
        // Because n is capped at the number of steps, the stride is at least 1; asking for half
        // the steps gives a stride of 2. The division rounds down, so there can be more stretches
        // than asked for and the last may pass the table's end, hence the limit on the index.
        const int stride = kScreenEffectJitterSteps / n;
        for (int k = 0; k < kScreenEffectJitterSteps; k += stride) {
          const int at = k + platform::Random() % stride;
          e.jitter[at < 255 ? at : 255] = platform::Random() % 255;
        }
      }
    }
  }
  if (!waits) return StepResult::Continue;
  HideWindow(0);
  return StepResult::Yield;
}

void SetFlashParameters(Op in) {
  ScreenFlash& f = g_screenFlash;
  f.cycleTenths = int32_t(Arg(in, 0));
  f.maxAlpha = uint8_t(Arg(in, 1));
  f.additive = int32_t(Arg(in, 2));
  f.colour = uint32_t(Arg(in, 3));
  // The timer's duration must follow the cycle: 15 tenths become 1500 milliseconds. When 0xbf
  // changes a running flash, the timer's other fields and the current alpha are left alone, so the
  // flash goes on without starting over.
  g_screenFlashTimer.duration = uint32_t(f.cycleTenths) * 100;
}

StepResult RunFlash(Op in) {
  switch (in.info->code) {
    case 0x78:
      // With fast effects the flash is not started, and unless one was already active, a following
      // 0xbf does nothing either.
      if (AreEffectsFast()) break;
      SetFlashParameters(in);
      g_screenFlash.active = 1;
      g_screenFlash.unused = 0;
      g_screenFlash.currentAlpha = 0;
      g_screenFlashTimer = {-1, 1, 0, uint32_t(g_screenFlash.cycleTenths) * 100, 1, 0, 0};
      break;
    case 0xbf:
      if (g_screenFlash.active) SetFlashParameters(in);
      break;
    case 0x79:
      g_screenFlash.active = 0;
      g_screenFlash.currentAlpha = 0;
      g_screenFlashTimer.active = 0;
      // Text, portrait and backdrop are brought up to date after the flash is switched off, so
      // that what appears next is drawn without it.
      RedrawMessageText(1);
      RecomposeFacePortrait();
      g_messageState.backdropDirty = 1;
      break;
  }
  return StepResult::Continue;
}

// ---- Inset frame.

StepResult RunInsetPicture(Op in) {
  const int flags = int(Arg(in, 3));
  int x, y;
  if (!Position(in, 0, flags, true, &x, &y)) return StepResult::Continue;
  const uint32_t overlayMask = uint32_t(Arg(in, 2));
  InsetFrame& f = g_insetFrame;
  std::free(f.maskAlloc);
  f.maskAlloc = nullptr;
  f.mask = nullptr;
  char file[kFileNameBytes];
  ZokFrameInfo info{};
  int bits = 0;
  const char* archive = nullptr;
  bool loaded = FileName(file, Str(in, 0), ".zok");
  if (loaded) {
    // The archive is looked up once and used for both the frame record and the picture. If either
    // fails, the plane is freed and the frame hidden without an error; the old mask has gone by
    // then, so none is left for a picture that no longer exists.
    archive = FindImageArchive(file);
    loaded = GetZokFrameInfo(file, archive, &info, &bits, 1, 0) &&
             LoadImageWithOverlays(kInsetFramePlane, overlayMask, archive, file, 0);
  }
  if (!loaded) {
    FreePlane(kInsetFramePlane);
    f.shown = 0;
    return StepResult::Continue;
  }
  int w = 0, h = 0;
  GetPlaneSize(kInsetFramePlane, &w, &h);
  // The loaded plane's real size replaces the one in the frame record, so that the stored
  // information and the rectangles agree. RunInsetWindow later checks its window against this
  // rectangle.
  info.width = w, info.height = h;
  f.pictureInfo = info;
  f.overlayMask = overlayMask;
  CopyName(f.name, sizeof f.name, Str(in, 0));
  f.pictureRect = f.srcRect = {0, 0, w, h};
  f.dstRect = {x, y, x + w, y + h};
  char maskFile[kFileNameBytes];
  int mw = 0, mh = 0;
  // The mask is optional: if it cannot be named or loaded, the picture is shown without one. An
  // object picture, by contrast, is refused without a fitting mask.
  if (FileName(maskFile, Str(in, 0), ".msk") &&
      LoadMaskImage(FindImageArchive(maskFile), maskFile, 1, &f.maskAlloc, &f.mask, &mw, &mh) &&
      (mw != w || mh != h)) {
    // A mask of another size than the picture would be read beyond its end.
    std::free(f.maskAlloc);
    f.maskAlloc = nullptr;
    f.mask = nullptr;
  }
  f.shown = 1;
  return StepResult::Continue;
}

StepResult RunInsetShown(Op in) {
  g_insetFrame.shown = Arg(in, 0) != 0;
  // Either value of the operand ends a movie in mode 4. The movie is stopped first, then the
  // inset's plane is freed.
  if (g_movieMode == 4) {
    StopMovie();
    g_movieMode = 0;
    FreePlane(kInsetFramePlane);
  }
  return StepResult::Continue;
}

StepResult RunInsetWindow(Op in) {
  const int x = int16_t(Arg(in, 0)), y = int16_t(Arg(in, 1));
  const int w = int16_t(Arg(in, 2)), h = int16_t(Arg(in, 3));
  InsetFrame& f = g_insetFrame;
  const RECT& p = f.pictureRect;
  // The window must lie within the picture. In one 200 wide, x 150 and width 60 reach 210, so the
  // box appears and the frame is hidden. The operands were cut to 16 bits, so the sums cannot
  // overflow.
  if (x < p.left || y < p.top || w < 0 || h < 0 || x + w > p.right || y + h > p.bottom) {
    char name[kScriptNameSize];
    std::memcpy(name, g_scriptVm.name, sizeof name);
    name[kScriptNameSize - 1] = 0;
    if (!IsCloseConfirmed()) ShowScriptBox(0, kInsetWindowText, name);
    f.shown = 0;
    return StepResult::Continue;
  }
  f.srcRect = {x, y, x + w, y + h};
  // The destination keeps its corner and takes the window's size, so the part shown is not
  // stretched.
  f.dstRect.right = f.dstRect.left + w;
  f.dstRect.bottom = f.dstRect.top + h;
  return StepResult::Continue;
}

StepResult RunInsetMove(Op in, uint32_t nowMs) {
  InsetFrame& f = g_insetFrame;
  uint32_t ms = uint32_t(Arg(in, 2)), fadeMs = uint32_t(Arg(in, 6));
  const int skipMode = int(Arg(in, 4));
  // Skip mode 0 cuts both times to a third with fast effects, so 900 becomes 300, but mere
  // skipping leaves them as they are. Mode 2 cuts them to 0 in either case, and other modes keep
  // the full time.
  if (HurryEffects()) {
    if (skipMode == 0 && AreEffectsFast())
      ms /= 3, fadeMs /= 3;
    else if (skipMode == 2)
      ms = fadeMs = 0;
  }
  f.moveFromX = f.dstRect.left;
  f.moveFromY = f.dstRect.top;
  f.moveDx = int16_t(Arg(in, 0));
  f.moveDy = int16_t(Arg(in, 1));
  f.moveMs = ms;
  f.moveStartMs = nowMs;
  f.easing = int32_t(Arg(in, 3));
  f.fadeMode = int16_t(Arg(in, 5));
  f.fadeMs = fadeMs;
  f.moving = 1;
  HideWindow(0);
  return StepResult::Yield;
}

StepResult RunInsetScroll(Op in, uint32_t nowMs) {
  InsetFrame& f = g_insetFrame;
  f.scrollFromX = f.srcRect.left;
  f.scrollFromY = f.srcRect.top;
  // The operands name the target corner, while the stored value is the distance to it: from 40 to
  // 100 gives 60. RunInsetMove differs in that its operands already are distances.
  f.scrollDx = int16_t(Arg(in, 0)) - f.srcRect.left;
  f.scrollDy = int16_t(Arg(in, 1)) - f.srcRect.top;
  f.scrollMs = uint32_t(Arg(in, 2));
  f.scrollStartMs = nowMs;
  f.scrolling = 1;
  HideMessageWindow(0);
  return StepResult::Yield;
}

// ---- Pictures, markers, captions, ticker.

StepResult RunObjectPicture(Op in) {
  const int64_t index = Arg(in, 0);
  if (index < 0 || index >= kSpriteCount) return StepResult::Continue;
  ObjectPicture& o = g_objectPictures[index];
  const PlaneId plane = kObjectPicturePlaneBase + int(index);
  char file[kFileNameBytes], maskFile[kFileNameBytes];
  // Both names are made before anything changes, so one that is too long leaves the present
  // picture and its position alone.
  if (!FileName(file, Str(in, 0), ".zok") || !FileName(maskFile, Str(in, 0), ".msk"))
    return StepResult::Continue;
  // The position is set before the reuse test, so naming the same picture again simply moves it.
  o.x = int16_t(Arg(in, 1));
  o.y = int16_t(Arg(in, 2));
  if (o.loaded && PlaneSurface(plane) && std::strcmp(g_planeSources[plane].name, file) == 0)
    return StepResult::Continue;
  std::free(o.maskAlloc);
  o.maskAlloc = nullptr;
  o.mask = nullptr;
  // Cleared before loading, so that a failure at any step leaves the picture marked as absent. The
  // mask must match the picture's size exactly, or picture and mask are both released. Whether the
  // picture is shown is a separate matter, settled by 0xb8.
  o.loaded = 0;
  int w = 0, h = 0, mw = 0, mh = 0;
  if (!LoadImageToPlane(file, plane, 1, FindImageArchive(file), 0) || !GetPlaneSize(plane, &w, &h) ||
      !LoadMaskImage(FindImageArchive(maskFile), maskFile, 1, &o.maskAlloc, &o.mask, &mw, &mh) || mw != w ||
      mh != h) {
    std::free(o.maskAlloc);
    o.maskAlloc = nullptr;
    o.mask = nullptr;
    FreePlane(plane);
    return StepResult::Continue;
  }
  o.width = w, o.height = h;
  o.loaded = 1;
  CopyName(o.name, sizeof o.name, Str(in, 0));
  return StepResult::Continue;
}

StepResult RunSceneTitle(Op in) {
  ClearCaption(kTitleCaption);
  std::memset(g_sceneTitle, 0, sizeof g_sceneTitle);
  const char* title = Str(in, 0);
  // The length is measured with the ruby markup still in it. A title that is too long leaves the
  // stored title empty, since it was cleared above.
  if (std::strlen(title) > size_t(kSceneTitleMaxLength)) {
    if (!IsCloseConfirmed()) ShowScriptBox(1, "%s", kTitleTooLongText);
    return StepResult::Continue;
  }
  // The markup is parsed in place, so it needs a copy that may be changed; the zero fill supplies
  // the terminator. The result is only stored, and 0xa7 puts it on the screen.
  char work[kMessageBytes] = {};
  std::memcpy(work, title, std::strlen(title));
  ParseRubyMarkup(work, 0);
  CopyName(g_sceneTitle, sizeof g_sceneTitle, work);
  return StepResult::Continue;
}

StepResult RunPictureInstruction(Op in, uint32_t nowMs) {
  const auto& op = in.operands;
  switch (in.info->code) {
    case 0x53: {
      int x, y;
      if (!Position(in, 1, int(op[0]), false, &x, &y)) break;
      char file[kFileNameBytes];
      // A missing overlay picture is reported and the script goes on, while a missing face image
      // below is fatal.
      if (!ShowOverlayPicture(x, y, Str(in, 0)) && FileName(file, Str(in, 0), ".zok"))
        ReportScriptError(2, ScriptOwnerWindow(), file);
      break;
    }
    case 0x56:
      HideOverlayPicture();
      break;
    case 0x57:
      MoveOverlayPicture(int16_t(op[0]), int16_t(op[1]), uint32_t(op[2]), nowMs);
      break;
    case 0x71:
      if (!LoadFaceImage(Str(in, 0))) return FailFatally(Str(in, 0));
      break;
    case 0x72:
      FreeFaceImage();
      break;
    case 0xb7:
      return RunObjectPicture(in);
    case 0xb8:
      if (op[0] >= 0 && op[0] < kSpriteCount) g_objectPictures[op[0]].shown = op[1] != 0;
      break;
    case 0xa2:
    case 0xa3:
    case 0xa4: {
      // The index is tested at its full width before it is cut to int. The three marker
      // instructions share this check and the target point and differ only in how the marker gets
      // there.
      if (op[0] < 0 || op[0] >= kMarkerCount) break;
      const int m = int(op[0]);
      const POINT to{int16_t(op[1]), int16_t(op[2])};
      if (in.info->code == 0xa2)
        ShowTargetMarker(m, to.x, to.y);
      else if (in.info->code == 0xa3)
        MoveTargetMarker(m, to);
      else
        MoveTargetMarkerWithRing(m, to);
      break;
    }
    case 0xa5:
      if (op[0] < 0 || op[0] >= kMarkerCount) break;
      HideTargetMarker(int(op[0]));
      // The text is redrawn and the backdrop marked as changed, so that no trace of the hidden
      // marker stays over the message window.
      RedrawMessageText(1);
      g_messageState.backdropDirty = 1;
      break;
    case 0xa7:
      SetupCaption(kTitleCaption, 32, 16, kTitleCaptionPlane, g_sceneTitle);
      break;
    case 0xaa:
      ShowClockCaption(int(op[0]), int(op[1]));
      break;
    case 0xac:
      break;  // the fades of two captions that never show text
    case 0xe0:
      return RunSceneTitle(in);
    case 0xba:
      if (!StartTicker(Str(in, 0), int16_t(op[0]), int16_t(op[1]), int(op[2]), int(op[3]), int(op[4]),
                       int(g_messageState.altFont), int(op[5]), int(op[6]), int16_t(op[7])))
        ReportScriptError(2, ScriptOwnerWindow(), Str(in, 0));
      break;
    case 0xbb:
      StopTicker();
      break;
  }
  return StepResult::Continue;
}

// ---- Weather, fog, fairy particles, effect animations.

StepResult RunEffectInstruction(Op in) {
  const auto& op = in.operands;
  switch (in.info->code) {
    case 0x4e:
      if (op[0] >= 0 && op[0] <= 16) SetWeather(int(op[0]), int(op[1]), int(op[2]));
      break;
    case 0x59: {
      char file[kFileNameBytes];
      if (!FileName(file, Str(in, 0), ".zok") || !LoadWeatherMask(Str(in, 0), FindImageArchive(file)))
        ReportScriptError(2, ScriptOwnerWindow(), Str(in, 0));
      break;
    }
    case 0x60:
      FreeWeatherMask();
      break;
    case 0xa8:
      // Amplitudes are signed, cycle lengths not.
      StartFogEffect(int(op[0]), int(op[1]), int(op[2]), int(op[3]), int(op[4]), uint16_t(op[5]),
                     int16_t(op[6]), uint16_t(op[7]), int16_t(op[8]), uint16_t(op[9]));
      break;
    case 0xa9:
      StopFogEffect();
      break;
    case 0xad: {
      int32_t points[8];
      // Eight consecutive script variables form the path, so the script must fill them before this
      // instruction runs. They are gathered in a local array that ends with this case, so its
      // address must not be kept.
      for (int i = 0; i < 8; ++i) points[i] = g_scriptVariables[int(SystemVariable::FairyPath) + i];
      StartFairyEffect(uint8_t(op[0]), uint32_t(op[1]), uint32_t(op[2]), points,
                       SystemVar(SystemVariable::FairyMirrored) != 0);
      break;
    }
    case 0xae:
      ClearFairyEffect();
      break;
    case 0xb2:
      if (op[0] < 0 || op[0] >= kEffectDefinitions) break;
      if (!LoadEffectDefinition(int(op[0]), Str(in, 0))) return FailFatally(Str(in, 0));
      g_messageState.backdropDirty = 1;
      break;
    case 0xb3:
      if (op[0] >= 0 && op[0] < kEffectDefinitions) UnloadEffectDefinition(int(op[0]));
      break;
    case 0xb4: {
      const int skipMode = int(op[5]);
      // The operands give the definition first and the instance second, while the call below takes
      // the instance first.
      if (op[0] < 0 || op[0] >= kEffectDefinitions || op[1] < 0 || op[1] >= kEffectInstances) break;
      // While skipping, an effect with skip mode 0 is not started at all; other modes start, and
      // mode 2 is passed on as a flag.
      if (skipMode == 0 && IsSkipping()) break;
      StartEffectAnimation(int(op[1]), int(op[0]), int16_t(op[2]), int16_t(op[3]), uint32_t(op[4]),
                           skipMode == 2);
      break;
    }
    case 0xb5:
      if (op[0] < 0 || op[0] >= kEffectInstances) break;
      // While skipping, the stop's own mode and time are replaced by 0, so that no slow ending
      // holds up the skip.
      if (IsSkipping())
        StopEffectAnimation(int(op[0]), 0, 0);
      else
        StopEffectAnimation(int(op[0]), int(op[1]), uint32_t(op[2]));
      break;
  }
  return StepResult::Continue;
}

// ---- Novel mode and text redraws.

StepResult RunNovelInstruction(Op in) {
  NovelPage& p = g_novelPage;
  switch (in.info->code) {
    case 0xe4:
      p.mode = int32_t(in.operands[0]);
      p.on = 1;
      // The page's counters and planes are cleared on entry, so a page left from an earlier use
      // does not show through. Leaving novel mode clears the counters but not the planes.
      p.linesUsed = p.messages = p.complete = 0;
      FillPlane(kNovelPagePlane, 0);
      FillPlane(kNovelGlyphPlane, 0);
      // Coverage is one byte for each screen pixel, 1024 * 768 = 786432 bytes, and is cleared only
      // if the buffer exists.
      if (uint8_t* coverage = NovelPageCoverage()) std::memset(coverage, 0, size_t(1024) * 768);
      g_messageState.waitClick = 0;
      p.switching = 1;
      g_messageState.backdropDirty = 1;
      // Right after a transition the window is hidden by force; otherwise it gets the ordinary
      // hide.
      HideWindow(g_lastOpcode == kOpTransition ? 1 : 0);
      break;
    case 0xe5:
      p.on = 0;
      p.linesUsed = p.messages = p.complete = 0;
      g_messageState.backdropDirty = 1;
      break;
    case 0xe8:
    case 0xe9:
      RedrawMessageText(0);
      g_messageState.backdropDirty = 1;
      break;
  }
  return StepResult::Continue;
}

}  // namespace

// handled is set first and cleared only when no case matches, so an instruction refused for a bad
// operand still counts as handled and is not offered elsewhere. A new opcode that goes to a
// grouped handler needs a case both here and in that handler's own switch.
StepResult RunSceneInstruction(const DecodedInstruction& in, const ScriptPass& pass, bool* handled) {
  *handled = true;
  const auto& op = in.operands;
  switch (in.info->code) {
    case 0x43:
      return RunLayerAnimation(in);
    case 0x46:
      return RunBackground(in);
    case 0x47:
      return RunBackgroundMode(in);
    case 0x48:
      return RunSprite(in);
    case 0x49:
    case 0x63:
      if (IsSpriteLayer(op[0])) {
        if (in.info->code == 0x49)
          g_layers[op[0]].visible = op[1] != 0;
        else
          g_layers[op[0]].additive = op[1] != 0;
      }
      return StepResult::Continue;
    case 0xa0:
      return RunBackgroundScroll(in);
    case 0xa1:
      return RunSpritePlace(in);
    case 0xb9:
      // Storing the set does not touch the picture on screen; the layer's next 0x48 reads it and
      // reloads if it differs. Layers count from 1 and the table from 0, so layer 6 uses entry 5.
      if (IsSpriteLayer(op[0]) && op[1] >= 0 && op[1] <= 20) g_planeImageSets[op[0] - 1] = uint32_t(op[1]);
      return StepResult::Continue;
    case 0xbe:
      // These two numbers count sprites from 0, unlike the layer numbers above, which is why 0 is
      // allowed. Exchanging a sprite with itself is skipped.
      if (op[0] >= 0 && op[0] < kSpriteCount && op[1] >= 0 && op[1] < kSpriteCount && op[0] != op[1])
        ExchangeLayers(int(op[0]), int(op[1]));
      return StepResult::Continue;
    case 0xbc:
      return RunLayerFilter(in);
    case 0xbd:
      g_wheelScrollsBackground = op[0] != 0;
      return StepResult::Continue;
    case 0xea:
      if (op[0] >= 0 && op[0] <= 6) LoadLayerPicture(Str(in, 0), int(op[0]));
      return StepResult::Continue;
    case 0xeb:
      FreeLayerPicture();
      return StepResult::Continue;

    case 0x44:
    case 0x45:
    case 0x4f:
      return RunTrack(in, pass.nowMs);
    case 0x58:
      return RunFramePosition(in);

    case 0x68:
      return RunBackgroundZoom(in);
    case 0x64:
      return RunSpriteZoom(in);
    case 0x65:
      return RunZoomCentre(in);
    case 0x66:
      return RunZoomTween(in);
    case 0x69:
      // The operand is read as a signed byte and then widened, so 255 becomes -1 and is stored as
      // 4294967295. Code that reads it must treat it as signed to get -1 back.
      g_layerZoomPivot = uint32_t(int8_t(op[0]));
      return StepResult::Continue;
    case 0xb1:
      g_backgroundZoomTarget = {int16_t(op[0]), int16_t(op[1])};
      return StepResult::Continue;

    case 0x4b:
      return RunPrepareMotion(in);
    case 0x4c:
    case 0x67:
    case 0x70:
      return RunStartClocks(in, pass.nowMs);

    case 0x4a:
      return RunTransition(in);
    case 0x54:
      LoadRuleImage(Str(in, 0));
      return StepResult::Continue;
    case 0x55:
      FreeRuleImage();
      return StepResult::Continue;
    case 0x4d:
      return RunScreenEffectStart(in);
    case 0x62:
      // This may come with no effect running; the type is then already 0, and the window still
      // returns to its home position.
      EndEffect();
      return StepResult::Continue;
    case 0x78:
    case 0xbf:
    case 0x79:
      return RunFlash(in);

    case 0x4e:
    case 0x59:
    case 0x60:
    case 0xa8:
    case 0xa9:
    case 0xad:
    case 0xae:
    case 0xb2:
    case 0xb3:
    case 0xb4:
    case 0xb5:
      return RunEffectInstruction(in);

    case 0x73:
      return RunInsetPicture(in);
    case 0x74:
      return RunInsetShown(in);
    case 0x75:
      return RunInsetWindow(in);
    case 0x76:
      return RunInsetMove(in, pass.nowMs);
    case 0x77:
      return RunInsetScroll(in, pass.nowMs);

    case 0x53:
    case 0x56:
    case 0x57:
    case 0x71:
    case 0x72:
    case 0xb7:
    case 0xb8:
    case 0xa2:
    case 0xa3:
    case 0xa4:
    case 0xa5:
    case 0xa7:
    case 0xaa:
    case 0xac:
    case 0xe0:
    case 0xba:
    case 0xbb:
      return RunPictureInstruction(in, pass.nowMs);

    case 0xe4:
    case 0xe5:
    case 0xe8:
    case 0xe9:
      return RunNovelInstruction(in);
  }
  *handled = false;
  return StepResult::Continue;
}
