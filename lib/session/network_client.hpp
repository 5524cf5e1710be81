#pragma once

// NetworkClient: the client role of a session, one per machine in a session. A machine that
// joins a remote host builds it with the host's address and the password and connects through
// a new transport client in the constructor; the host builds its own client beside its server,
// which talks to that server through the local inboxes and never opens a connection.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/tools/game_flow.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "mission/mission_player_role.hpp"
#include "net/messages/session_message_records.hpp"
#include "session/network_component.hpp"
#include "session/session_message_contents.hpp"
#include "session/session_names.hpp"

class Entity;
class Matrix4P;
class NetTranspClient;
class NetworkServer;
class ParamEntry;
class ReceivedMessageFormats;
class FileSegmentReceiver;
struct ReceivedFileFolders;

// Makes the transport client from the user configuration (null: none could be made). Tests
// install their own; null puts the transport's own back. The previous one.
using NetworkTransportClientFactory = NetTranspClient* (*)(const ParamEntry* userConfig);
NetworkTransportClientFactory SetNetworkTransportClientFactory(NetworkTransportClientFactory factory);

// One update class of a local object: the message waiting for its acknowledgement, and the
// last one confirmed.
struct NetworkUpdateInfo {
  Ref<NetworkMessage> pendingMessage;
  int32_t pendingId = -1;
  uint32_t sendTime = 0;
  bool nonGuaranteed = false;
  Ref<NetworkMessage> ackedMessage;
};

// A local object this client announced: its id and one record per update class (0, 1, 2).
struct NetworkLocalObjectInfo {
  NetworkId id;
  Object* object = nullptr;
  // Holds the object while the record lasts (the game may let go of it first: the next update
  // step then finds it deleted and removes the record).
  Ref<Object> held;
  NetworkUpdateInfo updates[3];
};

// A copy of an object that another machine owns: its id and the copy (null once the game let go
// of it and the record was kept).
struct NetworkRemoteObjectInfo {
  NetworkId id;
  Ref<Object> object;
  int32_t value = 0;
};
struct NetworkIdHash {
  size_t operator()(const NetworkId& id) const {
    return std::hash<uint64_t>()((static_cast<uint64_t>(static_cast<uint32_t>(id.creator)) << 32) |
                                 static_cast<uint32_t>(id.id));
  }
};

// A local object's update class that may leave this frame: the record's index in the client's
// local objects, the class and its error against the last confirmed update.
struct NetworkUpdateCandidate {
  uint32_t record = 0;
  int32_t messageClass = 0;
  float error = 0.0f;
  bool taken = false;
};

// Orders the candidates from `from` on so that the next `count` are the largest errors of them,
// the largest first.
void OrderUpdateCandidates(std::vector<NetworkUpdateCandidate>& candidates, size_t from, size_t count);

// An entry of the client's respawn queue: where and when (game time, ms) the vehicle comes back.
struct NetworkRespawnVehicleEntry {
  Vector3 position{0.0f, 0.0f, 0.0f};
  int64_t timeMs = 0;
  Ref<Object> vehicle;
};

// The most roles a mission has; a role message with a larger index is refused.
constexpr int kMaxPlayerRoles = 1024;

// One record of the server's mission list (network command 12): the mission's name, its world,
// a third text, its display name, its kind and three values (command 27 refreshes the display
// name and the first value).
struct NetworkMissionListRecord {
  RStringCT name;
  RStringCT world;
  RStringCT third;
  NetworkLocalizedString displayName;
  int32_t kind = 0;
  int32_t values[3] = {0, 0, 0};
};

// The contents of network commands 12 and 27 as the server writes them (ints of 4 bytes little
// endian, strings ending with a zero byte, a localised text a string and its kind as an int).
// 12: records until an empty name (the list replaced); false, with the list as far as it was
// read, when the content ends inside a record. 27: an int n, then n times a localised text and
// an int for the first n records; n negative or above the list's length, or a record that does
// not end inside the content, is refused (false) with nothing changed.
bool ReadMissionListCommand(const uint8_t* data, int size, std::vector<NetworkMissionListRecord>& list);
bool ReadMissionListUpdateCommand(const uint8_t* data, int size, std::vector<NetworkMissionListRecord>& list);

