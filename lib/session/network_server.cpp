/*
 * Reacts to the client states that players report and times out their pending signature requests.
 * A state message enters through OnMessage, is checked for sender and range, and reaches
 * ChangeClientState, which stores the state, tells the other players and runs the step bound to
 * it; a join into a running session makes it call itself for the next state. Signature checks take
 * a separate path from CheckSignatureTimeouts, which pauses or purges player by player. Both paths
 * work on the players list, and calls made on the way may remove a player, which is why records
 * are looked up again by id.
 */
#include "session/network_server.hpp"

#include <algorithm>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "mission/mission_state.hpp"
#include "platform/os/file.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"

namespace {

bool IsLoadingState(int state) {
  return state == NCSRoleAssigned || state == NCSMissionReceived || state == NCSGameLoaded;
}

// True for the types that SendAllObjects leaves out of its first pass, because their messages may
// refer to objects created there.
bool IsAICreation(int type) {
  switch (type) {
    case NMTCreateAICenter:
    case NMTCreateAIGroup:
    case NMTCreateAISubgroup:
    case NMTCreateAIBrain:
    case NMTCreateAIUnit:
    case NMTCreateAIAgent:
    case NMTCreateCommand:
      return true;
    default:
      return false;
  }
}

}  // namespace


// ---------------------------------------------------------------------------------------------
// Signature checks

bool SignatureChecks::PauseWhileLoading(int clientState, const std::string& playerName, uint32_t now) {
  if (IsLoadingState(clientState)) {
    // The first call in a loading state notes the start and later calls measure from it. Once the
    // allowance is used up no new pause begins, so the time-outs run on even while the player
    // loads.
    if (!pauseNoted_) {
      if (pausedTotal_ >= kMaxLoadingPauseMs) return false;
      pauseStart_ = now;
      pauseNoted_ = true;
    }
    // With 280000 ms already used, a pause begun at tick 1000 still holds at tick 20999 and ends
    // at 21000, where 280000 + 20000 reaches the limit of 300000.
    if (pausedTotal_ + (now - pauseStart_) < kMaxLoadingPauseMs) return true;
    // The allowance is used up: the pause ends although the player still loads.
  }
  if (!pauseNoted_) return false;
  // Unsigned subtraction gives the right length even when the tick count wrapped during the pause.
  uint32_t length = now - pauseStart_;
  // The call that ends a pause may come late: with 280000 ms used, a length of 25000 is cut to
  // 20000. The cut keeps pausedTotal_ from passing the limit, without which this unsigned
  // difference could wrap to a huge value.
  length = std::min(length, kMaxLoadingPauseMs - pausedTotal_);
  LogMessage("Signature Timeout delayed %.1f seconds for %s", static_cast<double>(length) / 1000.0,
             playerName.c_str());
  // Moving the deadlines by the length of the pause gives a request that was pending at its start
  // the same time left as it had then.
  for (IndexRequest& r : indices) r.deadline += length;
  for (FileRequest& r : files) r.deadline += length;
  pausedTotal_ += length;
  pauseNoted_ = false;
  // The false result lets CheckSignatureTimeouts purge in the same pass, with the deadlines
  // already moved.
  return false;
}

bool SignatureChecks::RemoveIndex(int index) {
  for (auto it = indices.begin(); it != indices.end(); ++it) {
    if (it->index == index) {
      indices.erase(it);
      return true;
    }
  }
  return false;
}

// A request expires one tick after its deadline, not on it. For a deadline of 0xFFFFFFF0 and a
// tick of 0x10 the distance is 32, so it counts as expired although the tick is the smaller
// number. The text grows from report to report: a second expired index is reported as "name - ix=3
// - ix=7".
void SignatureChecks::PurgeExpired(SignatureCheckReporter& reporter, std::string& text, uint32_t now) {
  // Deadlines are tick counts that may wrap: compared by their signed distance.
  auto expired = [now](uint32_t deadline) { return static_cast<int32_t>(now - deadline) > 0; };
  for (size_t i = 0; i < indices.size();) {
    if (!expired(indices[i].deadline)) {
      i++;
      continue;
    }
    text += " - ix=" + std::to_string(indices[i].index);
    // The stop leaves without touching a member again, because the reporter may have removed the
    // player whose record holds these lists. A reporter that does so has to answer true, since the
    // erase below still uses them.
    if (reporter.ReportExpired(text)) return;
    // The index is not advanced after an erase, because the next request has moved into this
    // position.
    indices.erase(indices.begin() + static_cast<long>(i));
  }
  for (size_t i = 0; i < files.size();) {
    if (!expired(files[i].deadline)) {
      i++;
      continue;
    }
    text += " - file=" + files[i].file;
    if (reporter.ReportExpired(text)) return;
    files.erase(files.begin() + static_cast<long>(i));
  }
}

