// Guarding and support between the groups of a side: the centre sends its free guarding groups
// against known enemy vehicles and to guarded points, and pairs supporting groups with the
// groups that asked for their services.

#include <algorithm>
#include <cfloat>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/object.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// The guarding recomputation comes every 25 to 35 s, the support one every 5 to 7 s.
constexpr float kGuardingPeriod = 25.0f;
constexpr float kGuardingSpread = 10.0f;
constexpr float kSupportPeriod = 5.0f;
constexpr float kSupportSpread = 2.0f;
// Supply cargo above this offers the service.
constexpr float kCargoOffer = 10.0f;
// Medics reach the wounded within this squared distance (m²) of the mission destination.
constexpr float kMedicReach2 = 2500.0f;
// How long a healing order may take (s).
constexpr float kHealTimeLimit = 480.0f;

// A null group counts as one without units, so callers can pass the result of GetLink() directly
// even when the group behind the link is gone.
bool HasUnits(const AIGroup* group) { return group && group->UnitsCount() > 0; }

// The leader's vehicle (his person on foot), or null.
const Entity* LeaderVehicle(const AIGroup* group) {
  const AIBrain* leader = group ? group->GetLeader() : nullptr;
  return leader ? leader->GetVehicle() : nullptr;
}

// Height is left out and no root is taken, so the result serves for comparing distances: (3, 100,
// 4) against the origin gives 25.
float FlatDistance2(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// A null entity or one that is no EntityAI fails the cast and gives false, so callers need no
// check of their own.
bool IsAttendant(const Entity* entity) {
  const auto* ai = dynamic_cast<const EntityAI*>(entity);
  const EntityAIType* type = ai ? ai->GetAIType() : nullptr;
  return type && type->_attendant;
}

// One guarding candidate: a record of a known enemy or an object of unknown side.
struct GuardCandidate {
  Object* object;
  // Where the side's record puts the object, which need not be where the object is now.
  Vector3 position;
  float cost;
  bool unknown;
  // Breaks ties in the sort between candidates of equal cost.
  int32_t id;
};

}  // namespace

// ---- Records.

LSError GuardingGroupRecord::Serialize(ParamArchive& ar) {
  // In these Serialize methods a nonzero LSError ends the record at once and goes to the caller,
  // so the items after it are left untouched.
  if (LSError e = ar.SerializeAILink("Group", group, 1)) return e;
  return ar.SerializeBoolDef("guarding", guarding, 1, false);
}

LSError GuardingVehicleRecord::Serialize(ParamArchive& ar) {
  if (LSError e = SerializeObjectLink(ar, "Vehicle", vehicle)) return e;
  return ar.SerializeAILink("By", by, 1);
}

LSError GuardingPointRecord::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeVector3("position", position, 1)) return e;
  return ar.SerializeAILink("By", by, 1);
}

LSError SupportTargetRecord::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeAILink("Group", group, 1)) return e;
  if (LSError e = ar.SerializeVector3("pos", pos, 1)) return e;
  if (LSError e = ar.Serialize("medic", medic, 1)) return e;
  // Saved apart from medic because UpdateSupport clears medic when a supporter is assigned, while
  // SupportReady still has to know afterwards that a medic was asked for.
  if (LSError e = ar.Serialize("requestedMedic", requestedMedic, 1)) return e;
  if (LSError e = ar.Serialize("ambulance", ambulance, 1)) return e;
  if (LSError e = ar.Serialize("repair", repair, 1)) return e;
  if (LSError e = ar.Serialize("rearm", rearm, 1)) return e;
  return ar.Serialize("refuel", refuel, 1);
}

LSError SupportGroupRecord::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeAILink("Group", group, 1)) return e;
  if (LSError e = ar.SerializeAILink("Assigned", assigned, 1)) return e;
  if (LSError e = ar.Serialize("ambulance", ambulance, 1)) return e;
  if (LSError e = ar.Serialize("medic", medic, 1)) return e;
  if (LSError e = ar.Serialize("repair", repair, 1)) return e;
  if (LSError e = ar.Serialize("rearm", rearm, 1)) return e;
  return ar.Serialize("refuel", refuel, 1);
}

// ---- Think.

void AICenter::Think() {
  // Each update sets its own next due time before anything else, so it runs once per period even
  // when it returns early.
  if (now >= guardingValid_) UpdateGuarding();
  if (now >= supportValid_) UpdateSupport();
}

// ---- Guarding.

