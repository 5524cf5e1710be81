#pragma once

// Transport: the vehicle that carries a crew: its type's seats, turret tree, views and sounds,
// and the vehicle with its driver, cargo seats, turrets, get-in and get-out and the sound that
// passes its hull.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/soft_link.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "entity/placement/contact_records.hpp"
#include "render_base/surface_info.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/sounds/sounds_holder.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/vehicles/transport/mfd.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_sounds.hpp"

class ActivityGetOut;
class AbstractWave;
class AIBrain;
class AIGroup;
class Engine;
class RandomGenerator;
class TargetNormal;
class Person;
class Shape;
class StopSearchWorld;
class Transport;
struct AttackResult;
struct AttackShot;
struct CarKeys;

// One value source of the vehicles' own `source` values: a name and the function that reads
// the value from the entity and its visual state.
struct VehicleSourceEntry {
  const char* name;
  float (*func)(const Entity& entity, const EntityVisualState& state);
};
// The source of the table's entry that the class's `source` value names (without case); like
// every member-function source it has no name, so later animations find it only through their
// own `AnimationSources` class. Null when the value is not in the table.
AnimationSource* VehicleSourceByName(const ParamEntryPtr& sourceClass, const VehicleSourceEntry* table, int count);
// The same for a source name itself (null for a null name).
AnimationSource* VehicleSourceNamed(const char* name, const VehicleSourceEntry* table, int count);

class TransportType : public EntityAIType {
  SIM_CLASS_TOKEN(TransportType, EntityAIType)
  explicit TransportType(const char* name, EntityType* base = nullptr) : EntityAIType(name, base) { SetAIType(false); }
  explicit TransportType(const ParamEntryPtr& cls) : EntityAIType(cls) {}
  // The armed type's keys, then the crew's (seats, moves, views, sounds inside, ejection),
  // the turret tree and the flags derived from it, the sound groups and the camera shake.
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // Makes the visual state of crewed vehicles.
  ObjectVisualState* CreateVisualState() const override;
  // The armed type's binding, then each turret type's body and gun bones in the model's
  // skeleton (a name not found is reported and stays -1); a sub-turret whose body bone is not a
  // child of its turret's body bone reports that the turret tree does not match the skeleton.
  void InitShape() override;
  void DeinitShape() override;
  // The base's binding of a level, then the level's squad-title plates.
  void InitShapeLevel(int level) override;
  void DeinitShapeLevel(int level) override;
  // The vehicles' own `source` values (the altimeters, speeds, engine, headings, hatch, steering,
  // horizon, fuel and g-meters) read the entity's visual state; a value that a turret type names
  // as its body, gun or hatch source reads that turret's state by its path; anything else goes
  // to the base type.
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;
  // An animation's own source name that a turret type drives (its body, gun or hatch), so that
  // models name the turret's sources directly; else the base's names.
  AnimationSource* CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) override;
  // The source of the first turret type, depth first, that names `name` as its body, gun or
  // hatch source; null when none does.
  AnimationSource* CreateTurretSource(const char* name) const;

  // Factors applied to sounds that pass the hull (1 = undamped).
  float occludeSoundsWhenIn = 1.0f;
  float obstructSoundsWhenIn = 1.0f;
  // Whether sounds from outside are filtered for a crew member inside.
  uint8_t outsideSoundFilter = 0;
  // Whether the crew hears the radio without carrying one.
  uint8_t enableRadio = 0;
  // Whether the crew has a GPS (mini map) and a watch without carrying them.
  uint8_t enableGPS = 0;
  uint8_t enableWatch = 0;
  // Whether the vehicle has a driver's seat.
  bool hasDriver = true;
  // Whether the crew turns in for combat (a new vehicle starts with its driver turned in).
  bool hideProxyInCombat = false;
  // Cargo seats.
  int transportSoldier = 0;
  // The input action that cycles locked targets in a crewed vehicle ("VehLockTargets").
  static constexpr int kVehLockTargetsAction = 154;

  // ---- Crew keys, in load order. Move names are held without a leading "ManAct".
  float getInRadius = 0.0f;
  bool driverForceOptics = false, crewVulnerable = false, enableManualFire = false;
  // The driver, not the commander's seat, takes manual fire.
  bool noTurretCommands = false;
  RStringCT crew;
  RStringCT driverAction, driverInAction, getInAction, getOutAction;
  // The soldier types that typically ride along (only armed-entity types are kept).
  AutoArray<Ref<EntityAIType>> typicalCargo;
  AutoArray<RStringCT> cargoAction, cargoGetInAction, cargoGetOutAction;
  int driverCompartments = 0;
  AutoArray<int> cargoCompartments;
  bool forceHideDriver = false, unloadInCombat = false;
  float insideSoundCoef = 0.0f;
  PackedColor driverOpticsColor;
  ViewPars viewCargo, viewOptics;
  bool castDriverShadow = false, castCargoShadow = false;
  bool viewDriverShadow = false, viewCargoShadow = false;
  float viewDriverShadowDiff = 0.0f, viewDriverShadowAmb = 0.0f;
  float viewCargoShadowDiff = 0.0f, viewCargoShadowAmb = 0.0f;
  bool ejectDeadDriver = false, ejectDeadCargo = false;
  bool hideWeaponsDriver = false, hideWeaponsCargo = false;
  // The vehicle's sounds grouped for mixing (`Sounds`, `SoundEvents`).
  std::vector<SubmixGroup> sounds;
  std::vector<SubmixEventGroup> soundEvents;
  float camShakeCoef = 0.2f;
  // `CamShake`: each value 0 when absent; `present` when the class is.
  struct CamShakePars {
    float power = 0.0f, duration = 0.0f, frequency = 0.0f, distance = 0.0f, minSpeed = 0.0f;
    bool present = false;
  } camShake;
  // The cargo seat's seated, get-in and get-out moves: a seat past the end of the list takes
  // the last entry; an empty list gives the empty name.
  RStringCT CargoAction(int seat) const { return MoveForSeat(cargoAction, seat); }
  RStringCT CargoGetInAction(int seat) const { return MoveForSeat(cargoGetInAction, seat); }
  RStringCT CargoGetOutAction(int seat) const { return MoveForSeat(cargoGetOutAction, seat); }

  // ---- Turrets: one type per class of `Turrets`, in order, and what the tree says of the crew.
  std::vector<Ref<TurretType>> turretTypes;
  bool hasPrimaryGunner = false;
  bool hasPrimaryObserver = false;
  // No turret type has a `commanding` value above 0: the driver commands.
  bool driverIsCommander = true;
  // Each top-level turret type with the path [i], then down its tree depth first.
  bool ForEachTurretType(ITurretTypeFunc& func) const override;
  bool HasTurrets() const override { return !turretTypes.empty(); }
  // The flag derived from the turret tree at load.
  bool HasPrimaryGunner() const override { return hasPrimaryGunner; }
  const TurretType* GetTurretType(const int* path, int depth) const override;
  const AutoArray<Ref<WeaponType>>* TurretWeapons(const TurretType& turret) const override { return &turret.weapons; }
  // Reads `Turrets` and derives the crew flags from the tree.
  void LoadTurrets(const ParamEntryPtr& cls);
  // The memory selection of the driver's optics (-1: none; bound with the model).
  int driverOpticsPoint = -1;
  // The model drawn over the driver's optics view (`driverOpticsModel`; none for an empty name)
  // and one effect per name of `driverOpticsEffect` (empty where the name is no class of
  // "CfgOpticsEffect"); both bound with the model.
  Ref<LODShape> driverOpticsModel;
  AutoArray<OpticsEffectPars> driverOpticsEffect;
  // Where the driver gets in, and one list per cargo point list (bound with the model).
  GetInPoints driverGetInPoints;
  std::vector<GetInPoints> cargoGetInPoints;
  // The squad titles of the class's "SquadTitles" in the main configuration's "fontClanName"
  // family (bound with the model).
  SquadTitleInfo squadTitles;
  // The multi-function displays of the class's "MFD" as read, and as bound with the model (a
  // new list at each binding: pending display tasks keep the one they were queued with).
  Ref<MFDList> mfdClasses;
  Ref<const MFDList> mfds;

  // ---- Engine and alarm sounds (transport_sounds.cpp): `soundEngineOnInt`, `soundEngineOnExt`,
  // `soundEngineOffInt`, `soundEngineOffExt` and `soundDammage`; empty where the class has
  // none.
  SoundPars soundEngineOnInt, soundEngineOnExt, soundEngineOffInt, soundEngineOffExt, soundDammage;
  void LoadTransportSounds(const ParamEntryPtr& cls);

private:
  mutable float ownHearingRange_ = -1.0f;

public:
  // The start or stop sound of the engine state, heard inside or outside.
  const SoundPars& EngineSoundPars(bool engineOn, bool inside) const;
  // The farthest any sound of the type carries (metres): its sound groups and events, the
  // engine, alarm, crash and other sounds of its class, its turrets' servos. Worked out on first
  // use, once the type has loaded.
  float OwnHearingRange() const;

  // ---- Crew proxies of each model level (transport_draw.cpp), built when a level loads and
  // dropped when it goes. A proxy is a crew proxy when its object is a crew position
  // (ProxyCrew): position 0 is the driver's seat, 3 a cargo seat numbered by the proxy's index
  // (from 1, at most the type's cargo seats), others belong to the turret types (a turret type's
  // `proxyType` and `proxyIndex`). Other proxies count when they have no type or are always
  // shown.
  struct CrewProxyLevel {
    ManProxy driver;
    std::vector<ManProxy> cargo;  // by cargo proxy index - 1 (empty records for gaps)
    std::vector<int> others;      // the level's indices of the other proxies, in order
  };
  // The level's record; null for a level not loaded (or out of range).
  const CrewProxyLevel* CrewProxies(int level) const;
  // A crew member sits on a proxy turned round: the model's proxy transform, moved by minus the
  // bounding centre of the proxy object's own model, then scaled by (-1, 1, -1).
  static Matrix4P CrewProxyTransform(const Matrix4P& proxyTransform, const Vector3& proxyCentre);
  // The launch frame of missile `index` hung on the model: the finest level's "maverickweapon"
  // proxy of that index, turned round like a crew proxy (aside and direction negated); false and
  // identity when the model has no such proxy.
  bool GetMissileProxyTransform(int index, Matrix4P& transform) const;
  // The proxies a level numbers: the others, the cargo records, the driver's (when there is
  // one), then each turret type's gunner proxy in walk order (when it has one).
  int CrewProxyCount(int level) const;
  // The seat kinds of the level's numbering (see ProxyCastsShadow).
  enum class ProxySeat { kNone, kOther, kCargo, kDriver, kGunner };
  // Which seat the index of the level's numbering names: its cargo index or its turret path
  // (depth first order) in `seat`.
  ProxySeat ProxySeatOf(int level, int index, int* seat) const;
  // The view levels (resolutions 1000, 1100, 1200 within 1 %): the gunner's, pilot's and
  // cargo's views.
  static constexpr float kGunnerView = 1000.0f, kPilotView = 1100.0f, kCargoView = 1200.0f;
  // Whether a model level is one of the three view levels.
  static bool IsViewLevel(const LODShape& shape, int level);
  // Shadows of the inside views: false (1, 1) unless wanted and the level, at or past the
  // model's last resolution level, is the cargo, pilot or gunner view; then that view's flag
  // and its diffuse and ambient factors (the primary gunner turret's for the gunner view).
  bool InteriorShadowParams(int level, bool wanted, float& diffuse, float& ambient) const;

private:
  void InitCrewProxies(int level);
  std::vector<CrewProxyLevel> crewProxies_;
  static RStringCT MoveForSeat(const AutoArray<RStringCT>& moves, int seat) {
    if (moves.Size() == 0) return RStringCT();
    return moves[seat < 0 ? 0 : seat < moves.Size() ? seat : moves.Size() - 1];
  }
};

// The engine's start and stop sound of one vehicle: the wave playing, the engine state and
// the listener's place it was started for, and whether it plays. The wave's end reaches the
// holder through the sound scene on the main thread.
class StartStopHolder : public RefCount {
public:
  Ref<AbstractWave> wave;
  bool lastEngineOff = true;
  bool lastInside = false;
  bool initialized = false;
  bool playing = false;
  bool finished = false;
  // One frame: the wave follows the vehicle; a change of the engine state plays the new state's
  // sound from 1 - f of its length (f the share of the last one played, 1 without one), a change
  // of the listener's place while one plays carries it on at f in the sound for the new place;
  // a vehicle of another kind than the world's reference one with its "HitEngine" at 0.9 or more
  // damage plays nothing.
  void Update(Transport& vehicle, bool engineOff, bool inside);

private:
  enum class Mode { kRestart, kSwitch };
  void Play(Transport& vehicle, const SoundPars& sound, bool inside, Mode mode);
};

// Gives each turret's weapons state the weapons and magazines of its type (the driver's seat
// keeps the vehicle's own); run over the whole tree when a vehicle is made.
class InitWeaponStateFunc : public ITurretFunc {
public:
  bool operator()(EntityAIFull& vehicle, TurretContext& context) override;
};

class Transport : public EntityAIFull {
  SIM_CLASS_TOKEN(Transport, EntityAIFull)
  SIM_KIND_BIT(Transport, kKindTransport)
  // A vehicle of a transport type gets its turret tree and cargo places from the type.
  explicit Transport(TransportType* type) : Transport(static_cast<EntityType*>(type)) {}
  // A vehicle whose type is a transport type or, for the least forms, any type.
  explicit Transport(EntityType* type) : EntityAIFull(type), transportType_(DynCast<TransportType>(type)) {
    kindBits_ |= kKindTransport;
    InitCrew();
  }
  // A vehicle made with its driver (none for null; a driver with a brain rides in it at once)
  // and its supply filled with the type's amounts or left empty.
  Transport(TransportType* type, Person* driver, bool fillSupply);
  // A vehicle with a model of its own (physics tests).
  Transport(EntityType* type, LODShape* shape)
      : EntityAIFull(type, shape), transportType_(DynCast<TransportType>(type)) {
    kindBits_ |= kKindTransport;
    InitCrew();
  }
  ~Transport() override { kindBits_ &= ~kKindTransport; }

