/*
 * Sends AI centres, groups, subgroups, commands and waypoint lists between machines and applies
 * what arrives. RegisterAIMessages binds message types to a format, a record maker and a receive
 * function, and installs the announcers that send new objects. An announcer gives its object an
 * id, sends the creation and, for groups and subgroups, hands the machine a wrapper that builds
 * later updates. Receive functions find their targets by network id through the centres supplied
 * to SetAIMessageWorld, so that world must be set before a message can find anything. For centres
 * and commands, one transfer function handles both directions, which keeps sender and receiver in
 * step.
 */
#include "sim/ai/ai_network.hpp"

#include <cmath>
#include <cstddef>
#include <memory>
#include <set>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/object.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/ai/center/marker_messages.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_network.hpp"
#include "sim/ai/paths/path_message.hpp"
#include "sim/ai/stats/ai_stats_network.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/subgroup/ai_subgroup_network.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// The range test relies on the sides from TEast to TCivilian being consecutive in their enum;
// TLogic is tested apart. A side added to the enum must be weighed here and in kCenterSides, or
// its centre is refused or not found.
bool CenterSideKept(int side) { return (side >= TEast && side <= TCivilian) || side == TLogic; }

// The byte form reads and writes the id items of a record as this layout.
static_assert(sizeof(NetworkId) == sizeof(NetworkIdField) && offsetof(NetworkId, id) == offsetof(NetworkIdField, id));

}  // namespace

// The distance the destination has moved since the last message is added to the base error. A last
// message of another type has no destination to cast to, so the base error alone counts then. A
// destination that has not moved adds 0.
float NetworkMessageUpdateCommand::CalculateError(const NetworkMessage& last) const {
  float error = NetworkMessageNetworkObject::CalculateError(last);
  if (last.GetNetworkMessageType() != NMTUpdateCommandMessage) return error;
  const auto& old = static_cast<const NetworkMessageUpdateCommand&>(last);
  return error + (destination - old.destination).Size();
}

// Centres have messages for creation and the generic update; -1 tells the caller that the class
// has no centre message.
int AICenterMessageType(int messageClass) {
  if (messageClass == NMCCreate) return NMTCreateAICenterMessage;
  if (messageClass == NMCUpdateGeneric) return NMTUpdateAICenterMessage;
  return -1;
}

