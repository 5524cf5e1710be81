#pragma once

// Turret: one weapon position of a crewed vehicle, with its own weapons, its gunner and its
// child turrets (a commander's cupola on a gunner's turret). TurretType is the tree read from
// the vehicle class's `Turrets` class (and `Turrets` inside each turret class); Turret is the
// live tree of one vehicle that mirrors it node for node. A turret is addressed by its path:
// the child indices from the vehicle's top-level list down to it.
//
// The current angles and the hatch of a turret live in the vehicle's visual state
// (TurretVisualState, found by the same path); Turret keeps what is wanted and how fast it turns.
//
// Main thread only.

#include <memory>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "config/main/sound_pars.hpp"
#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/math_utils.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/matrix4p.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "model/animation/animation_section.hpp"
#include "net/messages/network_message_format.hpp"
#include "sim/armed/weapons/optics_modes.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"

class AIBrain;
class EntityAIType;
class ParamArchive;
class MagazineType;
class Transport;
class WeaponType;
struct TurretVisualState;

class AnimationContext;
class Shape;
class LODShape;

// A get-in point of a seat: the memory point where the unit stands and the one it faces (-1:
// none).
struct GetInPoint {
  int point = -1;
  int dir = -1;
};
using GetInPoints = std::vector<GetInPoint>;
// The get-in points of the memory selection `pointsName` (vertices whose index has its top bit
// set are skipped), each given the nearest vertex of `dirName` as its direction (least squared
// distance, the first of equal ones). Direction vertices with no point to take them report
// `noPoint`; every point left without a direction reports `noDirection`.
GetInPoints ReadGetInPoints(const Shape& memory, const char* pointsName, const char* dirName, const char* noPoint,
                            const char* noDirection);

// A crew member's place on a model level: the crew transform of the proxy (see
// TransportType::CrewProxyTransform) and the proxy's index in the level's list (-1: none).
struct ManProxy {
  Matrix4P transform;
  int proxy = -1;
  int bone = -1;  // the skeleton bone the proxy moves with (-1: none, it stays with the model)
  bool Present() const { return proxy >= 0; }
};

// A move name as held: without a leading "ManAct" (in any letter case).
RStringCT MoveNameWithoutPrefix(const RStringCT& name);

class TurretType : public RefCount {
public:
  // A bare type (vehicles built in code).
  explicit TurretType(bool primaryGunner = false, bool primaryObserver = false)
      : primaryGunner(primaryGunner), primaryObserver(primaryObserver) {}
  // Reads the turret class: its own keys (Load), then its `Turrets` subtree, its weapons and
  // magazines and the crew-role keys.
  explicit TurretType(const ParamEntryPtr& cls);

  // The turret's own keys, in their order; angles in degrees are held in radians.
  void Load(const ParamEntryPtr& cls);

  // The sub-turret at the path of child indices below this one; null for an index below 0 or
  // at or past a child count. An empty path gives this type.
  TurretType* GetChildByPath(const int* path, int length);
  const TurretType* GetChildByPath(const int* path, int length) const;
  // Calls `func` on this type with `path` (length entries), then on each sub-turret with its
  // index appended, depth first; true at the first true.
  bool ForEachTurret(const EntityAIType& vehicleType, std::vector<int>& path, ITurretTypeFunc& func) const;

