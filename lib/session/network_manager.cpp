/*
 * Runs this machine's part of a network session: it browses for sessions, hosts or joins one,
 * drives the parts once per frame and passes the game's requests on. World changes, markers and
 * waypoints go out through the client as records, while questions about players and roles are
 * answered from the server when this machine hosts. InitSessionEnum comes first, because
 * RequestSessions does nothing until an enumerator exists. CreateSession and JoinSession stop the
 * search before they build components and start it again when they fail, as Close does after
 * leaving. The last part holds the program's single manager and the adapter through which the game
 * flow reaches it.
 */
#include "session/network_manager.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/diagnostics/progress.hpp"
#include "app/report_file.hpp"
#include "app/startup_options.hpp"
#include "app/tools/game_flow_session.hpp"
#include "config/files/param_file.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "net/messages/session_message_records.hpp"
#include "net/transport/net_session_enum.hpp"
#include "app/user_config.hpp"
#include "net/messages/message_registry.hpp"
#include "platform/window/display.hpp"
#include "platform/window/raw_input.hpp"
#include "platform/window/window.hpp"
#include "platform/os/file.hpp"
#include "platform/os/thread.hpp"
#include "session/hosted_server.hpp"
#include "entity/entity.hpp"
#include "net/messages/game_message_records.hpp"
#include "sim/ai/center/marker_messages.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "session/network_client.hpp"
#include "session/network_server.hpp"
#include "session/server_commands.hpp"
#include "script/evaluator/game_state.hpp"

namespace {

NetTranspSessionEnum* MakeTransportEnumerator(const ParamEntry* userConfig) { return CreateNetSessionEnum(userConfig); }

// Never null, like the server factory below: the setters replace null with the default, so callers
// use both pointers unchecked.
SessionEnumeratorFactory gEnumeratorFactory = &MakeTransportEnumerator;

NetworkServerFactory gServerFactory = &MakeHostedNetworkServer;

NetworkManagerServices gApplicationServices;

// The Escape key's make code.
constexpr uint32_t kScanEscape = 0x01;

// Adds one host for each plain value of the root class; nested classes and arrays are skipped. A
// value "myhost:2400" gives host "myhost" and port 2400, and "myhost" alone gets port 2302.
bool ReadHostEntries(ParamFile& file, std::vector<HostEntry>& out) {
  for (int i = 0; i < file.GetEntryCount(); i++) {
    ParamEntryPtr entry = file.GetEntry(i);
    if (!entry || entry->IsClass() || entry->IsArray()) continue;
    // A std::string may not be built from a null pointer, so a null value is read as empty text.
    const std::string value = entry->GetValue().CStr() ? entry->GetValue().CStr() : "";
    HostEntry host;
    host.name = RStringCT(entry->GetName().CStr());
    // The last colon splits the value, so "a:b:2400" gives host "a:b" and port 2400.
    const size_t colon = value.rfind(':');
    if (colon == std::string::npos) {
      host.host = RStringCT(value.c_str());
      host.port = 2302;
    } else {
      host.host = RStringCT(value.substr(0, colon).c_str());
      // atoi gives 0 when no digits follow the colon; the default port applies only to a value
      // without any colon.
      host.port = std::atoi(value.c_str() + colon + 1);
    }
    out.push_back(host);
  }
  return true;
}

}  // namespace

// Empties `out` before anything else, so entries of an earlier list never survive a failure. Null
// or empty text counts as a valid list with no hosts.
bool ParseHostList(const char* text, size_t size, std::vector<HostEntry>& out) {
  out.clear();
  if (!text || size == 0) return true;
  QIStrStream in(text, static_cast<uint32_t>(size));
  QIPreprocessedStream preprocessed(&in);
  preprocessed.SetSourceLocation(RStringCT("hosts.txt"), 1);
  ParamFile file;
  file.SetSyntaxErrorsFatal(false);
  // The parser and the preprocessing stream report errors separately; the text is accepted only
  // when neither has one.
  if (file.ParseStream(preprocessed) != 0 || preprocessed.GetError() != LSOK) return false;
  return ReadHostEntries(file, out);
}