int AICenter::AddGuardingPoint(const Vector3& position) {
  // Nothing is recomputed here: no group is sent to the new point before the next UpdateGuarding.
  // Positions are not compared, so adding the same one twice makes two points.
  GuardingPointRecord point;
  point.position = position;
  return guardingPoints_.Add(point);
}

GuardTask AICenter::GetGuardTask(AIGroup* group) {
  GuardTask task;
  if (!group) return task;
  int index = -1;
  // The search also drops records whose group is gone. It runs on after the match, but later
  // deletions lie behind index, so index stays right.
  for (int i = 0; i < guardingGroups_.Size();) {
    AIGroup* g = guardingGroups_[i].group.GetLink();
    if (!g) {
      guardingGroups_.Delete(i);
      continue;
    }
    if (g == group && index < 0) index = i;
    i++;
  }
  // A first call recomputes for the whole side, so other groups may change tasks too, and the next
  // periodic run is put off. UpdateGuarding neither adds nor removes group records, so index still
  // holds after it.
  if (index < 0) {
    GuardingGroupRecord record;
    record.group = group;
    index = guardingGroups_.Add(record);
    UpdateGuarding();
  }
  // The flag is also set for groups without units, so it does not prove that there is a task; a
  // vehicle or point record must name the group as well.
  if (!guardingGroups_[index].guarding) return task;
  for (int i = 0; i < guardingVehicles_.Size(); i++) {
    if (guardingVehicles_[i].by.GetLink() == group) {
      task.kind = GuardTask::kVehicle;
      task.vehicle = guardingVehicles_[i].vehicle;
      return task;
    }
  }
  for (int i = 0; i < guardingPoints_.Size(); i++) {
    if (guardingPoints_[i].by.GetLink() == group) {
      task.kind = GuardTask::kPoint;
      task.position = guardingPoints_[i].position;
      return task;
    }
  }
  return task;
}

// Assigns greedily and from scratch: enemies in order of importance each take the nearest free
// group, then the points share what is left. With three free groups, two enemies and two points,
// both enemies and the first point get a group and the second point gets none.
void AICenter::UpdateGuarding() {
  guardingValid_ = now + (kGuardingPeriod + kGuardingSpread * random_->RandomValue());
  int free = 0;
  for (int i = 0; i < guardingGroups_.Size(); i++) {
    GuardingGroupRecord& record = guardingGroups_[i];
    // During the run the flag means "not to be given a task", so a group that is gone or empty
    // starts out as taken.
    record.guarding = !HasUnits(record.group.GetLink());
    if (!record.guarding) free++;
  }
  // Leaves before the points and vehicle records are touched, so with no free group the former
  // records stay as they are.
  if (free == 0) return;
  // Must come before the assignment below, which may run out of groups and would otherwise leave a
  // former guard on a point.
  for (int i = 0; i < guardingPoints_.Size(); i++) guardingPoints_[i].by = nullptr;

  AutoArray<GuardCandidate> candidates;
  for (int i = 0; i < targets_.Size(); i++) {
    const AITargetInfo* info = targets_[i].GetRef();
    Object* object = info ? info->GetObject() : nullptr;
    // Records without a living object or a type are passed over, and so is anything of the
    // "Static" class.
    if (!object || object->IsDead() || !info->type || info->type->IsKindOfClass("Static")) continue;
    const bool unknown = IsUnknown(info->side);
    if (!unknown && !IsEnemy(info->side)) continue;
    candidates.Add(GuardCandidate{object, info->realPos, info->type->cost, unknown, object->GetObjectId().Value()});
  }
  // Known sides first, then the costliest; equally costly objects by their id, so that runs
  // repeat.
  std::stable_sort(candidates.Data(), candidates.Data() + candidates.Size(),
                   [](const GuardCandidate& a, const GuardCandidate& b) {
                     // An enemy of known side costing 100 comes before an object of unknown side
                     // costing 5000, since cost is compared only when both are known or both
                     // unknown.
                     if (a.unknown != b.unknown) return !a.unknown;
                     if (a.cost != b.cost) return a.cost > b.cost;
                     return a.id < b.id;
                   });

  // The free group whose leader's vehicle is nearest in the plane (the first of equally near).
  const auto nearestFree = [&](const Vector3& at) -> GuardingGroupRecord* {
    // Stays null when the remaining free groups have no leader or no vehicle for him, so callers
    // must test the result even while free is above 0. The pointer leads into guardingGroups_,
    // which must not grow or shrink while it is in use.
    GuardingGroupRecord* best = nullptr;
    float bestDistance = FLT_MAX;
    for (int i = 0; i < guardingGroups_.Size(); i++) {
      GuardingGroupRecord& record = guardingGroups_[i];
      if (record.guarding) continue;
      const Entity* vehicle = LeaderVehicle(record.group.GetLink());
      if (!vehicle) continue;
      const float d = FlatDistance2(vehicle->Position(), at);
      if (d < bestDistance) {
        bestDistance = d;
        best = &record;
      }
    }
    return best;
  };

  guardingVehicles_.Clear();
  for (int i = 0; i < candidates.Size(); i++) {
    // Every candidate gets a record, even when no group is left for it; its link then names nobody
    // and GetGuardTask finds no match in it.
    GuardingVehicleRecord record;
    record.vehicle = PinnedSoftLink<Object>(candidates[i].object);
    if (free > 0) {
      if (GuardingGroupRecord* group = nearestFree(candidates[i].position)) {
        // The link, the flag and the count change together: without the flag nearestFree would
        // hand out the same group again.
        record.by = group->group;
        group->guarding = true;
        free--;
      }
    }
    guardingVehicles_.Add(record);
  }
  // Points are served in the order they were added, not by distance or importance.
  for (int i = 0; i < guardingPoints_.Size() && free > 0; i++) {
    if (GuardingGroupRecord* group = nearestFree(guardingPoints_[i].position)) {
      guardingPoints_[i].by = group->group;
      group->guarding = true;
      free--;
    }
  }
}