  // Whether the gunner may fire turned in / turned out (the player looking through the
  // vehicle's internal camera only when the type allows it).
  bool GunnerMayFireTurnedIn(const Entity* person) const;
  bool GunnerMayFireTurnedOut(const Entity* person) const;
  // Wraps a turn around the middle of the turn range when the range is narrower than a full
  // turn, else into [-pi, pi].
  __attribute__((always_inline)) float WrapTurn(float turn) const {
    // AngleDifference, with its common case (no wrap) taken here.
    if (maxTurn - minTurn < 6.2831855f) {
      const float middle = 0.5f * (minTurn + maxTurn);
      const float d = turn - middle;
      return middle + (d >= -3.1415927f && d <= 3.1415927f ? d : AngleDifference(turn, middle));
    }
    return turn >= -3.1415927f && turn <= 3.1415927f ? turn - 0.0f : AngleDifference(turn, 0.0f);
  }
  // The body or gun bone as model level `level` of the vehicle type's model sees it: the
  // level's own bone for the skeleton's (-1 when the turret has none, the level does not use it
  // or there is no such level).
  int GetBodyBone(const EntityAIType& vehicleType, int level) const;
  int GetGunBone(const EntityAIType& vehicleType, int level) const;
  // The point the turret aims from, in model space: the centre the body turns about, at the
  // height of the axis the gun rises about (without a body bone the gun's centre alone); the
  // zero vector without a memory level or without either animation.
  Vector3 GetAimCenter(const EntityAIType& vehicleType) const;
  // Configuration search on the vehicle class itself, without a loaded type: whether its
  // `Turrets` class, or a `Turrets` class below one of its turrets, holds a turret whose
  // `primaryGunner` (resp. `primaryObserver`) is true; depth first in entry order.
  static bool ClassHasPrimaryGunner(const ParamEntryPtr& vehicleClass);
  static bool ClassHasPrimaryObserver(const ParamEntryPtr& vehicleClass);

