#pragma once

// Weapon types, muzzles and fire modes. A WeaponType is one class of CfgWeapons (names, model,
// the kind of item, lock behaviour, its muzzles); a MuzzleType one muzzle of it (the magazine
// types it accepts, its fire modes, reload sounds and times, optics and AI aiming values), a
// MuzzleTypeLaser a muzzle that can carry a laser pointer; a WeaponModeType one fire mode of a
// muzzle (burst, reload time, dispersion, recoil, when the AI uses it). Muzzles and modes belong
// to their weapon; weapons come from the weapon type bank.
//
// Main thread only.

#include <cstdint>

#include "config/main/sound_pars.hpp"
#include "config/strings/enum_names.hpp"
#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "model/animation/animation_section.hpp"
#include "model/lod_shape.hpp"
#include "sim/armed/sound_lists.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/weapons/optics_modes.hpp"
#include "sim/armed/weapons/weapon_cursor.hpp"

class AnimationHolder;
class AnimationRT;
class AnimationSource;
class Skeleton;
class WeaponObject;
class Entity;
class LODShapeWithShadow;
class Texture;
class WeaponType;
struct MagazineSlot;

// The kind of item a weapon is ("simulation"): "Weapon" 0 .. "CMLauncher" 8.
enum WeaponSimulation {
  WSWeapon = 0, WSBinocular, WSNVGoggles, WSItemWatch, WSItemCompass, WSItemGPS, WSItemRadio, WSItemMap, WSCMLauncher
};
const ValueNameEntry* WeaponSimulationNames();

// The light of a weapon's flash light.
class FlashLigthInfo : public RefCount {
public:
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  Color ambient{1.0f, 1.0f, 1.0f, 1.0f};
  // Memory point names of the light's position and of the point it shines from.
  RStringCT position, direction;
  float brightness = 0.0f;
  // Resolved from the weapon's model when it binds.
  Vector3 resolvedPosition{0.0f, 0.0f, 0.0f};
  Vector3 resolvedDirection{0.0f, 0.0f, 1.0f};
  Vector3 scale{1.0f, 1.0f, 1.0f};
  float angle = 0.0f;

  // Reads the seven keys; false (no flash light) unless the entry is a class of exactly seven
  // entries.
  bool Load(const ParamEntryPtr& cls);
};

class WeaponModeType : public RefCount {
public:
  // A mode known only by its name (not loaded).
  explicit WeaponModeType(const char* name = "") : name_(name ? name : "") {}
  // Reads the mode's class; the mode takes the class's name.
  void Load(const ParamEntryPtr& cls);
  // Requests the waves of the begin sounds; whether all are ready (an empty list is).
  bool BeginSoundsReady() const;
  const RStringCT& GetName() const { return name_; }
  // The distance the mode is best used at: minRange, unless midRangeProbab exceeds
  // minRangeProbab; then maxRange when midRangeProbab is also below maxRangeProbab, else
  // midRange. `probability`, when given, gets the hit probability of the chosen distance.
  float GetPreferredRange(float* probability = nullptr) const;
  // The hit probability at a distance: 0 outside minRange..maxRange, linear between the three
  // ranges' probabilities inside.
  float GetProbabilityAt(float distance) const;
  // The best hit probability anywhere in near..far: 0 when the mode's ranges miss the interval;
  // else the larger of the two ends' values (an end beyond the mode's own range takes that
  // range's probability), or midRangeProbab when midRange lies strictly inside and is no worse.
  float GetBestProbability(float nearDistance, float farDistance) const;

  ParamEntryPtr configClass;
  RStringCT displayName;
  int multiplier = 0;
  int burst = 0;
  SoundProbabList soundBegin;
  float soundBeginTime = 0.0f;
  float reloadTime = 0.0f;
  float dispersion = 0.0f;
  RStringCT recoil, recoilProne;
  float aiRateOfFire = 0.0f, aiRateOfFireDistance = 0.0f;
  bool soundContinuous = false, soundBurst = false, autoFire = false, useAction = false, showToPlayer = false;
  RStringCT useActionTitle;
  float minRange = 0.0f, minRangeProbab = 0.0f, midRange = 0.0f, midRangeProbab = 0.0f, maxRange = 0.0f,
        maxRangeProbab = 0.0f;
  // How the AI's wish to use the mode grows below midRange and falls above it, per metre.
  float slopeLow = 0.0f, slopeHigh = 0.0f;
  float artilleryDispersion = 0.0f, artilleryCharge = 0.0f;

private:
  RStringCT name_;
};

