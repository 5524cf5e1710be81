#pragma once

// NetworkServer: the session's server side as far as it reacts to its players' client states.
// A client reports each new state (logged in, mission received, game loaded, briefing read,
// ...); the server records it, tells the other players and, for some states, drives the
// player's session forward: roles and the mission selection on log-in, the mission file and,
// for a join into a running game, every network object; the "OnUserConnected" and
// "OnUserDisconnected" handlers; the score table row.
//
// Messages go out through a NetworkServerTransport. The in-process form (InProcessServerTransport)
// keeps every sent message in order instead of putting it on the wire: the host's own client and
// the tests read the session from it.
//
// A reported state counts only for the player who sent it (OnPlayerClientStateMessage); the
// pause of the data-signature time-outs while a player loads is capped in total, so that a
// client cannot evade its signature checks by staying in a loading state.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mission/mission_player_role.hpp"
#include "net/messages/session_message_records.hpp"
#include "session/network_component.hpp"
#include "session/server/object_infos.hpp"
#include "session/session_names.hpp"
#include "script/values/game_value.hpp"

// Message types of this reaction besides the session's (session_message_records.hpp).
enum NetworkMessageType {
  NMTCreateAICenter = 79,
  NMTCreateAIGroup = 81,
  NMTCreateAISubgroup = 84,
  NMTCreateAIBrain = 86,
  NMTCreateAIUnit = 88,
  NMTCreateAIAgent = 90,
  NMTCreateCommand = 92,
  NMTNetworkCommand = 118,
  NMTAIStatsMPRowCreate = 148,
  NMTNone = 244,  // an update slot that holds nothing to resend
};

// Network commands of NMTNetworkCommand.
constexpr int kNetworkCommandMissionTime = 13;  // payload: elapsed mission time in ms
constexpr int kNetworkCommandGameTime = 26;     // payload: the game date and time
constexpr int kNetworkCommandGameMasterLogin = 1;  // content: 1 when voted
constexpr int kNetworkCommandGameMasterLost = 17;
constexpr int kNetworkCommandTrafficReport = 10;  // six 32-bit values, see UpdateSessionFlow

// The host's own client.
constexpr int kHostPlayerId = 2;

// A message as the server hands it to the transport: its type, the player and state fields of
// the state message, the command of a network command, and a payload (the command's value, the
// object's or role's name).
struct NetworkServerMessage {
  int type = NMTNone;
  int player = 0;
  int state = 0;
  int command = 0;
  std::string payload;
};

class ParamFile;

// Whether a given secret equals the expected one, looking at every byte whatever differs.
bool SameSecret(const std::string& given, const std::string& expected);
// The network command of a chat command line: its type and content; false for a line that is
// no command.
bool ParseChatCommand(const std::string& line, int& type, std::vector<uint8_t>& content);
// A chat vote for a mission, "#vote mission <name.world> [difficulty]": the mission and the
// difficulty name (empty when not given); false for any other line.
bool ParseMissionVote(const std::string& line, std::string& mission, std::string& difficultyName);

// Kick reasons of the server (KickOff): the transport gets its own numbers for them.
constexpr int kKickReasonKicked = 0;
constexpr int kKickReasonBanned = 1;
constexpr int kKickReasonSignature = 2;
constexpr int kKickReasonLocked = 7;

// The player whose objects a departed owner leaves behind: the server's own client.
constexpr int kObjectFallbackOwner = 2;

class NetworkServerTransport {
public:
  virtual ~NetworkServerTransport() = default;
  virtual void SendMsg(int to, const NetworkServerMessage& message, bool guaranteed) = 0;
};

// Keeps every sent message in order.
class InProcessServerTransport : public NetworkServerTransport {
public:
  struct Sent {
    int to;
    NetworkServerMessage message;
    bool guaranteed;
  };
  void SendMsg(int to, const NetworkServerMessage& message, bool guaranteed) override {
    sent.push_back(Sent{to, message, guaranteed});
  }
  std::vector<Sent> sent;
};

// Asked for each expired signature request; true stops the purge (the player is dealt with).
class SignatureCheckReporter {
public:
  virtual ~SignatureCheckReporter() = default;
  // The server's periodic pass names the player before it purges that player's requests.
  virtual void BeginPlayer(int player) {}
  virtual bool ReportExpired(const std::string& text) = 0;
};

// A player's pending data-signature requests and their time-outs (milliseconds of the tick
// count).
class SignatureChecks {
public:
  // The longest total pause of the time-outs while the player loads, over the whole session.
  static constexpr uint32_t kMaxLoadingPauseMs = 5 * 60 * 1000;

  struct IndexRequest {
    int index;
    uint32_t deadline;
  };
  struct FileRequest {
    std::string file;
    uint32_t deadline;
  };

