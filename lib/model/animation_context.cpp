#include "model/animation_context.hpp"

void AnimationContext::RecalculatePlanes(const Shape& level) {
  if (!active_) return;
  const FaceData* faces = level.GetFaces();
  planes_.Resize(level.NFaces());
  planesCopied_ = true;
  if (!faces) return;
  int i = 0;
  for (int o = 0; o < faces->Bytes(); o = faces->Next(o), i++) {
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
