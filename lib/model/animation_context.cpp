/*
 * Takes private copies of the parts of a level that animation changes and recomputes from the
 * animated positions what depends on them. Init comes first and decides whether the context is
 * active; most of the copying does nothing on an inactive one. After the positions are changed,
 * InvalidatePlanes marks the planes and derived data as stale, and RecalculatePlanes brings them
 * up to date. A flag for each kind of copy keeps a later request from overwriting changes already
 * made.
 */
#include "model/animation_context.hpp"

#include <cmath>

#include "model/convex_component.hpp"

void AnimationContext::Init(const Shape& level, const ConvexComponents* components, bool copyVertices) {
  // The first binding wins as a whole: calling Init with components after BindLevel does not add
  // them.
  if (bound_) return;
  bound_ = true;
  componentSource_ = components;
  // A level without data leaves the context bound but not active.
  if (copyVertices && level.GetData()) {
    positions_ = level.GetData()->positions;
    active_ = true;
  }
  CopyComponents();
}

AutoArray<PackedNormal>& AnimationContext::NormalsForChange(const Shape& level) {
  if (normalsCopied_ || !active_ || !level.GetData()) return normals_;
  normalsCopied_ = true;
  const CondensedArray<PackedNormal>& own = level.GetData()->normals;
  const int n = positions_.Size();
  normals_.Resize(n);
  // There is one normal per position; vertices beyond the level's own normals get a default one.
  for (int v = 0; v < n; v++) normals_[v] = v < own.Size() ? own[v] : PackedNormal();
  return normals_;
}

void AnimationContext::CopyComponents() {
  if (componentsCopied_ || !active_) return;
  CopyComponentRecords();
}

void AnimationContext::DisableComponent(int c) {
  if (!componentsCopied_) {
    // Nothing bound yet: no components to take out.
    if (!componentSource_) return;
    // Called directly, since CopyComponents would refuse on an inactive context.
    CopyComponentRecords();
  }
  if (c >= 0 && c < components_.Size()) components_[c].enabled = 0;
}

void AnimationContext::CopyComponentRecords() {
  // Set even without a source, in which case the records stay empty and count as valid.
  componentsCopied_ = true;
  if (!componentSource_) {
    componentsValid_ = true;
    return;
  }
  const ConvexComponents& set = *componentSource_;
  components_.Resize(set.Size());
  for (int i = 0; i < set.Size(); i++) {
    const ConvexComponent& c = *set[i];
    components_[i] = ComponentRecord{c.Min(), c.Max(), c.GetCenter(), c.GetRadius(), 1};
  }
  componentsValid_ = set.IsValid();
}

void AnimationContext::CopyPlanes(const Shape& level) {
  if (planesCopied_ || !active_) return;
  planesCopied_ = true;
  if (level.FacePlanes().Size() == 0) {
    planes_.Resize(level.NFaces());
    planesValid_ = false;
    return;
  }
  planes_ = level.FacePlanes();
  planesValid_ = level.PlanesValid();
}

void AnimationContext::InvalidatePlanes(const Shape& level) {
  // The copy has to come first, because it takes over the level's valid flag and would undo the
  // line below.
  CopyPlanes(level);
  planesValid_ = false;
  recomputeDerived_ = true;
}

void AnimationContext::RecalculatePlanes(const Shape& level) {
  if (!active_) return;
  CopyPlanes(level);
  const FaceData* faces = level.GetFaces();
  planes_.Resize(level.NFaces());
  if (faces) {
    int i = 0;
    // Faces are walked by byte offset, while i counts them to find the matching plane.
    for (int o = 0; o < faces->Bytes() && i < planes_.Size(); o = faces->Next(o), i++) {
      const int n = faces->VertexCount(o);
      if (n <= 2) {
        // A face with fewer than three corners has no plane, but its slot is filled to keep planes
        // and faces in step.
        planes_[i] = Plane();
        continue;
      }
      Vector3 normal, mean;
      for (int k = 0; k < n; k++) {
        const Vector3& a = positions_[faces->Vertex(o, k)];
        const Vector3& b = positions_[faces->Vertex(o, k + 1 < n ? k + 1 : 0)];
        // Sums over all edges, so faces with more than three corners and slightly bent ones work
        // too. The corners (0,0,0), (1,0,0), (1,1,0), (0,1,0) add up to (0,0,-2), which normalises
        // to (0,0,-1).
        normal += Vector3((b.y - a.y) * (a.z + b.z), (b.z - a.z) * (a.x + b.x), (b.x - a.x) * (a.y + b.y));
        mean += a;
      }
      normal.Normalize();
      planes_[i] = Plane::Through(normal, mean * (1.0f / static_cast<float>(n)));
    }
  }
  planesValid_ = true;
  if (recomputeDerived_) RecalculateBounds();
  recomputeDerived_ = false;
}

void AnimationContext::RecalculatePlanes(const Shape& level, const ConvexComponents& set) {
  if (!active_) return;
  // Kept beforehand because the call below clears the flag.
  const bool derived = recomputeDerived_;
  RecalculatePlanes(level);
  if (!derived) return;
  components_.Resize(set.Size());
  for (int i = 0; i < set.Size(); i++) {
    const IndexSelection& points = set[i]->Points();
    ComponentRecord& r = components_[i];
    // Also sets enabled back to 1, so a component has to be disabled after this rebuild for that
    // to last.
    r = ComponentRecord{};
    int n = 0;
    for (int k = 0; k < points.Size(); k++) {
      const int v = points[k];
      if (v < 0 || v >= positions_.Size()) continue;
      const Vector3& p = positions_[v];
      if (n++ == 0) {
        r.min = r.max = p;
      } else {
        r.min = Vector3(std::fmin(r.min.x, p.x), std::fmin(r.min.y, p.y), std::fmin(r.min.z, p.z));
        r.max = Vector3(std::fmax(r.max.x, p.x), std::fmax(r.max.y, p.y), std::fmax(r.max.z, p.z));
      }
      r.center += p;
    }
    // The centre is the average of the points, not the middle of the box. Points at x of 0, 1 and
    // 5 give a centre of 2 and a radius of 3. The radius needs the final centre, hence the second
    // pass.
    if (n > 0) r.center = r.center * (1.0f / static_cast<float>(n));
    for (int k = 0; k < points.Size(); k++) {
      const int v = points[k];
      if (v < 0 || v >= positions_.Size()) continue;
      r.radius = std::fmax(r.radius, (positions_[v] - r.center).Size());
    }
  }
  // Keeps a later DisableComponent from replacing the rebuilt records with the unmoved ones.
  componentsCopied_ = true;
  componentsValid_ = set.IsValid();
}

void AnimationContext::RecalculateBounds() {
  if (boundsSet_) return;
  boundsValid_ = true;
  if (positions_.Size() == 0) {
    boundsMin_ = boundsMax_ = Vector3();
    return;
  }
  // Starting from a real position keeps the origin out of the box unless the shape reaches it.
  boundsMin_ = boundsMax_ = positions_[0];
  for (const Vector3& p : positions_) {
    boundsMin_ = Vector3(std::fmin(boundsMin_.x, p.x), std::fmin(boundsMin_.y, p.y), std::fmin(boundsMin_.z, p.z));
    boundsMax_ = Vector3(std::fmax(boundsMax_.x, p.x), std::fmax(boundsMax_.y, p.y), std::fmax(boundsMax_.z, p.z));
  }
}

// Unlike the planes and normals, sections are copied on an inactive context too.
void AnimationContext::CopySections(const Shape& level) {
  if (sectionsCopied_) return;
  sectionsCopied_ = true;
  sections_ = level.Sections();
}
