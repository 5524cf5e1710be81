// Guaranteed goodput and CPU per packet of the transport against ENet's reliable packets,
// both through the same impairment relay on 127.0.0.1 (0 %, 1 % and 5 % of the datagrams
// lost at random); and the packet CRC against zlib's crc32 on 1400 bytes.
//
// Two kinds of rows:
// - GuaranteedLoss<n>: an unlimited loopback link (no rate cap, no delay). One iteration moves
//   kMessages messages of kPayload bytes from a cold start and ends when the last has arrived.
//   Our channel paces from its starting rate and grows it step by step, ENet does not pace on
//   such a link: the row shows the start-up, not what a player's link carries.
// - GuaranteedCap<rate>Loss<n>: a link as a game session meets it, the relay capping each
//   direction at 256 KB/s or 1 MB/s with 20 ms of delay each way (the relay's queue has no
//   bound: nothing is lost to it). The sender keeps kQueued messages waiting in its own queue,
//   as a game's steady stream of guaranteed updates does: how many are on their way is left
//   to each side. After kWarmUpSeconds (our start-up ramp, from the starting rate growing by
//   at most 30 % a second, reaches 1 MB/s in about 13 s; at 5 % loss kWarmUpSecondsAtHighLoss)
//   the steady state is measured: the time reported is the time to deliver the messages of
//   kMeasureSeconds at the link's rate, at the rate measured.
//
// Goodput counts payload bytes per second, "cpu_us/pkt" the process's CPU time per message
// (the relay's thread included, on both sides alike).

#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/net_logger.hpp"
#include "core/io/packet_crc.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "support/udp_relay.hpp"

