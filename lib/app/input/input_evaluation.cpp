// Evaluation of user actions against the live device state: values, axes, triggers, levels,
// combinations with modifiers and the used and swallowed inputs.

#include <algorithm>
#include <cmath>

#include "app/input/input.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "app/input/devices/device_frame.hpp"
#include "app/input/devices/input_devices.hpp"

namespace {

// A query at `level` raises the input's request and is answered only at the granted level.
bool PassLevel(uint8_t& requested, uint8_t granted, uint8_t level) {
  // Requests gathered during one poll become the granted level in the next, through MoveLevels. A
  // first query at level 2 therefore fails, but from the next poll it succeeds and queries at
  // level 1 for that input fail. The higher level has to be asked for again in each poll to stay
  // granted.
  if (level > requested) requested = level;
  return granted == level;
}

float DeadZone(float v, float d) {
  if (std::fabs(v) < d) return 0.0f;
  if (d >= 1.0f) return 0.0f;
  return v >= 0 ? (v - d) / (1 - d) : (v + d) / (1 - d);
}

// Curves are asked for non-negative inputs only. The sign is taken off before the call and put
// back after it, so the response is the same in both directions.
float Mirror(const IActionResponseCurve& c, float x, float zoom, bool inverse) {
  const float m = inverse ? c.Inverse(std::fabs(x), zoom) : c.Forward(std::fabs(x), zoom);
  return x < 0 ? -m : m;
}

bool ScaledAction(UserAction a) {
  static const char* const kNames[] = {"AimRight",     "AimLeft",         "AimUp",         "AimDown",
                                       "CarRight",     "CarLeft",         "HeliForward",   "HeliBack",
                                       "HeliCyclicLeft", "HeliCyclicRight", "HeliLeft",    "HeliRight",
                                       "AimHeadRight", "AimHeadLeft",     "AimHeadUp",     "AimHeadDown",
                                       "CarAimRight",  "CarAimLeft",      "CarAimUp",      "CarAimDown",
                                       "SeagullForward", "SeagullBack"};
  // Matched by name and not by action number, ignoring case. Renaming one of these actions in the
  // description table without changing this list would silently take away its scaling.
  const char* name = GetUserActionDesc(a)->name;
  for (const char* n : kNames) {
    if (EqualTextNoCase(n, name)) return true;
  }
  return false;
}

}  // namespace


float ActionValue::Evaluate(float zoom) const {
  // Curves built from hostile numbers (infinite points, a negative gamma factor) can give NaN;
  // consumers get 0 instead.
  const float result = EvaluateUnchecked(zoom);
  return std::isnan(result) ? 0.0f : result;
}

float ActionValue::EvaluateUnchecked(float zoom) const {
  const float x = value;
  const float s = scale;
  const float o = offset;
  // Without a curve the value is just scaled, and the offset plays no part.
  if (curve.IsNull()) return s * x;
  const IActionResponseCurve& c = *curve;
  // The remapping below is needed just when the input pushes in the same direction as the offset.
  // With a zero offset, a zero input or opposite signs, the curve is applied directly.
  if (o * x <= 0) return s * Mirror(c, x, zoom, false);
  // p is the input at which the scaled curve alone would give the offset. The two final branches
  // use it as their new zero point. w is its size held between 0.3 and 0.5, and inputs smaller
  // than w follow a straight line through zero.
  const float p = Mirror(c, o / s, zoom, true);
  const float w = std::clamp(std::fabs(p), 0.3f, 0.5f);
  if (std::fabs(x) < w) return x * (s * Mirror(c, w, zoom, false) + std::fabs(o)) / w;
  // Both ends of the remapped range are guarded: a p of 1 or -1 would divide by zero.
  if (x >= p) return 1 - p != 0 ? s * Mirror(c, (x - p) / (1 - p), zoom, false) + o : o;
  // The mirrored case, which stretches the range from -1 to p. With a linear curve, scale 1 and
  // offset -0.2, an input of -0.6 gives 0.4 / 0.8 = 0.5, which is negated and ends at -0.7.
  return p + 1 != 0 ? -s * Mirror(c, (p - x) / (p + 1), zoom, false) + o : o;
}

bool Input::Used(InputCode code, uint8_t level) const {
  for (const UsedInput& u : used_) {
    // The level is part of the match: an input used by a query at one level still counts as unused
    // for a query at another.
    if (u.code == code && u.level == level) return true;
  }
  return false;
}

