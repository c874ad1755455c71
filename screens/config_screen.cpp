/*
 * Draws the settings screen and turns clicks, key presses and slider drags into changed settings.
 * Input comes down to an item number, read from the item mask under the pointer or from the
 * navigation grid for cursor keys, and kept in hoveredItem of g_configScreen. ApplyConfigItem acts
 * on that item: it writes g_gameConfig, carries the change over to sound, display or text, and
 * sets redraw. DrawConfigScreen then composes the whole picture again from the current settings.
 * Hitting a knob starts a drag that mouse moves follow until ReleaseConfigSlider. Pictures must be
 * loaded by OpenConfigScreen before the knob tests or drawing can use them.
 */
#include "screens/config_screen.h"

#include <algorithm>
#include <cstring>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "display/blend.h"
#include "display/glyph.h"
#include "display/scaler.h"
#include "display/transition.h"
#include "platform/gdi_draw.h"
#include "resources/archive.h"
#include "scene/frame_driver.h"
#include "scene/layer_motion.h"
#include "scene/repaint.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/screen_common.h"
#include "script/script.h"
#include "script/sound_instructions.h"
#include "shell/config.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "text/message.h"
#include "text/reveal.h"

ConfigScreen g_configScreen;

namespace {

// Frame k of "cfgbg.zok" is in plane 923 + k and its mask in partMasks[k]. Frame 0 is the
// background, copied whole without a mask.
constexpr PlaneId kFirstPartPlane = 923;
constexpr PlaneId kFontSamplePlane = 1015;
constexpr int kFontSampleWidth = 240, kFontSampleHeight = 54;
constexpr int kFontSampleX = 198, kFontSampleY = 628;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kSliderBand = 32;
// A pointer more than this many pixels right of the track's start counts as the last step.
constexpr int kSliderSpan = 237;
// A tenth of the 248 pixels that StepFromMouse divides by; text speed splits the same 248 into 4
// steps of 62. Change them together, or knobs are drawn away from the step a click selects.
constexpr double kSliderStepWidth = 24.8;
constexpr int kKnobHalf = 11;
constexpr int kDialogGlideX = 446, kDialogGlideY = 302;
constexpr uint32_t kGlideMs = 250;

// Parts.
constexpr int kPartSwappedButtons = 1, kPartAddOns = 2, kPartOpacitySample = 3;
// Back and quit each take two frames, plain and then hovered: 4 and 5, 6 and 7. The four looks are
// whole pictures of all options, from which BlendOption cuts one.
constexpr int kPartBack = 4, kPartQuit = 6, kPartLookNormal = 8, kPartLookHovered = 9, kPartLookSelected = 10,
              kPartLookUnavailable = 11;
// The volume knobs take frames 15 to 18, one for each entry of kVolumeRows.
constexpr int kPartTextSpeedKnob = 12, kPartAutoKnob = 13, kPartOpacityKnob = 14, kPartVolumeKnob = 15;
// Also a pair: 19 plain, 20 hovered.
constexpr int kPartBackFromTitle = 19;

// Items.
constexpr int kItemTextSpeed = 9, kItemAutoSpeed = 10, kItemOpacity = 13, kItemBack = 38, kItemQuit = 39;

struct OptionRect {
  int left, top, right, bottom;
};
// Offsets inside a look picture, shared by all four looks, so one index finds the same option in
// each. 12 and 13 are the font arrows, 26 to 29 the mute boxes; the others belong to kGroups.
constexpr OptionRect kOptionRects[30] = {
    {0, 0, 128, 33},      {135, 0, 263, 33},    {0, 45, 65, 78},      {66, 45, 132, 78},
    {133, 45, 197, 78},   {198, 45, 263, 78},   {0, 90, 128, 123},    {135, 90, 263, 123},
    {0, 295, 128, 328},   {135, 295, 263, 328}, {0, 450, 128, 483},   {135, 450, 263, 483},
    {248, 498, 281, 528}, {248, 528, 281, 558}, {500, 0, 628, 33},    {635, 0, 763, 33},
    {500, 310, 628, 343}, {635, 310, 763, 343}, {500, 355, 628, 388}, {635, 355, 763, 388},
    {500, 440, 628, 473}, {635, 440, 763, 473}, {500, 480, 628, 513}, {635, 480, 763, 513},
    {500, 519, 628, 553}, {635, 519, 763, 553}, {464, 104, 494, 134}, {464, 155, 494, 185},
    {464, 206, 494, 237}, {464, 257, 494, 288},
};

// Option groups: first and last item, first rectangle.
struct OptionGroup {
  int first, last, rect;
};
// An item's rectangle is rect + item - first: item 5 lies in group {3, 6, 2}, so it uses rectangle
// 2 + 5 - 3 = 4.
constexpr OptionGroup kGroups[] = {{1, 2, 0},    {3, 6, 2},    {7, 8, 6},    {11, 12, 8},
                                   {14, 15, 10}, {18, 19, 14}, {28, 29, 16}, {30, 31, 18},
                                   {32, 33, 20}, {34, 35, 22}, {36, 37, 24}};
// Indexed by item - 3: item 4 sets scaler mode 3. Mode 0, which is also assumed when there is no
// scaler, is item 5.
constexpr int kStretchOfItem[4] = {1, 3, 0, 2};  // items 3..6

// Volume rows: slider item, mute item, volume slot, mute slot.
struct VolumeRow {
  int slider, mute;
  ConfigIndex volume, muted;
};
// The order is fixed: ApplyVolume tests for rows 0, 2 and 3 by number, and the knob frame (15 +
// row) and mute rectangle (26 + row) are computed from it.
constexpr VolumeRow kVolumeRows[4] = {
    {21, 20, ConfigIndex::BgmVolume, ConfigIndex::BgmMute},
    {23, 22, ConfigIndex::SeVolume, ConfigIndex::SeMute},
    {25, 24, ConfigIndex::VoiceVolume, ConfigIndex::VoiceMute},
    {27, 26, ConfigIndex::AmbientVolume, ConfigIndex::AmbientMute},
};

NavigationGrid MakeGrid() {
  // An item written twice in a row spans two columns, so the cursor reaches it from either. A 0 is
  // an empty cell that ConfigRules refuses. All members of an option group share one row, which
  // NextOnKey relies on.
  static const uint8_t rows[12][4] = {
      {1, 2, 18, 19},   {3, 4, 5, 6},     {7, 8, 20, 21},   {9, 9, 22, 23},
      {10, 10, 24, 25}, {11, 12, 26, 27}, {13, 13, 28, 29}, {14, 15, 30, 31},
      {16, 17, 32, 33}, {0, 0, 34, 35},   {0, 0, 36, 37},   {0, 38, 39, 0},
  };
  NavigationGrid g{};
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 4; ++c) g.cells[r][c] = rows[r][c];
  return g;
}
const NavigationGrid kGrid = MakeGrid();

