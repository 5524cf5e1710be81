/*
 * Polls four controller slots, turns the active one into a JoystickReading and drives its rumble
 * motors. ReadState does the main work in a fixed order: poll, choose the active slot, shape the
 * sticks, fill the values, refresh the motors, then compare with the thresholds to find presses
 * and releases. SetEngine and SetSurface only store a strength, which reaches the motors at the
 * next UpdateMotors; ForceKick and StartEffects call it at once. Times are unsigned millisecond
 * ticks compared by difference, so they keep working when the counter wraps.
 */
#include "app/input/devices/xcontroller.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/input/devices/device_frame.hpp"
#include "app/input/input_names.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"

namespace {

// The position is the index into both the thresholds and the reading's values, so this order must
// match kButtonBits.
const char* const kButtonZoneNames[16] = {
    "deadZone_A",     "deadZone_B",          "deadZone_X",           "deadZone_Y",
    "deadZone_Up",    "deadZone_Down",       "deadZone_Left",        "deadZone_Right",
    "deadZone_Start", "deadZone_Back",       "deadZone_LeftBumper",  "deadZone_RightBumper",
    "deadZone_LeftTrigger", "deadZone_RightTrigger", "deadZone_LeftThumb", "deadZone_RightThumb"};
// Same order as thumbDeadZones.
const char* const kThumbZoneNames[4] = {"LeftX", "LeftY", "RightX", "RightY"};
// Slots 0-15 by button bit.
const uint16_t kButtonBits[16] = {platform::kPadA,     platform::kPadB,         platform::kPadX,
                                  platform::kPadY,     platform::kPadUp,        platform::kPadDown,
                                  platform::kPadLeft,  platform::kPadRight,     platform::kPadStart,
                                  platform::kPadBack,  platform::kPadLeftShoulder, platform::kPadRightShoulder,
                                  0,                   0,                       platform::kPadLeftThumb,
                                  platform::kPadRightThumb};

const ParamEntry* PadFind(const ParamClass& cls, const char* name) {
  ParamEntryPtr entry = cls.FindEntry(name);
  return entry.IsNull() ? nullptr : entry.GetPointer();
}
const ParamClass* PadFindClass(const ParamClass& cls, const char* name) {
  const ParamEntry* e = PadFind(cls, name);
  return e ? e->GetClassInterface() : nullptr;
}
// A configuration fraction scaled into 0..32767; NaN and out-of-range values clamp.
int32_t Scaled(float value, float scale) {
  const float v = value * scale;
  // Negated so that NaN, which fails every ordered comparison, also ends up as 0.
  if (!(v >= 0)) return 0;
  return static_cast<int32_t>(std::min(std::lround(v), 32767L));
}

// Decides whether a controller counts as being used. The comparison is with the previous poll, so
// small jitter on a resting stick or trigger does not make its slot look recently used. The mask
// leaves bits 10 and 11 out.
bool Noticeable(const platform::ControllerState& a, const platform::ControllerState& b) {
  return ((a.buttons ^ b.buttons) & 0xF3FF) != 0 || std::abs(a.leftTrigger - b.leftTrigger) > 10 ||
         std::abs(a.rightTrigger - b.rightTrigger) > 10 || std::abs(a.thumbLX - b.thumbLX) >= 1000 ||
         std::abs(a.thumbLY - b.thumbLY) >= 1000 || std::abs(a.thumbRX - b.thumbRX) >= 1000 ||
         std::abs(a.thumbRY - b.thumbRY) >= 1000;
}

}  // namespace

ControllerTypeTables DefaultControllerTables() {
  ControllerTypeTables t;
  for (int j = 0; j < 32; ++j) {
    // Slots 12 and 13 are the triggers, 16 and up the stick halves. Press lies above release in
    // each pair, so a value hovering near one threshold does not flicker.
    if (j == 12 || j == 13) t.thresholds[j] = {24576, 16384};
    else if (j >= 16) t.thresholds[j] = {16384, 12288};
    else t.thresholds[j] = {8192, 6144};
  }
  t.thumbDeadZones[0] = 6881;
  t.thumbDeadZones[1] = 7536;
  t.thumbDeadZones[2] = 6881;
  t.thumbDeadZones[3] = 7536;
  return t;
}

int32_t ApplyStickDeadZone(int32_t value, int32_t deadZone) {
  // The upper limit keeps the divisor below at least 1. With a zone of 6881, 20000 becomes 13119 *
  // 32767 / 25886 = 16606, and 32767 stays 32767, so output rises from 0 at the zone's edge
  // without a jump.
  const int32_t z = std::clamp(deadZone, 0, 32766);
  const int32_t magnitude = std::min(std::abs(value), 32767);
  if (magnitude <= z) return 0;
  const int32_t scaled =
      static_cast<int32_t>(std::lrint(static_cast<double>(magnitude - z) * 32767.0 / (32767.0 - z)));
  return value < 0 ? -scaled : scaled;
}

