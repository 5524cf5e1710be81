#pragma once

// Joysticks, game controllers and force feedback over SDL2's joystick, game-controller and
// haptic subsystems, in the shape the shell expects of the devices it came from: a joystick
// list with instance GUIDs, eight axes scaled to a chosen range with per-axis dead zones, 32
// buttons and four hats; force-feedback effects with DirectInput-style parameters; and four
// game-controller slots with an XInput-style state packet and two rumble motors.
//
// Without the subsystems (a dedicated server, a machine where SDL cannot start them) every
// query reads empty: no joystick, every controller slot disconnected.
//
// Thread safety: main thread only (SDL's joystick functions are not reentrant here).

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Starts the joystick, game-controller and haptic subsystems; idempotent. False when SDL could
// not start them (every query then reads empty).
bool StartInputDevices();
// Closes every device and stops the subsystems.
void StopInputDevices();
bool InputDevicesStarted();
// Reads the devices' new state and notices arrivals and removals. Call once a frame before
// reading; the reads below call it themselves when it has not run since the last change.
void UpdateInputDevices();
// True (once) when a joystick arrived or left since the last call.
bool TakeInputDeviceChange();

// One attached joystick (every game controller is also a joystick).
struct JoystickInfo {
  int32_t id = -1;      // the instance id, valid until the device leaves
  uint8_t guid[16] = {};  // stable across runs for the same device in the same port order
  std::string name;
  uint16_t vendor = 0;
  uint16_t product = 0;
  // SDL knows the device as a game controller (the answer for "is this an XInput pad").
  bool gameController = false;
};
std::vector<JoystickInfo> ListJoysticks();

using JoystickHandle = uint32_t;  // 0: none
JoystickHandle OpenJoystick(int32_t id);
void CloseJoystick(JoystickHandle joystick);

struct JoystickCaps {
  int32_t axes = 0;
  int32_t buttons = 0;
  int32_t hats = 0;
  bool forceFeedback = false;
};
bool GetJoystickCaps(JoystickHandle joystick, JoystickCaps* caps);
// Range of every axis (min..max) and the dead zone of one axis in 1/10000 of the half range.
bool SetJoystickRange(JoystickHandle joystick, int32_t minimum, int32_t maximum);
bool SetJoystickDeadZone(JoystickHandle joystick, int axis, int32_t deadZone);

// The standard joystick state: x, y, z, rx, ry, rz, two sliders in the set range; four hats
// in hundredths of a degree clockwise from up (0xFFFFFFFF centred); button bytes, 0x80 down.
struct JoystickState {
  int32_t axes[8] = {};
  uint32_t hats[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  uint8_t buttons[32] = {};
};
// False when the device is gone.
bool PollJoystick(JoystickHandle joystick, JoystickState* state);

// Force feedback. Levels in 0..10000, times in microseconds, kInfinite for no end.
constexpr uint32_t kEffectInfinite = 0xFFFFFFFF;
enum class EffectKind { Spring, Sine, Square, Constant };
struct EffectParameters {
  EffectKind kind = EffectKind::Constant;
  int axisCount = 1;  // 1: the axis below; 2: x and y
  int axis = 1;       // 0 x, 1 y
  // Periodic and constant effects.
  int32_t magnitude = 0;
  int32_t offset = 0;
  uint32_t period = 1000000;
  // Spring, per axis (x, y).
  int32_t positiveCoefficient[2] = {};
  int32_t negativeCoefficient[2] = {};
  int32_t saturation[2] = {10000, 10000};
  // Envelope.
  bool envelope = false;
  int32_t attackLevel = 0;
  uint32_t attackTime = 0;
  int32_t fadeLevel = 0;
  uint32_t fadeTime = kEffectInfinite;
  uint32_t duration = kEffectInfinite;
};
// An effect id (0 and above) or -1 when the device cannot play it.
int CreateJoystickEffect(JoystickHandle joystick, const EffectParameters& parameters);
bool UpdateJoystickEffect(JoystickHandle joystick, int effect, const EffectParameters& parameters);
bool StartJoystickEffect(JoystickHandle joystick, int effect);
bool StopJoystickEffect(JoystickHandle joystick, int effect);
bool IsJoystickEffectPlaying(JoystickHandle joystick, int effect);
void DestroyJoystickEffect(JoystickHandle joystick, int effect);
bool SetJoystickAutoCenter(JoystickHandle joystick, bool on);

// Game controllers in four slots (0..3), filled in order of arrival and kept until the pad
// leaves. Results: 0 or kControllerNotConnected.
constexpr uint32_t kControllerNotConnected = 1167;
constexpr uint32_t kControllerBusy = 170;
struct ControllerState {
  uint32_t packet = 0;  // changes whenever the state does
  uint16_t buttons = 0;  // kPad* below
  uint8_t leftTrigger = 0;
  uint8_t rightTrigger = 0;
  int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;  // y up positive
};
constexpr uint16_t kPadUp = 0x0001, kPadDown = 0x0002, kPadLeft = 0x0004, kPadRight = 0x0008;
constexpr uint16_t kPadStart = 0x0010, kPadBack = 0x0020, kPadLeftThumb = 0x0040, kPadRightThumb = 0x0080;
constexpr uint16_t kPadLeftShoulder = 0x0100, kPadRightShoulder = 0x0200;
constexpr uint16_t kPadA = 0x1000, kPadB = 0x2000, kPadX = 0x4000, kPadY = 0x8000;
uint32_t GetControllerState(int slot, ControllerState* state);
// Motor speeds: left the low-frequency motor, right the high-frequency one.
uint32_t SetControllerVibration(int slot, uint16_t left, uint16_t right);

}  // namespace platform
