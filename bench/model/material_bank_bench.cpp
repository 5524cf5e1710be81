// Looking a material up by key: the material bank against a standard hash map holding the same
// 2,000 names. Both sides get their keys ready-made (the bank's key holds the interned
// lower-case name, the map's the lower-case text), so the bank hashes the name's text, takes its
// lock and compares interned buffers, and the map hashes and compares the text. Every lookup
// finds its material.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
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
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    Ref<TexMaterial> m = bank.Find(keys[i++ % kMaterials]);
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

void BM_Peer_MaterialBankLookup(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  PeerStringMap<PeerMaterial> map;
  std::vector<PeerString> keys;
  for (int i = 0; i < kMaterials; i++) {
    keys.emplace_back(names[i].c_str(), names[i].size());
    map[keys.back()] = PeerMaterial{i};
  }
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    auto it = map.find(keys[i++ % kMaterials]);
    found += it != map.end();
    benchmark::DoNotOptimize(it);
  }
  if (found != static_cast<int>(state.iterations())) state.SkipWithError("a material was not found");
}
BENCHMARK(BM_Peer_MaterialBankLookup);

}  // namespace