  ParamEntryPtr cls;  // kept for binding to the model
  float minElev = 0.0f, maxElev = 0.0f, initElev = 0.0f;
  float maxVerticalRotSpeed = 0.0f, maxHorizontalRotSpeed = 0.0f;
  float minTurn = 0.0f, maxTurn = 0.0f, initTurn = 0.0f;
  int bodyBone = -1, gunBone = -1;
  // Axes a stabilised sub-turret holds steady in world terms: 1 elevation, 2 turn, 3 both.
  int stabilizedInAxes = 0;
  float neutralElev = 0.0f, neutralTurn = 0.0f;
  // Bound with the model: the gun's position and direction (the middle of `gunBeg` and `gunEnd`
  // and the way from the end to the beginning; the origin and +Z without them), the direction
  // once more for aiming, the gun memory point and one point per barrel (`memoryPointGun`), the
  // missile's position and direction (the gun's unless `missileBeg` and `missileEnd` give them).
  Vector3 gunPos = Vector3(0, 0, 0), gunDir = Vector3(0, 0, 1), gunAimDir = Vector3(0, 0, 1);
  Vector3 gunMemoryPoint = Vector3(0, 0, 0);
  // The points spent cases leave the gun from, taken in turn (no configuration key names them,
  // so the list stays empty); without them the case leaves from the gun position.
  std::vector<Vector3> cartridgePoints;
  const Vector3& CartridgePoint(int index) const {
    if (cartridgePoints.empty()) return gunPos;
    const int n = static_cast<int>(cartridgePoints.size());
    return cartridgePoints[static_cast<size_t>(((index % n) + n) % n)];
  }
  std::vector<Vector3> gunMemoryPoints;
  Vector3 missilePos = Vector3(0, 0, 0), missileDir = Vector3(0, 0, 1);
  bool missileFromPoints = false;
  // The memory points of the gunner's optics turned in and turned out (-1: none).
  int gunnerOpticsPoint = -1, gunnerOutOpticsPoint = -1;
  SoundPars soundServo;
  std::vector<Ref<TurretType>> turrets;
  AutoArray<Ref<WeaponType>> weapons;
  AutoArray<Ref<MagazineType>> magazines;
  RStringCT gunnerName, gunnerAction, gunnerInAction, gunnerGetInAction, gunnerGetOutAction;
  // Turned-in views (optics) and turned-out views.
  AutoArray<ViewPars> viewOptics, viewGunner;
  // Bound with the model: the model drawn over each turned-in and turned-out view
  // (`gunnerOpticsModel`, `gunnerOutOpticsModel`; null for none), one per view.
  std::vector<Ref<LODShape>> viewOpticsModels, viewGunnerModels;
  // Loads them from the views' classes (a turret without the view list gives its own class's
  // model to its first view); ReleaseOpticsModels drops them.
  void BindOpticsModels();
  void ReleaseOpticsModels();
  // The model of the view `index` of the turned-in (or turned-out) list; null for none.
  LODShape* OpticsModel(bool turnedOut, int index) const;
  PackedColor gunnerOpticsColor, gunnerOutOpticsColor;
  AutoArray<float> discreteDistance;
  int discreteDistanceInitIndex = 0;
  bool startEngine = false;
  int lodTurnedIn = -1, lodTurnedOut = -1;
  bool gunnerUsesPilotView = false, gunnerForceOptics = false, gunnerOpticsShowCursor = false;
  bool gunnerOutForceOptics = false, gunnerOutOpticsShowCursor = false;
  bool castGunnerShadow = false, viewGunnerShadow = false, hideWeaponsGunner = false;
  float viewGunnerShadowDiff = 0.0f, viewGunnerShadowAmb = 0.0f;
  bool ejectDeadGunner = false, canHideGunner = false, forceHideGunner = false;
  bool outGunnerMayFire = false, gunnerOutFireAlsoInInternalCamera = false;
  bool inGunnerMayFire = true, gunnerFireAlsoInInternalCamera = true;
  bool viewGunnerInExternal = false;
  int gunnerCompartments = 0;
  bool primaryGunner = false, primaryObserver = false, hasGunner = true;
  float commanding = 0.0f;
  bool lockWhenDriverOut = false;
  float lockWhenVehicleSpeed = -1.0f;  // negative: never
  int hitTurret = -1, hitGun = -1;     // hit point indices in the vehicle type
  RStringCT animationSourceBody, animationSourceGun, animationSourceHatch;
  int proxyType = 0, proxyIndex = 0;
  // The optics effects turned in and turned out (`gunnerOpticsEffect`, `gunnerOutOpticsEffect`).
  AutoArray<OpticsEffectPars> gunnerOpticsEffect, gunnerOutOpticsEffect;
  AutoArray<RStringCT> turretInfoType;
  // Where the gunner gets in (one {-1, -1} pair when the model gives none).
  GetInPoints gunnerGetInPoints;
  // The muzzle flash of the turret's weapons: the model section `selectionFireAnim` names (an
  // empty or missing name leaves it silent). InitMuzzleFlash binds it to the model and
  // InitMuzzleFlashLevel one level, both down the sub-turrets too; the vehicle type's
  // DeinitShapeLevel drops the level.
  AnimationAnimatedTexture fireAnimSection;
  void InitMuzzleFlash(LODShape* model);
  void InitMuzzleFlashLevel(LODShape* model, int level);
  // The gunner's proxy of each model level (absent where the level has none).
  std::vector<ManProxy> gunnerProxies;
  const ManProxy* GunnerProxy(int level) const {
    return level >= 0 && level < static_cast<int>(gunnerProxies.size()) && gunnerProxies[level].Present()
               ? &gunnerProxies[level]
               : nullptr;
  }
};

class Turret {
  // What the crew and turret steps read and write of every turret comes first, in its first two
  // cache lines: the type, the gunner, the sub-turrets, the aiming state and the mounting memo.
  Ref<TurretType> type_;
  Person* gunner_ = nullptr;  // the seated person, owned by the world's lists
  std::vector<std::unique_ptr<Turret>> turrets_;

public:
  // ---- Aiming state.
  float xRotWanted = 0.0f, yRotWanted = 0.0f;
  float xSpeed = 0.0f, ySpeed = 0.0f;
  float heatFactor = 0.0f;
  float servoActivity = 0.0f;
  float crewHiddenWanted = 0.0f;
  bool locked = false;

private:
  bool gunStabilized_ = false;
  // Without children the frame is only worked out when asked for (ChildMounting): pending, it
  // is the mounting memo's frame turned by the memo's turn.
  mutable bool childMountingPending_ = false;
  // The inputs the last children's mounting and wanted angles in the vehicle's frame were worked
  // out from, with those angles: both are pure functions of them.
  struct FrameMemo {
    Matrix3 frame;
    float in[2] = {0.0f, 0.0f}, out[2] = {0.0f, 0.0f};
    bool valid = false;
  };
  FrameMemo mountingMemo_;

public:
  // A turret with the starting values of its type; its sub-turrets follow the type's tree.
  // `vehicle` may be null (a turret made in code, or one waiting for its owner on loading).
  Turret(TurretType* type, Transport* vehicle);
  explicit Turret(TurretType* type) : Turret(type, nullptr) {}
  Turret(const Turret&) = delete;
  Turret& operator=(const Turret&) = delete;
  // Its servo sound stops first.
  ~Turret();

