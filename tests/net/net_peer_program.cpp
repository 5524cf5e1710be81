// A small peer for the two-process transport tests.
//   net_peer_program receive <port> <relay port> <count>: binds <port> (0: a free one, told
//     on the "listening on <port>" line), takes guaranteed
//     messages from the relay's address, checks that each arrives once and in order (the
//     normal ones and the urgent ones, every tenth index, each in their own order), and on the
//     sender's "bye" prints "received <n> in order" (or what went wrong) and ends, 0 when all
//     <count> arrived in order.
//   net_peer_program send <relay port> <count>: sends <count> guaranteed messages, every tenth
//     urgent, to the relay, waits until all are acknowledged, prints "all acknowledged", then
//     sends a few "bye" packets and ends with 0.
//   net_peer_program host <negotiation port> <cookie> <count>: a session host behind the
//     negotiation hosts on 127.0.0.2-4 at that port: negotiates the cookie on its game socket,
//     prints "negotiating", answers a connect request with code 0 and player id 5, and ends
//     with "received <n>" (0) once <count> guaranteed messages arrived.
//   net_peer_program join <negotiation port> <cookie> <count>: a transport client that
//     connects to "host#<cookie>", sends <count> guaranteed messages, prints "connected" and
//     "sent", and ends with 0 after leaving.
//   net_peer_program server: a transport server on a free port ("listening on <port>"); from each
//     of two players it takes one fragmented message and answers with a larger one; once both
//     were answered and the kicked one confirmed its answer (a 4-byte message) it kicks the player named "kicked" with a text and ends with "server done" (0) once both players
//     are reported gone.
//   net_peer_program client <port> <name> leave|stay: a transport client that connects to the
//     server, sends its fragmented message, checks and confirms the answer ("reply ok"), then leaves or
//     waits for its kick ("kicked <reason> '<text>'"); 0 when all went so.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/net_logger.hpp"
#include "net/matchmaking/mm_foundation.hpp"
#include "net/matchmaking/nat_negotiation.hpp"
#include "net/transport/net_client.hpp"
#include "net/transport/net_server.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "platform/os/thread.hpp"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

struct Receiver {
  std::mutex mutex;
  int lastNormal = -1, lastUrgent = -1, count = 0;
  std::string fault;
  std::atomic<bool> bye{false};
};

uint32_t IndexOf(const NetMessage& m) {
  const uint8_t* p = m.GetData();
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int OnReceive(NetMessage* m, int event, void* context) {
  auto* r = static_cast<Receiver*>(context);
  if (event != MsgReceived || m->GetDataLength() < 4) return MsgReceived;
  const uint32_t index = IndexOf(*m);
  if (index == 0xFFFFFFFFu) {
    r->bye = true;
    return MsgReceived;
  }
  std::lock_guard<std::mutex> hold(r->mutex);
  const int i = int(index);
  int& last = i % 10 == 0 ? r->lastUrgent : r->lastNormal;
  int expected = last + 1;
  if (i % 10 == 0) expected = last < 0 ? 0 : last + 10;
  else if (expected % 10 == 0) expected++;
  if (i != expected && r->fault.empty()) r->fault = "index " + std::to_string(i) + " where " + std::to_string(expected);
  last = i;
  r->count++;
  return MsgReceived;
}

Ref<NetMessage> Message(NetChannelBasic* channel, uint32_t index, uint16_t flags) {
  Ref<NetMessage> m = GNetMessagePool().newMessage(8, channel);
  uint8_t payload[8] = {uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16), uint8_t(index >> 24), 0, 0, 0, 0};
  m->setData(payload, 8);
  m->SetFlags(0, flags);
  return m;
}

int Receive(uint16_t port, uint16_t relayPort, int count) {
  Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
  BitMaskMTS ports;
  ports.Set(port);
  Ref<NetPeerUDP> peer = pool->createPeer(&ports, nullptr);
  if (!peer) {
    std::printf("cannot bind %u\n", port);
    return 2;
  }
  Receiver r;
  Ref<NetChannelBasic> channel = pool->createChannel(NetAddress{kLoopback, relayPort}, peer);
  channel->SetReceiveCallback(&OnReceive, &r);
  std::printf("listening on %u\n", unsigned(peer->GetPort()));
  std::fflush(stdout);
  while (!r.bye) platform::SleepMs(10);
  std::lock_guard<std::mutex> hold(r.mutex);
  if (!r.fault.empty()) std::printf("out of order: %s\n", r.fault.c_str());
  else std::printf("received %d in order\n", r.count);
  std::fflush(stdout);
  return r.fault.empty() && r.count == count ? 0 : 1;
}

