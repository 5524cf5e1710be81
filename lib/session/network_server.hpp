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
#include <string>
#include <vector>

#include "net/messages/session_message_records.hpp"
#include "session/network_component.hpp"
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
};

struct NetworkPlayerIdentity {
  int player = 0;
  std::string id;  // the player's unique id text
  std::string name;
  int state = NCSNone;
  int playerid = 0;  // the player's number in the session (its creator id)
};

struct NetworkPlayerRole {
  int index = 0;
  int side = 0;
  int player = 0;  // 0 while free
  std::string name;
};

// A network object as the server knows it: its creation message and the last update message
// of each update class (update, position update, damage update).
struct NetworkServerObject {
  std::string id;
  NetworkServerMessage create;
  NetworkServerMessage updates[3];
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
  explicit NetworkServer(NetworkServerTransport& transport, NetworkManager* manager = nullptr)
      : NetworkComponent(manager), transport_(transport) {}
  ~NetworkServer() override = default;

  // The component: this server has no transport server of its own (the transport's comes with
  // the hosting server); the host's own client is player 2, whose messages arrive in the local
  // inbox.
  using NetworkComponent::OnMessage;
  bool SendRaw(int to, const uint8_t* data, int size, uint32_t& id, int flags) override { return false; }
  const char* GetDebugName() const override { return "Server"; }
  bool IsLocalPlayer(int player) const override { return player == kHostPlayerId; }
  void OnSimulate() override { ProcessLocalMessages(); }
  // A client-state message of a player (the host's own client's from the local inbox) is its
  // reported state; every message is noted in `received`.
  void OnMessage(int from, NetworkMessage& message, int32_t type) override;
  virtual bool HasTransportServer() const { return false; }
  // The address text of the transport server ("%u.%u.%u.%u:%u"); false without one.
  virtual bool GetAddressText(char* buffer, int size) const { return false; }
  // Kicks the player with the reason (0 kicked, 1 banned, 7 locked, ...): the record goes.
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

  // The server's state setter.
  void SetServerState(int state) { serverState_ = state; }
  int GetServerState() const { return serverState_; }

  NetworkPlayerRecord* FindPlayer(int player);
  NetworkPlayerIdentity* FindIdentity(int player);
  NetworkPlayerRecord& AddPlayer(int player, const std::string& name);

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

protected:
  // The session's own steps that the reaction calls; the defaults do the least: the time
  // sources answer 0, the mission selection and the mission file are sent as one message each,
  // the rest only records nothing.
  virtual int64_t NowMs() const { return 0; }
  virtual int64_t MissionTimeMs() const { return 0; }
  virtual std::string GameDateTime() const { return std::string(); }
  virtual void SendMissionSelection(int player) {}
  virtual void SendMissionFile(int player);
  virtual void ClearSentState(int player) {}
  virtual void PrepareUnits(int player) {}
  // The weapon pool from the mission description's "Weapons", "Magazines" and "Backpacks".
  virtual void FillWeaponPool();
  // The creation message of a brain, unit or agent from the object's current state.
  virtual NetworkServerMessage RebuildCreateMessage(const NetworkServerObject& object) { return object.create; }

  void Send(int to, const NetworkServerMessage& message) { transport_.SendMsg(to, message, true); }

private:
  void SendAllObjects(int player);
  void RunUserHandler(const GameValue& handler, int player);
  NetworkPlayerRole* FindRoleOf(int player);

  NetworkServerTransport& transport_;
  int serverState_ = NSSNone;
  bool locked_ = false;
};