bool ReadHostList(const char* path, std::vector<HostEntry>& out) {
  out.clear();
  platform::FileHandle handle;
  if (!handle.OpenForRead(path)) return true;
  std::string text;
  char block[4096];
  for (;;) {
    const int64_t got = handle.Read(block, sizeof(block));
    // Zero or a negative count ends the loop, and what was read up to then is parsed.
    if (got <= 0) break;
    text.append(block, static_cast<size_t>(got));
    // A host list is a few lines; a file past this is not one.
    if (text.size() > (1u << 20)) {
      ReportMessage("%s: too long for a host list", path);
      return false;
    }
  }
  return ParseHostList(text.data(), text.size(), out);
}

// The returned factory lets a caller put back what was installed before, and a null argument
// selects the transport's own.
SessionEnumeratorFactory SetSessionEnumeratorFactory(SessionEnumeratorFactory factory) {
  const SessionEnumeratorFactory previous = gEnumeratorFactory;
  gEnumeratorFactory = factory ? factory : &MakeTransportEnumerator;
  return previous;
}

NetworkServerFactory SetNetworkServerFactory(NetworkServerFactory factory) {
  const NetworkServerFactory previous = gServerFactory;
  gServerFactory = factory ? factory : &MakeHostedNetworkServer;
  return previous;
}

// ---------------------------------------------------------------------------------------------
// The application's services

namespace {
// One handle at namespace scope, shared by every NetworkManagerServices object, so there is a
// single session progress window at a time.
ProgressHandle gSessionProgress;
}  // namespace

// Finishes the window of the previous step first, so a second call without CloseProgress between
// them replaces the window. The start may give a null handle, in which case no title is set.
void NetworkManagerServices::ShowProgress(const char* textId) {
  FinishProgress(gSessionProgress);
  gSessionProgress = ProgressStart(false, nullptr, false, 0, 0);
  if (gSessionProgress.NotNull()) gSessionProgress->SetTitle(LocalizeString(textId));
}
void NetworkManagerServices::CloseProgress() { FinishProgress(gSessionProgress); }
void NetworkManagerServices::PauseWatchdog() { GlobalFreezeWatchdog().Disable(); }
void NetworkManagerServices::ResumeWatchdog() { GlobalFreezeWatchdog().Enable(); }
void NetworkManagerServices::WatchdogAlive() { GlobalFreezeWatchdog().Alive(); }
uint32_t NetworkManagerServices::TickCount() { return AppTickCount(); }
void NetworkManagerServices::Sleep(uint32_t milliseconds) { platform::SleepMs(milliseconds); }
// Empties the application's message queue on each call and hands on what it does not keep, so the
// window goes on being served while a wait loop polls.
bool NetworkManagerServices::EscapePressed() {
  // The key may have gone down and up since the last poll: its records are looked at as the
  // window's messages are served.
  platform::PumpDisplayEvents();
  bool pressed = false;
  platform::WindowMessage message;
  while (platform::PeekAppMessage(&message, 0x7FFF)) {
    // Taking the quit message removed it from the queue, so it is posted again with the same exit
    // code. The loop must then stop, or it would fetch its own message forever.
    if (message.message == platform::kMsgQuit) {
      // Left for the frame loop, which ends the program.
      platform::PostQuit(static_cast<int>(static_cast<int64_t>(message.wParam)));
      break;
    }
    if (message.message == platform::kMsgInput) {
      const platform::RawKeyboard key = platform::UnpackRawKeyboard(message.lParam);
      // Press and release are both swallowed, but only a press sets the result. A press and
      // release that both arrived between two polls therefore still count.
      if (key.makeCode == kScanEscape) {
        // The wait takes the key: the game behind it never sees it.
        if (!(key.flags & platform::kRawKeyBreak)) pressed = true;
        continue;
      }
    }
    platform::DispatchAppMessage(message);
  }
  // The pause is tested after the queue is drained: an Escape pressed while the application is
  // paused is used up and not reported.
  return pressed && !IsAppPaused();
}

// ---------------------------------------------------------------------------------------------
// The manager

NetworkManager::NetworkManager() = default;

NetworkManager::~NetworkManager() { Done(); }

// Looks up the services at each call, so a test's replacement takes effect at the next use and
// null brings the application's back.
NetworkManagerServices& NetworkManager::Services() const { return services_ ? *services_ : gApplicationServices; }

void NetworkManager::SetServices(NetworkManagerServices* services) { services_ = services; }

NetworkComponent* NetworkManager::GetClientComponent() const { return client_.get(); }

void NetworkManager::Init() { RegisterMessageFormats(); }

