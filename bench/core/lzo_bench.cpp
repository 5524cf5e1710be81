// Our LZO1X stream decoder against the library's lzo1x_decompress_safe on the same blocks.
// Throughput is counted in decompressed bytes. Both check the produced length on every run and
// the decoded bytes after the last.

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <cstdint>
#include <vector>

#include "core/io/lzo_decoder.hpp"
#include "core/io/qi_stream.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// kind 0: text-like (repeated words with noise), 1: noise, 2: long runs.
Bytes MakeData(int kind, size_t n) {
  Bytes b(n);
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
  static Block blocks[3];
  Block& b = blocks[kind];
  if (b.raw.empty()) {
    lzo_init();
    b.raw = MakeData(kind, 1 << 20);
    b.packed.resize(b.raw.size() + b.raw.size() / 16 + 67);
    std::vector<uint8_t> work(LZO1X_999_MEM_COMPRESS);
    lzo_uint size = b.packed.size();
    lzo1x_999_compress(b.raw.data(), b.raw.size(), b.packed.data(), &size, work.data());
    b.packed.resize(size);
  }
  return b;
}

void BM_Lzo1xDecodeStream(benchmark::State& state) {
  const Block& b = GetBlock(static_cast<int>(state.range(0)));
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

void BM_lzo1x_decompress_safe(benchmark::State& state) {
  const Block& b = GetBlock(static_cast<int>(state.range(0)));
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

}  // namespace

BENCHMARK(BM_Lzo1xDecodeStream)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_lzo1x_decompress_safe)->Arg(0)->Arg(1)->Arg(2);