  // While `clientState` is a loading state (role assigned, mission received, game loaded) the
  // time-outs pause and the result is true. Otherwise a pause that was running ends: its length
  // moves every deadline later, logged as "Signature Timeout delayed %.1f seconds for %s". The
  // pauses together never exceed kMaxLoadingPauseMs; past that the result is false.
  bool PauseWhileLoading(int clientState, const std::string& playerName, uint32_t now);
  // Removes the expired requests, each adding " - ix=<index>" or " - file=<name>" to `text` and
  // asking `reporter` whether to stop (the one that stops stays).
  void PurgeExpired(SignatureCheckReporter& reporter, std::string& text, uint32_t now);

  // Removes the pending request with the identifier (the first when several have it); false
  // when none has it.
  bool RemoveIndex(int index);

  std::vector<IndexRequest> indices;
  std::vector<FileRequest> files;
  uint32_t PausedTotal() const { return pausedTotal_; }

private:
  bool pauseNoted_ = false;
  uint32_t pauseStart_ = 0;
  uint32_t pausedTotal_ = 0;
};

// The items a mission fixes for the weapon pool: the classes of its "Weapons", "Magazines" and
// "Backpacks" classes, each with `name` and `count`.
struct WeaponPoolItem {
  std::string name;
  int count = 0;
};
struct WeaponPool {
  std::vector<WeaponPoolItem> weapons;
  std::vector<WeaponPoolItem> magazines;
  std::vector<WeaponPoolItem> backpacks;
};

// A recorded figure: its range, the last value and the weighted sum for the average.
struct NetworkStatValue {
  float min = 3.4028235e38f;
  float max = 1.17549435e-38f;
  double sum = 0.0;
  double weights = 0.0;
  float last = 0.0f;
  void Record(float v, float w) {
    if (v < min) min = v;
    if (v > max) max = v;
    last = v;
    sum += static_cast<double>(v) * w;
    weights += w;
  }
};

struct NetworkPlayerRecord {
  int player = 0;
  int state = NCSNone;
  std::string name;
  bool statistics = false;   // the mission statistics were sent on a join
  bool joining = false;      // joined a running game; units still to prepare
  bool rolesPending = false; // reset on log-in
  bool parametersPending = false;
  int64_t gameStart = 0;     // when the player entered the game (ms of the server's clock)
  int64_t nextCheck = 0;     // the next signature check; 0 while none is scheduled
  bool checkPending = false;
  SignatureChecks signatures;
  // The id by which recipients are named when collected by voice id (0: skipped).
  int voiceId = 0;
  bool privateSlot = false;
  bool kicked = false;
  bool connectionWarned = false;
  bool gameStartMark = false;
  // The person the player plays, that person's brain and the unit he controls remotely (null
  // ids: none).
  NetworkId personId;
  NetworkId brainId;
  NetworkId remoteControlledId;
  // Where the player's camera is (x the lowest float: unknown) and the stamp of that report.
  Vector3 cameraPosition{-3.40282347e+38f, 0.0f, 0.0f};
  int32_t cameraPositionTime = 0;
  // Weapon fire and explosion effects waiting for the update scheduler.
  std::vector<Ref<DelayedMessageInfo>> delayedMessages;
  // The scheduler's figures: the budgets of each frame and the error left unsent.
  NetworkStatValue msgBudgetStats, byteBudgetStats, unsentErrorStats;
  // What leaves for the player at the server's next send step.
  NetworkMessageQueue guaranteedQueue;
  NetworkMessageQueue nonGuaranteedQueue;
  // The player's last desynchronisation value (the newest sample of its unsent error).
  float lastDesync = 0.0f;
  // The next line of the message of the day (-1: done) and when it is due (ms of the server's
  // clock).
  int motdIndex = -1;
  int64_t motdTime = 0;
  // The mission transfer's marks: the bank and the parameters file were sent.
  bool missionBankSent = false;
  bool paramsFileSent = false;
  int32_t lastValue = 2147483647;
  // The player's place in each object's list of what the players hold (the lowest free one at
  // his arrival).
  int objectSlot = -1;
};

struct NetworkPlayerIdentity {
  int player = 0;
  std::string id;  // the player's unique id text
  std::string name;
  int state = NCSNone;
  int playerid = 0;  // the player's number in the session (its creator id)
  std::string face;
  std::string squad;  // the URL of the player's squad file
  int version = 0;    // game version x 100
  int build = 0;
  int minPing = 0, avgPing = 0, maxPing = 0;
  int minBandwidth = 0, avgBandwidth = 0, maxBandwidth = 0;
  int desync = 0;
  int flags = 0;  // bit value 2: game master by vote; 4: by the administrator password
  bool kicked = false;
  int64_t kickTime = 0;  // when a kicked player's record goes (ms of the server's clock)
};

// A login waiting for its squad data.
struct PendingLogin {
  NetworkPlayerIdentity identity;
  bool ready = true;  // the squad data is there (or none was asked for)
};

// A vote a player cast: its kind and key (the player to kick), the value voted for, the voter.
struct ServerVote {
  int kind = 0;
  std::string value;
  int player = 0;
  std::string key;
};

// A message that players who join a running mission must still receive.
struct JipMessage {
  int32_t type = 0;
  Ref<NetworkMessage> message;
};

