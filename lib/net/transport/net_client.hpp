#pragma once

// The client side of a session at transport level. NetClient connects a channel to a server
// (login handshake), sends game messages as guaranteed, urgent or plain packets (guaranteed
// ones longer than a packet leave as fragments), collects the server's game messages in
// serial order, reports which plain messages left, notices a kick or a lost connection, moves
// its connection after an address change and says goodbye when destroyed. The session layer
// sees it through NetTranspClient. At most one client is current at a time.
//
// Control messages (MSG_CONTROL packets, little-endian u32 words; the payload starts with
// the magic):
//   connect request  0xCCCA1E12, 186 bytes (layout in net_client.cpp)
//   answer           0xAAA51A7E, code, player id (12 bytes; codes below)
//   kick             0x777814A1, reason, text length n, n characters
//   leaving          0xDDD15072 (4 bytes)
//   reconnect        0x111044EC, player id (8 bytes)
//
// Threads: the session layer calls from its thread; the receive handler and the sent-list
// recorder run on the peer's thread. The client lock guards the channel, answer, player id,
// flags and the sent list; the receive lock the received and fragment lists.

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "net/transport/net_fragments.hpp"
#include "net/transport/net_message.hpp"
#include "platform/os/sync.hpp"

class NetChannelBasic;
class NetPeerUDP;
class NetPool;
class ParamEntry;

constexpr uint32_t MAGIC_ASK = 0xCCCA1E12u;
constexpr uint32_t MAGIC_ANSWER = 0xAAA51A7Eu;
constexpr uint32_t MAGIC_KICK_OFF = 0x777814A1u;
constexpr uint32_t MAGIC_DESTROY_PLAYER = 0xDDD15072u;
constexpr uint32_t MAGIC_RECONNECT = 0x111044ECu;
constexpr int kConnectRequestBytes = 186;
constexpr uint32_t kClientBuild = 88251;

// Answers of Init and Reconnect.
enum NetConnectAnswer : int {
  ConnectAccepted = 0,
  ConnectBadPassword = 1,
  ConnectBadVersion = 2,
  ConnectFailed = 3,
  ConnectSessionFull = 4,
};

// What the connect request says of the client's program.
struct NetClientVersion {
  std::string modText;  // at most 79 characters go out
  uint32_t version = 0;
  uint32_t requiredVersion = 0;
};

using NetReceivedFunction = void (*)(const uint8_t* data, int length, void* context);
using NetSentFunction = void (*)(uint32_t sequence, bool sent, void* context);
// Asked while a connection is negotiated; false cancels.
using NetCancelCallback = bool (*)();

class NetTranspClient {
public:
  virtual ~NetTranspClient() = default;
  virtual int Init(const char* address, const char* password, bool local, int& port, const char* player,
                   const NetClientVersion& version, uint32_t magic, NetCancelCallback cancel) = 0;
  // flags: bit 0 guaranteed, bit 1 urgent.
  virtual bool SendMsg(const uint8_t* data, int size, uint32_t& sequence, int flags) = 0;
  virtual void GetQueueStats(uint32_t& nonGuaranteed, uint32_t& nonGuaranteedBytes, uint32_t& guaranteed,
                             uint32_t& guaranteedBytes) = 0;
  // Latency in ms and the pacing bandwidth; false without channel.
  virtual bool GetLatencyAndBandwidth(int& latencyMs, int& bandwidth) = 0;
  virtual void ReloadConfig(const ParamEntry* entry) = 0;
  virtual bool GetLocalAddress(uint32_t& ip) = 0;
  virtual bool GetServerAddress(uint32_t& ip, uint16_t& port) = 0;
  virtual float GetTimeSinceLastArrival() = 0;
  virtual float GetTimeSinceLastReceived() = 0;
  virtual void ResetLastReceived() = 0;
  virtual bool IsSessionTerminated() = 0;
  virtual int GetTerminationReason() = 0;
  virtual std::string GetTerminationText() = 0;
  virtual void ProcessReceived(NetReceivedFunction function, void* context) = 0;
  virtual void ClearReceived() = 0;
  virtual void ProcessSentNotifications(NetSentFunction function, void* context) = 0;
  virtual void ClearSentNotifications() = 0;
  virtual void GetDiagnostics(char* buffer, int size) = 0;
  virtual size_t FreePoolMemory() = 0;
  virtual int Reconnect() = 0;
  virtual void GetMaxBandwidth(int& out) { out = 0x7FFFFFFF; }
  virtual void SetMaxBandwidth(int) {}
};

