#pragma once

// Start-up, per-frame reading and release of every input device: the display's keyboard and
// mouse, the joystick list, the game controller and the head trackers.
//
// A dedicated server reads no devices and starts no display. The client starts the display
// (its dummy driver when there is no screen), raw mouse input and the keyboard, and, outside
// viewer mode, the joysticks, the game controller and the head trackers; having none of them
// is a normal start, reported in one line. Main thread only.

#include <cstdint>
#include <vector>

#include "app/input/user_action.hpp"
#include "platform/window/window.hpp"

class XController;

// False only when the display (keyboard and mouse) cannot start: then "Cannot initialize
// DirectInput. ( DirectX 8 required.)" is a fatal error.
bool InitInputDevices(platform::WindowHandle mainWindow);
// Closes the devices; the display stays for the windows.
void ReleaseInputDevices();
bool InputDevicesRunning();

// One frame of input: keyboard and mouse (the frame's length in ms; the times are the system
// tick of the raw records), then, while the world accepts input, the joysticks, the game
// controller and the head trackers.
void ReadInputDevices(uint32_t frameMs);

// A frame that reads no input (an inactive application's frame): the mouse packets that
// arrived are dropped, so that stale movement and clicks are not applied once input is read
// again.
void SkipInputDevicesFrame();

// The game controller; null when the device layer did not start.
XController* GGameController();
// The controls dialog's guarded queries: the active slot (-1) and whether it is held (false)
// unless the game controller is enabled.
int GuardedActiveController();
bool GuardedActiveControllerHeld();

// Every attached joystick's axis move times 120 s into the past (Input::Reset).
void ForgetJoystickMoves();

// The codes Input::DropMissingJoystickBindings set aside for `action` (empty outside 0..228).
const std::vector<InputCode>& SetAsideBindings(UserAction action);
