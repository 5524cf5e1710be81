// One frame of the server's update scheduler as far as it decides: for each of 32 players, the
// candidates of 2,000 objects (the error of what the player holds against the newest position
// update, weighted by the object's distance to his camera), ordered most important first
// (CollectCandidates, the error caches invalidated first as new updates do), against a plain
// loop over flat arrays of the same objects and players that computes the same errors and
// orders them with std::sort.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "app/user_config.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/message_registry.hpp"
#include "session/network_server.hpp"

namespace {

constexpr int kObjects = 2000;
constexpr int kPlayers = 32;

class BenchServer : public NetworkServer {
public:
  BenchServer() : NetworkServer(wire_) {}

private:
  InProcessServerTransport wire_;
};

Ref<NetworkMessageUpdatePositionVehicle> PositionAt(const NetworkId& id, int32_t time, const Vector3& at,
                                                    const Vector3& speed) {
  Ref<NetworkMessageUpdatePositionVehicle> m = new NetworkMessageUpdatePositionVehicle;
  m->objectCreator = id.creator;
  m->objectId = id.id;
  m->objectPosition = at;
  m->position = at;
  m->speed = speed;
  m->time = time;
  return m;
}

struct Frame {
  BenchServer server;
  // The plain form: the newest update of each object and what each player holds of it.
  std::vector<Ref<NetworkMessageUpdatePositionVehicle>> newest;
  std::vector<Ref<NetworkMessageUpdatePositionVehicle>> held;  // [player * kObjects + object]
  std::vector<Vector3> cameras;

  Frame() {
    RegisterMessageFormats();
    GUserConfig = UserConfigValues();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> where(0.0f, 2000.0f), step(-3.0f, 3.0f);
    for (int p = 0; p < kPlayers; p++) {
      NetworkPlayerRecord& r = server.AddPlayer(3 + p, "p" + std::to_string(p));
      r.state = NCSBriefingRead;
      r.cameraPosition = Vector3(where(rng), 0.0f, where(rng));
      cameras.push_back(r.cameraPosition);
    }
    for (int i = 0; i < kObjects; i++) {
      const NetworkId id{2, i + 1};
      NetworkObjectInfo* info = server.RegisterObject(id, 2, nullptr, NMTCreateVehicle);
      const Vector3 at(where(rng), 0.0f, where(rng));
      Ref<NetworkMessageUpdatePositionVehicle> update = PositionAt(id, 1000, at, Vector3(step(rng), 0.0f, step(rng)));
      info->updates[NMCUpdatePosition] = NetworkUpdateSlot{NMTUpdatePositionVehicle, 2, update.GetRef()};
      newest.push_back(update);
    }
    held.resize(static_cast<size_t>(kPlayers) * kObjects);
    // What the players hold arrived over the game in no particular order: made in a shuffled
    // order, so that neither side walks memory in the order it was allocated.
    std::vector<std::pair<int, int>> order;
    for (int p = 0; p < kPlayers; p++) {
      for (int i = 0; i < kObjects; i++) order.emplace_back(p, i);
    }
    std::shuffle(order.begin(), order.end(), rng);
    for (const auto& [p, i] : order) {
      const NetworkMessageUpdatePositionVehicle& u = *newest[i];
      Ref<NetworkMessageUpdatePositionVehicle> old =
          PositionAt(NetworkId{2, i + 1}, 1000 - 100 * (1 + (i + p) % 10), u.position + Vector3(step(rng), 0.0f, step(rng)),
                     Vector3(0.0f, 0.0f, 0.0f));
      held[static_cast<size_t>(p) * kObjects + i] = old;
      NetworkObjectInfo* info = server.FindObjectInfo(NetworkId{2, i + 1});
      server.GetPlayerObjectInfo(*info, 3 + p)->classes[NMCUpdatePosition].lastSent = old.GetRef();
    }
  }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

void BM_Ours_UpdateSchedule2K32(benchmark::State& state) {
  Frame& frame = TheFrame();
  std::vector<NetworkServer::UpdateCandidate> list;
  list.reserve(4096);
  for (auto _ : state) {
    uint32_t cursor = 0;
    Ref<NetworkObjectInfo> info;
    while (frame.server.objectInfos.getNext(cursor, info)) {
      for (const Ref<NetworkPlayerObjectInfo>& p : info->playerInfos) {
        if (p) p->classes[NMCUpdatePosition].baseErrorValid = false;
      }
    }
    for (NetworkPlayerRecord& player : frame.server.players) {
      frame.server.CollectCandidates(list, player);
      benchmark::DoNotOptimize(list.data());
    }
  }
}

void BM_Peer_UpdateSchedule2K32(benchmark::State& state) {
  Frame& frame = TheFrame();
  struct Candidate {
    int object;
    float weighted, raw;
  };
  std::vector<Candidate> list;
  list.reserve(4096);
  const float minError = GUserConfig.minErrorToSend, minNear = GUserConfig.minErrorToSendNear;
  for (auto _ : state) {
    for (int p = 0; p < kPlayers; p++) {
      list.clear();
      const Vector3& camera = frame.cameras[static_cast<size_t>(p)];
      for (int i = 0; i < kObjects; i++) {
        const NetworkMessageUpdatePositionVehicle& u = *frame.newest[static_cast<size_t>(i)];
        const NetworkMessageUpdatePositionVehicle& l = *frame.held[static_cast<size_t>(p) * kObjects + i];
        const float relevance = ErrorDistanceFactor(u.objectPosition, camera);
        const float dt = static_cast<float>(u.time - l.time) * 0.001f;
        const float raw = 0.005f * dt + u.CalculateError(l) + u.CalculateErrorAt(l, dt);
        const float weighted = raw * relevance;
        if (weighted > minError && raw > minNear) list.push_back(Candidate{i, weighted, raw});
      }
      std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.weighted > b.weighted; });
      benchmark::DoNotOptimize(list.data());
    }
  }
}

BENCHMARK(BM_Ours_UpdateSchedule2K32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_UpdateSchedule2K32)->Unit(benchmark::kMicrosecond);

}  // namespace
