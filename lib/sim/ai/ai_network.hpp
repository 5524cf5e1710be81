#pragma once

// The network messages of the side centres (create 79, update 80) and of the subgroup commands
// (create 92, update 93): their records, their formats and the transfers between a record and
// its object, and the receiving machine's create and update paths. The session's receipt of
// the group messages (81, 82; ai_group_network.hpp) is registered here too.
//
// Messages about an object are applied only when they come from the machine that owns it (its
// network id's creator): a create message must come from the creator it names, an update from
// the creator of the object it updates. A remote command whose ids cannot be read (a null id)
// is not kept, so no command without a network id stays on a subgroup's stack.
//
// Main thread only.

#include <cstdint>
#include <functional>

#include "entity/object.hpp"
#include "net/messages/network_message_format.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command.hpp"

class AISubgroup;
class Entity;
class TargetNormal;

constexpr int32_t NMTCreateAICenterMessage = 79;
constexpr int32_t NMTUpdateAICenterMessage = 80;
constexpr int32_t NMTCreateCommandMessage = 92;
constexpr int32_t NMTUpdateCommandMessage = 93;

class NetworkMessageCreateAICenter : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTCreateAICenterMessage; }
  int32_t side = 0;
};

class NetworkMessageUpdateAICenter : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTUpdateAICenterMessage; }
  float friends0 = 1.0f;
  float friends1 = 1.0f;
  float friends2 = 1.0f;
  float friends3 = 1.0f;
};

class NetworkMessageCreateCommand : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTCreateCommandMessage; }
  NetworkId subgroup;
  bool enqueued = false;
  int32_t message = 0;
  NetworkId target;
  NetworkId targetE;
  Vector3 destination{0.0f, 0.0f, 0.0f};
  int32_t time = 0;
  NetworkId join;
  int32_t intParam = -1;
  RStringCT strParam;
  int32_t discretion = 0;
  int32_t context = 0;
  float precision = 0.0f;
  int32_t id = -1;
};

class NetworkMessageUpdateCommand : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTUpdateCommandMessage; }
  // The distance between the two destinations.
  float CalculateError(const NetworkMessage& last) const override;
  Vector3 destination{0.0f, 0.0f, 0.0f};
};

// The formats of the messages of a message class (create -1, update 0; any other class the
// shared items only).
void DeclareAICenterFormat(int messageClass, NetworkMessageFormatBase& format);
void DeclareCommandFormat(int messageClass, NetworkMessageFormatBase& format);
// The centre's message type of a class: 79 create, 80 update, -1 otherwise.
int AICenterMessageType(int messageClass);

// The receiving machine's look-ups of the objects that messages name by network id.
struct AINetworkObjects {
  std::function<AISubgroup*(const NetworkId&)> subgroup;
  std::function<Object*(const NetworkId&)> object;
  // The network id of a subgroup (for the join link when sending).
  std::function<NetworkId(const AISubgroup*)> subgroupId;
  // The network id of an object; a null id for an object that has none.
  std::function<NetworkId(const Object*)> objectId;
};

// Sending fills the record from the object; receiving fills the object from the record. The
// first failing transfer ends with its result.
int TransferAICenterMsg(AICenter& center, MessageTransferContext& context);
int TransferCommandMsg(Command& command, MessageTransferContext& context, const AINetworkObjects& objects);

// A centre from its create message sent by `sender`: none when the sender does not own it,
// its id is null or its side is none the world keeps a centre for. The new centre is remote
// and carries the message's id; `registerCenter` hands it to the world.
Ref<AICenter> CreateAICenterFromMessage(const NetworkMessageCreateAICenter& message, int sender,
                                        const std::function<void(AICenter&)>& registerCenter);
// Applies an update from `sender`; false (nothing changed) when the sender does not own the
// centre.
bool ApplyAICenterUpdate(AICenter& center, const NetworkMessageUpdateAICenter& message, int sender);

// A remote command from its create message: stored on the subgroup the message names (a
// mirror: its machine never runs). None, and the stack unchanged, without that subgroup, when
// the subgroup is local or not the sender's, with a null id or from a sender that does not own
// the command.
Command* CreateCommandFromMessage(const NetworkMessageCreateCommand& message, int sender,
                                  const AINetworkObjects& objects);
bool ApplyCommandUpdate(Command& command, const NetworkMessageUpdateCommand& message, int sender);

// The world's side centres as the receipt of the centre messages reaches them: the centre of a
// side (null for none) and the registration of a new one. The world installs them; the
// previous pair comes back.
struct AIMessageWorld {
  std::function<AICenter*(int side)> center;
  std::function<void(AICenter&)> registerCenter;
};
AIMessageWorld SetAIMessageWorld(AIMessageWorld world);

// The receiving machine's look-ups over the installed world's centres: the subgroup (any
// group's, main or not) and the command on a subgroup's stack of a network id; null for none
// (and for the null id).
AISubgroup* FindNetworkSubgroup(const NetworkId& id);
Command* FindNetworkCommand(const NetworkId& id);

// Hands the centre, group and command message types (and the waypoint record 83 they carry)
// to the network session's receipt: a create message from its owner makes the remote centre
// (registered with the world), the remote group in the centre it names, or mirrors the remote
// command on the subgroup it names; an update from the owner changes the centre's friendship,
// the group's state or the command's destination. A machine announcing a centre of its own
// announces its groups after it (create 81, then the first update 82) and from then on sends a
// group's update whenever its error against the last one sent passes the session's threshold.
// The leader travels as the network id of his person and names only a unit of the group.
void RegisterAIMessages();
