// The session's states and its mission on the server: the state changes with their work, the
// mission header, the roles and the mission transfer, and the automatic session flow of a
// configured server.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "app/diagnostics/resource_paths.hpp"
#include "app/input/difficulty_settings.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/bank_writer.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_state.hpp"
#include "mission/mission_world_functions.hpp"
#include "net/messages/game_message_records.hpp"
#include "platform/os/file.hpp"
#include "session/dedicated_server.hpp"
#include "session/network_server.hpp"
#include "session/server/mission_header.hpp"
#include "session/server_utilities.hpp"
#include "session/session_files.hpp"
#include "session/session_message_contents.hpp"
#include "session/session_utilities.hpp"

namespace {

// The largest mission bank the server hands out.
constexpr int32_t kMaxMissionBankSize = 256 * 1024 * 1024;

// The null test comes first, so a key that was not found can be passed straight from FindEntry.
// Classes and arrays are rejected because the callers read one single value; on false they keep
// the default they had before.
bool IsPlainValue(const ParamEntryPtr& e) { return e.NotNull() && !e->IsClass() && !e->IsArray(); }

// A null CStr() becomes an empty string here, since building a std::string from a null pointer is
// undefined behaviour.
std::string FlowText(const RStringCT& text) { return text.CStr() ? text.CStr() : ""; }

// Builds the full description of one slot. A free slot goes out with kNoRolePlayer, whatever its
// player field holds, so receivers have one value to test for "free".
Ref<NetworkMessagePlayerRole> RoleMessage(const NetworkPlayerRole& role, int index) {
  Ref<NetworkMessagePlayerRole> m = new NetworkMessagePlayerRole;
  m->index = index;
  m->side = role.side;
  m->group = role.group;
  m->unit = role.unit;
  m->vehicle = RStringCT(role.vehicle.c_str());
  for (int step : role.turret) m->turret.Add(step);
  m->leader = role.leader;
  m->player = role.Free() ? kNoRolePlayer : role.player;
  m->flags = role.flags;
  m->description = RStringCT(role.description.c_str());
  m->unitName = RStringCT(role.unitName.c_str());
  m->lifeState = role.lifeState;
  return m;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// States

void NetworkServer::SetServerState(int state) {
  // One clock reading serves the whole change: the time sent to players, the start of play, the
  // duration in the statistics and the base of the next timeout agree with each other.
  const int64_t now = NowMs();
  auto sendTime = [&](int player) {
    Ref<NetworkMessageServerTime> time = new NetworkMessageServerTime;
    time->serverTime = static_cast<int32_t>(now);
    time->endTime = missionEndTime;
    SendToPlayer(player, time.GetRef(), NMTServerTime, kSendGuaranteed | kSendAtOnce);
  };
  // Collects the players who hold a slot and still have a record. The ids are copied before
  // anything is sent, so the sending loops do not walk the role list while messages go out.
  auto heldPlayers = [&] {
    std::vector<int> held;
    for (const NetworkPlayerRole& role : roles) {
      if (!role.Free() && FindPlayer(role.player)) held.push_back(role.player);
    }
    return held;
  };
  // 1. The work bound to the new state.
  switch (state) {
    // SendMissionFile serves players in NCSRoleAssigned and no other state. Role holders standing
    // at NCSMissionAsked are therefore set back to it here, which is why this state has to be
    // entered before the files are sent.
    case NSSSendingMission:
      for (const NetworkPlayerRole& role : roles) {
        const NetworkPlayerRecord* record = role.Free() ? nullptr : FindPlayer(role.player);
        if (record && record->state == NCSMissionAsked) SetClientState(role.player, NCSRoleAssigned);
      }
      break;
    // A missionEndTime of 0 stands for "no end set", the value NSSPlaying tests for. Clearing it
    // here keeps the end time of the previous mission out of the new one.
    case NSSLoadingGame:
      missionEndTime = 0;
      timeToEnd = 0;
      serverTime = static_cast<int32_t>(now);
      for (int player : heldPlayers()) sendTime(player);
      break;
    // Tells players which person in the world is theirs. The ids come from StartFlowMission, which
    // must have run before this state is entered; a creator of 0 means that no person was found
    // for the player, and he is sent nothing.
    case NSSBriefing:
      for (size_t i = 0; i < players.size(); i++) {
        const int creator = players[i].personId.creator, id = players[i].personId.id;
        if (creator == 0) continue;
        Ref<NetworkMessageSelectPlayer> select = new NetworkMessageSelectPlayer;
        select->player = players[i].player;
        select->creator = creator;
        select->id = id;
        SendToPlayer(players[i].player, select.GetRef(), NMTSelectPlayer, kSendGuaranteed);
      }
      break;
    case NSSPlaying:
      // An end time set before play began is moved so that the full timeToEnd counts from now:
      // with serverTime 100000 and timeToEnd 600000 the end becomes 700000. It has to be computed
      // before the loop, because sendTime reads missionEndTime. With 0 there is no end and no
      // message.
      if (missionEndTime != 0) {
        serverTime = static_cast<int32_t>(now);
        missionEndTime = serverTime + timeToEnd;
        for (int player : heldPlayers()) sendTime(player);
      }
      missionStartTime = now;
      // The allowance for ReportWorldProgress: 12 reports at least five seconds apart cover about
      // the first minute of play.
      worldReportsLeft_ = 12;
      break;
    default:
      break;
  }
  // The mission's end: its handler of leaving players runs for everybody still in the game.
  if ((state == NSSDebriefing || state == NSSMissionAborted) && serverState_ != state) RunPlayerDisconnectedForAll();
  // 2. A played mission that ends leaves its statistics.
  if ((state == NSSDebriefing || state == NSSMissionAborted) && serverState_ == NSSPlaying) {
    // serverState_ still holds the state being left, so this block has to stay above the
    // assignment further down. A mission aborted before NSSPlaying writes nothing. The duration is
    // turned from milliseconds into seconds: 90500 becomes 90.5.
    statisticsWritten++;
    char text[512];
    std::snprintf(text, sizeof(text), "class Session\r\n{\r\n\tmission=\"%s\";\r\n\tisland=\"%s\";\r\n\tgameType=\"%s\";\r\n"
                  "\tduration=%g;\r\n};\r\n",
                  FlowText(missionHeader.name.text).c_str(), FlowText(missionHeader.island).c_str(),
                  FlowText(missionHeader.gameType).c_str(), static_cast<double>(now - missionStartTime) * 0.001);
    AppendMPStatistics(text);
  }
  // 3. The state and its wait.
  serverState_ = state;
  // Restarts the wait that CheckTimeout measures. The largest int32 as last sent value differs
  // from a real countdown value, so the first check in the new state sends its seconds at once.
  timeoutBase = now;
  lastTimeoutSent = 2147483647;
  // NSSNone is set on the server, but not announced to the players.
  if (state == NSSNone) return;
  // 6. Everybody past "CREATED" learns it.
  Ref<NetworkMessageServerState> message = new NetworkMessageServerState;
  message->serverState = state;
  std::vector<int> told;
  for (const NetworkPlayerRecord& r : players) {
    if (r.state > NCSCreated) told.push_back(r.player);
  }
  for (int player : told) SendToPlayer(player, message.GetRef(), NMTServerState, kSendGuaranteed);
  if (configLoaded) ReportMessage("Server: session state %s", NetworkServerStateName(state));
}

// Tells whether the wait of the current state is over, and otherwise sends the countdown. The
// limit slides from minMs with nobody ready to fullMs with everybody ready. Below eight players
// each ready one counts an eighth, which also avoids dividing by a total of 0. With fullMs 30000,
// minMs 90000 and 2 of 4 ready, the fraction is 0.25, allowed is 45000 and the deadline lies 75000
// ms after timeoutBase. Equal limits, as the calls in UpdateSessionFlow pass, give a fixed wait.
bool NetworkServer::CheckTimeout(int ready, int total, int64_t fullMs, int64_t minMs) {
  const float fraction = total >= 8 ? static_cast<float>(ready) / static_cast<float>(total) : ready * 0.125f;
  const int64_t allowed = static_cast<int64_t>(static_cast<float>(minMs - fullMs) * (1.0f - fraction));
  const int64_t deadline = timeoutBase + allowed + fullMs;
  const int64_t now = NowMs();
  if (now >= deadline) return true;
  // Whole seconds left plus one, so the countdown does not show 0 while time remains: 2500 ms left
  // gives 3, 1 ms gives 1. The comparison with the last value sent keeps the per-frame calls from
  // sending the same number again.
  const int32_t seconds = static_cast<int32_t>((deadline - now) / 1000 + 1);
  if (seconds != lastTimeoutSent) {
    lastTimeoutSent = seconds;
    Ref<NetworkMessageServerTimeout> timeout = new NetworkMessageServerTimeout;
    timeout->timeout = seconds;
    std::vector<int> told;
    for (const NetworkPlayerRecord& r : players) {
      if (r.state >= NCSConnected) told.push_back(r.player);
    }
    for (int player : told) SendToPlayer(player, timeout.GetRef(), NMTServerTimeout, kSendGuaranteed);
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The mission transfer

void NetworkServer::SendMissionFile(int player) {
  // Player 0 stands for everybody in NCSRoleAssigned; another id serves that one player, and only
  // if he is in that state. The list holds ids, not record pointers, because the records are
  // looked up again after messages have been sent.
  std::vector<int> receivers;
  if (player != 0) {
    const NetworkPlayerRecord* record = FindPlayer(player);
    if (!record || record->state != NCSRoleAssigned) return;
    receivers.push_back(player);
  } else {
    for (const NetworkPlayerRecord& r : players) {
      if (r.state == NCSRoleAssigned) receivers.push_back(r.player);
    }
  }
  // The host's own client plays the server's mission: it gets the marks and the state only.
  auto sendAll = [&](const AutoArray<Ref<NetworkMessageTransferFile>>& segments, bool NetworkPlayerRecord::*mark) {
    // The mark is a pointer to a record member, so the same loop serves the parameters and the
    // bank. A receiver whose mark is already set is skipped, which keeps a file from going to him
    // twice. The message type is asked of the segment, as the two files use different ones.
    for (int to : receivers) {
      const NetworkPlayerRecord* record = FindPlayer(to);
      if (!record || record->*mark || to == kHostPlayerId) continue;
      for (int i = 0; i < segments.Size(); i++) SendToPlayer(to, segments[i].GetRef(), segments[i]->GetNetworkMessageType(), kSendGuaranteed);
    }
  };
  // A file is cut into segments only when at least one receiver still lacks it, so a large bank is
  // not read for nothing.
  const std::string parameters = FlowText(GetMissionParameters());
  bool paramsWanted = false, bankWanted = false;
  for (int to : receivers) {
    const NetworkPlayerRecord* record = FindPlayer(to);
    paramsWanted = paramsWanted || (record && !record->paramsFileSent);
    bankWanted = bankWanted || (record && !record->missionBankSent);
  }
  if (paramsWanted && !parameters.empty()) {
    // The extension is "par" unless the main configuration names another one in a plain value. It
    // becomes part of the path under which the receiver stores the file.
    std::string extension = "par";
    if (const ParamEntryPtr e = MainConfig().FindEntry("extensionWizardMission"); IsPlainValue(e)) extension = FlowText(e->GetValue());
    AutoArray<Ref<NetworkMessageTransferFile>> segments;
    const std::string destination = "$\\MPMissionsCache\\__cur_mp." + extension;
    if (!PrepareFileSegments(segments, destination.c_str(), parameters.c_str(), kMaxMissionBankSize)) {
      ReportMessage("Server: mission parameters %s cannot be read: sent as no segment", parameters.c_str());
    }
    sendAll(segments, &NetworkPlayerRecord::paramsFileSent);
  }
  if (bankWanted) {
    AutoArray<Ref<NetworkMessageTransferFile>> segments;
    const std::string destination = "$\\MPMissionsCache\\" + FlowText(missionHeader.fileName) + ".tbo";
    if (!PrepareFileSegments(segments, destination.c_str(), missionBankPath.c_str(), kMaxMissionBankSize,
                             NMTTransferMissionFile)) {
      ReportMessage("Server: mission bank %s cannot be read: sent as no segment", missionBankPath.c_str());
    } else {
      ReportMessage("Server: mission bank %s sent in %d segments", missionBankPath.c_str(), segments.Size());
    }
    sendAll(segments, &NetworkPlayerRecord::missionBankSent);
  }
  // The marks are set for the host's own client too, although sendAll skipped it. The state
  // changes last, after both files were handed to SendToPlayer. CreateMissionHeader takes the bank
  // mark back when a new mission is chosen.
  for (int to : receivers) {
    NetworkPlayerRecord* record = FindPlayer(to);
    if (!record) continue;  // left on the way
    record->paramsFileSent = true;
    record->missionBankSent = true;
    SetClientState(to, NCSMissionReceived);
  }
}

// Sends the whole slot, including flags, to players past NCSCreated. Needed whenever more than the
// holder or the life state may have changed; SendRoleUpdate is the short form. An index outside
// the role list is ignored.
void NetworkServer::SendRole(int index) {
  if (index < 0 || index >= static_cast<int>(roles.size())) return;
  Ref<NetworkMessagePlayerRole> message = RoleMessage(roles[static_cast<size_t>(index)], index);
  std::vector<int> told;
  for (const NetworkPlayerRecord& r : players) {
    if (r.state > NCSCreated) told.push_back(r.player);
  }
  for (int player : told) SendToPlayer(player, message.GetRef(), NMTPlayerRole, kSendGuaranteed);
}

// Sends just the holder and the life state. A change of flags does not travel with this message;
// SendRole carries those.
void NetworkServer::SendRoleUpdate(int index) {
  if (index < 0 || index >= static_cast<int>(roles.size())) return;
  const NetworkPlayerRole& role = roles[static_cast<size_t>(index)];
  Ref<NetworkMessagePlayerRoleUpdate> update = new NetworkMessagePlayerRoleUpdate;
  update->index = index;
  update->player = role.Free() ? kNoRolePlayer : role.player;
  update->lifeState = role.lifeState;
  std::vector<int> told;
  for (const NetworkPlayerRecord& r : players) {
    if (r.state > NCSCreated) told.push_back(r.player);
  }
  for (int player : told) SendToPlayer(player, update.GetRef(), NMTPlayerRoleUpdate, kSendGuaranteed);
}

// Gives one player the mission in the order header, roles, parameters. With rolesOnly he gets the
// roles alone. The header is sent as a copy of missionHeader, so later changes to the shared
// header do not reach into a message already handed over.
void NetworkServer::SendMissionToPlayer(int player, bool rolesOnly) {
  if (!rolesOnly) {
    missionHeader.updateOnly = false;
    Ref<NetworkMessageMissionHeader> header = new NetworkMessageMissionHeader(missionHeader);
    SendToPlayer(player, header.GetRef(), NMTMissionHeader, kSendGuaranteed);
  }
  for (size_t i = 0; i < roles.size(); i++) {
    SendToPlayer(player, RoleMessage(roles[i], static_cast<int>(i)).GetRef(), NMTPlayerRole, kSendGuaranteed);
  }
  if (!rolesOnly) {
    Ref<NetworkMessageMissionParams> params = new NetworkMessageMissionParams;
    params->param1 = param1;
    params->param2 = param2;
    for (float value : paramsArray) params->paramsArray.Add(value);
    SendToPlayer(player, params.GetRef(), NMTMissionParams, kSendGuaranteed);
  }
}

// ---------------------------------------------------------------------------------------------
// The mission header

void NetworkServer::CreateMissionHeader(int difficultyLevel, const std::string& missionName, bool rebuildRoles,
                                        bool fromConfig, const std::string& addonName, bool forbidAIDisable) {
  NetworkMessageMissionHeader& header = missionHeader;
  // Starts from a default header, so no field of the previous mission survives where the new one
  // sets nothing.
  header = NetworkMessageMissionHeader();
  // 1.-3.
  header.enableAIDisable = !forbidAIDisable;
  SetLocked(false);
  header.estimatedEndTime = static_cast<int32_t>(0x80000001u);
  const ParamFile& description = MissionDescription();
  // The server's parameter values go in with the description and are copied back afterwards.
  // Values that UpdateSessionFlow took from the configuration must therefore be in param1 and
  // param2 before this method is called.
  MissionParameters parameters{param1, param2, paramsArray};
  // 2., 7., 9.-13.
  FillHeaderFromDescription(&description, header, parameters);
  param1 = parameters.param1;
  param2 = parameters.param2;
  paramsArray = parameters.paramsArray;
  header.island = GetCurrentWorldName();
  const std::string world = FlowText(header.island);
  // 4.-6.
  if (!missionName.empty()) {
    header.name.text = RStringCT(missionName.c_str());
    header.name.kind = 0;
  } else {
    // Without a given name the template's briefing name is used, and if that yields no text, the
    // file name of the mission. The kind is 1 for a localized text and 0 for a plain one.
    const ClientText name = MakeClientText(FlowText(CurrentTemplate.intel.briefingName).c_str(), "Mission name");
    if (name.text.GetLength() > 0) {
      header.name.text = name.text;
      header.name.kind = name.localized ? 1 : 0;
    } else {
      header.name.text = currentMission.empty() ? GetCurrentMissionName() : RStringCT(currentMission.c_str());
      header.name.kind = 0;
    }
  }
  // The name must be settled before this line, because it is handed over as the second text for
  // the description.
  const ClientText text = MakeClientText(FlowText(CurrentTemplate.intel.briefingDescription).c_str(), FlowText(header.name.text).c_str());
  header.description.text = text.text;
  header.description.kind = text.localized ? 1 : 0;
  header.addOns = CurrentTemplate.addOns;
  if (!addonName.empty()) {
    // An add-on that the template already lists is not added a second time.
    bool listed = false;
    for (int i = 0; i < header.addOns.Size(); i++) listed = listed || FlowText(header.addOns[i]) == addonName;
    if (!listed) header.addOns.Add(RStringCT(addonName.c_str()));
  }
  // 8. The difficulty's name and flags, from the configured levels.
  const std::vector<DifficultyLevel>& levels = GDifficultySettings.levels;
  // A level outside the configured list leaves the name and flags at the header's defaults. The
  // flag loop stops at the smaller of the two counts, so neither array is overrun.
  if (difficultyLevel >= 0 && difficultyLevel < static_cast<int>(levels.size())) {
    const DifficultyLevel& level = levels[static_cast<size_t>(difficultyLevel)];
    header.diffName = RStringCT(level.name.c_str());
    for (int i = 0; i < kMissionHeaderDifficultyCount && i < kDifficultyFlagCount; i++) header.difficulty[i] = level.flagBytes[i];
  }
  const bool hasParameters = GetMissionParameters().GetLength() > 0;
  header.hasMissionParams = hasParameters;
  header.noCopy = fromConfig;

  // 14. The mission bank.
  const std::string mission = FlowText(GetCurrentMissionName());
  if (fromConfig) {
    header.fileDir = RStringCT((FlowText(GetCampaignDirectory()) + FlowText(GetMissionSubdirectory())).c_str());
    header.fileName = RStringCT((mission + "." + world).c_str());
  } else if (CurrentMissionIsBank()) {
    // The mission already is a bank and is sent as it stands. With currentMission "coop" in world
    // "island" and no parameters the path becomes "MPMissions\coop.island.tbo"; with parameters
    // currentMission itself is the file name and the folder stays empty.
    header.fileDir = RStringCT(hasParameters ? "" : "MPMissions\\");
    header.fileName = RStringCT(hasParameters ? currentMission.c_str() : (currentMission + "." + world).c_str());
    missionBankPath = FlowText(header.fileDir) + FlowText(header.fileName) + ".tbo";
  } else {
    // The mission is a plain folder and has to be packed first. The old bank is deleted before
    // writing, so that a failed packing cannot leave the previous mission's bank to be sent under
    // this header.
    header.fileDir = RStringCT("$\\tmp\\");
    header.fileName = RStringCT("__cur_mp");
    const std::string folder = MissionBankFolder();
    platform::CreateFolders(folder);
    missionBankPath = folder + "/__cur_mp.tbo";
    if (platform::FileExists(missionBankPath)) platform::DeleteFile(missionBankPath);
    // Trailing separators are cut off, so WriteBank receives the folder path without them.
    std::string source = CurrentMissionFolder();
    while (!source.empty() && (source.back() == '\\' || source.back() == '/')) source.pop_back();
    // A failure is reported and the header is still completed; if no file was written, the size
    // and checksum below become 0.
    const LSError written = WriteBank(missionBankPath.c_str(), source.c_str());
    if (written != 0) ReportMessage("Server: mission folder %s cannot be packed (%d)", source.c_str(), static_cast<int>(written));
  }
  // Read after the bank has been written, since size and checksum describe the file the clients
  // receive. A size of 2147483647 is stored as 0, and with size 0 the checksum is 0 without the
  // file being opened.
  const int32_t size = TransferFileExists(missionBankPath) ? TransferFileSize(missionBankPath) : 0;
  header.fileSizeL = size == 2147483647 ? 0 : size;
  header.fileSizeH = 0;
  header.fileCRC = static_cast<int32_t>(header.fileSizeL > 0 ? FileChecksum(missionBankPath) : 0u);

  // 15. Roles.
  savedPlayerNames.clear();
  if (rebuildRoles) {
    BuildRolesFromTemplate(CurrentTemplate, header.disabledAI, ConfigVehicleSeats, roles);
  } else {
    for (NetworkPlayerRole& role : roles) {
      // The flags are assigned, not masked, so the placed and host marks of the last round
      // disappear along with the holders. The slots themselves stay. disabledAI comes from the
      // header, which has to be filled before this step.
      role.flags = header.disabledAI ? 0 : kRoleFlagAI;
      role.player = kNoRolePlayer;
    }
  }

  // 16. Everybody connected gets it; a player still logging in gets it with his login.
  std::vector<int> told;
  for (const NetworkPlayerRecord& r : players) {
    if (r.state >= NCSConnected && (r.player == kHostPlayerId || FindIdentity(r.player))) told.push_back(r.player);
  }
  // The marks are changed after the send, on a record looked up anew. A new mission needs a new
  // bank, so that mark is cleared. Without mission parameters their mark is set at once, and
  // SendMissionFile then does not ask for a file that does not exist.
  for (int player : told) {
    SendMissionToPlayer(player, false);
    if (NetworkPlayerRecord* record = FindPlayer(player)) {
      record->missionBankSent = false;
      record->paramsFileSent = !hasParameters;
    }
  }

  // 17. The declared player counts.
  const std::string where = mission + "." + world;
  // From here on the method just compares and reports. The header and roles are already with the
  // players, so the early return for a missing "Header" class skips these checks and nothing else.
  const int count = static_cast<int>(roles.size());
  const ParamEntryPtr cls = description.FindEntry("Header");
  if (cls.IsNull() || !cls->IsClass()) {
    ReportMessage("Mission %s: Missing 'description.ext::Header'", where.c_str());
    return;
  }
  const ParamEntryPtr maxEntry = cls->FindEntry("maxPlayers");
  // A missing entry, or one that is no plain value, becomes -1 and is reported as missing. A
  // declared maximum must equal the number of roles: 8 declared with 10 roles is reported.
  const int maxPlayersDeclared = IsPlainValue(maxEntry) ? maxEntry->GetInt() : -1;
  if (maxPlayersDeclared >= 0 && maxPlayersDeclared != count) {
    ReportMessage("Mission %s: Number of roles (%d) is different from 'description.ext::Header::maxPlayer' (%d)",
                  where.c_str(), count, maxPlayersDeclared);
  } else if (maxPlayersDeclared < 0) {
    ReportMessage("Mission %s: Missing 'description.ext::Header::maxPlayer'", where.c_str());
  }
  const ParamEntryPtr minEntry = cls->FindEntry("minPlayers");
  const int minPlayersDeclared = IsPlainValue(minEntry) ? minEntry->GetInt() : -1;
  // The accepted range is 1 up to the number of roles. A declared 0 is reported as wrong, and 6
  // with four roles as too high.
  if (minPlayersDeclared < 0) {
    ReportMessage("Mission %s: Missing 'description.ext::Header::minPlayer'", where.c_str());
  } else if (minPlayersDeclared < 1) {
    ReportMessage("Mission %s: 'description.ext::Header::minPlayer' (%d) is wrong", where.c_str(), minPlayersDeclared);
  } else if (count < minPlayersDeclared) {
    ReportMessage("Mission %s: 'description.ext::Header::minPlayer' (%d) is too high - there is %d roles", where.c_str(),
                  minPlayersDeclared, count);
  }
}

// ---------------------------------------------------------------------------------------------
// Roles

int NetworkServer::ChooseRole(const std::string& name, int player) const {
  // Picks a slot without assigning it; the method is const, so taking the slot is left to the
  // caller. The indexes that ChooseRoleFor puts aside are positions in the role list, and they are
  // reported here.
  std::vector<int> unrecognized;
  const int index = ChooseRoleFor(roles, savedPlayerNames, name, player, &unrecognized);
  for (int i : unrecognized) {
    ReportMessage("Unrecognized PlayerRole target side: %d, index: %d", roles[static_cast<size_t>(i)].side, i);
  }
  return index;
}

// Handles a request to take, give or release a slot. True means the change was made and sent to
// the players; false means the roles are untouched. A request whose role is free asks for the slot
// to be emptied.
bool NetworkServer::OnPlayerRoleRequest(int from, int index, const NetworkPlayerRole& requested) {
  if (serverState_ < NSSAssigningRoles) return false;
  if (index < 0 || index >= static_cast<int>(roles.size())) return false;
  const int wanted = requested.Free() ? kNoRolePlayer : requested.player;
  int current = -1;
  // Finds the slot the wanted player already holds, because taking a new one must empty the old
  // one: a player has one slot at a time. For a release the search is skipped, as it would find
  // some free slot instead of a holder.
  if (wanted != kNoRolePlayer) {
    for (size_t i = 0; i < roles.size(); i++) {
      if (roles[i].player == wanted) {
        current = static_cast<int>(i);
        break;
      }
    }
  }
  NetworkPlayerRole& target = roles[static_cast<size_t>(index)];
  // A configured server's own client plays no slot but the host's.
  if (configLoaded && wanted == kHostPlayerId && !(target.flags & kRoleFlagHost)) return false;
  // The host mark cannot be requested, and a player sitting in a host slot cannot be moved out of
  // it, not even by the game master.
  if ((requested.flags & kRoleFlagHost) || (current >= 0 && (roles[static_cast<size_t>(current)].flags & kRoleFlagHost))) {
    return false;
  }
  const bool privileged = from == gameMaster || from == kHostPlayerId;
  int freed = -1;
  // The game master and the host may rewrite the whole slot, not just its holder. If the player is
  // moved from another slot by somebody else, the new slot is marked as placed, which bars
  // ordinary clients from changing it; moving oneself clears the mark.
  if (privileged) {
    NetworkPlayerRole contents = requested;
    contents.player = wanted;
    if (current >= 0 && current != index) {
      roles[static_cast<size_t>(current)].player = kNoRolePlayer;
      roles[static_cast<size_t>(current)].flags &= ~kRoleFlagPlaced;
      freed = current;
      if (wanted == kNoRolePlayer || wanted == from) contents.flags &= ~kRoleFlagPlaced;
      else contents.flags |= kRoleFlagPlaced;
    }
    // The index is kept from the slot being overwritten, so a request cannot renumber it.
    contents.index = target.index;
    target = contents;
  } else {
    // A placed slot is closed to ordinary clients in both directions: nobody takes it over, and
    // its holder cannot leave it for another one.
    if ((target.flags & kRoleFlagPlaced) || (current >= 0 && (roles[static_cast<size_t>(current)].flags & kRoleFlagPlaced))) {
      return false;
    }
    const int holder = target.Free() ? kNoRolePlayer : target.player;
    // Three cases are granted: taking a free slot for oneself, leaving one's own slot, and
    // releasing a slot that is free already. So player 7 may take a free slot for 7, but not for
    // 8, and may not empty the slot of 8.
    const bool granted = (holder == kNoRolePlayer && wanted == from) || (holder == from && wanted == kNoRolePlayer) ||
                         (holder == kNoRolePlayer && wanted == kNoRolePlayer);
    if (!granted) return false;
    if (current >= 0 && current != index) {
      roles[static_cast<size_t>(current)].player = kNoRolePlayer;
      roles[static_cast<size_t>(current)].flags &= ~kRoleFlagPlaced;
      freed = current;
    }
    // An ordinary client changes who holds the slot, nothing else of it.
    target.player = wanted;
  }
  // Both slots are sent whole after the change is complete. Without the second message the clients
  // would still show the player in his old slot.
  SendRole(index);
  if (freed >= 0) SendRole(freed);
  return true;
}

void NetworkServer::OnPlayerRoleUpdate(int from, int index, int player, int lifeState) {
  if (serverState_ < NSSAssigningRoles || index < 0 || index >= static_cast<int>(roles.size())) return;
  NetworkPlayerRole& slot = roles[static_cast<size_t>(index)];
  if (player > kNoRolePlayer && FindPlayer(player)) {
    // The old slot is searched before the new one is assigned; afterwards the search could stop at
    // the new slot and miss the old one.
    int held = -1;
    for (size_t i = 0; i < roles.size(); i++) {
      if (roles[i].player == player) {
        held = static_cast<int>(i);
        break;
      }
    }
    // With instant or base respawn the reported life state is ignored, and the slot keeps the one
    // it has.
    if (missionHeader.respawn != kRespawnInstant && missionHeader.respawn != kRespawnBase) slot.lifeState = lifeState;
    slot.player = player;
    if (held >= 0 && held != index) {
      roles[static_cast<size_t>(held)].player = kNoRolePlayer;
      roles[static_cast<size_t>(held)].flags &= ~kRoleFlagPlaced;
      SendRoleUpdate(held);
    }
    SendRoleUpdate(index);
    return;
  }
  // Reached when no known player is named. The slot is emptied only if the given id is its present
  // holder, so a late message about somebody else does not throw the holder out. The slot is sent
  // in either case.
  if (slot.player == player) {
    slot.player = kNoRolePlayer;
    slot.flags &= ~kRoleFlagPlaced;
  }
  SendRoleUpdate(index);
}

// ---------------------------------------------------------------------------------------------
// The automatic flow

std::string NetworkServer::CurrentMissionFolder() const { return FlowText(GetMissionDirectory()); }

std::string NetworkServer::MissionBankFolder() const { return GetTempFolder(); }

// Decides in CreateMissionHeader whether an existing bank is named or the mission folder is packed
// first.
bool NetworkServer::CurrentMissionIsBank() const { return FindBankByPrefix("MPMissions\\__cur_mp.") != nullptr; }

// Moves a configured server through its session, one call per frame. A case that is still waiting
// breaks and is asked again next time; a case that is done calls SetServerState, and the next
// state's work follows in a later call. The usual path is selection, roles, loading, briefing,
// play, debriefing and back. The traffic report and the message of the day run in every state.
void NetworkServer::UpdateSessionFlow() {
  if (!configLoaded) return;
  const int64_t now = NowMs();
  // With fewer than two player records the session falls back to selection, except for a
  // persistent mission in play. The list index of -1 makes the next round start with the first
  // entry, and timeoutBase moves along so that no waiting time runs out meanwhile.
  if (players.size() < 2 && !(persistent && serverState_ == NSSPlaying)) {
    if (serverState_ != NSSSelectingMission) {
      LogConsole("Waiting for players");
      SetServerState(NSSSelectingMission);
    }
    missionListIndex = -1;
    nextMission.clear();
    restartPending = restartReassign = false;
    timeoutBase = now;
  } else {
    switch (serverState_) {
      case NSSSelectingMission: {
        param1 = param2 = 3.4028235e38f;
        if (nextMission == "?") {
          // The players vote; when the time runs out before a mission wins, one is drawn.
          int voters = 0;
          // Only votes of players with an identity count as voters, measured against the number of
          // identities. Both limits are 60000, so the share of voters does not shorten the wait.
          for (const ServerVote& v : votes) voters += v.kind == 5 && FindIdentity(v.player) ? 1 : 0;
          bool open = false;
          for (const ServerVote& v : votes) open = open || v.kind == 5;
          if (!open || !CheckTimeout(voters, static_cast<int>(identities.size()), 60000, 60000)) break;
          // The votes are counted a last time before chance decides. If that names a mission, the
          // next call loads it.
          CheckVotes();
          if (nextMission != "?") break;
          const std::vector<std::string> missions = MultiplayerMissionNames();
          if (missions.empty()) break;
          const int count = static_cast<int>(missions.size());
          // Shifting by one half gives the entries equal shares before rounding. With 4 missions,
          // a fraction of 0.6 gives 1.9 and thus index 2. The ends can round to -1 or 4, which the
          // clamp turns into 0 and 3.
          const int index = std::clamp(static_cast<int>(std::lround(RandomFraction() * static_cast<float>(count) - 0.5f)), 0, count - 1);
          nextMission = missions[static_cast<size_t>(index)];
          // The votes and their rules are removed together, so that nothing of the finished vote
          // counts in the next one.
          votes.erase(std::remove_if(votes.begin(), votes.end(), [](const ServerVote& v) { return v.kind == 5 || v.kind == 20; }),
                      votes.end());
          voteRules_.erase(std::make_pair(5, std::string()));
          voteRules_.erase(std::make_pair(20, std::string()));
          LogConsole("Mission vote timed out: %s drawn", nextMission.c_str());
          break;
        }
        std::string templateName;
        ParamEntryPtr entry;
        // No mission was named by a vote or command, so the configured list decides. Only classes
        // inside "Missions" count as entries.
        if (nextMission.empty()) {
          const ParamEntryPtr missions = config ? config->FindEntryNoInheritance("Missions") : ParamEntryPtr();
          int count = 0;
          if (missions.NotNull() && missions->IsClass()) {
            for (int i = 0; i < missions->GetEntryCount(); i++) count += missions->GetEntry(i)->IsClass() ? 1 : 0;
          }
          // Without a list the players choose. The vote opens once enough of them have an
          // identity, one if the configuration says nothing, and "?" makes the following calls
          // take the voting branch above.
          if (count == 0) {
            const ParamEntryPtr wanted = config ? config->FindEntryNoInheritance("voteMissionPlayers") : ParamEntryPtr();
            voteMissionPlayers = IsPlainValue(wanted) ? wanted->GetInt() : 1;
            if (static_cast<int>(identities.size()) >= voteMissionPlayers) {
              nextMission = "?";
              for (const NetworkPlayerIdentity& identity : identities) SendMissionSelection(identity.player);
            }
            break;
          }
          // Steps to the next entry and wraps around: with three entries the index runs -1, 0, 1,
          // 2, 0.
          missionListIndex = missionListIndex + 1 >= count ? 0 : missionListIndex + 1;
          // The index counts classes, not entries. With a plain value followed by classes A and B,
          // index 1 selects B although it is the third entry.
          for (int i = 0, k = 0; i < missions->GetEntryCount(); i++) {
            if (!missions->GetEntry(i)->IsClass()) continue;
            if (k++ == missionListIndex) entry = missions->GetEntry(i);
          }
          const ParamEntryPtr name = entry.NotNull() ? entry->FindEntry("template") : ParamEntryPtr();
          if (IsPlainValue(name)) templateName = FlowText(name->GetValue());
          const ParamEntryPtr diff = entry.NotNull() ? entry->FindEntry("difficulty") : ParamEntryPtr();
          const ParamEntryPtr cadet = entry.NotNull() ? entry->FindEntry("cadetMode") : ParamEntryPtr();
          // A "difficulty" entry wins over "cadetMode". If neither is there, or FindLevel returns
          // a negative number, the default level is used.
          difficulty = -1;
          if (IsPlainValue(diff)) difficulty = GDifficultySettings.FindLevel(FlowText(diff->GetValue()).c_str());
          else if (IsPlainValue(cadet)) difficulty = GDifficultySettings.FindLevel(cadet->GetBool() ? "Cadet" : "Veteran");
          if (difficulty < 0) difficulty = GDifficultySettings.defaultLevel;
          if (const ParamEntryPtr p = entry.NotNull() ? entry->FindEntry("param1") : ParamEntryPtr(); IsPlainValue(p)) param1 = p->GetFloat();
          if (const ParamEntryPtr p = entry.NotNull() ? entry->FindEntry("param2") : ParamEntryPtr(); IsPlainValue(p)) param2 = p->GetFloat();
        } else {
          // The named mission is used up here, so a later round does not load it again. The entry
          // stays null, which leaves the mission's own parameters in force, and the difficulty
          // keeps its last value.
          templateName = nextMission;
          nextMission.clear();
          restartPending = restartReassign = false;
        }
        // A bad name is no reason to change state: the next call steps on in the list.
        // FlowComplaint keeps a repeated identical message out of the report.
        if (!IsMissionTemplateName(templateName)) {
          FlowComplaint("Mission %s: not a mission name (mission.world)", PrintableMissionName(templateName).c_str());
          break;
        }
        // Emptied before loading, so that CreateMissionHeader does not start from the last
        // mission's values.
        paramsArray.clear();
        if (!LoadFlowMission(templateName)) break;  // the next frame tries the next entry
        // Cuts off the world at the last dot, so "coop.v2.island" becomes "coop.v2". This must
        // happen before CreateMissionHeader, which builds file names from it.
        currentMission = templateName.substr(0, templateName.rfind('.'));
        // The entry's own "Params" values replace the mission's defaults of the same name.
        CreateMissionHeader(difficulty, std::string(), true, false, std::string(), false);
        const ParamEntryPtr own = entry.NotNull() ? entry->FindEntry("Params") : ParamEntryPtr();
        const ParamEntryPtr params = MissionDescription().FindEntry("Params");
        if (own.NotNull() && own->IsClass() && params.NotNull() && params->IsClass()) {
          // The first class in "Params" belongs to paramsArray[2], the second to [3], and the two
          // places before them are left alone. k advances even if the entry has no value for a
          // class; otherwise the later values would land in the wrong places.
          for (int i = 0, k = 2; i < params->GetEntryCount(); i++) {
            const ParamEntryPtr c = params->GetEntry(i);
            if (c.IsNull() || !c->IsClass()) continue;
            const ParamEntryPtr value = own->FindEntry(c->GetName().CStr());
            if (IsPlainValue(value) && k < static_cast<int>(paramsArray.size())) paramsArray[static_cast<size_t>(k)] = value->GetFloat();
            k++;
          }
        }
        if (own.NotNull() && own->IsClass()) {
          // The players were sent the mission's defaults with the header: they get the entry's.
          for (const NetworkPlayerRecord& r : players) {
            // The same condition as for the header, so exactly the players who were sent the
            // defaults get the corrected values.
            if (r.state < NCSConnected || !(r.player == kHostPlayerId || FindIdentity(r.player))) continue;
            Ref<NetworkMessageMissionParams> message = new NetworkMessageMissionParams;
            message->param1 = param1;
            message->param2 = param2;
            for (float value : paramsArray) message->paramsArray.Add(value);
            SendToPlayer(r.player, message.GetRef(), NMTMissionParams, kSendGuaranteed);
          }
        }
        lastFlowComplaint_.clear();
        LogConsole("Mission %s read", templateName.c_str());
        // Announced last: the header, roles and parameters were sent before the players hear that
        // roles can be chosen.
        SetServerState(NSSAssigningRoles);
        break;
      }
      case NSSAssigningRoles: {
        // A pending restart skips the wait for the players. Without a game master among the
        // players their number decides; with one, his own state alone does.
        bool go = restartPending;
        if (!go && gameMaster <= 1) {
          int counted = 0, ready = 0;
          for (const NetworkPlayerRecord& r : players) {
            if (r.player == kHostPlayerId || r.state < NCSMissionSelected) continue;
            if (!FindIdentity(r.player)) {
              FlowComplaint("Server error: Player without identity %s (id %d)", r.name.c_str(), r.player);
              continue;
            }
            counted++;
            if (r.state >= NCSRoleAssigned) ready++;
          }
          if (counted == 0) break;
          // Goes on when the counted players are ready, or after 90 seconds. The total is limited
          // to the number of roles: with 20 players and 10 roles, CheckTimeout measures against
          // 10.
          go = ready >= counted ||
               (ready < static_cast<int>(roles.size()) &&
                CheckTimeout(ready, std::min(counted, static_cast<int>(roles.size())), 90000, 90000));
        } else if (!go) {
          const NetworkPlayerRecord* master = FindPlayer(gameMaster);
          go = master && master->state >= NCSRoleAssigned;
        }
        if (!go) break;
        restartPending = false;
        // The order matters: entering NSSSendingMission puts waiting role holders into the state
        // SendMissionFile looks for. The state is left again in the same call, and the loading
        // itself follows in a later one, asked for by missionLoadRequested.
        SetServerState(NSSSendingMission);
        SendMissionFile(0);
        LogConsole("Mission %s sent to the players", currentMission.c_str());
        scoreTable.clear();
        SetServerState(NSSLoadingGame);
        missionLoadRequested = true;
        break;
      }
      case NSSSendingMission:
        LogMessage("Temporary state");
        break;
      case NSSLoadingGame: {
        if (!missionLoadRequested) break;
        const NetworkPlayerRecord* host = FindPlayer(kHostPlayerId);
        // A logged-in own client (a hosting player's) has the mission received first.
        if (host && FindIdentity(kHostPlayerId) && host->state < NCSMissionReceived) break;
        // Cleared before the attempt, so one request starts the mission once, even if the start
        // fails.
        missionLoadRequested = false;
        LogConsole("Mission %s: the game loads", currentMission.c_str());
        // StartFlowMission also fills in the person ids that entering NSSBriefing sends out, so it
        // has to succeed before the state changes. On failure the session goes back to selection.
        if (!StartFlowMission()) {
          AnnounceToAll(("Mission " + currentMission + " cannot start").c_str());
          SetServerState(NSSSelectingMission);
          break;
        }
        FillWeaponPool();
        SetServerState(NSSBriefing);
        break;
      }
      case NSSBriefing: {
        bool go = false;
        if (gameMaster <= 1) {
          int held = 0, seen = 0, read = 0;
          for (const NetworkPlayerRole& role : roles) {
            const NetworkPlayerRecord* r = role.Free() ? nullptr : FindPlayer(role.player);
            if (!r) continue;
            held++;
            // The comparisons add 0 or 1. Somebody who has read the briefing counts as having seen
            // it as well.
            seen += r->state == NCSBriefingShown || r->state == NCSBriefingRead;
            read += r->state == NCSBriefingRead;
          }
          // While nobody sees the briefing the base is pushed forward, so the 60 seconds begin
          // when the first player has it on screen and slow loading does not use them up.
          if (seen == 0) {
            timeoutBase = now;
            break;
          }
          go = read >= held || CheckTimeout(read, held, 60000, 60000);
        } else {
          const NetworkPlayerRecord* master = FindPlayer(gameMaster);
          go = master && master->state >= NCSBriefingRead;
        }
        if (!go) break;
        SetServerState(NSSPlaying);
        LogConsole("Game started");
        break;
      }
      case NSSPlaying: {
        // restartPending stays set here; the NSSMissionAborted case reads it to decide where the
        // session goes.
        if (restartPending) {
          LogConsole("Game restarted");
          SetServerState(NSSMissionAborted);
          break;
        }
        if (FlowMissionEnded()) {
          LogConsole("Game finished");
          SetServerState(NSSDebriefing);
          break;
        }
        // A role holder counts as playing from NCSGameLoaded to NCSDebriefingRead. When none is
        // left, a mission that is not persistent is aborted.
        bool playing = false;
        for (const NetworkPlayerRole& role : roles) {
          const NetworkPlayerRecord* r = role.Free() ? nullptr : FindPlayer(role.player);
          playing = playing || (r && r->state >= NCSGameLoaded && r->state <= NCSDebriefingRead);
        }
        if (!persistent && !playing) {
          LogConsole("Game finished: nobody plays");
          SetServerState(NSSMissionAborted);
          break;
        }
        ReportWorldProgress();
        break;
      }
      case NSSDebriefing:
      case NSSMissionAborted: {
        bool go = false;
        if (gameMaster <= 1) {
          int counted = 0, done = 0;
          for (const NetworkPlayerRole& role : roles) {
            const NetworkPlayerRecord* r = role.Free() ? nullptr : FindPlayer(role.player);
            if (!r || (r->state < NCSBriefingRead && r->state >= NCSMissionAsked)) continue;
            counted++;
            done += r->state == NCSDebriefingRead;
          }
          // With nobody counted, 0 >= 0 holds and the session moves on at once. Otherwise it waits
          // for the debriefings to be read, 45 seconds at most.
          go = done >= counted || CheckTimeout(done, counted, 45000, 45000);
        } else {
          const NetworkPlayerRecord* master = FindPlayer(gameMaster);
          // A game master who has left does not hold up the session; one who is present does while
          // he is in NCSBriefingRead or NCSGameFinished.
          go = !master || (master->state != NCSBriefingRead && master->state != NCSGameFinished);
        }
        if (!go) break;
        // A restart of the same mission returns to the roles with restartPending still set, so
        // that state passes without waiting. If another mission was named, selection picks it up
        // and clears the restart flags.
        if (restartPending && restartReassign) {
          Reassign();
        } else if (restartPending && nextMission.empty()) {
          SetServerState(NSSAssigningRoles);
          missionLoadRequested = true;
        } else {
          SetServerState(NSSSelectingMission);
          LogConsole("Mission finished: the next one is chosen");
        }
        break;
      }
      default:
        break;
    }
  }

  // 4. The traffic report for the game master who asked for it.
  traffic.frames++;
  // A negative nextOutput means the report is off. When the game master is gone, the interval of 0
  // makes ResetStatistics switch it off.
  if (traffic.nextOutput >= 0 && now >= traffic.nextOutput) {
    if (gameMaster > 1) {
      // Turns the counters into rates per second: 300 frames in 5000 ms times 0.2 gives 60. At
      // least one millisecond is assumed, which avoids a division by zero.
      const float perSecond = 1000.0f / static_cast<float>(std::max<int64_t>(1, now - traffic.since));
      uint32_t nonGuaranteed = 0, guaranteed = 0;
      QueuedBytes(nonGuaranteed, guaranteed);
      const int32_t values[6] = {static_cast<int32_t>(std::lround(static_cast<float>(traffic.frames) * perSecond)), MemoryInUse(),
                                 static_cast<int32_t>(std::lround(static_cast<float>(traffic.received) * perSecond)),
                                 static_cast<int32_t>(std::lround(static_cast<float>(traffic.sent) * perSecond)),
                                 static_cast<int32_t>(std::min<uint32_t>(nonGuaranteed, 2147483647u)),
                                 static_cast<int32_t>(std::min<uint32_t>(guaranteed, 2147483647u))};
      std::vector<uint8_t> content;
      for (const int32_t value : values) {
        // Writes the lowest byte first, whatever the byte order of the machine: 0x01020304 goes
        // out as 04 03 02 01. The six values make 24 bytes, and the receiver has to read them in
        // the order of the array.
        for (int i = 0; i < 4; i++) content.push_back(static_cast<uint8_t>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFFu));
      }
      SendCommand(gameMaster, kNetworkCommandTrafficReport, content);
    } else {
      traffic.interval = 0.0f;
    }
    ResetStatistics(traffic.interval);
  }

  // 6. The message of the day.
  for (size_t i = 0; i < players.size(); i++) {
    NetworkPlayerRecord& r = players[i];
    // A negative motdIndex means the player has had his lines. At most one line per call goes to
    // him, once its time has come.
    if (r.state < NCSConnected || r.motdIndex < 0 || r.motdTime > now) continue;
    if (r.motdIndex >= static_cast<int>(motd.size())) {
      r.motdIndex = -1;
      continue;
    }
    Ref<NetworkMessageChat> chat = new NetworkMessageChat;
    chat->channel = 0;
    chat->text = RStringCT(motd[static_cast<size_t>(r.motdIndex)].c_str());
    // The id is copied and the record brought up to date before sending, so the record is not
    // touched after SendToPlayer. The interval is limited to between 0 and a day.
    const int to = r.player;
    r.motdIndex++;
    if (r.motdIndex < static_cast<int>(motd.size())) {
      r.motdTime = now + static_cast<int64_t>(std::clamp(motdInterval, 0.0f, 86400.0f) * 1000.0f);
    } else {
      r.motdIndex = -1;
    }
    SendToPlayer(to, chat.GetRef(), NMTChat, kSendGuaranteed);
  }
}

// Starts a new measuring period and sets the time of the next report from an interval in seconds:
// 2.5 puts it 2500 ms from now. The counters are cleared together with traffic.since, since the
// rates divide one by the other.
void NetworkServer::ResetStatistics(float interval) {
  const int64_t now = NowMs();
  traffic.frames = traffic.received = traffic.sent = 0;
  traffic.since = now;
  // A day at most: a larger one (or one that is no number) is off.
  if (interval > 0.0f && interval <= 86400.0f) {
    traffic.interval = interval;
    traffic.nextOutput = now + static_cast<int64_t>(std::lround(interval * 1000.0f));
  } else {
    // The report is switched off by the negative nextOutput, which UpdateSessionFlow tests.
    traffic.interval = 4294967296.0f;
    traffic.nextOutput = -1;
  }
}

// Reports a problem of the flow once, although the flow may meet it again in each frame. The
// finished text is compared, so the same message with another name counts as new. Loading a
// mission clears the memory, after which an old complaint can appear again.
void NetworkServer::FlowComplaint(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (lastFlowComplaint_ == line) return;
  lastFlowComplaint_ = line;
  // The line is passed as an argument, not as the format, because names in it may contain percent
  // signs.
  ReportMessage("%s", line);
}

void NetworkServer::ReportWorldProgress() {
  // Every five seconds of play the report names where each group's leader stands.
  const int64_t now = NowMs();
  // Called in each frame of play, so it returns early until five seconds have passed. Once the
  // allowance set on entering NSSPlaying is used up, it stays silent.
  if (now < nextWorldReport_ || worldReportsLeft_ <= 0) return;
  nextWorldReport_ = now + 5000;
  worldReportsLeft_--;
  std::vector<Vector3> leaders;
  GMissionWorldFunctions().GroupLeaderPositions(leaders);
  for (size_t i = 0; i < leaders.size(); i++) {
    ReportMessage("Server world: group %d leader at [%.1f, %.1f, %.1f]", static_cast<int>(i) + 1,
                  static_cast<double>(leaders[i].x), static_cast<double>(leaders[i].y), static_cast<double>(leaders[i].z));
  }
}

bool NetworkServer::LoadFlowMission(const std::string& name) { return LoadServerMission(name); }

// The mission is named as mission.world, with the world taken from what is loaded now;
// LoadFlowMission must have set it up before.
bool NetworkServer::StartWorldMission(const std::vector<MissionPlayerRole>& worldRoles) {
  return StartLoadedServerMission(currentMission + "." + FlowText(GetCurrentWorldName()), worldRoles);
}

// Translates the slots for the world, keeping their order: StartFlowMission later asks for the
// person of a role by the same index. A free slot gets the world's own marker, kNoPlayer.
std::vector<MissionPlayerRole> NetworkServer::WorldRoles() const {
  std::vector<MissionPlayerRole> out;
  out.reserve(roles.size());
  for (const NetworkPlayerRole& role : roles) {
    MissionPlayerRole r;
    r.side = role.side;
    r.group = role.group;
    r.unit = role.unit;
    r.turret = role.turret;
    r.player = role.Free() ? MissionPlayerRole::kNoPlayer : role.player;
    r.flags = role.flags;
    out.push_back(std::move(r));
  }
  return out;
}

bool NetworkServer::StartFlowMission() {
  if (!StartWorldMission(WorldRoles())) return false;
  // Each player is given the person of his role: the briefing selects it for him.
  for (NetworkPlayerRecord& r : players) r.personId = NetworkId{};
  const MissionWorldFunctions& world = GMissionWorldFunctions();
  for (size_t i = 0; i < roles.size(); i++) {
    NetworkPlayerRecord* holder = roles[i].Free() ? nullptr : FindPlayer(roles[i].player);
    int creator = 0, id = 0;
    // Slots without a present holder, or without a person in the world, are passed over. Their
    // players keep the empty id set above, and the briefing sends them no selection.
    if (!holder || !world.RolePersonId(static_cast<int>(i), creator, id)) continue;
    holder->personId = NetworkId{creator, id};
  }
  return true;
}

// An end value above 0 counts as ended; UpdateSessionFlow then enters the debriefing.
bool NetworkServer::FlowMissionEnded() const { return GMissionWorldFunctions().GetMissionEnd() > 0; }
