/*
 * Reads joysticks, force feedback and game controllers through SDL and offers them as numeric
 * handles and four controller slots. All state sits in one Devices object that StartInputDevices
 * fills and StopInputDevices empties; nothing here takes a lock, so calls must not overlap across
 * threads. Refresh takes new input from SDL, notes changes in the device list and opens
 * controllers into free slots by itself, while joysticks are opened on request by instance id and
 * then found through their handle. PollJoystick does not refresh, so UpdateInputDevices or another
 * refreshing call has to run before it to see new values.
 */
#include "platform/input/input_devices.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace platform {

namespace {

struct Effect {
  SDL_HapticEffect effect{};
  bool playing = false;
};

// One opened joystick. haptic stays null when the device has no usable force feedback, and the
// effect functions refuse on that. deadZone is in ten-thousandths of the half range, and effects
// is keyed by the id SDL gave.
struct OpenStick {
  SDL_Joystick* joystick = nullptr;
  SDL_Haptic* haptic = nullptr;
  int32_t minimum = -32768;
  int32_t maximum = 32767;
  int32_t deadZone[8] = {};
  std::map<int, Effect> effects;
};

// A null controller marks the slot as free. last is the state reported most recently, against
// which GetControllerState decides whether the packet number moves.
struct Slot {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID id = -1;
  ControllerState last;
};

struct Devices {
  bool started = false;
  bool haptics = false;
  bool changed = false;
  std::vector<SDL_JoystickID> present;
  std::map<JoystickHandle, OpenStick> open;
  // Handle 0 is never given out, because OpenJoystick returns it for failure.
  JoystickHandle next = 1;
  Slot slots[4];
};

Devices& TheDevices() {
  static Devices* devices = new Devices;  // never destroyed: read by exit-time shut-down
  return *devices;
}

// The pointer leads into the map entry. std::map keeps its entries in place, so opening or closing
// other joysticks does not disturb it, but erasing this handle does.
OpenStick* Find(JoystickHandle joystick) {
  Devices& d = TheDevices();
  auto it = d.open.find(joystick);
  return it == d.open.end() ? nullptr : &it->second;
}

// Maps -10000..10000 to -32767..32767 and clamps anything beyond. 5000 gives 16383.5, which rounds
// to 16384.
int16_t Level16(int32_t level) {
  const int32_t v = std::clamp(level, -10000, 10000);
  return static_cast<int16_t>(std::lround(v * 32767.0 / 10000.0));
}
uint16_t Saturation16(int32_t level) {
  return static_cast<uint16_t>(std::lround(std::clamp(level, 0, 10000) * 65535.0 / 10000.0));
}
// Whole milliseconds, capped at 65535. The infinite marker is tested before the division, which
// would turn it into an ordinary length; a ramp marked infinite becomes 0, no ramp.
uint16_t Ms16(uint32_t microseconds) {
  if (microseconds == kEffectInfinite) return 0;
  return static_cast<uint16_t>(std::min<uint32_t>(microseconds / 1000, 0xFFFF));
}
uint32_t Length(uint32_t microseconds) {
  return microseconds == kEffectInfinite ? SDL_HAPTIC_INFINITY : microseconds / 1000;
}

SDL_HapticEffect ToSdl(const EffectParameters& p) {
  // SDL_HapticEffect is a union, so it is cleared as raw bytes. Fields not set below, such as the
  // delay and the trigger button, therefore stay 0.
  SDL_HapticEffect e;
  std::memset(&e, 0, sizeof e);
  SDL_HapticDirection direction;
  std::memset(&direction, 0, sizeof direction);
  direction.type = SDL_HAPTIC_CARTESIAN;
  // An effect on axis 0 alone points along X, (1, 0); every other combination points along Y, (0,
  // 1).
  direction.dir[0] = p.axisCount == 1 && p.axis == 0 ? 1 : 0;
  direction.dir[1] = p.axisCount == 1 && p.axis == 0 ? 0 : 1;
  switch (p.kind) {
    case EffectKind::Spring: {
      e.type = SDL_HAPTIC_SPRING;
      e.condition.direction = direction;
      e.condition.length = Length(p.duration);
      for (int a = 0; a < 2 && a < p.axisCount; ++a) {
        e.condition.right_coeff[a] = Level16(p.positiveCoefficient[a]);
        e.condition.left_coeff[a] = Level16(p.negativeCoefficient[a]);
        e.condition.right_sat[a] = Saturation16(p.saturation[a]);
        e.condition.left_sat[a] = Saturation16(p.saturation[a]);
      }
      break;
    }
    case EffectKind::Sine:
    case EffectKind::Square: {
      // SDL has no square wave: a sine of the same period stands in.
      e.type = SDL_HAPTIC_SINE;
      e.periodic.direction = direction;
      e.periodic.length = Length(p.duration);
      // A period under one millisecond would truncate to 0, so it is raised to 1: 500 microseconds
      // gives 1 and 20000 gives 20.
      e.periodic.period = static_cast<uint16_t>(std::clamp<uint32_t>(p.period / 1000, 1, 0xFFFF));
      e.periodic.magnitude = Level16(p.magnitude);
      e.periodic.offset = Level16(p.offset);
      if (p.envelope) {
        // Halving brings the level to the scale that Level16 gives the magnitude: 10000 becomes
        // 65535, then 32767. Without an envelope the levels and lengths keep their zeros.
        e.periodic.attack_level = Saturation16(p.attackLevel) / 2;
        e.periodic.attack_length = Ms16(p.attackTime);
        e.periodic.fade_level = Saturation16(p.fadeLevel) / 2;
        e.periodic.fade_length = Ms16(p.fadeTime);
      }
      break;
    }
    case EffectKind::Constant: {
      e.type = SDL_HAPTIC_CONSTANT;
      e.constant.direction = direction;
      e.constant.length = Length(p.duration);
      e.constant.level = Level16(p.magnitude);
      if (p.envelope) {
        e.constant.attack_level = Saturation16(p.attackLevel) / 2;
        e.constant.attack_length = Ms16(p.attackTime);
        e.constant.fade_level = Saturation16(p.fadeLevel) / 2;
        e.constant.fade_length = Ms16(p.fadeTime);
      }
      break;
    }
  }
  return e;
}

void CloseSlot(Slot& s) {
  if (s.controller) SDL_GameControllerClose(s.controller);
  s = Slot();
}

// Brings the device list, the slots and the input values up to date. Detached controllers are
// closed before new ones are placed, so a slot freed in this pass can be filled in the same pass.
// A controller keeps its slot number as long as it stays attached.
void Refresh() {
  Devices& d = TheDevices();
  if (!d.started) return;
  SDL_JoystickUpdate();
  std::vector<SDL_JoystickID> now;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) now.push_back(SDL_JoystickGetDeviceInstanceID(i));
  // Comparing ids and not counts also catches one device being swapped for another. changed stays
  // set until TakeInputDeviceChange clears it.
  if (now != d.present) {
    d.present = now;
    d.changed = true;
  }
  for (Slot& s : d.slots) {
    if (s.controller && !SDL_GameControllerGetAttached(s.controller)) CloseSlot(s);
  }
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    bool held = false;
    for (const Slot& s : d.slots) held = held || (s.controller && s.id == id);
    if (held) continue;
    for (Slot& s : d.slots) {
      if (s.controller) continue;
      s.controller = SDL_GameControllerOpen(i);
      if (s.controller) s.id = id;
      // Only the first free slot is tried. If the open fails the slot stays free and the next
      // refresh tries again; with four controllers held, a fifth waits until a slot is freed.
      break;
    }
  }
  SDL_GameControllerUpdate();
}

