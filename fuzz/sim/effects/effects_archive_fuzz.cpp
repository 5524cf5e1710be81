// Reads arbitrary bytes as a configuration text holding saved effects, cloudlet classes and
// effect classes: the class "Source" is loaded as a saved particle source (its particle type,
// frame sequence and variation), which then emits for a few steps and is saved again; the class
// "Crater" is loaded as a saved crater and stepped until it is gone (bounded), the class
// "CraterOnVehicle" in both loading passes as a crater riding on a vehicle (the saved link
// finds none, or the default services' object) and placed and stepped likewise; the classes
// "DestructionEffects", "SmokeSource" and "ObjectDestructed" in both passes as the saved
// entities of a destruction, stepped until they end (bounded); every class of
// CfgCloudlets is read as a colour table and compiled as a particle class for every variable
// set; every class named in the array "effects[]" is played as a one-shot effect set and as a
// continuous one. Missing keys, wrong types, expressions that do not compile, huge or
// non-finite numbers must end in an error code or a report line, never in a crash or an
// endless loop.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_services.hpp"
#include "fuzz/support/config_text.hpp"
#include "sim/effects/effect_kinds.hpp"

namespace {

// A camera that sees every source, so that the loaded values drive the emission.
class VisibleServices : public EntityServices {
public:
  bool IsWithinCameraView(const Vector3&) const override { return true; }
  float EffectDistanceScale(const Vector3& p) const override { return p.Size() * 0.01f; }
};

struct SavedSource : SerializeClass {
  explicit SavedSource(CParticleSourceBase& s) : source(s) {}
  LSError Serialize(ParamArchive& ar) override { return source.Serialize(ar); }
  CParticleSourceBase& source;
};

struct SavedCrater : SerializeClass {
  explicit SavedCrater(Crater& c) : crater(c) {}
  LSError Serialize(ParamArchive& ar) override { return crater.Serialize(ar); }
  Crater& crater;
};

template <class T>
LSError Load(const ParamEntryPtr& cls, T& target) {
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(cls));
  ar.SetArVersion(1);
  return target.Serialize(ar);
}

void RunSource(const ParamFile& config) {
  ParamEntryPtr cls = config.FindEntry("Source");
  if (cls.IsNull() || !cls->IsClass()) return;
  CParticleSourceBase source;
  SavedSource saved(source);
  if (Load(cls, saved) != LSOK) return;
  Ref<Object> emitter(new Object());
  for (int step = 0; step < 5; ++step) source.Emit(emitter.GetRef(), 0.1f);
  // The particles it made step a few times too.
  const RefArray<Entity>& made = GDamageServices().Held();
  for (int i = 0; i < made.Size() && i < 64; ++i) {
    for (int step = 0; step < 3 && !made[i]->IsDeleted(); ++step) made[i]->Simulate(0.1f, 0);
  }
  ParamArchiveSave save(1);
  (void)save.Serialize("Source", saved, 1);
  QOStrStream out;
  (void)save.SaveToStream(out);
}

void RunCrater(const ParamFile& config) {
  ParamEntryPtr cls = config.FindEntry("Crater");
  if (cls.IsNull() || !cls->IsClass()) return;
  Ref<EntityType> type(new EntityPlainType("crater"));
  Ref<Crater> crater(new Crater(type.GetRef()));
  SavedCrater saved(*crater);
  if (Load(cls, saved) != LSOK) return;
  for (int step = 0; step < 400 && !crater->IsDeleted(); ++step) crater->Simulate(0.5f, 0);
}

void RunCraterOnVehicle(const ParamFile& config) {
  ParamEntryPtr cls = config.FindEntry("CraterOnVehicle");
  if (cls.IsNull() || !cls->IsClass()) return;
  Ref<EntityType> type(new EntityPlainType("crateronvehicle"));
  Ref<CraterOnVehicle> crater(new CraterOnVehicle(type.GetRef()));
  SavedCrater saved(*crater);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(cls));
  ar.SetArVersion(1);
  ar.SetPass(ParamArchive::PassFirst);
  if (saved.Serialize(ar) != LSOK) return;
  ar.SetPass(ParamArchive::PassSecond);
  if (saved.Serialize(ar) != LSOK) return;
  for (int step = 0; step < 400 && !crater->IsDeleted(); ++step) {
    crater->Update();
    crater->Simulate(0.5f, 0);
  }
}

