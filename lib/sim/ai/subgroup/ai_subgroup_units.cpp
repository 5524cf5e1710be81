// The subgroup's units: joining, leaving and the election of the subgroup's leader.

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

// The unit's vehicle leaves its place in the formation: it takes it again as it comes there.
void ClearInFormation(const AIUnit* unit) {
  if (auto* vehicle = unit ? dynamic_cast<EntityAI*>(unit->GetVehicle()) : nullptr) vehicle->inFormation = false;
}

}  // namespace

// The precision comes from the command on top of the stack, so it is 0 without a command, whatever
// wantedPrecision_ holds.
float AISubgroup::GetPrecision() const {
  const Command* top = GetTop();
  return top ? top->precision : 0.0f;
}

// Ends the movement mode but leaves wantedPosition_ as it is; the leader gets that same place with
// PMDoNotPlan.
void AISubgroup::Stop(bool replan) {
  stops_++;
  if (replan) replans_++;
  mode_ = SGMWait;
  if (AIUnit* leader = GetLeader()) leader->SetWantedPosition(wantedPosition_, 0.0f, PMDoNotPlan, replan);
}

void AISubgroup::GoPlanned(const Vector3& position, float precision, bool cover) {
  goPlanned_++;
  // The command on top is brought in line too, because GetPrecision reads it later for units that
  // join or take the lead.
  if (Command* top = GetTop()) {
    top->destination = position;
    top->precision = precision;
    const AIUnit* leader = GetLeader();
    // A direction shorter than about 0.32 counts as unset and becomes the unit vector from the
    // leader's vehicle to the goal: from (0, 0, 0) to (30, 0, 40) the distance is 50 and the
    // result (0.6, 0, 0.8). At distance 0 it stays as it was.
    if (top->direction.SquareSize() < 0.1f && leader && leader->GetVehicle()) {
      Vector3 d = position - leader->GetVehicle()->Position();
      const float size = d.Size();
      if (size > 0.0f) top->direction = d * (1.0f / size);
    }
  }
  // Stored whether or not there is a leader, so that without one the order is kept and SetLeader
  // passes it on to the next.
  mode_ = SGMPlanAndGo;
  wantedPosition_ = position;
  wantedPrecision_ = precision;
  wantedPositionCover_ = cover;
  if (AIUnit* leader = GetLeader()) leader->SetWantedPosition(wantedPosition_, precision, PMLeaderPlanned, false);
}

void AISubgroup::GoDirect(const Vector3& position) {
  goDirect_++;
  if (Command* top = GetTop()) top->destination = position;
  mode_ = SGMDirectGo;
  wantedPosition_ = position;
  wantedPrecision_ = 0.0f;
  wantedPositionCover_ = false;
  if (AIUnit* leader = GetLeader()) leader->SetWantedPosition(wantedPosition_, 0.0f, PMLeaderDirect, false);
}

void AISubgroup::ClearLeaderPlan() {
  planClears_++;
  AIUnit* leader = GetLeader();
  if (!leader) return;
  // His plan and his path go; what his last plan found (a way or none) stays known.
  leader->GetPlanner().StopSearch();
  leader->GetPath().Clear();
  const int state = leader->GetPlanningState();
  // Cargo, stopping and stopped survive the reset; every other state goes back to kPlanWait.
  if (state != AIBrain::kPlanCargo && state != AIBrain::kPlanStopping && state != AIBrain::kPlanStopped) {
    leader->SetPlanningState(AIBrain::kPlanWait);
  }
}

void AISubgroup::RefreshLeaderPlan() {
  if (AIUnit* leader = GetLeader()) leader->RefreshPlan();
}

void AISubgroup::SetLeader(AIUnit* leader) {
  AIUnit* old = leader_.GetLink();
  if (leader == old) return;
  if (!leader) {
    leader_ = nullptr;
    return;
  }
  if (old) {
    // He follows from now on: his way to the subgroup's destination is no longer his.
    ClearInFormation(old);
    old->SetWantedPosition(wantedPosition_, GetPrecision(), PMDoNotPlan, true);
  }
  ClearInFormation(leader);
  leader_ = leader;
  // An AI leader takes over the move in progress: plan-and-go becomes PMLeaderPlanned, direct go
  // PMLeaderDirect, and other modes plan nothing. For a player the subgroup's move is stopped
  // instead; Stop asks GetLeader, so leader_ must be set before.
  if (!leader->IsAnyPlayer()) {
    const int mode = mode_ == SGMPlanAndGo ? PMLeaderPlanned : mode_ == SGMDirectGo ? PMLeaderDirect : PMDoNotPlan;
    leader->SetWantedPosition(wantedPosition_, GetPrecision(), mode, false);
  } else {
    Stop(false);
  }
  leaderChanged_ = true;
}

