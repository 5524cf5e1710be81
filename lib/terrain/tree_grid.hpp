#pragma once

// TreeGrid: the landscape's per-cell container (object lists, map lists, world-file offsets,
// geography, environment and terrain-material indices). Most of a world is uniform, so a grid
// is either one packed leaf word for everything or a tree whose every node splits its area into
// 4 x 4 equal parts; subtrees whose cells become equal collapse into one word again.
//
// Cell widths (the template argument):
// - 4-byte values (int32_t offsets) and pointers (object lists): one cell per leaf word. A
//   pointer grid keeps a pointer-wide leaf on this 64-bit build; it is never serialised.
// - uint16_t (geography, material index): two cells per word, neighbours in x; even x in the
//   low half.
// - uint8_t (environment weights): four cells per word, a 2 x 2 block; byte
//   (x & 1) + 2 * (z & 1).
//
// Extents (L(n) = the smallest k with 2^k >= n):
// - 32-bit: a = 2 * max((L(h) + 1) / 2, (L(w) + 1) / 2); 2^a x 2^a cells, a / 2 levels.
// - 16-bit: a = 2 * max((L(h) + 1) / 2, L(w) / 2); 2^(a+1) x 2^a cells, a / 2 levels.
// - 8-bit:  a = 2 * max(L(h) / 2, L(w) / 2) + 1; 2^a x 2^a cells, (a - 1) / 2 levels.
// At each level the slot is (top two bits of x) + 4 * (top two bits of z), so slots run x
// fastest within a row of four. The iteration order of Next is the slots' order, depth first;
// offsets written into an offset grid in that order increase along it (the world file relies
// on it).
//
// Serialised form: one byte (0 uniform, else tree); uniform: the 4-byte leaf word; tree: the
// root node, a node being a uint16 child mask and its 16 slots in order, each a node (mask bit
// set) or a 4-byte leaf word. Reading refuses nodes below the grid's last level and nodes that
// cannot fit in the bytes left (error 4), so a hostile file cannot recurse or allocate beyond
// what the grid's size allows.
//
// Main thread only; reads of a grid that is not being written may come from several threads.

#include <cstdint>
#include <cstring>
#include <type_traits>

class SerializeBinStream;

namespace tree_grid_detail {
void LogOutOfRange(char axis, int value, int extent);
// The head byte of a serialised grid; false when the stream has failed.
bool TransferTreeFlag(SerializeBinStream& f, bool& isTree);
void TransferMask(SerializeBinStream& f, uint16_t& mask);
void TransferWord(SerializeBinStream& f, uint8_t (&bytes)[4]);
// True when a node at `depth` (0 = root) may follow with the bytes left; else logs, sets
// error 4 and answers false.
bool CheckNode(SerializeBinStream& f, int depth, int levels);
// True when the stream has failed; a read past the end becomes error 4 here.
bool Failed(SerializeBinStream& f);
bool IsLoading(const SerializeBinStream& f);
}  // namespace tree_grid_detail

template <class T>
class TreeGrid {
  static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, uint16_t> ||
                    std::is_same_v<T, uint8_t> || std::is_pointer_v<T>,
                "TreeGrid holds int32_t, uint16_t, uint8_t or pointer cells");

