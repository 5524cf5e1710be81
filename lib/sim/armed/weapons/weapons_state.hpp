#pragma once

// The arsenal of one weapon position: weapon, muzzle, fire-mode and magazine types, magazines,
// the flat list of magazine slots and the selected slot, the counter-measures selection, the
// heat of the weapon classes and the position's shot and lock times; and the context through
// which code reaches one position of an armed entity.
//
// Slot order: for each weapon, for each of its muzzles, one slot per fire mode of the muzzle.
// The slots of one muzzle are consecutive and share one magazine, so code that works muzzle by
// muzzle jumps over the muzzle's mode count.
//
// Main thread only.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "config/archive/param_archive.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/effects/particles/cloudlet_sources.hpp"

class Entity;
class EntityAIFull;
class Object;
class Person;
class RandomGenerator;
class Turret;
class TurretType;

// The generator every draw of the weapons code takes (the global one unless a caller installed
// another); installing null restores the global one. Answers the previous one.
RandomGenerator& WeaponsRandom();
RandomGenerator* SetWeaponsRandom(RandomGenerator* generator);

// The weapon `type` bits: 1 primary, 2 hand gun, 4 secondary; any of bits 17..20 marks an item.
constexpr int kWeaponTypePrimary = 1;
constexpr int kWeaponTypeHandGun = 2;
constexpr int kWeaponTypeSecondary = 4;
constexpr int kWeaponTypeItemMask = 0x1E0000;

// A missile the shooter steers: missile simulation with a control range of 10 m or more.
inline bool IsGuidedMissile(const AmmoType* ammo) {
  return ammo && ammo->simulation == AmmoShotMissile && ammo->maxControlRange >= 10.0f;
}

// The magazine loaded in a muzzle for one of its fire modes.
struct MagazineSlot {
  Ref<Magazine> magazine;  // null while the muzzle is empty
  Ref<WeaponType> weapon;
  Ref<MuzzleType> muzzle;
  Ref<WeaponModeType> weaponMode;
  // Index into the muzzle's optics modes.
  int32_t opticsMode = 0;
  // How far the weapon has reloaded, 0..1 of its reloading time; 0 when the slot is built or
  // given a magazine.
  float reloadState = 0.0f;
  // The discrete zoom and zeroing steps of the current optics mode.
  int32_t discreteIndex = 0;
  int32_t discreteDistanceIndex = 0;
};

// A weapon sound that plays for as long as its mode keeps firing, with the simulation time in
// seconds it was last kept on and the slot that fires it.
struct ContinuousWeaponSound {
  Ref<AbstractWave> wave;
  float time = 0.0f;
  int slot = -1;
};

// What a slot's fire sound keeps from shot to shot: the weapon's world position and the mode's
// reload time at the last shot, and the shots of the running series (the first shot of a series
// notes its end, 0.5 s later; at most 10 are counted).
struct WeaponFireSoundSource {
  static constexpr int kMaxShots = 10;
  static constexpr float kSeriesTime = 0.5f;
  Vector3 position{0.0f, 0.0f, 0.0f};
  float reloadTime = 0.0f;
  int shots = 0;
  Time seriesEnd;
  // One shot at `at` from `where`.
  void Shot(Time at, const Vector3& where, float modeReloadTime);
  // The series ends once its time has passed.
  void Simulate(Time at);
};

// The timer of a weapon effect that repeats a fixed number of times: each step that falls due
// (its start and its next time passed) creates the effect the first time, restarts it when the
// steps still to come are a multiple of three, and keeps it going otherwise; then one step fewer
// remains and the next is due a period later.
class RepeatingEffectTimer {
public:
  enum class Step { kWait, kCreate, kRestart, kKeep };
  void Start(Time start, float period, int count);
  Step Simulate(Time at);
  int Remaining() const { return remaining_; }

private:
  Time start_;
  Time next_;
  float period_ = 0.0f;
  int remaining_ = 0;
  bool created_ = false;
};

// The vision mode and thermal palette index of one slot.
struct VisionPars {
  int32_t visionMode = 0;
  int32_t tiIndex = 0;
};

