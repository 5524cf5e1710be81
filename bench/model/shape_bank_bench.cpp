// Looking a model up by file name and option flags: the shape bank against a standard hash map
// holding the same 2,000 keys. Callers pass names in any case, so each lookup folds its name to
// lower case first on both sides; the bank then interns it and compares pooled names, the map
// hashes and compares the folded text. Every lookup finds its model.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/shape_bank.hpp"
#include "support/peer_alloc.hpp"

namespace {

constexpr int kModels = 2000;

class SilentFrameFunctions : public AppFrameFunctions {};

// Names as content spells them: folders and file names in mixed case.
std::vector<std::string> Names() {
  static const char* folders[] = {"Data\\Vehicles\\Tank", "data\\houses\\House", "Data\\Plants\\Tree",
                                  "data\\Weapons\\Rifle", "DATA\\Misc\\Crate"};
  std::vector<std::string> names;
  for (int i = 0; i < kModels; i++) {
    char name[96];
    std::snprintf(name, sizeof(name), "%s_%04d%s.t3d", folders[i % 5], i, i % 3 == 0 ? "_Wreck" : "");
    names.push_back(name);
  }
  return names;
}

int FlagsOf(int i) {
  return (i % 7 == 0) ? ShapeBank::kReversed : ShapeBank::kShadow;
}

void BM_Ours_ShapeBankLookup(benchmark::State& state) {
  static SilentFrameFunctions silent;
  AppFrameFunctions* previous = GFrameFunctions;
  GFrameFunctions = &silent;  // the models have no files: their load reports are not wanted
  const std::vector<std::string> names = Names();
  ShapeBank bank;
  std::vector<Ref<LODShapeWithShadow>> held;
  for (int i = 0; i < kModels; i++) held.push_back(bank.New(names[i].c_str(), FlagsOf(i)));
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    const int k = static_cast<int>(i++ % kModels);
    LODShapeWithShadow* shape = bank.Find(names[k].c_str(), FlagsOf(k));
    found += shape != nullptr;
    benchmark::DoNotOptimize(shape);
  }
  if (found != static_cast<int>(state.iterations())) state.SkipWithError("a model was not found");
  held.clear();
  bank.ReleaseAll();
  GFrameFunctions = previous;
}
BENCHMARK(BM_Ours_ShapeBankLookup);

struct PeerModel {
  int flags;
};

void BM_Peer_ShapeBankLookup(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  // Key: the folded name followed by the flags byte.
  PeerStringMap<PeerModel> map;
  auto key = [](const std::string& name, int flags, PeerString& out) {
    out.assign(name.c_str(), name.size());
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    out.push_back(static_cast<char>(flags));
  };
  PeerString k;
  for (int i = 0; i < kModels; i++) {
    key(names[i], FlagsOf(i), k);
    map[k] = PeerModel{FlagsOf(i)};
  }
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    const int n = static_cast<int>(i++ % kModels);
    key(names[n], FlagsOf(n), k);
    auto it = map.find(k);
    found += it != map.end();
    benchmark::DoNotOptimize(it);
  }
  if (found != static_cast<int>(state.iterations())) state.SkipWithError("a model was not found");
}
BENCHMARK(BM_Peer_ShapeBankLookup);

}  // namespace