class MuzzleType : public RefCount, public LODShapeLoadHandler {
public:
  // A muzzle known only by its name (not loaded).
  explicit MuzzleType(const char* name = "") : name_(name ? name : "") {}
  ~MuzzleType() override;
  // Reads the muzzle's class (the weapon's own for a "this" muzzle); the muzzle takes the
  // class's name.
  void Load(const ParamEntryPtr& cls, WeaponType* weapon);
  const RStringCT& GetName() const { return name_; }
  // Whether the muzzle takes magazines of that very type.
  bool CanUseMagazine(const MagazineType* type) const;
  // Forwarded to one of the muzzle's optics modes (nothing for an index outside them).
  void InitVisionMode(int opticsMode, int& mode, int& thermal) const;
  void NextVisionMode(int opticsMode, int& mode, int& thermal) const;

  // ---- Binding to the weapon's model (null for a weapon without one): the optics model, the
  // cursors and the memory points of the muzzle, its laser, its sight cameras, its cartridge
  // ejection and its flash light. Coinciding or missing points give the fallback directions
  // with a report line.
  virtual void InitShape(const WeaponType& weapon, const LODShape* model);
  void InitOpticsPoints(const WeaponType& weapon, const LODShape* model);
  virtual void DeinitShape();
  virtual float GetCursorSize() const { return cursorSize; }
  virtual const WeaponCursor& GetCursor() const { return cursor; }
  // The aiming cursor; a muzzle with a laser pointer has its own while the laser is on.
  virtual const WeaponCursor& GetAimCursor(bool laserOn) const { return cursorAim; }
  // The optics model's reactions: a loaded model draws its first level's textures at the
  // interior usage level and carries the special flag 0x800000; the fire animation
  // (`selectionFireAnim`) binds to it and follows its levels.
  void ShapeLoaded(LODShape* shape) override;
  void ShapeUnloaded(LODShape* shape) override;
  void LevelLoaded(LODShape* shape, int level) override;
  void LevelUnloaded(LODShape* shape, int level) override;
  WeaponCursor cursor, cursorAim;
  float cursorSize = 0.0f;
  Ref<LODShapeWithShadow> opticsModel;
  bool modelOpticsGiven = false;
  // The fire animation's section in the optics model.
  AnimationSection fireAnimation;

  ParamEntryPtr configClass;
  RStringCT displayName;
  float magazineReloadTime = 0.0f;
  SoundPars drySound, reloadSound, reloadMagazineSound;
  SoundProbabList soundBullet;
  float drySoundLength = 0.0f, reloadSoundLength = 0.0f, reloadMagazineSoundLength = 0.0f;
  float aiDispersionCoefX = 0.0f, aiDispersionCoefY = 0.0f;
  float fireSpreadAngle = 0.0f;
  bool soundContinuous = false, enableAttack = false, optics = false, showEmpty = false, autoReload = false,
       backgroundReload = false;
  uint8_t forceOptics = 0;
  bool autoAimEnabled = false, showAimCursorInternal = false, showSwitchAction = false;
  int canLock = 0;
  int ballisticsComputer = 0;
  // Selection priority; 0 also shows the switch action.
  int primary = 0;
  bool useAsBinocular = false;
  // Points of the weapon model (bound with it): muzzle, muzzle end, laser, cartridge ejection.
  Vector3 muzzlePos{0.0f, 0.0f, 0.0f}, muzzleDir{0.0f, 0.0f, 1.0f}, muzzleEnd{0.0f, 0.0f, 0.0f};
  Vector3 irLaserPos{0.0f, 0.0f, 0.0f}, irLaserDir{0.0f, 0.0f, 1.0f};
  Vector3 cartridgePos{0.0f, 0.0f, 0.0f}, cartridgeVel{0.0f, 0.0f, 0.0f};
  int cartridgePosIndex = -1, cartridgeVelIndex = -1;
  AutoArray<Ref<WeaponModeType>> modes;
  // The magazine types the muzzle accepts, the first of them typical.
  AutoArray<Ref<MagazineType>> magazines;
  Ref<MagazineType> typicalMagazine;
  Ref<FlashLigthInfo> flashLight;
  AutoArray<OpticsModePars> opticsModes;
  bool hasThermalVision = false;
  float irDistance = 0.0f;
  // Whether the class has `OpticsModes` (else its own keys make its one optics mode).
  bool hasOpticsModes = false;

private:
  RStringCT name_;
};

class MuzzleTypeLaser : public MuzzleType {
public:
  using MuzzleType::MuzzleType;
  void InitShape(const WeaponType& weapon, const LODShape* model) override;
  void DeinitShape() override;
  const WeaponCursor& GetAimCursor(bool laserOn) const override { return laserOn ? cursorAimOn : cursorAim; }
  WeaponCursor cursorAimOn;
};

class WeaponType : public RefCount, public LODShapeLoadHandler {
public:
  // A weapon known only by its class name (not loaded).
  explicit WeaponType(const char* name);
  ~WeaponType() override;
  WeaponType(const WeaponType&) = delete;
  WeaponType& operator=(const WeaponType&) = delete;

