/*
 * Runs an overlay menu from one global state: hovered is set by a setter or the keys, read by the
 * drawing code and acted on by the confirm button. Opening pauses the game clock and may start a
 * fade; DrawSystemMenu advances it and clears fading, and until then HandleSystemMenuKeys ignores
 * input. An item either closes the menu, which resumes the clock, or leaves it for another screen.
 * Drawing, hit testing and key movement apply the same two save conditions.
 */
#include "screens/system_menu.h"

#include "display/blend.h"
#include "display/transition.h"
#include "scene/overlays.h"
#include "scene/repaint.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/replay_screen.h"
#include "screens/save_load_screen.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/game.h"

SystemMenu g_systemMenu;

namespace {

constexpr int kFadeSteps = 10;
constexpr int kOpenTransition = 25;
constexpr uint32_t kOpenTransitionMs = 160;
enum Item { Save = 1, Load = 2, Config = 3, Title = 4, Close = 5, Quit = 6 };

// A script lock overrides the setting, so the fades still run while g_scriptLock is set.
bool FastEffects() { return g_gameConfig[ConfigIndex::FastEffects] != 0 && !g_scriptLock; }
bool SaveDisabled() { return g_saveDisabled != 0; }
bool NoSave() { return !IsSaveRecorded(); }
int FirstAvailable() { return SaveDisabled() ? Config : Save; }

// Frame k (from 1) with its record and mask, when the picture has it and its mask covers it.
bool Part(int k, const ZokFrameInfo** info, const uint8_t** mask) {
  const GameStartPictures& p = g_gameStartPictures;
  if (k < 1 || k > p.systemMenuFrameCount) return false;
  const ZokFrameInfo& f = p.systemMenuFrames[k - 1];
  const MaskBuffer& m = p.systemMenuMasks[k - 1];
  // The blend gets the mask as a bare pointer without a row length, so its width must equal the
  // frame's; a taller mask is accepted.
  if (!m.data || f.width <= 0 || f.height <= 0 || m.width != f.width || m.height < f.height) return false;
  *info = &f;
  *mask = m.data;
  return true;
}

void DrawPart(int k, POINT at, double alpha) {
  const ZokFrameInfo* f = nullptr;
  const uint8_t* mask = nullptr;
  if (!Part(k, &f, &mask)) return;
  BlendPartThroughMask(1, kSystemMenuFirstPlane - 1 + k, at, SIZE{f->width, f->height}, mask, alpha);
}

void DrawParts(double alpha) {
  const SystemMenu& s = g_systemMenu;
  DrawPart(1, POINT{kSystemMenuX, kSystemMenuY}, alpha);
  const int replayMode = SystemVar(SystemVariable::ReplayMode) != 0;
  const int playback = IsHxrPlaybackRequested() != 0;
  for (int item = Save; item <= Quit; ++item) {
    const int k =
        ChooseSystemMenuFrame(item, s.hovered == item, replayMode, playback, SaveDisabled(), NoSave());
    const ZokFrameInfo* f = nullptr;
    const uint8_t* mask = nullptr;
    if (!Part(k, &f, &mask)) continue;
    DrawPart(k, POINT{kSystemMenuX + f->x, kSystemMenuY + f->y}, alpha);
  }
}

}  // namespace

int IsSystemMenuOpen() { return g_systemMenu.open ? 1 : 0; }
int IsSystemMenuFading() { return g_systemMenu.fading ? 1 : 0; }

void OpenSystemMenu() {
  SystemMenu& s = g_systemMenu;
  s.fading = 0;
  if (!FastEffects()) {
    s.fadeStep = 1;
    s.fading = 1;
  }
  PauseGameClock();
  s.hovered = 0;
  s.open = 1;
  g_menuBackdropValid = 0;
  DrawMenuBackdrop();
  StartTransition(kOpenTransition, kOpenTransitionMs);
  ArmScreenFrameFade(kOpenTransitionMs);
}

void CloseSystemMenu() {
  SystemMenu& s = g_systemMenu;
  s.fading = 0;
  // The closing fade counts down from 10 and goes on drawing after open clears, which is how
  // DrawSystemMenu tells its direction.
  if (!FastEffects()) {
    s.fadeStep = kFadeSteps;
    s.fading = 1;
  }
  ResumeGameClock(0);
  if (g_menuBackdropValid) {
    g_menuBackdropValid = 0;
    RepaintScene(0, 0);
  }
  s.open = 0;
  RepaintScene(0, 0);
}

void LeaveSystemMenu() { g_systemMenu.open = 0; }

// Frame 1 is the panel, so item n starts at frame n + 1 and its hovered form lies 8 higher: Config
// gives 4, or 12 when hovered. Title switches to 8 or 9, playback winning over replay mode, and to
// 16 or 17 when hovered.
int ChooseSystemMenuFrame(int item, int hovered, int replayMode, int playback, int saveDisabled, int noSave) {
  int k = item + 1;
  if (item == Title && replayMode) k = 8;
  if (item == Title && playback) k = 9;
  if (hovered) k += 8;
  // These assignments replace the hovered result, so an unavailable item looks the same under the
  // pointer: Save becomes 18, Load 19 for either reason.
  if ((item == Save || item == Load) && saveDisabled) k = 17 + item;
  if (item == Load && noSave) k = 19;
  return k;
}

void DrawSystemMenu(int steps) {
  SystemMenu& s = g_systemMenu;
  if (!s.fading) {
    if (s.open) DrawParts(1.0);
    return;
  }
  // Alpha is taken before the step moves. With steps 1 an opening fade draws 0.1 to 1.0 over ten
  // calls; with steps 3 it draws at 1, 4, 7 and 10, and 13 then ends it before alpha could pass
  // 1.0.
  DrawParts(s.fadeStep * 0.1);
  if (s.open) {
    s.fadeStep += steps;
    if (s.fadeStep > kFadeSteps) s.fading = 0;
  } else {
    s.fadeStep -= steps;
    if (s.fadeStep < 1) s.fading = 0;
  }
}

