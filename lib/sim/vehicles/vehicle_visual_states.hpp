#pragma once

// The visual states of the vehicles: what drawing, sounds and animation sources read of a
// simulated vehicle beyond its frame (wheel and rotor phases, control surfaces, gear, engine
// speed). Each class copies, clones and blends its own fields after its base's; the entity keeps
// a history of them and draws the blend of the two that bracket the drawn moment (entity.hpp).
//
// Interpolate, Copy and GetDamperPosition only read their inputs, so drawing jobs may call them
// on history states; everything else is the simulation thread's.
//
// Phases that wrap (the car's and motorcycle's wheel, the helicopter's rotor) are not blended
// linearly: the drawn phase is the earlier state's phase advanced by the later state's step
// times t, wrapped into its period, so it keeps turning forward across the wrap point and
// reaches the later state's phase at t = 1.

#include <vector>

#include "core/containers/auto_array.hpp"
#include "entity/visual_state.hpp"
#include "sim/soldier/moves/moves_state.hpp"

class TurretType;
class TransportType;

// The drawn state of one turret: its gun's elevation, its turn and its hatch (1 = the gunner
// turned in), with the states of its child turrets in the type's order.
struct TurretVisualState {
  TurretVisualState() = default;
  // The starting angles of the type and its hatch turned in when the vehicle hides its crew in
  // combat and the turret can; the children likewise.
  TurretVisualState(const TurretType& type, const TransportType* vehicleType);
  // Angles blend along the shorter way round; the hatch linearly; the children pairwise.
  void Interpolate(const TurretVisualState& next, float t, TurretVisualState& out) const;
  bool IsGunnerHidden() const { return crewHidden > 0.1f; }

  float xRot = 0.0f;  // elevation
  float yRot = 0.0f;  // turn
  float crewHidden = 1.0f;
  std::vector<TurretVisualState> turrets;
};

class TransportVisualState : public EntityVisualState {
  SIM_CLASS_TOKEN(TransportVisualState, EntityVisualState)
  // A full tank (the type's "fuelCapacity") and the driver turned in when the type hides its
  // crew in combat ("hideProxyInCombat"); zeros without a type.
  explicit TransportVisualState(const EntityType* type);
  ObjectVisualState* Clone() const override { return new TransportVisualState(*this); }
  void Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const override;
  void Copy(const ObjectVisualState& other) override;
  // The compression of damper `index` (0 for states without dampers and indices out of range).
  virtual float GetDamperPosition(int index) const { return 0.0f; }

  // Fuel left, in the units of the type's capacity.
  float fuel = 0.0f;
  // 0 = driver turned out, 1 = turned in.
  float driverHidden = 0.0f;
  // One per top-level turret of the type.
  std::vector<TurretVisualState> turrets;
};

// Cars, motorcycles, ships and tanks.
class TankOrCarVisualState : public TransportVisualState {
  SIM_CLASS_TOKEN(TankOrCarVisualState, TransportVisualState)
  explicit TankOrCarVisualState(const EntityType* type) : TransportVisualState(type) {}
  ObjectVisualState* Clone() const override { return new TankOrCarVisualState(*this); }
  void Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const override;
  void Copy(const ObjectVisualState& other) override;

  // Engine speed as the simulation keeps it.
  float rpm = 0.0f;
  // How far the right and the left wheels (or tracks) have turned, in turns (unbounded).
  float wheelPhaseRight = 0.0f;
  float wheelPhaseLeft = 0.0f;
};

class TankVisualState : public TankOrCarVisualState {
  SIM_CLASS_TOKEN(TankVisualState, TankOrCarVisualState)
  explicit TankVisualState(const EntityType* type) : TankOrCarVisualState(type) {}
  ObjectVisualState* Clone() const override { return new TankVisualState(*this); }
};

class CarVisualState : public TankOrCarVisualState {
  SIM_CLASS_TOKEN(CarVisualState, TankOrCarVisualState)
  // Empty damper array: the damper set of the type fills it when the car has one.
  explicit CarVisualState(const EntityType* type) : TankOrCarVisualState(type) {}
  ObjectVisualState* Clone() const override { return new CarVisualState(*this); }
  void Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const override;
  void Copy(const ObjectVisualState& other) override;
  float GetDamperPosition(int index) const override;

  // Wheel rotation in [0, 1) turns, and the turns added by the last simulation step.
  float wheelPhase = 0.0f;
  float wheelPhaseStep = 0.0f;
  // The missile launcher, 0 to 4.
  float scudState = 0.0f;
  // Steering input smoothed over recent steps, and the trim added to it by speed (-1 to 1).
  float turn = 0.0f;
  float turnBySpeed = 0.0f;
  // One compression per damper of the type.
  AutoArray<float> damperPositions;
};

