#pragma once

// Sparse square grid of small per-cell values (terrain cell flags, path-planner maps).
//
// The area is split recursively into 4 x 4 children; a child is either a node or a leaf word of
// 32 bits packing neighbouring cells: 2 x 2 cells for 8-bit values (byte (x & 1) + 2 * (y & 1)),
// 2 x 1 cells for 16-bit values (half-word x & 1). A leaf above the bottom level stands for its
// whole area (all its slots equal). A node whose children have all become the same leaf word
// collapses back into that word, so a uniform grid costs one word and memory follows the number
// of differences, not the grid size.
//
// Each node counts the neighbouring child pairs (i, i + 1), i = 0..14 in index order, that are
// not two equal leaf words (a pair with a node child always counts); a count of 0 means the
// node holds one value everywhere.
//
// Nodes come from the global allocator. No lock: writes from one thread; reads of a tree that
// is not being written may come from several threads.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/mem_functions.hpp"

template <class T>
class QuadTree {
  static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>,
                "QuadTree packs 8-bit or 16-bit cell values");

public:
  using ValueType = T;

  // Grid of width x height cells (each at least 1, at most 2^28; other sizes are logged and
  // clamped) filled with fill, which is also the value read outside the grid.
  QuadTree(int width, int height, T fill) { Init(width, height, fill); }
  ~QuadTree() { FreeRoot(); }
  QuadTree(const QuadTree&) = delete;
  QuadTree& operator=(const QuadTree&) = delete;

  // Every cell (and the outside value) becomes value; all nodes are freed.
  void Fill(T value) {
    FreeRoot();
    _root.leaf = UniformLeaf(value);
    _rootIsNode = false;
    _outside = value;
  }

  // The value of cell (x, y); outside the internal area the outside value. The reference stays
  // valid until the next write.
  const T& Get(int x, int y) const {
    if (x < 0 || x >= _internalWidth || y < 0 || y >= _internalHeight) return _outside;
    if (!_rootIsNode) return _root.leaf.slot[SlotIndex(x, y)];
    uint32_t sx = uint32_t(x) << (32 - _xBits);
    uint32_t sy = uint32_t(y) << (32 - _yBits);
    const Node* node = _root.node;
    for (;;) {
      const int i = int(sx >> 30) + 4 * int(sy >> 30);
      if (!(node->nodeMask & (1u << i))) return node->child[i].leaf.slot[SlotIndex(x, y)];
      node = node->child[i].node;
      sx <<= 2;
      sy <<= 2;
    }
  }
  T operator()(int x, int y) const { return Get(x, y); }

  // Sets one cell; coordinates outside the internal area are logged and ignored.
  void Set(int x, int y, T value) {
    if (x < 0 || x >= _internalWidth) {
      LogMessage("x (%d) out of range <0, %d)", x, _internalWidth);
      return;
    }
    if (y < 0 || y >= _internalHeight) {
      LogMessage("y (%d) out of range <0, %d)", y, _internalHeight);
      return;
    }
    if (!_rootIsNode) {
      if (_root.leaf.slot[SlotIndex(x, y)] == value) return;
      if (_xBits == kLeafXBits && _yBits == kLeafYBits) {
        // The whole grid fits into the root word.
        _root.leaf.slot[SlotIndex(x, y)] = value;
        return;
      }
      _root.node = NewNode(_root.leaf);
      _rootIsNode = true;
    }
    const uint32_t sx = uint32_t(x) << (32 - _xBits);
    const uint32_t sy = uint32_t(y) << (32 - _yBits);
    if (SetInNode(_root.node, sx, sy, _xBits, _yBits, SlotIndex(x, y), value)) {
      Node* node = _root.node;
      _root.leaf = node->child[0].leaf;
      _rootIsNode = false;
      FreeNode(node);
    }
  }

  int Width() const { return _width; }
  int Height() const { return _height; }
  int InternalWidth() const { return _internalWidth; }
  int InternalHeight() const { return _internalHeight; }
  int XBits() const { return _xBits; }
  int YBits() const { return _yBits; }
  bool RootIsNode() const { return _rootIsNode; }
  // Number of nodes below the root record (diagnostics and tests).
  int NodeCount() const { return _rootIsNode ? CountNodes(_root.node) : 0; }