int HitTestSystemMenu(int x, int y) {
  const GameStartPictures& p = g_gameStartPictures;
  if (p.systemMenuFrameCount < 1) return -1;
  const ZokFrameInfo& panel = p.systemMenuFrames[0];
  const int dx = x - kSystemMenuX, dy = y - kSystemMenuY;
  if (dx < 0 || dy < 0 || dx >= panel.width || dy >= panel.height) return -1;
  const MaskBuffer& hit = p.systemMenuHitMap;
  // The map may be smaller than the panel: what it does not cover is background.
  if (!hit.data || dx >= hit.width || dy >= hit.height) return 0;
  // The map stores one byte per pixel holding the item number; a value outside 1 to 6 counts as
  // background.
  const int item = hit.data[size_t(dy) * size_t(hit.width) + size_t(dx)];
  if (item < Save || item > Quit) return 0;
  if ((item == Save || item == Load) && SaveDisabled()) return 0;
  if (item == Load && NoSave()) return 0;
  return item;
}

// Moving stops at the ends instead of wrapping. With no save recorded Load is stepped over, so
// Config goes to Save; with saving disabled a step up from Config falls below the first available
// item and Config stays.
int SelectPreviousSystemMenuItem() {
  SystemMenu& s = g_systemMenu;
  if (s.hovered <= 0) return s.hovered = FirstAvailable();
  int item = s.hovered - 1;
  if (item == Load && NoSave()) item = Save;
  if (item < FirstAvailable()) item = s.hovered;
  return s.hovered = item;
}

int SelectNextSystemMenuItem() {
  SystemMenu& s = g_systemMenu;
  if (s.hovered <= 0) return s.hovered = FirstAvailable();
  int item = s.hovered + 1;
  if (item == Load && NoSave()) item = Config;
  if (item > Quit) item = Quit;
  if (item < FirstAvailable()) item = FirstAvailable();
  return s.hovered = item;
}

int GetSystemMenuHovered() { return g_systemMenu.hovered; }
void SetSystemMenuHovered(int item) { g_systemMenu.hovered = item; }

void PlaySystemMenuHoverSound() {
  if (g_systemMenu.hovered > 0) PlayUiSound(UiSound::Hover);
}

int GetSystemMenuGlideTarget(int* x, int* y) {
  const GameStartPictures& p = g_gameStartPictures;
  // Item frames without hover start at item + 1, so this picks frame 2 or 4. The outputs stay
  // unwritten when that frame is missing.
  const int k = SaveDisabled() ? Config + 1 : Save + 1;
  if (k > p.systemMenuFrameCount) return 0;
  const ZokFrameInfo& f = p.systemMenuFrames[k - 1];
  *x = kSystemMenuX + f.x + f.width / 2;
  *y = kSystemMenuY + f.y + f.height / 2;
  return 1;
}

void HandleSystemMenuKeys(const InputButtons* keys, const InputButtons* pad) {
  SystemMenu& s = g_systemMenu;
  if (s.fading) return;
  static const InputButtons kNothing{};
  const InputButtons& k = keys ? *keys : kNothing;
  const InputButtons& p = pad ? *pad : kNothing;
  const struct {
    KeyBit key;
    PadBit pad;
    int (*select)();
  } kMoves[] = {{KeyBit::Up, PadBit::Up, SelectPreviousSystemMenuItem},
                {KeyBit::Down, PadBit::Down, SelectNextSystemMenuItem},
                {KeyBit::Left, PadBit::Left, SelectPreviousSystemMenuItem},
                {KeyBit::Right, PadBit::Right, SelectNextSystemMenuItem}};
  for (const auto& m : kMoves) {
    if (!IsKeyRepeat(&k, m.key) && !IsPadRepeat(&p, m.pad)) continue;
    const int before = s.hovered;
    // The sound waits for a real change, so holding Down on Quit stays silent.
    if (m.select() != before) PlaySystemMenuHoverSound();
  }
  if ((k.pressed & Bit(KeyBit::Return)) || (p.pressed & Bit(PadBit::Button0))) {
    if (s.hovered > 0) PlayUiSound(UiSound::Decide);
    switch (s.hovered) {
      case Save:
      case Load:
        if (!SaveDisabled()) {
          LeaveSystemMenu();
          // LeaveSystemMenu clears open and nothing else, so hovered still tells Save from Load
          // here.
          OpenSaveLoadScreen(s.hovered == Save ? 0 : 1, 0);
        }
        break;
      case Config:
        LeaveSystemMenu();
        OpenConfigScreen(GetConfigScreenPage() + 1, 0);
        break;
      case Title:
        SetTitleRequest();
        OpenConfirmDialog(0, int(ConfirmDialogType::ReturnToTitle));
        LeaveSystemMenu();
        break;
      case Close:
        CloseSystemMenu();
        break;
      case Quit:
        SetQuitRequest();
        OpenConfirmDialog(0, int(ConfirmDialogType::Quit));
        LeaveSystemMenu();
        break;
      default:
        break;
    }
  } else if (((k.pressed & Bit(KeyBit::Space)) || (p.pressed & Bit(PadBit::Button1))) &&
             !IsTransitionActive()) {
    // Reached when confirm was not pressed, even with nothing hovered; unlike confirming, it also
    // waits until no transition is running.
    CloseSystemMenu();
  }
}