void Input::MarkUsed(InputCode code, uint8_t level) {
  if (!Used(code, level)) used_.push_back(UsedInput{code, level});
}

bool Input::Swallowed(InputCode code) const { return std::find(swallowed_.begin(), swallowed_.end(), code) != swallowed_.end(); }

// A modifier code counts only while its modifier key is down; it then keeps the combination
// active for this frame and the next.
bool Input::ModifierDown(InputCode code) {
  const uint32_t modifier = InputModifier(code);
  if (modifier == 0) return true;
  // When the modifier is up the combination is not recorded or refreshed, so it stops holding back
  // the plain key as soon as the modifier is released.
  if (state.keys[modifier].value <= 0) return false;
  for (Combination& c : combinations_) {
    if (c.code == code) {
      // An age of 2 survives one call of AgeCombinations and is removed by the second. A known
      // combination is refreshed in place, so each code appears once in the list.
      c.age = 2;
      return true;
    }
  }
  combinations_.push_back(Combination{code, 2});
  return true;
}

// While a modifier is held, its combinations take the key away from actions bound to the key
// alone. Just combinations that were asked for recently are in the list. Since they last into the
// next frame, a plain key queried before its combination is still held back.
bool Input::ComboBlocks(InputCode plainKey) const {
  for (const Combination& c : combinations_) {
    if (InputWithoutModifier(c.code) == plainKey && state.keys[InputModifier(c.code)].value > 0) return true;
  }
  return false;
}

InputJoystickState* Input::FindJoystick(InputCode code) {
  const int offset = static_cast<int>(InputJoystickOffset(code));
  for (InputJoystickState& j : state.joysticks) {
    // A stick in mode 2 is treated as if it were absent, so none of its buttons, axes or hats give
    // a value or a trigger.
    if (j.offset == offset) return j.mode == 2 ? nullptr : &j;
  }
  return nullptr;
}

bool Input::IsGameControllerEnabled() const { return GInputFunctions->GameControllerPresent() && !customScheme; }