// ---- Support.

void AICenter::RegisterSupportGroup(AIGroup* group) {
  // Registering again refreshes the offer in the existing record and leaves its assignment alone.
  // A group without units gets no record, and one it already has keeps its old offer.
  if (!HasUnits(group)) return;
  int index = -1;
  for (int i = 0; i < supportGroups_.Size() && index < 0; i++) {
    if (supportGroups_[i].group.GetLink() == group) index = i;
  }
  if (index < 0) {
    SupportGroupRecord record;
    record.group = group;
    index = supportGroups_.Add(record);
  }
  SupportGroupRecord& offer = supportGroups_[index];
  // Cleared first so that a service is withdrawn when the vehicle or medic that gave it is lost.
  offer.ambulance = offer.repair = offer.rearm = offer.refuel = offer.medic = false;
  for (int slot = 0; slot < group->UnitSlotCount(); slot++) {
    const AIBrain* unit = group->GetUnit(slot);
    if (!unit || !unit->IsAlive()) continue;
    const Entity* person = unit->GetPerson();
    const auto* vehicle = dynamic_cast<const EntityAI*>(unit->GetVehicle());
    // A unit on foot has his own person as vehicle; the test keeps a medic on foot from counting
    // as an ambulance.
    if (vehicle && vehicle != person && !vehicle->IsDestroyed()) {
      const EntityAIType* type = vehicle->GetAIType();
      if (type && type->_attendant) offer.ambulance = true;
      // The limit itself is not enough: a cargo of exactly 10 offers nothing.
      if (vehicle->GetRepairCargo() > kCargoOffer) offer.repair = true;
      if (vehicle->GetFuelCargo() > kCargoOffer) offer.refuel = true;
      if (vehicle->GetAmmoCargo() > kCargoOffer) offer.rearm = true;
    }
    if (IsAttendant(person)) offer.medic = true;
  }
}

void AICenter::AddSupportRequest(AIGroup* group, int action) {
  if (!group || !group->GetLeader()) return;
  // An action that Offers does not know, kSupportAny among them, also counts as unavailable: the
  // group gets the radio message and no request is recorded.
  if (!IsSupportAvailable(action)) {
    commandChannel_.QueueMessage(new RadioMessageSupportNotAvailable(group));
    return;
  }
  int index = -1;
  for (int i = 0; i < supportTargets_.Size() && index < 0; i++) {
    if (supportTargets_[i].group.GetLink() == group) index = i;
  }
  if (index < 0) {
    SupportTargetRecord record;
    record.group = group;
    index = supportTargets_.Add(record);
  }
  SupportTargetRecord& request = supportTargets_[index];
  // A repeated request adds its need to the group's one record and moves the position to where the
  // leader is now.
  if (const Entity* vehicle = LeaderVehicle(group)) request.pos = vehicle->Position();
  switch (action) {
    case kSupportHeal:
      request.ambulance = true;
      break;
    case kSupportRepair:
      request.repair = true;
      break;
    case kSupportRefuel:
      request.refuel = true;
      break;
    case kSupportRearm:
      request.rearm = true;
      break;
    case kSupportHealSoldier:
      request.medic = request.requestedMedic = true;
      break;
    default:
      LogMessage("%s", "Action");
      break;
  }
}

