#include "model/animation_context.hpp"

#include "model/convex_component.hpp"

void AnimationContext::Init(const Shape& level, const ConvexComponents* components, bool copyVertices) {
  if (bound_) return;
  bound_ = true;
  componentSource_ = components;
  if (copyVertices && level.GetData()) {
    positions_ = level.GetData()->positions;
    active_ = true;
  }
  CopyComponents();
}

void AnimationContext::CopyComponents() {
  if (componentsCopied_ || !active_) return;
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
    for (int o = 0; o < faces->Bytes() && i < planes_.Size(); o = faces->Next(o), i++) {
      const int n = faces->VertexCount(o);
      if (n <= 2) {
        planes_[i] = Plane();
        continue;
      }
      Vector3 normal, mean;
      for (int k = 0; k < n; k++) {
        const Vector3& a = positions_[faces->Vertex(o, k)];
        const Vector3& b = positions_[faces->Vertex(o, k + 1 < n ? k + 1 : 0)];
        normal += Vector3((b.y - a.y) * (a.z + b.z), (b.z - a.z) * (a.x + b.x), (b.x - a.x) * (a.y + b.y));
        mean += a;
      }
      normal.Normalize();
      planes_[i] = Plane::Through(normal, mean * (1.0f / static_cast<float>(n)));
    }
  }
  planesValid_ = true;
  recomputeDerived_ = false;
}

void AnimationContext::CopySections(const Shape& level) {
  if (sectionsCopied_) return;
  sectionsCopied_ = true;
  sections_ = level.Sections();
}