// The disk path of a file name from the server: "$\rest" below `localFolder` (empty: the local
// settings folder), any other name below the working folder; the rest must pass the safe path
// check (relative, no "..", no drive). False, with `out` untouched and one report line, for a
// name that would leave its folder.
bool ResolveLocalPath(const RStringCT& path, const std::string& localFolder, std::string& out);
// Deletes every file of the player's folder "$\players\" + the player's file-name form (and its
// subfolders) that the list does not name; letter case does not count. Nothing for an empty name.
void RemoveStaleCustomFiles(const RStringCT& player, const NetworkMessageCustomFileList& list,
                            const std::string& localFolder);
// Opens the bank `path` (without ".tbo") as the current mission's under "mpmissions\__cur_mp."
// + `island` + "\", in place of the banks mounted there before; false when it cannot.
bool MountCurrentMissionBank(const std::string& path, const RStringCT& island);

// Whether the mission bank `path` + ".tbo" is the one the header names: its size equals
// `fileSizeL` with `fileSizeH` 0, and its CRC-32/BZIP2 equals `fileCRC`. When it is, the bank is
// mounted as the current mission bank under "mpmissions\__cur_mp." + the header's island.
bool CheckMissionFile(const std::string& path, const NetworkMessageMissionHeader& header);

// What the game prepares for a received mission (PrepareGame).
struct NetworkMissionStart {
  RStringCT island;
  RStringCT mission;  // the mission's name in its folder
  RStringCT folder;   // "mpmissions\" or the header's folder
  RStringCT missionFile;  // empty: none
  // The mission's roles as the session holds them; this machine's player's is marked local.
  std::vector<MissionPlayerRole> roles;
};

// What the client reaches outside the session: the world's mission start, the in-game message
// lines and the multiplayer displays. The default is the program's: the world's mission start
// as a single mission, the warning display, and the least form of the displays (the first free
// role of the mission in header order; once the game is loaded, briefing shown and read).
class NetworkClientServices {
public:
  virtual ~NetworkClientServices() = default;
  // Loads the mission into the world; false when it cannot.
  virtual bool StartMission(const NetworkMissionStart& start);
  // A line of the in-game interface's message lines.
  virtual void ShowMessageLine(const char* text);
  // The role the local player asks for: an index of `roles` or -1 for none.
  virtual int ChooseRole(const std::vector<PlayerRole>& roles, int player);
  // The briefing display: the state it reports after `state` (game loaded or briefing shown),
  // or `state` itself while it shows.
  virtual int BriefingStep(int state);
  // The mean duration of the last 8 frames in ms (the engine's frame history; 20 without an
  // engine or before its first frame).
  virtual float AverageFrameDuration();
};
// Installs the services every client uses (null: the program's). The previous ones.
NetworkClientServices* SetNetworkClientServices(NetworkClientServices* services);

class NetworkClient : public NetworkComponent {
public:
  // Joins the host at `address` ("host:port", or a text with "#" for a negotiated host).
  NetworkClient(NetworkManager* manager, const RStringCT& address, const RStringCT& password);
  // The host's own client beside `server`; `value` is not used.
  NetworkClient(NetworkManager* manager, NetworkServer* server, int value);
  ~NetworkClient() override;

  bool SendRaw(int to, const uint8_t* data, int size, uint32_t& id, int flags) override;
  void OnSimulate() override;
  void OnMessage(int from, NetworkMessage& message, int32_t type) override;
  size_t FreePoolMemory() override;
  const char* GetDebugName() const override { return "Client"; }
  void EnqueueGuaranteed(int to, const Ref<NetworkMessage>& message, int32_t type) override;
  void EnqueueNonGuaranteed(int to, const Ref<NetworkMessage>& message, int32_t type) override;

  // The connection steps of the two constructors; true on success.
  bool Connect(const RStringCT& address, const RStringCT& password);
  bool InitLocal();
  // Releases the transport and what it received.
  void Close();
  // Every frame: notices the end of the session, once.
  void CheckSessionLost();