// Adds the value of one code to the sum for its kind of device. The sums are kept apart because
// GetActionValueRaw weighs them against each other. Any early return leaves all sums unchanged.
void Input::ReadCode(InputCode code, UserAction action, bool respectBlock, bool markUsed, float multiplier,
                     uint8_t level, Sums& sums) {
  if (respectBlock && blockCounter > 0) return;
  const uint32_t device = InputDevice(code);
  const uint32_t index = InputIndex(code);
  float value = 0;
  // Keys, mouse buttons and hats stay with this default; the cases for analog devices and joystick
  // buttons choose another sum.
  float* sum = &sums.digital;
  bool skipUsedCheck = false;
  switch (device) {
    case kDeviceKeyboard: {
      if (state.keyboardSuspended) return;
      if (!ModifierDown(code)) return;
      const InputCode plain = InputWithoutModifier(code);
      // Just a code without a modifier can be held back by a combination or by swallowing. The
      // swallowed test uses the low byte, so swallowing a key covers its double-tap code as well.
      if (InputModifier(code) == 0 && (ComboBlocks(plain) || Swallowed(plain & 0xFF))) return;
      const uint32_t key = index & 0xFF;
      if (index >= 512) return;
      InputKeyState& k = state.keys[key];
      // Asked before the double-tap test, so that the request for this level is registered even
      // while no double tap is going on.
      if (!PassLevel(k.requestedLevel, k.grantedLevel, level)) return;
      if (index >= 256 && !k.doubleTap) return;
      value = k.value * multiplier;
      break;
    }
    case kDeviceMouseButtonModifier:
    case kDeviceMouseButton: {
      if (device == kDeviceMouseButtonModifier && !ModifierDown(code)) return;
      const uint32_t button = index & 0x7;
      // Three ranges of eight buttons are accepted: 0 to 7 for the plain button, 128 to 135 for
      // its double click and 256 to 263 for its second state. A double click is an event without a
      // held value, so here it contributes 0.
      if (index >= 0x108 || (index >= 8 && index < 128) || (index >= 136 && index < 256)) return;
      InputMouseButtonState& b = state.mouseButtons[button];
      if (!PassLevel(b.requestedLevel, b.grantedLevel, level)) return;
      // The mouse processing of the next frame learns that an action reads this button: its
      // release then is a click, its press no second state.
      MouseButtonFrameState& marks = GInputDeviceFrame().buttons[button];
      if (index < 8) marks.plainMarker = true;
      else if (index >= 256) marks.secondMarker = true;
      if (Swallowed(MakeInputCode(0, kDeviceMouseButton, button))) return;
      if (index < 8) value = b.value;
      else if (index >= 256) value = b.secondFlag ? b.secondValue : 0;
      if (device == kDeviceMouseButtonModifier) value *= multiplier;
      break;
    }
    case kDeviceJoystickButton: {
      InputJoystickState* j = FindJoystick(code);
      const uint32_t button = index & 0xFF;
      if (!j || button >= 32) return;
      if (!PassLevel(j->buttonRequested[button], j->buttonGranted[button], level)) return;
      value = j->buttons[button];
      sum = &sums.joystick;
      break;
    }
    case kDeviceJoystickAxis: {
      InputJoystickState* j = FindJoystick(code);
      const uint32_t k = index & 0xFF;
      if (!j || k >= 16) return;
      // Each axis is split into two codes, one for each direction, and each gives a value of 0 or
      // more. With axis 2 at -0.5, index 2 gives 0 and index 10 gives 0.5. Keeping the base
      // non-negative also matters for pow, which gives NaN for a negative base with a fractional
      // exponent.
      value = k < 8 ? std::max(0.0f, j->axes[k]) : std::max(0.0f, -j->axes[k - 8]);
      if (static_cast<int>(k) < j->exponentCount) value = std::pow(value, EvaluatedExponent(j->exponents[k]));
      sum = &sums.joystick;
      break;
    }
    case kDeviceJoystickHat: {
      InputJoystickState* j = FindJoystick(code);
      const uint32_t k = index & 0xFF;
      if (!j || k >= 8) return;
      value = j->hat[k] ? 1.0f : 0.0f;
      break;
    }
    case kDeviceGameController: {
      if (!IsGameControllerEnabled() || index >= 32) return;
      if (!PassLevel(state.controllerRequested[index], state.controllerGranted[index], level)) return;
      value = state.controllerValues[index];
      sum = &sums.controller;
      break;
    }
    case kDeviceHeadTracker: {
      if (index >= 12) return;
      value = index < 6 ? std::max(0.0f, state.headAxes[index]) : std::max(0.0f, -state.headAxes[index - 6]);
      if (index == 5 || index == 11) value *= 4;
      sum = &sums.joystick;
      // The reading is taken even if another action has already used this code, so one head
      // movement can drive several actions in the same frame.
      skipUsedCheck = true;
      break;
    }
    case kDeviceMouseAxis: {
      if (index >= 6) return;
      if (!PassLevel(state.mouseAxisRequested[index], state.mouseAxisGranted[index], level)) return;
      uint32_t direction = index;
      // Swaps directions 2 and 3, as 5 - 2 = 3 and 5 - 3 = 2. The level check and the used mark
      // keep working with the code as it was bound.
      if (revMouse && (direction == 2 || direction == 3)) direction = 5 - direction;
      value = direction < 4 ? std::max(0.0f, state.mouseAxes[direction]) / 3 : state.mouseWheel[direction - 4];
      sum = &sums.mouse;
      break;
    }
    default:
      return;
  }
  if (!skipUsedCheck && Used(code, level)) return;
  *sum += value;
  // An idle input is not marked, so it stays open to other actions until it really gives a value.
  if (markUsed && value != 0) MarkUsed(code, level);
  if (device == kDeviceKeyboard && (index & 0x100) && value > 0 && doubleTapHold_[action]) {
    state.keys[index & 0xFF].doubleTapHold = true;
  }
}

