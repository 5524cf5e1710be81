#pragma once

// A reader of binary world files (version 24) for the tests, written from the file layout alone
// (not the program's world reader): the items in their order and sizes, the tree grids by their
// addressing and walk order, the compressed blocks through the LZO reference library (liblzo2).
// ParseWorld fails with the reason where the bytes do not follow the layout.

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_world_file {

struct Cursor {
  const std::vector<uint8_t>& bytes;
  size_t pos = 0;
  bool failed = false;

  bool Need(size_t n) {
    if (failed || bytes.size() - pos < n) failed = true;
    return !failed;
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | bytes[pos + i];
    pos += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint16_t U16() {
    if (!Need(2)) return 0;
    const uint16_t v = static_cast<uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
    pos += 2;
    return v;
  }
  uint8_t U8() { return Need(1) ? bytes[pos++] : 0; }
  float F32() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  std::string Str() {
    std::string s;
    while (Need(1) && bytes[pos] != 0) s += static_cast<char>(bytes[pos++]);
    if (Need(1)) pos++;
    return s;
  }
  // A block of n bytes: raw below 1024, else an LZO1X stream, read by the reference decoder up
  // to its end marker. `packed` gets the bytes the block took in the file.
  std::vector<uint8_t> Block(size_t n, size_t* packed = nullptr) {
    std::vector<uint8_t> out(n);
    if (n < 1024) {
      if (Need(n)) {
        std::memcpy(out.data(), bytes.data() + pos, n);
        pos += n;
      }
      if (packed) *packed = n;
      return out;
    }
    // The stream's length is not in the file: it is the shortest run, ended by the end marker
    // 0x11 0x00 0x00, that decodes to the n bytes with all its input used (the decoder reads
    // the stream's instructions in order, so a shorter run runs out of input first).
    for (size_t stop = pos + 3; stop <= bytes.size(); stop++) {
      if (bytes[stop - 3] != 0x11 || bytes[stop - 2] != 0 || bytes[stop - 1] != 0) continue;
      lzo_uint produced = n;
      if (lzo1x_decompress_safe(bytes.data() + pos, stop - pos, out.data(), &produced, nullptr) == LZO_E_OK &&
          produced == n) {
        if (packed) *packed = stop - pos;
        pos = stop;
        return out;
      }
    }
    failed = true;
    return out;
  }
};

enum class Bits { k8 = 8, k16 = 16, k32 = 32 };

inline int L(int n) {
  int k = 0;
  while ((1 << k) < n) k++;
  return k;
}

// A tree grid read as stored; Get follows the addressing of the format: the top two bits of x
// and z, shifted to the top of 32-bit words, choose the slot at each level.
class TreeGrid {
public:
  TreeGrid(Bits bits, int w, int h) : bits_(bits) {
    switch (bits) {
      case Bits::k32: a_ = 2 * std::max((L(h) + 1) / 2, (L(w) + 1) / 2); logX_ = logZ_ = a_; levels_ = a_ / 2; break;
      case Bits::k16: a_ = 2 * std::max((L(h) + 1) / 2, L(w) / 2); logX_ = a_ + 1; logZ_ = a_; levels_ = a_ / 2; break;
      case Bits::k8: a_ = 2 * std::max(L(h) / 2, L(w) / 2) + 1; logX_ = logZ_ = a_; levels_ = (a_ - 1) / 2; break;
    }
  }

  bool Read(Cursor& c) {
    tree_ = c.U8() != 0;
    if (!tree_) {
      root_.words[0] = c.U32();
      return !c.failed;
    }
    nodes_ = 0;
    return ReadNode(c, root_, 1) && !c.failed;
  }

  uint32_t Get(int x, int z) const {
    uint32_t word = root_.words[0];
    if (tree_) {
      uint32_t X = static_cast<uint32_t>(x) << (32 - logX_), Z = static_cast<uint32_t>(z) << (32 - logZ_);
      const Node* node = &root_;
      for (;;) {
        const int slot = static_cast<int>((X >> 30) + 4 * (Z >> 30));
        X <<= 2;
        Z <<= 2;
        if (!(node->mask & (1u << slot))) {
          word = node->words[slot];
          break;
        }
        node = node->children[slot].get();
      }
    }
    switch (bits_) {
      case Bits::k32: return word;
      case Bits::k16: return (x & 1) ? word >> 16 : word & 0xFFFF;
      case Bits::k8: return (word >> (8 * ((x & 1) + 2 * (z & 1)))) & 0xFF;
    }
    return 0;
  }

  bool IsTree() const { return tree_; }
  int Nodes() const { return nodes_; }
  int ExtentX() const { return 1 << logX_; }
  int ExtentZ() const { return 1 << logZ_; }

  // The cells of the addressed square in the order the tree is walked: 4 x 4 blocks row by row,
  // each block walked the same way down to single cells.
  std::vector<std::pair<int, int>> WalkOrder() const {
    std::vector<std::pair<int, int>> order;
    Walk(0, 0, 1 << logX_, order);
    return order;
  }

private:
  struct Node {
    uint16_t mask = 0;
    uint32_t words[16] = {};
    std::unique_ptr<Node> children[16];
  };
  bool ReadNode(Cursor& c, Node& node, int depth) {
    if (depth > levels_) return false;  // deeper than the grid's levels
    nodes_++;
    node.mask = c.U16();
    for (int i = 0; i < 16 && !c.failed; i++) {
      if (node.mask & (1u << i)) {
        node.children[i] = std::make_unique<Node>();
        if (!ReadNode(c, *node.children[i], depth + 1)) return false;
      } else {
        node.words[i] = c.U32();
      }
    }
    return true;
  }
  void Walk(int x0, int z0, int size, std::vector<std::pair<int, int>>& order) const {
    if (size == 1) {
      order.emplace_back(x0, z0);
      return;
    }
    const int part = size / 4;
    for (int bz = 0; bz < 4; bz++)
      for (int bx = 0; bx < 4; bx++) Walk(x0 + bx * part, z0 + bz * part, part, order);
  }

  Bits bits_;
  int a_ = 0, logX_ = 0, logZ_ = 0, levels_ = 0;
  bool tree_ = false;
  int nodes_ = 0;
  Node root_;
};

struct Transform {
  float m[12];
};
struct ObjectRecord {
  int32_t id, model;
  Transform t;
  int32_t shapeParameter;
  int cellX, cellZ;
};
struct RoadLinkRecord {
  int cellX, cellZ;
  std::vector<float> points;  // x, y, z per point
  std::vector<uint8_t> types;
  uint32_t objectId;
  std::string model;
  Transform t;
};

struct WorldFile {
  std::string magic;
  int32_t version = 0, landX = 0, landZ = 0, terrainX = 0, terrainZ = 0;
  float landGrid = 0;
  std::unique_ptr<TreeGrid> geography, environment, textures, objectIndex, mapIndex;
  size_t geographyBytes = 0, environmentBytes = 0;
  std::vector<float> peaks;
  std::vector<uint8_t> grass, layers, summary, retired;
  std::vector<float> heights;
  size_t heightsPacked = 0, grassPacked = 0;
  std::vector<std::string> materials, models;
  int32_t classEntries = -1, objectBlockSize = -1, mapBlockSize = -1, lastObjectId = -1, roadBlockSize = -1;
  std::vector<RoadLinkRecord> roads;
  std::vector<ObjectRecord> objects;
  size_t roadBlockStart = 0, objectBlockStart = 0;
  bool consumedExactly = false;

  float Height(int x, int z) const { return heights[static_cast<size_t>(z) * terrainX + x]; }
};

inline Transform ReadTransform(Cursor& c) {
  Transform t;
  for (float& v : t.m) v = c.F32();
  return t;
}

// Reads a version-24 file item by item; false (with the reason) where the bytes do not follow
// the layout.
inline ::testing::AssertionResult ParseWorld(const std::vector<uint8_t>& bytes, WorldFile& w) {
  Cursor c{bytes};
  for (int i = 0; i < 4; i++) w.magic += static_cast<char>(c.U8());
  w.version = c.I32();
  if (w.magic != "QTRW" || w.version != 24) return ::testing::AssertionFailure() << "head " << w.magic << " " << w.version;
  w.landX = c.I32();
  w.landZ = c.I32();
  w.terrainX = c.I32();
  w.terrainZ = c.I32();
  w.landGrid = c.F32();
  if (w.landX <= 0 || w.landX > 4096 || w.landX != w.landZ || w.terrainX <= 0 || w.terrainX > 4096 || w.terrainX != w.terrainZ)
    return ::testing::AssertionFailure() << "dimensions " << w.landX << " " << w.terrainX;
  const int lr = w.landX, tr = w.terrainX;
  size_t start = c.pos;
  w.geography = std::make_unique<TreeGrid>(Bits::k16, lr, lr);
  if (!w.geography->Read(c)) return ::testing::AssertionFailure() << "geography grid";
  w.geographyBytes = c.pos - start;
  start = c.pos;
  w.environment = std::make_unique<TreeGrid>(Bits::k8, lr, lr);
  if (!w.environment->Read(c)) return ::testing::AssertionFailure() << "environment grid";
  w.environmentBytes = c.pos - start;
  const int32_t peaks = c.I32();
  if (peaks < 0 || static_cast<size_t>(peaks) > (bytes.size() - c.pos) / 12) return ::testing::AssertionFailure() << "peaks " << peaks;
  for (int i = 0; i < peaks * 3; i++) w.peaks.push_back(c.F32());
  w.textures = std::make_unique<TreeGrid>(Bits::k16, lr, lr);
  if (!w.textures->Read(c)) return ::testing::AssertionFailure() << "texture grid";
  const size_t vertices = static_cast<size_t>(tr) * tr;
  w.grass = c.Block(vertices, &w.grassPacked);
  w.layers = c.Block(vertices);
  const std::vector<uint8_t> heightBytes = c.Block(vertices * 4, &w.heightsPacked);
  w.heights.resize(vertices);
  std::memcpy(w.heights.data(), heightBytes.data(), heightBytes.size());
  const int32_t materials = c.I32();
  if (materials < 0 || static_cast<size_t>(materials) > bytes.size() - c.pos) return ::testing::AssertionFailure() << "materials";
  for (int i = 0; i < materials; i++) {
    w.materials.push_back(c.Str());
    c.U8();
  }
  const int32_t models = c.I32();
  if (models < 0 || static_cast<size_t>(models) > bytes.size() - c.pos) return ::testing::AssertionFailure() << "models";
  for (int i = 0; i < models; i++) w.models.push_back(c.Str());
  w.classEntries = c.I32();
  if (w.classEntries != 0) return ::testing::AssertionFailure() << "class entries " << w.classEntries;
  w.objectIndex = std::make_unique<TreeGrid>(Bits::k32, lr, lr);
  if (!w.objectIndex->Read(c)) return ::testing::AssertionFailure() << "object index";
  w.objectBlockSize = c.I32();
  w.mapIndex = std::make_unique<TreeGrid>(Bits::k32, lr, lr);
  if (!w.mapIndex->Read(c)) return ::testing::AssertionFailure() << "map index";
  w.mapBlockSize = c.I32();
  w.summary = c.Block(static_cast<size_t>(lr) * lr);
  w.retired = c.Block(vertices);
  w.lastObjectId = c.I32();
  w.roadBlockSize = c.I32();
  if (c.failed) return ::testing::AssertionFailure() << "file ends before the road block";

  w.roadBlockStart = c.pos;
  for (int x = 0; x < lr && !c.failed; x++)
    for (int z = 0; z < lr && !c.failed; z++) {
      const int32_t count = c.I32();
      if (count < 0 || count > 1000) return ::testing::AssertionFailure() << "road count " << count;
      for (int i = 0; i < count; i++) {
        RoadLinkRecord r;
        r.cellX = x;
        r.cellZ = z;
        const uint16_t points = c.U16();
        if (points > 4) return ::testing::AssertionFailure() << "road points " << points;
        for (int p = 0; p < points * 3; p++) r.points.push_back(c.F32());
        for (int p = 0; p < points; p++) r.types.push_back(c.U8());
        r.objectId = c.U32();
        r.model = c.Str();
        r.t = ReadTransform(c);
        w.roads.push_back(std::move(r));
      }
    }
  if (c.failed || c.pos - w.roadBlockStart != static_cast<size_t>(w.roadBlockSize))
    return ::testing::AssertionFailure() << "road block of " << (c.pos - w.roadBlockStart) << " bytes, " << w.roadBlockSize << " given";

  // The object block: the cells in walk order, each running from its offset to the offset of
  // the next cell (the block's end after the last).
  w.objectBlockStart = c.pos;
  if (w.objectBlockSize < 0 || static_cast<size_t>(w.objectBlockSize) > bytes.size() - c.pos)
    return ::testing::AssertionFailure() << "object block size " << w.objectBlockSize;
  const auto order = w.objectIndex->WalkOrder();
  for (size_t k = 0; k < order.size(); k++) {
    const auto [x, z] = order[k];
    const uint32_t begin = w.objectIndex->Get(x, z);
    const uint32_t end = k + 1 < order.size() ? w.objectIndex->Get(order[k + 1].first, order[k + 1].second)
                                              : static_cast<uint32_t>(w.objectBlockSize);
    if (begin > end || end > static_cast<uint32_t>(w.objectBlockSize) || (end - begin) % 60 != 0)
      return ::testing::AssertionFailure() << "cell " << x << "," << z << " runs " << begin << ".." << end;
    c.pos = w.objectBlockStart + begin;
    while (c.pos < w.objectBlockStart + end) {
      ObjectRecord o;
      o.id = c.I32();
      o.model = c.I32();
      o.t = ReadTransform(c);
      o.shapeParameter = c.I32();
      o.cellX = x;
      o.cellZ = z;
      if (o.model < 0 || o.model >= models) return ::testing::AssertionFailure() << "model index " << o.model;
      w.objects.push_back(o);
    }
  }
  c.pos = w.objectBlockStart + static_cast<size_t>(w.objectBlockSize);
  if (w.mapBlockSize != 0) return ::testing::AssertionFailure() << "map block " << w.mapBlockSize;
  w.consumedExactly = !c.failed && c.pos == bytes.size();
  if (!w.consumedExactly) return ::testing::AssertionFailure() << "file of " << bytes.size() << " bytes ends at " << c.pos;
  return ::testing::AssertionSuccess();
}

// The terrain height at (x, z): each square split by the diagonal from (col + 1, row) to
// (col, row + 1).
inline double SurfaceY(const WorldFile& w, double x, double z) {
  const double spacing = w.landGrid * w.landX / w.terrainX;
  const double gx = x / spacing, gz = z / spacing;
  const int col = static_cast<int>(std::floor(gx)), row = static_cast<int>(std::floor(gz));
  const double fx = gx - col, fz = gz - row;
  const double h00 = w.Height(col, row), h10 = w.Height(col + 1, row), h01 = w.Height(col, row + 1),
               h11 = w.Height(col + 1, row + 1);
  if (fx + fz <= 1) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
  return h11 + (1 - fx) * (h01 - h11) + (1 - fz) * (h10 - h11);
}

inline int CellOf(double v, float grid) { return static_cast<int>(std::nearbyint(v / grid - 0.5)); }

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_world_file