  // Sends one update class of a local object: the message's size, or -1 when nothing was sent.
  int UpdateObject(Object* object, int messageClass, int flags);
  // Classes 0, 1 and 2 in turn; false when one failed.
  bool UpdateObjectAll(Object* object, int flags);
  // A new id of this client's objects: {objectCreator, the next object number}.
  NetworkId NewNetworkId();
  // Files the object as local (a new id given first when asked) with empty update slots; its id.
  NetworkId RegisterLocalObject(Object* object, bool assignNewId);
  // Announces a local object to the server with its creation message, guaranteed: from MISSION
  // RECEIVED on only ("Creation of object %s failed, state %s" before). The vehicle's creation
  // also carries its world list, variable name and index in the mission's vehicle table. False
  // when nothing was registered or the send failed (the record then stays).
  bool CreateObject(Object* object, bool assignNewId);
  bool CreateVehicle(Entity* vehicle, int list, const RStringCT& name, int idVehicle);
  // The frame's budget: packets and bytes (both unlimited on the host).
  void GetSendBudget(int& messages, int& bytes);
  // The update classes worth sending: classes without an update waiting for its confirmation,
  // of a type other than -1 and 244, whose error passes MinErrorToSendNear (a class never
  // confirmed, or whose error is no number, has the largest float); the first `ordered` of them are the largest errors, the
  // largest first (all of them by default).
  void CollectUpdateCandidates(std::vector<NetworkUpdateCandidate>& out, size_t ordered = static_cast<size_t>(-1));
  // Sends this frame's share: the guaranteed queue in aggregates of at most MaxSizeGuaranteed
  // bytes, then (in BRIEFING READ) the deletions of vanished local objects, the large damage
  // changes at once, and the candidates' updates in aggregates of at most MaxSizeNonguaranteed
  // bytes, within the budget.
  void PrepareNextUpdate();
  // Game requests and events for the server to route on: sent only in the client states their
  // type allows (exactly BRIEFING READ for most requests, MISSION RECEIVED on for the mission's
  // changes, any state otherwise), guaranteed (a sound not, a chat also at once outside
  // PLAYING). False when the gate refused it (nothing is reported) or the send failed.
  bool SendGameMessage(NetworkMessageContents& contents);
  // The same for a record a library filled (a copy is sent).
  bool SendGameRecord(const NetworkMessage& record);
  // The owner of `who` sets its total damage, or its largest hit-zone damage.
  bool AskForSetDamage(Object* who, float damage, bool largestHitZone);
  bool AskForHideBody(Object* body);
  bool AskForDeleteVehicle(Object* vehicle);
  bool AskForAddImpulse(Object* vehicle, const Vector3& force, const Vector3& torque);
  bool AskForMoveMatrix(Object* vehicle, const Matrix4P& transform);
  // The transport's confirmation of message `id`: a sent update becomes the confirmed one.
  void OnMessageAcknowledged(uint32_t id, bool success);
  // The local object records.
  NetworkLocalObjectInfo* FindLocalObject(const NetworkId& id);
  NetworkLocalObjectInfo& AddLocalObject(Object* object);
  // Forgets the record of the id (nothing is sent); false when there is none.
  bool RemoveLocalObject(const NetworkId& id);

  NetTranspClient* GetTransport() const { return transport_.get(); }
  bool HasTransport() const { return transport_ != nullptr; }
  int GetConnectResult() const { return connectResult_; }
  int GetClientState() const { return clientState_; }
  // The one way the client's state changes: the own identity takes it, and from CONNECTED on
  // the server is told (NMTClientState, guaranteed).
  void SetClientState(int state);
  // The server's new state and the client's reaction to it.
  void OnServerState(int state);
  // The server set this client's state.
  void OnClientStateChanged(int state);
  // Loads the received mission; false when the world cannot.
  bool PrepareGame();
  // The mission has loaded: its statistics and every local object to the server, then GAME
  // LOADED.
  void GameLoaded();
  // The client leaves the session with the reason: state NONE, the text on the message lines.
  void DisconnectWithMessage(const char* text);
  // True in MISSION RECEIVED to BRIEFING READ.
  bool IsInGame() const { return clientState_ >= NCSMissionReceived && clientState_ <= NCSBriefingRead; }
  // Whether messages are still applied (false after NMTDisconnect).
  bool IsReceiving() const { return receiving_; }
  // Recomputes the connection quality and the desynchronisation level from the transport's
  // silence (seconds) and the own identity's desync value; shows the no-message warning at
  // most every 5 seconds.
  void UpdateConnectionQuality();
  int GetConnectionQuality() const { return connectionQuality_; }
  int GetDesyncLevel() const { return desyncLevel_; }
  bool IsConnectionStalled() const { return connectionStalled_; }
  int GetServerState() const { return serverState_; }
  // The server's clock: the tick count less the offset the server's time gave.
  int32_t GetServerTime() const;
  // Drops every update whose confirmation has waited more than 5000 ms at tick `now`, with its
  // line.
  void DropLostConfirmations(uint32_t now);
  int GetPlayerId() const { return playerId_; }
  bool JoinedThroughNat() const { return joinedThroughNat_; }
  const RStringCT& GetPlayerName() const { return playerName_; }
  // The message last shown for the end of the session (empty before).
  const RStringCT& SessionLostText() const { return sessionLostText_; }
  // The messages the client handled lately (type, sender) in order: at most the last 4096.
  struct Handled {
    int from;
    int32_t type;
  };
  const std::vector<Handled>& HandledMessages() const { return handled_; }
  const NetworkMessageQueue& GuaranteedQueue() const { return guaranteed_; }