void AICenter::RemoveSupportRequest(AIGroup* group) {
  for (int i = 0; i < supportTargets_.Size(); i++) {
    if (supportTargets_[i].group.GetLink() == group) {
      // One deletion is enough, as AddSupportRequest keeps a single record per group. All needs of
      // the group go with it.
      supportTargets_.Delete(i);
      break;
    }
  }
  for (int i = 0; i < supportGroups_.Size(); i++) {
    SupportGroupRecord& offer = supportGroups_[i];
    // A supporter without assignment has a null link too, so without the first test a null group
    // would match every idle supporter.
    if (!group || offer.assigned.GetLink() != group) continue;
    offer.assigned = nullptr;
    // The supporter keeps its own copy of the target, which must be cleared along with the
    // assignment, as SupportReady reads that copy.
    if (AIGroup* supporter = offer.group.GetLink()) supporter->SetSupportTarget(nullptr, Vector3(0.0f, 0.0f, 0.0f));
  }
}

namespace {

bool Offers(const SupportGroupRecord& offer, int action) {
  switch (action) {
    case kSupportHeal:
      return offer.ambulance;
    case kSupportRepair:
      return offer.repair;
    case kSupportRefuel:
      return offer.refuel;
    case kSupportRearm:
      return offer.rearm;
    case kSupportHealSoldier:
      return offer.medic;
    default:
      return false;
  }
}

}  // namespace

bool AICenter::IsSupportAvailable(int action) const {
  for (int i = 0; i < supportGroups_.Size(); i++) {
    const SupportGroupRecord& offer = supportGroups_[i];
    // Supporters already busy with another group count as well; the request then waits until one
    // is released.
    if (HasUnits(offer.group.GetLink()) && Offers(offer, action)) return true;
  }
  return false;
}

bool AICenter::IsSupportAssigned(const AIGroup* group, int action) const {
  for (int i = 0; i < supportGroups_.Size(); i++) {
    const SupportGroupRecord& offer = supportGroups_[i];
    // An assigned supporter that has lost all its units no longer counts as help on the way.
    if (!group || offer.assigned.GetLink() != group || !HasUnits(offer.group.GetLink())) continue;
    if (action == kSupportAny) {
      if (offer.ambulance || offer.repair || offer.rearm || offer.refuel || offer.medic) return true;
    } else if (Offers(offer, action)) {
      return true;
    }
  }
  return false;
}

