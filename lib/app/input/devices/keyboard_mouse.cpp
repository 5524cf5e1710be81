// The frame's keyboard and mouse processing of the Input object: the raw events of the frame
// become per-key values and edges, mouse clicks and double clicks, six movement half-axes and
// the wheel.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/diagnostics/app_state.hpp"
#include "app/input/devices/device_frame.hpp"
#include "app/input/devices/key_tables.hpp"
#include "app/input/devices/raw_mouse.hpp"
#include "app/input/input.hpp"
#include "app/main_window.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/input/key_state.hpp"
#include "platform/os/time.hpp"

namespace {

InputDeviceFunctions gDefaultDeviceFunctions;

// Serves two tests: the time between two presses that makes a double tap, and the longest press
// that counts as a quick release.
constexpr uint32_t kDoubleTapMs = 400;
constexpr uint32_t kQuickReleaseHoldMs = 199;
constexpr int kScanRightControl = 157;
constexpr int kScanLeftShift = 42;
constexpr int kScanKeypadMinus = 74;
constexpr int kScanEscape = 1;

std::vector<TypedCode>& TypedCodeTable() {
  static std::vector<TypedCode>* table = new std::vector<TypedCode>;  // never destroyed
  return *table;
}

// The character a key types into a code: its virtual key for letters and digits, else 0.
char TypedCharacter(uint32_t index) {
  const uint8_t vk = ScanCodeToVirtualKey(index);
  // The keypad digits translate to virtual keys 96 to 105, outside both ranges, so they type
  // nothing. Neither does the keypad minus that starts the entry.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return static_cast<char>(vk);
  return 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // An empty code is refused, since every text ends with it and the first key would trigger it.
  return !end.empty() && text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

InputDeviceFunctions* GInputDeviceFunctions = &gDefaultDeviceFunctions;

// The system tick: the clock the display stamps raw keyboard and mouse records with.
uint32_t InputDeviceFunctions::Now() const { return platform::TickCountMs(); }

bool InputDeviceFunctions::IsKeyDown(uint32_t index) const { return platform::IsScanCodeDown(index); }

void SetTypedCodes(std::vector<TypedCode> codes) { TypedCodeTable() = std::move(codes); }
const std::vector<TypedCode>& TypedCodes() { return TypedCodeTable(); }

void ResetDeviceKeys() {
  InputDeviceFrame& f = GInputDeviceFrame();
  for (uint32_t i = 0; i < 256; ++i) {
    KeyFrameState& k = f.keys[i];
    k.released = false;
    k.tapMarker = false;
    k.quickRelease = false;
    k.doubleTapMarker = false;
    k.suppressed = false;
    k.previousEdge = false;
    k.currentEdge = false;
    // A key that is physically still down stays held. Its repeated press events are then skipped
    // as repeats and do not count as a new press after the reset.
    if (k.held && !GInputDeviceFunctions->IsKeyDown(i)) {
      k.held = false;
      k.downTime = 0;
    }
  }
  f.rightControl = false;
  f.typedCode.clear();
  f.typedCodeTime = 0;
}

InputDeviceFrame& GInputDeviceFrame() {
  static InputDeviceFrame* frame = new InputDeviceFrame;  // never destroyed
  return *frame;
}

// Goes further than ResetDeviceKeys: held keys, press times, mouse samples and cursor all return
// to their initial values. The object itself stays, so references to it remain good.
void ResetInputDeviceFrame() { GInputDeviceFrame() = InputDeviceFrame(); }

// Typed-code entry: the frame's key presses type letters and digits; a code the typed text
// ends with raises its flag. Answers whether the entry goes on.
bool Input::TypeCodeKeys(uint32_t now) {
  InputDeviceFrame& f = GInputDeviceFrame();
  // While input is blocked no keys are read, but the timeout at the end keeps running.
  if (blockCounter <= 0 && GInputDeviceFunctions->IsUserInputEnabled()) {
    const RawKeyboardEvent* events = RawKeyboardEvents();
    const int count = RawKeyboardEventCount();
    for (int e = 0; e < count; ++e) {
      const RawKeyboardEvent& ev = events[e];
      // Only presses type. There is no check for a held key, so a key that repeats types its
      // character again.
      if (ev.virtualKey == 255 || (ev.flags & 1)) continue;
      // Extended keys lie 128 higher: make code 28 with flag 2 gives 156. A record with flag 4 is
      // looked up by its virtual key instead, so virtual key 19 gives 197.
      uint32_t index = (ev.makeCode & 0xFF) + ((ev.flags & 2) ? 128 : 0);
      if ((ev.flags & 4) && ev.virtualKey < 256) index = VirtualKeyToScanCode(ev.virtualKey);
      index &= 0xFF;
      if (index == kScanEscape) return false;
      const char c = TypedCharacter(index);
      if (c == 0) continue;
      f.typedCode.push_back(c);
      // Only the newest characters are kept, which is enough because codes are compared with the
      // end of the text. A code longer than this limit could not match.
      if (f.typedCode.size() > kTypedCodeMaxLength) f.typedCode.erase(0, f.typedCode.size() - kTypedCodeMaxLength);
      f.typedCodeTime = ev.tick;
      for (const TypedCode& code : TypedCodeTable()) {
        // The first code in the table that fits wins and ends the entry. Presses left over from
        // this frame are dropped when the caller clears the events.
        if (EndsWith(f.typedCode, code.text)) {
          RaiseCodeFlag(code.flag, code.value);
          return false;
        }
      }
    }
  }
  // The signed difference copes with the tick counter wrapping, and with a key stamped just after
  // `now`: 1000 - 1005 is -5 and counts as in time, where an unsigned result would be huge.
  return static_cast<int32_t>(now - f.typedCodeTime) < static_cast<int32_t>(kTypedCodeTimeoutMs);
}

void Input::ProcessKeyboard(uint32_t now, uint32_t frameMs) {
  InputDeviceFrame& f = GInputDeviceFrame();
  if (state.keyboardSuspended || blockCounter > 0) {
    // The reset clears the typed-code entry with the rest: an entry under way is kept.
    const bool suspended = state.keyboardSuspended;
    const std::string typed = f.typedCode;
    const uint32_t typedTime = f.typedCodeTime;
    Reset();
    if (suspended) {
      f.typedCode = typed;
      f.typedCodeTime = typedTime;
      // Has to run before the events are cleared below, as it reads them. Its answer decides
      // whether the keyboard stays suspended for the next frame.
      state.keyboardSuspended = TypeCodeKeys(now);
      if (!state.keyboardSuspended) {
        f.typedCode.clear();
        f.typedCodeTime = 0;
        // The starting pair must be pressed again to start another entry.
        for (int key : {kScanLeftShift, kScanKeypadMinus}) {
          f.keys[key].held = false;
          f.keys[key].downTime = 0;
        }
      }
    }
    // Events that arrive while the keyboard is blocked are thrown away, so they do not all take
    // effect once the block ends.
    ClearRawKeyboardEvents();
    return;
  }
  // Turns milliseconds into a share of the frame: 10 ms down in a 20 ms frame gives 0.5. With a
  // frame of 0 ms a single millisecond already gives far more than 1, and the limit further down
  // cuts it.
  const float factor = frameMs == 0 ? 1000.0f : 1.0f / static_cast<float>(frameMs);
  for (int i = 0; i < 256; ++i) {
    InputKeyState& s = state.keys[i];
    KeyFrameState& k = f.keys[i];
    s.value = 0;
    s.pressed = false;
    s.doubleTap = false;
    k.released = false;
    // Last frame's edge is moved over before the events below set the new one.
    k.previousEdge = k.currentEdge;
    k.currentEdge = false;
  }
  // Computed in 64 bits because it may be negative: with `now` at 5 and a 20 ms frame it is -15,
  // where 32 unsigned bits would wrap.
  const int64_t frameStart = static_cast<int64_t>(now) - frameMs;
  if (GInputDeviceFunctions->IsUserInputEnabled()) {
    const RawKeyboardEvent* events = RawKeyboardEvents();
    const int count = RawKeyboardEventCount();
    for (int e = 0; e < count; ++e) {
      const RawKeyboardEvent& ev = events[e];
      if (ev.virtualKey == 255) continue;
      uint32_t index = (ev.makeCode & 0xFF) + ((ev.flags & 2) ? 128 : 0);
      if ((ev.flags & 4) && ev.virtualKey < 256) index = VirtualKeyToScanCode(ev.virtualKey);
      index &= 0xFF;
      InputKeyState& s = state.keys[index];
      KeyFrameState& k = f.keys[index];
      const uint32_t t = ev.tick;
      if (ev.flags & 1) {
        // A release without a known press is ignored, for example when a reset has already let go
        // of the key.
        if (!k.held) continue;
        Unswallow(MakeInputCode(0, kDeviceKeyboard, index));
        // Only the part of the press inside this frame counts. If the frame began at 1000, lasts
        // 20 ms and the key goes up at 1005, this adds 5 / 20 = 0.25, however long it was down
        // before.
        const int64_t from = std::max<int64_t>(k.downTime, frameStart);
        k.held = false;
        k.downTime = 0;
        k.released = true;
        if (!k.suppressed) s.value += static_cast<float>(std::max<int64_t>(0, static_cast<int64_t>(t) - from)) * factor;
        k.suppressed = false;
        k.lastReleaseTime = t;
        k.doubleTapMarker = false;
        // tapMarker is cleared for every key in the loop below, so a mark only counts if it was
        // set since the previous run.
        if (k.tapMarker && t - k.lastPressTime < kDoubleTapMs) k.quickRelease = true;
      } else {
        // Key repeat sends further presses for a held key. Letting them through would restart the
        // press time and report a new press each time.
        if (k.held) continue;
        // Has to be tested before lastPressTime is overwritten. everPressed keeps the first press
        // of a key from being measured against a time that was never set. Presses at 1000 and 1300
        // make a double tap, presses at 1000 and 1400 do not.
        if (k.everPressed && t - k.lastPressTime < kDoubleTapMs) s.doubleTap = true;
        k.downTime = t;
        k.lastPressTime = t;
        k.everPressed = true;
        k.held = true;
        k.quickRelease = false;
        k.currentEdge = true;
        s.pressed = true;
      }
    }
  }
  for (int i = 0; i < 256; ++i) {
    InputKeyState& s = state.keys[i];
    KeyFrameState& k = f.keys[i];
    k.tapMarker = false;
    // A key in this state reports its full value until more than 199 ms have passed since
    // keptPressTime, although it is already up.
    if (k.quickRelease) {
      if (now - k.keptPressTime > kQuickReleaseHoldMs) {
        s.value = 0;
        k.downTime = 0;
        k.quickRelease = false;
      } else {
        s.value = 1;
        k.downTime = k.keptPressTime;
      }
    }
    if (!k.suppressed && k.held) {
      uint32_t held = now - k.downTime;
      // A key that went down in this very millisecond still gets a value above 0. In a 20 ms
      // frame, one pressed 8 ms ago gets 0.4, and one held for the whole frame gets 1.
      if (held == 0) held = 1;
      if (held < frameMs) s.value += static_cast<float>(held) * factor;
      else s.value = 1;
    }
    // Several short presses in one frame add up above, so the sum is limited here.
    s.value = std::min(s.value, 1.0f);
    if (k.doubleTapMarker && s.value > 0) s.doubleTap = true;
  }
  f.rightControl = state.keys[kScanRightControl].value > 0;
  // Holding both keys starts the typed-code entry. From the next call on, the suspended branch at
  // the top handles the keyboard, and setting the time to `now` gives the first character the full
  // timeout.
  if (state.keys[kScanLeftShift].value > 0 && state.keys[kScanKeypadMinus].value > 0) {
    GInputDeviceFunctions->StartTypedCode();
    state.keyboardSuspended = true;
    BuildKeyTables();  // the letters of the typed keys
    f.typedCode.clear();
    f.typedCodeTime = now;
  }
  ClearRawKeyboardEvents();
}

void Input::ResetMouseFrame() {
  InputDeviceFrame& f = GInputDeviceFrame();
  for (int b = 0; b < 8; ++b) {
    // Only what belongs to a single frame is cleared. Button values, press and release times and
    // the click flag carry over, since clicks are recognised across frames.
    MouseButtonFrameState& m = f.buttons[b];
    m.downCount = 0;
    m.upCount = 0;
    m.doubleClickCount = 0;
    state.mouseButtons[b].secondFlag = false;
    state.mouseButtons[b].doubleClick = false;
    m.previousPressed = m.currentPressed;
    m.currentPressed = false;
  }
  for (bool& d : f.buttonWentDown) d = false;
  for (int a = 0; a < 6; ++a) {
    f.halfAxisPrevious[a] = f.halfAxisCurrent[a];
    f.halfAxisCurrent[a] = false;
  }
  f.wheel = 0;
}

void Input::MouseButton(int button, bool down, uint32_t time) {
  if (button < 0 || button >= 8) return;
  InputDeviceFrame& f = GInputDeviceFrame();
  MouseButtonFrameState& m = f.buttons[button];
  InputMouseButtonState& s = state.mouseButtons[button];
  // Times are handled in 64 bits with a sign, because the code below stores moments that lie D
  // before the event and these can be negative.
  const int64_t t = time;
  const int64_t D = f.doubleClickTime;
  const int64_t C = f.ClickThreshold();
  if (button != 1) {
    if (down) {
      ++m.downCount;
      s.value = 1;
      s.secondValue = 1;
      int64_t at = t;
      if (t - m.lastDownTime < D) {
        ++m.doubleClickCount;
        m.doubleClickFlag = true;
        // With D at 500 and presses at 1000, 1300 and 1500, the second is a double click and is
        // stored as 800. The third is then 700 away and does not form another pair.
        at = t - D;  // a third click starts a new pair
      }
      m.lastDownTime = at;
      m.clickFlag = false;
      m.currentPressed = true;
      if (button < 3) f.buttonWentDown[button] = true;
    } else {
      Unswallow(MakeInputCode(0, kDeviceMouseButton, static_cast<uint32_t>(button)));
      ++m.upCount;
      s.value = 0;
      s.secondValue = 0;
      m.lastUpTime = t;
      // A plain click is reported only if plainMarker was set since the last ProcessMouse, and not
      // for the release that ends a double click.
      m.clickFlag = m.plainMarker && !m.doubleClickFlag;
      m.doubleClickFlag = false;
    }
  } else if (down) {
    // Both times belong to the previous click and are copied before this press overwrites them.
    const int64_t L = m.lastDownTime, U = m.lastUpTime;
    ++m.downCount;
    s.value = 1;
    // For this button the previous press must also have been short, below C. A long hold followed
    // by a quick press is no double click.
    if (t - L < D && U - L < C) {
      m.doubleClickFlag = true;
      ++m.doubleClickCount;
      if (!m.plainMarker && !m.secondMarker) {
        s.secondFlag = true;
        // The latch records that this press has already raised secondFlag, so the release does not
        // raise it a second time.
        m.toggleLatch = true;
      }
    } else if (m.plainMarker || m.secondMarker) {
      // Once one of the markers is set, a press alone does not raise secondFlag. That is left to
      // the release or to ProcessMouse, when it is known how long the press lasted.
      if (!m.secondTriggerMarker) s.secondValue = 1;
    } else {
      s.secondFlag = true;
      m.toggleLatch = true;
      s.secondValue = 1;
    }
    m.lastDownTime = t;
    m.clickFlag = false;
    m.currentPressed = true;
    f.buttonWentDown[1] = true;
  } else {
    Unswallow(MakeInputCode(0, kDeviceMouseButton, 1));
    ++m.upCount;
    s.value = 0;
    s.secondValue = 0;
    // A reference, unlike U: the assignments below change lastDownTime itself, and the tests after
    // them see the new value.
    int64_t& L = m.lastDownTime;
    const int64_t U = m.lastUpTime;
    int64_t d;
    if (t - L >= C || m.plainMarker) {
      d = t;
      // Press and previous release carry the same time. Both are moved back by D, so the next
      // press cannot pair with this one.
      if (L == U) {
        d = t - D;
        L = t - D;
      }
    } else if (L == U) {
      d = t - D;
      L = t - D;
    } else {
      // A short click that nothing read as a plain click: it counts as the second state.
      if (!m.toggleLatch) s.secondFlag = true;
      // Both times are moved to the release. The next press then sees a gap of 0, below C, and
      // counts as a double click if it comes within D of this moment.
      L = t;
      d = t;
    }
    m.lastUpTime = d;
    if (m.doubleClickFlag) {
      // As with the other buttons, a finished double click is moved D into the past so that a
      // third press starts afresh.
      L = t - D;
      m.lastUpTime = t - D;
    }
    m.toggleLatch = false;
    m.clickFlag = m.plainMarker && !m.doubleClickFlag && t - L < D;
    m.doubleClickFlag = false;
  }
  s.click = m.clickFlag;
  s.doubleClick = m.doubleClickCount > 0;
}

void Input::ProcessMouse(uint32_t frameMs) {
  InputDeviceFrame& f = GInputDeviceFrame();
  // Must run before the packets are read, because MouseButton adds to the counts it clears.
  ResetMouseFrame();
  // The movement is divided by the frame time below, so it may not be 0.
  if (frameMs < 1) frameMs = 1;
  if (!(Windowed() && IsAppPaused())) GInputDeviceFunctions->BringMainWindowToFront();

  int64_t wheelSum = 0;
  float dx = 0, dy = 0;
  if (GInputDeviceFunctions->IsUserInputEnabled() && !state.keyboardSuspended && blockCounter <= 0) {
    RawMousePacket p;
    while (PopRawMousePacket(&p)) {
      const platform::RawMouse& r = p.mouse;
      if (r.buttonFlags & platform::kRawMouseWheel) wheelSum += r.buttonData;
      const int first = f.swappedButtons ? 1 : 0;
      const int second = f.swappedButtons ? 0 : 1;
      struct Pair {
        uint16_t downFlag, upFlag;
        int button;
      };
      const Pair pairs[5] = {{platform::kRawMouseButton1Down, platform::kRawMouseButton1Up, first},
                             {platform::kRawMouseButton2Down, platform::kRawMouseButton2Up, second},
                             {platform::kRawMouseButton3Down, platform::kRawMouseButton3Up, 2},
                             {platform::kRawMouseButton4Down, platform::kRawMouseButton4Up, 3},
                             {platform::kRawMouseButton5Down, platform::kRawMouseButton5Up, 4}};
      for (const Pair& pair : pairs) {
        // If one packet carries both flags of a button, it is taken as a press followed by a
        // release.
        if (r.buttonFlags & pair.downFlag) MouseButton(pair.button, true, p.tick);
        if (r.buttonFlags & pair.upFlag) MouseButton(pair.button, false, p.tick);
      }
      dx += static_cast<float>(r.lastX);
      dy += static_cast<float>(r.lastY);
    }
  } else {
    // Packets that arrive while input is not read are dropped, not applied once it is again.
    ClearRawMousePackets();
  }

  // Buttons after the frame's events.
  const uint32_t now = GInputDeviceFunctions->Now();
  const int64_t D = f.doubleClickTime;
  const int64_t C = f.ClickThreshold();
  {
    MouseButtonFrameState& m = f.buttons[1];
    InputMouseButtonState& s = state.mouseButtons[1];
    const int64_t L = m.lastDownTime, U = m.lastUpTime;
    // A short click that was held back in case a second press followed. With a press at 1000, a
    // release at 1080, C at 150 and D at 500, it is given up as a double click at 1500 and raises
    // secondFlag. Setting the release time equal to the press time makes this happen once only.
    if (U > L && m.plainMarker && U - L < C && static_cast<int64_t>(now) - L >= D) {
      m.lastUpTime = L;
      s.secondFlag = true;
      m.toggleLatch = true;
    }
    // A release time older than the press time means the button is still down. After C it counts
    // as a hold.
    if (U < L && static_cast<int64_t>(now) - L >= C) s.secondValue = 1;
  }
  for (int b = 0; b < 8; ++b) {
    MouseButtonFrameState& m = f.buttons[b];
    InputMouseButtonState& s = state.mouseButtons[b];
    if (m.clickFlag) {
      // A plain click stays visible as secondValue until 200 ms after the release, then both
      // values drop to 0.
      if (static_cast<int64_t>(now) - m.lastUpTime < 200) {
        s.secondValue = 1;
      } else {
        s.value = 0;
        s.secondValue = 0;
        m.clickFlag = false;
      }
    }
    // The markers last for one frame. Whoever depends on them has to set them again before the
    // next call.
    m.plainMarker = m.secondMarker = m.secondTriggerMarker = false;
    s.click = m.clickFlag;
  }
  for (int b = 0; b < 3; ++b) f.buttonAboveZero[b] = state.mouseButtons[b].value > 0;

  // Movement.
  const float seconds = static_cast<float>(frameMs) * 0.001f;
  f.samples[f.sampleIndex] = MouseSample{seconds, dx, dy};
  // Remembered before the index moves on, as the averaging starts here and goes back in time.
  const int newest = f.sampleIndex;
  f.sampleIndex = (f.sampleIndex + 1) % 100;
  f.sampleCount = std::min(f.sampleCount + 1, 100);
  float mx, my;
  if (mouseSmoothing > 0) {
    const float limit = static_cast<float>(mouseSmoothing);
    auto smooth = [&](bool xAxis) {
      float sum = 0, time = 0;
      for (int n = 0; n < std::min(f.sampleCount, 99); ++n) {
        // Adding 100 keeps the index from going negative: with the newest at 2, five steps back is
        // 97.
        const MouseSample& s = f.samples[(newest - n + 100) % 100];
        const float delta = xAxis ? s.dx : s.dy;
        // The newest sample is always used. Older ones are added until the total would reach 0.2
        // s, so 30 ms frames give six samples (0.18 s), or until one exceeds the limit. The two
        // axes are averaged separately and may stop at different samples.
        if (n > 0 && (time + s.seconds >= 0.2f || std::fabs(delta) > limit)) break;
        sum += delta;
        time += s.seconds;
      }
      return time > 0 ? sum / time : 0.0f;
    };
    mx = smooth(true);
    my = smooth(false);
  } else {
    mx = dx / seconds;
    my = dy / seconds;
  }
  mx *= mouseSensitivityX * 1.5f * 0.001f;
  my *= mouseSensitivityY * 1.5f * 0.001f;
  ShapeMouseMovement(mx, my);
  float* axes = state.mouseAxes;
  // Each direction has its own value that is never negative, and at most one of a pair is above 0:
  // an mx of -0.5 gives 2 in the first and 0 in the second.
  axes[0] = axes[1] = axes[2] = axes[3] = 0;
  if (mx < 0) axes[0] = -4 * mx;
  else axes[1] = 4 * mx;
  my *= 1.5f;
  if (my < 0) axes[2] = -my;
  else axes[3] = my;
  for (int d = 0; d < 4; ++d) {
    if (axes[d] < 2.0f) state.mouseAxisTrigger[d] = true;
    f.halfAxisCurrent[d] = axes[d] > 0;
  }

  // Activity.
  f.lastMouseProcessing = now;
  // Movement on an axis whose sensitivity is 0 does not count as activity. A button among the
  // first three that is held down does, in every frame.
  if (dx * mouseSensitivityX != 0 || dy * mouseSensitivityY != 0 || f.buttonAboveZero[0] || f.buttonAboveZero[1] ||
      f.buttonAboveZero[2]) {
    f.lastMouseInput = now;
  }

  // Wheel: this frame's notches; the negative part is wheel-up, the positive wheel-down.
  f.wheel += static_cast<float>(wheelSum) * 0.01f;
  // A raw sum of 120 gives 1.2 in the second value, and -120 gives 1.2 in the first. The other one
  // is 0.
  state.mouseWheel[0] = std::max(0.0f, -f.wheel);
  state.mouseWheel[1] = std::max(0.0f, f.wheel);
  f.halfAxisCurrent[4] = state.mouseWheel[0] > 0;
  f.halfAxisCurrent[5] = state.mouseWheel[1] > 0;

  // The game cursor follows the frame's movement, counted in pixels of an 800 x 600 screen (as
  // the dialogs' cursor sizes are), and stays on the screen.
  f.cursorX += dx * (2.0f / 800.0f);
  // The screen is 2 units high, so 300 counts move the cursor by 1, half its height. Sensitivity
  // and smoothing play no part here.
  f.cursorY += dy * (2.0f / 600.0f);
  float l, t, r, b;
  GInputDeviceFunctions->UIRectangle(l, t, r, b);
  // An empty rectangle would divide by zero, so the cursor is then left unlimited.
  if (r != l && b != t) {
    // The screen edges are expressed in units of the UI rectangle. A rectangle from 0 to 1 gives
    // -1 and 1, one from 0.25 to 0.75 gives -2 and 2. The minimum and maximum keep the limits in
    // order when the rectangle is mirrored, as clamp requires.
    f.cursorX = std::clamp(f.cursorX, std::min(2 * l / (l - r) - 1, 2 * (1 - l) / (r - l) - 1),
                           std::max(2 * l / (l - r) - 1, 2 * (1 - l) / (r - l) - 1));
    f.cursorY = std::clamp(f.cursorY, std::min(2 * t / (t - b) - 1, 2 * (1 - t) / (b - t) - 1),
                           std::max(2 * t / (t - b) - 1, 2 * (1 - t) / (b - t) - 1));
  }
}

bool KeyboardCancelCheck() {
  static uint32_t lastRun = 0;
  static bool ran = false;
  const uint32_t now = GInputDeviceFunctions->Now();
  // Answers true for "carry on". The keyboard is looked at only once in 200 ms, so a long task can
  // call this often, and an Escape press may be noticed up to that much later.
  if (ran && now - lastRun < 200) return true;
  const uint32_t frame = ran ? now - lastRun : 0;
  ran = true;
  lastRun = now;
  Input& input = GInput();
  const int block = input.blockCounter;
  // With a block in force ProcessKeyboard would reset the keys and drop the events, so the counter
  // is set to 0 for this one call and put back afterwards.
  input.blockCounter = 0;
  input.ProcessKeyboard(now, frame);
  input.blockCounter = block;
  if (input.state.keys[1].pressed) {
    // The press is used up here, so that code reading the keys later does not act on the same
    // Escape again.
    input.state.keys[1].pressed = false;
    return false;
  }
  return !(QuitRequested || AppClosing);
}
