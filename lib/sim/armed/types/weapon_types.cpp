/*
 * Fills weapon types from their configuration classes and answers range and hit probability
 * questions about their fire modes. WeaponType::Load reads the weapon's own keys first, then
 * builds its muzzles; each muzzle load takes its magazine types from the shared bank and builds
 * its own fire modes and optics modes. The name "this" in a muzzle or mode list means that the
 * owner's class is read again as the listed item. Saved games carry just the weapon's class name,
 * which is turned back into a type through the bank.
 */
#include "sim/armed/types/weapon_types.hpp"

#include <algorithm>

#include "audio/sound_system.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/animation/animation_source.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/animation/animation_rt.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/weapons/weapon_object.hpp"

namespace {

using namespace armed_config;

// WeaponSimulationNames hands the table out as a bare pointer without a length, so the
// default-made entry has to stay last as its end mark.
const ValueNameEntry kWeaponSimulationNames[] = {
    {WSWeapon, "Weapon"},         {WSBinocular, "Binocular"}, {WSNVGoggles, "NVGoggles"},
    {WSItemWatch, "ItemWatch"},   {WSItemCompass, "ItemCompass"}, {WSItemGPS, "ItemGPS"},
    {WSItemRadio, "ItemRadio"},   {WSItemMap, "ItemMap"},     {WSCMLauncher, "CMLauncher"},
    ValueNameEntry(),
};

// A missing or non-array entry gives default-made sound parameters, whose length SoundLength takes
// as 0 when their name is empty.
SoundPars ReadSound(const ParamEntryPtr& cls, const char* key) {
  SoundPars pars;
  const ParamEntryPtr e = cls >> key;
  if (!e->IsError() && e->IsArray()) ReadSoundPars(*e, pars);
  return pars;
}

float SoundLength(const SoundPars& sound) {
  if (sound.name.IsEmpty()) return 0.0f;
  return GetSoundSystem()->GetFileLength(sound.name.CStr());
}

bool IsThis(const RStringCT& name) { return CompareNoCase(name.CStr(), "this") == 0; }

// The class of a muzzle or mode named in a list: the owner's own for "this", else the owner's
// entry of that name (the error class, reported, when it has none).
ParamEntryPtr ListedClass(const ParamEntryPtr& owner, const RStringCT& name) {
  return IsThis(name) ? owner : owner >> name.CStr();
}

// A colour of four numbers, or three with alpha 1; any other count leaves the default.
void ReadColor(const ParamEntryPtr& e, Color& out) {
  if (e.IsNull() || !e->IsArray()) return;
  const int n = e->GetSize();
  if (n != 3 && n != 4) return;
  out = Color((*e)[0].GetFloat(), (*e)[1].GetFloat(), (*e)[2].GetFloat(), n == 4 ? (*e)[3].GetFloat() : 1.0f);
}

// An array gives one name per element and a single plain value a list of one, so muzzles = "this"
// works like muzzles[] = {"this"}. A null entry, an error entry or a class gives an empty list.
AutoArray<RStringCT> ReadNames(const ParamEntryPtr& e) {
  AutoArray<RStringCT> names;
  if (e.IsNull() || e->IsError()) return names;
  if (e->IsArray()) {
    for (int i = 0; i < e->GetSize(); i++) names.Add((*e)[i].GetValue());
  } else if (!e->IsClass()) {
    names.Add(e->GetValue());
  }
  return names;
}

}  // namespace

const ValueNameEntry* WeaponSimulationNames() { return kWeaponSimulationNames; }

// ---- FlashLigthInfo

bool FlashLigthInfo::Load(const ParamEntryPtr& cls) {
  // The count equals the number of keys read below, so a class with an extra entry is refused too.
  // Refusal comes before any member is written.
  if (cls.IsNull() || !cls->IsClass() || cls->GetEntryCount() != 7) return false;
  ReadColor(cls >> "color", color);
  ReadColor(cls >> "ambient", ambient);
  position = ReqString(cls, "position");
  direction = ReqString(cls, "direction");
  angle = ReqFloat(cls, "angle");
  // A shorter or non-array scale keeps 1, 1, 1; elements past the third are ignored.
  if (const ParamEntryPtr s = cls >> "scale"; s->IsArray() && s->GetSize() >= 3) {
    scale = Vector3((*s)[0].GetFloat(), (*s)[1].GetFloat(), (*s)[2].GetFloat());
  }
  brightness = ReqFloat(cls, "brightness");
  return true;
}

