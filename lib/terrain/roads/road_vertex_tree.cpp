/*
 * Files boxes in a quadtree whose sibling squares overlap a little, and gathers the filed boxes
 * that overlap a query box. Insertion walks down from the root and appends to one node's list, so
 * a box is stored once, and a query must test the lists of inner nodes as well as leaves. Both
 * walks derive the child squares from the root square by the same halving and margin, so a change
 * to one needs the same change in the other. Nodes and lists draw on two arenas first and then on
 * the global allocator, and teardown tells the two sources apart by address.
 */
#include "terrain/roads/road_vertex_tree.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Boxes of 1 m stop far above this; it only bounds the descent for degenerate boxes.
constexpr int kMaxDepth = 32;

// The room the box leaves inside [lo, hi] on its tighter side, -1 when it does not lie within.
float Fit(float boxMin, float boxMax, float lo, float hi) {
  // The negated test also turns away NaN bounds. A box that touches an edge gives 0, which still
  // counts as a fit.
  if (!(boxMin >= lo && boxMax <= hi)) return -1.0f;
  return std::min(boxMin - lo, hi - boxMax);
}

bool Overlap(float aMin, float aMax, float bMin, float bMax) { return std::max(aMin, bMin) < std::min(aMax, bMax); }

}  // namespace

RoadVertexTree::RoadVertexTree(float x, float z, float side)
    : x_(x), z_(z), side_(side),
      nodeArena_(static_cast<Node*>(::operator new(sizeof(Node) * kArenaNodes))),
      itemArena_(static_cast<Item*>(::operator new(sizeof(Item) * kArenaItems))) {
  root_ = NewNode();
}

RoadVertexTree::~RoadVertexTree() {
  // The nodes live in the arena deleted next, so the walk over them has to come first.
  Free(root_);
  ::operator delete(nodeArena_);
  ::operator delete(itemArena_);
}

void RoadVertexTree::Free(Node* node) {
  if (!node) return;
  for (Node* child : node->children) Free(child);
  if (node->items && !InItemArena(node->items)) ::operator delete(node->items);
  if (!InNodeArena(node)) {
    delete node;
  } else {
    node->~Node();
  }
}

RoadVertexTree::Node* RoadVertexTree::NewNode() {
  if (nodesUsed_ < kArenaNodes) return new (nodeArena_ + nodesUsed_++) Node;
  heapNodes_++;
  return new Node;
}

void RoadVertexTree::Append(Node& node, const Item& item) {
  if (node.count == node.capacity) {
    const int wanted = std::max(4, 2 * node.capacity);
    // The last block of the arena grows in place while the arena has room.
    if (node.items && node.items == lastBlock_ && itemsUsed_ + (wanted - node.capacity) <= kArenaItems) {
      itemsUsed_ += wanted - node.capacity;
      node.capacity = wanted;
    } else {
      Item* block;
      const bool fromArena = itemsUsed_ + wanted <= kArenaItems;
      if (fromArena) {
        block = itemArena_ + itemsUsed_;
        itemsUsed_ += wanted;
      } else {
        block = static_cast<Item*>(::operator new(sizeof(Item) * wanted));
        heapBlocks_++;
      }
      if (node.count > 0) std::memcpy(static_cast<void*>(block), node.items, sizeof(Item) * node.count);
      if (node.items && InItemArena(node.items)) {
        // Only the arena's last block can go back to it.
        if (node.items == lastBlock_ && !fromArena) {
          itemsUsed_ -= node.capacity;
          lastBlock_ = nullptr;
        }
      } else if (node.items) {
        ::operator delete(node.items);
      }
      // Set only now, because the release test above still compares against the previous last
      // block.
      if (fromArena) lastBlock_ = block;
      node.items = block;
      node.capacity = wanted;
    }
  }
  node.items[node.count++] = item;
}

void RoadVertexTree::Insert(const Box& box, uint16_t vertex) {
  Node* node = root_;
  float a = x_, b = z_, c = side_;
  for (int depth = 0; depth < kMaxDepth; depth++) {
    // With a = 0 and c = 100, h is 50 and e is 5, so the halves span [-5, 55] and [45, 105]. A box
    // [44, 50] fits only the lower one, with 5 to spare.
    const float h = 0.5f * c, e = 0.1f * h;
    const float fitX0 = Fit(box.xMin, box.xMax, a - e, a + h + e);
    const float fitX1 = Fit(box.xMin, box.xMax, a + h - e, a + c + e);
    const float fitZ0 = Fit(box.zMin, box.zMax, b - e, b + h + e);
    const float fitZ1 = Fit(box.zMin, box.zMax, b + h - e, b + c + e);
    const int i = fitX0 > fitX1 ? 0 : 1;
    const int j = fitZ0 > fitZ1 ? 0 : 1;
    // A box that fits neither half on some axis stays in the current node. The root itself is not
    // checked, so a box outside the root square ends up in its list.
    if ((i ? fitX1 : fitX0) < 0.0f || (j ? fitZ1 : fitZ0) < 0.0f) break;
    Node*& child = node->children[i * 2 + j];
    if (!child) child = NewNode();
    node = child;
    a += i * h;
    b += j * h;
    c = h;
  }
  Append(*node, Item{box, vertex});
}

void RoadVertexTree::Collect(const Box& box, std::vector<Item>& out) const {
  // Clipping to the root square can leave min above max, and then Overlap is false everywhere and
  // nothing is collected.
  Box query;
  query.xMin = std::max(box.xMin, x_);
  query.xMax = std::min(box.xMax, x_ + side_);
  query.zMin = std::max(box.zMin, z_);
  query.zMax = std::min(box.zMax, z_ + side_);
  CollectIn(*root_, x_, z_, side_, query, out, 0);
}

void RoadVertexTree::CollectIn(const Node& node, float a, float b, float c, const Box& box, std::vector<Item>& out,
                               int depth) const {
  for (int k = 0; k < node.count; k++) {
    const Box& q = node.items[k].box;
    if (Overlap(q.xMin, q.xMax, box.xMin, box.xMax) && Overlap(q.zMin, q.zMax, box.zMin, box.zMax)) {
      out.push_back(node.items[k]);
    }
  }
  // Insert goes down at most kMaxDepth levels too, so no node lies below this depth.
  if (depth >= kMaxDepth) return;
  const float h = 0.5f * c, e = 0.1f * h;
  // Lower-x lower-z, upper-x lower-z, lower-x upper-z, upper-x upper-z.
  static constexpr int kOrder[4] = {0, 2, 1, 3};
  for (const int k : kOrder) {
    const Node* child = node.children[k];
    if (!child) continue;
    const int i = k >> 1, j = k & 1;
    const float ca = a + i * h, cb = b + j * h;
    // Skipping a child loses nothing deeper: the margin halves with each level, so the squares of
    // its descendants lie within its own.
    if (Overlap(ca - e, ca + h + e, box.xMin, box.xMax) && Overlap(cb - e, cb + h + e, box.zMin, box.zMax)) {
      CollectIn(*child, ca, cb, h, box, out, depth + 1);
    }
  }
}