// Tells of needs still waiting for a supporter. Once UpdateSupport assigns one, the needs it
// serves read false here and IsSupportAssigned answers for them.
bool AICenter::IsSupportRequested(const AIGroup* group, int action) const {
  for (int i = 0; i < supportTargets_.Size(); i++) {
    const SupportTargetRecord& r = supportTargets_[i];
    if (!group || r.group.GetLink() != group) continue;
    switch (action) {
      case kSupportAny:
        if (r.medic || r.ambulance || r.repair || r.refuel || r.rearm) return true;
        break;
      case kSupportHeal:
        if (r.ambulance) return true;
        break;
      case kSupportRepair:
        if (r.repair) return true;
        break;
      case kSupportRefuel:
        if (r.refuel) return true;
        break;
      case kSupportRearm:
        if (r.rearm) return true;
        break;
      case kSupportHealSoldier:
        if (r.medic) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

void AICenter::UpdateSupport() {
  supportValid_ = now + (kSupportPeriod + kSupportSpread * random_->RandomValue());
  for (int i = 0; i < supportTargets_.Size();) {
    AIGroup* group = supportTargets_[i].group.GetLink();
    if (!group) {
      supportTargets_.Delete(i);
    } else if (!HasUnits(group)) {
      // This deletes the record at i and also releases the group's supporters. The index stays,
      // since the next record has moved into its place.
      RemoveSupportRequest(group);
    } else {
      i++;
    }
  }
  for (int s = 0; s < supportGroups_.Size(); s++) {
    SupportGroupRecord& offer = supportGroups_[s];
    AIGroup* supporter = offer.group.GetLink();
    const Entity* from = LeaderVehicle(supporter);
    // An assignment holds until the request is removed or the served group is gone; nearer
    // requests do not draw a supporter away.
    if (!from || offer.assigned.GetLink()) continue;
    SupportTargetRecord* best = nullptr;
    float bestDistance = FLT_MAX;
    for (int r = 0; r < supportTargets_.Size(); r++) {
      SupportTargetRecord& request = supportTargets_[r];
      const Entity* to = LeaderVehicle(request.group.GetLink());
      if (!to) continue;
      const bool needs = (request.ambulance && offer.ambulance) || (request.medic && offer.medic) ||
                         (request.repair && offer.repair) || (request.refuel && offer.refuel) ||
                         (request.rearm && offer.rearm);
      if (!needs) continue;
      // Measured in all three dimensions, unlike the guarding distances, and to the leader's
      // present position, not the one stored with the request.
      const float d = (to->Position() - from->Position()).SquareSize();
      if (d < bestDistance) {
        bestDistance = d;
        best = &request;
      }
    }
    if (!best) continue;
    AIGroup* served = best->group.GetLink();
    offer.assigned = served;
    // The supporter brings everything it has: every need it can serve is taken care of.
    if (offer.ambulance) best->ambulance = false;
    // requestedMedic stays set for SupportReady. A need the supporter lacks stays open: if repair
    // and ambulance were asked for and it offers repair alone, a later supporter in this loop can
    // still take the ambulance request.
    if (offer.medic) best->medic = false;
    if (offer.repair) best->repair = false;
    if (offer.refuel) best->refuel = false;
    if (offer.rearm) best->rearm = false;
    // The served leader's vehicle exists here, because requests without one were passed over when
    // best was chosen.
    supporter->SetSupportTarget(served, LeaderVehicle(served)->Position());
  }
}

AutoArray<SupportHealOrder> AICenter::SupportReady(AIGroup* group) {
  AutoArray<SupportHealOrder> orders;
  AIGroup* served = group ? group->GetSupportTarget() : nullptr;
  if (!served) return orders;
  const SupportTargetRecord* request = nullptr;
  for (int i = 0; i < supportTargets_.Size() && !request; i++) {
    if (supportTargets_[i].group.GetLink() == served) request = &supportTargets_[i];
  }
  // Tests requestedMedic and not medic, which was cleared when the supporter was assigned.
  if (!request || !request->requestedMedic) return orders;
  AutoArray<AIBrain*> medics;
  for (int slot = 0; slot < group->UnitSlotCount(); slot++) {
    AIBrain* unit = group->GetUnit(slot);
    if (unit && unit->GetPerson() && unit->IsFreeSoldier() && IsAttendant(unit->GetPerson())) medics.Add(unit);
  }
  // Besides saving work, this keeps the modulo at the end of the loop from dividing by zero.
  if (medics.Size() == 0) return orders;
  // The group's mission destination: the waypoint it is at.
  const int wp = group->GetMission() ? group->GetCurrentWaypoint() : group->GetCurrentWaypoint() - 1;
  // Stands in when the waypoint index lies outside the group's list.
  Vector3 destination = group->GetSupportPosition();
  if (wp >= 0 && wp < group->WaypointCount()) destination = group->GetWaypoint(wp).position;
  int k = 0;
  for (int slot = 0; slot < served->UnitSlotCount(); slot++) {
    const AIBrain* unit = served->GetUnit(slot);
    auto* patient = unit ? dynamic_cast<EntityAI*>(unit->GetVehicle()) : nullptr;
    // The limit of 2500 is a radius of 50 m round the destination. The patient is the unit's
    // vehicle, so for mounted units the vehicle itself is examined.
    if (!patient || (patient->Position() - destination).SquareSize() > kMedicReach2) continue;
    // A patient another medic was sent to already waits for him.
    if (patient->GetHealNeed() == 0.0f || patient->GetAttendance()) continue;
    AIBrain* medic = medics[k];
    if (medic && medic->GetPerson()) {
      orders.Add(SupportHealOrder{medic, patient, patient->Position(), now + kHealTimeLimit});
      // Marked at once, so that a second unit in the same vehicle, or the next call, does not send
      // another medic to this patient.
      patient->SetAttendance(medic->GetPerson());
    }
    // Medics take turns, moving on only after a patient who needs one: with two medics and three
    // patients the orders go to the first, the second and the first again.
    k = (k + 1) % medics.Size();
  }
  return orders;
}