// Stores the address and port first because RequestSessions reads them for this search and for
// each later one. With `start` the result is that of the first search; without it, true means only
// that the enumerator is ready.
bool NetworkManager::InitSessionEnum(const RStringCT& address, int port, bool start) {
  Init();
  enumAddress_ = address;
  enumPort_ = port;
  ParamFile userConfig;
  ParseUserConfig(userConfig);
  // userConfig is a local of this call, so an enumerator must not keep the pointer it was made
  // with.
  enumerator_.reset(gEnumeratorFactory(&userConfig));
  if (!enumerator_) return false;
  // An enumerator that fails to initialise is dropped at once, so HasSessionEnum answers false and
  // RequestSessions does not use it.
  if (!enumerator_->Init(kSessionMagic)) {
    enumerator_.reset();
    return false;
  }
  // Read before the first search, which takes its hosts from here. A list that cannot be read or
  // parsed leaves hosts_ empty, and browsing still starts.
  ReadHostList("hosts.txt", hosts_);
  return start ? RequestSessions() : true;
}

// The client goes before the server because a host's client was built with a raw pointer to that
// server.
void NetworkManager::DestroyComponents() {
  client_.reset();
  server_.reset();
  enumerator_.reset();
}

// Also clears the log name, which Close keeps, so OpenLogFile gives null until another
// CreateSession sets one. After UninstallSessionManager the destructor runs this a second time and
// finds the components already gone.
void NetworkManager::Done() {
  DestroyComponents();
  CloseLogFile();
  logFileName_ = RStringCT();
}

// Opens the file on the first call and returns the same handle until CloseLogFile. logFile_ is set
// only after the file has opened, so a failed attempt is repeated at the next call.
platform::FileHandle* NetworkManager::OpenLogFile() {
  if (!dedicated_ || logFileName_.GetLength() == 0) return nullptr;
  if (logFile_) return logFile_.get();
  char folder[1024];
  if (!GetLocalSettingsDirectory(folder, sizeof(folder))) return nullptr;
  std::string path = folder;
  platform::CreateFolders(path);
  if (!path.empty() && path.back() != '/') path += '/';
  path += logFileName_.CStr();
  // Asked before opening, since opening for append creates a missing file and the answer would
  // then always be yes. The byte order mark belongs only at the very start of a file.
  const bool existed = platform::FileExists(path);
  auto file = std::make_unique<platform::FileHandle>();
  if (!file->OpenForAppend(path)) return nullptr;
  if (!existed) {
    static const uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    file->Write(kByteOrderMark, sizeof(kByteOrderMark));
  }
  logFile_ = std::move(file);
  return logFile_.get();
}

void NetworkManager::CloseLogFile() { logFile_.reset(); }

void NetworkManager::CancelEnumeration() {
  if (enumerator_) enumerator_->StopEnum();
}

// Starts a search and notes its time, from which OnSimulate works out when to repeat it. Having no
// enumerator counts as success, so callers may ask for browsing again without checking that it was
// ever set up.
bool NetworkManager::RequestSessions() {
  if (!enumerator_) return true;
  lastEnumeration_ = Services().TickCount();
  std::vector<NetSessionHost> hosts;
  // The host list serves only a search without an address; with one, the enumerator gets an empty
  // list.
  if (enumAddress_.GetLength() == 0) {
    for (const HostEntry& entry : hosts_) hosts.push_back(NetSessionHost{entry.name.CStr(), entry.host.CStr(), entry.port});
  }
  return enumerator_->StartEnum(enumAddress_.CStr(), enumPort_, hosts);
}

void NetworkManager::GetSessions(std::vector<SessionInfo>& out) {
  out.clear();
  if (!enumerator_) return;
  enumerator_->GetSessions(out);
  // The version flags are worked out anew on each copied entry, so callers get them up to date
  // with the list.
  for (SessionInfo& session : out) session.UpdateVersionFlags();
}

