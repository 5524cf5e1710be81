// Reading files that hold very many named items, at 10,000 and at 100,000 of them, so that the
// pair shows how the time grows (a reader that is linear in its file takes about ten times as
// long for ten times the items):
//   - a binary model level with that many distinct properties;
//   - an editable model level with that many "#Property#" tags;
//   - a binarized skeleton of that many bones, each the child of the one before (the deepest
//     hierarchy there is);
//   - the same skeleton as a skeleton class of the configuration (the class parsed beforehand);
//   - a chain of that many skeleton classes, each inheriting the next one and adding one bone;
//   - the configuration chain of a model 10,000 folders deep (no configuration files exist).
// The peer does the least any reader of these names does: it puts the same names (and parents)
// into a std::unordered_map, from the same bytes in memory.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "model/editable/model_config.hpp"
#include "model/lod_shape.hpp"
#include "model/skeleton_source.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

class Silence {
public:
  Silence() : previous_(GFrameFunctions) { GFrameFunctions = &silent_; }
  ~Silence() { GFrameFunctions = previous_; }

private:
  SilentFrameFunctions silent_;
  AppFrameFunctions* previous_;
};

struct Bytes {
  std::vector<uint8_t> data;
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
  }
  void Int(int32_t v) { Raw(&v, 4); }
  void Float(float v) { Raw(&v, 4); }
  void Byte(uint8_t v) { Raw(&v, 1); }
  void Floats(std::initializer_list<float> v) {
    for (float x : v) Float(x);
  }
  void Text(const std::string& s) { Raw(s.c_str(), s.size() + 1); }
  void Patch(size_t at, int32_t v) { std::memcpy(&data[at], &v, 4); }
};

// Appended rather than joined with +, which g++ 12 misreads as an overlapping copy.
std::string Name(const char* prefix, int i) {
  std::string name(prefix);
  name += std::to_string(i);
  return name;
}

// A version 52 model of one loaded level: one triangle and n properties "p<i>" = "v<i>".
Bytes BinaryModel(int n) {
  Bytes m;
  m.Raw("ODOL", 4);
  m.Int(52);
  m.Int(1);
  m.Float(1.0f);
  m.Int(0), m.Float(2), m.Float(2), m.Int(0), m.Int(0), m.Int(0x100);
  m.Floats({0, 0, 0}), m.Int(int32_t(0xFF808080)), m.Int(int32_t(0xFF909090)), m.Float(0);
  for (int k = 0; k < 2; k++) m.Floats({0, 0, 0, 1, 1, 1});
  m.Floats({0, 0, 0, 0, 0, 0, 0, 0, 0}), m.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1});
  m.Raw("\0\0\1\1", 4);
  m.Floats({0, 0, 0, 0, 0, 0});
  m.Byte(0), m.Int(0), m.Byte(0), m.Float(3.4028235e38f), m.Byte(0), m.Byte(0);  // no skeleton
  m.Byte(4), m.Int(0), m.Floats({1000, 0.001f, 200, 0.005f});
  for (int k = 0; k < 12; k++) m.Byte(0xFF);
  m.Int(1), m.Byte(0), m.Raw("house\0building\0", 15), m.Byte(0), m.Int(0), m.Byte(0);
  const size_t table = m.data.size();
  m.Int(0), m.Int(0), m.Byte(1);
  const int32_t start = int32_t(m.data.size());
  // The level block: no proxies or bone maps, 3 vertices, hints, bounds.
  m.Int(0), m.Int(0), m.Int(0), m.Int(3), m.Float(1.0f), m.Int(0x100), m.Int(0);
  m.Floats({0, 0, 0, 1, 1, 1, 0.5f, 0.5f, 0.5f, 1.0f});
  m.Int(0), m.Int(0), m.Int(0), m.Int(0);  // textures, materials, point maps
  const uint16_t face[3] = {0, 1, 2};
  m.Int(1), m.Int(8), m.Raw("\0\0", 2), m.Byte(3), m.Raw(face, 6);
  m.Int(1), m.Int(0), m.Int(8), m.Int(0), m.Int(0), m.Int(0), m.Raw("\xff\xff", 2), m.Int(0), m.Int(-1);
  m.Byte(0), m.Int(1), m.Float(1.0f);
  m.Int(0);  // selections
  m.Int(n);
  for (int i = 0; i < n; i++) m.Text(Name("p", i)), m.Text(Name("v", i));
  m.Int(0), m.Int(int32_t(0xFF808080)), m.Int(int32_t(0xFF909090)), m.Int(0), m.Byte(0);
  const size_t sizeAt = m.data.size();
  m.Int(0);
  m.Int(3), m.Byte(1), m.Int(0);  // clip flags, condensed
  m.Floats({0, 0, 1, 1}), m.Int(3), m.Byte(1), m.Int(0);
  m.Int(1);
  m.Int(3), m.Floats({0, 0, 0, 1, 0, 0, 0, 0, 1});
  m.Int(3), m.Byte(1), m.Int(0);
  m.Int(0), m.Int(0), m.Int(0);
  m.Patch(sizeAt, int32_t(m.data.size() - sizeAt));
  m.Patch(table, start);
  m.Patch(table + 4, int32_t(m.data.size()));
  return m;
}

