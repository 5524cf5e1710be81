// The server's records of network objects: registration, updates from the owners, removal and
// the two-step change of owner.

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/game_message_records.hpp"
#include "session/network_server.hpp"

namespace {

// The join-in-progress entries that concern one object: tested by their first id item.
bool JipEntryNames(const JipMessage& entry, const NetworkId& id) {
  // An entry without a message matches nothing, so it is never dropped for an object's sake. This
  // test must come before the casts below, which dereference the message.
  if (!entry.message) return false;
  NetworkIdField first;
  // The casts are unchecked: the type alone says which record class the message has. A new case
  // must pair a type with exactly the record stored under it, or the id is read from the wrong
  // place.
  switch (entry.type) {
    case NMTVehicleInit:
      first = static_cast<const NetworkMessageVehicleInit&>(*entry.message).vehicle;
      break;
    case NMTWaypointCreate:
    case NMTWaypointUpdate:
      first = static_cast<const NetworkMessageWaypointChange&>(*entry.message).group;
      break;
    case NMTWaypointDelete:
      first = static_cast<const NetworkMessageWaypointDelete&>(*entry.message).group;
      break;
    case NMTObjectSetVariable:
      first = static_cast<const NetworkMessageObjectSetVariable&>(*entry.message).object;
      break;
    default:
      // Entries of other types are not tied to an object here, so UnregisterObject leaves them in
      // the list.
      return false;
  }
  return first.creator == id.creator && first.id == id.id;
}

}  // namespace

// The result is a borrowed pointer that stays valid while the table holds the record. A caller
// that removes the record, as UnregisterObject does, must take a Ref of its own first.
NetworkObjectInfo* NetworkServer::FindObjectInfo(const NetworkId& id) const {
  if (NetworkObjectInfoById::IsReserved(id)) return nullptr;
  Ref<NetworkObjectInfo> info;
  objectInfos.get(id, info);
  return info.GetRef();  // the table holds it
}

// Registering an id that is already known changes its owner and nothing else: the first owner, the
// creation message and a hand-over under way stay as they were. A reserved id gives null, so the
// result needs a check.
NetworkObjectInfo* NetworkServer::RegisterObject(const NetworkId& id, int owner, const Ref<NetworkMessage>& creation,
                                                 int32_t creationType, int32_t creationData) {
  if (NetworkObjectInfoById::IsReserved(id)) return nullptr;
  if (NetworkObjectInfo* info = FindObjectInfo(id)) {
    info->owner = owner;
    return info;
  }
  Ref<NetworkObjectInfo> info = new NetworkObjectInfo;
  info->id = id;
  info->owner = owner;
  info->firstOwner = owner;
  info->creationMessage = creation;
  info->creationType = creationType;
  info->creationData = creationData;
  objectInfos.put(info.GetRef());
  return info.GetRef();
}

// The object table decides first. Only an id it does not hold is compared with the players'
// persons, so a person is attributed to his player even before he is registered as an object. 0
// means that nobody owns the id.
int NetworkServer::FindOwner(const NetworkId& id) const {
  if (const NetworkObjectInfo* info = FindObjectInfo(id)) return info->owner;
  for (const NetworkPlayerRecord& r : players) {
    if (r.personId == id) return r.player;
  }
  return 0;
}

// Two failures are kept apart: 0 for an unknown object, and 1 for a known object whose owner has
// no identity, for example because his login is not complete.
int NetworkServer::GetOwnerPlayerId(const NetworkId& id) const {
  const NetworkObjectInfo* info = FindObjectInfo(id);
  if (!info) return 0;
  const NetworkPlayerIdentity* identity = FindIdentity(info->owner);
  return identity ? identity->playerid : 1;
}

