// Loading one large configuration tree (about 20 MiB of text: thousands of classes with
// values, arrays, nested classes and inheritance) from its text form (preprocessed stream over
// memory) and from its binarized form (version 8 over memory). The figure to compare is the
// time per load of the same tree; freeing the tree afterwards is not timed. The pair is named
// Ours (binarized load) and Peer (our own text parse of the same tree), so that the ratio says
// how many times faster the binarized form loads. BinLoadVaried: the same on the varied tree of
// 5 MiB of varied_tree.hpp (classes of many shapes, values of every kind).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "config/files/param_file.hpp"
#include "config/preprocessor/preprocessor.hpp"
#include "config/tree/service_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "varied_tree.hpp"

namespace {
constexpr size_t kTargetSize = 20u << 20;

struct Forms {
  std::string text;
  std::string bin;
};

int ParseText(ParamFile& file, const std::string& text) {
  QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
  QIPreprocessedStream in(&source);
  file.SetName("bench.cpp");
  return file.ParseStream(in);
}

const Forms& GetForms() {
  static const Forms forms = [] {
    Forms f;
    f.text.reserve(kTargetSize + 4096);
    for (int i = 0; f.text.size() < kTargetSize; i++) {
      const std::string name = "Class" + std::to_string(i);
      const std::string base = i > 0 ? "Class" + std::to_string(i - 1) : std::string();
      f.text += "class " + name + (base.empty() ? "" : " : " + base) + "\n{\n";
      f.text += "\tscope = 2;\n\tarmor = " + std::to_string(i % 500) + ".5;\n";
      f.text += "\tdisplayName = \"Vehicle number " + std::to_string(i) + "\";\n";
      f.text += "\tweapons[] = {\"Gun\", \"Launcher\", \"Horn\"};\n";
      f.text += "\tdamage[] = {0.1, 0.25, 0.5, 1.0};\n";
      f.text += "\tclass Turret { elevation = 15; limits[] = {{-30, 30}, {0, 60}}; };\n};\n";
    }
    ParamFile file;
    if (ParseText(file, f.text) != 0) return f;
    QOStrStream out;
    if (file.SaveBinStream(out)) f.bin.assign(out.str(), out.pcount());
    return f;
  }();
  return forms;
}

Forms Binarized(std::string text) {
  Forms f;
  f.text = std::move(text);
  ParamFile file;
  if (ParseText(file, f.text) != 0) return f;
  QOStrStream out;
  if (file.SaveBinStream(out)) f.bin.assign(out.str(), out.pcount());
  return f;
}

const Forms& GetVariedForms() {
  static const Forms forms = Binarized(varied_tree::Make(5u << 20).config);
  return forms;
}

void TextLoad(benchmark::State& state, const Forms& forms) {
  const std::string& text = forms.text;
  for (auto _ : state) {
    auto owned = std::make_unique<ParamFile>();
    ParamFile& file = *owned;
    if (ParseText(file, text) != 0) state.SkipWithError("text parse failed");
    benchmark::DoNotOptimize(file.GetEntryCount());
    // Freeing the tree is not part of loading it.
    state.PauseTiming();
    owned.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BinaryLoad(benchmark::State& state, const Forms& forms) {
  const std::string& bin = forms.bin;
  if (bin.empty()) {
    state.SkipWithError("no binarized form");
    return;
  }
  for (auto _ : state) {
    auto owned = std::make_unique<ParamFile>();
    ParamFile& file = *owned;
    QIStrStream in(bin.data(), static_cast<uint32_t>(bin.size()));
    file.SetName("bench.bin");
    if (file.ParseBinStream(in) != 0) state.SkipWithError("binarized read failed");
    benchmark::DoNotOptimize(file.GetEntryCount());
    // Freeing the tree is not part of loading it.
    state.PauseTiming();
    owned.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bin.size()));
  state.counters["bytes"] = static_cast<double>(bin.size());
}

void BM_Peer_BinLoadVaried(benchmark::State& state) { TextLoad(state, GetVariedForms()); }
void BM_Ours_BinLoadVaried(benchmark::State& state) { BinaryLoad(state, GetVariedForms()); }

void BM_Peer_BinLoad(benchmark::State& state) {
  const std::string& text = GetForms().text;
  for (auto _ : state) {
    auto owned = std::make_unique<ParamFile>();
    ParamFile& file = *owned;
    if (ParseText(file, text) != 0) state.SkipWithError("text parse failed");
    benchmark::DoNotOptimize(file.GetEntryCount());
    // Freeing the tree is not part of loading it.
    state.PauseTiming();
    owned.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_Ours_BinLoad(benchmark::State& state) {
  const std::string& bin = GetForms().bin;
  if (bin.empty()) {
    state.SkipWithError("no binarized form");
    return;
  }
  for (auto _ : state) {
    auto owned = std::make_unique<ParamFile>();
    ParamFile& file = *owned;
    QIStrStream in(bin.data(), static_cast<uint32_t>(bin.size()));
    file.SetName("bench.bin");
    if (file.ParseBinStream(in) != 0) state.SkipWithError("binarized read failed");
    benchmark::DoNotOptimize(file.GetEntryCount());
    // Freeing the tree is not part of loading it.
    state.PauseTiming();
    owned.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bin.size()));
  state.counters["bytes"] = static_cast<double>(bin.size());
}
// The same two loads from files, as the game reads them: the text through the preprocessor,
// the binarized form directly.
struct FileForms {
  std::string folder;
  std::string text;
  std::string bin;
  FileForms() {
    folder = (std::filesystem::temp_directory_path() / ("param_load_bench_" + std::to_string(std::random_device()()))).string();
    std::filesystem::create_directories(folder);
    text = folder + "/bench.cpp";
    bin = folder + "/bench.bin";
    std::ofstream(text, std::ios::binary) << GetForms().text;
    std::ofstream(bin, std::ios::binary) << GetForms().bin;
  }
  ~FileForms() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const FileForms& GetFileForms() {
  static const FileForms forms;
  return forms;
}

void BM_Peer_BinLoadFile(benchmark::State& state) {
  CPreprocessorFunctions preprocessor;
  PreprocessorFunctions* previous = SetPreprocessorFunctions(&preprocessor);
  const std::string& name = GetFileForms().text;
  for (auto _ : state) {
    auto owned = std::make_unique<ParamFile>();
    ParamFile& file = *owned;
    if (file.Parse(name.c_str()) != 0) state.SkipWithError("text parse failed");
    benchmark::DoNotOptimize(file.GetEntryCount());
    // Freeing the tree is not part of loading it.
    state.PauseTiming();
    owned.reset();
    state.ResumeTiming();
  }
  SetPreprocessorFunctions(previous);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(GetForms().text.size()));
}

void BM_Ours_BinLoadFile(benchmark::State& state) {
  const std::string& name = GetFileForms().bin;
  for (auto _ : state) {
    auto owned = std::make_unique<ParamFile>();
    ParamFile& file = *owned;
    if (file.ParseBin(name.c_str()) != 0) state.SkipWithError("binarized read failed");
    benchmark::DoNotOptimize(file.GetEntryCount());
    // Freeing the tree is not part of loading it.
    state.PauseTiming();
    owned.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(GetForms().bin.size()));
}
}  // namespace

BENCHMARK(BM_Peer_BinLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Ours_BinLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Peer_BinLoadFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Ours_BinLoadFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Peer_BinLoadVaried)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Ours_BinLoadVaried)->Unit(benchmark::kMillisecond)->MinTime(1.0);