// Reads all bindings of the action, then lets one source win: the digital sum or the strongest
// analog one. The result keeps its curve, scale and offset unevaluated, so that a caller can
// combine values or apply a zoom first.
ActionValue Input::GetActionValueRaw(UserAction action, bool respectBlock, bool markUsed, float multiplier,
                                     uint8_t level) {
  ActionValue result;
  const ActionBinding* lists[2] = {};
  const int n = GetActionBindings(action, lists);
  Sums sums;
  for (int l = 0; l < n; ++l) {
    for (InputCode code : lists[l]->keys) ReadCode(code, action, respectBlock, markUsed, multiplier, level, sums);
  }
  result.value = sums.digital;
  const float a = sums.joystick + sums.mouse;
  const float x = sums.controller;
  // Analog input and controller must differ in size for one of them to win. When both are zero, or
  // exactly equal, the digital sum is the answer.
  if ((a == 0 && x == 0) || std::fabs(a) == std::fabs(x)) return result;
  ActionValue candidate;
  bool scaled = false;
  if (std::fabs(a) > std::fabs(x)) {
    // Mouse and joystick are added together for the comparison with the controller, but just the
    // larger of the two supplies the value, with its own dead zone and curve.
    if (std::fabs(sums.mouse) > std::fabs(sums.joystick)) {
      candidate.value = DeadZone(sums.mouse, mouse_[action].deadZone);
      candidate.curve = mouse_[action].curve;
    } else {
      candidate.value = DeadZone(sums.joystick, lists[0]->deadZone);
      candidate.curve = lists[0]->curve;
      scaled = true;
    }
  } else {
    // The second list exists when a controller scheme is active and then supplies dead zone and
    // curve. Otherwise the player's own binding supplies them.
    const ActionBinding* scheme = n > 1 ? lists[1] : lists[0];
    candidate.value = DeadZone(x, scheme->deadZone);
    candidate.curve = scheme->curve;
    scaled = true;
  }
  // The analog value is compared after its curve, and a tie goes to the digital sum. With a key
  // giving 1, a stick evaluated at 0.6 is ignored. The reduction to a third comes after this test
  // and so does not influence which source wins.
  if (std::fabs(candidate.Evaluate(1.0f)) <= std::fabs(sums.digital)) return result;
  if (scaled && ScaledAction(action)) candidate.scale = 1.0f / 3;
  return candidate;
}

float Input::GetActionValue(UserAction action, bool respectBlock, float multiplier, uint8_t level) {
  return GetActionValueRaw(action, respectBlock, false, multiplier, level).Evaluate(1.0f);
}

float Input::GetActionValueMarked(UserAction action, bool respectBlock, float multiplier) {
  return GetActionValueRaw(action, respectBlock, true, multiplier, 1).Evaluate(1.0f);
}

// Both directions are read and marked as used, even if just one of them is moving. With the
// positive action at 0.75 and the negative at 0.25 the value is 0.5. The curve and scale come from
// the positive side if it has any value, and from the negative side otherwise.
ActionValue Input::GetActionAxis(UserAction positive, UserAction negative, bool respectBlock) {
  ActionValue a = GetActionValueRaw(positive, respectBlock, true, 1.0f, 1);
  ActionValue b = GetActionValueRaw(negative, respectBlock, true, 1.0f, 1);
  if (b.value <= 0) return a;
  ActionValue result;
  result.value = a.value - b.value;
  result.offset = 0;
  const ActionValue& source = a.value > 0 ? a : b;
  result.scale = source.scale;
  result.curve = source.curve;
  return result;
}

