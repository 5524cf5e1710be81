#pragma once

// The aeroplane: its flight model and its contacts with ground, water and objects
// (airplane_simulation.cpp), the autopilot's control laws of the class every aeroplane type
// makes (airplane_autopilot.cpp), the player's keyboard pilot, the orders and the saved state
// (airplane_controls.cpp), its weapons and crew exchange (airplane_weapons.cpp) and its network
// messages (airplane_messages.cpp).
//
// Main thread only.

#include <cfloat>

#include "sim/vehicles/air/plane_or_heli.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"

class AirplaneType;
class AirplaneVisualState;

class Airplane : public PlaneOrHeli {
  SIM_CLASS_TOKEN(Airplane, PlaneOrHeli)
  explicit Airplane(EntityType* type);

  // One step of the flight model.
  void Simulate(float deltaT, int precision) override;
  // The aeroplane's own contact phase (airplane_contacts.cpp) with the world-space sums of the
  // flight model (gravity included) on the predicted frame: objects of 500 kg and more, the
  // ground and the sea below 20 m with the wheels' friction and brakes (or the belly's), the
  // touchdown against the gear's dead zones (a hard one breaks the gear) and the crash report;
  // then the rest test with the brake on and the integration. Nothing holds the airframe's
  // energy: in the air only its own forces act on it.
  struct PlaneForces {
    Vector3 force = Vector3(0, 0, 0);
    Vector3 torque = Vector3(0, 0, 0);
    Vector3 friction = Vector3(0, 0, 0);
    Vector3 torqueFriction = Vector3(0, 0, 0);
  };
  void PlaneContactPhase(float dt, int precision, EntityVisualState& predicted, PlaneForces sums);
  // Raises an entity event with a yes/no value ("Engine", "Gear", "Fuel").
  virtual void OnBoolEvent(int kind, bool value) { OnEvent(kind, value); }

  const AirplaneType* PlaneType() const;
  AirplaneVisualState* PlaneState() const;

  // 0..1: how far the wing has stalled (0 on the ground).
  virtual float GetStallFactor() const;
  // The gear position when the type's gear retracts, else 0.
  virtual float GetGearRetraction() const;
  float AltitudeFactor(float y) const;
  // The forward model speed.
  float ForwardSpeed() const;
  // The crew may leave: contact with the ground or an object, slow, and the player's running
  // engine only when nearly still.
  bool CanGetOut() const;
  // Moves the fixed gun toward its wanted aim.
  void UpdateGunAim(float dt);

  bool pilotGear = true;
  bool gearDamage = false;
  bool cabinOpenRequest = false;
  bool vtolMode = false;
  int32_t pilotFlaps = 0;
  float pilotBrake = 1.0f;
  float soundVariation = 1.0f;
  float servoLevel = 0.0f;
  // The gear and flaps servos' sound while they move (null while silent).
  Ref<AbstractWave> servoSound;
  // The servos, then the crewed vehicle's sounds.
  void Sound(bool isCameraObject, float deltaT) override;
  void UnloadSounds() override;
  // The type's servo sound at the servo level, heard from inside when `inside`; stopped and let
  // go at a level of 0.001 or less.
  void UpdateServoSound(bool inside);
  // The head-up display's condition bits ("on", "ils", "mgun", "missile", "aamissile",
  // "atmissile", "rocket", "bomb", "flaps" for bits 0 to 8): none with the engine off.
  int CockpitFlags() const;
  // The engine's wash added to `wind` at a world point: behind the running engine (below it as
  // the thrust vector turns down), within 40 m.
  Vector3 GetLocalWind(const Vector3& point, const Vector3& wind) const;
  // The engine sound's pitch (rpm x (thrust + 0.5) x the aeroplane's variation) and volume
  // (thrust + 0.5) factors.
  void EngineSoundFactors(float& pitch, float& volume) const override;
  // The airframe's buffet replaces the engine's shaking: 7, a quarter of the stall, 0.6, 0.6.
  void GetVibrations(float (&record)[4]) const override;
  // The fixed gun's fire shows at the gun point (a turret's at its own weapon point), its smoke
  // blown 5 m/s ahead along the heading with 0.7 of the speed, at 0.35 density.
  void MuzzleEffectsMotion(const TurretContext& context, Vector3& position, Vector3& speed,
                           float& density) const override;
  float gunTurn = 0.0f, gunTurnWanted = 0.0f, gunElevation = 0.0f, gunElevationWanted = 0.0f;
  float gunElevationSpeed = 0.0f, gunTurnSpeed = 0.0f;
  float thrust = 0.0f;
  float thrustWanted = 0.0f;
  float rotorSpeed = 0.0f;
  float elevatorWanted = 0.0f;
  float elevatorTrim = 0.0f;
  float rudderWanted = 0.0f;
  float aileronWanted = 0.0f;
  float thrustVectorWanted = 0.0f;
  float wheelSpeed = 0.0f;
  Vector3 previousAngularVelocity = Vector3(0, 0, 0);
  bool isDeadNow = false;
  // Set once the aeroplane lies as a wreck on the ground.
  bool wreckLatched = false;
  // The driver is the local player's unit (set by the pilot step).
  bool driverIsPlayer = false;

protected:
  void ConsumeFuel(float amount);
  // The effects of a step in view: the wheels' dust while rolling, the vectored jet's downwash
  // and the damaged engine's smoke.
  void SurfaceEffects(float dt, int precision);
};