  bool IsTransport() const override { return true; }
  const TransportType* GetTransportType() const { return transportType_; }

  // ---- Engine and steering read-outs of a visual state of the vehicle's own class (the
  // "rpm" and "drivingWheel" sources, sound and effects): 0 for a plain transport.
  virtual float EngineSpeed(const EntityVisualState& state) const { return 0.0f; }
  virtual float DrivingWheel(const EntityVisualState& state) const { return 0.0f; }
  // The engine speed of the drawn state.
  float EngineSpeedNow() const;

  // ---- Impulses of collisions between bodies. Asks the owner of a vehicle simulated
  // elsewhere to add the impulse (nothing for small ones, squared lengths below 0.1).
  void RequestImpulse(const Vector3& impulse, const Vector3& angularImpulse) { AddImpulse(impulse, angularImpulse); }
  // Requests the impulse from the owner when the vehicle is simulated elsewhere, then adds it
  // here as well.
  void ApplyImpulse(const Vector3& impulse, const Vector3& angularImpulse) {
    if (!IsLocal()) RequestImpulse(impulse, angularImpulse);
    Entity::ApplyImpulse(impulse, angularImpulse);
  }

  // Whether the person sits enclosed in the vehicle (turned in): the driver while hidden (any
  // driver when the type does not hide its crew in combat), a gunner while his turret is hidden
  // (any gunner when the type does not) unless the turret views its gunner from outside, cargo
  // always; nobody else.
  virtual bool IsInsideHull(const Entity* person) const;
  // 0 while the camera is in this vehicle's internal or optics view with the camera's person
  // enclosed, 1 outside, the camera's blend between inside and outside views in between.
  virtual float CameraOutsideValue() const;
  // Inside while the camera's view is more inside than out.
  bool IsListenerInside() const override { return CameraOutsideValue() < 0.5f; }
  // Whether the unit has a compass in this vehicle (its seat's instruments). Least form: none.
  virtual bool HasCompass(const AIBrain* unit) const { return false; }

  // Damps a sound passing the hull. The person counts as inside when null, enclosed or the
  // vehicle itself (its own sounds from inside); modes 0
  // and 2 apply to a person inside, mode 1 to one outside. Applying multiplies occlusion by
  // occludeSoundsWhenIn and obstruction by obstructSoundsWhenIn; mode 2 (the vehicle's own
  // outside noise heard from inside) first raises them to at least 0.5 and 0.8.
  virtual void AttenuateSound(const Entity* person, float& occlusion, float& obstruction, int mode) const;
  // The player's view fades in from black over the transport (the unit got in as the camera's
  // own): appends a fade-in activity, which the frame draws while the transport is the camera's.
  void StartFadeIn();

  // ---- Crew (transport_crew.cpp). Seats link their persons; links read null once the
  // person is gone.
  void SetDriver(Entity* driver);
  Entity* GetDriver() const { return driver_.GetLink(); }
  Entity* DriverPerson() const override { return GetDriver(); }
  // The unit of the person in the driver's seat; null without one.
  AIBrain* DriverBrain() const;
  // The gunner of the primary gunner's turret when the type has one (null while that seat is
  // empty), else the driver's unit. Without a transport type the turret tree decides.
  AIBrain* GunnerBrain() const override;
  void AddCargo(Entity* person);
  // The group the vehicle belongs to and the unit assigned to it (null when none).
  void SetGroup(AIGroup* group);
  AIGroup* GetGroup() const;
  void SetAssignedUnit(AIBrain* unit);
  AIBrain* GetAssignedUnit() const;
  // The unit assigned to the driver's seat and those assigned to the cargo seats, one place per
  // seat (null when none; a seat outside the list has none and takes none).
  AIBrain* GetDriverAssigned() const;
  void SetDriverAssigned(AIBrain* unit);
  AIBrain* GetCargoAssigned(int seat) const;
  void SetCargoAssigned(int seat, AIBrain* unit);

  // Able to fire while any turret can.
  bool IsAbleToFire() const override;
  // A turret fires while the vehicle can and its gunner lives; the vehicle's own seat while the
  // vehicle can.
  bool IsAbleToFireTurret(const TurretContext& context) const override;
  // The first turret, depth first, the gunner sits in.
  bool FindGunnerTurret(const Entity* gunner, TurretContext& context) const override;
  // In use while a living person sits in it (driver, a gunner whose turret can fire, cargo);
  // otherwise, for a vehicle of a group with living units of the vehicle's side, while it needs
  // no driver or its driver has a unit, or while its assigned unit is within 100 m.
  bool IsInUse() const override;
  // Whether a crew may stay in the vehicle when its tracks or wheels are broken: stored where
  // the vehicle is simulated, else asked of its owner.
  void SetAllowCrewInImmobile(bool allow);
  bool GetAllowCrewInImmobile() const { return allowCrewInImmobile_; }

  // The top-level turrets, in the type's order.
  std::vector<std::unique_ptr<Turret>>& Turrets() { return turrets_; }
  const std::vector<std::unique_ptr<Turret>>& Turrets() const { return turrets_; }
  Turret* AddTurret(TurretType* type) {
    turrets_.push_back(std::make_unique<Turret>(type, this));
    return turrets_.back().get();
  }
  // The path of child indices that leads to `turret`; false when it is not this vehicle's.
  bool FindTurretPath(const Turret* turret, std::vector<int>& path) const;
  // One step of every turret tree on the vehicle's current visual state, each mounted on the
  // vehicle's orientation; true when a turret that starts the engine turned.
  bool SimulateTurrets(float dt);
  // The hull turns from `previous` to `current` (a step's move or a received position): each
  // stabilised turret keeps its aim in the world, its angles on the hull turned back by the
  // change within its limits; the sub-turrets follow their parents at their next step.
  void CompensateTurrets(const Matrix3& previous, const Matrix3& current);
  // SimulateTransport at the world's clock (transport_step.cpp).
  void Simulate(float deltaT, int precision) override;
  // The rigid-body step of a wreck lying on the ground (transport_wreck.cpp), which the aircraft
  // run in place of their flight models: the transport's own step, the ground and object
  // contacts of the predicted state (pushed out of anything deeper than 0.2 m), their springs,
  // dampers and friction, crash reports, an energy guard while resting, the integration and the
  // rest; the end-of-step work always.
  void SimulateWreck(float deltaT, int precision);

private:
  // What the crew and per-frame steps read of the vehicle comes first, together in its first
  // cache lines: the seats, the turrets, the intercom, the commander and the crew's timers.
  std::vector<std::unique_ptr<Turret>> turrets_;
  std::unique_ptr<RadioChannel> radio_;
  SoftLink<Entity> effCommander_;
  TransportType* transportType_;  // the entity's own type, held by the entity
  SoftLink<Entity> driver_;
  AutoArray<SoftLink<Entity>> cargo_;
  LLink<AIBrain> driverAssigned_;
  AutoArray<LLink<AIBrain>> getinUnits_, getoutUnits_;
  // The effective commander whose combat mode the crew step last saw (compared, never used) and
  // whether it was above "SAFE" (-1 not seen yet; `combatHideSeen_`, further down).
  const AIBrain* combatHideCommander_ = nullptr;
  std::vector<const Turret*> holdFire_;
  // The vehicle's threshold of darkness for the AI pilot light (negative: not drawn yet).
  // Drawn when the vehicle is made: the darkness at which an AI crew lights up is 0.2 + 0.6 of it.
  float pilotLightThreshold_ = 0.0f;
  Time bailOutTime_ = Time(Time::kMax);
  Time driverReplaceTime_ = Time(Time::kMax);
  Time gunnerReplaceTime_ = Time(Time::kMax);
  int8_t combatHideSeen_ = -1;
  bool engineOn_ = false;

public:
  // What the wreck step keeps between steps: the energy at rest and whether it holds, the
  // fastest approach into the ground of the last step and the end of the crash hold.
  float wreckRestEnergy = 0.0f;
  bool wreckRestValid = false;
  float wreckGroundApproach = 0.0f;
  Time wreckCrashHold = Time(Time::kMin);
  // The pilot light of an AI crew (transport_pilot_light.cpp): with an effective commander that
  // sits outside the cargo, is awake and no player, the light takes the class's own wish and
  // comes on once the scene's darkness passes 0.2 + 0.6 x the vehicle's own threshold (a draw in
  // [0, 1) made with the vehicle).
  void SimulatePilotLight();
  // The same with the turrets the step listed.
  struct StepTurrets;
  void SimulatePilotLight(const StepTurrets& turrets);
  // The light the vehicle class wants regardless of the dark; the plain transport wants none.
  virtual bool PilotLightWish() const { return false; }
  // In [0, 1), drawn when the vehicle is made: an AI crew lights up above darkness 0.2 + 0.6 of it.
  float PilotLightThreshold() const { return pilotLightThreshold_; }
  // The state of the primary gunner's turret in a visual state of this vehicle; null without one.
  const TurretVisualState* PrimaryGunnerVisualState(const EntityVisualState& state) const;

