/*
 * Two constant name tables for input settings, each ended by an empty entry since no count is
 * returned.
 */
#include "app/input/input_names.hpp"

const ValueNameEntry* GetJoystickModeNames() {
  static const ValueNameEntry names[] = {{0, "Custom"}, {1, "Scheme"}, {2, "Disable"}, {}};
  return names;
}

const ValueNameEntry* GetControllerKindNames() {
  static const ValueNameEntry names[] = {{0, "Gamepad"}, {1, "Joystick"}, {2, "Wheel"}, {}};
  return names;
}
