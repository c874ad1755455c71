#include "devices/input/input.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/semaphore.h"
#include "platform/timer.h"
#include "shell/config.h"
#include "shell/shell.h"

InputDevices g_inputDevices;
InputPoller g_inputPoller;
MouseReading g_previousMouseReading;
int g_mouseButtonsExchanged;
InputButtons g_keyInput;
InputButtons g_padInput;
MouseInput g_mouseInput;
KeyLatchEntry g_keyLatch[16];

namespace {

constexpr const char* kSemaphoreName = "vant_ip";
constexpr int32_t kPadAxisRange = 1000;
constexpr int32_t kPadDeadZone = 6000;  // 60 % of the deflection
constexpr uint32_t kPollIntervalMs = 15;
constexpr uint32_t kTimerResolutionMs = 2;

struct KeyScanCode {
  KeyBit bit;
  uint8_t scanCode;
};
constexpr KeyScanCode kKeyScanCodes[] = {
    {KeyBit::Up, 0xC8},           {KeyBit::Down, 0xD0},   {KeyBit::Left, 0xCB},   {KeyBit::Right, 0xCD},
    {KeyBit::Return, 0x1C},       {KeyBit::Return, 0x9C}, {KeyBit::Space, 0x39},  {KeyBit::LeftControl, 0x1D},
    {KeyBit::RightControl, 0x9D}, {KeyBit::Tab, 0x0F},    {KeyBit::Escape, 0x01}, {KeyBit::F1, 0x3B},
    {KeyBit::F2, 0x3C},           {KeyBit::F3, 0x3D},     {KeyBit::F4, 0x3E},     {KeyBit::LeftAlt, 0x38},
    {KeyBit::F6, 0x40},           {KeyBit::F7, 0x41},     {KeyBit::F8, 0x42},     {KeyBit::F9, 0x43},
    {KeyBit::F10, 0x44},          {KeyBit::F11, 0x57},    {KeyBit::F12, 0x58},    {KeyBit::Numpad0, 0x52},
    {KeyBit::Numpad1, 0x4F},      {KeyBit::Home, 0xC7},   {KeyBit::End, 0xCF},    {KeyBit::PageUp, 0xC9},
    {KeyBit::PageDown, 0xD1},
};

// The latch entries of the controller bits (the keyboard arrows use entries 0..3).
struct PadLatch {
  PadBit bit;
  int entry;
};
constexpr PadLatch kPadLatches[] = {
    {PadBit::Up, 8},       {PadBit::Down, 9},     {PadBit::Left, 10},     {PadBit::Right, 11},
    {PadBit::Button4, 12}, {PadBit::Button5, 13}, {PadBit::Trigger1, 14}, {PadBit::Trigger2, 15},
};

// The settings are the main thread's; the poller only looks at the layout.
int ControllerLayout() {
  return std::atomic_ref<int32_t>(g_gameConfig.slots[static_cast<int>(ConfigIndex::ControllerLayout)])
      .load(std::memory_order_relaxed);
}

void ClearHalf(int half) {
  std::memset(g_inputPoller.keys[half], 0, sizeof(g_inputPoller.keys[half]));
  g_inputPoller.dxSum[half] = g_inputPoller.dySum[half] = g_inputPoller.wheelSum[half] = 0;
  std::memset(&g_inputPoller.mouse[half], 0, sizeof(g_inputPoller.mouse[half]));
  platform::ClearPadState(&g_inputPoller.pad[half]);
  g_inputPoller.padDirections[half] = 0;
}

void ReleaseDevices() {
  if (g_inputDevices.keyboard) {
    platform::UnacquireInputDevice(g_inputDevices.keyboard);
    platform::ReleaseInputDevice(g_inputDevices.keyboard);
  }
  if (g_inputDevices.mouse) {
    platform::UnacquireInputDevice(g_inputDevices.mouse);
    platform::ReleaseInputDevice(g_inputDevices.mouse);
  }
  if (g_inputDevices.pad) {
    platform::UnacquireInputDevice(g_inputDevices.pad);
    platform::ReleaseInputDevice(g_inputDevices.pad);
  }
  if (g_inputDevices.directInput) platform::CloseInputSystem();
  g_inputDevices.keyboard = g_inputDevices.mouse = g_inputDevices.pad = nullptr;
  g_inputDevices.directInput = 0;
  g_inputDevices.effect = 0;
  g_inputDevices.forceFeedback = 0;
  g_inputDevices.actuatorAxes = 0;
  g_inputDevices.stickHeldAtStart = 0;
}

// The enumeration callback: the controller is taken when its axes accept the range and the dead zone.
platform::InputDevice* TryOpenPad(int index, bool forceFeedbackOnly) {
  platform::InputDevice* pad = platform::CreatePadDevice(index, forceFeedbackOnly);
  if (!pad) return nullptr;
  if (platform::SetPadAxisRange(pad, -kPadAxisRange, kPadAxisRange) &&
      platform::SetPadDeadZone(pad, kPadDeadZone))
    return pad;
  platform::ReleaseInputDevice(pad);
  return nullptr;
}

platform::InputDevice* OpenFirstPad(bool forceFeedbackOnly) {
  const int count = platform::CountPads(forceFeedbackOnly);
  for (int i = 0; i < count; ++i)
    if (platform::InputDevice* pad = TryOpenPad(i, forceFeedbackOnly)) return pad;
  return nullptr;
}

bool ReadPad(platform::PadState* state) {
  if (platform::ReadPadState(g_inputDevices.pad, state)) return true;
  if (platform::AcquireInputDevice(g_inputDevices.pad) && platform::ReadPadState(g_inputDevices.pad, state))
    return true;
  platform::ClearPadState(state);
  return false;
}

void PollerTimerCallback(void*) { PollInputDevices(); }

bool HalfIsEmpty(int half) {
  const InputPoller& p = g_inputPoller;
  uint8_t any = 0;
  for (uint8_t k : p.keys[half]) any |= k;
  for (uint8_t b : p.mouse[half].buttons) any |= b;
  return any == 0 && p.dxSum[half] == 0 && p.dySum[half] == 0 && p.wheelSum[half] == 0;
}

// Absolute axes wrap around; their difference is still the movement.
int Difference(int32_t now, int32_t before) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(before));
}

