#pragma once

// Raw mouse input and mouse capture. Mouse packets (platform/window/raw_input.hpp) arrive with
// the tick at which they came and wait in a ring of 256 for the frame's mouse processing; a
// packet that finds the ring full is dropped, never an old one overwritten. The display
// delivers the packets on its own thread (the display thread, which pumps the events); the
// ring is safe for that one producer and the main thread as its one consumer.
//
// Capturing the mouse hides the system cursor, switches the display to relative mouse mode
// (the exclusive raw input) and, windowed, keeps the pointer inside the window; releasing it
// puts the system cursor where the game cursor was.

#include <cstdint>

#include "platform/window/raw_input.hpp"
#include "platform/window/window.hpp"

constexpr int kRawMouseQueueSize = 256;

struct RawMousePacket {
  platform::RawMouse mouse;
  uint32_t tick = 0;
};

// Producer side: false when the ring is full (the packet is dropped).
bool PushRawMousePacket(const platform::RawMouse& mouse, uint32_t tick);
// Consumer side (main thread): the oldest packet not yet taken; false when there is none.
bool PopRawMousePacket(RawMousePacket* packet);
int PendingRawMousePackets();
void ClearRawMousePackets();

// Starts raw mouse input for the main window (stopping a running one first): the per-frame
// input state is cleared and the display's mouse packets go to the ring. Exclusive input is
// the display's relative mode; when the display cannot give it, "RegisterRawInputDevices
// failed with 0x%x" is written and the input stays non-exclusive. False when the display does
// not run (no raw mouse input at all).
bool StartRawMouse(platform::WindowHandle mainWindow, bool exclusive);
void StopRawMouse();
bool RawMouseRunning();
bool RawMouseExclusive();
// The keyboard arrives through the main window's kMsgInput messages whenever the display runs;
// registering only checks that, and reports a failure when `report` is set.
bool RegisterRawKeyboard(platform::WindowHandle mainWindow, bool report);

// Capture: the engine stops drawing its cursors, raw input restarts exclusive (unless the user
// configuration disables the exclusive mouse), the keyboard is
// registered, the pointer is clipped to the window when windowed, the system cursor hidden.
void CaptureMouse();
// Release: the clip goes, the system cursor moves to the game cursor's point of the client
// area, raw input restarts non-exclusive, the system cursor shows.
void ReleaseMouse();
// The client-area point of the game cursor (x, y in -1..1): width × (x + 1) / 2, height × (y + 1) / 2.
void GameCursorToClient(float x, float y, int32_t width, int32_t height, int32_t* clientX, int32_t* clientY);
// When the application gets the keyboard back: Input::Reset and the keyboard registered again.
void ResetInputOnActivate();

// The engine's part in capture (hide its own cursor, stop drawing the UI pointer), installed
// by the engine; the default does nothing.
class MouseCaptureFunctions {
public:
  virtual ~MouseCaptureFunctions() = default;
  virtual void EngineShowCursors(bool shown) { (void)shown; }
  virtual int32_t EngineWidth() const { return 0; }
  virtual int32_t EngineHeight() const { return 0; }
};
extern MouseCaptureFunctions* GMouseCaptureFunctions;