void AISubgroup::SetFormation(int formation) {
  formation_ = formation;
  const AIUnit* leader = GetLeader();
  if (const Entity* vehicle = leader ? leader->GetVehicle() : nullptr) {
    Vector3 d = vehicle->Orientation().Direction();
    // The heading is flattened to the ground and brought back to length 1: (0.6, 0.8, 0) becomes
    // (1, 0, 0). A heading straight up or down has no length left, and direction_ stays.
    d.y = 0.0f;
    const float size = d.SizeXZ();
    if (size > 0.0f) direction_ = d * (1.0f / size);
  }
  for (int i = 0; i < units_.Size(); i++) {
    const AIUnit* u = units_[i].GetLink();
    if (u && !IsFormationMember(*u)) ClearInFormation(u);
  }
}

void AISubgroup::SetSemaphoreByDiscretion(int discretion) {
  if (!group_ || group_->IsPlayerLed() || discretion == CDUndefined) return;
  constexpr float kDisclosedFor = 180.0f;
  // CDMajor is lowered for 180 after a disclosure unless the group flees: disclosed at 100, it
  // yields wedge and yellow at 200, but column and green from 280 on, as the difference must be
  // below 180.
  if (discretion == CDMajor && !group_->IsFleeing() && now - group_->GetDisclosed() < kDisclosedFor) discretion = CDNormal;
  int formation = FormLine;
  int semaphore = SemaphoreRed;
  if (discretion == CDMajor) {
    formation = FormColumn;
    semaphore = SemaphoreGreen;
  } else if (discretion == CDNormal) {
    formation = FormWedge;
    semaphore = SemaphoreYellow;
  }
  group_->SendFormation(formation, this);
  AutoArray<AIUnit*> units;
  for (int i = 0; i < units_.Size(); i++) {
    if (AIUnit* u = units_[i].GetLink()) units.Add(u);
  }
  group_->SendSemaphore(semaphore, units);
  // Only the main subgroup sets the group's own semaphore, which AddUnit later hands to units that
  // join the main subgroup.
  if (group_->GetMainSubgroup() == this) group_->SetSemaphore(semaphore);
}

int AISubgroup::NUnits() const {
  int n = 0;
  for (int i = 0; i < units_.Size(); i++) {
    if (units_[i].GetLink()) n++;
  }
  return n;
}

// Moves a unit in from its old subgroup of the same group, or takes in one that has none. No
// leader is chosen here; AddUnitWithCrew and JoinTo elect once after their last unit.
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
    // Comes before SetSubgroup below, because RemoveUnit clears the unit's back link; it also has
    // the old subgroup elect again if he led it.
    old->RemoveUnit(unit);
  }
  int slot = -1;
  for (int i = 0; i < units_.Size() && slot < 0; i++) {
    if (!units_[i].GetLink()) slot = i;
  }
  if (slot < 0) slot = units_.Add(LLink<AIUnit>());
  units_[slot] = unit;
  unit->SetSubgroup(this);
  unit->SetFormationOffset(Vector3(0.0f, 0.0f, 0.0f));
  ClearInFormation(unit);
  // Whatever way he had is not the subgroup's: he takes his place in its formation.
  unit->SetWantedPosition(wantedPosition_, GetPrecision(), PMDoNotPlan, true);
  // The group's own fire and formation rules hold for who comes back to its main body (a unit
  // that keeps them already is not told again).
  if (group_->GetMainSubgroup() == this && !group_->IsPlayerLed() && unit->GetSemaphore() != group_->GetSemaphore()) {
    AutoArray<AIUnit*> joined;
    joined.Add(unit);
    group_->SendSemaphore(group_->GetSemaphore(), joined);
  }
}