// Works in two steps: the items are added by name, then each name is bound to the offset of its
// field in the record. The names in both steps must match. A class other than the two handled gets
// just the base items.
void DeclareAICenterFormat(int messageClass, NetworkMessageFormatBase& format) {
  NetworkObject::DeclareFormat(messageClass, format);
  if (messageClass == NMCCreate) {
    format.AddInt("side", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    NetworkObject::BindFormat<NetworkMessageCreateAICenter>(format);
    format.BindItemOffset("side", MessageFieldOffset(&NetworkMessageCreateAICenter::side));
  } else if (messageClass == NMCUpdateGeneric) {
    // Four separate items stand for the friendship towards sides 0 to 3. TransferAICenterMsg pairs
    // them with side numbers through its field array, so the numbering here, in the record and
    // there must agree.
    format.AddFloat("friends0", NDTFloat, NCTNone, 1.0f, "", 0, 0.0f);
    format.AddFloat("friends1", NDTFloat, NCTNone, 1.0f, "", 0, 0.0f);
    format.AddFloat("friends2", NDTFloat, NCTNone, 1.0f, "", 0, 0.0f);
    format.AddFloat("friends3", NDTFloat, NCTNone, 1.0f, "", 0, 0.0f);
    NetworkObject::BindFormat<NetworkMessageUpdateAICenter>(format);
    format.BindItemOffset("friends0", MessageFieldOffset(&NetworkMessageUpdateAICenter::friends0));
    format.BindItemOffset("friends1", MessageFieldOffset(&NetworkMessageUpdateAICenter::friends1));
    format.BindItemOffset("friends2", MessageFieldOffset(&NetworkMessageUpdateAICenter::friends2));
    format.BindItemOffset("friends3", MessageFieldOffset(&NetworkMessageUpdateAICenter::friends3));
  }
}

// The binding order differs from the order of adding, which does no harm because binding goes by
// name. A new command field needs an added item, a binding, a record field and a step in
// TransferCommandMsg.
void DeclareCommandFormat(int messageClass, NetworkMessageFormatBase& format) {
  NetworkObject::DeclareFormat(messageClass, format);
  if (messageClass == NMCCreate) {
    // TransferCommandMsg does not touch the subgroup or the enqueued flag. Whoever sends a
    // creation fills both in the record, and CreateCommandFromMessage reads them from there.
    format.Add("subgroup", NDTNetworkId, NCTNone, "", 0, 0.0f);
    format.AddBool("enqueued", NDTBool, NCTNone, false, "", 0, 0.0f);
    format.AddInt("message", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    format.Add("target", NDTNetworkId, NCTNone, "", 0, 0.0f);
    format.Add("targetE", NDTNetworkId, NCTNone, "", 0, 0.0f);
    format.AddVector3("destination", NDTVector, NCTNone, Vector3(0, 0, 0), "", 0, 0.0f);
    format.AddInt("time", NDTInteger, NCTNone, 0, "", 0, 0.0f);
    format.Add("join", NDTNetworkId, NCTNone, "", 0, 0.0f);
    format.AddInt("intParam", NDTInteger, NCTSmallSigned, -1, "", 0, 0.0f);
    format.Add("strParam", NDTString, NCTNone, "", 0, 0.0f);
    format.AddInt("discretion", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    format.AddInt("context", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    format.AddFloat("precision", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    format.AddInt("id", NDTInteger, NCTSmallSigned, -1, "", 0, 0.0f);
    NetworkObject::BindFormat<NetworkMessageCreateCommand>(format);
    format.BindItemOffset("subgroup", MessageFieldOffset(&NetworkMessageCreateCommand::subgroup));
    format.BindItemOffset("target", MessageFieldOffset(&NetworkMessageCreateCommand::target));
    format.BindItemOffset("targetE", MessageFieldOffset(&NetworkMessageCreateCommand::targetE));
    format.BindItemOffset("join", MessageFieldOffset(&NetworkMessageCreateCommand::join));
    format.BindItemOffset("strParam", MessageFieldOffset(&NetworkMessageCreateCommand::strParam));
    format.BindItemOffset("enqueued", MessageFieldOffset(&NetworkMessageCreateCommand::enqueued));
    format.BindItemOffset("message", MessageFieldOffset(&NetworkMessageCreateCommand::message));
    format.BindItemOffset("destination", MessageFieldOffset(&NetworkMessageCreateCommand::destination));
    format.BindItemOffset("time", MessageFieldOffset(&NetworkMessageCreateCommand::time));
    format.BindItemOffset("intParam", MessageFieldOffset(&NetworkMessageCreateCommand::intParam));
    format.BindItemOffset("discretion", MessageFieldOffset(&NetworkMessageCreateCommand::discretion));
    format.BindItemOffset("context", MessageFieldOffset(&NetworkMessageCreateCommand::context));
    format.BindItemOffset("precision", MessageFieldOffset(&NetworkMessageCreateCommand::precision));
    format.BindItemOffset("id", MessageFieldOffset(&NetworkMessageCreateCommand::id));
  } else if (messageClass == NMCUpdateGeneric) {
    // The destination is the one command field an update carries besides the base items. Changes
    // to the message, target or time of a command do not reach its mirror through this message.
    format.AddVector3("destination", NDTVector, NCTNone, Vector3(0, 0, 0), "", 2, 1.0f);
    NetworkObject::BindFormat<NetworkMessageUpdateCommand>(format);
    format.BindItemOffset("destination", MessageFieldOffset(&NetworkMessageUpdateCommand::destination));
  }
}

// Runs in both directions, with IsSending choosing between filling the record and changing the
// centre. Results up to TMNotFound count as passed, so an item that is not found does not stop the
// transfer; the first higher code is returned at once.
int TransferAICenterMsg(AICenter& center, MessageTransferContext& context) {
  const NetworkId id = center.GetNetworkId();
  if (int e = NetworkObject::TransferMsg(context, id.creator, id.id, center.GetCurrentPosition()); e > TMNotFound)
    return e;
  if (context.GetClass() == NMCCreate) {
    auto* message = static_cast<NetworkMessageCreateAICenter*>(context.GetMessage());
    // On receipt the create path has read the side already.
    if (context.IsSending()) message->side = center.GetSide();
    return TMOK;
  }
  // Classes other than creation and generic update end here with success, because they carry
  // nothing of a centre beyond the base items.
  if (context.GetClass() != NMCUpdateGeneric) return TMOK;
  auto* message = static_cast<NetworkMessageUpdateAICenter*>(context.GetMessage());
  // The loop below indexes this array up to kPlayingSides, so that constant must not exceed four.
  // One more playing side needs a further entry here, a record field and a format item.
  float* fields[4] = {&message->friends0, &message->friends1, &message->friends2, &message->friends3};
  for (int s = 0; s < AICenter::kPlayingSides; s++) {
    float value = center.GetFriendship(s);
    // Values are written to the centre side by side, not all at the end. If side 2 fails on
    // receipt, sides 0 and 1 already hold their new friendship and sides 2 and 3 keep the old one.
    if (int e = context.TransferFloat(*fields[s], value); e > TMNotFound) return e;
    if (!context.IsSending()) center.SetFriendship(s, value);
  }
  return TMOK;
}

// Fills the record from the command when sending and the command from the record on receipt. The
// lookups in objects may be empty: a missing one gives a null id or an empty reference, not an
// error. The update branch returns before any lookup is used, so updates can pass an empty set.
int TransferCommandMsg(Command& command, MessageTransferContext& context, const AINetworkObjects& objects) {
  const NetworkId nid = command.GetNetworkId();
  if (int e = NetworkObject::TransferMsg(context, nid.creator, nid.id, command.GetCurrentPosition()); e > TMNotFound)
    return e;
  if (context.GetClass() == NMCUpdateGeneric) {
    auto* message = static_cast<NetworkMessageUpdateCommand*>(context.GetMessage());
    return context.TransferVector3(message->destination, command.destination);
  }
  if (context.GetClass() != NMCCreate) return TMOK;
  auto* message = static_cast<NetworkMessageCreateCommand*>(context.GetMessage());
  const bool sending = context.IsSending();
  // Enum members travel as int32_t, so they pass through a local and are cast back on receipt. The
  // same holds for discretion and context below, and the time travels as its milliseconds.
  int32_t type = command.message;
  if (int e = context.TransferInt(message->message, type); e > TMNotFound) return e;
  if (sending) {
    const Object* target = command.target.GetLink();
    message->target = target && objects.objectId ? objects.objectId(target) : NetworkId();
    const TargetNormal* known = command.targetE.GetLink();
    // The enemy travels as the id of the object behind the target record, because the record
    // itself is one side's knowledge. This function does not restore targetE on receipt;
    // CreateCommandFromMessage does that once the subgroup's leader is known.
    const Object* entity = known ? known->GetObject() : nullptr;
    message->targetE = entity && objects.objectId ? objects.objectId(entity) : NetworkId();
    const AISubgroup* join = command.join.GetLink();
    message->join = join && objects.subgroupId ? objects.subgroupId(join) : NetworkId();
    // Reached when the command names a subgroup to join but no id came out for it. The creation
    // still goes out, with a null id, so the mirror will have no subgroup to join.
    if (join && message->join.IsNull()) ReportMessage("Ref to nonnetwork object %s", "subgroup");
  } else {
    command.message = static_cast<CommandMessage>(type);
    // An id that leads to no object gives an empty target and the transfer goes on; the subgroup
    // to join is treated alike. A mirror can therefore exist without the target its owner has.
    Object* target = objects.object ? objects.object(message->target) : nullptr;
    command.target = target ? PinnedSoftLink<Object>(target) : PinnedSoftLink<Object>();
    command.join = objects.subgroup ? objects.subgroup(message->join) : nullptr;
  }
  if (int e = context.TransferVector3(message->destination, command.destination); e > TMNotFound) return e;
  int32_t ms = command.time.Ms();
  if (int e = context.TransferInt(message->time, ms); e > TMNotFound) return e;
  if (!sending) command.time = Time(ms);
  if (int e = context.TransferInt(message->intParam, command.intParam); e > TMNotFound) return e;
  if (sending) {
    message->strParam = command.strParam;
  } else {
    command.strParam = message->strParam;
  }
  // Both values are read into locals and written back after both transfers have passed. A failure
  // in either leaves the command's discretion and context as they were.
  int32_t discretion = command.discretion;
  int32_t ctx = command.context;
  if (int e = context.TransferInt(message->discretion, discretion); e > TMNotFound) return e;
  if (int e = context.TransferInt(message->context, ctx); e > TMNotFound) return e;
  if (!sending) {
    command.discretion = static_cast<CommandDiscretion>(discretion);
    command.context = static_cast<CommandContext>(ctx);
  }
  if (int e = context.TransferFloat(message->precision, command.precision); e > TMNotFound) return e;
  // Direction, movement and the user action stay with the owner: a mirror never runs the command.
  return context.TransferInt(message->id, command.id);
}

// Returns an empty reference when the id is null, when the creator in the id is not the sender, or
// when the side is not one of those kept. The sender test stops one machine from making centres
// under another's id.
Ref<AICenter> CreateAICenterFromMessage(const NetworkMessageCreateAICenter& message, int sender,
                                        const std::function<void(AICenter&)>& registerCenter) {
  const NetworkId id{message.objectCreator, message.objectId};
  if (id.IsNull() || message.objectCreator != sender || !CenterSideKept(message.side)) return Ref<AICenter>();
  Ref<AICenter> center(new AICenter(message.side, AICMNetwork));
  // The callback gets the centre before its network id, its remote mark and the message's contents
  // are set, so it must not depend on them. It may be left empty, and then the returned reference
  // is the sole hold made here.
  if (registerCenter) registerCenter(*center);
  center->SetNetworkId(id);
  center->SetLocal(false);
  // The transfer context works on a record it may write to, so the const message is copied first.
  // The other functions here that apply a received message do the same.
  NetworkMessageCreateAICenter copy = message;
  MessageTransferContext context(&copy, NMCCreate, false);
  TransferAICenterMsg(*center, context);
  return center;
}

// Accepts an update only from the machine named as creator in the centre's id, and only for a
// centre that is not local. False means the update was refused or its transfer failed.
bool ApplyAICenterUpdate(AICenter& center, const NetworkMessageUpdateAICenter& message, int sender) {
  if (center.GetNetworkId().creator != sender || center.IsLocal()) return false;
  NetworkMessageUpdateAICenter copy = message;
  MessageTransferContext context(&copy, NMCUpdateGeneric, false);
  return TransferAICenterMsg(center, context) <= TMNotFound;
}

// Checks, reads, resolves and only then attaches, so every refusal leaves the subgroup unchanged
// and returns null. The returned pointer does not own the command: the local Ref is released on
// return, and the command lives on through the subgroup's hold.
Command* CreateCommandFromMessage(const NetworkMessageCreateCommand& message, int sender,
                                  const AINetworkObjects& objects) {
  AISubgroup* subgroup = objects.subgroup ? objects.subgroup(message.subgroup) : nullptr;
  // Only the sender's own remote subgroup takes a mirror: a local stack runs what it holds.
  if (!subgroup || subgroup->IsLocal() || subgroup->GetNetworkId().creator != sender) return nullptr;
  const NetworkId id{message.objectCreator, message.objectId};
  // A command without a readable id could never be deleted by its owner again.
  if (id.IsNull() || message.objectCreator != sender) return nullptr;
  Ref<Command> command(new Command());
  NetworkMessageCreateCommand copy = message;
  MessageTransferContext context(&copy, NMCCreate, false);
  if (TransferCommandMsg(*command, context, objects) > TMNotFound) return nullptr;
  // The enemy record is the group leader's knowledge of the entity named, when he has it.
  command->targetE = nullptr;
  // A group without a leader, an empty object lookup or a null id each leave targetE null. The
  // mirror is still made, since missing knowledge of the enemy is no reason to refuse it.
  const AIGroup* group = subgroup->GetGroup();
  const AIBrain* leader = group ? group->GetLeader() : nullptr;
  if (leader && objects.object && !message.targetE.IsNull()) {
    command->targetE = leader->FindKnownTarget(dynamic_cast<const Entity*>(objects.object(message.targetE)));
  }
  // The id and the remote mark are set before the command joins the stack, so the subgroup takes
  // it in already marked as a mirror and findable by FindNetworkCommand.
  command->SetNetworkId(id);
  command->SetLocal(false);
  subgroup->AddRemoteCommand(command.GetRef(), message.enqueued);
  return command.GetRef();
}

// Keeps the same rule as centre updates: the creator must be the sender and the command must be a
// mirror. Empty lookups suffice because an update moves just the destination.
bool ApplyCommandUpdate(Command& command, const NetworkMessageUpdateCommand& message, int sender) {
  if (command.GetNetworkId().creator != sender || command.IsLocal()) return false;
  NetworkMessageUpdateCommand copy = message;
  MessageTransferContext context(&copy, NMCUpdateGeneric, false);
  return TransferCommandMsg(command, context, AINetworkObjects()) <= TMNotFound;
}

namespace {

// One world serves the whole process and is built on first use. Callers hold a reference, so a
// later SetAIMessageWorld changes what they see, and each must test the callbacks for being empty.
AIMessageWorld& MessageWorld() {
  static AIMessageWorld world;
  return world;
}

// The lookups by id below walk this list, so a centre on a side left out of it cannot be found,
// nor can its groups, subgroups or commands. Keep it in line with CenterSideKept.
constexpr int kCenterSides[] = {TEast, TWest, TGuerrila, TCivilian, TLogic};

// Visits the subgroups of every group of the world's centres until `visit` answers true.
template <class Visit>
void ForEachNetworkSubgroup(Visit visit) {
  const AIMessageWorld& world = MessageWorld();
  if (!world.center) return;
  for (const int side : kCenterSides) {
    const AICenter* center = world.center(side);
    // The centre is tested in the loop condition, so a side without a centre gives zero rounds and
    // the walk moves on to the next side.
    for (int g = 0; center && g < center->GroupCount(); g++) {
      const AIGroup* group = center->GetGroup(g);
      if (!group) continue;
      // The main subgroup is visited first and skipped in the loop below, so it is seen once even
      // though the list may hold it too. With a list of A, main and B the order is main, A, B. A
      // true answer ends the whole walk, not just this group.
      if (AISubgroup* main = group->GetMainSubgroup(); main && visit(*main)) return;
      for (int s = 0; s < group->SubgroupCount(); s++) {
        AISubgroup* subgroup = group->GetSubgroup(s);
        if (subgroup && subgroup != group->GetMainSubgroup() && visit(*subgroup)) return;
      }
    }
  }
}

AICenter* FindNetworkCenter(const NetworkId& id) {
  const AIMessageWorld& world = MessageWorld();
  // A null id is turned away before the walk, because it would otherwise match a centre whose own
  // id has not been set. The lookups for groups, subgroups, commands and persons do the same.
  if (id.IsNull() || !world.center) return nullptr;
  for (const int side : kCenterSides) {
    if (AICenter* center = world.center(side); center && center->GetNetworkId() == id) return center;
  }
  return nullptr;
}

// The cast is unchecked, so this may be called only for messages whose record derives from
// NetworkMessageNetworkObject. The waypoint receivers take their group ids from the record's own
// fields instead.
NetworkId MessageObjectId(const NetworkMessage& message) {
  const auto& object = static_cast<const NetworkMessageNetworkObject&>(message);
  return NetworkId{object.objectCreator, object.objectId};
}

// False means that nothing was created: the centre is already known, its side is held locally, or
// the message was refused.
bool ReceiveCenterCreate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const AIMessageWorld& world = MessageWorld();
  // Without this callback nobody would keep the new centre, as the reference returned below is
  // dropped at the end of its statement. The callback must take a hold of its own.
  if (!world.registerCenter) return false;
  // A second creation of a centre this machine already holds changes nothing.
  if (FindNetworkCenter(MessageObjectId(message))) return false;
  const auto& create = static_cast<NetworkMessageCreateAICenter&>(message);
  // A peer's centre fills an empty or remote side only: this machine's own centre stays.
  if (CenterSideKept(create.side) && world.center) {
    if (const AICenter* held = world.center(create.side); held && held->IsLocal()) {
      LogMessage("Creation of centre %d:%d refused: side %d is held here", create.objectCreator, create.objectId,
                 create.side);
      return false;
    }
  }
  return CreateAICenterFromMessage(create, finder.SenderCreator(), world.registerCenter).NotNull();
}

bool ReceiveCenterUpdate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  AICenter* center = FindNetworkCenter(MessageObjectId(message));
  // An update for a centre not yet created here is logged and refused; this function neither
  // creates the centre nor keeps the update for later.
  if (!center) {
    LogMessage("Update of unknown centre %d:%d", MessageObjectId(message).creator, MessageObjectId(message).id);
    return false;
  }
  return ApplyAICenterUpdate(*center, static_cast<NetworkMessageUpdateAICenter&>(message), finder.SenderCreator());
}

bool ReceiveCommandCreate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  // A command already on one of the stacks is not added twice, so a repeated creation leaves the
  // stack as it is.
  if (FindNetworkCommand(MessageObjectId(message))) return false;
  AINetworkObjects objects;
  objects.subgroup = FindNetworkSubgroup;
  // The lambda refers to the finder by reference, which holds because objects lives no longer than
  // this call. The id lookups stay empty, since they are used for sending only.
  objects.object = [&finder](const NetworkId& id) -> Object* { return id.IsNull() ? nullptr : finder.FindObject(id); };
  return CreateCommandFromMessage(static_cast<NetworkMessageCreateCommand&>(message), finder.SenderCreator(), objects) !=
         nullptr;
}

bool ReceiveCommandUpdate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  Command* command = FindNetworkCommand(MessageObjectId(message));
  if (!command) {
    LogMessage("Update of unknown command %d:%d", MessageObjectId(message).creator, MessageObjectId(message).id);
    return false;
  }
  return ApplyCommandUpdate(*command, static_cast<NetworkMessageUpdateCommand&>(message), finder.SenderCreator());
}

// No index of ids is kept. Each call compares the ids of the groups now in the centres, so there
// is no table to update when a group comes or goes, at the cost of a full walk for an unknown id.
AIGroup* FindNetworkGroup(const NetworkId& id) {
  const AIMessageWorld& world = MessageWorld();
  if (id.IsNull() || !world.center) return nullptr;
  for (const int side : kCenterSides) {
    const AICenter* center = world.center(side);
    for (int g = 0; center && g < center->GroupCount(); g++) {
      if (AIGroup* group = center->GetGroup(g); group && group->GetNetworkId() == id) return group;
    }
  }
  return nullptr;
}

// The waypoint list changes a script made on another machine (its manager sent them, the
// server passed them on): the group's list follows, and a group on its mission takes the
// changed waypoint up. A group this machine does not know, or an index outside the list, is
// refused with a line.
AIGroup* WaypointGroup(const NetworkIdField& id, int32_t type) {
  AIGroup* group = FindNetworkGroup(NetworkId{id.creator, id.id});
  if (!group) LogMessage("Waypoint message Type_%d for unknown group %d:%d", type, id.creator, id.id);
  return group;
}

bool ReceiveWaypointChange(NetworkMessage& message, const NetworkObjectFinder&) {
  // Both casts are checked: the message must be a waypoint change and must carry a nested waypoint
  // record. If either is absent or of another type, the list is left alone.
  const auto* m = dynamic_cast<const NetworkMessageWaypointChange*>(&message);
  const auto* record = m ? dynamic_cast<const NetworkMessageWaypoint*>(m->waypoint.GetRef()) : nullptr;
  if (!record) return false;
  const int32_t type = message.GetNetworkMessageType();
  AIGroup* group = WaypointGroup(m->group, type);
  if (!group) return false;
  const int count = group->WaypointCount();
  // Creation allows one index more than an update, the one just past the end. With three
  // waypoints, a creation may name 0 to 3, where 3 appends and 1 inserts before the second; an
  // update may name 0 to 2.
  const bool create = type == NMTWaypointCreate;
  // A creation appends at the count or inserts before it; an update names a waypoint there.
  if (m->index < 0 || m->index > count || (!create && m->index == count)) {
    LogMessage("Waypoint message Type_%d: index %d outside the %d waypoints of group %d:%d", type, m->index, count,
               m->group.creator, m->group.id);
    return false;
  }
  const GroupWaypoint waypoint = WaypointFromRecord(*record);
  if (!create) {
    // The whole waypoint is replaced, so the record must describe all of it and not just the
    // changed fields.
    group->Waypoint(m->index) = waypoint;
  } else if (m->index == count) {
    group->AddWaypoint(waypoint);
  } else {
    group->InsertWaypoint(m->index, waypoint);
  }
  // Called after the list has changed, so the group reads the new waypoint at this index. A group
  // without a mission FSM has nothing to take up and just keeps the new list.
  if (group->GetMissionFSM()) group->OnWaypointChanged(m->index);
  return true;
}

bool ReceiveWaypointDelete(NetworkMessage& message, const NetworkObjectFinder&) {
  const auto* m = dynamic_cast<const NetworkMessageWaypointDelete*>(&message);
  if (!m) return false;
  AIGroup* group = WaypointGroup(m->group, NMTWaypointDelete);
  // Here the index must name an existing waypoint: with three of them, 0 to 2 pass and 3 is
  // refused. An index out of range returns false without a log line, while an unknown group has
  // been logged by WaypointGroup.
  if (!group || m->index < 0 || m->index >= group->WaypointCount()) return false;
  group->DeleteWaypoint(m->index);
  return true;
}

bool ReceiveWaypointsCopy(NetworkMessage& message, const NetworkObjectFinder&) {
  const auto* m = dynamic_cast<const NetworkMessageWaypointsCopy*>(&message);
  if (!m) return false;
  // Both groups are looked up before either is tested, so if neither is known each gets its own
  // log line. The target's list is touched only when both exist.
  AIGroup* to = WaypointGroup(m->to, NMTWaypointsCopy);
  AIGroup* from = WaypointGroup(m->from, NMTWaypointsCopy);
  if (!to || !from) return false;
  to->CopyWaypoints(*from);
  return true;
}

// A unit of the group by the network id of its person: the unit references of the group's
// messages name only the group's own units.
AIBrain* GroupUnitOfPerson(const AIGroup& group, const NetworkId& id) {
  if (id.IsNull()) return nullptr;
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    AIBrain* unit = group.GetUnit(i);
    // A slot can be empty and a unit can be without a person. Both are passed over, so gaps in the
    // slots do not end the search.
    const Entity* person = unit ? unit->GetPerson() : nullptr;
    if (person && person->GetNetworkId() == id) return unit;
  }
  return nullptr;
}

// The main subgroup reference names one of the group's own subgroups.
AISubgroup* GroupSubgroupOf(const AIGroup& group, const NetworkId& id) {
  if (id.IsNull()) return nullptr;
  for (int s = 0; s < group.SubgroupCount(); s++) {
    AISubgroup* subgroup = group.GetSubgroup(s);
    if (subgroup && subgroup->GetNetworkId() == id) return subgroup;
  }
  return nullptr;
}

// The sender's side of the group messages: the centre's, the main subgroup's and the leader
// person's network ids.
AIGroupNetworkObjects GroupSendObjects() {
  AIGroupNetworkObjects objects;
  // Null pointers become null ids in these lookups, so a group without a leader can still be
  // described. The receiving lookups turn a null id back into a null pointer.
  objects.centerId = [](const AICenter* center) { return center ? center->GetNetworkId() : NetworkId(); };
  objects.subgroupId = [](const AISubgroup* subgroup) { return subgroup ? subgroup->GetNetworkId() : NetworkId(); };
  objects.unitId = [](const AIBrain* unit) {
    const Entity* person = unit ? unit->GetPerson() : nullptr;
    return person ? person->GetNetworkId() : NetworkId();
  };
  return objects;
}

// The groups whose first update has arrived: only later ones run the effects of the waypoint
// they leave.
std::set<std::pair<int32_t, int32_t>>& GroupsUpdatedOnce() {
  // The key is the creator and id pair of the group. ReceiveGroupCreate erases it and
  // ReceiveGroupUpdate adds it after an update has been applied, so both must go on using the same
  // pair.
  static std::set<std::pair<int32_t, int32_t>> groups;
  return groups;
}

// The client state from which a waypoint switch read from an update runs the effects.
constexpr int kClientStateGameRunning = 8;

bool ReceiveGroupCreate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const NetworkId id = MessageObjectId(message);
  // A second creation of a group this machine already holds changes nothing.
  if (FindNetworkGroup(id)) return false;
  AIGroupNetworkObjects objects;
  objects.center = FindNetworkCenter;
  Ref<AIGroup> group =
      CreateAIGroupFromMessage(static_cast<NetworkMessageCreateAIGroup&>(message), finder.SenderCreator(), objects);
  if (!group) return false;
  // A former group with the same id may have left its mark. Without this erase, the first update
  // of the new group would count as a later one and could run waypoint effects.
  GroupsUpdatedOnce().erase({id.creator, id.id});
  return true;
}

