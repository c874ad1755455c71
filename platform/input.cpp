/*
 * Turns SDL events into polled keyboard, mouse and controller state in the manner of DirectInput.
 * FeedInputEvent and the Inject functions write shared latches, counters and pad records under
 * g_mutex, and the Read functions copy them out for a device that has been acquired. A device is
 * created, acquired, read and finally released; losing the focus, having its kind taken or losing
 * its controller drops the acquisition, and the caller must acquire again. Most changes also bump
 * g_activity, the word InputActivityWord hands out. Controllers need OpenInputSystem first, since
 * without it only test pads are enumerated.
 */
#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sdl_access.h"
#include "platform/window_internal.h"

namespace platform {

namespace {

// SDL scan code -> DirectInput keyboard scan code (0 = not on a DirectInput keyboard).
struct ScanCodePair {
  SDL_Scancode sdl;
  uint8_t dik;
};
// Two SDL keys may share one code, as BACKSLASH and NONUSHASH share 0x2B; they then drive the same
// latch, and the latest event of either decides its state.
constexpr ScanCodePair kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_LANG3, 0x70},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro ("\_" of a Japanese keyboard)
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // henkan (convert)
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // muhenkan (no convert)
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_MUTE, 0xA0},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},
};

// Turns the pair list into an array indexed by SDL scan code at compile time, so an event costs
// one lookup. Codes missing from the list keep 0, which FeedInputEvent takes as "ignore".
struct ScanCodeTable {
  uint8_t dik[SDL_NUM_SCANCODES] = {};
  constexpr ScanCodeTable() {
    for (const ScanCodePair& p : kScanCodes) dik[p.sdl] = p.dik;
  }
};
constexpr ScanCodeTable kScanCodeTable;

constexpr int kWheelDelta = 120;
constexpr int32_t kTriggerButtonThreshold = 16384;  // a trigger pulled more than half reads as a button
constexpr int kPadButtons = 128;

// A key or button: down now, and pressed since the last read (so a short press is read once).
struct Latch {
  bool down = false;
  bool pressedSinceRead = false;
  // Only the change from up to down arms pressedSinceRead. The repeated key-down events of a held
  // key therefore don't count as new presses after a read.
  void Set(bool d) {
    if (d && !down) pressedSinceRead = true;
    down = d;
  }
  // Reading consumes the pending press. Down and up between two reads gives true once and then
  // false; a key still held gives true on every read.
  bool Read() {
    const bool result = down || pressedSinceRead;
    pressedSinceRead = false;
    return result;
  }
};

// D-pad or hat directions (SDL_HAT_UP 1, RIGHT 2, DOWN 4, LEFT 8): the current ones, or, when none is
// held now, the last one that was held since the last read.
struct DirectionLatch {
  uint8_t current = 0;
  uint8_t lastSinceRead = 0;
  // Releasing to 0 leaves lastSinceRead alone, so a short tap survives until the next read. If up
  // and right (3) are let go one after the other, 3, 2, 0, the read gives 2, the last direction
  // that was not centred.
  void Set(uint8_t d) {
    current = d;
    if (d) lastSinceRead = d;
  }
  uint8_t Read() {
    const uint8_t result = current ? current : lastSinceRead;
    lastSinceRead = 0;
    return result;
  }
};

// State of one controller, owned by Pads() and possibly shared by several InputDevices. The
// records are held by pointer, so their addresses stay valid when the vector grows or shrinks.
struct PadData {
  int32_t instanceId = -1;
  bool test = false;
  bool controller = true;  // SDL game controller mapping; else a plain joystick
  // Once false it stays false: a controller plugged in again gets a new record.
  bool attached = true;
  bool forceFeedback = false;
  int actuatorAxes = 0;
  // The number of InputDevices pointing here; ReleaseInputDevice closes a real controller when it
  // falls to 0.
  int openCount = 0;
  SDL_GameController* gameController = nullptr;
  SDL_Joystick* joystick = nullptr;
  int32_t axes[8] = {};  // controller: SDL_GameControllerAxis order; joystick: axis index
  Latch buttons[kPadButtons];
  DirectionLatch hats[4];  // controller: hats[0] is the d-pad
};

}  // namespace

struct InputDevice {
  InputDeviceKind kind = InputDeviceKind::Keyboard;
  bool acquired = false;
  PadData* pad = nullptr;
  int32_t rangeMin = 0;
  int32_t rangeMax = 65535;
  int32_t deadZone = 0;
  uint32_t originX = 0, originY = 0, originZ = 0;  // a mouse's axes count from where it was made
};