// ---- WeaponModeType

void WeaponModeType::Load(const ParamEntryPtr& cls) {
  configClass = cls;
  // This replaces the name given to the constructor. A "this" mode therefore ends up with the name
  // of the muzzle's class, not "this".
  if (cls.NotNull()) name_ = RStringCT(cls->GetName().CStr());
  displayName = ReqString(cls, "displayName");
  multiplier = ReqInt(cls, "multiplier");
  burst = ReqInt(cls, "burst");
  LoadSoundProbabList(soundBegin, cls, "soundBegin");
  soundBeginTime = 0.0f;
  reloadTime = ReqFloat(cls, "reloadTime");
  dispersion = ReqFloat(cls, "dispersion");
  recoil = ReqString(cls, "recoil");
  recoilProne = ReqString(cls, "recoilProne");
  // Without a recoil of its own for prone, the mode uses the ordinary one, so this has to follow
  // the reading of both.
  if (recoilProne.IsEmpty()) recoilProne = recoil;
  autoFire = ReqBool(cls, "autoFire");
  aiRateOfFire = ReqFloat(cls, "aiRateOfFire");
  aiRateOfFireDistance = ReqFloat(cls, "aiRateOfFireDistance");
  soundContinuous = ReqBool(cls, "soundContinuous");
  soundBurst = ReqBool(cls, "soundBurst");
  useAction = ReqBool(cls, "useAction");
  useActionTitle = ReqString(cls, "useActionTitle");
  showToPlayer = ReqBool(cls, "showToPlayer");
  minRange = ReqFloat(cls, "minRange");
  minRangeProbab = ReqFloat(cls, "minRangeProbab");
  midRange = ReqFloat(cls, "midRange");
  midRangeProbab = ReqFloat(cls, "midRangeProbab");
  maxRange = ReqFloat(cls, "maxRange");
  maxRangeProbab = ReqFloat(cls, "maxRangeProbab");
  artilleryDispersion = ReqFloat(cls, "artilleryDispersion");
  artilleryCharge = ReqFloat(cls, "artilleryCharge");
  // Probability change per metre on each side of midRange. With 0.1 at 0 m, 0.6 at 100 m and 0.2
  // at 300 m, slopeLow is 0.5 / 100 = 0.005 and slopeHigh is 0.4 / (100 - 300) = -0.002. Where two
  // ranges coincide, the huge factor stands in for a division by zero and makes the change
  // practically a step.
  slopeLow = (midRangeProbab - minRangeProbab) * (midRange > minRange ? 1.0f / (midRange - minRange) : 1e10f);
  slopeHigh = (midRangeProbab - maxRangeProbab) * (maxRange > midRange ? 1.0f / (midRange - maxRange) : -1e10f);
}

float WeaponModeType::GetPreferredRange(float* probability) const {
  float range = minRange, p = minRangeProbab;
  // The comparisons are strict: equal minimum and middle probabilities stay at minRange, and equal
  // middle and maximum ones choose midRange. Probabilities 0.1, 0.6, 0.2 give midRange with 0.6.
  if (midRangeProbab > minRangeProbab) {
    if (midRangeProbab < maxRangeProbab) {
      range = maxRange;
      p = maxRangeProbab;
    } else {
      range = midRange;
      p = midRangeProbab;
    }
  }
  if (probability) *probability = p;
  return range;
}

float WeaponModeType::GetProbabilityAt(float distance) const {
  // Both limits count as inside. With 0.1 at 0 m, 0.6 at 100 m and 0.2 at 300 m, a distance of 40
  // gives 0.1 + 0.5 * 40 / 100 = 0.3, and 200 gives 0.6 - 0.4 * 100 / 200 = 0.4.
  if (distance < minRange || distance > maxRange) return 0.0f;
  if (distance < midRange) {
    const float span = midRange - minRange;
    return span > 0.0f ? minRangeProbab + (midRangeProbab - minRangeProbab) * (distance - minRange) / span
                       : midRangeProbab;
  }
  const float span = maxRange - midRange;
  // The span is zero when midRange equals maxRange and the distance is exactly that; the middle
  // probability then avoids 0 / 0.
  return span > 0.0f ? midRangeProbab + (maxRangeProbab - midRangeProbab) * (distance - midRange) / span
                     : midRangeProbab;
}

