/*
 * Loads the skin of the message window and draws the window from it: base, name box, buttons,
 * opening and closing fade, click-wait icon. LoadWindowSkin fills g_messageWindowSkin and the
 * buttons, which the drawing and hit testing then read. The standing picture is built in two
 * stages, RebuildWindowBackdrop when it is marked dirty and ComposeWindowPicture on top of it.
 * ShowMessageWindow and HideMessageWindow only set up g_messageWindowFade; the step functions draw
 * the fade and move it on. UpdateWindowButtons chooses and draws the button states, while
 * AdvanceWindowButtonFades moves their timers.
 */
#include "text/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/sound/sound_channels.h"
#include "display/blend.h"
#include "display/image_ops.h"
#include "display/transition.h"
#include "resources/archive.h"
#include "saves/saves.h"
#include "scene/face_portrait.h"
#include "scene/layer_motion.h"
#include "scene/screen_effects.h"
#include "screens/input_commands.h"
#include "screens/screens.h"
#include "script/messages.h"
#include "script/scene_instructions.h"
#include "script/script.h"
#include "script/timers.h"
#include "shell/config.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/novel_page.h"
#include "text/reveal.h"

// Frame numbers count from 1 but the arrays from 0: frame k has its info and mask at index k - 1
// and its picture in plane kSkinFirstPlane - 1 + k.
MessageWindowSkin g_messageWindowSkin;
// Slot id - 1 holds the button with that WindowButtonId. A slot may be null, and the button
// pictures borrow the masks of the skin, so the buttons must go whenever the skin does.
WindowButton* g_windowButtons[kWindowButtonCount];
// shown is the state aimed at and changes as soon as a show or hide is requested; fading says that
// the picture is still on its way there, in the direction given by fadeIn.
MessageWindowFade g_messageWindowFade;
int32_t g_windowShownInNovel;
WindowPictures g_windowPictures;