// A listed player has a fixed place in playerInfos, given by his slot. For anybody else the list
// is searched by dpnid and a new entry is appended when there is none, so the result is never
// null.
NetworkPlayerObjectInfo* NetworkServer::GetPlayerObjectInfo(NetworkObjectInfo& info, int dpnid) {
  if (const NetworkPlayerRecord* record = FindPlayer(dpnid)) return GetPlayerObjectInfo(info, *record);
  if (NetworkPlayerObjectInfo* found = info.FindPlayerInfo(dpnid)) return found;
  info.playerInfos.push_back(Ref<NetworkPlayerObjectInfo>(new NetworkPlayerObjectInfo(dpnid)));
  return info.playerInfos.back().GetRef();
}

// The slot is a direct index, so it must not be negative: the cast would turn it into a huge size.
// Growing leaves gaps. With two entries and slot 5 the list becomes six long and places 2 to 4 are
// null, which is why loops over playerInfos test each entry.
NetworkPlayerObjectInfo* NetworkServer::GetPlayerObjectInfo(NetworkObjectInfo& info, const NetworkPlayerRecord& player) {
  const size_t slot = static_cast<size_t>(player.objectSlot);
  if (slot >= info.playerInfos.size()) info.playerInfos.resize(slot + 1);
  Ref<NetworkPlayerObjectInfo>& entry = info.playerInfos[slot];
  // An entry of a player who had the slot before is not his.
  if (!entry || entry->dpnid != player.player) entry = new NetworkPlayerObjectInfo(player.player);
  return entry.GetRef();
}

void NetworkServer::RemovePlayerObjectInfo(NetworkObjectInfo& info, int dpnid) {
  // Entries are emptied, not erased: erasing would shift the later ones away from the slots of
  // their players.
  for (Ref<NetworkPlayerObjectInfo>& p : info.playerInfos) {
    if (p && p->dpnid == dpnid) p.Free();
  }
  inFlight_.erase(std::remove_if(inFlight_.begin(), inFlight_.end(),
                                 [&](const InFlightUpdate& e) { return e.info.GetRef() == &info && e.player == dpnid; }),
                  inFlight_.end());
}

// Returns the record only when the update was stored. Null covers an unknown object, a sender who
// is not the owner, a malformed message and a late one. While a hand-over is pending the old owner
// is still the owner, so his updates count until OnOwnerChanged runs.
NetworkObjectInfo* NetworkServer::OnObjectUpdate(const NetworkId& id, int sender, const Ref<NetworkMessage>& message,
                                                 int32_t type, int updateClass) {
  NetworkObjectInfo* info = FindObjectInfo(id);
  if (!info) {
    const int state = GetServerState();
    // Outside this range of states an update for an unknown object is dropped without a report.
    if (state >= NSSLoadingGame && state <= NSSPlaying) {
      ReportMessage("Server: Object %d:%d not found (message %d)", id.creator, id.id, type);
    }
    return nullptr;
  }
  if (sender != info->owner) {
    ReportMessage("Server: Update of object %d:%d arrived from nonowner", id.creator, id.id);
    return nullptr;
  }
  // The class is used as an index into updates and into each player's classes, so its range has to
  // be checked before either is touched.
  if (!message || !GetFormat(type) || updateClass < 0 || updateClass >= kUpdateClassCount) {
    ReportMessage("Server: Bad message %d(Type_%d) format", type, type);
    return nullptr;
  }
  NetworkUpdateSlot& slot = info->updates[updateClass];
  // Updates that overtook each other on the way: the later stamp stays.
  if (slot.message && slot.message->time > message->time) return nullptr;
  slot.type = type;
  slot.sender = sender;
  slot.message = message;
  // The slot now holds another message, so the error remembered for this class no longer fits it
  // and is marked invalid for every player.
  for (const Ref<NetworkPlayerObjectInfo>& p : info->playerInfos) {
    if (p) p->classes[updateClass].baseErrorValid = false;
  }
  return info;
}

// Drops the entries of all players for this object. RemovePlayerObjectInfo does the same for a
// single player.
void NetworkServer::DropInFlight(const NetworkObjectInfo* info) {
  inFlight_.erase(std::remove_if(inFlight_.begin(), inFlight_.end(),
                                 [&](const InFlightUpdate& e) { return e.info.GetRef() == info; }),
                  inFlight_.end());
}

