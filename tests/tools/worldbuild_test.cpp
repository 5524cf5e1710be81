// The world-file tool (tools/worldbuild) run as the content build runs it, its output read back
// by a parser of this test written from the file layout (not the program's world reader): the
// items in their order and sizes, the tree grids by their addressing and walk order, the
// compressed blocks through the LZO reference library.

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_program.hpp"
#include "support/temp_dir.hpp"

namespace {

// ---------------------------------------------------------------------------------------------
// The test-side reader.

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

int L(int n) {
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

Transform ReadTransform(Cursor& c) {
  Transform t;
  for (float& v : t.m) v = c.F32();
  return t;
}

// Reads a version-24 file item by item; false (with the reason) where the bytes do not follow
// the layout.
::testing::AssertionResult ParseWorld(const std::vector<uint8_t>& bytes, WorldFile& w) {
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
double SurfaceY(const WorldFile& w, double x, double z) {
  const double spacing = w.landGrid * w.landX / w.terrainX;
  const double gx = x / spacing, gz = z / spacing;
  const int col = static_cast<int>(std::floor(gx)), row = static_cast<int>(std::floor(gz));
  const double fx = gx - col, fz = gz - row;
  const double h00 = w.Height(col, row), h10 = w.Height(col + 1, row), h01 = w.Height(col, row + 1),
               h11 = w.Height(col + 1, row + 1);
  if (fx + fz <= 1) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
  return h11 + (1 - fx) * (h01 - h11) + (1 - fz) * (h10 - h11);
}

int CellOf(double v, float grid) { return static_cast<int>(std::nearbyint(v / grid - 0.5)); }

// ---------------------------------------------------------------------------------------------
// Running the tool.

class WorldBuild : public ::testing::Test {
protected:
  // Runs the tool on `description` (a file path); its exit code, stderr in `errors`.
  int Run(const std::string& description, const std::string& output, std::string* errors = nullptr) {
    test_support::ChildProgram child;
    if (!child.Start({SIM_WORLDBUILD, description, output}, dir_.Str(), dir_.Str())) return -1;
    const int code = child.Wait();
    if (errors) *errors = child.Errors();
    return code;
  }
  // Writes `text` as a description, runs the tool and parses what it wrote.
  ::testing::AssertionResult Build(const std::string& text, WorldFile& w) {
    const std::string description = dir_.WriteFile("world.txt", text).string();
    std::string errors;
    if (const int code = Run(description, (dir_.Path() / "world.wrp").string(), &errors); code != 0)
      return ::testing::AssertionFailure() << "exit " << code << ": " << errors;
    return ParseWorld(ReadBytes((dir_.Path() / "world.wrp").string()), w);
  }
  static std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  test_support::TempDir dir_;
};

const char kFlatHead[] =
    "landRange 16\nterrainRange 16\nlandGrid 10\nseaFloor -5\n"
    "material ground ground.kvmat 12\ncover ground\n";

// ---------------------------------------------------------------------------------------------

// The shipped island, written from content/world/ as the content build writes it.
TEST_F(WorldBuild, SampleIslandFollowsTheLayout) {
  const std::string out = (dir_.Path() / "sampleisland.wrp").string();
  std::string errors;
  ASSERT_EQ(Run(SIM_WORLD_DESCRIPTION, out, &errors), 0) << errors;
  WorldFile w;
  ASSERT_TRUE(ParseWorld(ReadBytes(out), w));

  EXPECT_EQ(w.landX, 64);
  EXPECT_EQ(w.terrainX, 128);
  EXPECT_EQ(w.landGrid, 50.0f);
  // Every block of 1024 bytes or more is compressed, and compresses well.
  EXPECT_LT(w.heightsPacked, 128u * 128 * 4 / 2);
  EXPECT_LT(w.grassPacked, 128u * 128 / 2);
  // The open sea at the corners, land at the island's centre, the lookout hill above both.
  EXPECT_FLOAT_EQ(w.Height(0, 0), -20.0f);
  EXPECT_GT(w.Height(64, 64), 8.0f);
  EXPECT_GT(SurfaceY(w, 600, 1500), 30.0);

  EXPECT_EQ(w.materials, (std::vector<std::string>{"", "island\\sand.kvmat", "island\\grass.kvmat", "island\\rock.kvmat"}));
  EXPECT_EQ(w.models, (std::vector<std::string>{"samples\\house.t3d", "samples\\truck.t3d", "samples\\road.t3d"}));
  // The sea floor's cells take sand (1), the hill tops rock (3); every cell names a material.
  EXPECT_EQ(w.textures->Get(0, 0), 1u);
  EXPECT_EQ(w.textures->Get(CellOf(600, 50), CellOf(1500, 50)), 3u);
  for (int z = 0; z < 64; z++)
    for (int x = 0; x < 64; x++) ASSERT_LT(w.textures->Get(x, z), 4u) << x << "," << z;

  // Three hills, three peaks, each on its hill's top.
  ASSERT_EQ(w.peaks.size(), 9u);
  for (size_t i = 0; i < w.peaks.size(); i += 3) EXPECT_GT(w.peaks[i + 1], 20.0f) << w.peaks[i] << "," << w.peaks[i + 2];

  // Eleven objects: houses, trucks and six road pieces, each in the cell of its position and
  // standing on the terrain, with ids 0 to 10.
  ASSERT_EQ(w.objects.size(), 11u);
  EXPECT_EQ(w.lastObjectId, 10);
  std::vector<bool> seen(11, false);
  for (const ObjectRecord& o : w.objects) {
    ASSERT_GE(o.id, 0);
    ASSERT_LT(o.id, 11);
    EXPECT_FALSE(seen[static_cast<size_t>(o.id)]);
    seen[static_cast<size_t>(o.id)] = true;
    EXPECT_EQ(CellOf(o.t.m[9], 50), o.cellX) << o.id;
    EXPECT_EQ(CellOf(o.t.m[11], 50), o.cellZ) << o.id;
    EXPECT_NEAR(o.t.m[10], SurfaceY(w, o.t.m[9], o.t.m[11]), 1e-3) << o.id;
    EXPECT_EQ(o.shapeParameter, 2);
    // The orientation is a turn about the vertical: unit columns, up straight up.
    EXPECT_NEAR(o.t.m[0] * o.t.m[0] + o.t.m[2] * o.t.m[2], 1.0, 1e-5);
    EXPECT_EQ(o.t.m[4], 1.0f);
  }
  // Trucks (model class "truck") ask for their cells to load with the world; the harbour's
  // houses and the road do not.
  const ObjectRecord* truck = nullptr;
  for (const ObjectRecord& o : w.objects)
    if (o.model == 1) truck = &o;
  ASSERT_NE(truck, nullptr);
  EXPECT_EQ(w.summary[static_cast<size_t>(truck->cellZ) * 64 + truck->cellX] & 3, 3);
  for (const ObjectRecord& o : w.objects) {
    const uint8_t s = w.summary[static_cast<size_t>(o.cellZ) * 64 + o.cellX];
    if (o.model == 0) {
      EXPECT_TRUE(s & 16) << o.id;
    }
    if (o.model == 2) {
      EXPECT_TRUE(s & 4) << o.id;
    }
    EXPECT_TRUE(w.geography->Get(o.cellX, o.cellZ) & 0x8000) << o.id;  // the cell holds objects
  }

  // Six road links, one per road piece: its ends on the terrain, start and end roles, the id the
  // loader gives the road object, its model and transform.
  ASSERT_EQ(w.roads.size(), 6u);
  for (const RoadLinkRecord& r : w.roads) {
    ASSERT_EQ(r.points.size(), 6u);
    EXPECT_EQ(r.types, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(r.model, "samples\\road.t3d");
    for (int p = 0; p < 2; p++) EXPECT_NEAR(r.points[p * 3 + 1], SurfaceY(w, r.points[p * 3], r.points[p * 3 + 2]), 1e-3);
    ASSERT_TRUE(r.objectId & 0x80000000u);
    const int cz = static_cast<int>((r.objectId >> 21) & 0x3FF), cx = static_cast<int>((r.objectId >> 11) & 0x3FF);
    const ObjectRecord* match = nullptr;
    for (const ObjectRecord& o : w.objects)
      if (o.cellX == cx && o.cellZ == cz && static_cast<uint32_t>(o.id & 0x7FF) == (r.objectId & 0x7FF)) match = &o;
    ASSERT_NE(match, nullptr) << std::hex << r.objectId;
    EXPECT_EQ(match->model, 2);
    EXPECT_EQ(std::memcmp(match->t.m, r.t.m, sizeof r.t.m), 0);
    EXPECT_EQ(r.cellX, CellOf(r.t.m[9], 50));
    EXPECT_EQ(r.cellZ, CellOf(r.t.m[11], 50));
  }
}

// A world the same everywhere stores each grid as one word: a zero byte and the packed cells.
TEST_F(WorldBuild, UniformGridsAreOneWord) {
  WorldFile w;
  ASSERT_TRUE(Build(kFlatHead, w));
  EXPECT_EQ(w.geographyBytes, 5u);
  EXPECT_EQ(w.environmentBytes, 5u);
  for (const TreeGrid* g : {w.geography.get(), w.environment.get(), w.textures.get(), w.objectIndex.get(), w.mapIndex.get()})
    EXPECT_FALSE(g->IsTree());
  // Sea floor everywhere: depth class 3 in bits 0-1 and 5-6; the sea's weight 3 of 3.
  EXPECT_EQ(w.geography->Get(0, 0), 3u | 3u << 5);
  EXPECT_EQ(w.geography->Get(15, 15), 3u | 3u << 5);
  EXPECT_EQ(w.environment->Get(7, 3), 3u);
  EXPECT_EQ(w.textures->Get(9, 9), 1u);
  EXPECT_TRUE(w.peaks.empty());
  EXPECT_TRUE(w.objects.empty());
  EXPECT_TRUE(w.roads.empty());
  EXPECT_EQ(w.roadBlockSize, 16 * 16 * 4);  // one zero count per cell
  // Under water: no clutter.
  for (uint8_t g : w.grass) ASSERT_EQ(g, 0);
}

// One cell that differs makes a tree down to that cell; its neighbours in the same leaf word
// keep their own values, and every cell reads back through the format's addressing.
TEST_F(WorldBuild, OneDifferentCellMakesATreeToIt) {
  WorldFile w;
  ASSERT_TRUE(Build(std::string(kFlatHead) + "model box box.t3d -\nobject box 55 95\n", w));
  // The object stands in cell (5, 9): bit 15 of its geography word.
  ASSERT_TRUE(w.geography->IsTree());
  EXPECT_EQ(w.geography->Nodes(), 2);  // 16 x 16 cells: two levels, one node on each
  for (int z = 0; z < w.geography->ExtentZ(); z++)
    for (int x = 0; x < w.geography->ExtentX(); x++) {
      const uint32_t expected = (3u | 3u << 5) | (x == 5 && z == 9 ? 0x8000u : 0u);
      ASSERT_EQ(w.geography->Get(x, z), expected) << x << "," << z;
    }
  // The object index: cells before (5, 9) in walk order start at 0, cells after it at 60 (one record of 60 bytes).
  ASSERT_EQ(w.objects.size(), 1u);
  EXPECT_EQ(w.objects[0].cellX, 5);
  EXPECT_EQ(w.objects[0].cellZ, 9);
  EXPECT_EQ(w.objectBlockSize, 60);
  bool after = false;
  for (const auto& [x, z] : w.objectIndex->WalkOrder()) {
    EXPECT_EQ(w.objectIndex->Get(x, z), after ? 60u : 0u) << x << "," << z;
    if (x == 5 && z == 9) after = true;
  }
}

// Blocks of 1024 bytes or more are LZO streams, smaller ones raw: the heights of 16 x 16
// vertices (1024 bytes) are compressed, their grass map (256 bytes) is not.
TEST_F(WorldBuild, BlocksFromTheirSizeOnAreCompressed) {
  WorldFile w;
  ASSERT_TRUE(Build(std::string(kFlatHead) + "island 80 80 60 30 10\n", w));
  EXPECT_LT(w.heightsPacked, 1024u);
  EXPECT_EQ(w.grassPacked, 256u);
  EXPECT_FLOAT_EQ(w.Height(8, 8), 10.0f);  // the island's top
  EXPECT_FLOAT_EQ(w.Height(0, 0), -5.0f);
  EXPECT_EQ(w.grass[8 * 16 + 8], 12);  // land takes its material's clutter height
  EXPECT_EQ(w.geography->Get(8, 8) & 0x63, 0u);  // dry
}

// The file ids 5 and 2053 share their low 11 bits; in one cell the second road piece gets the
// index 5 + 211, as the loader will give it.
TEST_F(WorldBuild, ObjectIdsStepPastTakenIndices) {
  std::ostringstream d;
  d << "landRange 64\nterrainRange 64\nlandGrid 10\nseaFloor 1\nmaterial g g.kvmat 0\ncover g\n"
       "model box box.t3d -\nmodel road road.t3d road\n";
  for (int id = 0; id <= 2053; id++) {
    if (id == 5 || id == 2053)
      d << "road road 292 292 298 298\n";  // one piece, centred in cell (29, 29)
    else
      d << "object box " << (5 + 10 * (id % 60)) << " " << (405 + 10 * (id / 60 % 20)) << "\n";
  }
  WorldFile w;
  ASSERT_TRUE(Build(d.str(), w));
  ASSERT_EQ(w.roads.size(), 2u);
  const uint32_t cell = 0x80000000u | 29u << 21 | 29u << 11;
  EXPECT_EQ(w.roads[0].objectId, cell | 5u);
  EXPECT_EQ(w.roads[1].objectId, cell | 216u);
  EXPECT_EQ(w.lastObjectId, 2053);
  EXPECT_EQ(w.objects.size(), 2054u);
}

struct BadDescription {
  const char* text;
  const char* message;  // what stderr names, after "world.txt:<line>: "
};

class WorldBuildRefuses : public WorldBuild, public ::testing::WithParamInterface<BadDescription> {};

TEST_P(WorldBuildRefuses, ABadDescriptionWithItsLine) {
  const std::string description = dir_.WriteFile("world.txt", GetParam().text).string();
  const std::string out = (dir_.Path() / "world.wrp").string();
  std::string errors;
  EXPECT_EQ(Run(description, out, &errors), 1);
  EXPECT_NE(errors.find(GetParam().message), std::string::npos) << errors;
  EXPECT_FALSE(std::ifstream(out).good());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorldBuildRefuses,
    ::testing::Values(
        BadDescription{"landRange 32\nterrainRange 32\nlandGrid 10\nmaterial g g.kvmat 0\ncover g\n",
                       "world.txt: landRange must be a power of 4"},
        BadDescription{"landRange 16\nterrainRange 24\nlandGrid 10\nmaterial g g.kvmat 0\ncover g\n",
                       "terrainRange must be a power of two"},
        BadDescription{"landRange 16\nterrainRange 16\nlandGrid 10\nmaterial g g.kvmat 0\ncover g 5\n",
                       "the last cover line must take the rest"},
        BadDescription{"landRange 16\n\nterrain 16\n", "world.txt:3: unknown key terrain"},
        BadDescription{"landRange 16\nlandGrid x\n", "world.txt:2: not a number: x"},
        BadDescription{"landRange 16\nlandGrid 10\ncover stone\n", "world.txt:3: unknown material stone"},
        BadDescription{"landRange 16\nlandGrid 10\nmodel a a.t3d -\nobject a 160 5\n", "world.txt:4: position outside the world"},
        BadDescription{"landRange 16\nlandGrid 10\nobject a 5 5\n", "world.txt:3: unknown model a"},
        BadDescription{"landRange 16\nlandGrid 10\nmodel r r.t3d road\nroad r 5 5\n",
                       "world.txt:4: road takes a model and at least two x z points"},
        BadDescription{"landRange 16\nlandGrid 10\nmaterial g g.kvmat 300\n", "clutter height in 0..255 cm expected"}));

// More objects in one cell than its 2048 indices is refused: the loader could not give them ids.
TEST_F(WorldBuild, RefusesAFullCell) {
  std::ostringstream d;
  d << kFlatHead << "model box box.t3d -\n";
  for (int i = 0; i < 2049; i++) d << "object box 55 55\n";
  const std::string description = dir_.WriteFile("world.txt", d.str()).string();
  std::string errors;
  EXPECT_EQ(Run(description, (dir_.Path() / "world.wrp").string(), &errors), 1);
  EXPECT_NE(errors.find("world.txt: more than 2048 objects in cell 5,5"), std::string::npos) << errors;
}

}  // namespace