// Reports the moment an input is triggered, while ReadCode gives its present value. Joystick axes
// and head tracking have no such moment and end in the default case.
bool Input::TriggerCode(InputCode code, bool consume, uint8_t level) {
  const uint32_t device = InputDevice(code);
  const uint32_t index = InputIndex(code);
  switch (device) {
    case kDeviceKeyboard: {
      if (state.keyboardSuspended || index >= 512) return false;
      if (!ModifierDown(code)) return false;
      const InputCode plain = InputWithoutModifier(code);
      if (InputModifier(code) == 0 && (ComboBlocks(plain) || Swallowed(plain & 0xFF))) return false;
      InputKeyState& k = state.keys[index & 0xFF];
      if (!PassLevel(k.requestedLevel, k.grantedLevel, level)) return false;
      return index >= 256 ? k.doubleTap : k.pressed;
    }
    case kDeviceMouseButtonModifier:
    case kDeviceMouseButton: {
      if (device == kDeviceMouseButtonModifier && !ModifierDown(code)) return false;
      if (index >= 0x108 || (index >= 8 && index < 128) || (index >= 136 && index < 256)) return false;
      InputMouseButtonState& b = state.mouseButtons[index & 0x7];
      if (!PassLevel(b.requestedLevel, b.grantedLevel, level)) return false;
      MouseButtonFrameState& marks = GInputDeviceFrame().buttons[index & 0x7];
      // Set before the swallowed test, so the mouse processing learns of the binding even while
      // the button is swallowed.
      if (index < 8) marks.plainMarker = true;
      else if (index >= 256) marks.secondTriggerMarker = true;
      if (Swallowed(MakeInputCode(0, kDeviceMouseButton, index & 0x7))) return false;
      if (index < 8) return b.click;
      if (index < 256) return b.doubleClick;
      return b.secondFlag;
    }
    case kDeviceJoystickButton: {
      InputJoystickState* j = FindJoystick(code);
      const uint32_t button = index & 0xFF;
      if (!j || button >= 32) return false;
      if (!PassLevel(j->buttonRequested[button], j->buttonGranted[button], level)) return false;
      return j->buttonNew[button];
    }
    case kDeviceJoystickHat: {
      InputJoystickState* j = FindJoystick(code);
      return j && (index & 0xFF) < 8 && j->hatNew[index & 0xFF];
    }
    case kDeviceGameController:
      if (!IsGameControllerEnabled() || index >= 32) return false;
      if (!PassLevel(state.controllerRequested[index], state.controllerGranted[index], level)) return false;
      return state.controllerNew[index];
    case kDeviceMouseAxis:
      if (index < 4) {
        // Needs a movement above 2.5 in this direction and a trigger flag that is still set. A
        // consuming query clears the flag, so the same movement does not trigger again until the
        // flag is set elsewhere.
        if (!(std::fabs(state.mouseAxes[index]) > 2.5f && state.mouseAxisTrigger[index])) return false;
        if (consume) state.mouseAxisTrigger[index] = false;
        return true;
      }
      if (index < 6) return state.mouseWheel[index - 4] > 0;
      return false;
    default:
      return false;
  }
}

bool Input::IsActionTriggered(UserAction action, bool consume, bool respectBlock, bool markUsed, uint8_t level,
                              bool swallow) {
  if (action < 0 || action >= kUserActionCount) return false;
  if (consumed_[action]) return false;
  // The mark is set before the block and the bindings are looked at, so a consuming query uses up
  // the action even when the answer is false. Later queries for it fail until ClearConsumed runs.
  if (consume) consumed_[action] = true;
  if (respectBlock && blockCounter > 0) return false;
  const ActionBinding* lists[2] = {};
  const int n = GetActionBindings(action, lists);
  bool any = false;
  for (int l = 0; l < n; ++l) {
    for (InputCode code : lists[l]->keys) {
      // The loop goes on after the first hit, so that each code that triggered is swallowed and
      // marked, and none of them is left to trigger another action.
      if (Used(code, level)) continue;
      if (!TriggerCode(code, consume, level)) continue;
      any = true;
      const uint32_t device = InputDevice(code);
      if (swallow) {
        // Stored without modifier and reduced to the bare key or button, the form in which
        // ReadCode and TriggerCode look it up. Other devices are stored under their full code.
        if (device == kDeviceKeyboard) swallowed_.push_back(InputIndex(code) & 0xFF);
        else if (device == kDeviceMouseButton || device == kDeviceMouseButtonModifier)
          swallowed_.push_back(MakeInputCode(0, kDeviceMouseButton, InputIndex(code) & 0x7));
        else swallowed_.push_back(code);
      }
      if (markUsed) {
        if ((device == kDeviceMouseButton || device == kDeviceMouseButtonModifier) && (InputIndex(code) & 0x7) == 1)
          rightButtonUsed_ = true;
        MarkUsed(code, level);
      }
    }
  }
  return any;
}