namespace {

// The state frames of each button (Disabled, Normal, Hover, On); 0: none.
constexpr int kButtonFrames[kWindowButtonCount][4] = {{2, 10, 18, 26}, {3, 11, 19, 0}, {4, 12, 20, 27},
                                                      {5, 13, 21, 0},  {6, 14, 22, 0}, {7, 15, 23, 28},
                                                      {8, 16, 24, 0},  {9, 17, 25, 0}};
constexpr uint32_t kButtonFadeMs = 150;
constexpr int kDisabled = int(WindowButtonState::Disabled), kNormal = int(WindowButtonState::Normal),
              kHover = int(WindowButtonState::Hover), kOn = int(WindowButtonState::On);

// Also null when the frame has no mask, so a caller that gets a frame may use its mask without
// another test.
const ZokFrameInfo* SkinFrame(int frame) {
  const MessageWindowSkin& s = g_messageWindowSkin;
  if (frame < 1 || frame > s.frameCount || !s.frameMasks[frame - 1]) return nullptr;
  return &s.frames[frame - 1];
}

// Blends a skin frame onto plane dst at `at` through its mask, scaled by factor (256: unchanged).
void BlendSkinFrame(PlaneId dst, POINT at, int frame, int factor) {
  const ZokFrameInfo* f = SkinFrame(frame);
  if (!f) return;
  uint8_t* mask = g_messageWindowSkin.frameMasks[frame - 1];
  MaskRectBackup backup{};
  const RECT r{0, 0, f->width, f->height};
  const bool scaled = factor < 256;
  // The scaling changes the skin's own mask in place, so it must be undone after the blend, or
  // each drawing would fade the frame further.
  if (scaled) ScaleMaskRect(&r, &backup, uint16_t(std::max(factor, 0)), mask, f->width);
  BlendPlanes(dst, dst, kSkinFirstPlane - 1 + frame, at, at, POINT{0, 0}, SIZE{f->width, f->height}, 0, mask,
              MaskAlpha, size_t(f->width) * size_t(f->height));
  if (scaled) RestoreMaskRect(&backup);
}

// The opacity as a mask factor: the top level leaves the mask as it is.
int OpacityFactor() {
  // 255 of 256 would still dim the mask slightly, so full opacity becomes 256, which the callers
  // take as "do not scale".
  const int alpha = GetMessageWindowAlpha();
  return alpha >= 255 ? 256 : alpha;
}

// Only the block is passed to free; the mask pointer is used for access alone. Both are cleared,
// so a second call does nothing.
void FreeMask(void*& block, uint8_t*& mask) {
  std::free(block);
  block = nullptr;
  mask = nullptr;
}

// The current alpha of a state picture: where its fade stands now.
uint8_t CurrentAlpha(const ButtonStateImage& image) {
  // A fade of zero length counts as finished. Halfway through, a fade-in from 100 with range 155
  // gives 100 + 77 = 177, and a fade-out from 255 with range 255 gives 255 - 127 = 128.
  const double p = image.fade.duration ? double(image.fade.elapsed) / image.fade.duration : 1.0;
  const int a = image.fadeIn ? image.alphaFrom + int(image.alphaRange * p)
                             : image.alphaFrom - int(p * image.alphaRange);
  return uint8_t(a);
}

void RestartFade(ButtonStateImage& image, uint32_t ms) { image.fade = TweenTimer{0, 1, 0, ms, 0, 0, 0}; }

// Draws a state picture at the window position through its mask scaled by alpha (256: full).
void DrawStateImage(const ButtonStateImage& image, int factor) {
  // A state without a picture has plane 0 and no mask, and draws nothing.
  if (!image.plane || !image.mask) return;
  const POINT pos = MessageWindowPos();
  const int w = image.rect.right - image.rect.left, h = image.rect.bottom - image.rect.top;
  if (w <= 0 || h <= 0) return;
  const POINT at{pos.x + image.rect.left, pos.y + image.rect.top};
  MaskRectBackup backup{};
  const RECT r{0, 0, w, h};
  const bool scaled = factor < 256;
  if (scaled) ScaleMaskRect(&r, &backup, uint16_t(std::max(factor, 0)), image.mask, w);
  BlendPlanes(1, 1, image.plane, at, at, POINT{0, 0}, SIZE{w, h}, 0, image.mask, MaskAlpha,
              size_t(w) * size_t(h));
  if (scaled) RestoreMaskRect(&backup);
}

// While the window shakes (screen effect 7): its displacement from its home position in this frame.
// The stored position, not the one the window is drawn at: that one is kept on the screen, so from
// the usual home (0, 680) every shaken position would give the same offset.
bool WindowShakeOffset(POINT* d) {
  // On false, d is left untouched and the callers draw the frame once, unshaken, at the normal
  // opacity.
  if (g_screenEffect.type != 7) return false;
  *d = POINT{g_gameConfig[ConfigIndex::MessageWindowX] - g_messageWindowHomePos.x,
             g_gameConfig[ConfigIndex::MessageWindowY] - g_messageWindowHomePos.y};
  return true;
}

void PlayHoverSound() {
  if (g_gameConfig[ConfigIndex::SeMute]) return;
  PlaySeOrVoice(6, "sysse01.ogg", 0, g_gameConfig[ConfigIndex::SeVolume], 0, 0, 0, 0, 0, 0, 0);
}

}  // namespace

// The drawing and the hit test both take the position from here, so the clickable area stays with
// the picture.
POINT MessageWindowPos() {
  ConfigPoint p{};
  GetMessageWindowPos(&p);
  return POINT{p.x, p.y};
}

void HideMessageWindowAtReplayEnd() {
  MessageWindowFade& f = g_messageWindowFade;
  // As a hide, but the fade does not run: the replay screen comes back at once.
  if (f.shown && !AreEffectsFast()) {
    f.step = 1;
    f.fadeIn = 0;
  } else {
    g_novelPage.switching = 0;
  }
  // Clearing fading makes StepMessageWindowFade return at once, whatever step and direction were
  // set above.
  f.shown = f.fading = f.finished = 0;
}

// Maps the opacity setting 1..11 to 0..255 and clamps values outside it: level 1 gives 0, level 6
// gives 127 (127.5 cut off), level 11 gives 255.
int GetMessageWindowAlpha() {
  const int level = std::clamp(int(g_gameConfig[ConfigIndex::WindowOpacity]), 1, 11);
  return int((level - 1) * 25.5);
}