  // Reads CfgWeapons >> name with its muzzles and their modes.
  void Load(const char* name);
  const RStringCT& GetName() const { return name_; }
  // `picture`, else the class name.
  const RStringCT& GetPictureName() const { return picture.IsEmpty() ? name_ : picture; }
  // The largest maxRange of the fire modes of its muzzles (0 without modes).
  float GetMaxRange() const;

  // ---- Model binding. Users of the weapon (a weapons state that holds it, a dropped weapon, a
  // proxy on a soldier) hold a shape use; the first takes the model (`model` from the shape
  // bank, or one made in code) and binds the muzzles to it whenever it is loaded, the last lets
  // it go. The model may load and unload again while in use: each time the muzzles bind anew.
  void AddShapeUse();
  void AddShapeUse(LODShape* model);
  void ReleaseShapeUse();
  int GetShapeUses() const { return shapeUses_; }
  // The object that shows the model while the weapon is in use (null otherwise or without a
  // model) and its model.
  WeaponObject* GetModelObject() const { return modelObject_.GetRef(); }
  LODShape* GetModelShape() const;
  // The model's reactions. Loaded: the model keeps the origin of its file, the fire animation
  // binds, the skeleton it names is bound, the weapon's animations are built from its
  // `Animations` class (unless the model brings its own) with one source each, the heat values
  // of the class go into the model, the muzzles bind and the hand animations are made.
  // Unloaded: all of that is released. The levels carry the fire animation and the weapon's
  // own animations.
  void ShapeLoaded(LODShape* shape) override;
  void ShapeUnloaded(LODShape* shape) override;
  void LevelLoaded(LODShape* shape, int level) override;
  void LevelUnloaded(LODShape* shape, int level) override;

  // The source of a model animation by name (without case): "revolving", "reload",
  // "reloadmagazine" and "isempty" read the slot of the entity's own weapons that shows this
  // weapon; "time" and the clock hands as for every type; any other name is reported
  // ("%s - unknown animation source %s") and animates by time.
  Ref<AnimationSource> CreateAnimationSource(const char* name) const;
  // The animations that move the model (the model's own set, else the weapon's; null while
  // none is bound) and the source of each, in the same order.
  const AnimationHolder* GetAnimations() const;
  const AutoArray<Ref<AnimationSource>>& GetAnimationSources() const { return animationSources_; }
  // The first hand animation made for that skeleton (`handAnim`), null when none.
  AnimationRT* FindHandAnimation(const Skeleton* skeleton) const;
  int NHandAnimations() const { return handAnimations_.Size(); }
  // The section of the model that `selectionFireAnim` names.
  AnimationSection fireAnimation;

  ParamEntryPtr configClass;
  int scope = 0;
  RStringCT displayName, nameSound, picture, libTextDesc, model;
  // A WeaponSimulation, or the table's not-found value for an unknown name.
  int simulation = 0;
  Ref<Texture> uiPicture;
  int type = 0;
  bool shotFromTurret = false;
  bool canDrop = true;
  float dexterity = 1.0f;
  float value = 1.0f;
  float fireLightDuration = 0.0f, fireLightIntensity = 0.0f;
  float htMin = 0.0f, htMax = 0.0f, afMax = 0.0f, mfMax = 0.0f, mFact = 0.0f, tBody = 0.0f;
  bool thermalGiven = false;
  AutoArray<Ref<MuzzleType>> muzzles;
  AutoArray<RStringCT> weaponInfoType;
  float weaponLockDelay = 0.0f;
  int weaponLockSystem = 0;
  float cmImmunity = 0.0f;
  SoundPars lockingTargetSound, lockedTargetSound;

private:
  RStringCT name_;
  int shapeUses_ = 0;
  Ref<WeaponObject> modelObject_;
  // The weapon's own animations (built for a model that brings none) and the sources of the
  // animations that move the model.
  OwnedPtr<AnimationHolder> animations_;
  AutoArray<Ref<AnimationSource>> animationSources_;
  AutoArray<Ref<AnimationRT>> handAnimations_;
};

// A reference to a weapon type in a saved game: the class name under "name"; loading resolves it
// through the weapon type bank (none for a read error or an empty name).
LSError SerializeWeaponType(ParamArchive& ar, Ref<WeaponType>& type);

// The value of a weapon-model source for the slot that shows the weapon: "revolving" the
// cartridges plus the reload progress (0..1) over the magazine type's count; "reload" that
// progress; "reloadmagazine" the slot's reload state plus the magazine change's share (0 when
// the change has no length), at most 1; "isempty" 1 without cartridges. 0 for a slot without a
// magazine.
enum WeaponSourceKind { WSKRevolving, WSKReload, WSKReloadMagazine, WSKIsEmpty };
float WeaponSourcePhase(WeaponSourceKind kind, const MagazineSlot* slot);

