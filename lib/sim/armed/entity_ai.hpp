#pragma once

// EntityAIType, EntityAI and EntityAIFull: the AI-capable type and entity. Least forms: the
// classes with what sensing, threat evaluation and the crews read of them, their event handler
// lists with the "HitPart" arguments, and the reflector lights of a vehicle; the armed-entity
// subsystem grows them into the entities with weapons, magazines, sensors and user actions.
//
// Main thread only.

#include <array>
#include <memory>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "entity/recoil/recoil_function.hpp"
#include "sim/armed/actions/script_actions.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/ballistics/ballistics.hpp"
#include "sim/armed/reflector_lights.hpp"
#include "sim/armed/sensing/seen_state.hpp"
#include "sim/armed/sound_lists.hpp"
#include "sim/armed/steering/path_following.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/armed/wound_textures.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"

class AbstractWave;
class AILocker;
class Texture;
class TurretType;
class EntityAIType;
class ActionContextBase;
class AIGroup;
class NetworkMessageUpdateVehicleAI;
class TargetNormal;
struct AimInputContext;

// The simulation clock in seconds (the blinking of lights runs on it).
inline float ArmedNowSeconds() { return static_cast<float>(now.Ms()) * 0.001f; }

// One marker light of a type: one per vertex of a named memory selection of "MarkerLights" (or
// "NVGMarkers", seen only through night vision). `blinking` 1 makes it blink (and follow its
// entity); other values than 0 and 1 are refused when the lights are built.
struct MarkerLight {
  int32_t blinking = 0;
  Vector3 position;
  Vector3 direction{0.0f, 1.0f, 0.0f};
  Color color;
  Color ambient;
  float brightness = 0.0f;
  bool nvgMarker = false;
};

// An action a type offers its users ("UserActions").
struct UserActionConfig {
  RStringCT name, displayName, displayNameDefault;
  Vector3 position;
  float radius = 0.0f;
  bool onlyForPlayer = false;
  RStringCT condition, statement;
  float priority = 0.0f;
  bool showWindow = false;
  bool hideOnUse = false;
  int shortcut = 0;  // index into the input-action table
};

// The configuration type of every AI-capable entity. Load reads the class's keys in a fixed
// order after the entity type's own; a key without a default is read through the required
// lookup (a missing one is reported by the configuration layer and reads as 0, false or empty).
// Members named after a key with a leading underscore hold that key's value.
class EntityAIType : public EntityType {
  SIM_CLASS_TOKEN(EntityAIType, EntityType)
  explicit EntityAIType(const char* name, EntityType* base = nullptr) : EntityType(name, base) { SetAIType(true); }
  explicit EntityAIType(const ParamEntryPtr& cls) : EntityType(cls) { SetAIType(true); }
  ~EntityAIType() override;
  int TypeSize() const override { return static_cast<int>(sizeof(EntityAIType)); }
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;

  // The destruction kind its entities take ("destrType"); -1 when the class gives none (the
  // entity keeps the kind of its model).
  int destrType = -1;

  // The type classes by which AI weighs one vehicle against another.
  static constexpr int kTypeClassCount = 3;

  // What sensing and threat evaluation read of the type (set by the type's loading; the
  // defaults are those of a plain, visible and audible vehicle).
  float camouflage = 1.0f;
  float audible = 1.0f;
  float sensitivity = 1.0f;
  float cost = 1.0f;
  bool laserScanner = false;
  bool irScanGround = false;
  bool irTarget = false;
  bool laserTarget = false;
  bool nvTarget = false;
  bool artilleryTarget = false;
  float spotableNightLightsOff = 1.0f;
  float spotableNightLightsOn = 1.0f;
  float spotableDarkNightLightsOff = 1.0f;
  // The side the type is identified as ("side"; UNKNOWN 4 for a type of no side).
  int typicalSide = 4;
  // A woman's type ("woman"): such a passenger is ordered back in when her group comes under fire.
  bool woman = false;
  // The type's class among kTypeClassCount ("type"), and its threat against each class
  // ("threat").
  int typeClass = 0;
  float classValue[kTypeClassCount] = {1.0f, 1.0f, 1.0f};

  // Formation spacing across and along (metres) and the top speed (km/h).
  float formationX = 5.0f;
  float formationZ = 5.0f;
  float maxSpeed = 0.0f;

  // ---- Names
  RStringCT _displayName, _displayNameShort, _nameSound, _textSingular, _textPlural;
  AutoArray<RStringCT> _speechSingular, _speechPlural;
  struct SpeechVariant {
    RStringCT name;
    AutoArray<RStringCT> speechSingular, speechPlural;
  };
  AutoArray<SpeechVariant> _speechVariants;
  // Textures by name after the "CfgVehicleIcons" alias (null for an empty name or a texture
  // that does not load).
  Ref<Texture> _picture, _icon, _portrait;
  AutoArray<RStringCT> _unitInfoType;
  bool _hideUnitInfo = false;
  // ---- Detection and sensors
  float _visibleNightLightsOff = 0.0f, _visibleNightLightsOn = 0.0f;
  float _sensitivityEar = 0.0f;
  float _irScanRangeMin = 0.0f, _irScanRangeMax = 0.0f, _irScanToEyeFactor = 0.0f;
  // The infrared scanning range (m) at the terrain's view distance (m): `irScanToEyeFactor`
  // times the distance, raised to `irScanRangeMin` and then cut to `irScanRangeMax` (the
  // maximum wins when the two cross).
  float GetIRScanRange(float viewDistance) const;
  // Always false once loaded.
  bool _nightVision = false;
  bool _artilleryScanner = false;
  bool _alwaysTarget = false;
  int _commanderCanSee = 0, _driverCanSee = 0, _gunnerCanSee = 0, _radarType = 0;
  int _lockDetectionSystem = 0, _incommingMisslieDetectionSystem = 0;
  // ---- Combat: 1/armor and ln(armor), 1e10 and 25 for an armour not above 1e-10.
  float _armor = 0.0f, _invArmor = 0.0f, _logArmor = 0.0f;
  float _damageResistance = 0.0f, _secondaryExplosion = 0.0f;
  int _weaponSlots = 0;
  float _minFireTime = 0.0f;
  float accuracy = 0.0f;
  // ---- AI movement: seconds per metre at top speed (1e10 without one), 1/formationTime (1e10
  // when not positive).
  float _invMaxSpeed = 0.0f, _limitedSpeedCoef = 0.0f, _brakeDistance = 0.0f, _precision = 0.0f;
  float _formationTime = 0.0f, _invFormationTime = 0.0f;
  float _steerAheadSimul = 0.0f, _steerAheadPlan = 0.0f, _predictTurnSimul = 0.0f, _predictTurnPlan = 0.0f;
  bool _preferRoads = false, _enableWatch = false, _enableRadio = false;
  bool _attendant = false, _engineer = false;
  AutoArray<RStringCT> _agentTasks;
  // ---- Views: camera offsets; "HeadAimDown" in radians, negated.
  Vector3 _extCameraPosition, _groupCameraPosition;
  // The driver's (or the person's own) view ("ViewPilot", a view-optics record).
  ViewPars _viewPilot;
  // How far the head turns ("HeadLimits"; degrees, as written).
  struct HeadLimits {
    float initAngleY = 0.0f, minAngleY = 0.0f, maxAngleY = 0.0f;
    float initAngleX = 0.0f, minAngleX = 0.0f, maxAngleX = 0.0f;
  };
  HeadLimits _headLimits;
  float _headAimDown = 0.0f;
  // ---- Supply
  float _fuelCapacity = 0.0f, _transportFuel = 0.0f, _transportRepair = 0.0f, _transportAmmo = 0.0f;
  int _transportMaxWeapons = 0, _transportMaxMagazines = 0, _transportMaxBackpacks = 0;
  template <class Item>
  struct CargoCount {
    Item item;
    int count = 0;
  };
  AutoArray<CargoCount<Ref<WeaponType>>> _transportWeapons;
  AutoArray<CargoCount<Ref<MagazineType>>> _transportMagazines;
  // By class name.
  AutoArray<CargoCount<RStringCT>> _transportBackpacks;
  bool _forceSupply = false, _showWeaponCargo = false;
  // ---- The weapons and magazines the type starts with ("weapons", "magazines"), through the
  // weapon and magazine type banks.
  AutoArray<Ref<WeaponType>> _weapons;
  AutoArray<Ref<MagazineType>> _magazines;
  // ---- Sounds, in the order of kSoundKeys.
  static constexpr int kSoundCount = 15;
  static const char* const kSoundKeys[kSoundCount];
  SoundPars _sounds[kSoundCount];
  const SoundPars& SoundEngine() const { return _sounds[0]; }
  const SoundPars& SoundEnviron() const { return _sounds[1]; }
  SoundProbabList _soundWoodCrash, _soundArmorCrash, _soundBuildingCrash;
  SoundGroupList _soundEnvironExt;
  float _maxEnvironVolume = 0.0f;
  SoundGroupList _soundGear, _soundEquipment;
  bool _reversed = false;
  // Set once entity creation has warned that the class's add-on is not active for the mission
  // (the warning is given once per type, not for every entity made of it).
  bool _addonWarned = false;
  // The input action that locks targets ("LockTargets", 28).
  int _lockTargetsAction = 0;
  static constexpr int kLockTargetsAction = 28;

  // ---- Queries of the path planner, the threat evaluation and the crews, with the answers of
  // the plain type (subclasses override them).
  // Calls `func` for each turret type until it answers true; true when it did.
  virtual bool ForEachTurretType(ITurretTypeFunc& func) const { return false; }
  virtual bool HasTurrets() const { return false; }
  virtual const TurretType* GetTurretType(const int* path, int depth) const { return nullptr; }
  // The weapons of one of this type's turret types (the crewed type knows them); null here.
  virtual const AutoArray<Ref<WeaponType>>* TurretWeapons(const TurretType& turret) const { return nullptr; }
  // Whether the type's entities scan for targets, show in others' target lists and offer
  // actions (a soldier type answers its isMan flag for the first two; doors and invisible
  // vehicles answer false).
  virtual bool ScansTargets() const { return true; }
  virtual bool ShowsAsTarget() const { return true; }
  virtual bool OffersActions() const { return true; }
  // The cost per metre of a field of the geography bits: the vehicle types' terrain price
  // (their inverse top speed scaled by the field), 1 for a type without one.
  virtual float GetBaseCost(int geography, bool flag, bool detailed) const {
    return TerrainCostFactor(geography, flag, detailed);
  }
  virtual float GetGradientPenalty(float gradient) const { return 1.0f; }
  virtual float GetCostTurn(int turn, int& carried) const {
    carried = 0;
    return 1.0f;
  }
  virtual float GetFieldCost(int geography, int combatMode) const { return 1.0f; }
  struct CostPair {
    float a = 0.0f, b = 0.0f;
  };
  // {v, v} from 1, 3, 3, 3, 1e30, 1e30, 0.5, 1e30, 1e30, 1e30, 1e30, 0.5 (indices 0 to 11).
  virtual CostPair GetCostByIndex(int index, float value, bool flag) const;
  // 0.7 times the pair of index 6.
  virtual CostPair GetReducedCostPair(float value) const {
    const CostPair p = GetCostByIndex(6, value, true);
    return CostPair{0.7f * p.a, 0.7f * p.b};
  }
  virtual float GetCombatModeFactor(int combatMode) const { return 1.0f; }
  // Field cost times base cost (a product above 1e20 is twice the inverse top speed), times the
  // distance.
  virtual float GetCost(int geography, float distance, int combatMode) const;
  // The path planner's prices, by a field's geography flag word: the cost per metre of the
  // field, a factor for a slope ratio, a change of direction by `steps` (with the remainder
  // carried from field to field), a field with or without road at `n`, a cost pair by field
  // kind and planner kind, and the cost of crossing `distance` metres of a field. 1 (and no
  // turn cost) for the plain type.
  virtual float TerrainCostFactor(int flags, bool strict, bool withClassC) const { return 1.0f; }
  virtual float SlopeCostFactor(float gradient) const { return 1.0f; }
  virtual float TurnCost(int steps, int& remainder, bool reset) const { return 1.0f; }
  virtual float RoadCostFactor(int flags, int n) const { return 1.0f; }
  virtual CostPair FieldKindCost(int fieldKind, int plannerKind) const { return CostPair{1.0f, 1.0f}; }
  virtual float FieldCost(int flags, float distance) const { return distance; }
  // How near the path planner must bring it: half and one and a half operational-map cells (a
  // cell is the landscape's grid step over 32; a 50 m grid without a landscape).
  virtual void GetPathTolerance(float& nearTolerance, float& farTolerance) const;
  // Where its entities move: in the air only, in the air or on water, on land.
  virtual bool MovesInAir() const { return false; }
  virtual bool MovesOverWater() const { return false; }
  virtual bool MovesOnLand() const { return true; }
  virtual bool HasDriver() const { return true; }
  // Whether the vehicle type has a turret whose type is the primary gunner (only transports do).
  virtual bool HasPrimaryGunner() const { return false; }
  virtual bool HasGunner() const { return false; }
  virtual bool HasObserver() const { return false; }
  virtual bool HasCargo() const { return false; }
  // A person type that is no man (an animal).
  virtual bool IsNonManPerson() const { return false; }
  // The larger of the brake distance and the precision.
  virtual float GetStopDistance() const { return _brakeDistance > _precision ? _brakeDistance : _precision; }
  // The conversation topics of the type; none for the plain type.
  // The threat its weapons pose at the squared distance over the time (s), for targets of each
  // of the three kinds: the weapons' and turrets' sum times each threat value.
  struct ThreatValues {
    float v[kTypeClassCount] = {0.0f, 0.0f, 0.0f};
  };
  virtual ThreatValues GetThreat(float distance2, float time) const;
  // The threat to a place at the squared distance (the threat map's): the hits of the weapons
  // and turret weapons whose fire modes reach that distance, times the visibility weight, times
  // each threat value; the cosine of the angle between the heading and the place does not weigh
  // it (the weapons turn).
  virtual ThreatValues GetStrategicThreat(float distance2, float visibility, float cosine) const;
  virtual const AutoArray<RStringCT>* GetTalkTopics() const { return nullptr; }
  // The largest range of the fire modes of its weapons and its turret types' weapons.
  virtual float GetMaxWeaponRange() const;
  float GetArmor() const { return _armor; }
  float GetInvArmor() const { return _invArmor; }
  float GetLogArmor() const { return _logArmor; }
  // Whether entities of the type supply others (fuel, repair, ammunition, weapons, a medic or
  // an engineer), else forceSupply. Types may count more (buildings with lights).
  virtual bool IsSupplier() const;
  // Whether entities of the type carry weapons or magazines as cargo (a capacity or a listed
  // count above 0).
  bool HasWeaponCargo() const;

  // ---- Model binding (entity_ai_shape.cpp): what the type binds from its model and from the
  // parts of its class that refer to it, while the model is loaded (empty before and after).
  void InitShape() override;
  void DeinitShape() override;
  void InitShapeLevel(int level) override;
  void DeinitShapeLevel(int level) override;
  // "reload", "revolving" and "reloadmagazine" make weapon sources for the entry's `weapon`,
  // "user" a user source, "direct" the type's one shared direct source; the rest the entity
  // type's own rules.
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;
  // A model animation whose source is "reload" is the old style: with an AnimationSources
  // class, the animation's own entry names the weapon ("Old style reload used in %s"); without
  // one the entity type's rules apply.
  AnimationSource* CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) override;
  AnimationAnimatedTexture _fireAnimSection;
  AnimationSection _clanSection, _dashboardSection, _showDamageSection, _backLightsSection;
  Vector3 _supplyPoint;
  float _supplyRadius = 0.0f;
  bool _enableGPS = false;
  AutoArray<MarkerLight> _markerLights;
  AutoArray<AnimationSection> _hiddenSelections;
  AutoArray<Ref<Texture>> _hiddenSelectionsTextures;
  // The damage information ("Damage") and the wound set of `selectionDamage` built from it.
  Ref<WoundInfo> _woundInfo;
  WoundTextureSelections _damageWounds;
  // Reflector groups: the groups of "aggregateReflectors", then every reflector no group took.
  AutoArray<Ref<ReflectorGroupType>> _aggReflectors;
  static constexpr int kEventKinds = 33;
  RStringCT _eventHandlers[kEventKinds];
  AutoArray<UserActionConfig> _userActions;
  // The damage point "poskozeni" of the level of resolution 1100.
  Vector3 _damagePoint;
  static constexpr float kDamagePointResolution = 1100.0f;
  // Whether the type has damage textures or materials to show.
  bool HasWoundTextures() const { return _woundInfo.NotNull() && !_woundInfo->IsEmpty(); }

  // ---- Sounds of the two-level tables; x draws the variant (the callers' random value).
  // SoundEnvironExt's entry b of class a, else class b's variants, else class a's, else
  // soundEnviron.
  const SoundPars& GetEnvironSound(const char* a, const char* b, float x) const {
    return LookUpEnvironSound(_soundEnvironExt, a, b, SoundEnviron(), x);
  }
  // The table's entry b of class a, one of its variants; null in every other case.
  const SoundPars* GetTableSound(const SoundGroupList& table, const char* a, const char* b, float x) const {
    return LookUpTableSound(table, a, b, x);
  }

  // The type's value against a vehicle of the type class at the squared distance (0 for a
  // class out of range); the plain type weighs every distance alike.
  virtual float ClassValueAt(int cls, float distance2) const {
    return cls >= 0 && cls < kTypeClassCount ? classValue[cls] : 0.0f;
  }
};

