// Loading a world's object cells: every cell of a 32 x 32 grid of 50 m cells holds 64 object
// records (65,536 objects, 3.5 MiB of records in the world file's layout: int32 file id, int32
// model index, 12 float32 transform, int32 shape parameter), read from an in-memory stream.
// Ours: each cell is used once (its records read, its objects created with their static ids and
// filed, the list's bounds and order rebuilt; the released list goes to the cache), then the
// cache lets every list go (the objects are unloaded), so each iteration loads the whole world
// again. The peer copies the same bytes with memcpy. Both count objects.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr int kGrid = 32;
constexpr float kCell = 50.0f;
constexpr int kPerCell = 64;
constexpr int kObjects = kGrid * kGrid * kPerCell;

// The records of each cell in row-major cell order; a cell's range ends where the next begins.
class MemorySource : public LandscapeObjectSource {
public:
  MemorySource() {
    int32_t fileId = 0;
    for (int z = 0; z < kGrid; z++) {
      for (int x = 0; x < kGrid; x++) {
        offsets_.push_back(static_cast<int64_t>(bytes_.size()));
        for (int i = 0; i < kPerCell; i++) {
          const float px = (static_cast<float>(x) + (i % 8) / 8.0f) * kCell;
          const float pz = (static_cast<float>(z) + (i / 8) / 8.0f) * kCell;
          const int32_t head[2] = {fileId++, 0};
          const float t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, px, 0, pz};
          const int32_t param = 2;
          Put(head, sizeof(head));
          Put(t, sizeof(t));
          Put(&param, sizeof(param));
        }
      }
    }
    offsets_.push_back(static_cast<int64_t>(bytes_.size()));
    stream_.Init(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
  }
  bool GetCellRange(int x, int z, int64_t& start, int64_t& end) const override {
    if (x < 0 || z < 0 || x >= kGrid || z >= kGrid) return false;
    start = offsets_[static_cast<size_t>(z * kGrid + x)];
    end = offsets_[static_cast<size_t>(z * kGrid + x + 1)];
    return true;
  }
  int ModelCount() const override { return 1; }
  RStringCT ModelName(int) const override { return RStringCT(); }
  QIStream& Stream() override { return stream_; }
  int Version() const override { return 24; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
  void Put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  std::vector<uint8_t> bytes_;
  std::vector<int64_t> offsets_;
  QIStrStream stream_;
};

void BM_Ours_ObjectCellLoad(benchmark::State& state) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(kGrid, kCell);
  Ref<MemorySource> source(new MemorySource);
  land.SetObjectSource(source);
  for (auto _ : state) {
    int loaded = 0;
    for (int z = 0; z < kGrid; z++) {
      for (int x = 0; x < kGrid; x++) loaded += land.UseObjects(x, z, 0).Size();
    }
    if (loaded != kObjects) state.SkipWithError("not every object was loaded");
    land.ReleaseCachedObjectLists(kGrid * kGrid);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_Ours_ObjectCellLoad)->Unit(benchmark::kMillisecond);

void BM_Peer_ObjectCellLoad(benchmark::State& state) {
  MemorySource source;
  const std::vector<uint8_t>& bytes = source.Bytes();
  std::vector<uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_Peer_ObjectCellLoad)->Unit(benchmark::kMillisecond);

}  // namespace
