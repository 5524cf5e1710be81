/*
 * Carries AI subgroups between machines by turning a subgroup into a network record and a record
 * back into a subgroup. Sending, TransferAISubgroupMsg fills the record from the subgroup and asks
 * the caller's callbacks for the ids of its group and units. Receiving, ApplyAISubgroupUpdate
 * checks the sender and runs the same transfer on a copy of the record, which sets the movement
 * fields first and then regroups units and leader through ApplyUnits. CalculateError weighs how
 * far two update records lie apart.
 */
#include "sim/ai/subgroup/ai_subgroup_network.hpp"

#include <cstddef>


#include "core/containers/ref_array.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/entity_message_records.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"

float NetworkMessageUpdateAISubgroup::CalculateError(const NetworkMessage& last) const {
  float error = NetworkMessageNetworkObject::CalculateError(last);
  if (last.GetNetworkMessageType() != NMTUpdateAISubgroupMessage) return error;
  const auto& old = static_cast<const NetworkMessageUpdateAISubgroup&>(last);
  // Losses alone count here: from an old list A, B to a new list A, C the missing B adds 10000 and
  // the new C nothing. Null ids are passed over, since the sender writes one for a unit without an
  // id and it names nobody.
  for (int i = 0; i < old.units.Size(); i++) {
    if (old.units[i].IsNull()) continue;
    bool kept = false;
    for (int k = 0; k < units.Size() && !kept; k++) kept = units[k] == old.units[i];
    if (!kept) error += 10000.0f;
  }
  if (!(leader == old.leader)) error += 10000.0f;
  if (mode != old.mode) error += 100.0f;
  if (!(wantedPosition == old.wantedPosition)) error += 100.0f;
  if (formation != old.formation) error += 100.0f;
  if (speedMode != old.speedMode) error += 100.0f;
  return error;
}

int AISubgroupMessageType(int messageClass) {
  if (messageClass == NMCCreate) return NMTCreateAISubgroupMessage;
  if (messageClass == NMCUpdateGeneric) return NMTUpdateAISubgroupMessage;
  return -1;
}

// The ids travel in the byte form's network id fields.
static_assert(sizeof(NetworkId) == sizeof(NetworkIdField) && offsetof(NetworkId, creator) == offsetof(NetworkIdField, creator) &&
              offsetof(NetworkId, id) == offsetof(NetworkIdField, id));