class GameValue;
struct ShotRequest;
struct ScriptAction;
class AIBrain;
class ICrewFunc;

// The entity event kinds; scripts and configuration name them by the names of
// EntityEventNames (matched exactly).
enum EntityEvent : int32_t {
  EEKilled, EEHit, EEEngine, EEGetIn, EEGetOut, EEFired, EEFiredNear, EEIncomingMissile, EEDammaged, EEGear,
  EEFuel, EEAnimChanged, EEAnimDone, EEInit, EEDelete, EELandedTouchDown, EELandedStopped, EEHandleDamage,
  EEHitPart, EESuppressed, EELoadOutChanged, EECargoChanged, EEGetInMan, EEGetOutMan, EERespawn, EETurnOut,
  EETurnIn, EEAttachTo, EEHandleHeal, EEHandleIdentity, EEAnimStateChanged, EEWeaponAssembled,
  EEWeaponDisassembled, NEntityEvent
};
// The names of the kinds in kind order.
extern const char* const EntityEventNames[NEntityEvent];

// One impact of a projectile on an entity, as the shot simulation records it for the "HitPart"
// event (one record per collision). Vectors are world space.
struct HitPartRecord {
  Entity* projectile = nullptr;
  Entity* shooter = nullptr;
  Vector3 position;
  Vector3 velocity;
  // The names of the model selections that hold the hit component.
  AutoArray<RStringCT> selections;
  // The unit direction the collision query stored with the collision.
  Vector3 direction;
  // The hit component's radius (1 without one) and its surface name.
  float radius = 1.0f;
  RStringCT surface;
  // The projectile's ammunition values, when it has an ammunition type (the shot simulation
  // copies them from the type): hit, indirectHit, indirectHitRange, explosive and the class name.
  bool hasAmmoType = false;
  float ammoHit = 0.0f;
  float ammoIndirectHit = 0.0f;
  float ammoIndirectHitRange = 0.0f;
  float ammoExplosive = 0.0f;
  RStringCT ammoClass;
  // The hit value of a projectile without a type (0 for shells and bullets).
  float hitValue = 0.0f;
  // Set for the projectile's own collision.
  bool directHit = false;
};

class DiagText;

class EntityAI : public Entity {
  SIM_CLASS_TOKEN(EntityAI, Entity)
  SIM_KIND_BIT(EntityAI, kKindEntityAI)
  // The entity takes its AI type's destruction kind ("destrType") when the class gives one.
  // The supply (when the type carries one) is filled with the type's amounts when `fillSupply`
  // is set, else it starts empty.
  explicit EntityAI(EntityType* type);
  EntityAI(EntityType* type, LODShape* shape, bool fillSupply = true);
  ~EntityAI() override;

  // Whether this unit is too busy with its moves to be offered the action kind ("FireInflame",
  // ...) by the entity `unit` stands at; no entity but a soldier ever is.
  virtual bool IsActionBusy(const char* action, const EntityAI* unit) const { return false; }

  // ---- Event handlers (entity_ai_events.cpp): per kind the handler texts in the order they
  // were added, and the type's one text of the kind (its class "EventHandlers").
  // Whether the entity's own list or the type's text of the kind is not empty.
  bool HasEventHandlers(int kind) const;
  // Appends a handler text; its index in the kind's list (-1 for a kind out of range).
  int AddEventHandler(int kind, const RStringCT& text);
  void RemoveAllEventHandlers(int kind);
  // Removes the handler at the index of the kind's list (later ones move down by one); false,
  // removing nothing, for an index outside the list or a kind out of range.
  bool RemoveEventHandler(int kind, int index);
  // Runs the handlers of the kind with the arguments: "Init" at once, every other kind queued as
  // a postponed event that runs them unless the entity is gone by then.
  void PostEvent(int kind, const GameValue& args);
  // Runs the entity's own handler texts of the kind in order, then the type's, each in a fresh
  // variable space with _this = the arguments; the results are dropped.
  void RunEventHandlers(int kind, const GameValue& args);
  // Runs the type's text of the kind, then the entity's own in order, each in a fresh variable
  // space with _this = the arguments; the value of the last one run (nil when none ran).
  GameValue CallEventHandlersNow(int kind, const GameValue& args);
  GameValue EvaluateEventHandlers(int kind, const GameValue& args);
  // The typed answers of CallEventHandlersNow: a boolean (false unless the last value is a
  // boolean), a number (0 when the value holds none), and a vector from a script array of three
  // numbers [x, z, height] (the zero vector otherwise).
  bool CallEventHandlersNowBool(int kind, const GameValue& args);
  float CallEventHandlersNowNumber(int kind, const GameValue& args);
  Vector3 CallEventHandlersNowVector(int kind, const GameValue& args);
  // Evaluates the handlers of the kind with _this = [this, other] as a vector (above).
  Vector3 RaiseEventRetVector3(int kind, Object* other);
  // ---- Multiplayer event handlers: per kind ("MPKilled" 0, "MPHit" 1, "MPRespawn" 2) the texts
  // scripts added, in order; every machine of the session runs them.
  static constexpr int kMPEventKinds = 3;
  static constexpr int kMPKilled = 0;
  static constexpr int kMPHit = 1;
  static constexpr int kMPRespawn = 2;
  // Appends a handler text; its index in the kind's list (-1 for a kind out of range).
  int AddMPEventHandler(int kind, const RStringCT& text);
  void RemoveAllMPEventHandlers(int kind);
  bool RemoveMPEventHandler(int kind, int index);
  bool HasMPEventHandlers(int kind) const;
  // The handler texts of the kind (empty for a kind out of range).
  const AutoArray<RStringCT>& GetMPEventHandlers(int kind) const;
  // Runs the multiplayer handlers of the kind in order, each in a fresh variable space with
  // _this = the arguments; the last value as a vector by the rule of CallEventHandlersNowVector.
  Vector3 RunMPEventHandlers(int kind, const GameValue& args);
  // With handlers of the kind: sends the event to the other machines and runs them here.
  void RaiseMPEvent(int kind, const GameValue& args);
  // Raises a kind without a result: nothing without handlers of the kind (no arguments are
  // built), else [this, ...] with the values after the entity as given.
  void OnEvent(int kind);
  void OnEvent(int kind, bool value);
  void OnEvent(int kind, float value);
  void OnEvent(int kind, const RStringCT& text);
  void OnEvent(int kind, const char* text) { OnEvent(kind, RStringCT(text)); }
  void OnEvent(int kind, const RStringCT& text, Object* object);
  void OnEvent(int kind, const RStringCT& text, float value);
  void OnEvent(int kind, Object* object);
  void OnEvent(int kind, Object* object, float value);
  void OnEvent(int kind, Object* object, Object* other);
  // Raises "MPHit" and "Hit" ([this, killer, damage]) for damage of at least 0.05 to a living
  // local entity; any damage above 0 that leaves it alive makes its commander learn of the
  // shooter (LearnOfShooter); then the units react to the attack (ReactToAttack).
  void OnDamaged(Object* killer, float damage, const RStringCT& ammo, bool wasDead) override;
  // The group that commands the entity: its commander's, else its driver's, else its gunner's.
  AIGroup* CommanderGroup() const;
  static AIBrain* DriverBrainOf(const EntityAI& entity);
  // What the units make of a hit: fire from an enemy of another group is reported to each of
  // the crew's brains with the shooter's position; friendly fire of at least 0.05, from anyone
  // but the entity itself or the vehicle it rides in, makes the group's leader (the entity's
  // own commander when the leader is a player or dead) call the shooter's unit to cease fire,
  // once while such a call waits: on the group's channel within a group, else on the side's.
  void ReactToAttack(Object* shooter, float damage);
  // The commanding brain (not a player's, alive) learns of the vehicle of the shooter's
  // commander as a target seen where this entity is, after 0.8 s over its "SpotTime" skill.
  void LearnOfShooter(Object* shooter);
  // The killer's commander knows this entity, when it is of a side he fights, as destroyed.
  void MarkDestroyedBy(Object* killer);
  // A local entity that is destroyed raises "MPKilled" and "Killed" ([this, killer]) before its
  // destruction effects start; then its killer's commander knows it as destroyed (MarkDestroyedBy).
  void StartDestructionEffects(Object* killer, float damage, float a, float b) override;
  // A mission-created entity raises "Init" once it is placed.
  void PostInit() override { OnEvent(EEInit); }
  // The "HandleDamage" hook: without handlers the damage as given (handled false); else the
  // number their last one answers to [this, hit point name, damage, source, ammunition].
  float OnHandleDamage(int hitPointIndex, float damage, Object* source, const RStringCT& ammo, bool& handled);
  // The name of a hit point's selection in the hit-points level; empty for an index out of
  // range or without a model.
  RStringCT GetHitPointName(int index) const;
  // "Dammaged" ([this, hit point name, its damage]) for a valid hit point with a name.
  void OnHitPointDamaged(int index);
  // "IncomingMissile" ([this, ammunition name, shooter]) when the shot is a missile and this
  // entity has handlers of the kind. A crewed vehicle also keeps the missile for its warning.
  virtual void OnIncomingMissile(Entity* missile, Object* shooter);
  // A weapon position of `shooter` locks this entity (locked) or no longer does: the entity
  // keeps one record per locking position while the shooter exists (its crew's lock warning).
  void SetLockedBy(Entity* shooter, bool locked);
  // What the shooter's lock tells the entity: SetLockedBy here; a crewed vehicle weighs the
  // locker first.
  virtual void OnLockWarning(Entity* shooter, bool locked) { SetLockedBy(shooter, locked); }
  // The positions whose locks are on this entity (shooters that no longer exist do not count).
  int LockedByCount() const;
  // The shooters whose positions lock this entity (those that no longer exist read null).
  const std::vector<SoftLink<Entity>>& LockedBy() const { return lockedBy_; }
  std::vector<SoftLink<Entity>>& LockedBy() { return lockedBy_; }
  // A guided missile launched at this entity; the entity's countermeasures may decoy it. A
  // missile already listed is kept once.
  void AddIncomingMissile(Entity* missile);
  // The missiles launched at this entity that still fly (gone entries are dropped as new ones
  // join or countermeasures are launched).
  std::vector<SoftLink<Entity>>& IncomingMissiles() { return incomingMissiles_; }
  const std::vector<SoftLink<Entity>>& IncomingMissiles() const { return incomingMissiles_; }
  // The position of the primary gunner; false when the entity has none.
  virtual bool GetPrimaryGunnerTurret(TurretContext& context) const { return false; }

  // The AI type, or null for an entity whose type is not one (the type never changes, so it is
  // looked up once, when the entity is made).
  const EntityAIType* GetAIType() const { return aiType_; }
  // The type's inverse armour ("armor"); the model's without an AI type.
  float GetInvArmor() const override;

  // ---- What others sense of the entity. The plain entity shows its type's values, stands
  // still in the open and is identified as it is.
  // How well it is seen: with c the type's camouflage, s |forward speed| and r the radius, c,
  // or max(c, min(3s / r, 8) x c) once 3s > r x c.
  virtual float GetVisibility() const;
  // How well it is heard: with a the type's audible, a x (1.5 + min(4, 0.6 s / r)) moving
  // faster than 0.1 r, else a x 0.75 with the engine running and a x 0.1 without.
  virtual float GetAudibility() const;
  // How well it is seen, its firing included (the peripheral cues ask it): the plain entity its
  // visibility; an armed entity the larger of that and its firing visibility.
  virtual float GetEffectiveVisibility() const { return GetVisibility(); }
  // Its moves keep its weapons away; never for the plain entity.
  virtual bool AreWeaponsDisabled() const { return false; }
  // The cursor of its selected weapon: its size (1 without one), its picture and its aiming
  // picture (none without one).
  virtual float GetCursorSize() const { return 1.0f; }
  virtual const WeaponCursor* GetCursor() const { return nullptr; }
  virtual const WeaponCursor* GetCursorAim() const { return nullptr; }
  // The optics a person acting for it looks through: the model drawn over the gunner view
  // (none for none), whether the optics are forced on in a camera type, and whether a switch
  // between two camera types (0 internal, 1 gunner, 2 external, 3 group) is blended. None,
  // no and no for the plain entity.
  virtual LODShape* GetOpticsModel(const EntityAI* person) const { return nullptr; }
  virtual bool ForceOptics(const EntityAI* person, int cameraType) const { return false; }
  virtual bool HasOpticsTransition(const EntityAI* person, int from, int to) const { return false; }
  // The entity leaves the world: what it holds outside itself goes (effects, lights).
  virtual void CleanUp() {}
  // The gear it offers as cargo (taken from it by others): the weapons and magazines of its
  // supply cargo; a dead soldier offers his own.
  virtual int GetCargoWeaponCount() const { return static_cast<int>(GetWeaponCargo().size()); }
  virtual const WeaponType* GetCargoWeapon(int index) const;
  virtual int GetCargoMagazineCount() const { return static_cast<int>(GetMagazineCargo().size()); }
  virtual const MagazineType* GetCargoMagazine(int index) const;
  // The effective commander's skill factor of that kind (0.2 without a commander).
  float GetCommanderSkill(int kind) const;
  // The side it shows to targeting: 3 (civilian) once dead.
  int GetSideForTargets() const { return IsDead() ? 3 : GetTargetSide(); }
  // 1 once dead, else the clamped total damage.
  float GetDamageState() const { return IsDead() ? 1.0f : GetTotalDamageClamped(); }
  // The path cost factor by the type's kind: soldiers 2 with the flag (else 1), wheeled 1,
  // tracked and heavier kinds 4.
  float GetCostFactor(bool flag) const;
  // What it showed and sounded like lately, as factors of the present view and sound.
  // What the AI asks of a unit's condition: how much it needs healing and ammunition (0..1),
  // how far its death has played out (0..1), whether its legs carry it, and how much of it a
  // viewer at `distance` metres sees through what covers it (1: all). The plain entity is whole,
  // armed as built and standing in the open.
  virtual float NeedsHealing() const { return 0.0f; }
  // How badly it needs a medic: a person's own need (NeedsHealing), any other entity's that of
  // its effective commander's person; 0 without one.
  float GetHealNeed() const;
  // The medic or engineer its group sent to it (null: nobody was sent). The supply command
  // that treats it clears it when it ends.
  Entity* GetAttendance() const { return attendance_.GetLink(); }
  void SetAttendance(Entity* by) { attendance_ = by; }
  virtual float GetAmmoNeed() const { return 0.0f; }
  virtual float GetDeadFactor() const { return 0.0f; }
  virtual bool LegsCanCarry() const { return true; }
  virtual float GetConcealment(float distance) { return 1.0f; }
  // Its size as a target: what a shooter's aim tolerance adds for it (m).
  virtual float GetTargetSize() const { return GetRadius() * 0.25f; }
  // The state an observer remembers of it and how far it has changed since: its position.
  virtual void GetSeenState(EntitySeenState& out) const { out = EntitySeenState{Position(), 0.0f, 0.0f}; }
  virtual float SeenStateDifference(const EntitySeenState& saved) const { return (Position() - saved.position).Size(); }
  virtual float RecentVisibility() const { return 1.0f; }
  virtual float RecentNoise() const { return 1.0f; }
  // How much its lights are on (0..1) and how much it lights itself.
  virtual float LightsOn() const { return 0.0f; }
  virtual float OwnIllumination() const { return 0.0f; }
  // Its visibility factor at a distance in metres.
  virtual float DistanceVisibility(float distance) const { return 1.0f; }
  // The side others take it for at an accuracy: the true side from 1.5 on, below it the
  // typical side of the type at that accuracy, which a captive shows as CIV (3) unless it is 4.
  virtual int ApparentSide(float accuracy) const;
  int GetTrueSide() const { return trueSide_; }
  void SetTrueSide(int side) { trueSide_ = side; }
  // As others see it: the value of the entity whose person commands it; else civilian (3)
  // while the commanding unit is captive, enemy to all (5) while its person is a renegade,
  // else its own side.
  int GetTargetSide() const override;
  bool IsCaptive() const { return captive_; }
  void SetCaptive(bool on) { captive_ = on; }
  // The type others take it for at an accuracy: its chain of types is walked from the most
  // general while the next, more special type's `accuracy` is at most the accuracy; the last
  // type reached (its own type when every threshold is met).
  virtual const EntityAIType* ApparentType(float accuracy) const;
  // Where others aim at it.
  virtual Vector3 AimingPosition() const { return Position(); }
  // Where a shot of that ammunition (may be null) is aimed at it; crewed vehicles offer their
  // exposed crew to weapons too weak for the armour.
  virtual Vector3 AimingPositionFor(const AmmoType* ammo) const { return AimingPosition(); }
  // Shown in the scene: not hidden and with a model.
  virtual bool IsPresentInScene() const { return !IsInvisible() && HasShape(); }
  virtual bool IsAirborne() const { return false; }
  // Whether ammunition of that type can lock onto this entity: laser targets answer its
  // laserLock, night-vision targets its nvLock, artillery targets its artilleryLock; anything
  // else not for laser-only ammunition, not in the air without airLock, and for IR-guided
  // ammunition only as an IR target.
  bool CanBeLockedBy(const AmmoType& ammo) const;
  // Whether it still does something (a crewed or moving vehicle); the plain entity does.
  virtual bool IsActive() const { return true; }
  // Another object it shows to those who see it (a vehicle's crew member, a towed load).
  virtual EntityAI* LinkedObject() const { return nullptr; }
  // The threat a target of the type poses to this vehicle at the squared distance, with u the
  // time value of the vehicle's unit: 0 when the type is worth nothing against this vehicle's
  // class; else this type's cost x a closeness factor (7 within 20 m down to 1 beyond 60 m) x
  // the ratio of u to the time the target needs against this vehicle's armour (above 10 it
  // grows ever more slowly, towards 20).
  float ThreatFactor(const EntityAIType& targetType, float distance2, float u) const;
  // What ThreatFactor reads of the vehicle itself, for a caller weighing many targets against
  // it: its type class, its armour (1 / GetInvArmor()) and its type's cost.
  struct ThreatTraits {
    int typeClass;
    float armor;
    float cost;
  };
  ThreatTraits GetThreatTraits() const;
  static float ThreatFactor(const ThreatTraits& own, const EntityAIType& targetType, float distance2, float u);
  // Empties the entity's cargo of weapons, magazines or backpacks here and, through the network
  // session, on the other machines (the owner tells them); the clearings are counted (kinds 0
  // weapons, 1 magazines, 2 backpacks).
  enum CargoKind { kCargoWeapons = 0, kCargoMagazines = 1, kCargoBackpacks = 2 };
  virtual void ClearCargoGlobal(CargoKind kind);
  int CargoClears(CargoKind kind) const { return cargoClears_[kind]; }
  // Adds `count` items of a weapon or magazine type to the entity's cargo here and, through the
  // network session, on the other machines; AddBackpackCargo puts one created backpack into it.
  // Least form without cargo: the entity keeps what was added, in order.
  // A supplier keeps to its capacity (the surplus goes to the ground, AddWeaponCargo); without a
  // supply the entity keeps what was added, in order.
  virtual void AddWeaponCargoGlobal(WeaponType* type, int count);
  virtual void AddMagazineCargoGlobal(MagazineType* type, int count);
  virtual void AddBackpackCargo(Entity* backpack);
  const std::vector<Ref<WeaponType>>& GetWeaponCargo() const { return weaponCargo_; }
  // Each magazine with its own ammunition count and identity.
  const std::vector<Ref<Magazine>>& GetMagazineCargo() const { return magazineCargo_; }
  const std::vector<Ref<Entity>>& GetBackpackCargo() const { return backpackCargo_; }