bool ReceiveGroupUpdate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const NetworkId id = MessageObjectId(message);
  AIGroup* group = FindNetworkGroup(id);
  if (!group) {
    LogMessage("Update of unknown group %d:%d", id.creator, id.id);
    return false;
  }
  // Read before the update is applied and captured by value below. The mark is set only after
  // success, so a refused first update leaves the next one counting as the first.
  const bool first = GroupsUpdatedOnce().count({id.creator, id.id}) == 0;
  AIGroupNetworkObjects objects;
  objects.subgroup = [group](const NetworkId& sub) { return GroupSubgroupOf(*group, sub); };
  objects.unit = [group](const NetworkId& unit) { return GroupUnitOfPerson(*group, unit); };
  // Three conditions must hold: this is not the first update, there is a network manager, and its
  // client state has reached kClientStateGameRunning. The second update in state 8 runs the
  // effects; in state 7, or as the first update, it does not.
  objects.effectsAllowed = [first] {
    const INetworkManager* network = GetNetworkManager();
    return !first && network && network->GetClientState() >= kClientStateGameRunning;
  };
  if (!ApplyAIGroupUpdate(*group, static_cast<NetworkMessageUpdateAIGroup&>(message), finder.SenderCreator(), objects))
    return false;
  GroupsUpdatedOnce().insert({id.creator, id.id});
  return true;
}

