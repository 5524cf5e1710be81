#pragma once

// A test-side writer of binary world files ("QTRW"), written from the format's layout and
// independent of the reader: the tree grids' extents, levels and slot order, the LZSS blocks
// (literals, references and the byte-sum checksum) and the block layout are computed here again.
// LZO blocks are packed by liblzo2 itself. Used by the world-file tests and to make the fuzz
// target's seeds.

#include <lzo/lzo1x.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace world_file_writer {

using Bytes = std::vector<uint8_t>;

class Out {
public:
  explicit Out(bool lzo = false) : lzo_(lzo) {}
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void I32(int32_t v) {
    for (int i = 0; i < 4; ++i) U8(uint8_t(uint32_t(v) >> (8 * i)));
  }
  void F32(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    I32(v);
  }
  void Str(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    U8(0);
  }
  void Raw(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  // A block of n bytes: as it is below 1,024 bytes, else LZO1X or LZSS.
  void Block(const Bytes& data) {
    if (data.size() < 1024) return Raw(data);
    if (lzo_) return Raw(Lzo(data));
    Raw(Lzss(data, badChecksum));
  }

  static Bytes Lzo(const Bytes& data) {
    lzo_init();
    Bytes packed(data.size() + data.size() / 16 + 67);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint size = packed.size();
    lzo1x_1_compress(data.data(), data.size(), packed.data(), &size, work.data());
    packed.resize(size);
    return packed;
  }
  // LZSS: groups of a flag byte (bits from the least significant up, 1 a literal, 0 a
  // reference) and up to eight items, the last group's unused bits 0, then the 32-bit sum of the
  // output bytes. References are found greedily within 255 bytes back; they may overlap what they
  // produce and, near the start, reach into the window's pre-filled spaces (0x20). With
  // `badChecksum` the sum is off by one.
  static Bytes Lzss(const Bytes& data, bool badChecksum = false) {
    constexpr int kMaxDistance = 255, kMin = 3, kMax = 18;
    const int n = int(data.size());
    auto source = [&](int at) { return at < 0 ? uint8_t(0x20) : data[size_t(at)]; };
    Bytes out;
    uint32_t sum = 0;
    size_t flagAt = 0;
    int items = 8;
    for (int i = 0; i < n;) {
      if (items == 8) {
        flagAt = out.size();
        out.push_back(0);
        items = 0;
      }
      int bestLength = 0, bestDistance = 0;
      for (int d = 1; d <= kMaxDistance; ++d) {
        int length = 0;
        while (length < kMax && i + length < n && data[size_t(i + length)] == source(i + length - d)) ++length;
        if (length > bestLength) bestLength = length, bestDistance = d;
      }
      if (bestLength >= kMin) {
        out.push_back(uint8_t(bestDistance & 0xFF));
        out.push_back(uint8_t(((bestDistance >> 4) & 0xF0) | (bestLength - kMin)));
      } else {
        out[flagAt] = uint8_t(out[flagAt] | (1u << items));
        out.push_back(data[size_t(i)]);
        bestLength = 1;
      }
      for (int k = 0; k < bestLength; ++k) sum += data[size_t(i + k)];
      i += bestLength;
      ++items;
    }
    if (badChecksum) ++sum;
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(sum >> (8 * i)));
    return out;
  }

  bool badChecksum = false;
  Bytes bytes;

private:
  bool lzo_;
};

inline int Log2Ceil(int n) {
  int k = 0;
  while ((1 << k) < n) ++k;
  return k;
}

// A tree grid's shape for a w x h grid of cells `bits` wide.
struct GridShape {
  int logX, logZ, levels;
  int cellsX, cellsZ;  // cells of one leaf word
};
inline GridShape ShapeOf(int w, int h, int bits) {
  const int lw = Log2Ceil(w), lh = Log2Ceil(h);
  auto mx = [](int a, int b) { return a > b ? a : b; };
  if (bits == 32) {
    const int a = 2 * mx((lh + 1) / 2, (lw + 1) / 2);
    return {a, a, a / 2, 1, 1};
  }
  if (bits == 16) {
    const int a = 2 * mx((lh + 1) / 2, lw / 2);
    return {a + 1, a, a / 2, 2, 1};
  }
  const int a = 2 * mx(lh / 2, lw / 2) + 1;
  return {a, a, (a - 1) / 2, 2, 2};
}