// Looks just at whether the input is held. Levels, used marks and swallowing are not considered,
// so asking here neither requests a level nor is refused because of one. A modifier is still
// checked, and that refreshes its combination.
bool Input::ActiveCode(InputCode code) {
  const uint32_t device = InputDevice(code);
  const uint32_t index = InputIndex(code);
  switch (device) {
    case kDeviceKeyboard: {
      if (index >= 512 || !ModifierDown(code)) return false;
      const InputKeyState& k = state.keys[index & 0xFF];
      return k.value > 0 && (index < 256 || k.doubleTap);
    }
    case kDeviceMouseButtonModifier:
    case kDeviceMouseButton: {
      if (device == kDeviceMouseButtonModifier && !ModifierDown(code)) return false;
      const InputMouseButtonState& b = state.mouseButtons[index & 0x7];
      if (index < 8) return b.value > 0;
      if (index >= 256 && index < 264) return b.secondFlag && b.secondValue > 0;
      return false;
    }
    case kDeviceJoystickButton: {
      InputJoystickState* j = FindJoystick(code);
      return j && (index & 0xFF) < 32 && j->buttonPressed[index & 0xFF];
    }
    case kDeviceJoystickHat: {
      InputJoystickState* j = FindJoystick(code);
      return j && (index & 0xFF) < 8 && j->hat[index & 0xFF];
    }
    case kDeviceGameController:
      return IsGameControllerEnabled() && index < 32 && state.controllerPressed[index];
    default:
      return false;
  }
}

bool Input::IsActionActive(UserAction action, bool respectBlock) {
  if (action < 0 || action >= kUserActionCount) return false;
  if (respectBlock && blockCounter > 0) return false;
  const ActionBinding* lists[2] = {};
  const int n = GetActionBindings(action, lists);
  bool any = false;
  for (int l = 0; l < n; ++l) {
    for (InputCode code : lists[l]->keys) {
      if (!ActiveCode(code)) continue;
      any = true;
      // Keeps the double-tap state marked as held for actions listed for it, as ReadCode does, so
      // polling with either method has the same effect on the key. All codes are visited for this
      // reason, even after one was found active.
      if (InputDevice(code) == kDeviceKeyboard && (InputIndex(code) & 0x100) && doubleTapHold_[action])
        state.keys[InputIndex(code) & 0xFF].doubleTapHold = true;
    }
  }
  return any;
}

namespace {
// The fast action counts by itself, and the normal forward action is added just while turbo is
// above 0.5. Values of 0.7 and 0.6 would add up to 1.3 and are cut to 1. Without turbo the result
// is the fast action alone, not normal forward movement.
float Combined(Input& in, UserAction fast, UserAction forward, UserAction turbo, bool respectBlock) {
  float v = in.GetActionValue(fast, respectBlock, 1.0f, 1);
  if (in.GetActionValue(turbo, respectBlock, 1.0f, 1) > 0.5f) v += in.GetActionValue(forward, respectBlock, 1.0f, 1);
  return std::clamp(v, 0.0f, 1.0f);
}
}  // namespace

float Input::GetForwardOnFoot(bool rb) { return Combined(*this, UAMoveFastForward, UAMoveForward, UATurbo, rb); }
float Input::GetForwardHeli(bool rb) { return Combined(*this, UAHeliFastForward, UAHeliForward, UAVehicleTurbo, rb); }
float Input::GetForwardSeagull(bool rb) {
  return Combined(*this, UASeagullFastForward, UASeagullForward, UAVehicleTurbo, rb);
}
float Input::GetForwardCar(bool rb) { return Combined(*this, UACarFastForward, UACarForward, UAVehicleTurbo, rb); }

// Belongs once in each poll. A second call without queries in between would grant level 1
// everywhere, because the first call has already reset the requests to 1.
void Input::MoveLevels() {
  pollNumber_++;
  auto move = [](uint8_t& requested, uint8_t& granted) {
    granted = requested;
    requested = 1;
  };
  for (InputKeyState& k : state.keys) move(k.requestedLevel, k.grantedLevel);
  for (InputMouseButtonState& b : state.mouseButtons) move(b.requestedLevel, b.grantedLevel);
  for (int i = 0; i < 6; ++i) move(state.mouseAxisRequested[i], state.mouseAxisGranted[i]);
  for (int i = 0; i < 32; ++i) move(state.controllerRequested[i], state.controllerGranted[i]);
  for (InputJoystickState& j : state.joysticks) {
    for (int i = 0; i < 32; ++i) move(j.buttonRequested[i], j.buttonGranted[i]);
  }
}

void Input::AgeCombinations() {
  for (Combination& c : combinations_) --c.age;
  combinations_.erase(std::remove_if(combinations_.begin(), combinations_.end(),
                                     [](const Combination& c) { return c.age <= 0; }),
                      combinations_.end());
}

void Input::ClearConsumed() { std::fill(std::begin(consumed_), std::end(consumed_), false); }

