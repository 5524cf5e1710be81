#pragma once

// NetworkManager: the session's front end behind GetNetworkManager(). It owns the session's
// components: the session enumerator while browsing, the server and the host's own client while
// hosting, a client alone after joining; it drives them once per frame (the world's per-frame
// network hook) and destroys them on Close and Done. Every query tolerates a missing component
// and answers the default of the manager without a session.
//
// Main thread only. The freeze watchdog is paused around JoinSession and Close, in pairs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/rstring.hpp"
#include "net/network_manager.hpp"
#include "net/session_info.hpp"

namespace platform {
class FileHandle;
}  // namespace platform

class NetworkClient;
class NetworkComponent;
class NetworkManager;
class NetworkServer;
class NetTranspSessionEnum;
class ParamEntry;

// One entry of "hosts.txt": a name and the host and port it stands for.
struct HostEntry {
  RStringCT name;
  RStringCT host;
  int32_t port = 2302;
};

// The host list from the text of "hosts.txt" (configuration text; each entry of its root
// class gives one host): the value split at its last ':' into host and port (the digits after
// it), or all host with port 2302. False, with `out` emptied and the parser's report, for text
// that is not configuration.
bool ParseHostList(const char* text, size_t size, std::vector<HostEntry>& out);
// The same from a file; a missing file gives an empty list (true).
bool ReadHostList(const char* path, std::vector<HostEntry>& out);

// Makes the transport's session enumerator from the user configuration (null: none can be
// made). Tests install their own; null puts the transport's own back. The previous one.
using SessionEnumeratorFactory = NetTranspSessionEnum* (*)(const ParamEntry* userConfig);
SessionEnumeratorFactory SetSessionEnumeratorFactory(SessionEnumeratorFactory factory);

// What the manager's waits and hosting touch outside the session: the progress window, the
// freeze watchdog, the clock and the Escape key. The default uses the application's.
class NetworkManagerServices {
public:
  virtual ~NetworkManagerServices() = default;
  virtual void ShowProgress(const char* textId);
  virtual void CloseProgress();
  virtual void PauseWatchdog();
  virtual void ResumeWatchdog();
  virtual void WatchdogAlive();
  virtual uint32_t TickCount();
  virtual void Sleep(uint32_t milliseconds);
  // Escape was pressed since the last poll (only while the application is not paused).
  virtual bool EscapePressed();
  // Runs one frame of the waiting screen (the window's events are pumped).
  virtual void RefreshProgress() {}
};

// Makes the host's server; null when it cannot. Tests and the hosting wiring install theirs.
using NetworkServerFactory = std::unique_ptr<NetworkServer> (*)(NetworkManager& manager, const RStringCT& name,
                                                                 const RStringCT& password, int maxPlayers, int port);
NetworkServerFactory SetNetworkServerFactory(NetworkServerFactory factory);

class NetworkManager : public INetworkManager {
public:
  NetworkManager();
  ~NetworkManager() override;
  NetworkManager(const NetworkManager&) = delete;
  NetworkManager& operator=(const NetworkManager&) = delete;

  // Registers the message formats.
  void Init();
  // Starts browsing the address and port (empty address: the host list); with `start` the
  // first search is sent at once. False when no enumerator could be initialised.
  bool InitSessionEnum(const RStringCT& address, int port, bool start);
  // Destroys every component and closes the log file.
  void Done();
  // Destroys client, server and enumerator, in that order.
  void DestroyComponents();
  bool HasSessionEnum() const { return enumerator_ != nullptr; }
  void CancelEnumeration();
  bool RequestSessions();
  void GetSessions(std::vector<SessionInfo>& out);
  // Hosts a session; false, with everything undone, when it cannot.
  bool CreateSession(int kind, const RStringCT& name, const RStringCT& password, int maxPlayers, bool noAnnounce,
                     int port, bool withConfig, const RStringCT& configFile, int value);
  // Joins the session at the address: 0, or the connect error code (1 password, 2 version,
  // 3 connect error, 4 session full).
  int JoinSession(int kind, const RStringCT& address, const RStringCT& password);
  // Searches until a session answers (true) or Escape is pressed (false).
  bool WaitForSessions();
  // Leaves the session: client then server destroyed, browsing restarted.
  void Close();

