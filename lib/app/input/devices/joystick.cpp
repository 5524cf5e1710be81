/*
 * Reads one joystick and drives its spring, engine and force effects. The free functions turn
 * strengths into effect parameters, or answer false when there is nothing to apply; the setters
 * pass the result to the platform. ReadState records when an axis last moved, and SetEngine and
 * ForceKick use these times to keep a device that nobody is moving from vibrating. An effect index
 * below zero means that the device has no such effect, and the methods then skip it.
 */
#include "app/input/devices/joystick.hpp"

#include <algorithm>
#include <cmath>

#include "app/input/devices/device_frame.hpp"

namespace {

// Maps 0..1 to 1..10000 and never gives 0: 0.5 becomes 4999.5 and rounds to 5000, while 0 becomes
// -0.5, rounds to -1 and is raised to 1.
int32_t Level(float value) {
  return static_cast<int32_t>(std::clamp<long>(std::lround(value * 10000.0f - 0.5f), 1, 10000));
}

}  // namespace

bool SpringEffectFor(float x, float y, float lastX, float lastY, platform::EffectParameters& p) {
  // The comparison is with the last applied values, not the last requested ones, so small steps
  // add up until they pass the limit. From x = 0.30, 0.34 is ignored and 0.36 is applied.
  if (!(std::fabs(x - lastX) > 0.05f || std::fabs(y - lastY) >= 0.05f)) return false;
  p = platform::EffectParameters();
  p.kind = platform::EffectKind::Spring;
  p.axisCount = 2;
  const float values[2] = {x, y};
  for (int a = 0; a < 2; ++a) {
    // Both directions get the same coefficient: 0.3 gives 3000, and a negative value gives 0.
    const int32_t c = static_cast<int32_t>(std::clamp<long>(std::lround(values[a] * 10000.0f), 0, 10000));
    p.positiveCoefficient[a] = c;
    p.negativeCoefficient[a] = c;
    p.saturation[a] = 10000;
  }
  return true;
}

bool EngineEffectFor(float strength, float frequency, platform::EffectParameters& p) {
  if (strength < 0.001f) return false;
  p = platform::EffectParameters();
  p.kind = platform::EffectKind::Sine;
  p.axis = 1;
  p.magnitude = static_cast<int32_t>(std::min<long>(std::lround(strength * 10000.0f - 0.5f), 10000));
  const float hz = frequency > 0 ? frequency : 1.0f;  // a zero frequency would have no period
  // 50 Hz gives 20000 µs. The clamp comes before the cast because a tiny frequency would give a
  // period beyond 32 bits.
  p.period = static_cast<uint32_t>(std::clamp<double>(std::nearbyint(1000000.0 / hz), 1, 4.0e9));
  return true;
}

bool ForceKickEffectFor(float attack, float fade, float attackTime, platform::EffectParameters& p) {
  if (attack * attack + fade * fade < 0.000001f) return false;
  p = platform::EffectParameters();
  p.kind = platform::EffectKind::Constant;
  p.axis = 1;
  p.envelope = true;
  p.attackLevel = Level(attack);
  p.attackTime = static_cast<uint32_t>(std::clamp<double>(std::nearbyint(attackTime * 1000000.0), 0, 4.0e9));
  p.fadeLevel = Level(fade);
  p.fadeTime = platform::kEffectInfinite;
  p.magnitude = static_cast<int32_t>(fade);  // the integer part of the fade level
  return true;
}

Joystick::Joystick(platform::JoystickHandle device, int offset, bool enabled, uint32_t now)
    : device_(device), offset_(offset), enabled_(enabled), now_(now) {
  platform::SetJoystickRange(device_, -100, 100);
  for (int a = 0; a < 6; ++a) platform::SetJoystickDeadZone(device_, a, 700);
  platform::JoystickCaps caps;
  if (platform::GetJoystickCaps(device_, &caps)) {
    axisCount_ = caps.axes;
    forceFeedback_ = caps.forceFeedback;
  }
  // The moves must be forgotten first: with move times of 0, a small tick would look like a recent
  // move.
  ForgetMoves(now);
  if (forceFeedback_) {
    platform::SetJoystickAutoCenter(device_, false);
    CreateEffects();
    // Only the spring starts here, since both running flags are still false.
    StartEffects();
  }
}

