#pragma once

// The helicopter: its flight model (helicopter_simulation.cpp), the flight controller and the
// waypoint approach of the class every helicopter type makes (helicopter_controller.cpp), the
// player's keyboard pilot with the hover autopilot (helicopter_pilots.cpp), and its saved state
// and network messages (helicopter_state.cpp).
//
// Main thread only.

#include <cfloat>

#include "core/math/random_generator.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/vehicles/air/plane_or_heli.hpp"

class HelicopterType;
class HelicopterVisualState;

// The player's helicopter keys, each 0..1 (the user actions of the same names).
struct HeliKeys {
  float forceCommanding = 0, up = 0, down = 0, left = 0, right = 0, cyclicLeft = 0, cyclicRight = 0;
  float rudderLeft = 0, rudderRight = 0, forward = 0, back = 0, fastForward = 0, throttlePos = 0, throttleNeg = 0;
  float turbo = 0;
  // The aiming actions "AimLeft", "AimRight", "AimUp", "AimDown" (the look of a crewman who
  // cannot steer, as under a parachute).
  float aimLeft = 0, aimRight = 0, aimUp = 0, aimDown = 0;
};
// The names of the actions in HeliKeys order.
extern const char* const kHeliKeyNames[19];

// The player's side of the helicopter's keyboard pilot (the default controls no driver).
class HeliPilotInput {
public:
  virtual ~HeliPilotInput() = default;
  virtual bool ControlsDriver(const Entity& driver) const { return false; }
  virtual bool Suspended() const { return false; }
  virtual HeliKeys Keys() { return HeliKeys(); }
};
HeliPilotInput& GHeliPilotInput();
// Installs `input` (null: the default); the one installed before is returned.
HeliPilotInput* SetHeliPilotInput(HeliPilotInput* input);

class Helicopter : public PlaneOrHeli {
  SIM_CLASS_TOKEN(Helicopter, PlaneOrHeli)
  explicit Helicopter(EntityType* type);

  // One step of the flight model.
  void Simulate(float deltaT, int precision) override;
  // Stops the engine: no rotor speed wanted, and the "Engine" event false once.
  void EngineOff();
  // Raises an entity event with a yes/no value ("Engine", "Gear", "Fuel").
  virtual void OnBoolEvent(int kind, bool value) { OnEvent(kind, value); }

  // The type, the drawn state (null for an entity of another type).
  const HelicopterType* HeliType() const;
  HelicopterVisualState* HeliState() const;

  // Derived quantities of the flight model.
  float TailRotorDamage() const;
  float FuelLeak() const;
  static float Drag(float vz) { return 0.028f * std::fabs(vz) + 0.00048f * vz * vz; }
  static float BankSine(const Matrix3& orientation);
  static float ArcApprox(float s) { return s * (1.0f + s * s / 6.0f + 0.075f * s * s * s * s); }
  float AltitudeFactor(float y) const;
  // The air friction of a model-space air speed, k the rotor speed squared.
  static Vector3 AirFriction(const Vector3& v, float k, bool tilting);
  // The largest of total damage, the fuel factor (1 under 120 s of flight left, 0 above 240 s)
  // and the tail-rotor damage.
  float GetTotalDamageClamped() const;
  float GetFuel() const override;
  // The rotor's downwash added to `wind` at a world point.
  Vector3 GetLocalWind(const Vector3& point, const Vector3& wind) const;
  // The gear position a drawn gear shows.
  float GearPosition() const;
  // The helicopter's own contact phase (helicopter_contacts.cpp), run with the world-space sums
  // of the flight model (gravity included) on the predicted frame: the object and the ground
  // and water contacts push it back and brake it, the touchdown is measured and reported as a
  // crash, then the rest test, the integration and the move to the predicted frame. Nothing
  // holds the energy of the airframe: in the air only its own forces act on it.
  struct HeliForces {
    Vector3 force = Vector3(0, 0, 0);
    Vector3 torque = Vector3(0, 0, 0);
    Vector3 friction = Vector3(0, 0, 0);
    Vector3 torqueFriction = Vector3(0, 0, 0);
  };
  void HeliContactPhase(float dt, int precision, EntityVisualState& predicted, HeliForces sums);