int Send(uint16_t relayPort, int count) {
  Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
  BitMaskMTS ports;
  ports.Set(0);
  Ref<NetPeerUDP> peer = pool->createPeer(&ports, nullptr);
  if (!peer) return 2;
  Ref<NetChannelBasic> channel = pool->createChannel(NetAddress{kLoopback, relayPort}, peer);
  std::vector<Ref<NetMessage>> sent;
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < count; i++) {
      const bool urgent = i % 10 == 0;
      if (urgent != (pass == 1)) continue;
      Ref<NetMessage> m = Message(channel, uint32_t(i), urgent ? MSG_VIM | MSG_URGENT : MSG_VIM);
      m->ChainAfterLast();
      m->Send(false);
      sent.push_back(m);
    }
  }
  for (size_t k = 0; k < sent.size();) {
    if (sent[k]->GetState() == MsgAcknowledged) k++;
    else platform::SleepMs(5);
  }
  std::printf("all acknowledged\n");
  std::fflush(stdout);
  for (int i = 0; i < 20; i++) {
    Message(channel, 0xFFFFFFFFu, 0)->Send(false);
    platform::SleepMs(20);
  }
  return 0;
}

void UseNegotiationHosts(uint16_t port) {
  GMatchmakingSettings.negotiationHosts[0] = "127.0.0.2";
  GMatchmakingSettings.negotiationHosts[1] = "127.0.0.3";
  GMatchmakingSettings.negotiationHosts[2] = "127.0.0.4";
  GMatchmakingSettings.negotiationPort = port;
  AvailabilityState = 1;
}

// The host's side of the handshake: a channel to the requester, answer 0, player id 5.
struct Host {
  NetPool* pool = nullptr;
  NetPeerUDP* peer = nullptr;
  std::mutex mutex;
  Ref<NetChannelBasic> channel;
  std::atomic<int> received{0};
  std::atomic<int> negotiated{-1};
};

int HostReceive(NetMessage* m, int event, void* context) {
  if (event == MsgReceived && (m->GetFlags() & MSG_VIM) && !(m->GetFlags() & MSG_CONTROL))
    static_cast<Host*>(context)->received++;
  return MsgReceived;
}

int HostControl(NetMessage* m, int event, void* context) {
  auto* h = static_cast<Host*>(context);
  if (event != MsgReceived || m->GetDataLength() != 186) return MsgReceived;
  const uint8_t* p = m->GetData();
  if ((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) != MAGIC_ASK)
    return MsgReceived;
  std::lock_guard<std::mutex> hold(h->mutex);
  if (!h->channel) {
    h->channel = h->pool->createChannel(m->GetAddress(), h->peer);
    if (!h->channel) return MsgReceived;
    h->channel->SetReceiveCallback(&HostReceive, h);
  }
  const uint8_t answer[12] = {0x7E, 0x1A, 0xA5, 0xAA, 0, 0, 0, 0, 5, 0, 0, 0};
  Ref<NetMessage> a = GNetMessagePool().newMessage(12, h->channel);
  a->SetFlags(0, MSG_CONTROL);
  a->setData(answer, 12);
  a->Send(true);
  return MsgReceived;
}

void HostNegotiated(int result, int, const NetAddress&, void* context) { static_cast<Host*>(context)->negotiated = result; }