// Role flags: placed by the game master, AI may take the slot, the host's slot.
constexpr int kRoleFlagPlaced = 1;
constexpr int kRoleFlagAI = 2;
constexpr int kRoleFlagHost = 4;

struct NetworkPlayerRole {
  int index = 0;
  int side = 0;
  int player = 0;  // 0 or 1 while free
  std::string name;
  int group = -1;     // the slot's group; negative: none
  int unit = 0;       // the unit index within the group (a vehicle's crew share it)
  bool leader = false;
  std::string vehicle;      // the unit's type
  std::vector<int> turret;  // the seat's turret path; empty: the driver's place or the soldier
  int flags = 0;
  std::string description;
  std::string unitName;
  int lifeState = 0;  // 1: dead
  bool Free() const { return player <= 1; }
};

// A network object as the server knows it: its creation message and the last update message
// of each update class (update, position update, damage update).
struct NetworkServerObject {
  std::string id;
  NetworkServerMessage create;
  NetworkServerMessage updates[3];
  int creator = 0;  // the id words (creator 0: the object has no network id)
  int number = 0;
  int owner = kObjectFallbackOwner;
  int pendingOwner = 0;  // 0: none
  // The sender of each update slot's stored message.
  int updateSender[3] = {0, 0, 0};
};

// A row of the multiplayer score table.
struct ServerScoreRow {
  std::string name;
  int side = 0;
  int player = 0;
  int role = 0;
};

class NetworkServer : public NetworkComponent {
public:
  explicit NetworkServer(NetworkServerTransport& transport, NetworkManager* manager = nullptr);
  ~NetworkServer() override;

  // The component: this server has no transport server of its own (the transport's comes with
  // the hosting server); the host's own client is player 2, whose messages arrive in the local
  // inbox.
  using NetworkComponent::OnMessage;
  bool SendRaw(int to, const uint8_t* data, int size, uint32_t& id, int flags) override { return false; }
  const char* GetDebugName() const override { return "Server"; }
  bool IsLocalPlayer(int player) const override { return player == kHostPlayerId; }
  // The server's frame (server_frame.cpp), in its fixed order.
  void OnSimulate() override;
  // The dispatcher: the message's format is checked, then the message goes to its handler by
  // type; the first messages are noted in `received`.
  void OnMessage(int from, NetworkMessage& message, int32_t type) override;
  // The queues of a listed player; an unlisted one is logged ("PlayerInfo") and nothing queued.
  void EnqueueGuaranteed(int to, const Ref<NetworkMessage>& message, int32_t type) override;
  void EnqueueNonGuaranteed(int to, const Ref<NetworkMessage>& message, int32_t type) override;
  std::string IdentityName(int player) const override;
  virtual bool HasTransportServer() const { return false; }
  // The address text of the transport server ("%u.%u.%u.%u:%u"); false without one.
  virtual bool GetAddressText(char* buffer, int size) const { return false; }
  // The port the transport listens on; 0 without one.
  virtual int GetTransportPort() const { return 0; }
  // The network address (without port) the player is connected from; empty when unknown.
  virtual std::string PlayerAddress(int player) const { return std::string(); }
  // Kicks the player with the reason (0 kicked, 1 banned, 2 data-signature failure, 7 locked,
  // ...): announced for 0 and 1, once; the transport then drops the player with its own reason
  // (TransportKickReason).
  virtual void KickOff(int player, int reason, const char* text);
  // Forgets a player who left: his record and identity.
  void RemovePlayer(int player);
  // Appends the player's id to "ban.txt" and kicks him (reason 1).
  virtual void Ban(int player);
  // Locks or unlocks the session for new players; a change is told to the transport.
  virtual void SetLocked(bool locked) { locked_ = locked; }
  bool IsLocked() const { return locked_; }
  // The number of files the player uses; 0 for an unknown player.
  virtual int NumberOfFiles(int player) const { return 0; }
  struct Received {
    int from;
    int32_t type;
  };
  // The first messages received, at most kReceivedKept of them (a long session does not grow it).
  static constexpr size_t kReceivedKept = 4096;
  std::vector<Received> received;
  int maxPlayers = 0;

  // The reaction to a player's new client state; returns the state the player has afterwards.
  int ChangeClientState(int player, int state);
  // A received client-state message: applied only when `player` is the sender; anything else
  // is logged and ignored (false).
  bool OnPlayerClientStateMessage(int from, int player, int state);
  // A message received from player `from`; false when the server does not take it (its type is
  // not one of the server's, or its content was refused).
  bool OnMessage(int from, const NetworkServerMessage& message);
  // The periodic pass over the players' data-signature checks at tick `now`: the time-outs of
  // a player who loads stay paused; every other player's expired requests are purged, the
  // reporter told of each (the text begins with the player's name).
  void CheckSignatureTimeouts(SignatureCheckReporter& reporter, uint32_t now);

