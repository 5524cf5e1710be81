// Reads arbitrary bytes as the main configuration. Every class of CfgVehicles (at most 32) becomes
// a type whose hit points and destruction effects are read, an entity of it takes damage on each
// hit point (dependency expressions from the text run), dies and starts its destruction effects;
// every entry of the class EffectParams is evaluated as an effect parameter of each kind.
// Missing or malformed keys, expressions that do not compile and unknown effect kinds must end in
// a report line, never in a crash.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/effect_params/effect_variables.hpp"
#include "fuzz/support/config_text.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"

namespace {
constexpr int kMaxClasses = 32;

std::vector<ParamEntryPtr> ClassesOf(const ParamFile& config, const char* name) {
  return fuzz_support::EntriesOf(config, name, true, kMaxClasses);
}

void RunTypes(const ParamFile& config) {
  for (const ParamEntryPtr& cls : ClassesOf(config, "CfgVehicles")) {
    Ref<BuildingType> type(new BuildingType(cls));
    type->Load(cls);
    {
      Ref<Building> entity(new Building(type, ObjectId(), 1));
      entity->SetDestructionKind(DestructBuilding);
      DamageAccumulator damage;
      damage.total = 0.3f;
      damage.ResizeHits(type->HitPoints().Size() + 1);
      for (int i = 0; i < damage.hits.Size(); ++i) damage.hits[i] = 0.4f * static_cast<float>(i % 4);
      entity->AddDamage(damage, nullptr, RStringCT("fuzz"));
      for (int i = -1; i <= type->HitPoints().Size(); ++i) entity->SetHit(nullptr, i, 1.0f, true);
      entity->DamageAtWorldPosition(nullptr, nullptr, nullptr, Vector3(), 2.0f, 1.0f);
      GDamageServices().ProcessPostponedEvents();
      entity->Repair(0.5f);
      entity->ResetStatus();
    }
    GDamageServices().ReleaseHeld();
  }
}

void RunParams(const ParamFile& config) {
  ParamEntryPtr params = config.FindEntry("EffectParams");
  if (params.IsNull() || !params->IsClass()) return;
  const ParamClass* cls = params->GetClassInterface();
  for (int i = 0; i < cls->GetEntryCount() && i < kMaxClasses; ++i) {
    const ParamEntryPtr entry = cls->GetEntry(i);
    for (int kind = -1; kind <= EffectVariables::kKindCount; ++kind) {
      (void)EvaluateEffectParameter(EffectVariables(kind, 0.5f), entry);
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  RegisterEffectsEntityKinds();
  if (fuzz_support::ParseAsMainConfig(data, size)) {
    ParamFile& config = MainConfig();
    RunTypes(config);
    RunParams(config);
  }
  // Types made from this configuration hold its classes: they go before it.
  VehicleTypes().Clear();
  MainConfig().Clear();
  return 0;
}
