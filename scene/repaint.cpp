/*
 * Rebuilds the picture on demand, with RepaintScene as the common step: it composes the scene,
 * brings it to plane 1 and draws the overlays there. The other paths then work from plane 1: modal
 * screens are blended over it through their masks, the menu backdrop is made from it and kept, and
 * the way back to the game uses it for both ends of a transition. g_menuBackdropValid ties them
 * together, since a cleared flag makes the next DrawMenuBackdrop build its plane again. Most
 * drawing goes through the g_frameDriverCalls table, which must be filled before any of this runs.
 */
#include "scene/repaint.h"

#include <algorithm>
#include <cstdlib>

#include "devices/movie/movie.h"
#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "resources/archive.h"
#include "scene/fog_fairy.h"
#include "scene/frame_driver.h"
#include "scene/layer_motion.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/save_load_screen.h"
#include "screens/screens.h"
#include "script/messages.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/window.h"

int32_t g_menuBackdropValid;

namespace {

constexpr int W = 1024, H = 768;
constexpr RECT kWhole{0, 0, W, H};
constexpr RECT kChoiceBox{248, 70, 780, 408};
constexpr PlaneId kMenuBackdrop = 2028;
constexpr PlaneId kDimmingPicture = 2029;
constexpr PlaneId kMenuSnapshot = 2040;
constexpr PlaneId kColourPlane = 2002;
constexpr uint32_t kColourPlaneFill = 0x402000;  // 0x00BBGGRR
constexpr int kReturnTransitionType = 142;
constexpr uint32_t kReturnTransitionMs = 300;

void CopyPlane(PlaneId dst, PlaneId src) { BlitOne(dst, src, &kWhole, &kWhole); }

// block is the allocation to free; data is the pointer the blends read from.
struct ScreenMask {
  void* block = nullptr;
  uint8_t* data = nullptr;
  int width = 0, height = 0;
  size_t Bytes() const { return size_t(width) * size_t(height); }
};

// free ignores a null block, so count may include entries that were never filled.
void FreeMasks(ScreenMask* masks, int count) {
  for (int i = 0; i < count; ++i) std::free(masks[i].block);
}

// A modal screen's repaint: the scene behind it without the window, then its picture re-blended.
void RepaintBehind(PartScreen screen, const char* mskName) {
  RepaintScene(0, 0);
  const ZokFrameInfo* parts = nullptr;
  const int count = GetScreenParts(screen, &parts);
  // The settings screen blends its parts through their masks as it draws them (it opens with its
  // base only): blended here too, each translucent part would show at its alpha squared.
  LoadScreenMasks(parts, count, mskName, screen == PartScreen::Config ? 1 : 0);
}

}  // namespace

// The order matters: the copy to plane 1 replaces its whole picture, so the overlays can only be
// drawn after it. They get an elapsed time of 0.
void RepaintScene(int full, int withWindow) {
  const FrameDriverCalls& c = g_frameDriverCalls;
  c.composeScene(full);
  FlipPages();
  CopyShownPageToScreen();
  c.drawWeatherParticles(0);
  c.drawFairyEffect(0);

  ConfigPoint pos{0, 0};
  GetMessageWindowPos(&pos);
  // The window is as wide as the screen, so any x above 0 goes back to 0. A y of 600 becomes 578,
  // which puts the window at 578..768 and the face box at 586..758. Negative positions are not
  // changed.
  if (pos.x + 1024 > 1024) pos.x = 0;
  if (pos.y + 190 > 768) pos.y = 578;
  const RECT window{pos.x, pos.y, pos.x + 1024, pos.y + 190};
  const RECT face{pos.x - 47, pos.y + 8, pos.x + 125, pos.y + 180};
  if (c.effectManagerExists()) c.drawEffectAnimations(&window, &kChoiceBox, &face);
  if (c.tickerExists()) c.drawTicker(&window, &kChoiceBox, &face);
  for (int i = 0; i < 6; ++i) c.drawTargetMarker(i);
  c.runScreenEffect(0);
  c.paintScreenFrame(0);
  c.updateCaption(0, 0);
  c.updateCaption(1, 0);

  // A running transition keeps the window out even when the caller asked for it.
  if (!withWindow || g_transition.active) return;
  c.drawMessageWindow(0, 1, 1);
  const bool keepWindow = SystemVar(SystemVariable::KeepWindowDuringWaits) != 0 && g_messageWindowFade.shown;
  // The text is drawn again only while the message waits for a click, or while the window is shown
  // and the system variable keeps it up during waits.
  if (g_messageState.waitClick || keepWindow) {
    if (c.isNovelMode())
      c.updateNovelText(0, 0, 0);
    else
      c.updateWindowText(0, 1, 0);
  }
  c.drawFaceImage();
  c.drawClickWaitIcon();
}

