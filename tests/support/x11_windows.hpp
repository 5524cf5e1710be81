#pragma once

// What a user does to a program's windows on an X display, sent from the test: closing them as
// a window manager's close button does, pressing a key in them, resizing them. The windows are
// the viewable top-level windows whose _NET_WM_PID is the program's.

#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

namespace x11_windows {

// How many viewable windows of the process there are (0 when the display cannot be opened).
int CountWindows(const std::string& display, pid_t pid);
// Sends WM_DELETE_WINDOW to each of them; false when there is none.
bool CloseWindows(const std::string& display, pid_t pid);
// Destroys each of them from this connection, as a window manager's kill does; false when there
// is none.
bool DestroyWindows(const std::string& display, pid_t pid);
// Gives each the input focus and sends a press and a release of the key (an X keysym name,
// e.g. "Escape"); false when there is none.
bool PressKey(const std::string& display, pid_t pid, const char* keysym);
// Gives each the input focus and sends only a press (`down`) or only a release of the key, so
// that the key stays held between the two; false when there is none.
bool SendKey(const std::string& display, pid_t pid, const char* keysym, bool down);
// The mouse through the X server's test extension (XTest), as the input devices report it:
// a pointer outside the first window is first warped over its middle (which the program does
// not see as a motion), the window gets the input focus, then the button (1 left, 2 middle, 3 right) goes down and up (ClickButton), only down or only
// up (SendButton), or the pointer moves by (dx, dy) pixels (MoveMouse). False when there is no
// window or the server has no test extension.
bool ClickButton(const std::string& display, pid_t pid, int button);
bool SendButton(const std::string& display, pid_t pid, int button, bool down);
bool MoveMouse(const std::string& display, pid_t pid, int dx, int dy);
// Resizes each; false when there is none.
bool ResizeWindows(const std::string& display, pid_t pid, int width, int height);
// The pixels of the first window's contents as 0xAARRGGBB rows (alpha 0xFF), as the X server
// shows them; false when there is no window or its image cannot be read.
bool CaptureWindow(const std::string& display, pid_t pid, uint32_t* width, uint32_t* height,
                   std::vector<uint32_t>* pixels);

}  // namespace x11_windows