// Returns whether any frames were loaded. Calling it with no skin loaded is allowed, and
// LoadWindowSkin relies on that.
int FreeWindowSkin() {
  MessageWindowSkin& s = g_messageWindowSkin;
  const int hadFrames = s.frameCount > 0;
  // Planes are freed only up to frameCount, which LoadWindowSkin therefore keeps in step with the
  // planes it has filled. The masks are freed over the whole array, since empty slots do no harm.
  for (int k = 1; k <= s.frameCount; ++k) FreePlane(kSkinFirstPlane - 1 + k);
  for (int k = 0; k < kSkinMaxFrames; ++k) FreeMask(s.frameMaskBlocks[k], s.frameMasks[k]);
  FreeMask(s.hitMaskBlock, s.hitMask);
  for (WindowButton*& b : g_windowButtons) {
    delete b;
    b = nullptr;
  }
  FreeChoiceWindowPictures();
  s.frameCount = 0;
  return hadFrames;
}

// The script can force the special skin through its system variable; with any other value there,
// the player's configured skin is used.
int LoadScriptWindowSkin() {
  const bool special = SystemVar(SystemVariable::WindowSkin) == kSpecialWindowSkin;
  return LoadWindowSkin(special ? kSpecialWindowSkin : g_gameConfig[ConfigIndex::WindowSkin]);
}

int LoadWindowSkin(int n) {
  MessageWindowSkin& s = g_messageWindowSkin;
  // The number is stored before the loading succeeds, so it does not prove that the skin is there.
  // The hit mask does: it is loaded after all the frame masks, and a failed load leaves it null,
  // so the next call tries again.
  if (n == g_messageState.skin && s.frameMasks[0] && s.hitMask) return 1;
  FreeWindowSkin();
  // What is on screen was drawn with the old skin: a message shown and an open choice are drawn
  // again with the new one, or its buttons would sit on the old base.
  if (g_messageState.waitClick) g_messageFullRedraw = 1;
  MarkChoiceWindowDirty();
  g_messageState.skin = n;
  char name[32], maskName[32], hitName[32];
  std::snprintf(name, sizeof name, "WinBase%d.zok", n);
  std::snprintf(maskName, sizeof maskName, "WinBase%d.msk", n);
  std::snprintf(hitName, sizeof hitName, "Winip%d.msk", n);
  const char* archive = FindImageArchive(name);
  int frames = GetZokFrameCount(archive, name);
  if (frames <= 0) return 0;
  // Only the frames the window has room for are used; the skin reads none past 49.
  frames = std::min(frames, kSkinMaxFrames);
  for (int k = 1; k <= frames; ++k) {
    int bits = 0;
    if (!LoadImageToPlaneWithInfo(name, kSkinFirstPlane - 1 + k, k, &s.frames[k - 1], &bits, archive)) {
      s.frameCount = k - 1;
      return 0;
    }
    // Counted frame by frame, so that after a failure midway the next FreeWindowSkin releases
    // exactly the planes filled so far.
    s.frameCount = k;
  }
  const char* maskArchive = FindImageArchive(maskName);
  for (int k = 1; k <= frames; ++k) {
    int w = 0, h = 0;
    if (!LoadMaskImage(maskArchive, maskName, k, &s.frameMaskBlocks[k - 1], &s.frameMasks[k - 1], &w, &h))
      return 0;
    // A mask smaller than its frame would be read past its end by every blend.
    if (w != s.frames[k - 1].width || h < s.frames[k - 1].height) {
      FreeMask(s.frameMaskBlocks[k - 1], s.frameMasks[k - 1]);
      return 0;
    }
  }
  int hw = 0, hh = 0;
  // HitTestMessageWindow indexes this mask with the size of frame 1, hence the same size test. A
  // failure here unloads the whole skin.
  if (!LoadMaskImage(FindImageArchive(hitName), hitName, 1, &s.hitMaskBlock, &s.hitMask, &hw, &hh) ||
      hw != s.frames[0].width || hh < s.frames[0].height) {
    FreeWindowSkin();
    return 0;
  }
  g_messageState.backdropDirty = 1;
  for (int b = 0; b < kWindowButtonCount; ++b) {
    // States with frame 0, or with a frame this skin lacks, keep these zeros and are skipped when
    // drawn.
    RECT rects[4] = {};
    int32_t planes[4] = {};
    uint8_t* masks[4] = {};
    for (int st = 0; st < 4; ++st) {
      const int frame = kButtonFrames[b][st];
      const ZokFrameInfo* f = SkinFrame(frame);
      if (!frame || !f) continue;
      planes[st] = kSkinFirstPlane - 1 + frame;
      rects[st] = RECT{f->x, f->y, f->x + f->width, f->y + f->height};
      masks[st] = s.frameMasks[frame - 1];
    }
    // When memory runs out the slot stays null; the functions that walk the buttons pass over it.
    g_windowButtons[b] = new (std::nothrow) WindowButton{};
    if (g_windowButtons[b]) InitButtonFader(g_windowButtons[b], rects, planes, masks);
  }
  // The choice window's pictures belong to the skin, so the skin counts as loaded only with them.
  if (!LoadChoiceWindowPictures(n)) {
    FreeWindowSkin();
    return 0;
  }
  return 1;
}