  // ---- Getting in and out (transport_getin.cpp). Every entry point empties an occupied seat
  // before the newcomer takes it, so a seat never holds two soldiers. Position names in the
  // "GetIn" and "GetOut" events: "driver", "gunner", "commander", "cargo".
  bool driverLocked = false;
  int CargoSeatCount() const { return cargo_.Size(); }
  Entity* GetCargo(int seat) const;
  bool IsCargoLocked(int seat) const;
  void SetCargoLocked(int seat, bool locked);
  // The cargo seat of the person; -1 when he sits in none.
  int FindCargoSeat(const Entity* person) const;
  // Whether the vehicle takes crew at all (not destroyed).
  bool AcceptsCrew() const;
  // Whether the soldier (or anyone, with null) may take the driver's seat or the turret: not a
  // locked seat, not in a vehicle that takes no crew, not a soldier who cannot play the seat's
  // move (as the get-in leaves him); the seat is empty or its occupant dead. The turret's seat
  // is then decided by the turret rule (CanTakeTurret).
  bool CanGetInDriver(const Person* soldier) const;
  bool CanGetInTurret(const Turret* turret, const Person* soldier) const;
  // The driver's seat move turned in or out (empty without a type).
  RStringCT DriverSeatMove(bool turnedIn) const;
  // The seat a soldier (or anyone, with null) gets into: the preferred one when free, else the
  // first seat assigned to the soldier's unit when free, else the first empty unlocked seat,
  // else the first unlocked seat with a dead occupant; -1 for none. A soldier only takes a seat
  // whose move he can play.
  int FreeCargoSeat(const Person* soldier, int preferred) const;
  // Where a soldier stands at a get-in point: its memory point, or (0.75 r, 1, -0.75 r) without
  // a memory level or point, facing away from the direction point (or from the model's
  // origin), upright.
  Matrix4P GetInPlacement(const GetInPoint& point) const;
  // The placement at the first point of a list (the fallback for an empty one).
  Matrix4P FirstGetInPlacement(const GetInPoints& points) const;
  // Where a cargo seat's soldier is put out: the first point of the seat's get-in list, the
  // type's last list serving the seats past its lists.
  Matrix4P CargoGetOutPlacement(int seat) const;
  virtual void GetInDriver(Person* soldier, bool withEvent);
  // Seat -1: the first empty seat or one with a dead occupant.
  virtual void GetInCargo(Person* soldier, bool withEvent, int seat);
  void GetInTurret(Turret* turret, Person* soldier, bool withEvent);
  void GetInGunner(Person* soldier, bool withEvent);
  void GetInCommander(Person* soldier, bool withEvent);
  void GetOutDriver(const Matrix4P& placement, bool keepEngine, bool withEvent);
  void GetOutCargo(Person* soldier, const Matrix4P& placement, bool withEvent);
  void GetOutTurret(Turret* turret, const Matrix4P& placement, bool withEvent);
  // Empties every seat the person holds (no get-out steps); true when he held one.
  bool DropFromSeats(const Entity* person);
  // Seat moves inside the vehicle; a cargo target names its seat, a turret target its turret.
  enum class MoveTo { kDriver, kPilot, kGunner, kCommander, kCargo, kTurret };
  struct PositionChange {
    MoveTo to = MoveTo::kDriver;
    int cargoSeat = -1;
    Turret* turret = nullptr;
  };
  // The world's no-mission flag: set by the world while it runs no playable mission (the model
  // viewer, an intro). While set, only forced position changes happen in vehicles commanded by
  // another unit, and a locked vehicle offers nothing to a soldier outside who neither leads his
  // group nor is assigned to it.
  static bool noMissionFlag;
  // Whether the unit may take the driver's seat from a seat of the given compartments: not
  // without a driver's seat, a locked one, from the driver's own unit, past a player driver or
  // from compartments sharing no bit with the driver's; a unit without a soldier may, one with
  // a soldier when he can play the driver's move.
  bool CanMoveToDriver(const AIBrain* unit, int compartments) const;
  // Moves the soldier to the action's seat, swapping with its occupant: unless forced, only a
  // player's soldier moves while another unit commands, and never past a player.
  void ChangePosition(const PositionChange& action, Person* soldier, bool forced);
  // A crew position: the driver's seat, a turret's or a cargo seat (-1: none), with the move
  // its holder plays there and the unit who holds it now (either may be empty).
  struct CrewPosition {
    bool driver = false;
    Turret* turret = nullptr;
    int cargo = -1;
    RStringCT move;
    AIBrain* unit = nullptr;
  };
  // The move of a position for whoever sits there: the driver's and a gunner's by their
  // turned-in state, a cargo seat's own; empty without a type.
  RStringCT SeatMoveAt(const CrewPosition& position);
  // The person in a position; null for an empty one or a cargo seat outside the seats.
  Person* PersonAt(const CrewPosition& position) const;
  // Exchanges the persons of the two positions (an empty one takes the other's person and
  // leaves his seat empty); each person plays the move given with his new position (not a dead
  // one), and each position's unit is assigned to the other position and repositioned there:
  // into the cargo planning state in a cargo seat, to WAIT when he leaves the cargo. Nothing
  // when a position names no seat.
  void SwapCrewPositions(const CrewPosition& a, const CrewPosition& b);
  // The position name of the person's seat ("driver", "commander" for the commander's turret,
  // "gunner" for any other turret, "cargo"); null when he sits in none.
  const char* PositionName(const Entity* person) const;
  // The compartments of the person's seat: the driver's, his turret's or his cargo seat's (the
  // last entry past the list); 0 elsewhere.
  int SeatCompartments(const Entity* person) const;
  // ---- Crew on its way in and out, for the AI driver, who waits in STOPPING while they move.
  void UnitStartsGetIn(AIBrain* unit, Time now);
  void UnitFinishedGetIn(AIBrain* unit, Time now);
  // The get-in deadline again from the units still listed to get in (each given 30 s plus twice
  // his walk from where he stands), as UnitStartsGetIn sets it: only while the driver's unit is
  // STOPPED, and only ever later.
  void RecomputeGetInWait(Time now);
  void UnitStartsGetOut(AIBrain* unit);
  void UnitFinishedGetOut(AIBrain* unit);
  // Over while the hold flag is clear and no listed unit still exists; both lists are then
  // emptied.
  bool CrewMovementOver();
  bool IsGettingIn(const AIBrain* unit) const;
  bool IsGettingOut(const AIBrain* unit) const;
  // Drops the units that no longer exist from both lists (order kept); then how many wait to
  // get in and to get out.
  void CompactCrewMovement();
  int GettingInCount() const { return getinUnits_.Size(); }
  int GettingOutCount() const { return getoutUnits_.Size(); }
  // Empties the list of units waiting to get out.
  void ClearGettingOut() { getoutUnits_.Clear(); }
  // The vehicle stops waiting for the units that wanted to board: the get-in deadline becomes 0
  // and the list is emptied. In a multiplayer game that is all; otherwise each listed unit that
  // no player controls, that is local, whose group is not led by a player, and that
  // would not board the vehicle of the player's own group leader first loses its vehicle
  // assignment, its get-in order and its permission to get in.
  void ReleaseWaitingUnits();
  // Releases the waiting units once the get-in deadline has passed or no listed unit still
  // exists; true when it did.
  bool ReleaseWaitingUnitsWhenDue(Time now);
  // Adds the unit to the get-out list once; the driver is not told to stop.
  void AddGetOutUnit(AIBrain* unit);
  // Lets one listed unit out once the vehicle stands and `getoutTime` has come: the first one in
  // cargo, else the first listed, gets his get-out activity (he leaves at the vehicle's next AI
  // step) and the next may follow 2 s later. Once nobody waits to get in or out, a waiting driver
  // drives on. True when one was let out.
  bool ProcessGetOutQueue(Time now);
  // The driver has stopped for the passengers (transport_stop_wait.cpp): the units listed to get
  // out are expected out by now plus the longest of 30 s + 2 s/m x their distance to the vehicle;
  // with nobody listed nothing is awaited. The vehicle waits for them until then.
  void StartGetOutWait(Time now);
  // Once that wait has run out with units still listed, the vehicle stops waiting for them: the
  // list is emptied and, when nobody waits to get in either, a stopping or stopped driver drives
  // on. An empty list ends the wait. True when units were given up.
  bool ReleaseGettingOutWhenDue(Time now);
  // When the units getting out are expected out; never while no wait runs. Apart from
  // `getoutTime`, the earliest next exit of the queue.
  Time getoutWaitUntil = Time(Time::kMax);
  // The units getting out now leave high above the ground (by parachute): never from the crewed
  // vehicle itself.
  virtual bool GetOutHigh() const { return false; }
  // Where the vehicle will stop, for those who meet it: the position 2 s ahead at its present
  // speed, unless a vehicle plans a stop of its own.
  virtual Vector3 PlannedStopPosition() const;
  // A stopping or stopped driver drives on (WAIT) once nobody waits to get in or out.
  void ReleaseDriverWhenNobodyMoves();
  // The queue let someone out whose leave is still to come (the driver drives on after it).
  bool getoutQueueLetOut_ = false;
  // Set by the driver's orders: the vehicle waits for its crew.
  bool holdForCrew = false;
  // The turret whose type is the primary observer; null without one.
  Turret* CommanderTurret() const;
  // The first turret, depth first, whose type is the primary gunner's; null when none is.
  Turret* PrimaryGunnerTurret() const;
  // Engine state: switching raises the "Engine" event; a vehicle without fuel capacity never
  // starts.
  bool IsEngineOn() const { return engineOn_; }
  bool EngineRunning() const override { return engineOn_; }
  void EngineOn();
  void EngineOff();
  // The fuel in the tank, and a refuel by an amount (a negative one burns fuel): the tank stays
  // within 0 .. fuelCapacity, and "Fuel" is raised when it runs dry or stops being dry.
  float GetFuel() const override;
  void Refuel(float amount) override;

  // ---- Bail-out (transport_crew.cpp). Times of the world's clock; Time(Time::kMax) is never.
  // When now + 15 s is earlier than the set time it becomes now plus a delay of 1.5 to 7 s, most
  // often near 3 s; otherwise it stays.
  void ScheduleBailOut(Time now);
  Time BailOutTime() const { return bailOutTime_; }
  // Whether the crew may be put out where the vehicle stands: every terrain cell within 5 m of
  // it is safe ground (true without a landscape).
  virtual bool CanGetOutHere() const;
  // Once the bail-out time has passed and the place allows it, the crew leaves: every living
  // cargo soldier with a unit that is no player, in three files 0.7 m apart (the i-th sideways
  // 0, +0.7 or -0.7 m for i mod 3, and 0.7 (i div 3) m along the vehicle, from his seat's get-out
  // place), the driver at his own, then every living gunner ejects (EjectAliveGunners); the
  // time becomes never and the answer is true. On ground that fails the test the time stays
  // passed and the next step tries again.
  bool BailOutIfDue(Time now);
  // Throws out at their get-out places every living soldier aboard, players too, the same way
  // (a motorbike fallen over); the dead stay as the type's ejection keys say.
  void EjectCrew();

