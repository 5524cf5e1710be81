// Loading the entity type of the last class of a chain of `CfgVehicles` classes 10,000 deep
// (each class derives from the one before and adds nothing): every type loads its parent's
// type first, through a lookup by class name. The peer walks the same chain by name through a
// std::unordered_map of the classes' base names, as any resolution of the chain must. The same
// load of a chain 100,000 deep shows how the time grows (about ten times for a linear load).

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "support/class_chain.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_type.hpp"
#include "support/main_config_scope.hpp"

namespace {
using class_chain::ChainText;
using class_chain::Name;
using class_chain::PeerChain;

class SilentFrameFunctions : public AppFrameFunctions {};

std::unordered_map<std::string, Ref<EntityType>>& Loaded() {
  static std::unordered_map<std::string, Ref<EntityType>> loaded;
  return loaded;
}

// The types by class name, each loaded from its class on first use.
Ref<EntityType> FindChainType(const char* name, const char*) {
  auto& loaded = Loaded();
  const auto it = loaded.find(name);
  if (it != loaded.end()) return it->second;
  const ParamEntryPtr cls = MainConfig().FindEntry("CfgVehicles")->FindEntry(name);
  if (cls.IsNull()) return Ref<EntityType>();
  Ref<EntityType> type(new EntityType(cls));
  loaded[name] = type;
  type->Load(cls, "");
  return type;
}

void TypeChain(benchmark::State& state, int depth) {
  const MainConfigScope config;  // the run reads its chain alone; what was there comes back
  SilentFrameFunctions silent;
  AppFrameFunctions* previous = GFrameFunctions;
  GFrameFunctions = &silent;
  const std::string text = ChainText(depth, "scope = 2;");
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  MainConfig().Clear();
  MainConfig().ParseStream(in);
  const EntityTypeFinder finder = SetEntityTypeFinder(FindChainType);
  const std::string last = Name(depth - 1);
  for (auto _ : state) {
    const Ref<EntityType> type = FindEntityTypeByName(last.c_str());
    if (type.IsNull() || static_cast<int>(Loaded().size()) != depth) {
      state.SkipWithError("the chain did not load");
      break;
    }
    state.PauseTiming();
    Loaded().clear();
    state.ResumeTiming();
  }
  SetEntityTypeFinder(finder);
  GFrameFunctions = previous;
  state.SetItemsProcessed(int64_t(state.iterations()) * depth);
}

void BM_Ours_TypeChain10k(benchmark::State& state) { TypeChain(state, 10000); }
BENCHMARK(BM_Ours_TypeChain10k)->Unit(benchmark::kMillisecond);
void BM_Ours_TypeChain100k(benchmark::State& state) { TypeChain(state, 100000); }
BENCHMARK(BM_Ours_TypeChain100k)->Unit(benchmark::kMillisecond);

// The parse of the chain's text alone (every class's base resolved by name as it is read).
void BM_Ours_ClassChainParse10k(benchmark::State& state) {
  constexpr int depth = 10000;
  const std::string text = ChainText(depth, "scope = 2;");
  for (auto _ : state) {
    ParamFile config;
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    config.ParseStream(in);
    benchmark::DoNotOptimize(config.GetEntryCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * depth);
}
BENCHMARK(BM_Ours_ClassChainParse10k)->Unit(benchmark::kMillisecond);

void BM_Peer_TypeChain10k(benchmark::State& state) { PeerChain(state, 10000); }
BENCHMARK(BM_Peer_TypeChain10k)->Unit(benchmark::kMillisecond);
void BM_Peer_TypeChain100k(benchmark::State& state) { PeerChain(state, 100000); }
BENCHMARK(BM_Peer_TypeChain100k)->Unit(benchmark::kMillisecond);

}  // namespace
