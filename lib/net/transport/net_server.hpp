#pragma once

// The server side of a session at transport level. NetServer answers connect, reconnect and
// enumeration requests that arrive on the server peer's control channel, opens one channel per
// accepted player (`users`: player id -> channel), reports created and destroyed players,
// collects the players' game messages (reassembling fragments per sender), sends to one player
// or to all, kicks players and notices silent ones. The session layer sees it through
// NetTranspServer. At most one server is current at a time.
//
// The session description block (446 bytes, little-endian) is the payload of the answer to an
// enumeration request (layout in net_server.cpp); older servers send its first 352 bytes.
//
// Threads: the session layer calls from its thread; the control and game-message handlers and
// the kick's sent callback run on the server peer's thread. Locks: the global transport lock,
// then the users lock, then channel locks; the receive and sent-list locks are taken alone.
// A kicked player's destruction is carried out by ProcessPlayers (the session layer's thread)
// once the kick packet left, never on the peer's thread under its lock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "net/transport/net_client.hpp"
#include "net/transport/net_fragments.hpp"
#include "net/transport/transport_support.hpp"
#include "platform/os/sync.hpp"

class NetChannel;
class NetChannelBasic;
class NetMessage;
class NetPeerUDP;
class NetPool;
class ParamEntry;
class RStringCT;

constexpr uint32_t MAGIC_ENUM_REQUEST = 0xEEE191AEu;
constexpr uint32_t MAGIC_ENUM_REPLY = 0xFFF1E8ACu;
constexpr int kSessionDescriptionBytes = 446;
constexpr int kOldSessionDescriptionBytes = 352;
// Answers (enumeration, status queries) one source address gets in a second before the rest
// of its requests are dropped; above what a real session list asks.
constexpr int kDefaultAnswersPerSecond = 20;

// A player of the session, from the connect request that made it.
struct NetPlayerInfo {
  uint32_t id = 0;
  bool local = false;
  uint32_t ip = 0;  // host order
  std::string name;     // at most 55 characters
  std::string modText;  // at most 79 characters
};

// (player id, data, length, context).
using NetServerReceivedFunction = void (*)(int player, const uint8_t* data, int length, void* context);
// (player id, local flag, 0, name, mod text, IPv4 address in host order, context).
using NetPlayerCreatedFunction = void (*)(int player, bool local, int zero, const char* name, const char* modText,
                                          uint32_t ip, void* context);
using NetPlayerDestroyedFunction = void (*)(int player, void* context);

class NetTranspServer {
public:
  virtual ~NetTranspServer() = default;
  // version: words 0 (the server's) and 1 (required of clients) and the mod text. False when the
  // server peer has no port; a dedicated server then writes why, with `port`, to its console.
  virtual bool Init(const char* sessionName, const char* password, int maxPlayers, int port, uint32_t valueB,
                    uint32_t valueC, const NetClientVersion& version, bool equalModRequired, uint32_t magic) = 0;
  virtual void SetMaxPlayers(int maxPlayers) = 0;
  // flags = bit0 | (password ? 2 : 0).
  virtual void SetSessionFlags(bool bit0, bool password) = 0;
  // This build has no voice system: true, nothing made.
  virtual bool InitVoice() { return true; }
  virtual void GetSessionName(std::string& out) = 0;
  virtual int GetPort() = 0;
  // player 0: all. flags: bit 0 guaranteed, bit 1 urgent, bit 3 report sending.
  virtual bool SendMsg(int player, const uint8_t* data, int size, uint32_t& sequence, int flags) = 0;
  virtual void FlushAll() = 0;
  virtual void GetQueueStats(int player, uint32_t& nonGuaranteed, uint32_t& nonGuaranteedBytes, uint32_t& guaranteed,
                             uint32_t& guaranteedBytes) = 0;
  // False for an unknown player; a dropped player (other than the host's) is destroyed here.
  virtual bool GetLatencyAndBandwidth(int player, int& latencyMs, int& bandwidth) = 0;
  virtual void GetMaxBandwidth(int& out) { out = 0x7FFFFFFF; }
  virtual void SetMaxBandwidth(int) {}
  virtual void ReloadConfig(const ParamEntry* entry) = 0;
  // Seconds since the player's channel last heard anything (1 for an unknown player).
  virtual float GetTimeSinceLastArrival(int player) = 0;
  // missionKind: 0 plain text, 1 a string-table key.
  virtual void SetSessionInfo(uint32_t valueA, const char* versionText, const char* mission, int missionKind,
                              const char* world, uint32_t valueD, uint32_t valueC) = 0;
  virtual void KickOff(int player, int reason, const char* text) = 0;
  // "%u.%u.%u.%u:%u" of this machine and the port; false without server peer.
  virtual bool GetAddressText(char* buffer, int size) = 0;
  virtual bool GetLocalAddress(NetAddress& out) = 0;
  virtual bool GetPlayerAddress(int player, NetAddress& out) = 0;
  virtual void ProcessReceived(NetServerReceivedFunction function, void* context) = 0;
  virtual void ClearReceived() = 0;
  virtual void ProcessSentNotifications(NetSentFunction function, void* context) = 0;
  virtual void ClearSentNotifications() = 0;
  // Destroyed players first, then created ones; a player made and gone between two calls is in
  // neither.
  virtual void ProcessPlayers(NetPlayerCreatedFunction created, NetPlayerDestroyedFunction destroyed,
                              void* context) = 0;
  virtual void ClearPlayerEvents() = 0;
  virtual void GetDiagnostics(std::string& out, int player) = 0;
  virtual size_t FreePoolMemory() = 0;
  virtual void RecordRelayedBytes(int player, uint32_t bytes) = 0;
  virtual bool GetPlayerChannel(Ref<NetChannelBasic>& out, int player) = 0;
  // Server settings: whether a reconnect may come from another IPv4 address (a port change
  // always may), and the answers per second a source address gets to enumeration requests
  // and status queries.
  virtual void SetReconnectFromOtherAddress(bool allow) = 0;
  virtual void SetAnswersPerSecond(int answers) = 0;
};

