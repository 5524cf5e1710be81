// The server's players: connection, login with the ban lists, client states, kicks and leaving.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "config/strings/localized_format.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/session_message_records.hpp"
#include "session/network_server.hpp"
#include "session/server/ban_list.hpp"

namespace {

// A peer's text for a log line: control characters become '?'.
std::string PrintableText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative, count as below
    // 0x20 and turn every non-ASCII letter into question marks. A name holding a line feed, such
    // as A, line feed, B, becomes "A?B".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// Compares byte by byte. The casts are needed because tolower is undefined for negative values
// other than EOF.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Builds the login message that describes one player to another. CompleteLogin uses it in both
// directions, for the newcomer and for those already there. The ping and bandwidth figures are not
// copied.
Ref<NetworkMessage> LoginRecordOf(const NetworkPlayerIdentity& identity) {
  Ref<NetworkMessageLogin> login = new NetworkMessageLogin;
  login->dpnid = identity.player;
  login->playerid = identity.playerid;
  login->id = RStringCT(identity.id.c_str());
  login->name = RStringCT(identity.name.c_str());
  login->face = RStringCT(identity.face.c_str());
  login->squad = RStringCT(identity.squad.c_str());
  login->clientState = identity.state;
  login->version = identity.version;
  login->build = identity.build;
  return login.GetRef();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Connection

void NetworkServer::OnPlayerConnected(int player, bool modsEqual, const char* name, const char* mods) {
  // The transport compares the mod lists when the session requires equal mods; the server's
  // own announcement of a difference comes with the mod display.
  (void)modsEqual;
  (void)mods;
  CheckAndCreatePlayer(player, false, name ? name : "");
}

void NetworkServer::CheckAndCreatePlayer(int player, bool privateSlot, const std::string& name) {
  // A refused player has neither a record nor an identity yet, so the kick bypasses KickOff, which
  // does its bookkeeping in those two.
  if (locked_) {
    TransportKickOff(player, kKickReasonLocked, nullptr);
    return;
  }
  CreatePlayer(player, privateSlot, name);
}

// Names are compared without regard to case, and the player's own record is ignored so that he
// does not collide with himself. If "wolf" is listed, "Wolf" becomes "Wolf (2)", and if that is
// taken too, "Wolf (3)".
std::string NetworkServer::UniquePlayerName(int player, const std::string& name) const {
  auto taken = [&](const std::string& candidate) {
    for (const NetworkPlayerRecord& r : players) {
      if (r.player != player && EqualNoCase(r.name, candidate)) return true;
    }
    return false;
  };
  if (!taken(name)) return name;
  // At most one candidate per listed player can be taken: the loop ends.
  for (int n = 2;; n++) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), " (%d)", n);
    const std::string candidate = name + suffix;
    if (!taken(candidate)) return candidate;
  }
}

