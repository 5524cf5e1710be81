// The group's unit slots, its leader, its vehicles, the units' reports and the consistency
// check.

#include <cstdio>

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

// Mission results that also count for the group (514, 515) besides MISS OK and MISS FAIL.
constexpr int kAnswerMissionCompletedHere = 514;
constexpr int kAnswerMissionFailedHere = 515;

// A null brain gives null, so callers can pass on a slot's unit or a leader unchecked.
AIUnit* AsUnit(AIBrain* brain) { return brain ? brain->AsUnit() : nullptr; }

// Gives 0 for a null vehicle or one whose type is not an EntityAIType, so AddVehicle can compare
// costs without checking either.
float VehicleCost(const EntityAI* vehicle) {
  const auto* type = vehicle ? dynamic_cast<const EntityAIType*>(vehicle->GetEntityType()) : nullptr;
  return type ? type->cost : 0.0f;
}

}  // namespace

// Counts occupied slots only. slots_.Size() also includes the empty ones that RemoveUnit leaves
// behind, since slots are not closed up.
int AIGroup::UnitsCount() const {
  int n = 0;
  for (int i = 0; i < slots_.Size(); i++) {
    if (slots_[i].unit) n++;
  }
  return n;
}

// The lowest free index, or -1 when every slot is taken. The answer is a slot index, so the
// matching unit id is one higher.
int AIGroup::FirstEmptySlot() const {
  for (int i = 0; i < slots_.Size(); i++) {
    if (!slots_[i].unit) return i;
  }
  return -1;
}

AIGroup::GroupUnitSlot* AIGroup::SlotOf(const AIBrain* unit) {
  // The cast to const picks the const overload below; without it this method would call itself.
  // Casting the result back is fine because this group is not const here.
  return const_cast<GroupUnitSlot*>(static_cast<const AIGroup*>(this)->SlotOf(unit));
}

// A unit with id n belongs in slot n - 1. The lookup trusts the id only if the unit names this
// group and that slot really holds it, so a stale id yields null instead of another unit's record.
const AIGroup::GroupUnitSlot* AIGroup::SlotOf(const AIBrain* unit) const {
  if (!unit || unit->GetGroup() != this) return nullptr;
  const int slot = unit->GetId() - 1;
  if (slot < 0 || slot >= slots_.Size() || slots_[slot].unit.GetRef() != unit) return nullptr;
  return &slots_[slot];
}

// Returns the slot index, not the id, or -1 when the unit already has an id whose slot another
// unit holds. A null unit appends an empty slot. The unit's own id takes precedence over the `id`
// argument, and with neither the first free slot is used.
int AIGroup::AddUnit(AIBrain* unit, int id) {
  if (!unit) return slots_.Add(GroupUnitSlot());
  int slot;
  if (unit->GetId() > 0) {
    slot = unit->GetId() - 1;
    if (slot < slots_.Size() && slots_[slot].unit && slots_[slot].unit.GetRef() != unit) {
      LogMessage("%s", "Unit ID mismatch");
      return -1;
    }
    if (slot >= slots_.Size()) slots_.Resize(slot + 1);
  } else if (id > 0) {
    slot = id - 1;
    if (slot >= slots_.Size()) slots_.Resize(slot + 1);
    if (slots_[slot].unit && slots_[slot].unit.GetRef() != unit) {
      // The occupant moves on with its slot's record.
      int to = FirstEmptySlot();
      // The slot being taken is still occupied here, so the search can't return it. Example: id 2
      // is asked for while three slots are all full; the occupant of slot 1 goes to a new slot 3
      // and gets id 4, and the newcomer takes slot 1.
      if (to < 0) to = slots_.Add(GroupUnitSlot());
      slots_[to] = slots_[slot];
      slots_[to].unit->SetId(to + 1);
    }
  } else {
    slot = FirstEmptySlot();
    if (slot < 0) slot = slots_.Add(GroupUnitSlot());
  }
  slots_[slot].unit = unit;
  // Wipes what the slot recorded for an earlier holder. A displaced occupant's record was copied
  // out before this point.
  slots_[slot].Reset();
  unit->SetId(slot + 1);
  unit->SetGroup(this);
  if (AIUnit* u = AsUnit(unit)) mainSubgroup_->AddUnit(u);
  return slot;
}

