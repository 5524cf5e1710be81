#pragma once

// A chain of CfgVehicles classes, each deriving from the one before and adding nothing, and the
// peer's walk of the same chain by name through a std::unordered_map of the classes' bases: the
// benchmarks that load the last class's entity type share them.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

namespace class_chain {

// Appended rather than joined with +, which g++ 12 misreads as an overlapping copy.
inline std::string Name(int i) {
  std::string name("c");
  name += std::to_string(i);
  return name;
}

// The configuration text of a chain `depth` classes deep; the root class holds `rootBody`.
inline std::string ChainText(int depth, const char* rootBody) {
  std::string text = "class CfgVehicles { class c0 { ";
  text += rootBody;
  text += " };\n";
  for (int i = 1; i < depth; i++) {
    text += "class ";
    text += Name(i);
    text += " : ";
    text += Name(i - 1);
    text += " {};\n";
  }
  return text + "};\n";
}

inline void PeerChain(benchmark::State& state, int depth) {
  std::unordered_map<std::string, std::string> bases;
  for (int i = 1; i < depth; i++) bases[Name(i)] = Name(i - 1);
  for (auto _ : state) {
    std::unordered_map<std::string, int> seen;
    const std::string name = Name(depth - 1);
    int n = 0;
    for (auto it = bases.find(name); it != bases.end(); it = bases.find(it->second)) seen[it->first] = n++;
    benchmark::DoNotOptimize(seen.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * depth);
}

}  // namespace class_chain