// Builds the server first, then its settings, then the client, which needs the server's pointer,
// and last the player entry, which needs the client's name.
bool NetworkManager::CreateSession(int kind, const RStringCT& name, const RStringCT& password, int maxPlayers,
                                   bool noAnnounce, int port, bool withConfig, const RStringCT& configFile,
                                   int value) {
  NetworkManagerServices& services = Services();
  CancelEnumeration();
  services.ShowProgress("STR_CREATE_SERVER");
  // The common way out of each failure: the client is released before the server it may point to,
  // browsing resumes and the progress window closes.
  auto fail = [&] {
    client_.reset();
    server_.reset();
    RequestSessions();
    services.CloseProgress();
    return false;
  };
  // The transport's server peer listens on the session's port.
  GStartupOptions.Port = port;
  SetNetworkPort(port);
  // Set before the server is made, because the transport reads its session name and rules through
  // SessionConfigFile() while being created.
  sessionConfigFile_ = configFile;
  server_ = gServerFactory(*this, name, password, maxPlayers, port);
  if (!server_ || !server_->HasTransportServer()) return fail();
  char address[512];
  if (!server_->GetAddressText(address, sizeof(address))) return fail();
  // The server's own settings; a file it cannot read leaves the defaults.
  if (configFile.GetLength() > 0) server_->LoadServerConfig(configFile.CStr());
  services.CloseProgress();
  services.ShowProgress("STR_CREATE_CLIENT");
  client_ = std::make_unique<NetworkClient>(this, server_.get(), value);
  // A configured server's own client never logs in (its greeting names it the server's), so
  // no identity gives it a creator number: it takes the server's next one here, and the
  // objects of the server's world are numbered under it like any player's.
  if (withConfig) {
    // With nextPlayerNumber at 3, the client takes 3 for both creators and the next player gets 4.
    // Without the increment two creators would share a number and their object ids could collide.
    client_->playerObjectCreator = server_->nextPlayerNumber;
    client_->objectCreator = server_->nextPlayerNumber;
    server_->nextPlayerNumber++;
  }
  // The server's configuration: voice and the log file.
  if (configFile.GetLength() > 0) {
    ParamFile config;
    config.SetSyntaxErrorsFatal(false);
    config.SetErrorContextShown(false);  // it holds the passwords
    // This reads the file for the manager's own settings, apart from the server's reading above.
    // An entry the file lacks leaves its member unchanged.
    if (config.Parse(configFile.CStr()) == 0) {
      if (ParamEntryPtr entry = config.FindEntry("disableVoN")) disableVoN_ = entry->GetInt() != 0;
      if (ParamEntryPtr entry = config.FindEntry("VoNCodecQuality")) vonCodecQuality_ = entry->GetInt();
      if (ParamEntryPtr entry = config.FindEntry("logFile")) {
        // A plain file name in the report's folder: anything that would leave it is refused.
        const RStringCT file = entry->GetValue();
        if (IsSafeRelativePath(file.CStr()) && !std::strchr(file.CStr(), '\\')) {
          logFileName_ = file;
        } else {
          ReportMessage("logFile \"%s\" refused: a plain file name is expected", file.CStr());
        }
      }
    }
  }
  // The server's own client is a connected player (a configured server's is "__SERVER__").
  server_->CreatePlayer(kNetworkHostPlayer, false, client_->GetPlayerName().CStr());
  services.CloseProgress();
  return true;
}

// The client's constructor makes the connection, so its outcome is known as soon as the object
// exists. The watchdog is paused around it, and both ways out must resume it.
int NetworkManager::JoinSession(int kind, const RStringCT& address, const RStringCT& password) {
  NetworkManagerServices& services = Services();
  CancelEnumeration();
  services.PauseWatchdog();
  services.ShowProgress("STR_CREATE_CLIENT");
  client_ = std::make_unique<NetworkClient>(this, address, password);
  if (client_->HasTransport()) {
    services.CloseProgress();
    services.ResumeWatchdog();
    return 0;
  }
  // The code is read before the reset, which destroys the client that holds it.
  const int code = client_->GetConnectResult();
  client_.reset();
  services.CloseProgress();
  services.ResumeWatchdog();
  RequestSessions();
  return code;
}

// Repeats the search until something ends the wait; there is no time limit. Escape is tested
// before the session count, so a press wins over a session found in the same pass.
bool NetworkManager::WaitForSessions() {
  NetworkManagerServices& services = Services();
  services.ShowProgress("STR_DISP_CLIENT_TEXT");
  for (;;) {
    RequestSessions();
    const uint32_t start = services.TickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // it gives 512 ms. With exact steps of 100 ms the polls fall at 0 to 2500, 26 for each search.
    while (services.TickCount() - start < 2501) {
      if (services.EscapePressed()) {
        services.CloseProgress();
        return false;
      }
      if (enumerator_ && enumerator_->GetSessionCount() > 0) {
        CancelEnumeration();
        services.CloseProgress();
        return true;
      }
      services.Sleep(100);
      // The watchdog keeps running during this wait, unlike in JoinSession, so each pass has to
      // report that the thread is alive.
      services.WatchdogAlive();
      services.RefreshProgress();
    }
  }
}

