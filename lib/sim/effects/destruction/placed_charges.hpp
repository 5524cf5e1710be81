#pragma once

// Charges that are laid rather than fired: Mine waits, on the machine that owns it, for a heavy
// vehicle to come within 6 m, and while deactivated rolls slowly onto its side; PipeBomb waits
// for its owner to touch it off or for its timer. Both explode through the world's explosion
// damage and are then removed.
//
// Main thread only.

#include "sim/effects/shots/shot.hpp"

class Mine : public Shot {
  SIM_CLASS_TOKEN(Mine, Shot)
  // Vehicles of at least this mass (kg) within this distance (m) set a mine off.
  static constexpr float kTriggerMass = 10000.0f;
  static constexpr float kTriggerDistance2 = 36.0f;

  Mine(AmmoType* type, LODShape* shape);
  int GetClassSize() const override { return static_cast<int>(sizeof(Mine)); }
  bool IsActive() const { return active_; }
  // Cleared when a unit deactivates the mine or its owner is asked to.
  void SetActive(bool active) { active_ = active; }
  // Whether the entity is heavy enough and near enough to set the mine off.
  bool IsHeavyVehicleNear(const Object& entity) const;
  bool HasExploded() const { return exploded_; }

  // Active: counts down to the next vehicle check (every 0.4 to 0.6 s). Inactive: rolls onto
  // its side until its aside axis points 30 degrees up, at most 0.5 rad/s.
  void Simulate(float deltaT, int precision) override;
  // The key "active" after the shot's.
  LSError Serialize(ParamArchive& ar) override;

  // The creation message of every shot, and the update 137 with "active".
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;
  // The entity's error, and 100 more when "active" differs from the last update sent.
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;

private:
  bool active_ = true;
  bool exploded_ = false;
};

class PipeBomb : public Shot {
  SIM_CLASS_TOKEN(PipeBomb, Shot)
  // A timer above this counts as unset when time is added to it.
  static constexpr float kUnsetTimer = 1000000.0f;

  PipeBomb(AmmoType* type, LODShape* shape);
  int GetClassSize() const override { return static_cast<int>(sizeof(PipeBomb)); }
  // The owner touches it off: it explodes at its next step.
  void TouchOff() override { explosion_ = true; }
  bool IsTouchedOff() const { return explosion_; }
  // The timer actions: set the timer, or add to it (an unset timer counting as 0).
  void SetTimer(float seconds) { timeToLive_ = seconds; }
  void AddTimer(float seconds) { timeToLive_ = (timeToLive_ > kUnsetTimer ? 0.0f : timeToLive_) + seconds; }
  bool HasExploded() const { return exploded_; }

  void Simulate(float deltaT, int precision) override;
  // The key "explosion" after the shot's.
  LSError Serialize(ParamArchive& ar) override;

private:
  bool explosion_ = false;
  bool exploded_ = false;
};

// The explosion of a laid charge at its position, through the world's explosion damage.
void ExplodeCharge(Shot& charge);
