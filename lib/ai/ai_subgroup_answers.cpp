/*
 * Handles what a unit reports to its subgroup. An answer other than destruction clears the unit's
 * down mark and passes on to the group. A destroyed unit leaves its group and subgroup, and what
 * happens to the group, the subgroup and its leadership then depends on who remains.
 */
#include "ai/ai_enums.hpp"
#include "ai/ai_experience.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_subgroup.hpp"
#include "armed/entity_ai.hpp"
#include "soldier/person.hpp"

void AISubgroup::ReceiveAnswer(AIUnit* unit, int answer) {
  if (!unit) return;
  AIGroup* group = group_;
  if (answer != AIUnitDestroyed) {
    if (group) {
      group->SetDown(unit, false);
      group->ReceiveUnitAnswer(unit, answer);
    }
    return;
  }
  if (!group) return;
  Ref<AIGroup> holdGroup(group);
  AIBrain* groupLeader = group->GetLeader();
  const bool ledGroup = groupLeader == unit;
  if (groupLeader && !ledGroup) {
    const auto* vehicle = dynamic_cast<const EntityAI*>(unit->GetVehicle());
    const EntityAIType* type = vehicle ? vehicle->GetAIType() : nullptr;
    const ExperienceTable& table = GExperienceTable();
    // The group's leader gains nothing by his own loss; a unit without a vehicle counts as cost 0.
    groupLeader->AddExperience(table.destroyYourUnit * table.CostFactor(type ? type->cost : 0.0f));
  }
  // The subgroup and the unit live until the end of the call.
  Ref<AISubgroup> hold(this);
  Ref<AIUnit> holdUnit(unit);
  group->RemoveUnit(unit);
  unit->SetSubgroup(nullptr);
  unit->SetGroup(nullptr);
  unit->SetId(0);
  if (auto* person = dynamic_cast<Person*>(unit->GetPerson())) person->SetBrain(nullptr);
  if (NUnits() == 0) {
    if (group->UnitsCount() == 0) {
      group->SendAnswer(AIGroupDestroyed);
    } else if (group->GetMainSubgroup() != this) {
      // An emptied main subgroup stays in its group.
      RemoveFromGroup();
    }
  } else if (!GetLeader()) {
    SelectLeader(nullptr);
  }
}
