/*
 * Keeps the weapons and magazines a unit carries and flattens them into magazine slots, one for
 * each fire mode of each muzzle. Selections, vision settings and saved arrays refer to slots by
 * position, so visionPars must stay in step with magazineSlots and removing a slot has to shift
 * the selected indices. Magazines belong to the magazine list, and slots only point at one of
 * them, usually several slots at the same one. Weapons take a shape use when added and give it
 * back when removed. Loading rebuilds weapons, then slots, then magazines, and only then restores
 * what each slot held and which slot was selected.
 */
#include "sim/armed/weapons/weapons_state.hpp"

#include <algorithm>
#include <strings.h>

#include "config/archive/param_archive_forms.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "entity/names/entity_names.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/unit_name_tables.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"

namespace {

// Null means the game's shared generator GRandGen is used; WeaponsRandom() makes that choice on
// each call.
RandomGenerator* gWeaponsRandom = nullptr;

// Ignores case, and a null name matches nothing.
bool SameName(const RStringCT& a, const char* b) { return b && strcasecmp(a.CStr(), b) == 0; }

const char* OwnerName(const EntityAIFull* owner) { return owner ? owner->GetDebugName().CStr() : ""; }

// The interface shows the weapons of the player's unit: it is told when they went.
void TellInterfaceWeaponsGone(const EntityAIFull* owner) {
  ArmedViewServices& view = GArmedViewServices();
  // Only the unit the player controls now is reported; a null owner or some other unit changes
  // nothing on screen.
  if (owner && view.PlayerPerson() == owner) view.PlayerWeaponsChanged();
}

// Whether the configuration holds the class (the banks make a type for any name).
bool ClassExists(const char* root, const char* name) {
  if (!name || !*name) return false;
  const ParamEntryPtr classes = MainConfig() >> root;
  if (classes.IsNull()) return false;
  const ParamEntryPtr cls = classes->FindEntry(name);
  return cls.NotNull() && cls->IsClass();
}

}  // namespace

RandomGenerator& WeaponsRandom() { return gWeaponsRandom ? *gWeaponsRandom : GRandGen; }

// Returns the generator that was in use, or null when that was the shared one. The result can
// therefore be passed straight back to this function to restore the earlier state.
RandomGenerator* SetWeaponsRandom(RandomGenerator* generator) {
  RandomGenerator* previous = gWeaponsRandom ? gWeaponsRandom : &GRandGen;
  gWeaponsRandom = generator;
  return previous == &GRandGen ? nullptr : previous;
}

// The last shot is put 120 seconds in the past, so a new state doesn't look as if it had just
// fired. Serialize uses the same default when a save has no shot time.
WeaponsState::WeaponsState()
    : lastShotTime(now - 120.0f), creationTime(now), lastCoverTime(now), lockReadyTime(now) {}

namespace {

// A bag its weapons state lets go of for good: one still in the world's lists is taken out of
// them and deleted; one in none goes with its last reference.
void DiscardBackpack(const Ref<Entity>& bag) {
  if (bag && GDamageServices().TakeOutOfWorldLists(bag.GetRef())) bag->SetDelete();
}

}  // namespace

// Each weapon in the list holds one shape use, taken when it was added, and it is given back here.
// The local reference keeps the bag alive until DiscardBackpack has finished with it.
WeaponsState::~WeaponsState() {
  for (Ref<WeaponType>& weapon : weapons) {
    if (weapon) weapon->ReleaseShapeUse();
  }
  const Ref<Entity> bag = std::move(backpack);
  DiscardBackpack(bag);
}

// Waves are stopped before their references are dropped, because another holder could otherwise
// keep one playing. The lists end up empty and the reload sounds null, so a second call does
// nothing.
void WeaponsState::UnloadSounds() {
  for (ContinuousWeaponSound& sound : continuousSounds) {
    if (sound.wave) sound.wave->Stop();
  }
  continuousSounds.clear();
  for (Ref<AbstractWave>& wave : shotSounds) {
    if (wave) wave->Stop();
  }
  shotSounds.clear();
  for (Ref<AbstractWave>& wave : drySounds) {
    if (wave) wave->Stop();
  }
  drySounds.clear();
  for (Ref<AbstractWave>* wave : {&reloadSound, &reloadMagazineSound}) {
    if (*wave) (*wave)->Stop();
    *wave = nullptr;
  }
}

void WeaponsState::KeepContinuousSounds(float time) {
  // Entries without a wave and finished ones go first, so the new time is written only to sounds
  // that still play.
  std::erase_if(continuousSounds, [](const ContinuousWeaponSound& s) { return !s.wave || s.wave->IsTerminated(); });
  for (ContinuousWeaponSound& sound : continuousSounds) sound.time = time;
}

// Grows the list on demand, so a slot that has never fired gets a default source. The slot must
// not be negative. Growing may move the elements, so don't hold the returned reference across a
// call for a higher slot.
WeaponFireSoundSource& WeaponsState::FireSoundSource(int slot) {
  if (static_cast<int>(fireSoundSources.size()) <= slot) fireSoundSources.resize(static_cast<size_t>(slot) + 1);
  return fireSoundSources[static_cast<size_t>(slot)];
}

void WeaponFireSoundSource::Shot(Time at, const Vector3& where, float modeReloadTime) {
  position = where;
  reloadTime = modeReloadTime;
  // Only the first shot of a series sets its end; later shots raise the count but don't prolong
  // it. Simulate then sets the count back to zero, and the next shot opens a new series.
  if (shots == 0) seriesEnd = at + kSeriesTime;
  shots = std::min(shots + 1, kMaxShots);
}

void WeaponFireSoundSource::Simulate(Time at) {
  if (shots > 0 && at >= seriesEnd) shots = 0;
}

void RepeatingEffectTimer::Start(Time start, float period, int count) {
  start_ = start;
  next_ = start;
  period_ = period;
  // A negative count becomes zero, and Simulate then answers kWait from the start.
  remaining_ = std::max(count, 0);
  created_ = false;
}

// Each step that isn't a wait uses up one of the count. With a count of 7 the answers are create,
// restart, keep, keep, restart, keep, keep, and after that only wait: a restart comes when the
// remaining count, before it is lowered, divides by three.
RepeatingEffectTimer::Step RepeatingEffectTimer::Simulate(Time at) {
  if (remaining_ <= 0 || at < start_ || at < next_) return Step::kWait;
  Step step = Step::kKeep;
  if (!created_) {
    created_ = true;
    step = Step::kCreate;
  } else if (remaining_ % 3 == 0) {
    step = Step::kRestart;
  }
  remaining_--;
  // The next step is counted from the time of this call, not from the planned time, so a late call
  // delays the following steps instead of making several come at once.
  next_ = at + period_;
  return step;
}

// ---- Muzzle effects

