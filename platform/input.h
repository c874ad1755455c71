// Keyboard, mouse and game controller state as DirectInput 8 devices show it. The main thread's event
// pump feeds every SDL event in (FeedInputEvent, platform/sdl_access.h); the input poller reads the devices
// from its own thread. Presses are latched: a key or button pressed and released between two reads still
// reads as down once.
#pragma once

#include <cstdint>

#include "platform/timer.h"

namespace platform {

// The extended mouse state in absolute axis mode: x, y and z (the wheel, 120 per notch, positive away
// from the user) accumulate; a button byte has bit 7 set while the button is down. Buttons: 0 left
// (primary), 1 right, 2 middle, 3 and 4 the side buttons, 5..7 further ones.
struct MouseState {
  int32_t x, y, z;
  uint8_t buttons[8];
};
static_assert(sizeof(MouseState) == 20);

// The extended joystick state. Axes in the range the device was given; a POV is hundredths of degrees
// clockwise from up, kPovCentred when centred; a button byte has bit 7 set while down.
// A game controller reads as the usual pad does through DirectInput: x, y the left stick, z both
// triggers on one axis (left positive, right negative), rx, ry the right stick, pov[0] the d-pad,
// buttons 0 A, 1 B, 2 X, 3 Y, 4 and 5 the shoulder buttons, 6 back, 7 start, 8 and 9 the stick
// clicks, 10 and 11 the left and right triggers pulled more than half, 12 the guide button.
struct PadState {
  int32_t x, y, z, rx, ry, rz;
  int32_t slider[2];
  uint32_t pov[4];
  uint8_t buttons[128];
  int32_t vx, vy, vz, vrx, vry, vrz;
  int32_t vslider[2];
  int32_t ax, ay, az, arx, ary, arz;
  int32_t aslider[2];
  int32_t fx, fy, fz, frx, fry, frz;
  int32_t fslider[2];
};
static_assert(sizeof(PadState) == 272);
constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

// The state of a device that reads nothing: all zero, every POV centred.
void ClearPadState(PadState* state);

// Input that no device produced (the test seam's scripted keys, buttons and pointer moves), taken
// as the event pump takes real events (main thread). key is the keyboard state's index (the
// DirectInput key code); button is a mouse state button (0 left, 1 right, 2 middle).
void InjectKey(uint8_t key, bool down);
void InjectMouseButton(int button, bool down);
void InjectMouseMotion(int dx, int dy);
// The pointer appears at (x, y) in the client area with no relative motion, as after a warp by
// another program or a touch: the mouse reads the jump as a movement.
void InjectPointerJump(int x, int y);

// The input object that the devices come from. Opening it starts SDL's game controller support.
bool OpenInputSystem();
void CloseInputSystem();

enum class InputDeviceKind { Keyboard, Mouse, Pad };
struct InputDevice;

// Devices are created and released on the main thread; acquiring, reading and unacquiring may happen
// on any thread. A device reads only while acquired; it is lost (unacquired) when the window loses the
// focus or another program takes the device, and acquiring fails until it may be had again.
InputDevice* CreateKeyboardDevice();
InputDevice* CreateMouseDevice();
// The attached game controllers in enumeration order; with forceFeedbackOnly only those that can vibrate.
int CountPads(bool forceFeedbackOnly);
// The index-th controller of that enumeration, or null.
InputDevice* CreatePadDevice(int index, bool forceFeedbackOnly);
// The range of the x, y, z, rx and ry axes (rz and the sliders keep 0..65535).
bool SetPadAxisRange(InputDevice* pad, int32_t minimum, int32_t maximum);
// The dead zone of every axis in ten-thousandths of the deflection: inside it an axis reads as
// centred, and the deflection beyond it is spread over the whole range.
bool SetPadDeadZone(InputDevice* pad, int32_t deadZone);
// How many axes carry a force-feedback actuator.
int CountPadActuatorAxes(InputDevice* pad);

bool AcquireInputDevice(InputDevice* device);
void UnacquireInputDevice(InputDevice* device);
// Fail (and leave the output alone) when the device is not acquired or not of that kind.
bool ReadKeyboardState(InputDevice* keyboard, uint8_t state[256]);
bool ReadMouseState(InputDevice* mouse, MouseState* state);
bool ReadPadState(InputDevice* pad, PadState* state);
void ReleaseInputDevice(InputDevice* device);
// Bumped after every change of what the devices read (an event, an injection, a device taken or
// given back): a poller that found nothing to read rests on it.
TimerWakeWord& InputActivityWord();

// The system's exchanged-mouse-buttons setting. The X server applies a left-handed button mapping
// before events reach us, so this reports false unless a test sets it.
bool MouseButtonsExchanged();

// Test hooks.
void SetMouseButtonsExchanged(bool exchanged);
// A game controller that exists only in this process; controller events whose `which` is the
// returned instance id drive it. Test controllers come first in the enumeration.
int32_t AddTestPad(bool forceFeedback);
void RemoveTestPads();
// Another program takes (or gives back) every device of this kind.
void SetInputDevicesTaken(InputDeviceKind kind, bool taken);
// Forgets every held key and button, the mouse position, the focus loss and the taken devices.
void ResetInputState();

}  // namespace platform
