#pragma once

// The device side of the Input object: what the keyboard and mouse processing keeps between
// frames beside the InputDeviceState that actions read (press and release times, tap markers,
// mouse button counts, the movement samples), and the services it needs of the rest of the
// program.
//
// One global record (GInputDeviceFrame), created on first use and never destroyed. Main
// thread only; the raw mouse ring (raw_mouse.hpp) is the one structure shared with another
// thread.

#include <cstdint>
#include <string>
#include <vector>

// Per key (256 slots by scan code, extended keys at code + 128).
struct KeyFrameState {
  uint32_t downTime = 0;  // 0 when up
  uint32_t lastPressTime = 0;
  uint32_t lastReleaseTime = 0;
  bool held = false;        // down between its press and release events
  bool everPressed = false;  // a press has been seen (guards the double-tap test at start)
  bool released = false;    // released this frame
  bool tapMarker = false;   // set by the action layer; cleared every frame
  bool quickRelease = false;
  uint32_t keptPressTime = 0;  // kept by the action layer for a quick-released key
  bool doubleTapMarker = false;
  bool suppressed = false;
  bool previousEdge = false;
  bool currentEdge = false;
};

// Per mouse button (8 slots: 0 left, 1 right, 2 middle, 3 and 4 the extra buttons).
struct MouseButtonFrameState {
  int downCount = 0;
  int upCount = 0;
  int doubleClickCount = 0;
  int64_t lastDownTime = -1000000;  // may be moved into the past by a double click
  int64_t lastUpTime = -1000000;
  bool clickFlag = false;
  bool doubleClickFlag = false;
  bool previousPressed = false;
  bool currentPressed = false;
  // Set by the action layer while it evaluates the button in a frame; cleared each frame.
  bool plainMarker = false;
  bool secondMarker = false;
  bool secondTriggerMarker = false;
  bool toggleLatch = false;  // right button only
};

struct MouseSample {
  float seconds = 0;
  float dx = 0;
  float dy = 0;
};

struct InputDeviceFrame {
  KeyFrameState keys[256];
  bool rightControl = false;

  MouseButtonFrameState buttons[8];
  MouseSample samples[100];
  int sampleIndex = 0;   // the slot the next sample goes to
  int sampleCount = 0;   // filled slots
  bool halfAxisPrevious[6] = {};
  bool halfAxisCurrent[6] = {};
  bool buttonAboveZero[3] = {};
  bool buttonWentDown[3] = {};
  float wheel = 0;  // this frame's wheel (the raw delta times 0.01: positive away from the user)
  uint32_t doubleClickTime = 500;
  bool swappedButtons = false;
  uint32_t lastMouseProcessing = 0;
  uint32_t lastMouseInput = 0;
  // The game cursor in UI coordinates (-1..1 across the engine's UI rectangle).
  float cursorX = 0;
  float cursorY = 0;

  // Typed-code entry (started by left Shift + keypad minus, while key input is suspended): the
  // letters and digits typed so far and the tick of the start or of the last typed key.
  std::string typedCode;
  uint32_t typedCodeTime = 0;

  // 200 ms, or half the double-click time when that is below 400 ms.
  uint32_t ClickThreshold() const { return doubleClickTime < 400 ? doubleClickTime / 2 : 200; }
};

InputDeviceFrame& GInputDeviceFrame();
// Every field back to its start value (tests; the input start-up).
void ResetInputDeviceFrame();

// The key part of Input::Reset: the per-frame key flags and the typed-code entry are cleared,
// and every key held here that the system now reports up is released (a key let go while the
// window had no focus, or while its events were not taken, does not stay down).
void ResetDeviceKeys();

// The typed codes: letters and digits typed during typed-code entry; when the typed text ends
// with a code's text, the code's one-shot flag (Input::RaiseCodeFlag) gets its value and the
// entry ends. Escape ends the entry without a code, and so does a pause of
// kTypedCodeTimeoutMs (on the clock of the keyboard processing) without a typed key. The
// table is empty until the program installs its codes; at most kTypedCodeMaxLength
// characters are kept (the oldest go first).
struct TypedCode {
  std::string text;  // upper-case letters and digits
  int flag = 0;      // 0..8
  int8_t value = 1;
};
constexpr uint32_t kTypedCodeTimeoutMs = 5000;
constexpr size_t kTypedCodeMaxLength = 32;
void SetTypedCodes(std::vector<TypedCode> codes);
const std::vector<TypedCode>& TypedCodes();

// What the device processing needs of the world and the engine, installed at start-up. The
// default accepts input, has a full-screen UI rectangle and starts no typed-code entry of
// its own (it only suspends key input).
class InputDeviceFunctions {
public:
  virtual ~InputDeviceFunctions() = default;
  // World::IsUserInputEnabled: the world's input-disable count is not positive.
  virtual bool IsUserInputEnabled() const { return true; }
  // The engine's UI rectangle as fractions of the screen.
  virtual void UIRectangle(float& left, float& top, float& right, float& bottom) const {
    left = 0;
    top = 0;
    right = 1;
    bottom = 1;
  }
  // Brings the main window to the foreground.
  virtual void BringMainWindowToFront() const {}
  // Typed-code entry starts: the action layer empties its typed-code buffer.
  virtual void StartTypedCode() const {}
  // The system's millisecond tick, the clock of the raw event times (platform::TickCountMs).
  virtual uint32_t Now() const;
  // Whether the system reports the key at `index` (scan code, extended keys at code + 128) as
  // held now (platform::IsScanCodeDown).
  virtual bool IsKeyDown(uint32_t index) const;
};
extern InputDeviceFunctions* GInputDeviceFunctions;

// The callback of a blocking wait (the network client's connection set-up): at most every
// 200 ms it runs the keyboard processing (input blocking lifted for the call) and answers false,
// cancelling the wait, when Escape was pressed (the press is consumed) or the application is
// quitting; else true.
bool KeyboardCancelCheck();