  // ---- Cargo capacity and hand-over (entity_ai_cargo.cpp). A container counts entries
  // against "transportMaxWeapons" and "transportMaxMagazines"; a backpack ("isbackpack")
  // counts sizes in its "transportMaxMagazines" budget: a weapon of type flag 1 or 4 takes 10,
  // of flag 2 5, any other 1; a magazine its slot size (bits 8-11 of its type, else bits 4-7).
  static int CargoWeaponSize(const WeaponType* weapon);
  static int CargoMagazineSize(const MagazineType* type);
  // How many more weapons of the type, magazines of the type, fit (never below 0).
  int FreeWeaponCargo(const WeaponType* weapon) const;
  int FreeMagazineCargo(const MagazineType* type) const;
  // Adds `count` weapons (new full magazines) of the type. Unless forced, only what fits: the
  // surplus is laid on the ground at the supply point, one weapon holder per item. The index
  // of the last entry added, or -1.
  int AddWeaponCargo(WeaponType* weapon, int count, bool forced);
  int AddMagazineCargo(MagazineType* type, int count, bool forced);
  // An existing magazine: appended when it fits (or forced), else laid on the ground.
  int AddMagazineToCargo(Magazine* magazine, bool forced);
  // Backpack places: "transportMaxBackpacks" less those held and the one the entity carries
  // itself; a backpack holds none.
  int FreeBackpackCargo() const;
  // A backpack goes in, carried by this entity, when a place is free (or forced): its index.
  // Otherwise -1: it lies on the ground half a metre ahead of `origin` (null: this entity),
  // on the first free spot of that one and its eight neighbours a 96th of the land grid apart.
  int AddBackpackToCargo(Entity* backpack, bool forced, Entity* origin);
  // Whether the entity carries a backpack itself (soldiers can).
  virtual bool HasBackpack() const { return false; }
  // ---- Weapon assembly (entity_ai_assembly.cpp). A bag within reach of a soldier on foot who
  // carries its counterpart ("assembleInfo": a primary and a secondary part whose "base" names
  // the other) offers "Assemble"; an assembled weapon nobody mans offers "DisAssemble".
  // Assembling deletes both bags and sets the weapon ("assembleTo", or the one the primary bag
  // held) ahead of the soldier; taking apart sets the two bags ("dissasembleTo") beside the
  // weapon, which the primary bag then holds.
  void AddAssemblyActions(UIActions& actions, AIBrain* unit, bool forPlayer);
  void PerformAssemble(AIBrain* unit);
  void PerformDisassemble(AIBrain* unit);
  Entity* GetAssembledWeapon() const { return assembledWeapon_.GetRef(); }
  // ---- The container side of a hand-over (entity_ai_transfer.cpp): what this entity gives a
  // local receiver from its cargo. A weapon (when the cargo holds it; a backpack lets it go
  // before the receiver takes it, anything else after), then, unless `weaponOnly`, for each
  // muzzle and magazine type it takes, the fullest such magazines one after another while the
  // free slots allow (magazine units 0xF00, hand-gun units 0xF0, each magazine its type's
  // value). A magazine: the fullest of the class. A backpack: the first of the class (any with
  // an empty name). A soldier answers from what he holds himself.
  virtual void GiveWeaponTo(EntityAIFull& receiver, WeaponType* weapon, int freeSlots, bool weaponOnly);
  virtual void GiveMagazineTo(EntityAIFull& receiver, const char* typeName);
  virtual void GiveBackpackTo(EntityAIFull& receiver, const char* className);
  // Remove the first equal entry; false when absent. A local container whose type has
  // "forceSupply" deletes itself once it holds nothing.
  bool RemoveWeaponCargo(const WeaponType* weapon);
  bool RemoveMagazineCargo(const Magazine* magazine);
  bool RemoveBackpackCargo(const Entity* backpack);
  // The first magazine of the class with exactly that count ("Wrong magazine type %s" for an
  // unknown class, "Magazine %s (%d ammo left) not found" when none matches).
  bool RemoveMagazineCargoByAmmo(const char* className, int ammo);
  // The fullest magazine of the type in cargo and, with `count`, how many non-empty ones there
  // are; null when none holds rounds.
  Magazine* FindBestCargoMagazine(const MagazineType* type, int* count = nullptr) const;
  // The world vehicle class surplus cargo is laid down in.
  static constexpr const char* kWeaponHolderClass = "WeaponHolder";
  // The fuel, repair material and ammunition a supplier has left to hand out (its `Supply`,
  // filled with the type's `transportFuel`, `transportRepair` and `transportAmmo` when it is
  // made); 0 for others.
  float GetFuelCargo() const;
  float GetRepairCargo() const;
  float GetAmmoCargo() const;
  // The explosion a destroyed entity adds: the type's `secondaryExplosion` when not negative,
  // else its size times 0.1 x (fuel + fuel cargo) + 0.05 x ammunition cargo.
  virtual float GetSecondaryExplosion();
  // The entity's fuel (0 for entities without).
  virtual float GetFuel() const { return 0.0f; }
  // The saved entity: the keys of Entity, then the death flag and time and, outside the transfer
  // versions, the contact flags, the stop and upside-down flags, the next user action id, the
  // entity's own event handler texts, its script-added actions, the weapon it holds taken apart
  // and its run-time textures; then its supply as the class "Supply" (when it has one: a save
  // that holds the class replaces the supply and its cargo with what it holds) and the units
  // waiting for it ("SupplyUnits").
  LSError Serialize(ParamArchive& ar) override;
  // The "Supply" class of the saved form (none for an entity without supply).
  LSError SerializeSupply(ParamArchive& ar);
  // The script-added actions as "UserActions", one record each.
  LSError SerializeScriptActions(ParamArchive& ar);
  // "setObjectTextures": the names of the textures set at run time on the type's hidden
  // selections (nothing when none was set); loading sets each named one up to the selections the
  // type has, an empty name hiding its selection.
  LSError SerializeObjectTextures(ParamArchive& ar);
  // The script variable name when the entity has one; else its address ("%x# "), the shape's
  // name and " REMOTE" for an entity simulated elsewhere.
  RStringCT GetDebugName() const override;
  // The diagnostic line of a local entity with a driver brain (nothing for another): "Spd"
  // with its forward speed, its driver's path (points, the speed it plans here, the speed
  // limit, its age), " STOP" while it rests, and its drive mode's name.
  virtual void DiagText(::DiagText& out) const;
  // The drive mode of the diagnostic line, "FORMATION" 0 to "FAST" 6 (0 here; vehicles give
  // their driver's command state).
  virtual int DriveMode() const { return 0; }
  // The state bytes saved as "isDead" and "upsideDown".
  bool GetIsDead() const { return isDead_; }
  // Found dead, the entity keeps the earliest time it was (the time only moves back); brought
  // back to life it has none.
  void SetIsDead(bool on) {
    if (on) {
      if (now < deathTime_) deathTime_ = now;
    } else if (isDead_) {
      deathTime_ = Time(Time::kMax);
    }
    isDead_ = on;
  }
  // The damage, then the dead flag by it.
  void SetDamage(float value) override;
  // Since when it is dead (never later than now); the latest time while it lives.
  Time GetDeadSince() const {
    if (!IsDead()) return Time(Time::kMax);
    return deathTime_ < now ? deathTime_ : now;
  }
  bool IsUpsideDown() const { return upsideDown_; }
  void SetUpsideDown(bool on) { upsideDown_ = on; }

private:
  // What the per-frame and crew steps read every frame, kept together at the start, next to the
  // base entity's own per-step fields: the lock and missile warnings, whether dead or upside
  // down, the lock, the control value, the marker lights' state.
  std::vector<SoftLink<Entity>> lockedBy_;
  std::vector<SoftLink<Entity>> incomingMissiles_;
  bool isDead_ = false;
  bool upsideDown_ = false;
  bool lockHeld_ = false;
  bool resting_ = false;
  bool pilotLight_ = false;
  bool nvBlink_ = true;
  // Whether the marker lights are built, and the states they were last switched to.
  bool markerLightsBuilt_ = false;
  bool markerStateValid_ = false;
  bool blinkShown_ = false;
  bool nvShown_ = false;
  bool nvBlinkShown_ = false;
  Vector3 lockCentre_;
  float lockRadius_ = 0.0f;
  AILocker* locker_ = nullptr;  // holds one count
  float smoothedControl_ = 0.0f;
  float wantedControl_ = 0.0f;
  float blinkStart_ = 0.0f;
  float nvBlinkTime_ = 0.0f;
  // The entity's own type as an AI type (its ObjectTyped base holds the reference).
  const EntityAIType* aiType_ = nullptr;
  Ref<Supply> supply_;

public:
  // ---- Movement and AI state kept in saved games (entity_ai_archive.cpp): the move-out state
  // (0 none, 2 moving out), the strategic goal, the speed limit (m/s, 0 none), whether damage
  // applies, the sensor column (-1 none), whether it keeps formation and whether a user
  // stopped it.
  int moveOutState = 0;
  bool IsMoveOutInProgress() const { return moveOutState > 0; }
  Vector3 stratGoToPos{0.0f, 0.0f, 0.0f};
  float limitSpeed = 0.0f;
  bool allowDamage = true;
  int sensorColID = -1;
  bool inFormation = true;
  bool userStopped = false;
  // Whether the entity can act, and whether it can fire: neither dead nor upside down.
  virtual bool CanOperate() const { return !isDead_ && !upsideDown_; }
  virtual bool IsAbleToFire() const { return !isDead_ && !upsideDown_; }
  // Whether a crew uses the vehicle; the plain entity is never in use.
  virtual bool IsInUse() const { return false; }
  // The primary gunner's weapons are ready to fire at the given time at the latest (the target
  // is the one they are to fire at).
  virtual void CapFireDelay(const EntityAI* target, Time time);
  // The largest maxRange over the modes of the muzzles that take at least one magazine type, of
  // all the weapons listed (0 when none); a muzzle with no magazines fires nothing.
  static float GetMaxWeaponRange(const std::vector<Ref<WeaponType>>& weapons);
  // A target whose fire-delay caps leave the group's fire time alone.
  bool IsFireDelayExcluded() const { return fireDelayExcluded_; }
  void SetFireDelayExcluded(bool on) { fireDelayExcluded_ = on; }
  // The unit living in the entity when it is a person (its own brain); null for others.
  virtual AIBrain* PersonBrain() const { return nullptr; }
  // The unit in the gunner's seat: a person's own unit (vehicles answer by their crew).
  virtual AIBrain* GunnerBrain() const { return PersonBrain(); }
  // ---- Move requests by name (a soldier plays them through its move graph; anything else
  // takes none). The flag asks that, when no move exists, the context is carried out at once.
  virtual bool PlayMove(const RStringCT& move, ActionContextBase* context = nullptr, bool forceContext = false) {
    return false;
  }
  virtual bool PlayMoveNow(const RStringCT& move, ActionContextBase* context = nullptr, bool forceContext = false) {
    return false;
  }
  virtual void SwitchMove(const RStringCT& move, ActionContextBase* context = nullptr) {}
  virtual bool HasMoveForAction(const RStringCT& action) const { return false; }
  virtual bool PlayActionByName(const RStringCT& action, ActionContextBase* context = nullptr,
                                bool forceContext = false) {
    return false;
  }
  virtual bool PlayActionNowByName(const RStringCT& action, ActionContextBase* context = nullptr,
                                   bool forceContext = false) {
    return false;
  }
  virtual void SwitchActionByName(const RStringCT& action, ActionContextBase* context = nullptr,
                                  bool forceContext = false) {}
  // Gestures by name, on the soldier's gesture layer.
  virtual bool PlayGesture(const RStringCT& move) { return false; }
  virtual void SwitchGesture(const RStringCT& move) {}
  // The brain that commands the entity as the entity itself sees it: a person's own unit.
  virtual AIBrain* EffectiveCommanderBrain() const { return PersonBrain(); }
  // Calls the functor for each crew member until it answers true (true then): a vehicle's
  // seats, a soldier himself; other entities carry nobody.
  virtual bool ForEachCrew(ICrewFunc& func) const { return false; }
  // The commander answer of AI entities and persons: the effective commander's brain (the
  // vehicles answer by their crew).
  AIBrain* CommanderUnit() const override { return EffectiveCommanderBrain(); }
  // The brain that looks out for the entity: the effective commander's (a vehicle answers by
  // its crew).
  virtual AIBrain* ObserverBrain() const { return EffectiveCommanderBrain(); }
  // The game time of its death (meaningful once it is dead).
  Time GetDeathTime() const { return deathTime_; }
  void SetDeathTime(Time t) { deathTime_ = t; }
  // The entity's value against a vehicle of the type class at the squared distance.
  virtual float ClassValueAt(int cls, float distance2) const {
    const EntityAIType* type = GetAIType();
    return type ? type->ClassValueAt(cls, distance2) : 0.0f;
  }
  // ---- Rest. A resting entity is not simulated further until something wakes it (a contact
  // gone, an impulse, a nearby destruction).
  bool IsResting() const { return resting_; }
  void SetResting(bool on) {
    resting_ = on;
    stopTime_ = 0.0f;
  }
  void WakeUp() override { SetResting(false); }
  // The entity moved slowly for the step dt: once it has done so for kRestDelay it comes to rest,
  // its motion stopped.
  void UpdateStop(float dt);
  static constexpr float kRestDelay = 0.25f;
  // The state flags after a step: dead from the damage, upside down from the up axis.
  void UpdateFlag();
  // A hit spreads over the hit points near it; the structure takes the damage the hit points
  // let through. The player's vehicle and his group's take it divided by the difficulty's
  // armour values while the armour option is on.
  void DoDamage(DamageAccumulator& out, const Vector3& modelPosition, float damage, float radius, const RStringCT& ammo,
                const Vector3& direction, bool byShot) override;
  // Damage of a crash at a model position, on the machine that simulates the entity: taken
  // after the step (the postponed apply-damage event), its killer the person driving, or the
  // entity itself without one.
  void CrashDamage(const Vector3& modelPosition, float amount, float radius);
  // The person in the driver's seat; the plain entity seats none.
  virtual Entity* DriverPerson() const { return nullptr; }
  // Notes the source of damage to a living entity as the last entity that damaged it (itself
  // only once the last note is over 60 s old), then applies it.
  void ApplyDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) override;
  // The last entity that damaged this one and when; null before any or once it is gone.
  Object* LastDamaging() const { return lastDamaging_.GetLink(); }
  Time LastDamagingTime() const { return lastDamagingTime_; }
  // CrashDamage of amount times the type's inverse armour, over the bounding radius.
  void CrashDamageScaled(float amount, const Vector3& modelPosition);

  // ---- The per-frame step (entity_ai_simulate.cpp), run before the class's own physics:
  // supply, the position lock, the smoothed control value, weapons, marker lights, then the
  // base entity step.
  void Simulate(float deltaT, int precision) override;
  // Hooks the supply and the weapons fill. The supply exists when the type carries supplies.
  virtual bool HasSupply() const { return supply_.NotNull(); }
  Supply* GetSupply() const { return supply_.GetRef(); }
  virtual void SimulateSupply(float deltaT);
  // Asks this supplier to serve the target with the action: refused (false) while it is
  // reserved for another entity and the target's commander is no player, and for a remote
  // target ("Remote entity want to supply: %s"), which its own machine must ask for.
  bool SetSupplying(EntityAI* target, const Action& action);
  // The supplier's records: the entity it is reserved for (null: anyone), the one it serves
  // now, and the units waiting for it. RequestSupply queues a unit only while the supplier's
  // commander lives; ReleaseSupply takes the unit out and gives back a reservation held for
  // the unit's vehicle. Nothing (null) without a supply.
  Object* GetAlloc() const;
  void SetAlloc(EntityAI* entity);
  EntityAI* GetSupplying() const;
  void RequestSupply(AIBrain* unit);
  void ReleaseSupply(AIBrain* unit);
  // What the entity needs of a supplier, 0 when nothing: repair is its total damage, fuel the
  // empty share of its tank (0 without a fuel capacity); a kind that burns no fuel answers 0.
  float GetRepairNeed() const { return GetIsDead() ? 0.0f : GetTotalDamage(); }
  virtual float GetFuelNeed() const;
  // The fuel the entity holds at most (the type's "fuelCapacity") and a refuel by an amount
  // (entities without fuel ignore it).
  float GetFuelCapacity() const {
    const EntityAIType* type = GetAIType();
    return type ? type->_fuelCapacity : 0.0f;
  }
  virtual void Refuel(float amount) {}
  // Whether its engine runs (a supplier fills a running vehicle's tank only when it lacks more
  // than 2 %); the plain entity has none.
  virtual bool EngineRunning() const { return false; }
  virtual void SimulateWeapons(float deltaT) {}
  // Position lock: an entity that stands (stopped, or slower than 1 m/s) holds its place in
  // the path planner's locks, a circle of PositionLockRadius around it; an airborne one only
  // while lower than kLockMaxHeight above the surface.
  virtual bool TakesPartInLocking() const { return true; }
  virtual bool IsStopped() const { return IsResting(); }
  // Whether the entity can take up a planned way now: a vehicle always can; a soldier not
  // while he is busy with a move he must finish.
  virtual bool IsReadyToMove() const { return true; }
  // The size the lock is measured from (the entity's radius unless the class says otherwise).
  virtual float GetLockSize() const { return GetRadius(); }
  // The entity's height above the surface under it (air vehicles ask it while airborne).
  virtual float HeightAboveSurface() const;
  float PositionLockRadius() const {
    const float r = 1.5f * GetLockSize() + 2.5f;
    return r > 4.0f ? r : 4.0f;
  }
  static constexpr float kLockMaxHeight = 15.0f;
  void HoldPositionLock();
  void ReleasePositionLock();
  // Whether the entity strayed from its formation farther than OutOfFormationRadius (its type's
  // formationX and formationZ, times `factor`): from the unit's formation place; a column
  // follower (EntityAIFull) from the vehicle it follows, horizontally. False when the commander's
  // unit is in no subgroup.
  virtual bool IsOutOfFormation(float factor) const;
  bool HoldsPositionLock() const { return lockHeld_; }
  const Vector3& PositionLockCentre() const { return lockCentre_; }
  float PositionLockHeldRadius() const { return lockRadius_; }
  // The locker that places the lock in the landscape's lock cells (null until the entity first
  // stands on a landscape); the destructor unlocks and drops it.
  const AILocker* GetLocker() const { return locker_; }
  // The smoothed control value follows its wanted value (set by the vehicle AI): quickly (20 a
  // second) while it grows or changes sign, slowly (0.2 a second) while it falls back.
  float GetSmoothedControl() const { return smoothedControl_; }
  void SetWantedControl(float value) { wantedControl_ = value; }
  void SetSmoothedControl(float value) { smoothedControl_ = value; }
  // Marker lights: built from the type's records while the pilot light is on (at most four
  // after merging the most alike), dropped while it is off.
  // ---- Network update (sim/armed/messages/entity_ai_network.cpp): the general update is 94, with the
  // pilot light, the supply (nested 150: made on receipt when missing, dropped when the update
  // has none) and the weapon a bag holds after the entity's items; the damage update is 124,
  // with "isDead"; a record of another kind carries the entity's items alone.
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;

  bool GetPilotLight() const { return pilotLight_; }
  void SetPilotLight(bool on) { pilotLight_ = on; }
  enum MarkerList { kSteadyLights, kBlinkingLights, kSteadyNVLights, kBlinkingNVLights, kMarkerLists };
  const RefArray<LightPointOnVehicle>& MarkerLights(int list) const { return markerLights_[list]; }
  // Joins the world's list of attached objects once (it leaves it when destroyed).
  void RegisterAttachedObject();
  int MarkerLightCount() const;
  static constexpr int kMaxMarkerLights = 4;
  void SimulateMarkerLights(float deltaT);
  float GetBlinkStart() const { return blinkStart_; }

  // ---- Placement (entity_ai_events.cpp): the entity's base placement, then its reflector
  // lights are made (CreateReflectorLights). Placing the entity again makes them anew.
  void InitState(const Matrix4P& transform, bool initSources) override;
  // Makes the entity's reflector lights from its type's aggregated reflectors; the plain entity
  // has none.
  virtual void CreateReflectorLights() {}

  // ---- Drawing (entity_ai_draw.cpp): before a model level is drawn, the entity shows or hides
  // its squad insignia, back lights, reflector lamps and hidden selections and applies its
  // damage look, all on the draw's own copy of the level's sections. Drawing jobs run it on
  // several threads at once: it reads the entity and changes only the context.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  // The squad insignia of the unit that commands the entity: the squad picture of its effective
  // commander's person, none without one. (The drawing jobs ask it while they draw: it changes
  // nothing.)
  virtual Texture* GetClanTexture() const;
  // The picture of the squad of the player who controls this person; none for other entities.
  virtual Texture* GetSquadPicture() const { return nullptr; }
  bool GetBackLights() const { return backLights_; }
  void SetBackLights(bool on) { backLights_ = on; }
  // Whether the entity's lights are on: its pilot light.
  virtual bool AreLightsOn() const { return pilotLight_; }
  // Shows each reflector's lamp selection while the reflector is lit (LightLit).
  virtual void UpdateLightSelections(AnimationContext& context, int level);
  // A reflector is lit while the entity's lights are on, its hit point is damaged less than 0.9
  // and thermal vision is off; a blinking one only while frac(t x frequency) < its on-fraction.
  bool ReflectorLit(const ReflectorInfo& reflector, float timeSeconds) const;
  // The texture the entity shows on its type's hidden selection `index` (the type's own until
  // one is set); none hides the selection.
  void SetObjectTexture(int index, Texture* texture);
  Texture* GetObjectTexture(int index) const;
  // The wound level a total damage shows: 2 from 1, 1 from 0.5, else 0.
  static int WoundLevelFor(float damage) { return damage >= 1.0f ? 2 : damage >= 0.5f ? 1 : 0; }

  // ---- Carried flags (entity_ai_flag.cpp): keeps the flag entity shown on the model's flag
  // proxy in step with the carrier (vehicles and soldiers call it after moving).
  void UpdateFlag(float deltaT, int precision);
  // The texture of the flag the entity carries; none when it carries none.
  virtual Texture* GetFlagTexture() const { return nullptr; }
  // A flag pole's own flag: its texture whoever carries it, the soldier who owns it, the side
  // it belongs to (4, unknown, by default). Taking the flag (SetFlagOwner of a soldier while
  // nobody owns it) runs for a while and may be cancelled. Entities other than poles have no
  // flag of their own and ignore the setters.
  virtual Texture* GetFlagTextureInternal() const { return nullptr; }
  // An empty name removes the texture and frees the owner; another loads that texture.
  virtual void SetFlagTexture(const char* name) {}
  virtual EntityAI* GetFlagOwner() const { return nullptr; }
  virtual void SetFlagOwner(EntityAI* soldier) {}
  virtual int GetFlagSide() const { return 4; }
  virtual void SetFlagSide(int side) {}
  virtual void CancelTakeFlag() {}
  Entity* GetFlagEntity() const { return flag_.GetRef(); }
  // Whether the entity shows the flag it carries.
  virtual bool ShowsFlag() const { return true; }
  // Whether the seat of a person riding inside hides his weapons from view (vehicles answer by
  // the seat's type: driver, gunner or cargo).
  virtual bool HidesWeaponsOf(const Entity* person) const { return false; }
  // The flag entity goes to the scene as a proxy of the entity on the level's flag proxy (when
  // the flag's model has a level for the distance), then the type's proxies.
  void PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape, const Matrix4P& parentTransform,
                                int level, int context, const DrawParameters& dp) override;
  // How far the carried proxies fold upright (0 not at all, 1 fully).
  virtual float GetProxyFoldFactor() const { return 0.0f; }
  // The transform folded towards the upright orientation by the fold factor.
  void FoldProxyTransform(Matrix4P& transform) const;

  // ---- Readiness for a view (entity_ai_view.cpp)
  // Whether the models of the level's proxies that are always shown (a proxy type whose
  // simulation is "alwaysshow", or a proxy without a type) and, while the entity shows a carried
  // flag, its flag proxies have the level the distance (m, scaled by the entity's and the proxy's
  // scale) needs loaded with its textures; false at the first one that does not (or has no level).
  virtual bool PreloadProxies(int level, float distance) const;
  // Whether the models its proxies show in its own view from inside (a person's internal view)
  // are loaded at their view levels; true for entities that draw no such proxies.
  virtual bool PreloadViewProxies() const { return true; }
  // The face count of the level's always-shown proxies (and proxies without a type) at the
  // levels their squared distance selects, proxies without a fitting level left out.
  int SumProxyCost(int level, const Matrix4P& transform, float distance2) const;
  int GetProxyComplexity(int level, const Matrix4P& transform, float distance2) const override {
    return SumProxyCost(level, transform, distance2);
  }
  // The model level drawn around the camera of a camera type (127: none), and the view level
  // that matches its resolution (1000, 1100 or 1200; 127 when there is none).
  virtual int GetInsideLevel(int cameraType) const { return 127; }
  // The vision modes a person sitting in the entity switches through its optics, as {mode,
  // thermal index}: false when his seat has none of its own (his weapon's then count); and the
  // step to the next one, false when nothing steps. None here.
  virtual bool SeatVisionModes(const Entity* person, VisionPars& pars) const { return false; }
  virtual bool NextSeatVisionMode(const Entity* person) { return false; }
  int GetViewLevel(int cameraType) const;
  // What a view of the entity needs loaded: kind 0 the view level of the camera type, kind 1 the
  // inside level of the camera type, kind 2 the main level. The level must be loaded (loaded now
  // when `wait`) with its textures requested for the distance, and for kinds 0 and 2 the
  // proxies preloaded; true when the kind has no level to load. The view level of the internal
  // camera also waits for the proxies' view levels (PreloadViewProxies).
  enum ViewKind { kViewLevelOfCamera = 0, kInsideLevelOfCamera = 1, kMainLevel = 2 };
  bool PreloadForView(int kind, int cameraType, float distance, bool wait) const;
  // Whether the camera looks out of the entity: the entity it is attached to says so, or it is
  // the camera's vehicle outside the special camera mode, in the internal view (0), or in the
  // gunner view (1) while the player's unit sits in it.
  virtual bool IsViewedFromInside() const;
  // Whether the listener is inside the entity (the camera in its interior view): the entity's
  // own weapon sounds then play as interior, non-positional sounds. Least form: never.
  virtual bool IsListenerInside() const { return false; }
  // Whether the player's unit sits in the entity (the player's person is the entity here).
  virtual bool SeatsPlayerUnit() const;
  // ---- Camera, ladder and move answers a person gives in his own way
  // Whether the camera blends from one camera type to another on the entity; its distance (m)
  // behind the entity in the external views.
  virtual bool IsCameraTransitionAllowed(int from, int to) const { return true; }
  virtual float GetCameraDistance(int from, int to) const { return 1.5f; }
  // Whether the entity climbs a ladder, or is on its way onto one.
  virtual bool IsUsingLadder() const { return false; }
  // The time (0..1) of the entity's current move ("moveTime"), and whether its moves follow the
  // sound system's clock ("useAudioTimeForMoves"); the entity without moves has none.
  virtual float GetMoveTime() const { return 0.0f; }
  virtual void SetUseAudioTimeForMoves(bool on) {}
  // Where the external camera of a camera type sits in model space: the type's
  // "groupCameraPosition" for the group camera (3), else its "extCameraPosition".
  virtual Vector3 ExternalCameraPosition(int cameraType) const;
  // Whether a camera may take the view kind on this entity. Least form: every kind.
  virtual bool AllowsCameraView(int viewKind) const { return true; }
  // Whether the entity answers a query of the kind. Least form: every kind.
  virtual bool AnswersQueryKind(int kind) const { return true; }
  // The room others keep from the entity when they steer around it (m).
  virtual float AvoidanceSize() const { return 20.0f; }
  // Whether the driver fights: his brain's combat mode is AWARE, COMBAT or STEALTH; false
  // without a driver brain.
  virtual bool IsInCombat() const;
  // A person looks straight ahead again. Least form: nothing to reset.
  virtual void ResetLook() {}
  // Resets the look of the crew member the entity's view follows. Least form: nothing.
  virtual void ResetCrewLook() {}

  // Sets the damage with its effects where the entity is simulated; elsewhere asks the owner.
  void SetDamageNet(float value) {
    if (IsLocal()) {
      SetDamageWithEffects(value);
    } else {
      GDamageServices().AskForSetDamage(*this, value);
    }
  }
  // Lowers every hit-zone damage above the value to it where the entity is simulated; elsewhere
  // asks the owner (entity_ai_services.cpp).
  void SetMaxHitZoneDamage(float value);

  // ---- User actions (entity_ai_actions.cpp).
  // Appends the actions this entity offers to the unit: the script-added ones, the type's own
  // ("UserActions"), and the lights for its commander; nothing more once it is dead. With
  // `forPlayer` the menu of the player asks (script-added actions of another entity need it
  // within 10 m ahead, type-defined ones within their radius).
  virtual void GetActions(UIActions& actions, AIBrain* unit, bool forPlayer);
  // Performs an action whose target is this entity; unknown types are logged.
  virtual void PerformAction(const Action& action, AIBrain* unit);
  // Starts a chosen action this entity's unit performs; the entity carries it out at once (its
  // target performs it), a soldier plays it as a move first.
  virtual void StartUIAction(const Action& action, AIBrain* unit);
  // A gear action on a container kept by another machine: for a take the person (kept here) asks
  // its owner for the weapon, magazine or backpack; what he puts in or drops into it leaves him
  // and is sent to the owner (160-162).
  void AskRemoteContainer(const Action& action, EntityAIFull* person);
  // Appends the arguments of the action's menu text: a script-added action's title, a
  // type-defined action's display name and its default name. False (logged, nothing appended)
  // for an action that does not fit the entity.
  virtual bool GetActionText(std::vector<RStringCT>& arguments, const Action& action, AIBrain* unit);
  // The menu text of the action on this entity: its type's "CfgActions" text with "%1", "%2",
  // ... replaced by the arguments; empty when the action does not fit.
  std::string ActionMenuText(const Action& action, AIBrain* unit);
  // The type-defined action of that name (case-insensitive): runs its statement, or evaluates
  // its condition (true for a missing action), with `this` set to the entity.
  void RunUserActionStatement(const char* name);
  bool CheckUserActionCondition(const char* name);
  // Script-added actions. Identifiers come from a counter that only grows, so a removed
  // action's identifier is never given again; removing an unknown one changes nothing.
  int AddAction(const RStringCT& title, const RStringCT& script, const GameValue& arguments, float priority,
                bool showWindow, bool hideOnUse, int shortcut, const RStringCT& condition);
  void RemoveAction(int id);
  const ScriptAction* FindScriptAction(int id) const;
  int ScriptActionCount() const { return static_cast<int>(scriptActions_.size()); }
  void ClearScriptActions() { scriptActions_.clear(); }
  // Back to the state the entity was made in: a supplier's supply and its weapon and magazine
  // cargo are rebuilt from the type, then the dead flag is cleared (the time of death reads
  // never), the event handler lists emptied and the script-added actions removed (their
  // identifiers stay used), then the base reset runs.
  void ResetStatus() override;
  // The reference point a vehicle's actions are measured from: a soldier's head, else the
  // model's centre (world coordinates).
  virtual Vector3 ActionReferencePosition() const;
  // Whether the entity has reflector lights a commander may switch.
  virtual bool HasSwitchableLights() const;
  // Whether the unit rides in a cargo seat of this entity (only transports seat cargo).
  virtual bool IsUnitInCargo(const AIBrain* unit) const { return false; }

  // --- one bone: a model-space transform (a proxy's, a turret's mounting) carried by how the
  // state poses the bone of that level (AnimateBoneMatrix).
  void AnimatedBoneTransform(Matrix4P& out, const ObjectVisualState& state, int level, int bone,
                             const Matrix4P& matrix) const {
    out = matrix;
    AnimateBoneMatrix(out, state, level, bone);
  }

