// Loading a large binary model (one level of 60,000 vertices and 59,000 faces, version 52: its
// positions, texture coordinates, normals and tangents in LZO1X blocks, the faces stored as
// they are) against what bounds such a load from below: liblzo2 decompressing the same blocks
// and a copy of every other byte of the file. Both sides start from the file in memory.

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "model/lod_shape.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

// With 200 columns this makes 300 full rows. The count must stay at or below 65,536, because the
// faces store vertex indices as uint16_t; the highest index here is 59,999.
constexpr int kVertices = 60000;
constexpr int kColumns = 200;

// The file, with the place and size of every compressed block.
struct ModelFile {
  std::vector<uint8_t> bytes;
  // Entries are in file order, since AddBlock only appends. The peer loop depends on that when it
  // copies the bytes between one block and the next.
  struct Block {
    size_t offset, packed, raw;
  };
  std::vector<Block> blocks;

  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void Int(int32_t v) { Raw(&v, 4); }
  void Float(float v) { Raw(&v, 4); }
  void Byte(uint8_t v) { Raw(&v, 1); }
  void Floats(std::initializer_list<float> v) {
    for (float x : v) Float(x);
  }
  void AddBlock(const void* data, size_t n) {
    // LZO's worst case for data that does not compress is n + n/16 + 67 bytes. The 720,000 bytes
    // of positions therefore get a buffer of 765,067.
    std::vector<uint8_t> packed(n + n / 16 + 67);
    std::vector<uint8_t> work(LZO1X_999_MEM_COMPRESS);
    lzo_uint size = packed.size();
    lzo1x_999_compress(static_cast<const uint8_t*>(data), n, packed.data(), &size, work.data());
    // The offset has to be taken before Raw appends the packed bytes, or it would point past the
    // block.
    blocks.push_back({bytes.size(), size, n});
    Raw(packed.data(), size);
  }
};

ModelFile& LargeModel() {
  // Built on the first call and then shared by both benchmarks, which call this ahead of their
  // timed loops, so compression is never measured. It also runs lzo_init before the peer
  // decompresses anything.
  static ModelFile file = [] {
    lzo_init();
    ModelFile m;
    std::vector<float> pos;
    std::vector<uint32_t> uv, normals, tangents;
    for (int i = 0; i < kVertices; i++) {
      const float x = float(i % kColumns) * 0.1f, z = float(i / kColumns) * 0.1f;
      const float y = 0.05f * float((i * 13) % 17);
      pos.insert(pos.end(), {x, y, z});
      // The column goes in the low 16 bits and the row in the high 16. Both stay inside int16_t:
      // column 199 gives 29,700 and row 299 gives 29,800.
      uv.push_back(uint32_t(uint16_t(int16_t(i % kColumns * 300 - 30000))) |
                   (uint32_t(uint16_t(int16_t(i / kColumns * 200 - 30000))) << 16));
      // The product wraps modulo 2^32 and the mask keeps 30 bits, so the values are scattered and
      // pack poorly, while the tangents repeat the same two words for every vertex.
      normals.push_back(uint32_t(i * 2654435761u) & 0x3FFFFFFFu);
      tangents.push_back(0x1FFu);
      tangents.push_back(0x1FFu << 20);
    }
    const float minB[3] = {0, 0, 0}, maxB[3] = {kColumns * 0.1f, 1.0f, kVertices / kColumns * 0.1f};
    m.Raw("ODOL", 4);
    m.Int(52);
    m.Int(1);
    m.Float(1.0f);
    m.Int(0), m.Float(10), m.Float(3), m.Int(0), m.Int(0), m.Int(0x100);
    m.Floats({0, 1, 0}), m.Int(int32_t(0xFF808080)), m.Int(int32_t(0xFF909090)), m.Float(0);
    for (int k = 0; k < 2; k++) m.Floats({minB[0], minB[1], minB[2], maxB[0], maxB[1], maxB[2]});
    m.Floats({0, 0, 0, 0, 0, 0, 0, 0, 0}), m.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1});
    m.Raw("\0\0\1\1", 4);
    m.Floats({0, 0, 0, 0, 0, 0});
    m.Byte(0), m.Int(0), m.Byte(0), m.Float(3.4028235e38f), m.Byte(0), m.Byte(0);  // no skeleton
    m.Byte(4), m.Int(0), m.Floats({1000, 0.001f, 200, 0.005f});
    for (int k = 0; k < 12; k++) m.Byte(0xFF);
    m.Int(1), m.Byte(0), m.Raw("house\0building\0", 15), m.Byte(0), m.Int(0), m.Byte(0);
    // Offsets are kept rather than pointers, because the vector reallocates as it grows. The two
    // zeros written next are overwritten with the level's start and end once both are known.
    const size_t table = m.bytes.size();
    m.Int(0), m.Int(0), m.Byte(1);
    const int32_t start = int32_t(m.bytes.size());
    // The level block.
    m.Int(0), m.Int(0), m.Int(0), m.Int(kVertices), m.Float(100.0f), m.Int(0x100), m.Int(0);
    m.Floats({minB[0], minB[1], minB[2], maxB[0], maxB[1], maxB[2], maxB[0] / 2, 0.5f, maxB[2] / 2, 20.0f});
    m.Int(0), m.Int(0), m.Int(0), m.Int(0);
    std::vector<uint8_t> faces;
    int nFaces = 0;
    for (int i = 0; i + kColumns + 1 < kVertices; i++) {
      // In the last column i + 1 is the first vertex of the next row, so a face there would
      // stretch across the whole grid. What remains is 299 rows of 199 faces, 59,501 in all.
      if (i % kColumns == kColumns - 1) continue;
      const uint16_t f[3] = {uint16_t(i), uint16_t(i + 1), uint16_t(i + kColumns)};
      faces.push_back(3);
      faces.insert(faces.end(), reinterpret_cast<const uint8_t*>(f), reinterpret_cast<const uint8_t*>(f) + 6);
      nFaces++;
    }
    m.Int(nFaces), m.Int(nFaces * 8), m.Raw("\0\0", 2), m.Raw(faces.data(), faces.size());
    m.Int(1), m.Int(0), m.Int(nFaces * 8), m.Int(0), m.Int(0), m.Int(0), m.Raw("\xff\xff", 2), m.Int(0), m.Int(-1);
    m.Byte(0), m.Int(1), m.Float(1.0f);
    m.Int(0), m.Int(0), m.Int(0), m.Int(int32_t(0xFF808080)), m.Int(int32_t(0xFF909090)), m.Int(0), m.Byte(0);
    const size_t sizeAt = m.bytes.size();
    m.Int(0);
    m.Int(kVertices), m.Byte(1), m.Int(0);  // clip flags, condensed
    m.Floats({0, 0, 1, 1}), m.Int(kVertices), m.Byte(0), m.AddBlock(uv.data(), uv.size() * 4);
    m.Int(1);
    m.Int(kVertices), m.AddBlock(pos.data(), pos.size() * 4);
    m.Int(kVertices), m.Byte(0), m.AddBlock(normals.data(), normals.size() * 4);
    m.Int(kVertices), m.AddBlock(tangents.data(), tangents.size() * 4);
    m.Int(0), m.Int(0);
    // The size counts from its own field, so it includes those four bytes.
    const int32_t size = int32_t(m.bytes.size() - sizeAt);
    std::memcpy(&m.bytes[sizeAt], &size, 4);
    const int32_t end = int32_t(m.bytes.size());
    std::memcpy(&m.bytes[table], &start, 4);
    std::memcpy(&m.bytes[table + 4], &end, 4);
    return m;
  }();
  return file;
}