  TurretType* GetType() const { return type_.GetRef(); }
  WeaponsState& GetWeapons() { return weapons_; }
  const WeaponsState& GetWeapons() const { return weapons_; }
  Person* GetGunner() const { return gunner_; }
  void SetGunner(Person* gunner) { gunner_ = gunner; }
  AIBrain* GetAssignedGunner() const;
  void SetAssignedGunner(AIBrain* brain);
  Transport* GetOwner() const { return owner_; }
  void SetOwner(Transport* owner) { owner_ = owner; }
  // "Turret", for reports.
  RStringCT GetDebugName() const { return RStringCT("Turret"); }
  // Where the turret is: its vehicle's position (the origin once the vehicle is gone).
  Vector3 GetCurrentPosition() const;
  void SetCrewHiddenWanted(float value) { crewHiddenWanted = value; }

  // The child turrets, in the type's order.
  std::vector<std::unique_ptr<Turret>>& Turrets() { return turrets_; }
  const std::vector<std::unique_ptr<Turret>>& Turrets() const { return turrets_; }
  Turret* AddTurret(TurretType* type) {
    turrets_.push_back(std::make_unique<Turret>(type, owner_));
    return turrets_.back().get();
  }
  // The child at the path below this turret; null for an index below 0 or at or past a child
  // count. An empty path gives this turret.
  Turret* GetChildByPath(const int* path, int length);

  // The context of this turret.
  TurretContext Context() {
    TurretContext context;
    context.turret = this;
    context.turretType = type_.GetRef();
    context.gunner = gunner_;
    context.weapons = &weapons_;
    context.hasChildTurrets = !turrets_.empty();
    context.primaryObserver = type_ && type_->primaryObserver;
    // Shots heat the guns of the primary gunners' turrets.
    context.firingLevel = type_ && type_->primaryGunner ? &heatFactor : nullptr;
    return context;
  }
  // Calls `func` for this turret's context, then for its sub-turrets depth first; true at the
  // first true.
  bool ForEachTurret(EntityAIFull& vehicle, ITurretFunc& func);

  // ---- Muzzle flash. While the weapons state shows a machine-gun flash (fired this frame or
  // less than 0.05 s ago), the type's flash section is shown on that level with the flash's
  // picture; otherwise it is hidden. Sub-turrets follow with their own types. Deanimate has
  // nothing of its own to undo (the changes live in the draw's context) and only passes the
  // call down.
  void AnimateMuzzleFlash(AnimationContext& context, LODShape* model, int level) const;
  void DeanimateMuzzleFlash(AnimationContext& context, LODShape* model, int level) const;

  // ---- Servo sound (transport_sounds.cpp). The type's servo sound plays while the servo
  // activity is above 0.001, at its volume times the activity (times 0.3 heard from outside,
  // where it must be within reach of the listener), at the vehicle; the sub-turrets follow.
  void UpdateServoSound(const Transport& vehicle, bool inside);
  // Stops the servo sound of this turret and its sub-turrets.
  void UnloadSound();
  Ref<AbstractWave> servoSound;