// Leaves the button in the Disabled state with no fade running. The masks are borrowed, not
// copied, and must outlive the button.
void InitButtonFader(WindowButton* button, const RECT rects[4], const int32_t planes[4],
                     uint8_t* const masks[4]) {
  if (!button) return;
  button->state = kDisabled;
  for (int i = 0; i < 4; ++i) {
    ButtonStateImage& image = button->images[i];
    image = {};
    image.plane = planes[i];
    image.rect = rects[i];
    image.mask = masks[i];
    image.alphaFrom = 0;
    image.alphaRange = 255;
  }
}

void RebuildWindowBackdrop() {
  MessageState& m = g_messageState;
  if (!m.backdropDirty) return;
  // On failure the dirty flag stays set, so the next call tries again.
  if (!CreatePlane(kWindowBackdropPlane, kMessageWindowWidth, kMessageWindowHeight)) return;
  const POINT pos = MessageWindowPos();
  // The screen under the window, clipped to the screen (the window may stand left of it).
  const int left = std::max(0, pos.x), top = std::max(0, pos.y);
  const RECT src{left, top, std::min(pos.x + kMessageWindowWidth, 1024),
                 std::min(pos.y + kMessageWindowHeight, 768)};
  // The same area in window coordinates. With the window at x = -20, the source starts at screen
  // column 0 and lands at column 20; the 20 columns off the screen receive nothing.
  const RECT dst{left - pos.x, top - pos.y, left - pos.x + (src.right - src.left),
                 top - pos.y + (src.bottom - src.top)};
  if (src.right > src.left && src.bottom > src.top) {
    BlitOne(kWindowBackdropPlane, 1, &src, &dst);
  }
  POINT d{};
  if (const ZokFrameInfo* f = SkinFrame(kSkinBaseFrame)) {
    // While shaking, the base is drawn displaced and at half strength: alpha 255 gives a factor of
    // 127 out of 256.
    if (WindowShakeOffset(&d))
      BlendSkinFrame(kWindowBackdropPlane, POINT{f->x + d.x, f->y + d.y}, kSkinBaseFrame,
                     GetMessageWindowAlpha() / 2);
    else
      BlendSkinFrame(kWindowBackdropPlane, POINT{f->x, f->y}, kSkinBaseFrame, OpacityFactor());
  }
  m.backdropDirty = 0;
}

// Starts from a copy of the backdrop, so the name box can come and go without rebuilding it. A
// dirty backdrop must have been rebuilt before this call.
void ComposeWindowPicture() {
  if (!CreatePlane(kWindowPicturePlane, kMessageWindowWidth, kMessageWindowHeight)) return;
  const RECT all{0, 0, kMessageWindowWidth, kMessageWindowHeight};
  BlitOne(kWindowPicturePlane, kWindowBackdropPlane, &all, &all);
  const ZokFrameInfo* f = g_messageState.hasName ? SkinFrame(kSkinNameBoxFrame) : nullptr;
  if (!f) return;
  POINT d{};
  if (WindowShakeOffset(&d)) {
    // The shaking name box is drawn twice, on opposite sides of its place. With an offset of (4,
    // 0) and alpha 255, one copy stands 4 pixels to the right at factor 127 and the other 4 to the
    // left at 191.
    BlendSkinFrame(kWindowPicturePlane, POINT{f->x + d.x, f->y + d.y}, kSkinNameBoxFrame,
                   GetMessageWindowAlpha() / 2);
    BlendSkinFrame(kWindowPicturePlane, POINT{f->x - d.x, f->y - d.y}, kSkinNameBoxFrame,
                   GetMessageWindowAlpha() * 3 / 4);
  } else {
    BlendSkinFrame(kWindowPicturePlane, POINT{f->x, f->y}, kSkinNameBoxFrame, OpacityFactor());
  }
}