void BM_Ours_ModelLoad(benchmark::State& state) {
  static SilentFrameFunctions silent;
  AppFrameFunctions* previous = GFrameFunctions;
  GFrameFunctions = &silent;
  const ModelFile& file = LargeModel();
  for (auto _ : state) {
    QIStrStream in(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()));
    // The model is created and its reference dropped within each pass, so both are part of the
    // measured time.
    Ref<LODShape> model = new LODShape;
    // Level 0 is looked at only after a successful load, and the vertex count catches a load that
    // returns true with the wrong content.
    if (!model->Load(in, "large.t3d", false) || model->GetLevelLocked(0)->NVertices() != kVertices) {
      state.SkipWithError("the model did not load");
      break;
    }
    benchmark::DoNotOptimize(model.GetRef());
  }
  GFrameFunctions = previous;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
}
BENCHMARK(BM_Ours_ModelLoad)->Unit(benchmark::kMicrosecond);

void BM_Peer_ModelLoad(benchmark::State& state) {
  const ModelFile& file = LargeModel();
  for (auto _ : state) {
    // First byte of the file not yet copied or decompressed.
    size_t at = 0;
    std::vector<std::vector<uint8_t>> out;
    for (const ModelFile::Block& b : file.blocks) {
      std::vector<uint8_t> plain(file.bytes.begin() + long(at), file.bytes.begin() + long(b.offset));
      out.push_back(std::move(plain));
      std::vector<uint8_t> raw(b.raw);
      lzo_uint size = raw.size();
      // On input, size is the room in raw, which the safe variant will not write beyond. LZO1X
      // needs no work memory to decompress, hence the nullptr.
      if (lzo1x_decompress_safe(&file.bytes[b.offset], b.packed, raw.data(), &size, nullptr) != LZO_E_OK) {
        state.SkipWithError("decompression failed");
        break;
      }
      out.push_back(std::move(raw));
      at = b.offset + b.packed;
    }
    // The tail after the last block, here the two closing integers, 8 bytes. A full pass leaves
    // nine buffers: four plain runs, four decompressed blocks and this one.
    out.emplace_back(file.bytes.begin() + long(at), file.bytes.end());
    benchmark::DoNotOptimize(out.data());
  }
  // Both sides count the packed file size, not the decompressed size, so their byte rates compare
  // directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
}
BENCHMARK(BM_Peer_ModelLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