// Keeps the enumerator, unlike Done, since browsing restarts here with the stored address.
void NetworkManager::Close() {
  NetworkManagerServices& services = Services();
  services.PauseWatchdog();
  client_.reset();
  server_.reset();
  CloseLogFile();
  RequestSessions();
  services.ResumeWatchdog();
}

void NetworkManager::OnSimulate(float deltaT) {
  frameFlag_ = false;
  // The search is renewed after more than 3000 ms, but only while the enumerator is still
  // searching, so a cancelled search is not revived here.
  if (enumerator_ && enumerator_->IsEnumerating() && Services().TickCount() - lastEnumeration_ > 3000) {
    RequestSessions();
  }
  // A client without a transport still runs when there is a server beside it, as on the host; a
  // joined client whose transport is gone is no longer driven.
  if (client_ && (client_->HasTransport() || server_)) client_->OnSimulate();
  if (server_) {
    if (server_->HasTransportServer()) {
      server_->OnSimulate();
    } else {
      // A server that has lost its transport ends the whole session. This comes last because Close
      // destroys both components.
      Close();
    }
  }
}

int NetworkManager::GetClientState() const { return client_ ? client_->GetClientState() : NCSNone; }
void NetworkManager::AskForSetDamage(Object* object, float value) {
  if (client_) client_->AskForSetDamage(object, value, false);
}

// Takes the same path as AskForSetDamage; the final true is what tells the client that the value
// is the hit zone maximum.
void NetworkManager::AskForSetMaxHitZoneDamage(Object* object, float value) {
  if (client_) client_->AskForSetDamage(object, value, true);
}

void NetworkManager::AskForMoveMatrix(Object* object, const Matrix4P& transform) {
  if (client_) client_->AskForMoveMatrix(object, transform);
}

void NetworkManager::AskForAddImpulse(Entity* entity, const Vector3& impulse, const Vector3& angularImpulse) {
  if (client_) client_->AskForAddImpulse(entity, impulse, angularImpulse);
}

void NetworkManager::AskForHideBody(Person* body) {
  if (client_) client_->AskForHideBody(body);
}

void NetworkManager::AskForDeleteVehicle(Entity* entity) {
  if (client_) client_->AskForDeleteVehicle(entity);
}

void NetworkManager::SendObjectRequest(const NetworkMessage& message) {
  if (client_) client_->SendGameRecord(message);
}

void NetworkManager::SendMsg(const NetworkMessage& message) {
  if (client_) client_->SendGameRecord(message);
}

namespace {

// The network id of the brain's person; none without one.
NetworkIdField PersonIdOf(const AIBrain* brain) {
  NetworkIdField field;
  const Entity* person = brain ? brain->GetPerson() : nullptr;
  if (!person) return field;
  const NetworkId id = person->GetNetworkId();
  field.creator = id.creator;
  field.id = id.id;
  return field;
}

NetworkIdField GroupIdOf(const AIGroup* group) {
  NetworkIdField field;
  if (!group) return field;
  const NetworkId id = group->GetNetworkId();
  field.creator = id.creator;
  field.id = id.id;
  return field;
}

// The group's waypoint at the index as its record; null outside the list.
Ref<NetworkMessage> GroupWaypointRecord(const AIGroup& group, int index) {
  // With three waypoints the valid indices are 0 to 2; index 3 gives a null record, and callers
  // then send nothing.
  if (index < 0 || index >= group.WaypointCount()) return Ref<NetworkMessage>();
  return WaypointRecord(group.GetWaypoint(index));
}

// A group the session knows by its network id; the others' lists stay on this machine.
bool Announced(const AIGroup* group) { return group && !group->GetNetworkId().IsNull(); }

// Shared by creation and update, which differ only in the message type. The waypoint is read from
// the group's own list, so the list must already hold the new or changed entry when this is
// called.
void SendWaypointChange(NetworkClient* client, int32_t type, AIGroup* group, int index) {
  if (!client || !Announced(group)) return;
  NetworkMessageWaypointChange message(type);
  message.group = GroupIdOf(group);
  message.index = index;
  message.waypoint = GroupWaypointRecord(*group, index);
  if (message.waypoint) client->SendGameRecord(message);
}

}  // namespace

