// The client's way through a session: who it is (the server's answer to the connection and the
// logins), its states and the server's, the mission the server selects with its file, the
// preparation of the game when the mission has arrived, the server's notices, and the quality
// of the connection once a frame.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/diagnostics/resource_paths.hpp"
#include "app/profile_folders.hpp"
#include "config/files/param_file.hpp"
#include "app/report_file.hpp"
#include "app/shared/file_bank_list.hpp"
#include "app/user_config.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "mission/arcade_template.hpp"
#include "mission/editor_names.hpp"
#include "mission/mission_loading.hpp"
#include "mission/mission_selection.hpp"
#include "mission/mission_world_functions.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/transport/net_client.hpp"
#include "platform/os/file.hpp"
#include "session/network_client.hpp"
#include "session/network_command_reader.hpp"
#include "session/network_manager.hpp"
#include "session/session_files.hpp"
#include "session/session_utilities.hpp"

namespace {

// Together with the build below, this number goes as it stands into the identity that
// OnPlayerMessage sends as the login.
constexpr int32_t kIdentityVersion = 160;
constexpr int32_t kIdentityBuild = 88251;
// Mounting appends the island and a backslash, so an island "abc" gives
// "mpmissions\__cur_mp.abc\". Removal uses the bare prefix and so finds the bank of whichever
// island was mounted before.
constexpr const char kCurrentMissionBankPrefix[] = "mpmissions\\__cur_mp.";
// The largest face picture a player brings.
constexpr int32_t kMaxFaceFileSize = 102400;
// A mission bank travels at most this large.
constexpr int32_t kMaxMissionFileSize = 256 * 1024 * 1024;

// The services used as long as no others are set through SetNetworkClientServices.
NetworkClientServices gProgramServices;
// Borrowed, not owned: whoever sets it keeps the object alive until it is replaced. Null selects
// gProgramServices.
NetworkClientServices* gServices = nullptr;

// Looked up anew at each use, so a replacement takes effect with the next call; don't hold the
// reference across a call that may exchange the services.
NetworkClientServices& ClientServices() { return gServices ? *gServices : gProgramServices; }

// A file name that stays one component of its folder.
bool IsPlainFileName(const char* name) {
  // IsSafeRelativePath is also used here for paths with folders in them, so the separators are
  // excluded separately. Null and empty names fail first, before anything reads them as text.
  return name && name[0] && IsSafeRelativePath(name) && !std::strchr(name, '\\') && !std::strchr(name, '/');
}

// Only `rest` has its backslashes turned; `folder` is taken as it is. "a" and "b\c" give "a/b/c",
// while an empty folder adds no slash, so the result stays relative.
std::string JoinPath(const std::string& folder, const std::string& rest) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  for (const char c : rest) path += c == '\\' ? '/' : c;
  return path;
}

// The text without what follows its last ".".
std::string WithoutExtension(const std::string& text) {
  // Only the last dot counts: "x.abc.pbo" becomes "x.abc", which keeps the island part of a
  // mission's name.
  const size_t dot = text.rfind('.');
  return dot == std::string::npos ? text : text.substr(0, dot);
}

// A network command's content, with the client's texts.
class CommandReader : public NetworkCommandReader {
public:
  using NetworkCommandReader::NetworkCommandReader;
  // `out` is assigned only after a successful read, so a failed one leaves the caller's value as
  // it was.
  bool String(RStringCT& out) {
    std::string text;
    if (!Text(text)) return false;
    out = RStringCT(text.c_str());
    return true;
  }
  // The text comes before the kind in the content; the && keeps that order and stops at the first
  // part that cannot be read.
  bool Localized(NetworkLocalizedString& out) { return String(out.text) && Int(out.kind); }
};

