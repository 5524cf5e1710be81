/*
 * Indexes the roadway level's faces by their x-z rectangles, on first request, and keeps the index
 * for later calls. Build sizes the root square from the level's bounds and passes each usable face
 * to OffTree::Add, which walks down from the root and creates nodes as needed.
 */
#include "model/geometry/roadway_faces.hpp"

#include <algorithm>
#include <cfloat>

#include "model/lod_shape.hpp"

namespace {

// The fit margin of [lo, hi] in the loose range [a, b]; -1 when it does not fit.
float Margin(float lo, float hi, float a, float b) {
  // Negated so that not-a-number bounds count as not fitting. A fit gives 0 or more: [2, 3] in [0,
  // 10] gives 2.
  if (!(lo >= a && hi <= b)) return -1.0f;
  return std::min(b - hi, lo - a);
}

}  // namespace

OffTree::OffTree(float x0, float z0, float side) {
  Reset(x0, z0, side);
}

void OffTree::Reset(float x0, float z0, float side) {
  root_ = std::make_unique<Node>();
  x0_ = x0;
  z0_ = z0;
  side_ = side;
}

void OffTree::Add(const RoadwayFace& item) {
  Node* node = root_.get();
  float x0 = x0_, z0 = z0_, s = side_;
  // Bounded depth: a degenerate square (infinite or not-a-number side) would never halve.
  constexpr int kMaxDepth = 48;
  for (int depth = 0;; depth++) {
    if (depth >= kMaxDepth) {
      node->items.Add(item);
      return;
    }
    const float h = s * 0.5f;
    float e = 0.1f * h;
    if (e > FLT_MAX) e = FLT_MAX;
    const float H = h + e;
    // With x0 = 0 and s = 8 the low half accepts -0.4 to 4.4 and the high half 3.6 to 8.4. An item
    // from 3.7 to 4.1 has margins 0.3 and 0.1 and goes low.
    const float lowX = Margin(item.xMin, item.xMax, x0 - e, x0 + H);
    const float highX = Margin(item.xMin, item.xMax, x0 + h - e, x0 + s + e);
    const float lowZ = Margin(item.zMin, item.zMax, z0 - e, z0 + H);
    const float highZ = Margin(item.zMin, item.zMax, z0 + h - e, z0 + s + e);
    int quarter = -1;
    bool highSideX = false;
    auto chooseX = [&]() {
      // Needs no separate fit test: a misfit is -1, so the larger margin must be a fit.
      if (lowX > highX) return 0;
      if (highX >= 0.0f) {
        highSideX = true;
        return 2;
      }
      return -1;
    };
    bool highSideZ = false;
    if (lowZ > highZ) {
      const int x = chooseX();
      if (x >= 0) quarter = x;
    } else if (highZ >= 0.0f) {
      const int x = chooseX();
      if (x >= 0) {
        quarter = x + 1;
        highSideZ = true;
      }
    }
    if (quarter < 0) {
      node->items.Add(item);
      return;
    }
    if (!node->child[quarter]) node->child[quarter] = std::make_unique<Node>();
    node = node->child[quarter].get();
    // The corner moves by the plain half, without e, so the enlargement does not add up over the
    // levels.
    if (highSideX) x0 += h;
    if (highSideZ) z0 += h;
    s = h;
  }
}

void RoadwayFaces::Build(const Shape& roadway) {
  const Vector3& min = roadway.Min();
  const Vector3& max = roadway.Max();
  const float larger = std::max(max.x - min.x, max.z - min.z);
  tree_.Reset(min.x - 0.001f * larger, min.z - 0.001f * larger, 1.002f * larger);
  const FaceData* faces = roadway.GetFaces();
  if (!faces) return;
  int count = 0;
  for (int s = 0; s < roadway.NSections(); s++) {
    const ShapeSection& section = roadway.Sections()[s];
    // The count advances in the loop header, so skipped faces still use up a number.
    for (int o = section.beg; o < section.end; o = faces->Next(o), count++) {
      Vector3 lo, hi;
      Face::Bounds(roadway, o, lo, hi);
      if (!(hi.x - lo.x > 0.0f) || !(hi.z - lo.z > 0.0f)) continue;
      tree_.Add(RoadwayFace{lo.x, hi.x, lo.z, hi.z, s, o, count});
    }
  }
}

// Returns null when there is no roadway level, and then looks for one again on the next call.
RoadwayFaces* LODShape::GetRoadwayFaces() {
  if (!roadwayFaces_) BuildRoadwayFaces();
  return roadwayFaces_;
}

void LODShape::BuildRoadwayFaces() {
  Shape* roadway = RoadwayLevel();
  if (!roadway) return;
  roadwayFaces_ = new RoadwayFaces;
  roadwayFaces_->Build(*roadway);
}