int HostSession(uint16_t natPort, uint32_t cookie, int count) {
  UseNegotiationHosts(natPort);
  Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
  BitMaskMTS ports;
  ports.Set(0);
  Ref<NetPeerUDP> peer = pool->createPeer(&ports, &PeerRawPacketHook);
  if (!peer) return 2;
  Host h;
  h.pool = pool;
  h.peer = peer;
  peer->GetControlChannel()->SetReceiveCallback(&HostControl, &h);
  {
    platform::ScopedCriticalSection hold(MatchmakingLock());
    if (NNBeginNegotiationWithSocket(peer->GetSocket(), cookie, 1, nullptr, &HostNegotiated, &h) != 0) {
      std::printf("negotiation not begun\n");
      return 1;
    }
  }
  std::printf("negotiating\n");
  std::fflush(stdout);
  for (int i = 0; i < 30000 && h.received < count; i++) {
    {
      platform::ScopedCriticalSection hold(MatchmakingLock());
      NNThink();
    }
    platform::SleepMs(5);
  }
  std::printf("negotiated %d, received %d\n", h.negotiated.load(), h.received.load());
  std::fflush(stdout);
  peer->GetControlChannel()->SetReceiveCallback(nullptr, nullptr);
  pool->DestroyPeer(peer);
  return h.received == count && h.negotiated == 0 ? 0 : 1;
}

int JoinSession(uint16_t natPort, uint32_t cookie, int count) {
  UseNegotiationHosts(natPort);
  Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
  BitMaskMTS ports;
  ports.Set(0);
  Ref<NetPeerUDP> peer = pool->createPeer(&ports, &PeerRawPacketHook);
  if (!peer) return 2;
  int code = 0;
  {
    NetClient client(peer);
    int port = 0;
    NetClientVersion version;
    code = client.Init(("host#" + std::to_string(cookie)).c_str(), "", false, port, "joiner", version, 1, nullptr);
    std::printf("%s %d\n", code == 0 ? "connected" : "refused", code);
    std::fflush(stdout);
    if (code != 0) return 1;
    for (int i = 0; i < count; i++) {
      const uint8_t data[4] = {uint8_t(i), uint8_t(i >> 8), 0, 0};
      uint32_t sequence = 0;
      if (!client.SendMsg(data, 4, sequence, 1)) return 1;
    }
    uint32_t ng = 0, ngBytes = 0, g = 1, gBytes = 0;
    for (int i = 0; i < 6000 && g > 0; i++) {
      client.GetQueueStats(ng, ngBytes, g, gBytes);
      platform::SleepMs(5);
    }
    std::printf("sent\n");
    std::fflush(stdout);
  }
  pool->DestroyPeer(peer);
  return 0;
}

constexpr int kUpBytes = 6000, kDownBytes = 8000;

std::vector<uint8_t> Fill(int size, uint8_t seed) {
  std::vector<uint8_t> out(static_cast<size_t>(size));
  for (int i = 0; i < size; i++) out[size_t(i)] = uint8_t(i * 13 + seed);
  return out;
}

struct ServerRun {
  NetServer* server = nullptr;
  std::map<int, std::string> names;
  std::set<int> answered, confirmed, gone;
  std::string fault;
};

void ServerCreated(int id, bool, int, const char* name, const char*, uint32_t, void* context) {
  static_cast<ServerRun*>(context)->names[id] = name;
}
void ServerDestroyed(int id, void* context) { static_cast<ServerRun*>(context)->gone.insert(id); }
void ServerReceived(int player, const uint8_t* data, int length, void* context) {
  auto* run = static_cast<ServerRun*>(context);
  const std::string& name = run->names[player];
  const uint8_t seed = name.empty() ? 0 : uint8_t(name[0]);
  if (length == 4) {  // the answer arrived
    run->confirmed.insert(player);
    return;
  }
  if (std::vector<uint8_t>(data, data + length) != Fill(kUpBytes, seed)) {
    run->fault = "a wrong message from " + name;
    return;
  }
  const std::vector<uint8_t> reply = Fill(kDownBytes, uint8_t(seed + 1));
  uint32_t sequence = 0;
  if (!run->server->SendMsg(player, reply.data(), int(reply.size()), sequence, 1)) run->fault = "no reply";
  run->answered.insert(player);
}