namespace {

// Guards the latches, counters, pad list, device list and the devices' fields. The helpers below
// that touch these, except EnumeratePads, don't lock for themselves and expect the caller to hold
// it; it is not recursive, so they must not call the public functions.
std::mutex g_mutex;
TimerWakeWord g_activity;
// Declared before the lock: the bump comes once the change is in place and the lock is free.
struct NoteActivity {
  ~NoteActivity() { g_activity.Bump(); }
};
Latch g_keys[256];
uint32_t g_mouseX = 0, g_mouseY = 0, g_mouseZ = 0;  // wrap, as a long session may
// Where the pointer was last seen in the client area, by an event or by a warp of our own.
int g_pointerX = 0, g_pointerY = 0;
bool g_pointerKnown = false;
Latch g_mouseButtons[8];
bool g_focused = true;
// Indexed by the numeric value of InputDeviceKind, so a further kind needs a larger array.
bool g_taken[3] = {};
bool g_buttonsExchanged = false;
// Test pads count up from a high number, which keeps them apart from the small instance ids SDL
// gives to real controllers.
int32_t g_nextTestPadId = 0x40000000;
std::vector<std::unique_ptr<PadData>>& Pads() {
  static std::vector<std::unique_ptr<PadData>> pads;
  return pads;
}
// Plain pointers to the live devices, not owners: the Create functions add them and
// ReleaseInputDevice takes them out before deleting. The list lets an event drop the acquisition
// of devices it was never handed.
std::vector<InputDevice*>& Devices() {
  static std::vector<InputDevice*> devices;
  return devices;
}
bool g_systemOpen = false;
bool g_sdlControllers = false;
bool g_sdlHaptic = false;
int g_openControllers = 0;  // real controllers open (main thread only)

// SDL reports a mapped controller both as a controller and as a joystick. Matching the controller
// flag as well as the id lets just one of the two event streams reach the record, so the raw
// joystick numbering can't overwrite the mapped buttons.
PadData* FindPad(int32_t instanceId, bool controller) {
  for (auto& pad : Pads())
    if (pad->instanceId == instanceId && pad->controller == controller && pad->attached) return pad.get();
  return nullptr;
}

void UnacquireAll(InputDeviceKind kind, bool allKinds) {
  for (InputDevice* d : Devices())
    if (allKinds || d->kind == kind) d->acquired = false;
}

// Indices 10 and 11 are left free here because SetControllerAxis uses them for the two triggers.
// The d-pad buttons give -1, as they are handled as a hat before this is asked.
int ControllerButtonIndex(int sdlButton) {
  switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A:
      return 0;
    case SDL_CONTROLLER_BUTTON_B:
      return 1;
    case SDL_CONTROLLER_BUTTON_X:
      return 2;
    case SDL_CONTROLLER_BUTTON_Y:
      return 3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return 4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return 5;
    case SDL_CONTROLLER_BUTTON_BACK:
      return 6;
    case SDL_CONTROLLER_BUTTON_START:
      return 7;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return 8;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return 9;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return 12;
    case SDL_CONTROLLER_BUTTON_MISC1:
      return 13;
    case SDL_CONTROLLER_BUTTON_PADDLE1:
      return 14;
    case SDL_CONTROLLER_BUTTON_PADDLE2:
      return 15;
    case SDL_CONTROLLER_BUTTON_PADDLE3:
      return 16;
    case SDL_CONTROLLER_BUTTON_PADDLE4:
      return 17;
    case SDL_CONTROLLER_BUTTON_TOUCHPAD:
      return 18;
    default:
      return -1;
  }
}

uint8_t DpadBit(int sdlButton) {
  switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return SDL_HAT_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return SDL_HAT_RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return SDL_HAT_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return SDL_HAT_LEFT;
    default:
      return 0;
  }
}

void SetControllerButton(PadData* pad, int sdlButton, bool down) {
  if (uint8_t bit = DpadBit(sdlButton)) {
    // Each d-pad button changes only its own bit. With up (1) held, pressing right (2) gives 3,
    // and releasing up then leaves 2.
    const uint8_t d = down ? (pad->hats[0].current | bit) : (pad->hats[0].current & ~bit);
    pad->hats[0].Set(d);
    return;
  }
  const int index = ControllerButtonIndex(sdlButton);
  if (index >= 0) pad->buttons[index].Set(down);
}