  // ---- The session's states and its mission (server_session_flow.cpp) ----
  // Changes the session state: the work bound to the new state, the statistics when a played
  // mission ends, then the state itself, told to every player above "CREATED" (not for 0).
  void SetServerState(int state);
  int GetServerState() const { return serverState_; }
  // The mission bank (and the parameters file) to `player` when he is in "ROLE ASSIGNED", or to
  // every such player for 0, in 462-byte guaranteed segments; each receiver then is in
  // "MISSION RECEIVED". A bank that cannot be read goes as no segment (one report line).
  void SendMissionFile(int player);
  // The header, every role and the mission parameters to the player (only the roles with
  // `rolesOnly`).
  void SendMissionToPlayer(int player, bool rolesOnly);
  // Builds the session's mission header and roles from the current mission (its description,
  // template and folder or bank), packs a mission folder into "__cur_mp.tbo" and sends the
  // header to every connected player.
  void CreateMissionHeader(int difficultyLevel, const std::string& missionName, bool rebuildRoles, bool fromConfig,
                           const std::string& addonName, bool forbidAIDisable);
  // The automatic session flow of a configured server, once per frame.
  void UpdateSessionFlow();
  // Whether a wait for `ready` of `total` players has run out: `fullMs` after the wait began
  // with nobody ready, moving towards `minMs` as players get ready (each of fewer than eight
  // counts an eighth); the seconds left go to the players whenever they change.
  bool CheckTimeout(int ready, int total, int64_t fullMs, int64_t minMs);
  // A client's request for a slot (the message's type answers it); false when refused.
  bool OnPlayerRoleRequest(int from, int index, const NetworkPlayerRole& requested);
  // A slot's new player and life state from a client.
  void OnPlayerRoleUpdate(int from, int index, int player, int lifeState);
  // The slot's PlayerRoleUpdate (or whole role) to every player above "CREATED".
  void SendRoleUpdate(int index);
  void SendRole(int index);
  // The automatic choice of a slot for a player: the host's slot for player 2, a saved slot
  // by name, else the first free living slot of the side with the fewest taken (ties: west,
  // east, resistance, civilian); -1 when none is free.
  int ChooseRole(const std::string& name, int player) const;

  // ---- Commands, the game master and votes (server_game_master.cpp) ----
  // A network command (118) of a player: the administrator's login (the password compared in
  // constant time; three wrong ones block the identity's logins for 10 s, also across a
  // reconnect), the game master's commands by his rights (a voted one may not shut down, lock
  // or debug), the players' votes while there is no game master.
  void OnNetworkCommand(int from, int type, const uint8_t* data, int size);
  // A chat line of a player that is a command ("#login ...", "#vote kick 5", ...): run as its
  // network command; false for any other line.
  bool OnChatCommand(int from, const std::string& line);
  void LoginGameMaster(int player, bool voted);
  // Records the voter's value for the vote, then passes every vote that has more voters than
  // the threshold's share of the identities.
  // An entry made by this vote takes its rule: the threshold (negative: `voteThreshold`), the
  // early decision and the least number of players it counts.
  void AddVote(int kind, const std::string& key, int voter, const std::string& value, float threshold = -1.0f,
               bool early = false, int minimum = 0);
  void CheckVotes();
  void ApplyVote(int kind, const std::string& key, const std::string& value);
  // A player's vote for a mission ("name.world") and its difficulty, taken while there is no
  // game master; a name that is not a single folder name is refused.
  void OnVoteMission(int from, const std::string& mission, const std::string& difficultyName);
  // The players (or only the game master) choose the next mission from the list.
  void SelectMissionByList(bool gameMasterOnly);
  // The roles are handed out again: at once, or after the running mission's debriefing.
  void Reassign();
  // The multiplayer missions a vote may fall back to ("name.world", the folders of the
  // multiplayer missions folder).
  virtual std::vector<std::string> MultiplayerMissionNames() const;
  // A number in [0, 1) for the random choice of a mission.
  virtual float RandomFraction() const;
  void SendCommand(int to, int command, const std::vector<uint8_t>& content);
  static std::string PrintableMissionName(const std::string& name);
  // The game master asked the server to shut down.
  bool shutdownRequested = false;

  // The session's mission.
  NetworkMessageMissionHeader missionHeader;
  std::string missionBankPath;  // the file the players download
  std::string currentMission;   // the template name of the mission in play ("name.world")
  std::vector<std::pair<std::string, int>> savedPlayerNames;  // {name, role index}
  float param1 = 3.4028235e38f, param2 = 3.4028235e38f;  // the largest float: not set
  std::vector<float> paramsArray;
  int difficulty = 1;
  bool restartPending = false;
  bool restartReassign = false;
  bool missionLoadRequested = false;
  int64_t timeoutBase = 0;
  int32_t lastTimeoutSent = 2147483647;
  int64_t missionStartTime = 0;
  int32_t timeToEnd = 0;
  int voteMissionPlayers = 1;  // the configuration's, read when a vote is to start
  // The mission statistics were written (counted for the tests).
  int statisticsWritten = 0;

