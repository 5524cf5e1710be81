#pragma once

// The game controller: watches the four controller slots, picks one active controller, turns
// its state into 32 normalised values (buttons, triggers, stick halves) with press and release
// thresholds per controller type, and drives its two rumble motors from the engine, the surface
// and weapon kicks.
//
// Main thread only. The slots are read through ControllerSlots: the default is platform/input's
// four game-controller slots.

#include <cstdint>

#include "app/input/devices/joystick.hpp"
#include "platform/input/input_devices.hpp"

class ParamClass;

class ControllerSlots {
public:
  virtual ~ControllerSlots() = default;
  virtual uint32_t GetState(int slot, platform::ControllerState* state) {
    return platform::GetControllerState(slot, state);
  }
  virtual uint32_t SetState(int slot, uint16_t left, uint16_t right) {
    return platform::SetControllerVibration(slot, left, right);
  }
};

struct ControllerThreshold {
  int32_t press;
  int32_t release;
};
struct ControllerTypeTables {
  ControllerThreshold thresholds[32];
  int32_t thumbDeadZones[4];  // left x, left y, right x, right y
};
// The defaults: buttons 8192 / 6144, triggers 24576 / 16384, stick halves 16384 / 12288;
// dead zones 6881 (x) and 7536 (y).
ControllerTypeTables DefaultControllerTables();

// A stick axis after its dead zone: 0 within, else scaled to the full range with its sign.
int32_t ApplyStickDeadZone(int32_t value, int32_t deadZone);
// Both axes of a stick stretched from the circle to the square.
void StretchStickToSquare(int32_t& x, int32_t& y);
// The two motor speeds (before rounding) of the rumble sources with their coefficients:
// {engine, surface, weapon} × {left, right}; the floors applied.
void RumbleMotorSpeeds(const float coefficients[6], float engine, float surface, float weapon, float* left,
                       float* right);

class XController : public IJoystick {
public:
  explicit XController(ControllerSlots* slots = nullptr);
  ~XController() override;

  void LoadRumbleCoefficients(const ParamClass* mainConfig) override;
  void LoadDeadZones(const ParamClass& scheme) override;
  bool ReadState(JoystickReading& reading) override;
  void SetEngine(float strength, float frequency) override;
  void SetSurface(float strength) override;
  // Start strength, end strength, duration in seconds.
  void ForceKick(float start, float end, float duration) override;
  void StartEffects() override;
  void StopEffects() override;
  int ControllerType() const override;
  uint32_t ConnectedTypes() const override;
  bool CombinedRawState(int type, platform::ControllerState* state) const override;
  int ActiveController() const override { return active_; }
  void HoldActiveController() override { ++hold_; }
  void ReleaseActiveController() override {
    if (hold_ > 0) --hold_;
  }
  bool IsActiveControllerHeld() const override { return hold_ > 0; }
  int AxisCount() const override { return 8; }

  const ControllerTypeTables& Tables(int type) const { return tables_[type < 0 || type > 2 ? 0 : type]; }
  uint16_t LastLeftSpeed() const { return leftSpeed_; }
  uint16_t LastRightSpeed() const { return rightSpeed_; }

private:
  struct SlotState {
    bool connected = true;
    platform::ControllerState last;
    uint32_t changeTime = 0;
    int type = 0;
  };
  void UpdateMotors();
  void StopRumble(int slot);

  ControllerSlots defaultSlots_;
  ControllerSlots* slots_;
  SlotState slot_[4];
  int active_ = -1;
  int hold_ = 0;
  uint32_t lastProbe_ = 0;
  ControllerTypeTables tables_[3];
  bool previousPressed_[32] = {};
  float coefficients_[6] = {};
  float engine_ = 0;
  bool engineOn_ = false;
  float surface_ = 0;
  bool surfaceOn_ = false;
  float kickStart_ = 0, kickEnd_ = 0;
  uint32_t kickStartTime_ = 0, kickEndTime_ = 0;
  float kickInverse_ = 0;
  uint16_t leftSpeed_ = 0, rightSpeed_ = 0;
  bool started_ = false;
  bool resetPending_ = false;
};