// ---------------------------------------------------------------------------------------------
// Server

NetworkServer::NetworkServer(NetworkServerTransport& transport, NetworkManager* manager)
    : NetworkComponent(manager), transport_(transport) {}

// Defined here and not in the header because the config member is a unique_ptr to ParamFile, which
// the header only declares; deleting it needs the complete type included above.
NetworkServer::~NetworkServer() = default;

NetworkPlayerRecord* NetworkServer::FindPlayer(int player) {
  for (NetworkPlayerRecord& r : players) {
    if (r.player == player) return &r;
  }
  return nullptr;
}

const NetworkPlayerRecord* NetworkServer::FindPlayer(int player) const {
  return const_cast<NetworkServer*>(this)->FindPlayer(player);
}

NetworkPlayerIdentity* NetworkServer::FindIdentity(int player) {
  for (NetworkPlayerIdentity& i : identities) {
    if (i.player == player) return &i;
  }
  return nullptr;
}

const NetworkPlayerIdentity* NetworkServer::FindIdentity(int player) const {
  return const_cast<NetworkServer*>(this)->FindIdentity(player);
}

// A listed player's record comes back unchanged and the given name is ignored. The reference
// points into the players vector, so it holds only until that list next grows or shrinks.
NetworkPlayerRecord& NetworkServer::AddPlayer(int player, const std::string& name) {
  if (NetworkPlayerRecord* r = FindPlayer(player)) return *r;
  NetworkPlayerRecord record;
  record.player = player;
  record.name = name;
  record.voiceId = player;
  // The lowest slot no listed player has: where the objects keep what he holds of them.
  for (int slot = 0; record.objectSlot < 0; slot++) {
    // With slots 0 and 2 taken, round 0 finds its slot in use and round 1 assigns 1, which ends
    // the loop. A leaver's slot is thus given out again, while the other players keep theirs.
    bool taken = false;
    for (const NetworkPlayerRecord& r : players) taken = taken || r.objectSlot == slot;
    if (!taken) record.objectSlot = slot;
  }
  players.push_back(record);
  return players.back();
}

NetworkPlayerRole* NetworkServer::FindRoleOf(int player) {
  for (NetworkPlayerRole& role : roles) {
    if (role.player == player) return &role;
  }
  return nullptr;
}

const NetworkPlayerRole* NetworkServer::FindRoleOf(int player) const {
  return const_cast<NetworkServer*>(this)->FindRoleOf(player);
}

bool NetworkServer::OnPlayerClientStateMessage(int from, int player, int state) {
  if (player != from) {
    LogMessage("Client state %d of player %d sent by player %d ignored", state, player, from);
    return false;
  }
  if (state < NCSNone || state > NCSDebriefingRead) {
    LogMessage("Client state %d of player %d ignored", state, player);
    return false;
  }
  // The true result says only that the message was accepted; ChangeClientState may still keep the
  // old state.
  ChangeClientState(from, state);
  return true;
}

