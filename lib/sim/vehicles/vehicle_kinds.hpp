#pragma once

// The crewed, ground, sea and air vehicles as the entity creation tables know them. Least
// forms: each type class with the entity and visual-state classes it makes, and their class
// tokens, nothing more; the vehicle subsystems grow them into the vehicles with crews, physics
// and autopilots.
//
// Main thread only.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/list_links.hpp"
#include "core/math/random_generator.hpp"
#include "entity/camera/camera_holder.hpp"
#include "entity/placement/contact_records.hpp"
#include "model/animation/animation_buffer.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_section.hpp"
#include "sim/armed/steering/collision_avoidance.hpp"
#include "sim/armed/wound_textures.hpp"
#include "sim/vehicles/airplane/airplane.hpp"
#include "sim/vehicles/car/car_pilots.hpp"
#include "sim/vehicles/ground/damper_set.hpp"
#include "sim/vehicles/ground/gearbox.hpp"
#include "sim/vehicles/ground/response_curves.hpp"
#include "sim/vehicles/ground/track_marks.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

class CollisionBuffer;
class DynamicEffects;
class LODShape;
class RandomGenerator;
class SurfaceInfo;

// The memory points of the optional array of names `key` of a class; `fallback` alone when the
// list is missing or empty.
void ReadMemoryPointList(const ParamEntryPtr& cls, const char* key, const LODShape* shape, AutoArray<Vector3>& points,
                         const Vector3& fallback);
// A lift envelope of N >= 2 values read at table position `x` (0 .. N - 1): `index` is x - 0.5
// rounded with halves up (negative below the table); `value` interpolates from that index
// (0 when negative), and from N - 1 on (`past`) is the second-to-last value. All zero for a
// shorter envelope.
struct LiftEnvelopeSample {
  int index = 0;
  float value = 0.0f;
  bool past = false;
};
LiftEnvelopeSample SampleLiftEnvelope(const AutoArray<float>& envelope, float x);

// Entities.
//
// The ground and sea vehicles' steps are least forms: each finds the ground contacts of its
// predicted state with the query and the values its simulation passes (the surface query of
// the entity framework, LandscapeSurface::GroundContact) and keeps them with the land- and
// water-contact flags; forces, dampers and the push out of the ground are the vehicles' own
// simulation, not built yet, so nothing moves the body here.
class TankOrCar : public Transport {
  SIM_CLASS_TOKEN(TankOrCar, Transport)
  MuzzleEffectsClass GetMuzzleEffectsClass() const override { return MuzzleEffectsClass::TankOrCar; }
  explicit TankOrCar(EntityType* type) : Transport(type) {}
  ~TankOrCar() override;
  // The base step that every kind's step runs (before or after its contacts, as the kind does),
  // with the carried flag following the vehicle; a dead vehicle sets its destroyed flag.
  void Simulate(float deltaT, int precision) override;
  // Scrolls the track selections of a level: the bones of the type's right and left track
  // offset selections take the phases fmod(-tracksSpeed x travel, 1) of the right and left
  // travel; nothing for a missing level or a tracks speed within 0.00001 of 0.
  void AnimateTrackOffsets(AnimationBuffer& buffer, int level, float rightTravel, float leftTravel) const;
  // The state's displayed rpm; no driving wheel.
  float EngineSpeed(const EntityVisualState& state) const override;
  // A turret seat looks along its gun in the state (GetEyeDirection) and is turning to look
  // along the gun's wanted angles (GetEyeDirectionWanted), both carried by the turret's
  // mounting; any other seat as every transport (tank_or_car_eyes.cpp).
  Vector3 GetEyeDirection(const ObjectVisualState& state, const TurretContext& context) const override;
  Vector3 GetEyeDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const override;
  // The contacts found in the last step (terrain, sea and roadways of objects, each point with
  // a positive depth), and the point count of the model level they were taken from.
  const AutoArray<GroundContactPoint>& GroundContacts() const { return groundContacts_; }
  int GroundContactLevelPoints() const { return groundContactLevelPoints_; }
  // Appends the contacts of this vehicle in `vehicleState` with the other object in
  // `otherState` (FindObjectContacts, entity/placement/object_contacts.hpp).
  void FindContacts(CollisionBuffer& buffer, Object& other, const ObjectVisualState& vehicleState,
                    const ObjectVisualState& otherState, int depth = 0);
  // Resolves the collision records of a step (ResolveVehicleObjectCollisions,
  // car_collisions_contact_resolver.hpp); the sum of the resolved impulses.
  float ResolveObjectCollisions(float deltaT, const AutoArray<CollisionContact>& collisions);
  // The brake lights at `now`: a brake with the engine on lights them, and they stay lit 0.4 s
  // after the last such step.
  bool UpdateBrakeLights(Time now, bool engineOn);
  // Drawing a level: the brake-light faces shown or hidden by UpdateBrakeLights, the track
  // selections scrolled by the wheel phases of the drawn state (the context's, else the
  // current one) into TrackOffsets, then the transport's drawing.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  // The track scrolling of the last level drawn.
  const AnimationBuffer& TrackOffsets() const { return trackOffsets_; }
  // Whether wheel and track marks are laid: within 300 m of the camera (always without a
  // landscape).
  bool NearCameraForMarks() const;
  // The damage texture set a drawn level takes (cars and motorbikes): 0 none, 1 "dammageHalf"
  // (from 0.3), 2 "dammageFull" (from 0.6), by the worst of the body, the total and the two
  // windows; and that set applied to the level.
  int DamageTextureStage() const;
  // The damage of a hit point by name; 0 for one the type lacks.
  float NamedHitDamage(const char* name) const;
  void ApplyDamageTextures(AnimationContext& context, int level, const WoundTextureSelections& half,
                           const WoundTextureSelections& full, float distance2) const;
  // The point and direction (model space) of the next countermeasure, advancing the index.
  void NextCountermeasure(Vector3& position, Vector3& direction);
  // The exhaust smoke (tank_or_car_exhausts.cpp): within the camera's view with the engine
  // running, each exhaust of the type runs its effect set (made the first time from the
  // configuration's effects class of the exhaust's name) with the exhaust's eight values.
  void UpdateExhausts(float deltaT, int precision);
  // The eight values of an exhaust: intensity, damage, the emitting point (model space) and the
  // smoke's velocity (world): intensity 1 while the gear-change sound plays, else
  // 0.3 |thrust| + 3 clamp(|wanted| - |thrust|, 0, 0.2) + 0.1, then (0.2 d + it) (d + 1) with d
  // the damage clamped to 1; the velocity is the vehicle's plus the exhaust's direction times
  // 9 min(mass x 0.00001875, 1).
  static void ExhaustValues(float thrust, float wantedThrust, float damage, float mass, bool gearSound,
                            const Vector3& point, const Vector3& vehicleVelocity, const Vector3& worldDirection,
                            float out[8]);
  // The thrust and the wanted thrust the exhausts read (magnitudes); none by default.
  virtual float ExhaustThrust() const { return 0.0f; }
  virtual float ExhaustWantedThrust() const { return 0.0f; }
  int ExhaustEffectCount() const { return static_cast<int>(exhaustEffects_.size()); }
  const DynamicEffects* ExhaustEffects(int i) const { return exhaustEffects_[static_cast<size_t>(i)].get(); }
  // Runs one of the vehicle's continuous effect sets with the values, made the first time from
  // the configuration's effects class `name` for the variable set (an empty class for an empty
  // name).
  void RunEffectSet(std::unique_ptr<DynamicEffects>& set, const RStringCT& name, int variableSet, float deltaT,
                    int precision, const float* values, int count);
  // The spray sets of the left and right water-effect points (null until first run).
  const DynamicEffects* WaterEffects(int side) const { return waterEffects_[side != 0 ? 1 : 0].get(); }
  // The dust raised at the left (0) or right (1) side: the type's "leftDustEffect" or
  // "rightDustEffect" run with the eight values intensity, density, the point (model space) and
  // the dust's velocity (world); made the first time it runs.
  void RunDustEffects(int side, float deltaT, int precision, const float values[8]);
  const DynamicEffects* DustEffects(int side) const { return dustEffects_[side != 0 ? 1 : 0].get(); }
  // Where a turret's weapon points in a visual state (tank_or_car_aim.cpp): missiles along the
  // vehicle type's missile direction, every other slot (an empty one too) along the turret
  // type's gun direction, turned by the turret's angles in the state and then by the state.
  // The seat without a turret, or a slot outside the position's, points where the state faces.
  Vector3 GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context, int slot) const override;
  // Turns the position's weapon toward a world direction: a negative slot means the first weapon
  // (false when the position has none), and a seat without a turret placed in the current state
  // cannot aim (false). The slot becomes the current weapon and the turret takes the direction
  // in its mounting's frame; true when the gun already holds the wanted angles.
  bool AimWeapon(TurretContext& context, int slot, const Vector3& direction) override;
  // Sets the position's turret toward a direction in its mounting's frame (false without one);
  // true when the gun already holds the wanted angles.
  bool AimTurret(TurretContext& context, const Vector3& direction);
  // The turn the vehicle may make to aim: a full turn either way.
  void GetAimTurnRange(float& minTurn, float& maxTurn) const {
    minTurn = -2.0f * 3.14159265f;
    maxTurn = 2.0f * 3.14159265f;
  }
  // The input scheme the driver's seat uses.
  const char* GetControlsCategory() const { return "Ground"; }
  // Whether the type swims.
  bool CanFloat() const;
  // The driver's aiming input: three times the player's horizontal and vertical aiming axes,
  // the horizontal one only while the world lets him aim from vehicles, the vertical one then
  // or in the external camera; 0 otherwise.
  void DriverAimInput(float& yaw, float& pitch) const;
  // Turns the driver's look by the aim rates (radians a second) over dt within the limits
  // (null: the person's own), a person driver's only; the head follows the look whatever
  // `headTurn` says (tank_or_car_aim.cpp).
  void DriverViewControl(float yaw, float pitch, float dt, const ViewPars* limits, Entity* person, bool headTurn);
  // Asks the driver's brain to plan its path again (tank_or_car.cpp): nothing without a driver
  // brain, while the brain stops or stands for its crew, or when its path has fewer than two
  // points or was planned less than 5 s ago.
  void ForceReplan();
  // A shot's sound is the weapons' own: the car's horn plays through its sound update instead.
  virtual bool PlayWeaponSound(WeaponsState& weapons, int slot) { return false; }
  // The type's steer-ahead times (simulation and planning) and path precision; a swimming
  // vehicle in the water looks 8 times farther ahead while it has no land contact, and keeps
  // to its path 3 times less closely.
  float SteerAheadSimul() const;
  float SteerAheadPlan() const;
  float Precision() const;

  // ---- Firing and aiming (tank_or_car_fire.cpp).
  // The turret's frame in the vehicle in a visual state: its gun bone as the model poses it
  // (the identity for the seat without a turret or a model without that bone).
  Matrix4P TurretFrame(const ObjectVisualState& state, const TurretContext& context) const;
  // Where the slot's shots leave (model space, through the turret's frame): missiles from the
  // turret's missile points, else the type's missile point; bullets of a weapon that does not
  // fire from the gun from the turret's machine-gun point in turn; every other round from the
  // gun. The seat without a turret fires from the origin.
  Vector3 GetWeaponPoint(const TurretContext& context, int slot) const override;
  // Launches the slot's round by its ammunition: shells (and smoke, flares and markers) from the
  // gun with the recoil -direction x hit x initSpeed / 52 on the hull at the muzzle; missiles
  // and rockets from the missile point at the initial speed; bullets, the turret's machine-gun
  // points taking turns; the laser designator switched (no shot); countermeasures, one from each
  // point in turn while rounds last. Anything else logs "Unknown ammo used.".
  bool LaunchAmmo(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay) override;
  // The aim point of a slot at a target: the known point, raised by the drop of its ballistic
  // flight (shells and bullets as gun rounds, unguided rockets as rockets, guided missiles
  // none) and led by the target's velocity (at most its type's top speed; this vehicle's own is
  // not taken off) over the flight time + 0.1 s, at least 0.25 s. False when the round cannot reach it; `flightTime`
  // receives the time when given.
  bool CalculateAimPosition(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                            AimSolution& out, float* flightTime = nullptr) const;
  bool GetAimPoint(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                   AimSolution& out) const override {
    return CalculateAimPosition(context, slot, target, exact, out);
  }
  // How well the slot aims at the target (0..1): the armed entity's measure, but guided
  // missiles (maxControlRange 10 or more) give 0 within 30 m and else max(0, 1 - 30 (1 - cos))
  // times the aim point's quality, and unguided rockets count as any round that must hit.
  float GetAimed(const TurretContext& context, int slot, const EntityAI* target, bool exact) const {
    return GetAimQuality(context, slot, target, exact);
  }
  bool AimsAsMissile(const AmmoType& ammo) const override;
  float AimQualityAt(const TurretContext& context, int slot, const Object* target) override {
    return GetAimed(context, slot, dynamic_cast<const EntityAI*>(target), false);
  }
  // How well a turret's gun bears on a model-space direction: 0 beyond its elevation limits
  // (and for a vertical direction), else min(1, 6 - 6 r), r the slope's share of its limit; the
  // armed entity's measure for the seat without a turret.
  float GetDirectionAimQuality(const TurretContext& context, int slot, const Vector3& direction) const override;
  // A shot's sound: one of the mode's weighted list by a draw in [0, 0.33333); null without one.
  const SoundPars* SelectWeaponSound(const TurretContext& context, int slot) const override;
  // The machine-gun point that fires next.
  int mgunIndex = 0;

  // The general update is 100 (tank_or_car_messages.hpp): the transport's items, then the brake
  // flag; a record of another kind moves only the transport's items.
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;

  // Engine revolutions wanted, as a fraction of the maximum (0..2).
  float rpmWanted = 0.0f;
  Gearbox gearbox;
  // The driver brakes this step.
  bool pilotBrake = false;
  // The last step in which the brake lights were lit (a minute before creation at first).
  Time lastBrakeTime = Time(-60000);
  // The gear-change sound while it plays (the kind's sound update starts and drops it); the
  // exhausts smoke at full intensity meanwhile.
  Ref<AbstractWave> gearSoundWave;
  bool GearSoundPlaying() const;
  // A gear changed: the playing gear sound stops and the type's "soundGear" plays once from the
  // vehicle, delayed by its distance to the listener (none for a type without one).
  void StartGearSound();
  int cmIndex = 0;
  float invFireDustTimeTotal = 1.0f;
  float fireDustTimeLeft = 0.0f;
  // The AI driver's collision avoidance of a step: the wanted speed (m/s) is slowed or stopped
  // for the vehicles met within a short horizon, and AvoidanceOffset becomes the sideways
  // steering offset (metres, positive right) to pass them; whether the vehicle stands stuck.
  // Nothing without a driver brain.
  bool AvoidCollision(float deltaT, float& speedWanted);
  float AvoidanceOffset() const { return avoidance_.offset; }
  // The offset as a heading change at the present speed: the point headed for, straight ahead
  // at 1.5 s of the present speed (at least 5 m), moved aside by the offset.
  float AvoidanceHeading() const;
  // The offset as a heading change of a driver on his path: the point his path steering heads
  // for moved aside by the offset, so that he drives that far off his path (AvoidanceHeading
  // without a path).
  float AvoidancePathHeading() const;
  // The AI driver's steering record of a step: the commander's standing order when there is
  // one (CommandSteering); else the driver brain's path followed (SteerUnit), a column followed
  // without one (FormationPilot); then the vehicles met avoided; the engine goes off once the
  // vehicle has stood its wait at the end of its way.
  CarSteering AISteering(float deltaT);
  // A vehicle that turns where it stands (tracks) keeps its heading in the formation-place
  // steering, except while its pilot turns it in place; AISteering hands both to FormationPilot.
  virtual bool TurnsInPlace() const { return false; }
  bool TurningInPlace() const { return turningInPlace_; }
  void SetFormationHeadingFlags(SteeringOutput& steer) const {
    steer.keepHeading = TurnsInPlace();
    steer.turningInPlace = steer.keepHeading && turningInPlace_;
  }

