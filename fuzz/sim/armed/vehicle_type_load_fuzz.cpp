// The type load of armed entities, ammunition, weapons and magazines: the input is the main
// configuration's text; the first 16 classes of `CfgVehicles` and of `CfgAmmo` are asked of the
// type bank by name (each loads its parents, weapons and magazines by name too), and the first
// 16 of `CfgWeapons` and `CfgMagazines` of their banks; their sound lookups, weighted lists,
// ranges, vision modes and displays are drawn from, the types are released into the bank's idle cache,
// aged and freed on demand. Whatever the text, this ends, and nothing of one input stays for the
// next.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

std::vector<std::string> ClassNames(const char* root) {
  std::vector<std::string> names;
  const ParamEntryPtr r = MainConfig().FindEntry(root);
  if (r.IsNull() || !r->IsClass()) return names;
  for (int i = 0; i < r->GetEntryCount() && names.size() < 16; i++) {
    const ParamEntryPtr e = r->GetEntry(i);
    if (e.NotNull() && e->IsClass()) names.emplace_back(e->GetName().CStr());
  }
  return names;
}

void Exercise(const EntityType* type) {
  if (const auto* ai = dynamic_cast<const EntityAIType*>(type)) {
    for (const SoundGroup& g : ai->_soundEnvironExt) {
      (void)ai->GetEnvironSound(g.name.CStr(), "", 0.5f);
      for (const SoundGroupEntry& e : g.entries) (void)ai->GetEnvironSound(g.name.CStr(), e.name.CStr(), 0.99f);
    }
    (void)SelectSound(ai->_soundWoodCrash, 0.3f);
    (void)ai->IsSupplier();
  }
  if (const auto* ground = dynamic_cast<const TankOrCarType*>(type)) {
    for (float speed : {-5.0f, 0.0f, 7.5f, 1e30f}) (void)ground->inputTurnCurve.Evaluate(speed, 0.5f);
    // The gear box as the vehicles built from the type read it.
    const ParamEntryPtr cls = ground->GetParamClass();
    if (const ParamEntryPtr gears = cls.NotNull() && cls->IsClass() ? cls->FindEntry("gearBox") : ParamEntryPtr()) {
      Gearbox box;
      box.Load(*gears, 1.0f);
      for (int step = 0; step < 8; step++) (void)box.Change(step * 3.0f - 3.0f, 1.0f, Time(step * 400));
    }
  }
  if (const auto* car = dynamic_cast<const CarType*>(type)) {
    int remainder = 0;
    for (int steps : {40, -3, 0, 300}) (void)car->TurnCost(steps, remainder, false);
    for (int kind = -1; kind < 13; kind++) (void)car->FieldKindCost(kind, kind & 7);
  }
  if (const auto* transport = dynamic_cast<const TransportType*>(type)) {
    // The displays as a model without memory points binds them, their bones over the values.
    if (const Ref<MFDList> displays = BindMFDList(transport->mfdClasses.GetRef(), nullptr)) {
      MFDValues values;
      for (int s = 0; s < static_cast<int>(MFDSource::Count); s++) values.value[s] = 1e30f * static_cast<float>(s - 3);
      for (const MFDDescription& display : displays->displays) {
        float u = 0.0f, v = 0.0f;
        for (const MFDBone& bone : display.bones) bone.Position(values, u, v);
        for (const MFDElement& element : display.elements) {
          for (const int b : element.bones) (void)display.bones.at(static_cast<size_t>(b));
        }
        (void)display.PanelPoint(u, v);
        (void)display.HasArea();
      }
    }
  }
  if (const auto* ammo = dynamic_cast<const AmmoType*>(type)) {
    for (const SoundProbabList& list : ammo->hitSounds) (void)SelectSound(list, 0.7f);
    (void)ammo->GetBulletFlySound(0.2f);
    (void)ammo->GetHitEffect("hitMan");
  }
}

void Exercise(const WeaponType& weapon) {
  (void)weapon.GetMaxRange();
  for (const Ref<MuzzleType>& muzzle : weapon.muzzles) {
    for (int i = 0; i < muzzle->opticsModes.Size(); i++) {
      int mode = 0, thermal = 0;
      muzzle->InitVisionMode(i, mode, thermal);
      for (int step = 0; step < 4; step++) muzzle->NextVisionMode(i, mode, thermal);
    }
    for (const Ref<MagazineType>& magazine : muzzle->magazines) (void)muzzle->CanUseMagazine(magazine.GetRef());
    for (const Ref<WeaponModeType>& mode : muzzle->modes) (void)mode->BeginSoundsReady();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const bool registered = [] {
    VehicleTypes();
    RegisterVehicleEntityKinds();
    RegisterEffectsEntityKinds();
    return true;
  }();
  (void)registered;
  MainConfig().Clear();
  {
    QIStrStream source(data, static_cast<uint32_t>(size));
    QIPreprocessedStream in(&source);
    in.SetSourceLocation(RStringCT("config.cpp"), 1);
    MainConfig().SetName("config.cpp");
    if (MainConfig().ParseStream(in) != 0) {
      MainConfig().Clear();
      return 0;
    }
  }
  {
    std::vector<Ref<EntityType>> held;
    for (const char* root : {"CfgVehicles", "CfgAmmo"}) {
      for (const std::string& name : ClassNames(root)) {
        Ref<EntityType> type = VehicleTypes().New(name.c_str());
        if (type) Exercise(type.GetRef());
        held.push_back(type);
      }
    }
    for (const std::string& name : ClassNames("CfgWeapons")) {
      if (Ref<WeaponType> weapon = WeaponTypes().New(name.c_str())) Exercise(*weapon);
    }
    for (const std::string& name : ClassNames("CfgMagazines")) {
      if (Ref<MagazineType> type = MagazineTypes().New(name.c_str())) {
        Ref<Magazine> magazine(new Magazine(type.GetRef()));
        magazine->SetAmmo(type->count);
      }
    }
  }
  // The released types wait in the idle cache: aged, then freed one at a time.
  VehicleTypes().Age();
  VehicleTypes().FreeAll();
  VehicleTypes().Clear();
  MainConfig().Clear();
  return 0;
}
