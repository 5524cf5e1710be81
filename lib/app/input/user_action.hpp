#pragma once

// The fixed table of user actions and the 32-bit input code that names one physical input.
//
// Consumers refer to actions by their index; the order of the table and the names (the
// configuration keys of profiles and of the main configuration) are stored data and never
// change. The table is built before the entry point and only read afterwards (any thread).

#include <cstdint>

// Index 0..228 into the user-action table.
using UserAction = int;

constexpr int kUserActionCount = 229;
constexpr UserAction kNoUserAction = -1;

// Named indices the evaluation and the tests refer to.
enum UserActionIndex : int {
  UAMoveForward = 0,
  UAMoveFastForward = 6,
  UACompass = 41,
  UACompassToggle = 42,
  UAWatch = 43,
  UAWatchToggle = 44,
  UAMiniMap = 45,
  UAMiniMapToggle = 46,
  UATimeInc = 50,
  UATimeDec = 51,
  UALookAround = 64,
  UALookAroundToggle = 65,
  UATurbo = 94,
  UAVehicleTurbo = 95,
  UAAimUp = 102,
  UAAimDown = 103,
  UAAimLeft = 104,
  UAAimRight = 105,
  UAHeliForward = 123,
  UAHeliBack = 124,
  UAHeliFastForward = 125,
  UASeagullForward = 132,
  UASeagullFastForward = 134,
  UACarForward = 139,
  UACarFastForward = 141,
};

// An unsigned 32-bit input code: bits 24-31 the scan code of a modifier key (0 none), bits
// 16-23 the device class, bits 0-15 the input within the class.
using InputCode = uint32_t;

enum InputDeviceClass : uint32_t {
  kDeviceKeyboard = 0x00,
  kDeviceMouseButton = 0x01,
  kDeviceJoystickButton = 0x02,
  kDeviceJoystickAxis = 0x03,
  kDeviceJoystickHat = 0x04,
  kDeviceGameController = 0x05,
  kDeviceHeadTracker = 0x08,
  kDeviceMouseAxis = 0x10,
  kDeviceMouseButtonModifier = 0x11,
};

constexpr uint32_t InputModifier(InputCode code) { return code >> 24; }
constexpr uint32_t InputDevice(InputCode code) { return (code >> 16) & 0xFF; }
constexpr uint32_t InputIndex(InputCode code) { return code & 0xFFFF; }
// The code without its modifier.
constexpr InputCode InputWithoutModifier(InputCode code) { return code & 0x00FFFFFF; }
constexpr InputCode MakeInputCode(uint32_t modifier, uint32_t device, uint32_t index) {
  return (modifier << 24) | ((device & 0xFF) << 16) | (index & 0xFFFF);
}
// Joystick codes: bits 8-15 of the input are the joystick offset / 256.
constexpr uint32_t InputJoystickOffset(InputCode code) { return ((code >> 8) & 0xFF) * 256; }

struct UserActionDesc {
  // The configuration key.
  const char* name;
  // The string-table key of the display name ("STR_USRACT_..." or an exception).
  const char* displayNameKey;
};

// Row `action` of the table; null outside 0..228.
const UserActionDesc* GetUserActionDesc(UserAction action);
// Case-insensitive linear search by name; kNoUserAction when no row has the name.
UserAction FindUserAction(const char* name);
// ASCII comparison without regard to case (the rule of every action and kind lookup).
bool EqualTextNoCase(const char* a, const char* b);