void RedrawActiveScreen() {
  const FrameDriverCalls& c = g_frameDriverCalls;
  g_menuBackdropValid = 0;
  c.flagFacePortraitRedraw();
  DropTransition();

  // The planes came back without the overlays' drawn pictures and unfiltered.
  RerenderTickerText();
  RedrawCaptionTexts();
  RefillFogColourPlane();
  FillPlane(kColourPlane, kColourPlaneFill);
  // This must stay ahead of the compose calls below, which draw from these layer planes.
  for (int layer = 0; layer < kLayerCount; ++layer) {
    LayerRecord& l = g_layers[layer];
    if (l.filterStrength != 0) ApplyLayerFilter(layer, l.filterKind, l.filterStrength, 1);
    if (l.transformed) l.rerender = 1;
  }

  const bool saveLoad = c.isSaveLoadScreenOpen() != 0, config = c.isConfigScreenOpen() != 0;
  const bool backlog = c.isBacklogScreenOpen() != 0, menu = c.isSystemMenuOpen() != 0;
  const bool confirm = c.isConfirmDialogOpen() != 0;
  const bool keywordList = c.isKeywordListOpen() != 0, keywordDetail = c.isKeywordDetailOpen() != 0;
  // With no screen open, composing the scene is enough; otherwise each open screen has to be
  // rebuilt as well.
  if (!saveLoad && !config && !backlog && !menu && !confirm && !keywordList && !keywordDetail) {
    c.composeScene(0);
  } else {
    const int noRewind = SystemVar(SystemVariable::MoviePlaysOnce) != 0;
    // The movie frame goes back into its plane first, because the repaints below compose the scene
    // from it.
    if (g_movieMode == 3)
      c.drawMovieFrame(kBackgroundPlane, &kWhole, noRewind);
    else if (g_movieMode == 4)
      c.drawMovieFrame(kInsetFramePlane, &g_insetFrame.pictureRect, noRewind);
    g_modalTextDirty = 1;
    // These tests do not exclude each other. Each RepaintBehind starts plane 1 over from the
    // scene, so with several of these screens open the last one tested is what remains there.
    if (saveLoad) {
      RepaintBehind(PartScreen::SaveLoad, IsSaveLoadScreenInLoadMode() ? "load.msk" : "save.msk");
      ReloadSaveLoadPageEntries();
      c.drawSaveLoadScreen();
    }
    if (config) RepaintBehind(PartScreen::Config, "cfgbg.msk");
    if (backlog) {
      RepaintBehind(PartScreen::Backlog, "blog.msk");
      g_modalScreenDirty = 1;
    }
    if (keywordList) {
      RepaintBehind(PartScreen::KeywordList, "key_w.msk");
      g_modalScreenDirty = 1;
    }
    if (keywordDetail) {
      RepaintBehind(PartScreen::KeywordDetail, "key_d.msk");
      g_modalScreenDirty = 1;
    }
    // Nothing is painted here for a menu or a dialog: the cleared flag makes the next
    // DrawMenuBackdrop build the backdrop from a fresh scene.
    if (menu || confirm) {
      g_menuBackdropValid = 0;
      g_modalScreenDirty = 1;
    }
  }
  FlipPages();
}