  NetworkPlayerRecord* FindPlayer(int player);
  const NetworkPlayerRecord* FindPlayer(int player) const;
  NetworkPlayerIdentity* FindIdentity(int player);
  const NetworkPlayerIdentity* FindIdentity(int player) const;
  NetworkPlayerRecord& AddPlayer(int player, const std::string& name);

  // ---- Players: connection, login and leaving (server_players.cpp) ----
  // The transport's player-created callback: a mod list that differs from the server's (unless
  // the transport found them equal) is announced, then CheckAndCreatePlayer.
  void OnPlayerConnected(int player, bool modsEqual, const char* name, const char* mods);
  // A locked server has the transport kick the player at once (reason 7), with no record made.
  void CheckAndCreatePlayer(int player, bool privateSlot, const std::string& name);
  // The player's record with a name unique without regard to case ("%s (%d)"), the formats
  // sent and the greeting; the existing record when the player is listed.
  NetworkPlayerRecord* CreatePlayer(int player, bool privateSlot, const std::string& name);
  // The name `name` becomes among the other listed players (`player` excluded).
  std::string UniquePlayerName(int player, const std::string& name) const;
  // The player's new client state, on the record and the identity, told to the player and to
  // every other player above "CREATED".
  void SetClientState(int player, int state);
  // A player's login: the ban lists (the working folder's "ban.txt" read again), then the
  // login waits in `pendingLogins` for its squad data.
  void OnLogin(int from, const NetworkPlayerIdentity& identity);
  // The identity of a login whose squad data is there; nothing when its player left.
  void CompleteLogin(const NetworkPlayerIdentity& identity);
  // The transport's player-destroyed callback, and the removal of a kicked player.
  void DestroyPlayer(int player);
  // What a leaving player leaves behind: his queued messages, his objects (to the pending owner
  // when that one is still here, else to player 2).
  void CleanupPlayer(int player, const NetworkId& personId);
  // The game master's flags on the identities and the admin message to him.
  void AnnounceGameMaster();
  // The transport's reason for a kick reason: 0→2, 1→3, 3→4, 4→5, 5→6, any other 9.
  static int TransportKickReason(int reason);
  // The version text of a login ("%d.%02d"; "?.??" for 0).
  static std::string VersionText(int version);

  // ---- Sending and routing (server_sending.cpp) ----
  // The server's send gate: refused (-1, with a report line) for an unknown player, and for a
  // player below "CONNECTED" unless the type is 0-3 (formats, player, batch).
  int SendToPlayer(int to, const Ref<NetworkMessage>& message, int32_t type, int flags);
  // The same for a contents object.
  int SendMsg(int to, NetworkMessageContents* contents, int flags);
  // Guaranteed to every player in client state 2 or higher, in list order.
  void SendToAllReady(const Ref<NetworkMessage>& message, int32_t type);
  // The recipients of a chat on `channel` (0 global, 1 side, 2 command, 3 group, 4 vehicle)
  // from `sender`: player ids, or voice ids (players with voice id 0 skipped).
  void CollectChatRecipients(std::vector<int>& list, int channel, int sender, bool useVoiceIds) const;
  // Whether the player plays alive: in client state 9 or 10 with no stored brain, unit or agent
  // update that reports life state 1.
  bool IsPlayingAlive(const NetworkPlayerRecord& player) const;
  // Adds a message for players who join later: the entries it supersedes go (each index given
  // at or after a dropped position moves down by one), then it is appended unless it deletes a
  // waypoint whose creation was still listed.
  void AddJipMessage(int32_t type, const Ref<NetworkMessage>& message, std::vector<int>* indices = nullptr);
  // Hands every player's queued messages to the transport, in order.
  void SendQueued();

