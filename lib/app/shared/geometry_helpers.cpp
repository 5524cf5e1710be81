#include "app/shared/geometry_helpers.hpp"

#include <algorithm>

#include "model/animation_context.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"

float ClosestApproachTime(const Vector3& p1, const Vector3& p2, const Vector3& v1, const Vector3& v2) {
  const Vector3 r = p1 - p2, w = v1 - v2;
  const float size2 = w.SquareSize();
  return size2 > 0.00001f ? -r.DotProduct(w) / size2 : 0.0f;
}

namespace {

constexpr int kMaxClipVertices = 32;
// One plane can add a vertex per crossing; a convex polygon crosses each plane at most twice,
// and a concave one is still bounded by twice the vertices it had.
constexpr int kClipBuffer = 2 * kMaxClipVertices + 8;

// Keeps the part of the polygon where sign * (p[axis] - limit) <= 0, from `in` into `out`.
int ClipAgainst(const Vector3* in, int n, Vector3* out, int axis, float limit, float sign) {
  int m = 0;
  for (int i = 0; i < n && m < kClipBuffer; i++) {
    const Vector3& p = in[i];
    const Vector3& q = in[(i + 1) % n];
    const float dp = sign * (p[axis] - limit), dq = sign * (q[axis] - limit);
    if (dp <= 0.0f) out[m++] = p;
    if ((dp < 0.0f && dq > 0.0f) || (dp > 0.0f && dq < 0.0f)) {
      if (m < kClipBuffer) out[m++] = p + (q - p) * (dp / (dp - dq));
    }
  }
  return m;
}

}  // namespace

bool ClipSelectionToBox(GeometryBox& out, const Matrix4P& transform, const AnimationContext& animation,
                        const Shape& level, const IndexSelection& faces, const GeometryBox& query) {
  const FaceData* data = level.GetFaces();
  if (faces.Size() == 0 || !data) return false;
  AutoArray<int> offsets;
  level.FaceOffsets(offsets);
  auto offsetOf = [&](int face) { return face >= 0 && face < offsets.Size() ? offsets[face] : -1; };
  const int first = faces[0];
  const AutoArray<Plane>& planes = animation.Planes(level);
  const Vector3 normal = first >= 0 && first < planes.Size() ? planes[first].normal : Vector3(0.0f, 0.0f, 0.0f);
  if (normal.SquareSize() <= 0.0f) return false;

  Vector3 bufferA[kClipBuffer], bufferB[kClipBuffer];
  bool kept = false;
  for (int f = 0; f < faces.Size(); f++) {
    const int offset = offsetOf(faces[f]);
    if (offset < 0) continue;
    const int count = std::min(data->VertexCount(offset), kMaxClipVertices);
    for (int i = 0; i < count; i++) bufferA[i] = transform * animation.Pos(level, data->Vertex(offset, i));
    Vector3* cur = bufferA;
    Vector3* next = bufferB;
    int n = count;
    // x <= max x, x >= min x, y <= max y, y >= min y, z <= max z, z >= min z.
    for (int axis = 0; axis < 3 && n >= 3; axis++) {
      n = ClipAgainst(cur, n, next, axis, query.max[axis], 1.0f);
      std::swap(cur, next);
      if (n < 3) break;
      n = ClipAgainst(cur, n, next, axis, query.min[axis], -1.0f);
      std::swap(cur, next);
    }
    if (n < 3) continue;
    for (int i = 0; i < n; i++) {
      if (!kept) {
        out.min = out.max = cur[i];
        kept = true;
        continue;
      }
      for (int axis = 0; axis < 3; axis++) {
        out.min[axis] = std::min(out.min[axis], cur[i][axis]);
        out.max[axis] = std::max(out.max[axis], cur[i][axis]);
      }
    }
  }
  return kept && out.max.x > out.min.x && out.max.y > out.min.y && out.max.z > out.min.z;
}