// While skipping, with fast effects or when already shown, no new fade starts and the window
// simply counts as shown.
void ShowMessageWindow() {
  MessageWindowFade& f = g_messageWindowFade;
  if (!IsSkipping() && !f.shown && !AreEffectsFast()) {
    f.fading = 1;
    f.fadeIn = 1;
    // Starts at 1 because step 0 would give a height of 0, which StepMessageWindowFade takes as
    // the end of the fade.
    f.step = 1;
    // Settles the buttons first, since the fade draws just the picture of each button's current
    // state.
    UpdateWindowButtonStates();
  }
  f.shown = 1;
  g_windowShownInNovel = IsNovelMode() ? 1 : 0;
  f.finished = 0;
}

// Without a fade, because of force, skipping, fast effects or a window already hidden, the novel
// page's switching flag is cleared here.
void HideMessageWindow(int force) {
  MessageWindowFade& f = g_messageWindowFade;
  if (!IsSkipping() && f.shown && !AreEffectsFast() && !force) {
    f.fading = 1;
    f.fadeIn = 0;
    f.step = 1;
  } else {
    g_novelPage.switching = 0;
  }
  f.finished = 0;
  f.shown = 0;
}

// Draws the window at its present stage onto plane 1, then moves on by ticks. Returns 0 when a
// buffer cannot be had; the step has not moved then, so the next call repeats it.
int StepMessageWindowFade(int ticks) {
  MessageWindowFade& f = g_messageWindowFade;
  if (!f.fading) return 1;
  const int v972 = SystemVar(SystemVariable::WindowFadeSteps);
  // A value of 300 gives 20 steps and one below 15 still gives 1, which keeps the divisions below
  // valid; 0 selects 10 steps.
  const int steps = v972 ? std::max(1, v972 / 15) : 10;  // milliseconds at 15 ms a step
  const double t = f.fadeIn ? double(f.step) / steps : 1.0 - double(f.step) / steps;
  // The window opens and closes in height as well as in opacity: at t = 0.5 it is 95 rows high.
  const int h = std::clamp(int(190 * t + 0.5), 0, kMessageWindowHeight);
  if (h <= 0) {
    f.fading = 0;
    return 1;
  }
  const ZokFrameInfo* base = SkinFrame(kSkinBaseFrame);
  if (base) {
    if (!CreatePlane(kWindowFadePlane, kMessageWindowWidth, h)) return 0;
    void* block = nullptr;
    uint8_t* mask = AllocAlignedBuffer(size_t(kMessageWindowWidth) * h, &block);
    if (!mask) {
      FreePlane(kWindowFadePlane);
      return 0;
    }
    // Pixels the stretch does not write stay fully transparent.
    std::memset(mask, 0, size_t(kMessageWindowWidth) * h);
    uint8_t* baseMask = g_messageWindowSkin.frameMasks[0];
    MaskRectBackup backup{};
    const RECT full{0, 0, base->width, base->height};
    const int factor = OpacityFactor();
    // The configured opacity goes into the base mask before the stretch, and the fade level t into
    // the stretched copy afterwards, so the two multiply. The base mask is restored for its other
    // users.
    if (factor < 256) ScaleMaskRect(&full, &backup, uint16_t(factor), baseMask, base->width);
    const RECT dst{0, 0, kMessageWindowWidth, h};
    StretchPlane(kWindowFadePlane, kSkinFirstPlane, &dst, &full, mask, baseMask,
                 g_gameConfig[ConfigIndex::SmoothScaling]);
    if (factor < 256) RestoreMaskRect(&backup);
    for (size_t i = 0; i < size_t(kMessageWindowWidth) * h; ++i) mask[i] = uint8_t(mask[i] * t);
    const POINT pos = MessageWindowPos();
    // Centres the reduced height, so the window grows from its middle line and shrinks back to it.
    const POINT at{pos.x, pos.y + (kMessageWindowHeight - h) / 2};
    BlendPlanes(1, 1, kWindowFadePlane, at, at, POINT{0, 0}, SIZE{kMessageWindowWidth, h}, 0, mask, MaskAlpha,
                size_t(kMessageWindowWidth) * h);
    std::free(block);
    FreePlane(kWindowFadePlane);
  }
  DrawWindowButtonsFaded(t);
  f.step += ticks;
  if (f.step > steps) {
    f.fading = 0;
    f.finished = 1;
  }
  return 1;
}

