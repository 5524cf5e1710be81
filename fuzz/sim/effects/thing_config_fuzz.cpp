// Reads arbitrary bytes as the main configuration. Every class of CfgVehicles (at most 16)
// becomes a ThingType; a Thing and a light effect of it fall, land, take impulses and play
// their crash sounds for a few seconds. Every entry of CfgRecoils becomes a recoil curve sampled
// over its time span, and every entry of EffectColors an effect colour. Missing or malformed
// keys, arrays of the wrong size and curves of any length must end in a report line or a
// default, never in a crash or an endless loop.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/effect_params/effect_values.hpp"
#include "entity/recoil/recoil_function.hpp"
#include "fuzz/support/config_text.hpp"
#include "sim/effects/things/thing.hpp"
#include "sim/effects/things/thing_effect_light.hpp"
#include "sim/effects/things/thing_type.hpp"

namespace {
constexpr int kMaxClasses = 16;
constexpr float kStep = 1.0f / 15.0f;

std::vector<ParamEntryPtr> EntriesOf(const ParamFile& config, const char* name, bool classes) {
  return fuzz_support::EntriesOf(config, name, classes, kMaxClasses);
}

void RunThings(const ParamFile& config) {
  Ref<LODShape> shape(new LODShape("", 5.0f, "", 0.4f));
  shape->SetBox(Vector3(-0.2f, -0.3f, -0.2f), Vector3(0.2f, 0.3f, 0.2f));
  Matrix3 inertia, inverse;
  inertia.SetDiagonal(0.2f, 0.2f, 0.2f);
  inverse.SetDiagonal(5.0f, 5.0f, 5.0f);
  shape->SetInertia(inertia, inverse);
  for (const ParamEntryPtr& cls : EntriesOf(config, "CfgVehicles", true)) {
    Ref<ThingType> type(new ThingType(cls));
    type->Load(cls);
    type->SetViewerShape(shape.GetRef());
    {
      Ref<Thing> thing(new Thing(type.GetRef()));
      Ref<ThingEffectLight> light(new ThingEffectLight(type.GetRef()));
      Matrix4P at = M4Identity;
      at.SetPosition(Vector3(0, 3, 0));
      thing->SetTransform(at);
      light->SetTransform(at);
      thing->WakeUp();
      thing->SetSpeed(Vector3(1, -12, 0));
      for (int i = 0; i < 45; ++i) {
        now += kStep;
        if (i == 30) thing->AddPendingImpulse(Vector3(40, 5, 0), Vector3(0, 3, 0));
        if (!thing->IsDeleted()) thing->SimulateStep(kStep, 0);
        if (!light->IsDeleted()) light->SimulateStep(kStep, 0);
        thing->Sound(false, kStep);
        light->Sound(false, kStep);
      }
      (void)thing->GetAirFriction(Vector3(3, -2, 1));
      (void)light->GetAirFriction(Vector3(3, -2, 1));
    }
    GDamageServices().ProcessPostponedEvents();
    GDamageServices().ReleaseHeld();
  }
}

void RunRecoils(const ParamFile& config) {
  for (const ParamEntryPtr& entry : EntriesOf(config, "CfgRecoils", false)) {
    Ref<RecoilFunction> f(new RecoilFunction(entry));
    const int n = f->Points().Size();
    const float end = n > 0 ? f->Points()[n - 1].time : 0.0f;
    for (int k = -1; k <= 20; ++k) {
      const float t = std::isfinite(end) ? end * static_cast<float>(k) / 16.0f : static_cast<float>(k);
      const int i = f->GetSegment(t);
      float c1, c2, c3;
      f->GetComponents(i, t, c1, c2, c3);
      (void)f->PastSegment(i, t);
      RecoilFunction::SegmentInfo info;
      (void)f->GetSegmentInfo(t, info);
      (void)f->IsFinished(t);
    }
  }
}

void RunColors(const ParamFile& config) {
  for (const ParamEntryPtr& entry : EntriesOf(config, "EffectColors", false)) {
    for (int kind = -1; kind <= EffectVariables::kKindCount; ++kind) {
      (void)EvaluateEffectColor(EffectVariables(kind, 0.5f), entry);
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  if (fuzz_support::ParseAsMainConfig(data, size)) {
    ParamFile& config = MainConfig();
    RunThings(config);
    RunRecoils(config);
    RunColors(config);
  }
  MainConfig().Clear();
  return 0;
}