namespace {

// Whether the unit walks or is the effective commander of the vehicle he is in.
bool LeadsHisVehicle(const AIUnit& unit) { return unit.IsVehicleCommander(); }

// The crew of a transport, the driver first, then the gunners (the commander among them); the
// riders in cargo are no crew and stay where they are.
class CrewUnits : public ICrewFunc {
public:
  explicit CrewUnits(const Transport& transport) : transport_(transport) {}
  bool operator()(Person* person) override {
    if (!person || transport_.FindCargoSeat(person) >= 0) return false;
    if (AIBrain* brain = person->PersonBrain()) brains.Add(brain);
    return false;
  }
  AutoArray<AIBrain*> brains;

private:
  const Transport& transport_;
};

}  // namespace

bool AISubgroup::AddUnitWithCrew(AIUnit* unit) {
  if (!unit || !LeadsHisVehicle(*unit)) return false;
  // Read before AddUnit changes it; the crew check below compares against the subgroup the
  // commander came from.
  const AISubgroup* from = unit->GetSubgroup();
  const AISubgroup* main = group_ ? group_->GetMainSubgroup() : nullptr;
  AddUnit(unit);
  if (const auto* transport = unit->IsFreeSoldier() ? nullptr : dynamic_cast<const Transport*>(unit->GetVehicle())) {
    CrewUnits crew(*transport);
    // Driver and gunner go in first and can turn up again in ForEachCrew. Repeats have no effect:
    // after the first AddUnit the member is in this subgroup and is skipped.
    for (AIBrain* seat : {transport->DriverBrain(), transport->GunnerBrain()}) {
      if (seat) crew.brains.Add(seat);
    }
    transport->ForEachCrew(crew);
    for (int i = 0; i < crew.brains.Size(); i++) {
      AIUnit* member = crew.brains[i]->AsUnit();
      if (!member || member->GetGroup() != group_ || member->GetSubgroup() == this) continue;
      // A crewman split off with an order of his own (a GET OUT) keeps it; the others ride
      // along with their commander.
      const AISubgroup* his = member->GetSubgroup();
      if (his && his != from && his != main) continue;
      AddUnit(member);
    }
  }
  SelectLeader(nullptr);
  RefreshLeaderPlan();
  return true;
}

// Copies empty slots as well, so an index in the list is also the slot number; GetCommanders
// leaves them out and loses that match.
void AISubgroup::GetUnitLinks(AutoArray<LLink<AIUnit>>& list) const {
  list.Clear();
  for (int i = 0; i < units_.Size(); i++) list.Add(units_[i]);
}

void AISubgroup::GetCommanders(AutoArray<LLink<AIUnit>>& list) const {
  list.Clear();
  for (int i = 0; i < units_.Size(); i++) {
    if (AIUnit* u = units_[i].GetLink(); u && LeadsHisVehicle(*u)) list.Add(units_[i]);
  }
}

// Without a leader or his vehicle the result is the origin, which looks like a real position to
// the caller.
Vector3 AISubgroup::GetCurrentPosition() const {
  const AIUnit* leader = GetLeader();
  const Entity* vehicle = leader ? leader->GetVehicle() : nullptr;
  return vehicle ? vehicle->Position() : Vector3(0.0f, 0.0f, 0.0f);
}

bool AISubgroup::HasHideCommand() const {
  for (int i = 0; i < Size(); i++) {
    if (const Command* c = GetTask(i); c && c->message == CmdHide) return true;
  }
  return false;
}

void AISubgroup::RemoveUnit(AIUnit* unit) {
  if (!unit) return;
  for (int i = 0; i < units_.Size(); i++) {
    if (units_[i].GetLink() != unit) continue;
    units_.Delete(i);
    break;
  }
  // A unit that already points to another subgroup keeps that link.
  if (unit->GetSubgroup() == this) unit->SetSubgroup(nullptr);
  if (NUnits() == 0) {
    SetLeader(nullptr);
  } else if (GetLeader() == unit) {
    // Cleared before the election, so SetLeader finds no old leader and sends the departed unit no
    // order to follow.
    SetLeader(nullptr);
    SelectLeader(nullptr);
    RefreshLeaderPlan();
  }
}

namespace {

bool CommandsItsVehicle(const AIUnit& unit) { return unit.GetPerson() && unit.IsVehicleCommander(); }

}  // namespace