class NetServer : public NetTranspServer {
public:
  // peer null: the process's server peer (made on first use). Registers as the current server.
  explicit NetServer(NetPeerUDP* peer = nullptr);
  ~NetServer() override;
  NetServer(const NetServer&) = delete;
  NetServer& operator=(const NetServer&) = delete;

  bool Init(const char* sessionName, const char* password, int maxPlayers, int port, uint32_t valueB, uint32_t valueC,
            const NetClientVersion& version, bool equalModRequired, uint32_t magic) override;
  void SetMaxPlayers(int maxPlayers) override;
  void SetSessionFlags(bool bit0, bool password) override;
  void GetSessionName(std::string& out) override;
  int GetPort() override;
  bool SendMsg(int player, const uint8_t* data, int size, uint32_t& sequence, int flags) override;
  void FlushAll() override;
  void GetQueueStats(int player, uint32_t& nonGuaranteed, uint32_t& nonGuaranteedBytes, uint32_t& guaranteed,
                     uint32_t& guaranteedBytes) override;
  bool GetLatencyAndBandwidth(int player, int& latencyMs, int& bandwidth) override;
  void GetMaxBandwidth(int& out) override;
  void SetMaxBandwidth(int n) override;
  void ReloadConfig(const ParamEntry* entry) override;
  float GetTimeSinceLastArrival(int player) override;
  void SetSessionInfo(uint32_t valueA, const char* versionText, const char* mission, int missionKind, const char* world,
                      uint32_t valueD, uint32_t valueC) override;
  void KickOff(int player, int reason, const char* text) override;
  bool GetAddressText(char* buffer, int size) override;
  // The session's name as clients see it in the enumeration's answers.
  const std::string& GetSessionName() const { return sessionName_; }
  bool GetLocalAddress(NetAddress& out) override;
  bool GetPlayerAddress(int player, NetAddress& out) override;
  void ProcessReceived(NetServerReceivedFunction function, void* context) override;
  void ClearReceived() override;
  void ProcessSentNotifications(NetSentFunction function, void* context) override;
  void ClearSentNotifications() override;
  void ProcessPlayers(NetPlayerCreatedFunction created, NetPlayerDestroyedFunction destroyed, void* context) override;
  void ClearPlayerEvents() override;
  void GetDiagnostics(std::string& out, int player) override;
  size_t FreePoolMemory() override;
  void RecordRelayedBytes(int player, uint32_t bytes) override;
  bool GetPlayerChannel(Ref<NetChannelBasic>& out, int player) override;
  void SetReconnectFromOtherAddress(bool allow) override;
  void SetAnswersPerSecond(int answers) override;