void AIGroup::RemoveUnit(AIBrain* unit) {
  if (!unit) return;
  // The slot may own the last reference, and the unit is still used after the slot is cleared.
  Ref<AIBrain> hold(unit);
  const int slot = unit->GetId() - 1;
  if (slot < 0 || slot >= slots_.Size()) {
    // A bad index or a slot held by someone else is only logged. The unit still leaves its
    // subgroup, and leadership is still settled below.
    LogMessage("Unit index %d out of range", slot);
  } else if (slots_[slot].unit.GetRef() != unit) {
    LogMessage("Wrong unit index %d (unit is not in the slot)", slot);
  } else {
    slots_[slot].unit = nullptr;
  }
  if (AIUnit* u = AsUnit(unit)) {
    if (AISubgroup* subgroup = u->GetSubgroup()) subgroup->RemoveUnit(u);
  }
  if (UnitsCount() == 0) {
    leader_ = nullptr;
  } else if (GetLeader() == unit) {
    // The old leader is dropped before the center picks a new one, so without a center the group
    // stays leaderless.
    leader_ = nullptr;
    if (center_) center_->SelectLeader(*this);
  }
}

void AIGroup::SelectLeader(AIBrain* unit) {
  // Selecting the current leader again does nothing, so a player who already leads doesn't have
  // the commands cleared a second time.
  if (GetLeader() == unit) return;
  leader_ = unit;
  // The group's courage is its leader's.
  CalculateCourage();
  AIUnit* u = AsUnit(unit);
  if (u && u->GetSubgroup()) u->GetSubgroup()->SelectLeader(nullptr);
  if (unit && unit->IsAnyPlayer()) {
    if (u && u->GetSubgroup()) u->GetSubgroup()->ClearAllCommands();
    mainSubgroup_->ClearAllCommands();
  }
}

// Compares consciousness, then incapacity, then rank, then experience. The first unit with a
// person is taken unconditionally, so an unconscious one can still be chosen when nobody better
// exists. Null comes back only when no unit qualifies.
AIBrain* AIGroup::FindBestLeader(const AIBrain* except) const {
  AIBrain* best = nullptr;
  for (int i = 0; i < slots_.Size(); i++) {
    AIBrain* unit = slots_[i].unit.GetRef();
    if (!unit || unit == except || !unit->GetPerson()) continue;
    if (best) {
      // Each criterion decides when the two differ in it: an able unit beats an incapacitated
      // best, not only the other way round.
      const bool bestUnconscious = best->GetLifeState() == AIBrain::kLifeUnconscious;
      const bool unitUnconscious = unit->GetLifeState() == AIBrain::kLifeUnconscious;
      if (bestUnconscious != unitUnconscious) {
        if (bestUnconscious) best = unit;
        continue;
      }
      if (best->IsIncapacitated() != unit->IsIncapacitated()) {
        if (best->IsIncapacitated()) best = unit;
        continue;
      }
      if (unit->GetRank() < best->GetRank()) continue;
      // Experience must be strictly greater, so on a full tie the unit in the lower slot stays
      // best. A higher rank passes both tests and wins whatever its experience: rank 3 with 10
      // points beats rank 2 with 500.
      if (unit->GetRank() == best->GetRank() && !(unit->GetExperience() > best->GetExperience())) continue;
    }
    best = unit;
  }
  return best;
}

bool AIGroup::IsPlayerLed() const {
  const AIBrain* leader = GetLeader();
  return leader && leader->IsAnyPlayer();
}

bool AIGroup::IsAnyUnitRemotePlayer() const {
  for (int i = 0; i < slots_.Size(); i++) {
    const AIBrain* unit = slots_[i].unit.GetRef();
    if (unit && unit->IsAnyPlayer() && !unit->IsPlayer()) return true;
  }
  return false;
}

