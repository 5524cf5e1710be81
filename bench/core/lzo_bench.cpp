// Our LZO1X stream decoder against the library's lzo1x_decompress_safe on the same blocks.
// Throughput is counted in decompressed bytes. Both check the produced length on every run and
// the decoded bytes after the last. Inputs: text-like, noise, long runs and texture-like (32-bit
// pixels with tile rows, and 16-bit gradients with noisy low bits).

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <cstdint>
#include <vector>

#include "core/io/lzo_decoder.hpp"
#include "core/io/qi_stream.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// kind 0: text-like (repeated words with noise), 1: noise, 2: long runs, 3: texture-like
// (32-bit pixels of 256 x 1024: smooth gradients with low-bit noise, an opaque alpha, and every
// eighth row a copy of a tile row, as painted terrain and camouflage textures are).
// kind 4: 16-bit pixels (R5G6B5) of 1024 x 1024 in smooth gradients whose low bit of every
// channel is noise, as dithered and scanned 16-bit textures are: short matches between literals.
Bytes MakeData(int kind, size_t n) {
  Bytes b(n);
  if (kind == 4) {
    uint32_t x = 4711;
    const size_t width = 1024;
    for (size_t i = 0; i + 2 <= n; i += 2) {
      const size_t pixel = i / 2, px = pixel % width, py = pixel / width;
      x = x * 1664525u + 1013904223u;
      const uint32_t r = ((px / 32 + py / 64) & 31) ^ ((x >> 29) & 1);
      const uint32_t g = (((px + py) / 24) & 63) ^ ((x >> 27) & 1);
      const uint32_t bl = ((py / 32) & 31) ^ ((x >> 25) & 1);
      const uint32_t v = r << 11 | g << 5 | bl;
      b[i] = static_cast<uint8_t>(v);
      b[i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return b;
  }
  if (kind == 3) {
    uint32_t x = 99;
    const size_t width = 256;
    for (size_t i = 0; i + 4 <= n; i += 4) {
      const size_t pixel = i / 4, px = pixel % width, py = pixel / width;
      x = x * 1664525u + 1013904223u;
      const uint32_t noise = (x >> 28) & 3;
      const size_t source = (py % 8 == 7) ? (px % 32) + width * (py & ~static_cast<size_t>(31)) : pixel;
      b[i + 0] = static_cast<uint8_t>(((source % width) / 2 + (source / width) / 8 + noise) & 0xFF);
      b[i + 1] = static_cast<uint8_t>((96 + (source / width) / 16 + noise) & 0xFF);
      b[i + 2] = static_cast<uint8_t>((40 + ((source % width) ^ (source / width)) / 8) & 0xFF);
      b[i + 3] = 0xFF;
    }
    return b;
  }
  uint32_t x = 1234;
  static const char words[] = "class CfgVehicles { model = \"tank.p3d\"; armor = 800; }; ";
  for (size_t i = 0; i < n; i++) {
    x = x * 1664525u + 1013904223u;
    if (kind == 0)
      b[i] = (x >> 29) == 0 ? static_cast<uint8_t>(x >> 20) : static_cast<uint8_t>(words[(i + (i >> 9)) % (sizeof(words) - 1)]);
    else if (kind == 1)
      b[i] = static_cast<uint8_t>(x >> 24);
    else
      b[i] = static_cast<uint8_t>((i >> 12) & 0xFF);
  }
  return b;
}

struct Block {
  Bytes raw;
  Bytes packed;
};

const Block& GetBlock(int kind) {
  static Block blocks[5];
  Block& b = blocks[kind];
  if (b.raw.empty()) {
    lzo_init();
    b.raw = MakeData(kind, kind == 4 ? 2 << 20 : 1 << 20);
    b.packed.resize(b.raw.size() + b.raw.size() / 16 + 67);
    std::vector<uint8_t> work(LZO1X_999_MEM_COMPRESS);
    lzo_uint size = b.packed.size();
    lzo1x_999_compress(b.raw.data(), b.raw.size(), b.packed.data(), &size, work.data());
    b.packed.resize(size);
  }
  return b;
}

void OursDecode(benchmark::State& state, int kind) {
  const Block& b = GetBlock(kind);
  Bytes out(b.raw.size());
  for (auto _ : state) {
    QIStrStream in(b.packed.data(), static_cast<uint32_t>(b.packed.size()));
    uint32_t produced = 0;
    const int result = Lzo1xDecodeStream(in, out.data(), static_cast<uint32_t>(out.size()), produced);
    if (result != 0 || produced != b.raw.size() || in.fail()) state.SkipWithError("wrong length produced");
    benchmark::DoNotOptimize(out.data());
  }
  if (out != b.raw) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.raw.size()));
}

void PeerDecode(benchmark::State& state, int kind) {
  const Block& b = GetBlock(kind);
  Bytes out(b.raw.size());
  for (auto _ : state) {
    lzo_uint size = out.size();
    const int result = lzo1x_decompress_safe(b.packed.data(), b.packed.size(), out.data(), &size, nullptr);
    if (result != LZO_E_OK || size != b.raw.size()) state.SkipWithError("wrong length produced");
    benchmark::DoNotOptimize(out.data());
  }
  if (out != b.raw) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.raw.size()));
}

void BM_Ours_LzoText(benchmark::State& s) { OursDecode(s, 0); }
void BM_Peer_LzoText(benchmark::State& s) { PeerDecode(s, 0); }
void BM_Ours_LzoNoise(benchmark::State& s) { OursDecode(s, 1); }
void BM_Peer_LzoNoise(benchmark::State& s) { PeerDecode(s, 1); }
void BM_Ours_LzoRuns(benchmark::State& s) { OursDecode(s, 2); }
void BM_Peer_LzoRuns(benchmark::State& s) { PeerDecode(s, 2); }
void BM_Ours_LzoTexture(benchmark::State& s) { OursDecode(s, 3); }
void BM_Peer_LzoTexture(benchmark::State& s) { PeerDecode(s, 3); }
void BM_Ours_LzoTexture16(benchmark::State& s) { OursDecode(s, 4); }
void BM_Peer_LzoTexture16(benchmark::State& s) { PeerDecode(s, 4); }

}  // namespace

BENCHMARK(BM_Ours_LzoText);
BENCHMARK(BM_Peer_LzoText);
BENCHMARK(BM_Ours_LzoNoise);
BENCHMARK(BM_Peer_LzoNoise);
BENCHMARK(BM_Ours_LzoRuns);
BENCHMARK(BM_Peer_LzoRuns);
BENCHMARK(BM_Ours_LzoTexture);
BENCHMARK(BM_Peer_LzoTexture);
BENCHMARK(BM_Ours_LzoTexture16);
BENCHMARK(BM_Peer_LzoTexture16);