  bool pilotGear = true;
  float soundVariation = 1.0f;
  float rotorSpeedWanted = 0.0f;
  float backRotor = 0.0f;
  float backRotorWanted = 0.0f;
  float mainRotorWanted = 0.0f;
  float cyclicForwardWanted = 0.0f;
  float cyclicAsideWanted = 0.0f;
  float rotorDiveWanted = 0.0f;
  Vector3 previousAngularVelocity = Vector3(0, 0, 0);
  Vector3 turbulence = Vector3(0, 0, 0);
  Time turbulenceTime = Time(Time::kMin);
  // The fuel warning blink: on, and until when.
  bool warningBlink = false;
  Time warningBlinkUntil = Time(Time::kMin);
  bool engineOffMark = true;
  bool isDeadNow = false;
  // The turbulence's draws; the shared generator while null.
  RandomGenerator* turbulenceRandom = nullptr;

protected:
  void ConsumeFuel(float amount);
};

enum class HelicopterAutopilotState : int32_t { FAR = 0, BRAKE = 1, NEAR = 2, ALIGN = 3, REACHED = 4 };
const char* HelicopterAutopilotStateName(HelicopterAutopilotState state);
bool HelicopterAutopilotStateFromName(const char* name, HelicopterAutopilotState& state);

class HelicopterAuto : public Helicopter {
  SIM_CLASS_TOKEN(HelicopterAuto, Helicopter)
  MuzzleEffectsClass GetMuzzleEffectsClass() const override { return MuzzleEffectsClass::Helicopter; }
  HelicopterAuto(EntityType* type, Object* owner, int flag);
  // The rotor speed, less as the main rotor's collective rises.
  float EngineSpeed(const EntityVisualState& state) const override;
  // A turret's weapons along its gun, but missiles along the helicopter's own heading
  // (tank_or_car_aim.cpp).
  Vector3 GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context, int slot) const override;
  // The type's rocket, gun and countermeasure points (plane_or_heli_fire.cpp).
  LaunchPoints GetLaunchPoints() const override;
  // ---- Aiming (helicopter_aim.cpp). Missiles whose control range exceeds this steer themselves.
  static constexpr float kGuidedControlRange = 10.0f;
  // The target's aim point with the round's drop (none for a guided missile) and the lead of
  // what the target gains on the helicopter, held to the magazine's "maxLeadSpeed", over the
  // flight time + 0.1 s, at least 0.25 s. False when the round cannot reach it.
  bool GetAimPoint(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                   AimSolution& out) const override;
  // How well a guided missile bears on a target at a model-space point: 0 within 50 m ahead or
  // beyond 45 degrees off the nose, else min(1 - |x| / z, 1 - |y| / z), 0 below 0.5.
  static float GuidedMissileAimQuality(const Vector3& target);
  // How well the slot aims at the target (0..1): guided missiles by GuidedMissileAimQuality
  // (below 0.1 none; not exact, weighed by how well the target is known), other rounds as the
  // armed entity rates them.
  float GetAimed(const TurretContext& context, int slot, const EntityAI* target, bool exact) const;
  float AimQualityAt(const TurretContext& context, int slot, const Object* target) override {
    return GetAimed(context, slot, dynamic_cast<const EntityAI*>(target), false);
  }
  // The weapons bear on level directions and down to a slope of 1/4 below the nose: 1 - 4 y / |xz|
  // (1 level, 2 at the edge); 0 above the nose or steeper.
  float GetDirectionAimQuality(const TurretContext& context, int slot, const Vector3& direction) const override;
  // Turns the position's turret toward a world direction and makes the slot the current weapon
  // (a negative slot means the first; false when the position has no weapon). A helicopter
  // always counts as aimed: its own flight does the rest. A turret that moves wakes the airframe.
  bool AimWeapon(TurretContext& context, int slot, const Vector3& direction) override;
  // A loaded slot of a turret fires from the turret's gun (through its gun bone); missiles,
  // rockets and the hull's own weapons answer the origin.
  Vector3 GetWeaponPoint(const TurretContext& context, int slot) const override;
  // Where the slot's last round left in a visual state: the turret's gun for shells, bullets and
  // the designator; the next missile's proxy (else the missile point just used) for missiles;
  // the pod just used for rockets of the second kind; the countermeasure point just used.
  Vector3 GetWeaponPointInState(const ObjectVisualState& state, const TurretContext& context,
                                int slot) const override;
  // Every target suits the helicopter's weapons alike; a slot other than the selected one costs
  // 0.25.
  float GetTargetAimQuality(const TurretContext& context, int slot, float& cost, const EntityAI* target) const override;
  // The AI gunner of a seat: without a fire target the seat stands down (no target, no weapon,
  // the turret back to neutral); a fire target beyond the current weapon's reach gives way to
  // the first target of the gunner's group in reach that he knows well and may fire on; else the
  // transport's gunner aims and fires. Every shot holds the fire state done for 5 s.
  void AIGunner(TurretContext& context, float deltaT) override;
  // Whether the slot's mode reaches the target from the aiming position.
  bool GunnerTargetInRange(const TurretContext& context, int slot, const Object& target) const;
  // Every move also keeps the inverse of the level frame: the frame of the world's up axis and
  // the new heading, so that ToLevelFrame turns with the heading but ignores pitch and roll.
  void SetTransform(const Matrix4P& transform) override;
  // A world vector in the level frame (x aside, y up, z ahead along the heading).
  Vector3 ToLevelFrame(const Vector3& v) const { return invLevelFrame_ * v; }

  // The controller, then the flight model.
  void Simulate(float deltaT, int precision) override;
  // Notes whether the player flies; then the transport's step, whose driver step runs the
  // pilots: the player's keys, the suspended player, the AI pilot, or the received controls.
  void SimulateAI(float deltaT, int precision) override;
  bool PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const override;
  void KeyboardPilot(AIBrain* driver, float deltaT) override;
  // The player's hover autopilot as user actions (helicopter_pilots.cpp): its pilot, with the
  // player aboard as pilot, commander or gunner, is offered "AutoHover" while it is off and
  // "AutoHoverCancel" while it is on, ahead of the crewed vehicle's actions.
  void GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) override;
  bool GetActionText(std::vector<RStringCT>& arguments, const Action& action, AIBrain* unit) override;
  void PerformAction(const Action& action, AIBrain* unit) override;
  void AIPilot(AIBrain* unit, float deltaT) override;
  void AIPilotIdle(float deltaT) override { RemotePilot(); }
  void KeyboardPilot(const HeliKeys& keys, float deltaT);
  // ---- The AI pilot (helicopter_ai.cpp): one step of a local AI driver. Stopping (landing into
  // the wind, or hovering 1 m (GetIn) or 1.5 m (GetOut) above the stop and reporting the stop
  // once), else an attack run past the unit's target (phases 0 approach, 2 run in, 3 pass),
  // else leading along the planned path, else following the formation leader; then the
  // avoidance of other aircraft and the controller's speed, heading and height.
  void AIPilot(AIBrain& unit, float dt);
  // Aircraft met head-on within 4 s set a floor (above a lower one) or a ceiling (below a
  // higher one) for 10 s; one closer than the helicopter's reach slows it in behind.
  void AvoidCollisions(const AIBrain& unit);
  // Fit for an attack run: neither dead, nor damaged (with the fuel and tail-rotor factors) to
  // 0.7, nor lying upside down.
  bool IsCombatReady() const;
  // The crew may not get out while it flies more than 5 m above the ground or the water.
  bool CanGetOutHere() const override;
  // Nobody leaves normally while it flies more than 5 m above the ground or the water (the
  // crew may only eject); lower, the transport's rule.
  bool CanLeaveNormally() const override;
  // Units getting out more than 30 m above the ground or the sea leave high.
  bool GetOutHigh() const override;
  // The stop it flies to while one is set, else the transport's point 2 s ahead.
  Vector3 PlannedStopPosition() const override;
  // The crew's damage: caused by the helicopter itself below 0.7 total damage; beyond, by
  // nothing, and in combat the crew bails out within 1 to 3 s.
  void DamageCrew(Object* killer, float amount, const RStringCT& ammo) override;
  // The attack run: its phase, when it is given up, its target and the pass's vector; whether
  // the hover stop was reported; the bail-out delay's draws (the shared generator while null).
  int sweepPhase = 0;
  Time sweepTimeout = Time(0);
  LLink<TargetNormal> sweepTarget;
  Vector3 sweepVector = Vector3(0, 0, 0);
  bool stopReported = false;
  RandomGenerator* bailOutRandom = nullptr;
  void SuspendedPilot();
  // A driver simulated on another machine: his received controls fly it, the autopilot's direct
  // pitch command stays off (diveLimit 1).
  void RemotePilot();

  // The waypoint approach: one step toward `point`, looking at `look`, following the velocity
  // `targetSpeed`, ending up facing `finalDirection`.
  void FlyTo(float dt, const Vector3& point, const Vector3& look, const Vector3& targetSpeed,
             const Vector3& finalDirection);
  void Brake();
  void LookAhead(float clearance);
  void SetHeightAboveSurface(bool flag);
  void OnStopPositionChanged() override { state = HelicopterAutopilotState::FAR; }
  // Lowers `clearance` to the height of the segment above the top of a tall object near it.
  void ObstacleClearance(const Vector3& from, const Vector3& to, float& clearance) const;

  // The orders of a flying start: engine on, rotor at speed, gear up; the height to place at.
  float StartInAir();
  void SetCruiseHeight(float height) { defPilotHeight = height; }
  bool IsEngineOnNow() const { return rotorSpeedWanted > 0.5f; }
  // Starts the engine (with fuel): full rotor speed wanted, the "Engine" event true once.
  void HeliEngineOn();

  // Saving (helicopter_state.cpp): the transport's keys, the helicopter's, then the autopilot's.
  LSError Serialize(ParamArchive& ar) override;
  // The network messages (helicopter_messages.cpp): create 126, general update 108, position
  // update 109; other classes are the transport's.
  int GetNetworkMessageType(int messageClass) const override;
  static void DeclareFormat(int messageClass, NetworkMessageFormatBase& format);
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;
  // Whether a general and a position update were received (the first of each sets the drawn
  // rotor speed and collective).
  bool receivedUpdate = false;
  bool receivedPosition = false;

  Vector3 pilotSpeed = Vector3(0, 0, 0);
  float pilotHeading = 0.0f;
  float pilotDive = 0.0f;
  float diveLimit = 10.0f;
  float bankLimit = 10.0f;
  float pilotHeight = 2.5f;
  float defPilotHeight = 50.0f;
  Time avoidHighUntil = Time(Time::kMin);
  float avoidHighHeight = 0.0f;
  Time avoidLowUntil = Time(Time::kMin);
  float avoidLowHeight = 100000.0f;
  bool manualCyclic = false;
  bool pilotHeightHelper = true;
  bool verticalSpeedMode = false;
  bool pilotSpeedHelper = true;
  bool pilotDirHelper = true;
  bool heightAboveSurface = true;
  bool hoveringAutopilot = false;
  Time throttleKeyTime = Time(Time::kMin);
  Time upKeyTime = Time(Time::kMin);
  float lastUp = FLT_MAX;
  float lastThrottle = FLT_MAX;
  float bankWanted = 0.0f;
  float diveWanted = 0.0f;
  HelicopterAutopilotState state = HelicopterAutopilotState::FAR;
  bool wreckLatched = false;
  // Whether the player is aboard as driver, commander or gunner (the controller's rules for AI
  // flights); set by the pilot step.
  bool playerAboard = false;
  // The driver is the local player's unit.
  bool driverIsPlayer = false;
  // The last step's collective demand (the controller's height hold).
  float collectiveDemand = 0.0f;
  bool landing = false;

private:
  void Controller(float dt);
  Matrix3 invLevelFrame_ = Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
};