// Visits the leaf words of a full tree in slot order: the word's first cell (x, z).
inline void VisitLeaves(const GridShape& s, const std::function<void(int level, int x, int z, bool leaf)>& node) {
  std::function<void(int, int, int, int, int)> walk = [&](int level, int ox, int oz, int sx, int sz) {
    for (int i = 0; i < 16; ++i) {
      const int x = ox + (i & 3) * (sx / 4), z = oz + (i >> 2) * (sz / 4);
      const bool leaf = level + 1 == s.levels;
      node(level, x, z, leaf);
      if (!leaf) walk(level + 1, x, z, sx / 4, sz / 4);
    }
  };
  if (s.levels > 0) walk(0, 0, 0, 1 << s.logX, 1 << s.logZ);
}

// The cells of a w x h grid in the tree's iteration order (slot order, depth first; the cells of
// one leaf word x fastest).
inline std::vector<std::array<int, 2>> IterationOrder(int w, int h) {
  const GridShape s = ShapeOf(w, h, 32);
  std::vector<std::array<int, 2>> order;
  if (s.levels == 0) return {{0, 0}};
  VisitLeaves(s, [&](int, int x, int z, bool leaf) {
    if (leaf) order.push_back({x, z});
  });
  return order;
}

// Writes a grid of w x h cells of `bits` bits: uniform when `uniform` (the value of cell (0, 0)
// in every part of the word), else a full tree whose every node has its children down to the
// last level. Cells outside w x h read `pad`.
inline void Grid(Out& out, int w, int h, int bits, bool uniform, const std::function<uint32_t(int x, int z)>& cell,
                 uint32_t pad = 0) {
  const GridShape s = ShapeOf(w, h, bits);
  auto value = [&](int x, int z) { return x < w && z < h ? cell(x, z) : pad; };
  auto word = [&](int x, int z) -> uint32_t {
    if (bits == 32) return value(x, z);
    if (bits == 16) return (value(x, z) & 0xFFFF) | (value(x + 1, z) & 0xFFFF) << 16;
    return (value(x, z) & 0xFF) | (value(x + 1, z) & 0xFF) << 8 | (value(x, z + 1) & 0xFF) << 16 |
           (value(x + 1, z + 1) & 0xFF) << 24;
  };
  if (uniform) {
    // The value of cell (0, 0) in every part of the word.
    const uint32_t v = value(0, 0);
    out.U8(0);
    out.I32(int32_t(bits == 32 ? v : bits == 16 ? (v & 0xFFFF) * 0x10001u : (v & 0xFF) * 0x01010101u));
    return;
  }
  if (s.levels == 0) {
    out.U8(0);
    out.I32(int32_t(word(0, 0)));
    return;
  }
  out.U8(1);
  std::function<void(int, int, int, int, int)> node = [&](int level, int ox, int oz, int sx, int sz) {
    const bool last = level + 1 == s.levels;
    out.U16(last ? 0 : 0xFFFF);
    for (int i = 0; i < 16; ++i) {
      const int x = ox + (i & 3) * (sx / 4), z = oz + (i >> 2) * (sz / 4);
      if (last)
        out.I32(int32_t(word(x, z)));
      else
        node(level + 1, x, z, sx / 4, sz / 4);
    }
  };
  node(0, 0, 0, 1 << s.logX, 1 << s.logZ);
}

struct Object {
  int32_t id;
  int32_t model;
  float transform[12];  // aside, up, direction, position
  int32_t shapeParam;
  uint8_t summary;  // the cell-summary code of its class
};

inline Object ObjectAt(int32_t id, int32_t model, float x, float y, float z, uint8_t summary = 0) {
  return Object{id, model, {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}, 2, summary};
}

struct RoadLink {
  int cellX, cellZ;
  std::vector<std::array<float, 3>> points;
  int32_t objectId;
  std::string model;
  float transform[12];
};

struct ClassEntry {
  std::string className, model;
  float x, y, z;
  int32_t id;
};

