#pragma once

// Synthesised input: events and devices made inside the process, travelling the same road as
// real ones (SDL's event queue, SDL's virtual joysticks). Used by tests and by tools that drive
// the game without hardware; no display or device is needed beyond the display's dummy
// driver. Display thread for events, main thread for devices.

#include <cstdint>
#include <string>

namespace platform {

// Key and mouse events for the display (false when it does not run). `usage` is the key's
// USB HID usage; mouse buttons 0 left, 1 right, 2 middle, 3 and 4 the extra buttons; the wheel
// in notches (positive away from the user).
bool PushSyntheticKey(uint32_t usage, bool down);
bool PushSyntheticMouseMotion(int32_t dx, int32_t dy);
bool PushSyntheticMouseButton(int button, bool down);
bool PushSyntheticMouseWheel(int32_t notches);
// A close request or a focus change of the display's first window.
bool PushSyntheticWindowClose();
bool PushSyntheticFocus(bool gained);

// A virtual joystick; a game controller when `gameController` (then its buttons and axes are
// the standard pad's: buttons A, B, X, Y, Back, Guide, Start, left stick, right stick, left
// and right shoulder, pad up, down, left, right; axes left x, left y, right x, right y, left
// trigger, right trigger; SDL's numbering).
struct VirtualJoystickDescription {
  std::string name = "Virtual stick";
  uint16_t vendor = 0;
  uint16_t product = 0;
  int axes = 2;
  int buttons = 4;
  int hats = 1;
  bool gameController = false;
};
// A handle (1 and above) or 0. The device arrives at the next device update.
int AttachVirtualJoystick(const VirtualJoystickDescription& description);
bool DetachVirtualJoystick(int handle);
bool SetVirtualAxis(int handle, int axis, int16_t value);
bool SetVirtualButton(int handle, int button, bool down);
// Hat direction as SDL's bits: 1 up, 2 right, 4 down, 8 left; 0 centred.
bool SetVirtualHat(int handle, int hat, uint8_t bits);
// The motor speeds the device was last asked for (0, 0 before any request), and how many
// requests it received.
bool GetVirtualRumble(int handle, uint16_t* low, uint16_t* high, int* requests);

}  // namespace platform
