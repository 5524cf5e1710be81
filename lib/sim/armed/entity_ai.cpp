/*
 * Loads the data of armed entity types from the configuration and answers, for types and live
 * entities, questions of threat, cost, visibility, side, damage and supply. EntityAIType::Load
 * fills the type from its class; entities read it through GetAIType and fall back to fixed values
 * when that is null. Only a supplier type gives its entity a Supply, and the fuel, repair and
 * ammunition getters answer 0 without one. Crash damage is gathered first and then goes to
 * ApplyDamage, which notes who caused it before the base class takes it.
 */
#include "sim/armed/entity_ai.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/input/difficulty_settings.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_services.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/armed/actions/script_actions.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/messages/armed_messages.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "terrain/landscape.hpp"

SIM_DEFINE_CLASS_TOKEN(EntityAIType)
SIM_DEFINE_CLASS_TOKEN(EntityAI)
SIM_DEFINE_CLASS_TOKEN(EntityAIFull)

const char* const EntityAIType::kSoundKeys[kSoundCount] = {
    "soundEngine",      "soundEnviron",      "soundDammage",      "soundCrash",        "soundLandCrash",
    "soundWaterCrash",  "soundGetIn",        "soundGetOut",       "soundServo",        "soundEngineOnInt",
    "soundEngineOffInt", "soundEngineOnExt", "soundEngineOffExt", "soundLocked",       "soundIncommingMissile",
};

namespace {

using namespace armed_config;


// The list is emptied first, so a missing entry, an entry in error or a class leaves it empty
// rather than with its former names.
void ReadStrings(const ParamEntryPtr& entry, AutoArray<RStringCT>& out) {
  out.Clear();
  if (entry.IsNull() || entry->IsError()) return;
  if (!entry->IsArray()) {
    // A single value is a one-item list.
    if (!entry->IsClass()) out.Add(entry->GetValue());
    return;
  }
  for (int i = 0; i < entry->GetSize(); i++) out.Add((*entry)[i].GetValue());
}

// The >> lookup is relied on to give an entry even for a missing key, so only its kind and length
// are tested. Numbers after the third are ignored.
Vector3 ReqVector(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls >> key;
  if (!e->IsArray() || e->GetSize() < 3) return Vector3();
  return Vector3((*e)[0].GetFloat(), (*e)[1].GetFloat(), (*e)[2].GetFloat());
}

// The texture of a picture key after its optional "CfgVehicleIcons" alias; null for an empty
// name.
Ref<Texture> IconTexture(const RStringCT& key) {
  RStringCT name = key;
  if (name.IsEmpty()) return nullptr;
  const ParamEntryPtr icons = MainConfig().FindEntry("CfgVehicleIcons");
  if (icons.NotNull() && icons->IsClass()) {
    // The alias is followed once only: the name found here is not looked up again. An alias that
    // is an empty text gives no texture.
    if (const ParamEntryPtr alias = icons->FindEntry(name.CStr()); alias.NotNull() && !alias->IsClass()) {
      name = alias->GetValue();
    }
  }
  return name.IsEmpty() ? nullptr : LoadTextureByName(NormalizeTextureName(name).CStr());
}

RStringCT AsName(const RStringCT& name) { return name; }
Ref<WeaponType> AsWeapon(const RStringCT& name) { return WeaponTypes().New(name.CStr()); }
Ref<MagazineType> AsMagazine(const RStringCT& name) { return MagazineTypes().New(name.CStr()); }

// Turns each class of the list into one item and its count. resolve decides what an item is: the
// name itself, or a weapon or magazine type from its bank. Its result is stored without a test for
// null, unlike in the loading of the type's own weapons.
template <class Item, class Resolve>
void ReadCargo(const ParamEntryPtr& list, const char* nameKey, AutoArray<EntityAIType::CargoCount<Item>>& out,
               Resolve resolve) {
  out.Clear();
  if (list.IsNull() || !list->IsClass()) return;
  for (int i = 0; i < list->GetEntryCount(); i++) {
    const ParamEntryPtr e = list->GetEntry(i);
    if (e.IsNull() || !e->IsClass()) continue;
    EntityAIType::CargoCount<Item>& c = out.Append();
    c.item = resolve(ReqString(e, nameKey));
    c.count = ReqInt(e, "count");
  }
}

// Tells the form {name, {sound values}} from a plain list of sound values, whose second item is
// not itself an array.
bool IsSoundPair(const IParamArrayValue& item) {
  return item.IsArrayValue() && item.GetItemCount() == 2 && item.GetItem(1) && item.GetItem(1)->IsArrayValue();
}

}  // namespace