float WeaponModeType::GetBestProbability(float nearDistance, float farDistance) const {
  if (maxRange < nearDistance || minRange > farDistance) return 0.0f;
  // An end outside the mode's range must not go through GetProbabilityAt, which would give 0 there
  // although part of the interval is usable.
  const float nearValue = nearDistance <= minRange ? minRangeProbab : GetProbabilityAt(nearDistance);
  const float farValue = farDistance >= maxRange ? maxRangeProbab : GetProbabilityAt(farDistance);
  const float best = std::max(nearValue, farValue);
  // The curve is made of two straight lines, so its peak over an interval lies at an end or at
  // midRange. With the ranges 0, 100, 300 and probabilities 0.1, 0.6, 0.2, the interval 50..150
  // has ends 0.35 and 0.5, and midRange inside it raises the result to 0.6.
  if (midRange > nearDistance && midRange < farDistance && midRangeProbab >= best) return midRangeProbab;
  return best;
}

bool WeaponModeType::BeginSoundsReady() const {
  AbstractSoundSystem* sound = GetSoundSystem();
  for (const SoundProbab& s : soundBegin) {
    // Stops at the first wave that is not ready, so later ones are requested only once those
    // before them are; a caller has to ask again until it gets true. Sounds without a name are
    // skipped.
    if (!s.name.IsEmpty() && !sound->RequestWave(s.name.CStr())) return false;
  }
  return true;
}

// ---- MuzzleType

MuzzleType::~MuzzleType() {
  // The optics model is reference counted and can outlive the muzzle, so it must not keep a
  // pointer to this handler.
  if (opticsModel && opticsModel->HasLoadHandler(this)) opticsModel->RemoveLoadHandler(this);
}

