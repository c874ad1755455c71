/*
 * Keeps the state of the start-up settings dialog, turns stored settings into it and back, and
 * runs the window that shows it. ShowStartupDialog reads the settings, opens the state and builds
 * the controls; on each callback Take moves control values into the state, recomputes what depends
 * on them, and Show writes everything back. The monitor and the frame size decide how many window
 * steps there are, so they must be set before the step is clamped. Closing turns the state into a
 * fresh set of settings to write.
 */
#include "shell/startup_dialog.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "platform/backend.h"
#include "platform/form_window.h"
#include "platform/text.h"
#include "shell/shell.h"

// The list order differs from the StretchMode values, so a change here needs the same change in
// both tables below.
const char* const kStartupStretchItems[4] = {"ピラーボックス", "補正なし", "フル", "ズーム"};
const char* const kStartupPadItems[3] = {"使用しない", "キーアサイン１ - [Xbox 360 Controller for Windows用]",
                                         "キーアサイン２ - [X360cデフォルト設定用]"};

namespace {

// The two tables are inverses: item 1 stores mode 3, and mode 3 shows as item 1.
constexpr uint32_t kItemStretchMode[4] = {1, 3, 0, 2};
constexpr int kStretchModeItem[4] = {2, 0, 3, 1};
constexpr int kTextureSize = 1024;

// Lookups start from monitor 0's rectangle, so that an index past the list still gives a size.
platform::Rect MonitorSize(const MonitorList& list, int index) {
  // With no monitors at all the result stays 0 x 0, which later disables OK.
  platform::Rect r{0, 0, 0, 0};
  GetMonitorSize(0, &list, &r);
  GetMonitorSize(uint32_t(index), &list, &r);
  return r;
}

std::string Ratio(int w, int h) {
  const int g = std::gcd(w, h);
  // The zero test comes before the divisions. 1920 x 1080 has the divisor 120 and gives "16 : 9".
  if (w == 0 || h == 0 || g == 0) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%d : %d", w / g, h / g);
  return text;
}

}  // namespace

void OpenStartupDialog(StartupDialog* d, const MonitorList& monitors, const StartupConfig& stored,
                       int frameWidth, int frameHeight) {
  *d = StartupDialog{};
  d->monitors = monitors;
  d->frameWidth = frameWidth;
  d->frameHeight = frameHeight;
  uint32_t monitor = stored.monitorIndex, step = stored.windowSizeStep;
  // The step belonged to a monitor that is no longer listed, so it goes back to 0 together with
  // the selection.
  if (monitor >= uint32_t(std::max(monitors.count, 0))) monitor = step = 0;
  d->monitor = int(monitor);
  // Needs the monitor and frame set above, and must run before the step is restored below: it
  // computes trackMax but also moves trackPos to 8 or the last step.
  UpdateDisplayInfoText(d);
  d->stretchItem = kStretchModeItem[stored.stretchMode <= 3 ? stored.stretchMode : 1];
  d->storedPadLayout = stored.padLayout;
  d->padItem = int(std::min<uint32_t>(stored.padLayout, 2));
  // Limiting the unsigned value to 1000 before the cast keeps a huge stored step from turning
  // negative and ending up at 0 instead of trackMax.
  d->trackPos = std::clamp(int(std::min<uint32_t>(step, 1000)), 0, d->trackMax);
  d->fullscreen = stored.fullscreen ? 1 : 0;
  d->vsyncWait = stored.vsyncWait ? 1 : 0;
  d->skipNext = stored.skipStartupDialog ? 1 : 0;
  d->softwareStretch = stored.softwareStretch ? 1 : 0;
  UpdateWindowSizeText(d);
}

void ChooseStartupMonitor(StartupDialog* d, int index) {
  if (index < 0 || index >= d->monitors.count) return;
  d->monitor = index;
  // This call moves the slider, so the window size text has to be rebuilt after it.
  UpdateDisplayInfoText(d);
  UpdateWindowSizeText(d);
}

void MoveStartupTrackbar(StartupDialog* d, int position) {
  d->trackPos = std::clamp(position, 0, d->trackMax);
  UpdateWindowSizeText(d);
}

