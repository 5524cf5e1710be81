#pragma once

// The name tables of the input set-up, built before the program starts: how a joystick's
// configuration mode and a controller's kind are written in profiles and scheme classes.

#include "config/strings/enum_names.hpp"

// 0 "Custom", 1 "Scheme", 2 "Disable" (the "mode" of a JoysticksList entry).
const ValueNameEntry* GetJoystickModeNames();
// 0 "Gamepad", 1 "Joystick", 2 "Wheel" (the scheme classes of the controller kinds).
const ValueNameEntry* GetControllerKindNames();