void MuzzleType::Load(const ParamEntryPtr& cls, WeaponType* weapon) {
  // 1.
  configClass = cls;
  if (cls.NotNull()) name_ = RStringCT(cls->GetName().CStr());
  // Read early because steps 5 and 11 both depend on it.
  hasOpticsModes = cls.NotNull() && cls->FindEntry("OpticsModes").NotNull();
  // 2.
  displayName = ReqString(cls, "displayName");
  magazineReloadTime = ReqFloat(cls, "magazineReloadTime");
  drySound = ReadSound(cls, "drySound");
  soundContinuous = ReqBool(cls, "soundContinuous");
  reloadSound = ReadSound(cls, "reloadSound");
  reloadMagazineSound = ReadSound(cls, "reloadMagazineSound");
  // 3.
  drySoundLength = reloadSoundLength = reloadMagazineSoundLength = 0.0f;
  LoadSoundProbabList(soundBullet, cls, "soundBullet");
  // The lengths come from the sound names, so the three sounds must have been read by now.
  reloadSoundLength = SoundLength(reloadSound);
  reloadMagazineSoundLength = SoundLength(reloadMagazineSound);
  drySoundLength = SoundLength(drySound);
  // 4.
  aiDispersionCoefX = ReqFloat(cls, "aiDispersionCoefX");
  aiDispersionCoefY = ReqFloat(cls, "aiDispersionCoefY");
  canLock = ReqInt(cls, "canLock");
  ballisticsComputer = ReqInt(cls, "ballisticsComputer");
  enableAttack = ReqBool(cls, "enableAttack");
  optics = ReqBool(cls, "optics");
  primary = ReqInt(cls, "primary");
  showSwitchAction = ReqBool(cls, "showSwitchAction");
  // A muzzle with priority 0 overrides whatever the class says for this key.
  if (primary == 0) showSwitchAction = true;
  showEmpty = ReqBool(cls, "showEmpty");
  autoReload = ReqBool(cls, "autoReload");
  backgroundReload = ReqBool(cls, "backgroundReload");
  autoAimEnabled = ReqBool(cls, "autoAimEnabled");
  showAimCursorInternal = ReqBool(cls, "showAimCursorInternal");
  irDistance = ReqFloat(cls, "irDistance");
  fireSpreadAngle = ReqFloat(cls, "fireSpreadAngle");
  // 5.
  opticsModes.Clear();
  OpticsModePars own;
  // Without an OpticsModes class, the muzzle's own keys describe one optics mode. It is filled in
  // two halves, this one and the one in step 11, and joins the list only after the second.
  if (!hasOpticsModes) LoadOpticsModeFirst(own, cls, false);
  // 6.
  forceOptics = static_cast<uint8_t>(ReqInt(cls, "forceOptics"));
  useAsBinocular = ReqBool(cls, "useAsBinocular");
  // 7.
  muzzlePos = muzzleEnd = irLaserPos = Vector3(0.0f, 0.0f, 0.0f);
  // Neutral values until the muzzle binds to a model: points at the origin, directions along +Z as
  // unit vectors, and -1 for the cartridge points' indices.
  muzzleDir = irLaserDir = Vector3(0.0f, 0.0f, 1.0f);
  cartridgePosIndex = cartridgeVelIndex = -1;
  // 8.
  magazines.Clear();
  // New makes and loads a magazine type the bank lacks, and otherwise returns the held one.
  // Muzzles that name the same magazine thus share one object, which CanUseMagazine relies on when
  // it compares pointers.
  for (const RStringCT& name : ReadNames(cls >> "magazines")) magazines.Add(MagazineTypes().New(name.CStr()));
  typicalMagazine = magazines.Size() > 0 ? magazines[0] : Ref<MagazineType>();
  // 9.
  modes.Clear();
  for (const RStringCT& name : ReadNames(cls >> "modes")) {
    Ref<WeaponModeType> mode(new WeaponModeType(name.CStr()));
    // A "this" mode reads the muzzle's own class, so one class can hold the keys of both.
    mode->Load(ListedClass(cls, name));
    modes.Add(mode);
  }
  // 10.
  flashLight = nullptr;
  if (const ParamEntryPtr light = cls->FindEntry("flashLight")) {
    Ref<FlashLigthInfo> info(new FlashLigthInfo());
    // A refused class leaves flashLight null, so later code can test the pointer alone.
    if (info->Load(light)) flashLight = info;
  }
  // 11-12.
  if (!hasOpticsModes) {
    LoadOpticsModeSecond(own, cls, weapon);
    opticsModes.Add(own);
  }
  LoadOpticsModes(opticsModes, cls, weapon);
  // 13.
  opticsModes.Realloc(opticsModes.Size());
  hasThermalVision = false;
  // Derived from the finished list, so it has to come after both ways of adding optics modes.
  for (const OpticsModePars& mode : opticsModes) hasThermalVision = hasThermalVision || mode.HasVisionMode(VMTi);
}

bool MuzzleType::CanUseMagazine(const MagazineType* type) const {
  for (const Ref<MagazineType>& m : magazines) {
    if (m.GetRef() == type) return true;
  }
  return false;
}

void MuzzleType::InitVisionMode(int opticsMode, int& mode, int& thermal) const {
  // With an index outside the list, the caller's mode and thermal values stay as they were.
  if (opticsMode >= 0 && opticsMode < opticsModes.Size()) opticsModes[opticsMode].InitVisionMode(mode, thermal);
}

void MuzzleType::NextVisionMode(int opticsMode, int& mode, int& thermal) const {
  if (opticsMode >= 0 && opticsMode < opticsModes.Size()) opticsModes[opticsMode].NextVisionMode(mode, thermal);
}

// ---- WeaponType

WeaponType::WeaponType(const char* name) : name_(name ? name : "") {}

WeaponType::~WeaponType() {
  // A model must not report to a weapon that is gone.
  if (LODShape* shape = GetModelShape(); shape && shape->HasLoadHandler(this)) shape->RemoveLoadHandler(this);
}