ConfigScreen& S() { return g_configScreen; }
int32_t& Cfg(ConfigIndex i) { return g_gameConfig[i]; }

int StretchMode() { return g_displayScaler ? g_displayScaler->mode : 0; }
// While g_scriptLock is set the option reads as 0 whatever is stored; the stored value is left
// alone.
int ShownFastEffects() { return g_scriptLock ? 0 : Cfg(ConfigIndex::FastEffects); }

// The member of a group that the settings select (0: none of them).
int SelectedMember(int firstItem) {
  // Groups are named by their first item. A result of 0 matches no member, which leaves every
  // button of that group selectable.
  switch (firstItem) {
    case 1:
      return Cfg(ConfigIndex::FullScreen) != 0 ? 2 : 1;
    case 3:
      for (int i = 0; i < 4; ++i)
        if (kStretchOfItem[i] == StretchMode()) return 3 + i;
      return 0;
    case 7: {
      // 2 (transitions cut rather than halved) is neither button: both can be chosen.
      const int v = ShownFastEffects();
      // Value 0 gives item 7, value 1 gives item 8, and 2 gives 0.
      return v == 0 || v == 1 ? 7 + v : 0;
    }
    case 11:
      return Cfg(ConfigIndex::SkipReadOnly) != 0 ? 11 : 12;
    case 14:
      return Cfg(ConfigIndex::TextOutline) != 0 ? 14 : 15;
    case 18:
      return Cfg(ConfigIndex::RightClickAction) != 0 ? 18 : 19;
    case 28:
      return Cfg(ConfigIndex::DuckAmbientForVoice) != 0 ? 28 : 29;
    case 30:
      // Here "on" is the second button, unlike groups 11, 14, 18 and 28, where it is the first.
      // ApplyConfigItem stores item == 31 to match.
      return Cfg(ConfigIndex::KeepVoiceOnAdvance) != 0 ? 31 : 30;
    case 32:
    case 34:
    case 36: {
      const int v = Cfg(firstItem == 32   ? ConfigIndex::VoicePack1
                        : firstItem == 34 ? ConfigIndex::VoicePack2
                                          : ConfigIndex::ImagePack);
      return v == 0 || v == 1 ? firstItem + v : 0;
    }
    default:
      return 0;
  }
}

const OptionGroup* GroupOf(int item) {
  // Sliders, mute boxes, font arrows, back and quit are in no group and give null.
  for (const OptionGroup& g : kGroups)
    if (item >= g.first && item <= g.last) return &g;
  return nullptr;
}

const ZokFrameInfo& Part(int k) { return S().parts[k]; }

// A part through its own mask at its placement, moved by dx.
void BlendPart(PlaneId page, int k, int dx) {
  const ZokFrameInfo& p = Part(k);
  const MaskBuffer& m = S().partMasks[k];
  const POINT at{p.x + dx, p.y};
  // The page is both background and target, so each part lands on what was blended before it; the
  // order of calls in DrawConfigScreen is the stacking order.
  BlendPlanes(page, page, kFirstPartPlane + k, at, at, POINT{0, 0}, SIZE{p.width, p.height}, 0, m.data,
              MaskAlpha, size_t(m.width) * size_t(m.height));
}