int NetworkServer::UnregisterObject(const NetworkId& id) {
  // This Ref keeps the record alive after the table lets go of it, since the owner is read from it
  // at the very end.
  Ref<NetworkObjectInfo> info = FindObjectInfo(id);
  if (!info) return 0;
  DropInFlight(info.GetRef());
  initMessages.erase(std::remove_if(initMessages.begin(), initMessages.end(),
                                    [&](const JipMessage& m) { return JipEntryNames(m, id); }),
                     initMessages.end());
  personUnitPairs.erase(std::remove_if(personUnitPairs.begin(), personUnitPairs.end(),
                                       [&](const PersonUnitPair& p) { return p.person == id || p.unit == id; }),
                        personUnitPairs.end());
  objectInfos.remove(id);
  return info->owner;
}

void NetworkServer::DeleteObject(const NetworkId& id) {
  // The former owner is excluded from the notice below. For an unknown object this is 0 and the
  // deletion is still sent.
  const int former = UnregisterObject(id);
  Ref<NetworkMessageObjectIdWords> deletion = new NetworkMessageObjectIdWords(NMTDeleteObject);
  deletion->creator = id.creator;
  deletion->id = id.id;
  std::vector<int> to;
  for (const NetworkPlayerRecord& r : players) {
    if (r.state > NCSRoleAssigned && r.player != former) to.push_back(r.player);
  }
  // The receivers were collected first, so nothing is sent while the player list is being walked.
  for (int player : to) SendToPlayer(player, deletion.GetRef(), NMTDeleteObject, kSendGuaranteed);
}

// First step of the hand-over: it notes the target and asks the present owner to let go. The owner
// field itself changes only when his answer reaches OnOwnerChanged, or in CleanupPlayer if he
// leaves before that.
void NetworkServer::ChangeOwner(const NetworkId& id, int from, int to) {
  if (from == to || id.creator == 0) return;
  NetworkObjectInfo* info = FindObjectInfo(id);
  if (!info) {
    ReportMessage("Server: Object info %d:%d not found.", id.creator, id.id);
    return;
  }
  // Zero means that no hand-over is pending. If player 3 is giving the object to 5 and a change to
  // 7 comes in, the target becomes 7, no second request goes out, and 3's one answer moves the
  // object to 7.
  const int previous = info->pendingOwner;
  info->pendingOwner = to;
  // A hand-over under way takes the new target: the owner's answer hands the object to it.
  if (previous != 0) return;
  Ref<NetworkMessageChangeOwner> change = new NetworkMessageChangeOwner;
  change->creator = id.creator;
  change->id = id.id;
  change->owner = to;
  change->disconnected = false;
  SendToPlayer(from, change.GetRef(), NMTChangeOwner, kSendGuaranteed);
}

// Second step of the hand-over. The new owner receives the last stored updates first, then the
// notice that the object is his, then the messages that waited for an owner.
void NetworkServer::OnOwnerChanged(int from, const NetworkId& id) {
  Ref<NetworkObjectInfo> info = FindObjectInfo(id);
  if (!info) {
    ReportMessage("Server: Object info %d:%d not found during Changing Owner", id.creator, id.id);
    return;
  }
  // Only the owner may give the object away: anybody else's answer changes nothing.
  if (from != info->owner) {
    ReportMessage("Server: OwnerChanged of %d:%d arrived from non owner %d", id.creator, id.id, from);
    return;
  }
  if (info->pendingOwner == 0) {
    ReportMessage("Server: OwnerChanged of %d:%d without a change of owner", id.creator, id.id);
    return;
  }
  int to = info->pendingOwner;
  // The target may have left since ChangeOwner noted him. The fallback owner then takes the object
  // and is not sent the stored updates.
  if (FindPlayer(to)) {
    for (const NetworkUpdateSlot& slot : info->updates) {
      if (slot.message) SendToPlayer(to, slot.message, slot.type, kSendGuaranteed);
    }
  } else {
    to = kObjectFallbackOwner;
  }
  // Without emptied slots OnObjectUpdate would compare the new owner's stamps with those of the
  // old owner and could reject his updates as late.
  for (NetworkUpdateSlot& slot : info->updates) slot = NetworkUpdateSlot();
  Ref<NetworkMessageChangeOwner> change = new NetworkMessageChangeOwner;
  change->creator = id.creator;
  change->id = id.id;
  change->owner = to;
  change->disconnected = false;
  SendToPlayer(to, change.GetRef(), NMTChangeOwner, kSendGuaranteed);
  std::vector<Ref<WaitingMessageInfo>> waiting;
  waiting.swap(info->waitingMessages);
  for (const Ref<WaitingMessageInfo>& w : waiting) SendToPlayer(to, w->message, w->type, kSendGuaranteed);
  // The old owner's entry goes, so GetPlayerObjectInfo builds a fresh one when he is next treated
  // as a receiver of this object.
  RemovePlayerObjectInfo(*info, from);
  info->owner = to;
  info->pendingOwner = 0;
}

