#pragma once

// AnimationContext: the per-draw or per-test copy of what animating a level changes (loaded
// levels are never changed by animation): the animated vertex positions, the face planes, the
// boxes of the convex components and the section records (texture, material, flags). Each
// copy is taken once per binding, on first need; readers take the copies when the context holds
// them, else the level's own. A drawing context also carries the visual state being drawn and
// its model-to-world transform. An animation that turns the normals (a cloth's) takes a copy
// of them too.
//
// Section animations (hide, show, retexture) write into the section copy, which CopySections
// takes on the first change of a draw; the draw reads the level's sections through Section().
//
// One context serves one draw or one test on one thread.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/plane.hpp"
#include "core/math/vector3.hpp"
#include "model/shape.hpp"

class ConvexComponents;
class ObjectVisualState;

class AnimationContext {
public:
  // The copy of one convex component's box: minimum, maximum, centre, radius and whether the
  // component takes part.
  struct ComponentRecord {
    Vector3 min;
    Vector3 max;
    Vector3 center;
    float radius = 0.0f;
    uint8_t enabled = 1;
  };

  AnimationContext() = default;
  // A drawing context of a visual state with its model-to-world transform.
  AnimationContext(const ObjectVisualState* state, const Matrix4P& transform) : state_(state), transform_(transform) {}

  const ObjectVisualState* GetVisualState() const { return state_; }
  const Matrix4P& Transform() const { return transform_; }
  void SetTransform(const Matrix4P& transform) { transform_ = transform; }

  // Binds the level once: with copyVertices its positions are copied and the context is active;
  // later calls do nothing.
  void BindLevel(const Shape& level, bool copyVertices) { Init(level, nullptr, copyVertices); }
  // BindLevel with the component set, whose records are then copied.
  void Init(const Shape& level, const ConvexComponents* components, bool copyVertices);
  bool IsBound() const { return bound_; }
  bool IsActive() const { return active_; }
  AutoArray<Vector3>& Positions() { return positions_; }
  const AutoArray<Vector3>& Positions() const { return positions_; }

  // ---- Convex components
  // Once per binding and only when active: one record per component of the bound set.
  void CopyComponents();
  // Whether component c takes part in collision and line tests: every component does until the
  // context holds its own records; then the record's flag (components past the records were
  // never disabled).
  bool IsComponentEnabled(int c) const { return c < 0 || c >= components_.Size() || components_[c].enabled != 0; }
  // Takes the component out of the tests; the context first takes its own records of the bound
  // component set (all enabled) when it holds none yet, active or not.
  void DisableComponent(int c);
  const AutoArray<ComponentRecord>& Components() const { return components_; }
  AutoArray<ComponentRecord>& Components() { return components_; }
  bool ComponentsValid() const { return componentsValid_; }

  // ---- Face planes
  // Once, and only when active: the level's planes and their valid byte (a level without
  // planes leaves as many not-valid planes as it has faces).
  void CopyPlanes(const Shape& level);
  // Copies, then marks the planes not valid and asks for the derived data to be recomputed.
  void InvalidatePlanes(const Shape& level);
  // The face planes recomputed from the animated positions as the level computes its own; then
  // valid.
  void RecalculatePlanes(const Shape& level);
  // The same for a collision test: when derived data was asked for, the records of the given
  // component set are also rebuilt from the animated positions.
  void RecalculatePlanes(const Shape& level, const ConvexComponents& components);
  // The box of the animated positions, rebuilt by RecalculatePlanes when derived data was asked
  // for (HasBounds tells that it was).
  bool HasBounds() const { return boundsValid_; }
  const Vector3& BoundsMin() const { return boundsMin_; }
  const Vector3& BoundsMax() const { return boundsMax_; }
  // The radius of the set box (0 for a box rebuilt from the positions).
  float BoundsRadius() const { return boundsRadius_; }
  // A kind that knows how far its animation reaches sets the box and radius outright: later
  // rebuilds from the animated positions keep them for the rest of the binding.
  void SetBounds(const Vector3& min, const Vector3& max, float radius) {
    boundsMin_ = min;
    boundsMax_ = max;
    boundsRadius_ = radius;
    boundsValid_ = true;
    boundsSet_ = true;
  }
  bool BoundsSet() const { return boundsSet_; }
  bool HasPlanes() const { return planesCopied_; }
  bool PlanesValid() const { return planesValid_; }
  bool RecomputeDerived() const { return recomputeDerived_; }

  // ---- Normals
  // Once per binding and only when active: the level's packed normals are copied for an
  // animation that turns them; a drawing on the processor then takes them in place of the
  // level's (an inactive context answers with no normals).
  AutoArray<PackedNormal>& NormalsForChange(const Shape& level);
  bool HasNormals() const { return normalsCopied_; }
  const AutoArray<PackedNormal>& Normals() const { return normals_; }

  // ---- Sections
  // Once per binding: the level's section records (texture, material, flags, texel-area
  // factors) are copied into the context, so that animations may change them.
  void CopySections(const Shape& level);
  bool HasSections() const { return sectionsCopied_; }
  AutoArray<ShapeSection>& Sections() { return sections_; }
  // Section i as the draw sees it.
  const ShapeSection& Section(const Shape& level, int i) const {
    return sectionsCopied_ ? sections_[i] : level.Sections()[i];
  }
  // The context's copy of section i, taken first when not taken yet.
  ShapeSection& SectionForChange(const Shape& level, int i) {
    CopySections(level);
    return sections_[i];
  }

  const Vector3& Pos(const Shape& level, int v) const { return active_ ? positions_[v] : level.Pos(v); }
  const AutoArray<Plane>& Planes(const Shape& level) const { return planesCopied_ ? planes_ : level.FacePlanes(); }

private:
  void RecalculateBounds();
  void CopyComponentRecords();

  const ObjectVisualState* state_ = nullptr;
  Matrix4P transform_ = M4Identity;
  bool bound_ = false;
  bool active_ = false;
  const ConvexComponents* componentSource_ = nullptr;
  AutoArray<ComponentRecord> components_;
  bool componentsValid_ = false;
  bool componentsCopied_ = false;
  bool planesCopied_ = false;
  bool planesValid_ = false;
  bool recomputeDerived_ = false;
  bool sectionsCopied_ = false;
  bool normalsCopied_ = false;
  bool boundsValid_ = false;
  bool boundsSet_ = false;
  float boundsRadius_ = 0.0f;
  Vector3 boundsMin_;
  Vector3 boundsMax_;
  AutoArray<Vector3> positions_;
  AutoArray<PackedNormal> normals_;
  AutoArray<Plane> planes_;
  AutoArray<ShapeSection> sections_;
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