void SetControllerAxis(PadData* pad, int axis, int32_t value) {
  if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return;
  pad->axes[axis] = value;
  // The triggers are axes in SDL but also feed buttons 10 and 11. The comparison is strict: 16384
  // still reads as up and 16385 as down.
  if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) pad->buttons[10].Set(value > kTriggerButtonThreshold);
  if (axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) pad->buttons[11].Set(value > kTriggerButtonThreshold);
}

int MouseButtonIndex(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    case SDL_BUTTON_X1:
      return 3;
    case SDL_BUTTON_X2:
      return 4;
    default:
      // SDL buttons 6 to 8 fill the remaining latches 5 to 7; higher numbers have no latch and are
      // dropped.
      return sdlButton >= 6 && sdlButton <= 8 ? sdlButton - 1 : -1;
  }
}

// A raw axis value (-32768..32767 around 0) in the device's range, through its dead zone.
int32_t ScaleAxis(int32_t raw, int32_t minimum, int32_t maximum, int32_t deadZone) {
  // Summed in 64 bits, since the two ends of a wide range could overflow 32. For 0..65535 both
  // centre and half are 32767.
  const int64_t centre = (static_cast<int64_t>(minimum) + maximum) / 2;
  const int64_t half = (static_cast<int64_t>(maximum) - minimum) / 2;
  const int64_t full = 32767;
  // The raw range has one more step below zero than above it; cutting -32768 to -32767 makes both
  // directions scale alike.
  int64_t a = std::clamp<int64_t>(raw, -full, full);
  const bool negative = a < 0;
  if (negative) a = -a;
  const int64_t dead = full * std::clamp<int32_t>(deadZone, 0, 10000) / 10000;
  // This also keeps the division below from dividing by zero: a dead zone of 10000 makes dead
  // equal to full, and every value then returns the centre.
  if (a <= dead) return static_cast<int32_t>(centre);
  // The travel outside the dead zone is stretched over the whole half range, so the axis leaves
  // the centre without a jump. With range 0..65535 and dead zone 1000, dead is 3276; raw 16384
  // gives 13108 * 32767 / 29491 = 14564, and the result is 47331.
  const int64_t m = (a - dead) * half / (full - dead);
  return static_cast<int32_t>(negative ? centre - m : centre + m);
}

// Gives the angle in hundredths of a degree, clockwise from up. Opposite directions cancel: left,
// right and up together give 0 (up), while left and right alone give kPovCentred. Down with right
// selects row 2, column 2, which is 13500.
uint32_t PovFromDirections(uint8_t d) {
  int vertical = ((d & SDL_HAT_DOWN) ? 1 : 0) - ((d & SDL_HAT_UP) ? 1 : 0);
  int horizontal = ((d & SDL_HAT_RIGHT) ? 1 : 0) - ((d & SDL_HAT_LEFT) ? 1 : 0);
  if (vertical == 0 && horizontal == 0) return kPovCentred;
  static constexpr uint32_t kAngles[3][3] = {
      {31500, 0, 4500},       // up-left, up, up-right
      {27000, 0, 9000},       // left, (centre), right
      {22500, 18000, 13500},  // down-left, down, down-right
  };
  return kAngles[vertical + 1][horizontal + 1];
}

// Events report only changes, so a controller just opened has its present state read once here.
// CreatePadDevice calls this before the record joins Pads(), and events keep it up to date from
// then on.
void SeedPad(PadData* pad) {
  if (pad->gameController) {
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
      SetControllerAxis(
          pad, a, SDL_GameControllerGetAxis(pad->gameController, static_cast<SDL_GameControllerAxis>(a)));
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
      SetControllerButton(
          pad, b,
          SDL_GameControllerGetButton(pad->gameController, static_cast<SDL_GameControllerButton>(b)) != 0);
  } else if (pad->joystick) {
    // SDL returns a negative count on failure; the loop then simply doesn't run. The same holds
    // for the buttons and hats below.
    const int axes = std::min(SDL_JoystickNumAxes(pad->joystick), 8);
    for (int a = 0; a < axes; ++a) pad->axes[a] = SDL_JoystickGetAxis(pad->joystick, a);
    const int buttons = std::min(SDL_JoystickNumButtons(pad->joystick), kPadButtons);
    for (int b = 0; b < buttons; ++b) pad->buttons[b].Set(SDL_JoystickGetButton(pad->joystick, b) != 0);
    const int hats = std::min(SDL_JoystickNumHats(pad->joystick), 4);
    for (int h = 0; h < hats; ++h) pad->hats[h].Set(SDL_JoystickGetHat(pad->joystick, h));
  }
  // Setting the latches above armed them as if the buttons had just been pressed. Clearing that
  // leaves a held button reading as down, but one released before the first read doesn't show up
  // as a press.
  for (Latch& b : pad->buttons) b.pressedSinceRead = false;
  for (DirectionLatch& h : pad->hats) h.lastSinceRead = 0;
}