// The counterpart for the novel page, with a fixed ten steps: step 5 gives t = 0.5 and a mask
// factor of 127. It does not test fading itself, so call it only while a fade runs.
int StepNovelDimFade(int ticks) {
  MessageWindowFade& f = g_messageWindowFade;
  const double t = f.fadeIn ? f.step * 0.1 : 1.0 - f.step * 0.1;
  if (g_novelPage.mode == 1 && g_windowPictures.novelMask) {
    uint8_t* mask = g_windowPictures.novelMask;
    MaskRectBackup backup{};
    const RECT r{0, 0, g_windowPictures.novelMaskWidth, g_windowPictures.novelMaskHeight};
    ScaleMaskRect(&r, &backup, uint16_t(std::clamp(int(t * 255), 0, 255)), mask, r.right);
    BlendPlanes(1, 1, kNovelDimPlane, POINT{0, 0}, POINT{0, 0}, POINT{0, 0}, SIZE{r.right, r.bottom}, 0, mask,
                MaskAlpha, size_t(r.right) * size_t(r.bottom));
    RestoreMaskRect(&backup);
  }
  DrawWindowButtonsFaded(t);
  f.step += ticks;
  if (f.step > 10) f.fading = 0;
  return 1;
}

// Draws the picture of each button's current state at opacity t and ignores any cross-fade between
// states. It scales a copy of the mask, so the skin's mask stays untouched.
int DrawWindowButtonsFaded(double t) {
  const POINT pos = MessageWindowPos();
  t = std::clamp(t, 0.0, 1.0);
  for (WindowButton* b : g_windowButtons) {
    if (!b || b->state < 0 || b->state > 3) continue;
    const ButtonStateImage& image = b->images[b->state];
    const int w = image.rect.right - image.rect.left, h = image.rect.bottom - image.rect.top;
    if (!image.plane || !image.mask || w <= 0 || h <= 0) continue;
    void* block = nullptr;
    uint8_t* mask = AllocAlignedBuffer(size_t(w) * h, &block);
    if (!mask) return 0;
    for (size_t i = 0; i < size_t(w) * h; ++i) mask[i] = uint8_t(image.mask[i] * t);
    const POINT at{pos.x + image.rect.left, pos.y + image.rect.top};
    BlendPlanes(1, 1, image.plane, at, at, POINT{0, 0}, SIZE{w, h}, 0, mask, MaskAlpha, size_t(w) * h);
    std::free(block);
  }
  return 1;
}

// Changes the state and draws the button. On a change the old picture fades out while the new one
// fades in; when skipping or with fast effects no new fade starts, but one already running is
// still drawn.
void UpdateButtonFader(WindowButton* button, int newState, int skipping, int fast) {
  if (!button || newState < 0 || newState > 3) return;
  if (newState != button->state && !skipping && !fast) {
    for (int i = 0; i < 4; ++i) {
      ButtonStateImage& image = button->images[i];
      // A picture caught in mid-fade continues from the alpha it has now, so that it does not jump
      // when the pointer moves on and off quickly.
      if (image.fade.active) {
        const double p = image.fade.duration ? double(image.fade.elapsed) / image.fade.duration : 1.0;
        const uint8_t a = CurrentAlpha(image);
        const uint8_t oldRange = image.alphaRange;
        image.alphaFrom = a;
        if (i == newState) {
          image.alphaRange = uint8_t(255 - a);
          image.fadeIn = 1;
          // The way back takes as long as the way already gone. A picture 60 ms into its 150 ms
          // fade-out has p = 0.4 and alpha 153; it returns over the remaining 102 in 0.4 * 150 =
          // 60 ms.
          RestartFade(image, uint32_t(p * oldRange / 255 * kButtonFadeMs));
        } else {
          image.alphaRange = a;
          image.fadeIn = 0;
          RestartFade(image, kButtonFadeMs);
        }
      } else if (i == newState) {
        image.alphaFrom = 0, image.alphaRange = 255, image.fadeIn = 1;
        RestartFade(image, kButtonFadeMs);
      } else if (i == button->state) {
        image.alphaFrom = 255, image.alphaRange = 255, image.fadeIn = 0;
        RestartFade(image, kButtonFadeMs);
      }
    }
  }
  button->state = newState;
  // Fading pictures are drawn whatever their state, so two or more can overlap; a picture at rest
  // is drawn only if it is the current one.
  for (int i = 0; i < 4; ++i) {
    const ButtonStateImage& image = button->images[i];
    if (image.fade.active) {
      const uint8_t a = CurrentAlpha(image);
      DrawStateImage(image, a >= 255 ? 256 : a);
    } else if (i == button->state) {
      DrawStateImage(image, 256);
    }
  }
}