// A unit of any group of the world's centres by the network id of its person: a subgroup's
// update may name a unit of another group, which it then takes in.
AIUnit* FindNetworkUnitOfPerson(const NetworkId& id) {
  const AIMessageWorld& world = MessageWorld();
  if (id.IsNull() || !world.center) return nullptr;
  for (const int side : kCenterSides) {
    const AICenter* center = world.center(side);
    for (int g = 0; center && g < center->GroupCount(); g++) {
      const AIGroup* group = center->GetGroup(g);
      if (!group) continue;
      // The cast also drops a unit that is not an AIUnit. The search then goes on with the next
      // group instead of returning null at once.
      if (auto* unit = dynamic_cast<AIUnit*>(GroupUnitOfPerson(*group, id))) return unit;
    }
  }
  return nullptr;
}

// The sender's side of the subgroup messages: the group's and the unit persons' network ids.
AISubgroupNetworkObjects SubgroupSendObjects() {
  AISubgroupNetworkObjects objects;
  objects.groupId = [](const AIGroup* group) { return group ? group->GetNetworkId() : NetworkId(); };
  objects.unitId = [](const AIBrain* unit) {
    const Entity* person = unit ? unit->GetPerson() : nullptr;
    return person ? person->GetNetworkId() : NetworkId();
  };
  return objects;
}

