#pragma once

// RoadwayFaces: the faces of a model's roadway level in a loose quadtree over the horizontal
// plane (OffTree), so that road queries test only the faces near a point.
//
// OffTree: a root square (low corner x0, z0 and side s) of nodes with four quarters each
// (low-x/low-z, low-x/high-z, high-x/low-z, high-x/high-z). A quarter of a node of side s
// accepts an item lying inside the quarter enlarged by e = 0.1 s/2 on every side; an item
// descends into the accepting quarter that leaves it the larger margin (the high side on a tie)
// and stays at the node that no quarter accepts. Items of positive width and depth always stop,
// since a quarter's loose side (1.2 s/2) halves at each step.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"

class Shape;

struct RoadwayFace {
  float xMin, xMax, zMin, zMax;
  int32_t section;
  int32_t offset;  // byte offset of the face in the face list
  int32_t index;   // running number of the face
};

class OffTree {
public:
  struct Node {
    std::unique_ptr<Node> child[4];
    AutoArray<RoadwayFace> items;
  };

  OffTree() : OffTree(0.0f, 0.0f, 1.0f) {}
  OffTree(float x0, float z0, float side);

  // Deletes every node and starts again with an empty root over the new square.
  void Reset(float x0, float z0, float side);
  void Add(const RoadwayFace& item);

  const Node& Root() const { return *root_; }
  float X0() const { return x0_; }
  float Z0() const { return z0_; }
  float Side() const { return side_; }
  // Calls f(item) for every item whose node's loose square touches the x-z rectangle.
  template <class F>
  void ForEachNear(float xMin, float xMax, float zMin, float zMax, F f) const {
    Walk(*root_, x0_, z0_, side_, xMin, xMax, zMin, zMax, f);
  }

private:
  template <class F>
  static void Walk(const Node& node, float x0, float z0, float s, float xMin, float xMax, float zMin, float zMax, F& f) {
    for (const RoadwayFace& item : node.items) {
      if (item.xMax >= xMin && item.xMin <= xMax && item.zMax >= zMin && item.zMin <= zMax) f(item);
    }
    const float h = s * 0.5f, e = 0.1f * h;
    for (int q = 0; q < 4; q++) {
      if (!node.child[q]) continue;
      const float cx = x0 + (q >= 2 ? h : 0.0f), cz = z0 + (q & 1 ? h : 0.0f);
      if (cx - e > xMax || cx + h + e < xMin || cz - e > zMax || cz + h + e < zMin) continue;
      Walk(*node.child[q], cx, cz, h, xMin, xMax, zMin, zMax, f);
    }
  }

  std::unique_ptr<Node> root_;
  float x0_ = 0.0f;
  float z0_ = 0.0f;
  float side_ = 1.0f;
};

class RoadwayFaces : public RefCount {
public:
  // Fills the tree from the level's faces of positive x and z extent (every face counts in the
  // numbering).
  void Build(const Shape& roadway);
  const OffTree& Tree() const { return tree_; }

private:
  OffTree tree_;
};
