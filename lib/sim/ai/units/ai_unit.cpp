/*
 * Works out where a unit of a subgroup should stand, and saves units and links to them.
 * MakeFormationFrame reads what the whole subgroup shares, and ComputeFormationPosition turns a
 * unit's pattern coordinate into a world place from it. In soft formations that place comes from
 * AISubgroup::FormationPlaceFrom, which measures from a neighbour. A feature mask reached through
 * a global pointer decides which combat modes are soft. Two static initialisers register the brain
 * maker and reader with Person.
 */
#include "sim/ai/units/ai_unit.hpp"

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/matrix3.hpp"
#include "entity/archive/object_link.hpp"
#include "sim/ai/units/ai_agent.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"

namespace {

// A saved person's brain: a group's unit, or an agent.
AIBrain* MakeSavedUnitBrain(Person& person, const RStringCT& agentType) {
  if (CompareNoCase(agentType.CStr(), "Agent") == 0) return new AIAgent(&person);
  return new AIUnit(&person);
}
// The comma expression makes the registration a side effect of initialising the constant, so it
// runs at static initialisation and no caller has to ask for it.
[[maybe_unused]] const bool gSavedUnitBrainInstalled = (Person::SetSavedBrainMaker(&MakeSavedUnitBrain), true);
[[maybe_unused]] const bool gOldBrainReaderInstalled = (Person::SetOldBrainReader(&AIBrain::SerializeRef), true);

int32_t gOwnAIFeatures = kAIFeatureAwareFormationSoft | kAIFeatureCombatFormationSoft;
// Not null at any time, since the setter swaps null for the own mask; the functions below
// dereference it unchecked. An installed mask must outlive its installation.
int32_t* gAIFeatures = &gOwnAIFeatures;

// The formation's orientation: facing d, upright.
Matrix3 FormationOrientation(const Vector3& d) {
  Matrix3 m;
  m.SetDirectionAndUp(d, Vector3(0.0f, 1.0f, 0.0f));
  return m;
}

Vector3 VehiclePosition(const AIBrain* unit) {
  const Entity* vehicle = unit ? unit->GetVehicle() : nullptr;
  return vehicle ? vehicle->Position() : Vector3(0.0f, 0.0f, 0.0f);
}

const EntityAIType* VehicleType(const AIBrain* unit) {
  const Entity* vehicle = unit ? unit->GetVehicle() : nullptr;
  return vehicle ? dynamic_cast<const EntityAIType*>(vehicle->GetEntityType()) : nullptr;
}

}  // namespace

void EnableAIFeature(int feature, bool enable) {
  if (enable) {
    *gAIFeatures |= feature;
  } else {
    *gAIFeatures &= ~feature;
  }
}

// With several bits in `feature`, one of them being set is enough.
bool CheckAIFeature(int feature) { return (*gAIFeatures & feature) != 0; }

void SetAIFeatureMaskSource(int32_t* mask) { gAIFeatures = mask ? mask : &gOwnAIFeatures; }
int32_t* GetAIFeatureMaskSource() { return gAIFeatures; }

// Gives the place without the unit's own formation offset, which the caller adds. For direction
// +z, unit coordinate (10, 0, -10), reference coordinate (5, 0, -5) and reference vehicle at (100,
// 0, 200), the place is (105, 0, 195).
Vector3 AISubgroup::FormationPlaceFrom(const AIUnit& unit, AIUnit*& from) const {
  if (!unit.HasValidSlot()) {
    LogMessage("%s", "Unit slot not found");
    from = GetLeader();
    return Vector3(0.0f, 0.0f, 0.0f);
  }
  from = unit.GetSlotReference() ? unit.GetSlotReference() : GetLeader();
  const Vector3 fromCoordinate = from ? from->GetFormationCoordinate() : Vector3(0.0f, 0.0f, 0.0f);
  return FormationOrientation(direction_) * (unit.GetFormationCoordinate() - fromCoordinate) + VehiclePosition(from);
}