// Option rectangle r of a look picture.
void BlendOption(PlaneId page, int look, int r) {
  const ZokFrameInfo& p = Part(look);
  const MaskBuffer& m = S().partMasks[look];
  const OptionRect& o = kOptionRects[r];
  const POINT at{p.x + o.left, p.y + o.top};
  BlendPlanes(page, page, kFirstPartPlane + look, at, at, POINT{o.left, o.top},
              SIZE{o.right - o.left, o.bottom - o.top}, 0, m.data, MaskAlpha,
              size_t(m.width) * size_t(m.height));
}

// The knob's x for a number of steps from the track's start: 5 steps are 124 pixels to the right.
int SliderX(int part, double steps) { return int(Part(part).x + steps * kSliderStepWidth); }

// The step of a slider under x: span steps over the track, d the knob's offset.
int StepFromMouse(int part, int x, int y, int steps, int d) {
  const ZokFrameInfo& p = Part(part);
  // Outside the 32 pixel band the answer is -1, which callers take as "no change". Inside it, with
  // 10 steps and d = 11, a pointer 100 pixels along gives 111 / 248 * 10 = 4.47, so step 4.
  if (y < p.y || y >= p.y + kSliderBand) return -1;
  if (x <= p.x) return 0;
  if (x > p.x + kSliderSpan) return steps;
  const double t = double(x - p.x + d) / 248.0;
  return t < 0 ? 0 : int(t * steps);
}

int KnobHit(int part, int left, int x, int y) {
  const ZokFrameInfo& p = Part(part);
  if (x >= left && x < left + p.width && y >= p.y && y < p.y + p.height) {
    // A hit test with a side effect: a hit also starts the drag, so call it only for a real press,
    // not to ask where the pointer is.
    S().dragging = 1;
    return 1;
  }
  return 0;
}

int VolumeRowOf(int item) {
  for (int r = 0; r < 4; ++r)
    if (kVolumeRows[r].slider == item) return r;
  return -1;
}

int ClassVolume(int ambient) { return Cfg(ambient ? ConfigIndex::AmbientVolume : ConfigIndex::SeVolume); }

void ApplyVolume(int row) {
  if (row == 0) {
    // The music plays on two channels that share the volume by balance, in tenths: volume 800 with
    // balance 7 gives 560 on channel 0 and 240 on channel 1.
    const int32_t v = Cfg(ConfigIndex::BgmVolume), b = g_bgmState.balance;
    SetBgmVolume(0, 0, int32_t(v * b * 0.1));
    SetBgmVolume(1, 0, int32_t((10 - b) * v * 0.1));
  } else if (row == 2) {
    SetVoiceVolumeSetting(Cfg(ConfigIndex::VoiceVolume));
  } else {
    const int ambient = row == 3 ? 1 : 0;
    // The sound-effect and ambient rows share the same channels; fromVoiceArchives tells them
    // apart, 1 being ambient. Only slots now playing are changed.
    for (int c = 0; c < kScriptSeChannelCount; ++c)
      if (g_seChannels[c].fromVoiceArchives == ambient && IsSlotPlaying(c))
        SetSlotVolume(c, 0, int32_t(g_seChannels[c].volume * ClassVolume(ambient) * 0.1));
  }
}

// A sound-effect class unmuted: its endless or waited channels start again.
void RestartSeClass(int ambient) {
  for (int c = 0; c < kScriptSeChannelCount; ++c) {
    SeChannel& ch = g_seChannels[c];
    if (!ch.active || ch.fromVoiceArchives != ambient) continue;
    // A short sound that nothing waits for is not brought back after the mute. Endless channels
    // get -1 where the others get 0.
    if (ch.endless || ch.waitForEnd)
      PlaySeOrVoice(c, ch.name, 0, int32_t(ch.volume * ClassVolume(ambient) * 0.1), ch.endless ? -1 : 0, 0, 0,
                    0, ch.pan, ch.reverb, ambient);
  }
  // The class's active channels stop waiting for a fade, including those not restarted above.
  for (SeChannel& ch : g_seChannels)
    if (ch.active && ch.fromVoiceArchives == ambient) ch.waitForFade = 0;
}

void RestartBgm() {
  // With no music marked as playing there is nothing to start again; otherwise both channels are
  // started with the same split as in ApplyVolume.
  if (!g_bgmState.playing) return;
  const int32_t v = Cfg(ConfigIndex::BgmVolume), b = g_bgmState.balance;
  PlayBgm(g_bgmState.name, 0, int32_t(v * b * 0.1), 0, 0, g_bgmState.loops, 0);
  PlayBgm(g_bgmState.name, 1, int32_t((10 - b) * v * 0.1), 0, 0, g_bgmState.loops, 0);
}

void RebuildMessageFace() {
  // The caches are emptied first because their glyphs belong to the old face or outline; then the
  // configured face is added and the modal text is marked for drawing.
  ClearGlyphCaches();
  AddGlyphCacheFace(GetConfiguredFaceName());
  g_modalTextDirty = 1;
}