void NetworkServer::SendAllObjects(int player) {
  // Ordinary objects first, then the AI structure from the top down, so that every object a
  // creation message refers to already exists on the joining machine.
  for (const NetworkServerObject& o : objects) {
    if (!IsAICreation(o.create.type)) Send(player, o.create);
  }
  // The outer loop runs over the types, so every center is sent before the first group and every
  // group before the first subgroup, whatever their order in the list.
  for (int type : {NMTCreateAICenter, NMTCreateAIGroup, NMTCreateAISubgroup}) {
    for (const NetworkServerObject& o : objects) {
      if (o.create.type == type) Send(player, o.create);
    }
  }
  for (const NetworkServerObject& o : objects) {
    const int type = o.create.type;
    if (type == NMTCreateAIBrain || type == NMTCreateAIUnit || type == NMTCreateAIAgent) {
      // These three are built anew from the object at sending time, through a hook that subclasses
      // may override; the default returns the stored message.
      Send(player, RebuildCreateMessage(o));
    }
  }
  for (const NetworkServerObject& o : objects) {
    for (const NetworkServerMessage& update : o.updates) {
      if (update.type != NMTNone) Send(player, update);
    }
  }
  for (const NetworkServerMessage& delayed : delayedMessages) Send(player, delayed);

  // The objects the machines announced, in the same order (by creator and id within a rank),
  // then what a joiner must replay, in order.
  auto rank = [](int32_t type) {
    switch (type) {
      case NMTCreateAICenter: return 1;
      case NMTCreateAIGroup: return 2;
      case NMTCreateAISubgroup: return 3;
      case NMTCreateAIBrain:
      case NMTCreateAIUnit:
      case NMTCreateAIAgent: return 4;
      default: return 0;
    }
  };
  std::vector<Ref<NetworkObjectInfo>> infos;
  uint32_t cursor = 0;
  Ref<NetworkObjectInfo> info;
  while (objectInfos.getNext(cursor, info)) {
    // A record without a creation message gives the joiner nothing to create and is left out.
    if (info->creationMessage) infos.push_back(info);
  }
  // Rank decides before creator: a group of creator 9 (rank 2) goes out ahead of a unit of creator
  // 3 (rank 4). The comparison by creator and id settles the order within a rank, which std::sort
  // alone would leave open.
  std::sort(infos.begin(), infos.end(), [&](const Ref<NetworkObjectInfo>& a, const Ref<NetworkObjectInfo>& b) {
    const int ra = rank(a->creationType), rb = rank(b->creationType);
    if (ra != rb) return ra < rb;
    if (a->id.creator != b->id.creator) return a->id.creator < b->id.creator;
    return a->id.id < b->id.id;
  });
  for (const Ref<NetworkObjectInfo>& i : infos) {
    // Objects that the joiner owns himself are not announced back to him.
    if (i->owner != player) SendToPlayer(player, i->creationMessage, i->creationType, kSendGuaranteed);
  }
  // The loop runs over a copy, so a change to initMessages during sending cannot invalidate the
  // iteration.
  const std::vector<JipMessage> replay = initMessages;
  for (const JipMessage& m : replay) {
    if (m.message) SendToPlayer(player, m.message, m.type, kSendGuaranteed);
  }
}

// Runs a mission handler with the player's data as local script variables. A nil handler, or one
// with neither code nor text, ends before a context is opened. Without an identity or a record,
// "_uid" or "_name" is an empty string.
void NetworkServer::RunUserHandler(const GameValue& handler, int player) {
  const GameInstructionList* code = handler.IsNil() ? nullptr : handler.GetData()->GetCodeList();
  const RStringCT text = handler.IsNil() ? RStringCT() : handler.GetString();
  if (!code && text.IsEmpty()) return;
  const NetworkPlayerRecord* record = FindPlayer(player);
  const NetworkPlayerIdentity* identity = FindIdentity(player);
  GameState& state = GGameState();
  GameVarSpace vars(state.GetLocalVariables(), false);
  // Each BeginContext needs its EndContext, and vars has to live until then because the context
  // holds its address.
  state.BeginContext(&vars);
  state.VarSetLocal("_id", GameValue(static_cast<float>(player)), false, true);
  state.VarSetLocal("_uid", GameValue(identity ? identity->id.c_str() : ""), false, true);
  state.VarSetLocal("_name", GameValue(record ? record->name.c_str() : ""), false, true);
  // Compiled code takes precedence; its text then only goes along with it. Without code the text
  // itself is executed.
  if (code) {
    state.ExecuteCompiled(text.CStr(), *code, EvalOptions(), nullptr);
  } else {
    state.Execute(text.CStr());
  }
  state.EndContext();
}

void NetworkServer::FillWeaponPool() {
  // Starts from an empty pool, so that a second call replaces the items instead of adding to them.
  weaponPool = WeaponPool();
  const ParamFile& mission = MissionDescription();
  auto fill = [&](const char* name, std::vector<WeaponPoolItem>& out) {
    const ParamEntryPtr cls = mission.FindEntry(name);
    if (cls.IsNull() || !cls->IsClass()) return;
    for (int i = 0; i < cls->GetEntryCount(); i++) {
      const ParamEntryPtr item = cls->GetEntry(i);
      if (item.IsNull() || !item->IsClass()) continue;
      const ParamEntryPtr itemName = item->FindEntry("name");
      const ParamEntryPtr count = item->FindEntry("count");
      if (itemName.IsNull() || itemName->IsClass() || itemName->IsArray()) continue;
      // An entry without a plain name is skipped, but one without a plain count stays in the pool
      // with 0.
      const int n = count.NotNull() && !count->IsClass() && !count->IsArray() ? count->GetInt() : 0;
      out.push_back(WeaponPoolItem{itemName->GetValue().CStr(), n});
    }
  };
  fill("Weapons", weaponPool.weapons);
  fill("Magazines", weaponPool.magazines);
  fill("Backpacks", weaponPool.backpacks);
}