LSError AIUnit::SerializeRef(ParamArchive& ar, AIUnit*& unit) {
  constexpr int kPersonIdVersion = 15;
  if (ar.GetArVersion() >= kPersonIdVersion) {
    // A null unit, or one without a person, is saved as id 0, which loads back as null.
    const Entity* person = ar.IsSaving() && unit ? unit->GetPerson() : nullptr;
    int oid = person ? person->GetObjectId().Value() : 0;
    if (LSError e = ar.Serialize("oid", oid, 1)) return e;
    if (ar.IsSaving()) return LSOK;
    const auto* entity = oid != 0 ? dynamic_cast<const EntityAI*>(ResolveSavedObjectId(oid)) : nullptr;
    AIBrain* brain = entity ? entity->PersonBrain() : nullptr;
    unit = brain ? brain->AsUnit() : nullptr;
    return LSOK;
  }
  AIGroup* group = nullptr;
  int id = 0;
  if (ar.IsSaving() && unit) {
    group = unit->GetGroup();
    id = unit->GetId();
  }
  if (LSError e = AIGroup::SerializeRef(ar, group)) return e;
  if (LSError e = ar.Serialize("idUnit", id, 1)) return e;
  if (ar.IsSaving()) return LSOK;
  // Unit ids count from 1 and group slots from 0, so id 3 is looked up in slot 2 and id 0 means no
  // unit.
  AIBrain* brain = group && id >= 1 ? group->GetUnit(id - 1) : nullptr;
  unit = brain ? brain->AsUnit() : nullptr;
  return LSOK;
}

LSError AIUnit::Serialize(ParamArchive& ar) {
  if (LSError e = AIBrain::Serialize(ar)) return e;
  if (LSError e = ar.SerializeIntDef("disabledAI", disabledAI_, 1, 0)) return e;
  if (ar.IsSaving()) {
    if (LSError e = ar.SerializeAILink("Subgroup", subgroup_, 1)) return e;
  }
  int id = GetId();
  if (LSError e = ar.Serialize("id", id, 1)) return e;
  // The id is set in the first loading pass only; other passes read it into the local and drop it.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) SetId(id);
  if (LSError e = ar.SerializeBoolDef("isAway", isAway_, 1, false)) return e;
  if (LSError e = ar.SerializeIntDef("expensiveThinkFrac", expensiveThinkFrac_, 1, 0)) return e;
  if (LSError e = ar.SerializeTimeDef("expensiveThinkTime", expensiveThinkTime_, 1, Time(0))) return e;
  if (LSError e = ar.Serialize("formationAngle", formationAngle_, 1)) return e;
  if (LSError e = ar.SerializeVector3("formationPos", formationCoordinate_, 1)) return e;
  if (LSError e = ar.SerializeVector3("formOffset", formationOffset_, 1)) return e;
  return ar.SerializeVector3Def("watchDirectionHead", watchDirectionHead_, 1, Vector3(0.0f, 0.0f, 0.0f));
}

AIUnit* AIUnit::FormationLeader() {
  if (!subgroup_) return this;
  AIUnit* own = ownFormationLeader_.GetLink();
  if (own && own != this && own->GetSubgroup() == subgroup_) return own;
  return subgroup_->GetLeader();
}

// A snapshot: the leader's position is read once, so a frame kept while he moves goes stale.
// Without a subgroup the direction stays +z and the leader position is the origin.
AIUnit::FormationFrame AIUnit::MakeFormationFrame(AISubgroup* subgroup) {
  FormationFrame frame;
  frame.subgroup = subgroup;
  frame.leader = subgroup ? subgroup->GetLeader() : nullptr;
  if (subgroup) frame.direction = subgroup->GetFormationDirection();
  frame.orientation = FormationOrientation(frame.direction);
  frame.leaderPosition = VehiclePosition(frame.leader);
  return frame;
}

Vector3 AIUnit::ComputeFormationPosition(float lookAhead, bool exact) {
  return ComputeFormationPosition(lookAhead, exact, MakeFormationFrame(subgroup_));
}