// The voice pack switched: ambient channels of that pack play again from the new one.
void RestartPackChannels(int pack) {
  // Voices stop even when ambient sound is muted; only the restart below depends on the mute.
  StopVoice(-1);
  if (Cfg(ConfigIndex::AmbientMute)) return;
  for (int c = 0; c < kScriptSeChannelCount; ++c) {
    SeChannel& ch = g_seChannels[c];
    // Channels whose sound comes from the other pack, or from none, keep playing undisturbed.
    if (!ch.active || ch.fromVoiceArchives != 1 || FindVoicePackArchive(ch.name) != pack) continue;
    PlaySeOrVoice(c, ch.name, 0, int32_t(Cfg(ConfigIndex::AmbientVolume) * ch.volume * 0.1),
                  ch.endless ? -1 : 0, 0, 0, 0, Cfg(ConfigIndex::VoicePanOff) ? 0 : ch.pan, ch.reverb, 1);
  }
}

// With a key the highlight moves on to the next member of the group.
void NextOnKey(int item) {
  const OptionGroup* g = GroupOf(item);
  if (!g) return;
  // The member just chosen is now the selected one and can no longer be hovered, so the highlight
  // goes to its neighbour, from the last back to the first: after 6 comes 3.
  const int next = item == g->last ? g->first : item + 1;
  S().hoveredItem = next;
  // The cursor's column follows the highlight, so the next cursor key starts from the right cell.
  for (int c = 0; c < kNavGridColumns; ++c)
    if (kGrid.cells[S().cursor.row][c] == next) {
      S().cursor.column = c;
      break;
    }
}

NavRules ConfigRules() {
  NavRules r;
  // Leaving out the hovered item lets a move pass the second cell of an item that spans two
  // columns instead of stopping on it again.
  r.eligible = [](int code) { return code != 0 && IsConfigItemSelectable(code) && code != S().hoveredItem; };
  r.firstEligible = [](int code) { return code != 0 && IsConfigItemSelectable(code); };
  r.upDownRowByRow = true;
  return r;
}

int Move(NavMove move) { return MoveGridCursor(kGrid, move, S().hoveredItem, ConfigRules(), &S().cursor); }

void FreeParts() {
  ConfigScreen& s = S();
  // At least one plane is freed even when partCount is 0. Resetting partCount at the end makes
  // drawing and input return early until the next load.
  FreeScreenPlanes(kFirstPartPlane, std::max<int>(s.partCount, 1));
  FreePlane(kFontSamplePlane);
  for (MaskBuffer& m : s.partMasks) FreeScreenMask(&m);
  FreeScreenMask(&s.fontSample);
  FreeScreenMask(&s.itemMask);
  s.partCount = 0;
}

bool LoadPictures(int page) {
  ConfigScreen& s = S();
  s.partCount = LoadScreenParts("cfgbg.zok", s.parts, kConfigPartsMax);
  // The drawing code uses fixed frame numbers, so a picture file with fewer frames is refused. On
  // any false return the pictures loaded so far stay allocated; OpenConfigScreen frees them.
  if (s.partCount < kConfigParts) return false;
  if (!LoadScreenMasks(s.parts, s.partCount, "cfgbg.msk", 1)) return false;
  if (!CreatePlane(kFontSamplePlane, kFontSampleWidth, kFontSampleHeight)) return false;
  if (!AllocScreenBuffer(&s.fontSample, size_t(kFontSampleWidth) * kFontSampleHeight)) return false;
  // Mask entries count from 1, so frame k has entry k + 1. Frame 0 is skipped, as the background
  // is never blended.
  for (int k = 1; k < s.partCount; ++k)
    if (!LoadScreenMask("cfgbg.msk", k + 1, &s.partMasks[k], s.parts[k].width, s.parts[k].width,
                        s.parts[k].height))
      return false;
  char name[32];
  std::snprintf(name, sizeof name, "cfg_p%dm.msk", page);
  // One byte per screen pixel holding the item number there; HitTestConfig reads it.
  return LoadScreenMask(name, 1, &s.itemMask, kScreenWidth, kScreenWidth, kScreenHeight) != 0;
}

void DrawFontSample(PlaneId page) {
  ConfigScreen& s = S();
  // Mask and plane are cleared together, or strokes of the previously shown face would remain
  // under the new name.
  std::memset(s.fontSample.data, 0, size_t(kFontSampleWidth) * kFontSampleHeight);
  ClearPlaneRect(kFontSamplePlane, nullptr);
  char face[kFaceNameBytes];
  std::memcpy(face, g_gameConfig.fontFace, sizeof face);
  face[sizeof face - 1] = 0;
  // Only the name shown is cut to the sample's width: drawn in the cut name, a long face would show
  // in whatever face that name happens to match, not the one the messages will use.
  char shown[kFaceNameBytes];
  std::memcpy(shown, face, sizeof shown);
  TruncateFaceName(shown);
  DrawGlyphString(kFontSamplePlane, 0, 20, 17, 10, 20, face, shown, s.fontSample.data, nullptr);
  // Antialiased glyphs are blended through the mask they were drawn with; otherwise the plane is
  // copied with its background left out by colour key.
  if (g_fontAntialias) {
    const POINT at{kFontSampleX, kFontSampleY};
    BlendPlanes(page, page, kFontSamplePlane, at, at, POINT{0, 0}, SIZE{kFontSampleWidth, kFontSampleHeight},
                0, s.fontSample.data, MaskAlpha, size_t(kFontSampleWidth) * kFontSampleHeight);
  } else {
    const RECT from{0, 0, kFontSampleWidth, kFontSampleHeight};
    const RECT to{kFontSampleX, kFontSampleY, kFontSampleX + kFontSampleWidth,
                  kFontSampleY + kFontSampleHeight};
    const BlitEntry list[] = {{page, kFontSamplePlane, &from, &to, kBlitColourKey},
                              {kEndOfBlitList, 0, nullptr, nullptr, 0}};
    BlitList(list);
  }
}

}  // namespace