class MotorcycleVisualState : public TankOrCarVisualState {
  SIM_CLASS_TOKEN(MotorcycleVisualState, TankOrCarVisualState)
  explicit MotorcycleVisualState(const EntityType* type) : TankOrCarVisualState(type) {}
  ObjectVisualState* Clone() const override { return new MotorcycleVisualState(*this); }
  void Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const override;
  void Copy(const ObjectVisualState& other) override;
  float GetDamperPosition(int index) const override;

  // The kick-stand.
  float supportPhase = 0.0f;
  // Wheel rotation in [0, 1) turns, and the turns added by the last simulation step.
  float wheelPhase = 0.0f;
  float wheelPhaseStep = 0.0f;
  // Engine thrust, -1 to 1.
  float thrust = 0.0f;
  // Steering and its speed term; the bike steers with their sum clamped to [-1, 1].
  float turn = 0.0f;
  float turnBySpeed = 0.0f;
  // One compression per damper of the type.
  AutoArray<float> damperPositions;
};

class ShipVisualState : public TankOrCarVisualState {
  SIM_CLASS_TOKEN(ShipVisualState, TankOrCarVisualState)
  explicit ShipVisualState(const EntityType* type) : TankOrCarVisualState(type) {}
  ObjectVisualState* Clone() const override { return new ShipVisualState(*this); }
  // The thrusts blend linearly with the propeller angles, so the drawn state's engine read-outs
  // follow the drawn moment rather than the last copied state.
  void Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const override;
  void Copy(const ObjectVisualState& other) override;

  // Propeller angles: the central one (driven by both thrusts), the left and the right.
  float rotorPosition = 0.0f;
  float rotorPositionL = 0.0f;
  float rotorPositionR = 0.0f;
  float thrustL = 0.0f;
  float thrustR = 0.0f;
};

class AirplaneVisualState : public TransportVisualState {
  SIM_CLASS_TOKEN(AirplaneVisualState, TransportVisualState)
  explicit AirplaneVisualState(const EntityType* type) : TransportVisualState(type) {}
  ObjectVisualState* Clone() const override { return new AirplaneVisualState(*this); }
  void Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const override;
  void Copy(const ObjectVisualState& other) override;

  float flaps = 0.0f;
  // Landing gear, 0 down to 1 up.
  float gearsUp = 0.0f;
  // Propeller angle, radians.
  float rotorPosition = 0.0f;
  float elevator = 0.0f;
  float rudder = 0.0f;
  float thrustVector = 0.0f;
  float aileron = 0.0f;
  // Air brake.
  float brake = 0.0f;
  float wheelPhase = 0.0f;
  // Canopy, 0 closed.
  float cabinPos = 0.0f;
  float rpm = 0.0f;
};

class HelicopterVisualState : public TransportVisualState {
  SIM_CLASS_TOKEN(HelicopterVisualState, TransportVisualState)
  explicit HelicopterVisualState(const EntityType* type) : TransportVisualState(type) {}
  ObjectVisualState* Clone() const override { return new HelicopterVisualState(*this); }
  void Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const override;
  void Copy(const ObjectVisualState& other) override;

  // The period of the main rotor's angle: 60 pi, a whole number of turns (30), so the drawn
  // rotor shows no jump when the angle wraps.
  static constexpr float kRotorPeriod = 188.49556f;

  float cyclicForward = 0.0f;
  float cyclicAside = 0.0f;
  // Main rotor angle in [0, kRotorPeriod) radians and the radians of the last step.
  float rotorPosition = 0.0f;
  float mainRotorStep = 0.0f;
  // Tail rotor angle (accumulated).
  float backRotorPosition = 0.0f;
  // Tilt of the rotors, radians.
  float rotorDive = 0.0f;
  // Landing gear, 0 down to 1 up.
  float gearsUp = 0.0f;
  // Rotor speed as a share of full speed, and the main rotor's collective (-0.2 to rotorSpeed).
  float rotorSpeed = 0.0f;
  float mainRotor = 0.0f;
};

class ParachuteVisualState : public TransportVisualState {
  SIM_CLASS_TOKEN(ParachuteVisualState, TransportVisualState)
  explicit ParachuteVisualState(const EntityType* type) : TransportVisualState(type) {}
  ObjectVisualState* Clone() const override { return new ParachuteVisualState(*this); }
  void Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const override;
  void Copy(const ObjectVisualState& other) override;

  // 0 packed, 1 to 2 opening, 2 to 3 dropped.
  float openState = 0.0f;
};

class SeaGullVisualState : public EntityVisualState {
  SIM_CLASS_TOKEN(SeaGullVisualState, EntityVisualState)
  explicit SeaGullVisualState(const EntityType* type) : EntityVisualState(type) {}
  ObjectVisualState* Clone() const override { return new SeaGullVisualState(*this); }
  void Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const override;
  void Copy(const ObjectVisualState& other) override;

  // The bird's two blended moves.
  MoveBlend moves;
};