void StretchStickToSquare(int32_t& x, int32_t& y) {
  const double fx = x / 32767.0, fy = y / 32767.0;
  // The factor is sqrt(1 + (minor / major)²): 1 along an axis, about 1.414 on the diagonal, where
  // (23170, 23170) becomes (32767, 32767). A centred stick skips both divisions and keeps factor
  // 1.
  double factor = 1;
  if (fy * fy > fx * fx) factor = std::sqrt(fx * fx / (fy * fy) + 1);
  else if (fx * fx > 0) factor = std::sqrt(fy * fy / (fx * fx) + 1);
  x = static_cast<int32_t>(std::clamp(std::lrint(x * factor), -32767L, 32767L));
  y = static_cast<int32_t>(std::clamp(std::lrint(y * factor), -32767L, 32767L));
}

void RumbleMotorSpeeds(const float c[6], float engine, float surface, float weapon, float* left, float* right) {
  // The strongest source wins; sources are not added. Even coefficients feed the left motor, odd
  // ones the right.
  float l = 65535.0f * std::max({c[0] * engine, c[2] * surface, c[4] * weapon});
  float r = 65535.0f * std::max({c[1] * engine, c[3] * surface, c[5] * weapon});
  // Weak requests are switched off and slightly stronger ones raised to a floor. Left: below 20%
  // is off, 20% to 30% becomes 30%. Right: below 10% is off, 10% to 25% becomes 25%. A product of
  // 0.22 therefore runs the left motor at 19660.5 and the right at 16383.75.
  if (l < 13107.0f) l = 0;
  else if (l < 19660.5f) l = 19660.5f;
  if (r < 6553.5f) r = 0;
  else if (r < 16383.75f) r = 16383.75f;
  *left = std::clamp(l, 0.0f, 65535.0f);
  *right = std::clamp(r, 0.0f, 65535.0f);
}

// A null argument selects the built-in slots. A supplied object must outlive this one, because the
// destructor may still stop the rumble through it.
XController::XController(ControllerSlots* slots) : slots_(slots ? slots : &defaultSlots_) {
  for (ControllerTypeTables& t : tables_) t = DefaultControllerTables();
}

XController::~XController() {
  if (active_ >= 0) StopRumble(active_);
}

void XController::LoadRumbleCoefficients(const ParamClass* mainConfig) {
  for (SlotState& s : slot_) {
    s = SlotState();
    // Marks each slot as worth asking, so the next ReadState polls all four.
    s.connected = true;
  }
  active_ = -1;
  lastProbe_ = GInputDeviceFunctions->Now();
  started_ = true;
  resetPending_ = true;
  engine_ = surface_ = 0;
  engineOn_ = surfaceOn_ = false;
  kickStart_ = kickEnd_ = kickInverse_ = 0;
  kickStartTime_ = kickEndTime_ = 0;
  std::fill(std::begin(previousPressed_), std::end(previousPressed_), false);
  // Cleared before the lookup, so a missing configuration, class or entry leaves a coefficient of
  // 0 and that source silent on that motor.
  std::fill(std::begin(coefficients_), std::end(coefficients_), 0.0f);
  if (!mainConfig) return;
  const ParamClass* rumble = PadFindClass(*mainConfig, "CfgRumble");
  if (!rumble) return;
  const char* const names[6] = {"coefEngineToLeft",  "coefEngineToRight", "coefSurfaceToLeft",
                                "coefSurfaceToRight", "coefWeaponToLeft",  "coefWeaponToRight"};
  for (int i = 0; i < 6; ++i) {
    if (const ParamEntry* e = PadFind(*rumble, names[i])) {
      const float v = e->GetFloat();
      coefficients_[i] = std::isfinite(v) ? v : 0.0f;
    }
  }
}

void XController::LoadDeadZones(const ParamClass& scheme) {
  for (int type = 0; type < 3; ++type) {
    ControllerTypeTables& t = tables_[type];
    // Starting from the defaults keeps values of a previously loaded scheme from surviving where
    // this one has no entry.
    t = DefaultControllerTables();
    const ParamClass* cls = PadFindClass(scheme, GetControllerKindNames()[type].name.CStr());
    if (!cls) continue;
    if (const ParamClass* buttons = PadFindClass(*cls, "ButtonDeadZones")) {
      for (int j = 0; j < 16; ++j) {
        const ParamEntry* e = PadFind(*buttons, kButtonZoneNames[j]);
        if (!e || !e->IsArray() || e->GetSize() < 2) continue;
        // The array holds press, then release. The factor 128 matches the trigger scaling in
        // ReadState: a configured 64 becomes 8192.
        t.thresholds[j] = {Scaled((*e)[0].GetFloat(), 128), Scaled((*e)[1].GetFloat(), 128)};
      }
    }
    if (const ParamClass* thumbs = PadFindClass(*cls, "ThumbStickDeadZones")) {
      for (int k = 0; k < 4; ++k) {
        if (const ParamEntry* e = PadFind(*thumbs, kThumbZoneNames[k])) t.thumbDeadZones[k] = Scaled(e->GetFloat(), 32767);
      }
    }
  }
}

