// The server's sending: the send gate, broadcasts, chat recipients, the send queues and the
// messages kept for players who join a running mission.

#include <algorithm>

#include "config/strings/localized_format.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/game_message_records.hpp"
#include "session/network_server.hpp"

namespace {

// RelayMessage classes these three types as NMCUpdateGeneric. IsPlayingAlive reads the state field
// only from updates of these types.
constexpr int32_t kBrainUpdate = 87;
constexpr int32_t kUnitUpdate = 89;
constexpr int32_t kAgentUpdate = 91;

bool SameId(const NetworkIdField& a, const NetworkIdField& b) { return a.creator == b.creator && a.id == b.id; }

// The cast is unchecked, so the type number must have been compared first and the message must not
// be null.
template <class T>
const T& As(const Ref<NetworkMessage>& message) {
  return static_cast<const T&>(*message);
}

// The group and waypoint index of a waypoint create, update or delete.
bool WaypointOf(int32_t type, const Ref<NetworkMessage>& message, NetworkIdField& group, int& index) {
  // Create and update share one record, delete has its own. For other types group and index are
  // left untouched, so they may be used only after a true result.
  if (type == NMTWaypointCreate || type == NMTWaypointUpdate) {
    group = As<NetworkMessageWaypointChange>(message).group;
    index = As<NetworkMessageWaypointChange>(message).index;
    return true;
  }
  if (type == NMTWaypointDelete) {
    group = As<NetworkMessageWaypointDelete>(message).group;
    index = As<NetworkMessageWaypointDelete>(message).index;
    return true;
  }
  return false;
}

// Whether the new message supersedes the stored one; `discardNew` is set when the new one goes
// too (the delete of a waypoint whose creation is dropped).
bool Supersedes(const JipMessage& stored, int32_t type, const Ref<NetworkMessage>& message, bool& discardNew) {
  // As dereferences both messages, so null ones must be sorted out here; they replace nothing.
  if (!stored.message || !message) return false;
  NetworkIdField storedGroup, newGroup;
  int storedIndex = 0, newIndex = 0;
  // Within one type, a message replaces another only if both set the same thing, such as the same
  // variable name on the same object. Types not listed here pile up in the order they came.
  if (stored.type == type) {
    switch (type) {
      case NMTPublicVariable:
        return As<NetworkMessagePublicVariable>(stored.message).name == As<NetworkMessagePublicVariable>(message).name;
      case NMTObjectSetVariable: {
        const auto& a = As<NetworkMessageObjectSetVariable>(stored.message);
        const auto& b = As<NetworkMessageObjectSetVariable>(message);
        return SameId(a.object, b.object) && a.name == b.name;
      }
      case NMTGroupSetVariable: {
        const auto& a = As<NetworkMessageGroupSetVariable>(stored.message);
        const auto& b = As<NetworkMessageGroupSetVariable>(message);
        return SameId(a.group, b.group) && a.name == b.name;
      }
      case NMTWaypointsCopy:
        return SameId(As<NetworkMessageWaypointsCopy>(stored.message).to, As<NetworkMessageWaypointsCopy>(message).to);
      case NMTWaypointUpdate:
        WaypointOf(stored.type, stored.message, storedGroup, storedIndex);
        WaypointOf(type, message, newGroup, newIndex);
        return SameId(storedGroup, newGroup) && storedIndex == newIndex;
      default:
        break;
    }
  }
  // If create, update and delete arrive for waypoint 2 of a group, the delete removes both stored
  // entries and is not stored itself. If only an update was stored, the update goes but the delete
  // is kept, because the joiner may have that waypoint from elsewhere.
  if (type == NMTWaypointDelete && (stored.type == NMTWaypointCreate || stored.type == NMTWaypointUpdate)) {
    WaypointOf(stored.type, stored.message, storedGroup, storedIndex);
    WaypointOf(type, message, newGroup, newIndex);
    if (!SameId(storedGroup, newGroup) || storedIndex != newIndex) return false;
    if (stored.type == NMTWaypointCreate) discardNew = true;
    return true;
  }
  // A copy sets the target group's waypoints anew, so stored creates, updates and deletes for that
  // group no longer matter, whatever their index.
  if (type == NMTWaypointsCopy && WaypointOf(stored.type, stored.message, storedGroup, storedIndex)) {
    return SameId(storedGroup, As<NetworkMessageWaypointsCopy>(message).to);
  }
  return false;
}

}  // namespace

