// worldbuild <description> <world file>: writes a binary world file (magic "QTRW", version 24,
// LZO1X blocks) from a small text description of an island: its sizes, a height field made of a
// flat-topped island and hills over a sea floor, terrain materials chosen by height, models, static
// objects and roads. Exit code 0 when the file was written, 1 on a bad description or a failed
// write (one line on standard error names the file and line), 2 on bad arguments.
//
// The description is line based; "#" starts a comment; every line is a key and its values:
//   landRange N          land cells per side, a power of 4 from 4 to 1024
//   terrainRange N       height vertices per side, a power of two, a multiple of landRange
//   landGrid M           side of one land cell in metres
//   seaFloor H           height of the open sea floor (metres, negative)
//   island X Z R W H     height H within R - W metres of (X, Z), falling to the sea floor over W
//   hill X Z R H         a raised-cosine hill of radius R and height H added on top
//   bay X Z R W D        the ground within R - W metres of (X, Z) lowered to depth D, rising
//                        back to the land over W (applied after islands and hills)
//   noise A L SEED       octaves of tileable value noise of amplitude A metres and wavelength L
//                        added to the land (faded out towards the sea floor)
//   flat X Z X Z W M H   the ground within W / 2 metres of the segment between the two points
//                        levelled to height H, blending back into the land over M metres
//                        (applied last: a runway or a yard stays level over the noise)
//   material NAME FILE GRASS   a terrain material file and the clutter height on it (cm)
//   cover NAME [CEILING] cells whose highest vertex lies below CEILING get the material; the
//                        first line that fits wins, a line without a ceiling takes the rest
//   steep NAME G         land cells (highest vertex above 0) with a gradient of at least G get
//                        the material before any patch or cover line
//   patch NAME X Z R [FLOOR]  cells whose centre lies within R of (X, Z) and whose lowest vertex
//                        lies above FLOOR (default 2 m) get the material before any cover line
//   model NAME FILE CLASS [preload]  a model file and its model class ("house", "road", ...);
//                        "preload": the cells holding its objects load with the world
//   object MODEL X Z [HEADING] a static object standing on the terrain (heading in degrees,
//                        clockwise from +z)
//   road MODEL X Z X Z ...     a road: one road piece per pair of neighbouring points, its model
//                        (1 m long along its z axis, centred on its origin) stretched from the
//                        first point to the second on the terrain
//   scatter MODEL X Z R COUNT SEED [FLOOR]  COUNT objects at pseudo-random points within R of
//                        (X, Z) where the surface lies above FLOOR (default 2 m), at random
//                        headings; points on a steeper gradient than 0.5 or on a road are skipped
//
// The file is written from the format's layout alone (no code of the program's reader is used):
// little-endian numbers, zero-terminated strings, compressed blocks raw below 1024 bytes and
// LZO1X-999 from 1024 bytes on, per-cell grids as tree grids of 4 x 4 nodes.

#include <lzo/lzo1x.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kVersion = 24;
constexpr int kCompressFrom = 1024;
constexpr int kShapeParameter = 2;
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Output bytes.