// Looks for a haptic device with constant force first, then for plain rumble. actuatorAxes may be
// null and is written only when the result is true.
bool JoystickCanVibrate(SDL_Joystick* joystick, int* actuatorAxes) {
  if (g_sdlHaptic && SDL_JoystickIsHaptic(joystick) == SDL_TRUE) {
    if (SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick)) {
      const bool constant = (SDL_HapticQuery(haptic) & SDL_HAPTIC_CONSTANT) != 0;
      const int axes = SDL_HapticNumAxes(haptic);
      // Both answers are taken before the close, as the handle is gone afterwards.
      SDL_HapticClose(haptic);
      if (constant && axes > 0) {
        if (actuatorAxes) *actuatorAxes = axes;
        return true;
      }
    }
  }
  if (SDL_JoystickHasRumble(joystick) == SDL_TRUE) {
    if (actuatorAxes) *actuatorAxes = 2;  // the two rumble motors
    return true;
  }
  return false;
}

// One candidate of the controller enumeration: a test pad, or an SDL device index.
struct PadCandidate {
  PadData* testPad;
  int deviceIndex;
};

// Lists the test pads first and then the SDL devices by index. A position in this list is the
// index CreatePadDevice takes, so it must be counted with the same forceFeedbackOnly value and may
// shift when a controller comes or goes.
std::vector<PadCandidate> EnumeratePads(bool forceFeedbackOnly) {
  std::vector<PadCandidate> list;
  {
    // The lock covers only the walk over Pads() and is free again before SDL is asked about the
    // real devices.
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& pad : Pads())
      if (pad->test && pad->attached && (!forceFeedbackOnly || pad->forceFeedback))
        list.push_back({pad.get(), -1});
  }
  if (!g_sdlControllers) return list;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (forceFeedbackOnly) {
      // Vibration can be tested only on an open joystick. SDL counts its opens, so the close below
      // doesn't shut a controller that a device is using.
      SDL_Joystick* joystick = SDL_JoystickOpen(i);
      if (!joystick) continue;
      const bool vibrates = JoystickCanVibrate(joystick, nullptr);
      SDL_JoystickClose(joystick);
      if (!vibrates) continue;
    }
    list.push_back({nullptr, i});
  }
  return list;
}

// A warp, a touch screen or a remote desktop moves the pointer without relative motion (SDL
// reports none after a warp): the change of position counts too, and the larger of the two wins,
// so that a mouse pushing against the screen's edge still moves.
void MovePointerTo(int x, int y, int xrel, int yrel) {
  // Starts from the relative motion; a known earlier position may replace it per axis. From x 100
  // to 400 with xrel 0 the step is 300; at the screen's edge, where x stays the same and xrel is
  // 5, it is 5.
  int dx = xrel, dy = yrel;
  if (g_pointerKnown) {
    if (std::abs(x - g_pointerX) > std::abs(dx)) dx = x - g_pointerX;
    if (std::abs(y - g_pointerY) > std::abs(dy)) dy = y - g_pointerY;
  }
  g_pointerX = x;
  g_pointerY = y;
  g_pointerKnown = true;
  // A negative step is added as its 32-bit two's complement, so moving left lowers the counter and
  // passing 0 wraps without undefined behaviour.
  g_mouseX += static_cast<uint32_t>(dx);
  g_mouseY += static_cast<uint32_t>(dy);
}

}  // namespace

// An all-zero state would have the hats pointing up, since 0 is the angle for up, so they are set
// to centred separately.
void ClearPadState(PadState* state) {
  std::memset(state, 0, sizeof(*state));
  for (uint32_t& pov : state->pov) pov = kPovCentred;
}

