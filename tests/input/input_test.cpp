#include "devices/input/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/sdl_access.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "script/timers.h"
#include "shell/config.h"
#include "shell/shell.h"

namespace {

void Key(SDL_Scancode scancode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = scancode;
  platform::FeedInputEvent(e);
}
void Tap(SDL_Scancode scancode) {
  Key(scancode, true);
  Key(scancode, false);
}
void MouseMove(int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  platform::FeedInputEvent(e);
}
void PointerAt(int x, int y, int xrel = 0, int yrel = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  platform::FeedInputEvent(e);
}
void MouseButton(int button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = static_cast<Uint8>(button);
  platform::FeedInputEvent(e);
}
void Wheel(int notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = notches;
  platform::FeedInputEvent(e);
}
void PadButton(int32_t pad, int button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.which = pad;
  e.cbutton.button = static_cast<Uint8>(button);
  platform::FeedInputEvent(e);
}
void PadAxis(int32_t pad, int axis, int value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = pad;
  e.caxis.axis = static_cast<Uint8>(axis);
  e.caxis.value = static_cast<Sint16>(value);
  platform::FeedInputEvent(e);
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseTestClock(true, 1000);
    platform::ResetInputState();
    platform::RemoveTestPads();
    g_gameConfig[ConfigIndex::ControllerLayout] = 1;
    g_wheelDisabled = 0;
    g_keyInput = g_padInput = InputButtons{};
    g_mouseInput = MouseInput{};
    std::memset(g_keyLatch, 0, sizeof(g_keyLatch));
  }
  void TearDown() override {
    ShutdownInput();
    platform::RemoveTestPads();
    platform::ResetInputState();
    platform::UseTestClock(false);
  }
  // Under the test clock the poller's timer never fires: the tests tick it by hand.
  void Start(int padVibration = 0) {
    ASSERT_EQ(InitInput(nullptr, padVibration), 1);
    StartInputTimer();
  }
  void Frame() { ASSERT_EQ(ReadInput(&g_keyInput, &g_padInput), 1); }
  void PollAndFrame() {
    PollInputDevices();
    Frame();
  }
};

TEST_F(InputTest, ShortKeyPressBetweenFramesIsPressedThenReleased) {
  struct Case {
    SDL_Scancode scancode;
    KeyBit bit;
  };
  const Case cases[] = {
      {SDL_SCANCODE_UP, KeyBit::Up},
      {SDL_SCANCODE_RETURN, KeyBit::Return},
      {SDL_SCANCODE_KP_ENTER, KeyBit::Return},
      {SDL_SCANCODE_SPACE, KeyBit::Space},
      {SDL_SCANCODE_RCTRL, KeyBit::RightControl},
      {SDL_SCANCODE_F12, KeyBit::F12},
      {SDL_SCANCODE_KP_1, KeyBit::Numpad1},
      {SDL_SCANCODE_PAGEDOWN, KeyBit::PageDown},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    Tap(c.scancode);  // down and up before the poller looked
    PollAndFrame();
    EXPECT_EQ(g_keyInput.held, Bit(c.bit));
    EXPECT_EQ(g_keyInput.pressed, Bit(c.bit));
    EXPECT_EQ(g_keyInput.released, 0u);
    PollAndFrame();
    EXPECT_EQ(g_keyInput.held, 0u);
    EXPECT_EQ(g_keyInput.pressed, 0u);
    EXPECT_EQ(g_keyInput.released, Bit(c.bit));
  }
  // F5 and the letters are the window's accelerators, not read here.
  Tap(SDL_SCANCODE_F5);
  Tap(SDL_SCANCODE_C);
  PollAndFrame();
  EXPECT_EQ(g_keyInput.held, 0u);
}

TEST_F(InputTest, HeldKeyIsPressedOnceAndTwoTicksInAFrameMerge) {
  Start();
  Key(SDL_SCANCODE_LEFT, true);
  PollAndFrame();
  EXPECT_EQ(g_keyInput.pressed, Bit(KeyBit::Left));
  PollAndFrame();
  EXPECT_EQ(g_keyInput.held, Bit(KeyBit::Left));
  EXPECT_EQ(g_keyInput.pressed, 0u);
  // Two ticks in one frame: what either tick saw is held in the frame.
  Key(SDL_SCANCODE_TAB, true);
  PollInputDevices();
  Key(SDL_SCANCODE_LEFT, false);
  Key(SDL_SCANCODE_TAB, false);
  PollInputDevices();
  Frame();
  EXPECT_EQ(g_keyInput.held, Bit(KeyBit::Left) | Bit(KeyBit::Tab));
  EXPECT_EQ(g_keyInput.pressed, Bit(KeyBit::Tab));
  PollAndFrame();
  EXPECT_EQ(g_keyInput.released, Bit(KeyBit::Left) | Bit(KeyBit::Tab));
}