void UpdateEdges(uint32_t held, uint32_t* heldField, uint32_t* pressed, uint32_t* released) {
  const uint32_t previous = *heldField;
  *heldField = held;
  *pressed = held & ~previous;
  *released = previous & ~held;
}

bool PovIs(uint32_t pov, uint32_t a, uint32_t b, uint32_t c) { return pov == a || pov == b || pov == c; }

// The directions of the stick and the hat and the triggers of the z axis in one reading.
uint32_t PadDirections(const platform::PadState& s) {
  const uint32_t pov = s.pov[0];
  uint32_t bits = 0;
  if (s.y < 0 || PovIs(pov, 0, 4500, 31500)) bits |= Bit(PadBit::Up);
  if (s.y > 0 || PovIs(pov, 13500, 18000, 22500)) bits |= Bit(PadBit::Down);
  if (s.x < 0 || PovIs(pov, 22500, 27000, 31500)) bits |= Bit(PadBit::Left);
  if (s.x > 0 || PovIs(pov, 4500, 9000, 13500)) bits |= Bit(PadBit::Right);
  if (s.z > 0) bits |= Bit(PadBit::Trigger1);
  if (s.z < 0) bits |= Bit(PadBit::Trigger2);
  return bits;
}

// s is the half's latest reading; directions what every tick of the half read.
void ReadPadRecord(const platform::PadState& s, uint32_t directions, InputButtons* pad) {
  pad->axisX = s.rx;
  pad->axisY = s.ry;
  const uint32_t seen = directions | PadDirections(s);
  uint32_t held = seen & (Bit(PadBit::Up) | Bit(PadBit::Down));
  // A stick held aside at start-up (a pad lying on it, a bad centre) must be centred once before
  // left and right count.
  if (g_inputDevices.stickHeldAtStart && s.x == 0) g_inputDevices.stickHeldAtStart = 0;
  if (!g_inputDevices.stickHeldAtStart) held |= seen & (Bit(PadBit::Left) | Bit(PadBit::Right));
  for (int b = 0; b < 8; ++b)
    if (s.buttons[b]) held |= 1u << (static_cast<int>(PadBit::Button0) + b);
  if (ControllerLayout() == 1) {
    held |= seen & (Bit(PadBit::Trigger1) | Bit(PadBit::Trigger2));
  } else {
    if (s.buttons[10]) held |= Bit(PadBit::Trigger1);
    if (s.buttons[11]) held |= Bit(PadBit::Trigger2);
  }
  if (s.buttons[8]) held |= Bit(PadBit::Button8);
  if (s.buttons[9]) held |= Bit(PadBit::Button9);
  UpdateEdges(held, &pad->held, &pad->pressed, &pad->released);
}

}  // namespace