// Returns -1 if the player is unknown or not far enough along, otherwise the result of
// SendMessage. Relays and broadcasts in this class come through here, so the check on the player's
// state holds for them too.
int NetworkServer::SendToPlayer(int to, const Ref<NetworkMessage>& message, int32_t type, int flags) {
  const NetworkPlayerRecord* record = FindPlayer(to);
  if (!record) {
    ReportMessage("Server: cannot send message - player %d is not known.", to);
    return -1;
  }
  // The formats, the player record and a batch are what a client reads before it knows the rest.
  if (record->state < NCSConnected && type >= 4) {
    // Below NCSConnected, a message of type 3 still goes out and one of type 4 is refused.
    ReportMessage("Server: cannot send message - player's %s messages are not registred yet.", record->name.c_str());
    return -1;
  }
  return SendMessage(to, message, type, flags);
}

// The same checks as in SendToPlayer, for contents that are not yet held as a received message.
// Null contents also give -1.
int NetworkServer::SendMsg(int to, NetworkMessageContents* contents, int flags) {
  if (!contents) return -1;
  const NetworkPlayerRecord* record = FindPlayer(to);
  if (!record) {
    ReportMessage("Server: cannot send message - player %d is not known.", to);
    return -1;
  }
  if (record->state < NCSConnected && contents->GetNetworkMessageType() >= 4) {
    ReportMessage("Server: cannot send message - player's %s messages are not registred yet.", record->name.c_str());
    return -1;
  }
  // The base class must be named: a plain SendMsg call would enter this method again without end.
  return NetworkComponent::SendMsg(to, contents, flags);
}

void NetworkServer::SendToAllReady(const Ref<NetworkMessage>& message, int32_t type) {
  // A send may not change the list, but the ids are taken first all the same.
  std::vector<int> ready;
  for (const NetworkPlayerRecord& r : players) {
    // The same limit as in SendToPlayer, so a broadcast does not report an error for each player
    // who is still connecting.
    if (r.state >= NCSConnected) ready.push_back(r.player);
  }
  for (int player : ready) SendToPlayer(player, message, type, kSendGuaranteed);
}

void NetworkServer::EnqueueGuaranteed(int to, const Ref<NetworkMessage>& message, int32_t type) {
  NetworkPlayerRecord* record = FindPlayer(to);
  if (!record) {
    ReportMessage("PlayerInfo");
    return;
  }
  // Nothing is sent yet. The queue holds the message by Ref inside the player's record until
  // SendQueued empties it.
  record->guaranteedQueue.items.push_back(NetworkMessageQueueItem{type, message});
}

void NetworkServer::EnqueueNonGuaranteed(int to, const Ref<NetworkMessage>& message, int32_t type) {
  NetworkPlayerRecord* record = FindPlayer(to);
  if (!record) {
    ReportMessage("PlayerInfo");
    return;
  }
  record->nonGuaranteedQueue.items.push_back(NetworkMessageQueueItem{type, message});
}

void NetworkServer::SendQueued() {
  for (size_t i = 0; i < players.size(); i++) {
    // Both queues are swapped into local ones before sending, so an item queued during the sends
    // waits for the next call and does not disturb the loops.
    NetworkMessageQueue guaranteed, nonGuaranteed;
    guaranteed.items.swap(players[i].guaranteedQueue.items);
    nonGuaranteed.items.swap(players[i].nonGuaranteedQueue.items);
    const int to = players[i].player;
    // Guaranteed messages go first, each in the order it was queued. Entries without a message are
    // skipped.
    for (const NetworkMessageQueueItem& item : guaranteed.items) {
      if (item.message) SendSingle(to, *item.message, item.type, kSendGuaranteed | kSendSingle);
    }
    for (const NetworkMessageQueueItem& item : nonGuaranteed.items) {
      if (item.message) SendSingle(to, *item.message, item.type, kSendSingle);
    }
  }
}

std::string NetworkServer::IdentityName(int player) const {
  const NetworkPlayerIdentity* identity = FindIdentity(player);
  // A player without an identity gives an empty name, not an error.
  return identity ? identity->name : std::string();
}

bool NetworkServer::IsPlayingAlive(const NetworkPlayerRecord& player) const {
  // Only a player in one of the two briefing states can count as playing.
  if (player.state != NCSBriefingShown && player.state != NCSBriefingRead) return false;
  // Without a brain there is nothing that could have died, so the player counts as alive; the same
  // holds if the brain is not among the objects.
  if (player.brainId.IsNull()) return true;
  for (const NetworkServerObject& object : objects) {
    if (object.creator != player.brainId.creator || object.number != player.brainId.id) continue;
    const NetworkServerMessage& update = object.updates[0];
    const bool brainUpdate = update.type == kBrainUpdate || update.type == kUnitUpdate || update.type == kAgentUpdate;
    // Only a state of 1 in a brain, unit or agent update counts the player out. If the slot holds
    // another type, its state is not trusted to mean this.
    return !(brainUpdate && update.state == 1);
  }
  return true;
}