bool XController::ReadState(JoystickReading& reading) {
  reading = JoystickReading();
  const uint32_t now = GInputDeviceFunctions->Now();
  // A slot that reported no controller is skipped until this retry, so a newly plugged one can
  // take about five seconds to appear.
  if (now - lastProbe_ > 5000) {
    for (SlotState& s : slot_) s.connected = true;
    lastProbe_ = now;
  }
  for (int i = 0; i < 4; ++i) {
    SlotState& s = slot_[i];
    if (!s.connected) continue;
    platform::ControllerState state;
    const uint32_t result = slots_->GetState(i, &state);
    if (result == platform::kControllerNotConnected) s.connected = false;
    // Any error clears the state, so held buttons read as released, but only "not connected" stops
    // further polling of the slot.
    if (result != 0) state = platform::ControllerState();
    else if (Noticeable(state, s.last)) s.changeTime = now;
    s.last = state;
  }
  // While a hold is in place the choice is frozen, even if the active controller disconnects.
  if (hold_ <= 0) {
    int candidate = -1;
    for (int i = 0; i < 4; ++i) {
      // The most recently used slot wins; on a tie the lower number stays.
      if (slot_[i].connected && (candidate < 0 || static_cast<int32_t>(slot_[i].changeTime - slot_[candidate].changeTime) > 0))
        candidate = i;
    }
    // A connected active controller is replaced only when the other's last change is more than
    // 1000 ms newer. If the active one last changed at 5000, a change elsewhere at 5900 does not
    // switch, one at 6001 does. With no connected active controller the candidate is taken at
    // once.
    if (candidate < 0) {
      active_ = -1;
    } else if (candidate != active_ &&
               (active_ < 0 || !slot_[active_].connected ||
                static_cast<int32_t>(slot_[candidate].changeTime - slot_[active_].changeTime) > 1000)) {
      // Must come before active_ changes: UpdateMotors addresses only the active slot, so the old
      // controller would keep its last speeds.
      if (active_ >= 0) StopRumble(active_);
      active_ = candidate;
    }
  }
  // Having no controller is not a failure: the reading keeps its initial contents.
  if (active_ < 0) return true;
  const SlotState& s = slot_[active_];
  const ControllerTypeTables& t = Tables(s.type);
  const platform::ControllerState& p = s.last;
  int32_t lx = ApplyStickDeadZone(p.thumbLX, t.thumbDeadZones[0]);
  int32_t ly = ApplyStickDeadZone(p.thumbLY, t.thumbDeadZones[1]);
  int32_t rx = ApplyStickDeadZone(p.thumbRX, t.thumbDeadZones[2]);
  int32_t ry = ApplyStickDeadZone(p.thumbRY, t.thumbDeadZones[3]);
  StretchStickToSquare(lx, ly);
  StretchStickToSquare(rx, ry);
  int32_t* v = reading.values;
  for (int j = 0; j < 16; ++j) {
    // Slots 12 and 13 have no button bit; the triggers fill them below.
    if (kButtonBits[j]) v[j] = (p.buttons & kButtonBits[j]) ? 0x7FFF : 0;
  }
  // A trigger at 192 gives 24576, which equals the default press threshold and is not yet a press;
  // 193 is.
  v[12] = p.leftTrigger * 128;
  v[13] = p.rightTrigger * 128;
  // Each axis is split into a positive half (16 to 19) and a negative half (20 to 23), so a stick
  // direction can be thresholded like a button. At most one half of a pair is above 0.
  v[16] = std::max(0, lx);
  v[17] = std::max(0, ly);
  v[18] = std::max(0, rx);
  v[19] = std::max(0, ry);
  v[20] = std::max(0, -lx);
  v[21] = std::max(0, -ly);
  v[22] = std::max(0, -rx);
  v[23] = std::max(0, -ry);
  reading.axes[0] = static_cast<float>(lx);
  reading.axes[1] = static_cast<float>(ly);
  reading.axes[2] = static_cast<float>(rx);
  reading.axes[3] = static_cast<float>(ry);
  // Kicks have no timer of their own; this regular call makes them fade and end.
  UpdateMotors();
  for (int j = 0; j < 32; ++j) {
    // The threshold depends on the previous state. A stick half at 14000, with the default 16384 /
    // 12288, stays pressed if it was pressed but does not start a press.
    const bool pressed = v[j] > (previousPressed_[j] ? t.thresholds[j].release : t.thresholds[j].press);
    reading.pressed[j] = pressed;
    reading.newlyPressed[j] = pressed && !previousPressed_[j];
    reading.newlyReleased[j] = !pressed && previousPressed_[j];
    previousPressed_[j] = pressed;
  }
  return true;
}