void FeedInputEvent(const SDL_Event& event) {
  const NoteActivity noted;
  std::lock_guard<std::mutex> lock(g_mutex);
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int sc = event.key.keysym.scancode;
      // Scan code 0 is SDL's unknown key; the upper bound protects the table lookup below.
      if (sc <= 0 || sc >= SDL_NUM_SCANCODES) break;
      if (const uint8_t dik = kScanCodeTable.dik[sc]) g_keys[dik].Set(event.type == SDL_KEYDOWN);
      break;
    }
    case SDL_MOUSEMOTION:
      MovePointerTo(event.motion.x, event.motion.y, event.motion.xrel, event.motion.yrel);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int index = MouseButtonIndex(event.button.button);
      if (index >= 0) g_mouseButtons[index].Set(event.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_MOUSEWHEEL: {
      int notches = event.wheel.y;
      // A flipped wheel reports its values with the opposite sign, so negating them gives one
      // direction for both settings.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      // Each notch counts 120, so two notches away from the user add 240 and two towards the user
      // subtract 240.
      g_mouseZ += static_cast<uint32_t>(notches * kWheelDelta);
      break;
    }
    case SDL_CONTROLLERAXISMOTION:
      if (PadData* pad = FindPad(event.caxis.which, true))
        SetControllerAxis(pad, event.caxis.axis, event.caxis.value);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (PadData* pad = FindPad(event.cbutton.which, true))
        SetControllerButton(pad, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    case SDL_JOYAXISMOTION:
      // Indices beyond the record's arrays are dropped, here and in the button and hat cases, so a
      // joystick with more than 8 axes only loses the extra ones.
      if (PadData* pad = FindPad(event.jaxis.which, false))
        if (event.jaxis.axis < 8) pad->axes[event.jaxis.axis] = event.jaxis.value;
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (PadData* pad = FindPad(event.jbutton.which, false))
        if (event.jbutton.button < kPadButtons)
          pad->buttons[event.jbutton.button].Set(event.type == SDL_JOYBUTTONDOWN);
      break;
    case SDL_JOYHATMOTION:
      if (PadData* pad = FindPad(event.jhat.which, false))
        if (event.jhat.hat < 4) pad->hats[event.jhat.hat].Set(event.jhat.value);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED: {
      // Both kinds of event carry the joystick instance id; a lost controller never reads again.
      const int32_t which = event.type == SDL_JOYDEVICEREMOVED ? event.jdevice.which : event.cdevice.which;
      for (auto& pad : Pads())
        if (pad->instanceId == which) pad->attached = false;
      // Runs after the pads are marked, because it finds the affected devices by that mark. SDL
      // may send both removal events for one controller; the second changes nothing.
      for (InputDevice* d : Devices())
        if (d->pad && !d->pad->attached) d->acquired = false;
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Foreground cooperation: the devices are lost with the focus; the keys held go up.
        g_focused = false;
        // With allKinds true the kind given here doesn't matter.
        UnacquireAll(InputDeviceKind::Keyboard, true);
        // Resetting the whole latch also drops a press not read yet, so nothing typed before the
        // focus was lost turns up after the next acquire.
        for (Latch& k : g_keys) k = Latch{};
        for (Latch& b : g_mouseButtons) b = Latch{};
      } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        // Getting the focus back only makes acquiring possible again; the devices stay unacquired
        // until AcquireInputDevice is called for them.
        g_focused = true;
      }
      break;
    default:
      break;
  }
}

// Takes a DirectInput scan code, not an SDL one. Its 8-bit type covers exactly the 256 latches, so
// no range check is needed.
void InjectKey(uint8_t key, bool down) {
  const NoteActivity noted;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_keys[key].Set(down);
}

void InjectMouseButton(int button, bool down) {
  const NoteActivity noted;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (button >= 0 && button < int(std::size(g_mouseButtons))) g_mouseButtons[button].Set(down);
}

// Moves the axes but not the remembered pointer position, so the next motion event is still
// compared with the place last seen.
void InjectMouseMotion(int dx, int dy) {
  const NoteActivity noted;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_mouseX += static_cast<uint32_t>(dx);
  g_mouseY += static_cast<uint32_t>(dy);
}

// Passes no relative motion, so the step comes from the change of position alone. While no
// position is known yet, the call only records one and the axes stay put.
void InjectPointerJump(int x, int y) {
  const NoteActivity noted;
  std::lock_guard<std::mutex> lock(g_mutex);
  MovePointerTo(x, y, 0, 0);
}

// Records the position without moving the axes. The motion event that follows a warp then finds
// the pointer already there and doesn't count the distance as a movement of the mouse.
void NotePointerWarp(int x, int y) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_pointerX = x;
  g_pointerY = y;
  g_pointerKnown = true;
}