void NetworkManager::WaypointCreate(AIGroup* group, int index, const WaypointInfo&) {
  SendWaypointChange(client_.get(), NMTWaypointCreate, group, index);
}

void NetworkManager::WaypointUpdate(AIGroup* group, int index, const WaypointInfo&) {
  SendWaypointChange(client_.get(), NMTWaypointUpdate, group, index);
}

// To be called before the waypoint leaves the list: its record and its idWP are both read from
// there by index.
void NetworkManager::WaypointDelete(AIGroup* group, int index, const WaypointInfo&) {
  if (!client_ || !Announced(group)) return;
  NetworkMessageWaypointDelete message;
  message.group = GroupIdOf(group);
  message.index = index;
  message.waypoint = GroupWaypointRecord(*group, index);
  if (!message.waypoint) return;
  // Read only after the record proved not null, which shows that the index lies within the list.
  message.idWP = group->GetWaypoint(index).idWP;
  client_->SendGameRecord(message);
}

void NetworkManager::WaypointsCopy(AIGroup* to, AIGroup* from) {
  // Both groups must be known to the session, because the message names them by network id alone
  // and carries no waypoints.
  if (!client_ || !Announced(to) || !Announced(from)) return;
  NetworkMessageWaypointsCopy message;
  message.to = GroupIdOf(to);
  message.from = GroupIdOf(from);
  client_->SendGameRecord(message);
}

void NetworkManager::MarkerCreate(int channel, AIBrain* sender, const AutoArray<AIBrain*>& units,
                                  const ArcadeMarkerInfo& marker) {
  if (!client_) return;
  NetworkMessageMarkerCreate message;
  message.channel = channel;
  message.sender = PersonIdOf(sender);
  for (int i = 0; i < units.Size(); i++) {
    // Null units are skipped, but a brain without a person still adds an entry, with the default
    // id.
    if (units[i]) message.units.Add(PersonIdOf(units[i]));
  }
  message.marker = MarkerRecord(marker);
  client_->SendGameRecord(message);
}

void NetworkManager::MarkerDelete(const RStringCT& name) {
  if (!client_) return;
  NetworkMessageMarkerDelete message;
  message.name = name;
  client_->SendGameRecord(message);
}

void NetworkManager::CreateVehicle(Entity* entity, int listKind, const RStringCT& name, int id) {
  if (!client_) return;
  // Each player's machine starts the mission with its own player's unit and announces it; the
  // units its world made for the roles of other machines' players are left out, as their
  // copies would stand where those players' own units stand.
  const auto* person = dynamic_cast<const Person*>(entity);
  // Anything that is not a person counts as the server's and passes the test below. With local
  // player 5, a person held for player 7 is left out and one held for 5 is announced.
  const int player = person ? person->GetRemotePlayer() : kNetworkServerPlayer;
  if (player > kNetworkServerPlayer && player != client_->GetPlayerId()) return;
  client_->CreateVehicle(entity, listKind, name, id);
}

Entity* NetworkManager::FindNetworkObject(const NetworkId& id) const {
  // An object that is known but is not an Entity also gives null.
  return client_ ? DynCast<Entity>(client_->GetObject(id)) : nullptr;
}

int NetworkManager::GetCreatorId() const { return client_ ? client_->objectCreator : 0; }
int NetworkManager::GetServerState() const { return client_ ? client_->GetServerState() : NSSNone; }
int NetworkManager::GetGameState() const { return server_ ? server_->GetServerState() : GetServerState(); }
// Without a client the answer is the largest 32-bit value, so a comparison with a real time never
// finds the timeout reached.
int32_t NetworkManager::GetServerTimeout() const { return client_ ? client_->serverTimeout : 0x7FFFFFFF; }
int NetworkManager::GetVoiceChannel() const { return -1; }
int32_t NetworkManager::GetEstimatedEndTime() const { return static_cast<int32_t>(0x80000001u); }
int32_t NetworkManager::GetServerTime() const { return client_ ? client_->GetServerTime() : 0; }
int NetworkManager::GetConnectionQuality() const { return client_ ? client_->GetConnectionQuality() : 0; }
int NetworkManager::GetLocalPlayerId() const { return client_ ? client_->GetPlayerId() : 0; }