// What a world file holds; `Write` lays it out for its version.
struct World {
  int version = 24;
  int landRange = 8;
  int terrainRange = 16;
  float landGrid = 50.0f;
  bool treeGrids = true;  // the per-cell grids as trees (else uniform at cell (0, 0)'s value)
  std::function<float(int x, int z)> height = [](int x, int z) { return float(x) + 0.5f * float(z) - 3.0f; };
  std::function<uint32_t(int x, int z)> geography = [](int x, int z) { return uint32_t((x + z) & 3); };
  std::function<uint32_t(int x, int z)> environment = [](int x, int z) { return uint32_t(x * 16 + z); };
  std::function<uint32_t(int x, int z)> texture = [](int x, int z) { return uint32_t(x == 0 ? 0 : 1); };
  std::function<uint8_t(int x, int z)> grass = [](int x, int z) { return uint8_t(x + z); };
  std::vector<std::array<float, 3>> peaks = {{100, 42, 200}};
  std::vector<std::string> materials = {"", "data\\grass.kvmat"};
  std::vector<std::string> models = {"data3d\\house.t3d", "data3d\\tree.t3d"};
  std::vector<ClassEntry> classEntries = {{"Land_house", "data3d\\house.t3d", 60, 0, 70, 1}};
  std::vector<Object> objects = {ObjectAt(1, 0, 60, 0, 70, 3), ObjectAt(2, 1, 310, 0, 120),
                                 ObjectAt(3, 1, 320, 0, 110)};
  std::vector<RoadLink> roads = {
      {2, 3, {{100, 0, 150}, {140, 0, 160}}, 7, "data3d\\road.t3d", {1, 0, 0, 0, 1, 0, 0, 0, 1, 120, 0, 155}}};
  int32_t lastObjectId = 3;
  // Damage: counts written instead of the true ones, a geography tree one
  // level deeper than the grid has, and the object block's size.
  std::optional<int32_t> materialCount;
  std::optional<int32_t> modelCount;
  std::optional<int32_t> peakCount;
  std::optional<int32_t> classEntryCount;
  bool deepGeography = false;
  std::optional<int32_t> objectBlockSize;
  std::optional<int32_t> cell00ObjectOffset;  // written in place of cell (0, 0)'s offset
  bool badChecksum = false;                   // LZSS blocks' checksums off by one
  int32_t roadBlockSizeDelta = 0;
  // The map-object records of each land cell, as raw bytes (int32 type, int32 id, members).
  std::map<std::array<int, 2>, Bytes> mapCells;
};

// The land cell of a position, as the format's readers round it.
inline std::array<int, 2> CellOf(const World& w, float x, float z) {
  auto cell = [&](float c) {
    int i = int(c / w.landGrid);
    return i < 0 ? 0 : i >= w.landRange ? w.landRange - 1 : i;
  };
  return {cell(x), cell(z)};
}

inline void ObjectRecord(Out& out, const Object& o, bool withShapeParam) {
  out.I32(o.id);
  out.I32(o.model);
  for (float f : o.transform) out.F32(f);
  if (withShapeParam) out.I32(o.shapeParam);
}