bool ReceiveSubgroupCreate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  // A second creation of a subgroup this machine already holds changes nothing.
  if (FindNetworkSubgroup(MessageObjectId(message))) return false;
  AISubgroupNetworkObjects objects;
  objects.group = FindNetworkGroup;
  return CreateAISubgroupFromMessage(static_cast<NetworkMessageCreateAISubgroup&>(message), finder.SenderCreator(),
                                     objects) != nullptr;
}

bool ReceiveSubgroupUpdate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const NetworkId id = MessageObjectId(message);
  AISubgroup* subgroup = FindNetworkSubgroup(id);
  if (!subgroup) {
    LogMessage("Update of unknown subgroup %d:%d", id.creator, id.id);
    return false;
  }
  AISubgroupNetworkObjects objects;
  objects.group = FindNetworkGroup;
  objects.unit = FindNetworkUnitOfPerson;
  return ApplyAISubgroupUpdate(*subgroup, static_cast<NetworkMessageUpdateAISubgroup&>(message),
                               finder.SenderCreator(), objects);
}

// A local subgroup as a network object of its machine: its update goes out when its error
// against the last one sent passes the threshold.
class LocalSubgroupObject : public LocalNetworkObject {
public:
  explicit LocalSubgroupObject(AISubgroup& subgroup) : subgroup_(&subgroup) {}
  // Needs the subgroup to exist, to be local and to belong to a group. Losing any one of these is
  // enough for it to count as gone.
  bool Alive() const override {
    const AISubgroup* subgroup = subgroup_.GetLink();
    return subgroup && subgroup->IsLocal() && subgroup->GetGroup();
  }
  // Builds a complete record from the subgroup's present state, so the first update and later ones
  // have the same form. An empty reference means the subgroup is gone or the transfer failed.
  Ref<NetworkMessage> BuildUpdate(bool initial) override {
    (void)initial;
    AISubgroup* subgroup = subgroup_.GetLink();
    if (!subgroup) return Ref<NetworkMessage>();
    Ref<NetworkMessageUpdateAISubgroup> update(new NetworkMessageUpdateAISubgroup());
    MessageTransferContext context(update.GetRef(), NMCUpdateGeneric, true);
    if (TransferAISubgroupMsg(*subgroup, context, SubgroupSendObjects()) > TMNotFound) return Ref<NetworkMessage>();
    return Ref<NetworkMessage>(update.GetRef());
  }
  // Fills a throwaway record with the present state and measures it against the last one sent. A
  // missing subgroup or failed transfer gives 0, so that neither calls for an update.
  float UpdateError(const NetworkMessage& lastSent) const override {
    AISubgroup* subgroup = subgroup_.GetLink();
    if (!subgroup) return 0.0f;
    NetworkMessageUpdateAISubgroup now;
    MessageTransferContext context(&now, NMCUpdateGeneric, true);
    AISubgroupNetworkObjects objects = SubgroupSendObjects();
    // Reports are switched off because this record is only measured, not sent. A reference without
    // a network id would otherwise be reported at each measurement.
    objects.reportNonNetwork = false;
    if (TransferAISubgroupMsg(*subgroup, context, objects) > TMNotFound) return 0.0f;
    return now.CalculateError(lastSent);
  }

private:
  // A link and not an owning reference: the subgroup may be deleted while the machine still holds
  // this object. For that reason each method fetches the link anew and tests it for null.
  LLink<AISubgroup> subgroup_;
};