  // The forwarding slots and their defaults without a component.
  int GetClientState() const override;
  int GetCreatorId() const override;
  bool IsServer() const override { return server_ != nullptr; }
  // Announces an entity the world made as the client's local object (nothing without a client).
  void CreateVehicle(Entity* entity, int listKind, const RStringCT& name, int id) override;
  // The requests to the owners of objects and the libraries' own records, through the client
  // (nothing without one).
  void AskForSetDamage(Object* object, float value) override;
  void AskForSetMaxHitZoneDamage(Object* object, float value) override;
  void AskForMoveMatrix(Object* object, const Matrix4P& transform) override;
  void AskForAddImpulse(Entity* entity, const Vector3& impulse, const Vector3& angularImpulse) override;
  void AskForHideBody(Person* body) override;
  void AskForDeleteVehicle(Entity* entity) override;
  void SendObjectRequest(const NetworkMessage& message) override;
  void SendMsg(const NetworkMessage& message) override;
  // A map marker sent whole (NMTMarkerCreate, from the client state MISSION RECEIVED on) and a
  // marker removed by its name (NMTMarkerDelete); the server passes them on to the players.
  void MarkerCreate(int channel, AIBrain* sender, const AutoArray<AIBrain*>& units,
                    const ArcadeMarkerInfo& marker) override;
  void MarkerDelete(const RStringCT& name) override;
  // A group's waypoint list as scripts change it (from MISSION RECEIVED on): the waypoint made
  // at the index, changed, about to be removed, and the list copied from another group; the
  // server keeps them for later joiners and passes them on.
  void WaypointCreate(AIGroup* group, int index, const WaypointInfo& waypoint) override;
  void WaypointUpdate(AIGroup* group, int index, const WaypointInfo& waypoint) override;
  void WaypointDelete(AIGroup* group, int index, const WaypointInfo& waypoint) override;
  void WaypointsCopy(AIGroup* to, AIGroup* from) override;
  // A local or a remote object of the client; null without a client.
  Entity* FindNetworkObject(const NetworkId& id) const override;
  // The server configuration of the session being created (empty when none): the transport
  // reads its session name, voice and mod rules from it.
  const RStringCT& SessionConfigFile() const { return sessionConfigFile_; }
  void OnFrame() override { OnSimulate(0.0f); }
  void OnSimulate(float deltaT) override;
  int GetServerState() const;
  // The session's state for the world (it simulates a multiplayer mission while it plays): the
  // server's own on the hosting machine, else the state the client was told.
  int GetGameState() const override;
  int32_t GetServerTimeout() const;
  int GetVoiceChannel() const;
  int32_t ServerGetPlayerTime(int player) const;
  int32_t GetEstimatedEndTime() const;
  int GetMaxPlayers() const;
  int RoundToPlayerCount(int step) const;
  RStringCT GetPlayerName(int player) const;
  int GetLocalPlayerId() const;
  // The players of the server's identities (on a client: of those it was told) whose role is
  // of the side.
  int PlayersOnSide(int side) const override;
  // On the server: before the game the person becomes a new free role of his side under his
  // name, and his brain takes its index; during the game his brain takes the next index past
  // every role without a role entry (the roles went out already). Nothing on a client.
  void AddPlayableUnit(Person* person) override;
  // The client's connection quality (0 good, 1 poor, 2 bad); 0 without a client.
  int GetConnectionQuality() const;
  // The server's clock (ms); 0 without a client.
  int32_t GetServerTime() const;
  size_t FreePoolMemory();
  int ServerGetPlayerState(int player) const;
  bool IsPlayerMuted(uint64_t player) const;
  void TogglePlayerMute(uint64_t player);
  const std::vector<uint64_t>& MuteList() const { return muteList_; }
  void KickPlayer(int player, int reason);
  void BanPlayer(int player);
  void ServerLockSession(bool locked);

  NetworkServer* GetServer() const { return server_.get(); }
  NetworkClient* GetClient() const { return client_.get(); }
  NetworkComponent* GetClientComponent() const;
  // The program runs as a dedicated server.
  bool IsDedicated() const { return dedicated_; }
  void SetDedicated(bool dedicated) { dedicated_ = dedicated; }
  const std::vector<HostEntry>& HostList() const { return hosts_; }
  bool IsVoNDisabled() const { return disableVoN_; }
  int GetVoNCodecQuality() const { return vonCodecQuality_; }
  // What the server of a joined session says of voice over network.
  void SetVoNSettings(bool disabled, int codecQuality) {
    disableVoN_ = disabled;
    vonCodecQuality_ = codecQuality;
  }
  const RStringCT& GetLogFileName() const { return logFileName_; }
  // The server's log file, in the local settings folder under the configured plain name: only
  // on a dedicated server with a name, opened for appending (a new file starts with the UTF-8
  // byte order mark); the open file, or null.
  platform::FileHandle* OpenLogFile();
  void CloseLogFile();
  // The services of the waits (null: the application's). Not owned.
  void SetServices(NetworkManagerServices* services);
  // How many times the mute list went to the server.
  int MuteListSends() const { return muteListSends_; }

private:
  RStringCT sessionConfigFile_;
  NetworkManagerServices& Services() const;

  std::unique_ptr<NetTranspSessionEnum> enumerator_;
  uint32_t lastEnumeration_ = 0;
  RStringCT enumAddress_;
  int32_t enumPort_ = 0;
  std::vector<HostEntry> hosts_;
  std::unique_ptr<NetworkServer> server_;
  std::unique_ptr<NetworkClient> client_;
  bool disableVoN_ = false;
  int32_t vonCodecQuality_ = 3;
  RStringCT logFileName_;
  std::unique_ptr<platform::FileHandle> logFile_;
  std::vector<uint64_t> muteList_;
  bool frameFlag_ = false;
  bool dedicated_ = false;
  int muteListSends_ = 0;
  // The role indices given during the game past the server's roles (counted afresh from a role
  // added before a game).
  int inGameRoles_ = 0;
  NetworkManagerServices* services_ = nullptr;
};

// The manager the program installs at start-up (GetNetworkManager() answers it from then on).
NetworkManager& GetSessionManager();
// Installs it as the network manager (unless another than the one without a session is
// installed already) and as the game flow's session; the shell's network shut-down runs Done
// and takes it out again.
void InstallSessionManager(bool dedicated);
void UninstallSessionManager();
// The address of the session found for the address and port (the first found when none
// matches; "address:port" when none was found).
RStringCT FindSessionAddress(NetworkManager& manager, const RStringCT& address, int port);