namespace {

// The last window-size step whose window with its frame fits the chosen monitor's work area; a
// work area smaller than the smallest window still leaves step 0 to choose.
int LastFittingStep(const StartupDialog& d) {
  platform::Rect work{0, 0, 0, 0};
  GetMonitorWorkSize(0, &d.monitors, &work);
  GetMonitorWorkSize(uint32_t(d.monitor), &d.monitors, &work);
  int steps = 0;
  // The loop stops at the first step that does not fit, hence the minus one. With a 1920 x 1040
  // work area and a 16 x 39 frame, step 16 needs 1023 in height and fits, step 17 needs 1047 and
  // does not, so the result is 16.
  while (800 + 32 * steps + d.frameWidth <= work.Width() && 600 + 24 * steps + d.frameHeight <= work.Height())
    ++steps;
  return std::max(steps - 1, 0);
}

}  // namespace

void SetStartupDialogFrame(StartupDialog* d, int frameWidth, int frameHeight) {
  d->frameWidth = std::max(frameWidth, 0);
  d->frameHeight = std::max(frameHeight, 0);
  // Recounted here rather than through UpdateDisplayInfoText, which would throw away the player's
  // step and go back to 8.
  d->trackMax = LastFittingStep(*d);
  d->trackPos = std::clamp(d->trackPos, 0, d->trackMax);
  UpdateWindowSizeText(d);
}

void UpdateDisplayInfoText(StartupDialog* d) {
  platform::Rect monitorRect{0, 0, 0, 0};
  // A failed lookup leaves the rectangle alone, so monitor 0 stands in when the chosen index is
  // not in the list.
  GetMonitorRect(0, &d->monitors, &monitorRect);
  GetMonitorRect(uint32_t(d->monitor), &d->monitors, &monitorRect);
  const platform::Rect size = MonitorSize(d->monitors, d->monitor);
  d->trackMax = LastFittingStep(*d);
  // Step 8 is 1056 x 792. The clamp needs trackMax to be at least 0, which LastFittingStep
  // ensures.
  d->trackPos = std::clamp(8, 0, d->trackMax);

  const int w = size.Width(), h = size.Height();
  char text[512];
  const std::string ratio = w != 0 && h != 0 ? " (" + Ratio(w, h) + ")" : "";
  std::snprintf(text, sizeof text,
                "画面解像度 : %d x %d%s\n内部解像度 : 1024 x 768 (4 : 3)\nスクリーン座標 : %d , %d - %d , %d",
                w, h, ratio.c_str(), monitorRect.left, monitorRect.top, monitorRect.right,
                monitorRect.bottom);
  d->displayInfo = text;
  // Judged by the monitor's full size, while the slider range goes by its work area.
  d->okEnabled = w >= 800 && h >= 600 ? 1 : 0;
}

void UpdateWindowSizeText(StartupDialog* d) {
  platform::Rect size;
  GetWindowSizeForSlider(&size, d->trackPos);
  char text[64];
  std::snprintf(text, sizeof text, "%d x %d ピクセル", size.Width(), size.Height());
  d->windowSize = text;
  // Each step adds 32 by 24 to 800 x 600, so this stays "4 : 3" at every step.
  d->ratio = Ratio(size.Width(), size.Height());
}

StartupConfig CloseStartupDialog(const StartupDialog& d) {
  StartupConfig c{};
  c.monitorIndex = uint32_t(std::max(d.monitor, 0));
  c.fullscreen = d.fullscreen ? 1 : 0;
  c.windowSizeStep = uint32_t(std::max(d.trackPos, 0));
  // The clamp keeps a selection outside the list, such as -1, from indexing past the table.
  c.stretchMode = kItemStretchMode[std::clamp(d.stretchItem, 0, 3)];
  c.padLayout = uint32_t(std::clamp(d.padItem, 0, 2));
  // Layout 3 has no item of its own and opens as item 2. If item 2 is selected at closing and 3
  // was stored, 3 is written back; choosing item 0 or 1 drops it.
  if (c.padLayout == 2 && d.storedPadLayout == 3) c.padLayout = 3;
  c.reservedFlag = 0;
  c.vsyncWait = d.vsyncWait ? 1 : 0;
  c.skipStartupDialog = d.skipNext ? 1 : 0;
  c.softwareStretch = d.softwareStretch ? 1 : 0;
  const platform::Rect monitor = MonitorSize(d.monitors, d.monitor);
  c.fullscreenWidth = uint32_t(std::max(monitor.Width(), 0));
  c.fullscreenHeight = uint32_t(std::max(monitor.Height(), 0));
  platform::Rect window;
  // The size is worked out again from the step, so the stored step and window size agree.
  GetWindowSizeForSlider(&window, int(c.windowSizeStep));
  c.windowWidth = uint32_t(window.Width());
  c.windowHeight = uint32_t(window.Height());
  c.textureWidth = c.textureHeight = kTextureSize;
  return c;
}