  // ---- The crew's thinking step (transport_gunners.cpp): the dead crew reported, every seat's
  // gunner, the driver's hatch, then the entity's own AI step.
  void SimulateAI(float deltaT, int precision) override;
  // Dead gunners, and a dead driver, are reported to their group by one living crew member: the
  // last living cargo soldier, else the first living gunner, else the living driver. True when
  // the dead driver was reported.
  bool ReportDeadCrew();
  // The first unit of the get-in list that is gone or bound for another vehicle leaves the list
  // (one per step), so a driver never waits for someone who boarded elsewhere.
  void DropStaleGetInUnit();
  // The order giver at the primary gunner's seat selects the seat's weapon that can fire at his
  // commanded target.
  void SelectCommandedWeapon(AIBrain& giver);
  // One seat's gunner: a living local AI gunner of the primary gunner's turret who is not the
  // order giver picks his own target (while no weapon is chosen or its mode fires on its own),
  // then aims and fires. The player is the player's person (the view services' PlayerPerson),
  // looked up once per step.
  void GunnerStep(TurretContext& context, const Entity* player, float deltaT);
  // What the crew step looks up once for all its seats: the effective commander and the order
  // giver (CrewOrderBrain), which no seat's step changes.
  struct CrewStepSeats;
  struct CrewStepBrains {
    const AIBrain* commander = nullptr;
    const AIBrain* orderGiver = nullptr;
    // The seats the step read, when complete (the hatch wishes find their turrets there).
    const CrewStepSeats* seats = nullptr;
  };
  // The same step with those already known; the player's person given is the view services'.
  void GunnerStep(TurretContext& context, const Entity* player, const CrewStepBrains& known, float deltaT);
  // The seats as the crew step reads them once at its start (nothing in it changes who sits
  // where): the driver, the turrets in FindTurretIf's order and the cargo, each with its unit
  // (a person's own, else the seated entity's PersonBrain). Not `complete` when the vehicle has
  // more seats than it holds; the step then asks the vehicle itself.
  struct CrewStepSeats {
    static constexpr int kMaxTurrets = 8;
    static constexpr int kMaxCargo = 16;
    Entity* driver = nullptr;
    AIBrain* driverUnit = nullptr;
    bool driverIsPerson = false;
    bool complete = false;
    // Whether a gunner's unit, or the unit of a person driving, is dead (read with the units).
    bool hasDead = false;
    int turretCount = 0;
    int cargoCount = 0;
    // The primary gunner's turret (PrimaryGunnerTurret's pick), -1 for none.
    int primaryGunner = -1;
    Turret* turrets[kMaxTurrets];
    AIBrain* gunnerUnits[kMaxTurrets];
    // Each turret's parent (-1 for a top turret) and its place among the parent's children: the
    // path to its drawn state, which mirrors the tree.
    int parents[kMaxTurrets];
    int places[kMaxTurrets];
    AIBrain* cargoUnits[kMaxCargo];
  };
  void ReadCrewStepSeats(CrewStepSeats& seats) const;
  // ReportDeadCrew's first test: whether a gunner's or the driver's unit is dead.
  static bool CrewStepHasDead(const CrewStepSeats& seats) { return seats.hasDead; }
  // FindCommanderBrain, EffectiveCommanderBrain and CrewOrderBrain over the seats read.
  AIBrain* FindCommanderBrain(const CrewStepSeats& seats) const;
  AIBrain* EffectiveCommanderBrain(const CrewStepSeats& seats) const;
  AIBrain* CrewOrderBrain(AIBrain* effectiveCommander, const CrewStepSeats& seats) const;
  // ---- Hatches and the player's seats (transport_player_crew.cpp).
  // A crew member's hatch wish, 1 turned in, 0 out: the driver's, or a gunner's when his
  // turret's type lets him hide ("canHideGunner"); nobody else has one.
  void SetHideWanted(const Entity* person, float value);
  // Whether a person aboard is turned in as drawn: the driver and a gunner by their hatch (above
  // 0.1; a seat without a turret is not), anyone else when he has no brain or fights above
  // "SAFE".
  bool IsPersonHidden(const Entity* person) const;
  // The effective commander as the crew step found him: alive, and turned in (without a living
  // one the crew counts him as turned in).
  bool crewCommanderAlive = false, crewCommanderHidden = true;
  void NoteCommanderHatch(const AIBrain* commander);
  // A crewman counts as turned in above this much of his hatch's travel.
  static constexpr float kCrewHiddenAbove = 0.1f;
  // A local AI gunner or observer who is not the effective commander, in a type that hides its
  // crew: turned in while the commander is alive and turned in, or always under the turret's
  // "forceHideGunner"; out otherwise. The observer seat step and the armed gunner's step run it.
  void GunnerFollowsCommandersHatch(const TurretContext& context);
  // The same for the seat's unit, with the player's person and the effective commander already
  // looked up by the crew step.
  void GunnerFollowsCommandersHatch(const TurretContext& context, const AIBrain& unit, const Entity* player,
                                    const AIBrain* commander, const CrewStepSeats* seats = nullptr);
  // A local AI driver who is not the effective commander, in a type that hides its crew: out only
  // while a living commander is out, the primary gunner has no fire target and the type does not
  // force him in ("forceHideDriver"); in otherwise.
  void DriverFollowsCommandersHatch(const AIBrain* commander);
  // The same with what the crew step already knows of the primary gun's fire target: 1 it has
  // one, 0 it has none, below 0 not looked at yet; and with the player's person it looked up.
  void DriverFollowsCommandersHatch(const AIBrain* commander, int gunHasTarget, const Entity* player);
  // Whether the primary gunner's seat (the driver's without a primary gunner's turret) has a
  // fire target.
  bool PrimaryGunHasTarget() const;
  // The same over the crew step's seats (read complete).
  bool PrimaryGunHasTarget(const CrewStepSeats& seats) const;
  // Starts fetching the seated soldiers (the driver, the top turrets' gunners, the cargo), side
  // by side, and the gunners' unit links, for a step that asks each of them in turn.
  void PrefetchCrew() const;
  // A turret seat with a gunner and no weapons: the local player looks about through it, an AI
  // observer follows the commander's hatch.
  void ObserverStep(TurretContext& context, float deltaT);
  // The same with the player's person and the effective commander already looked up.
  void ObserverStep(TurretContext& context, float deltaT, const Entity* player, const AIBrain* commander);
  // The local player in a seat: a gunner aims his turret with the aim axes ("AimRight" less
  // "AimLeft", "AimUp" less "AimDown"), an observer turns his the same way, a cargo soldier turns
  // his head with the head keys ("AimHeadRight" less "AimHeadLeft", "AimHeadUp" less
  // "AimHeadDown", times 3). The axes are scaled by the view's field of view over its normal 0.7
  // into turn speeds of at most 6 rad/s across and 4 up and down; outside the optics view the
  // head follows them, and the turret turns by them scaled once more.
  virtual void PlayerGunner(TurretContext& context, float deltaT);
  virtual void PlayerObserver(TurretContext& context, float deltaT);
  virtual void PlayerCargoLook(AIBrain& brain, float deltaT);
  // The local player's living unit when he sits in this vehicle's cargo; null otherwise.
  AIBrain* PlayerCargoBrain() const;
  // Turns the seat's turret by the player's turn of the step (positive right and up): the
  // turret's own manual aiming, which keeps it within its limits.
  virtual void TurnTurretByInput(TurretContext& context, float horizontal, float vertical, float deltaT);
  static constexpr float kPlayerTurnLimitH = 6.0f, kPlayerTurnLimitV = 4.0f;
  static constexpr float kPlayerAimFovScale = 1.4285714f;
  // The target search of a seat over its gunner's known targets in list order: only known,
  // present, enemy targets known above level 3 count; at most 16 are examined, and the search
  // ends after 4 that gave a fire result; the best surplus that can fire becomes the fire
  // target. True when one was chosen.
  bool SelectGunnerTarget(TurretContext& context);
  // Aims the seat at its fire target and fires the current weapon once the aim quality is at
  // least 0.75 and the line of fire is clear (never the primary gunner under manual fire, never
  // at a target the gunner's group knows as a friend); a target the commander may not engage
  // gets the order giver's cannot-fire report instead.
  virtual void AIGunner(TurretContext& context, float deltaT);
  // Turns a turret seat's gun to a direction in world axes (nothing for the vehicle's own seat).
  void AimSeat(TurretContext& context, const Vector3& direction);
  // The local AI order giver's hook on the main gun: the order giver at the primary gunner's
  // seat himself only picks the weapon for his commanded target; anyone else directs that
  // gunner (`DirectPrimaryGunner`).
  virtual void PrimaryGunnerFire(AIBrain& giver);
  // True when the primary gunner's seat is directed by a local AI order giver who is someone
  // else: that seat fires its single-shot weapons only on the order giver's FIRE order.
  bool OrderGiverDirects(const TurretContext& context) const;
  // The gunner's own choice of target: fires at once with a weapon that fires on its own, and
  // only aims with a single-shot weapon of a seat the order giver directs.
  void KeepOwnFireHeld(TurretContext& context);
  // The AI effective commander's own step: a commander who no longer leads his subgroup ends
  // the driver's command (the driver commanding himself clears it, anyone else orders the
  // driver back into formation while the intercom is idle); in a type that hides its crew in
  // combat his own hatch closes above combat mode "SAFE" (always under `forceHideGunner`) and
  // opens at "SAFE" or below.
  void AICommander(AIBrain& commander);
  // Sets the crew's hatches at once from the effective commander's combat mode, in a type that
  // hides its crew in combat: above "SAFE" the driver and every gunner who may hide turn in,
  // else out (a driver under `forceHideDriver`, a gunner under `forceHideGunner` stays in);
  // each takes his seat's move for it at once. Nothing without an effective commander.
  void ApplyCombatHide();
  // The combat mode a crew member's hatch answers to: his own, raised to his group's behaviour
  // (which contact with an enemy lifts to "COMBAT"); "CARELESS" stays as it is.
  static int CrewCombatMode(const AIBrain& unit);
  // The crew step's watch of its commander's combat mode: when the same effective commander
  // crosses the "SAFE" line between two steps of a local vehicle, the hatches follow at once
  // (ApplyCombatHide). The first step under a commander only takes note. True when applied.
  bool ApplyCombatHideOnChange(const AIBrain* commander);
  // The player commanding from a seat other than the driver's (transport_command_keys.cpp):
  // a press of "CarForward", "CarBack", "CarFastForward" or "CarSlowForward" orders the driver
  // KEY UP, KEY DOWN, KEY FAST or KEY SLOW; pressing "CarLeft" or "CarRight" orders LEFT or
  // RIGHT, and letting go of the last turn key orders the turn stopped at the vehicle's heading;
  // a press of "Fire" orders the primary gunner KEY FIRE (not under manual fire, where the
  // commander fires the gun himself). Keys held on from the previous step order nothing.
  void KeyboardCommander(const CarKeys& keys, float fire);
  int commanderKeysHeld = 0;
  // ---- The order giver directing the primary gunner (transport_command_gunner.cpp).
  // The order giver's choice for the primary gunner's seat, kept as a seat's fire record is:
  // the target, the gunner it is meant for, the weapon (-1 none) and whether the target is the
  // one the order giver's unit was assigned; `lastWeapon` is the weapon last ordered loaded.
  struct CommanderFireRecord {
    SoftLink<Object> target;
    SoftLink<Object> gunner;
    int weapon = -1;
    bool commanded = false;
    int lastWeapon = -1;
  };
  CommanderFireRecord commanderFire;
  // Run for an AI order giver who is not the primary gunner: the record takes his unit's
  // assigned target when the seat can fire at it, else keeps a target it can still fire at,
  // else the seat's best known target; a commanded target no longer assigned and known only
  // weakly (below 3) or as a friend is dropped; a new weapon for the gunner is ordered loaded;
  // then, while the intercom is idle, the gunner is given the record's target (a record without
  // one leaves the seat's target alone), or, once he holds it in prepare-only mode, aimed (0.75)
  // and in reach with a loaded single-shot weapon, FIRE.
  void DirectPrimaryGunner(AIBrain& giver);
  // A slot chosen by a unit for a seat: its own gunner, or the effective commander of the
  // primary gunner's seat under manual fire, selects it at once; anyone else orders the seat's
  // gunner to load it over the intercom (on this machine only: a vehicle kept elsewhere hears
  // nothing yet).
  void LoadWeapon(AIBrain* unit, TurretContext& context, int index) override;
  // The seat's best known target for its gunner's group (the search of SelectGunnerTarget);
  // null for none, else `slot` is the weapon that can fire at it.
  const TargetNormal* BestSeatTarget(TurretContext& context, int& slot);
  // The driving wish of the driver's command (speed m/s along the vehicle's axis, heading
  // change radians, positive right): turning LEFT or RIGHT keeps the speed and turns a quarter
  // of pi; STOP stands and turns to the ordered direction; BACK, SLOW, FORWARD and FAST head for
  // a point kept ahead along the ordered direction. False, leaving the vehicle's own steering,
  // without a command or for a move to a point (the driver's path takes it there).
  bool CommandSteering(float& speedWish, float& headingWish);
  // Whether the seat's gunner's group knows the target as a friend (never fired on).
  bool GunnerFriendTo(const TurretContext& context, const Object* target) const;
  // The fire result of the seat's weapons against a known target: false for none; else whether
  // a weapon can fire at it and the surplus (gain - cost - loss). The base weighs every weapon
  // of the seat at the target's present distance (BestFireResultForTurret on this seat, the
  // blast around the target counted, no reload); a weapon that gains can fire, and the best
  // net value is the surplus. Under manual fire the primary gunner's seat weighs only its
  // current weapon (the commander chose it).
  virtual bool SeatFireResult(const TurretContext& context, const TargetNormal& target, bool& canFire,
                              float& surplus, int& slot);
  // A seat is aimed by its gunner.
  const AIBrain* PositionGunnerBrain(const TurretContext& context) const override;
  // Threats (transport_threats.cpp). The missiles coming at the vehicle and the entities locking
  // on it are the armed entity's lists (IncomingMissiles, LockedBy).
  // The "IncomingMissile" event for a missile; on the vehicle's own machine it joins the list.
  void OnIncomingMissile(Entity* missile, Object* shooter) override;
  // A lock starting, with an order giver and a locker whose commander sits in a vehicle and is
  // not friendly to the order giver's side: the locker is listed once. When its seat's weapon
  // locks by a system this type detects, the order giver's group learns of the locker's vehicle,
  // and with countermeasures of this vehicle in the air the locker's lock may break. A lock
  // ending removes the locker.
  void OnLockWarning(Entity* locker, bool locked) override;
  // With `fire` set, the order giver's seat fires its current weapon once when it is a
  // countermeasure launcher. True when it fired.
  bool FireCountermeasures(bool fire);
  // The per-frame warning (0, 1 a lock, 3 a missile) from the two lists, dropping the lockers
  // that no longer aim at the vehicle, the missiles gone or flying away and the spent
  // countermeasures.
  void SimulateThreatWarning();
  // While the engine runs, a camera shake of the engine kind at the vehicle once a second.
  void SimulateEngineShake(Time now);
  Time engineShakeTime = Time(Time::kMin);
  Time countermeasureCheckAt = Time(Time::kMin);
  // The draws of the countermeasure check; the shared generator while null.
  RandomGenerator* countermeasureRandom = nullptr;
  // At most every 0.2 s, with an AI order giver of this machine seated here: with probability
  // 0.35 and a missile coming, the first countermeasure launcher of his seat whose mode's range
  // holds the missile's distance and whose ammunition's lock bits meet the missile's fires;
  // otherwise, with probability 0.03 and an entity locking on, the first such launcher against
  // the locker fires when its magazine holds more than half its capacity. True when one fired.
  bool CountermeasureCheck(Time now);
  static constexpr float kMinFireAimQuality = 0.75f;
  static constexpr int kMaxTargetsExamined = 16, kMaxFireResults = 4;
  // The player's driving runs at most once per world frame: true, keeping the frame in
  // `playerDriverStamp`, when the world's simulation frame differs from the one it last ran in.
  bool KeyboardPilotDue();
  int playerDriverStamp = -0x7FFFFFFF - 1;
  // The driver's step of the crew step, after the driver's hatch rule and before the
  // countermeasures: the local player's seat is steered by his keys (`KeyboardPilot`, at most
  // once per world frame; `KeyboardPilotRemote` while it is steered from elsewhere), a local
  // AI driver by `AIPilot`, a driver of another machine leaves `AIPilotIdle`. The kinds steer;
  // the base's pilots do nothing.
  virtual void AIPilot(AIBrain* driver, float deltaT) {}
  virtual void KeyboardPilot(AIBrain* driver, float deltaT) {}
  virtual void KeyboardPilotRemote(AIBrain* driver, float deltaT) {}
  virtual void AIPilotIdle(float deltaT) {}
  // Whether the local player steers the driver's seat: each kind asks its own driving input;
  // the base asks whether the driver's unit is the local player's.
  virtual bool PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const;
  // Whether the player's driver seat is steered from elsewhere (a remote-control link, the
  // world's camera-control mode); nothing steers it so yet.
  bool DriverSteeredRemotely(const AIBrain* unit) const { return false; }
  // Whether the commander may engage the target, by the order giver's unit (the effective
  // commander's without one): under open fire (semaphore YELLOW or above), or the target he was
  // allowed to fire at; a player's unit, or a vehicle without either, may engage any target.
  virtual bool CommanderMayEngage(const Object* target) const;
  // The order giver's cannot-fire report: never within 5 s of the vehicle's last shot, nor
  // within 30 s of the previous report unless a shot came after it. True when due; the report is
  // then counted and its time kept.
  bool CannotFireReportDue(Time now, Time lastShot);
  int CannotFireReports() const { return cannotFireReports_; }
  // Until then an AI gunner without a target aims along the vehicle's direction.
  Time aimAheadUntil = Time(Time::kMin);

