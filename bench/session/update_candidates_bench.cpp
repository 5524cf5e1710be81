// The client's per-frame collection and ordering of update candidates over its local objects
// (CollectUpdateCandidates as a frame calls it: every class of every object, its error against
// the last confirmed update, the largest MaxMsgSend errors of those above the least one ordered
// first) against a plain loop over
// the same objects that computes the same errors and keeps the best MaxMsgSend of them with
// std::partial_sort. 2,000 and 10,000 objects, each with a general and a damage update, errors
// spread so that about nine in ten pass the least error.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "app/user_config.hpp"
#include "entity/object.hpp"
#include "net/messages/message_registry.hpp"
#include "session/network_client.hpp"
#include "session/network_manager.hpp"

namespace {

class BenchObject : public Object {
public:
  NetworkId GetNetworkId() const override { return id; }
  void SetNetworkId(const NetworkId& value) override { id = value; }
  bool IsLocal() const override { return true; }
  void SetLocal(bool) override {}
  int GetNetworkMessageType(int messageClass) const override {
    return messageClass == 0 ? NMTUpdateObject : messageClass == 2 ? NMTUpdateDamageObject : -1;
  }
  float CalculateError(int messageClass, const NetworkMessage&, int64_t) const override { return errors[messageClass]; }
  NetworkId id;
  float errors[3] = {0.0f, 0.0f, 0.0f};
};

struct Frame {
  NetworkManager manager;
  NetworkClient client{&manager, static_cast<NetworkServer*>(nullptr), 0};
  std::vector<std::unique_ptr<BenchObject>> objects;
  // The same objects as the game holds them, of whatever class.
  std::vector<Object*> plain;
  Ref<NetworkMessage> acked = NetworkMessageFactory(NMTUpdateObject);

  explicit Frame(int n) {
    RegisterMessageFormats();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> error(-0.1f, 1.0f);
    for (int i = 0; i < n; i++) {
      auto object = std::make_unique<BenchObject>();
      object->id = NetworkId{3, i + 1};
      object->errors[0] = error(rng);
      object->errors[2] = error(rng);
      client.RegisterLocalObject(object.get(), false);
      NetworkLocalObjectInfo* info = client.FindLocalObject(object->id);
      info->updates[0].ackedMessage = acked;
      info->updates[2].ackedMessage = acked;
      plain.push_back(object.get());
      objects.push_back(std::move(object));
    }
  }
};

Frame& FrameOf(int n) {
  static Frame small(2000);
  static Frame large(10000);
  return n == 2000 ? small : large;
}

void Ours(benchmark::State& state, int n) {
  Frame& frame = FrameOf(n);
  std::vector<NetworkUpdateCandidate> out;
  for (auto _ : state) {
    frame.client.CollectUpdateCandidates(out, static_cast<size_t>(GUserConfig.maxMsgSend));
    benchmark::DoNotOptimize(out.data());
  }
}

void Peer(benchmark::State& state, int n) {
  Frame& frame = FrameOf(n);
  struct Candidate {
    const Object* object;
    int messageClass;
    float error;
  };
  std::vector<Candidate> out;
  const float least = GUserConfig.minErrorToSendNear;
  const size_t best = static_cast<size_t>(GUserConfig.maxMsgSend);
  for (auto _ : state) {
    out.clear();
    for (const Object* object : frame.plain) {
      for (int c = 0; c < 3; c++) {
        if (object->GetNetworkMessageType(c) < 0) continue;
        const float error = object->CalculateError(c, *frame.acked, 0);
        if (error > least) out.push_back(Candidate{object, c, error});
      }
    }
    const size_t keep = std::min(best, out.size());
    std::partial_sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(keep), out.end(),
                      [](const Candidate& a, const Candidate& b) { return a.error > b.error; });
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Ours_UpdateCandidates2K(benchmark::State& s) { Ours(s, 2000); }
void BM_Peer_UpdateCandidates2K(benchmark::State& s) { Peer(s, 2000); }
void BM_Ours_UpdateCandidates10K(benchmark::State& s) { Ours(s, 10000); }
void BM_Peer_UpdateCandidates10K(benchmark::State& s) { Peer(s, 10000); }
BENCHMARK(BM_Ours_UpdateCandidates2K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_UpdateCandidates2K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_UpdateCandidates10K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_UpdateCandidates10K)->Unit(benchmark::kMicrosecond);

}  // namespace