// The segments of the own files, guaranteed to the server.
class ClientSegmentSink final : public FileSegmentSink {
public:
  explicit ClientSegmentSink(NetworkClient& client) : client_(client) {}
  // The segment is const and belongs to the caller, so a reference-counted copy is sent, stamped
  // with the client's session time. The copy keeps the segment's message type, which decides how
  // the transfer is announced to the server.
  void SendSegment(int to, const NetworkMessageTransferFile& segment) override {
    Ref<NetworkMessageTransferFile> copy = new NetworkMessageTransferFile(segment.GetNetworkMessageType());
    copy->path = segment.path;
    copy->data = segment.data;
    copy->totSize = segment.totSize;
    copy->offset = segment.offset;
    copy->totSegments = segment.totSegments;
    copy->curSegment = segment.curSegment;
    copy->time = client_.SessionTime();
    client_.SendMessage(to, copy.GetRef(), copy->GetNetworkMessageType(), kSendGuaranteed);
  }

private:
  // The sink must not outlive its client; SendCustomFace keeps it on the stack for the length of
  // its transfer.
  NetworkClient& client_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Free helpers

bool ReadMissionListCommand(const uint8_t* data, int size, std::vector<NetworkMissionListRecord>& list) {
  // The old list goes even if the new content turns out to be cut short; in that case the records
  // read completely so far remain and the result is false.
  list.clear();
  CommandReader in(data, size);
  for (;;) {
    NetworkMissionListRecord record;
    if (!in.String(record.name)) return false;
    // An empty name is the end mark. Content that simply runs out before it is reported as a
    // failure by the read above.
    if (record.name.GetLength() == 0) return true;
    // The order of these reads is the order of the fields in the content; changing one shifts
    // everything after it.
    if (!in.String(record.world) || !in.String(record.third) || !in.Localized(record.displayName) ||
        !in.Int(record.kind) || !in.Int(record.values[0]) || !in.Int(record.values[1]) || !in.Int(record.values[2])) {
      return false;
    }
    list.push_back(record);
  }
}

// Updates an existing list by position: entry i of the content belongs to record i. It therefore
// depends on the list having been filled by ReadMissionListCommand in the same order, and a count
// beyond the list is refused.
bool ReadMissionListUpdateCommand(const uint8_t* data, int size, std::vector<NetworkMissionListRecord>& list) {
  CommandReader in(data, size);
  int32_t count = 0;
  if (!in.Int(count) || count < 0 || count > static_cast<int32_t>(list.size())) return false;
  // Each entry takes at least a terminator and two ints: a count the content cannot hold is
  // refused before anything is read.
  if (static_cast<int64_t>(count) * 9 > in.Left()) return false;
  // Everything is read into a separate vector first, so content that breaks off halfway leaves the
  // list unchanged rather than half updated.
  std::vector<std::pair<NetworkLocalizedString, int32_t>> entries(static_cast<size_t>(count));
  for (auto& entry : entries) {
    if (!in.Localized(entry.first) || !in.Int(entry.second)) return false;
  }
  for (size_t i = 0; i < entries.size(); i++) {
    list[i].displayName = entries[i].first;
    // Only the displayed name and the first value change; the name, the world and the other values
    // stay from the full list.
    list[i].values[0] = entries[i].second;
  }
  return true;
}

namespace {
// A relative path that stays below its folder; a folder's path may end in one "\\".
bool IsSafeRelativeFolderOrFile(const std::string& path) {
  // Exactly one closing backslash is dropped before the check: "a\" is judged as "a", and a lone
  // "\" becomes empty and is refused.
  std::string p = path;
  if (!p.empty() && p.back() == '\\') p.pop_back();
  return !p.empty() && IsSafeRelativePath(p.c_str());
}
}  // namespace

// Handles three forms: an empty path gives an empty result and succeeds, "$\..." is placed below
// the local settings folder, and anything else must be relative and only has its separators
// turned. When it returns false, `out` has not been touched.
bool ResolveLocalPath(const RStringCT& path, const std::string& localFolder, std::string& out) {
  const std::string given = path.CStr() ? path.CStr() : "";
  if (given.empty()) {
    out.clear();
    return true;
  }
  if (given[0] == '$') {
    // "$\players\x" leaves "players\x". For "$" alone or "$x" the rest stays empty too, which is
    // why the condition below looks at the second character again.
    const std::string rest = given.size() >= 2 && given[1] == '\\' ? given.substr(2) : std::string();
    // The rest may be empty ("$\": the folder itself).
    if (given.size() < 2 || given[1] != '\\' || (!rest.empty() && !IsSafeRelativeFolderOrFile(rest))) {
      ReportMessage("Client: path \"%s\" refused: it leaves the local settings folder", given.c_str());
      return false;
    }
    std::string folder = localFolder;
    // A folder given by the caller wins; the platform's settings folder is asked for only without
    // one.
    if (folder.empty()) {
      char buffer[1024];
      if (GetLocalSettingsDirectory(buffer, sizeof(buffer))) folder = buffer;
    }
    out = folder.empty() ? JoinPath(std::string(), rest) : JoinPath(folder, rest);
    if (!rest.empty() && (rest.back() == '\\') && out.back() != '/') out += '/';
    return true;
  }
  if (!IsSafeRelativeFolderOrFile(given)) {
    ReportMessage("Client: path \"%s\" refused: not a relative path", given.c_str());
    return false;
  }
  out = JoinPath(std::string(), given);
  return true;
}

namespace {

// Deletes every file below `folder` whose path is none of `kept` (letter case ignored); at most
// eight folders deep, symbolic links left alone.
void RemoveStaleFiles(const std::string& folder, const std::vector<std::string>& kept, int depth) {
  // The caller starts at depth 0, and the check runs on entry, so it covers the starting folder as
  // well as each subfolder. A link is left before its contents are listed, which keeps the
  // deletion from following it elsewhere.
  if (depth > 8 || platform::IsSymbolicLink(folder)) return;
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder + "/*", &entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    // Without this the recursion would enter the same folder again, or its parent, and delete
    // files there.
    if (entry.name == "." || entry.name == "..") continue;
    const std::string path = folder + "/" + entry.name;
    if (entry.isFolder) {
      // Only files are deleted; a subfolder stays even when nothing is left in it.
      RemoveStaleFiles(path, kept, depth + 1);
      continue;
    }
    // Whole paths are compared as text, so `kept` has to be built on the same folder and with the
    // same "/" separators as `folder`. RemoveStaleCustomFiles gets both from ResolveLocalPath.
    const bool listed = std::any_of(kept.begin(), kept.end(), [&](const std::string& file) {
      return CompareNoCase(file.c_str(), path.c_str()) == 0;
    });
    if (!listed) platform::DeleteFile(path);
  }
}

}  // namespace

void RemoveStaleCustomFiles(const RStringCT& player, const NetworkMessageCustomFileList& list,
                            const std::string& localFolder) {
  // Without a name the path would be the "players" folder itself, and the files of all other
  // players would count as stale.
  if (player.GetLength() == 0) return;
  std::string folder;
  // The name is encoded before it becomes a folder name, as SendCustomFace does for the path it
  // sends to.
  const std::string name = std::string("$\\players\\") + EncodeFileName(player.CStr()).CStr();
  if (!ResolveLocalPath(RStringCT(name.c_str()), localFolder, folder)) return;
  std::vector<std::string> kept;
  for (int i = 0; i < list.fileList.Size(); i++) {
    auto* entry = dynamic_cast<const NetworkMessageCustomFile*>(list.fileList[i].GetRef());
    std::string path;
    // An entry of another type or with a refused path is passed over; it protects no file from
    // removal.
    if (entry && ResolveLocalPath(entry->dst, localFolder, path)) kept.push_back(path);
  }
  // An empty list keeps nothing, so it clears all files found in this player's folder.
  RemoveStaleFiles(folder, kept, 0);
}