protected:
  // Set by the AI pilot of a vehicle that turns in place: its last step turned it on the spot.
  bool turningInPlace_ = false;
  // The ground-contact query of one step for the predicted state: the surfaces raised by the
  // tolerance, soft surfaces read when the softness is positive, the land-contact level while
  // upright when `upright` is set. Sets the land- and water-contact flags from what it finds.
  // Skipped (nothing changes) for an empty step and for a vehicle riding on another object.
  void QueryGroundContacts(float deltaT, float tolerance, float softness, bool upright);
  // The same query for a state the caller predicted (and may have moved).
  void QueryGroundContactsAt(const EntityVisualState& state, float tolerance, float softness, bool upright);

private:
  AutoArray<GroundContactPoint> groundContacts_;
  int groundContactLevelPoints_ = 0;
  AnimationBuffer trackOffsets_;
  std::vector<std::unique_ptr<DynamicEffects>> exhaustEffects_;
  AvoidMemory avoidance_;
  // A column follower's reference line while the avoidance steers it round a vehicle: from
  // where it stood to the point it headed for when the avoidance began, held until the offset
  // is 0 again or the follower is past that point. Its own path is planned anew every half a
  // second from where it stands, so it is no reference for the offset it drives.
  struct ColumnAvoidLine {
    bool set = false;
    Vector3 from{0, 0, 0};
    Vector3 direction{0, 0, 1};  // horizontal, unit
    float length = 0.0f;
  };
  ColumnAvoidLine columnLine_;
  // Renews the line from the column pilot's steer point while the avoidance does not steer
  // (drops it without one); the follower's sideways place off it (positive right).
  void UpdateColumnAvoidLine(const SteeringOutput& steer);
  float ColumnLineOffset() const;

protected:
  std::unique_ptr<DynamicEffects> waterEffects_[2];
  std::unique_ptr<DynamicEffects> dustEffects_[2];
};
class Car : public TankOrCar {
  SIM_CLASS_TOKEN(Car, TankOrCar)
  // Starts with a copy of the car type's gear box.
  Car(EntityType* type, int flagA, int flagB);
  ~Car() override;
  // One step (car_simulation.cpp): the controls follow the pilot's wishes at their rates, the
  // engine, the wheels and the steering advance, the ground contacts of the predicted state are
  // found (tolerance 0.05, softness min(|forward speed| x 500 / mass, 1), upright), and the
  // braking car on land comes to rest when slow enough.
  void Simulate(float deltaT, int precision) override;
  // The steering with its trim by speed, within [-1, 1].
  float DrivingWheel(const EntityVisualState& state) const override;
  float ExhaustThrust() const override { return std::fabs(thrust); }
  // The level as every vehicle draws it, then the type's plates of the level with `plate`.
  void DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                 float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) override;
  float ExhaustWantedThrust() const override { return std::fabs(thrustWanted); }
  // After the object's placement (car_state.cpp): on water, a road or a bridge deck the car's
  // lowest land-contact point (else geometry point) sits on that surface, so that its centre of
  // mass stands its own height above it; on open ground it sinks by the dampers' rest position
  // along its up axis, onto its loaded springs.
  bool PlaceOnSurface(const LandscapeSurface& landscape, Matrix4P& transform) override;
  // The launcher's missile on the level's "scud" proxies while the launcher holds one (below
  // 4): the plain missile up to 3, the burning one from 3 (its level for the distance readied
  // from 1.9 on), each only when its model has a level for the distance; then the transport's.
  void PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape, const Matrix4P& parentTransform,
                                int level, int context, const DrawParameters& dp) override;

  // The pilot's wishes and the controls that follow them (car_steps.hpp).
  float thrustWanted = 0.0f;
  float thrust = 0.0f;
  float turnWanted = 0.0f;
  float turn = 0.0f;
  float turnRateUp = 1.0f;
  float turnRateDown = 1.0f;
  float turnSpeedWanted = 0.0f;
  bool turnLimited = false;
  // The values of `turn` of the last ten steps, newest first.
  float turnHistory[10] = {};
  bool gearChanged = false;
  bool engineDrowned = false;
  bool engineOff = false;
  // The body's energy at the end of the last step, and whether no impulse disturbed that step.
  float lastEnergy = 0.0f;
  bool lastEnergyValid = false;
  // The fastest the body scraped along the ground in the last step.
  float lastScrapeSpeed = 0.0f;
  // The launch effect of a car with a launcher, run while the launcher fires (from 3 to 4)
  // with the nozzle's speed, the launch's progress and the nozzle point; made the first time.
  const DynamicEffects* ScudEffect() const { return scudEffect_.get(); }
  // The launcher's nozzle point and its velocity (model space), and the launcher's rate.
  Vector3 scudPos = Vector3(0, 0, 0);
  Vector3 scudSpeed = Vector3(0, 0, 0);
  float scudRate = 0.0f;
  // The number-plate text (empty when none).
  RStringCT plate;
  // The AI driver's manoeuvre: reversing out of a dead end, and the time left of each leg.
  bool reverseNeeded = false;
  float throttleCut = 0.0f;
  float reverseTimeLeft = 0.0f;
  float forwardTimeLeft = 0.0f;
  // The tyre tracks, laid while the car moves within 300 m of the camera.
  TrackMarks4 wheelMarks;

  // The pilots (car_pilots.cpp), each writing the control requests of one step: the player's
  // keys; the AI driver's steering record with the reverse manoeuvre (`moveMode` 2: the car
  // drives backwards), probing the way with `probe`; a suspended player (brake, no demand);
  // a driver on another machine (the received requests stand, the steering rates are 1).
  // The crew step's driver pilots (car_pilots.cpp) call these: the player by his driving
  // input (suspended or by his keys), a local AI driver by his path (telling his unit once the
  // car has stopped for its crew), a driver on another machine by the received requests.
  bool PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const override;
  void KeyboardPilot(AIBrain* driver, float deltaT) override;
  void AIPilot(AIBrain* driver, float deltaT) override;
  void AIPilotIdle(float deltaT) override { RemotePilot(); }
  void KeyboardPilot(const CarKeys& keys, float deltaT);
  void AIPilot(CarSteering wish, float deltaT, const CarWayProbe& probe, int moveMode = 0);
  void SuspendedPilot();
  void RemotePilot();
  // The missile launcher's actions (car_pilots.cpp), for a type with a launcher model and only
  // to the car's effective commander while alive or asleep: "ScudLaunch" below 1 (and while
  // the launcher sinks between 1 and 2), "ScudCancel" while it rises; "ScudStart" and
  // "ScudCancel" from 2 up to 3. Launch raises the launcher from 1 at 0.1 a second, start fires
  // it from 3, cancel lowers it from at most 2. The transport's actions come first; the
  // launcher's are performed here, all others by the transport.
  void GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) override;
  void PerformAction(const Action& action, AIBrain* unit) override;

  // Damage queries (car_state.cpp). Collisions of other bodies move the car by a tenth of
  // their impulse.
  float GetImpulseScale() const override { return 0.1f; }
  // The damage of an impact of that size (a pushing impulse): inverse armour x inverse mass x
  // size x 10; the step deals it from 0.01 up, over 0.3 of the radius.
  float ImpactDamageAmount(float size) const;
  // The hit-zone damage: 0 the body, 1 the engine, 2 the fuel tank, 3 the wheels (half of the
  // worse side, each side the worse front plus the worse rear wheel); 0 for any other index
  // and for hit points the type lacks.
  float HitZoneDamage(int index) const;
  // Without the crew-in-immobile permission a car is immobile once a front or rear wheel or
  // its engine is broken.
  bool IsImmobile() const;
  // Whether the AI driver keeps his formation place off the roads, by his effective combat
  // mode: AWARE as the type holds ("holdOffroadFormation"), COMBAT and STEALTH always, any
  // other mode (or no driver) never.
  bool IsInCombat() const override;
  // An immobile car cannot move; otherwise the transport decides.
  bool IsAbleToMove() const override { return !IsImmobile() && TankOrCar::IsAbleToMove(); }
  // Drawing a level: the damage texture set of DamageTextureStage, then the ground vehicle's.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;

  // Sounds (car_sounds.cpp). A changed gear starts the type's "soundGear" once none plays
  // (heard inside or within its distance); the gear sound and the horn follow the car, damped
  // as the world damps its sounds and positional unless heard from inside; the raised or firing
  // launcher plays "scudSoundElevate" or "scudSound" at its nozzle; then the crewed vehicle's
  // sounds.
  void Sound(bool isCameraObject, float deltaT) override;
  void UnloadSounds() override;
  // The engine sound: frequency (p x 0.05 + 0.95) x rpm x 1.2 with p the vehicle's sound
  // randomizer, volume (|thrust| + 1) / 2; the crewed vehicle shakes its crew by them. The movement
  // sound: frequency 1, volume the squared ratio of the speed to the top speed.
  void EngineSoundParams(float& frequency, float& volume) const;
  void EngineSoundFactors(float& pitch, float& volume) const override { EngineSoundParams(pitch, volume); }
  void MovementSoundParams(float& frequency, float& volume) const;
  // The crew's shaking: the crewed vehicle's two engine values, then the speed's share
  // (|forward speed| x 1.5 / top speed + 0.3, within [0, 1]) and 0.3. (The third value of the
  // car, a tenth of the upward acceleration, has no place in the four-value record.)
  void GetVibrations(float (&record)[4]) const override;
  // The car's own weapon slots (not a turret's) are sound-only: they sound the horn.
  bool FireWeapon(TurretContext& context, int slot, Entity* target) override;
  // The horn: refused (false) while the last one still sounds; a slot without a weapon or a
  // sound plays nothing and answers true; else the slot's sound starts at the car and is
  // announced to the other machines.
  bool PlayWeaponSound(WeaponsState& weapons, int slot) override;
  // The crash the contact phase reports from its scrape speed `scrape`, the impulse per mass
  // `impulse` and the water crash `water`, and for an object crash the counts of the objects
  // met by kind (trees, buildings, engines and wrecks): kind 1 ground, 2 water, 3 object, 4 to 6
  // by the objects (0 when none of them counts), and its volume (0 with the kind when below 0.01).
  struct Crash {
    int kind = 0;
    float volume = 0.0f;
  };
  static Crash CrashOf(float scrape, float impulse, float water, bool objects, int trees, int buildings,
                       int engines);
  Ref<AbstractWave> hornWave;
  Ref<AbstractWave> launcherWave;
  // The roughness and dustiness of the ground last driven on (2.5 times the surface's, the
  // dust at most 1): the rough ground's friction and the dust the wheels raise.
  float roughness = 0.0f;
  float dust = 0.0f;
  // The wheels' dust of a step near the camera: the intensity (d x |forward speed| x 0.1 with
  // d the dust, at least 0.0025) and density (8 d), each within [0, 1]; the positions beside
  // the middle of each side's two wheel strips, ahead by a fifth of the speed (model space);
  // half the world speed. Each side's dust rises above intensity 0.2.
  struct DustValues {
    float intensity = 0.0f, density = 0.0f;
    Vector3 left, right, velocity;
  };
  static DustValues DustAt(const Vector3& leftFront, const Vector3& leftBack, const Vector3& rightFront,
                           const Vector3& rightBack, const Vector3& modelSpeed, const Vector3& worldSpeed, float dust);
  float lastDustIntensity = 0.0f;
  const DynamicEffects* DustEffects(int side) const { return dustEffects_[side != 0 ? 1 : 0].get(); }

  // The diagnostic line: the entity's text, the slope along the heading on the surface under
  // the car (per cent), brake or engine with the wanted thrust and turn, then the reverse
  // manoeuvre's times.
  std::string DiagnosticText(const std::string& entityText) const;
  // Saving (car_state.cpp): the transport's state, then the car's controls, launcher and AI
  // manoeuvre; archives of versions 0x10000 to 0x1FFFF hold none of the car's keys.
  LSError Serialize(ParamArchive& ar) override;
  // The network messages: the general update is 104 (the plate and the launcher state), the
  // position update 105 (the wanted rpm, thrust and steering, which a remote copy drives by).
  int GetNetworkMessageType(int messageClass) const override;
  static void DeclareFormat(int messageClass, NetworkMessageFormatBase& format);
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;