// SDL counts downwards as positive, and the result counts upwards. -32768 has no positive
// counterpart in 16 bits, so it becomes 32767.
int16_t FlipY(int16_t v) { return static_cast<int16_t>(v == -32768 ? 32767 : -v); }

}  // namespace

bool StartInputDevices() {
  Devices& d = TheDevices();
  if (d.started) return true;
  // The game reads the devices whether or not its window has the focus, as the frame decides.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // The stop signals stay with the program's own handler (platform/os/console.hpp).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
  // Force feedback is optional: if it fails to start, joysticks still work and OpenJoystick leaves
  // their haptic pointer null.
  d.haptics = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
  d.started = true;
  d.present.clear();
  d.changed = false;
  // This needs started to be true already, or Refresh would return at once. It records the devices
  // present from the beginning, and clearing changed afterwards keeps them from being reported as
  // new.
  Refresh();
  d.changed = false;
  return true;
}

// Devices are closed before their subsystems quit, and each haptic device before the joystick it
// was opened from. next is not reset, so a handle kept from before the stop does not soon name
// another joystick after a restart.
void StopInputDevices() {
  Devices& d = TheDevices();
  if (!d.started) return;
  for (Slot& s : d.slots) CloseSlot(s);
  for (auto& [handle, stick] : d.open) {
    if (stick.haptic) SDL_HapticClose(stick.haptic);
    SDL_JoystickClose(stick.joystick);
  }
  d.open.clear();
  d.present.clear();
  if (d.haptics) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  d.started = false;
  d.haptics = false;
}