void Input::ClearUsedInputs() {
  used_.clear();
  // If button 1 was used in the last round, its double-click code, 128 + 1 = 129, starts the new
  // round as used at level 1. A click that one action has taken therefore does not go on to
  // trigger a double-click action. The flag is cleared here, so this lasts one round.
  if (rightButtonUsed_) {
    used_.push_back(UsedInput{MakeInputCode(0, kDeviceMouseButton, 129), 1});
    rightButtonUsed_ = false;
  }
}

void Input::Unswallow(InputCode code) {
  // Removes all copies, because IsActionTriggered adds codes without checking whether they are
  // already in the list.
  swallowed_.erase(std::remove(swallowed_.begin(), swallowed_.end(), code), swallowed_.end());
}

void Input::SwallowKey(int key) {
  const InputCode code = MakeInputCode(0, kDeviceKeyboard, static_cast<uint32_t>(key) & 0xFF);
  if (!Swallowed(code)) swallowed_.push_back(code);
}

// Answers true on the press, again once the button has been held longer than firstDelay, and then
// after each repeatInterval. With 0.5 and 0.1 seconds, that is at the press, after just over 500
// ms, and then about every 100 ms, as far as the polling allows.
bool Input::IsControllerButtonRepeated(int slot, float firstDelay, float repeatInterval, bool consume,
                                       bool respectBlock) {
  if (respectBlock && blockCounter > 0) return false;
  if (slot < 0 || slot >= 32) return false;
  const uint32_t now = AppTickCount();
  if (state.controllerNew[slot]) {
    if (consume) state.controllerNew[slot] = false;
    // A new press restarts the timing with the long first delay. Without consume the new flag
    // stays set, so another query in the same frame also gets true.
    controllerRepeating_[slot] = false;
    controllerRepeatTime_[slot] = now;
    return true;
  }
  if (!state.controllerPressed[slot]) return false;
  // Unsigned difference: the millisecond clock may wrap.
  const float held = static_cast<float>(now - controllerRepeatTime_[slot]) * 0.001f;
  if (held > (controllerRepeating_[slot] ? repeatInterval : firstDelay)) {
    controllerRepeating_[slot] = true;
    controllerRepeatTime_[slot] = now;
    return true;
  }
  return false;
}

void Input::RaiseCodeFlag(int k, int8_t value) {
  if (k >= 0 && k < kCodeFlagCount) codeFlags_[k] = value;
}

// With clear false this only looks at the flag and leaves it for the next caller. An index outside
// the table reads as 0, and RaiseCodeFlag ignores such an index.
int8_t Input::TakeCodeFlag(int k, bool clear) {
  if (k < 0 || k >= kCodeFlagCount) return 0;
  const int8_t value = codeFlags_[k];
  if (clear) codeFlags_[k] = 0;
  return value;
}

void Input::Reset() {
  // Taken out before the state is replaced, because the list also holds the setup of the connected
  // sticks, which a reset has to keep.
  std::vector<InputJoystickState> joysticks = std::move(state.joysticks);
  state = InputDeviceState();
  state.joysticks = std::move(joysticks);
  for (InputJoystickState& j : state.joysticks) {
    // Offset, mode, exponents and the controller mark describe the stick and are carried over.
    // Everything else, such as axes, buttons, hats and levels, returns to its initial value.
    const int offset = j.offset, mode = j.mode, count = j.exponentCount;
    const bool gc = j.gameController;
    float exponents[16];
    std::copy(std::begin(j.exponents), std::end(j.exponents), exponents);
    j = InputJoystickState();
    j.offset = offset;
    j.mode = mode;
    j.exponentCount = count;
    j.gameController = gc;
    std::copy(std::begin(exponents), std::end(exponents), j.exponents);
  }
  swallowed_.clear();
  std::fill(std::begin(codeFlags_), std::end(codeFlags_), 0);
  std::fill(std::begin(controllerRepeating_), std::end(controllerRepeating_), false);
  // Keys the system reports up are released; the typed-code entry ends.
  ResetDeviceKeys();
  // Force feedback stays off after a reset until a stick moves.
  ForgetJoystickMoves();
}

// The default key lists are still empty at this point, so no action has a key after construction.
// Bindings appear once LoadKeyDefaults has run and the controls are reset or loaded.
Input::Input() {
  Reset();
  ResetControls(nullptr);
}