void NetworkServer::TransferRemoteControl(const NetworkId& unit, const NetworkId& controllerBrain) {
  // The unit is first taken from whoever controls it, so a new controller replaces the old one
  // instead of joining him. With a null brain the call ends as a plain release.
  for (NetworkPlayerRecord& r : players) {
    if (r.remoteControlledId == unit) r.remoteControlledId = NetworkId{};
  }
  for (NetworkPlayerRecord& r : players) {
    if (!controllerBrain.IsNull() && r.brainId == controllerBrain) r.remoteControlledId = unit;
  }
  NetworkObjectInfo* info = FindObjectInfo(unit);
  if (!info) return;
  // The unit follows the owner of the controlling brain. For a null or unknown brain the target
  // stays the present owner, and ChangeOwner returns at once because both sides are equal.
  int owner = info->owner;
  if (!controllerBrain.IsNull()) {
    if (const NetworkObjectInfo* brain = FindObjectInfo(controllerBrain)) owner = brain->owner;
  }
  ChangeOwner(unit, info->owner, owner);
}

// The players themselves stay listed. Their person, brain and controlled unit are reset along with
// the table because those ids name objects that are gone.
void NetworkServer::DestroyAllObjects() {
  objectInfos.clear();
  inFlight_.clear();
  for (NetworkPlayerRecord& r : players) {
    r.personId = r.brainId = r.remoteControlledId = NetworkId{};
    r.delayedMessages.clear();
  }
  personUnitPairs.clear();
  initMessages.clear();
}

void NetworkServer::SendToOwner(const NetworkId& id, const Ref<NetworkMessage>& message, int32_t type) {
  NetworkObjectInfo* info = FindObjectInfo(id);
  if (!info) {
    ReportMessage("Server: Object %d:%d not found (message %d)", id.creator, id.id, type);
    return;
  }
  // Messages for an object between owners are held back. OnOwnerChanged or CleanupPlayer sends
  // them on, in order of arrival, once the new owner has been told that the object is his.
  if (info->pendingOwner != 0) {
    info->waitingMessages.push_back(Ref<WaitingMessageInfo>(new WaitingMessageInfo(message.GetRef(), type)));
    return;
  }
  SendToPlayer(info->owner, message, type, kSendGuaranteed);
}

// The creator part of the id picks the route: 0 is ignored, 1 goes to the players in exactly the
// state NCSBriefingRead, and any other value goes to the object's owner. The sender matters only
// for the second route.
void NetworkServer::SendToOwnerOrAll(int from, const NetworkId& id, const Ref<NetworkMessage>& message, int32_t type) {
  if (id.creator == 0) return;
  if (id.creator == 1) {
    SendToStates(from, NCSBriefingRead, NCSBriefingRead, message, type, 0);
    return;
  }
  SendToOwner(id, message, type);
}

Object* NetworkServer::GetObject(const NetworkId&) const {
  ReportMessage("Server: GetObject is not implemented");
  return nullptr;
}