// Fills the list with the receivers for a channel, leaving out the sender. Channel 0 goes by the
// player records, the others by the roles on the sender's side, apart from the special case of
// channel 3. A channel above 4 yields nobody.
void NetworkServer::CollectChatRecipients(std::vector<int>& list, int channel, int sender, bool useVoiceIds) const {
  list.clear();
  auto add = [&](int player) {
    if (!useVoiceIds) {
      list.push_back(player);
      return;
    }
    const NetworkPlayerRecord* record = FindPlayer(player);
    // A voice id of 0 means there is none, so such a player is left out.
    if (record && record->voiceId != 0) list.push_back(record->voiceId);
  };
  // Role holders numbered 1 or lower are not taken as receivers.
  auto held = [&](const NetworkPlayerRole& role) { return role.player > 1 && role.player != sender; };
  if (channel == 0) {
    for (const NetworkPlayerRecord& r : players) {
      if (r.player != sender && r.state > NCSCreated) add(r.player);
    }
    return;
  }
  if (channel == 3) {
    const NetworkPlayerRecord* self = FindPlayer(sender);
    // A sender who is no longer alive speaks on channel 3 to the others who are not alive,
    // whatever their side or group. A living sender goes on to the group rule below.
    if (self && !IsPlayingAlive(*self)) {
      for (const NetworkPlayerRecord& r : players) {
        if (r.player != sender && r.state > NCSCreated && !IsPlayingAlive(r)) add(r.player);
      }
      return;
    }
  }
  const NetworkPlayerRole* own = FindRoleOf(sender);
  // A sender without a role has no side to compare, so nobody is addressed.
  if (!own) return;
  for (const NetworkPlayerRole& role : roles) {
    if (!held(role) || role.side != own->side) continue;
    switch (channel) {
      case 1:
        if (own->side != 4) add(role.player);
        break;
      case 2:
        if (own->side != 4 && role.leader) add(role.player);
        break;
      case 3:
        // A negative group means none. Without that test, two roles without a group would match
        // each other.
        if (own->group >= 0 && role.group == own->group) add(role.player);
        break;
      case 4:
        if (own->group >= 0 && role.group == own->group && role.unit == own->unit) add(role.player);
        break;
      default:
        break;
    }
  }
}

void NetworkServer::AddJipMessage(int32_t type, const Ref<NetworkMessage>& message, std::vector<int>* indices) {
  bool discardNew = false;
  // The index moves on only when nothing was erased, because erasing brings the next entry into
  // the same place.
  for (size_t i = 0; i < initMessages.size();) {
    if (!Supersedes(initMessages[i], type, message, discardNew)) {
      i++;
      continue;
    }
    initMessages.erase(initMessages.begin() + static_cast<long>(i));
    if (indices) {
      for (int& index : *indices) {
        // The caller's positions follow the shift: after entry 2 is erased, 5 becomes 4 and 2
        // becomes 1, while 1 stays. A position of 0 becomes -1 when the first entry goes.
        if (index >= static_cast<int>(i)) index--;
      }
    }
  }
  // The new message goes to the end, so a replay keeps the order in which the surviving messages
  // came.
  if (!discardNew) initMessages.push_back(JipMessage{type, message});
}

void NetworkServer::ChatToAll(const std::string& text) {
  Ref<NetworkMessageChat> chat = new NetworkMessageChat;
  // Channel 0 is the one without side or group. The receivers come from SendToAllReady and not
  // from CollectChatRecipients.
  chat->channel = 0;
  chat->text = RStringCT(text.c_str());
  SendToAllReady(chat.GetRef(), NMTChat);
}

void NetworkServer::LocalizedChatToAll(const char* key, const std::string& argument) {
  Ref<NetworkMessageLocalizedChat> chat = new NetworkMessageLocalizedChat;
  chat->channel = 0;
  NetworkLocalizedString format;
  format.text = RStringCT(key);
  format.kind = LocalizedString::kKey;
  // The order of the arguments matters: first the key of the text to look up, then the value to
  // put into it, marked as literal so that it is not taken for a key.
  chat->args.Add(format);
  NetworkLocalizedString value;
  value.text = RStringCT(argument.c_str());
  value.kind = LocalizedString::kLiteral;
  chat->args.Add(value);
  SendToAllReady(chat.GetRef(), NMTLocalizedChat);
}
