// Reads arbitrary bytes as a configuration text whose class "Trigger" is loaded as a saved
// trigger (both loading passes), which then checks a small world of two units for a few steps
// (its statements run, its countdown may expire) and is saved again. Missing keys and classes,
// unknown enum names, wrong types, huge or non-finite areas and times must end in an error
// code or a report line, never in a crash or an endless loop.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/time_values.hpp"
#include "fuzz/support/config_text.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/triggers/detector.hpp"

namespace {

// Two units of opposing sides near the origin, the west centre knowing both.
class SmallWorld : public DetectorWorld {
public:
  SmallWorld() : type_(new EntityAIType("unit")), west_(new AICenter(1, 1)) {
    west_->SetFriendship(0, 0.0f);
    west_->SetFriendship(1, 1.0f);
    for (int i = 0; i < 2; i++) {
      units_[i] = new EntityAI(type_.GetRef());
      units_[i]->SetTargetSide(i);
      units_[i]->SetPosition(Vector3(10.0f * i, 0.0f, 5.0f));
    }
  }
  void VisitVehicles(void (*fn)(Entity*, void*), void* context) const override {
    for (const Ref<EntityAI>& u : units_) fn(u.GetRef(), context);
  }
  const AICenter* Center(int side) const override { return side == 1 ? west_.GetRef() : nullptr; }
  bool VisitTargets(int side, void (*fn)(const DetectorTarget&, void*), void* context) const override {
    if (side != 1) return false;
    for (const Ref<EntityAI>& u : units_) {
      DetectorTarget t;
      t.object = u.GetRef();
      t.side = u->GetTargetSide();
      t.position = u->Position();
      t.threat = 3.0f;
      t.lastSeen = now - 30.0f;
      fn(t, context);
    }
    return true;
  }
  float ThreatSum(const Entity*) const override { return 2.0f; }
  Time LastShotTime(const Entity* e) const override { return e == units_[0].GetRef() ? now - 4.0f : Time(Time::kMin); }

  Ref<EntityAI> units_[2];

private:
  Ref<EntityAIType> type_;
  Ref<AICenter> west_;
};

struct SavedTrigger : SerializeClass {
  explicit SavedTrigger(Detector& d) : detector(d) {}
  LSError Serialize(ParamArchive& ar) override { return detector.Serialize(ar); }
  Detector& detector;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  static SmallWorld world;
  DetectorWorld* previous = SetDetectorWorld(&world);
  const Time savedNow = now;
  now = Time(500000);
  GAIModuleTables().vehiclesMap.Add(SoftLink<Object>(world.units_[0].GetRef()));
  if (fuzz_support::ParseAsMainConfig(data, size)) {
    ParamEntryPtr cls = MainConfig().FindEntry("Trigger");
    if (!cls.IsNull() && cls->IsClass()) {
      Ref<Detector> trigger(new Detector());
      ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(cls));
      ar.SetArVersion(1);
      LSError result = trigger->Serialize(ar);
      if (result == LSOK) {
        ar.SetPass(ParamArchive::PassSecond);
        result = trigger->Serialize(ar);
      }
      if (result == LSOK) {
        for (int step = 0; step < 6; step++) {
          trigger->Simulate(0.5f, 0);
          now = now + 0.5f;
        }
        (void)trigger->RadioActivateFromNetwork();
        SavedTrigger saved(*trigger);
        ParamArchiveSave save(1);
        (void)save.Serialize("Trigger", saved, 1);
        QOStrStream out;
        (void)save.SaveToStream(out);
      }
    }
  }
  GAIModuleTables().Clear();
  now = savedNow;
  SetDetectorWorld(previous);
  MainConfig().Clear();
  return 0;
}
