// The relay of the players' messages: object creations, updates and deletions, the requests
// to an object's owner, game events, chat and the player messages. Who receives what is decided
// by the message's type; what a later joiner must replay is kept in the join-in-progress list.
//
// A message that would change the session's state for others is taken only from the machine
// that may send it: the owner of the object it names, player 2 (the host's own client) or the
// game master.

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/session_message_records.hpp"
#include "session/network_server.hpp"

namespace {

// A run of message type numbers with both ends included, so a single type is written as the same
// number twice. RelayMessage consults the tables built from these before its switch, and each
// table's branch returns, so a type listed in a table does not reach a case there.
struct TypeRange {
  int32_t first, last;
};

// Stops at the first range that holds the type. Type 78 falls into the range 76 to 79 of
// kCreations, while type 80 misses it and every other range there.
bool In(int32_t type, std::initializer_list<TypeRange> ranges) {
  for (const TypeRange& r : ranges) {
    if (type >= r.first && type <= r.last) return true;
  }
  return false;
}

// The array behind an initializer_list declared at namespace scope lasts as long as the list, so
// these tables stay valid for the whole run. A creation type missing here would not have its
// object registered by RelayMessage.
const std::initializer_list<TypeRange> kCreations = {
    {66, 66},   {68, 68},   {71, 71},   {74, 74},   {76, 79},   {81, 81},   {84, 84},   {86, 86},
    {88, 88},   {90, 90},   {92, 92},   {126, 126}, {148, 148}, {181, 181}, {186, 187}, {192, 192},
    {201, 201}, {267, 267}};
// RelayMessage tests this table first when it picks the update class, so a type that also stood in
// another update table would still be classed as a position update.
const std::initializer_list<TypeRange> kPositionUpdates = {{70, 70},   {99, 99},   {102, 102}, {105, 105},
                                                           {107, 107}, {109, 109}, {112, 112}, {116, 116},
                                                           {122, 122}, {203, 203}, {247, 247}};
// These take the fallback class: an object message that is no creation, position or damage update
// is classed as NMCUpdateGeneric. Types 87, 89 and 91 are the ones IsPlayingAlive looks at.
const std::initializer_list<TypeRange> kGeneralUpdates = {
    {67, 67},   {69, 69},   {72, 73},   {75, 75},   {80, 80},   {82, 82},   {85, 85},   {87, 87},
    {89, 89},   {91, 91},   {93, 98},   {100, 101}, {103, 104}, {106, 106}, {108, 108}, {110, 111},
    {115, 115}, {121, 121}, {137, 137}, {140, 140}, {149, 149}, {202, 202}, {246, 246}, {268, 268}};
const std::initializer_list<TypeRange> kDamageUpdates = {{124, 125}, {225, 225}};

// Kept for later joiners, then to the mission players.
const std::initializer_list<TypeRange> kJipToMission = {{10, 10},   {46, 46},   {213, 218}, {223, 223}, {231, 232},
                                                        {235, 235}, {248, 249}, {262, 262}};
// The same receivers as the table above, but nothing is stored, so these are not replayed to a
// later joiner.
const std::initializer_list<TypeRange> kToMission = {{173, 173}, {219, 219}, {263, 263}};
// Sent only to players whose state is exactly NCSBriefingRead, and not stored.
const std::initializer_list<TypeRange> kToInGame = {{11, 11},   {47, 47},   {62, 63},   {129, 130}, {139, 139},
                                                    {143, 145}, {251, 251}, {254, 254}};
const std::initializer_list<TypeRange> kCargo = {{40, 45}, {264, 266}};
// The requests to an object's owner, routed by the first object the message names.
const std::initializer_list<TypeRange> kToOwner = {
    {28, 28},   {32, 36},   {39, 39},   {52, 60},   {117, 117}, {128, 128}, {131, 134}, {138, 138},
    {141, 141}, {154, 163}, {182, 184}, {221, 222}, {227, 227}, {229, 230}, {253, 253}, {255, 256},
    {258, 261}, {269, 269}, {274, 275}};

// The n-th network-id item of the message's format (in item order), or the item of that name.
bool IdItem(const NetworkMessageFormatBase& format, const NetworkMessage& message, int n, const char* name,
            NetworkId& id) {
  // Stays negative until an item is found. A name takes precedence over n, which is then ignored.
  int index = -1;
  if (name) {
    index = format.Find(name);
  } else {
    // Only network-id items advance the count, and n starts at 0. In a format of a number, an id,
    // a text and another id, n = 1 gives index 3.
    for (int i = 0, seen = 0; i < format.NItems() && index < 0; i++) {
      if (format.GetItem(i).spec.type == NDTNetworkId && seen++ == n) index = i;
    }
  }
  // On failure the caller's id is left as it was, so callers that ignore the result must pass one
  // that already holds a usable default.
  if (index < 0) return false;
  const NetworkMessageFormatItem& item = format.GetItem(index);
  // An item found by name may be of another type, and reading it as an id would give a meaningless
  // value. A negative offset gives no place to read from.
  if (item.spec.type != NDTNetworkId || item.offset < 0) return false;
  NetworkIdField field;
  // The offset counts bytes from the start of the message object. Copying the bytes avoids reading
  // through a pointer of a type or alignment the memory may not have.
  std::memcpy(&field, reinterpret_cast<const char*>(&message) + item.offset, sizeof field);
  id = NetworkId{field.creator, field.id};
  return true;
}

NetworkId Id(const NetworkIdField& f) { return NetworkId{f.creator, f.id}; }

}  // namespace

