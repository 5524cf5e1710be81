// The bird's type: its flight heights and speeds, turning, air friction and move set name.

#include "config/main/sound_pars.hpp"
#include "config/tree/param_value.hpp"
#include "core/strings/rstring.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

Vector3 GullConfigVector(const ParamEntryPtr& cls, const char* key) {
  Vector3 out(0, 0, 0);
  const ParamEntryPtr e = cls >> key;
  if (e->IsError() || !e->IsArray()) return out;
  for (int i = 0; i < 3 && i < e->GetSize(); i++) out[i] = (*e)[i].GetFloat();
  return out;
}

// The bank of bird move sets: a set is found by its class name (without case) or loaded from
// the configuration class of that name; the bank keeps each while any type uses it.
AutoArray<MovesTypeBase*>& BirdMoveSets() {
  static AutoArray<MovesTypeBase*> sets;
  return sets;
}

class BirdMoveSet : public MovesTypeBase {
public:
  ~BirdMoveSet() override { BirdMoveSets().RemoveValue(this); }
};

Ref<MovesTypeBase> FindOrCreateBirdMoveSet(const char* name) {
  for (MovesTypeBase* set : BirdMoveSets()) {
    if (CompareNoCase(set->GetClassName().CStr(), name) == 0) return Ref<MovesTypeBase>(set);
  }
  Ref<MovesTypeBase> set(new BirdMoveSet());
  set->Load(name);
  BirdMoveSets().Add(set.GetRef());
  return set;
}

}  // namespace

void SeaGullType::InitShape() {
  EntityType::InitShape();
  if (moves.IsEmpty()) return;
  // The model's skeleton, bound when it loaded, is the one the set's animations are made for.
  moveSet = FindOrCreateBirdMoveSet(moves.CStr());
}

void SeaGullType::DeinitShape() {
  moveSet.Free();
  EntityType::DeinitShape();
}

void SeaGullType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityType::Load(cls, shapeName);
  if (cls.IsNull() || !cls->IsClass()) return;
  using namespace armed_config;
  minHeight = ReqFloat(cls, "minHeight");
  avgHeight = ReqFloat(cls, "avgHeight");
  maxHeight = ReqFloat(cls, "maxHeight");
  maxSpeed = ReqFloat(cls, "maxSpeed");
  minSpeed = ReqFloat(cls, "minSpeed");
  straightDistance = ReqFloat(cls, "straightDistance");
  acceleration = ReqFloat(cls, "acceleration");
  turning = ReqFloat(cls, "turning");
  airFriction2 = GullConfigVector(cls, "airFriction2");
  airFriction1 = GullConfigVector(cls, "airFriction1");
  airFriction0 = GullConfigVector(cls, "airFriction0");
  canBeShot = ReqBool(cls, "canBeShot");
  for (auto [key, pars] : {std::pair<const char*, SoundPars*>{"singSound", &singSound}, {"flySound", &flySound}}) {
    *pars = SoundPars();
    const ParamEntryPtr e = cls >> key;
    if (!e->IsError()) ReadSoundPars(*e, *pars);
  }
  const ParamEntryPtr m = cls->FindEntry("Moves");
  moves = m ? m->GetValue() : RStringCT("");
  if (!moves.IsEmpty()) SetAnimatedMode(2);
  DeriveStopDistance();
}