Joystick::~Joystick() {
  if (forceFeedback_) {
    // The effects go before the handle they belong to is closed, and the device gets back the
    // auto-centring that the constructor switched off.
    for (int e : {spring_, engine_, force_}) {
      if (e >= 0) {
        platform::StopJoystickEffect(device_, e);
        platform::DestroyJoystickEffect(device_, e);
      }
    }
    platform::SetJoystickAutoCenter(device_, true);
  }
  platform::CloseJoystick(device_);
}

// Each effect has a simpler second choice for devices that refuse the first: the engine moves from
// axis 1 to axis 0, the force becomes a square wave, and the spring drops to one axis.
// constantForce_ and springAxes_ remember the outcome, because later updates must match the effect
// that was created.
void Joystick::CreateEffects() {
  platform::EffectParameters engine;
  engine.kind = platform::EffectKind::Sine;
  engine.axis = 1;
  engine.period = 1000000;
  engine_ = platform::CreateJoystickEffect(device_, engine);
  if (engine_ < 0) {
    engine.axis = 0;
    engine_ = platform::CreateJoystickEffect(device_, engine);
  }
  platform::EffectParameters force;
  force.kind = platform::EffectKind::Constant;
  force.axis = 1;
  force.envelope = true;
  force_ = platform::CreateJoystickEffect(device_, force);
  constantForce_ = force_ >= 0;
  if (force_ < 0) {
    force.kind = platform::EffectKind::Square;
    force.period = 20;
    force_ = platform::CreateJoystickEffect(device_, force);
  }
  platform::EffectParameters spring;
  spring.kind = platform::EffectKind::Spring;
  spring.axisCount = 2;
  for (int a = 0; a < 2; ++a) spring.positiveCoefficient[a] = spring.negativeCoefficient[a] = 10000;
  spring_ = platform::CreateJoystickEffect(device_, spring);
  springAxes_ = 2;
  if (spring_ < 0) {
    spring.axisCount = 1;
    spring.axis = 0;
    spring_ = platform::CreateJoystickEffect(device_, spring);
    springAxes_ = 1;
  }
}

bool Joystick::RecentlyMoved(uint32_t now) const {
  for (uint32_t t : moveTime_) {
    // Unsigned subtraction stays right when the tick wraps: now = 5 and t = 0xFFFFFFF0 give 21 ms.
    if (now - t < 15000) return true;
  }
  return false;
}

void Joystick::ForgetMoves(uint32_t now) {
  for (uint32_t& t : moveTime_) t = now - 120000;
}

bool Joystick::ReadState(JoystickReading& reading) {
  // Cleared before the poll, so a failed read leaves no buttons pressed and the hat centred.
  reading = JoystickReading();
  platform::JoystickState s;
  if (!platform::PollJoystick(device_, &s)) return false;
  const uint32_t now = GInputDeviceFunctions->Now();
  now_ = now;
  for (int a = 0; a < 8; ++a) {
    reading.axes[a] = static_cast<float>(s.axes[a]);
    // The reference follows only on a counted move. Jitter around a resting position never counts,
    // but a slow push through 12 to 24 counts at 24.
    if (std::abs(s.axes[a] - moveReference_[a]) > 20) {
      moveReference_[a] = s.axes[a];
      moveTime_[a] = now;
    }
  }
  for (int b = 0; b < 32; ++b) {
    // Only the first 16 buttons are read. The 0x80 bit gives the full value; a smaller value is
    // scaled, so 40 gives 10240.
    const int32_t value = b < 16 ? ((s.buttons[b] & 0x80) ? 0x7FFF : s.buttons[b] * 256) : 0;
    reading.values[b] = value;
    // Two thresholds stop a half-pressed button from flickering. A raw 33 (8448) presses it, 28
    // (7168) keeps it pressed, and 24 (6144) releases it.
    const bool pressed = value > (previousPressed_[b] ? 6144 : 8192);
    reading.pressed[b] = pressed;
    reading.newlyPressed[b] = pressed && !previousPressed_[b];
    reading.newlyReleased[b] = !pressed && previousPressed_[b];
    previousPressed_[b] = pressed;
  }
  reading.hat = (s.hats[0] & 0xFFFF) == 0xFFFF ? -1 : static_cast<int32_t>(s.hats[0]);
  return true;
}