// An editable level of one triangle and n "#Property#" tags (64-byte name and value fields).
Bytes EditableModel(int n) {
  Bytes m;
  m.Raw("T3DM", 4), m.Int(28), m.Int(0x100), m.Int(3), m.Int(1), m.Int(1), m.Int(0);
  m.Floats({0, 0, 0}), m.Int(0), m.Floats({1, 0, 0}), m.Int(0), m.Floats({0, 0, 1}), m.Int(0);
  m.Floats({0, 1, 0});
  m.Int(3);
  for (int k = 0; k < 4; k++) m.Int(k < 3 ? k : 0), m.Int(0), m.Float(0), m.Float(0);
  m.Int(0), m.Byte(0), m.Byte(0);
  m.Raw("TAGG", 4);
  for (int i = 0; i < n; i++) {
    m.Byte(1), m.Text("#Property#"), m.Int(128);
    char fields[128] = {};
    std::snprintf(fields, 64, "p%d", i);
    std::snprintf(fields + 64, 64, "v%d", i);
    m.Raw(fields, 128);
  }
  m.Byte(1), m.Text("#EndOfFile#"), m.Int(0);
  m.Float(1.0f);
  return m;
}

// The binarized skeleton: the discrete byte, the count, {bone, parent} pairs, the extra name.
Bytes BinarySkeleton(int n) {
  Bytes m;
  m.Byte(1);
  m.Int(n);
  for (int i = 0; i < n; i++) m.Text(Name("b", i)), m.Text(i > 0 ? Name("b", i - 1) : std::string());
  m.Text("");
  return m;
}

std::string SkeletonClass(int n) {
  std::string text = "class Skeletons { class Long { isDiscrete = 1; skeletonBones[] = {";
  for (int i = 0; i < n; i++) {
    text += (i > 0 ? ",\"" : "\"") + Name("b", i) + "\",\"" + (i > 0 ? Name("b", i - 1) : std::string()) + "\"";
  }
  return text + "}; }; };";
}

void LoadModel(benchmark::State& state, const Bytes& file, int properties) {
  const Silence silence;
  for (auto _ : state) {
    QIStrStream in(file.data.data(), static_cast<uint32_t>(file.data.size()));
    Ref<LODShape> model = new LODShape;
    if (!model->Load(in, "many.t3d", false) || model->GetLevelLocked(0)->Properties().Size() < properties) {
      state.SkipWithError("the model did not load");
      break;
    }
    benchmark::DoNotOptimize(model.GetRef());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * properties);
}

