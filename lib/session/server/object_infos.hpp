#pragma once

// The server's records of the session's network objects: who simulates each object (its
// owner), the newest update of each update class the owner sent, what each other player was
// last sent of it, and the messages that wait while the object changes owner. The records live
// in an IdObjectTable keyed by the object's NetworkId (lock disabled: the server's thread).
//
// Also the messages that wait in a player's list for the update scheduler (weapon fire,
// explosion effects), whose importance fades with their age.

#include <cstdint>
#include <vector>

#include "core/containers/id_tables.hpp"
#include "core/containers/ref_count.hpp"
#include "net/messages/network_message_format.hpp"
#include "session/network_id_key.hpp"

// The three update classes: general, position and damage.
constexpr int kUpdateClassCount = 3;

// What one player holds of one update class of one object, and what is on its way to him.
struct NetworkPlayerObjectClass {
  // Queued non-guaranteed and not yet confirmed; messageId is the transport's id of the packet
  // carrying it (0 while queued, -1 when nothing is in flight).
  Ref<NetworkMessage> inFlight;
  int32_t messageId = -1;
  int32_t sentTime = 0;
  // The message the player is known to hold.
  Ref<NetworkMessage> lastSent;
  // The error of lastSent against the newest update, valid until a newer update arrives.
  float baseError = 0.0f;
  bool baseErrorValid = false;
  bool sentNonGuaranteed = false;
};

class NetworkPlayerObjectInfo : public RefCount {
public:
  explicit NetworkPlayerObjectInfo(int dpnid) : dpnid(dpnid) {}
  int dpnid;
  NetworkPlayerObjectClass classes[kUpdateClassCount];
};

// The newest update of one class: its type, who sent it, the message (null: none).
struct NetworkUpdateSlot {
  int32_t type = 0;
  int sender = 0;
  Ref<NetworkMessage> message;
};

class NetworkObjectInfo : public RefCount {
public:
  NetworkId id;
  int owner = 0;
  int pendingOwner = 0;  // the owner being handed to; 0 while no hand-over runs
  int32_t creationData = 0;
  int firstOwner = 0;
  Ref<NetworkMessage> creationMessage;
  int32_t creationType = 0;
  NetworkUpdateSlot updates[kUpdateClassCount];
  // By the players' slots (NetworkPlayerRecord::objectSlot); an empty entry: nothing sent.
  std::vector<Ref<NetworkPlayerObjectInfo>> playerInfos;
  // Messages for the owner that arrived during a hand-over, in arrival order.
  std::vector<Ref<WaitingMessageInfo>> waitingMessages;

  // The player's record; null when he was never sent anything of the object.
  NetworkPlayerObjectInfo* FindPlayerInfo(int dpnid) const {
    for (const Ref<NetworkPlayerObjectInfo>& p : playerInfos) {
      if (p && p->dpnid == dpnid) return p.GetRef();
    }
    return nullptr;
  }
};

struct NetworkObjectInfoById : NetworkIdKey {
  static Key KeyOf(const NetworkObjectInfo& info) { return info.id; }
};

using NetworkObjectInfoTable = IdObjectTable<NetworkObjectInfo, NetworkObjectInfoById>;

// A message that competes for a player's bandwidth with the object updates: its error fades by
// `decay` per second from its creation; a set position weighs it by the distance to the
// player's camera.
class DelayedMessageInfo : public RefCount {
public:
  Ref<NetworkMessage> message;
  int32_t type = 0;
  float error = 1.0f;
  float decay = 0.1f;
  bool positionSet = false;
  Vector3 position{0.0f, 0.0f, 0.0f};
  int32_t created = 0;  // ms of the server's clock
};
