// Reads arbitrary bytes as the main configuration and creates every camera effect its
// CfgCameraEffects >> Array class names, with and without an object, then steps each one for a
// few seconds. Chains that name themselves or each other, wrong types and odd key times must
// end in a report line, never in a crash or a path without end. A class "Saved" is read back as
// a saved effect "effect" (object id, transform, nested chain shots) and stepped the same way.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "config/main/main_config.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/tree/param_entry.hpp"
#include "config/files/param_file.hpp"
#include "entity/object.hpp"
#include "fuzz/support/config_text.hpp"
#include "world/camera/camera_effect.hpp"

namespace {
// Creates and steps every effect the configuration names. The class pointers are released when
// this returns, before the configuration is emptied.
void RunEffects(const ParamFile& config) {
  ParamEntryPtr effects = config.FindEntry("CfgCameraEffects");
  ParamEntryPtr array = effects.NotNull() && effects->IsClass() ? effects->FindEntry("Array") : ParamEntryPtr();
  if (array.IsNull() || !array->IsClass()) return;
  const ParamClass* cls = array->GetClassInterface();
  std::vector<RStringCT> names;
  for (int i = 0; i < cls->GetEntryCount() && i < 64; ++i) names.push_back(RStringCT(cls->GetEntry(i)->GetName().CStr()));
  Ref<Object> object(new Object());
  object->SetPosition(Vector3(10, 0, 10));
  for (const RStringCT& name : names) {
    for (int position = -1; position <= kCamEffectPosCount; position += 5) {
      for (Object* target : {static_cast<Object*>(nullptr), object.GetRef()}) {
        Ref<CameraEffect> effect(CreateCameraEffect(target, name.CStr(), position, false));
        for (int step = 0; effect && step < 40 && !effect->IsTerminated(); ++step) {
          effect->Simulate(0.25f);
          (void)effect->GetTransform();
          (void)effect->GetFov();
        }
      }
    }
  }
}

struct SavedEffect : SerializeClass {
  explicit SavedEffect(Ref<CameraEffect>& e) : effect(e) {}
  LSError Serialize(ParamArchive& ar) override { return SerializeCameraEffectRef(ar, "effect", effect); }
  Ref<CameraEffect>& effect;
};

// Loads the saved effect of the class "Saved" and steps it.
void RunSaved(const ParamFile& config) {
  ParamEntryPtr saved = config.FindEntry("Saved");
  if (saved.IsNull() || !saved->IsClass()) return;
  Ref<CameraEffect> effect;
  {
    ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(saved));
    ar.SetArVersion(1);
    SavedEffect target(effect);
    (void)target.Serialize(ar);
  }
  for (int step = 0; effect && step < 40 && !effect->IsTerminated(); ++step) {
    effect->Simulate(0.25f);
    (void)effect->GetTransform();
    (void)effect->GetFov();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  if (fuzz_support::ParseAsMainConfig(data, size)) {
    ParamFile& config = MainConfig();
    RunEffects(config);
    RunSaved(config);
  }
  MainConfig().Clear();
  return 0;
}
