// Guaranteed goodput and CPU per packet of the transport against ENet's reliable packets,
// both through the same impairment relay on 127.0.0.1 (0 %, 1 % and 5 % of the datagrams
// lost at random); and the packet CRC against zlib's crc32 on 1400 bytes.
//
// One iteration moves kMessages messages of kPayload bytes from a client to a server and ends
// when the last has arrived; goodput counts payload bytes per second of wall time, "cpu/pkt"
// the process's CPU time per message.

#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/net_logger.hpp"
#include "core/io/packet_crc.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "support/udp_relay.hpp"

namespace {

constexpr int kMessages = 2000;
constexpr int kPayload = 200;
constexpr uint32_t kBenchLoopback = 0x7F000001u;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

test_support::UdpImpairment Loss(double share) {
  test_support::UdpImpairment i;
  i.dropShare = share;
  i.seed = 3;
  return i;
}

std::atomic<int> gArrived{0};
int CountArrival(NetMessage*, int event, void*) {
  if (event == MsgReceived) gArrived++;
  return MsgReceived;
}

void TransportGoodput(benchmark::State& state, int lossPercent) {
  GlobalNetLogger().SetEnabled(false);
  const double loss = lossPercent / 100.0;
  double cpu = 0;
  int64_t messages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
    BitMaskMTS ports;
    for (int p = 48000; p < 48200; p += 7) ports.Set(p);
    Ref<NetPeerUDP> client = pool->createPeer(&ports, nullptr);
    Ref<NetPeerUDP> server = pool->createPeer(&ports, nullptr);
    test_support::UdpRelay relay(server->GetPort(), Loss(loss));
    const NetAddress via{kBenchLoopback, relay.Port()};
    Ref<NetChannelBasic> out = pool->createChannel(via, client);
    Ref<NetChannelBasic> in = pool->createChannel(via, server);
    in->SetReceiveCallback(&CountArrival, nullptr);
    gArrived = 0;
    std::vector<uint8_t> payload(kPayload, 0x5A);
    state.ResumeTiming();
    const double cpu0 = CpuSeconds();
    for (int i = 0; i < kMessages; i++) {
      Ref<NetMessage> m = GNetMessagePool().newMessage(kPayload, out);
      m->setData(payload.data(), kPayload);
      m->SetFlags(0, MSG_VIM);
      m->ChainAfterLast();
      m->Send(false);
    }
    while (gArrived.load() < kMessages) std::this_thread::sleep_for(std::chrono::microseconds(200));
    cpu += CpuSeconds() - cpu0;
    messages += kMessages;
    state.PauseTiming();
    pool = nullptr;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(messages * kPayload);
  state.counters["cpu_us/pkt"] = messages ? cpu * 1e6 / messages : 0;
}

void EnetGoodput(benchmark::State& state, int lossPercent) {
  const double loss = lossPercent / 100.0;
  enet_initialize();
  double cpu = 0;
  int64_t messages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ENetAddress serverAddress{};
    enet_address_set_host(&serverAddress, "127.0.0.1");
    serverAddress.port = 0;
    ENetHost* server = nullptr;
    for (uint16_t p = 48300; p < 48500 && !server; p += 7) {
      serverAddress.port = p;
      server = enet_host_create(&serverAddress, 4, 1, 0, 0);
    }
    test_support::UdpRelay relay(serverAddress.port, Loss(loss));
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress via{};
    enet_address_set_host(&via, "127.0.0.1");
    via.port = relay.Port();
    ENetPeer* peer = enet_host_connect(client, &via, 1, 0);
    std::atomic<int> arrived{0};
    std::atomic<bool> stop{false};
    std::thread serving([&] {
      ENetEvent e;
      while (!stop) {
        while (enet_host_service(server, &e, 1) > 0) {
          if (e.type == ENET_EVENT_TYPE_RECEIVE) {
            arrived++;
            enet_packet_destroy(e.packet);
          }
        }
      }
    });
    ENetEvent e;
    bool connected = false;
    while (!connected) {
      if (enet_host_service(client, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) connected = true;
    }
    std::vector<uint8_t> payload(kPayload, 0x5A);
    state.ResumeTiming();
    const double cpu0 = CpuSeconds();
    for (int i = 0; i < kMessages; i++)
      enet_peer_send(peer, 0, enet_packet_create(payload.data(), kPayload, ENET_PACKET_FLAG_RELIABLE));
    while (arrived.load() < kMessages) enet_host_service(client, &e, 1);
    cpu += CpuSeconds() - cpu0;
    messages += kMessages;
    state.PauseTiming();
    stop = true;
    serving.join();
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(messages * kPayload);
  state.counters["cpu_us/pkt"] = messages ? cpu * 1e6 / messages : 0;
  enet_deinitialize();
}

void BM_Ours_PacketCrc(benchmark::State& state) {
  std::vector<uint8_t> bytes(1400);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 131 + 7);
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = PacketCrc32(0, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(crc);
  }
  if (crc != uint32_t(crc32(0, bytes.data(), uInt(bytes.size())))) state.SkipWithError("CRC differs from zlib");
  state.SetBytesProcessed(int64_t(state.iterations()) * 1400);
}

void BM_Peer_PacketCrc(benchmark::State& state) {
  std::vector<uint8_t> bytes(1400);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 131 + 7);
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, bytes.data(), uInt(bytes.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * 1400);
}

BENCHMARK(BM_Ours_PacketCrc);
BENCHMARK(BM_Peer_PacketCrc);

// One name per loss (the table pairs ours and the peer's by name).
const bool kRegistered = [] {
  for (int loss : {0, 1, 5}) {
    const std::string suffix = "GuaranteedLoss" + std::to_string(loss);
    benchmark::RegisterBenchmark(("BM_Ours_" + suffix).c_str(), TransportGoodput, loss)
        ->Iterations(2)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Peer_" + suffix).c_str(), EnetGoodput, loss)
        ->Iterations(2)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