  // A standing order to open fire given to the gunner; cleared when a player takes command.
  bool standingFireOrder = false;
  int distanceIndex = 0;
  // The type's cartridge point the next case leaves from.
  int cartridgeIndex = 0;
  // The optics' vision mode and thermal index: the first of the first turned-in view, else 0.
  int visionMode = 0, tiIndex = 0;
  // The current turned-in and turned-out views, and per view the {thermal index, vision mode}
  // last used there (mode kNoRememberedMode: none).
  static constexpr int kNoRememberedMode = 4;
  struct RememberedMode {
    int tiIndex = 0;
    int visionMode = kNoRememberedMode;
    // "visionMode" (nothing remembered by default) and "tiIndex".
    LSError Serialize(ParamArchive& ar);
  };
  int viewInIndex = 0, viewOutIndex = 0;
  AutoArray<RememberedMode> viewInModes, viewOutModes;
  // The optics zoom, from the first turned-in view and again from each view stepped to.
  Zoom zoom;
  // The vision mode, with the thermal index in `thermal`.
  int GetVisionMode(int& thermal) const {
    thermal = tiIndex;
    return visionMode;
  }
  // The vision modes of the view that applies (GetCurrentOptics, not forced): how many (0
  // without such a view), whether there are any, and a step to its next mode (in thermal mode
  // through its thermal indices first); true when the mode or thermal index changed.
  int GetVisionModeCount(const TurretType& type) const;
  bool HasVisionModes(const TurretType& type) const { return GetVisionModeCount(type) > 0; }
  bool NextVisionMode(const TurretType& type);
  // Steps to the next (or previous) view of the gunner's optics (camera type 1) or of his
  // turned-out view (any other), never past the last or below the first. The vision mode stays
  // when the new view has it; else the one last used there comes back, or the view's next mode
  // when none was.
  void NextOptics(int cameraType) { StepOptics(cameraType, 1); }
  void PrevOptics(int cameraType) { StepOptics(cameraType, -1); }
  // Sets the wanted angles towards a direction in mounting space, unclamped (the turn wrapped);
  // only in stabilised mode. True when set.
  bool AimAtDirection(const TurretType& type, const Vector3& direction);
  // The gunner's own aiming, in stabilised mode only and not while the in-game interface holds
  // the player's input: the inputs (times 0.15, at most 81 degrees a step) move the wanted
  // angles on from the current ones. Optics that stabilise their direction hold the gun, once
  // the input stops and it comes to rest, on the landscape point it then looks at.
  void MoveByInput(TurretVisualState& state, const TurretType& type, float elevationInput, float directionInput,
                   float dt, const Matrix3& mounting);
  static constexpr float kInputScale = 0.15f;
  static constexpr float kMaxInputStep = 1.4137167f;
  static constexpr float kStabilizationReach = 100000.0f;  // farther than any landscape
  // The landscape point the optics hold the gun on, and whether it is to be looked for anew.
  const Vector3& StabilizationPoint() const { return stabilizationPoint_; }
  bool StabilizationPointPending() const { return refreshStabilization_; }
  bool IsStabilized() const { return gunStabilized_; }
  // Sets stabilised mode; switching converts the wanted angles between the mounting's frame
  // and world terms.
  void SetStabilized(bool on, const Matrix3& mounting);
  // The mounting orientation of the child turrets (this turret's body in world terms).
  const Matrix3& ChildMounting() const {
    if (childMountingPending_) ResolveChildMounting();
    return childMounting_;
  }