// A subgroup's creation goes out with the machine's next id, after its group's, then its first
// update; the machine sends its later updates by their error.
void AnnounceSubgroup(NetworkObjectHost& machine, AISubgroup& subgroup) {
  // The id and the local mark come before the rest: the object added at the end counts as alive
  // only while its subgroup is local.
  subgroup.SetNetworkId(machine.NewNetworkId());
  subgroup.SetLocal(true);
  NetworkMessageCreateAISubgroup create;
  MessageTransferContext context(&create, NMCCreate, true);
  // On failure nothing is sent and no local object is added, so no update can go out for a
  // subgroup whose creation did not.
  if (TransferAISubgroupMsg(subgroup, context, SubgroupSendObjects()) > TMNotFound) return;
  machine.SendObjectMessage(create);
  machine.AddLocalObject(std::make_unique<LocalSubgroupObject>(subgroup));
}

// A local group as a network object of its machine: its update goes out when its error against
// the last one sent passes the threshold.
class LocalGroupObject : public LocalNetworkObject {
public:
  explicit LocalGroupObject(AIGroup& group) : group_(&group) {}
  // Less strict than for a subgroup: the group has only to exist and be local, and its centre is
  // not asked for.
  bool Alive() const override {
    const AIGroup* group = group_.GetLink();
    return group && group->IsLocal();
  }
  Ref<NetworkMessage> BuildUpdate(bool initial) override {
    AIGroup* group = group_.GetLink();
    if (!group) return Ref<NetworkMessage>();
    Ref<NetworkMessageUpdateAIGroup> update(new NetworkMessageUpdateAIGroup());
    MessageTransferContext context(update.GetRef(), NMCUpdateGeneric, true);
    if (TransferAIGroupMsg(*group, context, GroupSendObjects()) > TMNotFound) return Ref<NetworkMessage>();
    return Ref<NetworkMessage>(update.GetRef());
  }
  // Works as for subgroups, on a throwaway record with reports off, and gives 0 when there is
  // nothing to compare.
  float UpdateError(const NetworkMessage& lastSent) const override {
    AIGroup* group = group_.GetLink();
    if (!group) return 0.0f;
    NetworkMessageUpdateAIGroup now;
    MessageTransferContext context(&now, NMCUpdateGeneric, true);
    AIGroupNetworkObjects objects = GroupSendObjects();
    objects.reportNonNetwork = false;
    if (TransferAIGroupMsg(*group, context, objects) > TMNotFound) return 0.0f;
    return now.CalculateError(lastSent);
  }

private:
  LLink<AIGroup> group_;
};