private:
  // The nozzle point of the launcher's missile: the "tryska" point of the missile model at the
  // first level's "scud" proxies (the last one counts), as the state animates them, in the
  // car's model space; its velocity from the last step's point.
  void UpdateScudNozzle(float deltaT);
  std::unique_ptr<DynamicEffects> scudEffect_;
  // The missile objects the scene draws on the launcher's proxies: plain and burning.
  Ref<Object> scudMissiles_[2];
  // The ground contacts (and the object collisions when `objects`) of a predicted state.
  void QueryContactsAt(const EntityVisualState& state, float softness, bool objects);
  // How far the queried state must move so that no ground contact and no object (other than
  // soldiers and light objects) holds it deeper than 0.2 m: the mean of the excesses.
  Vector3 PushOutOffset() const;

  void RaiseDust(float deltaT, int precision);
  // A floating car in the water throws spray at the type's two water-effect points (laid on
  // the water): each side by its share of the thrust (steered away from it) plus the speed.
  void ThrowSpray(float deltaT, int precision, float steer);

  AutoArray<CollisionContact> objectCollisions_;
  std::unique_ptr<DynamicEffects> dustEffects_[2];
};
class Motorcycle : public TankOrCar {
  SIM_CLASS_TOKEN(Motorcycle, TankOrCar)
  MuzzleEffectsClass GetMuzzleEffectsClass() const override { return MuzzleEffectsClass::Motorcycle; }
  // Controls at rest, both steering rates 1, the type's gear box; simulated and interpolated
  // every 1/15 s from a random start (motorcycle_simulation.cpp).
  Motorcycle(EntityType* type, int flagA, int flagB);
  // The frame in sub-steps of 1/30 s (precision > 0) or 1/80 s and a last one of what remains;
  // a resting bike takes the whole frame in one step.
  void Simulate(float deltaT, int precision) override;
  // One physics step: engine, controls, gearbox, drive, gravity, drag, ground contacts with
  // their dampers and friction, the balance that holds the bike up and leans it into turns.
  void SimulatePhysics(float deltaT, int precision);
  // A bicycle's pedalling shows only forward thrust; an engine idles at half speed.
  float EngineSpeed(const EntityVisualState& state) const override;
  // How fast the rider's move plays: a bicycle's rider pedals with the forward throttle
  // (max(thrust, 0)), a motorbike's sits at the normal speed 1. Every frame the rider's
  // pedalling phase, which the "pedals" animation reads, advances by it (one turn a second at 1).
  float DriverAnimationSpeed() const;
  // The steering within [-1, 1], over 30.
  float DrivingWheel(const EntityVisualState& state) const override;
  // Every weapon of a turret, missiles too, along the turret's gun (tank_or_car_aim.cpp).
  Vector3 GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context, int slot) const override;

  // The pilots (motorcycle_pilots.cpp): the player's keys, the AI driver's steering record with
  // the reverse manoeuvre (told whether the way ahead and behind is blocked), a suspended
  // player. The crew step's driver pilots call them; a rider on another machine steers at the
  // full rates.
  bool PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const override;
  void KeyboardPilot(AIBrain* driver, float deltaT) override;
  void AIPilot(AIBrain* driver, float deltaT) override;
  void AIPilotIdle(float deltaT) override { turnRateOut = turnRateBack = 1.0f; }
  void KeyboardPilot(const CarKeys& keys, float deltaT);
  void AIPilot(CarSteering wish, float deltaT, bool blockedAhead = false, bool blockedBehind = false);
  void SuspendedPilot();

  // State (motorcycle_state.cpp). Archives of versions 0x10000 to 0x1FFFF hold none of the
  // bike's keys.
  LSError Serialize(ParamArchive& ar) override;
  // The network messages: the general update is 115 (the plate and the pilot's requests), the
  // position update 116; a received position turns the turrets back to their world aim.
  int GetNetworkMessageType(int messageClass) const override;
  static void DeclareFormat(int messageClass, NetworkMessageFormatBase& format);
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;
  // The hit-zone damage: 0 body, 1 engine, 2 fuel tank, 3 the worse wheel; 0 otherwise.
  float HitZoneDamage(int index) const;
  // A broken wheel or engine keeps the bike where it is; otherwise the crewed vehicle's answer.
  bool IsAbleToMove() const override;
  // Drawing a level: the damage texture set of DamageTextureStage, then the ground vehicle's.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  // The level as every vehicle draws it, then the type's plates of the level with
  // `plateNumber`.
  void DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                 float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) override;
  // The view from the bike turns into its lean: it looks along (sin(0.5 s), 0, cos(0.5 s)) of the
  // bike, s the steering trim `turnBySpeed` within [-1, 1], the seat's up kept as near as it
  // goes.
  Matrix3 SeatViewAxes(int cameraMode, const Matrix3& seat) const override;
  // Boarding starts the grace during which a fall throws nobody off (5 s).
  void GetInDriver(Person* soldier, bool withEvent) override;
  void GetInCargo(Person* soldier, bool withEvent, int seat) override;
  // After the crewed vehicle's placement: on the walkable surface (raised to the water over
  // the sea), pitched with the slope but upright across it, the lowest point of the
  // land-contact level (else the geometry level; "No geometry" without either) on the surface
  // and the dampers at rest.
  bool PlaceOnSurface(const LandscapeSurface& landscape, Matrix4P& transform) override;
  // 0 for a bicycle; else the share of the tank that is empty.
  float GetFuelNeed() const override;
  // Collisions of other bodies move the bike by 0.3 of their impulse.
  float GetImpulseScale() const override { return 0.3f; }
  // The diagnostic line: the entity's text, brake or engine with the wanted thrust and turn,
  // then the reverse manoeuvre's time and cooldown.
  std::string DiagnosticText(const std::string& entityText) const;
  // The small queries: others keep 20 m off; kinds 0 and 1 are not answered; the camera takes
  // view kinds 0 to 2 whoever looks; the rider fights only in COMBAT or STEALTH; the look
  // reset is the player's, when he rides this bike.
  float AvoidanceSize() const override { return 20.0f; }
  bool AnswersQueryKind(int kind) const override { return kind != 0 && kind != 1; }
  bool AllowsCameraView(int viewKind) const override { return viewKind >= 0 && viewKind <= 2; }
  bool IsInCombat() const override;
  void ResetCrewLook() override;
  // The dust of the last step (0..1: the surface's, the water's spray, at least 0.0025 on the
  // ground) and the intensity it rose with (0 when none rose).
  float lastDust = 0.0f;
  float lastDustIntensity = 0.0f;
  // Engine sound: frequency and volume; the crewed vehicle shakes its crew by them.
  void EngineSoundParams(float& frequency, float& volume) const;
  void EngineSoundFactors(float& pitch, float& volume) const override { EngineSoundParams(pitch, volume); }
  // While the gear sound plays it follows the bike at the type's "soundGear" volume, damped as
  // the world damps the bike's sounds and positional unless heard from inside; then the crewed
  // vehicle's sounds.
  void Sound(bool inside, float deltaT) override;

  // Firing (motorcycle_fire.cpp): a turret's weapon fires; the bike's own slots sound the
  // horn once, refused while the last horn still plays and while the connection is lost.
  bool FireWeapon(TurretContext& context, int slot, Entity* target) override;
  // The lead of a bike's turret at a target `distance` away for rounds of `initSpeed`: the
  // flight time 1.2 x distance / initSpeed, the rise 4.9033 x time² aimed above the target and
  // the time its relative velocity is led by, max(time + 0.1, 0.25); no flight without a speed.
  struct AimLead {
    float flightTime = 0.0f;
    float rise = 0.0f;
    float leadTime = 0.25f;
  };
  static AimLead LeadAt(float distance, float initSpeed);
  // The aim point of a turret's slot: the target's point as the gunner knows it, raised and led
  // (AimLead, the relative velocity shortened to the magazine's "maxLeadSpeed"); the point
  // itself without a magazine.
  bool GetAimPoint(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                   AimSolution& out) const override;
  // A bike's turret fires bullets and spread shots only, from the turret's gun point along its
  // gun; other ammunition logs "Unknown ammo used.".
  bool LaunchAmmo(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay) override;

  float Thrust() const;
  float ExhaustThrust() const override { return std::fabs(Thrust()); }
  float ExhaustWantedThrust() const override { return std::fabs(thrustWanted); }
  MotorcycleVisualState* BikeState();
  // A list link to the last horn started: it does not keep the wave, which the sound scene
  // holds while it plays, and reads null once the wave is freed.
  BaseLink hornSound;
  AbstractWave* HornWave() const;

  RStringCT plateNumber;
  float reverseTime = 0.0f;
  float reverseCooldown = 0.0f;
  // The wheel marks: two strips from the type's class, laid within 300 m of the camera.
  TrackMarks2 trackMarks;
  // The speed the AI pilot wanted in its last step (m/s).
  float lastWantedSpeed = 0.0f;
  bool engineOffRequest = false;
  float thrustWanted = 0.0f;
  float turnWanted = 0.0f;
  float turnRateOut = 1.0f;
  float turnRateBack = 1.0f;
  float turnSpeedWanted = 0.0f;
  Time ejectGraceUntil = Time(0);
  // This bike's own random value in [0, 1) that shifts its engine's pitch.
  float soundRandom = 0.0f;
  // Steps run by the last Simulate, and the length of its last one (for the tools that watch
  // the sub-stepping).
  int lastSubSteps = 0;
  float lastStepLength = 0.0f;
  // The crash of the last step: its size, the largest relative speed squared and mass ratio of
  // the objects met.
  float lastCrash = 0.0f;
  float lastMaxRelativeSpeed2 = 0.0f;
  float lastMaxRatio = 0.0f;
  // The kind of the last crash reported (1 ground, 2 water, 3 object) and the time before which
  // no new crash starts.
  int lastCrashKind = 0;
  Time crashHoldUntil = Time(Time::kMin);
};
// The tracked vehicle: two tracks whose thrusts follow the pilot's wishes at limited rates push
// the hull and turn it (tank_simulation.cpp); its pilots are in tank_pilots.cpp, its saved
// state, messages and queries in tank_state.cpp. `thrustL` drives the track on the model's +x
// side and `thrustR` the one on the -x side.
class Tank : public TankOrCar {
  SIM_CLASS_TOKEN(Tank, TankOrCar)
  explicit Tank(EntityType* type);
  ~Tank() override;
  // One step: engine, thrust response, gearbox, track drive, hull forces with the ground and
  // water contacts of the predicted state (tolerance 0, softness min(inverse mass x 5000, 1),
  // upright), the rigid-body step, rest, marks and dust near the camera, then the base's step.
  void Simulate(float deltaT, int precision) override;
  // The pilots (tank_pilots.cpp): the player's keys, and the reset of the wheel keys' extra.
  // The crew step's player pilot holds a suspended player braked.
  bool PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const override;
  void KeyboardPilot(AIBrain* driver, float deltaT) override;
  void KeyboardPilot(const CarKeys& keys, float deltaT);
  void ResetTurnInput() { turnSpeedWanted = 0.0f; }
  bool TurnsInPlace() const override { return true; }
  // The state's displayed rpm.
  float EngineSpeed(const EntityVisualState& state) const override;
  // Placed at its start: fitted to the slope under it, its bottom point (the lowest of the
  // land-contact level under the centre of mass) 0.075 / N.y above the surface.
  void InitState(const Matrix4P& transform, bool initSources) override;
  bool PlaceOnSurface(const LandscapeSurface& landscape, Matrix4P& transform) override;

