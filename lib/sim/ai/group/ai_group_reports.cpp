// The group's reports of lost units: "UNIT KILLED" and the expensive think's check for units
// that stopped answering.

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"

namespace {

// A dead unit leaves its subgroup as though it had reported itself destroyed.
void RemoveDeadFromSubgroup(AIBrain& unit) {
  AIUnit* member = unit.AsUnit();
  AISubgroup* subgroup = member ? member->GetSubgroup() : nullptr;
  if (!subgroup || unit.GetLifeState() != AIBrain::kLifeDead) return;
  Ref<AISubgroup> hold(subgroup);
  subgroup->ReceiveAnswer(member, AIUnitDestroyed);
}

// A report waits no longer than this for a unit whose death is known.
constexpr float kGroupLossReportDelay = 30.0f;

}  // namespace

RadioMessageUnitKilled::RadioMessageUnitKilled(AIBrain* from, AIBrain* who) : from_(from), who_(who) {}

void RadioMessageUnitKilled::Transmitted(int) {
  AIBrain* from = from_.GetLink();
  AIBrain* who = who_.GetLink();
  if (!from || !from->IsAlive() || !who) return;
  Ref<AIGroup> group(who->GetGroup());
  if (!group) return;
  if (who->GetLifeState() == AIBrain::kLifeDead) {
    Ref<AIBrain> hold(who);
    RemoveDeadFromSubgroup(*who);
    return;
  }
  if (!who->IsAnyPlayer() || !who->IsAlive()) group->SetDown(who, true);
}

void AIGroup::ReportUnitKilled(AIBrain* reporter, AIBrain* unit) {
  if (!unit) return;
  for (int i = 0; i < radio_.QueuedMessageCount(); i++) {
    const auto* pending = dynamic_cast<const RadioMessageUnitKilled*>(radio_.GetQueuedMessage(i));
    if (pending && pending->GetWho() == unit) return;
  }
  if (!IsDown(unit)) {
    radio_.QueueMessage(new RadioMessageUnitKilled(reporter, unit));
    return;
  }
  Ref<AIBrain> hold(unit);
  RemoveDeadFromSubgroup(*unit);
}

void AIGroup::ReportUnitLost(AIBrain* unit) {
  if (!unit || unit->IsAlive()) return;
  AIBrain* reporter = nullptr;
  AIBrain* anyAlive = nullptr;
  for (int i = 0; i < slots_.Size() && !reporter; i++) {
    AIBrain* candidate = slots_[i].unit.GetRef();
    if (!candidate || !candidate->IsAlive()) continue;
    if (!anyAlive) anyAlive = candidate;
    if (!candidate->IsAnyPlayer()) reporter = candidate;
  }
  if (!reporter) reporter = anyAlive;
  Ref<AIBrain> hold(unit);
  if (!reporter) {
    RemoveDeadFromSubgroup(*unit);
    return;
  }
  if (reporter->IsLocal()) ReportUnitKilled(reporter, unit);
}

void AIGroup::CheckMissingUnits() {
  AIBrain* leader = GetLeader();
  if (!leader) return;
  if (!leader->IsAlive()) {
    SetReportTime(leader, now + kGroupLossReportDelay);
  } else if (!IsPlayerLed()) {
    for (int i = 0; i < slots_.Size(); i++) {
      AIBrain* unit = slots_[i].unit.GetRef();
      // Nobody of the group sees a dead unit's vehicle any more: its report falls due.
      if (unit && !unit->IsAlive()) SetReportTime(unit, now + kGroupLossReportDelay);
    }
  }
  // Reporting may take units out of the slots: the due ones are collected first.
  RefArray<AIBrain> due;
  for (int i = 0; i < slots_.Size(); i++) {
    if (slots_[i].unit && slots_[i].reportTime <= now) due.Add(slots_[i].unit);
  }
  for (int i = 0; i < due.Size(); i++) {
    if (due[i]->GetGroup() == this) ReportUnitLost(due[i].GetRef());
  }
}