// A group's creation goes out with the machine's next id, then its first update; the machine
// sends its later updates by their error.
void AnnounceGroup(NetworkObjectHost& machine, AIGroup& group) {
  group.SetNetworkId(machine.NewNetworkId());
  group.SetLocal(true);
  NetworkMessageCreateAIGroup create;
  MessageTransferContext context(&create, NMCCreate, true);
  // Returning here also leaves the group's subgroups unannounced, which keeps a subgroup's
  // creation from going out without that of the group it names.
  if (TransferAIGroupMsg(group, context, GroupSendObjects()) > TMNotFound) return;
  machine.SendObjectMessage(create);
  // Its subgroups before its first update, which names the main one.
  for (int i = 0; i < group.SubgroupCount(); i++) {
    if (AISubgroup* subgroup = group.GetSubgroup(i)) AnnounceSubgroup(machine, *subgroup);
  }
  // Added last, after the subgroups have their ids. With two subgroups the creations go out as
  // group, first subgroup, second subgroup, and the group's updates can then name the main one by
  // an id the receiver has been sent.
  machine.AddLocalObject(std::make_unique<LocalGroupObject>(group));
}

// Each instance is a plain function without arguments, so it can be stored in a message kind as
// the maker of that record type.
template <class Record>
Ref<NetworkMessage> NewAIRecord() {
  return Ref<NetworkMessage>(new Record());
}

// The format is built once for each record type and lives until the program ends, so a message
// kind can keep its address. The arguments matter only on the first call for a record type; each
// type must therefore stay paired with one declaring function and one message class.
template <class Record>
const NetworkMessageFormatBase& AIMessageFormat(void (*declare)(int, NetworkMessageFormatBase&), int messageClass) {
  static const NetworkMessageFormatBase format = [declare, messageClass] {
    NetworkMessageFormatBase f;
    declare(messageClass, f);
    return f;
  }();
  return format;
}

// The centre's creation and its friendship go out with the machine's next id.
void AnnounceCenter(NetworkObjectHost& machine, AICenter& center) {
  // The id must be set first, because TransferAICenterMsg reads it from the centre for both
  // messages sent below.
  center.SetNetworkId(machine.NewNetworkId());
  NetworkMessageCreateAICenter create;
  MessageTransferContext createContext(&create, NMCCreate, true);
  if (TransferAICenterMsg(center, createContext) > TMNotFound) return;
  machine.SendObjectMessage(create);
  // Friendship is sent once, directly after the creation. No local object is added for a centre,
  // so this path does not repeat it by error as it does for groups and subgroups.
  NetworkMessageUpdateAICenter update;
  MessageTransferContext updateContext(&update, NMCUpdateGeneric, true);
  if (TransferAICenterMsg(center, updateContext) > TMNotFound) return;
  machine.SendObjectMessage(update);
  // Its groups follow, each after the centre it names.
  for (int g = 0; g < center.GroupCount(); g++) {
    if (AIGroup* group = center.GetGroup(g)) AnnounceGroup(machine, *group);
  }
}

// A group made after its centre went out, on the machine that made it.
void AnnounceCreatedGroup(AIGroup& group) {
  // Without a network manager, or with one that is not a NetworkObjectHost, the cast gives null
  // and the group is simply not announced. It then gets no network id here.
  if (auto* machine = dynamic_cast<NetworkObjectHost*>(GetNetworkManager())) AnnounceGroup(*machine, group);
}

// A subgroup made after its group went out (a split), on the machine that owns the group.
void AnnounceCreatedSubgroup(AISubgroup& subgroup) {
  if (auto* machine = dynamic_cast<NetworkObjectHost*>(GetNetworkManager())) AnnounceSubgroup(*machine, subgroup);
}

}  // namespace

// Gives back the world it replaces, so the caller can restore it later. The old one is moved out
// before the new one is moved in. Passing an empty world makes the lookups find nothing and centre
// creations be refused.
AIMessageWorld SetAIMessageWorld(AIMessageWorld world) {
  AIMessageWorld previous = std::move(MessageWorld());
  MessageWorld() = std::move(world);
  return previous;
}

AISubgroup* FindNetworkSubgroup(const NetworkId& id) {
  AISubgroup* found = nullptr;
  if (id.IsNull()) return found;
  // The visitor answers true once the id matches, which ends the walk over all sides and groups.
  // If nothing matches, the null set at the start is returned.
  ForEachNetworkSubgroup([&id, &found](AISubgroup& subgroup) {
    if (subgroup.GetNetworkId() == id) found = &subgroup;
    return found != nullptr;
  });
  return found;
}