int InitInput(platform::Window* window, int padVibration) {
  ReleaseDevices();
  if (!platform::OpenInputSystem()) return 0;
  g_inputDevices.directInput = 1;
  int result = 1;

  g_inputDevices.keyboard = platform::CreateKeyboardDevice();
  if (!g_inputDevices.keyboard) {
    ReleaseDevices();
    return 0;
  }
  platform::AcquireInputDevice(g_inputDevices.keyboard);

  g_inputDevices.mouse = platform::CreateMouseDevice();
  g_previousMouseReading = {};  // a new device's axes count from 0: no jump from an older one's
  if (!g_inputDevices.mouse) {
    ReleaseDevices();
    return 0;
  }
  if (!platform::AcquireInputDevice(g_inputDevices.mouse)) result = -1;

  g_mouseButtonsExchanged = platform::MouseButtonsExchanged() ? 1 : 0;

  if (padVibration) {
    // Vibration asked for: a controller that can vibrate is required. The constant-force effect
    // would never be played, so only its precondition (an actuator axis) is checked.
    g_inputDevices.pad = OpenFirstPad(true);
    const int axes = g_inputDevices.pad ? platform::CountPadActuatorAxes(g_inputDevices.pad) : 0;
    if (axes <= 0) {
      ReleaseDevices();
      return 0;
    }
    g_inputDevices.forceFeedback = 1;
    g_inputDevices.actuatorAxes = std::min(axes, 2);
    g_inputDevices.effect = 1;
  } else {
    g_inputDevices.pad = OpenFirstPad(false);
  }

  if (g_inputDevices.pad) {
    platform::AcquireInputDevice(g_inputDevices.pad);
    platform::PadState state;
    ReadPad(&state);
    if (state.x < 0) g_inputDevices.stickHeldAtStart = 1;
  }

  if (!g_inputDevices.semaphore)
    g_inputDevices.semaphore = platform::CreateNamedSemaphore(kSemaphoreName, 1, 1);
  if (!g_inputDevices.semaphore) {
    ReleaseDevices();
    return 0;
  }
  return result;
}

void StartInputTimer() {
  platform::Semaphore* semaphore = g_inputDevices.semaphore;
  if (semaphore) platform::WaitSemaphore(semaphore);
  g_inputPoller.exchangeRequest = 0;
  g_inputPoller.writeIndex = 0;
  ClearHalf(0);
  ClearHalf(1);
  if (semaphore) platform::ReleaseSemaphore(semaphore);
  if (!g_inputPoller.timerRunning) {
    const platform::TimerCaps caps = platform::GetTimerCaps();
    const uint32_t interval = std::min(std::max(caps.periodMinMs, kPollIntervalMs), caps.periodMaxMs);
    g_inputPoller.timerId =
        platform::StartPeriodicTimer(interval, kTimerResolutionMs, PollerTimerCallback, nullptr);
    g_inputPoller.timerRunning = g_inputPoller.timerId != 0;
  }
}