TEST_F(InputTest, PollerFillsOneHalfWhileTheFrameReadsTheOther) {
  Start();
  const uint8_t kUp = 0xC8;
  PollInputDevices();
  const int first = g_inputPoller.writeIndex;
  Frame();  // reads `first` and asks for the exchange
  EXPECT_EQ(g_inputPoller.exchangeRequest, 1);
  Key(SDL_SCANCODE_UP, true);
  PollInputDevices();
  const int second = g_inputPoller.writeIndex;
  EXPECT_EQ(second, 1 - first);
  EXPECT_EQ(g_inputPoller.exchangeRequest, 0);
  EXPECT_EQ(g_inputPoller.keys[second][kUp], 0x80);
  EXPECT_EQ(g_inputPoller.keys[first][kUp], 0);  // the half being read is left alone
  // More ticks before the next frame stay in the same half.
  PollInputDevices();
  EXPECT_EQ(g_inputPoller.writeIndex, second);
  Frame();
  EXPECT_EQ(g_keyInput.pressed, Bit(KeyBit::Up));
  // A frame with no tick since the last one reads the same half again: held, not pressed anew.
  Frame();
  EXPECT_EQ(g_keyInput.held, Bit(KeyBit::Up));
  EXPECT_EQ(g_keyInput.pressed, 0u);
  // The exchange clears the new half before the tick writes into it.
  Key(SDL_SCANCODE_UP, false);
  PollInputDevices();
  EXPECT_EQ(g_inputPoller.writeIndex, first);
  EXPECT_EQ(g_inputPoller.keys[first][kUp], 0);
}

TEST_F(InputTest, MouseMovementAndWheelAreSummedPerFrame) {
  MouseMove(500, 500);  // before the mouse device exists (the start-up dialog): not reported
  Start();
  MouseMove(3, -4);
  PollInputDevices();
  MouseMove(10, 1);
  Wheel(1);
  PollInputDevices();
  Wheel(-3);
  PollInputDevices();
  Frame();
  EXPECT_EQ(g_mouseInput.dx, 13);
  EXPECT_EQ(g_mouseInput.dy, -3);
  EXPECT_EQ(g_mouseInput.wheel, -2 * 120);
  Frame();  // no tick since: the same half again, its movement not counted twice
  EXPECT_EQ(g_mouseInput.dx, 0);
  EXPECT_EQ(g_mouseInput.wheel, 0);
  PollAndFrame();
  EXPECT_EQ(g_mouseInput.dx, 0);
  EXPECT_EQ(g_mouseInput.dy, 0);
  EXPECT_EQ(g_mouseInput.wheel, 0);
  g_wheelDisabled = 1;  // /w
  Wheel(2);
  MouseMove(1, 0);
  PollAndFrame();
  EXPECT_EQ(g_mouseInput.wheel, 0);
  EXPECT_EQ(g_mouseInput.dx, 1);
}

TEST_F(InputTest, APointerThatJumpsMovesTheMouseButTheProgramsOwnWarpDoesNot) {
  Start();
  PointerAt(100, 100, 4, 0);  // the first position seen: only its relative motion
  PollAndFrame();
  EXPECT_EQ(g_mouseInput.dx, 4);
  PointerAt(400, 90);  // a warp by another program, a touch: no relative motion reported
  PollAndFrame();
  EXPECT_EQ(g_mouseInput.dx, 300);
  EXPECT_EQ(g_mouseInput.dy, -10);
  PointerAt(400, 90, 5, 0);  // pushed against the screen's edge: the relative motion still counts
  PollAndFrame();
  EXPECT_EQ(g_mouseInput.dx, 5);
  platform::NotePointerWarp(20, 30);
  PointerAt(20, 30);
  PollAndFrame();
  EXPECT_EQ(g_mouseInput.dx, 0);
  EXPECT_EQ(g_mouseInput.dy, 0);
  platform::InjectPointerJump(25, 30);
  PollAndFrame();
  EXPECT_EQ(g_mouseInput.dx, 5);
}

