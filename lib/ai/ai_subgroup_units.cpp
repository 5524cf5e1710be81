// The subgroup's units: joining, leaving and the election of the subgroup's leader.

#include <limits>
#include <utility>

#include "ai/ai_enums.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_subgroup.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

// Empty links can stay in the list, so the result may be smaller than units_.Size().
int AISubgroup::NUnits() const {
  int n = 0;
  for (int i = 0; i < units_.Size(); i++) {
    if (units_[i].GetLink()) n++;
  }
  return n;
}

// Takes a unit that has no subgroup, or moves one over from another subgroup of the same group. A
// refused unit stays where it was, and the caller gets no result to tell him so. No leader is
// elected here: JoinTo and DestroyObject see to that after their last unit.
void AISubgroup::AddUnit(AIUnit* unit) {
  if (!unit) return;
  if (!group_) {
    LogMessage("%s", "No group");
    return;
  }
  if (AISubgroup* old = unit->GetSubgroup()) {
    if (!unit->GetGroup()) {
      LogMessage("%s", "Subgroup with no group");
      return;
    }
    if (unit->GetGroup() != group_) {
      LogMessage("%s", "Adds unit from another group");
      LogMessage("From %s to %s", unit->GetGroup()->GetDebugName().CStr(), group_->GetDebugName().CStr());
      return;
    }
    if (old == this) return;
    old->RemoveUnit(unit);
  }
  // The first empty slot is reused before the list grows.
  int slot = -1;
  for (int i = 0; i < units_.Size() && slot < 0; i++) {
    if (!units_[i].GetLink()) slot = i;
  }
  if (slot < 0) slot = units_.Add(LLink<AIUnit>());
  units_[slot] = unit;
  unit->SetSubgroup(this);
  unit->SetFormationOffset(Vector3(0.0f, 0.0f, 0.0f));
}

// The unit's back pointer is cleared only if it still names this subgroup. When the leader goes,
// he must be out of the list before the election, or he could win it again.
void AISubgroup::RemoveUnit(AIUnit* unit) {
  if (!unit) return;
  for (int i = 0; i < units_.Size(); i++) {
    if (units_[i].GetLink() != unit) continue;
    units_.Delete(i);
    break;
  }
  if (unit->GetSubgroup() == this) unit->SetSubgroup(nullptr);
  if (NUnits() == 0) {
    SetLeader(nullptr);
  } else if (GetLeader() == unit) {
    SetLeader(nullptr);
    SelectLeader(nullptr);
  }
}

namespace {

bool CommandsItsVehicle(const AIUnit& unit) { return unit.GetPerson() && unit.IsVehicleCommander(); }

}  // namespace

// The group's leader comes first if he is in this subgroup and someone here commands a vehicle; if
// he is not on foot, his vehicle's commander leads instead, provided he is here too. Otherwise the
// highest rank wins and experience breaks ties: of rank 2 with 100, rank 2 with 150 and rank 1
// with 900, the second leads. The candidate counts only when neither way finds anyone.
void AISubgroup::SelectLeader(AIUnit* candidate) {
  if (NUnits() == 0) {
    SetLeader(nullptr);
    return;
  }
  int commanders = 0;
  for (int i = 0; i < units_.Size(); i++) {
    if (const AIUnit* u = units_[i].GetLink(); u && CommandsItsVehicle(*u)) commanders++;
  }
  if (commanders > 0 && candidate && !CommandsItsVehicle(*candidate)) candidate = nullptr;

  AIUnit* choice = candidate;
  bool chosen = false;
  auto* groupLeader = group_ ? dynamic_cast<AIUnit*>(group_->GetLeader()) : nullptr;
  if (commanders > 0 && groupLeader && groupLeader->GetSubgroup() == this) {
    if (groupLeader->IsFreeSoldier()) {
      choice = groupLeader;
      chosen = true;
    } else if (Entity* vehicle = groupLeader->GetVehicle()) {
      auto* commander = dynamic_cast<AIUnit*>(vehicle->CommanderUnit());
      if (commander && commander->GetSubgroup() == this) {
        choice = commander;
        chosen = true;
      }
    }
  }
  if (!chosen) {
    int bestRank = 0;
    // Starting from the lowest float lets a rank 0 unit with negative experience still be chosen.
    float bestExperience = -std::numeric_limits<float>::max();
    AIUnit* best = nullptr;
    for (int i = 0; i < units_.Size(); i++) {
      AIUnit* u = units_[i].GetLink();
      if (!u || !u->GetPerson() || (commanders > 0 && !u->IsVehicleCommander())) continue;
      const int rank = u->GetRank();
      const float experience = u->GetExperience();
      if (rank > bestRank || (rank == bestRank && experience > bestExperience)) {
        best = u;
        bestRank = rank;
        bestExperience = experience;
      }
    }
    if (best) choice = best;
  }
  if (choice) {
    SetLeader(choice);
    return;
  }
  LogMessage("Subgroup leader candidate did not found, NUnits() = %d, nUnits = %d", NUnits(), commanders);
  SetLeader(nullptr);
}

