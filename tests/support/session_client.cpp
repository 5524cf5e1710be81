/*
 * Joins a session over UDP as a scripted player and sends it encoded messages. One peer, made with
 * the object, serves every connection attempt, and Connect puts a new client on it each time.
 * Login and SendPlayerClientState fill a record and pass it to Send, which does the encoding.
 * WaitAcknowledged then polls the client's queue until the guaranteed messages have drained.
 */
#include "tests/support/session_client.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include "app/tools/game_flow.hpp"
#include "net/messages/message_encoding.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/session_message_records.hpp"
#include "net/transport/net_client.hpp"
#include "net/transport/net_peer_udp.hpp"

namespace test_support {

ScriptedSessionClient::ScriptedSessionClient() : pool_(new NetPool(new PeerChannelFactoryUDP)) {
  BitMaskMTS ports;
  ports.Set(0);  // any free port
  peer_ = pool_->createPeer(&ports, &PeerRawPacketHook);
}

// The client goes first because it was built on the peer that is destroyed next.
ScriptedSessionClient::~ScriptedSessionClient() {
  client_.reset();
  if (peer_) pool_->DestroyPeer(peer_);
}

int ScriptedSessionClient::Connect(const std::string& host, int port, const std::string& password,
                                   const std::string& name) {
  if (!peer_) return 3;
  // The transport hands received messages to the process's newest client: each attempt makes
  // a new one, and the client that connected last is the one that hears its server.
  client_.reset();
  // Stored before Init answers, so client_ stays set after a refusal: the null checks in the other
  // methods tell only that an attempt was made, not that it succeeded.
  client_ = std::make_unique<NetClient>(peer_);
  NetClientVersion version;
  version.version = static_cast<uint32_t>(kSessionVersion);
  version.requiredVersion = static_cast<uint32_t>(kSessionVersion);
  int used = port;
  return client_->Init(host.c_str(), password.c_str(), false, used, name.c_str(), version, kSessionMagic, nullptr);
}

int ScriptedSessionClient::PlayerId() const { return client_ ? static_cast<int>(client_->GetPlayerId()) : 0; }

bool ScriptedSessionClient::Send(const NetworkMessage& message, int32_t type) {
  if (!client_) return false;
  const LocalMessageFormats formats;
  std::vector<uint8_t> bytes;
  if (!EncodeSingleMessage(message, type, formats, bytes)) return false;
  uint32_t sequence = 0;
  return client_->SendMsg(bytes.data(), static_cast<int>(bytes.size()), sequence, 1);
}

bool ScriptedSessionClient::Login(const std::string& name, const std::string& id, int version) {
  NetworkMessageLogin login;
  login.dpnid = PlayerId();
  login.name = RStringCT(name.c_str());
  login.id = RStringCT(id.c_str());
  login.version = version;
  return Send(login, NMTLogin);
}

bool ScriptedSessionClient::SendPlayerClientState(int player, int state) {
  NetworkMessagePlayerClientState message;
  message.dpnid = player;
  message.clientState = state;
  return Send(message, NMTPlayerClientState);
}

// The queue is looked at before the clock, so an empty one answers true at once, even when nothing
// was sent; otherwise the wait gives up after 60 seconds.
bool ScriptedSessionClient::WaitAcknowledged() {
  if (!client_) return false;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    uint32_t ng = 0, ngBytes = 0, g = 0, gBytes = 0;
    client_->GetQueueStats(ng, ngBytes, g, gBytes);
    if (g == 0) return true;
    if (std::chrono::steady_clock::now() > guard) return false;
    std::this_thread::yield();
  }
}

}  // namespace test_support