  // Moves the hatch towards the wanted value by at most dt (1 a second); true when it moved.
  bool UpdateTurnedIn(TurretVisualState& state, float dt) const;
  // Stabilisation off without conversion; the wanted angles become the type's neutral ones.
  void ResetToNeutral(const TurretType& type);
  // Stabilisation off (converting), then the gun wanted at the type's lowest elevation.
  void LowerGun(const TurretType& type, const Matrix3& mounting);
  // Stabilisation off (converting); the servo and both turning speeds stop.
  void StopRotation(const Matrix3& mounting);
  // The wanted aim as an orientation (turn about y, then elevation), in the mounting's frame;
  // in world terms through the mounting unless stabilised (the wanted angles are then world ones).
  Matrix3 GetAimOrientation() const;
  Matrix3 GetAimOrientationWorld(const Matrix3& mounting) const;
  // One distance step further (at most the type's last) or nearer (at least the first).
  void NextDiscreteDistance(const TurretType& type);
  void PrevDiscreteDistance();
  // The current turned-in view when it has vision modes, the turret has its vehicle and the
  // camera is the gunner's optics (or `forced`); else null.
  const ViewPars* GetCurrentOptics(const TurretType& type, bool forced) const;
  // Stabilisation off (converting); the wanted turn becomes the current one.
  void HoldMounting(const TurretVisualState& state, const Matrix3& mounting);
  // Sets the wanted angles towards a direction in mounting space, clamped to the limits
  // (world-held in stabilised mode); true when they differ from the current ones.
  bool AimWanted(const TurretVisualState& state, const TurretType& type, const Vector3& direction,
                 const Matrix3& mounting);
  // One rotation step towards the wanted angles; true while moving.
  bool MoveToWanted(TurretVisualState& state, const TurretType& type, const AIBrain* unit, float dt,
                    const Matrix3& mounting);
  // One step of this turret and its children: hatch, heat, locking, stabilisation, rotation;
  // true when a turret whose type starts the engine turned. `mounting` is the orientation the
  // turret sits on in world terms (the vehicle's, or the parent turret's body). The gun's
  // flash and smoke move only when `nearEnough` says the vehicle can be seen.
  bool Simulate(TurretVisualState& state, Transport& vehicle, const TurretType& type, float dt, bool nearEnough,
                const Matrix3& mounting);
  // The vehicle's turret step (Transport::SimulateTurrets, `turrets` its top-level list): each
  // one simulated on the vehicle's orientation with the state of its vehicle's visual state
  // (none without a transport's state); the flash and smoke move while the vehicle is in view.
  static bool SimulateVehicle(Transport& vehicle, const std::vector<std::unique_ptr<Turret>>& turrets, float dt);
  // Moves the running flash, smoke and light of the turret's weapons with the gun: the flash and
  // the smoke from just past the muzzle, the machine-gun smoke and light from the current
  // cartridge point, in the frame the vehicle poses the turret in. Nothing while none runs.
  void GunEffects(const Transport& vehicle, const TurretType& type, float dt);
  // Recomputes the children's mounting from the body's turn; a stabilised child whose type
  // names axes to hold keeps its world direction on them while its mounting turns.
  void UpdateChildMounting(TurretVisualState& state, const Matrix3& mounting);

  // Converts angles between a frame and world terms (through `frame`, or its transpose).
  static void AnglesToWorld(float& elevation, float& turn, const Matrix3& frame);
  static void AnglesToVehicle(float& elevation, float& turn, const Matrix3& frame);
  // AnglesToVehicle for the stabilised gun's wanted angles, kept from the last step while the
  // angles and the frame are the same to the bit (a vehicle at rest turns nothing anew).
  void WantedAnglesToVehicle(float& elevation, float& turn, const Matrix3& frame);
  // Holds a stabilised turret's current angles steady in world terms while its mounting moves
  // from the last stabilised orientation to `current`; clamped to the limits.
  void Stabilize(const TurretType& type, float& elevation, float& turn, const Matrix3& previous, const Matrix3& current);

  // ---- Saving. The turret's own values with its sub-turrets (as the class "Turrets" with one
  // class "Item%d" each, the tree itself coming from the type) and its weapons state; the angles
  // and hatch go to and from `state` (null: not kept). Out-of-range values read back are held to
  // their ranges.
  LSError Serialize(ParamArchive& ar, TurretVisualState* state);
  // A turret saved elsewhere, as its vehicle ("vehicle", an object reference) and its "path";
  // loading gives null when the vehicle does not resolve or the path leads to no turret.
  static LSError SerializeRef(ParamArchive& ar, Turret*& turret);
  // The network identity as the class "NetworkId" ("creator", "id"); none is written while it
  // is null, and it is read in the first loading pass.
  LSError SerializeNetworkId(ParamArchive& ar);

  // How long the gun takes to cool from full heat to none, in hours of game time (1/12: 300 s).
  static float coolingTime;