public:
  using Value = T;
  // Cells packed into one leaf word.
  static constexpr int kCellsPerWord = std::is_pointer_v<T> ? 1 : 4 / int(sizeof(T));

  // w x h cells, all `value`. For 32-bit and pointer grids `value` is also what reads outside
  // the extents return for good; for 16- and 8-bit grids that value follows Fill.
  TreeGrid(int w, int h, T value = T{}) : default_(value) {
    Resize(w, h);
    root_.leaf = UniformWord(value);
  }
  ~TreeGrid() { FreeTree(); }
  TreeGrid(const TreeGrid&) = delete;
  TreeGrid& operator=(const TreeGrid&) = delete;

  // Recomputes the extents for w x h (each at least 1). Stored values are not adapted: the
  // owner fills the grid afterwards. A tree whose depth no longer fits is freed, leaving the
  // grid uniform at the default value.
  void Resize(int w, int h);

  // The cell's value; the default outside the extents. Valid until the next write.
  const T& Get(int x, int z) const;
  // Writes one cell; outside the extents the write is logged and ignored.
  void Set(int x, int z, T value);
  // Every cell becomes `value`; the tree is freed. 16-/8-bit grids also take it as default.
  void Fill(T value);
  // Frees every node; the grid is left uniform at the default value.
  void FreeTree();

  // The cell after (x, z) in iteration order, or (XExtent(), ZExtent()) after the last one.
  void Next(int& x, int& z) const
    requires(kCellsPerWord == 1)
  {
    NextCell(x, z);
  }

  // Calls visit(x, z) for the cells of [x0, x1) x [z0, z1) in iteration order: 4 x 4 blocks
  // row by row, each block the same way down to single cells. Blocks outside are not entered.
  template <class Visit>
  void ForEachInRect(int x0, int z0, int x1, int z1, Visit&& visit) const
    requires(kCellsPerWord == 1)
  {
    if (x0 >= x1 || z0 >= z1) return;
    VisitBlock(0, 0, 1 << logX_, x0, z0, x1, z1, visit);
  }

  // Calls visit(x, z, value) for the cells of [x0, x1) x [z0, z1) (clipped to the extents) whose
  // value is not `skip`, in the tree's order (not row by row). Blocks that hold `skip` in every
  // cell are passed over whole, so a sparse grid costs what its filled cells do.
  template <class Visit>
  void ForEachInRectExcept(int x0, int z0, int x1, int z1, const T& skip, Visit&& visit) const
    requires(kCellsPerWord == 1)
  {
    x0 = x0 < 0 ? 0 : x0;
    z0 = z0 < 0 ? 0 : z0;
    x1 = x1 > XExtent() ? XExtent() : x1;
    z1 = z1 > ZExtent() ? ZExtent() : z1;
    if (x0 >= x1 || z0 >= z1) return;
    if (!isTree_ || logX_ != logZ_ || logX_ < 2 || logX_ % 2 != 0) {
      for (int z = z0; z < z1; z++) {
        for (int x = x0; x < x1; x++) {
          const T& value = Get(x, z);
          if (!(value == skip)) visit(x, z, value);
        }
      }
      return;
    }
    VisitNodeExcept(root_.child, 0, 0, XExtent() / 4, x0, z0, x1, z1, skip, visit);
  }

  struct Range {
    int32_t start = 0;
    int32_t next = 0;
    bool hasNext = false;
  };
  // For an offset grid: the value of (x, z) and that of the following cell in iteration order;
  // hasNext is false for (w - 1, h - 1) and when the following cell lies outside w x h.
  Range GetRange(int x, int z) const
    requires std::is_same_v<T, int32_t>
  {
    return RangeOf(x, z);
  }
  // Adds delta to every non-negative cell value.
  void AddToAll(int32_t delta)
    requires std::is_same_v<T, int32_t>
  {
    AddToAllCells(delta);
  }

  // Reads or writes the grid (its size must be set already). A failed read leaves the grid
  // uniform at the default value with the stream's error set.
  void Transfer(SerializeBinStream& f)
    requires(!std::is_pointer_v<T>)
  {
    TransferGrid(f);
  }

  int Width() const { return w_; }
  int Height() const { return h_; }
  int LogX() const { return logX_; }
  int LogZ() const { return logZ_; }
  int XExtent() const { return 1 << logX_; }
  int ZExtent() const { return 1 << logZ_; }
  int Levels() const { return levels_; }
  const T& Default() const { return default_; }
  bool IsTree() const { return isTree_ != 0; }
  // Nodes of the tree (diagnostics and tests).
  int NodeCount() const { return isTree_ ? CountNodes(root_.child) : 0; }