const NavigationGrid& ConfigNavigationGrid() { return kGrid; }

int IsConfigScreenOpen() { return S().open ? 1 : 0; }
int GetConfigScreenPage() { return S().page; }

int OpenConfigScreen(int page, int fromTitle) {
  ConfigScreen& s = S();
  // Nothing has been changed yet if this fails. From here on the clock is paused, so the failure
  // path below closes with 0 to let it run again.
  if (!SnapshotShownScreen()) return 0;
  PauseGameClock();
  RepaintScene(0, 0);
  if (!LoadPictures(1)) {
    CloseConfigScreen(0);
    FreePlane(2040);
    return 0;
  }
  s.page = 0;  // the one page there is
  g_messageState.skipMode = 0;
  s.hoveredItem = 0;
  s.dragging = 0;
  s.open = 1;
  g_modalTextDirty = 1;
  s.fromTitle = fromTitle != 0;
  // The screen is drawn into the page being composed before the transition starts, so the
  // transition has it to show.
  DrawConfigScreen(1);
  StartScreenTransition();
  return 1;
}

void FreeConfigScreenPictures() {
  FreeParts();
  S().open = 0;
  S().dragging = 0;
}

// Any nonzero keepClock leaves the clock untouched here; both ways back to the game pass one and
// call ReturnToGame next.
void CloseConfigScreen(int keepClock) {
  FreeConfigScreenPictures();
  if (keepClock == 0) ResumeGameClock(0);
  RedrawMessageText(0);
}

int DrawConfigScreen(int force) {
  ConfigScreen& s = S();
  // The redraw flag is read but not cleared here; that is left to ClearConfigScreenRedraw. Force
  // draws without the flag and even on a closed screen, provided the parts are loaded.
  if (!force && !s.redraw) return 0;
  if (!s.open && !force) return 0;
  if (s.partCount < kConfigParts) return 0;
  const PlaneId page = g_transition.pageComposing;
  CopyWholePlane(page, kFirstPartPlane, 0);
  if (platform::SystemMouseButtonsExchanged()) BlendPart(page, kPartSwappedButtons, 0);
  const bool addOns = g_voicePacksPresent || g_imagePackPresent;
  if (addOns) BlendPart(page, kPartAddOns, 0);

  // The opacity sample through its mask scaled to the window's alpha.
  {
    const ZokFrameInfo& p = Part(kPartOpacitySample);
    MaskBuffer& m = s.partMasks[kPartOpacitySample];
    const RECT whole{0, 0, p.width, p.height};
    MaskRectBackup backup{};
    // Opacity 1 to 11 becomes a factor of 0 to 255: 1 gives 0, 6 gives 127, 11 gives 255. The mask
    // is scaled in place and must be restored after the blend, or the next draw would scale it a
    // second time.
    const uint16_t factor = uint16_t(int((std::clamp(Cfg(ConfigIndex::WindowOpacity), 1, 11) - 1) * 25.5));
    const bool scaled = ScaleMaskRect(&whole, &backup, factor, m.data, m.width) != nullptr;
    BlendPart(page, kPartOpacitySample, 0);
    if (scaled) RestoreMaskRect(&backup);
  }

  const int back = s.fromTitle ? kPartBackFromTitle : kPartBack;
  BlendPart(page, back + (s.hoveredItem == kItemBack ? 1 : 0), 0);
  BlendPart(page, kPartQuit + (s.hoveredItem == kItemQuit ? 1 : 0), 0);

  for (const OptionGroup& g : kGroups) {
    const bool voicePack = g.first == 32 || g.first == 34, imagePack = g.first == 36;
    // Without any pack these groups are not drawn at all. With only one kind present, the other
    // kind is drawn in the unavailable look.
    if ((voicePack || imagePack) && !addOns) continue;
    const bool unavailable = voicePack ? !g_voicePacksPresent : imagePack ? !g_imagePackPresent : false;
    const int selected = SelectedMember(g.first);
    for (int item = g.first; item <= g.last; ++item) {
      // Unavailable wins over selected, and selected over hovered.
      const int look = unavailable             ? kPartLookUnavailable
                       : item == selected      ? kPartLookSelected
                       : item == s.hoveredItem ? kPartLookHovered
                                               : kPartLookNormal;
      BlendOption(page, look, g.rect + item - g.first);
    }
  }
  BlendOption(page, s.hoveredItem == 16 ? kPartLookHovered : kPartLookNormal, 12);
  BlendOption(page, s.hoveredItem == 17 ? kPartLookHovered : kPartLookNormal, 13);

  for (int r = 0; r < 4; ++r) {
    const int part = kPartVolumeKnob + r;
    // The stored volume runs from 0 to 1000 and the division drops the rest: 750 is drawn at step
    // 7, 173 pixels along.
    BlendPart(page, part, SliderX(part, Cfg(kVolumeRows[r].volume) / 100) - Part(part).x);
    // The mute boxes borrow the hovered look to mean "sound on", so they do not show the pointer
    // being over them.
    BlendOption(page, Cfg(kVolumeRows[r].muted) ? kPartLookNormal : kPartLookHovered, 26 + r);
  }
  BlendPart(page, kPartTextSpeedKnob, GetTextSpeed() * 62);
  BlendPart(page, kPartAutoKnob,
            SliderX(kPartAutoKnob, Cfg(ConfigIndex::AutoSpeed) - 1) - Part(kPartAutoKnob).x);
  BlendPart(page, kPartOpacityKnob,
            SliderX(kPartOpacityKnob, Cfg(ConfigIndex::WindowOpacity) - 1) - Part(kPartOpacityKnob).x);
  DrawFontSample(page);
  return 1;
}