void XController::SetEngine(float strength, float frequency) {
  (void)frequency;
  engine_ = std::fabs(strength);
  engineOn_ = true;
}

void XController::SetSurface(float strength) {
  surface_ = std::fabs(strength);
  surfaceOn_ = true;
}

void XController::ForceKick(float start, float end, float duration) {
  const uint32_t now = GInputDeviceFunctions->Now();
  kickStart_ = start;
  kickStartTime_ = now;
  // The cap of 86400000 ms keeps the end time within the signed range that UpdateMotors relies on.
  // A duration of zero or less ends the kick at its start.
  const double ms = duration > 0 ? std::nearbyint(static_cast<double>(duration) * 1000.0) : 0;
  kickEndTime_ = now + static_cast<uint32_t>(std::clamp(ms, 0.0, 86400000.0));
  kickEnd_ = duration > 0 ? end : 0;
  // Share of the kick that passes per millisecond: 0.002 for half a second.
  kickInverse_ = duration > 0 ? 0.001f / duration : 0;
  UpdateMotors();
}

void XController::StartEffects() {
  started_ = true;
  UpdateMotors();
}

void XController::StopEffects() {
  if (started_ && resetPending_) {
    resetPending_ = false;
    // A zero-length kick ends a running one and sends the new speeds immediately.
    ForceKick(0, 0, 0);
  }
  started_ = false;
}

void XController::UpdateMotors() {
  const uint32_t now = GInputDeviceFunctions->Now();
  const float e = engineOn_ ? engine_ : 0;
  const float s = surfaceOn_ ? surface_ : 0;
  float w = 0;
  if (static_cast<int32_t>(now - kickEndTime_) < 0) {
    // Linear blend from start to end strength. A kick from 1 to 0 over 0.5 s has f = 0.5 and
    // strength 0.5 after 250 ms.
    const float f = static_cast<float>(now - kickStartTime_) * kickInverse_;
    w = std::fabs(kickStart_ * (1 - f) + f * kickEnd_);
  }
  float left = 0, right = 0;
  RumbleMotorSpeeds(coefficients_, e, s, w, &left, &right);
  leftSpeed_ = static_cast<uint16_t>(std::lrint(left));
  rightSpeed_ = static_cast<uint16_t>(std::lrint(right));
  // The speeds are stored above even when there is no controller to receive them.
  if (active_ >= 0 && slot_[active_].connected) slots_->SetState(active_, leftSpeed_, rightSpeed_);
}

void XController::StopRumble(int slot) {
  // A busy controller is asked again until it takes the request (bounded: a device that stays
  // busy does not hold the frame).
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (slots_->SetState(slot, 0, 0) != platform::kControllerBusy) break;
  }
}

int XController::ControllerType() const { return active_ < 0 ? 0 : slot_[active_].type; }

uint32_t XController::ConnectedTypes() const {
  uint32_t mask = 0;
  for (const SlotState& s : slot_) {
    // Controllers of the same type share a bit. Slots start as connected, so before the first
    // ReadState the mask also covers slots not yet asked.
    if (s.connected) mask |= 1u << s.type;
  }
  return mask;
}

// Uses the states stored by the last ReadState, before dead zones, without asking the slots again.
// Buttons merge: A on one controller and B on another read as both held.
bool XController::CombinedRawState(int type, platform::ControllerState* state) const {
  *state = platform::ControllerState();
  bool any = false;
  for (const SlotState& s : slot_) {
    if (!s.connected || s.type != type) continue;
    any = true;
    state->buttons |= s.last.buttons;
    state->leftTrigger |= s.last.leftTrigger;
    state->rightTrigger |= s.last.rightTrigger;
    state->thumbLX = static_cast<int16_t>(state->thumbLX | s.last.thumbLX);
    state->thumbLY = static_cast<int16_t>(state->thumbLY | s.last.thumbLY);
    state->thumbRX = static_cast<int16_t>(state->thumbRX | s.last.thumbRX);
    state->thumbRY = static_cast<int16_t>(state->thumbRY | s.last.thumbRY);
    state->packet |= s.last.packet;
  }
  return any;
}