private:
  struct Word {
    T cell[kCellsPerWord];
    bool operator==(const Word& o) const {
      for (int i = 0; i < kCellsPerWord; ++i)
        if (cell[i] != o.cell[i]) return false;
      return true;
    }
  };
  struct Node;
  union Slot {
    Word leaf;
    Node* child;
  };
  struct Node {
    Slot slot[16];
    uint16_t mask = 0;    // bit i: slot i holds a child node
    int16_t breaks = 0;   // neighbouring slot pairs that are not two equal leaf words
  };

  template <class Visit>
  static void VisitBlock(int bx, int bz, int size, int x0, int z0, int x1, int z1, Visit& visit) {
    if (bx >= x1 || bz >= z1 || bx + size <= x0 || bz + size <= z0) return;
    if (size == 1) {
      visit(bx, bz);
      return;
    }
    const int part = size >= 4 ? size / 4 : 1;
    const int parts = size / part;
    for (int j = 0; j < parts; j++) {
      for (int i = 0; i < parts; i++) VisitBlock(bx + i * part, bz + j * part, part, x0, z0, x1, z1, visit);
    }
  }
  // One node of ForEachInRectExcept: its 4 x 4 slots of `part` cells a side from (bx, bz).
  template <class Visit>
  static void VisitNodeExcept(const Node* n, int bx, int bz, int part, int x0, int z0, int x1, int z1, const T& skip,
                              Visit& visit) {
    for (int j = 0; j < 4; j++) {
      const int sz = bz + j * part;
      if (sz >= z1 || sz + part <= z0) continue;
      for (int i = 0; i < 4; i++) {
        const int sx = bx + i * part;
        if (sx >= x1 || sx + part <= x0) continue;
        const int slot = i + 4 * j;
        if (IsChild(n, slot)) {
          VisitNodeExcept(n->slot[slot].child, sx, sz, part / 4, x0, z0, x1, z1, skip, visit);
          continue;
        }
        const T& value = n->slot[slot].leaf.cell[0];
        if (value == skip) continue;
        const int zEnd = sz + part < z1 ? sz + part : z1, xEnd = sx + part < x1 ? sx + part : x1;
        for (int z = sz < z0 ? z0 : sz; z < zEnd; z++) {
          for (int x = sx < x0 ? x0 : sx; x < xEnd; x++) visit(x, z, value);
        }
      }
    }
  }
  static Word UniformWord(T value) {
    Word w;
    for (T& c : w.cell) c = value;
    return w;
  }
  static int Part(int x, int z) {
    if constexpr (kCellsPerWord == 2) return x & 1;
    if constexpr (kCellsPerWord == 4) return (x & 1) + 2 * (z & 1);
    (void)x;
    (void)z;
    return 0;
  }
  uint32_t TopX(int x) const { return logX_ == 0 ? 0u : uint32_t(x) << (32 - logX_); }
  uint32_t TopZ(int z) const { return logZ_ == 0 ? 0u : uint32_t(z) << (32 - logZ_); }

  static bool IsChild(const Node* n, int i) { return (n->mask & (1u << i)) != 0; }
  static bool Breaks(const Node* n, int i, int j) {
    return IsChild(n, i) || IsChild(n, j) || !(n->slot[i].leaf == n->slot[j].leaf);
  }
  static int BreaksAround(const Node* n, int i) {
    return (i > 0 && Breaks(n, i - 1, i) ? 1 : 0) + (i < 15 && Breaks(n, i, i + 1) ? 1 : 0);
  }
  static void SetLeaf(Node* n, int i, const Word& w) {
    n->breaks = int16_t(n->breaks - BreaksAround(n, i));
    if (IsChild(n, i)) FreeNode(n->slot[i].child);
    n->mask = uint16_t(n->mask & ~(1u << i));
    n->slot[i].leaf = w;
    n->breaks = int16_t(n->breaks + BreaksAround(n, i));
  }
  static void SetChild(Node* n, int i, Node* child) {
    n->breaks = int16_t(n->breaks - BreaksAround(n, i));
    if (IsChild(n, i)) FreeNode(n->slot[i].child);
    n->mask = uint16_t(n->mask | (1u << i));
    n->slot[i].child = child;
    n->breaks = int16_t(n->breaks + BreaksAround(n, i));
  }
  static Node* NewNode(const Word& fill) {
    Node* n = new Node;
    for (Slot& s : n->slot) s.leaf = fill;
    return n;
  }
  static void FreeNode(Node* n) {
    for (int i = 0; i < 16; ++i)
      if (IsChild(n, i)) FreeNode(n->slot[i].child);
    delete n;
  }
  static int CountNodes(const Node* n) {
    int count = 1;
    for (int i = 0; i < 16; ++i)
      if (IsChild(n, i)) count += CountNodes(n->slot[i].child);
    return count;
  }
  void NextCell(int& x, int& z) const;
  Range RangeOf(int x, int z) const;
  void AddToAllCells(int32_t delta);
  void TransferGrid(SerializeBinStream& f);
  // Writes into node n at `level` (0 = root node); true when n became uniform.
  bool SetInNode(Node* n, int level, uint32_t sx, uint32_t sz, int part, T value);
  static void AddToNode(Node* n, int32_t delta);
  static void AddToWord(Word& w, int32_t delta);
  void TransferNode(SerializeBinStream& f, Node* n);
  Node* ReadNode(SerializeBinStream& f, int depth);
  static void TransferLeaf(SerializeBinStream& f, Word& w);

  int w_ = 1;
  int h_ = 1;
  int logX_ = 0;
  int logZ_ = 0;
  int levels_ = 0;
  T default_{};
  Slot root_{};
  uint8_t isTree_ = 0;
};