// The peer: the same strings, each NUL-ended, into a map from name to value.
void PeerPairs(benchmark::State& state, const std::vector<std::string>& names, const std::vector<std::string>& values) {
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> map;
    for (size_t i = 0; i < names.size(); i++) map[names[i]] = values[i];
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

void PeerInput(int n, const char* a, const char* b, std::vector<std::string>& names, std::vector<std::string>& values,
               bool chain) {
  for (int i = 0; i < n; i++) {
    names.push_back(Name(a, i));
    values.push_back(chain ? (i > 0 ? Name(a, i - 1) : std::string()) : Name(b, i));
  }
}

void BM_Ours_BinaryProperties(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  LoadModel(state, BinaryModel(n), n);
}
BENCHMARK(BM_Ours_BinaryProperties)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Ours_EditableTags(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  LoadModel(state, EditableModel(n), n);
}
BENCHMARK(BM_Ours_EditableTags)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Peer_Properties(benchmark::State& state) {
  std::vector<std::string> names, values;
  PeerInput(static_cast<int>(state.range(0)), "p", "v", names, values, false);
  PeerPairs(state, names, values);
}
BENCHMARK(BM_Peer_Properties)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Ours_BinarySkeleton(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Bytes file = BinarySkeleton(n);
  const Silence silence;
  for (auto _ : state) {
    QIStrStream in(file.data.data(), static_cast<uint32_t>(file.data.size()));
    SerializeBinStream f(&in);
    f.SetVersion(52);
    Ref<SkeletonSource> source = new SkeletonSource("long", f);
    if (source->NBones() != n) {
      state.SkipWithError("the skeleton did not load");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_Ours_BinarySkeleton)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Parses the config text once, then times building skeleton `name` of `n` bones from its
// "Skeletons" class.
void LoadConfigSkeleton(benchmark::State& state, const std::string& text, const char* name, int n) {
  ParamFile config;
  QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
  config.ParseStream(source);
  const ParamEntryPtr list = config.FindEntry("Skeletons");
  const Silence silence;
  for (auto _ : state) {
    Ref<SkeletonSource> skeleton = new SkeletonSource(list.GetPointer(), name);
    if (skeleton->NBones() != n) {
      state.SkipWithError("the skeleton did not load");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_Ours_ConfigSkeleton(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  LoadConfigSkeleton(state, SkeletonClass(n), "Long", n);
}
BENCHMARK(BM_Ours_ConfigSkeleton)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Skeleton classes "s0" to "s<n-1>", each inheriting the next one's bones and adding one.
std::string SkeletonChain(int n) {
  std::string text = "class Skeletons {";
  for (int i = n - 1; i >= 0; i--) {
    text += " class " + Name("s", i) + " { isDiscrete = 1; skeletonInherit = \"";
    text += (i + 1 < n ? Name("s", i + 1) : std::string()) + "\"; skeletonBones[] = {\"" + Name("b", i) + "\",\"";
    text += (i + 1 < n ? Name("b", i + 1) : std::string()) + "\"}; };";
  }
  return text + " };";
}

void BM_Ours_SkeletonChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  LoadConfigSkeleton(state, SkeletonChain(n), "s0", n);
}
BENCHMARK(BM_Ours_SkeletonChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Peer_SkeletonChain(benchmark::State& state) {
  std::vector<std::string> names, parents;
  PeerInput(static_cast<int>(state.range(0)), "b", "", names, parents, true);
  PeerPairs(state, names, parents);
}
BENCHMARK(BM_Peer_SkeletonChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Peer_Bones(benchmark::State& state) {
  std::vector<std::string> names, parents;
  PeerInput(static_cast<int>(state.range(0)), "b", "", names, parents, true);
  PeerPairs(state, names, parents);
}
BENCHMARK(BM_Peer_Bones)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The peer of the deep path: the folders' prefixes found by one scan of the path.
std::string DeepPath() {
  std::string path;
  for (int i = 0; i < 10000; i++) path += "f\\";
  return path + "tank.t3d";
}

void BM_Ours_ModelConfigDeepPath10k(benchmark::State& state) {
  const std::string path = DeepPath();
  const Silence silence;
  for (auto _ : state) {
    ModelConfig config(path.c_str(), nullptr);
    benchmark::DoNotOptimize(config.GetEntryCount());
  }
}
BENCHMARK(BM_Ours_ModelConfigDeepPath10k)->Unit(benchmark::kMillisecond);

void BM_Peer_ModelConfigDeepPath10k(benchmark::State& state) {
  const std::string path = DeepPath();
  for (auto _ : state) {
    std::vector<size_t> folders;
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) folders.push_back(at);
    benchmark::DoNotOptimize(folders.data());
  }
}
BENCHMARK(BM_Peer_ModelConfigDeepPath10k)->Unit(benchmark::kMillisecond);

}  // namespace