// All masks are loaded and checked before the first blend, so a failure returns with the planes as
// they were.
int LoadScreenMasks(const ZokFrameInfo* parts, int partCount, const char* mskName, int baseOnly) {
  if (!mskName) return 0;
  const char* archive = FindImageArchive(mskName);
  const int n = GetZokFrameCount(archive, mskName);
  if (n <= 0) return 0;
  // Frames past the part table have no record to place them by.
  const int usable = parts ? std::clamp(partCount, 1, kScreenPartsMax) : 1;
  // A file of 8 frames with 5 part records loads 5 masks. Without a part table, or with baseOnly,
  // only the base is loaded. The clamp above also keeps the index inside masks.
  const int toLoad = baseOnly ? 1 : std::min(n, usable);
  ScreenMask masks[kScreenPartsMax];
  for (int i = 0; i < toLoad; ++i) {
    ScreenMask& m = masks[i];
    // Each mask must be the size of what it is blended over: the base the screen, a part its own
    // record (a smaller mask would leave its plane overwritten, a wider one read across its rows).
    const int width = i == 0 ? W : parts[i].width, height = i == 0 ? H : parts[i].height;
    if (!LoadMaskImage(archive, mskName, i + 1, &m.block, &m.data, &m.width, &m.height) || m.width != width ||
        m.height != height) {
      // i + 1 includes the mask that just failed, since one of the wrong size has already been
      // allocated.
      FreeMasks(masks, i + 1);
      return 0;
    }
  }
  const ScreenMask& base = masks[0];
  BlendPlanes(1, 1, kScreenPartsFirstPlane, POINT{0, 0}, POINT{0, 0}, POINT{0, 0}, SIZE{W, H}, 0, base.data,
              MaskAlpha, base.Bytes());
  // Plane 923 now holds the base already blended with the scene, and serves as the background for
  // every part below.
  CopyPlane(kScreenPartsFirstPlane, 1);
  for (int i = 1; i < toLoad; ++i) {
    const ZokFrameInfo& p = parts[i];
    const PlaneId part = kScreenPartsFirstPlane + i;
    // Each part is blended over plane 923 instead of plane 1, so overlapping parts do not build up
    // on each other. The blit then puts the result back at the origin of the part's own plane,
    // which from then on holds finished pixels.
    BlendPlanes(1, kScreenPartsFirstPlane, part, POINT{p.x, p.y}, POINT{p.x, p.y}, POINT{0, 0},
                SIZE{p.width, p.height}, 0, masks[i].data, MaskAlpha, masks[i].Bytes());
    const RECT from{p.x, p.y, p.x + p.width, p.y + p.height};
    const RECT to{0, 0, p.width, p.height};
    BlitOne(part, 1, &from, &to);
  }
  FreeMasks(masks, toLoad);
  return 1;
}

// The backdrop is built once and reused until the flag is cleared. The missing-mask test comes
// before the repaint, so a failure changes no plane, and it applies to the undimmed backdrop too.
int DrawMenuBackdrop() {
  const bool undimmed = SystemVar(SystemVariable::AskBeforeQuit) != 0;
  if (!g_menuBackdropValid) {
    const MaskBuffer& dim = g_gameStartPictures.menuBackdropMask;
    if (!dim.data) return 0;
    RepaintScene(0, 1);
    if (undimmed) {
      CopyPlane(kMenuBackdrop, 1);
    } else {
      BlendPlanes(kMenuBackdrop, 1, kDimmingPicture, POINT{0, 0}, POINT{0, 0}, POINT{0, 0}, SIZE{W, H}, 0,
                  dim.data, MaskAlpha, size_t(std::max(dim.width, 0)) * size_t(std::max(dim.height, 0)));
    }
    g_menuBackdropValid = 1;
  }
  if (!undimmed) {
    // Dimmed, the two pages differ: the composing page gets the backdrop and the shown page gets
    // plane 1. Undimmed, only the shown page is filled and returned.
    CopyPlane(g_transition.pageComposing, kMenuBackdrop);
    CopyPlane(g_transition.pageShown, 1);
    return g_transition.pageComposing;
  }
  CopyPlane(g_transition.pageShown, kMenuBackdrop);
  return g_transition.pageShown;
}

void ReturnToGame() {
  g_recomposeRequested = 1;
  CreatePlane(kMenuSnapshot, W, H);
  // The snapshot must be taken before RepaintScene, which overwrites the menu still standing in
  // plane 1.
  CopyPlane(kMenuSnapshot, 1);
  RepaintScene(0, 1);
  // The pages are filled only after RepaintScene, because it flips them: the game goes to the
  // composing page and the menu to the shown one. Starting the transition earlier would make
  // RepaintScene leave out the message window.
  CopyPlane(g_transition.pageComposing, 1);
  CopyPlane(g_transition.pageShown, kMenuSnapshot);
  StartTransition(kReturnTransitionType, kReturnTransitionMs);
}