namespace {

// Fixed captions use id 0. The other ids must be unique, since Find returns the first match.
enum ControlId {
  kOk = 1,
  kCancel = 2,
  kMonitorList = 1001,
  kFullscreen = 1004,
  kWindowed = 1005,
  kTrackbar = 1006,
  kSizeText = 1007,
  kRatioText = 1008,
  kStretchList = 1009,
  kVsync = 1010,
  kInfoText = 1011,
  kSkipNext = 1012,
  kPadList = 1013,
  kSoftware = 1014,
};

using platform::FormControl;
using K = platform::FormControlKind;

std::string Cp(const std::string& utf8) { return platform::Utf8ToCp932(utf8); }

FormControl Control(K kind, int id, int x, int y, int w, int h, const std::string& utf8 = "") {
  FormControl c;
  c.kind = kind;
  c.id = id;
  c.x = x, c.y = y, c.width = w, c.height = h;
  c.text = Cp(utf8);
  return c;
}

std::vector<FormControl> BuildControls(const StartupDialog& d) {
  std::vector<FormControl> c;
  c.push_back(Control(K::Text, 0, 16, 12, 0, 0, "画面モード"));
  c.push_back(Control(K::Radio, kFullscreen, 28, 32, 0, 17, "フルスクリーン"));
  c.push_back(Control(K::Radio, kWindowed, 180, 32, 0, 17, "ウィンドウモード"));
  c.push_back(Control(K::Text, 0, 16, 60, 0, 0, "フルスクリーン時に使用するデバイス"));
  FormControl monitors = Control(K::List, kMonitorList, 28, 80, 420, 22);
  // The device names are already CP932, so they skip the conversion that the UTF-8 literals need.
  for (int i = 0; i < d.monitors.count; ++i) monitors.items.push_back(d.monitors.entries[i].deviceString);
  c.push_back(monitors);
  c.push_back(Control(K::Text, kInfoText, 28, 108, 420, 0));
  c.push_back(Control(K::Text, 0, 16, 170, 0, 0, "ウィンドウサイズ"));
  c.push_back(Control(K::Slider, kTrackbar, 28, 190, 260, 18));
  c.push_back(Control(K::Text, kSizeText, 300, 191, 0, 0));
  c.push_back(Control(K::Text, kRatioText, 410, 191, 0, 0));
  c.push_back(Control(K::Text, 0, 16, 222, 0, 0, "アスペクト比が異なる場合の拡大処理"));
  FormControl stretch = Control(K::List, kStretchList, 28, 242, 420, 22);
  for (const char* item : kStartupStretchItems) stretch.items.push_back(Cp(item));
  c.push_back(stretch);
  c.push_back(Control(K::Text, 0, 16, 274, 0, 0, "ゲームコントローラ"));
  FormControl pad = Control(K::List, kPadList, 28, 294, 420, 22);
  for (const char* item : kStartupPadItems) pad.items.push_back(Cp(item));
  c.push_back(pad);
  c.push_back(Control(K::Check, kVsync, 28, 328, 0, 17, "VSYNC待ちする(主モニタのみ有効)"));
  c.push_back(Control(K::Check, kSoftware, 28, 350, 0, 17, "ソフトウェアで全画面へ拡大(32bitColorのみ)"));
  c.push_back(Control(K::Check, kSkipNext, 28, 372, 0, 17, "このダイアログを次回起動時に表示しない"));
  c.push_back(Control(K::Button, kOk, 268, 404, 88, 26, "OK"));
  c.push_back(Control(K::Button, kCancel, 364, 404, 88, 26, "キャンセル"));
  // The two radio buttons share group 1; everything else gets 0.
  for (FormControl& f : c) f.group = f.kind == K::Radio ? 1 : 0;
  return c;
}

// The pointer leads into the vector and is lost if the vector grows. Show and Take use the result
// without a null test, so every id they ask for must be made in BuildControls.
FormControl* Find(std::vector<FormControl>& controls, int id) {
  for (FormControl& f : controls)
    if (f.id == id) return &f;
  return nullptr;
}

// The dialog's values and texts into the controls.
void Show(const StartupDialog& d, std::vector<FormControl>& c) {
  Find(c, kFullscreen)->value = d.fullscreen;
  // Derived from the same flag, so exactly one of the two radio buttons is set. Take therefore
  // reads only the full-screen one.
  Find(c, kWindowed)->value = !d.fullscreen;
  Find(c, kMonitorList)->value = d.monitor;
  Find(c, kInfoText)->text = Cp(d.displayInfo);
  FormControl& track = *Find(c, kTrackbar);
  track.maxValue = d.trackMax;
  track.value = d.trackPos;
  Find(c, kSizeText)->text = Cp(d.windowSize);
  Find(c, kRatioText)->text = Cp(d.ratio);
  Find(c, kStretchList)->value = d.stretchItem;
  Find(c, kPadList)->value = d.padItem;
  Find(c, kVsync)->value = d.vsyncWait;
  Find(c, kSoftware)->value = d.softwareStretch;
  Find(c, kSkipNext)->value = d.skipNext;
  Find(c, kOk)->enabled = d.okEnabled != 0;
}

// Plain values are copied on every call, whatever id says. The monitor, slider and frame are
// handled only when id names them, as they change other values too.
void Take(StartupDialog* d, std::vector<FormControl>& c, int id) {
  d->fullscreen = Find(c, kFullscreen)->value;
  d->stretchItem = Find(c, kStretchList)->value;
  d->padItem = Find(c, kPadList)->value;
  d->vsyncWait = Find(c, kVsync)->value;
  d->softwareStretch = Find(c, kSoftware)->value;
  d->skipNext = Find(c, kSkipNext)->value;
  // Doing this on every call would move the slider back to step 8 whenever another control
  // changed.
  if (id == kMonitorList) ChooseStartupMonitor(d, Find(c, kMonitorList)->value);
  if (id == kTrackbar) MoveStartupTrackbar(d, Find(c, kTrackbar)->value);
  if (id == platform::kFormFrameKnown) {
    const platform::Rect frame = platform::FormWindowFrame();
    // The frame comes as a thickness per side, so opposite sides are added to get the extra width
    // and height.
    SetStartupDialogFrame(d, frame.left + frame.right, frame.top + frame.bottom);
  }
  // Brings clamped positions, the new slider range, rebuilt texts and the OK state back to the
  // controls.
  Show(*d, c);
}

}  // namespace

