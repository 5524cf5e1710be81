/*
 * Carries an AI group between machines as one create message and later update messages.
 * TransferAIGroupMsg serves both directions: it fills the message from the group when sending and
 * applies it to the group when receiving. CreateAIGroupFromMessage and ApplyAIGroupUpdate run it
 * on received messages, and creation has to come first because it sets the network id and the
 * non-local state that an update is checked against. Waypoints travel in the create message alone;
 * an update carries just the index of the current one. Centres, subgroups and units are sent as
 * network ids and resolved through the callbacks in AIGroupNetworkObjects.
 */
#include "sim/ai/group/ai_group_network.hpp"

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_mission.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"

// Sums weighted differences from an earlier message on top of the base part. A new leader and
// three more detected enemies add 10000.3, so a change of command far outweighs a change in the
// counts.
float NetworkMessageUpdateAIGroup::CalculateError(const NetworkMessage& last) const {
  float error = NetworkMessageNetworkObject::CalculateError(last);
  // Another kind of message has none of the fields below, so only the base error counts and the
  // cast that follows stays valid.
  if (last.GetNetworkMessageType() != NMTUpdateAIGroupMessage) return error;
  const auto& old = static_cast<const NetworkMessageUpdateAIGroup&>(last);
  if (!(mainSubgroup == old.mainSubgroup)) error += 10000.0f;
  if (!(leader == old.leader)) error += 10000.0f;
  if (semaphore != old.semaphore) error += 100.0f;
  if (combatModeMinor != old.combatModeMinor) error += 100.0f;
  // Widened to 64 bits before subtracting, so that counts of opposite extremes cannot overflow.
  error += 0.1f * static_cast<float>(std::abs(static_cast<int64_t>(enemiesDetected) - old.enemiesDetected));
  error += 0.1f * static_cast<float>(std::abs(static_cast<int64_t>(unknownsDetected) - old.unknownsDetected));
  // Scaled by the size of the change: courage going from 1 to 0.25 adds 75.
  error += 100.0f * std::fabs(forceCourage - old.forceCourage);
  error += 100.0f * std::fabs(courage - old.courage);
  if (flee != old.flee) error += 100.0f;
  if (waypointIndex != old.waypointIndex) error += 100.0f;
  if (nextWaypointId != old.nextWaypointId) error += 100.0f;
  if (attackEnabled != old.attackEnabled) error += 100.0f;
  return error;
}

int AIGroupMessageType(int messageClass) {
  if (messageClass == NMCCreate) return NMTCreateAIGroupMessage;
  if (messageClass == NMCUpdateGeneric) return NMTUpdateAIGroupMessage;
  // Message classes a group does not carry have no type.
  return -1;
}