namespace {

constexpr int kIdentityCreated = 1;
constexpr int kIdentityFlagCounted = 2;

// The side of the role the player holds; -1 when he holds none.
template <typename Role>
int RoleSideOf(const std::vector<Role>& roles, int player) {
  for (const Role& role : roles) {
    if (role.player == player) return role.side;
  }
  return -1;
}

}  // namespace

// The index given to the brain is the role's position in the server's list, so roles are only
// appended here.
void NetworkManager::AddPlayableUnit(Person* person) {
  AIBrain* brain = person ? person->GetBrain() : nullptr;
  if (!server_ || !brain) return;
  const int next = static_cast<int>(server_->roles.size());
  if (server_->GetServerState() >= NSSPlaying) {
    // The list does not grow during the game, so a counter keeps the indices apart: with 4 roles,
    // the first person added gets 4 and the next 5.
    brain->SetRoleIndex(next + inGameRoles_++);
    return;
  }
  inGameRoles_ = 0;
  NetworkPlayerRole role;
  role.index = next;
  role.side = person->GetTargetSide();
  role.player = kNoRolePlayer;
  role.name = person->GetPersonName().CStr() ? person->GetPersonName().CStr() : "";
  role.unitName = role.name;
  server_->roles.push_back(role);
  brain->SetRoleIndex(next);
}

int NetworkManager::PlayersOnSide(int side) const {
  int count = 0;
  // An identity still in the created state counts only when its flag bit is set; in any other
  // state it counts regardless.
  auto counts = [&](int state, int flags) { return state != kIdentityCreated || (flags & kIdentityFlagCounted) != 0; };
  if (server_) {
    for (const NetworkPlayerIdentity& identity : server_->identities) {
      if (counts(identity.state, identity.flags) && RoleSideOf(server_->roles, identity.player) == side) count++;
    }
  } else if (client_) {
    // The client keeps the same facts under other names: clientState, rights and dpnid stand where
    // the server has state, flags and player.
    for (const PlayerIdentity& identity : client_->Identities()) {
      if (counts(identity.clientState, identity.rights) && RoleSideOf(client_->Roles(), identity.dpnid) == side) count++;
    }
  }
  return count;
}

int32_t NetworkManager::ServerGetPlayerTime(int player) const {
  if (!server_ || !server_->FindPlayer(player)) return 0x7FFFFFFF;
  return static_cast<int32_t>(server_->FindPlayer(player)->gameStart);
}

int NetworkManager::GetMaxPlayers() const { return server_ ? server_->maxPlayers : 1; }

// Rounds the player limit down to a multiple of the step, but never below one step: a limit of 10
// with step 4 gives 8, and a limit of 3 gives 4. A step of zero or less returns the limit itself,
// which also avoids dividing by zero.
int NetworkManager::RoundToPlayerCount(int step) const {
  if (!server_) return 1;
  if (step <= 0) return server_->maxPlayers;
  const int rounded = server_->maxPlayers / step * step;
  return rounded < step ? step : rounded;
}

// The identity's name is preferred; the player record serves for a player who has no identity yet.
// Only the server can answer, so a joined client gets "Unknown player".
RStringCT NetworkManager::GetPlayerName(int player) const {
  if (!server_) return RStringCT("Unknown player");
  const NetworkPlayerIdentity* identity = server_->FindIdentity(player);
  if (identity) return RStringCT(identity->name.c_str());
  const NetworkPlayerRecord* record = server_->FindPlayer(player);
  return RStringCT(record ? record->name.c_str() : "Unknown player");
}

size_t NetworkManager::FreePoolMemory() {
  size_t freed = 0;
  if (server_) freed += server_->FreePoolMemory();
  if (client_) freed += client_->FreePoolMemory();
  return freed;
}

int NetworkManager::ServerGetPlayerState(int player) const {
  if (!server_) return NCSNone;
  const NetworkPlayerRecord* record = server_->FindPlayer(player);
  return record ? record->state : NCSNone;
}

bool NetworkManager::IsPlayerMuted(uint64_t player) const {
  return std::find(muteList_.begin(), muteList_.end(), player) != muteList_.end();
}