  // ---- The per-frame step and the crew's reactions (transport_step.cpp).
  // Timers of the world's clock; Time(Time::kMax) is never.
  Time DriverReplaceTime() const { return driverReplaceTime_; }
  Time GunnerReplaceTime() const { return gunnerReplaceTime_; }
  Time explodeTime = Time(Time::kMax);
  // The end of the wreck's heat ramp (5 s after destruction).
  Time destroyMaxHeatTime = Time(Time::kMin);
  // The step of a transport: driver hatch, turrets (a turning one that starts the engine
  // starts it), heat, the intercom, the armed entity's own step, the crew's reactions, the
  // pilot light of an AI crew, the end of the damage alarm and the dead driver's replacement.
  void SimulateTransport(float deltaT, int precision, Time now);
  // The crew inside: the driver, every turret's gunner and the cargo step in their seats and
  // feel the vehicle's acceleration (transport_crew_step.cpp).
  void SimulateCrewInVehicle(float dt, int precision);
  // The acceleration the crew feels, in model space: the visual state's plus what the pending
  // impulse adds over the step.
  Vector3 FeltAcceleration(float dt) const;
  // Whether a seat (the driver's, a turret's or the cargo's) holds a soldier.
  bool AnySeatHeld() const;
  // Engine and light off for a dead or toppled stopped vehicle, the gunner replacement, the
  // bail-out, throwing out the dead and the delayed explosion.
  void CrewReactions(Time now);
  // The turret tree as one step reads it, each turret before its children (FindTurretIf's
  // order); not `complete` when the tree holds more than kMax turrets, and the step's parts then
  // walk the tree themselves. Turrets are only added while a vehicle is set up and their types'
  // keys are only written when the types load, never during a step, so the list and what it
  // notes of the types stay right for the whole step; the gunners are read as used.
  struct StepTurrets {
    static constexpr int kMax = 8;
    Turret* turrets[kMax];
    int count = 0;
    bool complete = true;
    // PrimaryGunnerTurret's answer, and whether a turret's type throws out its dead gunner
    // ("ejectDeadGunner"; true as well when the list is not complete).
    Turret* primaryGunner = nullptr;
    bool ejectsDeadGunner = false;
  };
  void ListStepTurrets(StepTurrets& list) const;
  void CrewReactions(Time now, const StepTurrets& turrets);
  // Damages every crew member (cargo from the last seat, the driver, then the gunners) by
  // amount x (1 + u) / 2 each, u uniform in [0, 1), and schedules the driver and gunner
  // replacements and the bail-out as the result asks.
  virtual void DamageCrew(Object* killer, float amount, const RStringCT& ammo);
  // Brings the bail-out forward to `time` when it is set later (or never).
  void HoldBailOutBefore(Time time) {
    if (time < bailOutTime_) bailOutTime_ = time;
  }
  // Hits one crew member by amount x (r + 1) / 2, r uniform in [0, 1) from `crewDamageRandom`
  // (the global generator when null); a negative result is not dealt. True when the hit killed
  // a local person.
  bool DamageGunner(Person& person, Object* killer, float amount, const RStringCT& ammo);
  RandomGenerator* crewDamageRandom = nullptr;
  // The severity of a collision impulse x for the inverse mass m: 0.024 x^2 m^2 + 0.06 x m.
  static float ImpactSeverity(float impulse, float invMass);
  // Collision damage: the hull takes (a + 0.01) d above 0.05, the crew d (a + 0.03) 0.5 above
  // 0.03, with a the inverse armour; both credited to the other object.
  void Impact(Object* other, float impulse, const Vector3& worldPosition);
  // A hit by a shot (an ammunition named) on the owning machine passes its damage on to the
  // crew; the hit that destroys the vehicle runs OnDestroyed.
  void OnDamaged(Object* killer, float damage, const RStringCT& ammo, bool wasDead) override;
  // Damage as the entity takes it; a hit point that took some while the engine runs and the
  // vehicle lives raises the damage alarm for 5 s.
  void AddDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) override;
  // The damage alarm and its end; the per-frame step clears it once that time has passed.
  bool damageAlarm = false;
  Time damageAlarmUntil = Time(Time::kMin);
  // The destruction's share of the crew: crew damage, pilot light off, the heat ramp, and the
  // waiting driver released once nobody moves in or out.
  void OnDestroyed(Object* killer, float damage, Time now);
  // When the driver's seat holds a dead soldier and no unit is assigned to it: a cargo soldier
  // takes the seat (forced, `MoveToPilot` in an aircraft, else `MoveToDriver`); true when
  // someone qualified.
  bool ReplaceDriver(Time now);
  // Whether ReplaceDriver would find someone now (without moving him).
  bool DriverReplacementFinds() const;
  // The first living cargo soldier, no player, with a unit able to act (and, for a turret, whom
  // that turret takes from his seat's compartments); null without one.
  Person* ReplacementCandidate(const Turret* forTurret = nullptr) const;
  // The delayed explosion once its time has come on a vehicle not yet wholly destroyed.
  void ExplodeWhenDue(Time now);
  // Whether the vehicle cannot be driven: dead, toppled or with a dead driver nobody replaces.
  bool CannotMove() const;
  // Kinds with parts that immobilise them (a tank's tracks) answer for themselves.
  virtual bool IsAbleToMove() const { return !GetIsDead() && !IsUpsideDown() && !IsDead(); }
  // Heat constants of the thermal image, in hours.
  static constexpr float kEngineWarmHours = 0.1666667f, kEngineCoolHours = 0.5f;
  static constexpr float kWheelWarmHours = 0.03333333f, kWheelCoolHours = 0.1666667f;

  // ---- Services (transport_services.cpp).
  // The hull's drag force for a velocity in the vehicle's frame, per component with s its sign
  // (0 for 0): x 10 (x|x| + s) + 20 x, y 7 y|y| + 20 y + 10 s, z 9 z|z| + 110 z + 10 s, each
  // scaled by the vehicle's mass / 1700.
  Vector3 HullDrag(const Vector3& velocity) const;
  // Whether the person can reach a seat: his squared distance to the nearest get-in point of
  // the seat is stored in `outDist2` (when given); false above `maxDist2`, and with `facing`
  // also unless he faces within 45 degrees of the get-in direction.
  bool CanReachDriver(const Entity& person, float maxDist2, float* outDist2, bool facing) const;
  bool CanReachTurret(const Turret* turret, const Entity& person, float maxDist2, float* outDist2, bool facing) const;
  bool CanReachCargo(int seat, const Entity& person, float maxDist2, float* outDist2, bool facing) const;

  // ---- Commanding (transport_crew.cpp).
  // The commander when none is set explicitly: the driver where the type says so, else the
  // gunner with the highest `commanding` (strictly above the driver's 0), else the first cargo
  // person with a unit.
  AIBrain* FindCommanderBrain() const;
  // The vehicle's commander: the set one while he sits in this vehicle, else FindCommanderBrain.
  AIBrain* EffectiveCommanderBrain() const override;
  // The unit of the primary observer's gunner (the commander's seat); null without one.
  AIBrain* CommanderBrain() const;
  // The units of the primary gunner's and the primary observer's gunners, without falling back
  // on the driver.
  AIBrain* PrimaryGunnerBrain() const;
  AIBrain* PrimaryObserverBrain() const { return CommanderBrain(); }
  bool HasDriverBrain() const { return DriverBrain() != nullptr; }
  // The unit that speaks the crew's orders: the effective commander unless there is none or he
  // rides in cargo; then the commander's seat; then FindCommanderBrain.
  AIBrain* CrewOrderBrain() const;
  // The same for the effective commander already looked up (EffectiveCommanderBrain's answer).
  AIBrain* CrewOrderBrain(AIBrain* effectiveCommander) const;
  // The unit that fires a seat: with manual fire on, the effective commander fires the primary
  // gunner's weapons; otherwise the seat's gunner.
  AIBrain* TurretBrain(const TurretContext& context) const;

  // ---- Commanding inside the vehicle (transport_commands.cpp). Each Send function queues one
  // crew order on the intercom and returns; the order is carried out by the receiving functions
  // once it has been transmitted.
  static constexpr int kCmdNone = 0, kCmdMove = 1, kCmdBack = 2, kCmdStop = 3, kCmdSlow = 4, kCmdForward = 5,
                       kCmdFast = 6;
  static constexpr int kTurnNone = 0, kTurnLeft = 1, kTurnRight = 2, kTurnAbs = 3;
  // Nothing for a point within 2 m of the vehicle, where the commander's way is done (his
  // planning state becomes OK).
  void SendMove(const Vector3& position);
  void SendWatchTarget(Person* gunner, Object* target);
  void SendWatchPos(Person* gunner, const Vector3& position);
  // A target order keeps a waiting one and gives it the new target; the one being spoken is
  // cancelled for a different target; the target already set in the seat sends nothing.
  void SendTarget(Person* gunner, Object* target);
  // Nothing while a fire order waits or is spoken.
  void SendFire(Person* gunner, Object* target);
  void SendFormation();
  // A movement command replaces a waiting one.
  void SendSimpleCommand(Person* receiver, int cmd);
  // A load order changes the weapon of a waiting one; nothing when the one being spoken carries
  // the weapon or the seat has it already.
  void SendLoad(Person* gunner, int weapon);
  void SendAzimut(float azimut);
  // Also removes the waiting LEFT or RIGHT commands and azimuth orders.
  void SendStopTurning(float azimut);
  void SendFireFailed(Person* gunner);
  // The receiving side.
  void SetMoveCommand(const Vector3& position);
  void SetAzimutCommand(float azimut);
  void StopTurning(float azimut);
  // Ends the driver's command: a commander outside his group's main subgroup rejoins it, and
  // the driver's unit is sent on to `commandPos`.
  void ClearCommand();
  void ExecuteSimpleCommand(Person* gunner, int cmd);
  void ExecuteFire(Person* gunner, Object* target);
  void ExecuteTarget(Person* gunner, Object* target);
  void ExecuteWatchTarget(Person* gunner, Object* target);
  void ExecuteWatchPos(Person* gunner, const Vector3& position);
  void ExecuteLoad(Person* gunner, int weapon);
  // A stop asked of the vehicle: an asked stop puts the driver's unit in STOPPING (unless it is
  // STOPPING or STOPPED already); a stop withdrawn lets a STOPPING driver drive on (WAIT).
  void SetStop(bool stop);
  // Whether the driver has stopped as ordered: true without a driver; an AI driver has once
  // STOPPED and has not while STOPPING; else while the vehicle moves slower than 0.5 m/s. (The
  // entity's own IsStopped, the resting test the physics and the path locks use, stays as it
  // is.)
  bool IsDriverStopped() const;
  // The diagnostic line's drive mode: the driver's command state.
  int DriveMode() const override { return commandState; }
  // The driver's wish as seen from the command state: the point to head for is placed again
  // along `commandDir` (behind the vehicle for BACK).
  void PlaceCommandTarget();
  // A magazine (named by its network identity) for a weapon's muzzle of the primary gunner's
  // seat: nothing without a gunner; a local gunner gets the commander's order over the intercom,
  // unless he commands himself or an equal order (names compared without case) is already on
  // the channel; a waiting order of another magazine to him takes this one instead.
  void LoadMagazine(int creator, int id, const char* weapon, const char* muzzle) override;
  // The seats' hold-fire flags (CEASE FIRE sets one, FIRE to a player's seat clears it).
  bool IsHoldingFire(const Turret* turret) const;
  // How many shots FIRE orders have fired.
  int CommandedShots() const { return commandedShots_; }

  // ---- Crew queries (transport_crew.cpp).
  // The driver when present, then every gunner depth first, then each cargo person in seat
  // order; true at the first true.
  bool ForEachCrew(ICrewFunc& func) const override;
  // Whether the person is the driver, a gunner or in cargo.
  bool ContainsPerson(const Entity* person) const;
  // Whether someone drives the vehicle: always without a driver's seat; else a living driver
  // in a vehicle able to move.
  bool HasActiveDriver() const;
  // Whether a living soldier sits in any seat.
  bool IsOccupied() const;
  // A target's state (DESTROYED 0, ALIVE 1, ENEMYEMPTY 2, ENEMY 3, COMBAT 4) as the brain
  // knows it, the state a fire order records: ALIVE without knowledge of it or for a target
  // not known as an enemy; an enemy crewed vehicle nobody drives is COMBAT while it can fire,
  // ENEMY while occupied, else ENEMYEMPTY; any other enemy is COMBAT while it can fire or
  // carries no weapons, else ENEMYEMPTY.
  static int KnownTargetState(const AIBrain* brain, const Object* target);
  // Occupied cargo seats; the type's seats less the occupied ones.
  int CargoCount() const;
  int FreeCargoCount() const;
  // The seat of a person: the driver's seat (with the vehicle's weapons) or his turret.
  bool FindTurret(const Entity* person, TurretContext& context) const;
  // The turret the unit is assigned to as its gunner.
  bool FindAssignedTurret(const AIBrain* unit, TurretContext& context) const;
  // ---- Seat assignment (transport_assignments.cpp). The context of the given turret (null:
  // the driver's seat with the vehicle's weapons); false for a turret of another vehicle.
  bool FindTurretContext(const Turret* turret, TurretContext& context);
  // The unit assigned as gunner of the primary gunner's (observer's) turret; false without one.
  bool AssignGunner(AIBrain* unit);
  bool AssignCommander(AIBrain* unit);
  // The unit assigned to cargo seat `seat` (nothing for a seat outside the list).
  void AssignCargo(AIBrain* unit, int seat) { SetCargoAssigned(seat, unit); }
  // Every seat assigned to the unit becomes unassigned: the driver's, each turret's and each
  // cargo seat's.
  void RemoveAssignment(const AIBrain* unit);
  // Every cargo seat assigned to a unit of the group becomes unassigned, in place (the list keeps
  // its length); the units lose their assigned vehicle.
  void UnassignGroupCargo(const AIGroup* group);
  // The optics effects of a seat (transport_optics.cpp): a gunner's turned-in list through the
  // gunner's optics camera while he is inside (turned in, when the type hides its crew, and not
  // seen in the outside view), else his turned-out list; the driver's list when the type hides
  // its crew, the camera is not the outside one and he is turned in. True when the list is not
  // empty.
  bool GetOpticsEffects(const TurretContext& context, AutoArray<OpticsEffectPars>& effects) const;
  // The first turret, depth first, whose type is the primary observer; false without one.
  bool GetPrimaryObserverTurret(TurretContext& context) const;
  // The type's cost with the cost of every crew member's type added.
  float GetCostWithCrew() const;
  // The first flag carried by someone in the seats: the driver, the gunners depth first, then
  // cargo in seat order; none when nobody carries one.
  Texture* GetFlagTexture() const override;
  // The driver's weapons by `hideWeaponsDriver`, a gunner's by his turret's
  // `hideWeaponsGunner`, anyone else's by `hideWeaponsCargo` (transport_seat_drawing.cpp).
  bool HidesWeaponsOf(const Entity* person) const override;
  // Whether the seat fires with a brain behind it: with manual fire, while the vehicle has an
  // order giver; otherwise while the seat's gunner has a unit.
  bool SeatHasBrain(const TurretContext& context) const;
  // Whether the person can take some seat: the driver's, a free cargo seat or a turret.
  bool CanGetIn(const Person* person) const;
  bool CanGetInPrimaryGunner(const Person* person) const;
  bool CanGetInPrimaryObserver(const Person* person) const { return CanGetInTurret(CommanderTurret(), person); }
  // The seat walk over a visual state of the vehicle: each turret's context carries its state
  // in `state` (none for the driver's seat); the Ex form also the seat's world orientation:
  // the vehicle's for the driver's seat and the top turrets, a child's its parent's turned by
  // the parent's body direction. True at the first true.
  bool ForEachTurretV(const EntityVisualState& state, ITurretFuncV& func);
  bool ForEachTurretEx(const EntityVisualState& state, ITurretFuncEx& func);
  // ---- Seats over a visual state (transport_crew_walks.cpp); each gives the seat's context
  // with its turret state. The seat of a turret, of the unit assigned as its gunner, of a
  // person (the driver's seat included); false when none.
  bool FindTurretContextVisual(const EntityVisualState& state, const Turret* turret, TurretContextV& context);
  bool FindAssignedGunnerContextVisual(const EntityVisualState& state, const AIBrain* unit, TurretContextV& context);
  bool GetCrewPositionVisual(const EntityVisualState& state, const Person* person, TurretContextV& context);
  // The first turret whose type is the primary gunner's; without one the driver's seat with the
  // vehicle's weapons. Always true.
  bool GetPrimaryGunnerTurretVisual(const EntityVisualState& state, TurretContextV& context);
  bool GetPrimaryObserverTurretVisual(const EntityVisualState& state, TurretContextV& context);
  // Whether the person is out of sight in the state: the driver and a gunner while turned in
  // (above 0.1); cargo without a unit, or while its unit's combat mode is above SAFE.
  bool IsCrewHidden(const EntityVisualState& state, const Person* person);
  // A turret's gunner fires turned in when the type's "inGunnerMayFire" lets him, turned out
  // by "outGunnerMayFire"; the player watching from the internal camera also needs
  // "gunnerFireAlsoInInternalCamera" (turned in) or "gunnerOutFireAlsoInInternalCamera". The
  // driver's seat (no turret) never; the hatch is read from the current state.
  bool GunnerMayFire(const TurretContext& context) const override;
  // Who sits on proxy `index` of a model level, in the numbering of TransportType::ProxySeatOf
  // (others, cargo, driver, gunners): a cargo person, the driver unless turned in, a gunner
  // unless turned in (or shown from outside anyway); null on the others, an empty seat or a
  // hidden crew member. `proxy` gets the proxy's record. With `turnedInToo` (the inside views)
  // the driver and the gunners count on their proxies turned in as well.
  Person* CrewProxyPerson(const EntityVisualState& state, int level, int index, const ManProxy** proxy,
                          bool turnedInToo = false);
  // The one turret rule, for seat changes and get-in alike: whether the unit may take the
  // seat's turret: not without a turret, a locked one, one the unit already mans or a human
  // plays, nor one outside the compartments `compartments` (bits of "gunnerCompartments";
  // kFromOutside for a soldier getting in, who crosses none); then yes for a unit without a
  // person, else when his person can play the turret's gunner action for its hatch in the
  // current state ("gunnerInAction" turned in, "gunnerAction" turned out).
  static constexpr int kFromOutside = -1;
  bool CanTakeTurret(const TurretContext& context, const AIBrain* unit, int compartments) const;
  // The rule itself, for a given person (who may have no unit) and hatch.
  bool TurretRuleAllows(const TurretContext& context, const AIBrain* unit, const Entity* person, int compartments,
                        bool turnedIn) const;
  // ---- Fire choice (transport_fire_choice.cpp). One attack from a seat's slot against the
  // target, weighed by the AI's attack evaluation for the shot: on the record when there is one
  // (EvaluateAttack, with the blast around the target when `withSplash`), else on the target
  // entity at its own speed (WhatShootResult). False when the attack gains nothing or the target
  // is no armed entity.
  virtual bool EvaluateSeatAttack(const TurretContext& context, int slot, const Object& target,
                                  const TargetNormal* record, const AttackShot& shot, bool withSplash,
                                  AttackResult& result);
  // Reads the class's array "cone" of exactly four numbers: elements 0 to 3 go to cone[2],
  // cone[3], cone[0] and cone[1]. False (cone untouched) when it is missing or holds another
  // count.
  static bool ReadCone(const ParamEntryPtr& cls, float (&cone)[4]);
  // Crew reports to the group (transport_crew_reports.cpp). A unit out of play (planning state
  // 0, 4 or 5) is not reported: false, also without a unit; true without the other unit; else
  // the unit's report falls due within 10 s (unless he is already reported down); true.
  static bool ReportUnitToGroup(AIBrain* unit, const AIBrain* other);
  // The vehicle radio's check: true for a unit out of play; else his report falls due within
  // 10 s as above, and false (also without a unit).
  static bool CheckUnitReport(const AIBrain* vehicleUnit, AIBrain* unit);
  // Whether the seat's person is the world's player.
  static bool IsCommanderPlayer(const TurretContext& context);
  // The seat's first crew flag (whether its turret carries child turrets); false without a seat.
  static bool IsCrewFlagSet(const TurretContext* context);
  // Whether a seat kind is a turret seat: 0 to 4 and 9 to 12.
  static bool IsTurretKind(int kind);
  // True when the seat's unit is out of play and the value is below 0.5.
  static bool IsPlayerOnLowAim(const TurretContext& context, float value);
  // A point of a named selection and the point of another selection paired with it (-1: none).
  struct SelectionPoint {
    int vertex = -1;
    Vector3 position;
    int partner = -1;
  };
  // Appends every point of the level's named selection, unpaired.
  static void CollectSelectionPoints(const Shape& level, const char* selection, AutoArray<SelectionPoint>& points);
  // Pairs every point of the named selection with the nearest point of the list (that point
  // takes it as its partner); false for an empty list.
  static bool PairSelectionPoints(const Shape& level, const char* selection, AutoArray<SelectionPoint>& points);
  void SetEffectiveCommander(Entity* person) { effCommander_ = person; }
  // The effective commander's link as set (null when unset or gone); EffectiveCommanderBrain
  // falls back to the commanding seat.
  Entity* GetEffectiveCommanderLink() const { return effCommander_.GetLink(); }
  // The filter of an aircraft's search for a free place among the objects around it: an object
  // other than the vehicle whose type is of the helipad family ("HeliH") and whose lock cell of
  // the search (StopSearchWorld::LockCellSize) holds no other unit; the vehicle's own presence
  // does not lock it.
  static bool IsFreeVehicleOfKind(const Object* object, const StopSearchWorld& search, const Entity& vehicle);
  // Whether the AI counts the vehicle as doing something (AITarget::IsVehicleActive).
  bool IsActive() const override;

  // ---- Saving (transport_serialize.cpp), after the fully armed entity's keys: the turrets
  // ("Turrets", one "Item%d" each), "Driver", "EffCommander", "driverLocked", the cargo seats
  // ("ManCargo": "items", then per seat "Man" and "locked"), "lock" (an archive before version
  // 10 holds "locked": true loads as LOCKED, false or absent as DEFAULT), manual fire, the heat,
  // hatch, vision, fuel, engine and respawn values. A network archive (0x10000..0x1FFFF) holds
  // only the keys from "fuel" on. After the second pass the cargo seats are as many as the
  // type's `transportSoldier`.
  LSError Serialize(ParamArchive& ar) override;

  // ---- Network update (transport_network.cpp): the general update is 97, the vehicle's crew
  // and state after the fully armed entity's items. A received crew is applied seat by seat: a
  // driver already aboard moves over (`MoveToPilot` in an aircraft, else `MoveToDriver`),
  // others get out and in; a record of another kind carries the base items alone.
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;
  // Wanted driver hatch: 1 turned in.
  float driverHiddenWanted = 0.0f;
  // The vehicle's user actions (transport_actions.cpp), after the armed entity's own. A unit
  // inside may leave (GetOut when the vehicle may be left normally, Eject when not or with the
  // engine running); a player also gets the engine, manual fire and turn actions. In a LOCKED
  // vehicle a player gets nothing from outside and, inside, only those player actions.
  void GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) override;
  void PerformAction(const Action& action, AIBrain* unit) override;
  // The vehicle's own actions take no arguments.
  bool GetActionText(std::vector<RStringCT>& arguments, const Action& action, AIBrain* unit) override;
  bool IsUnitInCargo(const AIBrain* unit) const override;
  // Whether a unit may leave without ejecting: no driver's unit, a stopped AI driver, or
  // (unless an AI driver is still stopping) a speed below 0.5 m/s.
  virtual bool CanLeaveNormally() const;
  // Whether the unit may change seats: he is the effective commander or there is none, or (while
  // position changes are not forbidden) a player under a commander who is no player; and he is
  // turned out, rides in cargo, or his seat cannot turn in.
  bool CanChangePosition(const AIBrain* unit) const;
  // The seat MoveToCargo offers the unit: the first empty unlocked one sharing a compartment
  // bit with his seat, else the first such one held by a dead soldier or one no player
  // controls; -1 for none.
  int MoveToCargoSeat(const AIBrain* unit) const;
  // The turrets depth first (the index a MoveToTurret action carries).
  std::vector<Turret*> TurretsInOrder() const;
  // The turret where the person sits as gunner; null for none.
  Turret* SeatTurret(const Entity* person) const;
  // The immediate get-out: the soldier leaves his seat at once at its get-out place.
  void LeaveSeatAtOnce(Person* soldier);
  // Leaving the world the vehicle lets go of its crew without any of the get-out steps: no
  // effective commander, no driver, no gunners, every cargo seat empty; then the armed entity's
  // own clean-up.
  void CleanUp() override;
  // Before the world drops the deleted vehicle, every crew member leaves it (on the owning
  // machine): the commander, the driver, the gunner, then the cargo and the other turrets. A
  // unit leaves at once through his own get-out handling; anyone it does not take out (no
  // unit, a body, a follower the lock keeps in) is put out at his seat's get-out place with
  // the engine left running, the camera following the player's person.
  void CrewLeavesBeforeDelete();
  // Where the seated soldier is put out: the get-in point of his seat nearest to him.
  Matrix4P GetOutPlacementFor(const Person& soldier) const;
  // ---- The get-out activity (transport_getout.cpp).
  // The person's get-out activity in this vehicle's list; null for none.
  ActivityGetOut* FindGetOutActivity(const Entity* person) const;
  // Gives a soldier sitting here the get-out activity; one he has already only takes `eject`.
  void StartGetOut(Person* soldier, bool eject);
  // Whether the person sitting here may leave now: by ejecting, when the vehicle may be left
  // normally, or while it stands (below 0.5 m/s).
  bool LetsOut(const Person* person, bool eject) const;
  // Whether the unit may leave: alive, and the vehicle not LOCKED, or the unit the player, or in
  // no group, or in a group no player leads.
  bool UnitMayLeave(const AIBrain& unit) const;
  // The unit's get-out: refused (and taken off the get-out list) when he may not leave, asked of
  // the owner of a vehicle kept elsewhere (the get-out request); otherwise he leaves his seat at its get-out place, a
  // stopping or stopped unit goes back to WAIT, and the camera follows the player out. True
  // when he left. `offset` (world axes) moves him from the get-out place before he is stood on
  // the ground: the files of a bail-out.
  bool UnitGetOut(AIBrain* unit, bool eject, const Vector3& offset = Vector3(0.0f, 0.0f, 0.0f));
  // A dead crew member taken out of his seat without the living's checks: the unit loses his
  // seat assignments here, his assigned vehicle when it is this one, and his place on the
  // get-out list.
  void ForgetDeadUnit(AIBrain* unit);
  // Whether those who get out now leave by parachute (an aircraft in flight), and the parachute
  // of class `kParachuteClass` a soldier who left is put into (null when the world makes none).
  bool LeavesByParachute() const;
  Transport* PutIntoParachute(Person& soldier) const;
  static constexpr const char* kParachuteClass = "SampleParachute";
  // Sets a soldier just put out at his get-out place onto the surface below it.
  void StandOnTheSurface(Person& soldier, bool eject) const;
  // The first dead crew member carrying a flag: the driver, a gunner depth first, then cargo in
  // seat order; null for none.
  Person* FindDeadFlagCarrier() const;
  // Whether a living driver, gunner or rider is an enemy of the unit's side.
  bool HasEnemyCrewOf(const AIBrain* unit) const;
  // The get-in actions for a unit standing near: none with an enemy aboard or above 1.5 m/s;
  // a unit free to choose (UNLOCKED, its group's leader, or in no group) may take the driver's
  // seat, every turret with a gunner's seat (GetInTurret, by the depth-first index) and the
  // first free cargo seat within `getInRadius`, any other only the driver's seat or turret it is
  // assigned to and a cargo seat of a vehicle assigned to it. Each action stands at its seat's
  // nearest get-in point, its priority lowered by 0.3 x the squared distance to it / the
  // squared `getInRadius`.
  void GetInActions(UIActions& actions, AIBrain* unit);
  // The placement of the list's point nearest to the person (the fallback for an empty list).
  Matrix4P NearestGetInPlacement(const GetInPoints& points, const Entity& person) const;
  // Starts the soldier's get-in (his get-in move, or at once for a person without moves).
  void StartGetIn(Person* soldier, int position, int seat);
  // The seat change a MoveTo action asks for. The owner of a seat involved that another machine
  // keeps is asked (the change-position request) to move its soldier: between two turrets each
  // other-kept turret's owner moves the gunner there into the other turret; from a turret to the
  // driver's or a cargo seat the present turret's owner moves that seat's occupant into the
  // turret and the vehicle's owner moves the gunner out; from the driver's or a cargo seat to a
  // turret the vehicle's owner moves the turret's gunner into the soldier's seat and the
  // turret's owner moves the soldier in; between the driver's and cargo seats the vehicle's owner
  // makes the change. The change runs here where a seat involved is kept here.
  void MovePosition(const Action& action, Person* soldier);
  // The seat change of a move-to action type run on this machine (not forced); a turret target
  // names its turret (the primary gunner's or commander's when null for those types).
  void ChangePositionHere(UIActionType type, Person* soldier, Turret* turret, int cargoSeat);
  static constexpr int kUnlocked = 0;
  static constexpr int kLockDefault = 1;
  static constexpr int kLocked = 2;
  // Lock state of the vehicle (1 default), respawn side (4 unknown).
  int lock = 1;
  int respawnSide = 4;
  // ---- Starting state of a new vehicle (the rest of its fields start empty or zero).
  // The driver's command state (transport_commands.cpp): `commandState` 0 none, 1 move to
  // `commandPos`, 2 back, 3 stop, 4 slow forward, 5 forward, 6 fast forward; `turnState` 0
  // none, 1 left, 2 right, 3 to `commandDir` (x, 0, z), whose angle atan2(x, z) is
  // `commandAzimut`. Local to the machine that simulates the driver.
  Vector3 commandPos = Vector3(0, 0, 0);
  Vector3 commandDir = Vector3(0, 0, 0);
  float commandAzimut = 0.0f;
  int commandState = 0, turnState = 0;
  // A stop was asked for through SetStop.
  bool stopped = false;
  bool manualFire = false;
  bool respawning = false, respawnFlying = false;
  float respawnDelay = -1.0f;
  int respawnCount = 0;
  // On destruction (transport_wreck.cpp): with a respawn side other than unknown, a delay of 0
  // or more and the session's respawn mode 2 or 3, the session is asked to respawn the vehicle
  // (mode 2 where it is; mode 3 at its respawn marker, else where it is) and `respawning` set.
  // True when asked.
  bool RequestRespawn();
  // The marker names a respawn in mode 3 tries in order: "respawn_" and the vehicle's name when
  // it has one, else its respawn side's "respawn_vehicle_..." and "respawn_..."; then "respawn".
  std::vector<RStringCT> RespawnMarkerNames() const;
  float engineTemperatureCoef = 0.0f, wheelTemperatureCoef = 0.0f, turretGunTemperatureCoef = 0.0f;
  Time turretFrontUntil = Time(Time::kMin);
  // The get-in deadline of the AI driver, and the last get-out order (a minute back, so that a
  // get-out may be ordered at once).
  Time getinTime = Time(0);
  Time getoutTime = Time(0);
  // The driver's optics: vision modes on, the first mode of the type's `ViewOptics`.
  bool enableVisionMode = true;
  int visionMode = 0, tiIndex = 0;
  // The driver's optics zoom, from the type's `ViewOptics`.
  Zoom driverZoom;
  // A phase in [0, 1) drawn when the vehicle is made, so that vehicles made together do not act
  // in step.
  float randomPhase = 0.0f;
  // The crew's intercom channel (kind 4, the class "VehicleChannel" of "RadioChannels").
  RadioChannel* GetRadio() const { return radio_.get(); }
  // The number plate the mission gave the vehicle (empty: none).
  std::string plateNumber;
  // ---- Views from the seats (transport_view.cpp). The camera's person is the person the
  // world's camera follows; every query answers its default while he does not sit here.
  // Camera modes: 0 internal, 1 gunner (optics), 2 external, 3 group. Seat kinds: 1 primary
  // observer, 2 and 3 driver, 4 primary gunner, 5 any other seat.
  static constexpr int kSeatObserver = 1, kSeatDriver = 2, kSeatGunner = 4, kSeatOther = 5;
  // The model level of the interior view for a seat kind: the first view resolution the model
  // has of the seat's search order; -1 when none.
  int ViewLevel(int seatKind) const;
  // Asks for what a seat kind's view needs before the camera gets there (the get-in of the
  // camera's person): the model level of ViewLevel and its textures, and, when the seat's
  // can-see flags ("commanderCanSee" for kind 1, "driverCanSee" for 2 and 3, "gunnerCanSee" for
  // 4) show the compass (bit 0x10), the four compass pictures of the preloaded textures.
  void PreloadViewLevel(int seatKind) const;
  // The seat kind of a person in this vehicle (5 for anyone not in a special seat).
  int SeatKindOf(const Entity* person) const;
  // The level drawn around the camera's person (127 for none).
  int InsideLevel(int cameraMode) const;
  int GetInsideLevel(int cameraType) const override { return InsideLevel(cameraType); }
  // The seat's optics point in model space (identity orientation, animated); false without one.
  bool SeatOpticsPointTransform(Matrix4P& transform) const;
  // The crew proxy of the camera person's seat in the inside level (an unrotated frame at the
  // model's reference point in the external mode); false without one.
  bool SeatProxyTransform(int cameraMode, Matrix4P& transform) const;
  // The optics point in the gunner mode when the seat has one, else the seat's proxy, else the
  // identity.
  Matrix4P CameraProxyTransform(int cameraMode) const;
  // Whether the view from a seat turns apart from its weapon (the camera takes the gun's
  // direction only when not): through the optics ("GUNNER") never; inside ("INTERNAL") a
  // gunner who may not fire (GunnerMayFire) always; otherwise a turret seat follows its gun
  // unless the vehicle hides its crew in combat and the gunner is turned out (and not shown
  // from outside anyway). The driver's seat has no gun to follow.
  bool ViewIgnoresWeapon(const TurretContext& context, int cameraMode) const;
  // ---- What the head-up display shows of a seat and where its eyes look (transport_view.cpp).
  // The brain that looks out for the vehicle: CrewOrderBrain.
  AIBrain* ObserverBrain() const override { return CrewOrderBrain(); }
  // The aim cursor: never through the optics ("GUNNER"); otherwise only to the observer's
  // person or the seat's firing unit's, and then by the armed entity's rule.
  bool ShowAimCursor(const TurretContext& context, int slot, int cameraMode, const Entity* person) const override;
  // The weapon cursor: through a turret's optics only when its type shows it there
  // ("gunnerOutOpticsShowCursor" for a gunner turned out of a crew that hides in combat,
  // "gunnerOpticsShowCursor" otherwise); never to the driver while the observer is someone
  // else; otherwise for the driver's seat, a gunner turned in, a crew that does not hide in
  // combat, or a turned-out gunner who may fire from his hatch.
  bool ShowWeaponCursor(const TurretContext& context, int slot, int cameraMode, const Entity* person) const override;
  // While the driver is the observer and drives on his own (no BACK, SLOW, FORWARD or FAST
  // command), the vehicle looks where his head points (GetEyeDirection), is to point
  // (GetEyeDirectionWanted) and where his look turns (GetLookDirectionWanted), carried by the
  // state's orientation; otherwise the armed entity's rule, the eye direction itself and the
  // state's forward.
  Vector3 GetEyeDirection(const ObjectVisualState& state, const TurretContext& context) const override;
  Vector3 GetEyeDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const override;
  Vector3 GetLookDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const override;
  // The internal camera's orientation relative to the vehicle, and the vehicle's frame.
  Matrix3 CameraTransform(int cameraMode, Matrix4P& vehicleFrame) const;
  // The seat's view axes (relative to the vehicle) before the person's head turns them: a kind
  // that turns its view (a motorcycle into its lean) answers for itself.
  virtual Matrix3 SeatViewAxes(int cameraMode, const Matrix3& seat) const { return seat; }
  // Where the internal camera looks, in world space.
  Vector3 CameraDirection(int cameraMode) const;
  // The internal camera in world space: the orientation of CameraTransform carried by the
  // vehicle's frame, at the eyes of the camera's person on his seat's proxy (the optics point in
  // the gunner mode when there is one). False when the camera's person sits elsewhere.
  bool InternalCameraFrame(int cameraMode, Matrix4P& frame) const;
  // The view limits of the driver's seat in a camera mode (internal or external); a kind with a
  // narrower view of its own answers for itself.
  virtual const ViewPars* DriverViewPars(int cameraMode) const;
  // The limits of the view from the camera person's seat (null: the entity's own).
  const ViewPars* SeatViewPars(int cameraMode) const;
  // The same for the seat of a given person (null when he does not sit here).
  const ViewPars* SeatViewParsOf(const Entity* person, int cameraMode) const;
  // A crewman whose unit is no player points his head and look along his unit's watch
  // direction, its heading in the vehicle's frame limited by his seat's view limits.
  void TurnCrewHeadToWatch(Person& person, const ViewPars* limits);
  // Before the crew steps: every seated AI crewman turns his head to his watch direction, and a
  // seated player's look is kept within his seat's limits.
  void TurnCrewHeads();
  // Whether the camera's person may use the mode.
  bool IsCameraModeAllowed(int mode) const;
  // The seat's forced optics, optics colour and optics model.
  bool SeatForceOptics(const Entity* person, bool flag) const;
  PackedColor SeatOpticsColor(const Entity* person) const;
  LODShape* SeatOpticsModel(const Entity* person) const;
  // ---- The seat's zoom, cursor and camera rules, lock key, aim and the vehicle's own optics
  // vision modes (transport_view_seat.cpp).
  // The zoom of the camera person's seat: through the optics ("GUNNER") the vehicle's driver
  // zoom for the driver and his turret's for a gunner; otherwise (and for anyone else) the
  // person's own. Null when the camera's person does not sit here or has none.
  Zoom* SeatZoom();
  const Zoom* SeatZoom() const;
  // The seat zoom's current field of view (a soldier's own zoom as his view gives it); 1 without
  // a zoom or with a value that is no field of view.
  float CurrentFovFactor() const;
  // The camera's person steps his seat zoom: through the optics a turret's zoom within its
  // current optics view and the driver's within the type's `ViewOptics`, by the player's zoom
  // keys (his own zoom is stepped by his own control). A turret's optics of more than one view
  // step first: a zoom-in press to the next view, a zoom-out press to the previous one.
  void UpdateSeatZoom(float deltaT);
  // False only through the optics (mode 1) of the primary gunner.
  bool HidesCameraCursor(int mode) const;
  // False only for the driver in the internal or external camera (modes 0 and 2) while the
  // world is not in free look.
  bool AllowsDriverCamera(int mode) const;
  // The lock key ("LockTarget") held in the internal or external camera, at a muzzle of the
  // brain's seat that does not lock (its `canLock` is 0, or 1 while the difficulty's automatic
  // guidance, option 11, is off), holds the seat zoom's lock; otherwise the hold is let go.
  void OnLockTargetInput(AIBrain& brain);
  // Where the camera's person aims: a gunner outside the optics along his selected weapon; in
  // free look where the scene's camera looks; else along the vehicle.
  Vector3 AimDirection() const;
  // The vehicle's own optics (the type's `ViewOptics`) and its vision state {mode, thermal index}.
  bool HasVisionModes() const;
  int VisionModeCount() const;
  void CurrentVisionMode(int& mode, int& index) const;
  // Steps to the next entry of the list (thermal palettes first in thermal vision); false for
  // an empty list.
  bool NextVisionMode();
  // The person's own vision-mode switch in the driver's seat uses the vehicle's optics.
  bool SeatVisionModes(const Entity* person, VisionPars& pars) const override;
  bool NextSeatVisionMode(const Entity* person) override;
  // How far the seat of the person is turned in (the driver's hatch or his turret's; 0 for
  // cargo and anyone else).
  float SeatHiddenFactor(const Entity* person) const;
  // The black that covers the screen while a seat turns in or out: min(10 h, 1.6666666 (1 - h),
  // 1) for the hidden factor h, never below 0.
  static float TurnInFadeAlpha(float hidden);
  // Over the internal and optics views of the camera's person: through the optics (camera
  // mode 1) his seat's optics model (SeatOpticsModel) at the camera in his seat's optics colour
  // (SeatOpticsColor), then the fade while his seat turns in or out, when it is above 0.
  void DrawExtra() override;
  // Draws the person's seat's optics model at the camera; false when there is none to draw.
  bool DrawSeatOptics(const Entity& person);

  // ---- Sounds (transport_sounds.cpp). Each frame near the listener: the type's sound groups
  // (loops and events driven by the sound inputs), the engine's start and stop sound, the
  // damage alarm's loop, the lock and missile warnings for the commander, the get-in and
  // get-out sound, a crash, the turrets' servos, the crew's own sounds and the weapons'. The
  // listener is inside when the vehicle carries the camera and its view is from inside
  // (CameraOutsideValue below 0.5).
  void Sound(bool isCameraObject, float deltaT) override;
  // Releases every wave of the vehicle, its turrets' and its weapons'.
  void UnloadSounds() override;
  // The listener hears the vehicle within the farthest reach of its type's sounds and its
  // weapons' (the world's sound update runs the step above within it).
  float HearingRange() override;
  void UnloadTransportSounds();
  // The values of the sound inputs, in the order of kVehicleSoundInputs. The vehicle kinds
  // override it for what they know ("rpm", "thrust", "gear", ...); the base gives 0 there.
  virtual void GetSoundInputs(float (&values)[kVehicleSoundInputCount]) const;
  // The vehicle's sound randomizer in [0, 1) (0 until the first sound update draws it).
  float SoundRandomizer() const { return soundRandomizer_; }
  // The engine sound's pitch and volume factors; 0 for a vehicle kind that gives none.
  virtual void EngineSoundFactors(float& pitch, float& volume) const {
    pitch = 0.0f;
    volume = 0.0f;
  }
  // The shaking the persons inside feel, four values: the engine's frequency x 50 and its
  // amplitude x 0.09 (the engine sound's pitch and volume factors), then two that the vehicle
  // kinds may give (0 here).
  virtual void GetVibrations(float (&record)[4]) const;
  // A loop's volume (its formula, 0 when it has none or fails, times the loop's volume) and
  // frequency (its formula, 1 when it has none or fails, times the loop's frequency).
  virtual void EvaluateSoundEntry(const SoundParsEx& entry, const float* values, float& volume,
                                  float& frequency) const;
  // An event's value (its formula; 0 when it has none or it fails).
  virtual float EvaluateSoundEvent(const SoundEventPars& entry, const float* values) const;
  // The model point the engine is heard from.
  virtual Vector3 SoundPosition() const { return Vector3(0.0f, 0.0f, 1.0f); }
  // Among the ground contact points that touch a surface, the surface met most often (ties:
  // the first counted) becomes the surface of the sound inputs (none without one).
  void UpdateSurfaceStatistics(const AutoArray<GroundContactPoint>& points);
  const SurfaceInfo* SoundSurface() const { return soundSurface_.GetRef(); }
  // The simulation reports a crash of kind 1 land, 2 water, 3 object, 4 wood, 5 building or
  // 6 armour; the sound step plays it (at most one a second) and forgets it.
  void ReportCrash(int kind, float strength) {
    // Out of hearing nothing would play it, and it must not play once the vehicle comes back.
    if (!InHearingRange()) return;
    crashSoundKind = kind;
    crashSoundStrength = strength;
  }
  // Starts the type's get-in or get-out sound at the vehicle unless one plays (the sound step
  // keeps it with the vehicle).
  void StartGetInOutSound(bool getIn);
  // The threat the commander hears: 0 none, 1 a lock on the vehicle, 3 a missile coming; set
  // by the per-frame step from the lock and missile lists.
  int warningState = 0;
  int crashSoundKind = 0;
  float crashSoundStrength = 0.0f;
  Time lastCrashSound = Time(Time::kMin);
  std::vector<Ref<SoundsHolder>> soundSets;
  std::vector<Ref<SoundsEventHolder>> soundEventSets;
  Ref<StartStopHolder> startStopSound;
  Ref<AbstractWave> damageSound;
  Ref<AbstractWave> warningSound;
  Ref<AbstractWave> getInOutSound;
  // Whether the vehicle kind is the world's reference kind, which a broken engine does not
  // silence (none of the transports is).
  virtual bool IsReferenceSoundKind() const { return false; }

  // ---- Drawing the crew (transport_draw.cpp).
  // Whether the proxy of the level's numbering casts a shadow: the others always; a cargo
  // proxy while its seat is taken and the type casts cargo shadows; the driver's while a driver
  // sits turned out and the type casts his; a gunner's while the seat is taken and its turret
  // type casts gunner shadows.
  bool ProxyCastsShadow(int level, int index) const;
  // The crew on the level's proxies (the driver, the gunners, the cargo as far as the level has
  // proxies for it; one turned in only in the view levels), then the entity's own proxies.
  void PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape, const Matrix4P& parentTransform,
                                int level, int context, const DrawParameters& dp) override;
  // The level as every object draws it, under the main light scaled by InteriorLightFactor and
  // then restored; then, outside the shadow passes and for a level past
  // the resolution levels (the interior views), the displays are queued to the engine's render
  // thread with a snapshot of their values (QueueMFDs).
  void DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                 float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) override;
  // The scale of the scene's main light while the level is drawn: 1, but for an inside view
  // level drawn around the camera inside the vehicle (`inside`) whose interior shadow the type
  // turns on (InteriorShadowParams), which the sun lights by that view's diffuse factor. A kind
  // with an interior of its own answers for itself.
  virtual float InteriorLightFactor(int level, bool inside) const;
  // The level's selections: the type's dashboard lights ("selectionDashboard") shown while the
  // engine runs in a scene darker than 0.01; its damage indicator ("selectionShowDamage")
  // blinking while the damage alarm sounds (shown while the nearest integer to twice the
  // seconds left to `damageAlarmUntil` is odd); each turret's muzzle flash; then the entity's.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  // Whether the damage indicator shows at a number of seconds left of the alarm.
  static bool DamageIndicatorShown(float secondsLeft);
  // The guided missiles still loaded (GetGuidedMissileProxy), each on the level's
  // "maverickweapon" proxy of its number, at the proxy's animated transform and the level its
  // distance gives; nothing on a proxy whose selection is hidden or whose missile was fired.
  void PrepareMissileProxies(const LODShape& parentShape, const Matrix4P& parentTransform, int level);
  // The drawing cost of the level's "maverickweapon" proxies whose number is at most the
  // guided missiles left (CountGuidedMissiles): each one's missile model at the level the squared
  // distance selects; and whether the missile model of every such proxy of the level is ready
  // at that distance (its level requested when not).
  int MissileProxyComplexity(int level, float distance2) const;
  bool MissileProxiesReady(int level, float distance2, bool textures) const;
  // Whether a model has the level a squared distance needs loaded (and its textures, when
  // asked), the level requested when not; a model needing no level is ready.
  static bool ModelReadyAt(LODShape* model, float distance2, bool textures);
  // Whether the level draw queues the displays for that level of the model.
  static bool DrawsMFDsInLevel(const LODShape& shape, int level);
  // Queues the type's displays as they show now in that frame; false when there are none.
  bool QueueMFDs(Engine& engine, const Matrix4P& frame);
  // The entity's own proxies' cost and readiness, and those of the crew the level shows as it
  // is drawn (transport_crew_walks.cpp): each crew member's model at the level the squared
  // distance selects, placed at his proxy.
  int GetProxyComplexity(int level, const Matrix4P& transform, float distance2) const override;
  bool AreProxiesReady(int level, float distance2, bool textures) const override;
  // The line tests and the contact search see the crew on their proxies: a model proxy that
  // is a crew proxy gives the person the current state shows there (none for an empty seat or
  // one turned in), placed like the drawn crew; the other proxies are the type's.
  Object* GetProxyObject(int level, int proxy) const override;
  Matrix4P GetProxyTransform(int level, int proxy, const Matrix4P& proxyFrame, const Matrix4P& parent) const override;
  // A crewman on a crew proxy of the finest level in the state at that age stands where he is
  // drawn there (his proxy carried by its bone and the vehicle, moved by his model's centre);
  // anything else at the vehicle's own transform (and its general inverse).
  Matrix4P ProxyObjectWorldTransform(float age, const Object& object) const override;
  Matrix4P ProxyObjectInvWorldTransform(float age, const Object& object) const override;
  // The person on model proxy `proxy` of a level when it is a crew proxy (`isCrew` says so);
  // `record` gets its crew record.
  Person* CrewOnModelProxy(int level, int proxy, bool* isCrew, const ManProxy** record) const;

  // The turret at the path of child indices from the top-level list; null for an empty path or
  // an index outside its list.
  Turret* GetTurretByPath(const int* path, int length) const;
  // The first turret, depth first, whose type is the primary gunner; without one the driver's
  // seat with the vehicle's own weapons (and still true).
  bool GetPrimaryGunnerTurret(TurretContext& context) const override;
  // The vehicle's own seat with its own weapons, then every turret depth first. Final, as the
  // weapon step below walks the same positions itself.
  bool ForEachTurret(ITurretFunc& func) final;
  // The weapon step of the positions ForEachTurret visits, in its order, each position whose
  // weapons are at rest (WeaponsState::ActivityAtRest) passed over.
  void SimulateWeaponPositions(float dt) override;
  // The armed entity's own lock-warning target; final, as the weapon step above reads it
  // straight from the state.
  Object* LockWarningTarget(const TurretContext& context) const final {
    return EntityAIFull::LockWarningTarget(context);
  }
  // A bullet or pellet whose hit is under half the armour is aimed at the exposed crew of the
  // outside level: the first gunner turned out on a proxy, else the driver turned out on his;
  // anything else at the vehicle's own aiming position.
  Vector3 AimingPositionFor(const AmmoType* ammo) const override;
  // Where weak fire aims at the vehicle in the state (transport_aim_point.cpp): without crew
  // proxies in the outside level or a crew open to fire (`IsCrewVulnerable`), the vehicle's own
  // aiming position; else the aim point of the first gunner fire can reach on his proxy, or of
  // the driver turned out on his, in world space.
  void GunnerAimingPosition(Vector3& out, const EntityVisualState& state, const AmmoType* shooter) const;
  // Whether fire can reach the crew: the type hides it in combat ("hideProxyInCombat") or marks
  // it vulnerable ("crewVulnerable").
  bool IsCrewVulnerable() const;
  // Whether the seat's crewman shows out of the vehicle; a plain transport keeps its crew
  // inside (a tank answers by its hatches).
  virtual bool IsCrewExposed(const TurretContextV& context) const { return false; }
  // Where a turret's gun is carried in model space by the vehicle's pose in the state: the
  // identity moved as the state poses the turret's gun bone in the memory level (the identity
  // without a turret, a gun bone or a memory level).
  void ProxyBoneTransform(Matrix4P& out, const ObjectVisualState& state, const TurretType* turret) const;
  // A crew proxy's model-space transform carried by how the state poses the proxy's bone in
  // the level, so that a crewman on a turning turret turns with it; unchanged for a proxy on
  // no bone. The drawn crew, the line tests, the contact search, the aim at the exposed crew
  // and the seat's camera all place the crew through it.
  virtual void AnimateCrewProxyTransform(const ObjectVisualState& state, int level, const ManProxy& proxy,
                                         Matrix4P& matrix) const;
  // Queues a crew member on a proxy of the level being drawn, at his level for the camera
  // (the drawing of the driver and the cargo, and `PrepareGunnerForDrawing` for the gunners),
  // casting a shadow as `castsShadow` says (the shadow rule of ProxyCastsShadow).
  void PrepareCrewMember(Entity* person, const ObjectVisualState& state, int level, const ManProxy& proxy,
                         const Matrix4P& parentTransform, bool castsShadow);