void ClearConfigScreenRedraw() { S().redraw = 0; }

void RequestConfigScreenFirstPageRedraw() {
  if (S().open && S().page == 0) S().redraw = 1;
}

int HitTestConfig(int x, int y) {
  const ConfigScreen& s = S();
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return -1;
  // During a drag the slider stays the item wherever the pointer goes on the screen; the item mask
  // is not asked.
  if (s.dragging) return s.hoveredItem;
  if (!s.itemMask.data) return 0;
  const int code = s.itemMask.data[size_t(y) * kScreenWidth + size_t(x)];
  // A button that is already selected counts as empty ground, so it neither highlights nor takes
  // clicks.
  return IsConfigItemSelectable(code) ? code : 0;
}

int IsConfigItemSelectable(int item) {
  const OptionGroup* g = GroupOf(item);
  return g && SelectedMember(g->first) == item ? 0 : 1;
}

int SelectFirstConfigItem() { return SelectFirstGridItem(kGrid, ConfigRules(), &S().cursor); }
int MoveConfigCursorUp() { return Move(NavMove::Up); }
int MoveConfigCursorLeft() { return Move(NavMove::Left); }
int MoveConfigCursorDown() { return Move(NavMove::Down); }
int MoveConfigCursorRight() { return Move(NavMove::Right); }

int HitTestVolumeKnob(int row, int x, int y) {
  if (row < 0 || row > 3) return 0;
  const int part = kPartVolumeKnob + row;
  return KnobHit(part, int(Part(part).x + Cfg(kVolumeRows[row].volume) * 0.001 * kSliderSpan), x, y);
}
int HitTestTextSpeedKnob(int x, int y) {
  return KnobHit(kPartTextSpeedKnob, Part(kPartTextSpeedKnob).x + GetTextSpeed() * 62 - kKnobHalf, x, y);
}
int HitTestAutoSpeedKnob(int x, int y) {
  return KnobHit(kPartAutoKnob, SliderX(kPartAutoKnob, Cfg(ConfigIndex::AutoSpeed) - 1) - kKnobHalf, x, y);
}
int HitTestOpacityKnob(int x, int y) {
  return KnobHit(kPartOpacityKnob, SliderX(kPartOpacityKnob, Cfg(ConfigIndex::WindowOpacity) - 1) - kKnobHalf,
                 x, y);
}

int GetVolumeFromMouse(int x, int y) {
  const int row = VolumeRowOf(S().hoveredItem);
  return row < 0 ? -1 : StepFromMouse(kPartVolumeKnob + row, x, y, 10, -kKnobHalf);
}
// Text speed has steps 0 to 4, stored as they are. Auto speed and opacity below give 0 to 10 and
// are stored one higher, as 1 to 11.
int GetTextSpeedFromMouse(int x, int y) { return StepFromMouse(kPartTextSpeedKnob, x, y, 4, kKnobHalf); }
int GetAutoSpeedFromMouse(int x, int y) { return StepFromMouse(kPartAutoKnob, x, y, 10, kKnobHalf); }
int GetOpacityFromMouse(int x, int y) { return StepFromMouse(kPartOpacityKnob, x, y, 10, kKnobHalf); }