private:
  int TransferSupplyMsg(NetworkMessageUpdateVehicleAI& update, MessageTransferContext& context);
  // The merged marker lights' working list (entity_ai_simulate.cpp).
  void BuildMarkerLights();
  // Unlocks the entity's position and drops its locker (the destructor).
  void DropLocker();

  RefArray<LightPointOnVehicle> markerLights_[kMarkerLists];
  bool attachedLightsRegistered_ = false;
  Ref<Entity> flag_;
  bool backLights_ = false;
  bool objectTexturesSet_ = false;
  AutoArray<Ref<Texture>> objectTextures_;
  // The flag proxies that gave a warning, so that each is written once.
  bool flagWarned_ = false;
  std::unique_ptr<std::array<AutoArray<RStringCT>, NEntityEvent>> eventHandlers_;
  std::unique_ptr<std::array<AutoArray<RStringCT>, kMPEventKinds>> mpEventHandlers_;
  int trueSide_ = 4;
  float stopTime_ = 0.0f;
  bool captive_ = false;
  bool fireDelayExcluded_ = false;
  int32_t cargoClears_[3] = {0, 0, 0};
  std::vector<Ref<WeaponType>> weaponCargo_;
  std::vector<Ref<Magazine>> magazineCargo_;
  std::vector<Ref<Entity>> backpackCargo_;
  Time deathTime_{Time::kMax};
  std::vector<std::unique_ptr<ScriptAction>> scriptActions_;
  int nextActionId_ = 0;
  // The weapon a primary bag holds since it was taken apart (null: none).
  Ref<Entity> assembledWeapon_;
  SoftLink<Object> lastDamaging_;
  Time lastDamagingTime_;
  SoftLink<Entity> attendance_;
};