bool InputDevicesStarted() { return TheDevices().started; }

void UpdateInputDevices() { Refresh(); }

// Refreshes first, so a change that no earlier call has seen counts as well. Several changes since
// the last call give a single true.
bool TakeInputDeviceChange() {
  Devices& d = TheDevices();
  Refresh();
  const bool changed = d.changed;
  d.changed = false;
  return changed;
}

std::vector<JoystickInfo> ListJoysticks() {
  std::vector<JoystickInfo> list;
  Devices& d = TheDevices();
  if (!d.started) return list;
  Refresh();
  const int count = SDL_NumJoysticks();
  std::vector<SDL_JoystickGUID> models;
  for (int i = 0; i < count; ++i) {
    JoystickInfo info;
    info.id = SDL_JoystickGetDeviceInstanceID(i);
    const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
    std::memcpy(info.guid, guid.data, 16);
    // The device GUID names the model; the same model plugged twice gets its ordinal mixed in.
    uint8_t ordinal = 0;
    // models holds the GUIDs as SDL gave them, so the comparison is not upset by the altered last
    // byte. The first of two equal sticks has ordinal 0 and keeps its GUID; the second has its
    // last byte XORed with 1.
    for (const SDL_JoystickGUID& earlier : models) ordinal += std::memcmp(earlier.data, guid.data, 16) == 0 ? 1 : 0;
    models.push_back(guid);
    info.guid[15] ^= ordinal;
    const char* name = SDL_JoystickNameForIndex(i);
    info.name = name ? name : "";
    info.vendor = SDL_JoystickGetDeviceVendor(i);
    info.product = SDL_JoystickGetDeviceProduct(i);
    info.gameController = SDL_IsGameController(i) == SDL_TRUE;
    list.push_back(info);
  }
  return list;
}

// SDL opens by list index, which shifts as devices come and go, so the index is looked up from the
// instance id each time. An id that is no longer listed gives 0.
JoystickHandle OpenJoystick(int32_t id) {
  Devices& d = TheDevices();
  if (!d.started) return 0;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) != id) continue;
    SDL_Joystick* j = SDL_JoystickOpen(i);
    if (!j) return 0;
    OpenStick stick;
    stick.joystick = j;
    if (d.haptics && SDL_JoystickIsHaptic(j) == SDL_TRUE) stick.haptic = SDL_HapticOpenFromJoystick(j);
    const JoystickHandle handle = d.next++;
    if (d.next == 0) d.next = 1;
    d.open[handle] = std::move(stick);
    return handle;
  }
  return 0;
}

// Effects go first, then the haptic device, then the joystick. The map entry is erased last
// because s points into it.
void CloseJoystick(JoystickHandle joystick) {
  OpenStick* s = Find(joystick);
  if (!s) return;
  if (s->haptic) {
    for (auto& [id, effect] : s->effects) SDL_HapticDestroyEffect(s->haptic, id);
    SDL_HapticClose(s->haptic);
  }
  SDL_JoystickClose(s->joystick);
  TheDevices().open.erase(joystick);
}

bool GetJoystickCaps(JoystickHandle joystick, JoystickCaps* caps) {
  OpenStick* s = Find(joystick);
  if (!s) return false;
  // The same limits of 8 axes, 32 buttons and 4 hats bound the loops in PollJoystick.
  caps->axes = std::min(SDL_JoystickNumAxes(s->joystick), 8);
  caps->buttons = std::min(SDL_JoystickNumButtons(s->joystick), 32);
  caps->hats = std::min(SDL_JoystickNumHats(s->joystick), 4);
  caps->forceFeedback = s->haptic != nullptr;
  return true;
}

bool SetJoystickRange(JoystickHandle joystick, int32_t minimum, int32_t maximum) {
  OpenStick* s = Find(joystick);
  // An empty or reversed range is refused, so the half width in PollJoystick is always positive.
  if (!s || minimum >= maximum) return false;
  s->minimum = minimum;
  s->maximum = maximum;
  return true;
}