bool AreQuickSaveButtonsDisabled() {
  return SystemVar(SystemVariable::ReplayMode) != 0 || g_saveDisabled != 0;
}

// Works out each button's state for this drawing, starting from hover or normal. Within a case a
// later test overrides an earlier one, so their order is the priority.
void UpdateWindowButtons() {
  const MessageState& m = g_messageState;
  const bool skipping = IsSkipping(), fast = AreEffectsFast();
  const bool timerWaits = g_scriptTimer.waiting != 0;
  const bool quickDisabled = AreQuickSaveButtonsDisabled();
  for (int id = 1; id <= kWindowButtonCount; ++id) {
    WindowButton* b = g_windowButtons[id - 1];
    if (!b) continue;
    int state = g_messageWindowSkin.hoveredButton == id ? kHover : kNormal;
    switch (id) {
      case int(WindowButtonId::Skip):
        if (g_gameConfig[ConfigIndex::SkipReadOnly] && !m.isRead) state = kDisabled;
        // Must follow the read-only test: a skip that is running shows as On even where the
        // message is unread.
        if (skipping || (IsChoiceActive() && m.resumeSkipAfterChoice)) state = kOn;
        break;
      case int(WindowButtonId::Backlog):
        if (g_backlog.count == 0 || timerWaits) state = kDisabled;
        break;
      case int(WindowButtonId::Auto):
        if (g_autoMode.on) state = kOn;
        break;
      case int(WindowButtonId::VoiceReplay):
        if (!CanReplayVoice() || skipping) state = kDisabled;
        break;
      case int(WindowButtonId::SystemMenu):
      case int(WindowButtonId::Hide):
        if (timerWaits) state = kDisabled;
        break;
      case int(WindowButtonId::QuickSave):
        // Takes away the hover while a script timer waits; the two tests below can still replace
        // Normal, and On wins over Disabled.
        if (timerWaits) state = kNormal;
        if (quickDisabled) state = kDisabled;
        if (IsQuickSaveDoneSounding()) state = kOn;
        break;
      case int(WindowButtonId::QuickLoad):
        if (quickDisabled || !QuickSaveExists()) state = kDisabled;
        break;
    }
    // Must come before UpdateButtonFader, which overwrites the old state; the sound then plays
    // only on entering the button, not on every drawing.
    if (state == kHover && b->state != kHover) PlayHoverSound();
    UpdateButtonFader(b, state, skipping, fast);
  }
}

// Sets the states at once, without hover, sound, drawing or the timer tests, and stops all fades.
// If the pointer rests on a button, the next UpdateWindowButtons brings its hover in as a change.
void UpdateWindowButtonStates() {
  const MessageState& m = g_messageState;
  const bool skipping = IsSkipping();
  const bool quickDisabled = AreQuickSaveButtonsDisabled();
  for (int id = 1; id <= kWindowButtonCount; ++id) {
    WindowButton* b = g_windowButtons[id - 1];
    if (!b) continue;
    int state = kNormal;
    switch (id) {
      case int(WindowButtonId::Skip):
        if (g_gameConfig[ConfigIndex::SkipReadOnly] && !m.isRead) state = kDisabled;
        if (skipping || (IsChoiceActive() && m.resumeSkipAfterChoice)) state = kOn;
        break;
      case int(WindowButtonId::Auto):
        if (g_autoMode.on) state = kOn;
        break;
      case int(WindowButtonId::VoiceReplay):
        if (!CanReplayVoice() || skipping) state = kDisabled;
        break;
      case int(WindowButtonId::QuickSave):
        if (quickDisabled) state = kDisabled;
        break;
      case int(WindowButtonId::QuickLoad):
        if (quickDisabled || !QuickSaveExists()) state = kDisabled;
        break;
    }
    b->state = state;
    for (ButtonStateImage& image : b->images) {
      image.fade.active = 0;
      image.fade.elapsed = 0;
      image.fade.duration = 0;
      image.alphaFrom = 0;
      image.alphaRange = 255;
    }
  }
}