// Sets up the record and sends the first messages. The order matters to the client: formats, then
// his state, then the greeting with the name that he finally got.
NetworkPlayerRecord* NetworkServer::CreatePlayer(int player, bool privateSlot, const std::string& requested) {
  const std::string given = configLoaded && player == kHostPlayerId ? std::string("__SERVER__") : requested;
  const std::string name = UniquePlayerName(player, given);
  // A repeated call for a listed player returns his record as it is and sends nothing again.
  if (NetworkPlayerRecord* existing = FindPlayer(player)) return existing;
  NetworkPlayerRecord& record = AddPlayer(player, name);
  record.state = NCSCreated;
  record.privateSlot = privateSlot;
  // 0 starts the message of the day at its first line and -1 means that there is none to show. The
  // host gets none, and neither does anybody without a loaded config or with an empty text.
  record.motdIndex = configLoaded && player != kHostPlayerId && !motd.empty() ? 0 : -1;

  // The formats first: the client decodes everything else with them.
  for (int32_t type = 4; type < kMessageTypeCount; type++) {
    const NetworkMessageFormatBase* format = LocalMessageFormat(type);
    // Types without a local format are passed over, so the client is told only of formats that
    // exist here.
    if (!format) continue;
    Ref<NetworkMessageMsgFormat> message = new NetworkMessageMsgFormat;
    TransferFormatToMessage(*format, type, *message);
    SendToPlayer(player, message.GetRef(), NMTMsgFormat, kSendGuaranteed);
  }
  SetClientState(player, NCSConnected);

  Ref<NetworkMessagePlayer> greeting = new NetworkMessagePlayer;
  greeting->player = player;
  greeting->name = RStringCT(name.c_str());
  greeting->server = name == "__SERVER__";
  greeting->sigVerRequired = signatureLevel;
  SendToPlayer(player, greeting.GetRef(), NMTPlayer, kSendGuaranteed);

  if (player != kHostPlayerId) LocalizedChatToAll("STR_MP_CONNECTING", name);
  if (configLoaded) {
    if (greeting->server) {
      LogConsole("%s", LocalizeString("STR_DS_SERVER_CLIENT_READY").CStr());
    } else {
      const RStringCT argument(name.c_str());
      LogConsole("%s", FormatLocalizedText(LocalizeString("STR_MP_CONNECTING").CStr(), &argument, 1).CStr());
    }
  }
  // The record is looked up again because the reference from AddPlayer may not outlive a change of
  // the player list during the sends above. The result is null if the player is no longer listed.
  return FindPlayer(player);
}

// ---------------------------------------------------------------------------------------------
// Client states