  // ---- Network objects and their owners (server_objects.cpp) ----
  NetworkObjectInfo* FindObjectInfo(const NetworkId& id) const;
  // A new object's record with `owner` as its owner and first owner; an id that has a record
  // already only gets the owner.
  NetworkObjectInfo* RegisterObject(const NetworkId& id, int owner, const Ref<NetworkMessage>& creation,
                                    int32_t creationType, int32_t creationData = 0);
  // The object's owner; without a record the player whose person it is; else 0.
  int FindOwner(const NetworkId& id) const;
  // The owner's number in the session: 0 without a record, 1 when the owner has no identity.
  int GetOwnerPlayerId(const NetworkId& id) const;
  // What the player holds of the object, made on first use.
  NetworkPlayerObjectInfo* GetPlayerObjectInfo(NetworkObjectInfo& info, int dpnid);
  NetworkPlayerObjectInfo* GetPlayerObjectInfo(NetworkObjectInfo& info, const NetworkPlayerRecord& player);
  void RemovePlayerObjectInfo(NetworkObjectInfo& info, int dpnid);
  // An update of class `updateClass` (0 general, 1 position, 2 damage) from `sender`: stored
  // when the sender owns the object and the stored one is not later; the record, or null when
  // refused (a report line names why, but for a late arrival).
  NetworkObjectInfo* OnObjectUpdate(const NetworkId& id, int sender, const Ref<NetworkMessage>& message, int32_t type,
                                    int updateClass);
  // Forgets the object: its messages in flight, its join-in-progress entries, its person and
  // unit pairs; the former owner (0 when unknown).
  int UnregisterObject(const NetworkId& id);
  // UnregisterObject, then the deletion to every player from "MISSION RECEIVED" on but the
  // former owner.
  void DeleteObject(const NetworkId& id);
  // The first step of a hand-over: `from` is asked to give the object to `to`; a hand-over
  // under way only gets its target replaced.
  void ChangeOwner(const NetworkId& id, int from, int to);
  // The second step: the owner `from` gave the object away (OwnerChanged). A sender that is not
  // the owner changes nothing.
  void OnOwnerChanged(int from, const NetworkId& id);
  // The unit a player's brain controls remotely moves to that brain's owner.
  void TransferRemoteControl(const NetworkId& unit, const NetworkId& controllerBrain);
  // Forgets every object, the players' persons and delayed messages, the join-in-progress list.
  void DestroyAllObjects();
  // A message for the object's owner; held back while the object changes owner.
  void SendToOwner(const NetworkId& id, const Ref<NetworkMessage>& message, int32_t type);
  // The same, but a static object's (creator 1) goes to every in-game player but `from`,
  // non-guaranteed, and one of no object (creator 0) nowhere.
  void SendToOwnerOrAll(int from, const NetworkId& id, const Ref<NetworkMessage>& message, int32_t type);
  // The server keeps no objects of its own: null, with a report line.
  Object* GetObject(const NetworkId& id) const;

  // ---- Relaying the players' messages (server_relay.cpp) ----
  // A message of objects, events, chat or players: routed to the machines that must have it;
  // false for a type that is not relayed.
  bool RelayMessage(int from, NetworkMessage& message, int32_t type);
  // Every player whose client state is in [lowest, highest] but `from`, in list order.
  void SendToStates(int from, int lowest, int highest, const Ref<NetworkMessage>& message, int32_t type, int flags);

  // ---- The update scheduler (server_updates.cpp) ----
  struct UpdateCandidate {
    DelayedMessageInfo* delayed = nullptr;
    NetworkObjectInfo* info = nullptr;
    NetworkPlayerObjectInfo* playerInfo = nullptr;
    int updateClass = 0;  // 3: a delayed message
    float weighted = 0.0f;
    float raw = 0.0f;
    bool sent = false;
  };
  // How much the object's updates weigh for the player: 2 for his own vehicle, else by the
  // distance of the newest update's position to his camera; -1 when it has nothing to send.
  float Relevance(const NetworkObjectInfo& info, const NetworkPlayerRecord& player) const;
  // The updates and delayed messages the player lacks, most important first.
  void CollectCandidates(std::vector<UpdateCandidate>& list, NetworkPlayerRecord& player);
  // Bytes per second the player can take (playerCount: the players sharing the minimum).
  int EstimateBandwidth(int player, int playerCount) const;
  // This frame's message and byte budget of the player.
  void ComputeBudget(NetworkPlayerRecord& player, int playerCount, int& messages, int& bytes);
  // Sends the stored update of the class to the player; its size, or -1.
  int SendUpdate(int player, NetworkObjectInfo& info, int updateClass, int flags);
  // The frame's sending to every player within his budget.
  void SendUpdates();
  // The transport's report of a non-guaranteed packet: delivered or given up.
  void OnDeliveryReport(int32_t messageId, bool delivered);
  // A weapon fire or explosion effect kept for each in-game player but `from`.
  void AddDelayedMessage(int from, const Ref<NetworkMessage>& message, int32_t type);

  // The players' persons and their AI units.
  struct PersonUnitPair {
    NetworkId person;
    NetworkId unit;
  };
  std::vector<PersonUnitPair> personUnitPairs;
  NetworkObjectInfoTable objectInfos;

  // ---- Creator ids and leaving players (server_players.cpp) ----
  // Every player in list order gets the next creator id, player 2 included.
  void AssignNewCreatorIds();
  // After a multiplayer save was loaded: players of an older build (every one for build <= 0)
  // leave, player 2 stays.
  void KickForSaveLoad(int build);
  // The mission's player-disconnected handler (onUserDisconnected) for the player, with "_id",
  // "_uid" (empty without an identity) and "_name"; for all: every player in the game.
  void RunPlayerDisconnected(int player);
  void RunPlayerDisconnectedForAll();