  // ---- Network object (turret_network.cpp). A turret travels apart from its vehicle: its
  // creation (class -1, message 192), general update (0, 103: gunner, lock, hatch, weapons) and
  // position update (1, 203: stabilisation and wanted angles). The identity is null until the
  // vehicle is created on the network; the copies on other machines are not local.
  int GetNetworkMessageType(int messageClass) const;
  // The shared items, then the class's own; another class gets the shared items only.
  static void DeclareFormat(int messageClass, NetworkMessageFormatBase& format);
  // Moves the class's items in the context's direction; 0 on success, else the first item's
  // error code. A receipt assumes a vetted sender (the turret's owner).
  int TransferMsg(MessageTransferContext& context);
  // The error of the turret's state against the last update of the class sent.
  float CalculateError(int messageClass, const NetworkMessage& lastSent) const;
  // A machine that creates the vehicle on the network from state 7 on gives each turret of its
  // tree an identity and sends its creation with the turret's path (turret_messages.hpp).
  NetworkId GetNetworkId() const { return networkId_; }
  void SetNetworkId(const NetworkId& id) { networkId_ = id; }
  bool IsLocal() const { return local_; }
  void SetLocal(bool local) { local_ = local; }
  // The identity is cleared and the turret is local again.
  void DestroyObject() {
    networkId_ = NetworkId();
    local_ = true;
  }

private:
  void StepOptics(int cameraType, int step);
  // What a step works out once for all the turrets it moves: the step, the cooling over it
  // (and whether that is not negative), whether it may stand a turret still (finite, not
  // negative) and whether the vehicle is in view.
  struct StepConstants {
    StepConstants(float dt, bool nearEnough);
    float dt, cooling;
    bool coolingNotNegative, still, nearEnough;
  };
  // Simulate's body, and its walk over a list of turrets with a type each, with the states of
  // the same index (at least as many): true when any of them turned an engine-starting type.
  bool Step(TurretVisualState& state, Transport& vehicle, const TurretType& type, const StepConstants& step,
            const Matrix3& mounting);
  static bool StepList(const std::vector<std::unique_ptr<Turret>>& turrets, std::vector<TurretVisualState>& states,
                       Transport& vehicle, const StepConstants& step, const Matrix3& mounting);
  static bool StepEach(const std::vector<std::unique_ptr<Turret>>& turrets, std::vector<TurretVisualState>& states,
                       Transport& vehicle, const StepConstants& step, const Matrix3& mounting);
  // MoveToWanted's body, for Step to take in (`stillStep`: the step may stand the turret still).
  bool MoveStep(TurretVisualState& state, const TurretType& type, float dt, bool stillStep, const Matrix3& mounting);
  // MoveToWanted from the wanted angles in the mounting's frame on.
  bool TurnTowards(TurretVisualState& state, const TurretType& type, float wantedElev, float wantedTurn, float dt);

  WeaponsState weapons_;
  Transport* owner_ = nullptr;  // the vehicle owns its turrets
  LLink<AIBrain> assignedGunner_;
  FrameMemo wantedMemo_;
  mutable Matrix3 childMounting_ = M3Identity;
  void ResolveChildMounting() const;
  Matrix3 stabilizeTo_ = Matrix3(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0));
  Vector3 stabilizationPoint_ = Vector3(0, 0, 0);
  bool refreshStabilization_ = true;
  NetworkId networkId_;
  bool local_ = true;
};

// Depth first over a turret-type tree: the first type the test passes; null when none does.
template <class Test>
TurretType* FindTurretTypeIf(const std::vector<Ref<TurretType>>& types, const Test& test) {
  for (const Ref<TurretType>& t : types) {
    if (test(*t)) return t.GetRef();
    if (TurretType* child = FindTurretTypeIf(t->turrets, test)) return child;
  }
  return nullptr;
}

// Depth first over a turret tree: the first turret the test passes; null when none does.
template <class Test>
Turret* FindTurretIf(const std::vector<std::unique_ptr<Turret>>& turrets, const Test& test) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (test(*t)) return t.get();
    if (Turret* child = FindTurretIf(t->Turrets(), test)) return child;
  }
  return nullptr;
}