class AIUnit;

class AirplaneAuto : public Airplane {
  SIM_CLASS_TOKEN(AirplaneAuto, Airplane)
  MuzzleEffectsClass GetMuzzleEffectsClass() const override { return MuzzleEffectsClass::Airplane; }
  AirplaneAuto(EntityType* type, Object* owner, int flag);
  float EngineSpeed(const EntityVisualState& state) const override;
  // Bullets and spread shots of a turret along its gun; everything else along the aeroplane's
  // heading (tank_or_car_aim.cpp).
  Vector3 GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context, int slot) const override;
  // The type's rocket, gun and countermeasure points (plane_or_heli_fire.cpp).
  LaunchPoints GetLaunchPoints() const override;

  // The control laws, then the flight model.
  void Simulate(float deltaT, int precision) override;
  // Notes whether the player flies; then the transport's step, whose driver step runs the
  // pilots: the player's keys (a suspended player's controls stand) or the AI pilot.
  void SimulateAI(float deltaT, int precision) override;
  bool PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const override;
  void KeyboardPilot(AIBrain* driver, float deltaT) override;
  void AIPilot(AIBrain* unit, float deltaT) override;
  void KeyboardPilot(const HeliKeys& keys, float deltaT);
  // Flap and gear by speed (the autopilot's helpers).
  void AutoFlaps(float k);
  void AutoGear(bool allowDown);
  // Starts the engine when the type carries fuel and some is left; stops it (no thrust wanted).
  void PlaneEngineOn();
  void PlaneEngineOff();
  // The orders of a flying start along the world direction `direction`: the height to place at.
  float StartInAir(const Vector3& direction);
  float StartInAir();
  void SetCruiseHeight(float height) { defPilotHeight = height; }
  // The least height above the ground (raised to the sea) at four points a quarter of the way
  // apart along the flight over the next t seconds at the current velocity, the last where the
  // aeroplane will be; the current position itself is not sampled.
  float GroundClearanceAhead(float t) const;
  // Airport orders (ignored while the player drives, but AssignToAirport and AbortLanding).
  void LandAt(int airport);
  void AssignToAirport(int airport) { homeAirport = airport; }
  void CancelLandAt();
  int AbortLanding();
  void LandAtNearest();
  // Repairs and damage clear a broken gear.
  void SetDamage(float damage) override;
  void Repair(float amount) override;
  // Whether an AI flies the aeroplane: never while the camera follows the player and the
  // player's person drives it; else unless planeState is 2 to 5.
  bool IsAIFlying() const;
  // 0 while the aeroplane is deleted, invisible or dead (its isDead state), else 25.
  int DefaultQueryValue() const override;
  // The AI pilot (airplane_ai.cpp): one step of an AI driver's decisions by planeState.
  void AIPilot(AIBrain& unit, float deltaT);
  // Whether a vertical lander on the ground starts its engine to taxi: its path is older than
  // 2 s, or its formation leader is farther than kVerticalTaxiLeaderFar or airborne.
  bool VerticalTaxiStartDue(AIBrain& unit) const;
  static constexpr float kVerticalTaxiLeaderFar = 200.0f;
  // The landing phases outside free flight: steers through the heading errors `et` (against
  // the predicted heading) and `en` (the nose's); 1 when it set the pitch target `pitchTarget`,
  // 2 when it set elevatorWanted itself, 0 when neither.
  int LandingController(float& et, float heading, float& en, float landingSpeed, float& pitchTarget);
  // The final approach and flare (states 6 and 7): the next planeState (8 at touchdown).
  int FinalApproach(float& et, float heading, float& pitchTarget);
  // Whether the aeroplane flies in the approach corridor of the airport chosen for it (side 4).
  bool IsInLandingPosition(bool strict) const;
  // Taxiing: 0 the end is reached, 1 stopped by a standing vehicle ahead, 2 moving.
  int FollowTaxiPath(const AutoArray<Vector3>& path);
  bool TaxiIn();
  bool TaxiOff();
  // Raises the avoidance heights for aircraft met head-on in the next 4 s.
  void AvoidAirTraffic(const AIBrain& unit);
  // The airport the aeroplane uses (landAtAirport, else homeAirport, as the side may), with its
  // ILS position, direction and short flag; -1 without airports.
  int ChosenAirport(int side, Vector3& P, Vector3& D, bool& shortRunway) const;
  int ChosenAirport(Vector3& P, Vector3& D, bool& shortRunway) const;
  void OnStopPositionChanged() override { hoverStage = 2; }
  // A vertical-landing type's flight to the stop point `P`, ending in a hover descent facing
  // along the horizontal `approach`; its progress is hoverStage (0 far, 1 start, 2 approach,
  // 3 hover descent, 4 touch-down).
  void HoverApproach(float deltaT, const Vector3& P, const Vector3& approach);

  // Weapons and crew (airplane_weapons.cpp).
  // The aim quality of a guided missile at a target at model-space `p`, f the visibility.
  static float GuidedMissileQuality(const Vector3& p, float f);
  // The cost of aiming at a target at world `target`; `selected` when the weapon is chosen.
  float TargetAimCost(const Vector3& target, bool selected) const;
  // How the crew leaves: false plainly, true with the eject flag (the person thrown out at
  // `ejectVelocity`).
  bool EjectsCrew(Vector3& ejectVelocity) const;

  // Saving (airplane_controls.cpp): the transport's keys, the aeroplane's, then the autopilot's.
  LSError Serialize(ParamArchive& ar) override;
  // The network messages (airplane_messages.cpp): general update 106, position update 107;
  // other classes are the transport's.
  int GetNetworkMessageType(int messageClass) const override;
  static void DeclareFormat(int messageClass, NetworkMessageFormatBase& format);
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;

  float pilotSpeed = 0.0f;
  float wantedClimbRate = 0.0f;
  float wantedSideSpeed = 0.0f;
  float pilotHeading = 0.0f;
  float pilotHeight = 0.0f;
  float defPilotHeight = 100.0f;
  Time pilotAvoidHigh = Time(Time::kMin);
  float pilotAvoidHighHeight = 0.0f;
  Time pilotAvoidLow = Time(Time::kMin);
  float pilotAvoidLowHeight = 100000.0f;
  float bankCommand = 0.0f;
  float predictionTime = 0.5f;
  bool autoSteer = true, autoHeight = true, autoHeading = true, autoThrust = true;
  Time lastThrottleAxisTime = Time(Time::kMin), lastThrustKeysTime = Time(Time::kMin);
  float lastThrustKeys = FLT_MAX, lastThrottleAxis = FLT_MAX;
  bool thrustUpHeld = false, thrustDownHeld = false;
  float pitchCommand = 1.0f;
  int32_t planeState = 0;
  int32_t hoverStage = 0;
  int32_t homeAirport = -1;
  int32_t landAtAirport = -1;

  // While it lasts, taxiing holds the aeroplane (a vehicle ahead).
  Time taxiHoldUntil = Time(Time::kMin);

  // The attack run: the target, its phase (0 approach, 2 run, 3 break-off) until a time, and
  // the point the last run was flown at.
  LLink<TargetNormal> attackTarget;
  int32_t attackPhase = 0;
  Time attackPhaseUntil = Time(0);
  Vector3 attackPoint = Vector3(0, 0, 0);