void AdvanceWindowButtonFades(int ticks) {
  // A negative count would turn into a huge unsigned time. One tick is 15 ms, so a full button
  // fade takes 10 ticks.
  if (ticks <= 0) return;
  for (WindowButton* b : g_windowButtons)
    if (b)
      for (ButtonStateImage& image : b->images) AdvanceTween(&image.fade, uint32_t(ticks) * 15);
}

// Returns -1 outside the window or without a skin, otherwise the byte of the hit mask under the
// point. The point 10 right and 2 down from the corner reads index 2 * w + 10.
int HitTestMessageWindow(int x, int y) {
  const MessageWindowSkin& s = g_messageWindowSkin;
  if (s.frameCount < 1 || !s.hitMask) return -1;
  const POINT pos = MessageWindowPos();
  const int w = s.frames[0].width, h = s.frames[0].height;
  if (x < pos.x || x >= pos.x + w || y < pos.y || y >= pos.y + h) return -1;
  return s.hitMask[size_t(y - pos.y) * w + size_t(x - pos.x)];
}

// Shows the icon only when the message stands complete and waits for a click: not while skipping,
// hidden by the user, on a timed reveal or with text still fading in.
void DrawClickWaitIcon() {
  const MessageState& m = g_messageState;
  if (IsSkipping() || !m.waitClick || !m.fullyShown || m.hiddenByUser || m.timedReveal ||
      AreTextFadesPending() || !m.keepText || !g_windowPictures.clickWaitMask)
    return;
  // The eight cells lie side by side, 28 pixels apart, so cell 3 is read from x = 84; the clamp
  // keeps the source inside the strip.
  const int cell = std::clamp(int(g_clickWaitCell), 0, 7);
  const POINT pos = MessageWindowPos();
  const POINT at{pos.x + 877, pos.y + 122};
  BlendPlanes(1, 1, kClickWaitPlane, at, at, POINT{28 * cell, 0}, SIZE{28, 30}, 0,
              g_windowPictures.clickWaitMask, MaskAlpha, g_windowPictures.clickWaitMaskBytes);
}

int LoadWindowPictures() {
  WindowPictures& p = g_windowPictures;
  // Releases the masks of an earlier call, whose pointers would otherwise be overwritten and lost.
  FreeWindowPictures();
  // A failure does not stop the rest from loading; the result is 0 if anything failed. The drawing
  // code tests for the masks and leaves out a picture whose mask is missing.
  int ok = 1;
  ok &= LoadImageToPlane("clkwait.zok", kClickWaitPlane, 1, FindImageArchive("clkwait.zok"), 0);
  int w = 0, h = 0;
  if (LoadMaskImage(FindImageArchive("clkwait.msk"), "clkwait.msk", 1, &p.clickWaitBlock, &p.clickWaitMask,
                    &w, &h))
    p.clickWaitMaskBytes = size_t(w) * size_t(h);
  else
    ok = 0;
  // Drawn only in novel mode: checked now, it takes its memory when first drawn.
  ok &= DeferImageToPlane("novel.zok", kNovelDimPlane, FindImageArchive("novel.zok"));
  if (!LoadMaskImage(FindImageArchive("novel.msk"), "novel.msk", 1, &p.novelBlock, &p.novelMask,
                     &p.novelMaskWidth, &p.novelMaskHeight))
    ok = 0;
  return ok;
}

// Frees the masks only and leaves the two picture planes alone. Clearing the whole structure also
// resets the sizes and makes the drawing code skip these pictures.
void FreeWindowPictures() {
  WindowPictures& p = g_windowPictures;
  std::free(p.clickWaitBlock);
  std::free(p.novelBlock);
  p = {};
}