bool MountCurrentMissionBank(const std::string& path, const RStringCT& island) {
  // The island becomes part of a bank prefix and has to be a single component. The check comes
  // before the removal, so a refused name leaves the mounted bank in place.
  if (!IsPlainFileName(island.CStr())) {
    ReportMessage("Client: island \"%s\" refused: not a single name", island.CStr());
    return false;
  }
  // At most one received mission is to be mounted; a leftover bank of another island would
  // otherwise remain beside the new one.
  GFileBankList().RemoveBanksByPrefix(kCurrentMissionBankPrefix);
  const std::string prefix = std::string(kCurrentMissionBankPrefix) + island.CStr() + "\\";
  // `path` carries no extension here, and a result of zero length means the bank was not opened.
  return GFileBankList().OpenBankWithPrefix(path.c_str(), prefix.c_str()).GetLength() > 0;
}

// `path` comes without its extension. Success means more than a matching file: the bank is then
// mounted as well, so callers need no further step.
bool CheckMissionFile(const std::string& path, const NetworkMessageMissionHeader& header) {
  const std::string file = path + ".tbo";
  // A size that needs the high half, or whose low half is negative, is refused, which leaves 0 to
  // 2147483647 bytes.
  if (header.fileSizeH != 0 || header.fileSizeL < 0) return false;
  // Existence and size are compared first because they are cheap; the checksum has to go through
  // the file's content.
  if (!TransferFileExists(file) || TransferFileSize(file) != header.fileSizeL) return false;
  // The header carries the checksum as a signed number, so it is made unsigned before the
  // comparison: -1 stands for 0xFFFFFFFF.
  if (FileChecksum(file) != static_cast<uint32_t>(header.fileCRC)) return false;
  return MountCurrentMissionBank(path, header.island);
}

// ---------------------------------------------------------------------------------------------
// The program's services

bool NetworkClientServices::StartMission(const NetworkMissionStart& start) {
  // The received mission is played as a single mission of its island: selected in its folder,
  // its template loaded and handed to the world on the island.
  const std::string folderName = std::string(start.mission.CStr()) + "." + start.island.CStr();
  // An empty folder selects the usual multiplayer missions folder; PrepareGame names another one
  // only for a mission that is not copied.
  const std::string folder = start.folder.CStr() ? start.folder.CStr() : "";
  if (!SelectMission(RStringCT(folderName.c_str()), folder.empty() ? MPMissionsFolderName() : start.folder)) {
    ReportMessage("Client: mission %s cannot be selected", folderName.c_str());
    return false;
  }
  // Cleared before loading so that nothing of the mission played before mixes with the new
  // template.
  CurrentTemplate.Clear();
  if (!LoadMission(true, false, false)) {
    ReportMessage("Client: mission %s cannot be loaded", folderName.c_str());
    return false;
  }
  MissionWorldFunctions& world = GMissionWorldFunctions();
  // The landscape, addons, intel and roles are handed over before InitMission, which starts the
  // mission and is the one step here whose failure is reported. ActivateAddons and ApplyIntel read
  // CurrentTemplate, so they need the load above.
  world.SwitchLandscape(start.island);
  world.PrepareNetworkGame();
  world.ActivateAddons(CurrentTemplate.addOns, start.island);
  world.ApplyIntel(CurrentTemplate.intel);
  world.SetPlayerRoles(start.roles);
  if (!world.InitMission(0, CurrentTemplate)) {
    ReportMessage("Client: the world cannot start mission %s", folderName.c_str());
    return false;
  }
  ReportMessage("Network client: mission %s started on island %s", folderName.c_str(), start.island.CStr());
  return true;
}

// The text goes through "%s" because it may come from the server, and a percent sign in it must
// not be read as a format.
void NetworkClientServices::ShowMessageLine(const char* text) { WarningMessage("%s", text); }

// Takes the first free role in list order; both kNoRolePlayer and 0 count as free. With -1
// StepDisplays asks for nothing and tries again on its next call.
int NetworkClientServices::ChooseRole(const std::vector<PlayerRole>& roles, int player) {
  for (size_t i = 0; i < roles.size(); i++) {
    if (roles[i].player == kNoRolePlayer || roles[i].player == 0) return static_cast<int>(i);
  }
  return -1;
}

double NetworkClient::ClientServicesFrameDuration() { return ClientServices().AverageFrameDuration(); }

// Moves one step per call, from loaded to shown and from shown to read. Any other state comes back
// unchanged, which StepDisplays takes as nothing to do.
int NetworkClientServices::BriefingStep(int state) {
  if (state == NCSGameLoaded) return NCSBriefingShown;
  if (state == NCSBriefingShown) return NCSBriefingRead;
  return state;
}

// The previous pointer is returned so a caller can put it back later; null returns to the
// program's own services.
NetworkClientServices* SetNetworkClientServices(NetworkClientServices* services) {
  NetworkClientServices* previous = gServices;
  gServices = services;
  return previous;
}

// ---------------------------------------------------------------------------------------------
// The client's records

PlayerIdentity* NetworkClient::FindIdentity(int player) {
  // The pointer returned leads into identities_ and becomes invalid when the vector grows, as it
  // can in OnLoginMessage. Use it at once and don't store it.
  for (PlayerIdentity& identity : identities_) {
    if (identity.dpnid == player) return &identity;
  }
  return nullptr;
}

const PlayerIdentity* NetworkClient::FindIdentity(int player) const {
  return const_cast<NetworkClient*>(this)->FindIdentity(player);
}

// The line is kept in messageLines_ as well as shown, whatever the services do with it.
void NetworkClient::ShowLine(const std::string& text) {
  messageLines_.push_back(text);
  ClientServices().ShowMessageLine(text.c_str());
}

