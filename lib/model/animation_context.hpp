#pragma once

// AnimationContext: the per-draw or per-test copy of what animating a level changes (loaded
// levels are never changed by animation): the animated vertex positions and face planes, and
// the sections (texture, material, flags) that section animations change. Readers take the
// copies when the context holds them, else the level's own. A drawing context also carries the
// visual state being drawn and its model-to-world transform.
//
// One context per draw, on the drawing thread.

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/plane.hpp"
#include "core/math/vector3.hpp"
#include "model/shape.hpp"

class ObjectVisualState;

class AnimationContext {
public:
  AnimationContext() = default;
  // A drawing context of a visual state with its model-to-world transform.
  AnimationContext(const ObjectVisualState* state, const Matrix4P& transform)
      : state_(state), transform_(transform) {}

  const ObjectVisualState* GetVisualState() const { return state_; }
  const Matrix4P& Transform() const { return transform_; }
  void SetTransform(const Matrix4P& transform) { transform_ = transform; }

  // Copies the level's sections once, so that animations may change them (later calls do
  // nothing).
  void CopySections(const Shape& level) {
    if (sectionsCopied_) return;
    sectionsCopied_ = true;
    sections_ = level.Sections();
  }
  bool HasSections() const { return sectionsCopied_; }
  AutoArray<ShapeSection>& Sections() { return sections_; }
  // Section i as the draw sees it.
  const ShapeSection& Section(const Shape& level, int i) const {
    return sectionsCopied_ ? sections_[i] : level.Sections()[i];
  }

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
  const ObjectVisualState* state_ = nullptr;
  Matrix4P transform_ = M4Identity;
  bool sectionsCopied_ = false;
  AutoArray<ShapeSection> sections_;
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
inline const ShapeSection& ContextSection(const AnimationContext* context, const Shape& level, int i) {
  return context ? context->Section(level, i) : level.Sections()[i];
}
inline const AutoArray<Plane>& ContextPlanes(const AnimationContext* context, const Shape& level) {
  return context ? context->Planes(level) : level.FacePlanes();
}