namespace detail {

void UpdateControllers() {
  if (!g_sdlControllers) return;
  // An open controller is read on every pass; a new one plugged in is noticed within 50 ms, which
  // spares the pump a look at the device monitor on every pass.
  static uint64_t lastMs = 0;
  const uint64_t now = SDL_GetTicks64();
  // With nothing open and the last update at 1000 ms, a call at 1049 returns and one at 1050 goes
  // on. With a controller open, every call updates.
  if (g_openControllers <= 0 && now - lastMs < 50) return;
  lastMs = now;
  SDL_JoystickUpdate();
}

}  // namespace detail

bool OpenInputSystem() {
  if (g_systemOpen) return true;
  // Without controller support there are simply no controllers.
  g_sdlControllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  // Haptics are tried only once the controllers work. Failure of either is kept in the flags alone
  // and the function still returns true, so keyboard and mouse work regardless.
  g_sdlHaptic = g_sdlControllers && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
  g_systemOpen = true;
  return true;
}

void CloseInputSystem() {
  if (!g_systemOpen) return;
  if (g_sdlHaptic) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  if (g_sdlControllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  g_sdlHaptic = g_sdlControllers = false;
  g_systemOpen = false;
}

InputDevice* CreateKeyboardDevice() {
  auto* device = new (std::nothrow) InputDevice{};
  if (!device) return nullptr;
  device->kind = InputDeviceKind::Keyboard;
  std::lock_guard<std::mutex> lock(g_mutex);
  Devices().push_back(device);
  return device;
}

InputDevice* CreateMouseDevice() {
  auto* device = new (std::nothrow) InputDevice{};
  if (!device) return nullptr;
  device->kind = InputDeviceKind::Mouse;
  std::lock_guard<std::mutex> lock(g_mutex);
  // The counters run for all mice together. Taking the origin under the same lock makes a new
  // device read 0, 0, 0 until something moves.
  device->originX = g_mouseX;
  device->originY = g_mouseY;
  device->originZ = g_mouseZ;
  Devices().push_back(device);
  return device;
}

int CountPads(bool forceFeedbackOnly) { return static_cast<int>(EnumeratePads(forceFeedbackOnly).size()); }

// Returns null for an index outside the list, when memory runs out or when the controller can't be
// opened. On success the device holds one count on its PadData, which ReleaseInputDevice gives
// back.
InputDevice* CreatePadDevice(int index, bool forceFeedbackOnly) {
  const std::vector<PadCandidate> list = EnumeratePads(forceFeedbackOnly);
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  auto* device = new (std::nothrow) InputDevice{};
  if (!device) return nullptr;
  device->kind = InputDeviceKind::Pad;
  device->rangeMin = 0;
  device->rangeMax = 65535;
  PadData* pad = list[index].testPad;
  if (!pad) {
    // A real controller: opened here on the main thread; its events keep its state from now on.
    const int deviceIndex = list[index].deviceIndex;
    auto data = std::make_unique<PadData>();
    data->instanceId = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    {
      // A controller already open is shared rather than opened twice. Its latches are then shared
      // as well: a short press read through one device is no longer pending for the other.
      std::lock_guard<std::mutex> lock(g_mutex);
      for (auto& known : Pads())
        if (!known->test && known->attached && known->instanceId == data->instanceId) pad = known.get();
    }
    if (!pad) {
      // Without a mapping, or if the mapped open fails, gameController stays null and the device
      // is opened as a plain joystick instead.
      if (SDL_IsGameController(deviceIndex)) data->gameController = SDL_GameControllerOpen(deviceIndex);
      if (data->gameController)
        data->joystick = SDL_GameControllerGetJoystick(data->gameController);
      else
        data->joystick = SDL_JoystickOpen(deviceIndex);
      if (!data->joystick) {
        delete device;
        return nullptr;
      }
      // Decides which event family FindPad accepts for this record and which layout ReadPadState
      // uses.
      data->controller = data->gameController != nullptr;
      data->forceFeedback = JoystickCanVibrate(data->joystick, &data->actuatorAxes);
      std::lock_guard<std::mutex> lock(g_mutex);
      SeedPad(data.get());
      // Taken before the move below empties data; the record itself doesn't move, so the pointer
      // stays good.
      pad = data.get();
      Pads().push_back(std::move(data));
      ++g_openControllers;
    }
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  ++pad->openCount;
  device->pad = pad;
  Devices().push_back(device);
  return device;
}

bool SetPadAxisRange(InputDevice* pad, int32_t minimum, int32_t maximum) {
  // The minimum must be strictly below the maximum; a refused call leaves the old range in place.
  if (!pad || pad->kind != InputDeviceKind::Pad || minimum >= maximum) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  pad->rangeMin = minimum;
  pad->rangeMax = maximum;
  return true;
}

bool SetPadDeadZone(InputDevice* pad, int32_t deadZone) {
  if (!pad || pad->kind != InputDeviceKind::Pad || deadZone < 0 || deadZone > 10000) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  pad->deadZone = deadZone;
  return true;
}

int CountPadActuatorAxes(InputDevice* pad) {
  if (!pad || pad->kind != InputDeviceKind::Pad || !pad->pad) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  return pad->pad->forceFeedback ? pad->pad->actuatorAxes : 0;
}

bool AcquireInputDevice(InputDevice* device) {
  if (!device) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Fails without the focus or while this kind is marked as taken, so a caller can simply try
  // again until it succeeds.
  if (!g_focused || g_taken[static_cast<int>(device->kind)]) return false;
  if (device->kind == InputDeviceKind::Pad && (!device->pad || !device->pad->attached)) return false;
  // Acquiring a device that is already acquired keeps its pending presses. Otherwise presses from
  // before are forgotten, while a key held down right now still reads as down.
  if (!device->acquired) {
    // Acquiring starts from the state as it is now.
    if (device->kind == InputDeviceKind::Keyboard)
      for (Latch& k : g_keys) k.pressedSinceRead = false;
    else if (device->kind == InputDeviceKind::Mouse)
      for (Latch& b : g_mouseButtons) b.pressedSinceRead = false;
  }
  device->acquired = true;
  return true;
}

void UnacquireInputDevice(InputDevice* device) {
  if (!device) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  device->acquired = false;
}

bool ReadKeyboardState(InputDevice* keyboard, uint8_t state[256]) {
  if (!keyboard || keyboard->kind != InputDeviceKind::Keyboard) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!keyboard->acquired) return false;
  // Reading consumes the short presses, and the latches belong to all keyboard devices together,
  // so whichever reads first gets them. A pressed key is reported by the high bit, 0x80.
  for (int i = 0; i < 256; ++i) state[i] = g_keys[i].Read() ? 0x80 : 0;
  return true;
}

bool ReadMouseState(InputDevice* mouse, MouseState* state) {
  if (!mouse || mouse->kind != InputDeviceKind::Mouse) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!mouse->acquired) return false;
  // The unsigned difference stays right across a wrap: origin 0xFFFFFFF0 and counter 0x10 give 32.
  state->x = static_cast<int32_t>(g_mouseX - mouse->originX);
  state->y = static_cast<int32_t>(g_mouseY - mouse->originY);
  state->z = static_cast<int32_t>(g_mouseZ - mouse->originZ);
  for (int i = 0; i < 8; ++i) state->buttons[i] = g_mouseButtons[i].Read() ? 0x80 : 0;
  return true;
}