void WeaponType::Load(const char* name) {
  // 1.
  configClass = (MainConfig() >> "CfgWeapons") >> name;
  const ParamEntryPtr& cls = configClass;
  // 2.
  scope = ReqInt(cls, "scope");
  // A private class is only reported; loading goes on and the type remains usable.
  if (scope == 0) WarningMessage("Error: creating weapon %s with scope=private", name);
  // 3.
  displayName = ReqString(cls, "displayName");
  nameSound = ReqString(cls, "nameSound");
  type = ReqInt(cls, "type");
  picture = ReqString(cls, "picture");
  libTextDesc = ReqString(cls >> "Library", "libTextDesc");
  model = ReqString(cls, "model");
  // 4.
  simulation = FindEnumValue(kWeaponSimulationNames, ReqString(cls, "simulation"));
  // 5.
  fireLightDuration = ReqFloat(cls, "fireLightDuration");
  fireLightIntensity = ReqFloat(cls, "fireLightIntensity");
  weaponLockDelay = ReqFloat(cls, "weaponLockDelay");
  weaponLockSystem = ReqInt(cls, "weaponLockSystem");
  cmImmunity = ReqFloat(cls, "cmImmunity");
  lockingTargetSound = ReadSound(cls, "lockingTargetSound");
  lockedTargetSound = ReadSound(cls, "lockedTargetSound");
  // 6.
  weaponInfoType = ReadNames(cls->FindEntry("weaponInfoType"));
  // 7.
  const auto optional = [&cls](const char* key) { return cls->FindEntry(key); };
  // FindEntry returns null for an absent key, which makes the keys in this step optional. Absent
  // ones get the default written beside them: droppable, dexterity and value 1, heat values 0.
  shotFromTurret = optional("shotFromTurret") ? optional("shotFromTurret")->GetBool() : false;
  uiPicture = nullptr;
  // An empty string counts like a missing key and leaves the picture null.
  if (const ParamEntryPtr ui = optional("uiPicture"); ui && !ui->GetValue().IsEmpty()) {
    uiPicture = LoadTextureByName(NormalizeTextureName(ui->GetValue()).CStr());
  }
  canDrop = optional("canDrop") ? optional("canDrop")->GetBool() : true;
  dexterity = optional("dexterity") ? optional("dexterity")->GetFloat() : 1.0f;
  value = optional("value") ? optional("value")->GetFloat() : 1.0f;
  float* heat[] = {&htMin, &htMax, &afMax, &mfMax, &mFact, &tBody};
  const char* heatKeys[] = {"htMin", "htMax", "afMax", "mfMax", "mFact", "tBody"};
  // Targets and key names are paired by position, so the two arrays must keep the same order and
  // length.
  for (int i = 0; i < 6; i++) *heat[i] = optional(heatKeys[i]) ? optional(heatKeys[i])->GetFloat() : 0.0f;
  // An absent htMin reads as 0 as well, so its presence is recorded separately; the other heat
  // keys do not affect the flag.
  thermalGiven = optional("htMin").NotNull();
  // 8.
  muzzles.Clear();
  for (const RStringCT& muzzleName : ReadNames(cls >> "muzzles")) {
    const ParamEntryPtr muzzleClass = ListedClass(cls, muzzleName);
    const ParamEntryPtr laser = muzzleClass->FindEntry("laser");
    // The laser key decides the C++ class, so it is looked up before the muzzle exists. An absent
    // or false key gives a plain MuzzleType.
    Ref<MuzzleType> muzzle(laser.NotNull() && laser->GetBool() ? new MuzzleTypeLaser(muzzleName.CStr())
                                                                : new MuzzleType(muzzleName.CStr()));
    // Muzzles load last because they pass this weapon on to the optics loading, and its own keys
    // are set by then.
    muzzle->Load(muzzleClass, this);
    muzzles.Add(muzzle);
  }
}

float WeaponType::GetMaxRange() const {
  float range = 0.0f;
  for (const Ref<MuzzleType>& muzzle : muzzles) {
    for (const Ref<WeaponModeType>& mode : muzzle->modes) range = std::max(range, mode->maxRange);
  }
  return range;
}

LSError SerializeWeaponType(ParamArchive& ar, Ref<WeaponType>& type) {
  // A null type is saved as an empty name, which loads back as null.
  RStringCT name = ar.IsSaving() && type.NotNull() ? type->GetName() : RStringCT();
  const LSError result = ar.Serialize("name", name, 1);
  // Uses New rather than Find, so a saved weapon that the bank does not hold yet is made and
  // loaded. When saving, the reference is left alone.
  if (ar.IsLoading()) type = result == LSOK && !name.IsEmpty() ? WeaponTypes().New(name.CStr()) : nullptr;
  return result;
}