// The base class loads first. Steps that derive a value follow the read of its source, as the
// inverse armor follows _armor, so the reads cannot be moved freely. Lists are emptied before they
// are filled, so loading again does not add to them. When cls is no class, the fields of this type
// keep what they held.
void EntityAIType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityType::Load(cls, shapeName);
  if (cls.IsNull() || !cls->IsClass()) return;
  // 1-2.
  accuracy = ReqFloat(cls, "accuracy");
  camouflage = ReqFloat(cls, "camouflage");
  audible = ReqFloat(cls, "audible");
  _displayName = ReqString(cls, "displayName");
  const ParamEntryPtr shortName = cls->FindEntry("displayNameShort");
  _displayNameShort = shortName.NotNull() ? shortName->GetValue() : _displayName;
  _textSingular = ReqString(cls, "textSingular");
  ReadStrings(cls >> "speechSingular", _speechSingular);
  _textPlural = ReqString(cls, "textPlural");
  ReadStrings(cls >> "speechPlural", _speechPlural);
  // 3. The first variant of a name stays.
  _speechVariants.Clear();
  if (const ParamEntryPtr variants = cls->FindEntry("SpeechVariants"); variants.NotNull() && variants->IsClass()) {
    for (int i = 0; i < variants->GetEntryCount(); i++) {
      const ParamEntryPtr v = variants->GetEntry(i);
      if (v.IsNull() || !v->IsClass()) continue;
      bool known = false;
      for (const SpeechVariant& s : _speechVariants) known = known || CompareNoCase(s.name.CStr(), v->GetName().CStr()) == 0;
      if (known) continue;
      SpeechVariant& added = _speechVariants.Append();
      added.name = RStringCT(v->GetName().CStr());
      ReadStrings(v >> "speechSingular", added.speechSingular);
      ReadStrings(v >> "speechPlural", added.speechPlural);
    }
  }
  // 4.
  _weaponSlots = ReqInt(cls, "weaponSlots");
  spotableNightLightsOff = ReqFloat(cls, "spotableNightLightsOff");
  spotableDarkNightLightsOff = ReqFloat(cls, "spotableDarkNightLightsOff");
  spotableNightLightsOn = ReqFloat(cls, "spotableNightLightsOn");
  _visibleNightLightsOff = ReqFloat(cls, "visibleNightLightsOff");
  _visibleNightLightsOn = ReqFloat(cls, "visibleNightLightsOn");
  _nameSound = ReqString(cls, "nameSound");
  typicalSide = ReqInt(cls, "side");
  {
    // A number or a kind's name; "DestructDefault" (and anything unknown) leaves the default of
    // the entity's kind.
    const ParamEntryPtr e = cls >> "destrType";
    // -1 survives when the entry is in error or its name is not in the table; the EntityAI
    // constructor then leaves the destruction kind alone.
    int kind = -1;
    if (!e->IsError()) {
      if (e->IsTextValue()) {
        static const char* const kNames[] = {"DestructNo",   "DestructBuilding",      "DestructEngine",
                                             "DestructTree", "DestructTent",          "DestructNoDeformation",
                                             "DestructBuildingNoDeformation", "DestructWreck"};
        const RStringCT name = e->GetValue();
        // The index is the kind, so the table must keep the order of the enumeration from
        // DestructNo to DestructWreck; "DestructTree" gives 3.
        for (int i = 0; i < int(std::size(kNames)); i++) {
          if (CompareNoCase(name.CStr(), kNames[i]) == 0) kind = i;
        }
      } else {
        kind = e->GetInt();
      }
    }
    destrType = kind >= DestructNo && kind <= DestructWreck ? kind : -1;
  }
  // 5.
  _picture = IconTexture(ReqString(cls, "picture"));
  _portrait = IconTexture(ReqString(cls, "portrait"));
  _icon = IconTexture(ReqString(cls, "icon"));
  // 6.
  cost = ReqFloat(cls, "cost");
  _fuelCapacity = ReqFloat(cls, "fuelCapacity");
  _armor = ReqFloat(cls, "armor");
  _damageResistance = ReqFloat(cls, "damageResistance");
  _extCameraPosition = ReqVector(cls, "extCameraPosition");
  _groupCameraPosition = ReqVector(cls, "groupCameraPosition");
  maxSpeed = ReqFloat(cls, "maxSpeed");
  _limitedSpeedCoef = ReqFloat(cls, "limitedSpeedCoef");
  _secondaryExplosion = ReqFloat(cls, "secondaryExplosion");
  sensitivity = ReqFloat(cls, "sensitivity");
  _sensitivityEar = ReqFloat(cls, "sensitivityEar");
  _brakeDistance = ReqFloat(cls, "brakeDistance");
  _precision = ReqFloat(cls, "precision");
  formationX = ReqFloat(cls, "formationX");
  formationZ = ReqFloat(cls, "formationZ");
  _formationTime = ReqFloat(cls, "formationTime");
  _steerAheadSimul = ReqFloat(cls, "steerAheadSimul");
  _steerAheadPlan = ReqFloat(cls, "steerAheadPlan");
  // 7. A missing view class is reported once, its keys then left at 0.
  if (const ParamEntryPtr view = cls->FindEntry("ViewPilot"); view.NotNull() && view->IsClass()) {
    _viewPilot.Load(view);
  } else {
    (void)(cls >> "ViewPilot");
    _viewPilot = ViewPars();
  }
  _headLimits = HeadLimits();
  if (const ParamEntryPtr head = cls->FindEntry("HeadLimits"); head.NotNull() && head->IsClass()) {
    _headLimits.initAngleY = ReqFloat(head, "initAngleY");
    _headLimits.minAngleY = ReqFloat(head, "minAngleY");
    _headLimits.maxAngleY = ReqFloat(head, "maxAngleY");
    _headLimits.initAngleX = ReqFloat(head, "initAngleX");
    _headLimits.minAngleX = ReqFloat(head, "minAngleX");
    _headLimits.maxAngleX = ReqFloat(head, "maxAngleX");
  } else {
    (void)(cls >> "HeadLimits");
  }
  _predictTurnSimul = ReqFloat(cls, "predictTurnSimul");
  _predictTurnPlan = ReqFloat(cls, "predictTurnPlan");
  _minFireTime = ReqFloat(cls, "minFireTime");
  _enableWatch = ReqBool(cls, "enableWatch");
  _enableRadio = ReqBool(cls, "enableRadio");
  // 8.
  if (_armor > 1e-10f) {
    _invArmor = 1.0f / _armor;
    _logArmor = std::log(_armor);
  } else {
    // Fixed finite values replace a division by zero and the logarithm of zero, which would carry
    // infinities into the damage sums.
    _invArmor = 1e10f;
    _logArmor = 25.0f;
  }
  _invFormationTime = _formationTime > 0.0f ? 1.0f / _formationTime : 1e10f;
  // 9-10.
  _transportFuel = ReqFloat(cls, "transportFuel");
  _transportRepair = ReqFloat(cls, "transportRepair");
  _transportAmmo = ReqFloat(cls, "transportAmmo");
  _transportMaxWeapons = ReqInt(cls, "transportMaxWeapons");
  _transportMaxMagazines = ReqInt(cls, "transportMaxMagazines");
  _transportMaxBackpacks = ReqInt(cls, "transportMaxBackpacks");
  if (const ParamEntryPtr e = cls->FindEntry("isbackpack")) {
    SetBackpack(e->GetBool());
    // The presence of the key alone sets this to 0, whatever its value, and so overrules the
    // number read just before.
    _transportMaxBackpacks = 0;
  } else {
    SetBackpack(false);
  }
  // 11.
  AssembleInfo assemble;
  if (const ParamEntryPtr info = cls->FindEntry("assembleInfo"); info.NotNull() && info->IsClass()) {
    // kind is 0 for a primary part and 1 for another; a dissasembleTo array with at least one name
    // overrules both with 3. Names after the second are ignored.
    assemble.kind = ReqBool(info, "primary") ? 0 : 1;
    assemble.base = ReqString(info, "base");
    assemble.assembleTo = ReqString(info, "assembleTo");
    assemble.displayName = ReqString(info, "displayName");
    if (const ParamEntryPtr parts = info >> "dissasembleTo"; parts->IsArray() && parts->GetSize() >= 1) {
      assemble.kind = 3;
      assemble.disassembleTo[0] = (*parts)[0].GetValue();
      if (parts->GetSize() >= 2) assemble.disassembleTo[1] = (*parts)[1].GetValue();
    }
  }
  SetAssembleInfo(assemble);
  // 12-13.
  _lockDetectionSystem = ReqInt(cls, "lockDetectionSystem");
  _incommingMisslieDetectionSystem = ReqInt(cls, "incommingMisslieDetectionSystem");
  ReadCargo(cls >> "TransportWeapons", "weapon", _transportWeapons, AsWeapon);
  ReadCargo(cls >> "TransportMagazines", "magazine", _transportMagazines, AsMagazine);
  // This list is optional: FindEntry gives null for a missing key, which ReadCargo takes as an
  // empty list.
  ReadCargo(cls->FindEntry("TransportBackpacks"), "backpack", _transportBackpacks, AsName);
  // 14-16.
  _invMaxSpeed = maxSpeed > 0.0f ? 3.6f / maxSpeed : 1e10f;
  _alwaysTarget = ReqBool(cls, "alwaysTarget");
  irTarget = ReqBool(cls, "irTarget");
  // irScanRange is a short form that wins over the three separate keys: its one number serves as
  // least and greatest range, with a factor of 1.
  if (const ParamEntryPtr range = cls->FindEntry("irScanRange")) {
    _irScanRangeMin = _irScanRangeMax = range->GetFloat();
    _irScanToEyeFactor = 1.0f;
  } else {
    _irScanToEyeFactor = ReqFloat(cls, "irScanToEyeFactor");
    _irScanRangeMin = ReqFloat(cls, "irScanRangeMin");
    _irScanRangeMax = ReqFloat(cls, "irScanRangeMax");
  }
  // 17.
  irScanGround = ReqBool(cls, "irScanGround");
  _nightVision = ReqBool(cls, "nightVision");
  _nightVision = false;
  laserScanner = ReqBool(cls, "laserScanner");
  laserTarget = ReqBool(cls, "laserTarget");
  nvTarget = ReqBool(cls, "nvTarget");
  artilleryTarget = ReqBool(cls, "artilleryTarget");
  _artilleryScanner = ReqBool(cls, "artilleryScanner");
  _commanderCanSee = ReqInt(cls, "commanderCanSee");
  _driverCanSee = ReqInt(cls, "driverCanSee");
  _gunnerCanSee = ReqInt(cls, "gunnerCanSee");
  _radarType = ReqInt(cls, "radarType");
  _attendant = ReqBool(cls, "attendant");
  _engineer = ReqBool(cls, "engineer");
  _preferRoads = ReqBool(cls, "preferRoads");
  // 18-19.
  ReadStrings(cls >> "unitInfoType", _unitInfoType);
  _hideUnitInfo = ReqBool(cls, "hideUnitInfo");
  // _sounds[i] belongs to kSoundKeys[i], so the key table and the code that picks a sound by index
  // must agree. A key that is not an array leaves default sound values.
  for (int i = 0; i < kSoundCount; i++) {
    _sounds[i] = SoundPars();
    const ParamEntryPtr e = cls >> kSoundKeys[i];
    if (e->IsArray()) ReadSoundPars(*e, _sounds[i]);
  }
  // 20.
  const std::pair<const char*, SoundProbabList*> crashes[] = {
      {"soundWoodCrash", &_soundWoodCrash}, {"soundBuildingCrash", &_soundBuildingCrash}, {"soundArmorCrash", &_soundArmorCrash}};
  for (const auto& [key, list] : crashes) {
    list->Clear();
    if (cls->FindEntry(key).NotNull()) LoadSoundProbabList(*list, cls, key);
  }
  // 21-22.
  _maxEnvironVolume = SoundEnviron().name.IsEmpty() ? 0.0f : SoundEnviron().vol;
  // Keeps the loudest volume among the environment sounds, starting from that of soundEnviron; a
  // sound without a name does not count.
  auto raise = [this](const SoundPars& p) {
    if (!p.name.IsEmpty() && p.vol > _maxEnvironVolume) _maxEnvironVolume = p.vol;
  };
  _soundEnvironExt.Clear();
  if (const ParamEntryPtr ext = cls >> "SoundEnvironExt"; ext->IsClass()) {
    for (int i = 0; i < ext->GetEntryCount(); i++) {
      const ParamEntryPtr e = ext->GetEntry(i);
      if (e.IsNull()) continue;
      SoundGroup& group = _soundEnvironExt.Append();
      group.name = RStringCT(e->GetName().CStr());
      if (!e->IsArray()) continue;
      for (int j = 0; j < e->GetSize(); j++) {
        const IParamArrayValue& item = (*e)[j];
        SoundPars pars;
        // A pair goes under its name inside the group, a plain sound into the group's common list.
        // Both forms may be mixed in one array.
        if (IsSoundPair(item)) {
          ReadSoundPars(*item.GetItem(1), pars);
          group.Entry(item.GetItem(0)->GetValue()).sounds.Add(pars);
        } else {
          if (item.GetItemCount() != 4) {
            ReportMessage("4 items expected in %s, got %d", e->GetContext().CStr(), item.GetItemCount());
          }
          ReadSoundPars(item, pars);
          group.sounds.Add(pars);
        }
        raise(pars);
      }
    }
  }
  // 23.
  const std::pair<const char*, SoundGroupList*> tables[] = {{"SoundGear", &_soundGear}, {"SoundEquipment", &_soundEquipment}};
  for (const auto& [key, list] : tables) {
    list->Clear();
    const ParamEntryPtr table = cls->FindEntry(key);
    if (table.IsNull() || !table->IsClass()) continue;
    for (int i = 0; i < table->GetEntryCount(); i++) {
      const ParamEntryPtr e = table->GetEntry(i);
      // Added before the entry is tested, so a malformed entry leaves an unnamed group and the
      // indexes keep matching those of the table.
      SoundGroup& group = list->Append();
      if (e.IsNull() || !e->IsArray()) continue;
      group.name = RStringCT(e->GetName().CStr());
      if (group.name.IsEmpty()) continue;
      for (int j = 0; j < e->GetSize(); j++) {
        const IParamArrayValue& item = (*e)[j];
        if (!IsSoundPair(item) || item.GetItem(0)->GetValue().IsEmpty()) continue;
        SoundPars pars;
        ReadSoundPars(*item.GetItem(1), pars);
        group.Entry(item.GetItem(0)->GetValue()).sounds.Add(pars);
      }
    }
  }
  // 24-25.
  {
    AutoArray<RStringCT> names;
    ReadStrings(cls >> "weapons", names);
    _weapons.Clear();
    for (const RStringCT& name : names) {
      // A name the bank answers with null is dropped, so _weapons holds no null and its indexes
      // may differ from the configured list.
      if (Ref<WeaponType> weapon = WeaponTypes().New(name.CStr())) _weapons.Add(weapon);
    }
    ReadStrings(cls >> "magazines", names);
    _magazines.Clear();
    for (const RStringCT& name : names) {
      if (Ref<MagazineType> magazine = MagazineTypes().New(name.CStr())) _magazines.Add(magazine);
    }
  }
  if (const ParamEntryPtr threat = cls >> "threat"; threat->IsArray()) {
    // A threat array shorter than kTypeClassCount is filled up with 0 and a longer one is cut, so
    // GetThreat finds a value for each class.
    for (int i = 0; i < kTypeClassCount; i++) classValue[i] = i < threat->GetSize() ? (*threat)[i].GetFloat() : 0.0f;
  } else {
    for (float& v : classValue) v = 0.0f;
  }
  typeClass = ReqInt(cls, "type");
  const ParamEntryPtr forceSupply = cls->FindEntry("forceSupply");
  _forceSupply = forceSupply.NotNull() && forceSupply->GetBool();
  const ParamEntryPtr showCargo = cls->FindEntry("showWeaponCargo");
  _showWeaponCargo = showCargo.NotNull() && showCargo->GetBool();
  // 26-30.
  _damagePoint = Vector3();
  _reversed = ReqBool(cls, "reversed");
  SetReversed(_reversed);
  _lockTargetsAction = kLockTargetsAction;
  if (const ParamEntryPtr tasks = cls->FindEntry("agentTasks")) ReadStrings(tasks, _agentTasks);
  else _agentTasks.Clear();
  // Degrees become radians and the sign turns: 10 becomes about -0.175.
  _headAimDown = ReqFloat(cls, "HeadAimDown") * -0.017453292f;
}

