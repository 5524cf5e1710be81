// LZSS decoding and encoding speed in MB/s of uncompressed data, on a 1 MiB text-like block
// (the kind of data bank files hold).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/io/lzss.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& Raw() {
  static Bytes raw = [] {
    Bytes b(1 << 20);
    uint32_t x = 99;
    static const char words[] = "class CfgWeapons { magazines[] = {\"30Rnd\"}; reloadTime = 0.1; }; ";
    for (size_t i = 0; i < b.size(); i++) {
      x = x * 1664525u + 1013904223u;
      // About one byte in eight (top three bits of x zero) is noise from bits 20 to 27. The rest
      // is the text, which skips one character every 1024 bytes: before the modulo, i = 1023 takes
      // index 1023 and i = 1024 takes 1025.
      b[i] = (x >> 29) == 0 ? static_cast<uint8_t>(x >> 20) : static_cast<uint8_t>(words[(i + (i >> 10)) % (sizeof(words) - 1)]);
    }
    return b;
  }();
  return raw;
}

// Encoded from Raw() on the first call only; BM_LzssDecode fetches it before its loop, which keeps
// encoding out of the decoding figure.
const Bytes& Packed() {
  static Bytes packed = [] {
    QOStrStream out;
    LzssEncodeMemory(out, Raw().data(), static_cast<uint32_t>(Raw().size()));
    return Bytes(out.str(), out.str() + out.pcount());
  }();
  return packed;
}

void BM_LzssDecode(benchmark::State& state) {
  const Bytes& packed = Packed();
  Bytes out(Raw().size());
  for (auto _ : state) {
    // Decoding consumes the stream, so each iteration needs a new one that starts at the first
    // packed byte.
    QIStrStream in(packed.data(), static_cast<uint32_t>(packed.size()));
    benchmark::DoNotOptimize(LzssDecode(out.data(), static_cast<int>(out.size()), in));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

void BM_LzssEncode(benchmark::State& state) {
  const Bytes& raw = Raw();
  for (auto _ : state) {
    // Made and destroyed within the iteration, so the output stream's own cost counts towards the
    // encoding figure.
    QOStrStream out;
    LzssEncodeMemory(out, raw.data(), static_cast<uint32_t>(raw.size()));
    benchmark::DoNotOptimize(out.pcount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(raw.size()));
}

}  // namespace

BENCHMARK(BM_LzssDecode);
BENCHMARK(BM_LzssEncode);