// Tries three sources in turn: the group's leader or the commander of his vehicle, then the unit
// of highest rank and experience, and last the candidate. As soon as one unit with a person
// commands his vehicle, only commanders may be ranked, and a candidate who is none is dropped.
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
  // In a vehicle the group's leader may ride under another commander; that commander leads then,
  // if he is in this subgroup, otherwise the ranking decides.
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
    // Rank decides and experience breaks a tie: (2, 50), (3, 10), (3, 40) gives the third, and
    // full equality keeps the earlier slot. Starting at rank 0 with the lowest float lets a unit
    // of rank 0 win.
    int bestRank = 0;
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

void AISubgroup::RemoveFromGroup() {
  // The group may hold the last reference, so this one keeps the object alive to the end of the
  // call. The link to the group is cleared first, so the subgroup is already detached when the
  // group works on it.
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
    // Detached by hand, so AddUnit does not call RemoveUnit on this subgroup, which would elect a
    // new leader each time its leader left.
    unit->SetSubgroup(nullptr);
    other->AddUnit(unit);
  }
  SetLeader(nullptr);
  RemoveFromGroup();
  other->SelectLeader(nullptr);
  other->RefreshLeaderPlan();
  other->UpdateFormationPositions();
}

void AISubgroup::Refresh() {
  if (NUnits() > 0) UpdateFormationPositions();
}

void AISubgroup::JoinSubgroups(AISubgroup* a, AISubgroup* b) {
  if (!a || a == b || !b || a->GetGroup() != b->GetGroup()) return;
  AISubgroup* giver = a;
  AISubgroup* receiver = b;
  // The first gives its units to the second, except when the first is the main subgroup: then the
  // roles swap and the main one survives.
  if (a->GetGroup() && a->GetGroup()->GetMainSubgroup() == a) std::swap(giver, receiver);
  const AIUnit* leader = giver->GetLeader();
  const Command* top = giver->GetTop();
  // Sent before the join, because JoinTo clears the giver's commands.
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
      // AddUnit can refuse the unit and leave it in slot 0; deleting the slot keeps the loop
      // moving to its end.
      if (units_.Size() > 0 && units_[0].GetLink() == unit) units_.Delete(0);
    }
    if (!main->GetLeader()) main->SelectLeader(nullptr);
  }
  SetLeader(nullptr);
  RemoveFromGroup();
}

RStringCT AISubgroup::GetDebugName() const {
  std::string text = group_ ? std::string(group_->GetDebugName().CStr()) + ":" : std::string("<No group>:");
  if (NUnits() > 0) {
    const AIUnit* leader = GetLeader();
    text += leader ? std::to_string(leader->GetId()) : std::string("<No leader>");
  } else {
    text += group_ && group_->GetMainSubgroup() == this ? "<Empty main subgroup>" : "<No units>";
  }
  return RStringCT(text.c_str());
}

void AISubgroup::ReportIdentity() const {
  LogMessage("Subgroup %s (0x%x) - network ID %d:%d", GetDebugName().CStr(),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), GetNetworkId().creator, GetNetworkId().id);
}

// Returns false even for what it repairs. A missing leader or one from another subgroup brings a
// new election; a leader without a subgroup and wrong links of other units are reported and left.
// An empty subgroup passes.
bool AISubgroup::CheckConsistency() {
  if (NUnits() == 0) return true;
  bool valid = true;
  const auto fail = [&](const char* text) {
    ReportIdentity();
    LogMessage("%s", text);
    valid = false;
  };
  const AIUnit* leader = GetLeader();
  if (!leader) {
    fail(" - no leader");
    SelectLeader(nullptr);
  } else if (!leader->GetSubgroup()) {
    fail(" - leader with no subgroup");
  } else if (leader->GetSubgroup() != this) {
    fail(" - leader from another subgroup");
    SelectLeader(nullptr);
  }
  leader = GetLeader();
  for (int i = 0; i < units_.Size(); i++) {
    const AIUnit* u = units_[i].GetLink();
    if (!u || u == leader) continue;
    if (!u->GetSubgroup()) {
      fail(" - unit with no subgroup");
    } else if (u->GetSubgroup() != this) {
      fail(" - unit from another subgroup");
    }
  }
  return valid;
}