  // The session records the server's messages fill.
  const std::vector<PlayerIdentity>& Identities() const { return identities_; }
  const PlayerIdentity* FindIdentity(int player) const;
  PlayerIdentity* FindIdentity(int player);
  const std::vector<Ref<SquadIdentity>>& Squads() const { return squads_; }
  const std::vector<PlayerRole>& Roles() const { return roles_; }
  const NetworkMessageMissionHeader& MissionHeader() const { return missionHeader_; }
  bool MissionFilePresent() const { return missionFilePresent_; }
  const std::vector<NetworkMissionListRecord>& MissionList() const { return missionList_; }
  bool MissionListReceived() const { return missionListReceived_; }
  bool AdminLoggedIn() const { return adminLoggedIn_; }
  // The lines shown on the in-game message lines, in order.
  const std::vector<std::string>& MessageLines() const { return messageLines_; }
  // A remote object this client knows (its creation arrived): the record {id, object, 0}; a
  // second one of the id replaces the object.
  void AddRemoteObject(const NetworkId& id, Object* object = nullptr);
  bool IsRemoteObject(const NetworkId& id) const;
  // The copy of a remote object, or null.
  Object* FindRemoteObject(const NetworkId& id) const;
  size_t RemoteObjectCount() const { return remoteObjects_.size(); }
  template <class F>
  void ForEachRemoteObject(F&& f) const {
    for (const auto& entry : remoteObjects_) f(entry.second);
  }
  // A local or a remote object of the id, or null.
  Object* GetObject(const NetworkId& id);
  // Makes the copy that a creation message of the type announces and files it as a remote
  // object: only in the game (7 to 10), not for an id already known, and only when the kind's
  // maker gives an object; each refusal has its report line. In MISSION RECEIVED every creation
  // lowers the counter of objects still to create, refused or not. True when it was made.
  bool CreateRemoteObject(NetworkMessage& message, int32_t type);
  // Removes the remote record of the id and destroys its object; nothing for an unknown id.
  void RemoteObjectDestroyed(const NetworkId& id);
  // Queues the vehicle's respawn at `position` after its respawn delay times `factor`.
  void AddRespawnVehicle(Object* vehicle, const Vector3& position, float factor);
  const std::vector<NetworkRespawnVehicleEntry>& RespawnVehicles() const { return respawnVehicles_; }
  // The objects still to create while the mission is received.
  int ObjectsToCreate() const { return objectsToCreate_[1]; }
  // The general updates still expected while the mission is received.
  int ExpectedUpdates() const { return updatesExpected_; }
  // Where received files are kept; tests give a folder of their own (empty: the local
  // settings folder).
  void SetLocalFolder(const std::string& folder) { localFolder_ = folder; }
  const NetworkMessageQueue& NonGuaranteedQueue() const { return nonGuaranteed_; }

