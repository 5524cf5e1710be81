// The session enumerator's reply handler: datagrams that reach the client peer's control
// channel while sessions are enumerated. The input is a run of records {u8 source, u8 flags
// low, u8 flags high, u16 n, n payload bytes}, each one received packet from 10.0.0.x
// (x = source & 31) on port 2302 + 12 * (source >> 5). Whatever arrives, at most 16 sessions
// are listed and each listed text stays within its field (name 255, version 7, mission 38,
// world 15, mod text 79 characters).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/net_logger.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "net/transport/net_session_enum.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (GlobalNetLogger().SetEnabled(false), true);  // no net.log in the run folder
  (void)quiet;
  {
    Ref<NetPeerUDP> peer = new NetPeerUDP(nullptr, -1, 2304, 0, nullptr);
    NetSessionEnum enumerator(peer);
    enumerator.Init(0x25252525u);
    enumerator.StartEnum("127.0.0.1", 2302, {});
    size_t at = 0;
    uint32_t serial = 1;
    while (at + 5 <= size) {
      const uint8_t source = data[at];
      const uint16_t flags = uint16_t(data[at + 1] | data[at + 2] << 8);
      const size_t n = std::min<size_t>(size_t(data[at + 3]) | size_t(data[at + 4]) << 8, size - at - 5);
      const uint8_t* payload = data + at + 5;
      at += 5 + n;
      Ref<NetMessage> m = GNetMessagePool().newMessage(int(n), peer->GetControlChannel());
      m->SetHeaderFlags(flags);
      m->SetSerial(serial++);
      m->SetAddress(NetAddress{0x0A000000u | (source & 31u), uint16_t(2302 + 12 * (source >> 5))});
      m->setData(payload, int(n));
      NetSessionEnum::ReplyHandler(m, MsgReceived, nullptr);
    }
    std::vector<SessionInfo> sessions;
    enumerator.GetSessions(sessions);
    if (sessions.size() > 16) std::abort();
    for (const SessionInfo& s : sessions) {
      if (std::strlen(s.name.CStr()) > 255 || std::strlen(s.versionText.CStr()) > 7 ||
          std::strlen(s.missionText.CStr()) > 38 || std::strlen(s.world.CStr()) > 15 || std::strlen(s.mods.CStr()) > 79)
        std::abort();
    }
    peer->Close();
  }
  ShutdownTransport();
  return 0;
}