// A saved destruction entity of the class `name`, loaded in both passes and stepped.
void RunSavedEntity(const ParamFile& config, const char* name, Entity& entity) {
  ParamEntryPtr cls = config.FindEntry(name);
  if (cls.IsNull() || !cls->IsClass()) return;
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(cls));
  ar.SetArVersion(1);
  ar.SetPass(ParamArchive::PassFirst);
  if (entity.Serialize(ar) != LSOK) return;
  ar.SetPass(ParamArchive::PassSecond);
  if (entity.Serialize(ar) != LSOK) return;
  for (int step = 0; step < 400 && !entity.IsDeleted(); ++step) entity.Simulate(0.5f, step % 3);
}

void RunDestruction(const ParamFile& config) {
  Ref<EntityType> type(new EntityPlainType("destruction"));
  Ref<DestructionEffects> effects(new DestructionEffects(type.GetRef()));
  RunSavedEntity(config, "DestructionEffects", *effects);
  Ref<SmokeSourceVehicle> smoke(new SmokeSourceVehicle(type.GetRef()));
  RunSavedEntity(config, "SmokeSource", *smoke);
  Ref<ObjectDestructed> driver(new ObjectDestructed(type.GetRef()));
  RunSavedEntity(config, "ObjectDestructed", *driver);
}

void RunCloudlets(const ParamFile& config) {
  for (const ParamEntryPtr& cls : fuzz_support::EntriesOf(config, "CfgCloudlets", true, 32)) {
    Ref<CloudletTTable> table = LoadCloudletTable(cls);
    for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 2.5f, 1e9f}) (void)table->GetColor(t);
    for (int set = -1; set <= EffectVariables::kKindCount; ++set) {
      const EffectVariables values(set, 0.5f);
      Ref<ParticleSourceType> type = FindParticleSourceType(cls->GetName().CStr(), set);
      CParticleSourceBase source;
      type->InitSource(source, values.Values(), values.Count());
      type->UpdateSource(source, values.Values(), values.Count());
    }
  }
}

// The effect classes the array "effects" names, played once and continuously.
void RunEffectClasses(const ParamFile& config) {
  const ParamEntryPtr list = config.FindEntry("effects");
  if (list.IsNull() || !list->IsArray()) return;
  Ref<EntityType> type(new EntityPlainType("owner"));
  Ref<Entity> owner(new Entity(type.GetRef()));
  for (int i = 0; i < list->GetSize() && i < 16; ++i) {
    const RStringCT name = (*list)[i].GetValue();
    EffectsSource once;
    once.Init(name, owner.GetRef(), EffectVariables(0, EffectNaNMarker()), 1, 1, 1, 1, 1);
    for (int step = 0; step < 20 && !once.Simulate(0.25f, 0); ++step) {
    }
    const ParamEntryPtr cls = config.FindEntry(name.CStr());
    if (cls.IsNull() || !cls->IsClass()) continue;
    DynamicEffects continuous;
    continuous.Init(cls, owner.GetRef(), i % EffectVariables::kKindCount);
    float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int step = 0; step < 4; ++step) continuous.Simulate(0.25f, 0, values, 1 + (step * 5) % 16, step != 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  RegisterEffectsEntityKinds();
  static VisibleServices services;
  EntityServices* previous = SetEntityServices(&services);
  if (fuzz_support::ParseAsMainConfig(data, size)) {
    ParamFile& config = MainConfig();
    RunSource(config);
    RunCrater(config);
    RunCraterOnVehicle(config);
    RunDestruction(config);
    RunCloudlets(config);
    RunEffectClasses(config);
  }
  ClearEffectTypeBanks();
  GDamageServices().ReleaseHeld();
  SetEntityServices(previous);
  MainConfig().Clear();
  return 0;
}