class EntityAIFull : public EntityAI {
  SIM_CLASS_TOKEN(EntityAIFull, EntityAI)
  // Each entity draws its first fire-timing value when it is built.
  explicit EntityAIFull(EntityType* type) : EntityAI(type) { RerollFireRandom(); }
  EntityAIFull(EntityType* type, LODShape* shape, bool fillSupply = true) : EntityAI(type, shape, fillSupply) {
    RerollFireRandom();
  }
  // Fills the weapons and magazines the type lists and selects the best weapon. The creation
  // path runs it once the object is whole (the soldier's and vehicle's overrides of weapon
  // selection and reloading are in place then); a constructor must not. The entity's built-in
  // weapons come after the type's.
  void InitWeaponsFromType();
  // Adds the weapons every entity of the kind carries whatever its type lists; none here.
  virtual void AddBuiltInWeapons() {}
  // How much an observer of `observer`'s type fears the weapons at the squared distance
  // (weapons_effect.cpp): 0 beyond their largest maxRange; else per muzzle whose typical
  // magazine has ammunition, the best mode's probability (at its preferred range, or at the
  // distance times `factor` beyond it) x hit x factor x rounds a minute (at most the magazine's
  // count), summed; beyond 150 m scaled by 1 - distance / maxRange and weighed more by ear than
  // by eye; times 2.5 x that weight, or 2.5 x the sight's sensitivity when `flag` is positive.
  static float EstimateWeaponsEffect(const WeaponsState& weapons, const EntityAIType& observer, float distance2,
                                     float factor, int flag);
  // The weapons' worth over the distances near..far (weapons_effect.cpp): 0 unless the interval
  // meets the span from the smallest minRange to the largest maxRange of all modes; else per
  // muzzle whose typical magazine has ammunition the best mode's best probability over the
  // interval x factor squared x hit x rounds a minute (as above), summed.
  static float EstimateWeaponsEffectRange(const WeaponsState& weapons, float nearDistance, float farDistance,
                                          float factor);
  // The entity's own seat with its own weapons and no gunner (a person names himself).
  bool GetPrimaryGunnerTurret(TurretContext& context) const override;
  // The sound of the surface the entity moves on; vehicles and soldiers answer their own. The
  // plain entity has none: one shared empty record.
  virtual const SoundPars& GetSurfaceSound() const;
  // Plays the surface sound of a spent case at the point (nothing when the surface has none);
  // the wave, or null.
  Ref<AbstractWave> PlayCartridgeSound(const Vector3& at) const;

  // Calls `func` for each weapon position until it answers true; true when it did. The plain
  // entity has its own seat alone.
  virtual bool ForEachTurret(ITurretFunc& func);
  // Filters the player's aim rates (rad/s) through the inertia of the selected weapon (its
  // dexterity; 1 without one), aim_input.hpp; nothing for dt <= 0.
  void ApplyAimInput(AimInputContext& context, float& horizontal, float& vertical, float dt, float deadZone) const;
  // The weapons of the entity's own seat.
  WeaponsState& GetWeapons() { return weapons_; }
  const WeaponsState& GetWeapons() const { return weapons_; }
  // Whether the weapon position can fire (a vehicle asks this of each of its turrets); the
  // plain entity's own seat fires while the entity can.
  virtual bool IsAbleToFireTurret(const TurretContext& context) const { return IsAbleToFire(); }
  // The weapon position the gunner sits at; false when the gunner sits at none. The plain
  // entity's own seat is the entity's own.
  virtual bool FindGunnerTurret(const Entity* gunner, TurretContext& context) const;
  // Sets the reload state (limited to 0..1) of every weapon of the gunner's position whose name
  // starts with `weapon` (letters compared without case); nothing without a gunner, with an
  // empty name, for a gunner whose unit is missing or not alive, or one at no position. True
  // when a weapon took it.
  bool SetWeaponReloadingTime(Entity* gunner, const char* weapon, float time);
  // 1 when the hit point shows at least 0.9 of damage (an index outside the hit points: the
  // share of the total alone), else 0.
  float GetHitPointBroken(int index) const { return GetHitPointDamage(index) >= 0.9f ? 1.0f : 0.0f; }
  // The importance the entity's distance from the nearest camera position calls for, within
  // [GetMinImportance, GetMaxImportance]: 0 within min(0.3 V, 100) m (V the object view
  // distance), 1 within V, 2 within V + 500 m, else 3; the entity's radius counts once the
  // entity fills a fifth of the distance. An entity simulated elsewhere keeps the importance
  // its owner gave it (while set); a local one stores the result.
  int EstimateImportance(const Vector3* positions, int count);
  // The world's lists re-sort their members by it.
  int GetDistributionLevel(const Vector3* viewers, int count) override { return EstimateImportance(viewers, count); }
  // The "HitPart" event of the entity: nothing without a handler of the kind; else one argument
  // array per record, [entity, shooter, projectile, position, velocity, selections, ammunition
  // [hit, indirectHit, indirectHitRange, explosive, class], direction, radius, surface,
  // direct hit] (vectors in script order x, z, y), all of them handed on as one array.
  static void RaiseHitPart(EntityAI* entity, int kind, const AutoArray<HitPartRecord>& hits);