void Joystick::SetSpring(float x, float y) {
  platform::EffectParameters p;
  if (!SpringEffectFor(x, y, springX_, springY_, p)) return;
  springX_ = x;
  springY_ = y;
  if (spring_ < 0) return;
  // SpringEffectFor fills in two axes; a device that took only the one-axis spring needs its own
  // count.
  p.axisCount = springAxes_;
  p.axis = 0;
  platform::UpdateJoystickEffect(device_, spring_, p);
  platform::StartJoystickEffect(device_, spring_);
}

void Joystick::SetEngine(float strength, float frequency) {
  // Since the values are stored even when the effect is stopped below, repeating the same ones
  // does nothing; a stopped engine is tried again only after a large enough change.
  if (!(std::fabs(strength - engineStrength_) > 0.02f || std::fabs(frequency - engineFrequency_) > 5)) return;
  engineStrength_ = strength;
  engineFrequency_ = frequency;
  if (engine_ < 0) return;
  platform::EffectParameters p;
  if (!EngineEffectFor(strength, frequency, p) || !RecentlyMoved(GInputDeviceFunctions->Now())) {
    platform::StopJoystickEffect(device_, engine_);
    engineRunning_ = false;
    return;
  }
  platform::UpdateJoystickEffect(device_, engine_, p);
  // An effect that is already playing is updated without being started again.
  if (!platform::IsJoystickEffectPlaying(device_, engine_)) platform::StartJoystickEffect(device_, engine_);
  engineRunning_ = true;
}

void Joystick::SetSurface(float strength) {
  if (std::fabs(strength - surface_) > 0.02f) surface_ = strength;
}

// Unlike SetEngine, this has no change test: each accepted kick starts the effect again, even with
// equal values.
void Joystick::ForceKick(float attack, float fade, float attackTime) {
  if (force_ < 0) return;
  platform::EffectParameters p;
  if (!ForceKickEffectFor(attack, fade, attackTime, p) || !RecentlyMoved(GInputDeviceFunctions->Now())) {
    platform::StopJoystickEffect(device_, force_);
    forceRunning_ = false;
    return;
  }
  // ForceKickEffectFor asks for a constant force, so the kind and period of the square wave
  // created instead are put back.
  if (!constantForce_) {
    p.kind = platform::EffectKind::Square;
    p.period = 20;
  }
  platform::UpdateJoystickEffect(device_, force_, p);
  platform::StartJoystickEffect(device_, force_);
  forceRunning_ = true;
}

void Joystick::StartEffects() {
  if (spring_ >= 0) platform::StartJoystickEffect(device_, spring_);
  if (engine_ >= 0 && engineRunning_) platform::StartJoystickEffect(device_, engine_);
  if (force_ >= 0 && forceRunning_) platform::StartJoystickEffect(device_, force_);
}

// The running flags are left alone, so StartEffects can resume the engine and force effects that
// were on.
void Joystick::StopEffects() {
  for (int e : {spring_, engine_, force_}) {
    if (e >= 0) platform::StopJoystickEffect(device_, e);
  }
}
