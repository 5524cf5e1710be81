#pragma once

// RoadVertexTree: a loose quadtree of boxes over the horizontal plane, built for one land segment
// while its road pieces are merged into one mesh: each vertex of the mesh is filed with the box
// around it, and a new vertex asks for the boxes its own box overlaps to find the vertices it
// may weld to.
//
// A node of side c at lower corner (a, b) has four quadrant children; the child (i, j) covers
// [a + i h - e, a + i h + h + e] x [b + j h - e, b + j h + h + e] with h = c / 2 and the loose
// margin e = 0.1 h. Nodes come from an arena of 625, the item lists from an arena of 4096
// items; what does not fit there comes from the global allocator. A list block goes back to its
// arena only when it is the last one taken from it, and only that block grows in place.
//
// One segment build at a time; not shared between threads.

#include <cstdint>
#include <vector>

class RoadVertexTree {
public:
  struct Box {
    float xMin = 0.0f, xMax = 0.0f, zMin = 0.0f, zMax = 0.0f;
  };
  struct Item {
    Box box;
    uint16_t vertex = 0;
  };
  static constexpr int kArenaNodes = 625;
  static constexpr int kArenaItems = 4096;

  // The root square: its lower corner and its side.
  RoadVertexTree(float x, float z, float side);
  ~RoadVertexTree();
  RoadVertexTree(const RoadVertexTree&) = delete;
  RoadVertexTree& operator=(const RoadVertexTree&) = delete;

  // Files the item in the deepest node whose quadrant holds the box (ties go to the upper half).
  void Insert(const Box& box, uint16_t vertex);
  // Appends every item whose box overlaps the box (open intervals), node by node from the root,
  // children in the order lower-x lower-z, upper-x lower-z, lower-x upper-z, upper-x upper-z.
  void Collect(const Box& box, std::vector<Item>& out) const;

  // How many nodes (the root included) came from the arena and from the global allocator.
  int ArenaNodes() const { return nodesUsed_; }
  int HeapNodes() const { return heapNodes_; }
  // How many items the arena holds in live blocks and how many item blocks the global allocator
  // gave.
  int ArenaItemsUsed() const { return itemsUsed_; }
  int HeapItemBlocks() const { return heapBlocks_; }

private:
  struct Node {
    Node* children[4] = {nullptr, nullptr, nullptr, nullptr};
    Item* items = nullptr;
    int count = 0;
    int capacity = 0;
  };
  Node* NewNode();
  void Append(Node& node, const Item& item);
  bool InItemArena(const Item* p) const { return p >= itemArena_ && p < itemArena_ + kArenaItems; }
  bool InNodeArena(const Node* p) const { return p >= nodeArena_ && p < nodeArena_ + kArenaNodes; }
  void Free(Node* node);
  void CollectIn(const Node& node, float a, float b, float c, const Box& box, std::vector<Item>& out, int depth) const;

  float x_, z_, side_;
  Node* root_ = nullptr;
  Node* nodeArena_;
  Item* itemArena_;
  int nodesUsed_ = 0;
  int heapNodes_ = 0;
  int itemsUsed_ = 0;
  int heapBlocks_ = 0;
  // The block last taken from the item arena (the only one that can grow or go back).
  Item* lastBlock_ = nullptr;
};
