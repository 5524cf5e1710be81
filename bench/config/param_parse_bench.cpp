// Parsing speed of the configuration text parser on generated documents of about 20 MiB (the
// size of a mod tree's configuration) and 1 MiB (a mission's), thousands of classes with values,
// arrays and inheritance, against RapidJSON parsing a JSON document of the same shape, laid out
// the same way and padded with trailing whitespace to the same number of bytes. RapidJSON's DOM allocates through malloc, not our operator new.
// Freeing the parsed tree is part of both timings.
//
// Both sides run with the C runtime's heap held at a fixed trim and mapping threshold: left to
// its own heuristics, glibc may give the top of its heap back after every freed tree and fault
// it in again on the next parse, which swings the peer's figure by ten times depending on what
// ran before it in the process (our own tree pages come from the heap's committed reserve and
// do not pay this). Fixed thresholds make both figures the steady cost of the parse itself.
//
// ConfigParseVaried: the same pair on a varied tree of 5 MiB (varied_tree.hpp: classes of many
// shapes and values of every kind), where the uniform documents repeat one class shape.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <rapidjson/document.h>

#include <string>
#include <utility>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "varied_tree.hpp"

namespace {

const bool kSteadyCrtHeap = [] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  return true;
}();

// One class per step: a base reference to the previous class, numbers, a text and arrays.
struct Documents {
  std::string config;
  std::string json;
};

Documents MakeDocuments(size_t targetSize) {
  Documents d;
  d.config.reserve(targetSize + 4096);
  d.json.reserve(targetSize * 2);
  d.json += "{";
  for (int i = 0; d.config.size() < targetSize; i++) {
    const std::string name = "Class" + std::to_string(i);
    const std::string base = i > 0 ? "Class" + std::to_string(i - 1) : std::string();
    d.config += "class " + name + (base.empty() ? "" : " : " + base) + "\n{\n";
    d.config += "\tscope = 2;\n\tarmor = " + std::to_string(i % 500) + ".5;\n";
    d.config += "\tdisplayName = \"Vehicle number " + std::to_string(i) + "\";\n";
    d.config += "\tweapons[] = {\"Gun\", \"Launcher\", \"Horn\"};\n";
    d.config += "\tdamage[] = {0.1, 0.25, 0.5, 1.0};\n";
    d.config += "\tclass Turret { elevation = 15; limits[] = {{-30, 30}, {0, 60}}; };\n};\n";
    if (i > 0) d.json += ",";
    d.json += "\n\"" + name + "\" :\n{\n\t\"base\" : \"" + base + "\",\n\t\"scope\" : 2,\n\t\"armor\" : " +
              std::to_string(i % 500) + ".5,\n\t\"displayName\" : \"Vehicle number " + std::to_string(i) +
              "\",\n\t\"weapons\" : [\"Gun\", \"Launcher\", \"Horn\"],\n\t\"damage\" : [0.1, 0.25, 0.5, 1.0],\n"
              "\t\"Turret\" : { \"elevation\" : 15, \"limits\" : [[-30, 30], [0, 60]] }\n}";
  }
  d.json += "}";
  // Equal bytes: the shorter document is padded with whitespace, which both skip.
  if (d.json.size() < d.config.size()) d.json.append(d.config.size() - d.json.size(), ' ');
  if (d.config.size() < d.json.size()) d.config.append(d.json.size() - d.config.size(), '\n');
  return d;
}

constexpr size_t kModTree = 20u << 20;
constexpr size_t kMission = 1u << 20;

constexpr size_t kVaried = 5u << 20;

const Documents& GetDocuments(size_t size) {
  if (size == kVaried) {
    static const Documents varied = [] {
      varied_tree::Documents v = varied_tree::Make(kVaried);
      return Documents{std::move(v.config), std::move(v.json)};
    }();
    return varied;
  }
  if (size == kMission) {
    static const Documents mission = MakeDocuments(kMission);
    return mission;
  }
  static const Documents tree = MakeDocuments(kModTree);
  return tree;
}

void OursConfigParse(benchmark::State& state, size_t size) {
  const std::string& text = GetDocuments(size).config;
  for (auto _ : state) {
    ParamFile file;
    QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
    QIPreprocessedStream in(&source);
    file.SetName("bench.cpp");
    const int result = file.ParseStream(in);
    if (result != 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(file.GetEntryCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void PeerConfigParse(benchmark::State& state, size_t size) {
  const std::string& json = GetDocuments(size).json;
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError()) state.SkipWithError("json parse failed");
    benchmark::DoNotOptimize(doc.MemberCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(json.size()));
}

void BM_Ours_ConfigParse20M(benchmark::State& state) { OursConfigParse(state, kModTree); }
void BM_Peer_ConfigParse20M(benchmark::State& state) { PeerConfigParse(state, kModTree); }
void BM_Ours_ConfigParse1M(benchmark::State& state) { OursConfigParse(state, kMission); }
void BM_Peer_ConfigParse1M(benchmark::State& state) { PeerConfigParse(state, kMission); }
void BM_Ours_ConfigParseVaried(benchmark::State& state) { OursConfigParse(state, kVaried); }
void BM_Peer_ConfigParseVaried(benchmark::State& state) { PeerConfigParse(state, kVaried); }
}  // namespace

BENCHMARK(BM_Ours_ConfigParse20M)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Peer_ConfigParse20M)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Ours_ConfigParse1M)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_Peer_ConfigParse1M)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_Ours_ConfigParseVaried)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Peer_ConfigParseVaried)->Unit(benchmark::kMillisecond)->MinTime(1.0);