  int32_t playerObjectCreator = 0;
  int32_t objectCreator = 0;
  int32_t serverTimeout = 0x7FFFFFFF;

private:
  void ConstructCommon();
  void ShowLine(const std::string& text);
  // The handlers of the server's messages; each reads the decoded record.
  void OnPlayerMessage(NetworkMessage& message);
  void OnLoginMessage(NetworkMessage& message);
  // The own face picture ("face.taa", else "face.jpg", of the profile folder, at most 102400
  // bytes) in segments to the server's folder of the player's files.
  void SendCustomFace(const RStringCT& name);
  void OnPlayerRoleMessage(NetworkMessage& message);
  void OnMissionHeaderMessage(NetworkMessage& message);
  void OnMissionParamsMessage(NetworkMessage& message);
  void OnTransferMissionFile(NetworkMessage& message);
  void OnTransferFile(NetworkMessage& message);
  void OnNetworkCommand(NetworkMessage& message);
  void OnDisconnectMessage(NetworkMessage& message);
  void OnUpdateMessage(NetworkMessage& message, int32_t type, int messageClass);
  // A game event the server passed on (a map marker made or removed, a group's waypoint list
  // changed), applied by the receipt its library registered; reported when none is.
  void OnGameEvent(NetworkMessage& message, int32_t type);
  // NMTChangeOwner: the object becomes local to this client or leaves it for another owner.
  void OnChangeOwner(NetworkMessage& message);
  void OnCustomFiles(NetworkMessage& message, int32_t type);
  // The least form of the displays between MISSION ASKED and BRIEFING READ.
  void StepDisplays();
  FileSegmentReceiver& FileReceiver(const ReceivedFileFolders& folders);
  std::string LocalSettingsFolder() const;
  // Sends the queued messages [0, end) as one aggregate (or alone) and drops them; the transport
  // id or -1.
  int SendQueued(NetworkMessageQueue& queue, int end, int flags);
  // The installed services' mean frame duration (ms).
  double ClientServicesFrameDuration();
  // Gives the update made for a candidate the transport id its send got.
  void MarkSent(const Ref<NetworkMessage>& message, int id);

  int playerId_ = 0;
  std::unique_ptr<NetTranspClient> transport_;
  std::unique_ptr<ReceivedMessageFormats> formats_;
  std::vector<NetworkLocalObjectInfo> localObjects_;
  // Updates asked for objects that have no network id: the first few are reported, the rest
  // counted (an object the session never took would otherwise be reported every frame).
  int nonNetworkUpdates_ = 0;
  void ReportNonNetworkObject(int id);
  NetworkMessageQueue guaranteed_;
  NetworkMessageQueue nonGuaranteed_;
  int connectResult_ = 0;
  int clientState_ = NCSCreated;
  int serverState_ = NSSSelectingMission;
  int32_t nextServerStateTimeout_ = 0x7FFFFFFF;
  bool joinedThroughNat_ = false;
  RStringCT playerName_;
  RStringCT sessionLostText_;
  std::vector<Handled> handled_;
  bool receiving_ = true;
  std::vector<PlayerIdentity> identities_;
  std::vector<Ref<SquadIdentity>> squads_;
  std::vector<PlayerRole> roles_;
  NetworkMessageMissionHeader missionHeader_;
  bool missionFilePresent_ = false;
  float param1_ = 0.0f, param2_ = 0.0f;
  AutoArray<float> paramsArray_;
  float playerRespawnDelay_ = 0.0f;
  int signatureLevel_ = 0;
  std::vector<NetworkMissionListRecord> missionList_;
  bool missionListReceived_ = false;
  bool missionListAdmin_ = false;
  bool adminLoggedIn_ = false;
  bool adminVoted_ = false;
  int32_t commandAnswer_[2] = {0, 0};
  int32_t serverTime_ = 0, serverEndTime_ = 0, serverTimeOffset_ = 0, serverTickOffset_ = 0;
  int32_t objectsToCreate_[2] = {0, 0};
  int32_t objectsToUpdate_[2] = {0, 0};
  int updatesExpected_ = 0;
  int connectionQuality_ = 0;
  int desyncLevel_ = 0;
  bool connectionStalled_ = false;
  bool roleAsked_ = false;
  uint32_t gameStartTime_ = 0;
  std::unordered_map<NetworkId, NetworkRemoteObjectInfo, NetworkIdHash> remoteObjects_;
  std::vector<std::string> messageLines_;
  std::string localFolder_;
  std::unique_ptr<FileSegmentReceiver> receiver_;
  std::vector<NetworkUpdateCandidate> candidates_;
  std::vector<NetworkRespawnVehicleEntry> respawnVehicles_;
};
