// The unit's rank and experience, which its person keeps.

#include "sim/ai/units/ai_brain.hpp"

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/archive/object_link.hpp"
#include "mission/arcade_enums.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"

#include <algorithm>
#include <cstdio>

namespace {

// Null both for a missing person and for an entity that is not a Person; GetRank and GetExperience
// answer 0 then.
const AIUnitInfo* InfoOf(const AIBrain& unit) {
  const auto* person = dynamic_cast<const Person*>(unit.GetPerson());
  return person ? &person->GetInfo() : nullptr;
}

}  // namespace

// CARELESS returns before the group or the subgroup is asked, so neither can raise it. Otherwise
// the group can only raise the mode, and the subgroup's range has the last word: own SAFE (2),
// group AWARE (3) and a range of 4 to 5 give COMBAT (4). A brain that is no group unit is held
// within 2 to 5.
int AIBrain::GetCombatMode() const {
  int mode = combatMode_;
  if (mode == kCombatCareless) return mode;
  if (const AIGroup* group = GetGroup()) mode = std::max(mode, group->GetCombatModeMinor());
  int lowest = kCombatSafe, highest = kCombatStealth;
  if (const AIUnit* unit = AsUnit()) {
    if (const AISubgroup* subgroup = unit->GetSubgroup()) subgroup->GetCombatModeRange(lowest, highest);
  }
  return std::clamp(mode, lowest, highest);
}

void AIBrain::SetLifeState(int state) {
  lifeState_ = state;
  if (roleIndex_ >= 0) GetNetworkManager()->UpdatePlayerRole(roleIndex_, state);
}

void AIBrain::SetSemaphore(int semaphore) {
  // The attack orders are dropped while the old semaphore still stands, and on every call with
  // BLUE, even when the unit is BLUE already.
  if (semaphore == SemaphoreBlue) {
    const AIUnit* unit = AsUnit();
    if (AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr) subgroup->ClearAttackCommands();
  }
  semaphore_ = semaphore;
}

RStringCT AIUnit::GetDebugName() const {
  char text[256];
  if (const AIGroup* group = GetGroup()) {
    // snprintf cuts a long group name to the buffer and still ends the text with a zero.
    std::snprintf(text, sizeof(text), "%s:%d", group->GetDebugName().CStr(), GetId());
  } else {
    std::snprintf(text, sizeof(text), "<No group>:%d", GetId());
  }
  return RStringCT(text);
}

// Unit 2 of group 3 on side 1 gets 2 x 211 + 3 x 13 + 1 x 3 = 464. Without a group only the first
// term counts, so units with equal ids then share a seed.
int AIUnit::RandomSeed() const {
  // Unsigned arithmetic: the sum may wrap.
  uint32_t seed = static_cast<uint32_t>(GetId()) * 211u;
  if (const AIGroup* group = GetGroup()) {
    seed += static_cast<uint32_t>(group->GetId()) * 13u;
    if (const AICenter* center = group->GetCenter()) seed += static_cast<uint32_t>(center->GetSide()) * 3u;
  }
  return static_cast<int>(seed);
}

bool AIBrain::IsVehicleCommander() const {
  const Entity* vehicle = GetVehicle();
  // GetVehicle returns the person himself when he is on foot, and null when there is no person.
  if (!vehicle || vehicle == GetPerson()) return true;
  return vehicle->CommanderUnit() == this;
}

bool AIBrain::AssertValid() const {
  if (GetPerson()) return true;
  LogMessage("Unit %s (0x%x) - network ID %d:%d - no person", GetDebugName().CStr(),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), 0, 0);
  return false;
}

bool AIBrain::IsPlayer() const {
  if (player_) return true;
  const Entity* person = GetPerson();
  // The null test keeps a brain without a person from matching when there is no player person
  // either.
  return person && GArmedViewServices().PlayerPerson() == person;
}

// The tests run from who the unit is to what happened. A brain without a person passes the death
// test and can still be put in danger.
void AIBrain::OnDanger(int cause, const Vector3& position, float duration) {
  if (IsAnyPlayer() || !IsLocal()) return;
  const auto* person = DynCast<const Person>(GetPerson());
  if (person && person->IsDead()) return;
  // The draw comes before the tests of cause and mode, so an event ignored there still advances
  // the shared random generator.
  if (duration < 0.0f) duration = 4.0f + 2.0f * GRandGen.RandomValue();
  // Without a reaction machine the built-in reaction: heard shots alone raise no danger, and a
  // unit already fighting (or careless) does not count it.
  if (cause == kDangerShotsOwnGroup || cause == kDangerShotsOtherGroup) return;
  if (combatMode_ != kCombatSafe && combatMode_ != kCombatAware) return;
  // The new time replaces the old one and is not the later of the two: a short event can end a
  // longer danger early.
  dangerUntil_ = now + duration;
}