class alignas(64) WeaponsState : public SerializeClass {
public:
  // Empty, nothing selected; the last shot lies 120 s before now.
  WeaponsState();
  ~WeaponsState() override;
  WeaponsState(const WeaponsState&) = delete;
  WeaponsState& operator=(const WeaponsState&) = delete;

  // What the weapon step asks of every position at each step (is there anything to do, the
  // heat) lies first, in the object's first two cache lines.
  std::vector<MagazineSlot> magazineSlots;
  // The playing continuous fire sounds of the position.
  std::vector<ContinuousWeaponSound> continuousSounds;
  // The position's last shot while it flies.
  SoftLink<Object> lastShot;
  // The laser designator's target marker while it exists, and the target the position's lock
  // warning was last given to.
  SoftLink<Object> laserTarget;
  SoftLink<Object> lockWarned;
  bool laserTargetOn = false;
  // The entity's every step cools them.
  float primaryHeatFactor = 0.0f;
  float secondaryHeatFactor = 0.0f;
  float handGunHeatFactor = 0.0f;
  // Slot indices, -1 for none.
  int32_t currentWeapon = -1;
  // The fire state handed between gunner and commander: at what (the target's object), who is
  // ordered to fire, with which weapon, and the target's state when the order was given.
  SoftLink<Object> fireTarget;
  SoftLink<Object> fireGunner;
  int32_t fireMode = -1;
  bool firePrepareOnly = true;
  bool fireCommanded = false;
  int32_t fireInitState = 0;
  std::vector<Ref<WeaponType>> weapons;
  // A magazine may sit here without being loaded in any slot.
  std::vector<Ref<Magazine>> magazines;
  // One pair per slot, at least as long as the slots.
  std::vector<VisionPars> visionPars;
  // Slot indices too, -1 for none.
  int32_t forceFireWeapon = -1;
  int32_t currentCounterMeasures = -1;
  // The bag the position's soldier carries (none when empty).
  Ref<Entity> backpack;
  // The muzzle effects the shots start: flash, smoke, the machine-gun light and smoke, the
  // frame until which and the time since which the machine-gun fire shows, and its phase.
  WeaponFireSource gunFire{0.05f};
  WeaponCloudsSource gunClouds{0.05f};
  WeaponLightSource mGunFire;
  WeaponCloudsSource mGunClouds{0.05f};
  int32_t mGunFireUntilFrame = 0;
  Time mGunFireTime{Time::kMin};
  int32_t mGunFirePhase = 0;
  Time lastShotTime;
  // Set by each launch: when the position's fire state may change again.
  Time fireStateTime;
  // The factor on the initial speed of the next thrown round (1 after each throw).
  float throwSpeedFactor = 1.0f;
  Time creationTime;
  // When the position last registered the line its weapon covers (its creation until then).
  Time lastCoverTime;
  // The earliest time at which the current weapon counts as locked on `lockTarget`.
  Time lockReadyTime;
  float targetAimed = 0.0f;
  Ref<RefCount> lockTarget;
  // The three times from which the position's weapons are ready to fire again.
  Time readyTimes[3];
  // The playing shot-reload and magazine-change sounds of the position (null, or terminated,
  // while none plays).
  Ref<AbstractWave> reloadSound;
  Ref<AbstractWave> reloadMagazineSound;
  // The shot sound each slot last started (grown to reach the slot that fires).
  std::vector<Ref<AbstractWave>> shotSounds;
  // The click each slot last made when it could not fire (grown to reach that slot).
  std::vector<Ref<AbstractWave>> drySounds;
  // Each slot's fire-sound source (grown to reach the slot that fires).
  std::vector<WeaponFireSoundSource> fireSoundSources;
  // The slot's fire-sound source, the array grown to reach it (the slot must not be negative).
  WeaponFireSoundSource& FireSoundSource(int slot);
  // Stops and lets go of the position's shot, click, continuous and reload sounds.
  void UnloadSounds();
  // Gives every playing continuous sound the time (seconds) and forgets the finished ones.
  void KeepContinuousSounds(float time);