// The item comes from hoveredItem, not from x and y, which serve only the sliders. With byKey set,
// sliders go up one step and wrap to their lowest value, and x and y are ignored.
void ApplyConfigItem(platform::Window* window, int byKey, int x, int y) {
  ConfigScreen& s = S();
  if (!s.open || s.partCount < kConfigParts) return;
  const int item = s.hoveredItem;
  bool changed = false;
  // Returns true only when the value really changes, so callers can hang follow-up work on it and
  // a repeated choice does nothing.
  auto store = [&](ConfigIndex slot, int32_t v) {
    if (Cfg(slot) == v) return false;
    Cfg(slot) = v;
    changed = true;
    return true;
  };
  const int row = VolumeRowOf(item);
  switch (item) {
    case 1:
    case 2:
      // Toggles only when the wish and the state differ: item 1 while full screen, or item 2 while
      // windowed.
      if ((item == 1) == (g_fullscreen != 0)) {
        ToggleScreenMode(window);
        g_modalTextDirty = 1;
        changed = true;
      }
      break;
    case 3:
    case 4:
    case 5:
    case 6:
      if (g_displayScaler && g_displayScaler->mode != kStretchOfItem[item - 3]) {
        g_displayScaler->mode = kStretchOfItem[item - 3];
        RecalcDisplayScaling(g_displayScaler);
      }
      changed = true;
      break;
    case 7:
    case 8:
      // Compared with the value shown, so under g_scriptLock item 8 counts as a change even if 1
      // is already stored.
      if (item - 7 != ShownFastEffects()) {
        Cfg(ConfigIndex::FastEffects) = item - 7;
        changed = true;
      }
      break;
    case kItemTextSpeed:
      if (byKey) {
        // Goes 0, 1, 2, 3, 4 and back to 0.
        Cfg(ConfigIndex::TextSpeed) = (GetTextSpeed() + 1) % 5;
        changed = true;
      } else if (HitTestTextSpeedKnob(x, y)) {
        changed = true;
      } else {
        const int v = GetTextSpeedFromMouse(x, y);
        if (v >= 0 && v != GetTextSpeed()) store(ConfigIndex::TextSpeed, v);
      }
      break;
    case kItemAutoSpeed:
    case kItemOpacity: {
      const ConfigIndex slot = item == kItemAutoSpeed ? ConfigIndex::AutoSpeed : ConfigIndex::WindowOpacity;
      if (byKey) {
        Cfg(slot) = Cfg(slot) + 1 > 11 ? 1 : Cfg(slot) + 1;
        changed = true;
      } else if (item == kItemAutoSpeed ? HitTestAutoSpeedKnob(x, y) : HitTestOpacityKnob(x, y)) {
        changed = true;
      } else {
        // The added 1 turns the "outside the band" answer of -1 into 0, which the test below
        // rejects.
        const int v = (item == kItemAutoSpeed ? GetAutoSpeedFromMouse(x, y) : GetOpacityFromMouse(x, y)) + 1;
        if (v > 0) store(slot, v);
      }
      break;
    }
    case 11:
    case 12:
      if (store(ConfigIndex::SkipReadOnly, item == 11) && item == 11)
        g_messageState.resumeSkipAfterChoice = 0;
      break;
    case 14:
    case 15:
      if (store(ConfigIndex::TextOutline, item == 14)) RebuildMessageFace();
      break;
    case 16:
    case 17:
      ClearGlyphCaches();
      if (item == 16)
        SelectNextFont();
      else
        SelectPrevFont();
      RebuildMessageFace();
      changed = true;
      break;
    case 18:
    case 19:
      store(ConfigIndex::RightClickAction, item == 18);
      break;
    case 20:
      Cfg(ConfigIndex::BgmMute) = !Cfg(ConfigIndex::BgmMute);
      if (Cfg(ConfigIndex::BgmMute)) {
        StopBgm(0);
        StopBgm(1);
      } else {
        RestartBgm();
      }
      changed = true;
      break;
    case 22:
    case 26: {
      const ConfigIndex slot = item == 22 ? ConfigIndex::SeMute : ConfigIndex::AmbientMute;
      const int ambient = item == 26 ? 1 : 0;
      Cfg(slot) = !Cfg(slot);
      if (Cfg(slot))
        StopSeChannels(ambient);
      else
        RestartSeClass(ambient);
      changed = true;
      break;
    }
    case 24: {
      const int muted = !Cfg(ConfigIndex::VoiceMute);
      SetVoiceMute(muted);
      if (muted) StopVoice(-1);
      changed = true;
      break;
    }
    case 21:
    case 23:
    case 25:
    case 27: {
      const ConfigIndex slot = kVolumeRows[row].volume;
      if (byKey) {
        // Adds a tenth; anything that would pass 1000 starts again at 0.
        Cfg(slot) = Cfg(slot) + 100 > 1000 ? 0 : Cfg(slot) + 100;
        ApplyVolume(row);
        changed = true;
      } else if (HitTestVolumeKnob(row, x, y)) {
        // Pressing the knob itself only starts the drag; the volume stays until the pointer moves.
        changed = true;
      } else if (const int step = GetVolumeFromMouse(x, y); step >= 0) {
        Cfg(slot) = step * 100;
        ApplyVolume(row);
        changed = true;
      }
      break;
    }
    case 28:
    case 29:
      store(ConfigIndex::DuckAmbientForVoice, item == 28);
      break;
    case 30:
    case 31:
      store(ConfigIndex::KeepVoiceOnAdvance, item == 31);
      break;
    case 32:
    case 33:
    case 34:
    case 35:
      if (store(item < 34 ? ConfigIndex::VoicePack1 : ConfigIndex::VoicePack2, item - (item < 34 ? 32 : 34)))
        RestartPackChannels(item < 34 ? 0 : 1);
      break;
    case 36:
    case 37:
      if (store(ConfigIndex::ImagePack, item - 36)) {
        for (int layer = 1; layer <= 6; ++layer)
          if (!ReloadSpriteLayer(layer)) return;  // the rest stays as it was, silently
      }
      break;
    case kItemBack:
      CloseConfigScreen(1);
      ReturnToGame();
      changed = true;
      break;
    case kItemQuit:
      SetQuitRequest();
      // The pointer glides to the dialog only if it opened and the mouse was used.
      if (OpenConfirmDialog(byKey ? 0 : -1, 3) && !byKey)
        StartCursorGlide(kDialogGlideX, kDialogGlideY, kGlideMs);
      changed = true;
      break;
    default:
      break;
  }
  if (byKey && GroupOf(item)) NextOnKey(item);
  if (changed) s.redraw = 1;
  // A click that changes nothing (a slider on its value) is silent.
  if (changed && item != 0) PlayUiSound(UiSound::Decide);
}