// ---------------------------------------------------------------------------------------------

template <class T>
void TreeGrid<T>::Resize(int w, int h) {
  w_ = w < 1 ? 1 : w;
  h_ = h < 1 ? 1 : h;
  auto bits = [](int n) {
    int k = 0;
    while (k < 31 && (1 << k) < n) ++k;
    return k;
  };
  const int lw = bits(w_);
  const int lh = bits(h_);
  auto max = [](int a, int b) { return a > b ? a : b; };
  int levels;
  if constexpr (kCellsPerWord == 1) {
    const int a = 2 * max((lh + 1) / 2, (lw + 1) / 2);
    logX_ = logZ_ = a;
    levels = a / 2;
  } else if constexpr (kCellsPerWord == 2) {
    const int a = 2 * max((lh + 1) / 2, lw / 2);
    logX_ = a + 1;
    logZ_ = a;
    levels = a / 2;
  } else {
    const int a = 2 * max(lh / 2, lw / 2) + 1;
    logX_ = logZ_ = a;
    levels = (a - 1) / 2;
  }
  if (isTree_ && levels != levels_) {
    FreeTree();
    root_.leaf = UniformWord(default_);
  }
  levels_ = levels;
}

template <class T>
const T& TreeGrid<T>::Get(int x, int z) const {
  if (x < 0 || z < 0 || x >= XExtent() || z >= ZExtent()) return default_;
  const int part = Part(x, z);
  if (!isTree_) return root_.leaf.cell[part];
  uint32_t sx = TopX(x);
  uint32_t sz = TopZ(z);
  const Node* n = root_.child;
  for (;;) {
    const int i = int(sx >> 30) + 4 * int(sz >> 30);
    if (!IsChild(n, i)) return n->slot[i].leaf.cell[part];
    n = n->slot[i].child;
    sx <<= 2;
    sz <<= 2;
  }
}