  // Queries (tank_state.cpp). "Broken" is a hit point's breakage reaching 0.9.
  bool HullBroken() const;
  bool EngineBroken() const;
  bool LeftTrackBroken() const;
  bool RightTrackBroken() const;
  // 0 hull, 1 engine, 2 HitLTrack, 3 HitRTrack; 4 and 5 the primary gunner turret's body and
  // gun; 0 otherwise.
  float HitZoneDamage(int index) const;
  // A broken track or engine (unless crew may stay in immobile vehicles) or a broken hull keeps
  // the tank from acting; otherwise neither dead nor upside down.
  bool IsAbleToMove() const override;
  // Whether the seat's crewman shows (tank_state.cpp): while the driver is out (below 0.99) the
  // driver's seat and every turret locked to his hatch ("lockWhenDriverOut"); otherwise a
  // gunner on a turret that does not force him in, while he is not turned in.
  bool IsCrewExposed(const TurretContextV& context) const override;
  bool IsReady() const;
  // A turret whose body or gun hit point is broken cannot act; otherwise neither a dead nor an
  // upside-down tank's can.
  bool IsTurretReady(const TurretContext& context) const;
  float ThrustMagnitude() const { return (std::fabs(thrustL) + std::fabs(thrustR)) * 0.5f; }
  float WantedThrustMagnitude() const { return (std::fabs(thrustLWanted) + std::fabs(thrustRWanted)) * 0.5f; }
  float ExhaustThrust() const override { return ThrustMagnitude(); }
  float ExhaustWantedThrust() const override { return WantedThrustMagnitude(); }
  // The engine sound's frequency and volume factors, and the movement sound's; the crewed
  // vehicle shakes its crew by the engine's.
  void EngineSoundParams(float& frequency, float& volume) const;
  void EngineSoundFactors(float& pitch, float& volume) const override { EngineSoundParams(pitch, volume); }
  // The sound update (tank_state.cpp): a gear engaged since the last update starts the type's
  // gear sound once none plays, heard inside or within its distance; the playing wave follows
  // the tank, damped as the world damps the tank's sounds outside. Then the crewed vehicle's.
  void Sound(bool isCameraObject, float deltaT) override;
  void MovementSoundParams(float& frequency, float& volume) const;
  // The diagnostic line: the entity's text, the slope along the heading, brake or engine, and
  // the two wanted thrusts.
  std::string DiagnosticText(const std::string& entityText, float slopePercent) const;
  // Damage of an impact of size v at a model point: d = k v (1 + 0.05 k v) 0.03, k the inverse
  // mass.
  float ImpactDamageAmount(float size) const;
  // An impact of size v: the hull takes d weighed by the armour, at the point within half the
  // radius, when that exceeds 0.02; the crew takes 0.8 d when that exceeds 0.02 (only where the
  // tank is simulated). CrashHit applies its own damage at once, on the owning machine only.
  void ComputeCrashDamage(DamageAccumulator& out, Object* killer, float impulse, const Vector3& modelPosition) override;
  void CrashHit(Object* killer, float impulse, const Vector3& modelPosition) override;
  // Others steer 25 m clear of a tank.
  float AvoidanceSize() const override { return 25.0f; }
  // Query 1 asks whether the gunner carries flares (the type's `gunnerHasFlares`); the others
  // are the base's.
  bool AnswersQueryKind(int kind) const override;
  // Every view is open unless the camera's person drives the tank, or sits at a turret turned
  // in (hatch more than half closed); the effective commander always looks out.
  bool AllowsCameraView(int viewKind) const override;
  // Half the x-z diagonal of the model's box.
  float HalfDiagonal() const;
  // The room the tank takes as an obstacle to someone at `point`: 0 beyond `range` of it;
  // otherwise `centre` is its position and the answer its half-diagonal + 2 m.
  float ObstacleRadius(const Vector3& point, float range, Vector3& centre) const;
  // How the tracks push ground plants at `point` (of the given radius) aside: the factor
  // (0..1) and the push (x, z), away from the nearer track centre, 5 strong while the tracks
  // touch the ground, fading from 0.25 m to 0.5 m past the plant's edge.
  float ClutterBend(const Vector3& point, float radius, float& outX, float& outZ) const;
  // The clutter the tank bends: within its obstacle radius around its position, the tracks'
  // push.
  float ClutterBendRadius(const Vector3& point, float distance, Vector3& centre) const override {
    return ObstacleRadius(point, distance, centre);
  }
  float ClutterPush(const Vector3& position, float radius, float& x, float& z) const override {
    return ClutterBend(position, radius, x, z);
  }
  // Drawing one level: the machine-gun muzzle flash while the last shot is fresh, then the
  // ground vehicle's.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  // The push-back of the objects the predicted state touches (tank_object_response.cpp): crushes
  // trees, tents and fences, pushes the hull out of what resists (into `contactForce`, its torque
  // about `centreOfMass` into `torque`), climbs low obstacles (lifting `state`), adds the
  // resistance to `friction` and `torqueFriction`, the climb's damage to `damage`, shoves bodies
  // aside and slows the tank while it crushes. `contactKind` becomes the ground kind the touched
  // objects decide (ObjectContactKind).
  void ObjectCollisionResponse(EntityVisualState& state, const AutoArray<CollisionContact>& contacts,
                               const Vector3& centreOfMass, float deltaT, Vector3& torque, Vector3& friction,
                               Vector3& torqueFriction, Vector3& contactForce, float& damage, int& contactKind);
  // From the counts of contacts with trees, buildings and engines or wrecks: 4 mostly trees, 5
  // mostly buildings, 6 otherwise; `current` when the three counts are equal.
  static int ObjectContactKind(int trees, int buildings, int engines, int current);