// Both halves of the pair carry the same number: index 6 gives 0.5 twice. An index outside 0 to 11
// gives 0, the cheapest answer and not a refusal.
EntityAIType::CostPair EntityAIType::GetCostByIndex(int index, float value, bool flag) const {
  static constexpr float kCosts[12] = {1.0f, 3.0f, 3.0f, 3.0f, 1e30f, 1e30f, 0.5f, 1e30f, 1e30f, 1e30f, 1e30f, 0.5f};
  const float v = index >= 0 && index < 12 ? kCosts[index] : 0.0f;
  return CostPair{v, v};
}

// Multiplies a cost per metre by the distance. A product above 1e20 is replaced by twice the
// inverse top speed, which keeps the answer small enough to add up: at 72 km/h _invMaxSpeed is
// 0.05 s/m, so 100 m then cost 10.
float EntityAIType::GetCost(int geography, float distance, int combatMode) const {
  float cost = GetFieldCost(geography, combatMode) * GetBaseCost(geography, false, true);
  if (cost > 1e20f) cost = 2.0f * _invMaxSpeed;
  return cost * distance;
}

EntityAIType::~EntityAIType() = default;

void EntityAIType::GetPathTolerance(float& nearTolerance, float& farTolerance) const {
  // The unit is a 32nd of the land grid; with the 50 m assumed when no landscape exists the
  // tolerances are about 0.78 and 2.34 m.
  const float cell = (TheLandscape ? TheLandscape->GetLandGrid() : 50.0f) / 32.0f;
  nearTolerance = 0.5f * cell;
  farTolerance = 1.5f * cell;
}