bool SetJoystickDeadZone(JoystickHandle joystick, int axis, int32_t deadZone) {
  OpenStick* s = Find(joystick);
  if (!s || axis < 0 || axis >= 8) return false;
  s->deadZone[axis] = std::clamp(deadZone, 0, 10000);
  return true;
}

// Fails without touching state when the handle is unknown or the device is detached.
bool PollJoystick(JoystickHandle joystick, JoystickState* state) {
  OpenStick* s = Find(joystick);
  if (!s || !SDL_JoystickGetAttached(s->joystick)) return false;
  *state = JoystickState();
  const int axes = std::min(SDL_JoystickNumAxes(s->joystick), 8);
  // Computed as double because the sum or difference of two 32-bit limits can overflow. Axes the
  // device lacks rest at this centre.
  const double centre = (static_cast<double>(s->minimum) + s->maximum) / 2;
  const double half = (static_cast<double>(s->maximum) - s->minimum) / 2;
  for (int a = 0; a < 8; ++a) {
    double f = 0;
    if (a < axes) f = std::clamp(SDL_JoystickGetAxis(s->joystick, a) / 32767.0, -1.0, 1.0);
    const double dz = s->deadZone[a] / 10000.0;
    // Deflection beyond the dead zone is stretched over the whole range, so the output starts from
    // the centre without a jump. With range -1000..1000 and dead zone 1000, a deflection of 0.55
    // gives (0.55 - 0.1) / 0.9 = 0.5, reported as 500. A dead zone of 10000 catches every
    // deflection in the first branch, so the division by zero is not reached.
    f = std::fabs(f) <= dz ? 0 : (f > 0 ? 1 : -1) * (std::fabs(f) - dz) / (1 - dz);
    state->axes[a] = static_cast<int32_t>(std::lround(centre + f * half));
  }
  const int hats = std::min(SDL_JoystickNumHats(s->joystick), 4);
  for (int h = 0; h < hats; ++h) {
    // Hundredths of a degree clockwise from up. A centred hat keeps the value JoystickState starts
    // with.
    switch (SDL_JoystickGetHat(s->joystick, h)) {
      case SDL_HAT_UP: state->hats[h] = 0; break;
      case SDL_HAT_RIGHTUP: state->hats[h] = 4500; break;
      case SDL_HAT_RIGHT: state->hats[h] = 9000; break;
      case SDL_HAT_RIGHTDOWN: state->hats[h] = 13500; break;
      case SDL_HAT_DOWN: state->hats[h] = 18000; break;
      case SDL_HAT_LEFTDOWN: state->hats[h] = 22500; break;
      case SDL_HAT_LEFT: state->hats[h] = 27000; break;
      case SDL_HAT_LEFTUP: state->hats[h] = 31500; break;
      default: break;
    }
  }
  const int buttons = std::min(SDL_JoystickNumButtons(s->joystick), 32);
  for (int b = 0; b < buttons; ++b) state->buttons[b] = SDL_JoystickGetButton(s->joystick, b) ? 0x80 : 0;
  return true;
}

int CreateJoystickEffect(JoystickHandle joystick, const EffectParameters& parameters) {
  OpenStick* s = Find(joystick);
  if (!s || !s->haptic) return -1;
  SDL_HapticEffect e = ToSdl(parameters);
  const int id = SDL_HapticNewEffect(s->haptic, &e);
  if (id < 0) return -1;
  s->effects[id].effect = e;
  return id;
}

// The stored copy is replaced only after SDL accepts the new parameters, so a refused update
// leaves the old ones on record.
bool UpdateJoystickEffect(JoystickHandle joystick, int effect, const EffectParameters& parameters) {
  OpenStick* s = Find(joystick);
  if (!s || !s->haptic || !s->effects.count(effect)) return false;
  SDL_HapticEffect e = ToSdl(parameters);
  if (SDL_HapticUpdateEffect(s->haptic, effect, &e) != 0) return false;
  s->effects[effect].effect = e;
  return true;
}

bool StartJoystickEffect(JoystickHandle joystick, int effect) {
  OpenStick* s = Find(joystick);
  // The count check has to come before effects[effect], which would insert an entry for an unknown
  // id.
  if (!s || !s->haptic || !s->effects.count(effect)) return false;
  if (SDL_HapticRunEffect(s->haptic, effect, 1) != 0) return false;
  s->effects[effect].playing = true;
  return true;
}

bool StopJoystickEffect(JoystickHandle joystick, int effect) {
  OpenStick* s = Find(joystick);
  if (!s || !s->haptic || !s->effects.count(effect)) return false;
  s->effects[effect].playing = false;
  return SDL_HapticStopEffect(s->haptic, effect) == 0;
}