  float enginePitch = 1.0f;
  Time objectContactUntil = Time(Time::kMin);
  bool reverseBraking = false;
  bool forwardBraking = false;
  bool brakeHold = false;
  bool gearChanged = false;
  TrackMarks2 trackMarks;
  float thrustLWanted = 0.0f, thrustRWanted = 0.0f;
  float thrustL = 0.0f, thrustR = 0.0f;
  float turnSpeedWanted = 0.0f;
  // The last crash the step reported: its kind (1 ground, 2 water, 3 object, 4-6 object kinds)
  // and its volume.
  int crashKind = 0;
  float crashVolume = 0.0f;
  // The texture of the roughest ground point of the last contact pass (null when none).
  const SurfaceInfo* dustSurface = nullptr;
  // Draws the gun-fire dust's random velocity; the global generator when null.
  RandomGenerator* fireDustRandom = nullptr;
  // What the last near-camera effects step emitted, for the tests and the diagnostics: the dust
  // intensity and whether the two sides' dust rose, and the gun-fire dust's intensity and
  // velocity.
  float lastDustIntensity = 0.0f;
  float lastFireDustIntensity = 0.0f;
  Vector3 lastFireDustVelocity = Vector3(0, 0, 0);
  Vector3 lastFireDustPosition = Vector3(0, 0, 0);
  // The spray intensity of each side's water point in the last step afloat.
  float lastWaterIntensity[2] = {0.0f, 0.0f};
  // The dust sets of the two tracks and the gun-fire dust (null until first run).
  const DynamicEffects* DustEffects(int side) const { return dustEffects_[side != 0 ? 1 : 0].get(); }
  const DynamicEffects* FireDustEffects() const { return fireDustEffects_.get(); }

protected:
  // The near-camera effects: marks, the tracks' dust, the gun-fire dust and the water spray.
  void SimulateEffects(float deltaT, int precision);
  // The hull forces of the ground and water contacts of the predicted state (tank_simulation.cpp).
  void ContactForces(float deltaT, int precision, EntityVisualState& predicted, const Vector3& com, Vector3& force,
                     Vector3& torque, Vector3& friction, Vector3& torqueFriction, float& crash);

private:
  AutoArray<CollisionContact> objectCollisions_;
  std::unique_ptr<DynamicEffects> dustEffects_[2];
  std::unique_ptr<DynamicEffects> fireDustEffects_;
  // The crash kind of object contacts: 3 until the touched objects decide 4, 5 or 6.
  int objectContactKind_ = 3;
};
// The type's muzzle-flash section of the level: shown, with the picture the last machine-gun
// shot picked, while a shot of any of the vehicle's seats is fresh (fired this frame or less
// than 0.05 s ago); hidden otherwise (tank_state.cpp).
void AnimateMachineGunFlash(Transport& vehicle, AnimationContext& context, int level);

class TankWithAI : public Tank {
  SIM_CLASS_TOKEN(TankWithAI, Tank)
  TankWithAI(EntityType* type, int flagA, int flagB) : Tank(type) {}
  // The upside-down and dead flags, then the tank's step.
  void Simulate(float deltaT, int precision) override;
  // The crew step's AI pilot (tank_pilots.cpp): a driver stopping for his crew tells his unit
  // once the tank is below 1 m/s, then drives by the steering record.
  void AIPilot(AIBrain* driver, float deltaT) override;
  // The AI driver: turns the steering record (speed, heading change, path turn) into the two
  // wanted thrusts and the brake.
  void AIPilot(CarSteering wish, float deltaT);
  // The AI gunner of a seat, only while the tank is neither dead nor upside down and the seat's
  // turret is ready (tank_state.cpp).
  void AIGunner(TurretContext& context, float deltaT) override;

  // Saving and the network messages (tank_state.cpp): 101 the general update, 102 the position
  // update with the wanted rpm and thrusts.
  LSError Serialize(ParamArchive& ar) override;
  int GetNetworkMessageType(int messageClass) const override;
  static void DeclareFormat(int messageClass, NetworkMessageFormatBase& format);
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;
};
// The boat (ship_simulation.cpp, ship_pilots.cpp, ship_state.cpp): two propellers push the
// hull and turn it (the +x one is L), buoyancy at the ground-contact points floats it, a wreck
// sinks. A boat lighter than kSmallBoatMass pushes harder, planes and drags more in water.
class Ship : public TankOrCar {
  SIM_CLASS_TOKEN(Ship, TankOrCar)
  static constexpr float kSmallBoatMass = 858499.9f;
  explicit Ship(EntityType* type);
  ~Ship() override;
  // One step: the propellers follow the wishes (each at most deltaT), fuel, drive, gravity,
  // hull drag, sinking, the contacts of the predicted state (objects, buoyancy and water drag,
  // ground, the push out of deep ground, righting), the rigid-body step and the hold on a
  // braking boat; then the ground vehicle's step.
  void Simulate(float deltaT, int precision) override;
  // Also refloats the boat (`sink` 0).
  void ResetStatus() override;
  // After the crewed vehicle's placement: where the sea lies above the ground, the boat floats
  // level at its waterline, the height at which the buoyancy of its contact points at rest
  // carries its weight (never below the ground's placement).
  bool PlaceOnSurface(const LandscapeSurface& landscape, Matrix4P& transform) override;
  // The height of the model's origin over `sea` at which the buoyancy at rest of points at the
  // model heights `heights` carries the boat's weight (each point under the water carries
  // 0.1397787 x its depth per unit of mass, 20 times that for a small boat).
  static float WaterlineOffset(const float* heights, int count, bool small);
  bool IsSmallBoat() const { return GetMass() < kSmallBoatMass; }
  // The propellers' delivered thrusts (in the visual state; 0 without one).
  float ThrustL() const;
  float ThrustR() const;
  // Within the camera's view: spray at the two water-effect points (their z scaled by the
  // forward speed within [-1, 1]) from 0.1 below the water, intensity min(0.1 |vz|, 0.7) when
  // above 0.1, thrown out sideways by max(0.1, 0.2 vz); the propeller wash at each engine point
  // whose thrust exceeds 0.1 in magnitude (ship_simulation.cpp).
  void SimulateWaterEffects(float deltaT, int precision);
  const DynamicEffects* WashEffects(int side) const { return washEffects_[side != 0 ? 1 : 0].get(); }
  // The player's keys: both propellers by the throttle, "CarLeft"/"CarRight" against each
  // other, the wheel keys trim `turnSpeedWanted` at 0.75 per second up to +-0.5.
  void KeyboardPilot(const CarKeys& keys, float deltaT);
  // The crew step's player pilot: a suspended player's brake, else his keys (the received
  // wishes of a remote driver stand).
  bool PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const override;
  void KeyboardPilot(AIBrain* driver, float deltaT) override;
  // The hit-zone damage: index 1 the engine's, every other 0.
  float HitZoneDamage(int index) const;
  // Engine sound: frequency (0.7 x + 0.5) x pitch x 1.2 and volume (x + 1) / 2 by the mean
  // thrust x; 1 and 0 with the engine off. Water sound by speed over `maxSpeed`.
  void EngineSoundParams(float& frequency, float& volume) const;
  void WaterSoundParams(float& frequency, float& volume) const;
  // Saving: the transport's state, then the boat's controls and `sink`.
  LSError Serialize(ParamArchive& ar) override;
  // Others steer clear of a boat by twice its radius, at least 20 m.
  float AvoidanceSize() const override { return std::max(2.0f * GetRadius(), 20.0f); }
  // Drawing one level the model has: the machine-gun muzzle flash while the last shot is
  // fresh, then the ground vehicle's.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;

  Vector3 lastAngularVelocity = Vector3(0, 0, 0);
  float enginePitch = 1.0f;
  float thrustLWanted = 0.0f;
  float thrustRWanted = 0.0f;
  float turnSpeedWanted = 0.0f;
  // How far a wreck has sunk (0..50 m).
  float sink = 0.0f;
  // The crash of the last step: its size (0 when none went over 0.1) and kind (1 ground, 2
  // water only, 3 an object).
  float crashAmount = 0.0f;
  int crashKind = 0;

private:
  std::unique_ptr<DynamicEffects> washEffects_[2];
};
// The boat as its type makes it: with the AI pilot and the stop beside the shore.
class ShipWithAI : public Ship {
  SIM_CLASS_TOKEN(ShipWithAI, Ship)
  enum StopState : int32_t { StopNone = 0, StopFindPath = 1, StopMove = 2, StopStop = 3 };
  ShipWithAI(EntityType* type, int flagA, int flagB) : Ship(type) {}
  // The upside-down and dead flags, then the boat's step.
  void Simulate(float deltaT, int precision) override;
  // The mean of the two thrusts' sizes; the wheel turns by their difference.
  float EngineSpeed(const EntityVisualState& state) const override;
  float DrivingWheel(const EntityVisualState& state) const override;
  // The crew step's AI pilot: the stop beside the shore for a driver in STOPPING, else the
  // driver's path or column steering; then the pilot for that wish.
  void AIPilot(AIBrain* driver, float deltaT) override;
  // The AI driver's pilot for a steering wish (speed, heading change, turn of the path ahead).
  void AIPilot(CarSteering wish, float deltaT);
  // The steering of a driver in STOPPING: finds a stop beside the shore and heads there;
  // returns true when the step ends without driving (the wish is then zero).
  bool StopPilot(AIBrain& unit, CarSteering& wish);
  // Where the crew can get out: the centre of the nearest water cell beside land, searched in
  // rings around the boat's cell up to 500 m; the boat's own position on land. Logs "No stop
  // position" and keeps `stopPosition` when no land lies within reach.
  bool FindStopPosition();
  // The planned stop while one is under way, else the transport's answer.
  Vector3 PlannedStopPosition() const override;
  LSError Serialize(ParamArchive& ar) override;
  // The network messages: 111 the general update (wishes, stop and sink), 112 the position.
  int GetNetworkMessageType(int messageClass) const override;
  static void DeclareFormat(int messageClass, NetworkMessageFormatBase& format);
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;

  Vector3 stopPosition = Vector3(0, 0, 0);
  StopState stopState = StopNone;
  // The way to the stop: a straight leg from where the boat was when it was planned (not saved:
  // a loaded stop plans again).
  Vector3 stopPathFrom = Vector3(0, 0, 0);
  bool stopPathSet = false;
};
// A canopy with one seat that carries its driver down: it opens, drifts with the wind and a
// slowly changing random drift, touches down, collapses and lets its driver out.
class Parachute : public Transport {
  SIM_CLASS_TOKEN(Parachute, Transport)
  explicit Parachute(EntityType* type);
  // 0 packed, 1 canopy out, 2 open, 3 dropped (the visual state's value; 0 without one).
  float OpenState() const;
  void SetOpenState(float value);
  // The canopy's drag factor at `openState`: 0.05 up to 1, rising to 1.0 at 2.
  static float DragFactor(float openState);
  void Simulate(float deltaT, int precision) override;
  // In the air until the canopy touches land; able to move as long (a canopy down is done).
  bool IsAirborne() const override { return !GetLandContact(); }
  bool IsAbleToMove() const override { return !GetLandContact(); }
  // A canopy offers its people nothing to do.
  void GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) override {}
  // The transport's keys, then "openState", "backRotor" and "backRotorWanted".
  LSError Serialize(ParamArchive& ar) override;
  // The canopy's pose: up to an open state of 2 the type's open animation at clamp(openState - 1),
  // above it the drop animation at clamp(openState - 2); without that animation the entity's.
  bool GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max, int& count) const override;
  // The driver's view: the type's "ViewPilot", and in the internal view no wider than a heading
  // of 1.8 rad either side, a dive of -0.7 .. 0.3 rad and a field of view of 0.3 .. 1.2.
  const ViewPars* DriverViewPars(int cameraMode) const override;
  static void NarrowToInternalView(ViewPars& view);
  // The interior drawn around the driver: the model's level of resolution 1100 (within one
  // percent), else the first.
  int GetInsideLevel(int cameraType) const override;
  // The driver's look: a canopy cannot be steered, so the aiming keys (x 3) only turn his head,
  // within the driver's view limits.
  void KeyboardPilot(Person& driver, float aimX, float aimY, float dt);
  using Transport::KeyboardPilot;

  // Kept at 0 (saved and sent as they stand).
  float backRotor = 0.0f;
  float backRotorWanted = 0.0f;
  // The random drift (world space, m/s) and when it was last drawn.
  Vector3 drift = Vector3(0, 0, 0);
  Time lastDriftTime;
  // The generator of the drift (the global one when none is set).
  RandomGenerator* driftRandom = nullptr;
  // The crash of the last step (kind 1 land, 2 water, 3 object) and when the next may hurt.
  float crashAmount = 0.0f;
  int crashKind = 0;
  Time nextCrashTime = Time(Time::kMin);

