// The global string pool on the name mix of a large configuration tree: per class one unique
// class name and one unique text ("ClassN", "Vehicle number N") among a dozen names that every
// class repeats ("scope", "armor", "Gun", ...). One round interns every name in tree order,
// keeping each interned string, then releases them all in the same order, so the pool grows
// from empty and empties again as a tree load and free does.
//
// The peer is the same interning done with std::unordered_map from text to a holder count
// (heterogeneous lookup, so a lookup makes no key copy; its nodes come from malloc): a lookup
// raises the count of a present text or adds it with count 1, a release lowers the count
// through the kept node and erases the node at 0.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/strings/rstring_pool.hpp"
#include "support/peer_alloc.hpp"

namespace {

constexpr int kClasses = 80000;

const PeerVector<PeerString>& NameMix() {
  static const PeerVector<PeerString> names = [] {
    static const char* const kRepeated[] = {"scope",   "armor",  "displayName", "weapons", "Gun",
                                            "Launcher", "Horn",  "damage",      "Turret",  "elevation",
                                            "limits"};
    PeerVector<PeerString> v;
    v.reserve(static_cast<size_t>(kClasses) * 13);
    for (int i = 0; i < kClasses; i++) {
      v.emplace_back(("Class" + std::to_string(i)).c_str());
      for (int k = 0; k < 3; k++) v.emplace_back(kRepeated[k]);
      v.emplace_back(("Vehicle number " + std::to_string(i)).c_str());
      for (int k = 3; k < 11; k++) v.emplace_back(kRepeated[k]);
    }
    return v;
  }();
  return names;
}

void BM_Ours_PoolIntern(benchmark::State& state) {
  const auto& names = NameMix();
  std::vector<RStringPooled> held;
  held.reserve(names.size());
  for (auto _ : state) {
    for (const PeerString& name : names) held.emplace_back(name.c_str());
    benchmark::DoNotOptimize(RStringPool::Global().NItems());
    held.clear();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_Ours_PoolIntern)->Unit(benchmark::kMillisecond);

struct TransparentHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
  size_t operator()(const PeerString& s) const noexcept { return (*this)(std::string_view(s.data(), s.size())); }
};
struct TransparentEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  bool operator()(const PeerString& a, std::string_view b) const noexcept { return std::string_view(a.data(), a.size()) == b; }
  bool operator()(std::string_view a, const PeerString& b) const noexcept { return a == std::string_view(b.data(), b.size()); }
  bool operator()(const PeerString& a, const PeerString& b) const noexcept { return a == b; }
};
using PeerPool = std::unordered_map<PeerString, int, TransparentHash, TransparentEqual,
                                    PeerAllocator<std::pair<const PeerString, int>>>;

void BM_Peer_PoolIntern(benchmark::State& state) {
  const auto& names = NameMix();
  PeerPool pool;
  PeerVector<PeerPool::iterator> held;
  held.reserve(names.size());
  for (auto _ : state) {
    for (const PeerString& name : names) {
      // The caller has a C string, as ours does: its length is measured here.
      const char* text = name.c_str();
      const std::string_view key(text);
      auto it = pool.find(key);
      if (it == pool.end()) {
        it = pool.emplace(PeerString(key.data(), key.size()), 1).first;
      } else {
        it->second++;
      }
      held.push_back(it);
    }
    benchmark::DoNotOptimize(pool.size());
    for (PeerPool::iterator it : held) {
      if (--it->second == 0) pool.erase(it);
    }
    held.clear();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_Peer_PoolIntern)->Unit(benchmark::kMillisecond);

}  // namespace
