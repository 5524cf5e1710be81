/*
 * Carries AI centers and commands between machines as network messages: a create message brings
 * the object into being on the receiver, an update message refreshes part of it. The Declare
 * functions describe the fields, and the Transfer functions move the values both ways, asking the
 * context whether it is sending. On receipt, the Create and Apply functions check that the sender
 * is the object's creator, then run the matching Transfer function on a copy of the message. For
 * commands, AINetworkObjects holds the callbacks that translate between objects and network ids.
 * Result codes up to TMNotFound are tolerated; anything above stops a transfer.
 */
#include "ai/ai_network.hpp"

#include <cmath>

#include "ai/ai_subgroup.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "armed/entity_ai.hpp"
#include "entity/object.hpp"
#include "ai/target_normal.hpp"

namespace {

// Relies on the enum order from TEast to TCivilian; TLogic lies outside that test and is named by
// itself.
bool CenterSideKept(int side) { return (side >= TEast && side <= TCivilian) || side == TLogic; }

}  // namespace

// Adds the distance the destination has moved since the last message to the base error: from (0,
// 0, 0) to (3, 0, 4) adds 5. The type is checked before the cast, and a message of another type
// leaves just the base error.
float NetworkMessageUpdateCommand::CalculateError(const NetworkMessage& last) const {
  float error = NetworkMessageNetworkObject::CalculateError(last);
  if (last.GetNetworkMessageType() != NMTUpdateCommandMessage) return error;
  const auto& old = static_cast<const NetworkMessageUpdateCommand&>(last);
  return error + (destination - old.destination).Size();
}

// Gives -1 for a message class that centers do not use.
int AICenterMessageType(int messageClass) {
  if (messageClass == NMCCreate) return NMTCreateAICenterMessage;
  if (messageClass == NMCUpdateGeneric) return NMTUpdateAICenterMessage;
  return -1;
}