namespace {

// What one weapon threatens with the factor when one of its fire modes reaches into the band of
// distances [lo, hi]: the largest hit of the ammunition of its muzzles' typical magazines (1 for a
// muzzle without one) times the factor.
float WeaponThreat(const WeaponType& weapon, float lo, float hi, float factor) {
  float best = 0.0f;
  for (const Ref<MuzzleType>& muzzle : weapon.muzzles) {
    bool reaches = false;
    for (const Ref<WeaponModeType>& mode : muzzle->modes) {
      // Two ranges overlap when each begins before the other ends. A mode of 0 to 250 m reaches
      // into a band of 200 to 400 m, one of 0 to 150 m does not.
      reaches = reaches || (mode->maxRange >= lo && mode->minRange <= hi);
    }
    if (!reaches) continue;
    const MagazineType* magazine = muzzle->typicalMagazine.GetRef();
    const float hit = magazine && magazine->ammo.NotNull() ? magazine->ammo->hit : 1.0f;
    // Muzzles compete instead of adding up, so a second muzzle raises the threat only with a
    // larger hit.
    best = std::max(best, hit);
  }
  return best * factor;
}

// Adds up the weapon threat of every turret type of a vehicle type, for the band [lo, hi].
class SumTurretThreat : public ITurretTypeFunc {
public:
  SumTurretThreat(float lo, float hi, float factor) : lo_(lo), hi_(hi), factor_(factor) {}
  bool operator()(const EntityAIType& type, const TurretType& turret, const int*, int) override {
    if (const AutoArray<Ref<WeaponType>>* weapons = type.TurretWeapons(turret)) {
      for (const Ref<WeaponType>& weapon : *weapons) sum += WeaponThreat(*weapon, lo_, hi_, factor_);
    }
    return false;
  }
  float sum = 0.0f;

private:
  float lo_, hi_, factor_;
};

class SumEntityTypeThreat : public SumTurretThreat {
public:
  SumEntityTypeThreat(float lo, float hi, float time) : SumTurretThreat(lo, hi, time) {}
};

// The strategic form reads the turrets' weapons at one distance.
class SumEntityTypeStrategicThreat : public SumTurretThreat {
public:
  SumEntityTypeStrategicThreat(float distance, float visibility) : SumTurretThreat(distance, distance, visibility) {}
};

// The largest range of the fire modes of the turret types' weapons.
class MaxTurretWeaponRange : public ITurretTypeFunc {
public:
  bool operator()(const EntityAIType& type, const TurretType& turret, const int*, int) override {
    if (const AutoArray<Ref<WeaponType>>* weapons = type.TurretWeapons(turret)) {
      for (const Ref<WeaponType>& weapon : *weapons) range = std::max(range, weapon->GetMaxRange());
    }
    return false;
  }
  float range = 0.0f;
};

}  // namespace