std::string NetworkClient::LocalSettingsFolder() const {
  // A folder set on the client comes before the platform's; the result is empty when neither is
  // available, and callers have to expect that.
  if (!localFolder_.empty()) return localFolder_;
  char buffer[1024];
  return GetLocalSettingsDirectory(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

// ---------------------------------------------------------------------------------------------
// States

void NetworkClient::SetClientState(int state) {
  // Changes the state locally, mirrors it into the client's own identity and tells the server. Use
  // this for changes the client decides on; OnClientStateChanged takes over a state without
  // reporting it back.
  const int previous = clientState_;
  clientState_ = state;
  if (PlayerIdentity* own = FindIdentity(playerId_)) own->clientState = state;
  if (state != previous) ReportMessage("Network client state: %s", NetworkClientStateName(state));
  // Below NCSConnected nothing is sent. From there on the message goes out even when the state is
  // the same as before; only the log line depends on a change.
  if (state >= NCSConnected) {
    Ref<NetworkMessageClientState> message = new NetworkMessageClientState;
    message->clientState = state;
    message->time = SessionTime();
    SendMessage(kNetworkServerPlayer, message.GetRef(), NMTClientState, kSendGuaranteed);
  }
  // Entering this state opens the choice of a role again, so StepDisplays asks once for the new
  // mission.
  if (state == NCSMissionAsked) roleAsked_ = false;
}

void NetworkClient::OnServerState(int state) {
  // The value comes from a message, so it is checked before it is stored or used; a refused one
  // changes nothing.
  if (state < NSSNone || state > NSSMissionAborted) {
    LogMessage("Client: server state %d refused", state);
    return;
  }
  serverState_ = state;
  // Both timeouts go to the largest 32-bit value with each accepted state, so a limit belonging to
  // the former state does not run on.
  nextServerStateTimeout_ = 0x7FFFFFFF;
  serverTimeout = 0x7FFFFFFF;
  switch (state) {
    case NSSNone:
      SetClientState(NCSNone);
      break;
    case NSSSelectingMission:
    case NSSEditingMission:
      // The comparisons here rely on the client states being numbered in the order of progress. A
      // client further on is taken back to logged in; one that has not come that far is not pushed
      // forward.
      if (clientState_ > NCSLoggedIn) SetClientState(NCSLoggedIn);
      // Returning here skips the reset at the end, so a mission list already received remains
      // marked as such while the server selects.
      if (state == NSSSelectingMission) return;
      break;
    case NSSAssigningRoles:
      if (clientState_ > NCSMissionAsked) SetClientState(NCSMissionAsked);
      break;
    case NSSLoadingGame: {
      NetworkManager* manager = GetManager();
      // Only the client that runs beside a dedicated server in the same program is moved on here;
      // others reach this state through OnClientStateChanged.
      if (manager && manager->IsDedicated() && manager->GetServer()) SetClientState(NCSMissionReceived);
      break;
    }
    case NSSBriefing:
      if (clientState_ == NCSMissionReceived) SetClientState(NCSGameLoaded);
      break;
    case NSSPlaying:
      // A client that has loaded the game or is still showing the briefing skips the rest of it,
      // since play has begun. One still in an earlier state stays there until its own loading is
      // done.
      if (clientState_ == NCSGameLoaded || clientState_ == NCSBriefingShown) SetClientState(NCSBriefingRead);
      gameStartTime_ = AppTickCount();
      break;
    case NSSMissionAborted:
      if (clientState_ == NCSBriefingRead) SetClientState(NCSGameFinished);
      break;
    default:
      break;
  }
  missionListReceived_ = false;
}

// Like SetClientState, but without a message to the server, so a state received this way is not
// echoed.
void NetworkClient::OnClientStateChanged(int state) {
  if (state < NCSNone || state > NCSDebriefingRead) {
    LogMessage("Client: client state %d refused", state);
    return;
  }
  const int previous = clientState_;
  clientState_ = state;
  if (PlayerIdentity* own = FindIdentity(playerId_)) own->clientState = state;
  if (state != previous) ReportMessage("Network client state: %s", NetworkClientStateName(state));
  if (state == NCSMissionReceived) {
    // An unexpected order is only logged; the client still goes on to prepare the game.
    if (previous != NCSRoleAssigned) {
      LogMessage("NetworkClient::OnClientStateChanged state %s, expected %s", NetworkClientStateName(previous),
                 NetworkClientStateName(NCSRoleAssigned));
    }
    missionFilePresent_ = true;
    NetworkManager* manager = GetManager();
    // With a server in the same program the client starts no mission of its own. Otherwise the
    // order matters: GameLoaded reports to the server and may run only once PrepareGame has
    // succeeded.
    if (!(manager && manager->GetServer()) && PrepareGame()) GameLoaded();
  }
}

// Turns the mission header and the roles into a NetworkMissionStart and hands it to the services.
// Without an island or an own role it starts nothing but still returns true, so the caller goes on
// to GameLoaded; false means that the start itself failed.
bool NetworkClient::PrepareGame() {
  const NetworkMessageMissionHeader& header = missionHeader_;
  if (header.island.GetLength() == 0) {
    LogMessage("NetworkClient::PrepareGame - no island");
    return true;
  }
  const bool hasRole = std::any_of(roles_.begin(), roles_.end(), [&](const PlayerRole& role) {
    return role.player == playerId_;
  });
  if (!hasRole) {
    LogMessage("NetworkClient::PrepareGame - no role assigned");
    return true;
  }
  NetworkMissionStart start;
  start.island = header.island;
  for (const PlayerRole& role : roles_) {
    MissionPlayerRole r;
    r.side = role.side;
    r.group = role.group;
    r.unit = role.unit;
    for (int i = 0; i < role.turret.Size(); i++) r.turret.push_back(role.turret[i]);
    // Every number up to kNoRolePlayer becomes the mission's single "no player" value, so the
    // world has one value to test for.
    r.player = role.player <= kNoRolePlayer ? MissionPlayerRole::kNoPlayer : role.player;
    r.flags = role.flags;
    // Marks the role played on this machine. The check above has made sure that at least one role
    // gets this mark.
    r.local = role.player == playerId_;
    start.roles.push_back(std::move(r));
  }
  const std::string fileName = header.fileName.CStr() ? header.fileName.CStr() : "";
  // A mission that is not copied is played from the folder in the header, which
  // OnMissionHeaderMessage has already resolved to a local path. The other two cases use the
  // current mission's bank in the multiplayer folder.
  if (header.noCopy) {
    start.mission = RStringCT(WithoutExtension(fileName).c_str());
    start.folder = header.fileDir;
    if (header.hasMissionParams) start.missionFile = RStringCT((GetMPMissionsCacheFolder() + "__cur_mp.par").c_str());
  } else if (header.hasMissionParams) {
    start.mission = RStringCT("__cur_mp");
    start.folder = MPMissionsFolderName();
    start.missionFile = RStringCT((GetMPMissionsCacheFolder() + "__cur_mp.par").c_str());
  } else {
    start.mission = RStringCT("__CUR_MP");
    start.folder = MPMissionsFolderName();
  }
  // The objects of a world played before are gone with it: the mission's start registers its own.
  localObjects_.clear();
  if (!ClientServices().StartMission(start)) {
    char text[512];
    std::snprintf(text, sizeof(text), LocalizeString("STR_MSG_NO_WORLD").CStr(), header.island.CStr());
    WarningMessage("%s", text);
    return false;
  }
  return true;
}

void NetworkClient::GameLoaded() {
  Ref<NetworkMessageMissionStats> stats = new NetworkMessageMissionStats;
  stats->toCreate = 0;
  // The count goes ahead of the updates themselves, both guaranteed, and the change of state
  // follows last.
  stats->toUpdate = static_cast<int32_t>(localObjects_.size());
  stats->time = SessionTime();
  SendMessage(kNetworkServerPlayer, stats.GetRef(), NMTMissionStats, kSendGuaranteed);
  for (NetworkLocalObjectInfo& info : localObjects_) {
    if (info.object) UpdateObjectAll(info.object, kSendGuaranteed);
  }
  // The client is in GAME LOADED from here (the server is told): a client that joined a
  // running game would otherwise wait in MISSION RECEIVED for a briefing that has passed.
  SetClientState(NCSGameLoaded);
}

void NetworkClient::StepDisplays() {
  // Nothing is chosen before the server has given the client its number, nor after a disconnect
  // has stopped the receiving.
  if (!receiving_ || playerId_ == 0) return;
  // roleAsked_ keeps the request from being repeated with every call while the server's answer is
  // on its way.
  if (clientState_ == NCSMissionAsked && !roleAsked_ && !roles_.empty()) {
    // The role display: the player takes a role, the server confirms it.
    const int index = ClientServices().ChooseRole(roles_, playerId_);
    // The services may be replaced, so their index is checked before use. roleAsked_ is still
    // false here, which lets a later call try again when a role has become free.
    if (index < 0 || index >= static_cast<int>(roles_.size())) return;
    roleAsked_ = true;
    Ref<NetworkMessagePlayerRole> message = new NetworkMessagePlayerRole;
    // A copy is changed, not the entry in roles_: the client's list takes the role only when
    // OnPlayerRoleMessage brings it back from the server.
    PlayerRole role = roles_[static_cast<size_t>(index)];
    role.player = playerId_;
    message->index = index;
    // The last argument sets the direction: true writes the role into the message, while the
    // handlers of incoming messages pass false to read from it.
    MessageTransferContext context(message.GetRef(), 0, true);
    if (!TransferSucceeded(role.TransferMsg(context))) return;
    message->time = SessionTime();
    SendMessage(kNetworkServerPlayer, message.GetRef(), NMTPlayerRole, kSendGuaranteed);
    SetClientState(NCSRoleAssigned);
    return;
  }
  if (clientState_ == NCSGameLoaded || clientState_ == NCSBriefingShown) {
    const int next = ClientServices().BriefingStep(clientState_);
    if (next != clientState_) SetClientState(next);
  }
}

// Ends the session locally: received messages are dropped and both states are set directly.
// SetClientState is not used, so no state is reported to the server.
void NetworkClient::DisconnectWithMessage(const char* text) {
  if (transport_) transport_->ClearReceived();
  clientState_ = NCSNone;
  serverState_ = NSSNone;
  // The rest of the batch already taken from the transport is not applied either.
  receiving_ = false;
  ShowLine(text ? text : "");
}

void NetworkClient::UpdateConnectionQuality() {
  // Reset first, so that each early return below leaves the values of an undisturbed connection.
  connectionQuality_ = 0;
  desyncLevel_ = 0;
  connectionStalled_ = false;
  NetworkManager* manager = GetManager();
  // Without remote objects, or with the server in the same program, silence says nothing about a
  // connection, and no level is raised.
  if (!transport_ || remoteObjects_.empty() || (manager && manager->GetServer())) return;
  const float silence = transport_->GetTimeSinceLastArrival();
  // Silence of 7 seconds gives level 1 and 12 seconds level 2; exactly 5 or 10 still belong to the
  // lower level.
  if (silence > 10.0f) {
    connectionQuality_ = 2;
    // Two clocks are at work: the silence runs on from the last arrival, while this one is reset
    // after each line. The notice therefore comes about every five seconds instead of with every
    // call.
    if (transport_->GetTimeSinceLastReceived() >= 5.0f) {
      char text[256];
      std::snprintf(text, sizeof(text), "%s %.1f", LocalizeString("STR_MP_NO_MESSAGE").CStr(), silence);
      ShowLine(text);
      transport_->ResetLastReceived();
    }
  } else if (silence > 5.0f) {
    connectionQuality_ = 1;
  }
  if (const PlayerIdentity* own = FindIdentity(playerId_)) {
    // The bounds are exclusive: 2000 gives level 0, 2001 to 20000 level 1, and more than that
    // level 2. Without an own identity the level stays 0.
    if (own->desync > 20000) desyncLevel_ = 2;
    else if (own->desync > 2000) desyncLevel_ = 1;
  }
  connectionStalled_ = silence > 10.0f;
}

// ---------------------------------------------------------------------------------------------
// Players and identities

void NetworkClient::OnPlayerMessage(NetworkMessage& message) {
  auto* m = dynamic_cast<NetworkMessagePlayer*>(&message);
  if (!m) return;
  // Stored before anything else, since SetClientState and the login below both rely on the
  // client's number.
  playerId_ = m->player;
  // With the server flag set only the number is taken; no identity is built and no login is sent.
  if (m->server) return;
  signatureLevel_ = m->sigVerRequired;
  if (NetworkManager* manager = GetManager()) manager->SetVoNSettings(m->vonDisabled, m->vonCodecQuality);
  // Only moves forward: a repeated message does not throw a client that has come further back to
  // connected.
  if (clientState_ < NCSConnected) SetClientState(NCSConnected);
  // This record is only for sending. The client's own entry in identities_ appears when
  // OnLoginMessage receives the login from the server.
  PlayerIdentity own;
  own.dpnid = playerId_;
  own.id = GetCurrentPlayerName();
  own.name = m->name;
  own.version = kIdentityVersion;
  own.build = kIdentityBuild;
  // Fixed starting figures for ping and bandwidth; nothing is measured at this point.
  own.minPing = 10;
  own.avgPing = 100;
  own.maxPing = 1000;
  own.minBandwidth = 14;
  own.avgBandwidth = 28;
  own.maxBandwidth = 33;
  own.filesCount = MountedBanks().Size();
  own.clientState = clientState_;
  ParamFile profile;
  // The profile is optional, as is each entry in it: what is absent keeps the identity's default,
  // and the login goes out all the same.
  if (ParseUserProfile(profile)) {
    ParamEntryPtr identity = profile.FindEntry("Identity");
    if (identity && identity->IsClass()) {
      if (ParamEntryPtr entry = identity->FindEntry("face")) own.face = entry->GetValue();
      if (ParamEntryPtr entry = identity->FindEntry("glasses")) own.glasses = entry->GetValue();
      if (ParamEntryPtr entry = identity->FindEntry("speaker")) own.speaker = entry->GetValue();
      if (ParamEntryPtr entry = identity->FindEntry("pitch")) own.pitch = entry->GetFloat();
      if (ParamEntryPtr entry = identity->FindEntry("squad")) own.squadAddress = entry->GetValue();
    }
  }
  // The picture is sent ahead of the login that names "custom" as the face. CStr() is tested first
  // because it may be null.
  if (own.face.CStr() && CompareNoCase(own.face.CStr(), "custom") == 0) SendCustomFace(own.name);
  Ref<NetworkMessageLogin> login = new NetworkMessageLogin;
  MessageTransferContext context(login.GetRef(), 0, true);
  if (!TransferSucceeded(own.TransferMsg(context))) return;
  login->time = SessionTime();
  SendMessage(kNetworkServerPlayer, login.GetRef(), NMTLogin, kSendGuaranteed);
}

void NetworkClient::SendCustomFace(const RStringCT& name) {
  // The player's folder is named after him: without a name it would be the folder of everyone.
  if (name.GetLength() == 0) {
    LogMessage("Client: custom face of a player without a name is not sent");
    return;
  }
  const std::string encoded = EncodeFileName(name.CStr()).CStr();
  const std::string profileFolder = GetCurrentUserDirectory().CStr() ? GetCurrentUserDirectory().CStr() : "";
  // Without a profile folder the names below would be looked up in the working directory.
  if (profileFolder.empty()) return;
  const std::string target = "#\\players\\" + encoded + "\\";
  ClientSegmentSink sink(*this);
  // The first file that can be sent ends the search; "face.jpg" gets its turn only if "face.taa"
  // is absent, too large or fails to go out.
  for (const char* file : {"face.taa", "face.jpg"}) {
    // The name is appended directly, so the profile folder has to end in a separator.
    const std::string source = profileFolder + file;
    // A picture of exactly 102400 bytes still passes.
    if (!TransferFileExists(source) || TransferFileSize(source) > kMaxFaceFileSize) continue;
    if (SendFile(sink, kNetworkServerPlayer, (target + file).c_str(), source.c_str(), kMaxFaceFileSize,
                 NMTTransferFileToServer)) {
      return;
    }
  }
}

void NetworkClient::OnLoginMessage(NetworkMessage& message) {
  if (!dynamic_cast<NetworkMessageLogin*>(&message)) return;
  PlayerIdentity identity;
  MessageTransferContext context(&message, 0, false);
  // Read into a separate identity first, so a message that cannot be read leaves the known players
  // unchanged.
  if (!TransferSucceeded(identity.TransferMsg(context))) return;
  // A second login of a player replaces the first.
  if (PlayerIdentity* known = FindIdentity(identity.dpnid)) {
    *known = identity;
  } else {
    identities_.push_back(identity);
  }
  // The client's own login has come back, so the server has accepted it. The identity's playerid
  // becomes the creator number of the client's objects before the new state is announced.
  if (identity.dpnid == playerId_) {
    playerObjectCreator = identity.playerid;
    objectCreator = identity.playerid;
    SetClientState(NCSLoggedIn);
  }
  // The links are made anew for all players with each login, because a replaced record does not
  // keep the squad pointer set here before. A player whose address matches no known squad is left
  // as he is.
  for (PlayerIdentity& each : identities_) {
    if (each.squadAddress.GetLength() == 0) continue;
    for (const Ref<SquadIdentity>& squad : squads_) {
      if (squad->id == each.squadAddress) each.squad = squad;
    }
  }
}

void NetworkClient::OnPlayerRoleMessage(NetworkMessage& message) {
  auto* m = dynamic_cast<NetworkMessagePlayerRole*>(&message);
  if (!m) return;
  // The bound is checked before the resize below, so an index from a message cannot make the list
  // grow beyond kMaxPlayerRoles.
  if (m->index < 0 || m->index >= kMaxPlayerRoles) {
    LogMessage("Client: role index %d refused (at most %d roles)", m->index, kMaxPlayerRoles);
    return;
  }
  const size_t index = static_cast<size_t>(m->index);
  // Roles may arrive in any order: index 3 on an empty list makes four entries, and the first
  // three hold defaults until their own messages come.
  if (roles_.size() <= index) roles_.resize(index + 1);
  MessageTransferContext context(&message, 0, false);
  PlayerRole role;
  // The entry is replaced only after a complete read; a failed one keeps the role known before.
  if (TransferSucceeded(role.TransferMsg(context))) roles_[index] = role;
}

void NetworkClient::OnCustomFiles(NetworkMessage& message, int32_t type) {
  ReceivedFileFolders folders;
  folders.localSettings = LocalSettingsFolder();
  if (type == NMTCustomFileList) {
    auto* list = dynamic_cast<NetworkMessageCustomFileList*>(&message);
    if (!list) return;
    Ref<NetworkMessageCustomFilesWanted> wanted = new NetworkMessageCustomFilesWanted;
    wanted->player = list->player;
    // Works out which of the listed files to request. The answer is sent in any case, even when
    // nothing is wanted.
    CollectWantedCustomFiles(*list, folders, *wanted);
    RemoveStaleCustomFiles(list->name, *list, folders.localSettings);
    wanted->time = SessionTime();
    SendMessage(kNetworkServerPlayer, wanted.GetRef(), NMTCustomFilesWanted, kSendGuaranteed);
    return;
  }
  if (auto* deleted = dynamic_cast<NetworkMessageDeleteCustomFiles*>(&message)) {
    // Only named players' folders go: an empty name would be the whole "players" folder.
    if (folders.localSettings.empty()) return;
    DeleteCustomFiles(*deleted, folders);
  }
}

// ---------------------------------------------------------------------------------------------
// The mission

void NetworkClient::OnMissionHeaderMessage(NetworkMessage& message) {
  auto* m = dynamic_cast<NetworkMessageMissionHeader*>(&message);
  if (!m) return;
  // The names become file and bank names here.
  if (m->fileName.GetLength() > 0 && !IsPlainFileName(m->fileName.CStr())) {
    LogMessage("Client: mission file name \"%s\" refused", m->fileName.CStr());
    return;
  }
  if (m->island.GetLength() > 0 && !IsPlainFileName(m->island.CStr())) {
    LogMessage("Client: island \"%s\" refused", m->island.CStr());
    return;
  }
  // Copied before the test for updateOnly, so an update also renews the stored header and the
  // respawn delay.
  missionHeader_ = *m;
  playerRespawnDelay_ = m->respawnDelay;
  std::string folder;
  const bool folderAccepted = ResolveLocalPath(m->fileDir, LocalSettingsFolder(), folder);
  // From here on fileDir holds a local path instead of the one received; PrepareGame passes it on
  // without resolving it again. A refused path becomes empty.
  missionHeader_.fileDir = folderAccepted ? RStringCT(folder.c_str()) : RStringCT();
  // An update ends here: the roles, the file check and the client's state belong to the mission
  // already under way.
  if (m->updateOnly) return;
  AutoArray<RStringCT> missing;
  FindMissingAddons(m->addOns, missing);
  // Without its addons the mission cannot be played, so the session ends with a single line naming
  // them all, separated by commas.
  if (missing.Size() > 0) {
    std::string text = LocalizeString("STR_MSG_ADDON_MISSING").CStr();
    for (int i = 0; i < missing.Size(); i++) {
      if (i > 0) text += ", ";
      text += missing[i].CStr();
    }
    DisconnectWithMessage(text.c_str());
    return;
  }
  GMissionWorldFunctions().ActivateAddons(m->addOns, m->island);
  // The roles of the previous mission no longer apply; the new ones arrive one by one through
  // OnPlayerRoleMessage.
  roles_.clear();
  NetworkManager* manager = GetManager();
  const std::string fileName = m->fileName.CStr() ? m->fileName.CStr() : "";
  if (m->noCopy) {
    missionFilePresent_ = true;
  } else if (manager && manager->GetServer()) {
    // The host's own client plays the server's bank, mounted already.
    missionFilePresent_ = true;
  } else {
    // The folder named in the header is tried first, then the cache below. Either check also
    // mounts the bank when it succeeds, so the second must not run after the first has found the
    // file.
    missionFilePresent_ =
        folderAccepted && !fileName.empty() && CheckMissionFile(folder.empty() ? fileName : JoinPath(folder, fileName), *m);
    if (!missionFilePresent_ && !fileName.empty()) {
      // A local folder set on the client has its own cache inside it, apart from the program's.
      std::string cache = localFolder_.empty() ? GetMPMissionsCacheFolder() : JoinPath(localFolder_, "MPMissionsCache/");
      platform::CreateFolders(cache);
      missionFilePresent_ = CheckMissionFile(JoinPath(cache, fileName), *m);
    }
  }
  // Comes last, when missionFilePresent_ is settled: OnMissionParamsMessage reports that value to
  // the server.
  SetClientState(NCSMissionSelected);
}

void NetworkClient::OnMissionParamsMessage(NetworkMessage& message) {
  auto* m = dynamic_cast<NetworkMessageMissionParams*>(&message);
  if (!m) return;
  param1_ = m->param1;
  param2_ = m->param2;
  paramsArray_ = m->paramsArray;
  // Changed parameters alone ask for nothing and leave the client in its state.
  if (m->updateOnly) return;
  Ref<NetworkMessageAskMissionFile> ask = new NetworkMessageAskMissionFile;
  // Tells the server whether the file is already here. The value was determined by the mission
  // header, so that message has to come before this one.
  ask->valid = missionFilePresent_;
  ask->time = SessionTime();
  SendMessage(kNetworkServerPlayer, ask.GetRef(), NMTAskMissionFile, kSendGuaranteed);
  // Also clears roleAsked_, after which StepDisplays chooses a role as soon as roles are known.
  SetClientState(NCSMissionAsked);
}

void NetworkClient::OnTransferFile(NetworkMessage& message) {
  auto* m = dynamic_cast<NetworkMessageTransferFile*>(&message);
  if (!m) return;
  ReceivedFileFolders folders;
  folders.localSettings = LocalSettingsFolder();
  // Files other than the mission (players' faces and sounds) are held to the custom-file limit.
  FileSegmentReceiver& receiver = FileReceiver(folders);
  receiver.ReceiveFileSegment(*m, GUserConfig.maxCustomFileSize);
}

void NetworkClient::OnTransferMissionFile(NetworkMessage& message) {
  auto* m = dynamic_cast<NetworkMessageTransferFile*>(&message);
  if (!m) return;
  ReceivedFileFolders folders;
  folders.localSettings = LocalSettingsFolder();
  std::string target;
  // The receiver gets the message with its own path; the resolved target is needed here to mount
  // the finished file.
  if (!ResolveReceivedPath(m->path.CStr(), folders, target)) {
    LogMessage("Client: mission file path \"%s\" refused", m->path.CStr());
    return;
  }
  // The file about to be written may be the one mounted now, so its bank is released before the
  // segment is stored. This happens with each segment, not just the first.
  GFileBankList().RemoveBanksByPrefix(kCurrentMissionBankPrefix);
  const int result = FileReceiver(folders).ReceiveFileSegment(*m, kMaxMissionFileSize);
  // Three outcomes: complete mounts the bank, a negative result ends the session, and anything
  // else means that more segments are to come.
  if (result == kFileComplete) {
    // The extension is removed because MountCurrentMissionBank takes the path without it, just as
    // CheckMissionFile passes it on.
    missionFilePresent_ = MountCurrentMissionBank(WithoutExtension(target), missionHeader_.island);
    return;
  }
  if (result < 0) {
    const PlayerIdentity* own = FindIdentity(playerId_);
    char text[512];
    std::snprintf(text, sizeof(text), LocalizeString("STR_MP_VALIDERROR_2").CStr(),
                  own ? own->name.CStr() : GetPlayerName().CStr());
    const std::string line = std::string(text) + " - " + (m->path.CStr() ? m->path.CStr() : "");
    DisconnectWithMessage(line.c_str());
  }
}

FileSegmentReceiver& NetworkClient::FileReceiver(const ReceivedFileFolders& folders) {
  // Created on first use and then shared by both kinds of transfer, so segments of one file meet
  // the same receiver. The folders of the first call stay in force; those passed later are
  // ignored, so the local folder has to be set before any transfer.
  if (!receiver_) receiver_ = std::make_unique<FileSegmentReceiver>(folders);
  return *receiver_;
}

void NetworkClient::OnNetworkCommand(NetworkMessage& message) {
  auto* m = dynamic_cast<NetworkMessageNetworkCommand*>(&message);
  if (!m) return;
  // Element 0 exists only if there is content, so an empty command gives a null pointer with size
  // 0, and the cases test the size before reading.
  const uint8_t* data = m->content.Size() > 0 ? &m->content[0] : nullptr;
  const int size = m->content.Size();
  CommandReader in(data, size);
  switch (m->type) {
    case 1: {
      adminLoggedIn_ = true;
      // The first byte, if there is one, tells whether the rights came by a vote; an empty command
      // counts as not voted.
      adminVoted_ = size > 0 && data[0] != 0;
      ShowLine(LocalizeString("STR_MP_LOGGED").CStr());
      break;
    }
    case 17:
      adminLoggedIn_ = false;
      missionListAdmin_ = false;
      ShowLine(LocalizeString("STR_MP_LOGGED_OUT").CStr());
      break;
    case 12:
      // A list cut short is still used with the records read up to that point and counts as
      // received.
      if (!ReadMissionListCommand(data, size, missionList_)) LogMessage("Client: mission list cut short");
      if (adminLoggedIn_) missionListAdmin_ = true;
      missionListReceived_ = true;
      break;
    case 27:
      if (!ReadMissionListUpdateCommand(data, size, missionList_)) LogMessage("Client: mission list update refused");
      break;
    case 13: {
      int32_t t = 0;
      // The offset is local time minus the server's: 5000 here and 4200 there give 800. An
      // unreadable time keeps the old offset.
      if (in.Int(t)) serverTickOffset_ = static_cast<int32_t>(AppTickCount()) - t;
      break;
    }
    case 22: {
      RStringCT text;
      if (in.String(text)) ShowLine(text.CStr());
      break;
    }
    case 24:
      // The second number is read only after the first; if it is absent, the first is stored all
      // the same.
      if (in.Int(commandAnswer_[0])) in.Int(commandAnswer_[1]);
      break;
    default:
      break;
  }
}

void NetworkClient::OnDisconnectMessage(NetworkMessage& message) {
  auto* m = dynamic_cast<NetworkMessageDisconnect*>(&message);
  if (!m) return;
  const std::string text = m->message.CStr() ? m->message.CStr() : "";
  // Shown before the connection is closed, so the server's reason reaches the player first.
  ShowLine(text);
  Close();
  // Set directly because SetClientState could send a message, and the connection has just been
  // closed.
  clientState_ = NCSNone;
  // Stops the remaining messages of the batch in hand from being applied, as in
  // DisconnectWithMessage.
  receiving_ = false;
}
