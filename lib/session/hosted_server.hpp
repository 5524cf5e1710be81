#pragma once

// HostedNetworkServer: the host's server with the transport server it listens with. Players
// that the transport admits become player records, and leave with their records; their
// messages are decoded and handled as from them; what the server sends goes through the
// transport to one player. The host's own client (player 2) meets it through the local inboxes.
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
  bool SendRaw(int to, const uint8_t* data, int size, uint32_t& id, int flags) override;
  void OnSimulate() override;
  size_t FreePoolMemory() override;
  void KickOff(int player, int reason, const char* text) override;
  void SetLocked(bool locked) override;
  NetTranspServer* GetTransportServer() const { return transport_.get(); }

private:
  std::unique_ptr<NetTranspServer> transport_;
  InProcessServerTransport wire_;
  bool hasPassword_ = false;
};

// Makes the host's server through the game flow's transport-server creator (CDPInitServer)
// with the user configuration's network tuning.
std::unique_ptr<NetworkServer> MakeHostedNetworkServer(NetworkManager& manager, const RStringCT& name,
                                                       const RStringCT& password, int maxPlayers, int port);
