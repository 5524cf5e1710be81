/*
 * Carries answers up from a unit to its subgroup and from the subgroup to its group. A unit's
 * ordinary answer waits on the group's radio and reaches ReceiveAnswer once transmitted, or goes
 * there directly when the group has fewer than two units. A loss takes another path: the unit's
 * SendAnswer queues nothing, and the unit leaves its group only when ReceiveAnswer is given
 * AIUnitDestroyed.
 */
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"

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
  // The group is still used after the unit has left it, so this reference keeps it alive until the
  // end.
  Ref<AIGroup> holdGroup(group);
  AIBrain* groupLeader = group->GetLeader();
  // Must be read before LeaveGroup, after which GetLeader may already name the successor.
  const bool ledGroup = groupLeader == unit;
  // The side forgets what it knew of the lost unit's vehicle.
  if (groupLeader) {
    if (AICenter* center = group->GetCenter()) center->RemoveTargetInfo(unit->GetVehicle());
  }
  if (groupLeader && !ledGroup) {
    const auto* vehicle = dynamic_cast<const EntityAI*>(unit->GetVehicle());
    const EntityAIType* type = vehicle ? vehicle->GetAIType() : nullptr;
    const ExperienceTable& table = GExperienceTable();
    // A vehicle without an AI type counts as cost 0. The leader gets nothing for his own loss.
    groupLeader->AddExperience(table.destroyYourUnit * table.CostFactor(type ? type->cost : 0.0f));
  }
  // The subgroup and the unit live until the end of the call.
  Ref<AISubgroup> hold(this);
  Ref<AIUnit> holdUnit(unit);
  unit->LeaveGroup();
  if (auto* person = dynamic_cast<Person*>(unit->GetPerson())) person->SetBrain(nullptr);
  // The group's new leader (the centre chose him as the dead one left) announces himself.
  const auto announce = [&] {
    AIBrain* successor = ledGroup ? group->GetLeader() : nullptr;
    if (AIUnit* u = successor ? successor->AsUnit() : nullptr) u->SendAnswer(AIIsLeader);
  };
  // Both counts are taken after the unit has left. If a lone unit's subgroup empties in a group of
  // five, four remain, so the subgroup is removed unless it is the main one, which stays even when
  // empty.
  if (NUnits() == 0) {
    if (group->UnitsCount() == 0) {
      group->SendAnswer(AIGroupDestroyed);
    } else {
      if (group->GetMainSubgroup() != this) RemoveFromGroup();
      announce();
    }
  } else {
    announce();
    if (!GetLeader()) SelectLeader(nullptr);
  }
}

void AISubgroup::SendAnswer(int answer) {
  lastAnswer_ = answer;
  answers_++;
  AIGroup* group = group_;
  if (!group) return;
  const AIBrain* groupLeader = group->GetLeader();
  const AIUnit* leader = GetLeader();
  // The null test matters: with neither leader present the two pointers would be equal, and the
  // answer would not be queued.
  if (!leader || leader != groupLeader) {
    const Command* top = GetTop();
    const int id = top ? top->id : -1;
    const bool spoken =
        top && top->context != CCUndefined && top->context != CCAutoSilent && top->context != CCJoin;
    group->GetRadio().QueueMessage(new RadioMessageSubgroupAnswer(this, group, answer, id, spoken));
  }
  const ExperienceTable& table = GExperienceTable();
  if (answer != AICommandCompleted && answer != AICommandFailed) return;
  for (int i = 0; i < units_.Size(); i++) {
    AIUnit* u = units_[i].GetLink();
    if (!u) continue;
    // Success earns the group leader nothing here, while failure counts for him too.
    if (answer == AICommandCompleted && u != groupLeader) u->AddExperience(table.commandCompleted);
    if (answer == AICommandFailed) u->AddExperience(table.commandFailed);
  }
}

// The command id and spoken flag are fixed at queueing, so a later change of the top command does
// not alter the message.
RadioMessageSubgroupAnswer::RadioMessageSubgroupAnswer(AISubgroup* from, AIGroup* to, int answer, int commandId,
                                                       bool spoken)
    : from_(from), to_(to), answer_(answer), commandId_(commandId), spoken_(spoken) {}

namespace {
// Added to the current time: a leader lost at 100 is due to report at 130.
constexpr float kLeaderReplaceDelay = 30.0f;
}  // namespace

RadioMessageUnitAnswer::RadioMessageUnitAnswer(AIUnit* from, AISubgroup* to, int answer)
    : from_(from), to_(to), answer_(answer) {}

void RadioMessageUnitAnswer::Transmitted(int) {
  AISubgroup* subgroup = to_.GetLink();
  // Either link may be empty by now: without a subgroup the answer is dropped, and ReceiveAnswer
  // ignores a null unit.
  if (subgroup && subgroup->IsLocal()) subgroup->ReceiveAnswer(from_.GetLink(), answer_);
}

void AIUnit::SendAnswer(int answer) {
  if (!IsLocal()) return;
  AISubgroup* subgroup = GetSubgroup();
  AIGroup* group = subgroup ? subgroup->GetGroup() : nullptr;
  if (!group) return;
  if (answer == AIUnitDestroyed) {
    SetLifeState(kLifeDead);
    // A dead leader is replaced when his report falls due.
    if (group->IsLocal() && group->GetLeader() == this) group->SetReportTime(this, now + kLeaderReplaceDelay);
    return;
  }
  if (!group->IsLocal()) return;
  if (group->UnitsCount() < 2) {
    // Runs at once, so its effects are complete before SendAnswer returns.
    subgroup->ReceiveAnswer(this, answer);
    return;
  }
  group->GetRadio().QueueMessage(new RadioMessageUnitAnswer(this, subgroup, answer));
}

RadioMessageReturnToFormation::RadioMessageReturnToFormation(AISubgroup* subgroup, AIUnit* speaker, AIUnit* receiver)
    : subgroup_(subgroup), speaker_(speaker), receiver_(receiver) {}

RadioMessageWhereAreYou::RadioMessageWhereAreYou(AIUnit* from, AIGroup* to) : from_(from), to_(to) {}