EntityAIType::ThreatValues EntityAIType::GetThreat(float distance2, float time) const {
  const float d = std::sqrt(std::max(distance2, 0.0f));
  // The distance covered in 6.6 s at top speed (km/h).
  const float w = maxSpeed * 1.8333335f;
  // The band widens by what the vehicle can drive meanwhile: at 60 km/h w is about 110 m, so for a
  // target 300 m off the modes that reach into 190 to 410 m count.
  const float lo = std::max(0.0f, d - w), hi = d + w;
  float sum = 0.0f;
  for (const Ref<WeaponType>& weapon : _weapons) sum += WeaponThreat(*weapon, lo, hi, time);
  SumEntityTypeThreat turrets(lo, hi, time);
  ForEachTurretType(turrets);
  sum += turrets.sum;
  ThreatValues out;
  // One sum serves all type classes and classValue spreads it, so a class with value 0 is not
  // threatened however strong the weapons are.
  for (int i = 0; i < kTypeClassCount; i++) out.v[i] = sum * classValue[i];
  return out;
}

EntityAIType::ThreatValues EntityAIType::GetStrategicThreat(float distance2, float visibility, float cosine) const {
  // The weapons are taken to turn towards a place: the heading does not weigh the threat.
  static_cast<void>(cosine);
  const float d = std::sqrt(std::max(distance2, 0.0f));
  float sum = 0.0f;
  // Unlike GetThreat this allows for no movement: a weapon counts only if one of its modes covers
  // d itself, and visibility takes the place of time as the factor.
  for (const Ref<WeaponType>& weapon : _weapons) sum += WeaponThreat(*weapon, d, d, visibility);
  SumEntityTypeStrategicThreat turrets(d, visibility);
  ForEachTurretType(turrets);
  sum += turrets.sum;
  ThreatValues out;
  for (int i = 0; i < kTypeClassCount; i++) out.v[i] = sum * classValue[i];
  return out;
}

float EntityAIType::GetMaxWeaponRange() const {
  MaxTurretWeaponRange turrets;
  ForEachTurretType(turrets);
  float range = turrets.range;
  for (const Ref<WeaponType>& weapon : _weapons) range = std::max(range, weapon->GetMaxRange());
  return range;
}

// Room for weapons or magazines is enough, even with nothing inside; so is one listed item with a
// positive count. Backpacks do not enter.
bool EntityAIType::HasWeaponCargo() const {
  if (_transportMaxWeapons > 0 || _transportMaxMagazines > 0) return true;
  for (const auto& c : _transportWeapons) {
    if (c.count > 0) return true;
  }
  for (const auto& c : _transportMagazines) {
    if (c.count > 0) return true;
  }
  return false;
}

// The EntityAI constructor asks this to decide whether to make a Supply, so an entity of a type
// refused here has no fuel, repair or ammunition to give.
bool EntityAIType::IsSupplier() const {
  if (_transportFuel > 0.0f || _transportRepair > 0.0f || _transportAmmo > 0.0f || _attendant || _engineer) {
    return true;
  }
  return HasWeaponCargo() || _forceSupply;
}

EntityAI::EntityAI(EntityType* type) : EntityAI(type, nullptr) {}