  // ---- Muzzle effects
  // Reads the type's "GunFire", "GunClouds" and "MGunClouds" classes (a missing class keeps
  // the built-in look).
  void LoadMuzzleEffects(const ParamEntryPtr& typeClass);
  // The flash: fire clouds for 0.1 s with a light of intensity 1.
  void StartFlash() { gunFire.Start(0.1f, 1.0f, false); }
  // Gun smoke for `time` seconds.
  void StartClouds(float time) { gunClouds.SetTimeToLive(time); }
  // The machine-gun effect of a shot of `weapon`: its smoke for 0.1 s, its light when the
  // weapon's light duration and intensity (the defaults without a weapon) are both positive,
  // shown until the next frame and for 0.05 s, in a phase other than the last one.
  void StartMGunEffect(const WeaponType* weapon, float defaultDuration, float defaultIntensity);
  // Whether the machine-gun fire shows in the frame.
  bool IsMGunFireVisible(int frame) const;
  // Steps the running muzzle effects at the world position, their smoke at `speed` and
  // `density`.
  void SimulateMuzzleEffects(const Vector3& position, const Vector3& speed, float dt, float density = 1.0f);
  bool MuzzleEffectsActive() const {
    return gunFire.IsActive() || gunClouds.IsActive() || mGunFire.IsActive() || mGunClouds.IsActive();
  }
  // Whether the position's weapon step (EntityAIFull::SimulateWeaponActivity) has nothing to do
  // here, wherever the position is simulated: no slot (so no timer, forced shot or burst), no
  // continuous sound, no lock warned and no `lockTarget` (the position's lock-warning target)
  // to warn or aim at, no shot in flight, the designator off and no marker left; the entity's
  // own seat (`ownSeat`) also has no muzzle effect running. Conservative: a false answer only
  // means the step must run.
  bool ActivityAtRest(const Object* lockTarget, bool ownSeat) const {
    return magazineSlots.empty() && continuousSounds.empty() && !lockTarget && lockWarned.IsNull() &&
           lastShot.IsNull() && !laserTargetOn && laserTarget.IsNull() && !(ownSeat && MuzzleEffectsActive());
  }

  // ---- Adding and removing; the owner (the entity at the position) may be null.
  // The weapon's index in `weapons`, or -1: a weapon the living owner already carries is
  // refused with a report. Its muzzles get one slot per mode, loaded with the best magazine
  // carried when loadMagazines is set.
  int AddWeapon(EntityAIFull* owner, WeaponType* weapon, bool loadMagazines, bool notify);
  int AddWeaponByName(EntityAIFull* owner, const char* name, bool loadMagazines, bool notify);
  // Removes the weapon and its slots; with reselect the best weapon is selected again.
  void RemoveWeapon(EntityAIFull* owner, const WeaponType* weapon, bool reselect);
  void RemoveWeaponByName(EntityAIFull* owner, const char* name, bool reselect);
  // Every weapon (all) or every weapon that is no item, and every slot.
  void RemoveAllWeapons(EntityAIFull* owner, bool all);
  // Removes the items (and empty entries) from `weapons`; the slots stay.
  void RemoveAllItems();
  // The magazine's index in `magazines`; with autoLoad the first slot whose muzzle takes it and
  // is empty (or holds an empty magazine) is offered a reload.
  int AddMagazine(EntityAIFull* owner, Magazine* magazine, bool autoLoad);
  // A new full magazine of the class, or -1 for a class that does not exist.
  int AddMagazineByName(EntityAIFull* owner, const char* name);
  // Takes the magazine out of the list and empties every slot that holds it.
  void RemoveMagazine(EntityAIFull* owner, const Magazine* magazine);
  void RemoveMagazineByName(const char* name);
  void RemoveMagazinesByName(const char* name);
  void RemoveAllMagazines();
  // Loads the magazine into every slot of the muzzle (reported and refused when the muzzle does
  // not take its type).
  void LoadMagazineIntoMuzzle(EntityAIFull* owner, const MuzzleType* muzzle, Magazine* magazine);