void WeaponsState::LoadMuzzleEffects(const ParamEntryPtr& typeClass) {
  if (typeClass.IsNull() || !typeClass->IsClass()) return;
  // The three sources have different types, hence the generic parameter. A missing entry, or one
  // that isn't a class, leaves its source as it was.
  const auto load = [&](const char* name, auto& source) {
    const ParamEntryPtr cls = typeClass->FindEntry(name);
    if (cls.NotNull() && cls->IsClass()) source.Load(cls);
  };
  load("MGunClouds", mGunClouds);
  load("GunClouds", gunClouds);
  load("GunFire", gunFire);
}

void WeaponsState::StartMGunEffect(const WeaponType* weapon, float defaultDuration, float defaultIntensity) {
  mGunClouds.SetTimeToLive(0.1f);
  // The weapon's own light values win over the defaults, even when they are zero. A zero duration
  // or intensity starts no light, but the clouds, visibility and phase below are still updated.
  const float duration = weapon ? weapon->fireLightDuration : defaultDuration;
  const float intensity = weapon ? weapon->fireLightIntensity : defaultIntensity;
  if (duration > 0.0f && intensity > 0.0f) mGunFire.Start(duration, intensity, false);
  // The flash stays visible through this simulation frame and the next one, however long they
  // take; IsMGunFireVisible adds a time limit for short frames.
  mGunFireUntilFrame = GEntityServices().SimulationFrame() + 1;
  mGunFireTime = now;
  // One of the two other phases.
  const int step = 1 + std::min(1, static_cast<int>(WeaponsRandom().RandomValue() * 2.0f));
  // The step is 1 or 2, so the phase always changes. From phase 2 a random value of 0.7 gives step
  // 2 and phase (2 + 2) % 3 = 1. The clamp above keeps the step at 2 if the generator returns
  // exactly 1.
  mGunFirePhase = (mGunFirePhase + step) % 3;
}

bool WeaponsState::IsMGunFireVisible(int frame) const {
  // Either test is enough. With long frames the frame number guarantees that the flash is drawn,
  // and with short ones the 0.05 seconds keep it from vanishing after two frames.
  return frame <= mGunFireUntilFrame || now.DiffClamped(mGunFireTime) < 0.05f;
}

void WeaponsState::SimulateMuzzleEffects(const Vector3& position, const Vector3& speed, float dt, float density) {
  if (gunFire.IsActive()) gunFire.Simulate(position, speed, density, dt);
  if (gunClouds.IsActive()) gunClouds.Simulate(position, speed, density, dt);
  if (mGunFire.IsActive()) mGunFire.Simulate(position, dt);
  if (mGunClouds.IsActive()) mGunClouds.Simulate(position, speed, density, dt);
}

// ---- Adding and removing

void WeaponsState::AppendSlots(WeaponType* weapon, bool loadMagazines) {
  // A muzzle with three modes gives three slots in a row, all pointing at the same magazine, so
  // rounds fired in one mode are missing in the others too.
  for (const Ref<MuzzleType>& muzzle : weapon->muzzles) {
    if (!muzzle) continue;
    Magazine* magazine = nullptr;
    if (loadMagazines) {
      // The magazine is looked up once per muzzle, before its modes are walked. Without a match
      // the slots start empty, so the magazines must already be in the list when loading is
      // wanted.
      const int best = FindBestMagazine(muzzle.GetRef(), nullptr);
      if (best >= 0) magazine = magazines[static_cast<size_t>(best)].GetRef();
    }
    VisionPars first;
    muzzle->InitVisionMode(0, first.visionMode, first.tiIndex);
    for (const Ref<WeaponModeType>& mode : muzzle->modes) {
      MagazineSlot slot;
      slot.weapon = weapon;
      slot.muzzle = muzzle;
      slot.weaponMode = mode;
      slot.magazine = magazine;
      magazineSlots.push_back(std::move(slot));
      // Keeps one vision entry per slot at the same index. The entry is written even when the list
      // was already long enough, so a leftover value can't show through.
      if (visionPars.size() < magazineSlots.size()) visionPars.resize(magazineSlots.size(), first);
      visionPars[magazineSlots.size() - 1] = first;
    }
  }
}

void WeaponsState::ResetDiscreteIndices() {
  for (MagazineSlot& slot : magazineSlots) {
    slot.discreteIndex = 0;
    slot.discreteDistanceIndex = 0;
    // Slots without a muzzle or with an optics mode out of range keep the zeros set above; the
    // others start at the steps their current optics mode names.
    if (!slot.muzzle || slot.opticsMode < 0 || slot.opticsMode >= slot.muzzle->opticsModes.Size()) continue;
    const OpticsModePars& optics = slot.muzzle->opticsModes[slot.opticsMode];
    slot.discreteIndex = optics.discreteInitIndex;
    slot.discreteDistanceIndex = optics.discreteDistanceInitIndex;
  }
}

namespace {
// The world's add-on check of a weapon's or magazine's class; it reports an add-on the mission
// does not list, and the item is used all the same.
void CheckItemAddon(const ParamEntryPtr& cls) {
  if (const ParamClass* c = cls.GetClass()) (void)GEntityServices().IsClassActive(*c);
}
}  // namespace

// Returns the place in the weapon list, not a slot index, or -1 when nothing was added. A
// duplicate is refused only for a living owner; without an owner, or with a dead one, the same
// type may be added again.
int WeaponsState::AddWeapon(EntityAIFull* owner, WeaponType* weapon, bool loadMagazines, bool notify) {
  if (!weapon) return -1;
  CheckItemAddon(weapon->configClass);
  if (owner && !owner->GetIsDead() && std::find(weapons.begin(), weapons.end(), weapon) != weapons.end()) {
    WarningMessage("Duplicate weapon %s detected for %s", weapon->GetName().CStr(), OwnerName(owner));
    return -1;
  }
  // A newly added weapon starts cold, so the heat of its kind is cleared. A type with several of
  // these bits clears several factors.
  if (weapon->type & kWeaponTypePrimary) primaryHeatFactor = 0.0f;
  if (weapon->type & kWeaponTypeSecondary) secondaryHeatFactor = 0.0f;
  if (weapon->type & kWeaponTypeHandGun) handGunHeatFactor = 0.0f;
  weapon->AddShapeUse();
  weapons.emplace_back(weapon);
  AppendSlots(weapon, loadMagazines);
  // This runs over all slots, not only the new ones, so the discrete steps of weapons already
  // carried go back to their start values as well.
  ResetDiscreteIndices();
  // The owner is told last, when the weapon and its slots are in place and can be queried.
  if (notify && owner) owner->OnWeaponsChanged();
  return static_cast<int>(weapons.size()) - 1;
}