// Items are added under a name and then tied to the struct member by the same name, so a new field
// needs both lines here and a transfer in TransferAIGroupMsg.
void DeclareAIGroupFormat(int messageClass, NetworkMessageFormatBase& format) {
  NetworkObject::DeclareFormat(messageClass, format);
  if (messageClass == NMCCreate) {
    using M = NetworkMessageCreateAIGroup;
    format.Add("center", NDTNetworkId, NCTNone, "", 0, 0.0f);
    format.AddInt("id", NDTInteger, NCTNone, 0, "", 0, 0.0f);
    // An array of whole records, each laid out by WaypointMessageFormat.
    format.AddRef("waypoints", NDTMessageArray, NMTWaypointMessage, "", 0, 0.0f);
    format.AddInt("roleIndex", NDTInteger, NCTNone, -1, "", 0, 0.0f);
    NetworkObject::BindFormat<M>(format);
    format.BindItemOffset("center", MessageFieldOffset(&M::center));
    format.BindItemOffset("id", MessageFieldOffset(&M::id));
    format.BindItemOffset("waypoints", MessageFieldOffset(&M::waypoints));
    format.BindItemOffset("roleIndex", MessageFieldOffset(&M::roleIndex));
  } else if (messageClass == NMCUpdateGeneric) {
    using M = NetworkMessageUpdateAIGroup;
    // The last number of each item repeats the weight used in CalculateError; change the two
    // together.
    format.Add("mainSubgroup", NDTNetworkId, NCTNone, "", 1, 10000.0f);
    format.Add("leader", NDTNetworkId, NCTNone, "", 1, 10000.0f);
    format.AddInt("semaphore", NDTInteger, NCTSmallUnsigned, 3, "", 1, 100.0f);
    format.AddInt("combatModeMinor", NDTInteger, NCTSmallUnsigned, 2, "", 1, 100.0f);
    format.AddInt("enemiesDetected", NDTInteger, NCTSmallUnsigned, 0, "", 2, 0.1f);
    format.AddInt("unknownsDetected", NDTInteger, NCTSmallUnsigned, 0, "", 2, 0.1f);
    // The defaults of both courages, flee and attackEnabled equal those
    // AIGroup::SerializeFightState uses for absent values.
    format.AddFloat("forceCourage", NDTFloat, NCTNone, -1.0f, "", 2, 100.0f);
    format.AddFloat("courage", NDTFloat, NCTNone, 1.0f, "", 2, 100.0f);
    format.AddBool("flee", NDTBool, NCTNone, false, "", 1, 100.0f);
    format.AddInt("waypointIndex", NDTInteger, NCTSmallUnsigned, 0, "", 1, 100.0f);
    format.AddInt("nextWaypointId", NDTInteger, NCTSmallUnsigned, 0, "", 1, 100.0f);
    format.AddBool("attackEnabled", NDTBool, NCTNone, true, "", 1, 100.0f);
    NetworkObject::BindFormat<M>(format);
    format.BindItemOffset("mainSubgroup", MessageFieldOffset(&M::mainSubgroup));
    format.BindItemOffset("leader", MessageFieldOffset(&M::leader));
    format.BindItemOffset("semaphore", MessageFieldOffset(&M::semaphore));
    format.BindItemOffset("combatModeMinor", MessageFieldOffset(&M::combatModeMinor));
    format.BindItemOffset("enemiesDetected", MessageFieldOffset(&M::enemiesDetected));
    format.BindItemOffset("unknownsDetected", MessageFieldOffset(&M::unknownsDetected));
    format.BindItemOffset("forceCourage", MessageFieldOffset(&M::forceCourage));
    format.BindItemOffset("courage", MessageFieldOffset(&M::courage));
    format.BindItemOffset("flee", MessageFieldOffset(&M::flee));
    format.BindItemOffset("waypointIndex", MessageFieldOffset(&M::waypointIndex));
    format.BindItemOffset("nextWaypointId", MessageFieldOffset(&M::nextWaypointId));
    format.BindItemOffset("attackEnabled", MessageFieldOffset(&M::attackEnabled));
  }
}