void NetworkServer::SetClientState(int player, int state) {
  // The state is kept twice, in the record and in the identity. Before the login is complete only
  // the record exists, so either may be missing. The messages below go out in any case.
  if (NetworkPlayerRecord* record = FindPlayer(player)) {
    record->state = state;
    // Being back at role assignment before the game loads withdraws the mark for the game start.
    if (state == NCSRoleAssigned && serverState_ < NSSLoadingGame) record->gameStartMark = false;
  }
  if (NetworkPlayerIdentity* identity = FindIdentity(player)) identity->state = state;
  Ref<NetworkMessageClientState> own = new NetworkMessageClientState;
  own->clientState = state;
  SendToPlayer(player, own.GetRef(), NMTClientState, kSendGuaranteed);
  Ref<NetworkMessagePlayerClientState> notice = new NetworkMessagePlayerClientState;
  notice->dpnid = player;
  notice->clientState = state;
  // The size and the element are read afresh on each pass, so no iterator is held across a send.
  // Players still in NCSCreated are left out: they have not been sent all the formats yet and
  // could not decode the notice.
  for (size_t i = 0; i < players.size(); i++) {
    if (players[i].player != player && players[i].state > NCSCreated) {
      SendToPlayer(players[i].player, notice.GetRef(), NMTPlayerClientState, kSendGuaranteed);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Login

void NetworkServer::OnLogin(int from, const NetworkPlayerIdentity& received) {
  NetworkPlayerIdentity identity = received;
  identity.player = from;  // a login speaks only for its sender
  if (from != kHostPlayerId) {
    // The list is loaded from its file at each login except the host's, so an entry that Ban has
    // just written counts at the next login without a restart.
    LoadBanList(BanFilePath(), banList);
    auto listed = [&](const std::vector<std::string>& list) {
      return std::find(list.begin(), list.end(), identity.id) != list.end();
    };
    // At this point the player has a record but normally no identity, so KickOff removes him
    // without a chat announcement.
    if (listed(banList) || listed(profileBanList)) {
      KickOff(from, kKickReasonBanned, nullptr);
      return;
    }
  }
  // Squad files are fetched with the squad support; until then a login is ready at once.
  PendingLogin pending;
  // The login is only queued here. The player has no identity, number or login broadcast until
  // CompleteLogin handles the entry.
  pending.identity = identity;
  pendingLogins.push_back(pending);

  // The newcomer gets the clock and the present game master right away, without waiting for his
  // login to complete.
  serverTime = static_cast<int32_t>(NowMs());
  Ref<NetworkMessageServerTime> time = new NetworkMessageServerTime;
  time->serverTime = serverTime;
  time->endTime = missionEndTime;
  SendToPlayer(from, time.GetRef(), NMTServerTime, kSendGuaranteed | kSendAtOnce);
  Ref<NetworkMessageServerAdmin> admin = new NetworkMessageServerAdmin;
  admin->admin = gameMasterVoted;
  admin->gameMaster = gameMaster;
  SendToPlayer(from, admin.GetRef(), NMTServerAdmin, kSendGuaranteed);
}

// Hundreds are the major part and the rest is padded to two digits: 160 gives "1.60" and 5 gives
// "0.05". The abs keeps a second minus sign out of the text, so -160 gives "-1.60". Zero stands
// for an unknown version.
std::string NetworkServer::VersionText(int version) {
  if (version == 0) return "?.??";
  char text[24];
  std::snprintf(text, sizeof(text), "%d.%02d", version / 100, std::abs(version % 100));
  return text;
}

// Turns a queued login into a listed identity. The player may have left while it waited, in which
// case his record is gone and nothing happens.
void NetworkServer::CompleteLogin(const NetworkPlayerIdentity& login) {
  const NetworkPlayerRecord* record = FindPlayer(login.player);
  if (!record) return;
  const int player = login.player;
  if (FindIdentity(player)) return;  // a second login of one player changes nothing
  NetworkPlayerIdentity identity = login;
  identity.playerid = nextPlayerNumber++;
  // The name comes from the record, where UniquePlayerName has already settled it, and not from
  // the login. Otherwise two players could end up with the same name.
  identity.name = record->name;
  identity.state = NCSConnected;
  // Fixed starting figures, which replace whatever the login carried.
  identity.minPing = 10;
  identity.avgPing = 100;
  identity.maxPing = 1000;
  identity.minBandwidth = 14;
  identity.avgBandwidth = 28;
  identity.maxBandwidth = 33;
  // He must be in the list before the loops below, since the second one is what sends him his own
  // login. With A and B logged in, C receives A, B and then himself, while A and B receive C.
  identities.push_back(identity);

  // The new player learns the others, then everybody (himself included) learns him.
  for (const NetworkPlayerIdentity& other : identities) {
    if (other.player != player) SendToPlayer(player, LoginRecordOf(other), NMTLogin, kSendGuaranteed);
  }
  for (size_t i = 0; i < identities.size(); i++) {
    SendToPlayer(identities[i].player, LoginRecordOf(identity), NMTLogin, kSendGuaranteed);
  }
  Ref<NetworkMessageServerState> state = new NetworkMessageServerState;
  state->serverState = serverState_;
  SendToPlayer(player, state.GetRef(), NMTServerState, kSendGuaranteed);

  if (player != kHostPlayerId) {
    LocalizedChatToAll("STR_MP_CONNECT", identity.name);
    // The min can only bring the next broadcast forward: one due in 2 seconds stays, one due in 20
    // moves to 5.
    nextIdentityBroadcast = std::min<int64_t>(nextIdentityBroadcast, NowMs() + 5000);
    if (configLoaded) {
      // The client's own texts: control characters would start forged lines in the logs.
      const std::string name = PrintableText(identity.name), id = PrintableText(identity.id);
      const RStringCT arguments[2] = {RStringCT(name.c_str()), RStringCT(id.c_str())};
      LogConsole("%s", FormatLocalizedText(LocalizeString("STR_DS_PLAYER_CONNECTED").CStr(), arguments, 2).CStr());
    }
    // Version 1.60 gets the configured file checks with the integrity questions.
    if (identity.version != 160) ReportIntegrityFailure(player, 0, VersionText(identity.version).c_str(), true);
  }
}

// ---------------------------------------------------------------------------------------------
// Kicks

int NetworkServer::TransportKickReason(int reason) {
  // Translates the server's reasons into the transport's numbers. The two series do not run in
  // parallel: 2 has no case of its own and gives 9, like any unknown reason.
  switch (reason) {
    case 0: return 2;
    case 1: return 3;
    case 3: return 4;
    case 4: return 5;
    case 5: return 6;
    default: return 9;
  }
}

void NetworkServer::KickOff(int player, int reason, const char* text) {
  // Only a plain kick and a ban are announced in the chat. For other reasons the format is null
  // and the player goes without a public message.
  const char* format = reason == kKickReasonKicked ? "STR_MP_KICKED" : reason == kKickReasonBanned ? "STR_MP_BANNED" : nullptr;
  if (NetworkPlayerIdentity* identity = FindIdentity(player)) {
    // A kick that is already under way makes further ones return here, so the announcement appears
    // once and the kick time is not moved.
    if (identity->kicked) return;
    if (format) LocalizedChatToAll(format, identity->name);
    identity->kicked = true;
    identity->kickTime = NowMs() + 15000;
  }
  LogMessage("Player %s kicked off (%d)", FindIdentity(player) ? FindIdentity(player)->name.c_str() : "<no>", reason);
  // This second mark covers players without an identity, whose kick the check above cannot see.
  if (NetworkPlayerRecord* record = FindPlayer(player)) {
    if (record->kicked) return;  // the transport has it already
    record->kicked = true;
  }
  // This ends in DestroyPlayer, which erases the record and the identity. Pointers to either, here
  // or in a caller, must not be used afterwards.
  TransportKickOff(player, TransportKickReason(reason), text);
}

// The removal happens inside this call, so a caller walking the player list has to collect the ids
// first, as KickForSaveLoad does.
void NetworkServer::TransportKickOff(int player, int transportReason, const char* text) {
  // Without a transport nobody reports the player's end: he leaves at once.
  DestroyPlayer(player);
}

void NetworkServer::Ban(int player) {
  // Without an identity there is no id to write down, and the player is merely kicked. The entry
  // has to be made before KickOff, because that call erases the identity it is read from.
  if (NetworkPlayerIdentity* identity = FindIdentity(player)) {
    std::vector<std::string> list;
    // The present file is read, extended and written back, so the entries already in it are kept.
    // The search avoids a duplicate. A failed write is logged and does not stop the kick.
    LoadBanList(BanFilePath(), list);
    if (std::find(list.begin(), list.end(), identity->id) == list.end()) list.push_back(identity->id);
    if (!SaveBanList(list, BanFilePath())) LogMessage("Cannot write the ban list %s", BanFilePath().c_str());
  }
  KickOff(player, kKickReasonBanned, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Leaving

void NetworkServer::DestroyPlayer(int player) {
  if (player == kHostPlayerId) {
    LogMessage("Not implemented.");
    return;
  }
  // Name, person and game master status are copied now, because the record is erased halfway
  // through and the later steps still need them.
  const NetworkPlayerRecord* record = FindPlayer(player);
  const bool wasGameMaster = player == gameMaster;
  const std::string name = record ? record->name : std::string();
  const NetworkId personId = record ? record->personId : NetworkId{};
  // The mission's handler of a player who leaves the game.
  if (record && record->state == NCSBriefingRead) RunPlayerDisconnected(player);
  if (record) {
    LocalizedChatToAll("STR_MP_DISCONNECT", name);
    if (configLoaded) {
      const RStringCT argument(name.c_str());
      LogConsole("%s", FormatLocalizedText(LocalizeString("STR_MP_DISCONNECT").CStr(), &argument, 1).CStr());
    }
    players.erase(std::remove_if(players.begin(), players.end(),
                                 [&](const NetworkPlayerRecord& r) { return r.player == player; }),
                  players.end());
    // With nobody left the numbering starts over at 2. Votes also end when a server with a config
    // is down to one record.
    if (players.empty()) {
      nextPlayerNumber = 2;
      votes.clear();
    } else if (configLoaded && players.size() == 1) {
      votes.clear();
    }
  }
  // This must follow the erasure: CleanupPlayer asks FindPlayer whether a pending owner is still
  // here, and the leaver must no longer be found, or his objects could be handed back to him.
  CleanupPlayer(player, personId);
  if (configLoaded) {
    votes.erase(std::remove_if(votes.begin(), votes.end(), [&](const ServerVote& v) { return v.player == player; }),
                votes.end());
  }
  // His roles return to player 1, and each one is announced to the players who are ready.
  for (NetworkPlayerRole& role : roles) {
    if (role.player != player) continue;
    role.player = 1;
    Ref<NetworkMessagePlayerRoleUpdate> update = new NetworkMessagePlayerRoleUpdate;
    update->index = role.index;
    update->player = role.player;
    SendToAllReady(update.GetRef(), NMTPlayerRoleUpdate);
  }
  // A player who leaves before his login completes has no identity, so the others, who never
  // received his login, get no logout either.
  if (FindIdentity(player)) {
    identities.erase(std::remove_if(identities.begin(), identities.end(),
                                    [&](const NetworkPlayerIdentity& i) { return i.player == player; }),
                     identities.end());
    if (FindPlayer(player)) {
      LogMessage("Server error: identity deleted, player info still exist (%s, id %d)", name.c_str(), player);
    }
    Ref<NetworkMessageLogout> logout = new NetworkMessageLogout;
    logout->dpnid = player;
    for (size_t i = 0; i < identities.size(); i++) {
      SendToPlayer(identities[i].player, logout.GetRef(), NMTLogout, kSendGuaranteed);
    }
  }
  // The role falls back to 1 and the lock is lifted, since otherwise a server locked by the
  // departed game master would go on refusing everybody.
  if (configLoaded && wasGameMaster) {
    gameMaster = 1;
    SetLocked(false);  // the transport's session flags follow
    if (serverState_ == NSSSelectingMission && nextMission == "?") nextMission.clear();
    AnnounceGameMaster();
  }
}

void NetworkServer::CleanupPlayer(int player, const NetworkId& personId) {
  // The objects he simulated go to the owner they were being handed to when that one is
  // still here, else to player 2.
  std::vector<Ref<NetworkObjectInfo>> infos;
  // The table is copied into a list of Refs first. The cursor is thus finished before any message
  // goes out, and each record stays alive during the work below.
  uint32_t cursor = 0;
  Ref<NetworkObjectInfo> info;
  while (objectInfos.getNext(cursor, info)) infos.push_back(info);
  for (const Ref<NetworkObjectInfo>& i : infos) {
    // This and the slot loop run for every object, since the leaver may have been a receiver or an
    // earlier sender of objects that he does not own.
    RemovePlayerObjectInfo(*i, player);
    for (NetworkUpdateSlot& slot : i->updates) {
      if (slot.sender == player) slot = NetworkUpdateSlot();
    }
    // An object that was only being handed to him is left alone. Its owner's answer is still to
    // come, and OnOwnerChanged will find the target gone and use the fallback owner.
    if (i->owner != player) continue;
    const int pending = i->pendingOwner;
    i->owner = pending != 0 && FindPlayer(pending) ? pending : kObjectFallbackOwner;
    // No answer will come from the player who left. If this stayed set, SendToOwner would go on
    // queuing messages for the object.
    i->pendingOwner = 0;
    Ref<NetworkMessageChangeOwner> change = new NetworkMessageChangeOwner;
    change->creator = i->id.creator;
    change->id = i->id.id;
    change->owner = i->owner;
    // True marks a change forced by a departure. The ordinary hand-over sends false.
    change->disconnected = true;
    SendToPlayer(i->owner, change.GetRef(), NMTChangeOwner, kSendGuaranteed);
    std::vector<Ref<WaitingMessageInfo>> waiting;
    // As in OnOwnerChanged, the held messages follow the notice, so the new owner knows that the
    // object is his when they arrive.
    waiting.swap(i->waitingMessages);
    for (const Ref<WaitingMessageInfo>& w : waiting) SendToPlayer(i->owner, w->message, w->type, kSendGuaranteed);
  }
  // The records in objects keep an owner and update slots of their own, so the same rule is
  // applied to them. A record whose creator is 0 changes hands without a notice.
  for (NetworkServerObject& object : objects) {
    for (int slot = 0; slot < 3; slot++) {
      if (object.updateSender[slot] != player) continue;
      object.updateSender[slot] = kObjectFallbackOwner;
      object.updates[slot] = NetworkServerMessage();
    }
    if (object.owner == player) {
      const int pending = object.pendingOwner;
      object.owner = pending != 0 && pending != player && FindPlayer(pending) ? pending : kObjectFallbackOwner;
      object.pendingOwner = 0;
      if (object.creator != 0) {
        Ref<NetworkMessageChangeOwner> change = new NetworkMessageChangeOwner;
        change->creator = object.creator;
        change->id = object.number;
        change->owner = object.owner;
        change->disconnected = true;
        SendToPlayer(object.owner, change.GetRef(), NMTChangeOwner, kSendGuaranteed);
      }
    }
  }
  Ref<NetworkMessageCleanupPlayer> cleanup = new NetworkMessageCleanupPlayer;
  cleanup->dpnid = player;
  (void)personId;  // the person's id words come with the object map
  SendToPlayer(kHostPlayerId, cleanup.GetRef(), NMTCleanupPlayer, kSendGuaranteed);
}

void NetworkServer::AnnounceGameMaster() {
  for (NetworkPlayerIdentity& identity : identities) {
    // Both bits are cleared for everybody, so a former game master loses his. The present one then
    // gets 2 if he was voted in and 4 if not: flags of 7 become 1 and then 3 or 5.
    identity.flags &= ~(2 | 4);
    if (identity.player != gameMaster) continue;
    identity.flags |= gameMasterVoted ? 2 : 4;
    Ref<NetworkMessageServerAdmin> admin = new NetworkMessageServerAdmin;
    admin->admin = gameMasterVoted;
    admin->gameMaster = gameMaster;
    SendToPlayer(identity.player, admin.GetRef(), NMTServerAdmin, kSendGuaranteed);
  }
  // The changed flags reach the other players with the identity broadcast, which is brought
  // forward to at most one second from now.
  nextIdentityBroadcast = std::min<int64_t>(nextIdentityBroadcast, NowMs() + 1000);
}

// ---------------------------------------------------------------------------------------------
// Creator ids, save loads and the disconnect handler

void NetworkServer::AssignNewCreatorIds() {
  std::vector<int> order;
  for (const NetworkPlayerRecord& r : players) order.push_back(r.player);
  for (int player : order) {
    Ref<NetworkMessageChangeCreatorId> change = new NetworkMessageChangeCreatorId;
    // The numbers come from the counter that CompleteLogin uses for player ids, so the two do not
    // overlap. With the counter at 7 and three players they get 7, 8 and 9, and the next login
    // gets 10. The playerid in the identities is not changed.
    change->creator = nextPlayerNumber++;
    SendToPlayer(player, change.GetRef(), NMTChangeCreatorId, kSendGuaranteed);
  }
}

void NetworkServer::KickForSaveLoad(int build) {
  std::vector<int> kick;
  for (const NetworkPlayerRecord& r : players) {
    if (r.player == kHostPlayerId) continue;
    const NetworkPlayerIdentity* identity = FindIdentity(r.player);
    // A build of 0 or less kicks everybody but the host. Otherwise only a known, older build is
    // kicked: for 100, a client with 99 goes, while 100 and -1 stay, as does a player without an
    // identity.
    if (build <= 0 || (identity && identity->build >= 0 && identity->build < build)) kick.push_back(r.player);
  }
  // Kicking erases records from the player list, so it cannot be done in the loop above.
  for (int player : kick) KickOff(player, kKickReasonLocked, "Game Loaded from MP Save, please reconnect!");
}

void NetworkServer::RunPlayerDisconnected(int player) { RunUserHandler(onUserDisconnected, player); }

void NetworkServer::RunPlayerDisconnectedForAll() {
  std::vector<int> playing;
  for (const NetworkPlayerRecord& r : players) {
    // The same condition as in DestroyPlayer: the handler concerns only players who were in the
    // game. The ids are collected first, so the user's handler does not run while the list is
    // being walked.
    if (r.state == NCSBriefingRead) playing.push_back(r.player);
  }
  for (int player : playing) RunPlayerDisconnected(player);
}