// The base fields come first, then the center's own. The name string links a declared field to its
// offset, so it must be spelled the same in both calls.
void DeclareAICenterFormat(int messageClass, NetworkMessageFormatBase& format) {
  NetworkObject::DeclareFormat(messageClass, format);
  if (messageClass == NMCCreate) {
    format.AddInt("side", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    NetworkObject::BindFormat<NetworkMessageCreateAICenter>(format);
    format.BindItemOffset("side", MessageFieldOffset(&NetworkMessageCreateAICenter::side));
  } else if (messageClass == NMCUpdateGeneric) {
    // The four fields stand for sides 0 to 3, in the order in which TransferAICenterMsg lists
    // them.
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

// A create message describes the whole command, an update just its destination. The fields for
// target, targetE, join and strParam get no offset here; TransferCommandMsg assigns them directly.
void DeclareCommandFormat(int messageClass, NetworkMessageFormatBase& format) {
  NetworkObject::DeclareFormat(messageClass, format);
  if (messageClass == NMCCreate) {
    // TransferCommandMsg does not touch subgroup and enqueued: they say where the command goes,
    // and CreateCommandFromMessage reads them straight from the message.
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
    format.AddVector3("destination", NDTVector, NCTNone, Vector3(0, 0, 0), "", 2, 1.0f);
    NetworkObject::BindFormat<NetworkMessageUpdateCommand>(format);
    format.BindItemOffset("destination", MessageFieldOffset(&NetworkMessageUpdateCommand::destination));
  }
}

// Works in both directions. A create message carries the side, an update the friendship with each
// playing side; other classes end after the base transfer.
int TransferAICenterMsg(AICenter& center, MessageTransferContext& context) {
  const NetworkId id = center.GetNetworkId();
  if (int e = NetworkObject::TransferMsg(context, id.creator, id.id, Vector3(0, 0, 0)); e > TMNotFound) return e;
  if (context.GetClass() == NMCCreate) {
    auto* message = static_cast<NetworkMessageCreateAICenter*>(context.GetMessage());
    // On receipt the create path has read the side already.
    if (context.IsSending()) message->side = center.GetSide();
    return TMOK;
  }
  if (context.GetClass() != NMCUpdateGeneric) return TMOK;
  auto* message = static_cast<NetworkMessageUpdateAICenter*>(context.GetMessage());
  // Indexed by side, so kPlayingSides must not exceed four.
  float* fields[4] = {&message->friends0, &message->friends1, &message->friends2, &message->friends3};
  for (int s = 0; s < AICenter::kPlayingSides; s++) {
    float value = center.GetFriendship(s);
    if (int e = context.TransferFloat(*fields[s], value); e > TMNotFound) return e;
    // Each value is stored as it arrives, so an error on a later side leaves the earlier ones
    // already changed.
    if (!context.IsSending()) center.SetFriendship(s, value);
  }
  return TMOK;
}

// Works in both directions and stops at the first error, which on receipt leaves the command
// partly filled. The enums and the time pass through local integers, as the message holds them as
// plain numbers.
int TransferCommandMsg(Command& command, MessageTransferContext& context, const AINetworkObjects& objects) {
  const NetworkId nid = command.GetNetworkId();
  if (int e = NetworkObject::TransferMsg(context, nid.creator, nid.id, command.GetCurrentPosition()); e > TMNotFound)
    return e;
  if (context.GetClass() == NMCUpdateGeneric) {
    // This path never uses the object callbacks, which is why ApplyCommandUpdate can pass an empty
    // set.
    auto* message = static_cast<NetworkMessageUpdateCommand*>(context.GetMessage());
    return context.TransferVector3(message->destination, command.destination);
  }
  if (context.GetClass() != NMCCreate) return TMOK;
  auto* message = static_cast<NetworkMessageCreateCommand*>(context.GetMessage());
  const bool sending = context.IsSending();
  int32_t type = command.message;
  if (int e = context.TransferInt(message->message, type); e > TMNotFound) return e;
  if (sending) {
    const Object* target = command.target.GetLink();
    // No target, or no callback to name it, sends a default id.
    message->target = target && objects.objectId ? objects.objectId(target) : NetworkId();
    // What is sent is the id of the object behind the known target, not of the record itself;
    // CreateCommandFromMessage looks up the receiver's own record from it.
    const TargetNormal* known = command.targetE.GetLink();
    const Object* entity = known ? known->GetObject() : nullptr;
    message->targetE = entity && objects.objectId ? objects.objectId(entity) : NetworkId();
    const AISubgroup* join = command.join.GetLink();
    message->join = join && objects.subgroupId ? objects.subgroupId(join) : NetworkId();
    // The report does not stop the transfer: the command still goes out, with a null join.
    if (join && message->join.IsNull()) ReportMessage("Ref to nonnetwork object %s", "subgroup");
  } else {
    command.message = static_cast<CommandMessage>(type);
    // targetE is not resolved here, because its lookup also needs the subgroup, which this
    // function does not have.
    Object* target = objects.object ? objects.object(message->target) : nullptr;
    command.target = target ? PinnedSoftLink<Object>(target) : PinnedSoftLink<Object>();
    command.join = objects.subgroup ? objects.subgroup(message->join) : nullptr;
  }
  if (int e = context.TransferVector3(message->destination, command.destination); e > TMNotFound) return e;
  int32_t ms = command.time.Ms();
  if (int e = context.TransferInt(message->time, ms); e > TMNotFound) return e;
  // Time travels as whole milliseconds and is rebuilt from them.
  if (!sending) command.time = Time(ms);
  if (int e = context.TransferInt(message->intParam, command.intParam); e > TMNotFound) return e;
  if (sending) {
    message->strParam = command.strParam;
  } else {
    command.strParam = message->strParam;
  }
  int32_t discretion = command.discretion;
  int32_t ctx = command.context;
  if (int e = context.TransferInt(message->discretion, discretion); e > TMNotFound) return e;
  if (int e = context.TransferInt(message->context, ctx); e > TMNotFound) return e;
  if (!sending) {
    command.discretion = static_cast<CommandDiscretion>(discretion);
    command.context = static_cast<CommandContext>(ctx);
  }
  if (int e = context.TransferFloat(message->precision, command.precision); e > TMNotFound) return e;
  return context.TransferInt(message->id, command.id);
}

// Refuses a null id, an id whose creator is not the sender, and a side that is not kept, returning
// an empty Ref. The side goes in through the constructor, since the transfer does not set it on
// receipt.
Ref<AICenter> CreateAICenterFromMessage(const NetworkMessageCreateAICenter& message, int sender,
                                        const std::function<void(AICenter&)>& registerCenter) {
  const NetworkId id{message.objectCreator, message.objectId};
  if (id.IsNull() || message.objectCreator != sender || !CenterSideKept(message.side)) return Ref<AICenter>();
  Ref<AICenter> center(new AICenter(message.side, AICMNetwork));
  // The callback runs before the network id is set and the center marked remote, so it must not
  // depend on either.
  if (registerCenter) registerCenter(*center);
  center->SetNetworkId(id);
  center->SetLocal(false);
  // The context works on a message it may write to, while the received one is const.
  NetworkMessageCreateAICenter copy = message;
  MessageTransferContext context(&copy, NMCCreate, false);
  TransferAICenterMsg(*center, context);
  return center;
}

// Accepts an update just from the center's creator and just for a center that is not local, so a
// machine's own center cannot be overwritten from outside. False can also mean that the transfer
// broke off partway.
bool ApplyAICenterUpdate(AICenter& center, const NetworkMessageUpdateAICenter& message, int sender) {
  if (center.GetNetworkId().creator != sender || center.IsLocal()) return false;
  NetworkMessageUpdateAICenter copy = message;
  MessageTransferContext context(&copy, NMCUpdateGeneric, false);
  return TransferAICenterMsg(center, context) <= TMNotFound;
}

// Returns null, with nothing added to a subgroup, if the subgroup is unknown, the id is null or
// foreign, or the transfer fails.
Command* CreateCommandFromMessage(const NetworkMessageCreateCommand& message, int sender,
                                  const AINetworkObjects& objects) {
  AISubgroup* subgroup = objects.subgroup ? objects.subgroup(message.subgroup) : nullptr;
  if (!subgroup) return nullptr;
  const NetworkId id{message.objectCreator, message.objectId};
  // A command without a readable id could never be deleted by its owner again.
  if (id.IsNull() || message.objectCreator != sender) return nullptr;
  // The Ref frees the command on an early return.
  Ref<Command> command(new Command());
  NetworkMessageCreateCommand copy = message;
  MessageTransferContext context(&copy, NMCCreate, false);
  if (TransferCommandMsg(*command, context, objects) > TMNotFound) return nullptr;
  command->targetE = nullptr;
  // The lookup is made for the receiving subgroup; without a callback or an id, targetE stays
  // null.
  if (objects.knownTarget && !message.targetE.IsNull()) command->targetE = objects.knownTarget(*subgroup, message.targetE);
  // Id and remote mark are set before the subgroup gets the command, so it never sees it as a
  // local one.
  command->SetNetworkId(id);
  command->SetLocal(false);
  subgroup->AddRemoteCommand(command.GetRef(), message.enqueued);
  // The pointer carries no ownership: the local Ref ends here, and the command lives on through
  // references held elsewhere.
  return command.GetRef();
}

// Follows the same ownership rule as ApplyAICenterUpdate; the destination is the command's own
// field that changes.
bool ApplyCommandUpdate(Command& command, const NetworkMessageUpdateCommand& message, int sender) {
  if (command.GetNetworkId().creator != sender || command.IsLocal()) return false;
  NetworkMessageUpdateCommand copy = message;
  MessageTransferContext context(&copy, NMCUpdateGeneric, false);
  return TransferCommandMsg(command, context, AINetworkObjects()) <= TMNotFound;
}