void HandleConfigScreenKeys(const InputButtons* keys, const InputButtons* pad) {
  if (IsTransitionActive()) return;
  ConfigScreen& s = S();
  const ScreenKeys f = MakeScreenKeys(keys, pad);
  const int before = s.hoveredItem;
  // A dragged slider keeps the hover until the button is released: the cursor keys would hand the
  // drag to whatever item they reach.
  if (g_mouseIsActiveDevice == 0 && !s.dragging) {
    // Both arrays must keep the same order. Keys pressed together are handled one after another,
    // each starting from the hover the previous one left.
    int (*const moves[4])() = {MoveConfigCursorUp, MoveConfigCursorLeft, MoveConfigCursorDown,
                               MoveConfigCursorRight};
    const bool pressed[4] = {f.Up(), f.Left(), f.Down(), f.Right()};
    for (int i = 0; i < 4; ++i) {
      if (!pressed[i]) continue;
      const int item = moves[i]();
      if (item != s.hoveredItem) {
        s.hoveredItem = item;
        s.redraw = 1;
      }
    }
    // One sound for the whole pass, and none when the moves end on the item they began with.
    if (s.hoveredItem != before) PlayUiSound(UiSound::Hover);
  }
  if (f.Decide()) {
    ApplyConfigItem(g_mainWindow, 1, 0, 0);
  } else if (f.Cancel()) {
    PlayUiSound(UiSound::Cancel);
    CloseConfigScreen(300);
    ReturnToGame();
  }
}

void HandleConfigScreenMouseMove(int x, int y) {
  ConfigScreen& s = S();
  if (!s.open || s.partCount < kConfigParts) return;
  const int item = HitTestConfig(x, y);
  if (item != s.hoveredItem) {
    // Sliders are entered without the hover sound.
    const bool slider =
        item == kItemTextSpeed || item == kItemAutoSpeed || item == kItemOpacity || VolumeRowOf(item) >= 0;
    if (item > 0 && !slider) PlayUiSound(UiSound::Hover);
    s.hoveredItem = item < 0 ? 0 : item;
    s.redraw = 1;
  }
  if (!s.dragging) return;
  const int h = s.hoveredItem;
  if (h == kItemTextSpeed) {
    const int v = GetTextSpeedFromMouse(x, y);
    if (v >= 0 && v != GetTextSpeed()) Cfg(ConfigIndex::TextSpeed) = v, s.redraw = 1;
  } else if (h == kItemAutoSpeed || h == kItemOpacity) {
    const ConfigIndex slot = h == kItemAutoSpeed ? ConfigIndex::AutoSpeed : ConfigIndex::WindowOpacity;
    const int step = h == kItemAutoSpeed ? GetAutoSpeedFromMouse(x, y) : GetOpacityFromMouse(x, y);
    // Settings follow the drag at once, without waiting for the release or playing a sound. A step
    // of -1, with the pointer above or below the band, keeps the last value and the drag goes on.
    if (step >= 0 && step + 1 != Cfg(slot)) Cfg(slot) = step + 1, s.redraw = 1;
  } else if (const int row = VolumeRowOf(h); row >= 0) {
    const int step = GetVolumeFromMouse(x, y);
    if (step >= 0) {
      Cfg(kVolumeRows[row].volume) = step * 100;
      ApplyVolume(row);
      s.redraw = 1;
    }
  }
}

void ReleaseConfigSlider() {
  // Can be called on every button release: without a drag it does nothing and causes no redraw.
  if (!S().dragging) return;
  S().dragging = 0;
  S().redraw = 1;
}

int GetConfigScreenParts(const ZokFrameInfo** partsOut) {
  const ConfigScreen& s = S();
  // The pointer leads into the screen's own table, so read it only while the screen is open.
  if (partsOut) *partsOut = s.open ? s.parts : nullptr;
  return s.open ? s.partCount : 0;
}
