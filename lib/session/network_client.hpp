#pragma once

// NetworkClient: the client role of a session, one per machine in a session. A machine that
// joins a remote host builds it with the host's address and the password and connects through
// a new transport client in the constructor; the host builds its own client beside its server,
// which talks to that server through the local inboxes and never opens a connection.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/tools/game_flow.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "session/network_component.hpp"
#include "session/session_names.hpp"

class NetTranspClient;
class NetworkServer;
class ParamEntry;
class ReceivedMessageFormats;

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
  Object* object = nullptr;  // not owned; the announcer removes the record before it dies
  NetworkUpdateInfo updates[3];
};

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
  // The local object records.
  NetworkLocalObjectInfo* FindLocalObject(const NetworkId& id);
  NetworkLocalObjectInfo& AddLocalObject(Object* object);

  NetTranspClient* GetTransport() const { return transport_.get(); }
  bool HasTransport() const { return transport_ != nullptr; }
  int GetConnectResult() const { return connectResult_; }
  int GetClientState() const { return clientState_; }
  void SetClientState(int state) { clientState_ = state; }
  int GetServerState() const { return serverState_; }
  int GetPlayerId() const { return playerId_; }
  bool JoinedThroughNat() const { return joinedThroughNat_; }
  const RStringCT& GetPlayerName() const { return playerName_; }
  // The message last shown for the end of the session (empty before).
  const RStringCT& SessionLostText() const { return sessionLostText_; }
  // The messages the client handled (type, sender) in order.
  struct Handled {
    int from;
    int32_t type;
  };
  const std::vector<Handled>& HandledMessages() const { return handled_; }
  const NetworkMessageQueue& GuaranteedQueue() const { return guaranteed_; }
  const NetworkMessageQueue& NonGuaranteedQueue() const { return nonGuaranteed_; }

  int32_t playerObjectCreator = 0;
  int32_t objectCreator = 0;
  int32_t serverTimeout = 0x7FFFFFFF;

private:
  void ConstructCommon();
  // Sends what waits in the two queues.
  void FlushQueues();

  int playerId_ = 0;
  std::unique_ptr<NetTranspClient> transport_;
  std::unique_ptr<ReceivedMessageFormats> formats_;
  std::vector<NetworkLocalObjectInfo> localObjects_;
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
};
