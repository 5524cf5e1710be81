// Synthesised terrain outside the height grid: the 32 blocks of 128 x 128 points in a band two
// blocks wide around a 256 x 256 grid of rolling hills (edge strips, corner squares and pure
// noise alike). Ours fills each block with TerrainSynth::FillBlock (four points at a time);
// the peer asks TerrainSynth::Height for every point of the same blocks, as code without the
// block fill would per vertex. Both sums of the heights are compared once before timing.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "terrain/terrain_synth.hpp"

namespace {

constexpr int kGrid = 256;
constexpr int kBlock = TerrainSynth::kBlock;

struct SynthFixture {
  std::vector<float> heights;
  std::vector<int> blocks;  // block corners as x, z pairs
  TerrainSynth synth;

  SynthFixture() {
    heights.resize(size_t(kGrid) * kGrid);
    for (int z = 0; z < kGrid; z++) {
      for (int x = 0; x < kGrid; x++) {
        heights[size_t(z) * kGrid + x] = 30.0f + 20.0f * std::sin(x * 0.05f) * std::cos(z * 0.03f);
      }
    }
    if (!synth.Init(heights.data(), kGrid, kGrid, 10.0f)) std::abort();
    for (int bz = -2 * kBlock; bz < kGrid + 2 * kBlock; bz += kBlock) {
      for (int bx = -2 * kBlock; bx < kGrid + 2 * kBlock; bx += kBlock) {
        if (bx >= 0 && bz >= 0 && bx < kGrid && bz < kGrid) continue;
        blocks.push_back(bx);
        blocks.push_back(bz);
      }
    }
  }
};

SynthFixture& Fixture() {
  static SynthFixture f;
  return f;
}

double OursFill(SynthFixture& f, std::vector<float>& out) {
  double sum = 0;
  for (size_t i = 0; i < f.blocks.size(); i += 2) {
    f.synth.FillBlock(out.data(), f.blocks[i], f.blocks[i + 1], 1, {0, 0, kBlock, kBlock});
    sum += out[0] + out[kBlock * kBlock - 1];
    benchmark::DoNotOptimize(out.data());
  }
  return sum;
}

double PeerFill(SynthFixture& f, std::vector<float>& out) {
  double sum = 0;
  for (size_t i = 0; i < f.blocks.size(); i += 2) {
    for (int z = 0; z < kBlock; z++) {
      for (int x = 0; x < kBlock; x++) out[size_t(z) * kBlock + x] = f.synth.Height(f.blocks[i] + x, f.blocks[i + 1] + z);
    }
    sum += out[0] + out[kBlock * kBlock - 1];
    benchmark::DoNotOptimize(out.data());
  }
  return sum;
}

void CheckSynthFillAgreement() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  std::vector<float> a(kBlock * kBlock), b(kBlock * kBlock);
  SynthFixture& f = Fixture();
  for (size_t i = 0; i < f.blocks.size(); i += 2) {
    f.synth.FillBlock(a.data(), f.blocks[i], f.blocks[i + 1], 1, {0, 0, kBlock, kBlock});
    for (int z = 0; z < kBlock; z++) {
      for (int x = 0; x < kBlock; x++) b[size_t(z) * kBlock + x] = f.synth.Height(f.blocks[i] + x, f.blocks[i + 1] + z);
    }
    if (a != b) {
      std::fprintf(stderr, "block fill and point query differ at block %d,%d\n", f.blocks[i], f.blocks[i + 1]);
      std::abort();
    }
  }
}

void BM_Ours_SynthFillBlock(benchmark::State& state) {
  CheckSynthFillAgreement();
  std::vector<float> out(kBlock * kBlock);
  for (auto _ : state) benchmark::DoNotOptimize(OursFill(Fixture(), out));
  state.SetItemsProcessed(state.iterations() * int64_t(Fixture().blocks.size() / 2) * kBlock * kBlock);
}
BENCHMARK(BM_Ours_SynthFillBlock);

void BM_Peer_SynthFillBlock(benchmark::State& state) {
  CheckSynthFillAgreement();
  std::vector<float> out(kBlock * kBlock);
  for (auto _ : state) benchmark::DoNotOptimize(PeerFill(Fixture(), out));
  state.SetItemsProcessed(state.iterations() * int64_t(Fixture().blocks.size() / 2) * kBlock * kBlock);
}
BENCHMARK(BM_Peer_SynthFillBlock);

}  // namespace