  // ---- The weapon and magazine actions (entity_ai_weapon_actions.cpp).
  // After the actions every entity offers: for a unit seated here (not in cargo) the reload
  // actions of its seat, or, for the commander, weapon switching, use-magazine actions, the
  // reloads of his seat and those of the primary gunner's. Priorities: the type's "CfgActions"
  // priority, lowered by slot x 0.01 and magazine index x 0.0001.
  void GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) override;
  // The texts of the weapon, magazine and take actions; the rest as EntityAI gives them.
  bool GetActionText(std::vector<RStringCT>& arguments, const Action& action, AIBrain* unit) override;
  // Switching, firing a use action, loading and using magazines; the rest as EntityAI does. A
  // stale action (its seat, slot or magazine gone) does nothing.
  void PerformAction(const Action& action, AIBrain* unit) override;
  // Whether the entity lets a unit reload through the menu now (a soldier may refuse).
  virtual bool AllowsReloadAction() const { return true; }
  // The "LoadMagazine", "LoadOtherMagazine" and "LoadEmptyMagazine" entries of the slot's
  // muzzle: per magazine type the muzzle takes, the fullest carried magazine of it that no slot
  // holds: "LoadEmptyMagazine" while the muzzle is empty or out of rounds, else
  // "LoadMagazine" for the loaded type and "LoadOtherMagazine" for another.
  virtual void AddReloadActions(UIActions& actions, const TurretContext& context, int slot, float priorityOffset);
  // The person the position's actions carry: the entity itself for its own seat (crewed
  // vehicles answer for their turrets).
  virtual Entity* PositionGunner(const TurretContext& context) const;
  // Whether the position's gunner may fire from where he sits (a turned-out gunner may not).
  virtual bool GunnerMayFire(const TurretContext& context) const { return true; }
  // Runs after a weapon switch from the menu (a soldier's own hook).
  virtual void OnWeaponSwitched() {}
  // Loads the magazine {creator, id} into the primary gunner's position (LoadMagazineInTurret);
  // crewed vehicles order their gunner instead.
  virtual void LoadMagazine(int creator, int id, const char* weapon, const char* muzzle);
  // The loading itself: the magazine found by identity in the position's weapons goes into the
  // first slot whose weapon and muzzle carry the names (without case), through the slot's
  // attach (which reports a magazine the muzzle cannot take); an entity kept by another machine
  // is then sent the position's weapons (message 39), and the displays showing its equipment
  // read it again. False when the magazine or such a slot is missing, or the attach fails.
  bool LoadMagazineInTurret(TurretContext& context, int creator, int id, const char* weapon, const char* muzzle);
  // Bags: whether the entity can carry one (a soldier whose type allows it), and taking and
  // dropping one (through the weapons state's bag; nothing for an entity that carries none).
  virtual bool CanCarryBackpack() const { return false; }
  void TakeBag(Entity* bag) {
    if (CanCarryBackpack()) weapons_.TakeBackpack(bag, this);
  }
  void DropBag() { weapons_.DropBackpack(this); }
  bool HasBackpack() const override { return weapons_.backpack.NotNull(); }
  // ---- The taking side of a hand-over (entity_ai_transfer.cpp). Taking from a container asks
  // it to give; a remote container gives nothing here (the network session's take and give
  // requests are to carry that). The least entity takes a weapon and its magazines as the
  // supply hands them over, a soldier by his slots.
  virtual void TakeWeaponFromContainer(EntityAI& container, WeaponType* weapon, bool force);
  virtual void TakeMagazineFromContainer(EntityAI& container, MagazineType* type, bool force);
  void TakeBackpackFromContainer(EntityAI& container, const char* className);
  // Receiving what a container gives: what must go for it goes into the container; false when
  // nothing was taken. The least entity takes what its CanTakeWeapon / CanTakeMagazine allow.
  virtual bool ReceiveWeapon(EntityAI* container, WeaponType* weapon);
  virtual bool ReceiveMagazine(EntityAI* container, Magazine* magazine, bool load);
  // A backpack: taken as the entity's bag (the old one laid in front of it) when it can carry one.
  bool ReceiveBackpack(Entity* backpack);
  // Whether the unit's person can take the weapon type (magazine) from here, listing what he
  // would have to give up for it; a soldier answers by his slots, anything else takes nothing.
  virtual bool CanTakeWeapon(const WeaponType* weapon, std::vector<Ref<WeaponType>>& drop) const { return false; }
  virtual bool CanTakeMagazine(const MagazineType* type, std::vector<Ref<Magazine>>& drop) const { return false; }

  // ---- Reflector lights (reflector_lights.cpp)
  // Makes one light per entry of the type's groups and adds it to the scene (nothing without a
  // scene; "Error: Not valid _aggReflectors type array" when the first group has no list). A
  // light whose component is solid (an entry without one: while the entity is not destroyed)
  // is attached to the entity, which registers with the world's entities with attached lights;
  // otherwise it is attached only when it starts on, and an unattached light is placed once
  // now. Then the aggregate lights are built.
  void CreateAggregatedReflectors(const AutoArray<Ref<ReflectorGroupType>>& groups);
  // Each light with a position point takes the animated point (and the direction to its
  // direction point, else the default direction) as its model place and is placed on the
  // entity; then the aggregate lights are built. Nothing without a model with a level.
  void UpdateReflectorPositions();
  // Per group, the lights that are on averaged into the aggregate light (all 0 when none is
  // on), which is made and added to the scene when missing and is on while any member is.
  void BuildAggregateReflectors();
  // The lights of the type's aggregated reflectors (CreateAggregatedReflectors).
  void CreateReflectorLights() override;
  // Each frame, while the entity is in the world's list of entities with attached lights: the
  // reflector lights follow the model's memory points (UpdateReflectorPositions).
  void UpdateAttachedLights() override { UpdateReflectorPositions(); }
  const AutoArray<ReflectorGroup>& ReflectorGroups() const { return reflectorGroups_; }
  // Switches every reflector light of the entity at once (a transport's light switch).
  void SetAllLights(bool on) {
    for (ReflectorGroup& group : reflectorGroups_) {
      for (int i = 0; i < group.lights.Size(); i++) group.lights[i]->SetOn(on);
    }
  }

  // ---- The per-frame step: EntityAI's, then the ring of past positions (checked every
  // kTrackCheckPeriod, a position stored once it lies farther than 0.1 x the spacing from the
  // last), the heat cooling hook and the smoothed direction of the scene's main light.
  void Simulate(float deltaT, int precision) override;
  // The weapons' part of EntityAI's step: the player's vehicle switches its lights on the
  // lights action (a remote one asks its owner), and the camera's vehicle drives the force
  // feedback. The weapons' activity runs in Simulate, once the entity moved.
  void SimulateWeapons(float deltaT) override;
  // The force feedback of the running recoil: factor x 10 x its curve's second and third value
  // and its first value at the curve's time; zeros without a running recoil.
  void UpdateForceFeedback();
  static constexpr int kTrackSize = 10;
  static constexpr float kTrackCheckPeriod = 0.2f;
  // The spacing the ring is built with: the type's formationZ, or its mean with that of the
  // vehicle of the unit behind the commander's unit in the column (AISubgroup::UnitBehind).
  virtual float TrackSpacing() const;
  const Vector3& TrackPosition(int i) const { return track_[i]; }
  int TrackWriteIndex() const { return trackIndex_; }
  // The point `distance` metres back along the ring of past positions (at most 8 segments
  // back): where a column follower aims (formation_driving.hpp).
  Vector3 TrailPoint(float distance) const;
  // Refills the ring in a straight line behind the transform: the newest point its position,
  // each older one 0.1 x TrackSpacing further back along its direction; the write index
  // becomes 0. The step runs it once for an entity that was placed (its first step), so that a
  // column behind a vehicle that has not moved yet follows it rather than the ring's zeros.
  virtual void ResetTrail(const Matrix4P& transform);

  // ---- AI steering (entity_ai_steering.cpp). The entity and its type as the steering reads
  // them, and the default path steering: a userStopped entity, or one without a driver brain or
  // path, stands; otherwise the driver brain's path is followed, the brain's speed limit holds
  // and a vehicle standing at the end of its way waits 20-40 s before its engine goes off
  // (engineOff in the answer).
  struct SteerResult {
    bool arrived = false;
    bool engineOff = false;
  };
  // Along a path the steering tells the driver brain how it goes: standing at the end or
  // driving directly (OnVehicleStopped), off the path (Replan: at once beyond 2 x the type's
  // far path tolerance, once the plan is older than 2 s beyond 0.8 x), past the path's replan
  // or next-waypoint mark (Replan, NextWaypoint); not in LEADER DIRECT. A follower going round
  // an obstacle to his formation place keeps his subgroup's speed plus half the gap to the
  // place per second.
  // After the path: the brain's speed limit; TurnToTarget; within +-4 m/s in LEADER DIRECT;
  // and the column's pace: with a commander unit no faster than 1.5 x the top speed, and a
  // leader no faster than ColumnLeaderLimit lets him for the unit behind him in the subgroup.
  // The frame reads the driver brain and its subgroup: whether the entity is the leader's
  // vehicle, that vehicle's speed and the LEADER DIRECT mode.
  DriveFrame MakeDriveFrame() const;
  SteerResult SteerUnit(SteeringOutput& out);
  // Whether SteerUnit brakes to stop at the last stored position (SetLastPosition on
  // DriveState()) when one is set; LEADER DIRECT keeps its own +-4 m/s instead.
  virtual bool BrakesToLastPosition() const { return true; }
  // The threat to the entity on a landscape square (x, z), from its gunner's group's side map:
  // the exposure to the entity's kind (the map byte x 50 x 0.8333333) times the type's threat
  // weight (its highest threat value, at most 1) times ThreatExposureFactor; 16 times more with
  // ammunition that cannot hit for 50 in total or a gunner careless or safe; 0 without a map.
  virtual float GetFieldThreat(int x, int z);
  virtual float ThreatExposureFactor() const { return 1.0f; }
  // The cost of driving straight from `from` to `to`: the segment walked square by square of
  // the landscape grid, each piece's length times the type's cost of the square (at most 10 x
  // its cost of open ground) times (weight + 0.1 x GetFieldThreat there); 0 for no length.
  float LineCost(const Vector3& from, const Vector3& to, float weight);
  // A standing entity allowed to (mayTurnToTarget) turns to what its commander gives it: the
  // assigned target, else the unit's watch direction, when that lies farther than sqrt(0.1).
  void TurnToTarget(SteeringOutput& out) const;
  // The column's bound of SteerUnit (below 0: none).
  float ColumnKeepingLimit(const DriveFrame& frame) const;
  // A path older than 5 s (not while a search runs, not in LEADER DIRECT) is renewed: the
  // subgroup's leader goes on to his next leg, anyone else plans anew. Cars, tanks and
  // motorcycles check it each AI step.
  void CheckPathAge();
  DriveMemory& DriveState() { return drive_; }
  const DriveMemory& DriveState() const { return drive_; }
  // Column driving behind the vehicle of the unit ahead (and ahead of the one behind, when
  // given): the wanted speed is bounded so that the spacing holds and the heading turns to the
  // point ahead's trail; the follower holds for a point beside or behind it. A userStopped
  // entity gets zero outputs. The subgroup form finds the neighbours: the units with the
  // nearest lower and higher place in the driver unit's subgroup (the leader when none is
  // lower); false when the entity has no driver unit in a subgroup, or leads it.
  // With `groupOnRoad` (a unit of the commander's group drives on a road) the follower aims at
  // the newest part of the trail, snapped onto the road ahead of its front.
  void ColumnPilot(SteeringOutput& out, const EntityAIFull& ahead, const EntityAIFull* behind,
                   bool groupOnRoad = false);
  // Column driving while the driver is not in combat (or the group drives on a bridge), else
  // the formation-place mode: the answer is then whether the slow-down distance exceeds the
  // way along the subgroup's path to the place.
  bool FormationPilot(SteeringOutput& out);
  // The driver unit follows its subgroup's leader in column: it does not lead, and is not in
  // combat unless the group drives on a bridge. Its own path then runs under the column's speed.
  bool DrivesInColumn() const;
  bool IsOutOfFormation(float factor) const override;
  // The column neighbours in the driver unit's subgroup: the vehicle ahead (the nearest lower
  // place among the other units whose vehicles drive in column, else the leader's) and behind
  // (the nearest higher such place); false without a driver unit in a subgroup, or as its leader.
  bool ColumnNeighbours(const EntityAIFull*& ahead, const EntityAIFull*& behind) const;
  // The formation-place mode to a place `pathDistance` metres away along the subgroup path:
  // drives to it, the driver brain's speed limit holding; with the caller's keep-heading flag
  // (and not turning in place) no faster than max(1, pathDistance / lead time + the place's
  // forward offset); whether the slow-down distance exceeds pathDistance.
  // The place moves with `placeVelocity` (the leader's vehicle's), and `followed` is that
  // vehicle (DriveToPoint backs up to a place behind only while it faces the same way).
  bool FormationPlacePilot(SteeringOutput& out, const Vector3& place, float pathDistance,
                           const Vector3& placeVelocity = Vector3(0, 0, 0), const EntityAIFull* followed = nullptr);
  // The distance the entity needs to slow down from its speed: the type's stop distance at its
  // top speed, falling with the square of the speed.
  virtual float SlowDownDistance() const;
  // The driver's combat mode is AWARE, COMBAT or STEALTH.
  bool IsDriverInCombat() const;
  // The road state (0 off road, 1 on a road, 2 on a bridge) where the entity stands, and the
  // best of the commander's group: its leader's vehicle, then every other unit commanding its
  // vehicle that does not outrank the entity's commander (at once above 1).
  int GetDriverRoadState() const;
  int GroupBestRoadState() const;
  bool GroupHasRoadState(int n) const;
  // A driver exists and is either still in danger or in combat.
  bool IsDriverAlert() const;
  // False below the given speed (m/s); else whether the driver is on a road.
  bool IsDrivingFast(float speed) const;
  // The type's artillery-target flag.
  bool IsArtilleryTarget() const;

  // ---- Peripheral vision cues (entity_ai_peripheral.cpp): the viewer's seat sees them (bit
  // 0x20 of its view flags) while the entity lives; marks of the commanding group's known units
  // near the view's edge or at the screen border, through the engine's 2-D quads. The camera's
  // overlay step of the frame draws them.
  virtual void DrawPeripheralVision(Entity* viewer, int viewKind);
  void DrawCameraOverlay(AIBrain* unit, int cameraType) override;
  float LastTrackTime() const { return lastTrackTime_; }
  // When the track is next looked at (seconds, as ArmedNowSeconds).
  float NextTrackCheck() const { return nextTrackCheck_; }
  // The cooling of every weapon position.
  virtual void UpdateHeat(float deltaT);

  // ---- Weapons: handling, reloading and the per-step activity (entity_ai_weapons.cpp). Every
  // draw comes from WeaponsRandom(), every time from the world's clock.
  // Hooks of the person at a position: his weapons changed or were removed, which hand he holds.
  virtual void OnWeaponsChanged() {}
  virtual void OnWeaponsRemoved() {}
  virtual bool IsHandGunSelected() const { return false; }
  virtual void SelectHandGun(bool on) {}
  // The current weapon's optics mode changed: the person's camera and optics view start over.
  virtual void OnOpticsChanged() {}
  // Whether the entity plays the move action of that kind (a soldier's reload move is 2).
  virtual bool IsActionInProgress(int action) const { return false; }
  // Whether the type keeps one guided missile of a position in the air at a time.
  virtual bool TracksGuidedShots() const { return false; }
  // Seconds a lock broken by counter-measures needs to build again.
  virtual float LockReacquireTime() const { return 1.0f; }
  // 1 / the effective commander's skill factor of that kind; 5 without a commander.
  float GetCommanderSkillInverse(int kind) const;
  // Reloads the slot when its muzzle (or the difficulty) reloads by itself, or when forced and
  // the player does not command the entity; whether a reload started.
  bool TryReload(WeaponsState& weapons, int slot, bool forced, bool instant);
  // Visits the muzzles: a loaded one ends its reload at once when instant, an empty one tries a
  // forced reload. The first slot whose reload started, or -1.
  int LoadAllMuzzles(WeaponsState& weapons, bool instant);
  // Loads magazine `magazine` into every slot of slot's muzzle with the change time drawn from
  // the reload skill (0 when instant). A soldier drops the emptied magazine; a vehicle keeps it.
  bool AttachMagazine(WeaponsState& weapons, int slot, int magazine, bool instant);
  // Reloads the slot with the best magazine for its muzzle; false when none is carried.
  virtual bool ReloadSlot(WeaponsState& weapons, int slot, bool instant);
  // The timed reload of a slot with a chosen magazine.
  virtual bool StartMagazineReload(WeaponsState& weapons, int slot, int magazine) {
    return AttachMagazine(weapons, slot, magazine, false);
  }
  // How much the primary gunner's weapons want reloading (0..1), and reloading them.
  float ReloadNeed() const;
  void ReloadAllWeapons();
  // Whether the slot can fire now (an invalid or empty slot can).
  bool IsSlotReady(const WeaponsState& weapons, int slot) const;
  // Queries over every position: one with a weapon and a magazine; carrying the weapon type
  // (with `count`, how many entries of it all positions hold, counted from 0); holding the
  // magazine object; the fullest non-empty magazine of the class (and, with `count`, how many
  // non-empty ones there are), or of the identity {creator, id}; one with a magazine or a slot
  // whose muzzle takes some magazine type.
  bool HasWeapons();
  bool FindWeapon(const WeaponType* weapon, int* count = nullptr);
  bool FindMagazine(const Magazine* magazine);
  Magazine* FindMagazineByType(const char* className, int* count = nullptr);
  Magazine* FindMagazineById(int creator, int id);
  bool IsCombatUnit();
  // Selects the slot of the position (an index outside its slots selects none): at once when
  // the position is this machine's, else asked of its owner through the network manager.
  void SelectWeaponOf(TurretContext& context, int index);
  // The unit's choice of a slot for the position through the user actions; the base selects it
  // (SelectWeaponOf), a crewed vehicle may pass the choice on to the position's gunner.
  virtual void LoadWeapon(AIBrain* unit, TurretContext& context, int index) { SelectWeaponOf(context, index); }
  // Makes sure the gunner's position has a weapon selected (the best one when none is); the
  // selected slot, or -1 when the gunner sits at no position or nothing can be selected.
  int EnsureWeaponSelected(const Entity* gunner);
  // The rounds of guided missiles in the primary gunner position's magazines.
  int CountGuidedMissiles() const;
  // The AI's rate-of-fire gate against a target at `targetDistance` (negative: no target): one
  // guided missile in the air at a time when the entity tracks guided shots, else the mode's
  // interval, shortened for targets nearer than its distance.
  bool CanFireAtRate(const WeaponsState& weapons, int slot, float targetDistance) const;
  // Runs the lock delay against `target` at aim quality `aim`; whether the lock is held.
  bool CheckLockDelay(WeaponsState& weapons, RefCount* target, int slot, float aim);
  // A draw at or above cmImmunity^count breaks the current weapon's lock.
  void BreakLockByCounterMeasures(WeaponsState& weapons, int count);
  // Ammunition totals over every position: counts times the ammunition's cost or hit.
  float GetAmmoCost();
  float GetAmmoHit();
  float GetMaxAmmoCost();
  float GetMaxAmmoHit();
  // True as soon as the running sum of ammunition count x hit over the magazines reaches the
  // threshold.
  bool CheckAmmoHit(float threshold);
  // The model shown on missile proxy n (counted from 1) of the vehicle: the magazines of guided
  // missiles of the primary gunner position, then the entity's own, each counting its type's
  // full count; the magazine that holds missile n gives its ammunition's proxy model, or none
  // when that missile has been fired (missiles leave a magazine from its first). Ammunition
  // without a proxy model is passed over.
  LODShapeWithShadow* GetGuidedMissileProxy(int n);
  // False while the primary gunner position's current magazine has shots of a burst left.
  virtual bool IsMagazineIdle() const;
  // The latest last-shot time over the positions, and the position holding it (null when none).
  Time GetLastShotTime(WeaponsState** position = nullptr);
  // The newest shot of the positions that still flies (the one fired last), or null.
  Object* GetLastShot();
  // 0..1, how much the entity wants rearming (0 when dead).
  float NeedsRearm();
  // Adds the budget to the carried remainder, fills the magazines in order and keeps what is
  // left; answers the left-over budget.
  float Rearm(float budget);
  float RearmRemainder() const { return rearmRemainder_; }
  // The entity's explosion adds 0.015 x the hit of the ammunition it carries, for a negative
  // type value.
  float GetSecondaryExplosion() override;
  // Advances one position's weapons by dt seconds: magazine changes and shot reloads run down,
  // a magazine shared by several slots once, their sounds starting as they near their end;
  // duplicates are reported; bursts continue.
  void SimulateWeaponActivity(TurretContext& context, float dt);
  // The step's weapon activity: SimulateWeaponActivity for every position ForEachTurret visits,
  // in its order. A vehicle passes over the positions whose weapons are at rest.
  virtual void SimulateWeaponPositions(float dt);
  // Starts the magazine-change sound of the slot's muzzle at the entity (nothing for a sound
  // without a name) as the position's reload-magazine sound.
  virtual void PlayReloadMagazineSound(WeaponsState& weapons, int slot);
  // The click of a slot that cannot fire (its muzzle's drySound) at the slot's weapon position,
  // told to the other machines: a new sound when the slot's last one has finished, else the
  // one still playing moves there. Nothing for a slot out of range or a sound without a name.
  void PlayDrySound(TurretContext& context, int slot);
  // Starts the shot-reload sound of the muzzle at the entity, its frequency spread by a draw in
  // [0.95, 1.05), as the position's reload sound, and tells the other machines of it.
  void PlayReloadSound(WeaponsState& weapons, const MuzzleType& muzzle);
  // Whether the position's shots are this machine's to simulate: the entity's own seat when
  // the entity is local (the crewed vehicles answer for their turrets).
  virtual bool IsPositionLocal(const TurretContext& context) const { return IsLocal(); }
  // Stops the reload sounds of every position.
  void UnloadSounds() override;
  // The weapon sounds of every position follow their weapons (WeaponsSoundFunc).
  void Sound(bool isCameraObject, float deltaT) override;
  // One position's weapon sounds: each slot's fire-sound source steps, and its shot, click and
  // continuous sounds move to the slot's weapon (drawn position, the entity's velocity), each let
  // go once it has finished; the magazine-change sound follows the current slot's weapon and the
  // shot-reload sound the entity.
  void UpdateWeaponSounds(const TurretContext& context);
  // Tells the target (locally, or its owner through the network manager) that this position
  // locks it or no longer does.
  void TellWeaponLock(EntityAI& target, const TurretContext& context, bool locked);
  // The target the position's lock warning goes to: in the vehicle the player's person is in,
  // the target the in-game interface locked; else the position's fire target (soldiers answer
  // with their own fire target).
  virtual Object* LockWarningTarget(const TurretContext& context) const;
  // The first half of LockWarningTarget: whether the player's person is the entity or sits in
  // it (`aboard`), and then the target the in-game interface locked (null otherwise).
  Object* PlayerLockWarningTarget(bool& aboard) const;
  // How well the slot aims at the target (0..1), as the fire decisions ask it: GetAimQuality,
  // not exact.
  virtual float AimQualityAt(const TurretContext& context, int slot, const Object* target);

  // ---- Aiming (entity_ai_aim.cpp).
  // Where a slot must point to hit a target, the target's velocity, and how well it is known
  // (0..1).
  struct AimSolution {
    Vector3 point{0.0f, 0.0f, 0.0f};
    Vector3 velocity{0.0f, 0.0f, 0.0f};
    float quality = 1.0f;
  };
  // The aim point of the target for the slot. The base aims at the target's aiming position and
  // takes its velocity, as known exactly or, not exact, as the position's brain's group last
  // knew it (its aiming offset kept); false without a target.
  virtual bool GetAimPoint(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                           AimSolution& out) const;
  // What the position's gunner's group knows of the target (null: no record, or no gunner's
  // brain or group).
  const TargetNormal* TargetKnowledge(const TurretContext& context, const EntityAI& target) const;
  // The aim point of the target for the fire evaluation, with its velocity and the confidence
  // in it (0..1). Exact, or without a record of the target in the gunner's group (one a script
  // or an order names), the target's aiming position for the slot's ammunition and its reported
  // velocity, fully trusted. Otherwise where the record predicts it (its aiming offset for the
  // ammunition kept) with the known velocity, trusted by r / (r + e): r the target's radius (1 m
  // without a shape), e the record's position error plus the prediction's.
  void GetTargetAimPoint(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                         AimSolution& out) const;
  // The seconds a round of the slot takes from its weapon to the point, times the factor: the
  // rocket intercept for missiles and rockets, the distance at the magazine's initial speed for
  // rounds that fly, 0 for what does not (charges, designators, strokes, an empty slot). The
  // largest float when the round cannot get there.
  float GetShotTravelTime(const TurretContext& context, int slot, const Vector3& point, float factor) const;
  // The random aim factor (0..1) that widens the fire evaluation's tolerance for a poor shot:
  // drawn anew from the weapons generator once every kRandomAimPeriod seconds.
  static constexpr float kRandomAimPeriod = 5.0f;
  float GetRandomAimFactor();
  // The slot's weapon point in the world, in the entity's own visual state and in the drawn one.
  Vector3 GetWeaponWorldPoint(const TurretContext& context, int slot) const {
    return Transform().TransformPoint(GetWeaponPoint(context, slot));
  }
  // A weapon's world point worked out once within a step for one turret context and kept for
  // the rest of the step (nothing moves the entity or poses its weapon in between); slot -1
  // while none is kept.
  struct KeptWeaponPoint {
    int slot = -1;
    Vector3 point{0.0f, 0.0f, 0.0f};
    // The same point in model coordinates (GetWeaponPoint).
    Vector3 model{0.0f, 0.0f, 0.0f};
  };
  // GetWeaponWorldPoint, taken from `kept` when it holds the slot's and kept there otherwise
  // (null keeps nothing).
  Vector3 GetWeaponWorldPoint(const TurretContext& context, int slot, KeptWeaponPoint* kept) const {
    if (kept && kept->slot == slot) return kept->point;
    const Vector3 model = GetWeaponPoint(context, slot);
    const Vector3 point = Transform().TransformPoint(model);
    if (kept) kept->slot = slot, kept->point = point, kept->model = model;
    return point;
  }
  Vector3 GetWeaponWorldPosition(const TurretContext& context, int slot) const {
    return GetRenderTransform().TransformPoint(GetWeaponPointInState(RenderVisualState(), context, slot));
  }
  // The vector from the slot's weapon (world) to the aim point of the target; false when there
  // is no aim point.
  bool GetAimVector(const TurretContext& context, int slot, Vector3& out, const EntityAI& target, bool exact,
                    AimSolution* solution = nullptr) const;
  // Where a spent case of the slot leaves the weapon: a transform at the muzzle's cartridge
  // point facing along the weapon (world up), and the velocity 3 x (velocity point - position
  // point), both points animated in the visual state's memory level and carried to the world.
  // False, with the identity and no velocity, for an invalid slot or a muzzle without both
  // points.
  virtual bool GetCartridgePos(const TurretContext& context, int slot, Matrix4P& transform, Vector3& velocity) const;
  // The tangent of the angle between the slot's weapon direction and its aim vector at the
  // target; the largest float without an aim vector or at a right angle or more.
  float GetAimError(const TurretContext& context, int slot, const EntityAI& target) const;
  // Whether a shot of the slot at the aim point lands on the target: the miss (aim error x
  // distance) within the target's size, the ammunition's indirect range and the mode's
  // dispersion, widened by the commander's inverse aiming skill (5 without one) and doubled
  // against fast targets and rapid automatic modes.
  bool WillHit(const AimSolution& aim, const TurretContext& context, int slot, const EntityAI& target,
               const AmmoType& ammo) const;
  // How well the slot aims at the target, 0..1: 0 for an invalid slot, no target, a target out
  // of the slot's range or a position without a gunner's brain; 1 for an empty slot. Not exact,
  // a target seen poorly (below 0.3) or not seen in the last 5 s gives 0. Missiles: 0 within
  // 30 m, else how close the weapon points (1 - 30 (1 - cos)); other ammunition: whether it
  // will hit. Both times the aim point's quality.
  float GetAimQuality(const TurretContext& context, int slot, const EntityAI* target, bool exact) const;
  // Whether GetAimQuality rates the ammunition by how close the weapon points (missiles and
  // rockets) rather than by whether the shot will hit.
  virtual bool AimsAsMissile(const AmmoType& ammo) const;
  // The brain of the gunner who aims the position: the base takes the person of GunnerOf (the
  // crewed vehicles the seat's gunner).
  virtual const AIBrain* PositionGunnerBrain(const TurretContext& context) const;
  // The known target whose aim point lies nearest the line from the slot's weapon along the
  // direction, within the difficulty's auto-aim distance and angle (times the scale) beyond its
  // size (its radius, 0.1 without a shape, times the size factor): alive, not this entity, of a
  // side the position's gunner fights or of an unknown side, in front of the weapon. None
  // without a gunner's brain or a valid slot.
  EntityAI* FindTargetInLineOfFire(const TurretContext& context, int slot, const Vector3& direction,
                                   float scale) const;
  // The player's aiming with auto-aim: with a gunner's brain, an auto-aiming muzzle, the
  // difficulty's auto-aim and a view that is not through the gunner's optics, a target in the
  // line of fire holds the weapon within R (0.15 of its radius, 0.1 without a shape, over its
  // distance) of its aim point, and is remembered; without one the direction goes to
  // AimWeaponUser unchanged.
  bool AimWeaponAuto(TurretContext& context, int slot, const Vector3& direction);
  // The target the player's auto-aim holds the weapon on, or null.
  EntityAI* AutoAimTarget() const { return autoAimTarget_.GetLink(); }
  // The lead shown to the player (radians, model space): the yaw and pitch from the current
  // slot's weapon to the aim point of the auto-aim target (the one held, else the one in the
  // line of fire at four times the reach), corrected by weight / 2 times how far the aim vector
  // turns from the weapon's direction. False, the angles untouched, for a weight of 0 or less,
  // a muzzle without auto-aim, the difficulty's auto-aim off, or no target.
  bool GetAutoAimLead(const TurretContext& context, float& yaw, float& pitch, float weight) const;
  // The aim quality of the target in the line of fire along the direction (exact), weighed by
  // how near the direction is to its aim vector: 1 - 0.5 a / R within R, else 0.5; 0 without one.
  float GetAimQualityInSight(const TurretContext& context, int slot, const Vector3& direction) const;
  // How well the slot's weapon bears on a model-space direction, 0..1: the plain entity's
  // weapons bear within a slope of 1/2 above or below, 1 - 2 |y| / |xz|.
  virtual float GetDirectionAimQuality(const TurretContext& context, int slot, const Vector3& direction) const;
  // The sound of a shot of the slot; null when the entity has no choice of its own (the shot
  // then plays its mode's sound list).
  virtual const SoundPars* SelectWeaponSound(const TurretContext& context, int slot) const { return nullptr; }
  // Whether the slot's muzzle aims by itself for the player (true for an invalid slot).
  virtual bool IsSlotAutoAim(const TurretContext& context, int slot) const;
  // The last shot's visibility while its flash is seen (its visibleFireTime), else 0.
  float FiringVisibility() const;
  // The last shot's audibility for as long; both are 0 once the entity is dead.
  float FiringAudibility() const;
  // The larger of its own visibility and its firing visibility.
  float GetEffectiveVisibility() const override;
  // The larger of its own audibility and its firing audibility.
  float GetAudibility() const override;
  // The selected muzzle's "cursorSize", "cursor" and "cursorAim" (a designator's aiming cursor
  // while its laser is on).
  float GetCursorSize() const override;
  const WeaponCursor* GetCursor() const override;
  const WeaponCursor* GetCursorAim() const override;
  // Asked before its AI engages its target: false keeps it from engaging now (a soldier first
  // leaves his cover); true for the plain armed entity.
  virtual bool PrepareToEngage() { return true; }
  // Whether the person can aim through the selected weapon's optics in a visual state (no for
  // the plain armed entity), whether its moves let it use them (yes), and whether the camera
  // may take the weapon's optics field of view (yes).
  virtual bool CanUseOptics(const ObjectVisualState& state, const EntityAI* person) const { return false; }
  virtual bool OpticsAllowedByMoves(const ObjectVisualState& state) const { return true; }
  virtual bool CanShowWeaponOptics() const { return true; }
  // Whether the head-up display shows a person the aim cursor of a seat's weapon slot (-1:
  // none) in a camera mode (0 internal, 1 gunner, 2 external): with a slot in the internal
  // camera its weapon must show it there ("showAimCursorInternal"); not to the seat's gunner
  // while auto-aim is on and the weapon aims by it ("autoAimEnabled"; any weapon without a
  // slot); otherwise yes for the persons of the effective commander, the gunner and the seat's
  // gunner unit, and no for anyone else.
  virtual bool ShowAimCursor(const TurretContext& context, int slot, int cameraMode, const Entity* person) const;
  // Whether it shows the weapon cursor: yes for the plain armed entity.
  virtual bool ShowWeaponCursor(const TurretContext& context, int slot, int cameraMode, const Entity* person) const {
    return true;
  }
  // Where the seat's eyes look in a visual state (world space), where they are turning to, and
  // where its look is turning to: the state's forward for the plain armed entity.
  virtual Vector3 GetEyeDirection(const ObjectVisualState& state, const TurretContext& context) const;
  virtual Vector3 GetEyeDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const {
    return GetEyeDirection(state, context);
  }
  virtual Vector3 GetLookDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const;
  // Starts the preparation of a throw with the slot's weapon; false when none was prepared
  // (nothing but a soldier throws).
  virtual bool PrepareThrow(const TurretContext& context, int slot) { return false; }
  // ---- Recoil, fire stress, firing geometry and cover answers a person gives in his own way
  // The aim's recoil turn speeds (pitch, yaw) and the shift of the weapon's recoil.
  virtual void SetRecoilSpeed(float pitch, float yaw, float shift) {}
  // Fire landing at `point` with a strength; nothing for an entity that does not tire.
  virtual void ApplyFireStress(const Vector3& point, float strength) {}
  // Whether the other is ahead of the entity going the same way (`offset` from the caller to
  // the entity): their directions point the same way.
  virtual bool IsInFrontOf(const Vector3& offset, const EntityAIFull& other) const {
    return Orientation().Direction().DotProduct(other.Orientation().Direction()) > 0.0f;
  }
  // How well a direction (the entity's frame) suits the weapon's pitch limits, 0..1; any does.
  virtual float GetFireAngleFactor(const Vector3& direction) const { return 1.0f; }
  // The turn limits (rad) of the AI's gun about the entity's own axis; a full turn.
  virtual void GetGunTurnLimits(float& minTurn, float& maxTurn) const {
    minTurn = -3.14159265f;
    maxTurn = 3.14159265f;
  }
  // Lets the move the entity keeps go; nothing without moves.
  virtual void ReleaseKeptMove() {}
  // Cover: the semaphore that lets the entity leave, whether it just entered a cover (answered
  // once), whether the cover is free, near a point, its kind (2 a cover position, 1 open cover,
  // 0 none) and value, the stance it shows, whether its path's end is reachable, whether it
  // may move while covered and where the cover is.
  virtual void IncCoverSemaphore() {}
  virtual bool ConsumeCoverEntered() { return false; }
  virtual bool IsCoverSemaphoreFree() const { return true; }
  virtual bool IsCoverFree() const { return false; }
  virtual bool IsNearCover(const Vector3& point) const { return false; }
  virtual int GetCoverKind() const { return 1; }
  virtual int GetStanceLevel() const { return 2; }
  virtual bool IsPathEndReachable() const { return false; }
  virtual bool MayMoveInCover() const { return true; }
  virtual Vector3 GetCoverPosition() const { return Position(); }
  // How far the entity has come toward its cover, 0..1; one that needs no cover is in it.
  virtual float GetCoverValue() const { return 1.0f; }
  // Raises the slot's weapon for a throw or a lob; an entity that throws nothing cannot.
  virtual bool AimUpward(TurretContext& context, int slot) { return false; }
  // Aims the slot at the target's aim point through the aim method; whether the weapon points
  // there. Entities that tell their knowledge of the planned shot or turn toward it add that.
  virtual bool AimAndFireAtTarget(TurretContext& context, int slot, EntityAI& target);
  // The player's aiming of the weapon; the plain entity aims as the AI does.
  virtual bool AimWeaponUser(TurretContext& context, int slot, const Vector3& direction) {
    return AimWeapon(context, slot, direction);
  }
  // Aims the current weapon steeply up ahead: the facing's (x, 3, z), normalised.
  bool AimWeaponUp(TurretContext& context);
  // The ballistics computer of the current slot (slot 0 when none is current) against the
  // target: for a muzzle with "ballisticsComputer" 1, a magazine with ammunition and an aim point,
  // the flight of its round from the weapon to the target's aim point relative to the target's
  // and the entity's velocities (SolveBallistics); kept as BallisticsResult (state -1 when it
  // does not apply). Whether a solution exists.
  bool BallisticsComputer(const TurretContext& context, const EntityAI& target);
  const BallisticsSolution& BallisticsResult() const { return ballistics_; }
  // Whether the slot can lock onto the target: by the slot's ammunition (the current slot's for
  // -1), for an empty slot by that of the muzzle's first magazine type (its typical one without
  // a list); false without any.
  bool CanLockTarget(const EntityAI& target, const TurretContext& context, int slot) const;
  // Registers the line the position's weapon covers with the path planning's suppression cache
  // (entity_ai_aim.cpp): at most every 0.2 s, not within 1 s of the position's last shot, and
  // only while the entity moves at 10 m/s or less. The current slot's weapon direction, turned
  // aside by a spread that sweeps with the time and a random part, raised to the terrain slope
  // ahead, runs to the ground, the first object or the weapons' range (at most 150 m); a line
  // longer than 1/32 of a landscape square counts with 0.3 of the ammunition's hit. The weapon
  // point it works out is kept in `kept` for the caller's step.
  void RegisterWeaponCover(TurretContext& context, KeptWeaponPoint* kept = nullptr);
  // Moves or makes the laser designator's target marker of the slot while the designator is
  // on (entity_ai_aim.cpp): the beam from the slot's weapon along its direction ends on the
  // terrain within the object view distance (0.05 m above it) or on the nearest object it meets
  // (0.07 m short of it), neither this entity nor the marker; without an end nothing changes.
  // The marker faces along the beam. A new one is "LaserTargetE", "LaserTargetW" or
  // "LaserTargetC" by the side of the gunner's group (else the entity's): it records that side,
  // gets "Init", joins the world's vehicles and, in a session, is announced.
  virtual void UpdateLaserTarget(TurretContext& context, int slot);
  // Manual missile guidance (missile_guidance.cpp): while the position has a gunner and its last
  // shot is a missile still in the air, the missile steers at the point along the position's
  // current weapon direction, max(1000, distance to the missile + its "maxSpeed") ahead.
  void GuideMissile(TurretContext& context);
  // Whether a shot of the slot at the target may go: bullets and spread shots are held back
  // while a living friendly armed entity with a commanding unit (not the target) stands in the
  // corridor along the weapon within 50 m; other ammunition always may.
  bool IsLineOfFireClear(TurretContext& context, int slot, const Object* target);
  // Whether what a shot of the slot shows and plays is loaded: always for an entity farther
  // than 200 m from the camera or an invalid or empty slot; else the mode's fire sounds, the
  // entity's own resources and its weapon's animations and, within 100 m, the shot's model for
  // 200 m.
  bool AreFireResourcesReady(const TurretContext& context, int slot);
  // The entity's own part of that check.
  virtual bool AreOwnFireResourcesReady(const TurretContext& context, int slot) { return true; }
  // Whether the weapon of the slot is ready to be animated for a shot (its model's animations
  // bound where it is seen); by default always.
  virtual bool IsWeaponAnimReady(const WeaponsState& weapons, int slot) const { return true; }
  // Fires the slot when it is ready: launches the round (LaunchAmmo) and, when one left, runs
  // the after-shot bookkeeping; whether a shot left. Soldiers and vehicles fire their own way.
  virtual bool FireWeapon(TurretContext& context, int slot, Entity* target);
  // What the caller found out about the slot just before it fires, handed down to the launch so
  // that it is not worked out again. It holds for that one call only: nothing keeps it.
  struct FireFacts {
    bool slotReady = false;           // IsSlotReady held for the slot
    bool weaponsFree = false;         // the entity's moves let it use its weapons (soldiers)
    const Vector3* muzzle = nullptr;  // the slot's weapon point (GetWeaponPoint), when known
    const Vector3* direction = nullptr;  // the slot's weapon direction (GetWeaponDirection), when known
    bool targetIsEntityAI = false;    // the target is an EntityAI or none
  };
  // FireWeapon with what `facts` holds taken as found.
  bool FireWeaponWith(TurretContext& context, int slot, Entity* target, const FireFacts& facts);
  // LaunchAmmo of a shot fired here and announced, with what `facts` holds taken as found; the
  // base and the vehicles launch as LaunchAmmo does.
  virtual bool LaunchAmmoWith(TurretContext& context, int slot, EntityAI* target, const FireFacts& facts) {
    return LaunchAmmo(context, slot, target, true, false);
  }

  // ---- Launching shots (entity_ai_fire.cpp). Each routine makes the shot of the slot's
  // magazine through the shot factory, places and speeds it, puts it into the world and notes
  // it as the position's last shot. False when nothing could be fired (dead or upside down, an
  // empty slot, no ammunition, no shot made); true also when the shot is left to the machine
  // that simulates the shooter (a remote shooter without replay). Muzzle positions are model
  // coordinates, directions world ones; `replay` makes a shot another machine reported.
  bool FireShell(TurretContext& context, int slot, const Vector3& muzzle, const Vector3& direction, EntityAI* target,
                 bool announce, bool replay);
  bool FireBullet(TurretContext& context, int slot, const Vector3& muzzle, const Vector3& direction, EntityAI* target,
                  bool announce, bool replay);
  bool FireMissile(TurretContext& context, int slot, const Vector3& muzzle, const Vector3& direction,
                   const Vector3& launchVelocity, EntityAI* target, bool announce, bool replay, bool keepLock);
  bool FireCountermeasure(TurretContext& context, int slot, const Vector3& position, const Vector3& direction,
                          const Vector3& launchVelocity, EntityAI* target, bool announce, bool replay);
  // Countermeasures launched against this entity's primary gunner position while it locks a
  // target: when its current weapon's lock systems share a bit with `lockSystemMask`, a draw at
  // or above cmImmunity^count breaks the lock (`count` launched countermeasures in the air).
  // The launcher's machine calls it for a local locker; a remote one's owner on the network.
  void TakeCounterMeasures(int lockSystemMask, int count);
  // The stepped flight of an unguided rocket of the magazine from `from` to the aim point: its
  // time in seconds (the largest float when it cannot get there) and in `drop` how far it falls
  // below the straight line on the way (0 when it cannot get there).
  static float GetMissileInterceptTime(const MagazineType& magazine, const Vector3& from, const Vector3& aimPoint,
                                       float& drop);
  // Launches the slot's round by its ammunition's simulation: shells, flares, smoke and markers
  // (FireShell; bombs and mines at the feet), bullets and spread shots (FireBullet), missiles
  // and rockets (FireMissile, launched at the initial speed along the weapon), countermeasures.
  // The base fires from the weapon point along the weapon direction.
  virtual bool LaunchAmmo(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay);
  // Where the slot's shots leave (model coordinates) and the way they head (world, unit): the
  // base fires from the model's origin along the entity's heading.
  virtual Vector3 GetWeaponPoint(const TurretContext& context, int slot) const { return Vector3(0.0f, 0.0f, 0.0f); }
  // Where the slot's last round left as a visual state shows it (model coordinates), for the
  // fire effects and sounds of a shot; the base answers the weapon point.
  virtual Vector3 GetWeaponPointInState(const ObjectVisualState& state, const TurretContext& context,
                                        int slot) const {
    return GetWeaponPoint(context, slot);
  }
  // The model position the position's weapon turns about in a visual state; none in the base.
  virtual Vector3 GetWeaponPivot(const ObjectVisualState& state, const TurretContext& context) const {
    return Vector3(0.0f, 0.0f, 0.0f);
  }
  // How well the slot bears on a target when targets are weighed (1 in the base); `cost` may be
  // raised by what firing the slot at it costs.
  virtual float GetTargetAimQuality(const TurretContext& context, int slot, float& cost, const EntityAI* target) const {
    return 1.0f;
  }
  // The way the slot's weapon points (world) in a visual state of this entity; the base points
  // where the state faces. GetWeaponDirection asks it of the entity's own state,
  // GetWeaponDirectionRender of the state that is drawn.
  virtual Vector3 GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context, int slot) const {
    return state.Orientation().Direction();
  }
  Vector3 GetWeaponDirection(const TurretContext& context, int slot) const {
    return GetWeaponDirectionIn(*GetVisualState(), context, slot);
  }
  Vector3 GetWeaponDirectionRender(const TurretContext& context, int slot) const {
    return GetWeaponDirectionIn(RenderVisualState(), context, slot);
  }
  // The way the slot's weapon is drawn pointing (world) in the state that is drawn; the base
  // answers GetWeaponDirectionRender.
  virtual Vector3 GetWeaponDirectionDrawn(const TurretContext& context, int slot) const {
    return GetWeaponDirectionRender(context, slot);
  }
  // Turns the slot's weapon toward the world direction; true when it points there. The plain
  // entity cannot turn its weapons.
  virtual bool AimWeapon(TurretContext& context, int slot, const Vector3& direction) { return false; }
  // How far the AI's aim wanders off (0 for the plain entity), how precisely its present move
  // lets it aim (0.5) and how much its own fire shakes the camera (1).
  virtual float GetAimingError() const { return 0.0f; }
  virtual float GetAimPrecision() const { return 0.5f; }
  virtual float GetFireCameraShake() const { return 1.0f; }
  // The world position and direction of the position's selected muzzle; false when it has none.
  virtual bool GetWeaponMuzzle(const TurretContext& context, Vector3& position, Vector3& direction) const {
    (void)context;
    (void)position;
    (void)direction;
    return false;
  }
  // --- weapon readiness and the idle look (the soldier answers for his selected weapon)
  // Whether the selected weapon may go on the back now; whether it is ready to fire in the
  // present posture; whether its optics see heat. Yes, yes, no for the plain entity.
  virtual bool CanPutWeaponOnBack() const { return true; }
  virtual bool IsWeaponReady() const { return true; }
  virtual bool HasThermalOptics() const { return false; }
  // Cuts a running idle look short (something caught the unit's eye); nothing to cut here.
  virtual void InterruptIdleLook() {}
  // The object whose machine makes the shots of a position in automatic fire modes: its gunner,
  // for the classes that seat gunners; the plain entity fires its own seat.
  virtual const Object* GunnerOf(const TurretContext& context) const { return this; }
  // The seen and heard side of a shot of the slot: weapon heat, what the AI notices of the
  // shooter, the target bursts go on at, and the "Fired" and "FiredNear" events. A prepared shot
  // is launched first. False for a slot out of range or a magazine that is not the slot's.
  virtual bool FireEffects(TurretContext& context, int slot, Magazine* magazine, EntityAI* target,
                           const ShotRequest* prepared);
  // Which muzzle flash, smoke and light a class shows for its shots.
  enum class MuzzleEffectsClass { None, TankOrCar, Motorcycle, Helicopter, Airplane, Soldier };
  virtual MuzzleEffectsClass GetMuzzleEffectsClass() const { return MuzzleEffectsClass::None; }
  // Where the running muzzle effects of the position show and how their smoke moves: `position`
  // comes in as the weapon point in the world, the smoke at the entity's speed, full density.
  virtual void MuzzleEffectsMotion(const TurretContext& context, Vector3& position, Vector3& speed,
                                   float& density) const {
    (void)context;
    (void)position;
    speed = Speed();
    density = 1.0f;
  }
  // Moves the running muzzle effects of a position without a turret (flash, smoke, the machine
  // gun's light) with its weapon for the step: at the current slot's weapon point, the smoke
  // as MuzzleEffectsMotion says.
  virtual void StepMuzzleEffects(TurretContext& context, WeaponsState& weapons, float dt);
  // Starts the position's muzzle effects for a shot of the slot's magazine by the class: shells
  // flash and smoke from cannons, bullets show the machine-gun effect; only while the entity is
  // in the camera's view.
  void StartMuzzleEffects(TurretContext& context, int slot, const Magazine& magazine);
  // What the last shot showed (the ammunition's visibleFire, audibleFire, visibleFireTime) and
  // at whom it went.
  float LastShotVisibility() const { return lastShotVisible_; }
  float LastShotAudibility() const { return lastShotAudible_; }
  float LastShotVisibleTime() const { return lastShotVisibleTime_; }
  Object* LastShotTarget() const { return lastShotTarget_.GetLink(); }
  // A value drawn anew with every shot that spreads the AI's fire timing.
  float FireTimingRandom() const { return fireTimingRandom_; }
  // Draws that value anew (after each shot).
  void RerollFireRandom();
  // When the entity last fired at its commander's assigned target (the time it was built
  // until then).
  Time LastShotAtAssignedTargetTime() const { return lastShotAtAssignedTarget_; }
  // ---- Attack and fire state kept in saved games (entity_ai_archive.cpp): the attack
  // positions, the fire state (kFireInit..kFireDone) and when it moves on, when targets were
  // last looked for and tracked, the camera's interest and the suppressive fire mode
  // (kSuppressNo..kSuppressIntense) with the time it lasts until.
  enum FireState { kFireInit = 0, kFireAim = 1, kFireAimed = 2, kFireDone = 3 };
  enum SuppressiveFire { kSuppressNo = 0, kSuppressAuto = 1, kSuppressYes = 2, kSuppressIntense = 3 };
  Vector3 attackAggresivePos{0.0f, 0.0f, 0.0f};
  Vector3 attackEconomicalPos{0.0f, 0.0f, 0.0f};
  // The target record the entity's attack is set on (the fighting command machines set and
  // clear it through their fire services), when it was set and when its candidate places were
  // last tried again; the near firing place is attackAggresivePos, the second one
  // attackEconomicalPos.
  LLink<TargetNormal> attackTarget;
  Time attackStartTime{now - 60.0f};
  Time attackRefreshTime{now - 60.0f};
  // The best attack results the AI's search found at the near and the second firing place:
  // the share destroyed, the gain, the ammunition's cost, the risk and the slot (cleared: all
  // zero and slot -1).
  struct AttackScore {
    float damage = 0.0f, gain = 0.0f, cost = 0.0f, risk = 0.0f;
    int weapon = -1;
  };
  AttackScore attackBestNear;
  AttackScore attackBestSecond;
  int fireState = kFireDone;
  // A new entity's fire state may move on at once, and its targets are due to be looked for
  // and tracked at once.
  Time fireStateDelay{now - 60.0f};
  Time newTargetsTime{Time::kMin};
  Time trackTargetsTimeEn{Time::kMin};
  Time trackTargetsTimeFr{Time::kMin};
  float cameraInterest = 0.0f;
  int useSuppressiveFire = kSuppressNo;
  Time suppressUntil{Time::kMin};
  // The random aim factor and the time it is drawn anew (GetRandomAimFactor).
  float randomAimFactor = 0.0f;
  Time randomAimFactorTime{Time::kMin};
  // ---- Recoil. Starts the "CfgRecoils" curve of that name (made on first use) with the factor.
  void StartRecoil(const char* name, float factor);
  // A curve with fewer than two points, or whose last point lies at time 0 or before, is
  // ignored, and so is any curve while the running one has a larger factor; otherwise it runs
  // from now with the factor and three random factors in [0.5, 1.5). Whether it was taken.
  virtual bool StartRecoilFunction(RecoilFunction* function, float factor);
  // The recoil coefficient of a shot and whether the mode's prone recoil applies: 0.5 and no
  // for vehicles; soldiers follow their posture.
  virtual void RecoilPosture(float& coef, bool& prone) const {
    coef = 0.5f;
    prone = false;
  }
  // The running recoil curve (null when none runs or it has ended), its factor and its three
  // random factors.
  RecoilFunction* RunningRecoil() const;
  float RunningRecoilFactor() const { return runningRecoilFactor_; }
  float RunningRecoilRandom(int i) const { return runningRecoilRandom_[i]; }
  // The time of the running curve, in seconds since it started.
  float RunningRecoilTime() const;
  // The countermeasures this entity launched that still exist.
  int LaunchedCounterMeasureCount() const;
  // The countermeasures this entity launched (those gone read null until cleaned).
  std::vector<SoftLink<Entity>>& LaunchedCounterMeasures() { return launchedCounterMeasures_; }
  // The saved entity: the keys of EntityAI, then (outside the transfer versions) the shot time
  // at the assigned target and the position history, then its own weapons state.
  LSError Serialize(ParamArchive& ar) override;
  // The general update is 95: the armed entity's items, then the fire target (none is kept:
  // sent as none) and the weapons, worked by the driver's person. A damage update whose
  // armed part answers 1 gives 0.
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;
  // The bookkeeping after a shot of slot k: shot time, burst, reload and ammunition; a remote
  // position asks its owner to take the same rounds. False for a slot outside the slots.
  bool OnWeaponFired(TurretContext& context, int slot, Entity* target);
  const Vector3& MainLightDirection() const { return mainLightDir_; }
  // Switches each reflector light the entity made by ReflectorLit (the step runs it; the lamp
  // selections follow the same test when drawn).
  void UpdateReflectorLightStates();