LSError AIBrain::Serialize(ParamArchive& ar) {
  if (ar.IsSaving()) {
    // Written only; this method does not read it back, so the kind of brain must be settled before
    // its record is loaded.
    RStringCT agentType(AsUnit() ? "Unit" : "Agent");
    if (LSError e = ar.Serialize("agentType", agentType, 1)) return e;
  }
  // The person's unit information goes with its brain; a brain without a person has none.
  if (auto* person = dynamic_cast<Person*>(GetPerson())) {
    if (LSError e = ar.Serialize("Info", person->GetInfo(), 1)) return e;
  }
  if (LSError e = ar.SerializeEnumDef("semaphore", semaphore_, 1, GetEnumNames(Semaphore{}), SemaphoreYellow)) return e;
  if (LSError e = ar.SerializeEnumDef("combatModeMajor", combatMode_, 1, GetEnumNames(CombatMode{}), CMAware)) return e;
  if (LSError e = ar.SerializeIntDef("captive", captive_, 1, 0)) return e;
  if (LSError e = ar.SerializeEnumDef("lifeState", lifeState_, 1, GetEnumNames(LifeState{}), LSAlive)) return e;
  if (LSError e = ar.SerializeBoolDef("getInAllowed", getInAllowed_, 1, true)) return e;
  if (LSError e = ar.SerializeBoolDef("getInOrdered", getInOrdered_, 1, false)) return e;
  if (LSError e = ar.SerializeIntDef("roleIndex", roleIndex_, 1, -1)) return e;
  // The vehicle the unit is assigned to, as a link to it (read in the second pass).
  SoftLink<Object> assigned(GetVehicleAssigned());
  if (LSError e = ar.SerializeObjectLink("vehicleAssigned", assigned, 1)) return e;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) {
    vehicleAssigned_ = dynamic_cast<Entity*>(assigned.GetLink());
  }
  if (LSError e = ar.SerializeFloatDef("forceSpeed", forcedSpeed_, 1, -1.0f)) return e;
  if (LSError e = ar.SerializeEnumDef("state", planningState_, 1, GetEnumNames(UnitPlanState{}), UPSWait)) return e;
  // The search itself is not saved: a brain saved while searching starts its plan again; an
  // unknown name loads as WAIT.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    // PLANNING (10) lies within the valid range, so the range test below would let it through; it
    // must be turned into INIT (1) here. BUSY (3) passes both tests unchanged.
    if (planningState_ == kPlanPlanning) planningState_ = kPlanInit;
    if (planningState_ < kPlanWait || planningState_ > kPlanPlanning) planningState_ = kPlanWait;
  }
  return SerializePlanning(ar);
}

LSError AIBrain::SerializeRef(ParamArchive& ar, AIBrain*& brain) {
  // When loading, unit starts as null whatever brain held, and brain is then overwritten with the
  // result, null included. Saving leaves the caller's pointer as it was.
  AIUnit* unit = ar.IsSaving() && brain ? brain->AsUnit() : nullptr;
  const LSError result = AIUnit::SerializeRef(ar, unit);
  if (ar.IsLoading()) brain = unit;
  return result;
}

int AIBrain::GetRank() const {
  const AIUnitInfo* info = InfoOf(*this);
  return info ? info->rank : 0;
}

float AIBrain::GetExperience() const {
  const AIUnitInfo* info = InfoOf(*this);
  return info ? info->experience : 0.0f;
}

void AIBrain::AddSynchronizedObject(Object* object) {
  if (!object) return;
  for (int i = 0; i < synchronizedObjects_.Size(); i++) {
    // The object is not null here, so an entry whose object is gone cannot count as a match.
    if (synchronizedObjects_[i].GetLink() == object) return;
  }
  synchronizedObjects_.Add(SoftLink<Object>(object));
}

void AIBrain::RemoveSynchronizedObject(const Object* object) {
  for (int i = 0; i < synchronizedObjects_.Size(); i++) {
    if (synchronizedObjects_[i].GetLink() != object) continue;
    synchronizedObjects_.Delete(i);
    // One removal is enough because AddSynchronizedObject refuses duplicates; returning also
    // avoids walking on over shifted indexes.
    return;
  }
}

void AIBrain::AddExperience(float amount) {
  auto* person = dynamic_cast<Person*>(GetPerson());
  if (!person) return;
  float& experience = person->GetInfo().experience;
  // Must be taken before the sum, because experience is a reference into the person's record. A
  // unit at 50 losing 80 reaches -30 and is lifted to 0; one at -20 losing 10 stays at -20, while
  // a gain of 5 brings it to -15. The local player keeps the plain sum, -30 in the first case.
  const float floor = std::min(experience, 0.0f);
  experience += amount;
  if (!IsPlayer()) experience = std::max(experience, floor);
}
