// Keyboard, mouse and game controller: the poller on its timer thread, the per-frame snapshot
// and the key latch.
#pragma once

#include <cstdint>

#include "platform/input.h"

namespace platform {
struct Window;
struct Semaphore;
}  // namespace platform

enum class KeyBit : int {
  Up = 0,
  Down = 1,
  Left = 2,
  Right = 3,
  Return = 4,
  Space = 5,
  LeftControl = 6,
  RightControl = 7,
  Tab = 8,
  Escape = 9,
  F1 = 10,
  F2 = 11,
  F3 = 12,
  F4 = 13,
  LeftAlt = 14,
  F6 = 15,
  F7 = 16,
  F8 = 17,
  F9 = 18,
  F10 = 19,
  F11 = 20,
  F12 = 21,
  Numpad0 = 22,
  Numpad1 = 23,
  Home = 24,
  End = 25,
  PageUp = 26,
  PageDown = 27,
};

enum class PadBit : int {
  Up = 0,
  Down = 1,
  Left = 2,
  Right = 3,
  Button0 = 4,
  Button1 = 5,
  Button2 = 6,
  Button3 = 7,
  Button4 = 8,
  Button5 = 9,
  Button6 = 10,
  Button7 = 11,
  Trigger1 = 12,
  Trigger2 = 13,
  Button8 = 14,
  Button9 = 15,
};

constexpr uint32_t Bit(KeyBit b) { return 1u << static_cast<int>(b); }
constexpr uint32_t Bit(PadBit b) { return 1u << static_cast<int>(b); }

struct InputButtons {
  int32_t axisX;
  int32_t axisY;
  uint32_t held;
  uint32_t pressed;
  uint32_t released;
};
static_assert(sizeof(InputButtons) == 20);

struct MouseInput {
  int32_t dx, dy, wheel;
  uint16_t held, pressed, released;
};

struct KeyLatchEntry {
  int32_t down;
  uint32_t pressMs;
};

// The devices and the semaphore "vant_ip" that the poller and the main thread share.
struct InputDevices {
  platform::Semaphore* semaphore;
  int directInput;  // the input object is open
  platform::InputDevice* keyboard;
  platform::InputDevice* mouse;
  platform::InputDevice* pad;  // null without a controller
  int effect;                  // the constant-force effect exists (it is never played)
  int stickHeldAtStart;        // the stick was left of centre when the controller was opened
  int forceFeedback;
  int actuatorAxes;  // 0..2
};

// The double buffer: the poller ORs its readings into half writeIndex; ReadInput takes that half and
// asks for an exchange, so that the next tick moves to the other half before it writes. Everything but
// the timer fields is touched only under the semaphore, or, for the half being read, by the main thread
// after it asked for the exchange.
struct InputPoller {
  int exchangeRequest;
  uint32_t timerId;
  int timerRunning;
  int dxSum[2], dySum[2], wheelSum[2];
  int writeIndex;
  uint8_t keys[2][256];
  platform::MouseState mouse[2];
  platform::PadState pad[2];
  // PadBit directions and z-axis triggers that any tick of the half read: like the buttons, a short
  // push is kept although a later tick of the half reads the stick or the hat centred.
  uint32_t padDirections[2];
};

// The previous absolute mouse readings, from which the poller takes the movement.
struct MouseReading {
  int32_t x, y, z;
};

extern InputDevices g_inputDevices;
extern InputPoller g_inputPoller;
extern MouseReading g_previousMouseReading;
extern int g_mouseButtonsExchanged;

extern InputButtons g_keyInput;
extern InputButtons g_padInput;
extern MouseInput g_mouseInput;
extern KeyLatchEntry g_keyLatch[16];

int InitInput(platform::Window* window, int padVibration);
void StartInputTimer();
int ReadInput(InputButtons* keys, InputButtons* pad);
void ClearInput();
void ShutdownInput();
// The timer callback: one reading of every device into the half being filled (timer thread).
void PollInputDevices();
void LatchInputEdges(const InputButtons* keys, const InputButtons* pad, uint32_t nowMs);