  // ---- Network update (sim/armed/weapons/weapons_network.cpp). The context's message is a weapons message
  // (NetworkMessageUpdateEntityAIWeapons, 179); `gunner` is the person who works the weapons
  // (null for none). A receipt that is not initial, for a gunner local here, merges the
  // magazines by identity (the local reload timers stay) and keeps the slots; otherwise the
  // magazines and slots are taken as sent. Names are found in the banks, never loaded: an
  // unknown one gives no weapon or magazine and one report line. The first item code other
  // than 0 or 1, else 0.
  int TransferMsg(MessageTransferContext& context, EntityAIFull* owner, const Entity* gunner);
  // The error of this state against the last weapons message sent (the aimed value, the laser
  // and the initial flag do not count).
  float CalculateError(const NetworkMessage& lastSent) const;
  // Fills the state from a type's lists: with `full`, one full magazine per magazine type and
  // every weapon with its best magazines, the muzzles then loaded at once when there is an
  // owner. The heat and the vision pairs start over.
  void Init(const AutoArray<Ref<MagazineType>>& magazineTypes, const AutoArray<Ref<WeaponType>>& weaponTypes,
            EntityAIFull* owner, bool full);

  // ---- The carried bag. Taking one (a bag type only): a local soldier carries it inside him,
  // the one he carried before is laid half a metre in front of him; once he has a bag, his
  // launchers (weapon type flag 4) go into a new weapon holder in front of him. Dropping lays
  // the bag in front of him. Laid things face his heading, stand 0.5 m up, take "Init" and
  // join the world's vehicles. A remote soldier's bag is his owner's to change.
  void TakeBackpack(Entity* bag, EntityAIFull* soldier);
  void DropBackpack(EntityAIFull* soldier);
  // An entity nobody has taken yet (free: inside no container and carried by nothing) becomes
  // the bag and goes inside the soldier (when one is given); a null or taken entity changes
  // nothing.
  void SetBackpack(EntityAIFull* soldier, Entity* bag);
  // Puts a free entity (a bag, a weapon holder) into the world half a metre ahead of the
  // soldier (level, or along his full heading) and half a metre up, facing his heading.
  static void LayInFront(Entity& entity, const EntityAIFull& soldier, bool level);

  // ---- Selection
  void SelectWeapon(EntityAIFull* owner, int index, bool force);
  void SelectCounterMeasures(EntityAIFull* owner, int index, bool force);
  // The first usable loaded counter-measures slot, selected; -1 when none.
  int SelectCountermeasures(EntityAIFull* owner);
  // The next such slot after the current one (wrapping); the current index when none.
  int SelectNextCounterMeasures(EntityAIFull* owner);
  // The highest muzzle `primary` over the slots that may be selected.
  int BestWeaponValue() const;
  // The slot the person should hold (nothing is selected here), -1 when none.
  int SelectBestWeapon(const EntityAIFull* person) const;
  int NextWeapon(const EntityAIFull* person, int from) const;

  // ---- Heat: a shot of a weapon class raises its factor by 1/30 (at most 1); without firing
  // every factor falls by deltaT / 240 (at least 0).
  void UpdateHeat(int typeBits, bool firing, float deltaT);
  // Whether cooling by deltaT leaves every factor as it is: each one at +0 and the step not
  // negative.
  bool HeatAtRest(float deltaT) const {
    const uint32_t bits = std::bit_cast<uint32_t>(primaryHeatFactor) | std::bit_cast<uint32_t>(secondaryHeatFactor) |
                          std::bit_cast<uint32_t>(handGunHeatFactor);
    return bits == 0 && !(deltaT < 0.0f);
  }

  // ---- Magazine choice
  // The fullest non-empty magazine of the preferred type, else of the first of the muzzle's
  // types (skipping the preferred) that has one; -1 when none.
  int FindBestMagazine(const MuzzleType* muzzle, const MagazineType* preferred) const;
  // The fullest magazine of the type holding more than `minimum`; -1 when none.
  int FindMagazine(const MagazineType* type, int minimum) const;
  // Whether the slot is out of ammunition with no other magazine of its type to change to.
  bool SlotNeedsAmmo(int slot) const;
  // Takes min(multiplier, count) from the magazine; the number taken.
  static int ConsumeAmmo(const WeaponModeType* mode, Magazine* magazine);

