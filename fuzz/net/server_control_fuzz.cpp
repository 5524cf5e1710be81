// The transport server's control and game-message handlers: connect, enumeration and
// reconnect requests from any address, and the packets of the accepted players (goodbyes, game
// messages and their fragments). The input is a run of records {u8 route, u8 source, u8 flags
// low, u8 flags high, u8 n, n payload bytes}: route bit 0 hands the packet to the channel of
// the first player (when there is one) instead of the control channel; source picks the sender
// (127.0.0.x or 10.0.0.x, port 3000 + its low 4 bits). Whatever arrives, a reported player's
// name and mod text stay within 55 and 79 characters, only a client of this machine is local,
// and every message the session layer is handed lies within the merged-message bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/net_logger.hpp"
#include "net/transport/net_channel.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "net/transport/net_server.hpp"
#include "net/transport/transport_config.hpp"

namespace {

void NoWait(uint32_t) {}

void CheckMessage(int player, const uint8_t* data, int length, void*) {
  if (player < 20 || !data || length <= 0 || uint32_t(length) > GTransportConfig.maxMergedBytes) std::abort();
}

void CheckCreated(int id, bool local, int, const char* name, const char* mod, uint32_t ip, void*) {
  if (id < 20 || std::string(name).size() > 55 || std::string(mod).size() > 79) std::abort();
  if (local && (ip >> 24) != 127) std::abort();
}

void Destroyed(int, void*) {}

NetAddress Source(uint8_t source) {
  const uint32_t net = (source & 0x80) ? 0x0A000000u : 0x7F000000u;
  return NetAddress{net | ((uint32_t(source >> 4) & 7u) + 1u), uint16_t(3000 + (source & 15))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (GlobalNetLogger().SetEnabled(false), true);  // no net.log in the run folder
  (void)quiet;
  const TransportSleeper sleeper = SetTransportSleeper(&NoWait);
  GTransportConfig.maxMergedBytes = 4096;  // reachable by the inputs
  {
    Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
    Ref<NetPeerUDP> peer = new NetPeerUDP(pool, -1, 2302, 0, nullptr);
    NetServer* server = new NetServer(peer);
    NetClientVersion version;
    version.version = 160;
    version.requiredVersion = 150;
    version.modText = "base";
    server->Init("fuzz", "pw", 8, 2302, 0, 0, version, false, 0x25252525u);
    server->SetMaxPlayers(0);
    size_t at = 0;
    uint32_t serial = 1;
    while (at + 5 <= size) {
      const uint8_t route = data[at];
      const NetAddress from = Source(data[at + 1]);
      const uint16_t flags = uint16_t(data[at + 2] | data[at + 3] << 8);
      const size_t n = std::min<size_t>(data[at + 4], size - at - 5);
      const uint8_t* payload = data + at + 5;
      at += 5 + n;
      Ref<NetChannelBasic> channel;
      bool toPlayer = false;
      if (route & 1) {
        for (int id = 20; id < 300 && !toPlayer; id++) toPlayer = server->GetPlayerChannel(channel, id);
      }
      Ref<NetMessage> m = GNetMessagePool().newMessage(int(n), toPlayer ? channel.GetRef() : peer->GetControlChannel());
      m->SetHeaderFlags(flags);
      m->SetSerial(serial++);
      m->SetAddress(toPlayer ? channel->GetRemoteAddress() : from);
      m->setData(payload, int(n));
      if (toPlayer) NetServer::GameMessageHandler(m, MsgReceived, server);
      else NetServer::ControlHandler(m, MsgReceived, server);
      if (route & 2) server->ProcessPlayers(&CheckCreated, &Destroyed, nullptr);
    }
    server->ProcessPlayers(&CheckCreated, &Destroyed, nullptr);
    server->ProcessReceived(&CheckMessage, nullptr);
    delete server;
    peer->Close();
  }
  ShutdownTransport();
  SetTransportSleeper(sleeper);
  GTransportConfig = TransportConfig();
  return 0;
}
