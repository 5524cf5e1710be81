#pragma once

// NetworkComponent: what the two roles of a session share, the client (every machine in a
// session) and the server (the host). It turns game-side contents into wire messages, queues
// them guaranteed or not, delivers them in process when sender and receiver are the host's own
// client and server (the local inbox), and hands encoded buffers to the transport.
//
// Send flags: bit 0 guaranteed, bit 1 at once (urgent on the transport), bit 2 single message,
// bit 3 oversized (with bit 0). Player 1 is the server, player 2 the host's own client.
//
// Main thread only. The freeze watchdog is paused around every transport send (the transport
// may block on its lock).

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_message_format.hpp"

class NetworkManager;
class ParamArchive;
struct NetworkId;
enum LSError : int32_t;

constexpr int kNetworkServerPlayer = 1;
constexpr int kNetworkHostPlayer = 2;

constexpr int kSendGuaranteed = 1;
constexpr int kSendAtOnce = 2;
constexpr int kSendSingle = 4;
constexpr int kSendOversized = 8;

// A game-side contents object of one message type: it moves its fields into a wire record of
// its type and back (TransferMsg).
class NetworkMessageContents {
public:
  virtual ~NetworkMessageContents() = default;
  virtual int GetNetworkMessageType() const = 0;
  virtual int TransferMsg(MessageTransferContext& context) = 0;
  // The send time stamped on the wire record (session clock, ms).
  virtual int32_t GetUpdateTime() const { return 0; }
};

struct NetworkMessageQueueItem {
  int32_t type = 0;
  Ref<NetworkMessage> message;
};

// A send queue; what leaves of it in one go travels as one NMTMessages batch.
class NetworkMessageQueue {
public:
  int GetNetworkMessageType() const { return NMTMessages; }
  std::vector<NetworkMessageQueueItem> items;
};

// A message waiting in a component's local inbox.
struct NetworkLocalMessage {
  int from = 0;
  int32_t type = 0;
  Ref<NetworkMessage> message;
};

// Per player: messages and bytes sent to it and received from it.
struct NetworkMessageStatistics {
  int32_t player = 0;
  int32_t sent = 0;
  int32_t sentBytes = 0;
  int32_t received = 0;
  int32_t receivedBytes = 0;
};

class NetworkComponent {
public:
  explicit NetworkComponent(NetworkManager* manager);
  virtual ~NetworkComponent();
  NetworkComponent(const NetworkComponent&) = delete;
  NetworkComponent& operator=(const NetworkComponent&) = delete;

  // The format of a message type: the host's own table unless the component was given others
  // (a joining client's, received from its host); null when out of range or not received.
  virtual const NetworkMessageFormatBase* GetFormat(int32_t type) const;
  // Hands the bytes to the transport; false when they were not sent. `id` is the transport's
  // message id.
  virtual bool SendRaw(int to, const uint8_t* data, int size, uint32_t& id, int flags) = 0;
  virtual void OnDiagnostics() {}
  // The per-frame step.
  virtual void OnSimulate() {}
  // Handles one received message (from the transport or the local inbox).
  virtual void OnMessage(int from, NetworkMessage& message, int32_t type) {}
  virtual size_t FreePoolMemory() { return 0; }
  // Whether the player is the other role of this process (the server's answer for the host's
  // own client).
  virtual bool IsLocalPlayer(int player) const { return false; }
  virtual const char* GetDebugName() const = 0;
  virtual void EnqueueGuaranteed(int to, const Ref<NetworkMessage>& message, int32_t type) {}
  virtual void EnqueueNonGuaranteed(int to, const Ref<NetworkMessage>& message, int32_t type) {}
  // The name of the player's identity; empty when it has none.
  virtual std::string IdentityName(int player) const { return std::string(); }
  // The session clock (ms) stamped on aggregated messages.
  virtual int32_t SessionTime() const;

  // The common send path: -1 refused or failed, 0 guaranteed (queued, sent or delivered in
  // process), 1 queued not guaranteed.
  int SendMessage(int to, const Ref<NetworkMessage>& message, int32_t type, int flags);
  // Encodes one message and sends it; the transport id, or -1.
  int SendSingle(int to, const NetworkMessage& message, int32_t type, int flags);
  // Sends items [first, end) of the queue, as a batch unless it is one message.
  int SendAggregate(int to, const NetworkMessageQueue& queue, int first, int end, int flags);
  // Makes the wire record of the contents and sends it; -1 when there is nothing to send.
  int SendMsg(int to, NetworkMessageContents* contents, int flags);
  int SendGuaranteed(NetworkMessageContents* contents) {
    return SendMsg(kNetworkServerPlayer, contents, kSendGuaranteed);
  }
  // Queues a message of the other role of this process; a null message is logged and dropped.
  void AddLocalMessage(int from, int32_t type, const Ref<NetworkMessage>& message);
  // Hands every queued local message to OnMessage in order and empties the inbox.
  void ProcessLocalMessages();
  // Bytes the transport received from the server: decoded and handled as from player 1.
  void OnReceive(const uint8_t* data, int size) { Receive(kNetworkServerPlayer, data, size); }
  // Bytes received from a player: counted, decoded and each message handled as from it.
  void Receive(int from, const uint8_t* data, int size);

  const std::vector<NetworkLocalMessage>& LocalInbox() const { return localInbox_; }
  const std::vector<NetworkMessageStatistics>& Statistics() const { return statistics_; }
  NetworkManager* GetManager() const { return manager_; }
  // The formats other than the local table (not owned; null: the local table).
  void SetFormats(const MessageFormatSource* formats) { formats_ = formats; }
  const MessageFormatSource& Formats() const;

  int32_t nextId = 0;

protected:
  NetworkMessageStatistics& StatisticsOf(int player);
  // The transport send of an encoded buffer: the statistics, the watchdog pause, the logged
  // failure; the transport id or -1.
  int TransportSend(int to, const std::vector<uint8_t>& bytes, int flags);

private:
  NetworkManager* manager_;
  const MessageFormatSource* formats_ = nullptr;
  std::vector<NetworkLocalMessage> localInbox_;
  std::vector<NetworkMessageStatistics> statistics_;
};

// A network id in a save: the class `name` with "creator" and "id". A null reference (creator
// 0 or 1) is not saved; archives of versions 0x10000 to 0x1FFFF carry no ids (nothing saved or
// read). A missing class loads as {0, 0}.
LSError SerializeNetworkId(ParamArchive& ar, const char* name, NetworkId& id);
// A wire message in a save: the class `name` with "type" and the class "MsgBody" of the items of
// the type's format under their names. Only the kinds of messages the session keeps for players
// who join later are saved (public and object variables, cargo, waypoints, backpacks, ...);
// loading makes an empty message of the saved type and reads its items. Another type, a type
// out of range or an item the archive cannot hold is refused (the message stays null).
LSError SerializeNetworkMessage(ParamArchive& ar, const char* name, Ref<NetworkMessage>& message);
// Whether messages of the type are saved.
bool IsSavedMessageType(int32_t type);
