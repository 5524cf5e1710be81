#pragma once

// ConvexComponent: one convex piece of a geometry level, made of a named selection ("component"
// selections): its points, its faces (whose planes bound it), box, centre, radius and the
// smallest-area rectangle of its points in the x-z plane (the footprint), and the texture and
// surface a hit on it reports.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"

class ConvexComponent : public RefCount, private NoCopy {
public:
  ConvexComponent() = default;

  // From a selection of a level (box, centre, radius, texture and surface, faces, footprint).
  void Init(Shape& level, const NamedSelection& sel, int index);
  // Box, centre, radius and footprint again from the level's positions; zero without points.
  void RecalculateBounds(const Shape& level);
  // False when the point lies on the negative side of any of the component's face planes.
  bool IsInside(const AutoArray<Plane>& planes, const Vector3& p) const;
  const Plane& GetPlane(const AutoArray<Plane>& planes, int i) const { return planes[faces_[i]]; }
  int NFaces() const { return faces_.Size(); }
  int GetFace(int i) const { return faces_[i]; }
  // The footprint rectangle widened by the two values, at the box's lowest y; corners
  // (-a,-b), (-a,+b), (+a,+b), (+a,-b) of its own axes turned by the angle.
  void GetFootprintCorners(Vector3 out[4], float widenAlong, float widenAcross) const;
  // Turned 180 degrees about the vertical axis.
  void Mirror();

  const RStringCT& GetName() const { return name_; }
  int GetIndex() const { return index_; }
  const IndexSelection& Points() const { return points_; }
  const Vector3& Min() const { return min_; }
  const Vector3& Max() const { return max_; }
  const Vector3& GetCenter() const { return center_; }
  float GetRadius() const { return radius_; }
  const Vector3& FootprintCenter() const { return footCenter_; }
  float HalfAlong() const { return halfAlong_; }
  float HalfAcross() const { return halfAcross_; }
  float FootprintAngle() const { return angle_; }
  Texture* GetTexture() const { return texture_; }
  SurfaceInfo* GetSurfaceInfo() const { return surface_; }
  // The memory estimate: 2 bytes per vertex index and 4 per face entry.
  int MemoryUsed() const { return 2 * points_.Size() + 4 * faces_.Size(); }

private:
  void CalculateBounds(const Shape& level);
  void CalculateFootprint(const Shape& level);

  RStringCT name_;
  int32_t index_ = -1;
  IndexSelection points_;
  AutoArray<int32_t> faces_;
  Vector3 min_;
  Vector3 max_;
  Vector3 center_;
  float radius_ = 0.0f;
  Vector3 footCenter_;
  float halfAlong_ = 0.0f;
  float halfAcross_ = 0.0f;
  float angle_ = 0.0f;
  Ref<Texture> texture_;
  Ref<SurfaceInfo> surface_;
};

// The components of one special geometry level, in the order of the level's selections, and
// whether their boxes follow the level's current positions.
class ConvexComponents : public RefCount, public AutoArray<Ref<ConvexComponent>> {
public:
  bool IsValid() const { return valid_; }
  void SetValid(bool valid) { valid_ = valid; }
  // Recomputes every component's box, centre, radius and footprint when not valid.
  void Update(const Shape& level) {
    if (valid_) return;
    UpdateBounds(level);
  }
  // Every component's bounds from the level's current positions, whatever the flag.
  void UpdateBounds(const Shape& level) {
    for (int i = 0; i < Size(); i++) (*this)[i]->RecalculateBounds(level);
    valid_ = true;
  }
  void EnsureBounds(const Shape& level) { Update(level); }
  // The first component of that number, in list order; -1 for none.
  int FindByNumber(int number) const {
    for (int i = 0; i < Size(); i++) {
      if ((*this)[i]->GetIndex() == number) return i;
    }
    return -1;
  }
  // 24 bytes, 4 per reference the list can hold, and the components' own.
  int MemoryUsed() const {
    int bytes = 24 + 4 * MaxSize();
    for (int i = 0; i < Size(); i++) bytes += (*this)[i]->MemoryUsed();
    return bytes;
  }

private:
  bool valid_ = false;
};