private:
  void ParachuteContacts(float dt, int precision, EntityVisualState& predicted, const Vector3& com, Vector3& force,
                         Vector3& torque, Vector3& friction, Vector3& torqueFriction);
  void ParachuteLanded();
  mutable ViewPars internalView_;
};
class ParachuteAuto : public Parachute {
  SIM_CLASS_TOKEN(ParachuteAuto, Parachute)
  ParachuteAuto(EntityType* type, int flag);
  // The flying start: open, falling at 7 m/s; the height to add to the start position.
  float StartInAir();
  // The AI driver told to stop is stopped once the canopy is down (its crew may leave).
  void SimulateAI(float deltaT, int precision) override;
  // The crew step's player pilot: the player hanging under the canopy looks around with the
  // aiming keys (none while his input is suspended).
  bool PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const override;
  void KeyboardPilot(AIBrain* driver, float deltaT) override;
  using Parachute::KeyboardPilot;
  // A canopy has nothing to aim and never fires.
  bool AimWeapon(TurretContext& context, int slot, const Vector3& direction) override { return true; }
  bool FireWeapon(TurretContext& context, int slot, Entity* target) override { return false; }
  // Always fully aimed, at no cost; directions bear as a helicopter's do (level and down to a
  // slope of 1/4: 1 - 4 y / |xz|, else 0).
  float AimQualityAt(const TurretContext& context, int slot, const Object* target) override { return 1.0f; }
  float GetTargetAimQuality(const TurretContext& context, int slot, float& cost, const EntityAI* target) const override {
    cost = 0.0f;
    return 1.0f;
  }
  float GetDirectionAimQuality(const TurretContext& context, int slot, const Vector3& direction) const override;
  // A seat's AI gunner only keeps its selected weapon aimed at a fire target there is; without
  // one the fire target and the weapon (-1) are cleared. A canopy never fires.
  void AIGunner(TurretContext& context, float deltaT) override;
  // Message 110 for the general update (the transport's record and "backRotorWanted").
  int GetNetworkMessageType(int messageClass) const override;
  static void DeclareFormat(int messageClass, NetworkMessageFormatBase& format);
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;
};
// One contact of the bird's push-out search: where it pushes and how deep it is.
struct SeaGullContact {
  Vector3 direction;
  float depth = 0.0f;
};
// The exhaustive push-out search over groups of contacts (group g holds the contacts
// groupStart[g] .. groupStart[g + 1] - 1): one contact of each group is met, the push stays
// within 0.01 of the halfspaces of the directions already chosen, and the shortest push found
// replaces `best` (its length in `bestLength`). `level` counts from 1.
void FindShortestPushOut(const AutoArray<SeaGullContact>& contacts, const AutoArray<int>& groupStart, int level,
                         AutoArray<Vector3>& chosen, const Vector3& candidate, Vector3& best, float& bestLength);
// The greedy push-out: for each group its shallowest non-zero contact, met in turn, each along
// its direction bent off the push so far. Zero when the directions cannot be met together.
Vector3 GreedyPushOut(const AutoArray<SeaGullContact>& contacts, const AutoArray<int>& groupStart);

// The action values the bird's keyboard pilot reads ("SeagullForward", "SeagullBack",
// "SeagullFastForward", "VehicleTurbo", "SeagullUp", "SeagullDown", the helicopter turning keys
// and whether "Fire" was triggered).
struct SeaGullKeys {
  float forward = 0.0f, back = 0.0f, fastForward = 0.0f, turbo = 0.0f;
  float up = 0.0f, down = 0.0f;
  float cyclicLeft = 0.0f, cyclicRight = 0.0f, bankLeft = 0.0f, bankRight = 0.0f;
  float rudderLeft = 0.0f, rudderRight = 0.0f;
  // The aiming actions ("AimLeft", "AimRight", "AimUp", "AimDown") and the continuous looks
  // ("LookLeftCont", "LookRightCont", "LookUpCont", "LookDownCont") that turn the bird's head.
  float aimLeft = 0.0f, aimRight = 0.0f, aimUp = 0.0f, aimDown = 0.0f;
  float lookLeft = 0.0f, lookRight = 0.0f, lookUp = 0.0f, lookDown = 0.0f;
  bool fire = false;
};
// The player's side of the bird's keyboard pilot (the default presses nothing).
class SeaGullPilotInput {
public:
  virtual ~SeaGullPilotInput() = default;
  virtual SeaGullKeys Keys() { return SeaGullKeys(); }
};
SeaGullPilotInput& GSeaGullPilotInput();
// Installs `input` (null: the default); the one installed before is returned.
SeaGullPilotInput* SetSeaGullPilotInput(SeaGullPilotInput* input);

// The bird's body: flapping and gliding flight driven by six wanted controls, its landing, its
// wings and the collision step of the hand-steered bird. It is a camera body too.
class SeaGull : public CameraHolder {
  SIM_CLASS_TOKEN(SeaGull, CameraHolder)
  explicit SeaGull(EntityType* type);

  void Commit(float) override {}
  void CommitPrepared(float) override {}
  void Simulate(float deltaT, int precision) override;

  // Wings beating again from the start, the strongest climb, every other control at rest.
  void ResetWings();
  // The lift for control m and wing dive w at model speed v (model space, per unit of the
  // caller's scale).
  static Vector3 LiftForce(float m, float w, const Vector3& v);
  // The air friction at model speed v (model space, per unit of the caller's scale).
  Vector3 AirFriction(const Vector3& v) const;
  // What scales the air friction at wing beat `rpm`: 1 from a full beat up, (1 - rpm) * 10
  // below it (halved at 0.95, ten times at rest), as the wings spread to brake.
  static float FrictionFactor(float rpm);
  // The state the bird moves to in this step; the hand-steered bird is swept and pushed out of
  // what it meets, and its world speed follows the corrected move.
  Ref<EntityVisualState> PredictBirdState(float dt, int precision);
  // The depth of the bird placed by `state` in other objects, and the shortest push out.
  float Penetration(const ObjectVisualState& state, Vector3* push) const;
  // Whether the bird is tied to a manager of ambient life, and whether it is dead.
  bool IsManaged() const { return manager.GetLink() != nullptr || GetAmbientArea() != nullptr; }
  bool IsBirdDead() const { return GetTotalDamageClamped() >= 1.0f; }
  // The camera holder's keys, then the wings' and the six controls' state under their field
  // names (none for archives of context kind 1).
  LSError Serialize(ParamArchive& ar) override;
  // The flying sound (a looping wave that follows the bird) and now and then the song; nothing
  // for a dead attached bird.
  void Sound(bool isCameraObject, float deltaT) override;
  void UnloadSounds() override;
  Ref<AbstractWave> flyWave, singWave;
  // Draws the song's pauses (the world's generator when unset).
  RandomGenerator* songRandom = nullptr;

  float wingPhase = 0.0f;
  float wingPhaseSpeed = 0.5f;
  float wingState = 0.0f;
  Time nextSingTime;
  float rpm = 1.0f, rpmWanted = 1.0f;
  float mainRotor = 1.5f, mainRotorWanted = 1.5f;
  float cyclicForwardWanted = 0.0f, cyclicAsideWanted = 0.0f;
  float wingDive = 0.0f, wingDiveWanted = 0.0f;
  float thrust = 0.0f, thrustWanted = 0.0f;
  // 1 no backwards, 2 height reached, 4 brake, 8 land.
  uint32_t moveFlags = 0;
  float brakeFactor = 0.0f;
  uint8_t landed = 0;
  // The manager of ambient life the bird is attached to (none for a free bird).
  OLinkObject manager;
  // Draws the wing speeds (the world's generator when unset).
  RandomGenerator* wingRandom = nullptr;
};
class SeaGullAuto : public SeaGull {
  SIM_CLASS_TOKEN(SeaGullAuto, SeaGull)
  explicit SeaGullAuto(EntityType* type) : SeaGull(type) { SwitchAction(0); }

  // The hand pilot: forward speed, turns, height and song from the keys.
  void KeyboardPilot(const SeaGullKeys& keys, float dt);
  // Turns the head toward the aimed and looked direction (at most 2 rad/s; level when dead).
  void HeadLook(const SeaGullKeys& keys, float dt);
  // Where the head looks relative to the body: the forward axis turned up by the head's dive
  // and to the left by its heading.
  Vector3 HeadDirection() const;
  // The head's direction in the world, by the drawn body's orientation.
  Vector3 GetViewDirection() const override;
  // The view of an AI bird always turns freely; the hand-steered bird's internal and external
  // views follow its head unless aiming from vehicles is on (the other types turn freely).
  bool IsViewDetached(int cameraType) const override;
  // The internal camera relative to the bird: at the model origin, looking along the head with
  // the body's up.
  Matrix4P InternalCameraTransform() const;
  // Whether aiming from vehicles is on (the world keeps no such switch: off).
  bool vehicleAimActive = false;
  // The bird joins a manager of ambient life: it rises to a random height and heads for a
  // random point near `point` (the nearer of up to five draws).
  void AttachToManager(Object* owner, const Vector3& point);
  // The dead player `playerId` goes on as this bird: it appears 20 m above `position`, flying
  // at that height, in his hands ("manual on"), and carries his voice.
  void TakeOverDeadPlayer(const Vector3& position, int playerId);
  // An ambient-life area made the bird: it is attached, with the scene camera as its point.
  void SetAmbientController(IAmbLifeArea* area) override;
  // Sets the pilot values for one think step toward `target` (see the states below).
  void MoveTo(const Vector3& target, const Vector3& targetSpeed, const Vector3& direction, const Vector3& offset);
  // Slows the bird before ground rising above `margin` 3 s ahead.
  void LimitSpeedByTerrain(float margin);
  // Turns the pilot values into the six wanted controls.
  void ControlLaws(float dt);
  // The pitch bias of a height error (m).
  static float PitchBias(float heightError);
  // Pilots, the think step and the flight step.
  void Simulate(float deltaT, int precision) override;
  // "landed" and "airborne" (without regard to case); the camera's commands otherwise.
  void Command(const char* command) override;
  // Sitting with every control at rest; flying at height h with the wings beating.
  void SetLanded();
  void SetAirborne(float h);
  // The AI step: flees, flies to its target or holds, and runs the machines when attached.
  virtual void Think();
  bool CheckScared();
  // A random target within `straightDistance` (or p[0]) at a random height (none landing).
  void RandomMove(const float* p, int n, bool land);
  // Makes the move of action i of the move set the wanted move (nothing without one).
  void SwitchAction(int i);
  // With a move set: the "default" move first, then the moves toward the wanted one, over dt.
  void AdvanceMoves(float dt);
  // The move set's pose of the drawn moves (the dominant of the two blended); without a move
  // set the object's own.
  bool GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max, int& count) const override;
  // The voice values for voice over the network: the listener under manual control, else the
  // values of the player the bird belongs to (none without one).
  void UpdateVoice();
  // The planning side of the moves (the blend itself lives in the visual state).
  MovesState movesState{10};
  // The AI's target point (none when its squared length is at most 0.5).
  bool HasTarget() const { return SetPars().target.IsValid(); }
  Vector3 Target() const { return SetPars().target.position; }
  void SetTarget(const Vector3& p) { SetTargetPosition(p); }
  RandomGenerator& AIRandom() const { return aiRandom ? *aiRandom : GRandGen; }
  // Messages 121 (pilot values, move state) and 122 (the wanted controls).
  int GetNetworkMessageType(int messageClass) const override;
  static void DeclareFormat(int messageClass, NetworkMessageFormatBase& format);
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;
  // The body's keys, then the pilot values, the move state, the player and the AI's times.
  LSError Serialize(ParamArchive& ar) override;

  Vector3 pilotSpeed = Vector3(0, 0, 0);
  float pilotHeading = 0.0f;
  float pilotHeight = 0.0f;
  // 0 cruise, 1 straight, 2 approach, 3 landed.
  int state = 0;
  // The network identifier of the player this bird belongs to; 1 is none.
  int player = 1;
  uint8_t headingHold = 0, upHeld = 0, downHeld = 0;
  // The head's wanted and present turn relative to the body (radians).
  float wantedHeadDive = 0.0f, wantedHeadHeading = 0.0f, keyLookHeading = 0.0f;
  float headDive = 0.0f, headHeading = 0.0f;
  // The field of view the head's turn rate scales with.
  float fieldOfView = 0.7f;
  int keyboardFrame = -0x7FFFFFFF - 1;
  Time nextThinkTime = Time(0);
  Time waitUntil = now;
  Time timer = Time(0);
  // Draws the AI's random values (the world's generator when unset).
  RandomGenerator* aiRandom = nullptr;
};
// The names of the bird's state-machine conditions, actions and exit actions.
FSMFunctionTables SeaGullFSMFunctionTables();