void AIGroup::AddVehicle(EntityAI* vehicle) {
  // Drops entries whose vehicle is gone. Going backwards keeps the indices still to be visited
  // valid after a Delete.
  for (int i = vehicles_.Size() - 1; i >= 0; i--) {
    if (!vehicles_[i]) vehicles_.Delete(i);
  }
  if (!vehicle) return;
  for (int i = 0; i < vehicles_.Size(); i++) {
    if (vehicles_[i].GetRef() == vehicle) return;
  }
  const float cost = VehicleCost(vehicle);
  // Keeps the list sorted from dearest to cheapest. With 300, 200, 100 and a new 200, the walk
  // passes 300 and stops at index 1, so the newcomer goes ahead of its equal.
  int at = 0;
  while (at < vehicles_.Size() && VehicleCost(vehicles_[at].GetRef()) > cost) at++;
  vehicles_.Insert(at, Ref<EntityAI>(vehicle));
  // A transport knows the group that owns it.
  if (auto* transport = dynamic_cast<Transport*>(vehicle)) transport->SetGroup(this);
}

// The seat cleanup runs even if the vehicle was not in the list, so units assigned to a vehicle
// the group doesn't own are released too.
void AIGroup::RemoveVehicle(EntityAI* vehicle) {
  if (!vehicle) return;
  for (int i = 0; i < vehicles_.Size(); i++) {
    if (vehicles_[i].GetRef() == vehicle) {
      vehicles_.Delete(i);
      break;
    }
  }
  auto* transport = dynamic_cast<Transport*>(vehicle);
  if (!transport) return;
  // Another group may have taken the transport over meanwhile; its ownership is left alone.
  if (transport->GetGroup() == this) transport->SetGroup(nullptr);
  // The seats this group's units were given in it are free again; other groups' stay theirs.
  const auto unassign = [&](AIBrain* unit) {
    if (!unit || unit->GetGroup() != this) return false;
    // The unit may have been assigned elsewhere since, and that newer assignment must survive.
    // True is returned all the same, so the caller frees the seat on the vehicle's side.
    if (unit->GetVehicleAssigned() == vehicle) unit->SetVehicleAssigned(nullptr);
    return true;
  };
  if (unassign(transport->GetDriverAssigned())) transport->SetDriverAssigned(nullptr);
  TurretContext observer;
  if (transport->GetPrimaryObserverTurret(observer) && observer.turret && unassign(observer.turret->GetAssignedGunner())) {
    observer.turret->SetAssignedGunner(nullptr);
  }
  TurretContext gunner;
  if (transport->GetPrimaryGunnerTurret(gunner) && gunner.turret && unassign(gunner.turret->GetAssignedGunner())) {
    gunner.turret->SetAssignedGunner(nullptr);
  }
  transport->UnassignGroupCargo(this);
}

// Stores the latest report for each kind, so AIFuelLow after AIFuelCritical lowers the entry to
// low. Other answers change nothing.
void AIGroup::ReceiveUnitAnswer(AIBrain* unit, int answer) {
  GroupUnitSlot* slot = SlotOf(unit);
  if (!slot) return;
  switch (answer) {
    case AIHealthCritical: slot->health = kReportCritical; break;
    case AIDammageCritical: slot->dammage = kReportCritical; break;
    case AIFuelCritical: slot->fuel = kReportCritical; break;
    case AIAmmoCritical: slot->ammo = kReportCritical; break;
    case AIFuelLow: slot->fuel = kReportLow; break;
    case AIAmmoLow: slot->ammo = kReportLow; break;
    default: break;
  }
}

// Ammo and fuel keep their last report; only health, damage, the down flag and the report time are
// reset.
void AIGroup::ClearReports(AIBrain* unit) {
  GroupUnitSlot* slot = SlotOf(unit);
  if (!slot) return;
  slot->health = kReportNormal;
  slot->dammage = kReportNormal;
  slot->down = false;
  // The maximum means no time is set, so SetReportTime will accept any earlier one.
  slot->reportTime = Time(Time::kMax);
}

// Returns the first critical entry in the order health 1, damage 2, ammo 3, fuel 4, or 0 for none.
// With ammo and fuel both critical the result is 3; a low report doesn't count.
int AIGroup::GetProblem(const AIBrain* unit) const {
  const GroupUnitSlot* slot = SlotOf(unit);
  if (!slot) return 0;
  if (slot->health == kReportCritical) return 1;
  if (slot->dammage == kReportCritical) return 2;
  if (slot->ammo == kReportCritical) return 3;
  if (slot->fuel == kReportCritical) return 4;
  return 0;
}