int ShowStartupDialog(void* instance) {
  StartupConfig stored;
  ReadStartupConfig(&stored);
  if (stored.skipStartupDialog && !g_forceStartupDialog) return 0;
  if (platform::IsHeadless()) return 0;
  MonitorList monitors;
  EnumerateMonitors(&monitors);
  // The outer size of an 800 x 600 client area, less that area, gives a first frame size; Take
  // replaces it when the platform reports the real one.
  const platform::Rect outer = platform::AdjustWindowRect(nullptr, platform::Rect{0, 0, 800, 600}, false);
  // Static storage lets the lambda below reach the state without a capture. OpenStartupDialog
  // resets it on each use.
  static StartupDialog dialog;
  OpenStartupDialog(&dialog, monitors, stored, outer.Width() - 800, outer.Height() - 600);
  std::vector<FormControl> controls = BuildControls(dialog);
  Show(dialog, controls);
  const int result =
      platform::RunFormWindow(Cp("起動設定"), 470, 444, controls, kOk, kCancel,
                              [](std::vector<FormControl>& c, int id) { Take(&dialog, c, id); });
  // Returns before the write, so the settings file stays as it was.
  if (result < 0) return 0;  // no window to ask in: as if OK
  const StartupConfig chosen = CloseStartupDialog(dialog);
  WriteStartupConfig(&chosen);
  return result == 1 ? 0 : -1;
}