Vector3 AIUnit::ComputeFormationPosition(float lookAhead, bool exact, const FormationFrame& frame) {
  AISubgroup* sub = frame.subgroup;
  AIUnit* leader = frame.leader;
  const Vector3& d = frame.direction;
  Vector3 R = leader ? formationCoordinate_ - leader->GetFormationCoordinate() : formationCoordinate_;
  R = R + formationOffset_;
  const Matrix3& M = frame.orientation;
  const Vector3 P = M * R + frame.leaderPosition;
  // An exact place ignores `lookAhead` and leaves the followed unit as it was.
  if (exact) return P;

  const int mode = GetCombatMode();
  const bool soft = sub && ((mode == kCombatAware && CheckAIFeature(kAIFeatureAwareFormationSoft)) ||
                            (mode >= kCombatCombat && CheckAIFeature(kAIFeatureCombatFormationSoft)));
  Vector3 place = P;
  AIUnit* followed = leader;
  if (soft) {
    AIUnit* from = nullptr;
    const Vector3 Q = sub->FormationPlaceFrom(*this, from);
    place = M * formationOffset_ + Q;
    followed = from;
    const Vector3 own = VehiclePosition(this);
    const EntityAIType* type = VehicleType(this);
    const float spacing = type ? std::max(type->formationX, type->formationZ) : 0.0f;
    // Keeps errors from adding up along a chain of neighbours. With spacing 5 and the leader-based
    // place 10 m away, a neighbour-based place over 25 m away is dropped for the leader's.
    if ((place - own).Size() > 2.0f * (P - own).Size() + spacing) {
      place = P;
      followed = leader;
    } else {
      const float n = d.DotProduct(P - place);
      const float z = type ? type->formationZ : 0.0f;
      // The push forward rises and falls like a triangle over the lag n. For formationZ 10, a lag
      // of 5 moves the place 3.3 m, 10 moves it 6.6 m, 15 again 3.3 m, and from 20 on nothing.
      if (n > 0.0f && n < 2.0f * z) place = place + d * ((z - std::fabs(n - z)) * 0.66f);
    }
  }

  followed_ = followed;
  Vector3 W(0.0f, 0.0f, 0.0f);
  if (const Entity* vehicle = followed ? followed->GetVehicle() : nullptr) {
    W = vehicle->Speed();
    const EntityAIType* type = VehicleType(followed);
    // The factor is 0.5 / 3.6: half the top speed, from km/h to m/s. A top speed of 72 gives V =
    // 10, so a speed of 4 is raised to 10 while 1.5 stays. The strict lower bound also keeps w
    // above zero for the division.
    const float V = (type ? type->maxSpeed : 0.0f) * 0.1388889f;
    const float w = W.Size();
    if (w > 0.2f * V && w < V) W = W * (V / w);
  }
  return place + W * lookAhead;
}

// Team, selection, order and group link of the entry stay as they are, whatever the record holds.
void AIUnit::SetHighCommandEntry(int i, const HighCommandEntry& record) {
  if (i < 0 || i >= highCommand_.Size()) return;
  HighCommandEntry& entry = highCommand_[i];
  if (!record.text.IsEmpty()) entry.text = record.text;
  entry.value = record.value;
}

void AIUnit::CollectHighCommandSelection(AutoArray<AIGroup*>& out) const {
  for (const HighCommandEntry& entry : highCommand_) {
    if (entry.selected && entry.group.GetLink()) out.Add(entry.group.GetLink());
  }
}

void AIUnit::LeaveGroup() {
  // Removal may drop the last other reference to the unit; this one keeps it alive until its own
  // fields are cleared.
  Ref<AIUnit> hold(this);
  if (AIGroup* group = GetGroup()) group->RemoveUnit(this);
  // Read after the group's removal, so this acts only when a subgroup link is still left, as for a
  // unit without a group.
  if (subgroup_) subgroup_->RemoveUnit(this);
  subgroup_ = nullptr;
  SetGroup(nullptr);
  SetId(0);
}

void AIUnit::CapFireDelay(const EntityAI* target, Time time) {
  AIGroup* group = GetGroup();
  // The cap can only bring the group's fire time forward: 12 capped at 10 becomes 10, and a later
  // cap of 15 changes nothing. A null target counts as not excluded.
  if (group && !(target && target->IsFireDelayExcluded())) group->SetFireTime(std::min(group->GetFireTime(), time));
  AIBrain::CapFireDelay(target, time);
}