// Types.
class TankOrCarType : public TransportType {
  SIM_CLASS_TOKEN(TankOrCarType, TransportType)
  using TransportType::TransportType;
  int TypeSize() const override { return static_cast<int>(sizeof(TankOrCarType)); }
  // Reads "canFloat", the optional "inputTurnCurve", the four dust and water effect names and
  // "tracksSpeed" (required keys are reported when missing).
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // The track and brake-light selections ("selectionRightOffset", "selectionLeftOffset",
  // "selectionBrakeLights"; none for an empty name), the missile and countermeasure memory
  // points, the exhausts and the water-effect points.
  void InitShape() override;
  void InitShapeLevel(int level) override;
  void DeinitShapeLevel(int level) override;
  // The factor of the AI path look-ahead range by model mass: 1 below 2000, 3 above 10000,
  // linear in between.
  static float LookAheadMassFactor(float mass);
  float LookAheadFactor() const;

  struct Exhaust {
    Vector3 position;
    Vector3 direction;
    RStringCT effect;
  };
  AutoArray<Exhaust> exhausts;
  RStringCT leftDustEffect, rightDustEffect, leftWaterEffect, rightWaterEffect;
  Vector3 leftWaterEffectPos = Vector3(0, 0, 0);
  Vector3 rightWaterEffectPos = Vector3(0, 0, 0);
  // How far the track textures scroll per unit of travel.
  float tracksSpeed = 1.0f;
  AnimationSelectionBones rightTrackOffset;
  AnimationSelectionBones leftTrackOffset;
  // "soundGear": the gear-change sound.
  SoundPars gearSound;
  AnimationSection brakeLights;
  bool canFloat = false;
  // The share of the driving force left in water.
  float waterSpeedFactor = 0.2f;
  // The steering demand by speed (m/s) and input; passes the input through when not given.
  ConfigCurve3D inputTurnCurve;
  Vector3 missilePos = Vector3(0, 0, 0);
  Vector3 missileDir = Vector3(0, 0, 1);
  // Countermeasure launch points and the points they fly towards; one of each at least.
  AutoArray<Vector3> cmPoints;
  AutoArray<Vector3> cmDirPoints;
  // The hit point "HitEngine" (-1 when the class has none).
  int engineHitPoint = -1;
  // Adds the `source` values "wheelL" and "wheelR": the visual state's wheel phases wrapped
  // into one turn. An animation naming one of them directly finds it too.
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;
  AnimationSource* CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) override;
  // The ground vehicles' own source of that name (without case), null when none.
  static AnimationSource* GroundSource(const char* name);
};
class CarType : public TankOrCarType {
  SIM_CLASS_TOKEN(CarType, TankOrCarType)
  using TankOrCarType::TankOrCarType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(CarType)); }
  // Adds the driving keys, the damper parameters, "holdOffroadFormation",
  // "waterSpeedFactor" (0.2 when absent) and the gear box.
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  void InitShape() override;
  // Drops the launcher models and the launcher proxy lists and empties the damper set with
  // the model.
  void DeinitShape() override;
  // The land-contact level maps the dampers and gives the car's lengths; a model without one
  // is reported once, on its geometry level. Each level finds the sections of the damage
  // textures and lists its launcher proxies.
  void InitShapeLevel(int level) override;
  void DeinitShapeLevel(int level) override;
  // Adds the `source` values "wheel" (the wheel phase), "damper" (a new damper of the set) and
  // "scudlaunch" (the launcher's raise and fire), as a source class's value or named directly
  // (each animation naming "damper" gets a damper of its own).
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;
  AnimationSource* CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) override;

  // Path-planning prices (see EntityAIType).
  float TerrainCostFactor(int flags, bool strict, bool withClassC) const override;
  float SlopeCostFactor(float gradient) const override;
  float TurnCost(int steps, int& remainder, bool reset) const override;
  float RoadCostFactor(int flags, int n) const override;
  CostPair FieldKindCost(int fieldKind, int plannerKind) const override;
  float FieldCost(int flags, float distance) const override;
  // Most direction steps the planner lets the car turn per field, from the grid size (m),
  // the turning strength and the inverse rear length; within [1, 127].
  static int TurnStepsFor(float gridSize, float turnCoef, float factor);

  float rearInvLength = 1.0f;
  float frontLength = 0.0f;
  // Hit points of the windows (right, left), the body, the fuel tank and the eight wheels
  // (left and right: front, second front, middle, back); -1 when the class lacks one.
  int glassRHit = -1;
  int glassLHit = -1;
  int bodyHit = -1;
  int fuelHit = -1;
  int wheelHits[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // The textures swapped in from half damage ("dammageHalf", stage 1) and from heavy damage
  // ("dammageFull", stage 2), over the whole model.
  WoundTextureSelections halfDamageTextures;
  WoundTextureSelections fullDamageTextures;
  // The number plates (bound with the model), drawn with each car's plate text.
  PlateInfo plates;
  float wheelCircumference = 0.0f;
  float turnCoef = 0.0f;
  float terrainCoef = 0.0f;
  DamperSet dampers;
  // The ratios of "gearBox" scaled by `maxSpeed`, in neutral: every car of the type starts
  // with a copy, so that a faulty box is reported once per type.
  Gearbox gearbox;
  int maxTurnSteps = 1;
  bool holdOffroadFormation = false;
  // The launcher ("scudModel", required; none when empty): the missile, its burning version
  // ("scudModelFire", none when empty) and its sounds, bound with the model.
  Ref<LODShape> scudModel;
  Ref<LODShape> scudFireModel;
  SoundPars scudSound;
  SoundPars scudSoundElevate;
  // The effects class of the launch ("ScudEffect"; read only for a type with a launcher).
  RStringCT scudEffect;
  // The indexes of a level's proxies that show the missile (model file name "scud", case
  // counts); empty for a level not bound.
  const AutoArray<int>& ScudProxies(int level) const;
  // Whether a proxy of that name shows the missile.
  static bool IsScudProxyName(const char* proxyName);

private:
  std::vector<AutoArray<int>> scudProxies_;
};
class MotorcycleType : public TankOrCarType {
  SIM_CLASS_TOKEN(MotorcycleType, TankOrCarType)
  using TankOrCarType::TankOrCarType;
  bool IsAbstract() const override { return false; }
  // The ground vehicle's keys, then the wheel and steering coefficients, "isBicycle" (a bicycle
  // carries no fuel) and the damper parameters (motorcycle_type.cpp).
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // The hit points and the damage textures; the land-contact level maps the dampers.
  void InitShape() override;
  void DeinitShape() override;
  void InitShapeLevel(int level) override;
  void DeinitShapeLevel(int level) override;
  // Path-planning prices (see EntityAIType).
  float TerrainCostFactor(int flags, bool strict, bool withClassC) const override;
  float SlopeCostFactor(float gradient) const override;
  float TurnCost(int steps, int& remainder, bool reset) const override;
  float RoadCostFactor(int flags, int n) const override;
  float FieldCost(int flags, float distance) const override;
  float wheelCircumference = 0.0f;
  float turnCoef = 0.0f;
  float terrainCoef = 0.0f;
  bool isBicycle = false;
  DamperSet dampers;
  WoundTextureSelections halfDamageTextures;
  WoundTextureSelections fullDamageTextures;
  // The number plates (bound with the model), drawn with each bike's plate text.
  PlateInfo plates;
  int rightGlassHitPoint = -1, leftGlassHitPoint = -1;
  int bodyHitPoint = -1, fuelHitPoint = -1;
  int frontWheelHitPoint = -1, backWheelHitPoint = -1;
  // The ratios of "gearBox" scaled by `maxSpeed`: every bike of the type starts with a copy.
  Gearbox gearbox;
  // Adds the `source` values "support" (the stand), "pedals" (the driver's pedalling, else the
  // wheel's phase), "wheel" and "damper" (a new damper of the set, without case).
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;
  AnimationSource* CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) override;
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(MotorcycleType)); }
};
// The compression of one road wheel: how far the ground under its rest point pushes it up.
class AnimationSourceTankDamper : public AnimationSource {
public:
  AnimationSourceTankDamper() : AnimationSource("damper") {}
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;
  // (surface height - wheel height) + max(1.5 bump, 0), within [-0.1, 0.3].
  static float PhaseFor(float surfaceY, float wheelY, float bump);
  int selection = -1;
  Vector3 restPoint = Vector3(0, 0, 0);
  const AnimationType* animation = nullptr;
};
class TankType : public TankOrCarType {
  SIM_CLASS_TOKEN(TankType, TankOrCarType)
  using TankOrCarType::TankOrCarType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(TankType)); }
  // The tank's keys (tank_type.cpp): "gunnerHasFlares", the cargo light, "fireDustEffect",
  // "turnCoef" (1 when neither the class nor its bases have it) and the gear box.
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // The cargo-light point and the hull and track hit points.
  void InitShape() override;
  // The commander's view (1000) loads its textures large; the dampers take their rest points.
  void InitShapeLevel(int level) override;
  // Adds the `source` value "damper": a new road-wheel damper.
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;
  AnimationSource* CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) override;

  // Path-planning prices (see EntityAIType).
  float TerrainCostFactor(int flags, bool strict, bool withClassC) const override;
  float SlopeCostFactor(float gradient) const override;
  float TurnCost(int steps, int& remainder, bool reset) const override;
  float RoadCostFactor(int flags, int n) const override;
  CostPair FieldKindCost(int fieldKind, int plannerKind) const override;

  Vector3 cargoLightPos = Vector3(0, 0, 0);
  float cargoLightColor[4] = {0, 0, 0, 0};
  float cargoLightAmbient[4] = {0, 0, 0, 0};
  float cargoLightBrightness = 0.0f;
  AutoArray<Ref<AnimationSourceTankDamper>> damperSources;
  bool gunnerHasFlares = false;
  float turnCoef = 1.0f;
  int hullHitPoint = -1;
  int leftTrackHitPoint = -1;
  int rightTrackHitPoint = -1;
  RStringPooled fireDustEffect;
  // The ratios of "gearBox" scaled by `maxSpeed`, in neutral; every tank starts with a copy.
  Gearbox gearbox;