class NetClient : public NetTranspClient {
public:
  // peer null: the process's client peer (made on first use).
  explicit NetClient(NetPeerUDP* peer = nullptr);
  ~NetClient() override;
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  int Init(const char* address, const char* password, bool local, int& port, const char* player,
           const NetClientVersion& version, uint32_t magic, NetCancelCallback cancel) override;
  bool SendMsg(const uint8_t* data, int size, uint32_t& sequence, int flags) override;
  void GetQueueStats(uint32_t& nonGuaranteed, uint32_t& nonGuaranteedBytes, uint32_t& guaranteed,
                     uint32_t& guaranteedBytes) override;
  bool GetLatencyAndBandwidth(int& latencyMs, int& bandwidth) override;
  void ReloadConfig(const ParamEntry* entry) override;
  bool GetLocalAddress(uint32_t& ip) override;
  bool GetServerAddress(uint32_t& ip, uint16_t& port) override;
  float GetTimeSinceLastArrival() override;
  float GetTimeSinceLastReceived() override;
  void ResetLastReceived() override;
  bool IsSessionTerminated() override;
  int GetTerminationReason() override;
  std::string GetTerminationText() override;
  void ProcessReceived(NetReceivedFunction function, void* context) override;
  void ClearReceived() override;
  void ProcessSentNotifications(NetSentFunction function, void* context) override;
  void ClearSentNotifications() override;
  void GetDiagnostics(char* buffer, int size) override;
  size_t FreePoolMemory() override;
  int Reconnect() override;

  uint32_t GetPlayerId();
  NetChannelBasic* GetChannel() const { return channel_; }

  // The channel's receive callback and the plain messages' sent callback (peer thread).
  static int ReceiveHandler(NetMessage* message, int event, void* context);
  static int SentRecorder(NetMessage* message, int event, void* context);

private:
  void HandleControlLocked(const NetMessage& message);
  void HandleGameMessage(const Ref<NetMessage>& message);
  // Sends `request` now and every 2 s until an answer or 8 s; the answer or -1.
  int AwaitAnswer(const std::vector<uint8_t>& request, uint16_t flags, uint64_t& took);
  bool SendControl(const uint8_t* bytes, int size, uint16_t flags);

  mutable platform::CriticalSection lock_;     // the client lock
  mutable platform::CriticalSection receive_;  // the receive lock
  NetPeerUDP* peer_;
  NetPool* pool_ = nullptr;
  Ref<NetChannelBasic> channel_;
  std::atomic<uint64_t> lastReceived_{0};
  int answer_ = -1;
  uint32_t playerId_ = 2;
  bool local_ = false;
  bool terminated_ = false;
  bool terminating_ = false;
  int reason_ = 9;
  std::string reasonText_;
  uint32_t magic_ = 0;
  std::deque<Ref<NetMessage>> received_;  // by serial
  NetFragmentCollector fragments_;
  std::vector<Ref<NetMessage>> sent_;
};

// The diagnostics line of a player channel: ping, bandwidth, loss, queues and waiting
// acknowledgements.
void FormatChannelDiagnostics(const NetChannelBasic& channel, char* buffer, int size);

// The client whose handler takes packets (null: none); under the global transport lock. A
// client is given: the pool and the client peer are made.
void SetCurrentClient(NetClient* client);
NetClient* GetCurrentClient();
// Reads the `sockets` class of the entry, makes it the process's transport configuration and
// makes a client on the process's client peer.
NetClient* CreateNetClient(const ParamEntry* entry);
