// The server's dispatcher: every message a client sends arrives here.

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/session_message_records.hpp"
#include "session/network_server.hpp"

namespace {

// Types a client has no business sending to the server.
bool IsUnhandledOnServer(int32_t type) {
  static const int32_t kSingle[] = {15, 16, 61, 83, 119, 123, 150, 188, 190, 224, 239, 245, 252, 271, 273};
  static const int32_t kRanges[][2] = {{0, 4},     {8, 9},     {113, 114}, {153, 153}, {167, 169}, {174, 179},
                                       {194, 198}, {210, 212}, {236, 237}, {241, 242}};
  for (int32_t t : kSingle) {
    if (t == type) return true;
  }
  for (const auto& range : kRanges) {
    if (type >= range[0] && type <= range[1]) return true;
  }
  return false;
}

NetworkPlayerIdentity IdentityOfLogin(const NetworkMessageLogin& login) {
  NetworkPlayerIdentity identity;
  identity.player = login.dpnid;
  identity.id = login.id.CStr() ? login.id.CStr() : "";
  identity.name = login.name.CStr() ? login.name.CStr() : "";
  identity.face = login.face.CStr() ? login.face.CStr() : "";
  identity.squad = login.squad.CStr() ? login.squad.CStr() : "";
  identity.version = login.version;
  identity.build = login.build;
  return identity;
}

}  // namespace

void NetworkServer::OnMessage(int from, NetworkMessage& message, int32_t type) {
  if (received.size() < kReceivedKept) received.push_back(Received{from, type});
  if (!GetFormat(type)) {
    LogMessage("Server: Bad message %d(Type_%d) format", type, type);
    return;
  }
  // A record of another type than its slot claims is not read as that type.
  if (message.GetNetworkMessageType() != type) {
    LogMessage("Server: Bad message %d(Type_%d) format", type, type);
    return;
  }
  switch (type) {
    case NMTClientState: {
      // A state the catalogue does not have is a hostile or broken client's.
      const int state = static_cast<NetworkMessageClientState&>(message).clientState;
      if (state < NCSNone || state > NCSDebriefingRead) {
        LogMessage("Client state %d of player %d ignored", state, from);
        return;
      }
      // Past the login only once logged in: the login is where the ban lists are checked and
      // the identity made.
      if (state > NCSLoggedIn && !FindIdentity(from)) {
        LogMessage("Client state %d of player %d ignored: not logged in", state, from);
        return;
      }
      ChangeClientState(from, state);
      return;
    }
    case NMTPlayerClientState: {
      const auto& state = static_cast<NetworkMessagePlayerClientState&>(message);
      OnPlayerClientStateMessage(from, state.dpnid, state.clientState);
      return;
    }
    case NMTLogin:
      OnLogin(from, IdentityOfLogin(static_cast<NetworkMessageLogin&>(message)));
      return;
    case NMTPlayerRole: {
      // The requested contents of the slot; the index names the slot.
      auto& request = static_cast<NetworkMessagePlayerRole&>(message);
      NetworkPlayerRole role;
      role.side = request.side;
      role.group = request.group;
      role.unit = request.unit;
      role.vehicle = request.vehicle.CStr() ? request.vehicle.CStr() : "";
      for (int i = 0; i < request.turret.Size() && i < 16; i++) role.turret.push_back(request.turret[i]);
      role.leader = request.leader;
      role.player = request.player;
      role.flags = request.flags;
      role.description = request.description.CStr() ? request.description.CStr() : "";
      role.unitName = request.unitName.CStr() ? request.unitName.CStr() : "";
      role.lifeState = request.lifeState;
      OnPlayerRoleRequest(from, request.index, role);
      return;
    }
    case NMTPlayerRoleUpdate: {
      const auto& update = static_cast<NetworkMessagePlayerRoleUpdate&>(message);
      OnPlayerRoleUpdate(from, update.index, update.player, update.lifeState);
      return;
    }
    case NMTAskMissionFile: {
      // A client that has the mission's bank already is not sent it again.
      if (NetworkPlayerRecord* record = FindPlayer(from)) {
        record->missionBankSent = static_cast<NetworkMessageAskMissionFile&>(message).valid;
      }
      return;
    }
    case NMTNetworkCommandMsg: {
      const auto& command = static_cast<NetworkMessageNetworkCommand&>(message);
      OnNetworkCommand(from, command.type, command.content.Data(), command.content.Size());
      return;
    }
    case NMTVoteMission: {
      const auto& vote = static_cast<NetworkMessageVoteMission&>(message);
      OnVoteMission(from, vote.name.CStr() ? vote.name.CStr() : "", vote.diff.CStr() ? vote.diff.CStr() : "");
      return;
    }
    case NMTChat: {
      const auto& chat = static_cast<NetworkMessageChat&>(message);
      const char* text = chat.text.CStr();
      if (text && text[0] == '#') {
        OnChatCommand(from, text);
        return;  // a command is not relayed
      }
      break;
    }
    case 24:
      LogMessage("NMTAskForDamage obsolete");
      return;
    case 244:
      LogMessage("Unexpected on server");
      return;
    default:
      break;
  }
  if (IsUnhandledOnServer(type)) {
    LogMessage("Server: Unhandled user message Type_%d", type);
    return;
  }
  // Objects, game events, chat and the player messages go where they belong.
  RelayMessage(from, message, type);
}
