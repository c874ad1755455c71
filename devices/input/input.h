// Keyboard, mouse and game controller: the poller on its timer thread, the per-frame snapshot
// and the key latch.
#pragma once

#include <cstdint>

namespace platform {
struct Window;
}

enum class KeyBit : int {
  Up = 0, Down = 1, Left = 2, Right = 3, Return = 4, Space = 5, LeftControl = 6, RightControl = 7,
  Tab = 8, Escape = 9, F1 = 10, F2 = 11, F3 = 12, F4 = 13, LeftAlt = 14, F6 = 15, F7 = 16, F8 = 17,
  F9 = 18, F10 = 19, F11 = 20, F12 = 21, Numpad0 = 22, Numpad1 = 23, Home = 24, End = 25,
  PageUp = 26, PageDown = 27,
};

enum class PadBit : int {
  Up = 0, Down = 1, Left = 2, Right = 3, Button0 = 4, Button1 = 5, Button2 = 6, Button3 = 7,
  Button4 = 8, Button5 = 9, Button6 = 10, Button7 = 11, Trigger1 = 12, Trigger2 = 13, Button8 = 14,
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

extern InputButtons g_keyInput;
extern InputButtons g_padInput;
extern MouseInput g_mouseInput;
extern KeyLatchEntry g_keyLatch[16];

int InitInput(platform::Window* window, int padVibration);
void StartInputTimer();
int ReadInput(InputButtons* keys, InputButtons* pad);
void ClearInput();
void ShutdownInput();
void LatchInputEdges(const InputButtons* keys, const InputButtons* pad, uint32_t nowMs);