template <class T>
void TreeGrid<T>::Set(int x, int z, T value) {
  if (x < 0 || x >= XExtent()) {
    tree_grid_detail::LogOutOfRange('x', x, XExtent());
    return;
  }
  if (z < 0 || z >= ZExtent()) {
    tree_grid_detail::LogOutOfRange('y', z, ZExtent());
    return;
  }
  const int part = Part(x, z);
  if (!isTree_) {
    if (root_.leaf.cell[part] == value) return;
    if (levels_ == 0) {
      root_.leaf.cell[part] = value;
      return;
    }
    root_.child = NewNode(root_.leaf);
    isTree_ = 1;
  }
  if (SetInNode(root_.child, 0, TopX(x), TopZ(z), part, value)) {
    Node* n = root_.child;
    root_.leaf = n->slot[0].leaf;
    isTree_ = 0;
    FreeNode(n);
  }
}

template <class T>
bool TreeGrid<T>::SetInNode(Node* n, int level, uint32_t sx, uint32_t sz, int part, T value) {
  const int i = int(sx >> 30) + 4 * int(sz >> 30);
  if (IsChild(n, i)) {
    Node* child = n->slot[i].child;
    if (SetInNode(child, level + 1, sx << 2, sz << 2, part, value)) {
      const Word uniform = child->slot[0].leaf;  // copied: SetLeaf frees the child
      SetLeaf(n, i, uniform);
    }
  } else {
    const Word old = n->slot[i].leaf;
    if (old.cell[part] == value) return false;
    if (level + 1 < levels_) {
      Node* split = NewNode(old);
      SetChild(n, i, split);
      SetInNode(split, level + 1, sx << 2, sz << 2, part, value);
      return false;
    }
    Word changed = old;
    changed.cell[part] = value;
    SetLeaf(n, i, changed);
  }
  return n->breaks == 0;
}

template <class T>
void TreeGrid<T>::Fill(T value) {
  FreeTree();
  root_.leaf = UniformWord(value);
  if constexpr (kCellsPerWord > 1) default_ = value;
}

template <class T>
void TreeGrid<T>::FreeTree() {
  if (isTree_) FreeNode(root_.child);
  isTree_ = 0;
  root_.leaf = UniformWord(default_);
}

template <class T>
void TreeGrid<T>::NextCell(int& x, int& z) const {
  // The slot path as one base-16 number, most significant level first.
  uint64_t index = 0;
  for (int level = 0; level < levels_; ++level) {
    const int shift = logX_ - 2 - 2 * level;
    index = (index << 4) | uint64_t(((x >> shift) & 3) + 4 * ((z >> shift) & 3));
  }
  ++index;
  if (index >> (4 * levels_)) {
    x = XExtent();
    z = ZExtent();
    return;
  }
  x = 0;
  z = 0;
  for (int level = 0; level < levels_; ++level) {
    const int digit = int(index >> (4 * (levels_ - 1 - level))) & 15;
    x = (x << 2) | (digit & 3);
    z = (z << 2) | (digit >> 2);
  }
}

template <class T>
typename TreeGrid<T>::Range TreeGrid<T>::RangeOf(int x, int z) const {
  Range range;
  range.start = int32_t(Get(x, z));
  if (x == w_ - 1 && z == h_ - 1) return range;
  int nx = x;
  int nz = z;
  NextCell(nx, nz);
  if (nx >= w_ || nz >= h_) return range;
  range.next = int32_t(Get(nx, nz));
  range.hasNext = true;
  return range;
}

template <class T>
void TreeGrid<T>::AddToWord(Word& w, int32_t delta) {
  if constexpr (std::is_same_v<T, int32_t>) {
    if (w.cell[0] >= 0) w.cell[0] += delta;
  }
}

template <class T>
void TreeGrid<T>::AddToNode(Node* n, int32_t delta) {
  for (int i = 0; i < 16; ++i) {
    if (IsChild(n, i)) AddToNode(n->slot[i].child, delta);
  }
  // Slot words change together, so recount the breaks afterwards.
  for (int i = 0; i < 16; ++i)
    if (!IsChild(n, i)) AddToWord(n->slot[i].leaf, delta);
  int breaks = 0;
  for (int i = 0; i < 15; ++i) breaks += Breaks(n, i, i + 1) ? 1 : 0;
  n->breaks = int16_t(breaks);
}