TEST_F(InputTest, MouseButtonsAndTheExchangedSetting) {
  struct Case {
    bool exchanged;
    int sdlButton;
    uint16_t bit;
  };
  const Case cases[] = {
      {false, SDL_BUTTON_LEFT, 1},  {false, SDL_BUTTON_RIGHT, 2}, {false, SDL_BUTTON_MIDDLE, 4},
      {false, SDL_BUTTON_X2, 16},   {true, SDL_BUTTON_RIGHT, 1},  {true, SDL_BUTTON_LEFT, 2},
      {true, SDL_BUTTON_MIDDLE, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "exchanged " << c.exchanged << " button " << c.sdlButton);
    platform::SetMouseButtonsExchanged(c.exchanged);  // read once, at set-up
    Start();
    MouseButton(c.sdlButton, true);
    MouseButton(c.sdlButton, false);
    PollAndFrame();
    EXPECT_EQ(g_mouseInput.held, c.bit);
    EXPECT_EQ(g_mouseInput.pressed, c.bit);
    PollAndFrame();
    EXPECT_EQ(g_mouseInput.held, 0);
    EXPECT_EQ(g_mouseInput.released, c.bit);
    ShutdownInput();
  }
}

TEST_F(InputTest, LostDevicesReadZeroAndTheMouseDoesNotJumpBack) {
  Start();
  Key(SDL_SCANCODE_SPACE, true);
  MouseButton(SDL_BUTTON_LEFT, true);
  MouseMove(5, 5);
  PollAndFrame();
  EXPECT_EQ(g_keyInput.held, Bit(KeyBit::Space));
  EXPECT_EQ(g_mouseInput.held, 1);
  EXPECT_EQ(g_mouseInput.dx, 5);

  platform::SetInputDevicesTaken(platform::InputDeviceKind::Keyboard, true);
  platform::SetInputDevicesTaken(platform::InputDeviceKind::Mouse, true);
  MouseMove(400, 300);
  PollAndFrame();
  EXPECT_EQ(g_keyInput.held, 0u);
  EXPECT_EQ(g_keyInput.released, Bit(KeyBit::Space));
  EXPECT_EQ(g_mouseInput.held, 0);
  EXPECT_EQ(g_mouseInput.dx, 0);

  platform::SetInputDevicesTaken(platform::InputDeviceKind::Keyboard, false);
  platform::SetInputDevicesTaken(platform::InputDeviceKind::Mouse, false);
  PollAndFrame();  // acquired again: the readings start from here
  EXPECT_EQ(g_keyInput.held, Bit(KeyBit::Space));
  EXPECT_EQ(g_mouseInput.held, 1);
  EXPECT_EQ(g_mouseInput.dx, 0);
  EXPECT_EQ(g_mouseInput.dy, 0);
  MouseMove(-2, 7);
  PollAndFrame();
  EXPECT_EQ(g_mouseInput.dx, -2);
  EXPECT_EQ(g_mouseInput.dy, 7);

  // Losing the focus loses the devices too (foreground cooperation).
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  platform::FeedInputEvent(focus);
  Key(SDL_SCANCODE_ESCAPE, true);
  PollAndFrame();
  EXPECT_EQ(g_keyInput.held, 0u);
}

TEST_F(InputTest, ClearInputEmptiesBothHalves) {
  Start();
  Key(SDL_SCANCODE_RETURN, true);
  Key(SDL_SCANCODE_RETURN, false);
  MouseMove(9, 9);
  MouseButton(SDL_BUTTON_LEFT, true);
  MouseButton(SDL_BUTTON_LEFT, false);
  PollInputDevices();
  ClearInput();
  Frame();
  EXPECT_EQ(g_keyInput.held, 0u);
  EXPECT_EQ(g_mouseInput.held, 0);
  EXPECT_EQ(g_mouseInput.dx, 0);
  EXPECT_EQ(ReadInput(&g_keyInput, &g_padInput), 1);
  ShutdownInput();
  EXPECT_EQ(ReadInput(&g_keyInput, &g_padInput), 0);  // no semaphore any more
}

