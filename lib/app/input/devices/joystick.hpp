#pragma once

// The device interface shared by joysticks and the game controller, and the joystick read
// through platform/input (DirectInput's role): eight axes in -100..100, 32 buttons, a hat, and
// three force-feedback effects (a centring spring, an engine vibration and a force kick) on
// devices that have force feedback.
//
// Main thread only. Devices are counted objects held by the joystick list.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "platform/input/input_devices.hpp"

class ParamClass;

// One reading of a device.
struct JoystickReading {
  float axes[8] = {};       // a joystick: -100..100
  int32_t values[32] = {};  // 0..0x7FFF (the game controller's stick halves and triggers too)
  bool pressed[32] = {};
  bool newlyPressed[32] = {};
  bool newlyReleased[32] = {};
  int32_t hat = -1;  // hundredths of a degree clockwise from up; -1 centred
};

class IJoystick : public RefCount {
public:
  // Game controller only.
  virtual void LoadRumbleCoefficients(const ParamClass* mainConfig) { (void)mainConfig; }
  virtual void LoadDeadZones(const ParamClass& scheme) { (void)scheme; }
  // False when nothing could be read.
  virtual bool ReadState(JoystickReading& reading) = 0;
  virtual void SetSpring(float x, float y) { (void)x, (void)y; }
  virtual void SetEngine(float strength, float frequency) { (void)strength, (void)frequency; }
  virtual void SetSurface(float strength) { (void)strength; }
  virtual void ForceKick(float attack, float fade, float attackTime) { (void)attack, (void)fade, (void)attackTime; }
  virtual void StartEffects() {}
  virtual void StopEffects() {}
  // 0 "Gamepad", 1 "Joystick", 2 "Wheel".
  virtual int ControllerType() const { return 1; }
  virtual uint32_t ConnectedTypes() const { return 0; }
  virtual bool CombinedRawState(int type, platform::ControllerState* state) const {
    (void)type, (void)state;
    return false;
  }
  virtual int ActiveController() const { return -1; }
  virtual void HoldActiveController() {}
  virtual void ReleaseActiveController() {}
  virtual bool IsActiveControllerHeld() const { return false; }
  virtual int AxisCount() const = 0;
  virtual void Enable(bool enabled) { (void)enabled; }
  virtual bool IsEnabled() const { return false; }
  virtual int Offset() const { return 0; }
};

// The effect parameters the settings below produce; each returns false when the effect is to
// stop instead (or, for the spring, when the change is too small to apply).
// Spring: applied when x moved by more than 0.05 or y by at least 0.05 from the last applied.
bool SpringEffectFor(float x, float y, float lastX, float lastY, platform::EffectParameters& p);
// Engine: the magnitude round(strength × 10000 − 0.5) capped at 10000, the period
// round(1 000 000 / frequency) µs; false (stop) below strength 0.001.
bool EngineEffectFor(float strength, float frequency, platform::EffectParameters& p);
// Force kick: attack and fade levels clamp(round(level × 10000 − 0.5), 1, 10000), the attack
// time round(t × 1 000 000) µs, infinite fade, the sustain magnitude the integer part of the
// fade level; false (stop) when a² + b² < 0.000001.
bool ForceKickEffectFor(float attack, float fade, float attackTime, platform::EffectParameters& p);

class Joystick : public IJoystick {
public:
  // Opens the device: axes -100..100, a 7 % dead zone on the first six, effects when it has
  // force feedback. `now` is the clock of the move times.
  Joystick(platform::JoystickHandle device, int offset, bool enabled, uint32_t now);
  ~Joystick() override;

  bool ReadState(JoystickReading& reading) override;
  void SetSpring(float x, float y) override;
  void SetEngine(float strength, float frequency) override;
  void SetSurface(float strength) override;
  void ForceKick(float attack, float fade, float attackTime) override;
  void StartEffects() override;
  void StopEffects() override;
  int AxisCount() const override { return axisCount_; }
  void Enable(bool enabled) override { enabled_ = enabled; }
  bool IsEnabled() const override { return enabled_; }
  int Offset() const override { return offset_; }

  bool HasForceFeedback() const { return forceFeedback_; }
  // One of the eight axes moved by more than 20 units within the last 15 s.
  bool RecentlyMoved(uint32_t now) const;
  // Every axis's move time 120 s into the past (force feedback stays off until a stick moves).
  void ForgetMoves(uint32_t now);
  // The last values applied.
  float LastSurface() const { return surface_; }

private:
  void CreateEffects();
  platform::JoystickHandle device_;
  int offset_;
  bool enabled_;
  int axisCount_ = 0;
  bool forceFeedback_ = false;
  int spring_ = -1, engine_ = -1, force_ = -1;
  bool engineRunning_ = false, forceRunning_ = false;
  int springAxes_ = 2;
  bool constantForce_ = true;
  bool previousPressed_[32] = {};
  float springX_ = -1, springY_ = -1;
  float engineStrength_ = -1, engineFrequency_ = -1;
  float surface_ = -1;
  int32_t moveReference_[8] = {};
  uint32_t moveTime_[8] = {};
  uint32_t now_ = 0;
};