namespace {

constexpr int kMessages = 2000;
constexpr int kPayload = 200;
constexpr uint32_t kBenchLoopback = 0x7F000001u;

// The capped links: messages kept waiting in the sender's queue, the one-way delay, the
// start-up ramp waited out and the length of the measured steady state (at the link's rate;
// the measurement also ends after kMaxMeasureSeconds when the rate is far below it).
constexpr uint32_t kQueued = 200;
constexpr uint32_t kLinkDelayMs = 20;
// At 5 % loss our channel grows by at most 10 % a second: its ramp is waited out longer.
constexpr double kWarmUpSeconds = 20;
constexpr double kWarmUpSecondsAtHighLoss = 50;
// Longer than the cycle of our rate's rise past the link and fall back (about 8 s on the
// 256 KB/s link).
constexpr double kMeasureSeconds = 10;
constexpr double kMaxMeasureSeconds = 20;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

test_support::UdpImpairment Loss(double share, uint32_t bytesPerSecond = 0, uint32_t delayMs = 0) {
  test_support::UdpImpairment i;
  i.dropShare = share;
  i.seed = 3;
  i.bytesPerSecond = bytesPerSecond;
  i.delayMs = delayMs;
  return i;
}

std::atomic<int> gArrived{0};
int CountArrival(NetMessage*, int event, void*) {
  if (event == MsgReceived) gArrived++;
  return MsgReceived;
}

struct SteadyResult {
  double seconds = 0;  // to deliver the messages of kMeasureSeconds at the link's rate
  double warmUp = 0;   // the start-up ramp waited for
  double rate = 0;     // payload bytes per second in the steady state
  double cpu = 0;      // process CPU seconds over the measurement
  int64_t delivered = 0;
};

// Keeps kQueued messages in the sender's queue (queued counts those not yet sent, sendOne
// queues one, service lets the sender's side run), waits out the start-up ramp and measures
// the steady state.
template <class Queued, class SendOne, class Service>
SteadyResult RunSteady(uint32_t linkRate, double warmUpSeconds, const std::atomic<int>& arrived, Queued queued,
                       SendOne sendOne, Service service) {
  using Clock = std::chrono::steady_clock;
  using Seconds = std::chrono::duration<double>;
  const auto feed = [&] {
    for (uint32_t n = queued(); n < kQueued; n++) sendOne();
  };
  const Clock::time_point start = Clock::now();
  while (Seconds(Clock::now() - start).count() < warmUpSeconds) {
    feed();
    service();
  }
  SteadyResult r;
  r.warmUp = Seconds(Clock::now() - start).count();
  const int64_t wanted = int64_t(linkRate * kMeasureSeconds / kPayload);
  const int64_t from = arrived.load();
  const Clock::time_point t0 = Clock::now();
  const double cpu0 = CpuSeconds();
  double elapsed = 0;
  while (arrived.load() - from < wanted && elapsed < kMaxMeasureSeconds) {
    feed();
    service();
    elapsed = Seconds(Clock::now() - t0).count();
  }
  r.cpu = CpuSeconds() - cpu0;
  r.delivered = arrived.load() - from;
  r.rate = elapsed > 0 ? r.delivered * double(kPayload) / elapsed : 0;
  r.seconds = r.delivered ? elapsed * double(wanted) / double(r.delivered) : kMaxMeasureSeconds * 1000;
  return r;
}

void ReportSteady(benchmark::State& state, const SteadyResult& r) {
  state.SetIterationTime(r.seconds);
  state.counters["goodput_KB/s"] = r.rate / 1000;
  state.counters["warmup_s"] = r.warmUp;
  state.counters["cpu_us/pkt"] = r.delivered ? r.cpu * 1e6 / double(r.delivered) : 0;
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

// Our channel on a capped link with delay, in the steady state.
void TransportSteady(benchmark::State& state, int lossPercent, uint32_t linkRate) {
  GlobalNetLogger().SetEnabled(false);
  for (auto _ : state) {
    Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP);
    BitMaskMTS ports;
    for (int p = 48000; p < 48200; p += 7) ports.Set(p);
    Ref<NetPeerUDP> client = pool->createPeer(&ports, nullptr);
    Ref<NetPeerUDP> server = pool->createPeer(&ports, nullptr);
    test_support::UdpRelay relay(server->GetPort(), Loss(lossPercent / 100.0, linkRate, kLinkDelayMs));
    const NetAddress via{kBenchLoopback, relay.Port()};
    Ref<NetChannelBasic> out = pool->createChannel(via, client);
    Ref<NetChannelBasic> in = pool->createChannel(via, server);
    in->SetReceiveCallback(&CountArrival, nullptr);
    gArrived = 0;
    std::vector<uint8_t> payload(kPayload, 0x5A);
    const SteadyResult r = RunSteady(
        linkRate, lossPercent >= 5 ? kWarmUpSecondsAtHighLoss : kWarmUpSeconds, gArrived,
        [&] {
          uint32_t ngCount = 0, ngBytes = 0, gCount = 0, gBytes = 0;
          out->GetQueueStats(&ngCount, &ngBytes, &gCount, &gBytes);
          return gCount;
        },
        [&] {
          Ref<NetMessage> m = GNetMessagePool().newMessage(kPayload, out);
          m->setData(payload.data(), kPayload);
          m->SetFlags(0, MSG_VIM);
          m->ChainAfterLast();
          m->Send(false);
        },
        [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
    NetBandwidthStats stats;
    state.counters["bandwidth_KB/s"] = out->GetBandwidth(&stats) / 1000.0;
    state.counters["lossGrade"] = stats.lossGrade;
    state.counters["latencyGrade"] = stats.latencyGrade;
    ReportSteady(state, r);
    pool = nullptr;
  }
}

// ENet's reliable packets on the same link, in the steady state.
void EnetSteady(benchmark::State& state, int lossPercent, uint32_t linkRate) {
  enet_initialize();
  for (auto _ : state) {
    ENetAddress serverAddress{};
    enet_address_set_host(&serverAddress, "127.0.0.1");
    ENetHost* server = nullptr;
    for (uint16_t p = 48300; p < 48500 && !server; p += 7) {
      serverAddress.port = p;
      server = enet_host_create(&serverAddress, 4, 1, 0, 0);
    }
    test_support::UdpRelay relay(serverAddress.port, Loss(lossPercent / 100.0, linkRate, kLinkDelayMs));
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
    const SteadyResult r = RunSteady(
        linkRate, lossPercent >= 5 ? kWarmUpSecondsAtHighLoss : kWarmUpSeconds, arrived,
        [&] { return uint32_t(enet_list_size(&peer->outgoingCommands)); },
        [&] { enet_peer_send(peer, 0, enet_packet_create(payload.data(), kPayload, ENET_PACKET_FLAG_RELIABLE)); },
        [&] { enet_host_service(client, &e, 1); });
    ReportSteady(state, r);
    stop = true;
    serving.join();
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
  }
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
  for (const auto& [name, rate] : {std::pair<const char*, uint32_t>{"256k", 256000}, {"1M", 1000000}}) {
    for (int loss : {0, 1, 5}) {
      const std::string suffix = std::string("GuaranteedCap") + name + "Loss" + std::to_string(loss);
      benchmark::RegisterBenchmark(("BM_Ours_" + suffix).c_str(), TransportSteady, loss, rate)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_Peer_" + suffix).c_str(), EnetSteady, loss, rate)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