// A pad input of a table: a button or an axis of the test pad, and the bits it gives.
struct PadCase {
  int layout;
  bool axis;  // else a button
  int which;
  int value;
  uint32_t bits;
};

TEST_F(InputTest, PadButtonsAndDirections) {
  const int32_t pad = platform::AddTestPad(false);
  Start();
  const PadCase cases[] = {
      {1, false, SDL_CONTROLLER_BUTTON_DPAD_UP, 1, Bit(PadBit::Up)},
      {1, false, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1, Bit(PadBit::Left)},
      {1, false, SDL_CONTROLLER_BUTTON_A, 1, Bit(PadBit::Button0)},
      {1, false, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1, Bit(PadBit::Button4)},
      {1, false, SDL_CONTROLLER_BUTTON_START, 1, Bit(PadBit::Button7)},
      {1, false, SDL_CONTROLLER_BUTTON_RIGHTSTICK, 1, Bit(PadBit::Button9)},
      {1, true, SDL_CONTROLLER_AXIS_LEFTY, 32767, Bit(PadBit::Down)},
      {1, true, SDL_CONTROLLER_AXIS_LEFTX, 32767, Bit(PadBit::Right)},
      {1, true, SDL_CONTROLLER_AXIS_LEFTX, -16000, 0},  // inside the 60 % dead zone
      {1, true, SDL_CONTROLLER_AXIS_LEFTX, -22000, Bit(PadBit::Left)},
      // Layout 1: the triggers are the z axis; other layouts: buttons 10 and 11.
      {1, true, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, Bit(PadBit::Trigger1)},
      {1, true, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, Bit(PadBit::Trigger2)},
      {2, true, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, Bit(PadBit::Trigger1)},
      {2, true, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, Bit(PadBit::Trigger2)},
      {2, true, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 10000, 0},
      // Layout 0: no controller at all.
      {0, false, SDL_CONTROLLER_BUTTON_A, 1, 0},
  };
  for (const PadCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << (c.axis ? " axis " : " button ") << c.which
                                    << " value " << c.value);
    g_gameConfig[ConfigIndex::ControllerLayout] = c.layout;
    if (c.axis)
      PadAxis(pad, c.which, c.value);
    else
      PadButton(pad, c.which, true);
    PollAndFrame();
    EXPECT_EQ(g_padInput.held, c.bits);
    EXPECT_EQ(g_padInput.pressed, c.bits);
    if (c.axis)
      PadAxis(pad, c.which, 0);
    else
      PadButton(pad, c.which, false);
    PollAndFrame();
    EXPECT_EQ(g_padInput.held, 0u);
    EXPECT_EQ(g_padInput.released, c.layout ? c.bits : 0u);
  }
}

TEST_F(InputTest, ShortPadPressIsSeenAndTheRightStickGivesTheAxes) {
  const int32_t pad = platform::AddTestPad(false);
  Start();
  PadButton(pad, SDL_CONTROLLER_BUTTON_B, true);
  PadButton(pad, SDL_CONTROLLER_BUTTON_B, false);
  PadButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  PadButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  PollAndFrame();
  EXPECT_EQ(g_padInput.pressed, Bit(PadBit::Button1) | Bit(PadBit::Right));
  PollAndFrame();
  EXPECT_EQ(g_padInput.released, Bit(PadBit::Button1) | Bit(PadBit::Right));

  PadAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  PadAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, -32768);
  PollAndFrame();
  EXPECT_EQ(g_padInput.axisX, 1000);
  EXPECT_EQ(g_padInput.axisY, -1000);
  EXPECT_EQ(g_padInput.held, 0u);                   // the right stick is no direction
  PadAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 26214);  // 80 %: half way between the dead zone and the end
  PadAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, 19000);  // inside the dead zone
  PollAndFrame();
  EXPECT_NEAR(g_padInput.axisX, 500, 1);
  EXPECT_EQ(g_padInput.axisY, 0);
  EXPECT_EQ(g_keyInput.axisX, 0);
}

