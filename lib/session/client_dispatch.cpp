// The client's receive entry: every message the server sent to this client, one at a time in
// the order the transport delivered them. The entry checks come first (nothing after the
// server's disconnection, nothing without a format), then the state gate of the in-game
// messages, then the owner check: creations come only from the server, and updates, seat and
// turret-gunner changes only from the object's owner, which a machine never is for an object it
// owns itself.

#include <algorithm>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/game_message_records.hpp"
#include "session/network_client.hpp"

namespace {

constexpr size_t kMaxHandledRecords = 4096;

// The kinds of ids of the message catalogue as the client treats them.
enum class ClientMessageKind : uint8_t {
  kIgnored,    // accepted and dropped unread
  kUnhandled,  // the unhandled line
  kApplied,    // a handler of the session's own
  kOther,      // applied by the game's own parts, none of them the session's
  kCreate,     // a remote object's creation
  kUpdate0,    // updates of a remote object by class
  kUpdate1,
  kUpdate2,
};

struct ClientMessageTable {
  ClientMessageKind kind[kMessageTypeCount];
  bool gated[kMessageTypeCount];
};

void SetKind(ClientMessageTable& table, std::initializer_list<int> ids, ClientMessageKind kind, bool gated) {
  for (const int id : ids) {
    table.kind[id] = kind;
    table.gated[id] = gated;
  }
}

void SetRange(ClientMessageTable& table, int first, int last, ClientMessageKind kind, bool gated) {
  for (int id = first; id <= last; id++) {
    table.kind[id] = kind;
    table.gated[id] = gated;
  }
}

ClientMessageTable BuildTable() {
  ClientMessageTable t{};
  // Every id answers to the game's parts unless listed below.
  SetRange(t, 0, kMessageTypeCount - 1, ClientMessageKind::kOther, false);
  using K = ClientMessageKind;
  SetKind(t, {0, 3, 19, 21, 23, 83, 86, 113, 114, 150, 151, 164, 165, 166, 170, 171, 172, 177, 178, 179, 193, 199,
              209, 223, 224, 236, 238, 241, 242, 243, 250, 270, 272},
          K::kUnhandled, false);
  SetKind(t, {139, 152, 190}, K::kIgnored, false);
  SetKind(t, {1, 2, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18, 20, 22, 118, 123, 127, 136, 147, 153, 188, 194, 195, 212, 219,
              237, 239, 240, 245, 252, 273},
          K::kApplied, false);
  // The in-game rows.
  SetKind(t, {10, 11, 61, 64, 65, 117, 138, 189, 220, 221, 222, 230, 231, 232, 233, 234, 235, 248, 249, 251, 253,
              254, 255, 274, 275},
          K::kOther, true);
  SetRange(t, 24, 49, K::kOther, true);
  SetRange(t, 129, 135, K::kOther, true);
  SetRange(t, 141, 145, K::kOther, true);
  SetRange(t, 154, 162, K::kOther, true);
  SetRange(t, 167, 169, K::kOther, true);
  SetRange(t, 173, 176, K::kOther, true);
  SetRange(t, 213, 218, K::kOther, true);
  SetRange(t, 227, 229, K::kOther, true);
  SetRange(t, 257, 266, K::kOther, true);
  SetKind(t, {66, 68, 71, 74, 76, 77, 78, 79, 81, 84, 88, 90, 92, 126, 148, 181, 186, 187, 192, 201, 267}, K::kCreate,
          false);
  SetKind(t, {67, 69, 72, 73, 75, 80, 82, 85, 87, 89, 91, 93, 94, 95, 96, 97, 98, 100, 101, 103, 104, 106, 108, 110,
              111, 115, 121, 137, 140, 149, 202, 246, 268},
          K::kUpdate0, true);
  SetKind(t, {70, 99, 102, 105, 107, 109, 112, 116, 122, 203, 247}, K::kUpdate1, true);
  SetKind(t, {124, 125, 225}, K::kUpdate2, true);
  return t;
}

const ClientMessageTable& Table() {
  static const ClientMessageTable table = BuildTable();
  return table;
}

// The vehicle of a seat change (get in, change position) or of a turret gunner's fire: the
// server passes these to the vehicle's owner, so the vehicle must be one this machine owns.
bool SeatOrGunnerVehicle(NetworkMessage& message, int32_t type, NetworkId& out) {
  NetworkIdField vehicle;
  if (auto* getIn = type == NMTAskForGetIn ? dynamic_cast<NetworkMessageAskForGetIn*>(&message) : nullptr) {
    vehicle = getIn->vehicle;
  } else if (auto* change = type == NMTAskForChangePosition ? dynamic_cast<NetworkMessageAskForChangePosition*>(&message)
                                                             : nullptr) {
    vehicle = change->vehicle;
  } else if (auto* fire = type == NMTAskForFireWeapon ? dynamic_cast<NetworkMessageAskForFireWeapon*>(&message)
                                                       : nullptr) {
    vehicle = fire->vehicle;
  } else {
    return false;
  }
  out = NetworkId{vehicle.creator, vehicle.id};
  return true;
}

}  // namespace

