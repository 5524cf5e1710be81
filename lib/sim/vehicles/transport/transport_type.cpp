// Loading a crewed vehicle type: the crew's keys of the vehicle class in their order, then the
// turret tree, the sound groups and the camera shake.

#include <algorithm>
#include <string>
#include <vector>

#include "config/main/config_value_helpers.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

using namespace armed_config;

// The items of an array key (reported when missing); a single value counts as one item.
template <class Read>
void ReadItems(const ParamEntryPtr& cls, const char* key, Read read) {
  const ParamEntryPtr e = cls >> key;
  if (e->IsError()) return;
  if (!e->IsArray()) {
    if (!e->IsClass()) read(*e);
    return;
  }
  for (int i = 0; i < e->GetSize(); i++) read((*e)[i]);
}

void ReadMoves(const ParamEntryPtr& cls, const char* key, AutoArray<RStringCT>& out) {
  out.Clear();
  ReadItems(cls, key, [&out](const auto& item) { out.Add(MoveNameWithoutPrefix(item.GetValue())); });
}

// The vehicle classes whose typical cargo is being loaded, outermost first: a cargo name among
// them (a class naming itself, or two naming each other) would load without end and is dropped.
std::vector<std::string>& CargoLoadChain() {
  static std::vector<std::string> chain;
  return chain;
}
constexpr size_t kMaxCargoLoadDepth = 8;
// Every cargo seat is a place of the vehicle: a class asking for more is cut to this many.
constexpr int kMaxTransportSoldier = 256;

float OptionalFloat(const ParamEntryPtr& cls, const char* key, float fallback) {
  const ParamEntryPtr e = cls->FindEntry(key);
  return e && !e->IsClass() ? e->GetFloat() : fallback;
}

}  // namespace