  // ---- Queries; every one takes an invalid index and answers its empty value.
  int CheckSlot(int index) const { return index >= 0 && index < SlotCount() ? index : -1; }
  int SlotCount() const { return static_cast<int>(magazineSlots.size()); }
  const MagazineSlot* Slot(int index) const {
    return CheckSlot(index) < 0 ? nullptr : &magazineSlots[static_cast<size_t>(index)];
  }
  MagazineSlot* Slot(int index) { return CheckSlot(index) < 0 ? nullptr : &magazineSlots[static_cast<size_t>(index)]; }
  // The selected slot, null when none is selected or the index is outside the slots.
  const MagazineSlot* CurrentSlot() const { return Slot(currentWeapon); }
  const AmmoType* GetSlotAmmo(int index) const;
  // The slot's ammunition only when `magazine` is the one it holds.
  const AmmoType* GetSlotAmmoIfLoaded(int index, const Magazine* magazine) const;
  const WeaponModeType* GetSlotMode(int index) const;
  float GetSlotThrowHoldTime(int index) const;
  float GetSlotMinThrowIntensity(int index) const;
  float GetSlotMaxThrowIntensity(int index) const;
  bool IsSlotThrown(int index) const;
  // A slot without a mode, or whose mode is shown to the player.
  static bool IsSlotUsable(const MagazineSlot& slot) { return !slot.weaponMode || slot.weaponMode->showToPlayer; }
  static bool IsCounterMeasures(const MagazineSlot& slot) {
    return slot.weapon && slot.weapon->simulation == WSCMLauncher;
  }
  // The current slot's vision pair ({0, 0} without one).
  VisionPars GetVisionPars() const;
  // How many vision modes the current slot's optics mode offers (0 without a current slot).
  int VisionModeCount() const;
  bool HasVisionModes() const { return VisionModeCount() > 0; }
  // Steps the current slot's vision pair (thermal palettes first in thermal vision) and gives
  // it to every slot of the same muzzle and optics mode; false when there is nothing to step.
  bool NextVisionMode();
  // Steps the current slot's optics mode (wrapping) when its muzzle has two or more: the
  // discrete steps start over, a vision pair the new mode does not offer becomes its first, and
  // every slot of the muzzle follows. The person's camera re-initialises through `owner`.
  void NextOpticsMode(EntityAIFull* owner);

  // ---- Saved form. Outside network-transfer archives (version without 1 in its upper 16 bits)
  // the fire state and shot history are written; from version 7 the weapons, magazines, slot
  // loading, selection, vision and optics per slot and the heat. Loading rebuilds the slots from
  // the weapons, loads each saved magazine index its muzzle takes and selects the best weapon
  // when none was saved.
  // The saved form. The carried bag is saved whole as the class "backpack": loading makes it
  // again from its saved type (a bag type only) in place of the one carried before and lets it
  // restore its links in the second pass; its owner then takes it (SetBackpack). Network-transfer
  // archives leave the bag out: it is a network object of its own, named by the weapons update.
  LSError Serialize(ParamArchive& ar) override;

private:
  // The slots of a muzzle and the first slot index of each muzzle after `first`.
  void AppendSlots(WeaponType* weapon, bool loadMagazines);
  void ResetDiscreteIndices();
  bool CanSelect(const MagazineSlot& slot, int index) const;
};

// One weapon position: a turret (with its type and gunner), or the entity's own seat (turret
// and turret type null). Borrowed for the duration of a call.
struct TurretContext {
  Turret* turret = nullptr;
  TurretType* turretType = nullptr;
  Person* gunner = nullptr;
  WeaponsState* weapons = nullptr;
  // Whether the turret has child turrets, and whether its type is the vehicle's primary observer
  // (the commander's seat).
  bool hasChildTurrets = false;
  bool primaryObserver = false;
  // The turret's firing level, which each shot raises; null where the position keeps none (the
  // entity's own seat, turrets of types that do not count it).
  float* firingLevel = nullptr;
};
