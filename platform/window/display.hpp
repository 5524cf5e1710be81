#pragma once

// The display behind the windows of window.hpp, over SDL2 video.
//
// StartDisplay makes the calling thread the display thread: windows that thread creates
// afterwards get a surface, and the display's events (keys, mouse, focus, close) are taken on
// that thread whenever it looks at its queue (PeekAppMessage, WaitForAppMessages) and turned
// into the window messages below and the raw records of raw_input.hpp. Without a display
// (no X server, a test machine) SDL's dummy driver stands in: windows and events work, nothing
// is shown. A dedicated server never starts the display; its windows stay plain records.
//
// Cursor and capture functions act on the display's window of `window` and answer false when
// the window has no surface. Display thread only, unless a function says otherwise.

#include <cstdint>
#include <string>

#include "platform/window/window.hpp"

namespace platform {

// Window messages made from display events (numbers of the system the shell came from).
constexpr uint32_t kMsgSize = 0x0005;      // wParam 0 restored, 1 minimised; lParam the new client size (w | h << 16) or 0
constexpr uint32_t kMsgActivate = 0x0006;  // wParam 1 activated, 0 deactivated
constexpr uint32_t kMsgInput = 0x00FF;     // raw keyboard record (raw_input.hpp)

// True when the display runs (real or the dummy driver). Idempotent; fails only when SDL video
// cannot start even with the dummy driver.
bool StartDisplay();
// Closes every surface and stops SDL video. Windows stay as records.
void StopDisplay();
// Any thread.
bool DisplayStarted();
// The SDL video driver in use ("x11", "wayland", "dummy", "offscreen"); empty when stopped.
std::string DisplayDriverName();

// Takes the display's pending events and turns them into messages and raw records now (the
// queue functions of window.hpp do this themselves on the display thread).
void PumpDisplayEvents();

// Whether the key with USB HID usage `usage` is held, as far as the display's key events have
// told (events not yet taken are taken first on the display thread). False without a display.
bool IsUsageDown(uint32_t usage);
// Forgets the held keys (every key reads as up until its next event).
void ForgetKeyStates();

// Whether the window's surface has the keyboard focus.
bool WindowHasFocus(WindowHandle window);
// Brings the window to the foreground.
bool RaiseAppWindow(WindowHandle window);
// The client area's size in pixels.
bool GetClientSize(WindowHandle window, int32_t* width, int32_t* height);
// The part of the first display that windows may cover (without the desktop's panels), in
// desktop pixels; false when the display does not run or cannot tell.
bool GetDisplayWorkArea(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

// Relative (raw) mouse mode: the cursor is hidden and held, the movement still arrives.
bool SetRelativeMouse(bool on);
// Keeps the pointer inside the window (windowed capture) or lets it go.
bool ClipCursorToWindow(WindowHandle window, bool clip);
// Shows or hides the system cursor; answers whether it was shown before.
bool ShowSystemCursor(bool shown);
// Moves the system cursor to a client-area point of the window.
bool SetCursorInWindow(WindowHandle window, int32_t x, int32_t y);
// The SDL window (SDL_Window*) that shows the window on the display; null for a window without
// one (a record of a server, or before the display started).
void* WindowSurface(WindowHandle window);
// Shows the system's busy cursor (wait) or the normal arrow; answers whether the busy cursor
// was shown before, so that a caller can put back what it found. Without a display only the
// state is kept.
bool SetWaitCursor(bool wait);
// Any thread.
bool WaitCursorShown();

}  // namespace platform