template <class T>
void TreeGrid<T>::AddToAllCells(int32_t delta) {
  if (isTree_)
    AddToNode(root_.child, delta);
  else
    AddToWord(root_.leaf, delta);
}

template <class T>
void TreeGrid<T>::TransferLeaf(SerializeBinStream& f, Word& w) {
  uint8_t bytes[4];
  if constexpr (kCellsPerWord == 1) {
    const uint32_t v = uint32_t(w.cell[0]);
    for (int b = 0; b < 4; ++b) bytes[b] = uint8_t(v >> (8 * b));
  } else {
    for (int c = 0; c < kCellsPerWord; ++c) {
      const uint32_t v = w.cell[c];
      for (int b = 0; b < int(sizeof(T)); ++b) bytes[c * int(sizeof(T)) + b] = uint8_t(v >> (8 * b));
    }
  }
  tree_grid_detail::TransferWord(f, bytes);
  if constexpr (kCellsPerWord == 1) {
    w.cell[0] = T(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                  uint32_t(bytes[3]) << 24);
  } else {
    for (int c = 0; c < kCellsPerWord; ++c) {
      uint32_t v = 0;
      for (int b = 0; b < int(sizeof(T)); ++b) v |= uint32_t(bytes[c * int(sizeof(T)) + b]) << (8 * b);
      w.cell[c] = T(v);
    }
  }
}

template <class T>
void TreeGrid<T>::TransferNode(SerializeBinStream& f, Node* n) {
  uint16_t mask = n->mask;
  tree_grid_detail::TransferMask(f, mask);
  for (int i = 0; i < 16; ++i) {
    if (IsChild(n, i))
      TransferNode(f, n->slot[i].child);
    else
      TransferLeaf(f, n->slot[i].leaf);
  }
}

template <class T>
typename TreeGrid<T>::Node* TreeGrid<T>::ReadNode(SerializeBinStream& f, int depth) {
  if (!tree_grid_detail::CheckNode(f, depth, levels_)) return nullptr;
  uint16_t mask = 0;
  tree_grid_detail::TransferMask(f, mask);
  Node* n = NewNode(Word{});
  n->breaks = 0;
  for (int i = 0; i < 16; ++i) {
    if (mask & (1u << i)) {
      Node* child = ReadNode(f, depth + 1);
      if (!child) {
        FreeNode(n);
        return nullptr;
      }
      SetChild(n, i, child);
    } else {
      Word w{};
      TransferLeaf(f, w);
      SetLeaf(n, i, w);
    }
  }
  if (tree_grid_detail::Failed(f)) {
    FreeNode(n);
    return nullptr;
  }
  return n;
}

template <class T>
void TreeGrid<T>::TransferGrid(SerializeBinStream& f) {
  if (!tree_grid_detail::IsLoading(f)) {
    bool isTree = isTree_ != 0;
    tree_grid_detail::TransferTreeFlag(f, isTree);
    if (isTree_)
      TransferNode(f, root_.child);
    else
      TransferLeaf(f, root_.leaf);
    return;
  }
  bool isTree = false;
  if (!tree_grid_detail::TransferTreeFlag(f, isTree)) {
    FreeTree();
    return;
  }
  if (!isTree) {
    Word w{};
    TransferLeaf(f, w);
    FreeTree();
    if (!tree_grid_detail::Failed(f)) root_.leaf = w;
    return;
  }
  Node* n = ReadNode(f, 0);
  FreeTree();
  if (n) {
    root_.child = n;
    isTree_ = 1;
  }
}

// Explicit instantiations live in tree_grid.cpp; pointer grids instantiate from this header.
extern template class TreeGrid<int32_t>;
extern template class TreeGrid<uint16_t>;
extern template class TreeGrid<uint8_t>;