private:
  Vector3 mainLightDir_{0.0f, -1.0f, 0.0f};
  // What the per-frame step reads every frame, kept together in the cache line before the
  // weapons (whose heat leads them): the decoys launched, the ring's write index and check time
  // and the reflectors.
  std::vector<SoftLink<Entity>> launchedCounterMeasures_;
  int trackIndex_ = 0;
  // The ring holds real positions (set by ResetTrail or a loaded game).
  bool trailStarted_ = false;
  float lastTrackTime_ = 0.0f;
  // The first look at the track falls somewhere in the first period, so that entities made
  // together do not all sample in the same frame.
  float nextTrackCheck_ = ArmedNowSeconds() + kTrackCheckPeriod * GRandGen.RandomValue();
  AutoArray<ReflectorGroup> reflectorGroups_;
  // Handed out through contexts, which may change it: the entity keeps it mutable.
  mutable WeaponsState weapons_;
  Vector3 track_[kTrackSize];
  DriveMemory drive_;
  float rearmRemainder_ = 0.0f;
  // The shot bookkeeping of entity_ai_fire.cpp.
  float lastShotVisible_ = 0.0f, lastShotAudible_ = 0.0f, lastShotVisibleTime_ = 0.0f;
  SoftLink<Object> lastShotTarget_;
  float fireTimingRandom_ = 0.0f;
  Time lastShotAtAssignedTarget_{now};
  Ref<RecoilFunction> runningRecoil_;
  Time runningRecoilStart_;
  float runningRecoilFactor_ = 0.0f;
  float runningRecoilRandom_[3] = {1.0f, 1.0f, 1.0f};
  // The fire-effect steps of FireEffects: the shot sound, the recoil and the events.
  void StartShotSound(TurretContext& context, int slot, const Magazine& magazine);
  void StartShotRecoil(const MagazineSlot& slot);
  void RaiseFiredEvents(WeaponsState& weapons, const MagazineSlot& slot, const Magazine& magazine);
  // A spent case of the ammunition's "cartridge" type leaves the slot (GetCartridgePos) when
  // the camera is within 100 m and the entity is simulated at its finest for the camera.
  void EjectCartridge(const TurretContext& context, int slot, const AmmoType& ammo);
  // The launched countermeasure decoys the missiles coming at this entity and the locks on it
  // whose lock systems share a bit with its own.
  void DecoyWithCounterMeasure(Entity& countermeasure);
  // The shot of a launch routine after the prologue: made, or why not.
  bool LaunchPrologue(TurretContext& context, int slot, EntityAI* target, bool replay, bool withTracer,
                      bool fireTimeFirst, Ref<Entity>& shot, bool& leftToOwner);
  void LaunchEpilogue(TurretContext& context, Entity& shot, EntityAI* target, bool announce);
  BallisticsSolution ballistics_;
  SoftLink<EntityAI> autoAimTarget_;
  // With the announce flag, in a network session: the shot's creation goes to the other
  // machines (into their fast list), which fly their own copies of it.
  static void AnnounceShot(Entity& shot, bool announce);
};