void DeclareAISubgroupFormat(int messageClass, NetworkMessageFormatBase& format) {
  NetworkObject::DeclareFormat(messageClass, format);
  if (messageClass == NMCCreate) {
    format.Add("group", NDTNetworkId, NCTNone, "", 0, 0.0f);
    NetworkObject::BindFormat<NetworkMessageCreateAISubgroup>(format);
    format.BindItemOffset("group", MessageFieldOffset(&NetworkMessageCreateAISubgroup::group));
  } else if (messageClass == NMCUpdateGeneric) {
    using M = NetworkMessageUpdateAISubgroup;
    // Each item is added under a name and bound to a member under the same name further down, so
    // both calls must change together. The defaults repeat the member initialisers of the record,
    // and the last number of each weighted item repeats what CalculateError adds for it; items
    // with weight 0 are not compared there.
    format.Add("group", NDTNetworkId, NCTNone, "", 0, 0.0f);
    format.Add("units", NDTNetworkIdArray, NCTNone, "", 5, 10000.0f);
    format.Add("leader", NDTNetworkId, NCTNone, "", 1, 10000.0f);
    format.AddInt("mode", NDTInteger, NCTSmallUnsigned, 1, "", 1, 100.0f);
    format.AddVector3("wantedPosition", NDTVector, NCTNone, Vector3(0.0f, 1e9f, 0.0f), "", 1, 100.0f);
    format.AddInt("formation", NDTInteger, NCTSmallUnsigned, 5, "", 1, 100.0f);
    format.AddInt("speedMode", NDTInteger, NCTSmallUnsigned, 2, "", 1, 100.0f);
    format.AddInt("lastPrec", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    format.AddFloat("formationCoef", NDTFloat, NCTNone, 1.0f, "", 0, 0.0f);
    format.AddVector3("direction", NDTVector, NCTNone, Vector3(0.0f, 0.0f, 1.0f), "", 0, 0.0f);
    NetworkObject::BindFormat<M>(format);
    format.BindItemOffset("group", MessageFieldOffset(&M::group));
    format.BindItemOffset("units", MessageFieldOffset(&M::units));
    format.BindItemOffset("leader", MessageFieldOffset(&M::leader));
    format.BindItemOffset("mode", MessageFieldOffset(&M::mode));
    format.BindItemOffset("wantedPosition", MessageFieldOffset(&M::wantedPosition));
    format.BindItemOffset("formation", MessageFieldOffset(&M::formation));
    format.BindItemOffset("speedMode", MessageFieldOffset(&M::speedMode));
    format.BindItemOffset("lastPrec", MessageFieldOffset(&M::lastPrec));
    format.BindItemOffset("formationCoef", MessageFieldOffset(&M::formationCoef));
    format.BindItemOffset("direction", MessageFieldOffset(&M::direction));
  }
}

namespace {

// Reads the subgroup's slots, not the unit's own back link. A null unit would match an empty slot,
// so the unit must not be null.
bool Holds(const AISubgroup& subgroup, const AIUnit* unit) {
  for (int i = 0; i < subgroup.UnitSlotCount(); i++) {
    if (subgroup.GetUnit(i) == unit) return true;
  }
  return false;
}

bool GroupHolds(const AIGroup& group, const AIBrain* unit) {
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    if (group.GetUnit(i) == unit) return true;
  }
  return false;
}

// Takes the unit into this subgroup; the subgroup it leaves elects again when it led there.
void TakeFromSubgroup(AISubgroup& subgroup, AIUnit* unit) {
  // Leadership is read before AddUnit, because the old subgroup's RemoveUnit clears it; the
  // reference keeps the old subgroup usable for the election afterwards.
  Ref<AISubgroup> old(unit->GetSubgroup());
  if (old.GetRef() == &subgroup) return;
  const bool led = old && old->GetLeader() == unit;
  subgroup.AddUnit(unit);
  if (led && old->NUnits() > 0) old->SelectLeader(nullptr);
}

// The unit leaves its subgroup and group and joins the subgroup's group; the old group's
// centre and the old subgroup elect again where the unit led.
void TakeFromGroup(AIGroup& group, AIUnit* unit) {
  Ref<AIGroup> oldGroup(unit->GetGroup());
  Ref<AISubgroup> oldSubgroup(unit->GetSubgroup());
  // Both answers must be taken while the unit still belongs to them, as leaving a subgroup drops
  // it as leader.
  const bool ledGroup = oldGroup && oldGroup->GetLeader() == unit;
  const bool ledSubgroup = oldSubgroup && oldSubgroup->GetLeader() == unit;
  if (oldGroup) {
    oldGroup->RemoveUnit(unit);
  } else if (oldSubgroup) {
    oldSubgroup->RemoveUnit(unit);
  }
  unit->SetGroup(nullptr);
  // Its slot number belonged to the old group.
  unit->SetId(0);
  group.AddUnit(unit);
  if (ledGroup && oldGroup->GetCenter() && !oldGroup->GetLeader()) oldGroup->GetCenter()->SelectLeader(*oldGroup);
  if (ledSubgroup && oldSubgroup->NUnits() > 0) oldSubgroup->SelectLeader(nullptr);
}

// Adds and moves units but removes none: a unit of this subgroup that the list lacks stays here,
// and can move when another subgroup's update lists it.
void ApplyUnits(AISubgroup& subgroup, const NetworkMessageUpdateAISubgroup& message,
                const AISubgroupNetworkObjects& objects) {
  AIGroup* group = subgroup.GetGroup();
  if (!group) {
    LogMessage("%s", "Subgroup with no group");
    return;
  }
  Ref<AIGroup> holdGroup(group);
  // The ids are resolved into counted references before anything moves, so the units outlive the
  // regrouping. Ids that resolve to no unit are dropped.
  RefArray<AIUnit> received;
  for (int i = 0; i < message.units.Size(); i++) {
    AIUnit* unit = objects.unit ? objects.unit(message.units[i]) : nullptr;
    if (unit) received.Add(Ref<AIUnit>(unit));
  }
  for (int i = 0; i < received.Size(); i++) {
    AIUnit* unit = received[i].GetRef();
    if (Holds(subgroup, unit)) {
      // A unit can sit in a slot here and yet be missing from the group; it goes through the group
      // first and is then put back, which does nothing if it never left.
      if (!GroupHolds(*group, unit)) {
        TakeFromGroup(*group, unit);
        TakeFromSubgroup(subgroup, unit);
      }
      continue;
    }
    // The group comes first, because AISubgroup::AddUnit refuses a unit that still has a subgroup
    // in another group.
    if (unit->GetGroup() != group) TakeFromGroup(*group, unit);
    TakeFromSubgroup(subgroup, unit);
  }
  // Chosen after the moves, so a leader who arrived with this same update passes the membership
  // test. One who is in another subgroup is ignored and the present leader stays.
  AIUnit* leader = objects.unit ? objects.unit(message.leader) : nullptr;
  if (leader && leader != subgroup.GetLeader() && leader->GetSubgroup() == &subgroup) subgroup.SetLeader(leader);
  if (!group->GetLeader() && group->GetCenter()) group->GetCenter()->SelectLeader(*group);
}

}  // namespace