private:
  // "ManCargo" of the saved keys.
  LSError SerializeCargoSeats(ParamArchive& ar);
  // SimulateCrewInVehicle's work for a crew where AnySeatHeld.
  void StepSeatedCrew(float dt, int precision);
  // ProcessGetOutQueue's work while units are listed.
  bool LetOutFromQueue(Time now);
  // The living cargo (in files), the driver and the living gunners leave at their get-out
  // places; players too when asked (then at once, without the units' get-out handling). Without
  // players (the bail-out) the cargo and the driver leave through their units' get-out, each
  // group told the vehicle is left, and the gunners eject on their own.
  void PutOutLivingCrew(bool players);
  // The bail-out's gunners: every living gunner with a living unit that may leave gets out
  // through his unit's get-out, without offset, and the unit forgets the vehicle (his seat
  // assignments here, and his assigned vehicle when it is this one).
  void EjectAliveGunners();
  // GunnerStep's work: with `known` null it looks up the commander and the order giver itself,
  // and the seat's hatch asks for the player anew.
  void SeatGunnerStep(TurretContext& context, const Entity* player, const CrewStepBrains* known, float deltaT);
  // DriverFollowsCommandersHatch's wish alone, for a driver it was found to apply to (the type
  // is known then).
  void DriverHatchFromCommander(int gunHasTarget);
  // The crew step's forms of its parts over the seats it read (complete ones), each doing what
  // the vehicle-wide form does: the first turret a person mans (FindTurretIf's), the hatch wish,
  // the hatch as drawn, the AI commander's step with his combat mode above "SAFE" already known
  // (1 above, 0 not, -1 not looked at), the driver's wish, the countermeasure check with the
  // order giver known, and the player's cargo seat with the player's person known.
  Turret* StepTurretOf(const CrewStepSeats& seats, const Entity* person) const;
  void SetHideWanted(const Entity* person, float value, const CrewStepSeats& seats);
  bool IsPersonHidden(const Entity* person, const CrewStepSeats& seats) const;
  void NoteCommanderHatch(const AIBrain* commander, const CrewStepSeats& seats);
  // The gunners' steps over the seats read (SimulateGunners' walk).
  void SimulateCrewSeats(const CrewStepSeats& seats, const Entity* player, const CrewStepBrains& known, float deltaT);
  void AICommander(AIBrain& commander, const CrewStepSeats& seats, int8_t combat);
  void DriverHatchFromCommander(int gunHasTarget, const CrewStepSeats& seats);
  bool CountermeasureCheck(Time now, AIBrain* giver, const CrewStepSeats& seats);
  AIBrain* PlayerCargoBrain(const Entity* player) const;
  // ApplyCombatHideOnChange, also giving the commander's combat mode it saw (-1 without one).
  bool ApplyCombatHideOnChange(const AIBrain* commander, int8_t& combat);
  // The countermeasure check's draw and launch once its order giver's seat is found.
  bool CountermeasureLaunch(TurretContext& seat);
  // The AI commander's orders to the driver (AICommander's first half); true when one was given
  // or the command cleared.
  bool AICommanderOrders(AIBrain& commander, const AIBrain* driver);
  // DirectPrimaryGunner with the primary gunner's turret already looked up (null for none).
  void DirectPrimaryGunner(AIBrain& giver, Turret* gun);
  Time lastCannotFireReport_ = Time(Time::kMin);
  int cannotFireReports_ = 0;
  int commandedShots_ = 0;
  // Takes the vehicle's current direction as the ordered one.
  void TakeCommandDirection();
  // The order giver's check for the Send functions that address a gunner.
  bool CanOrderGunner(const Person* gunner) const;
  // The starting state, the turret tree with its weapons, the cargo places and the intercom
  // from the type.
  void InitCrew();

  // The objects the loaded missiles are drawn as, one per missile model; the seat's optics
  // model as it was last drawn over the view.
  std::vector<Ref<Object>> missileObjects_;
  Ref<Object> drawnOptics_;
  // The sound inputs' surface and "randomizer" (drawn once, by the first sound update, so that
  // making a vehicle leaves the shared generator's sequence alone; 0 until then).
  Ref<SurfaceInfo> soundSurface_;
  float soundRandomizer_ = 0.0f;
  bool soundRandomizerDrawn_ = false;
  // One loop and one event list per sound group of the type, made with the holders.
  std::vector<AutoArray<LoopSoundRecord>> soundRecords_;
  std::vector<AutoArray<EventSoundRecord>> soundEventRecords_;
  std::vector<bool> cargoLocked_;
  LLink<AIGroup> group_;
  LLink<AIBrain> assignedUnit_;
  AutoArray<LLink<AIBrain>> cargoAssigned_;
  bool allowCrewInImmobile_ = false;
  // The steps that decide who commands after a soldier took a seat (transport_getin.cpp).
  enum class SeatKind { kDriver, kTurret, kCargo };
  void UpdateEffectiveCommander(Person& newcomer, SeatKind kind, const Turret* turret);
  void GetInCommonSteps(Person& soldier, const char* position, bool withEvent, SeatKind kind, const Turret* turret);
  void ClearFireOrdersIfPlayerTookCommand(const AIBrain* before);
  // The soldier plays the move of the seat he holds (the driver's and a gunner's by their turned-in
  // state); nothing for a dead soldier or one in no seat (transport_getin.cpp).
  void PlaySeatMove(Person& soldier);
  // The timer rule: now + 15 s earlier than the timer sets it to now plus 1.5 to 7 s.
  static void ScheduleTimer(Time& timer, Time now);
};

// The turret state at a path of child indices in a vehicle's visual state; null for a state
// without turrets or an index outside its list.
const TurretVisualState* TurretStateByPath(const EntityVisualState& state, const int* path, int length);

// What a transport needs of the network session: the requests it sends to the owner of a
// vehicle simulated elsewhere. The base sends nothing.
class TransportNetworkFunctions {
public:
  virtual ~TransportNetworkFunctions() = default;
  virtual void AskForAllowCrewInImmobile(Transport& vehicle, bool allow) {}
};
// Never null; the base until the session installs its own.
TransportNetworkFunctions& GTransportNetwork();
// Installs functions (null puts the base back); the ones replaced.
TransportNetworkFunctions* SetTransportNetworkFunctions(TransportNetworkFunctions* functions);