TEST_F(InputTest, AxesAndHatTakeTheLatestReadingTheirDirectionsAreMerged) {
  const int32_t pad = platform::AddTestPad(false);
  Start();
  // Stick left at one tick, right at the next: ORing the two words would read as left only; both
  // directions were seen in the frame, as two keys would be. The right stick gives the latest value.
  PadAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32767);
  PadAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, -32767);
  PollInputDevices();
  PadAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 25000);
  PadAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  PollInputDevices();
  Frame();
  EXPECT_EQ(g_padInput.held, Bit(PadBit::Left) | Bit(PadBit::Right));
  EXPECT_EQ(g_padInput.axisX, 1000);
  PadAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
  PadAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 0);
  PollAndFrame();
  EXPECT_EQ(g_padInput.released, Bit(PadBit::Left) | Bit(PadBit::Right));
  // Hat up-right (4500), then down-right (13500): ORed they give 13756, no direction at all.
  PadButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  PadButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  PadButton(pad, SDL_CONTROLLER_BUTTON_X, true);
  PollInputDevices();
  PadButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  PadButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  PadButton(pad, SDL_CONTROLLER_BUTTON_X, false);
  PollInputDevices();
  Frame();
  EXPECT_EQ(g_padInput.held, Bit(PadBit::Up) | Bit(PadBit::Down) | Bit(PadBit::Right) | Bit(PadBit::Button2));
  // A cleared half reads as a centred hat, not as "up" (0 hundredths of degrees).
  PadButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
  PadButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  PollInputDevices();
  ClearInput();
  Frame();
  EXPECT_EQ(g_padInput.held, 0u);
}

// Two ticks in one frame: a direction or a trigger that only the first tick saw is still pressed in
// that frame, and released in the next, as a button is.
TEST_F(InputTest, AShortDirectionOrTriggerSeenByOneTickOfAFrameIsNotLost) {
  const int32_t pad = platform::AddTestPad(false);
  Start();
  const PadCase cases[] = {
      {1, false, SDL_CONTROLLER_BUTTON_DPAD_UP, 1, Bit(PadBit::Up)},
      {2, false, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1, Bit(PadBit::Left)},
      {1, true, SDL_CONTROLLER_AXIS_LEFTY, 32767, Bit(PadBit::Down)},
      {1, true, SDL_CONTROLLER_AXIS_LEFTX, 32767, Bit(PadBit::Right)},
      {1, true, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, Bit(PadBit::Trigger1)},
      {1, true, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, Bit(PadBit::Trigger2)},
      // Other layouts take the triggers as buttons: the z axis means nothing there.
      {2, true, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 15000, 0},
  };
  for (const PadCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << (c.axis ? " axis " : " button ") << c.which);
    g_gameConfig[ConfigIndex::ControllerLayout] = c.layout;
    if (c.axis)
      PadAxis(pad, c.which, c.value);
    else
      PadButton(pad, c.which, true);
    PollInputDevices();
    if (c.axis)
      PadAxis(pad, c.which, 0);
    else
      PadButton(pad, c.which, false);
    PollInputDevices();
    Frame();
    EXPECT_EQ(g_padInput.held, c.bits);
    EXPECT_EQ(g_padInput.pressed, c.bits);
    PollAndFrame();
    EXPECT_EQ(g_padInput.held, 0u);
    EXPECT_EQ(g_padInput.released, c.bits);
  }
}

TEST_F(InputTest, StickHeldAtStartGivesNoSidewaysUntilCentred) {
  const int32_t pad = platform::AddTestPad(false);
  PadAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32767);
  Start();
  EXPECT_EQ(g_inputDevices.stickHeldAtStart, 1);
  PadButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);  // the hat is suppressed as well
  PollAndFrame();
  EXPECT_EQ(g_padInput.held, 0u);
  PadButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  PadAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
  PollAndFrame();
  EXPECT_EQ(g_inputDevices.stickHeldAtStart, 0);
  PadAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32767);
  PollAndFrame();
  EXPECT_EQ(g_padInput.held, Bit(PadBit::Left));
}

TEST_F(InputTest, VibrationNeedsAForceFeedbackController) {
  platform::AddTestPad(false);
  EXPECT_EQ(InitInput(nullptr, 1), 0);
  EXPECT_EQ(g_inputDevices.semaphore, nullptr);
  EXPECT_EQ(g_inputDevices.keyboard, nullptr);  // everything made was released
  EXPECT_EQ(ReadInput(&g_keyInput, &g_padInput), 0);
  platform::AddTestPad(true);
  ASSERT_EQ(InitInput(nullptr, 1), 1);
  EXPECT_EQ(g_inputDevices.forceFeedback, 1);
  EXPECT_EQ(g_inputDevices.actuatorAxes, 2);
  EXPECT_NE(g_inputDevices.pad, nullptr);
  ShutdownInput();
  platform::RemoveTestPads();
  ASSERT_EQ(InitInput(nullptr, 0), 1);  // without vibration no controller is fine
  EXPECT_EQ(g_inputDevices.pad, nullptr);
}