bool ReadPadState(InputDevice* device, PadState* state) {
  if (!device || device->kind != InputDeviceKind::Pad || !device->pad) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  PadData* pad = device->pad;
  if (!device->acquired || !pad->attached) return false;
  // Comes before the fields are filled, since a mapped controller sets only pov[0] and the other
  // hats must read as centred.
  ClearPadState(state);
  const int32_t lo = device->rangeMin, hi = device->rangeMax, dz = device->deadZone;
  auto axis = [&](int32_t raw) { return ScaleAxis(raw, lo, hi, dz); };
  // These axes keep the fixed range 0..65535 whatever SetPadAxisRange has set, though the dead
  // zone applies to them too. At rest they give 32767.
  auto wideAxis = [&](int32_t raw) { return ScaleAxis(raw, 0, 65535, dz); };
  if (pad->controller) {
    state->x = axis(pad->axes[SDL_CONTROLLER_AXIS_LEFTX]);
    state->y = axis(pad->axes[SDL_CONTROLLER_AXIS_LEFTY]);
    // Both triggers share one axis. Released, or pulled equally far, they give the centre; the
    // left one alone moves it towards the maximum and the right one alone towards the minimum.
    state->z = axis(pad->axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] - pad->axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT]);
    state->rx = axis(pad->axes[SDL_CONTROLLER_AXIS_RIGHTX]);
    state->ry = axis(pad->axes[SDL_CONTROLLER_AXIS_RIGHTY]);
    state->rz = wideAxis(0);
    state->slider[0] = state->slider[1] = wideAxis(0);
    state->pov[0] = PovFromDirections(pad->hats[0].Read());
  } else {
    state->x = axis(pad->axes[0]);
    state->y = axis(pad->axes[1]);
    state->z = axis(pad->axes[2]);
    state->rx = axis(pad->axes[3]);
    state->ry = axis(pad->axes[4]);
    state->rz = wideAxis(pad->axes[5]);
    state->slider[0] = wideAxis(pad->axes[6]);
    state->slider[1] = wideAxis(pad->axes[7]);
    for (int h = 0; h < 4; ++h) state->pov[h] = PovFromDirections(pad->hats[h].Read());
  }
  for (int b = 0; b < kPadButtons; ++b) state->buttons[b] = pad->buttons[b].Read() ? 0x80 : 0;
  return true;
}