// Sends to every listed player whose state lies between lowest and highest, both included, except
// the player given as from. SendToPlayer still applies its own check, so a wide range does not
// reach a player who is not yet connected with a type of 4 or more.
void NetworkServer::SendToStates(int from, int lowest, int highest, const Ref<NetworkMessage>& message, int32_t type,
                                 int flags) {
  // The receivers are collected before the first send, so no send runs while the player list is
  // being walked.
  std::vector<int> to;
  for (const NetworkPlayerRecord& r : players) {
    if (r.player != from && r.state >= lowest && r.state <= highest) to.push_back(r.player);
  }
  for (int player : to) SendToPlayer(player, message, type, flags);
}

// Returns true when the message has been dealt with, which includes being dropped on purpose, and
// false when the type has no format or no rule here. The tables are tried first, then the switch.
// Each path decides for itself whether to store the message, whom to send it to and whether the
// sender may send it at all.
bool NetworkServer::RelayMessage(int from, NetworkMessage& received, int32_t type) {
  // Holding the message by Ref lets the same object be stored for later joiners and passed to the
  // sends without copying it.
  const Ref<NetworkMessage> message(&received);
  const NetworkMessageFormatBase* format = GetFormat(type);
  if (!format) return false;
  // Only a listed player's messages count: a machine the session does not know owns nothing.
  if (!FindPlayer(from)) {
    LogMessage("Server: message %d from unknown player %d ignored", type, from);
    return true;
  }
  // Gives the n-th id of the message, counted from 0, or a default NetworkId when the format has
  // no such item, because the result of IdItem is not looked at.
  auto firstId = [&](int n) {
    NetworkId id;
    IdItem(*format, received, n, nullptr, id);
    return id;
  };
  // The host's client or the game master. A gameMaster value of 1 gives no rights to a sender
  // numbered 1.
  auto isAdmin = [&] { return from == kHostPlayerId || (from == gameMaster && gameMaster != 1); };
  const bool objectLife = In(type, kCreations) || In(type, kPositionUpdates) || In(type, kGeneralUpdates) ||
                          In(type, kDamageUpdates);
  if (objectLife) {
    // Object messages count only from the game's loading on.
    if (GetServerState() < NSSLoadingGame) return true;
    // The id is read from the common base of the object messages, so a record that does not derive
    // from it cannot be handled and is dropped.
    auto* object = dynamic_cast<NetworkMessageNetworkObject*>(&received);
    if (!object) {
      ReportMessage("Server: Bad message %d(Type_%d) format", type, type);
      return true;
    }
    const NetworkId id{object->objectCreator, object->objectId};
    if (In(type, kCreations)) {
      // A second creation with the same id is refused before anything is registered or sent, so
      // the other players do not get the object twice.
      if (FindObjectInfo(id)) {
        ReportMessage("Server: Object %d:%d already exists (message %d)", id.creator, id.id, type);
        return true;
      }
      // Registration comes before the relay, so a creation the server could not record does not
      // reach the other players.
      if (!RegisterObject(id, from, message, type)) {
        ReportMessage("Server: Object %d:%d cannot be registered (message %d)", id.creator, id.id, type);
        return true;
      }
      SendToStates(from, NCSMissionReceived, NCSDebriefingRead, message, type, kSendGuaranteed);
      NetworkId person;
      // A brain, unit or agent names the person it drives. The pair is remembered so that
      // NMTSelectPlayer can find the unit from the person later.
      if ((type == NMTCreateAIBrain || type == NMTCreateAIUnit || type == NMTCreateAIAgent) &&
          IdItem(*format, received, 0, "person", person) && !person.IsNull()) {
        personUnitPairs.push_back(PersonUnitPair{person, id});
        for (NetworkPlayerRecord& r : players) {
          // Covers a player who was given this person before its unit existed. If player 3
          // selected person P and player 2 now creates unit U for P, record 3 gets U as its
          // brainId and ownership of U passes from 2 to 3.
          if (r.personId != person) continue;
          r.brainId = id;
          ChangeOwner(id, from, r.player);
          break;
        }
      }
      return true;
    }
    // The class is chosen by elimination: creations have already returned, so what is neither
    // position nor damage must come from kGeneralUpdates.
    const int updateClass = In(type, kPositionUpdates) ? NMCUpdatePosition
                            : In(type, kDamageUpdates) ? NMCUpdateDamage
                                                       : NMCUpdateGeneric;
    // An accepted update reaches the other players through the update scheduler.
    OnObjectUpdate(id, from, message, type, updateClass);
    return true;
  }

  if (In(type, kJipToMission)) {
    // AddJipMessage first removes stored messages this one replaces, so a joiner gets the last
    // value of a variable and not its whole history.
    AddJipMessage(type, message);
    SendToStates(from, NCSMissionReceived, NCSDebriefingRead, message, type, kSendGuaranteed);
    return true;
  }
  if (In(type, kToMission)) {
    SendToStates(from, NCSMissionReceived, NCSDebriefingRead, message, type, kSendGuaranteed);
    return true;
  }
  if (In(type, kToInGame)) {
    SendToStates(from, NCSBriefingRead, NCSBriefingRead, message, type, kSendGuaranteed);
    return true;
  }
  // These go straight into initMessages without AddJipMessage, so storing one removes no earlier
  // entry and they stay in the order they came.
  if (In(type, kCargo)) {
    // Kept whoever is there now: a later joiner replays it.
    initMessages.push_back(JipMessage{type, message});
    SendToStates(from, NCSNone, NCSDebriefingRead, message, type, kSendGuaranteed);
    return true;
  }
  if (In(type, kToOwner)) {
    // The server moves the remote control itself before the message goes on to the owner. The
    // control is transferred with the brain of the sending player, and a null target leaves it as
    // it is.
    if (type == NMTFinishTeamSwitch) {
      const auto& finish = static_cast<const NetworkMessageFinishTeamSwitch&>(received);
      NetworkId brain;
      if (const NetworkPlayerRecord* r = FindPlayer(from)) brain = r->brainId;
      if (!Id(finish.to).IsNull()) TransferRemoteControl(Id(finish.to), brain);
    }
    SendToOwner(firstId(0), message, type);
    return true;
  }

  switch (type) {
    case NMTTransferFile:
    case NMTTransferMissionFile:
      // Files reach the players only from the host.
      if (from != kHostPlayerId) {
        LogMessage("Server: file transfer from player %d dropped", from);
        return true;
      }
      SendToStates(from, NCSMissionReceived, NCSDebriefingRead, message, type, kSendGuaranteed);
      return true;
    case NMTAttachObject:
    case NMTDetachObject:
      // Stored as well as sent, since the live send reaches only players who are exactly in
      // NCSBriefingRead.
      AddJipMessage(type, message);
      SendToStates(from, NCSBriefingRead, NCSBriefingRead, message, type, kSendGuaranteed);
      return true;
    case NMTMarkerDelete:
      SendToStates(from, NCSGameLoaded, NCSDebriefingRead, message, type, kSendGuaranteed);
      return true;
    case NMTSetRoleIndex:
      SendToStates(from, NCSGameLoaded, NCSDebriefingRead, message, type, kSendGuaranteed);
      return true;
    case NMTMissionParams: {
      if (!isAdmin()) {
        LogMessage("Server: mission parameters from player %d ignored", from);
        return true;
      }
      const auto& params = static_cast<const NetworkMessageMissionParams&>(received);
      // The server keeps its own copy of both values before it passes them on.
      param1 = params.param1;
      param2 = params.param2;
      SendToStates(from, NCSConnected, NCSDebriefingRead, message, type, kSendGuaranteed);
      return true;
    }
    case NMTVoiceOn:
      SendToStates(from, NCSConnected, NCSDebriefingRead, message, type, kSendGuaranteed);
      return true;
    case NMTExplosionDamageEffects:
    case NMTFireWeapon:
      AddDelayedMessage(from, message, type);
      return true;
    case NMTAskForGetIn: {
      const auto& ask = static_cast<const NetworkMessageAskForGetIn&>(received);
      // The position decides whose owner must answer: 5 goes to the owner of the second object
      // named, any other value to the owner of the first.
      SendToOwner(ask.position == 5 ? firstId(1) : firstId(0), message, type);
      return true;
    }
    case NMTAskForGetOut:
    case NMTAskForChangePosition: {
      // In these two messages the second id is preferred, and the first is used when the second is
      // null.
      const NetworkId vehicle = firstId(1);
      SendToOwner(vehicle.IsNull() ? firstId(0) : vehicle, message, type);
      return true;
    }
    case NMTAskForSelectWeapon:
    case NMTAskForAmmo:
    case NMTAskForFireWeapon: {
      // Here the ids stand the other way round: the first is preferred and the second is the
      // fallback. The order follows the message formats, so the two groups of cases cannot be
      // merged.
      const NetworkId vehicle = firstId(0);
      SendToOwner(vehicle.IsNull() ? firstId(1) : vehicle, message, type);
      return true;
    }
    case NMTAskForSetDamage:
    case NMTAskForApplyDoDamage:
    case NMTAskForSetMaxHitZoneDamage:
      SendToOwnerOrAll(from, firstId(0), message, type);
      return true;
    case NMTAskForAnimationPhase: {
      const NetworkId id = firstId(0);
      // The creator part of the id picks the path. With 0 the request ends here, with 1 it is
      // stored and sent to the players in the game, and with any other value, such as 3, it goes
      // to the object's owner.
      if (id.creator == 0) return true;
      if (id.creator == 1) {
        AddJipMessage(type, message);
        // Sent with no flags, unlike the other SendToStates calls here, which ask for guaranteed
        // delivery.
        SendToStates(from, NCSBriefingRead, NCSBriefingRead, message, type, 0);
        return true;
      }
      SendToOwner(id, message, type);
      return true;
    }
    case NMTStaticObjectDestructed: {
      const auto& destructed = static_cast<const NetworkMessageStaticObjectDestructed&>(received);
      // A copy is stored because its flags differ from the live message: a joiner gets now = false
      // and immediate = true, while the received message must go on unchanged.
      Ref<NetworkMessageStaticObjectDestructed> replay = new NetworkMessageStaticObjectDestructed(destructed);
      replay->now = false;
      replay->immediate = true;
      AddJipMessage(type, replay.GetRef());
      // With now unset, the destruction is only recorded for later joiners and nobody is told at
      // this point.
      if (destructed.now) SendToOwnerOrAll(from, Id(destructed.object), message, type);
      return true;
    }
    case NMTSetFlagOwner:
      SendToOwner(firstId(1), message, type);
      return true;
    case NMTSetFlagCarrier:
      SendToOwner(firstId(0), message, type);
      return true;
    case NMTJoinIntoUnit: {
      const auto& join = static_cast<const NetworkMessageJoinIntoUnit&>(received);
      // The group's owner decides when a group is named; with a null group the request goes to the
      // owner of the unit.
      SendToOwner(Id(join.group).IsNull() ? Id(join.unit) : Id(join.group), message, type);
      return true;
    }
    case NMTGroupRespawnDone:
      // This and the next two cases carry the number of their receiver. SendToPlayer reports and
      // drops the message if no such player is listed.
      SendToPlayer(static_cast<const NetworkMessageGroupRespawnDone&>(received).to, message, type, kSendGuaranteed);
      return true;
    case NMTRevealTarget:
      SendToPlayer(static_cast<const NetworkMessageRevealTarget&>(received).to, message, type, kSendGuaranteed);
      return true;
    case NMTTeamSwitchResult:
      SendToPlayer(static_cast<const NetworkMessageTeamSwitchResult&>(received).player, message, type,
                   kSendGuaranteed);
      return true;
    case NMTChat:
    case NMTLocalizedChat:
    case NMTRadioChat:
    case NMTRadioChatWave:
    case NMTMarkerCreate: {
      int channel = 0;
      const AutoArray<NetworkIdField>* units = nullptr;
      if (type == NMTChat) {
        channel = static_cast<const NetworkMessageChat&>(received).channel;
        units = &static_cast<const NetworkMessageChat&>(received).units;
      } else if (type == NMTLocalizedChat) {
        channel = static_cast<const NetworkMessageLocalizedChat&>(received).channel;
        units = &static_cast<const NetworkMessageLocalizedChat&>(received).units;
      } else if (type == NMTRadioChat) {
        channel = static_cast<const NetworkMessageRadioChat&>(received).channel;
        units = &static_cast<const NetworkMessageRadioChat&>(received).units;
      } else if (type == NMTRadioChatWave) {
        channel = static_cast<const NetworkMessageRadioChatWave&>(received).channel;
        units = &static_cast<const NetworkMessageRadioChatWave&>(received).units;
      } else {
        channel = static_cast<const NetworkMessageMarkerCreate&>(received).channel;
        units = &static_cast<const NetworkMessageMarkerCreate&>(received).units;
      }
      std::vector<int> to;
      // A list of units overrides the channel's usual receivers, except on channel 0, where the
      // list is ignored and everyone is addressed.
      if (units && units->Size() > 0 && channel != 0) {
        // The players of the listed units.
        for (int i = 0; i < units->Size(); i++) {
          // A listed id may be a player's brain or his person, and both are compared.
          const NetworkId unit = Id((*units)[i]);
          for (const NetworkPlayerRecord& r : players) {
            if (r.player == from || (r.brainId != unit && r.personId != unit)) continue;
            // If both the brain and the person of one player are listed, he would otherwise get
            // the message twice.
            if (std::find(to.begin(), to.end(), r.player) == to.end()) to.push_back(r.player);
          }
        }
      } else {
        // The last argument asks for player numbers and not voice ids, since SendToPlayer looks
        // players up by number.
        CollectChatRecipients(to, channel, from, false);
      }
      const bool chat = type == NMTChat || type == NMTLocalizedChat;
      // Text chat is also marked to go at once while the mission is not being played. Radio
      // messages and markers do not get that flag in any server state.
      const int flags = chat && GetServerState() != NSSPlaying ? kSendGuaranteed | kSendAtOnce : kSendGuaranteed;
      for (int player : to) SendToPlayer(player, message, type, flags);
      return true;
    }
    case NMTSelectPlayer: {
      const auto& select = static_cast<const NetworkMessageSelectPlayer&>(received);
      const NetworkId person{select.creator, select.id};
      // The person's owner gives it away; without a person the named player chooses himself.
      const int allowed = person.IsNull() ? select.player : FindOwner(person);
      // If player 3 owns the person, he may give it to player 5. With a null person, only player 5
      // himself or the host's client may send the selection for player 5.
      if (from != kHostPlayerId && from != allowed) {
        LogMessage("Server: player %d may not select a person for player %d", from, select.player);
        return true;
      }
      NetworkPlayerRecord* record = FindPlayer(select.player);
      if (!record) return true;
      NetworkId unit;
      // The last matching pair wins. If the person has no unit yet, unit stays null, and the
      // creation branch above fills in brainId when the unit arrives.
      for (const PersonUnitPair& pair : personUnitPairs) {
        if (pair.person == person) unit = pair.unit;
      }
      record->personId = person;
      record->brainId = unit;
      record->cameraPosition = select.position;
      // Clearing the time lets the next camera update through, since NMTUpdateClientInfo accepts
      // only a time greater than the stored one.
      record->cameraPositionTime = 0;
      const int named = record->player;
      // The named player is told of the selection before the ownership of person and unit is
      // changed in his favour. If he sent it himself, he needs no copy.
      if (named != from) SendToPlayer(named, message, type, kSendGuaranteed);
      if (!person.IsNull()) ChangeOwner(person, FindOwner(person), named);
      if (!unit.IsNull()) ChangeOwner(unit, FindOwner(unit), named);
      return true;
    }
    case NMTAttachPerson: {
      const auto& attach = static_cast<const NetworkMessageAttachPerson&>(received);
      // Only the server's table changes and nothing is sent on. Later selections of the new person
      // then lead to this unit.
      for (PersonUnitPair& pair : personUnitPairs) {
        if (pair.unit == Id(attach.unit)) pair.person = Id(attach.person);
      }
      return true;
    }
    case NMTUpdateClientInfo: {
      auto& camera = static_cast<const NetworkMessageUpdateClientInfo&>(received);
      NetworkPlayerRecord* record = FindPlayer(from);
      // Late or repeated camera messages are dropped: with 40 stored, a time of 40 is ignored and
      // 41 is taken.
      if (!record || camera.time <= record->cameraPositionTime) return true;
      record->cameraPosition = camera.cameraPosition;
      record->cameraPositionTime = camera.time;
      // The unit the player controls remotely is his to simulate.
      if (GetServerState() > NSSSendingMission && !record->remoteControlledId.IsNull()) {
        if (NetworkObjectInfo* info = FindObjectInfo(record->remoteControlledId)) {
          // A pending owner means a change is already under way. Camera messages keep coming, and
          // without this test each of them would ask for the same change again.
          if (info->owner != from && info->pendingOwner == 0) ChangeOwner(info->id, info->owner, from);
        }
      }
      return true;
    }
    case NMTOwnerChanged: {
      const auto& changed = static_cast<const NetworkMessageObjectIdWords&>(received);
      OnOwnerChanged(from, NetworkId{changed.creator, changed.id});
      return true;
    }
    case NMTDeleteObject: {
      const auto& deletion = static_cast<const NetworkMessageObjectIdWords&>(received);
      const NetworkId id{deletion.creator, deletion.id};
      // Only the owner may delete, so a deletion sent by a former owner is reported and not
      // carried out.
      if (FindOwner(id) != from) {
        ReportMessage("Server: Deletion of object %d:%d arrived from nonowner", id.creator, id.id);
        return true;
      }
      DeleteObject(id);
      return true;
    }
    case NMTDeleteCommand: {
      const auto& deletion = static_cast<const NetworkMessageDeleteCommand&>(received);
      const NetworkId id{deletion.creator, deletion.id};
      if (FindOwner(id) != from) {
        ReportMessage("Server: Deletion of object %d:%d arrived from nonowner", id.creator, id.id);
        return true;
      }
      // The object leaves the server's register before the others are told, and the number
      // returned by that call is the player left out of the relay.
      const int former = UnregisterObject(id);
      SendToStates(former, NCSMissionReceived, NCSDebriefingRead, message, type, kSendGuaranteed);
      return true;
    }
    case NMTForceDeleteObject: {
      const NetworkId id = Id(static_cast<const NetworkMessageForceDeleteObject&>(received).object);
      // Unlike the two deletions above, this one is also accepted from the host's client for
      // objects it does not own.
      if (FindOwner(id) != from && from != kHostPlayerId) {
        ReportMessage("Server: Deletion of object %d:%d arrived from nonowner", id.creator, id.id);
        return true;
      }
      UnregisterObject(id);
      SendToStates(from, NCSMissionReceived, NCSDebriefingRead, message, type, kSendGuaranteed);
      return true;
    }
    case NMTLoadedFromSave: {
      if (!isAdmin()) {
        LogMessage("Server: loaded-from-save of player %d ignored", from);
        return true;
      }
      // Counts only while the server is loading, so a message that comes at another stage neither
      // replays the list nor moves the server's state.
      if (GetServerState() != NSSLoadingGame) return true;
      for (const NetworkPlayerRecord& r : players) {
        // Players still short of NCSGameLoaded get every stored message in list order. The host's
        // own client is left out.
        if (r.player == kHostPlayerId || r.state >= NCSGameLoaded) continue;
        for (const JipMessage& m : initMessages) SendToPlayer(r.player, m.message, m.type, kSendGuaranteed);
      }
      // The state changes only after the replay, so the stored messages are sent before the
      // briefing begins.
      SetServerState(NSSBriefing);
      return true;
    }
    default:
      // Tells the caller that the relay has no rule for this type.
      return false;
  }
}