TEST_F(InputTest, MouseNotAcquiredAtStartStillSucceeds) {
  platform::SetInputDevicesTaken(platform::InputDeviceKind::Mouse, true);
  EXPECT_EQ(InitInput(nullptr, 0), -1);
  StartInputTimer();
  platform::SetInputDevicesTaken(platform::InputDeviceKind::Mouse, false);
  MouseButton(SDL_BUTTON_LEFT, true);
  PollAndFrame();
  EXPECT_EQ(g_mouseInput.held, 1);
}

TEST_F(InputTest, KeyLatchEntriesAndTheir500Ms) {
  Start();
  Key(SDL_SCANCODE_DOWN, true);
  Key(SDL_SCANCODE_RETURN, true);
  PollAndFrame();
  LatchInputEdges(&g_keyInput, &g_padInput, platform::NowMs());
  EXPECT_EQ(g_keyLatch[1].down, 1);
  EXPECT_EQ(g_keyLatch[1].pressMs, 1000u);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(g_keyLatch[i].down, 0) << i;  // Return has no entry
  // The frame timers expire the latch (with the key still held).
  platform::AdvanceTestClock(500);
  UpdateFrameTimers(15, platform::NowMs());
  EXPECT_EQ(g_keyLatch[1].down, 1);
  platform::AdvanceTestClock(1);
  UpdateFrameTimers(15, platform::NowMs());
  EXPECT_EQ(g_keyLatch[1].down, 0);  // cleared although the key is still held
  EXPECT_EQ(g_keyLatch[1].pressMs, 1501u);
  // Pressing it again sets it anew; releasing clears it.
  Key(SDL_SCANCODE_DOWN, false);
  PollAndFrame();
  LatchInputEdges(&g_keyInput, &g_padInput, platform::NowMs());
  Key(SDL_SCANCODE_DOWN, true);
  PollAndFrame();
  LatchInputEdges(&g_keyInput, &g_padInput, platform::NowMs());
  EXPECT_EQ(g_keyLatch[1].down, 1);
  Key(SDL_SCANCODE_DOWN, false);
  PollAndFrame();
  LatchInputEdges(&g_keyInput, &g_padInput, platform::NowMs());
  EXPECT_EQ(g_keyLatch[1].down, 0);

  // The clock wraps: differences are unsigned.
  g_keyLatch[0] = {1, 0xFFFFFF00u};
  UpdateFrameTimers(15, 0xF4u);  // 500 ms later
  EXPECT_EQ(g_keyLatch[0].down, 1);
  UpdateFrameTimers(15, 0xF5u);
  EXPECT_EQ(g_keyLatch[0].down, 0);
}

TEST_F(InputTest, PadLatchEntries) {
  struct Case {
    PadBit bit;
    int entry;
  };
  const Case cases[] = {{PadBit::Up, 8},       {PadBit::Right, 11},    {PadBit::Button4, 12},
                        {PadBit::Button5, 13}, {PadBit::Trigger1, 14}, {PadBit::Trigger2, 15}};
  InputButtons keys{};
  for (const Case& c : cases) {
    std::memset(g_keyLatch, 0, sizeof(g_keyLatch));
    InputButtons pad{};
    pad.pressed = Bit(c.bit);
    LatchInputEdges(&keys, &pad, 77);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g_keyLatch[i].down, i == c.entry ? 1 : 0) << i;
    EXPECT_EQ(g_keyLatch[c.entry].pressMs, 77u);
    pad.pressed = 0;
    pad.released = Bit(c.bit);
    LatchInputEdges(&keys, &pad, 90);
    EXPECT_EQ(g_keyLatch[c.entry].down, 0);
  }
  // Buttons without an entry set nothing.
  InputButtons pad{};
  pad.pressed = Bit(PadBit::Button0) | Bit(PadBit::Button8);
  std::memset(g_keyLatch, 0, sizeof(g_keyLatch));
  LatchInputEdges(&keys, &pad, 5);
  for (const KeyLatchEntry& e : g_keyLatch) EXPECT_EQ(e.down, 0);
}