// Advances the weapons of every position it visits by one step of `deltaT` seconds; never stops
// the walk.
// Loads every muzzle of each position (LoadAllMuzzles); never stops the walk.
class AutoReloadFunc : public ITurretFunc {
public:
  explicit AutoReloadFunc(bool instant) : instant_(instant) {}
  bool operator()(EntityAIFull& entity, TurretContext& context) override {
    if (context.weapons) entity.LoadAllMuzzles(*context.weapons, instant_);
    return false;
  }

private:
  bool instant_;
};

// Keeps the weapon sounds of every position it visits at their weapons; never stops the walk.
class WeaponsSoundFunc : public ITurretFunc {
public:
  bool operator()(EntityAIFull& entity, TurretContext& context) override {
    entity.UpdateWeaponSounds(context);
    return false;
  }
};

// Stops and lets go of the weapon sounds of every position it visits; never stops the walk.
class WeaponsUnloadSoundFunc : public ITurretFunc {
public:
  bool operator()(EntityAIFull& /*entity*/, TurretContext& context) override {
    if (context.weapons) context.weapons->UnloadSounds();
    return false;
  }
};

class SimulateWeaponActivityFunc : public ITurretFunc {
public:
  explicit SimulateWeaponActivityFunc(float deltaT) : deltaT_(deltaT) {}
  bool operator()(EntityAIFull& entity, TurretContext& context) override {
    entity.SimulateWeaponActivity(context, deltaT_);
    return false;
  }

private:
  float deltaT_;
};

// Installs the type classes of this library into the type registry (idempotent).
void RegisterArmedEntityKinds();