private:
  AnimationSource* DamperSource(const AnimationType* animation, const char* name);
};
class ShipType : public TankOrCarType {
  SIM_CLASS_TOKEN(ShipType, TankOrCarType)
  using TankOrCarType::TankOrCarType;
  bool IsAbstract() const override { return false; }
  // The ground vehicle's keys, then "leftEngineEffect" and "rightEngineEffect".
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // The pilot's and commander's points of the driver's view (1100), the engine points.
  void InitShape() override;
  // The gunner's view (1000) gives the gunner's point.
  void InitShapeLevel(int level) override;
  // Path-planning prices: water only; a large ship (radius 15 m or more) only deep water.
  bool IsLargeShip() const;
  float TerrainCostFactor(int flags, bool strict, bool withClassC) const override;
  float TurnCost(int steps, int& remainder, bool reset) const override;
  CostPair FieldKindCost(int fieldKind, int plannerKind) const override;
  RStringCT leftEngineEffect, rightEngineEffect;
  Vector3 leftEnginePos = Vector3(0, 0, 0), rightEnginePos = Vector3(0, 0, 0);
  Vector3 pilotPos = Vector3(0, 0, 0), gunnerPos = Vector3(0, 0, 0), commanderPos = Vector3(0, 0, 0);
  // Adds the `source` values "rotor", "rotorR" and "rotorL" (the propellers), then the ground
  // vehicles' wheel phases.
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;
  AnimationSource* CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) override;
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(ShipType)); }
};
class AirplaneType : public TransportType {
  SIM_CLASS_TOKEN(AirplaneType, TransportType)
  // Reads the required "gunAimDown" and aims the gun and the rockets along (0, -gunAimDown, 1).
  explicit AirplaneType(const ParamEntryPtr& cls);
  explicit AirplaneType(const char* name, EntityType* base = nullptr) : TransportType(name, base) {}
  bool IsAbstract() const override { return false; }
  // Adds the `source` values "gear", "flap", "elevator", "rotor", "rudder", "aileronT",
  // "aileronB", "aoa", "aileron", "speedBrake", "wheel", "cabin", "thrustVector" and
  // "noseWheelTurn", read from the airplane's visual state.
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;
  AnimationSource* CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) override;
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(AirplaneType)); }

  // The aeroplane's keys (airplane_type.cpp): every key is required but the altitude band
  // (integers, 5000 and 13000 when absent); the landing speed with its derived speeds; then a
  // thrust-vectoring type slower than about 340 m/s counts as vtol 2.
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // The rotor selections, the gun, rocket, dust and countermeasure points and "HitHull".
  void InitShape() override;
  void InitShapeLevel(int level) override;
  void DeinitShapeLevel(int level) override;
  // Path-planning prices of an aircraft (see EntityAIType).
  float TerrainCostFactor(int flags, bool strict, bool withClassC) const override;
  float SlopeCostFactor(float gradient) const override;
  float TurnCost(int steps, int& remainder, bool reset) const override;
  float RoadCostFactor(int flags, int n) const override;
  // How far the aeroplane rolls before it stops: the larger of the landing run (at most 3000 m)
  // and the transport's brake distance or precision.
  float GetStopDistance() const override;
  // 1 at or below altFullForce, 0 above altNoForce, linear between.
  float AltitudeFactor(float y) const;
  // The lift coefficient of the envelope at forward speed `s`, angle of attack `aoa`, top speed
  // `v` (m/s), flap setting `flaps` and ground effect `groundEffect`; 0 for an envelope of
  // fewer than two values.
  float GetLiftCoefficient(float s, float aoa, float v, float flaps, float groundEffect) const;
  // The lift of the wing (model space, (0, lift, 0)) at model speed `speed` for a body of
  // mass `mass` at height `y` above sea level.
  Vector3 GetLift(const Vector3& speed, float mass, float y, float flaps, float groundEffect) const;

  Vector3 leftRocketPos = Vector3(0, 0, 0), rightRocketPos = Vector3(0, 0, 0);
  Vector3 rocketDir = Vector3(0, 0, 1);
  AutoArray<Vector3> cmPoints, cmDirPoints;
  Vector3 gunPos = Vector3(0, 0, 0);
  Vector3 gunDir = Vector3(0, 0, 1);
  float ejectSpeed[3] = {0.0f, 0.0f, 0.0f};
  AnimationSection rotorStill, rotorMove;
  AutoArray<float> envelope;
  float altFullForce = 5000.0f;
  float altNoForce = 13000.0f;
  Vector3 leftDustPos = Vector3(0, 0, 0), rightDustPos = Vector3(0, 0, 0);
  RStringCT leftDustEffect, rightDustEffect, damageEffect, dustEffect, waterEffect;
  float minGunTurn = 0.0f, maxGunTurn = 0.0f, minGunElev = 0.0f, maxGunElev = 0.0f;
  // "gearRetracting": whether the gear retracts (the "gear" source shows it only then).
  bool retractableGear = false;
  bool cabinOpening = false;
  // 0 no thrust vectoring; 1 and 2 vectoring; 3 and above vectoring on the ground too.
  int32_t vtol = 0;
  bool flaps = false;
  bool airBrake = false;
  bool lightOnGear = false;
  float gearDownRate = 0.0f;
  float gearUpRate = 0.0f;
  // m/s; the take-off rotation speed and the stall speed follow from it.
  float landingSpeed = 0.0f;
  float takeOffSpeed = 0.0f;
  float stallSpeed = 0.0f;
  float aileronSensitivity = 0.0f, elevatorSensitivity = 0.0f, wheelSteeringSensitivity = 0.0f;
  float landingAoa = 0.0f;
  float flapsFrictionCoef = 0.0f;
  float ejectDamageLimit = 0.0f;
  int hullHitPoint = -1;
  // The plane the model rests on, found by the first aeroplane of the type.
  bool restingPlaneKnown = false;
  float restingPlane[4] = {0.0f, 1.0f, 0.0f, 0.0f};
};
class HelicopterType : public TransportType {
  SIM_CLASS_TOKEN(HelicopterType, TransportType)
  using TransportType::TransportType;
  bool IsAbstract() const override { return false; }
  // Adds the `source` values "rotorH", "rotorV", "rotorHDive", "rotorVDive", "gear",
  // "cyclicForward" and "cyclicAside", read from the helicopter's visual state.
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;
  AnimationSource* CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) override;
  // The helicopter's keys (helicopter_type.cpp): sweep and gear, rotor speeds, the altitude
  // band of the rotor's force (integers, 1000 and 3000 when absent), the rotor tilts (degrees),
  // the effect names and the lift envelope. An envelope of fewer than two values is reported
  // once and gives no lift.
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // The rotor selections, the weapon, gun and countermeasure points, the pilot's eye point and
  // the hit points of the model.
  void InitShape() override;
  // The rotor's lift (model space, (0, lift, 0)) at model speed `v`, thrust `thrust`, height
  // above sea level `y` and ground effect `groundEffect`. An envelope of one item lifts by that
  // item at every speed, an empty one by nothing; the climb's damping term stays in both.
  Vector3 GetLiftForce(const Vector3& v, float thrust, float y, float groundEffect) const;
  // 1 at or below altFullForce, 0 above altNoForce, linear between.
  float AltitudeFactor(float y) const;

  // Turns of the drawn rotors per radian of their simulated angle, the rotor dives at rest
  // (radians), and whether the gear retracts (the "gear" source shows it only then).
  float mainRotorSpeed = 1.0f;
  float backRotorSpeed = 1.0f;
  float neutralMainRotorDive = 0.0f;
  float neutralBackRotorDive = 0.0f;
  float minMainRotorDive = 0.0f, maxMainRotorDive = 0.0f, minBackRotorDive = 0.0f, maxBackRotorDive = 0.0f;
  bool retractableGear = false;
  bool enableSweep = false;
  float gearDownSpeed = 0.0f;
  float gearUpSpeed = 0.0f;
  float altFullForce = 1000.0f;
  float altNoForce = 3000.0f;
  AutoArray<float> envelope;
  RStringCT dustEffect, waterEffect, damageEffect;
  Vector3 pilotPosition = Vector3(0, 0, 0);
  Vector3 lMissilePos = Vector3(0, 0, 0), rMissilePos = Vector3(0, 0, 0);
  Vector3 lRocketPos = Vector3(0, 0, 0), rRocketPos = Vector3(0, 0, 0);
  AutoArray<Vector3> cmPositions, cmDirections, gunPositions, gunDirections;
  // The hit points "HitHull", "HitEngine", "HitHRotor", "HitVRotor", "HitAvionics",
  // "HitMissiles", "HitRGlass", "HitLGlass" (-1 when absent).
  int hullHit = -1, engineHit = -1, mainRotorHit = -1, backRotorHit = -1, avionicsHit = -1, missilesHit = -1;
  int rGlassHit = -1, lGlassHit = -1;
  WoundTextureSelections halfDamageTextures;
  WoundTextureSelections fullDamageTextures;
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(HelicopterType)); }

private:
  // Sets gun entry `i` from two memory point names.
  void SetGunFromPoints(int i, const char* begin, const char* end);
};
class ParachuteType : public TransportType {
  SIM_CLASS_TOKEN(ParachuteType, TransportType)
  using TransportType::TransportType;
  bool IsAbstract() const override { return false; }
  // The transport type's keys; the canopy's model animates in the automatic mode.
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // "memoryPointPilot" and, for a model with a skeleton, "animationOpen" and "animationDrop"
  // (an animation without key frames is reported and left out).
  void InitShape() override;
  void DeinitShape() override;
  // The pilot's point `name`: in the level nearest resolution 1100, else (when that is shorter
  // than sqrt(0.1)) in the memory level; zero when neither has it.
  static Vector3 PilotPoint(const LODShape& shape, const char* name);
  // Whether the canopy's drop after touching down is animated (else it collapses at once).
  bool HasDropAnimation() const { return hasDropAnimation || dropAnimation.NotNull(); }
  Vector3 pilotPosition = Vector3(0, 0, 0);
  Ref<AnimationRT> openAnimation, dropAnimation;
  // Set by tests that have no animation file.
  bool hasDropAnimation = false;
  // Path-planning prices of a canopy (see EntityAIType): the cost per metre of its top speed,
  // by slope class when asked, no road discount.
  float TerrainCostFactor(int flags, bool strict, bool withClassC) const override;
  float SlopeCostFactor(float gradient) const override;
  float TurnCost(int steps, int& remainder, bool reset) const override;
  float RoadCostFactor(int flags, int n) const override { return 1.0f; }
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(ParachuteType)); }
};
class SeaGullType : public EntityType {
  SIM_CLASS_TOKEN(SeaGullType, EntityType)
  using EntityType::EntityType;
  bool IsAbstract() const override { return false; }
  // The flight keys (required), "canBeShot" and the optional "Moves"; derives `stopDistance`.
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  FSMFunctionTables GetFSMFunctionTables() const override { return SeaGullFSMFunctionTables(); }
  float minHeight = 5.0f, avgHeight = 10.0f, maxHeight = 50.0f;
  float maxSpeed = 20.0f, minSpeed = -5.0f;
  float straightDistance = 50.0f;
  float acceleration = 7.0f;
  float turning = 1.0f;
  Vector3 airFriction2 = Vector3(0, 0, 0), airFriction1 = Vector3(0, 0, 0), airFriction0 = Vector3(0, 0, 0);
  bool canBeShot = false;
  // "singSound" and "flySound" (no file name plays nothing).
  SoundPars singSound, flySound;
  RStringCT moves;
  // The move set that `moves` names, from the bank of bird move sets once the model is set up.
  Ref<MovesTypeBase> moveSet;
  void InitShape() override;
  void DeinitShape() override;
  // The distance scale of the arrival tests: 0.0175 maxSpeed^2 / acceleration.
  float stopDistance = 1.0f;
  void DeriveStopDistance() { stopDistance = acceleration != 0.0f ? maxSpeed / acceleration * maxSpeed * 0.5f * 0.035f : 0.0f; }
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(SeaGullType)); }
};

// Installs the type classes of the vehicles into the type registry (idempotent).
void RegisterVehicleEntityKinds();
// Lets the soldiers' get-in activity ask the transports (transport_getin_functions.cpp).
void InstallTransportGetInFunctions();
// Lets the command machines of the AI ask the crewed vehicles (transport_command_services.cpp).
void InstallTransportCommandServices();