private:
  static constexpr int kSlots = 4 / int(sizeof(T));
  // Bits of each coordinate resolved inside a leaf word.
  static constexpr int kLeafXBits = 1;
  static constexpr int kLeafYBits = sizeof(T) == 1 ? 1 : 0;

  struct Leaf {
    T slot[kSlots];
    bool operator==(const Leaf& o) const { return std::memcmp(slot, o.slot, sizeof(slot)) == 0; }
  };
  static_assert(sizeof(Leaf) == 4, "a leaf is one 32-bit word");

  struct Node;
  union Child {
    Leaf leaf;
    Node* node;
  };
  struct Node {
    Child child[16];
    uint16_t nodeMask;   // bit i: child i is a node
    uint16_t diffCount;  // neighbouring pairs that differ
  };

  static Leaf UniformLeaf(T value) {
    Leaf leaf;
    for (T& s : leaf.slot) s = value;
    return leaf;
  }
  static int SlotIndex(int x, int y) { return sizeof(T) == 1 ? (x & 1) + 2 * (y & 1) : (x & 1); }

  static int BitsFor(int n) {
    int bits = 0;
    while ((n - 1) >> bits) ++bits;
    return bits;
  }

  void Init(int width, int height, T fill) {
    constexpr int kMaxSize = 1 << 28;
    if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) {
      LogMessage("QuadTree: size %d x %d out of range <1, %d>", width, height, kMaxSize);
      width = width < 1 ? 1 : width > kMaxSize ? kMaxSize : width;
      height = height < 1 ? 1 : height > kMaxSize ? kMaxSize : height;
    }
    _width = width;
    _height = height;
    const int xb = BitsFor(width);
    const int yb = BitsFor(height);
    int k;
    if constexpr (sizeof(T) == 1) {
      k = xb / 2 > yb / 2 ? xb / 2 : yb / 2;
      _xBits = 2 * k + 1;
      _yBits = 2 * k + 1;
    } else {
      k = xb / 2 > (yb + 1) / 2 ? xb / 2 : (yb + 1) / 2;
      _xBits = 2 * k + 1;
      _yBits = 2 * k;
    }
    _internalWidth = 1 << _xBits;
    _internalHeight = 1 << _yBits;
    _root.leaf = UniformLeaf(fill);
    _rootIsNode = false;
    _outside = fill;
  }

  static Node* NewNode(const Leaf& fill) {
    void* mem = GMemFunctions->New(sizeof(Node));
    Node* node = new (mem) Node;
    for (Child& c : node->child) c.leaf = fill;
    node->nodeMask = 0;
    node->diffCount = 0;
    return node;
  }
  static void FreeNode(Node* node) {
    for (int i = 0; i < 16; ++i)
      if (node->nodeMask & (1u << i)) FreeNode(node->child[i].node);
    node->~Node();
    GMemFunctions->Delete(node);
  }
  void FreeRoot() {
    if (_rootIsNode) FreeNode(_root.node);
    _rootIsNode = false;
  }
  static int CountNodes(const Node* node) {
    int n = 1;
    for (int i = 0; i < 16; ++i)
      if (node->nodeMask & (1u << i)) n += CountNodes(node->child[i].node);
    return n;
  }

  static bool IsNode(const Node* n, int i) { return (n->nodeMask & (1u << i)) != 0; }
  // Whether child j differs from the leaf word w (a node child always does).
  static bool Differs(const Node* n, int j, const Leaf& w) { return IsNode(n, j) || !(n->child[j].leaf == w); }

  static void ReplaceByLeaf(Node* n, int i, const Leaf& w) {
    if (IsNode(n, i)) {
      if (i > 0) --n->diffCount;
      if (i < 15) --n->diffCount;
      FreeNode(n->child[i].node);
    } else {
      const Leaf old = n->child[i].leaf;
      if (i > 0 && Differs(n, i - 1, old)) --n->diffCount;
      if (i < 15 && Differs(n, i + 1, old)) --n->diffCount;
    }
    n->nodeMask = uint16_t(n->nodeMask & ~(1u << i));
    n->child[i].leaf = w;
    if (i > 0 && Differs(n, i - 1, w)) ++n->diffCount;
    if (i < 15 && Differs(n, i + 1, w)) ++n->diffCount;
  }

  static void ReplaceByNode(Node* n, int i, Node* child) {
    if (IsNode(n, i)) {
      FreeNode(n->child[i].node);
    } else {
      const Leaf old = n->child[i].leaf;
      if (i > 0 && !Differs(n, i - 1, old)) ++n->diffCount;
      if (i < 15 && !Differs(n, i + 1, old)) ++n->diffCount;
    }
    n->nodeMask = uint16_t(n->nodeMask | (1u << i));
    n->child[i].node = child;
  }

  // Sets the cell inside node n, whose area has xBits x yBits bits of coordinate left (sx, sy
  // hold them at the top). Returns true when n became uniform.
  static bool SetInNode(Node* n, uint32_t sx, uint32_t sy, int xBits, int yBits, int slot, T value) {
    const int i = int(sx >> 30) + 4 * int(sy >> 30);
    xBits -= 2;
    yBits -= 2;
    if (IsNode(n, i)) {
      Node* child = n->child[i].node;
      if (SetInNode(child, sx << 2, sy << 2, xBits, yBits, slot, value)) {
        const Leaf uniform = child->child[0].leaf;  // copied: the child is freed by the replace
        ReplaceByLeaf(n, i, uniform);
      }
    } else {
      const Leaf w = n->child[i].leaf;
      if (w.slot[slot] == value) return false;
      if (xBits > kLeafXBits || yBits > kLeafYBits) {
        Node* split = NewNode(w);
        ReplaceByNode(n, i, split);
        SetInNode(split, sx << 2, sy << 2, xBits, yBits, slot, value);
        return false;
      }
      Leaf changed = w;
      changed.slot[slot] = value;
      ReplaceByLeaf(n, i, changed);
    }
    return n->diffCount == 0;
  }

  T _outside{};
  Child _root{};
  int _width = 1;
  int _height = 1;
  int _xBits = 0;
  int _yBits = 0;
  int _internalWidth = 1;
  int _internalHeight = 1;
  bool _rootIsNode = false;
};