int TransferAISubgroupMsg(AISubgroup& subgroup, MessageTransferContext& context, const AISubgroupNetworkObjects& objects) {
  const NetworkId nid = subgroup.GetNetworkId();
  if (int e = NetworkObject::TransferMsg(context, nid.creator, nid.id, subgroup.GetCurrentPosition()); e > TMNotFound)
    return e;
  const bool sending = context.IsSending();
  if (context.GetClass() == NMCCreate) {
    auto* message = static_cast<NetworkMessageCreateAISubgroup*>(context.GetMessage());
    // Receiving a create message changes nothing here; CreateAISubgroupFromMessage reads the group
    // itself.
    if (sending) message->group = objects.groupId ? objects.groupId(subgroup.GetGroup()) : NetworkId();
    return TMOK;
  }
  if (context.GetClass() != NMCUpdateGeneric) return TMOK;
  auto* message = static_cast<NetworkMessageUpdateAISubgroup*>(context.GetMessage());
  if (sending) {
    message->group = objects.groupId ? objects.groupId(subgroup.GetGroup()) : NetworkId();
    message->units.Clear();
    // Empty slots are left out, while a unit without an id still takes an entry with a null id.
    for (int i = 0; i < subgroup.UnitSlotCount(); i++) {
      const AIUnit* unit = subgroup.GetUnit(i);
      if (!unit) continue;
      const NetworkId id = objects.unitId ? objects.unitId(unit) : NetworkId();
      if (id.IsNull() && objects.reportNonNetwork) ReportMessage("Ref to nonnetwork object %s", "unit");
      message->units.Add(id);
    }
    const AIUnit* leader = subgroup.GetLeader();
    message->leader = leader && objects.unitId ? objects.unitId(leader) : NetworkId();
  }
  // These locals serve both directions: sending copies them into the record, receiving overwrites
  // them from it and then hands them to the setters below.
  int32_t mode = subgroup.GetMode();
  Vector3 wanted = subgroup.GetWantedPosition();
  int32_t formation = subgroup.GetFormation();
  int32_t speedMode = subgroup.GetSpeedMode();
  int32_t lastPrec = subgroup.GetLastPrec();
  float coef = subgroup.GetFormationCoef();
  Vector3 direction = subgroup.GetFormationDirection();
  context.TransferInt(message->mode, mode);
  context.TransferVector3(message->wantedPosition, wanted);
  context.TransferInt(message->formation, formation);
  context.TransferInt(message->speedMode, speedMode);
  context.TransferInt(message->lastPrec, lastPrec);
  context.TransferFloat(message->formationCoef, coef);
  context.TransferVector3(message->direction, direction);
  if (sending) return TMOK;
  subgroup.SetMode(mode);
  subgroup.SetWantedPosition(wanted);
  subgroup.SetFormation(formation);
  subgroup.SetSpeedMode(speedMode);
  subgroup.SetLastPrec(lastPrec);
  subgroup.SetFormationCoef(coef);
  // Must follow SetFormation, which turns the direction to the heading of the leader's vehicle and
  // would overwrite the received one.
  subgroup.SetFormationDirection(direction);
  // Last, because units that join and a new leader are given the wanted position and mode set
  // above.
  ApplyUnits(subgroup, *message, objects);
  return TMOK;
}

Ref<AISubgroup> CreateAISubgroupFromMessage(const NetworkMessageCreateAISubgroup& message, int sender,
                                            const AISubgroupNetworkObjects& objects) {
  AIGroup* group = objects.group ? objects.group(message.group) : nullptr;
  const NetworkId id{message.objectCreator, message.objectId};
  if (!group || id.IsNull() || message.objectCreator != sender) return Ref<AISubgroup>();
  Ref<AISubgroup> subgroup(new AISubgroup());
  group->AddSubgroup(subgroup.GetRef());
  subgroup->SetNetworkId(id);
  // A local subgroup would be refused by ApplyAISubgroupUpdate, so this mark is what lets later
  // updates in.
  subgroup->SetLocal(false);
  return subgroup;
}

bool ApplyAISubgroupUpdate(AISubgroup& subgroup, const NetworkMessageUpdateAISubgroup& message, int sender,
                           const AISubgroupNetworkObjects& objects) {
  if (subgroup.IsLocal() || subgroup.GetNetworkId().creator != sender) return false;
  Ref<AISubgroup> hold(&subgroup);
  NetworkMessageUpdateAISubgroup copy = message;
  MessageTransferContext context(&copy, NMCUpdateGeneric, false);
  return TransferAISubgroupMsg(subgroup, context, objects) <= TMNotFound;
}
