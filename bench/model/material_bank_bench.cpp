// Looking a material up by key: the material bank against a standard hash map holding the same
// 2,000 names, both pre-hashed, each lookup handing out a counted reference. The bank's key is
// made once outside the timed loop and holds the interned lower-case name with the hash of its
// text; the map's key is made once too and holds the lower-case text with its std::hash value
// (the map's hasher returns it). So neither side hashes text in the loop: the bank picks its
// bucket, compares interned name buffers and adds a reference to the material; the map picks
// its bucket, compares the hashes and texts and copies the material's shared_ptr (one atomic
// increment, and the decrement when it is dropped, as the bank's reference). Every lookup finds
// its material; keys are taken in a fixed shuffled order.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "support/peer_alloc.hpp"

namespace {

constexpr int kMaterials = 2000;

class SilentFrameFunctions : public AppFrameFunctions {};

// Names as models give them: material files in folders, lower case.
std::vector<std::string> Names() {
  static const char* folders[] = {"data\\vehicles\\tank", "data\\houses\\house", "data\\plants\\tree",
                                  "data\\weapons\\rifle", "data\\misc\\crate"};
  std::vector<std::string> names;
  for (int i = 0; i < kMaterials; i++) {
    char name[96];
    std::snprintf(name, sizeof(name), "%s_%04d%s.kvmat", folders[i % 5], i, i % 3 == 0 ? "_wreck" : "");
    names.push_back(name);
  }
  return names;
}

// The indices of the materials in a fixed shuffled order.
std::vector<int> Order() {
  std::vector<int> order(kMaterials);
  for (int i = 0; i < kMaterials; i++) order[i] = i;
  uint32_t x = 2463534242u;
  for (int i = kMaterials - 1; i > 0; i--) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    std::swap(order[i], order[x % static_cast<uint32_t>(i + 1)]);
  }
  return order;
}

void BM_Ours_MaterialBankLookup(benchmark::State& state) {
  static SilentFrameFunctions silent;
  AppFrameFunctions* previous = GFrameFunctions;
  GFrameFunctions = &silent;  // the materials have no files: their load reports are not wanted
  const std::vector<std::string> names = Names();
  TexMaterialBank bank;
  std::vector<TexMaterialKey> keys;
  std::vector<Ref<TexMaterial>> held;
  for (int i = 0; i < kMaterials; i++) {
    keys.emplace_back(names[i].c_str());
    held.push_back(bank.New(keys.back()));
  }
  std::vector<const TexMaterialKey*> order;
  for (int k : Order()) order.push_back(&keys[k]);
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    Ref<TexMaterial> m = bank.Find(*order[i++ % kMaterials]);
    found += m != nullptr;
    benchmark::DoNotOptimize(m.GetRef());
  }
  if (found != static_cast<int>(state.iterations())) state.SkipWithError("a material was not found");
  held.clear();
  bank.ReleaseCache();
  GFrameFunctions = previous;
}
BENCHMARK(BM_Ours_MaterialBankLookup);

struct PeerMaterial {
  int state;
};

// The text and its std::hash value, computed once.
struct PeerKey {
  PeerString text;
  size_t hash;
  bool operator==(const PeerKey& other) const { return hash == other.hash && text == other.text; }
};
struct PeerKeyHash {
  size_t operator()(const PeerKey& key) const noexcept { return key.hash; }
};
using PeerShared = std::shared_ptr<PeerMaterial>;
using PeerMap = std::unordered_map<PeerKey, PeerShared, PeerKeyHash, std::equal_to<PeerKey>,
                                   PeerAllocator<std::pair<const PeerKey, PeerShared>>>;

void BM_Peer_MaterialBankLookup(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  PeerMap map;
  std::vector<PeerKey> keys;
  for (int i = 0; i < kMaterials; i++) {
    PeerString text(names[i].c_str(), names[i].size());
    const size_t hash = std::hash<std::string_view>()(std::string_view(text.data(), text.size()));
    keys.push_back(PeerKey{text, hash});
    map[keys.back()] = std::allocate_shared<PeerMaterial>(PeerAllocator<PeerMaterial>(), PeerMaterial{i});
  }
  std::vector<const PeerKey*> order;
  for (int k : Order()) order.push_back(&keys[k]);
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    auto it = map.find(*order[i++ % kMaterials]);
    PeerShared m = it != map.end() ? it->second : PeerShared();
    found += m != nullptr;
    benchmark::DoNotOptimize(m.get());
  }
  if (found != static_cast<int>(state.iterations())) state.SkipWithError("a material was not found");
}
BENCHMARK(BM_Peer_MaterialBankLookup);

}  // namespace