private:
  // One step of the control laws; false when the wreck step replaced the flight model.
  bool ControlLaws(float dt);
  // Flight along the planned path at the cruise height.
  void FlyRoute(AIBrain& unit);
  // One step of the attack on attackTarget: the approach weaving out to the run's range, the
  // run at the target with the dive and the fire, the break-off back past the run's point,
  // and the evasive pattern against a fast target met head-on.
  void FlyAttack(AIBrain& unit);
  // A wingman's flight on its formation leader's aeroplane: toward its formation place 0.5 s
  // ahead of the leader (aimed 5 s of the leader's speed beyond it), turning to the leader's
  // heading as it closes in, at the leader's height, at the leader's speed plus a fifth of the
  // place's distance ahead (less when its heading differs), within 0.87 landingSpeed and 1.5 V.
  void FlyInFormation(const AIUnit& unit, const Entity& leader);

public:
  // Where a damaged aeroplane flees: the approach point of its airport, else where it is.
  Vector3 GetFleePosition() const;
  // The damaged flight home: toward the flee position at 1.5 V, lower when slow, weaving by
  // 0.15 rad over 8 s with a phase of the unit's own.
  void FlyHome(const AIBrain& unit);
};

// AirplaneAuto::IsAIFlying for an aeroplane; false for any other object and for null.
bool IsAIFlying(const Object* object);