void PollInputDevices() {
  platform::Semaphore* semaphore = g_inputDevices.semaphore;
  if (!semaphore) return;
  platform::WaitSemaphore(semaphore);
  if (!g_inputDevices.directInput) {
    platform::ReleaseSemaphore(semaphore);
    return;
  }
  if (g_inputPoller.exchangeRequest) {
    g_inputPoller.exchangeRequest = 0;
    g_inputPoller.writeIndex = 1 - g_inputPoller.writeIndex;
    ClearHalf(g_inputPoller.writeIndex);
  }
  const int half = g_inputPoller.writeIndex;
  // Read before the devices: a change after this ends the rest asked for below at once.
  platform::TimerWakeWord& activity = platform::InputActivityWord();
  const uint32_t seen = activity.Value();

  uint8_t keys[256];
  if (!platform::ReadKeyboardState(g_inputDevices.keyboard, keys) &&
      !(platform::AcquireInputDevice(g_inputDevices.keyboard) &&
        platform::ReadKeyboardState(g_inputDevices.keyboard, keys)))
    std::memset(keys, 0, sizeof(keys));

  platform::MouseState mouse;
  int dx = 0, dy = 0, dz = 0;
  if (platform::ReadMouseState(g_inputDevices.mouse, &mouse)) {
    dx = Difference(mouse.x, g_previousMouseReading.x);
    dy = Difference(mouse.y, g_previousMouseReading.y);
    dz = Difference(mouse.z, g_previousMouseReading.z);
    g_previousMouseReading = {mouse.x, mouse.y, mouse.z};
  } else if (platform::AcquireInputDevice(g_inputDevices.mouse) &&
             platform::ReadMouseState(g_inputDevices.mouse, &mouse)) {
    // Back after a loss: the readings start again from here, without a jump.
    g_previousMouseReading = {mouse.x, mouse.y, mouse.z};
  } else {
    std::memset(&mouse, 0, sizeof(mouse));
  }

  platform::PadState pad;
  const bool padRead = g_inputDevices.pad && ControllerLayout() != 0;
  if (padRead)
    ReadPad(&pad);
  else
    platform::ClearPadState(&pad);

  for (int i = 0; i < 256; ++i) g_inputPoller.keys[half][i] |= keys[i];
  g_inputPoller.dxSum[half] += dx;
  g_inputPoller.dySum[half] += dy;
  g_inputPoller.wheelSum[half] += dz;
  // Buttons are ORed so that a press between two frames is kept; positions, axes and the hat are
  // values, not bits: the latest reading counts.
  platform::MouseState& m = g_inputPoller.mouse[half];
  m.x = mouse.x;
  m.y = mouse.y;
  m.z = mouse.z;
  for (int i = 0; i < 8; ++i) m.buttons[i] |= mouse.buttons[i];
  platform::PadState& p = g_inputPoller.pad[half];
  const uint8_t* padButtons = p.buttons;
  uint8_t buttons[sizeof(p.buttons)];
  for (size_t i = 0; i < sizeof(buttons); ++i) buttons[i] = padButtons[i] | pad.buttons[i];
  p = pad;
  std::memcpy(p.buttons, buttons, sizeof(buttons));
  if (padRead) g_inputPoller.padDirections[half] |= PadDirections(pad);

  // Nothing held, moved or pressed in the half the frame reads next, and no controller to read:
  // until a device changes, every tick would read the same. The timer rests instead of waking
  // 67 times a second on a still page (the frame reading this half again sees nothing new).
  if (!padRead && HalfIsEmpty(half)) platform::RestTimerUntilChanged(&activity, seen);

  platform::ReleaseSemaphore(semaphore);
}