int WeaponsState::AddWeaponByName(EntityAIFull* owner, const char* name, bool loadMagazines, bool notify) {
  // The class is checked before the bank is asked, so a misspelt name gives -1 and no weapon.
  if (!ClassExists("CfgWeapons", name)) return -1;
  Ref<WeaponType> weapon = WeaponTypes().New(name);
  if (!weapon) return -1;
  return AddWeapon(owner, weapon.GetRef(), loadMagazines, notify);
}

void WeaponsState::RemoveWeapon(EntityAIFull* owner, const WeaponType* weapon, bool reselect) {
  const auto found = std::find(weapons.begin(), weapons.end(), weapon);
  if (found == weapons.end()) return;
  // Holds the type past the erase, which may drop another of its references, so that the shape use
  // can still be released.
  const Ref<WeaponType> held = *found;
  weapons.erase(found);
  held->ReleaseShapeUse();
  // Walks backwards so that erasing a slot doesn't move those still to be checked, and erases the
  // vision entry at the same index to keep both lists aligned.
  for (size_t i = magazineSlots.size(); i-- > 0;) {
    if (magazineSlots[i].weapon.GetRef() != weapon) continue;
    magazineSlots.erase(magazineSlots.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < visionPars.size()) visionPars.erase(visionPars.begin() + static_cast<std::ptrdiff_t>(i));
    // The selections keep naming the slots they named.
    if (currentWeapon > static_cast<int>(i)) currentWeapon--;
    // With slot 4 selected and slots 1 and 2 removed, the index goes from 4 to 3 and then to 2,
    // where the same slot now stands.
    if (currentCounterMeasures > static_cast<int>(i)) currentCounterMeasures--;
  }
  if (CheckSlot(currentWeapon) < 0) currentWeapon = -1;
  if (CheckSlot(currentCounterMeasures) < 0) currentCounterMeasures = -1;
  if (reselect) {
    if (owner) owner->OnWeaponsRemoved();
    // The selection is forced because the best slot may have the same index as before while a
    // different weapon stands there; without force, the hand gun choice and lock delay would not
    // be updated.
    SelectWeapon(owner, weapons.empty() ? -1 : SelectBestWeapon(owner), true);
    TellInterfaceWeaponsGone(owner);
  }
}

void WeaponsState::RemoveWeaponByName(EntityAIFull* owner, const char* name, bool reselect) {
  for (const Ref<WeaponType>& weapon : weapons) {
    if (weapon && SameName(weapon->GetName(), name)) {
      // The loop variable refers to the list element that RemoveWeapon erases, so a separate
      // reference is passed. The return is needed too, since the erase invalidates the loop; only
      // the first match is removed.
      const Ref<WeaponType> held = weapon;
      RemoveWeapon(owner, held.GetRef(), reselect);
      return;
    }
  }
}

void WeaponsState::RemoveAllWeapons(EntityAIFull* owner, bool all) {
  for (size_t i = weapons.size(); i-- > 0;) {
    // Without the all flag, weapons with an item bit stay in the list. The slots and vision
    // entries are cleared completely in both cases, and the magazines are left alone.
    if (!all && weapons[i] && (weapons[i]->type & kWeaponTypeItemMask) != 0) continue;
    if (weapons[i]) weapons[i]->ReleaseShapeUse();
    weapons.erase(weapons.begin() + static_cast<std::ptrdiff_t>(i));
  }
  magazineSlots.clear();
  visionPars.clear();
  currentCounterMeasures = -1;
  if (owner) owner->OnWeaponsRemoved();
  SelectWeapon(owner, -1, true);
  fireGunner = nullptr;
  fireMode = -1;
  forceFireWeapon = -1;
  TellInterfaceWeaponsGone(owner);
}