EntityAI::EntityAI(EntityType* type, LODShape* shape, bool fillSupply)
    : Entity(type, shape), aiType_(dynamic_cast<const EntityAIType*>(type)) {
  kindBits_ |= kKindEntityAI;
  const EntityAIType* t = GetAIType();
  if (t && t->destrType >= 0) SetDestructionKind(t->destrType);
  if (t && t->IsSupplier()) supply_ = new Supply(*t, fillSupply);
  // The type's cargo, whatever the capacity says and without telling anyone.
  if (t && fillSupply) {
    for (const auto& entry : t->_transportWeapons) AddWeaponCargo(entry.item.GetRef(), entry.count, true);
    for (const auto& entry : t->_transportMagazines) AddMagazineCargo(entry.item.GetRef(), entry.count, true);
  }
}

Supply::Supply(const EntityAIType& type, bool fill) {
  if (!fill) return;
  fuel = type._transportFuel;
  repair = type._transportRepair;
  ammo = type._transportAmmo;
}

float EntityAI::GetFuelCargo() const { return supply_ ? supply_->fuel : 0.0f; }
float EntityAI::GetRepairCargo() const { return supply_ ? supply_->repair : 0.0f; }
float EntityAI::GetAmmoCargo() const { return supply_ ? supply_->ammo : 0.0f; }

Object* EntityAI::GetAlloc() const { return supply_ ? supply_->GetReserved() : nullptr; }
void EntityAI::SetAlloc(EntityAI* entity) {
  if (supply_ && supply_->GetReserved() != entity) supply_->Reserve(entity);
}
EntityAI* EntityAI::GetSupplying() const { return supply_ ? supply_->GetSupplying() : nullptr; }
void EntityAI::RequestSupply(AIBrain* unit) {
  if (supply_) supply_->AddWaiting(*this, unit);
}
void EntityAI::ReleaseSupply(AIBrain* unit) {
  if (!supply_ || !unit) return;
  // Noted before RemoveWaiting, which may end the reservation. The driver is set going only when
  // this very call turned a reservation into none.
  const bool wasReserved = supply_->GetReserved() != nullptr;
  supply_->RemoveWaiting(unit);
  // A supplier that waited for the unit's vehicle drives on.
  if (!wasReserved || supply_->GetReserved()) return;
  AIBrain* driver = DriverBrainOf(*this);
  if (!driver) return;
  const int state = driver->GetPlanningState();
  // Only a driver who is stopping or stopped is switched to waiting; one in another planning state
  // keeps it.
  if (state == AIBrain::kPlanStopping || state == AIBrain::kPlanStopped) driver->SetPlanningState(AIBrain::kPlanWait);
}

Vector3 EntityAI::ExternalCameraPosition(int cameraType) const {
  const EntityAIType* type = GetAIType();
  if (!type) return Vector3(0.0f, 0.0f, 0.0f);
  return cameraType == 3 ? type->_groupCameraPosition : type->_extCameraPosition;
}

bool EntityAI::IsInCombat() const {
  const AIBrain* driver = DriverBrainOf(*this);
  return driver && driver->GetCombatMode() >= AIBrain::kCombatAware;
}

float EntityAI::GetFuelNeed() const {
  const float capacity = GetFuelCapacity();
  if (capacity <= 0.0f || GetIsDead()) return 0.0f;
  // The missing share of the tank: 30 of 100 gives 0.7. The clamp covers a fuel level above the
  // capacity.
  return std::clamp(1.0f - GetFuel() / capacity, 0.0f, 1.0f);
}

float EntityAI::GetHealNeed() const {
  // A person answers for himself; a vehicle for the person commanding it (a plain entity
  // without one needs no medic).
  const AIBrain* commander = EffectiveCommanderBrain();
  const Entity* person = commander && commander->GetPerson() ? commander->GetPerson() : this;
  const auto* patient = dynamic_cast<const EntityAI*>(person);
  return patient ? patient->NeedsHealing() : 0.0f;
}

float EntityAI::GetSecondaryExplosion() {
  const EntityAIType* type = GetAIType();
  const float value = type ? type->_secondaryExplosion : 0.0f;
  if (value >= 0.0f) return value;
  // A negative type value is a factor on what is aboard: -1 with 200 fuel and 100 ammunition cargo
  // gives 20 + 5 = 25.
  return std::fabs(value) * (0.1f * (GetFuel() + GetFuelCargo()) + 0.05f * GetAmmoCargo());
}

void EntityAI::AddWeaponCargoGlobal(WeaponType* type, int count) { AddWeaponCargo(type, count, supply_.IsNull()); }

void EntityAI::AddMagazineCargoGlobal(MagazineType* type, int count) { AddMagazineCargo(type, count, supply_.IsNull()); }

void EntityAI::AddBackpackCargo(Entity* backpack) {
  if (backpack) backpackCargo_.emplace_back(backpack);
}

void EntityAI::UpdateStop(float dt) {
  // stopTime_ is not set back here, so once kRestDelay has passed each further call holds the
  // entity at rest.
  stopTime_ += dt;
  if (stopTime_ < kRestDelay) return;
  resting_ = true;
  SetSpeed(Vector3());
  SetAngularMomentum(Vector3());
}

void EntityAI::SetDamage(float value) {
  // The dead flag is derived after the base class has taken the new value; in the other order it
  // would lag one change behind.
  Entity::SetDamage(value);
  SetIsDead(IsDead());
}

void EntityAI::UpdateFlag() {
  SetIsDead(IsDead());
  upsideDown_ = Orientation().Up().y < 0.0f;
}