TEST_F(InputTest, TheTimerThreadPollsAndStopsPromptly) {
  platform::UseTestClock(false);
  ASSERT_EQ(InitInput(nullptr, 0), 1);
  StartInputTimer();
  ASSERT_EQ(g_inputPoller.timerRunning, 1);
  Key(SDL_SCANCODE_HOME, true);
  // Frames until the poller thread has seen the key (bounded; it ticks every 15 ms).
  bool seen = false;
  for (int i = 0; i < 2000 && !seen; ++i) {
    Frame();
    seen = (g_keyInput.held & Bit(KeyBit::Home)) != 0;
    if (!seen) platform::SleepMs(1);
  }
  EXPECT_TRUE(seen);
  ShutdownInput();  // the timer is stopped before the semaphore is taken: no deadlock
  EXPECT_EQ(g_inputPoller.timerRunning, 0);
}

// On the real clock the poller rests while nothing is held, moved or pressed, and wakes for the next
// change: a tap made while it rests still reaches a frame as a press, a held key keeps it ticking,
// a move is counted once.
TEST_F(InputTest, ThePollerRestsWhileNothingChangesAndWakesForTheNextChange) {
  platform::UseTestClock(false);
  Start();
  const uint32_t timer = g_inputPoller.timerId;
  auto resting = [timer] { return platform::IsTimerResting(timer); };
  // Frames, a few milliseconds apart, until done() holds (at most 2 s).
  auto framesUntil = [this](auto done) {
    for (int i = 0; i < 400; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Frame();
      if (done()) return true;
    }
    return false;
  };
  ASSERT_TRUE(framesUntil(resting));

  Tap(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(framesUntil([] { return (g_keyInput.pressed & Bit(KeyBit::Return)) != 0; }));
  EXPECT_TRUE(framesUntil([&] { return g_keyInput.held == 0 && resting(); }));

  Key(SDL_SCANCODE_LEFT, true);
  EXPECT_TRUE(framesUntil([] { return g_keyInput.held == Bit(KeyBit::Left); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_FALSE(resting()) << "a held key is read on every tick";
  Frame();
  EXPECT_EQ(g_keyInput.held, Bit(KeyBit::Left));
  Key(SDL_SCANCODE_LEFT, false);
  EXPECT_TRUE(framesUntil([&] { return g_keyInput.held == 0 && resting(); }));

  int dx = 0, dy = 0;
  MouseMove(3, -4);
  EXPECT_TRUE(framesUntil([&] {
    dx += g_mouseInput.dx, dy += g_mouseInput.dy;
    return dx != 0 && resting();
  }));
  for (int i = 0; i < 3; ++i) Frame(), dx += g_mouseInput.dx, dy += g_mouseInput.dy;
  EXPECT_EQ(dx, 3);
  EXPECT_EQ(dy, -4);
}

}  // namespace

namespace {

// A real controller reaches the game through SDL's own updates, which the event pump asks for
// itself: a controller plugged in is found, and a button pressed on it reads as down once pumped.
TEST(Controllers, APluggedInControllerIsFoundAndItsButtonsRead) {
  ASSERT_TRUE(platform::InitPlatform());
  ASSERT_TRUE(platform::OpenInputSystem());
  const int before = platform::CountPads(false);
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  int code = 0;
  platform::PumpEvents(&code);
  ASSERT_EQ(platform::CountPads(false), before + 1);
  platform::InputDevice* pad = platform::CreatePadDevice(before, false);
  ASSERT_NE(pad, nullptr);
  ASSERT_TRUE(platform::AcquireInputDevice(pad));
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  ASSERT_NE(joystick, nullptr);
  platform::PadState state;
  ASSERT_TRUE(platform::ReadPadState(pad, &state));
  EXPECT_EQ(state.buttons[0] & 0x80, 0);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1), 0);
  platform::PumpEvents(&code);  // one pass: the state is brought in and its events handled
  ASSERT_TRUE(platform::ReadPadState(pad, &state));
  EXPECT_NE(state.buttons[0] & 0x80, 0);
  platform::ReleaseInputDevice(pad);
  SDL_JoystickClose(joystick);
  SDL_JoystickDetachVirtual(index);
  platform::CloseInputSystem();
  platform::ShutdownPlatform();
}

}  // namespace
