// The entity-type bank asked for the last class of a chain of `CfgVehicles` classes 10,000 and
// 100,000 deep (each class derives from the one before and adds nothing): every type loads its
// parent's type first, through the bank's look-up by class name, so a bank that walked its
// types would grow with the square of the depth. The peer walks the same chain by name through
// a std::unordered_map of the classes' base names; the pair of rows shows the growth (about ten
// times for a linear bank).

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "support/class_chain.hpp"
#include "support/main_config_scope.hpp"

namespace {
using class_chain::ChainText;
using class_chain::Name;
using class_chain::PeerChain;

class SilentFrameFunctions : public AppFrameFunctions {};

void TypeBankChain(benchmark::State& state, int depth) {
  // The run reads its chain alone, the bank's types going first; what was there comes back.
  const MainConfigScope config([] { VehicleTypes().Clear(); });
  SilentFrameFunctions silent;
  AppFrameFunctions* previous = GFrameFunctions;
  GFrameFunctions = &silent;
  const std::string text = ChainText(depth, "scope = 0;");
  MainConfigScope::Parse(text.data(), text.size());
  const std::string last = Name(depth - 1);
  for (auto _ : state) {
    Ref<EntityType> type = VehicleTypes().New(last.c_str());
    if (type.IsNull()) {
      state.SkipWithError("the chain did not load");
      break;
    }
    state.PauseTiming();
    type.Free();
    VehicleTypes().Clear();
    state.ResumeTiming();
  }
  VehicleTypes().Clear();
  GFrameFunctions = previous;
  state.SetItemsProcessed(int64_t(state.iterations()) * depth);
}

void BM_Ours_TypeBankChain10k(benchmark::State& state) { TypeBankChain(state, 10000); }
BENCHMARK(BM_Ours_TypeBankChain10k)->Unit(benchmark::kMillisecond);
void BM_Ours_TypeBankChain100k(benchmark::State& state) { TypeBankChain(state, 100000); }
BENCHMARK(BM_Ours_TypeBankChain100k)->Unit(benchmark::kMillisecond);

void BM_Peer_TypeBankChain10k(benchmark::State& state) { PeerChain(state, 10000); }
BENCHMARK(BM_Peer_TypeBankChain10k)->Unit(benchmark::kMillisecond);
void BM_Peer_TypeBankChain100k(benchmark::State& state) { PeerChain(state, 100000); }
BENCHMARK(BM_Peer_TypeBankChain100k)->Unit(benchmark::kMillisecond);

}  // namespace
