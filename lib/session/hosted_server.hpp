#pragma once

// HostedNetworkServer: the host's server with the transport server it listens with. Players
// that the transport admits are connected (OnPlayerConnected), and leave through DestroyPlayer;
// their messages are decoded and dispatched as from them; what the server sends goes through
// the transport to one player. The host's own client (player 2) meets it through the local inboxes.
//
// Main thread only.

#include <memory>

#include "core/strings/rstring.hpp"
#include "session/network_server.hpp"

class NetTranspServer;

class HostedNetworkServer : public NetworkServer {
public:
  // Takes the transport server (null: none could listen).
  HostedNetworkServer(NetworkManager* manager, NetTranspServer* transport, const RStringCT& password);
  ~HostedNetworkServer() override;

  bool HasTransportServer() const override { return transport_ != nullptr; }
  bool GetAddressText(char* buffer, int size) const override;
  int GetTransportPort() const override;
  std::string PlayerAddress(int player) const override;
  void QueuedBytes(uint32_t& nonGuaranteed, uint32_t& guaranteed) const override;
  bool SendRaw(int to, const uint8_t* data, int size, uint32_t& id, int flags) override;
  size_t FreePoolMemory() override;
  void SetLocked(bool locked) override;
  NetTranspServer* GetTransportServer() const { return transport_.get(); }

protected:
  int64_t NowMs() const override;
  void TransportKickOff(int player, int transportReason, const char* text) override;
  void ReceiveFromTransport() override;
  float SecondsSinceLastMessage(int player) override;
  void RequestShutdown() override;
  // The scheduler's figures from the transport.
  void TransportPending(int player, int& messages, int& bytes) const override;
  int TransportThroughput(int player) const override;
  int TransportBandwidthLimit(int player) const override;
  bool IsDedicated() const override;

private:
  uint32_t creationTick_ = 0;
  std::unique_ptr<NetTranspServer> transport_;
  // The server's messages of the in-process form have no wire form over the transport: they are
  // let go, not kept (a long session would otherwise hold every one).
  class DroppedMessages final : public NetworkServerTransport {
  public:
    void SendMsg(int, const NetworkServerMessage&, bool) override {}
  };
  DroppedMessages wire_;
  bool hasPassword_ = false;
};

// Makes the host's server through the game flow's transport-server creator (CDPInitServer)
// with the user configuration's network tuning.
std::unique_ptr<NetworkServer> MakeHostedNetworkServer(NetworkManager& manager, const RStringCT& name,
                                                       const RStringCT& password, int maxPlayers, int port);