  NetPeerUDP* GetPeer() const { return peer_; }
  int GetPlayerCount();
  // The description block as the next enumeration answer would carry it (before the reply's
  // own fields); for tests and diagnostics.
  std::vector<uint8_t> GetDescription();
  // Whether this source may be answered now (enumeration, status query): counts the answer.
  bool TakeAnswer(uint32_t ip, uint64_t nowMicros);

  // The control channel's and the player channels' receive callbacks (peer thread).
  static int ControlHandler(NetMessage* message, int event, void* context);
  static int GameMessageHandler(NetMessage* message, int event, void* context);

private:
  struct Sender {
    uint32_t player = 0;
    NetFragmentCollector fragments;
  };
  void HandleAsk(const NetMessage& message);
  void HandleEnumRequest(const NetMessage& message);
  void HandleReconnect(const NetMessage& message);
  void AnswerControl(NetChannelBasic* channel, const NetAddress& to, int code, uint32_t player);
  // Under the users lock.
  void FinishDestroyPlayerLocked(uint32_t player);
  uint32_t FindPlayerLocked(const NetChannel* channel) const;
  void HandleGameMessage(const Ref<NetMessage>& message);
  void DestroyKickedPlayers();
  bool IsOwnAddress(uint32_t ip) const;
  static int KickSent(NetMessage* message, int event, void* context);
  static int SentRecorder(NetMessage* message, int event, void* context);

  mutable platform::CriticalSection users_;    // the users lock
  platform::CriticalSection receive_;          // the receive lock
  platform::CriticalSection sentLock_;         // the sent-list lock
  NetPeerUDP* peer_;
  NetPool* pool_ = nullptr;
  uint16_t port_ = 0;
  std::atomic<bool> initialised_{false};  // written under the users lock; the enumeration answer reads it alone
  std::string password_;
  std::string sessionName_;
  uint32_t magic_ = 0;
  uint32_t version_ = 0, requiredVersion_ = 0;
  bool equalMod_ = false;
  std::string modText_;
  int maxPlayers_ = 0;
  int playerCount_ = 0;
  uint8_t description_[kSessionDescriptionBytes];
  std::map<uint32_t, Ref<NetChannelBasic>> users_map_;
  std::map<uint64_t, Sender> senders_;  // by address key, under the receive lock
  std::map<uint64_t, uint64_t> lastPause_;  // address key -> time of its last replacement pause
  uint32_t hostPlayer_ = 0;
  std::vector<NetPlayerInfo> created_;
  std::vector<uint32_t> destroyed_;
  // Channels whose kick packet left (under the sent-list lock): their players are destroyed by
  // ProcessPlayers on the session layer's thread. Held, so that no later channel takes the place.
  std::vector<Ref<NetChannel>> kicked_;
  std::deque<Ref<NetMessage>> received_;  // by serial, under the receive lock
  std::vector<Ref<NetMessage>> sent_;
  bool reconnectFromOtherAddress_ = false;
  AnswerRateLimiter answers_{kDefaultAnswersPerSecond};
  bool terminating_ = false;
};

// The server whose handlers take packets (null: none); under the global transport lock. A
// server given: the pool and the server peer are made.
void SetCurrentServer(NetServer* server);
NetServer* GetCurrentServer();
// Reads the `sockets` class of the entry, makes it the process's transport configuration and
// makes a server on the process's server peer.
NetServer* CreateNetServer(const ParamEntry* entry);
// RecordRelayedBytes of the current server (nothing without one).
void ServerRecordRelayedBytes(int player, uint32_t bytes);
// The server peer's socket, shared with the session announcement; -1 without server peer.
int GetServerSocket();
// The client build the session layer requires of joining players (0: none); a connect request
// of a lower build gets answer 2.
void SetServerRequiredBuild(uint32_t build);
uint32_t GetServerRequiredBuild();
// The creator CDPInitServer goes through: CreateNetServer, the configuration reloaded, then Init
// with the session's magic and versions (a dedicated server takes "hostname", "voiceOverNet" and
// "equalModRequired" from the configuration) and InitVoice when voice is on. Null when the
// server cannot listen. Installed at start-up.
NetTranspServer* CreateSessionTransportServer(RStringCT sessionName, RStringCT password, int maxPlayers, int port,
                                              const ParamEntry& networkConfig);