int ReadInput(InputButtons* keys, InputButtons* pad) {
  platform::Semaphore* semaphore = g_inputDevices.semaphore;
  if (!semaphore) return 0;
  platform::WaitSemaphore(semaphore);
  const int h = g_inputPoller.writeIndex;
  // Still requested: no tick has come since the last read (the frame's wait and the tick end at one
  // moment, in either order), so half h is the one read then. Its states give no new edges; its
  // sums must not be counted twice.
  const bool ticked = g_inputPoller.exchangeRequest == 0;
  g_inputPoller.exchangeRequest = 1;
  platform::ReleaseSemaphore(semaphore);
  // From its next tick on the poller fills the other half; this one is ours until the next frame.

  uint32_t held = 0;
  for (const KeyScanCode& k : kKeyScanCodes)
    if (g_inputPoller.keys[h][k.scanCode] & 0x80) held |= Bit(k.bit);
  keys->axisX = keys->axisY = 0;
  UpdateEdges(held, &keys->held, &keys->pressed, &keys->released);

  g_mouseInput.dx = ticked ? g_inputPoller.dxSum[h] : 0;
  g_mouseInput.dy = ticked ? g_inputPoller.dySum[h] : 0;
  g_mouseInput.wheel = g_wheelDisabled || !ticked ? 0 : g_inputPoller.wheelSum[h];
  const uint8_t* b = g_inputPoller.mouse[h].buttons;
  uint32_t mouseHeld = 0;
  const bool first = b[0] != 0, second = b[1] != 0;
  if (g_mouseButtonsExchanged ? second : first) mouseHeld |= 1u;
  if (g_mouseButtonsExchanged ? first : second) mouseHeld |= 2u;
  for (int i = 2; i < 8; ++i)
    if (b[i]) mouseHeld |= 1u << i;
  const uint16_t previousMouse = g_mouseInput.held;
  g_mouseInput.held = static_cast<uint16_t>(mouseHeld);
  g_mouseInput.pressed = static_cast<uint16_t>(mouseHeld & ~previousMouse);
  g_mouseInput.released = static_cast<uint16_t>(previousMouse & ~mouseHeld);

  if (g_inputDevices.pad && ControllerLayout() != 0)
    ReadPadRecord(g_inputPoller.pad[h], g_inputPoller.padDirections[h], pad);
  else
    *pad = InputButtons{};
  return 1;
}

void ClearInput() {
  platform::Semaphore* semaphore = g_inputDevices.semaphore;
  if (!semaphore) return;
  platform::WaitSemaphore(semaphore);
  ClearHalf(0);
  ClearHalf(1);
  g_inputPoller.exchangeRequest = 1;
  platform::ReleaseSemaphore(semaphore);
}

void ShutdownInput() {
  // The timer goes first: a tick waiting for the semaphore would otherwise hold up its own end.
  if (g_inputPoller.timerRunning) {
    platform::StopPeriodicTimer(g_inputPoller.timerId);
    g_inputPoller.timerRunning = 0;
    g_inputPoller.timerId = 0;
  }
  platform::Semaphore* semaphore = g_inputDevices.semaphore;
  if (semaphore) platform::WaitSemaphore(semaphore);
  ReleaseDevices();
  if (semaphore) {
    platform::ReleaseSemaphore(semaphore);
    platform::CloseSemaphore(semaphore);
    g_inputDevices.semaphore = nullptr;
  }
}

void LatchInputEdges(const InputButtons* keys, const InputButtons* pad, uint32_t nowMs) {
  for (int i = 0; i < 4; ++i) {
    const uint32_t bit = 1u << i;  // KeyBit Up, Down, Left, Right
    if (keys->pressed & bit) g_keyLatch[i] = {1, nowMs};
    if (keys->released & bit) g_keyLatch[i].down = 0;
  }
  for (const PadLatch& l : kPadLatches) {
    if (pad->pressed & Bit(l.bit)) g_keyLatch[l.entry] = {1, nowMs};
    if (pad->released & Bit(l.bit)) g_keyLatch[l.entry].down = 0;
  }
}
