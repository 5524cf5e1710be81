#pragma once

// AnimationContext: the per-draw or per-test copy of what animating a level changes (loaded
// levels are never changed by animation). Least form: the animated vertex positions and face
// planes; readers take the copies when the context holds them, else the level's own.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/plane.hpp"
#include "core/math/vector3.hpp"
#include "model/shape.hpp"

class AnimationContext {
public:
  // Binds the level once: with copyVertices its positions are copied and the context is active;
  // later calls do nothing.
  void BindLevel(const Shape& level, bool copyVertices) {
    if (bound_) return;
    bound_ = true;
    if (!copyVertices || !level.GetData()) return;
    positions_ = level.GetData()->positions;
    active_ = true;
  }
  bool IsActive() const { return active_; }
  bool HasPlanes() const { return planesCopied_; }
  AutoArray<Vector3>& Positions() { return positions_; }
  // The face planes recomputed from the animated positions as the level computes its own.
  void RecalculatePlanes(const Shape& level);

  const Vector3& Pos(const Shape& level, int v) const { return active_ ? positions_[v] : level.Pos(v); }
  const AutoArray<Plane>& Planes(const Shape& level) const { return planesCopied_ ? planes_ : level.FacePlanes(); }

private:
  bool bound_ = false;
  bool active_ = false;
  bool planesCopied_ = false;
  AutoArray<Vector3> positions_;
  AutoArray<Plane> planes_;
};

// The positions and planes of a level as seen through a context (or the level's own without).
inline const Vector3& ContextPos(const AnimationContext* context, const Shape& level, int v) {
  return context ? context->Pos(level, v) : level.Pos(v);
}
inline const AutoArray<Plane>& ContextPlanes(const AnimationContext* context, const Shape& level) {
  return context ? context->Planes(level) : level.FacePlanes();
}