bool IsJoystickEffectPlaying(JoystickHandle joystick, int effect) {
  OpenStick* s = Find(joystick);
  if (!s || !s->haptic || !s->effects.count(effect)) return false;
  return s->effects[effect].playing;
}

void DestroyJoystickEffect(JoystickHandle joystick, int effect) {
  OpenStick* s = Find(joystick);
  if (!s || !s->haptic || !s->effects.count(effect)) return;
  SDL_HapticDestroyEffect(s->haptic, effect);
  s->effects.erase(effect);
}

bool SetJoystickAutoCenter(JoystickHandle joystick, bool on) {
  OpenStick* s = Find(joystick);
  // Not every device can centre itself, so the capability is asked for first. SDL takes the
  // strength as a percentage: 100 or 0.
  if (!s || !s->haptic || !(SDL_HapticQuery(s->haptic) & SDL_HAPTIC_AUTOCENTER)) return false;
  return SDL_HapticSetAutocenter(s->haptic, on ? 100 : 0) == 0;
}

// Clears state before any check, so a caller sees a neutral controller on failure too.
uint32_t GetControllerState(int slot, ControllerState* state) {
  *state = ControllerState();
  Devices& d = TheDevices();
  if (!d.started || slot < 0 || slot >= 4) return kControllerNotConnected;
  Refresh();
  Slot& s = d.slots[slot];
  if (!s.controller) return kControllerNotConnected;
  SDL_GameController* c = s.controller;
  auto button = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
  uint16_t bits = 0;
  if (button(SDL_CONTROLLER_BUTTON_DPAD_UP)) bits |= kPadUp;
  if (button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)) bits |= kPadDown;
  if (button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)) bits |= kPadLeft;
  if (button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) bits |= kPadRight;
  if (button(SDL_CONTROLLER_BUTTON_START)) bits |= kPadStart;
  if (button(SDL_CONTROLLER_BUTTON_BACK)) bits |= kPadBack;
  if (button(SDL_CONTROLLER_BUTTON_LEFTSTICK)) bits |= kPadLeftThumb;
  if (button(SDL_CONTROLLER_BUTTON_RIGHTSTICK)) bits |= kPadRightThumb;
  if (button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)) bits |= kPadLeftShoulder;
  if (button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)) bits |= kPadRightShoulder;
  if (button(SDL_CONTROLLER_BUTTON_A)) bits |= kPadA;
  if (button(SDL_CONTROLLER_BUTTON_B)) bits |= kPadB;
  if (button(SDL_CONTROLLER_BUTTON_X)) bits |= kPadX;
  if (button(SDL_CONTROLLER_BUTTON_Y)) bits |= kPadY;
  ControllerState now;
  now.buttons = bits;
  const auto trigger = [c](SDL_GameControllerAxis a) {
    // Drops seven bits to bring 0..32767 into a byte: 32767 gives 255 and 16384 gives 128.
    return static_cast<uint8_t>(std::clamp<int>(SDL_GameControllerGetAxis(c, a), 0, 32767) >> 7);
  };
  now.leftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  now.rightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  now.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  now.thumbLY = FlipY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  now.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  now.thumbRY = FlipY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
  const ControllerState& last = s.last;
  const bool same = now.buttons == last.buttons && now.leftTrigger == last.leftTrigger &&
                    now.rightTrigger == last.rightTrigger && now.thumbLX == last.thumbLX &&
                    now.thumbLY == last.thumbLY && now.thumbRX == last.thumbRX && now.thumbRY == last.thumbRY;
  // The number moves only when a button, trigger or stick differs from the previous report, so a
  // caller can skip a state whose packet it has already seen.
  now.packet = same ? last.packet : last.packet + 1;
  s.last = now;
  *state = now;
  return 0;
}

uint32_t SetControllerVibration(int slot, uint16_t left, uint16_t right) {
  Devices& d = TheDevices();
  // There is no refresh here: a controller counts as connected only once a refreshing call has
  // opened it into its slot.
  if (!d.started || slot < 0 || slot >= 4 || !d.slots[slot].controller) return kControllerNotConnected;
  // A pad without motors still accepts the speeds, as the system the shell came from does.
  SDL_GameControllerRumble(d.slots[slot].controller, left, right, 0xFFFFFFFF);
  return 0;
}

}  // namespace platform
