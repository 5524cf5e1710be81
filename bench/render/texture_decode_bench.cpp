// Texture level decoding against named peers on equal input:
//   Dxt1Decode, Dxt5Decode: our block converters (to ARGB1555 / ARGB4444) against libsquish's
//     DecompressImage (to RGBA8) over the same 512 x 512 level of blocks.
//   LzoDxtLevel: an LZO1X-compressed DXT5 level of 512 x 512 read through the texture file
//     reader (header, checks, decoding from the file's stream into the destination) against
//     liblzo2's lzo1x_decompress_safe on the same compressed bytes.
// Throughput is counted in decoded texels.

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <squish.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "render/textures/dxt_decode.hpp"
#include "render/textures/texture_file.hpp"

namespace {

// The benchmarks share one pseudo-random but repeatable set of DXT blocks, built once per block
// size and kept in statics, so both sides of each pair read the same bytes. The LZO pair starts
// from the same DXT5 blocks: they are compressed once, then wrapped in a small in-memory texture
// file for our reader, while the peer gets the bare compressed bytes. Building and allocation
// happen before each timed loop, which reuses one output buffer.
constexpr int kSize = 512;
using Bytes = std::vector<uint8_t>;

// Blocks as a compressor makes them from smooth content: end points close to their
// neighbours', indices varied.
Bytes MakeBlocks(int blockBytes) {
  // One block covers 4 x 4 texels, so there are 128 * 128 = 16384 blocks: 131072 bytes at 8 bytes
  // a block, 262144 at 16.
  Bytes b(static_cast<size_t>(kSize / 4 * kSize / 4 * blockBytes));
  uint32_t x = 12345;
  for (size_t i = 0; i < b.size(); i += static_cast<size_t>(blockBytes)) {
    const size_t block = i / static_cast<size_t>(blockBytes);
    // The XOR flips bit 11, so the order of the end points varies, and in DXT1 that order selects
    // the block mode. Block 0 has c0 = 0x8410 < c1 = 0x8C51 (three colours and transparent); block
    // 31 has c0 = 0x880F > c1 = 0x804E (four colours).
    const uint16_t c0 = static_cast<uint16_t>(0x8410 + (block % 128) * 33), c1 = static_cast<uint16_t>(c0 ^ 0x0841);
    uint8_t* p = &b[i];
    if (blockBytes == 16) {
      x = x * 1664525u + 1013904223u;
      // The first alpha end point (200 to 231) stays above the second (40 to 55), which selects
      // DXT5's mode of eight interpolated alphas in every block.
      p[0] = static_cast<uint8_t>(200 + (block & 31));
      p[1] = static_cast<uint8_t>(40 + (block & 15));
      for (int k = 2; k < 8; k++) p[k] = static_cast<uint8_t>(x >> (k * 3));
      p += 8;
    }
    // Stepped again so that a DXT5 block's colour indices do not repeat the bits of its alpha
    // indices.
    x = x * 1664525u + 1013904223u;
    p[0] = static_cast<uint8_t>(c0);
    p[1] = static_cast<uint8_t>(c0 >> 8);
    p[2] = static_cast<uint8_t>(c1);
    p[3] = static_cast<uint8_t>(c1 >> 8);
    std::memcpy(p + 4, &x, 4);
  }
  return b;
}

const Bytes& Blocks(int blockBytes) {
  // Both sets are made on the first call, whichever size is asked for.
  static Bytes dxt1 = MakeBlocks(8), dxt5 = MakeBlocks(16);
  return blockBytes == 8 ? dxt1 : dxt5;
}

void BM_Ours_Dxt1Decode(benchmark::State& state) {
  const Bytes& blocks = Blocks(8);
  std::vector<uint16_t> out(kSize * kSize);
  for (auto _ : state) {
    ConvertDxt1ToArgb1555(out.data(), blocks.data(), kSize, kSize);
    benchmark::DoNotOptimize(out.data());
  }
  // The product starts from the 64-bit iteration count, so it does not overflow an int.
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_Ours_Dxt1Decode);

void BM_Peer_Dxt1Decode(benchmark::State& state) {
  const Bytes& blocks = Blocks(8);
  std::vector<uint8_t> out(kSize * kSize * 4);
  for (auto _ : state) {
    squish::DecompressImage(out.data(), kSize, kSize, blocks.data(), squish::kDxt1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_Peer_Dxt1Decode);

void BM_Ours_Dxt5Decode(benchmark::State& state) {
  const Bytes& blocks = Blocks(16);
  std::vector<uint16_t> out(kSize * kSize);
  for (auto _ : state) {
    ConvertDxt5ToArgb4444(out.data(), blocks.data(), kSize, kSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_Ours_Dxt5Decode);

void BM_Peer_Dxt5Decode(benchmark::State& state) {
  const Bytes& blocks = Blocks(16);
  std::vector<uint8_t> out(kSize * kSize * 4);
  for (auto _ : state) {
    squish::DecompressImage(out.data(), kSize, kSize, blocks.data(), squish::kDxt5);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_Peer_Dxt5Decode);

// The compressed level and the whole file around it.
struct LzoLevel {
  Bytes packed;
  Bytes file;
  int32_t levelOffset = 0;
};

const LzoLevel& GetLzoLevel() {
  static LzoLevel level = [] {
    LzoLevel l;
    const Bytes& raw = Blocks(16);
    lzo_init();
    // Room for LZO1X's worst case, in which incompressible input grows; the compressor does not
    // check the output size itself.
    l.packed.resize(raw.size() + raw.size() / 16 + 67);
    std::vector<uint8_t> work(LZO1X_999_MEM_COMPRESS);
    lzo_uint n = l.packed.size();
    lzo1x_999_compress(raw.data(), raw.size(), l.packed.data(), &n, work.data());
    l.packed.resize(n);
    auto u16 = [&l](uint32_t v) {
      l.file.push_back(static_cast<uint8_t>(v));
      l.file.push_back(static_cast<uint8_t>(v >> 8));
    };
    u16(0xFF05);
    u16(0);  // empty palette
    l.levelOffset = static_cast<int32_t>(l.file.size());
    u16(kSize | 0x8000);
    u16(kSize);
    // The length takes three bytes, low byte first: the buffer's bound of 278595 would not fit in
    // 16 bits.
    l.file.push_back(static_cast<uint8_t>(n));
    l.file.push_back(static_cast<uint8_t>(n >> 8));
    l.file.push_back(static_cast<uint8_t>(n >> 16));
    l.file.insert(l.file.end(), l.packed.begin(), l.packed.end());
    u16(0);
    u16(0);
    return l;
  }();
  return level;
}

// Serves the file from memory, with a new stream for each open. It keeps only a reference, so the
// bytes must outlive it; here they are static.
class MemorySource : public TextureSourcePacBase {
public:
  explicit MemorySource(const Bytes& file) : file_(file) { SetName(RStringCT("bench.taa")); }
  QIStream* OpenStream() override { return new QIStrStream(file_.data(), static_cast<uint32_t>(file_.size())); }

private:
  const Bytes& file_;
};

void BM_Ours_LzoDxtLevel(benchmark::State& state) {
  const LzoLevel& l = GetLzoLevel();
  MemorySource source(l.file);
  MipmapInfo levels[16];
  if (!source.Init(levels, 16)) state.SkipWithError("init failed");
  // Set before the destination size is computed from this level. Keeping DXT5 means the blocks
  // come out unconverted, at one byte per texel, hence a pitch of 512.
  levels[0].destinationFormat = PixelFormat::DXT5;
  levels[0].pitch = kSize;
  std::vector<uint8_t> out(static_cast<size_t>(MipmapDestinationSize(levels[0])));
  for (auto _ : state) {
    if (!source.GetMipmapData(out.data(), levels[0], 0, 0)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Checked once, outside the timing: the output must equal the blocks that were compressed, in
  // size and content.
  if (out != Blocks(16)) state.SkipWithError("wrong level decoded");
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_Ours_LzoDxtLevel);

void BM_Peer_LzoDxtLevel(benchmark::State& state) {
  const LzoLevel& l = GetLzoLevel();
  std::vector<uint8_t> out(Blocks(16).size());
  for (auto _ : state) {
    // Capacity on entry and decoded length on return, so it is set again for each pass.
    lzo_uint n = out.size();
    if (lzo1x_decompress_safe(l.packed.data(), l.packed.size(), out.data(), &n, nullptr) != LZO_E_OK) state.SkipWithError("lzo failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_Peer_LzoDxtLevel);

}  // namespace
