// The boat's stop search in open sea: a boat in the middle of a 1024 x 1024 terrain grid of 10 m
// cells, all below the sea, searches its 50 rings (500 m) for land and finds none. Against a
// plain scan of the same square of cells, row by row, with the same land test.

#include <benchmark/benchmark.h>

#include <vector>

#include "sim/vehicles/ship/ship_stop.hpp"

namespace {

constexpr int kGrid = 1024;
constexpr float kCell = 10.0f;
constexpr float kSea = 0.0f;

const std::vector<float>& OpenSea() {
  static const std::vector<float> heights(static_cast<size_t>(kGrid) * kGrid, -20.0f);
  return heights;
}

void BM_Ours_ShipStopSearch(benchmark::State& state) {
  const std::vector<float>& h = OpenSea();
  const auto height = [&h](int x, int z) { return h[static_cast<size_t>(z) * kGrid + x]; };
  for (auto _ : state) {
    const ShipStopCell cell = FindShipStopCell(kGrid, kCell, kSea, 5125.0f, 5125.0f, height);
    benchmark::DoNotOptimize(cell);
  }
}
BENCHMARK(BM_Ours_ShipStopSearch)->Unit(benchmark::kMicrosecond);

void BM_Peer_ShipStopSearch(benchmark::State& state) {
  const std::vector<float>& h = OpenSea();
  const int ix = 512, iz = 512, rings = 50;
  for (auto _ : state) {
    bool found = false;
    for (int j = iz - rings; j <= iz + rings && !found; j++) {
      for (int i = ix - rings; i <= ix + rings; i++) {
        if (i < 0 || j < 0 || i + 1 >= kGrid || j + 1 >= kGrid) continue;
        const float mean = (h[static_cast<size_t>(j + 1) * kGrid + i] + h[static_cast<size_t>(j) * kGrid + i + 1]) * 0.5f;
        if (mean >= kSea) {
          found = true;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_Peer_ShipStopSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
