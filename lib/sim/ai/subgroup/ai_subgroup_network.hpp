#pragma once

// The network messages of the subgroups (create 84, update 85): their records, their formats,
// the transfer between a record and a subgroup, and the receiving machine's create and update
// paths.
//
// Only the machine that owns a subgroup (its network id's creator) changes the mirrors: a create
// message must come from the creator it names and an update from the creator of the subgroup it
// updates. An update that lists a unit of another group moves that unit into this group and
// subgroup (joins across groups reach the other machines this way); the leaders it leaves
// behind are chosen again.
//
// Main thread only.

#include <cstdint>
#include <functional>

#include "core/containers/auto_array.hpp"
#include "entity/object.hpp"
#include "net/messages/network_message_format.hpp"

class AIBrain;
class AIGroup;
class AISubgroup;
class AIUnit;

constexpr int32_t NMTCreateAISubgroupMessage = 84;
constexpr int32_t NMTUpdateAISubgroupMessage = 85;

class NetworkMessageCreateAISubgroup : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTCreateAISubgroupMessage; }
  NetworkId group;
};

class NetworkMessageUpdateAISubgroup : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTUpdateAISubgroupMessage; }
  // 10000 for each unit of the older list this one lacks and for another leader, 100 for each
  // of mode, wanted position, formation and speed mode that differs.
  float CalculateError(const NetworkMessage& last) const override;
  NetworkId group;
  AutoArray<NetworkId> units;
  NetworkId leader;
  int32_t mode = 1;
  Vector3 wantedPosition{0.0f, 1e9f, 0.0f};
  int32_t formation = 5;
  int32_t speedMode = 2;
  int32_t lastPrec = 0;
  float formationCoef = 1.0f;
  Vector3 direction{0.0f, 0.0f, 1.0f};
};

// The formats of a message class (create -1, update 0; any other class the shared items only).
// The unit list travels as one item of network ids.
void DeclareAISubgroupFormat(int messageClass, NetworkMessageFormatBase& format);
// 84 create, 85 update, -1 otherwise.
int AISubgroupMessageType(int messageClass);

// The receiving machine's look-ups of groups and units by network id, and the sender's ids of
// them (a null id for one that has none).
struct AISubgroupNetworkObjects {
  std::function<AIGroup*(const NetworkId&)> group;
  std::function<AIUnit*(const NetworkId&)> unit;
  std::function<NetworkId(const AIGroup*)> groupId;
  std::function<NetworkId(const AIBrain*)> unitId;
  // Whether sending reports a unit without a network id (an error estimate does not).
  bool reportNonNetwork = true;
};

// Sending fills the record from the subgroup (the create message carries the group only);
// receiving an update sets the subgroup's movement fields and applies the unit list and the
// leader.
int TransferAISubgroupMsg(AISubgroup& subgroup, MessageTransferContext& context, const AISubgroupNetworkObjects& objects);

// A remote subgroup from its create message, added to the group the message names. None
// without that group, with a null id or from a sender that does not own it.
Ref<AISubgroup> CreateAISubgroupFromMessage(const NetworkMessageCreateAISubgroup& message, int sender,
                                            const AISubgroupNetworkObjects& objects);
// Applies an update from `sender`; false (nothing changed) when the sender does not own the
// subgroup or the subgroup is this machine's own.
bool ApplyAISubgroupUpdate(AISubgroup& subgroup, const NetworkMessageUpdateAISubgroup& message, int sender,
                           const AISubgroupNetworkObjects& objects);