void WeaponsState::RemoveAllItems() {
  for (size_t i = weapons.size(); i-- > 0;) {
    // The reverse of the test in RemoveAllWeapons: entries with an item bit go, real weapons stay,
    // and empty entries are dropped as well.
    if (weapons[i] && (weapons[i]->type & kWeaponTypeItemMask) == 0) continue;
    if (weapons[i]) weapons[i]->ReleaseShapeUse();
    weapons.erase(weapons.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

int WeaponsState::AddMagazine(EntityAIFull* owner, Magazine* magazine, bool autoLoad) {
  if (!magazine) return -1;
  if (const MagazineType* type = magazine->GetType()) CheckItemAddon(type->configClass);
  magazines.emplace_back(magazine);
  const int index = static_cast<int>(magazines.size()) - 1;
  // Looks for the first slot whose muzzle takes this magazine and which has no rounds loaded, and
  // asks the owner to reload it. Only one slot is tried, and without an owner the magazine just
  // stays in the list.
  if (autoLoad) {
    for (int i = 0; i < SlotCount(); i++) {
      const MagazineSlot& slot = magazineSlots[static_cast<size_t>(i)];
      if (!slot.muzzle || !slot.muzzle->CanUseMagazine(magazine->GetType())) continue;
      if (slot.magazine && slot.magazine->GetAmmo() > 0) continue;
      if (owner) owner->TryReload(*this, i, true, false);
      break;
    }
  }
  return index;
}

int WeaponsState::AddMagazineByName(EntityAIFull* owner, const char* name) {
  if (!ClassExists("CfgMagazines", name)) return -1;
  Ref<MagazineType> type = MagazineTypes().New(name);
  if (!type) return -1;
  Ref<Magazine> magazine(new Magazine(type.GetRef()));
  // The magazine starts full and isn't loaded into a muzzle, since autoLoad is false in the call
  // below.
  magazine->SetAmmo(type->count);
  const int index = AddMagazine(owner, magazine.GetRef(), false);
  if (index >= 0) {
    magazine->reload = 1.0f;
    // Spreads the reload duration a little between magazines: a random value of 0.5 gives 0.9, and
    // 0 gives 0.8.
    magazine->reloadDuration = 0.8f + 0.2f * WeaponsRandom().RandomValue();
    magazine->reloadMagazine = 0.0f;
    magazine->reloadMagazineTotal = 0.0f;
  }
  return index;
}

void WeaponsState::RemoveMagazine(EntityAIFull* /*owner*/, const Magazine* magazine) {
  if (!magazine) return;
  // All slots that share the magazine are emptied before it leaves the list, so none keeps
  // pointing at a magazine the unit no longer carries.
  for (MagazineSlot& slot : magazineSlots) {
    if (slot.magazine.GetRef() == magazine) slot.magazine = nullptr;
  }
  const auto found = std::find(magazines.begin(), magazines.end(), magazine);
  if (found != magazines.end()) magazines.erase(found);
}

void WeaponsState::RemoveMagazineByName(const char* name) {
  for (const Ref<Magazine>& magazine : magazines) {
    if (magazine && magazine->GetType() && SameName(magazine->GetType()->GetName(), name)) {
      const Ref<Magazine> held = magazine;
      RemoveMagazine(nullptr, held.GetRef());
      return;
    }
  }
}

void WeaponsState::RemoveMagazinesByName(const char* name) {
  // Going backwards keeps the remaining indices valid while RemoveMagazine erases from the same
  // list. Unlike RemoveMagazineByName, this takes out all matches.
  for (size_t i = magazines.size(); i-- > 0;) {
    const Magazine* magazine = magazines[i].GetRef();
    if (magazine && magazine->GetType() && SameName(magazine->GetType()->GetName(), name)) {
      const Ref<Magazine> held = magazines[i];
      RemoveMagazine(nullptr, held.GetRef());
    }
  }
}

void WeaponsState::RemoveAllMagazines() {
  magazines.clear();
  for (MagazineSlot& slot : magazineSlots) slot.magazine = nullptr;
}

void WeaponsState::LoadMagazineIntoMuzzle(EntityAIFull* /*owner*/, const MuzzleType* muzzle, Magazine* magazine) {
  if (!muzzle || !magazine) return;
  if (!muzzle->CanUseMagazine(magazine->GetType())) {
    WarningMessage("Cannot use magazine %s in muzzle %s",
                   magazine->GetType() ? magazine->GetType()->GetName().CStr() : "", muzzle->GetName().CStr());
    return;
  }
  // Every fire mode of the muzzle gets the same magazine and a cleared reload state. The magazine
  // isn't added to the carried list here; that is up to the caller.
  for (MagazineSlot& slot : magazineSlots) {
    if (slot.muzzle.GetRef() != muzzle) continue;
    slot.magazine = magazine;
    slot.reloadState = 0.0f;
  }
}

void WeaponsState::Init(const AutoArray<Ref<MagazineType>>& magazineTypes, const AutoArray<Ref<WeaponType>>& weaponTypes,
                        EntityAIFull* owner, bool full) {
  // Magazines are created before the weapons because AddWeapon fills the new slots from the list.
  // When full is false, only the lock target and throw factor at the end are reset.
  if (full) {
    for (const Ref<MagazineType>& type : magazineTypes) {
      if (!type) continue;
      Ref<Magazine> magazine(new Magazine(type.GetRef()));
      magazine->SetAmmo(type->count);
      magazine->reload = 1.0f;
      magazine->reloadDuration = 0.8f + 0.2f * WeaponsRandom().RandomValue();
      magazine->reloadMagazine = 0.0f;
      magazine->reloadMagazineTotal = 0.0f;
      magazines.push_back(std::move(magazine));
    }
    for (const Ref<WeaponType>& weapon : weaponTypes) {
      if (weapon) AddWeapon(owner, weapon.GetRef(), true, true);
    }
    if (owner) owner->LoadAllMuzzles(*this, true);
    // Replaces the vision entries AppendSlots made with defaults; the loop below then sets them
    // from each slot's current optics mode. Optics without vision modes keep the default.
    visionPars.assign(magazineSlots.size(), VisionPars());
    primaryHeatFactor = secondaryHeatFactor = handGunHeatFactor = 0.0f;
    for (size_t i = 0; i < magazineSlots.size(); i++) {
      const MagazineSlot& slot = magazineSlots[i];
      if (!slot.muzzle || slot.opticsMode < 0 || slot.opticsMode >= slot.muzzle->opticsModes.Size()) continue;
      const OpticsModePars& optics = slot.muzzle->opticsModes[slot.opticsMode];
      if (optics.visionModes.Size() > 0) optics.InitVisionMode(visionPars[i].visionMode, visionPars[i].tiIndex);
    }
    ResetDiscreteIndices();
  }
  lockTarget = nullptr;
  throwSpeedFactor = 1.0f;
}

// ---- Selection

void WeaponsState::SelectWeapon(EntityAIFull* owner, int index, bool force) {
  // A negative index is allowed and means no weapon; only an index past the last slot is refused,
  // leaving the selection unchanged.
  if (index >= SlotCount()) {
    WarningMessage("Wrong weapon selection");
    return;
  }
  if (!force && index == currentWeapon) return;
  if (MagazineSlot* previous = Slot(currentWeapon)) {
    // Drops the rest of a burst, so it isn't still pending when the old slot is selected again.
    if (previous->magazine) previous->magazine->burstLeft = 0;
  }
  currentWeapon = index < 0 ? -1 : index;
  const MagazineSlot* slot = Slot(currentWeapon);
  // Without an owner only the index changes; the hand gun choice and lock time are untouched.
  // Loading relies on this when it restores the selection.
  if (!owner || !slot || !slot->weapon) return;
  // Weapons of neither kind leave the hand gun choice as it is. A type with both bits counts as
  // primary, because that is tested first.
  if (slot->weapon->type & kWeaponTypePrimary) {
    owner->SelectHandGun(false);
  } else if (slot->weapon->type & kWeaponTypeHandGun) {
    owner->SelectHandGun(true);
  }
  lockReadyTime = now + slot->weapon->weaponLockDelay;
}

void WeaponsState::SelectCounterMeasures(EntityAIFull* /*owner*/, int index, bool force) {
  if (index >= SlotCount()) {
    WarningMessage("Wrong weapon selection");
    return;
  }
  // Follows the same rules as SelectWeapon, but countermeasures have no hand gun choice and no
  // lock delay to update.
  if (!force && index == currentCounterMeasures) return;
  if (MagazineSlot* previous = Slot(currentCounterMeasures)) {
    if (previous->magazine) previous->magazine->burstLeft = 0;
  }
  currentCounterMeasures = index < 0 ? -1 : index;
}

int WeaponsState::SelectCountermeasures(EntityAIFull* owner) {
  // Takes the first usable slot from the start of the list, whatever is selected now, while
  // SelectNextCounterMeasures goes on from the current one.
  for (int i = 0; i < SlotCount(); i++) {
    const MagazineSlot& slot = magazineSlots[static_cast<size_t>(i)];
    if (IsSlotUsable(slot) && slot.magazine && IsCounterMeasures(slot)) {
      SelectCounterMeasures(owner, i, false);
      return i;
    }
  }
  return -1;
}

int WeaponsState::SelectNextCounterMeasures(EntityAIFull* owner) {
  const int count = SlotCount();
  // With five slots and slot 3 selected, the search visits 4, 0, 1 and 2 and stops at 3. With
  // nothing selected it starts at 0. An empty slot list skips the loop, so the remainder is never
  // taken by zero.
  const int start = CheckSlot(currentCounterMeasures) + 1;
  for (int n = 0; n < count; n++) {
    const int i = (start + n) % count;
    if (i == currentCounterMeasures) break;
    const MagazineSlot& slot = magazineSlots[static_cast<size_t>(i)];
    if (IsSlotUsable(slot) && slot.magazine && IsCounterMeasures(slot)) {
      SelectCounterMeasures(owner, i, false);
      return i;
    }
  }
  return currentCounterMeasures;
}

// The index must belong to the slot passed in, because the ammunition test looks the slot up
// again. A muzzle with showEmpty can be chosen without rounds, while countermeasures are never
// chosen here.
bool WeaponsState::CanSelect(const MagazineSlot& slot, int index) const {
  if (!IsSlotUsable(slot) || IsCounterMeasures(slot) || !slot.muzzle) return false;
  return slot.muzzle->showEmpty || !SlotNeedsAmmo(index);
}

int WeaponsState::BestWeaponValue() const {
  // The first pass counts only slots with rounds loaded; the second, used when the first finds
  // nothing above zero, counts every selectable slot. A loaded muzzle of value 5 thus sets the
  // result even beside an empty one of value 10.
  for (int pass = 0; pass < 2; pass++) {
    int best = 0;
    for (int i = 0; i < SlotCount(); i++) {
      const MagazineSlot& slot = magazineSlots[static_cast<size_t>(i)];
      if (!CanSelect(slot, i)) continue;
      if (pass == 0 && !(slot.magazine && slot.magazine->GetAmmo() > 0)) continue;
      best = std::max(best, slot.muzzle->primary);
    }
    if (best > 0 || pass == 1) return best;
  }
  return 0;
}

int WeaponsState::SelectBestWeapon(const EntityAIFull* person) const {
  const int best = BestWeaponValue();
  const bool handGun = person && person->IsHandGunSelected();
  const int hand = handGun ? kWeaponTypeHandGun : kWeaponTypePrimary;
  const int other = handGun ? kWeaponTypePrimary : kWeaponTypeHandGun;
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < SlotCount(); i++) {
      const MagazineSlot& slot = magazineSlots[static_cast<size_t>(i)];
      if (!CanSelect(slot, i) || slot.muzzle->primary < best || !slot.weapon) continue;
      // The first pass wants the kind in hand, the second takes anything except the other kind.
      // With no hand gun selected, a launcher can be picked in the second pass but a hand gun
      // can't, so the result may be -1 although one is carried. A null person counts as having no
      // hand gun selected.
      if (pass == 0 ? (slot.weapon->type & hand) != 0 : (slot.weapon->type & other) == 0) return i;
    }
  }
  return -1;
}

int WeaponsState::NextWeapon(const EntityAIFull* person, int from) const {
  const int best = BestWeaponValue();
  const MagazineSlot* start = Slot(from);
  // From a slot below the best value, stepping on would be arbitrary, so the best weapon is chosen
  // instead.
  if (start && start->muzzle && start->muzzle->primary < best) return SelectBestWeapon(person);
  const bool handGun = person && person->IsHandGunSelected();
  const int notHeld = handGun ? kWeaponTypePrimary : kWeaponTypeHandGun;
  const int count = SlotCount();
  for (int n = 1; n <= count; n++) {
    // With four slots and a start at 2 the order is 3, 0, 1, 2, so the starting slot is tried last
    // and may be returned again. A negative start begins at 0.
    const int i = ((from < 0 ? -1 : from) + n) % count;
    const MagazineSlot& slot = magazineSlots[static_cast<size_t>(i)];
    if (!CanSelect(slot, i) || slot.muzzle->primary < best || !slot.weapon) continue;
    if ((slot.weapon->type & notHeld) == 0) return i;
  }
  return -1;
}

// ---- Heat

void WeaponsState::UpdateHeat(int typeBits, bool firing, float deltaT) {
  // Firing adds 1/30 per call whatever deltaT is, so thirty calls take a cold weapon to the limit
  // of 1. Nothing cools in such a call, not even the other kinds.
  if (firing) {
    if (typeBits & kWeaponTypePrimary) primaryHeatFactor = std::min(1.0f, primaryHeatFactor + 1.0f / 30.0f);
    if (typeBits & kWeaponTypeSecondary) secondaryHeatFactor = std::min(1.0f, secondaryHeatFactor + 1.0f / 30.0f);
    if (typeBits & kWeaponTypeHandGun) handGunHeatFactor = std::min(1.0f, handGunHeatFactor + 1.0f / 30.0f);
    return;
  }
  // Cooling depends on time and ignores typeBits: a full factor needs 240 seconds to reach zero,
  // and 0.5 needs 120.
  const float fall = deltaT / 240.0f;
  primaryHeatFactor = std::max(0.0f, primaryHeatFactor - fall);
  secondaryHeatFactor = std::max(0.0f, secondaryHeatFactor - fall);
  handGunHeatFactor = std::max(0.0f, handGunHeatFactor - fall);
}

// ---- Magazine choice

int WeaponsState::FindMagazine(const MagazineType* type, int minimum) const {
  int best = -1;
  int most = minimum;
  for (size_t i = 0; i < magazines.size(); i++) {
    const Magazine* magazine = magazines[i].GetRef();
    if (!magazine || magazine->GetType() != type) continue;
    // The count must be above the minimum, so a minimum of 0 skips empty magazines. Ties go to the
    // earlier one: with 10, 30 and 30 rounds the result is index 1.
    if (magazine->GetAmmo() > most) {
      most = magazine->GetAmmo();
      best = static_cast<int>(i);
    }
  }
  return best;
}

int WeaponsState::FindBestMagazine(const MuzzleType* muzzle, const MagazineType* preferred) const {
  if (!muzzle) return -1;
  // The preferred type is tried first and isn't checked against the muzzle's own list, so the
  // caller must pass one that fits.
  if (preferred) {
    const int found = FindMagazine(preferred, 0);
    if (found >= 0) return found;
  }
  // The order of the muzzle's types counts for more than the number of rounds: one round in a
  // magazine of the first type beats thirty in the second. Within a type, the fullest magazine
  // wins.
  for (const Ref<MagazineType>& type : muzzle->magazines) {
    if (!type || type.GetRef() == preferred) continue;
    const int found = FindMagazine(type.GetRef(), 0);
    if (found >= 0) return found;
  }
  return -1;
}

bool WeaponsState::SlotNeedsAmmo(int index) const {
  const MagazineSlot* slot = Slot(index);
  // A slot with no magazine needs ammunition even if a spare is carried. An empty magazine doesn't
  // when its type has no ammo at all, or when another of the same type still has rounds.
  if (!slot || !slot->magazine) return true;
  const Magazine& magazine = *slot->magazine;
  if (magazine.GetAmmo() > 0) return false;
  if (!magazine.GetType()) return true;
  if (!magazine.GetType()->ammo) return false;
  return FindMagazine(magazine.GetType(), 0) < 0;
}

int WeaponsState::ConsumeAmmo(const WeaponModeType* mode, Magazine* magazine) {
  if (!mode || !magazine) return 0;
  // Takes no more than is left and never a negative number: a multiplier of 3 with 2 rounds left
  // takes 2. The result tells the caller how many rounds were really used.
  const int taken = std::max(0, std::min(mode->multiplier, magazine->GetAmmo()));
  magazine->SetAmmo(magazine->GetAmmo() - taken);
  return taken;
}

// ---- Queries

const AmmoType* WeaponsState::GetSlotAmmo(int index) const {
  const MagazineSlot* slot = Slot(index);
  if (!slot || !slot->magazine || !slot->magazine->GetType()) return nullptr;
  return slot->magazine->GetType()->ammo.GetRef();
}

const AmmoType* WeaponsState::GetSlotAmmoIfLoaded(int index, const Magazine* magazine) const {
  const MagazineSlot* slot = Slot(index);
  // Answers only while the given magazine is still the one in the slot. The null test matters,
  // since a null magazine would otherwise match an empty slot.
  if (!slot || !magazine || slot->magazine.GetRef() != magazine) return nullptr;
  return GetSlotAmmo(index);
}

const WeaponModeType* WeaponsState::GetSlotMode(int index) const {
  const MagazineSlot* slot = Slot(index);
  return slot ? slot->weaponMode.GetRef() : nullptr;
}

float WeaponsState::GetSlotThrowHoldTime(int index) const {
  const MagazineSlot* slot = Slot(index);
  return slot && slot->magazine && slot->magazine->GetType() ? slot->magazine->GetType()->maxThrowHoldTime : 0.0f;
}

float WeaponsState::GetSlotMinThrowIntensity(int index) const {
  const MagazineSlot* slot = Slot(index);
  return slot && slot->magazine && slot->magazine->GetType() ? slot->magazine->GetType()->minThrowIntensityCoef : 1.0f;
}

float WeaponsState::GetSlotMaxThrowIntensity(int index) const {
  const MagazineSlot* slot = Slot(index);
  return slot && slot->magazine && slot->magazine->GetType() ? slot->magazine->GetType()->maxThrowIntensityCoef : 1.0f;
}

bool WeaponsState::IsSlotThrown(int index) const {
  const AmmoType* ammo = GetSlotAmmo(index);
  if (!ammo) return false;
  switch (ammo->simulation) {
    case AmmoShotShell:
    case AmmoShotIlluminating:
    case AmmoShotSmoke:
    case AmmoShotNVGMarker:
      // No checks are needed on this line: GetSlotAmmo returned an ammo type, which proves that
      // the slot, its magazine and the magazine type exist.
      return magazineSlots[static_cast<size_t>(index)].magazine->GetType()->initSpeed < 30.0f;
    default:
      return false;
  }
}

VisionPars WeaponsState::GetVisionPars() const {
  const int index = CheckSlot(currentWeapon);
  if (index < 0 || static_cast<size_t>(index) >= visionPars.size()) return VisionPars();
  return visionPars[static_cast<size_t>(index)];
}

int WeaponsState::VisionModeCount() const {
  const MagazineSlot* slot = CurrentSlot();
  // Zero covers a missing slot or muzzle and an optics mode out of range. NextVisionMode depends
  // on this, as it uses the muzzle after testing only the index and this count.
  if (!slot || !slot->muzzle || slot->opticsMode < 0 || slot->opticsMode >= slot->muzzle->opticsModes.Size()) return 0;
  return slot->muzzle->opticsModes[slot->opticsMode].visionModes.Size();
}

bool WeaponsState::NextVisionMode() {
  const int index = CheckSlot(currentWeapon);
  if (index < 0 || VisionModeCount() == 0) return false;
  // Must come before the reference to the entry is taken, because resizing may move the elements.
  if (visionPars.size() < magazineSlots.size()) visionPars.resize(magazineSlots.size());
  const MagazineSlot& current = magazineSlots[static_cast<size_t>(index)];
  VisionPars& pars = visionPars[static_cast<size_t>(index)];
  current.muzzle->NextVisionMode(current.opticsMode, pars.visionMode, pars.tiIndex);
  for (size_t i = 0; i < magazineSlots.size(); i++) {
    const MagazineSlot& other = magazineSlots[i];
    // The muzzle's other fire modes get the same setting when they use the same optics mode, so
    // changing the fire mode doesn't change the view.
    if (other.muzzle == current.muzzle && other.opticsMode == current.opticsMode) visionPars[i] = pars;
  }
  return true;
}

void WeaponsState::NextOpticsMode(EntityAIFull* owner) {
  const int index = CheckSlot(currentWeapon);
  if (index < 0) return;
  MagazineSlot& current = magazineSlots[static_cast<size_t>(index)];
  if (!current.muzzle || current.muzzle->opticsModes.Size() < 2) return;
  if (visionPars.size() < magazineSlots.size()) visionPars.resize(magazineSlots.size());
  // Wraps to the first mode after the last. The discrete steps belong to an optics mode, so they
  // restart at the new mode's initial values.
  current.opticsMode = (current.opticsMode + 1) % current.muzzle->opticsModes.Size();
  const OpticsModePars& optics = current.muzzle->opticsModes[current.opticsMode];
  current.discreteIndex = optics.discreteInitIndex;
  current.discreteDistanceIndex = optics.discreteDistanceInitIndex;
  VisionPars& pars = visionPars[static_cast<size_t>(index)];
  if (optics.visionModes.Size() > 0) {
    // The vision mode in use is kept if the new optics offers it. For thermal vision the current
    // thermal index must be offered too; otherwise the optics' own initial mode is taken.
    bool offered = optics.HasVisionMode(pars.visionMode);
    if (offered && pars.visionMode == VMTi) {
      offered = false;
      for (int t : optics.thermalModes) offered = offered || t == pars.tiIndex;
    }
    if (!offered) optics.InitVisionMode(pars.visionMode, pars.tiIndex);
  }
  if (owner) owner->OnOpticsChanged();
  for (size_t i = 0; i < magazineSlots.size(); i++) {
    MagazineSlot& other = magazineSlots[i];
    // The other fire modes of the muzzle follow in optics mode, steps and vision, so all its slots
    // show the same sight.
    if (static_cast<int>(i) == index || other.muzzle != current.muzzle) continue;
    other.opticsMode = current.opticsMode;
    other.discreteIndex = current.discreteIndex;
    other.discreteDistanceIndex = current.discreteDistanceIndex;
    visionPars[i] = pars;
  }
}

// ---- Saved form

namespace {

// One slot's optics mode and discrete steps.
struct SlotOptics {
  // These defaults match the ones given to the archive below, so an omitted value reads back as it
  // was.
  int opticsMode = 0, discreteIndex = 0, discreteDistanceIndex = 0;
  LSError Serialize(ParamArchive& ar) {
    LSError r;
    if ((r = ar.SerializeIntDef("opticsMode", opticsMode, 1, 0)) != LSOK) return r;
    if ((r = ar.SerializeIntDef("discreteIndex", discreteIndex, 1, 0)) != LSOK) return r;
    return ar.SerializeIntDef("discreteDistanceIndex", discreteDistanceIndex, 1, 0);
  }
};

struct SlotVision {
  // The saved form of a VisionPars entry; flirIndex carries its tiIndex, with -1 as the default.
  int visionMode = 0, flirIndex = -1;
  LSError Serialize(ParamArchive& ar) {
    LSError r;
    if ((r = ar.SerializeIntDef("visionMode", visionMode, 1, 0)) != LSOK) return r;
    return ar.SerializeIntDef("flirIndex", flirIndex, 1, -1);
  }
};

bool IsNetworkTransfer(const ParamArchive& ar) { return Entity::IsNetworkArchiveVersion(ar.GetArVersion()); }

// The carried bag as the class "backpack" (none without a bag). A save without the class keeps
// the bag carried now.
LSError SerializeCarriedBackpack(ParamArchive& ar, Ref<Entity>& backpack) {
  ParamArchive sub;
  if (ar.IsSaving()) {
    if (backpack.IsNull()) return LSOK;
    if (!ar.OpenSubclass("backpack", sub)) return ar.OnError(ParamArchive::NoEntryError(), "backpack");
    const LSError r = backpack->Serialize(sub);
    ar.CloseSubclass(sub);
    return r;
  }
  if (!ar.HasEntry("backpack") || !ar.OpenSubclass("backpack", sub)) return LSOK;
  LSError r = LSOK;
  if (ar.GetPass() == ParamArchive::PassFirst) {
    RStringCT typeName;
    // An unreadable type name isn't treated as a load error: its context is cleared, the name
    // stays empty, no bag is made, and loading goes on with the bag carried now.
    if (sub.Serialize(EntityKeyType.CStr(), typeName, 1) != LSOK) ParamArchive::ClearErrorContext();
    EntityType* type = typeName.IsEmpty() ? nullptr : VehicleTypes().New(typeName.CStr(), nullptr);
    Ref<Entity> bag(type && type->IsBackpack() ? CreateEntityOfType(type, 0) : nullptr);
    if (bag) {
      r = bag->Serialize(sub);
      if (r == LSOK && bag != backpack) {
        // The old bag is replaced only after the new one has loaded without error, and it is
        // discarded once the member already names the new one.
        const Ref<Entity> old = std::move(backpack);
        backpack = bag;
        DiscardBackpack(old);
      }
    } else {
      LogMessage("Saved backpack of type %s cannot be made", typeName.CStr());
    }
  } else if (backpack.NotNull()) {
    // Later passes go to the bag made in the first pass instead of creating a second one.
    r = backpack->Serialize(sub);
  }
  ar.CloseSubclass(sub);
  return r;
}

// A muzzle effect's class; a file without it keeps the source as built.
LSError SerializeEffectSource(ParamArchive& ar, const char* name, SerializeClass& source) {
  if (ar.IsSaving()) return ar.Serialize(name, source, 1);
  ParamArchive child;
  // Returning without touching the source is what lets saves without this class load.
  if (!ar.OpenSubclass(name, child)) return LSOK;
  const LSError r = source.Serialize(child);
  ar.CloseSubclass(child);
  return r;
}

}  // namespace

LSError WeaponsState::Serialize(ParamArchive& ar) {
  LSError r;
  const bool transfer = IsNetworkTransfer(ar);
  // A network transfer leaves out the fire orders, muzzle effects and shot data here, and the
  // selections and backpack further down.
  if (!transfer) {
    if ((r = ar.SerializeLink("fireGunner", fireGunner, 1)) != LSOK) return r;
    if ((r = ar.SerializeIntDef("fireMode", fireMode, 1, -1)) != LSOK) return r;
    if ((r = ar.SerializeBoolDef("firePrepareOnly", firePrepareOnly, 1, true)) != LSOK) return r;
    if ((r = ar.SerializeBoolDef("fireCommanded", fireCommanded, 1, false)) != LSOK) return r;
    if ((r = ar.SerializeLink("fireTarget", fireTarget, 1)) != LSOK) return r;
    // By name; a number, as older saves hold it, loads too.
    if ((r = ar.SerializeEnumOrNumberDef("fireInitState", fireInitState, 1, TargetStateNames(), 0)) != LSOK) return r;
    if ((r = ar.SerializeIntDef("forceFireWeapon", forceFireWeapon, 1, -1)) != LSOK) return r;
    if ((r = SerializeEffectSource(ar, "gunFire", gunFire)) != LSOK) return r;
    if ((r = SerializeEffectSource(ar, "gunClouds", gunClouds)) != LSOK) return r;
    if ((r = SerializeEffectSource(ar, "mGunFire", mGunFire)) != LSOK) return r;
    if ((r = SerializeEffectSource(ar, "mGunClouds", mGunClouds)) != LSOK) return r;
    if ((r = ar.SerializeIntDef("mGunFireUntilFrame", mGunFireUntilFrame, 1, 0)) != LSOK) return r;
    if ((r = ar.SerializeTimeDef("mGunFireTime", mGunFireTime, 1, Time(Time::kMin))) != LSOK) return r;
    if ((r = ar.SerializeIntDef("mGunFirePhase", mGunFirePhase, 1, 0)) != LSOK) return r;
    if ((r = ar.SerializeTimeDef("lastShotTime", lastShotTime, 1, now - 120.0f)) != LSOK) return r;
    if ((r = ar.SerializeLink("lastShot", lastShot, 1)) != LSOK) return r;
  }
  if (ar.GetArVersion() < 7 && !transfer) return LSOK;

  AutoArray<RStringCT> names;
  AutoArray<int> loaded;
  AutoArray<SlotOptics> optics;
  AutoArray<SlotVision> vision;
  // The list is saved without empty entries; the slots name their magazine's place in it.
  std::vector<Magazine*> saved;
  // Slots store their magazine as a place in the list without empty entries: for A, empty, B the
  // list is A, B, and a slot holding B stores 1. An empty slot stores -1.
  if (ar.IsSaving()) {
    for (const Ref<Magazine>& magazine : magazines) {
      if (magazine) saved.push_back(magazine.GetRef());
    }
    for (const Ref<WeaponType>& weapon : weapons) names.Add(weapon ? weapon->GetName() : RStringCT());
    for (size_t i = 0; i < magazineSlots.size(); i++) {
      const MagazineSlot& slot = magazineSlots[i];
      const auto found = std::find(saved.begin(), saved.end(), slot.magazine.GetRef());
      loaded.Add(slot.magazine && found != saved.end() ? static_cast<int>(found - saved.begin()) : -1);
      optics.Add(SlotOptics{slot.opticsMode, slot.discreteIndex, slot.discreteDistanceIndex});
      const VisionPars pars = i < visionPars.size() ? visionPars[i] : VisionPars();
      vision.Add(SlotVision{pars.visionMode, pars.tiIndex});
    }
  }
  if ((r = ar.SerializeStringArray("Weapons", names, 7)) != LSOK) return r;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    // The old weapons give back their shape uses before the list is cleared, which balances the
    // uses taken for the loaded ones below.
    for (Ref<WeaponType>& weapon : weapons) {
      if (weapon) weapon->ReleaseShapeUse();
    }
    weapons.clear();
    currentWeapon = currentCounterMeasures = -1;
    magazineSlots.clear();
    visionPars.clear();
    magazines.clear();
    for (const RStringCT& name : names) {
      // Names without a class in the configuration, including the empty name written for an empty
      // entry, are skipped.
      if (!ClassExists("CfgWeapons", name.CStr())) continue;
      Ref<WeaponType> weapon = WeaponTypes().New(name.CStr());
      if (!weapon) continue;
      weapon->AddShapeUse();
      weapons.push_back(weapon);
      // The slots are made without magazines, since those are read later. Their order follows the
      // weapons, muzzles and modes, and the saved slot arrays are matched to them by position.
      AppendSlots(weapon.GetRef(), false);
    }
  }
  // The magazines: one class per magazine, made from its saved type.
  {
    ParamArchive child;
    if (ar.IsSaving()) {
      if ((r = Magazine::SaveList(ar, "Magazines", saved)) != LSOK) return r;
    } else if (ar.GetPass() == ParamArchive::PassFirst && ar.OpenSubclass("Magazines", child)) {
      int items = 0;
      r = param_archive_forms::ReadItemCount(child, ParamArchive::kMaxArchiveArrayItems, items);
      // Past the last class beside "items" every entry would be empty: the walk ends there.
      const int classes = child.GetEntryCount() - 1;
      int found = 0;
      for (int i = 0; r == LSOK && i < items && found < classes; i++) {
        char itemName[32];
        param_archive_forms::ItemName(itemName, "Item", i);
        ParamArchive sub;
        Ref<Magazine> magazine;
        if (child.OpenSubclass(itemName, sub)) {
          found++;
          magazine = Magazine::CreateFromArchive(sub);
          if (magazine) r = magazine->Serialize(sub);
          child.CloseSubclass(sub);
        }
        // An entry is added even when no magazine could be made, because the slots refer to items
        // by number. If item 1 fails, the list is A, empty, C, and a slot that stored 2 still
        // finds C.
        magazines.push_back(magazine);
      }
      ar.CloseSubclass(child);
      if (r != LSOK) return r;
    }
  }
  if ((r = ar.SerializeIntArray("magazineSlots", loaded, 7)) != LSOK) return r;
  const bool reads = ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst;
  if (reads) {
    for (int i = 0; i < loaded.Size() && i < SlotCount(); i++) {
      const int m = loaded[i];
      // A stored -1, a number past the list and an item that couldn't be made all leave the slot
      // empty.
      if (m < 0 || m >= static_cast<int>(magazines.size()) || !magazines[static_cast<size_t>(m)]) continue;
      MagazineSlot& slot = magazineSlots[static_cast<size_t>(i)];
      Magazine* magazine = magazines[static_cast<size_t>(m)].GetRef();
      if (slot.muzzle && slot.muzzle->CanUseMagazine(magazine->GetType())) {
        slot.magazine = magazine;
      } else {
        WarningMessage("Cannot use magazine %s in muzzle %s",
                       magazine->GetType() ? magazine->GetType()->GetName().CStr() : "",
                       slot.muzzle ? slot.muzzle->GetName().CStr() : "");
      }
    }
  }
  // A magazine the file could not make leaves no empty entry behind.
  if (reads) {
    // This has to wait until the slots have found their magazines; removing empty entries earlier
    // would shift the numbers they stored.
    magazines.erase(std::remove_if(magazines.begin(), magazines.end(), [](const Ref<Magazine>& m) { return m.IsNull(); }),
                    magazines.end());
  }
  // The selections are read into copies so that they pass through the range checks of the select
  // methods instead of going straight into the members.
  int current = currentWeapon;
  int counterMeasures = currentCounterMeasures;
  if (!transfer) {
    if ((r = ar.SerializeIntDef("currentWeapon", current, 7, -1)) != LSOK) return r;
    if ((r = ar.SerializeIntDef("currentCounterMeasures", counterMeasures, 7, -1)) != LSOK) return r;
  }
  if ((r = ar.SerializeValueArray("visionPars", vision, 7)) != LSOK) return r;
  if ((r = ar.SerializeValueArray("magazineSlotsOpticsModes", optics, 7)) != LSOK) return r;
  if (!transfer && (r = SerializeCarriedBackpack(ar, backpack)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("primaryHeatFactor", primaryHeatFactor, 7, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("secondaryHeatFactor", secondaryHeatFactor, 7, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("handGunHeatFactor", handGunHeatFactor, 7, 0.0f)) != LSOK) return r;
  // Saving ends here, and so do later loading passes; the restoring below belongs to the first
  // pass, which built the slots.
  if (!reads) return LSOK;
  for (int i = 0; i < SlotCount(); i++) {
    MagazineSlot& slot = magazineSlots[static_cast<size_t>(i)];
    if (i < optics.Size()) {
      const int count = slot.muzzle ? slot.muzzle->opticsModes.Size() : 0;
      // An optics mode the muzzle doesn't have becomes 0: with three modes, a saved 3 or -1 gives
      // 0. The discrete steps are taken as stored.
      slot.opticsMode = optics[i].opticsMode >= 0 && optics[i].opticsMode < count ? optics[i].opticsMode : 0;
      slot.discreteIndex = optics[i].discreteIndex;
      slot.discreteDistanceIndex = optics[i].discreteDistanceIndex;
    }
    if (i < vision.Size()) visionPars[static_cast<size_t>(i)] = VisionPars{vision[i].visionMode, vision[i].flirIndex};
  }
  if (!transfer) {
    // Forced and without an owner, so loading changes neither the hand gun choice nor the lock
    // time. An index past the slots only gives a warning and leaves the -1 set when the lists were
    // cleared.
    SelectWeapon(nullptr, current, true);
    SelectCounterMeasures(nullptr, counterMeasures, true);
  }
  // After a transfer, which carries no selection, or when the saved one names no slot, the best
  // weapon is chosen. If none qualifies, the selection stays at -1.
  if (!magazineSlots.empty() && CheckSlot(currentWeapon) < 0) SelectWeapon(nullptr, SelectBestWeapon(nullptr), true);
  return LSOK;
}