void TransportType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityAIType::Load(cls, shapeName);
  if (cls.IsNull() || !cls->IsClass()) return;
  getInRadius = ReqFloat(cls, "getInRadius");
  // A class leaving out a seat key is reported and keeps the default: a vehicle made in code has
  // a driver and no cargo.
  if (const ParamEntryPtr e = cls >> "hasDriver"; !e->IsError()) hasDriver = e->GetBool();
  driverForceOptics = ReqBool(cls, "driverForceOptics");
  crewVulnerable = ReqBool(cls, "crewVulnerable");
  enableManualFire = ReqBool(cls, "enableManualFire");
  if (const ParamEntryPtr e = cls >> "noTurretCommands"; !e->IsError()) noTurretCommands = e->GetBool();
  crew = ReqString(cls, "crew");
  driverAction = MoveNameWithoutPrefix(ReqString(cls, "driverAction"));
  driverInAction = MoveNameWithoutPrefix(ReqString(cls, "driverInAction"));
  getInAction = MoveNameWithoutPrefix(ReqString(cls, "getInAction"));
  getOutAction = MoveNameWithoutPrefix(ReqString(cls, "getOutAction"));
  if (const ParamEntryPtr e = cls >> "transportSoldier"; !e->IsError()) {
    const int seats = e->GetInt();
    if (seats > kMaxTransportSoldier) {
      LogMessage("%s: transportSoldier %d cut to %d", GetName().CStr(), seats, kMaxTransportSoldier);
    }
    transportSoldier = std::clamp(seats, 0, kMaxTransportSoldier);
  }
  typicalCargo.Clear();
  std::vector<RStringCT> cargoNames;
  ReadItems(cls, "typicalCargo", [&cargoNames](const auto& item) { cargoNames.push_back(item.GetValue()); });
  std::vector<std::string>& chain = CargoLoadChain();
  chain.emplace_back(GetName().CStr() ? GetName().CStr() : "");
  for (const RStringCT& name : cargoNames) {
    const char* text = name.CStr() ? name.CStr() : "";
    const bool loading = std::any_of(chain.begin(), chain.end(),
                                     [text](const std::string& outer) { return CompareNoCase(outer.c_str(), text) == 0; });
    if (loading || chain.size() > kMaxCargoLoadDepth) continue;
    const Ref<EntityType> type = VehicleTypes().New(text);
    if (auto* soldier = DynCast<EntityAIType>(type.GetRef())) typicalCargo.Add(Ref<EntityAIType>(soldier));
  }
  chain.pop_back();
  ReadMoves(cls, "cargoAction", cargoAction);
  ReadMoves(cls, "cargoGetInAction", cargoGetInAction);
  ReadMoves(cls, "cargoGetOutAction", cargoGetOutAction);
  driverCompartments = ReqInt(cls, "driverCompartments");
  cargoCompartments.Clear();
  ReadItems(cls, "cargoCompartments", [this](const auto& item) { cargoCompartments.Add(item.GetInt()); });
  if (const ParamEntryPtr e = cls >> "hideProxyInCombat"; !e->IsError()) hideProxyInCombat = e->GetBool();
  forceHideDriver = ReqBool(cls, "forceHideDriver");
  unloadInCombat = ReqBool(cls, "unloadInCombat");
  insideSoundCoef = ReqFloat(cls, "insideSoundCoef");
  LoadTransportSounds(cls);
  outsideSoundFilter = ReqBool(cls, "outsideSoundFilter") ? 1 : 0;
  occludeSoundsWhenIn = ReqFloat(cls, "occludeSoundsWhenIn");
  obstructSoundsWhenIn = ReqFloat(cls, "obstructSoundsWhenIn");
  if (const ParamEntryPtr e = cls >> "driverOpticsColor"; !e->IsError()) driverOpticsColor = GetPackedColor(*e);
  viewCargo.Load(cls >> "ViewCargo");
  viewOptics.Load(cls >> "ViewOptics");
  castDriverShadow = ReqBool(cls, "castDriverShadow");
  castCargoShadow = ReqBool(cls, "castCargoShadow");
  viewDriverShadow = ReqBool(cls, "viewDriverShadow");
  viewDriverShadowDiff = ReqFloat(cls, "viewDriverShadowDiff");
  viewDriverShadowAmb = ReqFloat(cls, "viewDriverShadowAmb");
  viewCargoShadow = ReqBool(cls, "viewCargoShadow");
  viewCargoShadowDiff = ReqFloat(cls, "viewCargoShadowDiff");
  viewCargoShadowAmb = ReqFloat(cls, "viewCargoShadowAmb");
  ejectDeadDriver = ReqBool(cls, "ejectDeadDriver");
  ejectDeadCargo = ReqBool(cls, "ejectDeadCargo");
  hideWeaponsDriver = ReqBool(cls, "hideWeaponsDriver");
  hideWeaponsCargo = ReqBool(cls, "hideWeaponsCargo");
  LoadTurrets(cls);
  mfdClasses = LoadMFDList(cls.GetPointer());
  // Crewed vehicles cycle their locked targets with their own input action.
  _lockTargetsAction = kVehLockTargetsAction;
  sounds = LoadSubmixGroups(cls >> "Sounds", cls);
  soundEvents = LoadSubmixEventGroups(cls >> "SoundEvents");
  camShakeCoef = OptionalFloat(cls, "camShakeCoef", 0.2f);
  camShake = CamShakePars();
  if (const ParamEntryPtr shake = cls->FindEntry("CamShake"); shake && shake->IsClass()) {
    camShake.power = OptionalFloat(shake, "power", 0.0f);
    camShake.duration = OptionalFloat(shake, "duration", 0.0f);
    camShake.frequency = OptionalFloat(shake, "frequency", 0.0f);
    camShake.distance = OptionalFloat(shake, "distance", 0.0f);
    camShake.minSpeed = OptionalFloat(shake, "minSpeed", 0.0f);
    camShake.present = true;
  }
}