int ServeSession() {
  Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
  BitMaskMTS ports;
  ports.Set(0);
  Ref<NetPeerUDP> peer = pool->createPeer(&ports, &PeerRawPacketHook);
  if (!peer) return 2;
  int result = 1;
  {
    NetServer server(peer);
    NetClientVersion version;
    if (!server.Init("e2e", "", 0, 0, 0, 0, version, false, 0x25252525u)) return 2;
    std::printf("listening on %u\n", unsigned(server.GetPort()));
    std::fflush(stdout);
    ServerRun run;
    run.server = &server;
    bool kicked = false;
    for (int i = 0; i < 12000 && run.fault.empty(); i++) {
      server.ProcessPlayers(&ServerCreated, &ServerDestroyed, &run);
      server.ProcessReceived(&ServerReceived, &run);
      for (const auto& [id, name] : run.names) {
        if (!kicked && name == "kicked" && run.answered.size() == 2 && run.confirmed.count(id)) {
          server.KickOff(id, 4, "you are out");
          kicked = true;
        }
      }
      if (kicked && run.gone.size() == 2) break;
      platform::SleepMs(5);
    }
    std::printf("server %s: %d answered, %d gone %s\n", run.gone.size() == 2 ? "done" : "stopped",
                int(run.answered.size()), int(run.gone.size()), run.fault.c_str());
    std::fflush(stdout);
    result = run.gone.size() == 2 && run.fault.empty() ? 0 : 1;
  }
  pool->DestroyPeer(peer);
  return result;
}

int JoinServer(uint16_t port, const std::string& name, bool stay) {
  Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
  BitMaskMTS ports;
  ports.Set(0);
  Ref<NetPeerUDP> peer = pool->createPeer(&ports, &PeerRawPacketHook);
  if (!peer) return 2;
  int result = 1;
  {
    NetClient client(peer);
    int serverPort = port;
    NetClientVersion version;
    const int code = client.Init("127.0.0.1", "", false, serverPort, name.c_str(), version, 0x25252525u, nullptr);
    std::printf("%s %d\n", code == 0 ? "connected" : "refused", code);
    std::fflush(stdout);
    if (code != 0) return 1;
    const uint8_t seed = uint8_t(name[0]);
    const std::vector<uint8_t> up = Fill(kUpBytes, seed);
    uint32_t sequence = 0;
    if (!client.SendMsg(up.data(), int(up.size()), sequence, 1)) return 1;
    std::vector<uint8_t> reply;
    for (int i = 0; i < 6000 && reply.empty(); i++) {
      client.ProcessReceived(
          [](const uint8_t* data, int length, void* context) {
            static_cast<std::vector<uint8_t>*>(context)->assign(data, data + length);
          },
          &reply);
      if (reply.empty()) platform::SleepMs(5);
    }
    const bool replyOk = reply == Fill(kDownBytes, uint8_t(seed + 1));
    std::printf("reply %s\n", replyOk ? "ok" : "wrong");
    std::fflush(stdout);
    const uint8_t confirm[4] = {1, 2, 3, 4};
    client.SendMsg(confirm, 4, sequence, 1);
    if (!stay) {
      result = replyOk ? 0 : 1;
    } else {
      for (int i = 0; i < 6000 && !client.IsSessionTerminated(); i++) platform::SleepMs(5);
      std::printf("kicked %d '%s'\n", client.GetTerminationReason(), client.GetTerminationText().c_str());
      std::fflush(stdout);
      result = replyOk && client.IsSessionTerminated() ? 0 : 1;
    }
  }
  pool->DestroyPeer(peer);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  GlobalNetLogger().SetEnabled(false);
  if (argc == 5 && std::strcmp(argv[1], "receive") == 0)
    return Receive(uint16_t(std::atoi(argv[2])), uint16_t(std::atoi(argv[3])), std::atoi(argv[4]));
  if (argc == 4 && std::strcmp(argv[1], "send") == 0) return Send(uint16_t(std::atoi(argv[2])), std::atoi(argv[3]));
  if (argc == 5 && std::strcmp(argv[1], "host") == 0)
    return HostSession(uint16_t(std::atoi(argv[2])), uint32_t(std::strtoul(argv[3], nullptr, 10)), std::atoi(argv[4]));
  if (argc == 5 && std::strcmp(argv[1], "join") == 0)
    return JoinSession(uint16_t(std::atoi(argv[2])), uint32_t(std::strtoul(argv[3], nullptr, 10)), std::atoi(argv[4]));
  if (argc == 2 && std::strcmp(argv[1], "server") == 0) return ServeSession();
  if (argc == 5 && std::strcmp(argv[1], "client") == 0)
    return JoinServer(uint16_t(std::atoi(argv[2])), argv[3], std::strcmp(argv[4], "stay") == 0);
  std::fprintf(stderr, "usage: net_peer_program receive <port> <relay port> <count> | send <relay port> <count> | host|join "
               "<negotiation port> <cookie> <count>\n");
  return 2;
}