// Changes the local list in any case but sends it only once connected. Players muted earlier go
// out with the first toggle made after that, since the message carries the full list.
void NetworkManager::TogglePlayerMute(uint64_t player) {
  const auto it = std::find(muteList_.begin(), muteList_.end(), player);
  if (it != muteList_.end()) {
    muteList_.erase(it);
  } else {
    muteList_.push_back(player);
  }
  if (client_ && client_->GetClientState() >= NCSConnected) {
    // The whole list, guaranteed.
    Ref<NetworkMessageMuteList> message = new NetworkMessageMuteList;
    for (const uint64_t id : muteList_) message->list.Add(static_cast<int64_t>(id));
    message->time = client_->SessionTime();
    // A negative result means the message was not sent, so it is not counted.
    if (client_->SendMessage(kNetworkServerPlayer, message.GetRef(), NMTMuteList, kSendGuaranteed) >= 0) {
      muteListSends_++;
    }
  }
}

void NetworkManager::KickPlayer(int player, int reason) {
  if (server_) server_->KickOff(player, reason, nullptr);
}

void NetworkManager::BanPlayer(int player) {
  if (server_) server_->Ban(player);
}

void NetworkManager::ServerLockSession(bool locked) {
  if (server_) server_->SetLocked(locked);
}

// Created at the first call and destroyed at program exit, where its destructor runs Done.
NetworkManager& GetSessionManager() {
  static NetworkManager manager;
  return manager;
}

// ---------------------------------------------------------------------------------------------
// The program's manager and the game flow's view of it

namespace {

// Holds no state: each call looks up the program's manager and forwards to it.
class ManagerGameFlow final : public GameFlowSession {
public:
  bool InitSessionEnum(const RStringCT& address, int port, bool start) override {
    return GetSessionManager().InitSessionEnum(address, port, start);
  }
  bool CreateSession(int kind, const RStringCT& name, const RStringCT& password, int maxPlayers, bool noAnnounce,
                     int port, bool withConfig, const RStringCT& configFile, int value) override {
    return GetSessionManager().CreateSession(kind, name, password, maxPlayers, noAnnounce, port, withConfig,
                                             configFile, value);
  }
  bool IsServer() const override { return GetSessionManager().IsServer(); }
  bool WaitForSessions() override { return GetSessionManager().WaitForSessions(); }
  int JoinFoundSession(const RStringCT& address, int port, const RStringCT& password) override {
    NetworkManager& manager = GetSessionManager();
    // The address is looked up among the found sessions before joining, because JoinSession
    // destroys neither the enumerator nor its address but does stop the search.
    return manager.JoinSession(2, FindSessionAddress(manager, address, port), password);
  }
  void Done() override { GetSessionManager().Done(); }
};

// Has static lifetime, so the pointer given to SetGameFlowSession stays valid until it is taken
// out.
ManagerGameFlow gManagerGameFlow;

}  // namespace

// Compares "address:port" without regard to case, for example "myhost:2302", and returns the found
// session's own spelling rather than the caller's.
RStringCT FindSessionAddress(NetworkManager& manager, const RStringCT& address, int port) {
  std::vector<SessionInfo> sessions;
  manager.GetSessions(sessions);
  char wanted[300];
  std::snprintf(wanted, sizeof(wanted), "%s:%d", address.CStr() ? address.CStr() : "", port);
  for (const SessionInfo& session : sessions) {
    if (session.address.CStr() && CompareNoCase(session.address.CStr(), wanted) == 0) return session.address;
  }
  if (!sessions.empty() && sessions[0].address.GetLength() > 0) return sessions[0].address;
  return RStringCT(wanted);
}

void InstallSessionManager(bool dedicated) {
  NetworkManager& manager = GetSessionManager();
  manager.SetDedicated(dedicated);
  manager.Init();
  // A manager installed before start-up (a test program's own session) stays.
  INetworkManager* previous = SetNetworkManager(nullptr);
  // With null installed, GetNetworkManager() answers the manager without a session. If that is
  // also what was there before, this manager takes its place; anything else is put back.
  SetNetworkManager(previous != GetNetworkManager() ? previous : &manager);
  SetGameFlowSession(&gManagerGameFlow);
  RegisterServerCommands(GGameState());
}

// Done runs first, while the manager is still installed. The slot is cleared only if it holds this
// manager, so one that InstallSessionManager left in place stays.
void UninstallSessionManager() {
  GetSessionManager().Done();
  if (GetNetworkManager() == &GetSessionManager()) SetNetworkManager(nullptr);
  SetGameFlowSession(nullptr);
}