class Bytes {
public:
  void U8(uint8_t v) { data_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; i++) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void Str(const std::string& s) {
    data_.insert(data_.end(), s.begin(), s.end());
    U8(0);
  }
  void Raw(const std::vector<uint8_t>& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
  size_t Size() const { return data_.size(); }
  const std::vector<uint8_t>& Data() const { return data_; }

private:
  std::vector<uint8_t> data_;
};

// A block the reader decompresses to exactly `data.size()` bytes.
bool Compressed(Bytes& out, const std::vector<uint8_t>& data) {
  if (data.size() < static_cast<size_t>(kCompressFrom)) {
    out.Raw(data);
    return true;
  }
  std::vector<uint8_t> packed(data.size() + data.size() / 16 + 67);
  std::vector<uint8_t> work(LZO1X_999_MEM_COMPRESS);
  lzo_uint packedSize = packed.size();
  if (lzo1x_999_compress(data.data(), data.size(), packed.data(), &packedSize, work.data()) != LZO_E_OK) {
    std::fprintf(stderr, "worldbuild: LZO compression of a %zu-byte block failed\n", data.size());
    return false;
  }
  packed.resize(packedSize);
  out.Raw(packed);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Tree grids. A grid of w x h cells of 8, 16 or 32 bits is stored as leaf words of 32 bits (2 x 2,
// 2 x 1 or 1 x 1 cells each) in a square of 4^levels words per side, cut into 4 x 4 nodes; a node
// or the whole grid whose words are all equal is written as that one word.

enum class CellBits { k8, k16, k32 };

int Log2Ceil(int n) {  // 0 for 1, else the bits of n - 1
  int k = 0;
  while ((1 << k) < n) k++;
  return k;
}

struct GridShape {
  int levels = 0;        // depth of the tree
  int cellsX = 1;        // cells per leaf word in x
  int cellsZ = 1;        // cells per leaf word in z
  int wordsPerSide = 1;  // 4^levels
};

GridShape ShapeOf(CellBits bits, int w, int h) {
  GridShape s;
  const int lw = Log2Ceil(w), lh = Log2Ceil(h);
  switch (bits) {
    case CellBits::k32: s.levels = std::max((lh + 1) / 2, (lw + 1) / 2); break;
    case CellBits::k16: s.levels = std::max((lh + 1) / 2, lw / 2); s.cellsX = 2; break;
    case CellBits::k8: s.levels = std::max(lh / 2, lw / 2); s.cellsX = 2; s.cellsZ = 2; break;
  }
  s.wordsPerSide = 1 << (2 * s.levels);
  return s;
}

class TreeGridWriter {
public:
  // `cells` is row-major, w x h; cells of the addressed square outside w x h hold `fill`.
  TreeGridWriter(CellBits bits, int w, int h, const std::vector<uint32_t>& cells, uint32_t fill)
      : bits_(bits), w_(w), h_(h), cells_(cells), fill_(fill), shape_(ShapeOf(bits, w, h)) {}

  void Write(Bytes& out) const {
    const int n = shape_.wordsPerSide;
    if (Uniform(0, 0, n)) {
      out.U8(0);
      out.U32(Word(0, 0));
      return;
    }
    out.U8(1);
    Node(out, 0, 0, n);
  }

private:
  uint32_t Cell(int x, int z) const {
    if (x >= w_ || z >= h_) return fill_;
    return cells_[static_cast<size_t>(z) * w_ + x];
  }
  uint32_t Word(int wx, int wz) const {
    const int x = wx * shape_.cellsX, z = wz * shape_.cellsZ;
    switch (bits_) {
      case CellBits::k32: return Cell(x, z);
      case CellBits::k16: return (Cell(x, z) & 0xFFFF) | (Cell(x + 1, z) & 0xFFFF) << 16;
      case CellBits::k8:
        return (Cell(x, z) & 0xFF) | (Cell(x + 1, z) & 0xFF) << 8 | (Cell(x, z + 1) & 0xFF) << 16 |
               (Cell(x + 1, z + 1) & 0xFF) << 24;
    }
    return 0;
  }
  bool Uniform(int wx, int wz, int size) const {
    const uint32_t first = Word(wx, wz);
    for (int z = wz; z < wz + size; z++)
      for (int x = wx; x < wx + size; x++)
        if (Word(x, z) != first) return false;
    return true;
  }
  // Slot i covers the part (i mod 4, i div 4) of the node's square: x fastest, rows in z.
  void Node(Bytes& out, int wx, int wz, int size) const {
    const int part = size / 4;
    uint16_t mask = 0;
    for (int i = 0; i < 16; i++)
      if (!Uniform(wx + (i % 4) * part, wz + (i / 4) * part, part)) mask |= static_cast<uint16_t>(1u << i);
    out.U16(mask);
    for (int i = 0; i < 16; i++) {
      const int sx = wx + (i % 4) * part, sz = wz + (i / 4) * part;
      if (mask & (1u << i))
        Node(out, sx, sz, part);
      else
        out.U32(Word(sx, sz));
    }
  }

  CellBits bits_;
  int w_, h_;
  const std::vector<uint32_t>& cells_;
  uint32_t fill_;
  GridShape shape_;
};

// The value most cells hold: the grid is filled with it before the other cells are set, so it
// also stands in the addressed cells beyond the grid's size.
uint32_t MostCommon(const std::vector<uint32_t>& cells) {
  std::map<uint32_t, size_t> counts;
  for (uint32_t v : cells) counts[v]++;
  uint32_t best = 0;
  size_t bestCount = 0;
  for (const auto& [value, count] : counts)
    if (count > bestCount) best = value, bestCount = count;
  return best;
}

void WriteTreeGrid(Bytes& out, CellBits bits, int side, const std::vector<uint32_t>& cells) {
  TreeGridWriter(bits, side, side, cells, MostCommon(cells)).Write(out);
}

// The key that orders the cells of a 32-bit grid of 4^levels per side the way its tree is walked
// (depth first through the slots).
uint32_t TreeOrderKey(int x, int z, int levels) {
  uint32_t key = 0;
  for (int level = levels - 1; level >= 0; level--) {
    const uint32_t slot = ((x >> (2 * level)) & 3) + 4 * ((z >> (2 * level)) & 3);
    key = key * 16 + slot;
  }
  return key;
}

// ---------------------------------------------------------------------------------------------
// The description.

struct Material {
  std::string name, file;
  int grass = 0;
};
struct Cover {
  int material = 0;  // index into the world's material list (1 on)
  bool hasCeiling = false;
  double ceiling = 0;
};
struct Model {
  std::string name, file, modelClass;
  bool preload = false;  // its objects' cells load with the world
};
struct Island {
  double x, z, radius, shore, height;
};
struct Hill {
  double x, z, radius, height;
};
struct Bay {
  double x, z, radius, shore, depth;
};
struct Noise {
  double amplitude, wavelength;
  uint32_t seed;
};
struct Flat {
  double x0, z0, x1, z1, width, margin, height;
};
struct Steep {
  int material;
  double gradient;
};
struct Patch {
  int material;
  double x, z, radius, floor;
};
struct Scatter {
  int model;
  double x, z, radius;
  int count;
  uint32_t seed;
  double floor;
};
struct PlacedObject {
  int model = 0;
  double x = 0, z = 0, heading = 0;  // heading in radians
  bool road = false;
  double startX = 0, startZ = 0, endX = 0, endZ = 0;  // road pieces: their two ends
};

struct Description {
  int landRange = 0, terrainRange = 0;
  double landGrid = 0, seaFloor = 0;
  std::vector<Island> islands;
  std::vector<Hill> hills;
  std::vector<Bay> bays;
  std::vector<Noise> noises;
  std::vector<Flat> flats;
  std::vector<Steep> steeps;
  std::vector<Patch> patches;
  std::vector<Scatter> scatters;
  std::vector<Material> materials;  // slot 0 is the reserved empty material
  std::vector<Cover> covers;
  std::vector<Model> models;
  std::vector<PlacedObject> objects;
};

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The land cell of a world coordinate: the nearest integer to (coordinate / cell size - 0.5),
// halves to even, clamped to the grid.
int LandCell(const Description& d, double v) {
  const double c = std::nearbyint(v / d.landGrid - 0.5);
  return std::clamp(static_cast<int>(c), 0, d.landRange - 1);
}

class DescriptionReader {
public:
  explicit DescriptionReader(std::string file) : file_(std::move(file)) {}

  bool Read(Description& d) {
    std::ifstream in(file_);
    if (!in) {
      std::fprintf(stderr, "worldbuild: cannot open %s\n", file_.c_str());
      return false;
    }
    d.materials.push_back(Material{});
    std::string text;
    while (std::getline(in, text)) {
      line_++;
      const size_t hash = text.find('#');
      if (hash != std::string::npos) text.resize(hash);
      std::istringstream words(text);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      if (w.empty()) continue;
      if (!Line(d, w)) return false;
    }
    return Check(d);
  }

private:
  // Line 0: a fault of the whole description.
  bool Fail(const std::string& what) const {
    if (line_ > 0)
      std::fprintf(stderr, "worldbuild: %s:%d: %s\n", file_.c_str(), line_, what.c_str());
    else
      std::fprintf(stderr, "worldbuild: %s: %s\n", file_.c_str(), what.c_str());
    return false;
  }
  bool Number(const std::string& word, double& value) const {
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    if (end == word.c_str() || *end != 0 || !std::isfinite(value)) return Fail("not a number: " + word);
    return true;
  }
  bool Int(const std::string& word, int& value) const {
    double v;
    if (!Number(word, v)) return false;
    if (v != std::floor(v) || v < 0 || v > 1 << 20) return Fail("not a count: " + word);
    value = static_cast<int>(v);
    return true;
  }
  bool Count(const std::vector<std::string>& w, size_t low, size_t high) const {
    if (w.size() - 1 < low || w.size() - 1 > high)
      return Fail(w[0] + " takes " + std::to_string(low) + (low == high ? "" : " to " + std::to_string(high)) +
                  " values");
    return true;
  }
  bool Numbers(const std::vector<std::string>& w, size_t from, std::vector<double>& out) const {
    out.clear();
    for (size_t i = from; i < w.size(); i++) {
      double v;
      if (!Number(w[i], v)) return false;
      out.push_back(v);
    }
    return true;
  }
  int FindMaterial(const Description& d, const std::string& name) const {
    for (size_t i = 1; i < d.materials.size(); i++)
      if (d.materials[i].name == name) return static_cast<int>(i);
    return -1;
  }
  int FindModel(const Description& d, const std::string& name) const {
    for (size_t i = 0; i < d.models.size(); i++)
      if (d.models[i].name == name) return static_cast<int>(i);
    return -1;
  }

  bool Line(Description& d, const std::vector<std::string>& w) {
    const std::string& key = w[0];
    std::vector<double> v;
    if (key == "landRange" || key == "terrainRange") {
      if (!Count(w, 1, 1)) return false;
      return Int(w[1], key == "landRange" ? d.landRange : d.terrainRange);
    }
    if (key == "landGrid" || key == "seaFloor") {
      if (!Count(w, 1, 1)) return false;
      return Number(w[1], key == "landGrid" ? d.landGrid : d.seaFloor);
    }
    if (key == "island") {
      if (!Count(w, 5, 5) || !Numbers(w, 1, v)) return false;
      if (v[2] <= 0 || v[3] <= 0 || v[3] > v[2]) return Fail("island needs 0 < shore width <= radius");
      d.islands.push_back(Island{v[0], v[1], v[2], v[3], v[4]});
      return true;
    }
    if (key == "hill") {
      if (!Count(w, 4, 4) || !Numbers(w, 1, v)) return false;
      if (v[2] <= 0) return Fail("hill needs a positive radius");
      d.hills.push_back(Hill{v[0], v[1], v[2], v[3]});
      return true;
    }
    if (key == "bay") {
      if (!Count(w, 5, 5) || !Numbers(w, 1, v)) return false;
      if (v[2] <= 0 || v[3] <= 0 || v[3] > v[2]) return Fail("bay needs 0 < shore width <= radius");
      d.bays.push_back(Bay{v[0], v[1], v[2], v[3], v[4]});
      return true;
    }
    if (key == "noise") {
      if (!Count(w, 3, 3) || !Numbers(w, 1, v)) return false;
      if (v[1] <= 0 || v[2] < 0) return Fail("noise needs a positive wavelength and a seed of 0 or more");
      d.noises.push_back(Noise{v[0], v[1], static_cast<uint32_t>(v[2])});
      return true;
    }
    if (key == "flat") {
      if (!Count(w, 7, 7) || !Numbers(w, 1, v)) return false;
      if (v[4] <= 0 || v[5] < 0) return Fail("flat needs a positive width and a margin of 0 or more");
      d.flats.push_back(Flat{v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
      return true;
    }
    if (key == "steep") {
      if (!Count(w, 2, 2)) return false;
      Steep st{FindMaterial(d, w[1]), 0};
      if (st.material < 0) return Fail("unknown material " + w[1]);
      if (!Number(w[2], st.gradient) || st.gradient <= 0) return Fail("steep needs a positive gradient");
      d.steeps.push_back(st);
      return true;
    }
    if (key == "patch") {
      if (!Count(w, 4, 5)) return false;
      Patch pa{FindMaterial(d, w[1]), 0, 0, 0, 2.0};
      if (pa.material < 0) return Fail("unknown material " + w[1]);
      if (!Numbers(w, 2, v)) return false;
      pa.x = v[0];
      pa.z = v[1];
      pa.radius = v[2];
      if (v.size() > 3) pa.floor = v[3];
      if (pa.radius <= 0) return Fail("patch needs a positive radius");
      d.patches.push_back(pa);
      return true;
    }
    if (key == "scatter") {
      if (!Count(w, 6, 7)) return false;
      Scatter sc{FindModel(d, w[1]), 0, 0, 0, 0, 0, 2.0};
      if (sc.model < 0) return Fail("unknown model " + w[1]);
      if (!Numbers(w, 2, v)) return false;
      sc.x = v[0];
      sc.z = v[1];
      sc.radius = v[2];
      sc.count = static_cast<int>(v[3]);
      sc.seed = static_cast<uint32_t>(v[4]);
      if (v.size() > 5) sc.floor = v[5];
      if (sc.radius <= 0 || sc.count < 1 || sc.count > 4096 || v[3] != sc.count || v[4] < 0)
        return Fail("scatter needs a positive radius, a count from 1 to 4096 and a seed of 0 or more");
      if (!Inside(d, sc.x, sc.z)) return false;
      d.scatters.push_back(sc);
      return true;
    }
    if (key == "material") {
      if (!Count(w, 3, 3)) return false;
      if (FindMaterial(d, w[1]) >= 0) return Fail("material " + w[1] + " given twice");
      Material m{w[1], w[2], 0};
      if (!Int(w[3], m.grass) || m.grass > 255) return Fail("clutter height in 0..255 cm expected");
      d.materials.push_back(m);
      return true;
    }
    if (key == "cover") {
      if (!Count(w, 1, 2)) return false;
      Cover c;
      c.material = FindMaterial(d, w[1]);
      if (c.material < 0) return Fail("unknown material " + w[1]);
      if (w.size() == 3) {
        c.hasCeiling = true;
        if (!Number(w[2], c.ceiling)) return false;
      }
      d.covers.push_back(c);
      return true;
    }
    if (key == "model") {
      if (!Count(w, 3, 4)) return false;
      if (FindModel(d, w[1]) >= 0) return Fail("model " + w[1] + " given twice");
      if (w.size() == 5 && w[4] != "preload") return Fail("the word after a model's class can only be preload");
      d.models.push_back(Model{w[1], w[2], w[3], w.size() == 5});
      return true;
    }
    if (key == "object") {
      if (!Count(w, 3, 4)) return false;
      PlacedObject o;
      o.model = FindModel(d, w[1]);
      if (o.model < 0) return Fail("unknown model " + w[1]);
      if (!Numbers(w, 2, v)) return false;
      o.x = v[0];
      o.z = v[1];
      o.heading = v.size() > 2 ? v[2] * kPi / 180.0 : 0.0;
      if (!Inside(d, o.x, o.z)) return false;
      d.objects.push_back(o);
      return true;
    }
    if (key == "road") {
      if (w.size() < 6 || (w.size() - 2) % 2 != 0) return Fail("road takes a model and at least two x z points");
      const int model = FindModel(d, w[1]);
      if (model < 0) return Fail("unknown model " + w[1]);
      if (!Numbers(w, 2, v)) return false;
      for (size_t i = 0; i + 3 < v.size(); i += 2) {
        PlacedObject o;
        o.model = model;
        o.road = true;
        o.startX = v[i];
        o.startZ = v[i + 1];
        o.endX = v[i + 2];
        o.endZ = v[i + 3];
        if (!Inside(d, o.startX, o.startZ) || !Inside(d, o.endX, o.endZ)) return false;
        if (o.startX == o.endX && o.startZ == o.endZ) return Fail("a road piece needs two different points");
        o.x = 0.5 * (o.startX + o.endX);
        o.z = 0.5 * (o.startZ + o.endZ);
        o.heading = std::atan2(o.endX - o.startX, o.endZ - o.startZ);
        d.objects.push_back(o);
      }
      return true;
    }
    return Fail("unknown key " + key);
  }

  bool Inside(const Description& d, double x, double z) const {
    if (d.landRange <= 0 || d.landGrid <= 0) return Fail("landRange and landGrid must come before objects");
    const double side = d.landRange * d.landGrid;
    if (x < 0 || z < 0 || x >= side || z >= side) return Fail("position outside the world");
    return true;
  }

  bool Check(const Description& d) {
    line_ = 0;
    // Powers of 4: the cells of a power-of-two grid that is not one are walked through the
    // addressed square beyond the grid, where a cell's byte range would run to the block's end.
    bool powerOf4 = IsPowerOfTwo(d.landRange) && Log2Ceil(d.landRange) % 2 == 0;
    if (!powerOf4 || d.landRange < 4 || d.landRange > 1024) return Fail("landRange must be a power of 4 from 4 to 1024");
    if (!IsPowerOfTwo(d.terrainRange) || d.terrainRange < d.landRange || d.terrainRange > 4096)
      return Fail("terrainRange must be a power of two from landRange to 4096");
    if (d.landGrid <= 0) return Fail("landGrid must be positive");
    if (d.materials.size() < 2) return Fail("no material");
    if (d.covers.empty() || d.covers.back().hasCeiling) return Fail("the last cover line must take the rest (no ceiling)");
    // A cell's objects get ids from 2048 indices (the file id's low 11 bits, probed on).
    std::map<std::pair<int, int>, int> perCell;
    for (const PlacedObject& o : d.objects) {
      const std::pair<int, int> cell{LandCell(d, o.x), LandCell(d, o.z)};
      if (++perCell[cell] > 2048)
        return Fail("more than 2048 objects in cell " + std::to_string(cell.first) + "," + std::to_string(cell.second));
    }
    return true;
  }

  std::string file_;
  int line_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The world.

class World {
public:
  explicit World(const Description& d) : d_(d) {
    n_ = d.terrainRange;
    spacing_ = d.landGrid * d.landRange / d.terrainRange;
    heights_.resize(static_cast<size_t>(n_) * n_);
    for (int z = 0; z < n_; z++)
      for (int x = 0; x < n_; x++) heights_[static_cast<size_t>(z) * n_ + x] = static_cast<float>(Generated(x * spacing_, z * spacing_));
    for (const Scatter& sc : d.scatters) ScatterObjects(sc);
  }

  bool Write(const std::string& path) {
    const int lr = d_.landRange;
    const size_t cells = static_cast<size_t>(lr) * lr;
    AssignCells();
    Bytes out;
    out.Raw({'Q', 'T', 'R', 'W'});
    out.I32(kVersion);
    out.I32(lr);
    out.I32(lr);
    out.I32(n_);
    out.I32(n_);
    out.F32(static_cast<float>(d_.landGrid));
    WriteTreeGrid(out, CellBits::k16, lr, Geography());
    WriteTreeGrid(out, CellBits::k8, lr, Environment());
    WritePeaks(out);
    std::vector<uint32_t> materialIndex(cells);
    for (size_t i = 0; i < cells; i++) materialIndex[i] = static_cast<uint32_t>(cellMaterial_[i]);
    WriteTreeGrid(out, CellBits::k16, lr, materialIndex);
    if (!Compressed(out, GrassMap())) return false;
    if (!Compressed(out, std::vector<uint8_t>(static_cast<size_t>(n_) * n_, 0))) return false;  // one layer each
    std::vector<uint8_t> heightBytes(heights_.size() * 4);
    std::memcpy(heightBytes.data(), heights_.data(), heightBytes.size());  // little-endian hosts only
    if (!Compressed(out, heightBytes)) return false;
    out.I32(static_cast<int32_t>(d_.materials.size()));
    for (const Material& m : d_.materials) {
      out.Str(m.file);
      out.U8(0);
    }
    out.I32(static_cast<int32_t>(d_.models.size()));
    for (const Model& m : d_.models) out.Str(m.file);
    out.I32(0);  // class entries: no model of ours stands for an entity type
    Bytes objects = ObjectBlock();
    WriteTreeGrid(out, CellBits::k32, lr, cellOffset_);
    out.I32(static_cast<int32_t>(objects.Size()));
    WriteTreeGrid(out, CellBits::k32, lr, std::vector<uint32_t>(cells, 0));  // no map objects
    out.I32(0);
    std::vector<uint8_t> summary(cells);
    for (size_t i = 0; i < cells; i++) summary[i] = cellSummary_[i];
    if (!Compressed(out, summary)) return false;
    if (!Compressed(out, std::vector<uint8_t>(static_cast<size_t>(n_) * n_, 0))) return false;
    out.I32(static_cast<int32_t>(d_.objects.size()) - 1);  // the highest file id, -1 without objects
    Bytes roads = RoadBlock();
    out.I32(static_cast<int32_t>(roads.Size()));
    out.Raw(roads.Data());
    out.Raw(objects.Data());

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.Data().data()), static_cast<std::streamsize>(out.Size()));
    file.close();
    if (!file) {
      std::fprintf(stderr, "worldbuild: cannot write %s\n", path.c_str());
      return false;
    }
    return true;
  }

private:
  double Generated(double x, double z) const {
    double h = d_.seaFloor;
    for (const Island& i : d_.islands) {
      const double r = std::hypot(x - i.x, z - i.z);
      const double t = std::clamp((r - (i.radius - i.shore)) / i.shore, 0.0, 1.0);
      h = std::max(h, d_.seaFloor + (i.height - d_.seaFloor) * 0.5 * (1.0 + std::cos(kPi * t)));
    }
    for (const Hill& hill : d_.hills) {
      const double r = std::hypot(x - hill.x, z - hill.z);
      if (r < hill.radius) h += hill.height * 0.5 * (1.0 + std::cos(kPi * r / hill.radius));
    }
    for (const Bay& b : d_.bays) {
      const double r = std::hypot(x - b.x, z - b.z);
      const double t = std::clamp((r - (b.radius - b.shore)) / b.shore, 0.0, 1.0);
      const double keep = 0.5 * (1.0 - std::cos(kPi * t));  // 0 inside, 1 outside
      if (h > b.depth) h = b.depth + (h - b.depth) * keep;
    }
    if (!d_.noises.empty() && d_.seaFloor < 0) {
      // The noise fades out towards the sea floor, so the open sea stays flat.
      const double land = std::clamp((h - d_.seaFloor) / -d_.seaFloor, 0.0, 1.0);
      for (const Noise& n : d_.noises) h += land * n.amplitude * (2.0 * Fbm(x / n.wavelength, z / n.wavelength, n.seed) - 1.0);
    }
    for (const Flat& f : d_.flats) {
      // The distance to the segment (to the point when both ends are the same).
      const double dx = f.x1 - f.x0, dz = f.z1 - f.z0, l2 = dx * dx + dz * dz;
      const double s = l2 > 0 ? std::clamp(((x - f.x0) * dx + (z - f.z0) * dz) / l2, 0.0, 1.0) : 0.0;
      const double r = std::hypot(x - (f.x0 + s * dx), z - (f.z0 + s * dz)) - f.width / 2;
      if (r <= 0) {
        h = f.height;
      } else if (r < f.margin) {
        const double keep = 0.5 * (1.0 - std::cos(kPi * r / f.margin));  // 0 at the edge, 1 outside
        h = f.height + (h - f.height) * keep;
      }
    }
    return h;
  }

  // Value noise on a lattice of unit cells: 0 to 1, three octaves.
  static double Lattice(int x, int z, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(z) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFFFF) / 16777215.0;
  }
  static double ValueNoise(double x, double z, uint32_t seed) {
    const int ix = static_cast<int>(std::floor(x)), iz = static_cast<int>(std::floor(z));
    auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
    const double fx = smooth(x - ix), fz = smooth(z - iz);
    const double a = Lattice(ix, iz, seed), b = Lattice(ix + 1, iz, seed);
    const double c = Lattice(ix, iz + 1, seed), e = Lattice(ix + 1, iz + 1, seed);
    return (a + (b - a) * fx) * (1.0 - fz) + (c + (e - c) * fx) * fz;
  }
  static double Fbm(double x, double z, uint32_t seed) {
    return (ValueNoise(x, z, seed) * 4 + ValueNoise(2 * x, 2 * z, seed + 1) * 2 + ValueNoise(4 * x, 4 * z, seed + 2)) / 7.0;
  }

  // Places a scatter line's objects: points drawn from the seed, kept where the ground is high,
  // not steep and off the roads, until the count is reached or the tries run out.
  void ScatterObjects(const Scatter& sc) {
    const double side = d_.landRange * d_.landGrid;
    int placed = 0;
    for (int i = 0; placed < sc.count && i < sc.count * 16; i++) {
      const double angle = 2.0 * kPi * Lattice(i, 1, sc.seed), r = sc.radius * std::sqrt(Lattice(i, 2, sc.seed));
      const double x = sc.x + r * std::sin(angle), z = sc.z + r * std::cos(angle);
      if (x < 1 || z < 1 || x >= side - 1 || z >= side - 1) continue;
      const double y = SurfaceY(x, z);
      if (y <= sc.floor) continue;
      const double gx = (SurfaceY(x + 1, z) - SurfaceY(x - 1, z)) / 2, gz = (SurfaceY(x, z + 1) - SurfaceY(x, z - 1)) / 2;
      if (std::hypot(gx, gz) > 0.5) continue;
      bool onRoad = false;
      for (const PlacedObject& o : d_.objects) {
        if (!o.road) continue;
        const double dx = o.endX - o.startX, dz = o.endZ - o.startZ;
        const double t = std::clamp(((x - o.startX) * dx + (z - o.startZ) * dz) / (dx * dx + dz * dz), 0.0, 1.0);
        if (std::hypot(x - (o.startX + t * dx), z - (o.startZ + t * dz)) < 10.0) onRoad = true;
      }
      if (onRoad) continue;
      PlacedObject o;
      o.model = sc.model;
      o.x = x;
      o.z = z;
      o.heading = 2.0 * kPi * Lattice(i, 3, sc.seed);
      d_.objects.push_back(o);
      placed++;
    }
  }

  float Vertex(int x, int z) const {
    x = std::clamp(x, 0, n_ - 1);
    z = std::clamp(z, 0, n_ - 1);
    return heights_[static_cast<size_t>(z) * n_ + x];
  }

  // The height of the terrain surface: each square is split by the diagonal from (x + 1, z) to
  // (x, z + 1).
  double SurfaceY(double x, double z) const {
    const double gx = x / spacing_, gz = z / spacing_;
    const int col = static_cast<int>(std::floor(gx)), row = static_cast<int>(std::floor(gz));
    const double fx = gx - col, fz = gz - row;
    const double h00 = Vertex(col, row), h10 = Vertex(col + 1, row), h01 = Vertex(col, row + 1),
                 h11 = Vertex(col + 1, row + 1);
    if (fx + fz <= 1.0) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    return h11 + (1.0 - fx) * (h01 - h11) + (1.0 - fz) * (h10 - h11);
  }

  // The vertices of a land cell: its corners and what lies between them.
  template <typename F>
  void ForCellVertices(int cx, int cz, F f) const {
    const int per = n_ / d_.landRange;
    for (int z = cz * per; z <= (cz + 1) * per; z++)
      for (int x = cx * per; x <= (cx + 1) * per; x++) f(x, z, Vertex(x, z));
  }

  int CellOf(double v) const { return LandCell(d_, v); }

  void AssignCells() {
    const int lr = d_.landRange;
    const size_t cells = static_cast<size_t>(lr) * lr;
    cellMaterial_.assign(cells, 0);
    for (int cz = 0; cz < lr; cz++)
      for (int cx = 0; cx < lr; cx++) {
        float top = -1e30f, bottom = 1e30f;
        double gradient = 0;
        ForCellVertices(cx, cz, [&](int x, int z, float h) {
          top = std::max(top, h);
          bottom = std::min(bottom, h);
          gradient = std::max({gradient, std::fabs(Vertex(x + 1, z) - h) / spacing_, std::fabs(Vertex(x, z + 1) - h) / spacing_});
        });
        int chosen = 0;
        for (const Steep& st : d_.steeps)
          if (!chosen && top > 0 && gradient >= st.gradient) chosen = st.material;
        const double centreX = (cx + 0.5) * d_.landGrid, centreZ = (cz + 0.5) * d_.landGrid;
        for (const Patch& pa : d_.patches)
          if (!chosen && bottom > pa.floor && std::hypot(centreX - pa.x, centreZ - pa.z) <= pa.radius) chosen = pa.material;
        if (chosen) {
          cellMaterial_[static_cast<size_t>(cz) * lr + cx] = chosen;
          continue;
        }
        for (const Cover& c : d_.covers)
          if (!c.hasCeiling || top < c.ceiling) {
            cellMaterial_[static_cast<size_t>(cz) * lr + cx] = c.material;
            break;
          }
      }
    cellObjects_.assign(cells, {});
    for (size_t i = 0; i < d_.objects.size(); i++) {
      const PlacedObject& o = d_.objects[i];
      cellObjects_[static_cast<size_t>(CellOf(o.z)) * lr + CellOf(o.x)].push_back(static_cast<int>(i));
    }
    cellSummary_.assign(cells, 0);
    for (size_t c = 0; c < cells; c++)
      for (int i : cellObjects_[c]) {
        const Model& m = d_.models[d_.objects[i].model];
        cellSummary_[c] |= SummaryCode(m.modelClass) | (m.preload ? 3 : 0);
      }
  }

  // What the loader learns of a cell from its objects' model classes; cells with bit 0 or 1 are
  // loaded when the world loads.
  static uint8_t SummaryCode(const std::string& modelClass) {
    if (modelClass == "road") return 4;
    if (modelClass == "house") return 16;
    if (modelClass == "forest") return 8;
    if (modelClass.empty() || modelClass == "-" || modelClass == "bushsoft" || modelClass == "bushhard" ||
        modelClass == "treesoft" || modelClass == "treehard")
      return 0;
    return 3;
  }

  static uint32_t DepthClass(float h) {
    if (h < -2.5f) return 3;
    if (h < -1.0f) return 2;
    if (h < -0.5f) return 1;
    return 0;
  }
  static uint32_t SlopeClass(double g) {
    const double limits[] = {0.95, 0.6, 0.4, 0.25, 0.15, 0.1, 0.05};
    for (int i = 0; i < 7; i++)
      if (g >= limits[i]) return static_cast<uint32_t>(7 - i);
    return 0;
  }

  // Per cell: the depth classes of its highest and lowest vertex, its slope class, whether it
  // holds a road and whether it holds objects. Object density, forest and roadway bits are left
  // clear: our sample objects are few and small.
  std::vector<uint32_t> Geography() const {
    const int lr = d_.landRange;
    std::vector<uint32_t> g(static_cast<size_t>(lr) * lr);
    for (int cz = 0; cz < lr; cz++)
      for (int cx = 0; cx < lr; cx++) {
        float top = -1e30f, bottom = 1e30f;
        double slope = 0;
        ForCellVertices(cx, cz, [&](int x, int z, float h) {
          top = std::max(top, h);
          bottom = std::min(bottom, h);
          slope = std::max({slope, std::fabs(Vertex(x + 1, z) - h) / spacing_, std::fabs(Vertex(x, z + 1) - h) / spacing_});
        });
        const size_t c = static_cast<size_t>(cz) * lr + cx;
        uint32_t word = DepthClass(top) | DepthClass(bottom) << 5;
        if (DepthClass(top) == 0) word |= SlopeClass(slope) << 11;
        for (int i : cellObjects_[c])
          if (d_.models[d_.objects[i].model].modelClass == "road") word |= 1u << 4;
        if (!cellObjects_[c].empty()) word |= 1u << 15;
        g[c] = word;
      }
    return g;
  }

  // Per cell four 2-bit weights (sea, forest, meadow, houses): sea by the share of the cell's
  // vertices under water, meadow for the rest, houses where a house stands.
  std::vector<uint32_t> Environment() const {
    const int lr = d_.landRange;
    std::vector<uint32_t> e(static_cast<size_t>(lr) * lr);
    for (int cz = 0; cz < lr; cz++)
      for (int cx = 0; cx < lr; cx++) {
        int wet = 0, all = 0;
        ForCellVertices(cx, cz, [&](int, int, float h) {
          all++;
          if (h < 0) wet++;
        });
        const uint32_t sea = static_cast<uint32_t>(std::lround(3.0 * wet / all));
        uint32_t byte = sea | (3 - sea) << 4;
        const size_t c = static_cast<size_t>(cz) * lr + cx;
        for (int i : cellObjects_[c])
          if (d_.models[d_.objects[i].model].modelClass == "house") byte |= 3u << 6;
        e[c] = byte;
      }
    return e;
  }

  // Peaks: vertices above the sea that are higher than their eight neighbours.
  void WritePeaks(Bytes& out) const {
    std::vector<std::array<float, 3>> peaks;
    for (int z = 1; z + 1 < n_; z++)
      for (int x = 1; x + 1 < n_; x++) {
        const float h = Vertex(x, z);
        bool top = h > 0;
        for (int dz = -1; dz <= 1 && top; dz++)
          for (int dx = -1; dx <= 1 && top; dx++)
            if ((dx || dz) && Vertex(x + dx, z + dz) >= h) top = false;
        if (top) peaks.push_back({static_cast<float>(x * spacing_), h, static_cast<float>(z * spacing_)});
      }
    out.I32(static_cast<int32_t>(peaks.size()));
    for (const auto& p : peaks) {
      out.F32(p[0]);
      out.F32(p[1]);
      out.F32(p[2]);
    }
  }

  // The clutter height of a vertex: that of the material of the land cell it starts.
  std::vector<uint8_t> GrassMap() const {
    std::vector<uint8_t> grass(static_cast<size_t>(n_) * n_);
    const int per = n_ / d_.landRange;
    for (int z = 0; z < n_; z++)
      for (int x = 0; x < n_; x++) {
        const int material = cellMaterial_[static_cast<size_t>(z / per) * d_.landRange + x / per];
        grass[static_cast<size_t>(z) * n_ + x] = Vertex(x, z) < 0 ? 0 : static_cast<uint8_t>(d_.materials[material].grass);
      }
    return grass;
  }

  // Orientation columns (aside, up, direction) of an object turned by `heading` about the
  // vertical, then its position on the terrain. A road piece's direction column runs from its
  // start to its end on the terrain (its model is 1 m long), so the piece spans its segment up
  // or down the slope, with its centre half way between its ends.
  void Transform(Bytes& out, const PlacedObject& o) const {
    const float s = static_cast<float>(std::sin(o.heading)), c = static_cast<float>(std::cos(o.heading));
    float m[12] = {c, 0, -s, 0, 1, 0, s, 0, c, static_cast<float>(o.x), static_cast<float>(SurfaceY(o.x, o.z)),
                   static_cast<float>(o.z)};
    if (o.road) {
      const double startY = SurfaceY(o.startX, o.startZ), endY = SurfaceY(o.endX, o.endZ);
      m[6] = static_cast<float>(o.endX - o.startX);
      m[7] = static_cast<float>(endY - startY);
      m[8] = static_cast<float>(o.endZ - o.startZ);
      m[10] = static_cast<float>(0.5 * (startY + endY));
    }
    for (float v : m) out.F32(v);
  }

  // The records of the cells in the order the offset grid is walked; each cell's offset is where
  // its records start (a cell without objects shares the offset of the next one).
  Bytes ObjectBlock() {
    const int lr = d_.landRange;
    const int levels = ShapeOf(CellBits::k32, lr, lr).levels;
    std::vector<std::pair<uint32_t, size_t>> order;
    for (int z = 0; z < lr; z++)
      for (int x = 0; x < lr; x++) order.emplace_back(TreeOrderKey(x, z, levels), static_cast<size_t>(z) * lr + x);
    std::sort(order.begin(), order.end());
    cellOffset_.assign(static_cast<size_t>(lr) * lr, 0);
    objectId_.assign(d_.objects.size(), 0);
    Bytes block;
    for (const auto& [key, c] : order) {
      cellOffset_[c] = static_cast<uint32_t>(block.Size());
      std::vector<uint32_t> used;
      for (int i : cellObjects_[c]) {
        const PlacedObject& o = d_.objects[static_cast<size_t>(i)];
        block.I32(i);  // the file id
        block.I32(o.model);
        Transform(block, o);
        block.I32(kShapeParameter);
        // The object's id as the loader makes it: the file id's low 11 bits, stepped by 211
        // past the ids the cell already holds, with the cell in the bits above.
        uint32_t index = static_cast<uint32_t>(i) & 0x7FF;
        while (std::find(used.begin(), used.end(), index) != used.end()) index = (index + 211) & 0x7FF;
        used.push_back(index);
        const uint32_t cx = static_cast<uint32_t>(c % lr), cz = static_cast<uint32_t>(c / lr);
        objectId_[static_cast<size_t>(i)] = 0x80000000u | cz << 21 | cx << 11 | index;
      }
    }
    return block;
  }

  // Per land cell, x outer: the road pieces whose position lies in it, each with its start and
  // end point on the terrain, their roles (start 0, end 1), the road object's id, its model and
  // its transform.
  Bytes RoadBlock() const {
    const int lr = d_.landRange;
    std::vector<std::vector<int>> links(static_cast<size_t>(lr) * lr);
    for (size_t i = 0; i < d_.objects.size(); i++)
      if (d_.objects[i].road) links[static_cast<size_t>(CellOf(d_.objects[i].z)) * lr + CellOf(d_.objects[i].x)].push_back(static_cast<int>(i));
    Bytes block;
    for (int x = 0; x < lr; x++)
      for (int z = 0; z < lr; z++) {
        const std::vector<int>& list = links[static_cast<size_t>(z) * lr + x];
        block.I32(static_cast<int32_t>(list.size()));
        for (int i : list) {
          const PlacedObject& o = d_.objects[static_cast<size_t>(i)];
          block.U16(2);
          for (const auto& [px, pz] : {std::pair{o.startX, o.startZ}, std::pair{o.endX, o.endZ}}) {
            block.F32(static_cast<float>(px));
            block.F32(static_cast<float>(SurfaceY(px, pz)));
            block.F32(static_cast<float>(pz));
          }
          block.U8(0);
          block.U8(1);
          block.U32(objectId_[static_cast<size_t>(i)]);
          block.Str(d_.models[o.model].file);
          Transform(block, o);
        }
      }
    return block;
  }

  Description d_;
  int n_ = 0;
  double spacing_ = 0;
  std::vector<float> heights_;
  std::vector<int> cellMaterial_;
  std::vector<std::vector<int>> cellObjects_;
  std::vector<uint8_t> cellSummary_;
  std::vector<uint32_t> cellOffset_;
  std::vector<uint32_t> objectId_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: worldbuild <description> <world file>\n");
    return 2;
  }
  if (lzo_init() != LZO_E_OK) {
    std::fprintf(stderr, "worldbuild: the LZO library does not initialise\n");
    return 1;
  }
  Description d;
  if (!DescriptionReader(argv[1]).Read(d)) return 1;
  World world(d);
  if (!world.Write(argv[2])) {
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