inline Bytes Write(const World& w) {
  const int v = w.version;
  const int lr = w.landRange, tr = w.terrainRange;
  Out out(v >= 23);
  out.badChecksum = w.badChecksum;
  out.Raw({'Q', 'T', 'R', 'W'});
  out.I32(v);
  out.I32(lr);
  out.I32(lr);
  out.I32(tr);
  out.I32(tr);
  if (v >= 15) out.F32(w.landGrid);
  Bytes block;
  auto flat = [&](int n, int bytes, const std::function<uint32_t(int, int)>& cell) {
    block.clear();
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x)
        for (int b = 0; b < bytes; ++b) block.push_back(uint8_t(cell(x, z) >> (8 * b)));
    out.Block(block);
  };
  // 4, 5: geography and environment.
  if (v >= 15 && w.deepGeography) {
    // A root node whose slot 0 holds a node, which again holds one: one level too deep for a
    // grid of two levels or fewer.
    out.U8(1);
    for (int depth = 0; depth < 3; ++depth) {
      out.U16(1);
    }
    for (int i = 0; i < 3 * 15 + 16; ++i) out.I32(0);
    Grid(out, lr, lr, 8, !w.treeGrids, w.environment);
  } else if (v >= 15) {
    Grid(out, lr, lr, 16, !w.treeGrids, w.geography);
    Grid(out, lr, lr, 8, !w.treeGrids, w.environment);
  } else {
    flat(lr, 4, w.geography);
    flat(lr, 1, w.environment);
  }
  // 6: peaks.
  out.I32(w.peakCount.value_or(int32_t(w.peaks.size())));
  for (const auto& p : w.peaks)
    for (float f : p) out.F32(f);
  // 7: texture indices.
  if (v >= 15)
    Grid(out, lr, lr, 16, !w.treeGrids, w.texture);
  else
    flat(lr, 2, w.texture);
  // 8: retired grid.
  if (v <= 20) out.Block(Bytes(size_t(lr) * lr * (v == 3 ? 4 : 2), 0x5A));
  // 9, 10: grass and dominant layers.
  if (v >= 18) flat(tr, 1, [&](int x, int z) { return uint32_t(w.grass(x, z)); });
  if (v >= 22) flat(tr, 1, [](int x, int z) { return uint32_t((x ^ z) & 3); });
  // 11: heights.
  flat(tr, 4, [&](int x, int z) {
    const float h = w.height(x, z);
    uint32_t bits;
    std::memcpy(&bits, &h, 4);
    return bits;
  });
  // 12, 13: materials and model names.
  out.I32(w.materialCount.value_or(int32_t(w.materials.size())));
  for (const std::string& m : w.materials) {
    out.Str(m);
    out.U8(0);
  }
  out.I32(w.modelCount.value_or(int32_t(w.models.size())));
  for (const std::string& m : w.models) out.Str(m);
  if (v < 15) {
    // 24: the object list, ended by a negative id.
    for (const Object& o : w.objects) ObjectRecord(out, o, false);
    out.I32(-1);
    return out.bytes;
  }
  // 14: class entries.
  out.I32(w.classEntryCount.value_or(int32_t(w.classEntries.size())));
  for (const ClassEntry& e : w.classEntries) {
    out.Str(e.className);
    out.Str(e.model);
    out.F32(e.x);
    out.F32(e.y);
    out.F32(e.z);
    out.I32(e.id);
  }
  // The object block, grouped by cell in the index's order, and its offsets.
  Out objects;
  std::vector<int32_t> offsets(size_t(lr) * lr, 0);
  std::vector<uint8_t> summary(size_t(lr) * lr, 0);
  for (const auto& c : IterationOrder(lr, lr)) {
    if (c[0] >= lr || c[1] >= lr) continue;
    offsets[size_t(c[1] * lr + c[0])] = int32_t(objects.bytes.size());
    for (const Object& o : w.objects) {
      const auto oc = CellOf(w, o.transform[9], o.transform[11]);
      if (oc != c) continue;
      ObjectRecord(objects, o, true);
      summary[size_t(c[1] * lr + c[0])] |= o.summary;
    }
  }
  if (w.cell00ObjectOffset) offsets[0] = *w.cell00ObjectOffset;
  // The map-object block likewise, behind the object block.
  Out mapObjects;
  std::vector<int32_t> mapOffsets(size_t(lr) * lr, 0);
  for (const auto& c : IterationOrder(lr, lr)) {
    if (c[0] >= lr || c[1] >= lr) continue;
    mapOffsets[size_t(c[1] * lr + c[0])] = int32_t(mapObjects.bytes.size());
    if (auto it = w.mapCells.find(c); it != w.mapCells.end()) mapObjects.Raw(it->second);
  }
  // 15, 16: the indices.
  bool sameOffsets = true;
  for (int32_t o : offsets) sameOffsets = sameOffsets && o == offsets[0];
  Grid(out, lr, lr, 32, sameOffsets, [&](int x, int z) { return uint32_t(offsets[size_t(z * lr + x)]); },
       uint32_t(objects.bytes.size()));
  out.I32(w.objectBlockSize.value_or(int32_t(objects.bytes.size())));
  bool sameMapOffsets = true;
  for (int32_t o : mapOffsets) sameMapOffsets = sameMapOffsets && o == mapOffsets[0];
  Grid(out, lr, lr, 32, sameMapOffsets, [&](int x, int z) { return uint32_t(mapOffsets[size_t(z * lr + x)]); },
       uint32_t(mapObjects.bytes.size()));
  out.I32(int32_t(mapObjects.bytes.size()));
  // 17, 18: cell summary, retired vertex layer.
  out.Block(summary);
  out.Block(Bytes(size_t(tr) * tr, 0x11));
  // 19: last object id.
  out.I32(w.lastObjectId);
  // 20, 21: the road block.
  Out roads;
  for (int x = 0; x < lr; ++x) {
    for (int z = 0; z < lr; ++z) {
      int32_t n = 0;
      for (const RoadLink& r : w.roads) n += r.cellX == x && r.cellZ == z;
      roads.I32(n);
      for (const RoadLink& r : w.roads) {
        if (r.cellX != x || r.cellZ != z) continue;
        roads.U16(uint16_t(r.points.size()));
        for (const auto& p : r.points)
          for (float f : p) roads.F32(f);
        // The point types from version 24, the model and transform from version 16.
        if (v > 23) {
          for (size_t i = 0; i < r.points.size(); ++i) roads.U8(uint8_t(i + 1));
        }
        roads.I32(r.objectId);
        if (v >= 16) {
          roads.Str(r.model);
          for (float f : r.transform) roads.F32(f);
        }
      }
    }
  }
  out.I32(int32_t(roads.bytes.size()) + w.roadBlockSizeDelta);
  out.Raw(roads.bytes);
  // 22, 23: the object block and the map-object block.
  out.Raw(objects.bytes);
  out.Raw(mapObjects.bytes);
  return out.bytes;
}

}  // namespace world_file_writer