int EntityAIFull::EstimateImportance(const Vector3* positions, int count) {
  if (!IsLocal() && GetPrecisionLevel() != kPrecisionUnset) return GetPrecisionLevel();
  const int hi = GetMaxImportance();
  const int lo = GetMinImportance();
  if (lo >= hi) return hi;
  float d2 = 1e20f;
  for (int i = 0; i < count; i++) d2 = std::min(d2, (positions[i] - Position()).SquareSize());
  // A large entity counts from its surface once it fills a fifth of the distance.
  const float r = GetRadius();
  if (r * r >= 0.04f * d2 && d2 > 0.0f) {
    // With r 30 and a distance of 100 the test holds, 900 against 400, and the entity counts as 70
    // away.
    const float surface = std::max(0.0f, std::sqrt(d2) - r);
    d2 = surface * surface;
  }
  const float v = GEntityServices().ObjectViewDistance();
  // A view distance of 1000 gives the full 100, one of 200 gives 60. The tests below go from far
  // to near, so each needs only its lower bound.
  const float nearLimit = std::min(0.3f * v, 100.0f);
  int level = SimImportanceNear;
  if (d2 > (v + 500.0f) * (v + 500.0f)) {
    level = SimImportanceInvisFar;
  } else if (d2 > v * v) {
    level = SimImportanceInvisNear;
  } else if (d2 > nearLimit * nearLimit) {
    level = SimImportanceFar;
  }
  // lo is below hi here, as clamp demands, since an empty or single-valued range has returned
  // above.
  level = std::clamp(level, lo, hi);
  if (IsLocal()) SetPrecisionLevel(level);
  return level;
}

namespace {

// The entity's own damage replaces a note of another's only once that is this old (s).
constexpr float kSelfDamageNoteAge = 60.0f;

// The difficulty's armour of the player's side: with the armour option on, the player's own
// vehicle takes hits divided by the player's armour value, the vehicles of his group's other
// units by the group's; everything else 1.
float PlayerSideArmor(const Object& object) {
  if (!GDifficultySettings.IsEnabled(DTArmor)) return 1.0f;
  const auto* person = DynCast<const EntityAI>(GArmedViewServices().PlayerPerson());
  const AIBrain* player = person ? person->PersonBrain() : nullptr;
  if (!player) return 1.0f;
  // Tested before the group, whose units may include the player himself; otherwise his vehicle
  // could get the group's value.
  if (player->GetVehicle() == &object) return GDifficultySettings.GetMyArmorCoef();
  if (const AIGroup* group = player->GetGroup()) {
    for (int i = 0; i < group->UnitSlotCount(); i++) {
      const AIBrain* unit = group->GetUnit(i);
      if (unit && unit->GetVehicle() == &object) return GDifficultySettings.GetGroupArmorCoef();
    }
  }
  return 1.0f;
}

}  // namespace

void EntityAI::DoDamage(DamageAccumulator& out, const Vector3& modelPosition, float damage, float radius,
                        const RStringCT& ammo, const Vector3& direction, bool byShot) {
  // An entity kept from damage takes none, neither in its hit zones nor in total.
  if (!allowDamage) return;
  const float armor = PlayerSideArmor(*this);
  // A value of zero or less is ignored, so it can neither divide by zero nor turn damage into
  // repair. Damage 0.6 at armor 2 becomes 0.3.
  if (armor > 0.0f) damage /= armor;
  // The hit zones near the impact are dealt with first, and the share they return scales what the
  // entity as a whole receives.
  const float through = DamageHitPointsNear(out, modelPosition, damage, radius);
  Object::DoDamage(out, modelPosition, damage * through, radius, ammo, direction, byShot);
}

void EntityAI::CrashDamage(const Vector3& modelPosition, float amount, float radius) {
  if (!IsLocal() || amount <= 0.0f) return;
  DamageAccumulator damage;
  LocalDamage(damage, nullptr, nullptr, modelPosition, amount, radius);
  // The driver is named as the cause of a crash; without one it is the entity itself, which
  // ApplyDamage records more reluctantly.
  Entity* driver = DriverPerson();
  ApplyDamage(damage, driver ? driver : this, RStringCT());
}

void EntityAI::ApplyDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) {
  // The note is made before the base class applies the damage, so that a fatal blow still finds
  // the entity alive and is recorded.
  if (killer && !IsDead()) {
    const bool self = killer == this;
    // After a hit by another at 100 s, damage by the entity itself at 130 s leaves that note
    // standing and at 161 s replaces it. A note whose object no longer exists is replaced at once.
    if (!self || !lastDamaging_.GetLink() || now - lastDamagingTime_ > kSelfDamageNoteAge) {
      lastDamaging_ = killer;
      lastDamagingTime_ = now;
    }
  }
  Entity::ApplyDamage(damage, killer, ammo);
}

float EntityAI::GetInvArmor() const {
  const EntityAIType* type = GetAIType();
  return type ? type->GetInvArmor() : Entity::GetInvArmor();
}

void EntityAI::CrashDamageScaled(float amount, const Vector3& modelPosition) {
  if (!IsLocal()) return;
  const LODShape* shape = GetShape();
  // The inverse armor turns the amount into damage: 40 against an armor of 200 gives 0.2.
  CrashDamage(modelPosition, GetInvArmor() * amount, shape ? shape->BoundingSphere() : GetRadius());
}

float EntityAI::GetVisibility() const {
  const EntityAIType* type = GetAIType();
  const float c = type ? type->camouflage : 1.0f;
  // Only speed along the model's z axis counts, so sliding sideways or falling does not make the
  // entity more visible.
  const float s = std::fabs(CurrentState().ModelSpeed().z);
  const float r = GetRadius();
  // Measured against the entity's size, speed raises the value up to eightfold: radius 5,
  // camouflage 1 and 10 m/s give 6. The outer max keeps slow motion from hiding it better than
  // standing still.
  if (r > 0.0f && 3.0f * s > r * c) return std::max(c, std::min(3.0f * s / r, 8.0f) * c);
  return c;
}