// The group may hold the last reference, so the subgroup keeps itself alive until the call
// returns.
void AISubgroup::RemoveFromGroup() {
  Ref<AISubgroup> hold(this);
  AIGroup* group = group_;
  group_ = nullptr;
  if (group) group->RemoveSubgroup(this);
}

void AISubgroup::JoinTo(AISubgroup* other) {
  if (!other) {
    LogMessage("%s", "Join to empty subgroup.");
    return;
  }
  if (other == this) {
    LogMessage("%s", "Join with themselves.");
    return;
  }
  if (other->GetGroup() != group_) {
    LogMessage("%s", "Join to another group");
    return;
  }
  Ref<AISubgroup> hold(this);
  Ref<AISubgroup> holdOther(other);
  ClearAllCommands();
  while (units_.Size() > 0) {
    AIUnit* unit = units_[0].GetLink();
    units_.Delete(0);
    if (!unit) {
      LogMessage("%s", "No unit");
      continue;
    }
    if (unit->GetSubgroup() != this) LogMessage("%s", "Bad structure");
    // With the back pointer cleared, AddUnit does not call RemoveUnit on this subgroup, which
    // would hold an election here once its leader had moved.
    unit->SetSubgroup(nullptr);
    other->AddUnit(unit);
  }
  SetLeader(nullptr);
  RemoveFromGroup();
  other->SelectLeader(nullptr);
}

void AISubgroup::Refresh() {
  if (NUnits() > 0) UpdateFormationPositions();
}

// Merges a into b, or b into a when a is the main subgroup, so the main one is never dissolved.
void AISubgroup::JoinSubgroups(AISubgroup* a, AISubgroup* b) {
  if (!a || a == b || !b || a->GetGroup() != b->GetGroup()) return;
  AISubgroup* giver = a;
  AISubgroup* receiver = b;
  if (a->GetGroup() && a->GetGroup()->GetMainSubgroup() == a) std::swap(giver, receiver);
  const AIUnit* leader = giver->GetLeader();
  const Command* top = giver->GetTop();
  // This has to come before JoinTo, which clears the giver's commands.
  if (leader && !leader->IsAnyPlayer() && top && top->message == CmdGetIn) giver->SendAnswer(AICommandCompleted);
  giver->JoinTo(receiver);
}

void AISubgroup::DestroyObject() {
  if (!group_ || group_->GetMainSubgroup() == this) return;
  Ref<AISubgroup> hold(this);
  if (AISubgroup* main = group_->GetMainSubgroup()) {
    while (units_.Size() > 0) {
      AIUnit* unit = units_[0].GetLink();
      if (!unit) {
        units_.Delete(0);
        continue;
      }
      main->AddUnit(unit);  // takes the unit out of this subgroup
      // AddUnit may refuse the unit or leave it listed here; dropping it by hand keeps the loop
      // from running forever.
      if (units_.Size() > 0 && units_[0].GetLink() == unit) units_.Delete(0);
    }
    if (!main->GetLeader()) main->SelectLeader(nullptr);
  }
  SetLeader(nullptr);
  RemoveFromGroup();
}