const NetworkMessageFormatBase& WaypointMessageFormat() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const NetworkMessageFormatBase format = [] {
    using M = NetworkMessageWaypoint;
    NetworkMessageFormatBase f;
    f.AddVector3("position", NDTVector, NCTNone, Vector3(0, 0, 0), "", 0, 0.0f);
    f.AddFloat("placement", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    f.AddFloat("completitionRadius", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    // The defaults -1 for id and 0 for idObject mean no vehicle and no object, as the lookups in
    // AIGroup::DestroyTarget read them.
    f.AddInt("id", NDTInteger, NCTNone, -1, "", 0, 0.0f);
    f.AddInt("idObject", NDTInteger, NCTNone, 0, "", 0, 0.0f);
    f.AddInt("housePos", NDTInteger, NCTNone, -1, "", 0, 0.0f);
    f.AddInt("type", NDTInteger, NCTNone, 0, "", 0, 0.0f);
    f.AddInt("combatMode", NDTInteger, NCTNone, -1, "", 0, 0.0f);
    f.AddInt("formation", NDTInteger, NCTNone, -1, "", 0, 0.0f);
    f.AddInt("speed", NDTInteger, NCTNone, 0, "", 0, 0.0f);
    f.AddInt("combat", NDTInteger, NCTNone, 0, "", 0, 0.0f);
    f.AddFloat("timeoutMin", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    f.AddFloat("timeoutMid", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    f.AddFloat("timeoutMax", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    f.Add("description", NDTString, NCTNone, "", 0, 0.0f);
    f.Add("expCond", NDTString, NCTNone, "", 0, 0.0f);
    f.Add("expActiv", NDTString, NCTNone, "", 0, 0.0f);
    f.Add("script", NDTString, NCTNone, "", 0, 0.0f);
    f.AddInt("showWP", NDTInteger, NCTNone, 0, "", 0, 0.0f);
    f.AddBool("visible", NDTBool, NCTNone, true, "", 0, 0.0f);
    f.Add("synchronizations", NDTIntArray, NCTNone, "", 0, 0.0f);
    f.AddInt("idWP", NDTInteger, NCTNone, 0, "", 0, 0.0f);
    f.BindItemOffset("position", MessageFieldOffset(&M::position));
    f.BindItemOffset("placement", MessageFieldOffset(&M::placement));
    f.BindItemOffset("completitionRadius", MessageFieldOffset(&M::completitionRadius));
    f.BindItemOffset("id", MessageFieldOffset(&M::id));
    f.BindItemOffset("idObject", MessageFieldOffset(&M::idObject));
    f.BindItemOffset("housePos", MessageFieldOffset(&M::housePos));
    f.BindItemOffset("type", MessageFieldOffset(&M::type));
    f.BindItemOffset("combatMode", MessageFieldOffset(&M::combatMode));
    f.BindItemOffset("formation", MessageFieldOffset(&M::formation));
    f.BindItemOffset("speed", MessageFieldOffset(&M::speed));
    f.BindItemOffset("combat", MessageFieldOffset(&M::combat));
    f.BindItemOffset("timeoutMin", MessageFieldOffset(&M::timeoutMin));
    f.BindItemOffset("timeoutMid", MessageFieldOffset(&M::timeoutMid));
    f.BindItemOffset("timeoutMax", MessageFieldOffset(&M::timeoutMax));
    f.BindItemOffset("description", MessageFieldOffset(&M::description));
    f.BindItemOffset("expCond", MessageFieldOffset(&M::expCond));
    f.BindItemOffset("expActiv", MessageFieldOffset(&M::expActiv));
    f.BindItemOffset("script", MessageFieldOffset(&M::script));
    f.BindItemOffset("showWP", MessageFieldOffset(&M::showWP));
    f.BindItemOffset("visible", MessageFieldOffset(&M::visible));
    f.BindItemOffset("synchronizations", MessageFieldOffset(&M::synchronizations));
    f.BindItemOffset("idWP", MessageFieldOffset(&M::idWP));
    return f;
  }();
  return format;
}

// Copies field by field and must stay the mirror of WaypointFromRecord. The condition and
// activation go out as text, not in compiled form.
Ref<NetworkMessage> WaypointRecord(const GroupWaypoint& w) {
  Ref<NetworkMessageWaypoint> m(new NetworkMessageWaypoint());
  m->position = w.position;
  m->placement = w.placement;
  m->completitionRadius = w.completitionRadius;
  m->id = w.id;
  m->idObject = w.idObject;
  m->housePos = w.housePos;
  m->type = w.type;
  m->combatMode = w.combatMode;
  m->formation = w.formation;
  m->speed = w.speed;
  m->combat = w.combat;
  m->timeoutMin = w.timeoutMin;
  m->timeoutMid = w.timeoutMid;
  m->timeoutMax = w.timeoutMax;
  m->description = w.description;
  m->expCond = w.expCond;
  m->expActiv = w.expActiv;
  m->script = w.script;
  m->showWP = w.showWP;
  m->visible = w.visible;
  m->synchronizations = w.synchronizations;
  m->idWP = w.idWP;
  return Ref<NetworkMessage>(m.GetRef());
}

GroupWaypoint WaypointFromRecord(const NetworkMessageWaypoint& m) {
  GroupWaypoint w;
  w.position = m.position;
  w.placement = m.placement;
  w.completitionRadius = m.completitionRadius;
  w.id = m.id;
  w.idObject = m.idObject;
  w.housePos = m.housePos;
  w.type = m.type;
  w.combatMode = m.combatMode;
  w.formation = m.formation;
  w.speed = m.speed;
  w.combat = m.combat;
  w.timeoutMin = m.timeoutMin;
  w.timeoutMid = m.timeoutMid;
  w.timeoutMax = m.timeoutMax;
  w.description = m.description;
  w.expCond = m.expCond;
  w.expActiv = m.expActiv;
  w.script = m.script;
  w.showWP = m.showWP;
  w.visible = m.visible;
  w.synchronizations = m.synchronizations;
  w.idWP = m.idWP;
  // Has to follow the copying of the texts: the record brings the expressions as source only, and
  // the receiver compiles them for itself.
  w.CompileExpressions();
  return w;
}

namespace {

// Where the leader's vehicle stands; the zero vector without one.
Vector3 GroupNetworkPosition(const AIGroup& group) {
  const AIBrain* leader = group.GetLeader();
  const Entity* vehicle = leader ? leader->GetVehicle() : nullptr;
  return vehicle ? vehicle->Position() : Vector3(0.0f, 0.0f, 0.0f);
}

// No subgroup gives a null id silently. A subgroup that has no network id also gives a null id,
// but is reported when the callbacks ask for it.
NetworkId GroupNetworkIdOf(const AIGroupNetworkObjects& objects, const AISubgroup* subgroup) {
  if (!subgroup) return NetworkId();
  const NetworkId id = objects.subgroupId ? objects.subgroupId(subgroup) : NetworkId();
  if (id.IsNull() && objects.reportNonNetwork) ReportMessage("Ref to nonnetwork object %s", "subgroup");
  return id;
}

NetworkId GroupNetworkIdOf(const AIGroupNetworkObjects& objects, const AIBrain* unit) {
  if (!unit) return NetworkId();
  const NetworkId id = objects.unitId ? objects.unitId(unit) : NetworkId();
  if (id.IsNull() && objects.reportNonNetwork) ReportMessage("Ref to nonnetwork object %s", "unit");
  return id;
}

// A courage as the owner may send it: a finite value, the forced one -1 or in [0, 1].
bool GroupCourageReadable(float force, float courage) {
  // Any negative forced value passes, while a forced 1.5 is refused. The finite tests reject NaN
  // and infinities in either value.
  return std::isfinite(force) && std::isfinite(courage) && (force < 0.0f || force <= 1.0f);
}

}  // namespace

// The context decides the direction and the message class. Sending changes only the message;
// receiving changes the group through its setters.
int TransferAIGroupMsg(AIGroup& group, MessageTransferContext& context, const AIGroupNetworkObjects& objects) {
  const NetworkId nid = group.GetNetworkId();
  // Results up to TMNotFound let the transfer go on; anything above it is handed back before the
  // group's own fields are touched.
  if (int e = NetworkObject::TransferMsg(context, nid.creator, nid.id, GroupNetworkPosition(group)); e > TMNotFound)
    return e;
  const bool sending = context.IsSending();
  if (context.GetClass() == NMCCreate) {
    auto* message = static_cast<NetworkMessageCreateAIGroup*>(context.GetMessage());
    if (sending) {
      // There is no receiving side for these two, because CreateAIGroupFromMessage has already
      // used the centre and id to add the group. Without a centre or a callback a null id is sent.
      message->center = group.GetCenter() && objects.centerId ? objects.centerId(group.GetCenter()) : NetworkId();
      message->id = group.GetId();
    }
    if (sending) {
      // Emptied first, so filling the same message again does not double the waypoints.
      message->waypoints.Clear();
      for (int w = 0; w < group.WaypointCount() && w < kMaxMessageWaypoints; w++) {
        message->waypoints.Add(WaypointRecord(group.GetWaypoint(w)));
      }
    } else {
      // The limit is applied again on receipt, since the size of the array comes from the message.
      for (int w = 0; w < message->waypoints.Size() && w < kMaxMessageWaypoints; w++) {
        const NetworkMessage* entry = message->waypoints[w].GetRef();
        // An absent entry or another kind of record is no waypoint.
        if (!entry || entry->GetNetworkMessageType() != NMTWaypointMessage) continue;
        group.AddWaypoint(WaypointFromRecord(static_cast<const NetworkMessageWaypoint&>(*entry)));
      }
      // Done once after the loop, when the group has its waypoints and their synchronisations.
      RegisterGroupSynchronizations(&group);
    }
    // TransferInt copies the local value into the message when sending and the message's value
    // into the local when receiving, so the setter is needed only on receipt.
    int32_t roleIndex = group.GetRoleIndex();
    context.TransferInt(message->roleIndex, roleIndex);
    if (!sending) group.SetRoleIndex(roleIndex);
    return TMOK;
  }
  // Other message classes consist of the base part already transferred above.
  if (context.GetClass() != NMCUpdateGeneric) return TMOK;
  auto* message = static_cast<NetworkMessageUpdateAIGroup*>(context.GetMessage());
  if (sending) {
    message->mainSubgroup = GroupNetworkIdOf(objects, group.GetMainSubgroup());
    message->leader = GroupNetworkIdOf(objects, group.GetLeader());
  }
  // The locals start with the group's present values. Sending writes them out; receiving replaces
  // them, and the setters further down apply them.
  int32_t semaphore = group.GetSemaphore();
  int32_t combatModeMinor = group.GetCombatModeMinor();
  int32_t enemies = group.GetEnemiesDetected();
  int32_t unknowns = group.GetUnknownsDetected();
  float force = group.GetForceCourage();
  float courage = group.GetCourage();
  bool flee = group.IsFleeing();
  int32_t waypoint = group.GetCurrentWaypoint();
  int32_t nextWaypointId = group.GetNextWaypointIdCounter();
  bool attack = group.IsAttackEnabled();
  context.TransferInt(message->semaphore, semaphore);
  context.TransferInt(message->combatModeMinor, combatModeMinor);
  context.TransferInt(message->enemiesDetected, enemies);
  context.TransferInt(message->unknownsDetected, unknowns);
  context.TransferFloat(message->forceCourage, force);
  context.TransferFloat(message->courage, courage);
  context.TransferBool(message->flee, flee);
  context.TransferInt(message->waypointIndex, waypoint);
  context.TransferInt(message->nextWaypointId, nextWaypointId);
  context.TransferBool(message->attackEnabled, attack);
  if (sending) return TMOK;
  // Keeps the group alive to the end of the function, even if one of the setters drops another
  // reference to it.
  Ref<AIGroup> hold(&group);
  // An id that resolves to nothing leaves the present main subgroup in place.
  if (AISubgroup* main = objects.subgroup ? objects.subgroup(message->mainSubgroup) : nullptr) group.SetMainSubgroup(main);
  AIBrain* leader = objects.unit ? objects.unit(message->leader) : nullptr;
  // The unit must already belong to this group. One that is unknown here or still in another group
  // is ignored, and the current leader stays.
  if (leader && leader->GetGroup() == &group) group.SetLeader(leader);
  group.SetSemaphore(semaphore);
  group.SetCombatModeMinor(combatModeMinor);
  group.SetDetected(enemies, unknowns);
  // The two values are taken or refused as a pair; an unreadable one leaves both as they were.
  if (GroupCourageReadable(force, courage)) group.SetMirroredCourage(force, courage);
  group.SetMirroredFlee(flee);
  group.SetNextWaypointIdCounter(nextWaypointId);
  group.SetAttackEnabled(attack);
  // One past the last waypoint is the finished route.
  if (waypoint >= 0 && waypoint <= group.WaypointCount()) {
    // With 4 waypoints the indexes 0 to 4 are accepted, and -1 or 5 is ignored. The switch comes
    // last, after the rest of the state is applied, and without the callback it runs with effects
    // off.
    const bool effects = objects.effectsAllowed && objects.effectsAllowed();
    group.SetCurrentWaypoint(waypoint, effects);
  }
  return TMOK;
}

// Returns null when the centre is not known here, the id is null, or the sender is not the creator
// named in the id. Otherwise the new group has joined the centre, filled from the message and with
// a mission assigned.
Ref<AIGroup> CreateAIGroupFromMessage(const NetworkMessageCreateAIGroup& message, int sender,
                                      const AIGroupNetworkObjects& objects) {
  AICenter* center = objects.center ? objects.center(message.center) : nullptr;
  const NetworkId id{message.objectCreator, message.objectId};
  if (!center || id.IsNull() || message.objectCreator != sender) return Ref<AIGroup>();
  // The owner's id comes first: the centre takes the group for a copy, not a group of its own
  // to announce.
  Ref<AIGroup> group(new AIGroup());
  group->SetNetworkId(id);
  group->SetLocal(false);
  center->AddGroup(group.GetRef(), message.id);
  // The transfer context works on a message it may change, so the caller's const one is copied.
  NetworkMessageCreateAIGroup copy = message;
  MessageTransferContext context(&copy, NMCCreate, false);
  TransferAIGroupMsg(*group, context, objects);
  // Assigned after the transfer, so that the waypoints and the role are in place when the group
  // gets its mission.
  Ref<Mission> mission(new Mission(MAArcade));
  group->AssignMission(*mission);
  return group;
}

// Only the machine whose number is in the group's network id may update it, and a local group
// takes no updates at all. Both cases return false with the group unchanged.
bool ApplyAIGroupUpdate(AIGroup& group, const NetworkMessageUpdateAIGroup& message, int sender,
                        const AIGroupNetworkObjects& objects) {
  if (group.IsLocal() || group.GetNetworkId().creator != sender) return false;
  NetworkMessageUpdateAIGroup copy = message;
  MessageTransferContext context(&copy, NMCUpdateGeneric, false);
  // TMNotFound counts as success here, in line with the base transfer's check in
  // TransferAIGroupMsg.
  return TransferAIGroupMsg(group, context, objects) <= TMNotFound;
}