bool NetworkServer::OnMessage(int from, const NetworkServerMessage& message) {
  switch (message.type) {
    case NMTPlayerClientState:
      return OnPlayerClientStateMessage(from, message.player, message.state);
    default:
      return false;
  }
}

void NetworkServer::CheckSignatureTimeouts(SignatureCheckReporter& reporter, uint32_t now) {
  // The reporter may drop players: the list is walked by player id, not by position.
  std::vector<int> ids;
  for (const NetworkPlayerRecord& r : players) ids.push_back(r.player);
  for (int id : ids) {
    NetworkPlayerRecord* record = FindPlayer(id);
    // This comes before the check for empty lists, so that a pause starts and ends on time even
    // while the player has no request pending.
    if (!record || record->signatures.PauseWhileLoading(record->state, record->name, now)) continue;
    if (record->signatures.indices.empty() && record->signatures.files.empty()) continue;
    reporter.BeginPlayer(id);
    // The text is a copy of the name, so it outlives the record if the reporter drops the player.
    std::string text = record->name;
    record->signatures.PurgeExpired(reporter, text, now);
  }
}

int NetworkServer::ChangeClientState(int player, int state) {
  NetworkPlayerRecord* record = FindPlayer(player);
  int oldState = NCSNone;
  if (record) {
    // A late "role assigned" must not take a player back out of loading or the game.
    if (state == record->state || (state == NCSRoleAssigned && record->state > NCSRoleAssigned)) return record->state;
    // Without a record oldState stays NCSNone and the reaction below still runs.
    oldState = record->state;
    record->state = state;
  }
  if (NetworkPlayerIdentity* identity = FindIdentity(player)) identity->state = state;

  NetworkServerMessage notice;
  notice.type = NMTPlayerClientState;
  notice.player = player;
  notice.state = state;
  // The list may grow below (an identity slot); indices stay valid, pointers into it do not.
  for (size_t i = 0; i < players.size(); i++) {
    if (players[i].player != player && players[i].state > NCSCreated) Send(players[i].player, notice);
  }
  // Sending may have changed the list, so the pointer taken at the top is replaced before the
  // switch uses it.
  record = FindPlayer(player);

  switch (state) {
    case NCSLoggedIn:
      if (serverState_ > NSSEditingMission) {
        for (const NetworkPlayerRole& role : roles) {
          NetworkServerMessage message;
          message.type = NMTPlayerRole;
          message.player = role.player;
          message.state = role.index;
          message.payload = role.name;
          Send(player, message);
        }
        if (record) {
          record->rolesPending = false;
          // The parameters count as pending only while the server has none to give.
          record->parametersPending = missionParameters.empty();
        }
      }
      // The mission header, the roles and the parameters as wire messages.
      if (serverState_ >= NSSAssigningRoles && player != kHostPlayerId) SendMissionToPlayer(player, false);
      if (serverState_ == NSSPlaying) {
        NetworkServerMessage message;
        message.type = NMTNetworkCommand;
        message.command = kNetworkCommandMissionTime;
        message.payload = std::to_string(MissionTimeMs());
        Send(player, message);
      }
      if (serverState_ == NSSSelectingMission) SendMissionSelection(player);
      break;

    case NCSMissionAsked:
      if (player == kHostPlayerId && hostFlag) break;
      if (serverState_ > NSSSendingMission) ClearSentState(player);
      if (serverState_ >= NSSAssigningRoles && oldState <= NCSMissionSelected && !FindIdentity(player)) {
        NetworkPlayerIdentity identity;
        identity.player = player;
        identity.name = record ? record->name : std::string();
        // The state is set here because the update of the identity above ran before this one
        // existed.
        identity.state = state;
        identities.push_back(identity);
        NetworkServerMessage message;
        message.type = NMTPlayer;
        message.player = player;
        message.payload = identity.name;
        for (size_t i = 0; i < players.size(); i++) {
          if (players[i].state > NCSCreated) Send(players[i].player, message);
        }
      }
      break;

    case NCSRoleAssigned:
      if (serverState_ > NSSAssigningRoles) SendMissionFile(player);
      if (serverState_ >= NSSLoadingGame && record) {
        // A join into a running mission: the player gets the whole session.
        record->statistics = true;
        NetworkServerMessage stats;
        stats.type = NMTMissionStats;
        Send(player, stats);
        SendAllObjects(player);
        // Sending may have dropped the player (a failed transport): then nothing more is done.
        record = FindPlayer(player);
        if (!record) return NCSRoleAssigned;
        // Marks that the units are still to be prepared. Before NSSPlaying the nested call does
        // that in its NCSGameLoaded case and clears the mark; while the mission plays, the mark
        // stays until the player reports NCSBriefingRead.
        record->joining = true;
        ChangeClientState(player, NCSGameLoaded);
        record = FindPlayer(player);
        if (record && record->joining && serverState_ < NSSPlaying) {
          PrepareUnits(player);
          record->joining = false;
        }
      }
      break;

    case NCSMissionReceived:
      // The host's own client pulls the session forward. The comparison keeps a late report from
      // setting the server back, and a configured server is left to its own flow.
      if (player == kHostPlayerId && serverState_ < NSSLoadingGame && !configLoaded) SetServerState(NSSLoadingGame);
      break;

    case NCSGameLoaded:
      if (player == kHostPlayerId && serverState_ < NSSBriefing && !hostMissionFlag && !configLoaded) {
        // The pool is filled before the state changes, so it is complete when the briefing begins.
        FillWeaponPool();
        SetServerState(NSSBriefing);
      }
      if (record && record->joining && serverState_ < NSSPlaying) {
        PrepareUnits(player);
        record->joining = false;
      }
      break;

    case NCSBriefingRead: {
      if (record && record->joining) {
        PrepareUnits(player);
        record->joining = false;
      }
      // A pending check gets its first time ten seconds ahead: at 60000 ms it is set to 70000. A
      // time already set is kept.
      if (record && record->nextCheck == 0 && record->checkPending) record->nextCheck = NowMs() + 10000;
      if (oldState != NCSBriefingRead) RunUserHandler(onUserConnected, player);
      // The handler runs mission script, which may affect the player list, so the record is
      // fetched anew.
      record = FindPlayer(player);
      if (const NetworkPlayerRole* role = FindRoleOf(player)) {
        ServerScoreRow row{record ? record->name : std::string(), role->side, player, role->index};
        auto it = std::find_if(scoreTable.begin(), scoreTable.end(),
                               [player](const ServerScoreRow& r) { return r.player == player; });
        // A player who already has a row gets it replaced, so the table keeps one row for him. A
        // player without a role gets none.
        if (it == scoreTable.end()) scoreTable.push_back(row);
        else *it = row;
      }
      if (record) record->gameStart = NowMs();
      NetworkServerMessage date;
      date.type = NMTNetworkCommand;
      date.command = kNetworkCommandGameTime;
      date.payload = GameDateTime();
      Send(player, date);
      if (player != kHostPlayerId && hostMissionFlag) {
        NetworkServerMessage time;
        time.type = NMTNetworkCommand;
        time.command = kNetworkCommandMissionTime;
        time.payload = std::to_string(MissionTimeMs());
        Send(player, time);
      }
      break;
    }

    case NCSGameFinished:
      if (serverState_ == NSSPlaying) ClearSentState(player);
      break;

    default:
      break;
  }

  // Counterpart of the connect handler: leaving NCSBriefingRead for another state while the
  // mission plays runs the disconnect handler, for example on NCSGameFinished.
  if (record && oldState == NCSBriefingRead && state != NCSBriefingRead && serverState_ == NSSPlaying) {
    RunPlayerDisconnected(player);
  }
  record = FindPlayer(player);
  // The stored state can differ from the requested one: after a join, a request for
  // NCSRoleAssigned can return NCSGameLoaded, set by the nested call. For a player no longer
  // listed the requested state is returned.
  return record ? record->state : state;
}

// ---------------------------------------------------------------------------------------------
// Leaving

void NetworkServer::RemovePlayer(int player) {
  // Erases the record and identity and sends nothing; the player's role and score row stay.
  // Pointers and references into both lists must not be used afterwards.
  players.erase(std::remove_if(players.begin(), players.end(), [&](const NetworkPlayerRecord& r) { return r.player == player; }),
                players.end());
  identities.erase(std::remove_if(identities.begin(), identities.end(),
                                  [&](const NetworkPlayerIdentity& i) { return i.player == player; }),
                   identities.end());
}