void NetworkClient::OnMessage(int from, NetworkMessage& message, int32_t type) {
  if (!receiving_) return;
  if (type < 0 || type >= kMessageTypeCount || !GetFormat(type)) {
    ReportMessage("Client: Bad message %d(Type_%d) format", type, type);
    return;
  }
  // The recent ones only: a session handles messages for as long as it runs.
  if (handled_.size() >= kMaxHandledRecords) handled_.erase(handled_.begin(), handled_.begin() + kMaxHandledRecords / 2);
  handled_.push_back(Handled{from, type});
  const ClientMessageTable& table = Table();
  const ClientMessageKind kind = table.kind[type];
  if (table.gated[type] && !IsInGame()) {
    LogMessage("Client: Type_%d dropped outside the game (state %s)", type, NetworkClientStateName(clientState_));
    return;
  }
  // Every message of a client comes from the server; the host's own client hears its server
  // as player 1 too.
  if (from != kNetworkServerPlayer) {
    LogMessage("Client: message Type_%d from player %d ignored, only the server sends to a client", type, from);
    return;
  }
  switch (kind) {
    case ClientMessageKind::kIgnored:
    case ClientMessageKind::kOther:
      if (kind == ClientMessageKind::kOther && type == NMTChangeOwner) {
        OnChangeOwner(message);
        return;
      }
      if (kind == ClientMessageKind::kOther &&
          (type == NMTMarkerCreate || type == NMTMarkerDelete || type == NMTWaypointCreate ||
           type == NMTWaypointUpdate || type == NMTWaypointDelete || type == NMTWaypointsCopy)) {
        OnGameEvent(message, type);
        return;
      }
      if (auto* forced = kind == ClientMessageKind::kOther && type == NMTForceDeleteObject
                             ? dynamic_cast<NetworkMessageForceDeleteObject*>(&message)
                             : nullptr) {
        // Whoever owns it: a local record goes without a message, and the object is destroyed.
        const NetworkId id{forced->object.creator, forced->object.id};
        if (Ref<Object> object = id.creator != 0 ? GetObject(id) : nullptr) {
          RemoveLocalObject(id);
          object->DestroyObject();
        }
        return;
      }
      if (auto* deleted = kind == ClientMessageKind::kOther && type == NMTDeleteObject
                              ? dynamic_cast<NetworkMessageObjectIdWords*>(&message)
                              : nullptr) {
        RemoteObjectDestroyed(NetworkId{deleted->creator, deleted->id});
        return;
      }
      if (NetworkId vehicle; kind == ClientMessageKind::kOther && SeatOrGunnerVehicle(message, type, vehicle) &&
                             FindLocalObject(vehicle) == nullptr) {
        LogMessage("Client: Type_%d for vehicle %d:%d that this machine does not own is ignored", type,
                   vehicle.creator, vehicle.id);
      }
      return;
    case ClientMessageKind::kUnhandled:
      LogMessage("Client: Unhandled user message Type_%d", type);
      return;
    case ClientMessageKind::kCreate:
      CreateRemoteObject(message, type);
      return;
    case ClientMessageKind::kUpdate0:
      OnUpdateMessage(message, type, 0);
      return;
    case ClientMessageKind::kUpdate1:
      OnUpdateMessage(message, type, 1);
      return;
    case ClientMessageKind::kUpdate2:
      OnUpdateMessage(message, type, 2);
      return;
    case ClientMessageKind::kApplied:
      break;
  }
  switch (type) {
    case NMTMsgFormat: {
      // The host's own client uses the local table.
      auto* format = dynamic_cast<NetworkMessageMsgFormat*>(&message);
      if (formats_ && format && format->index >= 4 && format->index < kMessageTypeCount) formats_->Receive(*format);
      break;
    }
    case NMTPlayer:
      OnPlayerMessage(message);
      break;
    case NMTServerState:
      if (auto* m = dynamic_cast<NetworkMessageServerState*>(&message)) OnServerState(m->serverState);
      break;
    case NMTClientState:
      if (auto* m = dynamic_cast<NetworkMessageClientState*>(&message)) OnClientStateChanged(m->clientState);
      break;
    case NMTPlayerClientState: {
      auto* record = dynamic_cast<NetworkMessagePlayerClientState*>(&message);
      if (!record) break;
      auto& m = *record;
      if (PlayerIdentity* identity = FindIdentity(m.dpnid)) identity->clientState = m.clientState;
      break;
    }
    case NMTLogin:
      OnLoginMessage(message);
      break;
    case NMTLogout: {
      auto* logout = dynamic_cast<NetworkMessageLogout*>(&message);
      if (!logout) break;
      const int32_t dpnid = logout->dpnid;
      const auto it = std::find_if(identities_.begin(), identities_.end(),
                                   [&](const PlayerIdentity& identity) { return identity.dpnid == dpnid; });
      if (it != identities_.end()) identities_.erase(it);
      break;
    }
    case NMTSquad: {
      auto* record = dynamic_cast<NetworkMessageSquad*>(&message);
      if (!record) break;
      auto& m = *record;
      for (const Ref<SquadIdentity>& squad : squads_) {
        if (squad->id == m.id) return;  // a known squad stays as it is
      }
      Ref<SquadIdentity> squad = new SquadIdentity;
      MessageTransferContext context(&message, 0, false);
      if (TransferSucceeded(squad->TransferMsg(context))) squads_.push_back(squad);
      break;
    }
    case NMTSetSpeaker:
      LogMessage("Network message 'SetSpeaker' not implemented!");
      break;
    case NMTMissionHeader:
      OnMissionHeaderMessage(message);
      break;
    case NMTPlayerRole:
      OnPlayerRoleMessage(message);
      break;
    case NMTPlayerRoleUpdate: {
      auto* record = dynamic_cast<NetworkMessagePlayerRoleUpdate*>(&message);
      if (!record) break;
      auto& m = *record;
      if (m.index >= 0 && m.index < static_cast<int32_t>(roles_.size())) {
        roles_[static_cast<size_t>(m.index)].player = m.player;
        roles_[static_cast<size_t>(m.index)].lifeState = m.lifeState;
      }
      break;
    }
    case NMTMissionParams:
      OnMissionParamsMessage(message);
      break;
    case NMTTransferFile:
      OnTransferFile(message);
      break;
    case NMTTransferMissionFile:
      OnTransferMissionFile(message);
      break;
    case NMTNetworkCommandMsg:
      OnNetworkCommand(message);
      break;
    case NMTPlayerUpdate: {
      auto* record = dynamic_cast<NetworkMessagePlayerUpdate*>(&message);
      if (!record) break;
      auto& m = *record;
      if (PlayerIdentity* identity = FindIdentity(m.dpnid)) {
        MessageTransferContext context(&message, 1, false);
        identity->TransferMsg(context);
      }
      break;
    }
    case NMTUpdateClientInfo:
      LogMessage("Unexpected on client");
      break;
    case NMTRemoteMuteList:
      // The voice recipients come with the voice system; the list is kept with the identities'
      // records until then.
      break;
    case NMTDisconnect:
      OnDisconnectMessage(message);
      break;
    case NMTServerTime: {
      auto* record = dynamic_cast<NetworkMessageServerTime*>(&message);
      if (!record) break;
      auto& m = *record;
      serverTime_ = m.serverTime;
      serverEndTime_ = m.endTime;
      serverTimeOffset_ = static_cast<int32_t>(AppTickCount()) - m.serverTime;
      break;
    }
    case NMTServerTimeout:
      if (auto* m = dynamic_cast<NetworkMessageServerTimeout*>(&message)) serverTimeout = m->timeout;
      break;
    case NMTMissionStats: {
      auto* record = dynamic_cast<NetworkMessageMissionStats*>(&message);
      if (!record) break;
      auto& m = *record;
      objectsToCreate_[0] = objectsToCreate_[1] = m.toCreate;
      objectsToUpdate_[0] = objectsToUpdate_[1] = m.toUpdate;
      updatesExpected_ = m.toUpdate;
      break;
    }
    case NMTCustomFileList:
    case NMTDeleteCustomFiles:
      OnCustomFiles(message, type);
      break;
    default:
      // The other rows (team switch into a unit, voting progress, the server admin, the
      // creator id, player clean-up) belong to the game's parts that apply them.
      break;
  }
}
