// Looking a texture up by its normalised file name: the texture bank against a standard hash
// map holding counted references to the same 2,000 textures. Both hand out a counted reference
// (and drop it) per lookup; the bank takes its lock around the lookup, as every caller's load
// does. Every lookup finds its texture.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render_base/texture_bank.hpp"
#include "support/peer_alloc.hpp"

namespace {

constexpr int kTextures = 2000;

// Names as the bank sees them: normalised (lower case, with extension), in folders.
std::vector<PeerString> Names() {
  static const char* folders[] = {"data\\vehicles\\tank", "data\\houses\\house", "data\\plants\\tree",
                                  "data\\weapons\\rifle", "ui\\cursors\\icon"};
  std::vector<PeerString> names;
  for (int i = 0; i < kTextures; i++) {
    char name[96];
    std::snprintf(name, sizeof(name), "%s_%04d%s.taa", folders[i % 5], i, i % 3 == 0 ? "_co" : "_nohq");
    names.emplace_back(name);
  }
  return names;
}

void BM_Ours_TextureBankLookup(benchmark::State& state) {
  const std::vector<PeerString> names = Names();
  PlainTextBank bank;
  std::vector<Ref<Texture>> held;
  for (int i = 0; i < kTextures; i++) held.push_back(bank.Load(names[i].c_str()));
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    const int k = static_cast<int>(i++ % kTextures);
    Ref<Texture> texture = bank.Load(names[k].c_str());
    found += texture.GetRef() == held[k].GetRef();
    benchmark::DoNotOptimize(texture.GetRef());
  }
  if (found != static_cast<int>(state.iterations())) state.SkipWithError("a texture was not found");
}
BENCHMARK(BM_Ours_TextureBankLookup);

void BM_Peer_TextureBankLookup(benchmark::State& state) {
  const std::vector<PeerString> names = Names();
  PeerStringMap<Ref<Texture>> map;
  std::vector<Ref<Texture>> held;
  for (int i = 0; i < kTextures; i++) {
    held.push_back(Ref<Texture>(new Texture(names[i].c_str())));
    map[names[i]] = held.back();
  }
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    const int k = static_cast<int>(i++ % kTextures);
    const auto it = map.find(names[k]);
    Ref<Texture> texture = it != map.end() ? it->second : Ref<Texture>();
    found += texture.GetRef() == held[k].GetRef();
    benchmark::DoNotOptimize(texture.GetRef());
  }
  if (found != static_cast<int>(state.iterations())) state.SkipWithError("a texture was not found");
}
BENCHMARK(BM_Peer_TextureBankLookup);

}  // namespace