// Works in two steps: the device leaves the list under the lock, then a real controller nobody
// else uses is closed without it. Any pointer to the device is invalid afterwards; null is
// accepted.
void ReleaseInputDevice(InputDevice* device) {
  if (!device) return;
  PadData* closing = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& devices = Devices();
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
    // Keyboards and mice have no pad and skip this. A test pad that is still attached stays in the
    // list at count 0, so it can be enumerated and opened again.
    if (device->pad && --device->pad->openCount == 0) {
      if (!device->pad->test) {
        closing = device->pad;
      } else if (!device->pad->attached) {
        auto& pads = Pads();
        PadData* gone = device->pad;
        pads.erase(std::remove_if(pads.begin(), pads.end(), [&](auto& p) { return p.get() == gone; }),
                   pads.end());
      }
    }
  }
  if (closing) {
    // Closing the game controller also gives up the joystick it was opened with, so only one of
    // the two handles is closed.
    if (closing->gameController)
      SDL_GameControllerClose(closing->gameController);
    else if (closing->joystick)
      SDL_JoystickClose(closing->joystick);
    --g_openControllers;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The record goes last: until the handles are closed, an event for this controller must still
    // find live data.
    auto& pads = Pads();
    pads.erase(std::remove_if(pads.begin(), pads.end(), [&](auto& p) { return p.get() == closing; }),
               pads.end());
  }
  delete device;
}

TimerWakeWord& InputActivityWord() { return g_activity; }

// Only hands back the stored flag. ReadMouseState doesn't apply it, so a caller that cares about
// the exchange has to swap the buttons itself.
bool MouseButtonsExchanged() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_buttonsExchanged;
}

void SetMouseButtonsExchanged(bool exchanged) {
  const NoteActivity noted;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_buttonsExchanged = exchanged;
}

// The returned id is what controller events fed to FeedInputEvent must carry to reach this pad. It
// acts as a mapped controller, so joystick events with that id are ignored.
int32_t AddTestPad(bool forceFeedback) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto pad = std::make_unique<PadData>();
  pad->instanceId = g_nextTestPadId++;
  pad->test = true;
  pad->controller = true;
  pad->forceFeedback = forceFeedback;
  pad->actuatorAxes = forceFeedback ? 2 : 0;
  const int32_t id = pad->instanceId;
  Pads().push_back(std::move(pad));
  return id;
}

void RemoveTestPads() {
  const NoteActivity noted;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& pads = Pads();
  // A test pad still open by a device stays until that device is released; it only stops reading.
  for (auto& pad : pads)
    if (pad->test) pad->attached = false;
  for (InputDevice* d : Devices())
    if (d->pad && d->pad->test) d->acquired = false;
  // Pads with a device still on them keep their record, as that device points to it; releasing the
  // last such device erases it.
  pads.erase(std::remove_if(pads.begin(), pads.end(), [](auto& p) { return p->test && p->openCount == 0; }),
             pads.end());
}

void SetInputDevicesTaken(InputDeviceKind kind, bool taken) {
  const NoteActivity noted;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_taken[static_cast<int>(kind)] = taken;
  // Devices of this kind lose their acquisition at once. Giving the kind back restores nothing by
  // itself; each device must be acquired again.
  if (taken) UnacquireAll(kind, false);
}

// Returns keys, mouse, focus and the flags to their starting values. Pads, existing devices and
// their acquired state are left as they are.
void ResetInputState() {
  const NoteActivity noted;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (Latch& k : g_keys) k = Latch{};
  for (Latch& b : g_mouseButtons) b = Latch{};
  g_mouseX = g_mouseY = g_mouseZ = 0;
  // The next position seen is then only recorded, not measured against one from before the reset.
  g_pointerKnown = false;
  g_focused = true;
  for (bool& t : g_taken) t = false;
  g_buttonsExchanged = false;
}

}  // namespace platform
