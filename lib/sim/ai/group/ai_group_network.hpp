#pragma once

// The network messages of the groups (create 81, update 82): their records, their formats, the
// transfer between a record and a group, and the receiving machine's create and update paths.
//
// Only the machine that owns a group (its network id's creator) changes the mirrors: a create
// message must come from the creator it names and an update from the creator of the group it
// updates. An update names the group's main subgroup and leader; either is taken only when it
// belongs to this group.
//
// Main thread only.

#include <cstdint>
#include <functional>

#include "core/containers/auto_array.hpp"
#include "entity/object.hpp"
#include "net/messages/network_message_format.hpp"

class AIBrain;
class AICenter;
class AIGroup;
class AISubgroup;
class AIUnit;
struct GroupWaypoint;

constexpr int32_t NMTCreateAIGroupMessage = 81;
constexpr int32_t NMTUpdateAIGroupMessage = 82;
constexpr int32_t NMTWaypointMessage = 83;

// One waypoint of a group as it travels inside other messages (83): the waypoint record's
// fields in the record's order, its waypoint id last. The effects stay on the owner's machine.
class NetworkMessageWaypoint : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTWaypointMessage; }
  Vector3 position{0.0f, 0.0f, 0.0f};
  float placement = 0.0f;
  float completitionRadius = 0.0f;
  int32_t id = -1;
  int32_t idObject = 0;
  int32_t housePos = -1;
  int32_t type = 0;
  int32_t combatMode = -1;
  int32_t formation = -1;
  int32_t speed = 0;
  int32_t combat = 0;
  float timeoutMin = 0.0f;
  float timeoutMid = 0.0f;
  float timeoutMax = 0.0f;
  RStringCT description;
  RStringCT expCond;
  RStringCT expActiv;
  RStringCT script;
  int32_t showWP = 0;
  bool visible = true;
  AutoArray<int> synchronizations;
  int32_t idWP = 0;
};
// The waypoint record's format, built once.
const NetworkMessageFormatBase& WaypointMessageFormat();
// The record of a group's waypoint, and the waypoint of a record (its statements compiled).
Ref<NetworkMessage> WaypointRecord(const GroupWaypoint& waypoint);
GroupWaypoint WaypointFromRecord(const NetworkMessageWaypoint& record);

class NetworkMessageCreateAIGroup : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTCreateAIGroupMessage; }
  NetworkId center;
  int32_t id = 0;
  // Waypoint records (83), one per waypoint of the group in order.
  AutoArray<Ref<NetworkMessage>> waypoints;
  int32_t roleIndex = -1;
};

class NetworkMessageUpdateAIGroup : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTUpdateAIGroupMessage; }
  // 10000 for another main subgroup and for another leader; 100 for each of semaphore, minor
  // combat mode, flee, waypoint index, next waypoint id and attack flag that differs; 0.1 per
  // unit of difference of the enemies and unknowns detected; 100 per unit of difference of the
  // forced and the current courage.
  float CalculateError(const NetworkMessage& last) const override;
  NetworkId mainSubgroup;
  NetworkId leader;
  int32_t semaphore = 3;
  int32_t combatModeMinor = 2;
  int32_t enemiesDetected = 0;
  int32_t unknownsDetected = 0;
  float forceCourage = -1.0f;
  float courage = 1.0f;
  bool flee = false;
  int32_t waypointIndex = 0;
  int32_t nextWaypointId = 0;
  bool attackEnabled = true;
};

// The formats of a message class (create -1, update 0; any other class the shared items only).
void DeclareAIGroupFormat(int messageClass, NetworkMessageFormatBase& format);
// 81 create, 82 update, -1 otherwise.
int AIGroupMessageType(int messageClass);

// The receiving machine's look-ups by network id, and the sender's ids (a null id for an object
// that has none). `effectsAllowed` says whether a waypoint switch read from an update runs the
// old waypoint's effects (not on the first transfer, nor before the game runs); none: never.
struct AIGroupNetworkObjects {
  std::function<AICenter*(const NetworkId&)> center;
  std::function<AISubgroup*(const NetworkId&)> subgroup;
  std::function<AIBrain*(const NetworkId&)> unit;
  std::function<NetworkId(const AICenter*)> centerId;
  std::function<NetworkId(const AISubgroup*)> subgroupId;
  std::function<NetworkId(const AIBrain*)> unitId;
  std::function<bool()> effectsAllowed;
  // Whether a reference to an object without network id is reported (not while only the
  // error of the group's state is estimated).
  bool reportNonNetwork = true;
};

// Sending fills the record from the group; receiving a creation appends the message's waypoints
// to the new group's (at most kMaxMessageWaypoints) and enters the group in the
// synchronisations they name; receiving an update sets the group's fields, its main subgroup
// and leader (only when they are this group's) and its current waypoint.
constexpr int kMaxMessageWaypoints = 1024;
int TransferAIGroupMsg(AIGroup& group, MessageTransferContext& context, const AIGroupNetworkObjects& objects);

// A remote group from its create message, added to the centre the message names under the id
// it carries, with the message's waypoints and an ARCADE mission. None without that centre, with a null network id or from a
// sender that does not own it.
Ref<AIGroup> CreateAIGroupFromMessage(const NetworkMessageCreateAIGroup& message, int sender,
                                      const AIGroupNetworkObjects& objects);
// Applies an update from `sender`; false (nothing changed) when the sender does not own the
// group or the group is this machine's own.
bool ApplyAIGroupUpdate(AIGroup& group, const NetworkMessageUpdateAIGroup& message, int sender,
                        const AIGroupNetworkObjects& objects);