bool AIGroup::IsDown(const AIBrain* unit) const {
  const GroupUnitSlot* slot = SlotOf(unit);
  return slot && slot->down;
}

void AIGroup::SetDown(AIBrain* unit, bool down) {
  if (GroupUnitSlot* slot = SlotOf(unit)) slot->down = down;
}

Time AIGroup::GetReportTime(const AIBrain* unit) const {
  const GroupUnitSlot* slot = SlotOf(unit);
  return slot ? slot->reportTime : Time(Time::kMax);
}

void AIGroup::SetReportTime(AIBrain* unit, Time time) {
  GroupUnitSlot* slot = SlotOf(unit);
  // The time can only move earlier, and not while the unit is down. With 40 stored, 30 replaces it
  // and 50 is ignored. ClearReports is what moves it back to the maximum.
  if (slot && !slot->down && time < slot->reportTime) slot->reportTime = time;
}

// Only the leader gains experience, and only for mission results. A group without a center or a
// leader ignores the answer.
void AIGroup::SendAnswer(int answer) {
  if (!center_) return;
  AIBrain* leader = GetLeader();
  if (!leader) return;
  const ExperienceTable& table = GExperienceTable();
  if (answer == AIMissionCompleted || answer == kAnswerMissionCompletedHere) {
    leader->AddExperience(table.missionCompleted);
  } else if (answer == AIMissionFailed || answer == kAnswerMissionFailedHere) {
    leader->AddExperience(table.missionFailed);
  }
}

void AIGroup::RemoveFromCenter() {
  // The center may hold the last reference to this group, so it must be kept alive until
  // RemoveGroup returns.
  Ref<AIGroup> hold(this);
  AICenter* center = center_;
  // Cleared before the call, so a nested or repeated removal finds no center and does nothing.
  center_ = nullptr;
  if (center) center->RemoveGroup(this);
}

void AIGroup::DestroyObject() {
  // A group that still has units stays with its center.
  if (UnitsCount() > 0) return;
  RemoveFromCenter();
}

RStringCT AIGroup::GetDebugName() const {
  const std::string text = (center_ ? std::string(center_->GetDebugName()) : std::string("<No center>")) + " " + name_;
  return RStringCT(text.c_str());
}

// Logs each problem and carries on, so one run reports them all. An empty group counts as valid,
// even without a leader. The check also changes state: a unit with the wrong id is taken out of
// its slot.
bool AIGroup::AssertValid() {
  if (UnitsCount() == 0) return true;
  bool valid = true;
  auto fail = [&](const char* text) {
    LogMessage("Group %s (0x%x) - network ID %d:%d", GetDebugName().CStr(),
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), GetNetworkId().creator, GetNetworkId().id);
    LogMessage("%s", text);
    valid = false;
  };
  const AIBrain* leader = GetLeader();
  if (!leader) {
    fail(" - no leader");
  } else if (!leader->GetGroup()) {
    fail(" - leader has no group");
  } else if (leader->GetGroup() != this) {
    fail(" - leader from another group");
  }
  if (!mainSubgroup_) fail(" - no main subgroup");
  for (int i = 0; i < slots_.Size(); i++) {
    AIBrain* unit = slots_[i].unit.GetRef();
    if (!unit) continue;
    // Slot i must hold id i + 1. A unit with id 5 in slot 2 is logged as "should be 3" and its
    // slot is emptied, which is why the group checks below are skipped for it.
    if (unit->GetId() != i + 1) {
      char text[64];
      std::snprintf(text, sizeof(text), " - wrong unit ID - should be %d", i + 1);
      fail(text);
      slots_[i].unit = nullptr;
      continue;
    }
    if (!unit->GetGroup()) {
      fail(" - unit with no group");
    } else if (unit->GetGroup() != this) {
      fail(" - unit from another group");
    }
  }
  for (int i = 0; i < subgroups_.Size(); i++) {
    AISubgroup* subgroup = subgroups_[i].GetRef();
    if (!subgroup) continue;
    if (!subgroup->GetGroup()) {
      fail(" - subgroup with no group");
    } else if (subgroup->GetGroup() != this) {
      fail(" - subgroup from another group");
    }
    if (!subgroup->CheckConsistency()) valid = false;
  }
  return valid;
}