float EntityAI::GetAudibility() const {
  const EntityAIType* type = GetAIType();
  const float a = type ? type->audible : 1.0f;
  const float s = std::fabs(CurrentState().ModelSpeed().z);
  const float r = GetRadius();
  // A radius of 5 at 10 m/s gives 1.5 + 1.2 = 2.7 times audible; the limit is 5.5 times. A zero
  // radius takes that limit instead of dividing.
  if (s > 0.1f * r) return a * (1.5f + std::min(4.0f, r > 0.0f ? 0.6f * s / r : 4.0f));
  return a * (EngineRunning() ? 0.75f : 0.1f);
}

float EntityAI::GetCommanderSkill(int kind) const {
  const AIBrain* commander = EffectiveCommanderBrain();
  return commander ? commander->GetAbility(kind) : 0.2f;
}

float EntityAI::GetCostFactor(bool flag) const {
  const EntityAIType* type = GetAIType();
  const int kind = type ? type->typeClass : 0;
  if (kind <= 0) return flag ? 2.0f : 1.0f;
  return kind == 1 ? 1.0f : 4.0f;
}

int EntityAI::GetTargetSide() const {
  const AIBrain* commander = EffectiveCommanderBrain();
  if (!commander) return GetOwnTargetSide();
  const Entity* person = commander->GetPerson();
  // The person answers for his vehicle; the test against this stops a person who commands himself
  // from asking himself without end.
  if (person && person != this) return person->GetTargetSide();
  // Captive is tested before renegade, so a captive renegade passes for a civilian.
  if (commander->IsCaptive()) return TCivilian;
  if (IsRenegade(this)) return TEnemy;
  return GetOwnTargetSide();
}

int EntityAI::ApparentSide(float accuracy) const {
  if (accuracy >= 1.5f) return trueSide_;
  const EntityAIType* type = ApparentType(accuracy);
  // Without a type the side is 4, which the return below leaves alone even for a captive. A
  // captive of a type with side 0 gives 3.
  const int side = type ? type->typicalSide : 4;
  // A captive passes for a civilian until he is made out, unless his type shows no side.
  return captive_ && side != 4 ? 3 : side;
}

const EntityAIType* EntityAI::ApparentType(float accuracy) const {
  const EntityAIType* own = GetAIType();
  if (!own) return nullptr;
  // The armed types of the chain, the entity's own first; a chain longer than any class tree
  // is cut.
  constexpr int kMostTypes = 32;
  const EntityAIType* chain[kMostTypes];
  int n = 0;
  for (const EntityType* t = own; t && n < kMostTypes; t = t->GetBase()) {
    if (const auto* ai = dynamic_cast<const EntityAIType*>(t)) chain[n++] = ai;
  }
  // own is the first of the chain, so n is at least 1 and a type comes back even when accuracy is
  // below what each of them asks.
  const EntityAIType* reached = chain[n - 1];
  // Walks from the most general type towards the own one and stops at the first that asks for
  // more: with 1.0, 0.6 and 0 in the chain an accuracy of 0.7 gives the type at 0.6.
  for (int i = n - 2; i >= 0 && chain[i]->accuracy <= accuracy; i--) reached = chain[i];
  return reached;
}

EntityAI::ThreatTraits EntityAI::GetThreatTraits() const {
  const EntityAIType* own = GetAIType();
  return ThreatTraits{own ? own->typeClass : 0, 1.0f / GetInvArmor(), own ? own->cost : 1.0f};
}

float EntityAI::ThreatFactor(const EntityAIType& targetType, float distance2, float u) const {
  return ThreatFactor(GetThreatTraits(), targetType, distance2, u);
}

float EntityAI::ThreatFactor(const ThreatTraits& own, const EntityAIType& targetType, float distance2, float u) {
  const float v = targetType.ClassValueAt(own.typeClass, distance2);
  if (v <= 0.0f) return 0.0f;
  // v is above zero here and can divide. Armor 200 against v 50 gives 4 * 60 = 240, so a u of 480
  // gives b 2.
  float b = u / (own.armor / v * 60.0f);
  // Above 10 the growth flattens towards 20: 20 becomes 15, and at 10 both forms agree, so there
  // is no jump.
  if (b > 10.0f) b = (2.0f - 10.0f / b) * 10.0f;
  float c = 1.0f;
  if (distance2 < 400.0f) {
    c = 7.0f;
  } else if (distance2 <= 3600.0f) {
    // Falls evenly in the square of the distance from 7 at 20 m to 1 at 60 m; a square of 2000
    // gives 4.
    c = 7.0f - 6.0f * (distance2 - 400.0f) / 3200.0f;
  }
  return own.cost * c * b;
}

const SoundPars& EntityAIFull::GetSurfaceSound() const {
  // Static, because the method returns a reference that must outlive the call.
  static const SoundPars kNone;
  return kNone;
}

// The entity is treated as a single turret: the context is cleared of earlier content and points
// at the entity's own weapons, so it must not be used after the entity is gone.
bool EntityAIFull::GetPrimaryGunnerTurret(TurretContext& context) const {
  context = TurretContext();
  context.weapons = &weapons_;
  return true;
}

// Visits that one context and passes on what func returned; false can therefore also mean that
// there was no turret to visit.
bool EntityAIFull::ForEachTurret(ITurretFunc& func) {
  TurretContext context;
  if (!GetPrimaryGunnerTurret(context)) return false;
  return func(*this, context);
}

// Ties the type class names to their makers, so it has to run before types of these names are made
// from the configuration.
void RegisterArmedEntityKinds() {
  RegisterEntityTypeClass("EntityAIType", [](const ParamEntryPtr& cls) -> EntityType* { return new EntityAIType(cls); });
  RegisterEntityTypeClass("AmmoType", [](const ParamEntryPtr& cls) -> EntityType* { return new AmmoType(cls); });
  RegisterArmedMessages();
}