  // ---- Announcements (server_announce.cpp) ----
  // The console and report line; with the debug channel "Console" active also to the game master.
  void LogConsole(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A console or debug text for the administrator: dropped on a configured server without one.
  void ConsoleToGameMaster(const char* text);
  // A system chat line to everybody on channel 0, also on the console.
  void AnnounceToAll(const char* text);
  // The same for a string-table format and one argument: the players localize it themselves.
  void AnnounceLocalizedToAll(const char* key, const char* argument);
  // An integrity report of a listed player: "STR_MP_VALIDERROR" (kind 0, 1 and 2 the next
  // entries) with the name, " - <text>" when a text is given; sent to everybody when
  // announced; always on the console.
  void ReportIntegrityFailure(int player, int kind, const char* text, bool announce);

  // ---- Configuration (server_config.cpp) ----
  // Applies the server configuration file; a file that cannot be parsed leaves the defaults
  // (named on standard error and in the report). True.
  bool LoadServerConfig(const char* path);

  // ---- The frame's pieces (server_frame.cpp) ----
  // The level of an average desynchronisation: 0, 1 above 20, 2 above 200.
  static int DesyncLevelOf(float average);
  // The connection warning of one playing player whose last message is `seconds` old.
  void CheckConnectionWarning(NetworkPlayerRecord& player, float seconds);

  // Session data the reaction reads.
  std::vector<NetworkPlayerRecord> players;
  std::vector<NetworkPlayerIdentity> identities;
  std::vector<NetworkPlayerRole> roles;
  std::vector<NetworkServerObject> objects;
  std::vector<NetworkServerMessage> delayedMessages;
  std::vector<ServerScoreRow> scoreTable;
  bool hostFlag = false;         // the host's client runs in this process and needs no mission file
  bool hostMissionFlag = false;  // set by the host's mission, setup and campaign displays
  std::string missionParameters;
  std::string missionFile;       // the cached mission bank sent on role assignment
  // The handlers: compiled code, or a text evaluated as statements; nothing runs for an empty
  // text or a nil value.
  GameValue onUserConnected;
  GameValue onUserDisconnected;
  // Filled from the mission's description when the host's client has loaded the game.
  WeaponPool weaponPool;

  // The session's settings (the configuration's keys, server_config.cpp).
  bool passwordProtected = false;
  bool equalModRequired = false;
  bool verifySignatures = false;
  int signatureLevel = 0;  // the required signature version
  int requiredBuild = 0;
  bool persistent = false;
  bool configLoaded = false;
  int missionListIndex = -1;
  std::vector<std::string> motd;
  float motdInterval = 5.0f;
  float voteThreshold = 0.5f;
  std::string reportingIP;
  std::vector<std::string> additionalSignedFiles;
  // The scripts of OnUserConnected, OnUserDisconnected, OnHackedData, OnDifferentData,
  // OnUnsignedData and RegularCheck.
  std::string eventHandlers[6];
  std::unique_ptr<ParamFile> config;
  // The console debug channel is active: console lines also go to the game master.
  bool consoleToGameMaster = false;

  // Players and votes.
  int gameMaster = 1;  // 1: none
  bool gameMasterVoted = false;
  std::string nextMission;
  std::vector<std::string> banList;         // the working folder's "ban.txt", read at each login
  std::vector<std::string> profileBanList;  // the hosting player's profile "ban.txt"
  std::vector<PendingLogin> pendingLogins;
  int nextPlayerNumber = 2;
  std::vector<ServerVote> votes;
  std::vector<JipMessage> initMessages;

  // Times (ms of the server's clock) and the frame's figures.
  int32_t serverTime = 0;
  int32_t missionEndTime = 0;
  int32_t nextTimeSync = 300000;
  int64_t nextIdentityBroadcast = 5000;
  int desyncLevel = 0;
  float desyncAverage = 0.0f;
  float desyncMax = 0.0f;
  double desyncSum = 0.0;  // the samples of the current window, weighted
  double desyncWeight = 0.0;
  float desyncPeak = 0.0f;
  int64_t nextDesyncEvaluation = 0;

  // The roles as the world's mission start takes them (a free role's player is 1).
  std::vector<MissionPlayerRole> WorldRoles() const;
  // The loaded mission started by the world with the roles; each role holder's `personId`
  // becomes the id of the person the world made for his role (empty when it made none).
  bool StartFlowMission();
  // The world reports that the running mission has ended (and may be debriefed).
  bool FlowMissionEnded() const;

protected:
  // The session's own steps that the reaction calls; the defaults do the least: the time
  // sources answer 0, the mission selection and the mission file are sent as one message each,
  // the rest only records nothing.
  virtual int64_t NowMs() const { return 0; }
  virtual int64_t MissionTimeMs() const { return 0; }
  virtual std::string GameDateTime() const { return std::string(); }
  virtual void SendMissionSelection(int player) {}
  // The world's part of the automatic flow: the mission template `name` ("mission.world")
  // selected and loaded (false: not found or not loadable), the loaded mission started on its
  // island with the session's roles, and the units' positions (a report line while playing).
  virtual bool LoadFlowMission(const std::string& name);
  virtual bool StartWorldMission(const std::vector<MissionPlayerRole>& worldRoles);
  virtual void ReportWorldProgress();
  // The folder of the current mission to pack ("" when the mission came as a bank).
  virtual std::string CurrentMissionFolder() const;
  virtual bool CurrentMissionIsBank() const;
  // Where a mission folder is packed (the session's temporary folder).
  virtual std::string MissionBankFolder() const;
  virtual void ClearSentState(int player) {}
  virtual void PrepareUnits(int player) {}
  // The weapon pool from the mission description's "Weapons", "Magazines" and "Backpacks".
  virtual void FillWeaponPool();
  // The creation message of a brain, unit or agent from the object's current state.
  virtual NetworkServerMessage RebuildCreateMessage(const NetworkServerObject& object) { return object.create; }
  // The transport's part: the kick of a player with the transport's reason (the default, with
  // no transport, lets the player go at once), the players and messages it received since the
  // last frame, the seconds since a player's last message.
  virtual void TransportKickOff(int player, int transportReason, const char* text);
  virtual void ReceiveFromTransport() {}
  virtual float SecondsSinceLastMessage(int player) { return 0.0f; }
  // The transport's figures of a player for the scheduler: the messages and bytes waiting to
  // leave, the measured throughput (bytes per second, 0 when not measured) and the transport's
  // own limit.
  virtual void TransportPending(int player, int& messages, int& bytes) const {
    messages = 0;
    bytes = 0;
  }
  virtual int TransportThroughput(int player) const { return 0; }
  virtual int TransportBandwidthLimit(int player) const { return 2147483647; }
  virtual bool IsDedicated() const { return false; }
  // The working folder's ban file.
  virtual std::string BanFilePath() const { return "ban.txt"; }
  // The game master's shut-down: the program closes (nothing without a program around).
  virtual void RequestShutdown() {}

  void Send(int to, const NetworkServerMessage& message) { transport_.SendMsg(to, message, true); }

private:
  void SendAllObjects(int player);
  void RunUserHandler(const GameValue& handler, int player);
  NetworkPlayerRole* FindRoleOf(int player);
  const NetworkPlayerRole* FindRoleOf(int player) const;
  void ChatToAll(const std::string& text);
  void LocalizedChatToAll(const char* key, const std::string& argument);

  // What travels non-guaranteed for whom: the object, the player's record, the class and the
  // transport's message id (0 while it waits in the player's queue).
  struct InFlightUpdate {
    int player = 0;
    const NetworkMessage* message = nullptr;
    Ref<NetworkObjectInfo> info;
    Ref<NetworkPlayerObjectInfo> playerInfo;
    int updateClass = 0;
    int32_t messageId = 0;
  };
  std::vector<InFlightUpdate> inFlight_;
  // The queued update `message` of the player left in a packet with transport id `id` (-1:
  // the send failed).
  void AfterSent(int player, const NetworkMessage* message, int32_t id);
  void DropInFlight(const NetworkObjectInfo* info);
  bool SendNextCandidate(NetworkPlayerRecord& player, std::vector<UpdateCandidate>& list, size_t& cursor);
  // Sends the leading run of the non-guaranteed queue as one packet; its summed size.
  int SendNonGuaranteedRun(NetworkPlayerRecord& player, std::vector<UpdateCandidate>& list, size_t& cursor,
                           int& bytes);
  // The durations of the last frames (ms) for the byte budget.
  int64_t frameDurations_[8] = {100, 100, 100, 100, 100, 100, 100, 100};
  int frameIndex_ = 0;
  int64_t lastFrameTime_ = -1;

  NetworkServerTransport& transport_;
  int serverState_ = NSSSelectingMission;
  int64_t nextWorldReport_ = 0;
  int worldReportsLeft_ = 0;  // of the mission being played: its first minute is reported
  std::string lastFlowComplaint_;  // the flow's last complaint, not repeated every frame
  // Logs a complaint of the session flow once, until another one is made.
  void FlowComplaint(const char* format, ...);
  // Failed administrator logins per identity.
  struct LoginBlock {
    int failed = 0;
    int64_t blockedUntil = 0;
  };
  std::map<std::string, LoginBlock> loginBlocks_;
public:
  // The traffic figures the game master asked for (command 9): the interval in seconds (off:
  // not above 0), when the next report is due (ms of the server's clock, -1 off), and what was
  // counted since the last one.
  struct TrafficStatistics {
    float interval = 4294967296.0f;
    int64_t nextOutput = -1;
    int64_t since = 0;
    uint32_t frames = 0;
    uint32_t received = 0;
    uint32_t sent = 0;
  };
  TrafficStatistics traffic;
  void ResetStatistics(float interval);

protected:
  // The bytes waiting in all players' non-guaranteed and guaranteed queues, and the memory in
  // use, for the traffic report; 0 without a transport.
  virtual void QueuedBytes(uint32_t& nonGuaranteed, uint32_t& guaranteed) const {
    nonGuaranteed = 0;
    guaranteed = 0;
  }
  virtual int32_t MemoryInUse() const { return 0; }

private:
  // The rule of each open vote entry (kind and key).
  struct VoteRule {
    float threshold = 0.5f;
    bool early = false;
    int minimum = 0;
  };
  std::map<std::pair<int, std::string>, VoteRule> voteRules_;
  // The configuration file the server was started with (read again by command 15).
  std::string configPath_;
  bool locked_ = false;
};