Command* FindNetworkCommand(const NetworkId& id) {
  Command* found = nullptr;
  if (id.IsNull()) return found;
  ForEachNetworkSubgroup([&id, &found](AISubgroup& subgroup) {
    // Looks through every command on the subgroup's stack, not just the top one. The found test
    // ends this loop, and the answer below ends the outer walk. The result is borrowed from the
    // subgroup and must not be kept past the command's life.
    for (int i = 0; i < subgroup.Size() && !found; i++) {
      if (subgroup.GetTask(i)->GetNetworkId() == id) found = subgroup.GetTask(i);
    }
    return found != nullptr;
  });
  return found;
}

// Must run before these messages can be received or new objects announced. One kind is refilled
// for each type, so all four fields have to be set before every registration; one left out would
// keep the value of the type before it, such as its receive function.
void RegisterAIMessages() {
  ObjectMessageKind kind;
  kind.format = &AIMessageFormat<NetworkMessageCreateAICenter>(DeclareAICenterFormat, NMCCreate);
  kind.newRecord = NewAIRecord<NetworkMessageCreateAICenter>;
  kind.messageClass = NMCCreate;
  kind.receive = ReceiveCenterCreate;
  RegisterObjectMessageKind(NMTCreateAICenterMessage, kind);
  kind.format = &AIMessageFormat<NetworkMessageUpdateAICenter>(DeclareAICenterFormat, NMCUpdateGeneric);
  kind.newRecord = NewAIRecord<NetworkMessageUpdateAICenter>;
  kind.messageClass = NMCUpdateGeneric;
  kind.receive = ReceiveCenterUpdate;
  RegisterObjectMessageKind(NMTUpdateAICenterMessage, kind);
  kind.format = &AIMessageFormat<NetworkMessageCreateCommand>(DeclareCommandFormat, NMCCreate);
  kind.newRecord = NewAIRecord<NetworkMessageCreateCommand>;
  kind.messageClass = NMCCreate;
  kind.receive = ReceiveCommandCreate;
  RegisterObjectMessageKind(NMTCreateCommandMessage, kind);
  kind.format = &AIMessageFormat<NetworkMessageUpdateCommand>(DeclareCommandFormat, NMCUpdateGeneric);
  kind.newRecord = NewAIRecord<NetworkMessageUpdateCommand>;
  kind.messageClass = NMCUpdateGeneric;
  kind.receive = ReceiveCommandUpdate;
  RegisterObjectMessageKind(NMTUpdateCommandMessage, kind);
  kind.format = &AIMessageFormat<NetworkMessageCreateAIGroup>(DeclareAIGroupFormat, NMCCreate);
  kind.newRecord = NewAIRecord<NetworkMessageCreateAIGroup>;
  kind.messageClass = NMCCreate;
  kind.receive = ReceiveGroupCreate;
  RegisterObjectMessageKind(NMTCreateAIGroupMessage, kind);
  kind.format = &AIMessageFormat<NetworkMessageUpdateAIGroup>(DeclareAIGroupFormat, NMCUpdateGeneric);
  kind.newRecord = NewAIRecord<NetworkMessageUpdateAIGroup>;
  kind.messageClass = NMCUpdateGeneric;
  kind.receive = ReceiveGroupUpdate;
  RegisterObjectMessageKind(NMTUpdateAIGroupMessage, kind);
  kind.format = &AIMessageFormat<NetworkMessageCreateAISubgroup>(DeclareAISubgroupFormat, NMCCreate);
  kind.newRecord = NewAIRecord<NetworkMessageCreateAISubgroup>;
  kind.messageClass = NMCCreate;
  kind.receive = ReceiveSubgroupCreate;
  RegisterObjectMessageKind(NMTCreateAISubgroupMessage, kind);
  kind.format = &AIMessageFormat<NetworkMessageUpdateAISubgroup>(DeclareAISubgroupFormat, NMCUpdateGeneric);
  kind.newRecord = NewAIRecord<NetworkMessageUpdateAISubgroup>;
  kind.messageClass = NMCUpdateGeneric;
  kind.receive = ReceiveSubgroupUpdate;
  RegisterObjectMessageKind(NMTUpdateAISubgroupMessage, kind);
  // A waypoint travels inside the waypoint messages and not by itself, so it has a format and a
  // record maker but no receive function.
  NestedMessageKind waypoint;
  waypoint.format = &WaypointMessageFormat();
  waypoint.newRecord = NewAIRecord<NetworkMessageWaypoint>;
  RegisterNestedMessageKind(NMTWaypointMessage, waypoint);
  ObjectMessageKind change;
  // The class is set once and stays the same for all four waypoint list messages; the other fields
  // are replaced as needed between registrations.
  change.messageClass = NMCUpdateGeneric;
  change.receive = ReceiveWaypointChange;
  for (const int32_t type : {NMTWaypointCreate, NMTWaypointUpdate}) {
    change.format = CatalogueMessageFormat(type);
    // Each lambda names its type outright and captures nothing, so both convert to the same plain
    // function pointer type. Capturing the loop variable instead would give two unrelated closure
    // types that the conditional could not join.
    change.newRecord = type == NMTWaypointCreate ? [] { return NewGameMessageRecord(NMTWaypointCreate); }
                                                 : [] { return NewGameMessageRecord(NMTWaypointUpdate); };
    RegisterObjectMessageKind(type, change);
  }
  change.format = CatalogueMessageFormat(NMTWaypointDelete);
  change.newRecord = [] { return NewGameMessageRecord(NMTWaypointDelete); };
  change.receive = ReceiveWaypointDelete;
  RegisterObjectMessageKind(NMTWaypointDelete, change);
  change.format = CatalogueMessageFormat(NMTWaypointsCopy);
  change.newRecord = [] { return NewGameMessageRecord(NMTWaypointsCopy); };
  change.receive = ReceiveWaypointsCopy;
  RegisterObjectMessageKind(NMTWaypointsCopy, change);
  RegisterMarkerMessages();
  RegisterPathMessages();
  // These three hooks start the sending half. AnnounceCenter is handed its machine and sends the
  // groups the centre already has; the other two cover groups and subgroups made later and fetch
  // the machine from the network manager.
  SetCenterAnnouncer(AnnounceCenter);
  AICenter::SetGroupAnnouncer(AnnounceCreatedGroup);
  AIGroup::SetSubgroupAnnouncer(AnnounceCreatedSubgroup);
  RegisterAIStatsMessages();
}
