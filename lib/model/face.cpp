/*
 * Stores faces as runs of 16-bit words, measures and flips them, and manages the texture state of
 * sections. Add returns a face's offset, and the Face routines take such an offset to read vertex
 * indices, then fetch positions or texture coordinates from the level, which must therefore have
 * faces. Plane routines combine the Newell normal with the mean of the corners, while the area
 * routines sum a triangle fan from corner 0.
 */
#include <cfloat>
#include <cmath>

#include "model/shape.hpp"

// ---------------------------------------------------------------------------------------------
// FaceData

int FaceData::Add(const int* vertices, int n) {
  // Taken before appending, so it addresses the count word that starts the face. A triangle adds
  // four words: 3, then its indices.
  const int offset = Bytes();
  words_.Add(static_cast<uint16_t>(n));
  // Indices must fit in 16 bits, as the cast keeps only the low ones.
  for (int i = 0; i < n; i++) words_.Add(static_cast<uint16_t>(vertices[i]));
  count_++;
  return offset;
}

int FaceData::Add(std::initializer_list<int> vertices) {
  return Add(vertices.begin(), static_cast<int>(vertices.size()));
}

// ---------------------------------------------------------------------------------------------
// Face routines

namespace Face {

namespace {

const Vector3& P(const Shape& level, int offset, int i) {
  return level.Pos(level.GetFaces()->Vertex(offset, i));
}

int N(const Shape& level, int offset) {
  return level.GetFaces()->VertexCount(offset);
}

Vector3 Mean(const Shape& level, int offset) {
  const int n = N(level, offset);
  Vector3 sum;
  for (int i = 0; i < n; i++) sum += P(level, offset, i);
  // A face without corners skips the division and returns the sum as it is.
  return n > 0 ? sum * (1.0f / static_cast<float>(n)) : sum;
}

}  // namespace

// Sums over the edges, so it also works for polygons that are not quite flat. The result is not
// normalised: for a flat face its length is twice the area. Corners (0,0,0), (1,0,0), (0,0,1) give
// (0,1,0), opposite to the cross product of the edges from corner 0.
Vector3 NormalNewell(const Shape& level, int offset) {
  const int n = N(level, offset);
  Vector3 sum;
  for (int i = 0; i < n; i++) {
    const Vector3& a = P(level, offset, i);
    const Vector3& b = P(level, offset, i + 1 < n ? i + 1 : 0);
    sum += Vector3((b.y - a.y) * (a.z + b.z), (b.z - a.z) * (a.x + b.x), (b.x - a.x) * (a.y + b.y));
  }
  return sum;
}

Plane GetPlane(const Shape& level, int offset) {
  Vector3 n = NormalNewell(level, offset);
  n.Normalize();
  return Plane::FromNormalAndPoint(n, Mean(level, offset));
}

// Keeps the normal and moves the plane through the mean of the corners.
void SetPlaneOffset(Plane& plane, const Shape& level, int offset) {
  plane.d = -plane.normal.DotProduct(Mean(level, offset));
}

float Area(const Shape& level, int offset) {
  const int n = N(level, offset);
  float sum = 0.0f;
  // Stays null below three corners, when the loop does not run either.
  const Vector3* p0 = n >= 3 ? &P(level, offset, 0) : nullptr;
  for (int k = 1; k + 1 < n; k++) {
    sum += (P(level, offset, k) - *p0).CrossProduct(P(level, offset, k + 1) - *p0).Size();
  }
  return sum * 0.5f;
}

float GroundArea(const Shape& level, int offset) {
  const int n = N(level, offset);
  float sum = 0.0f;
  for (int k = 1; k + 1 < n; k++) {
    const Vector3& p0 = P(level, offset, 0);
    const Vector3& a = P(level, offset, k);
    const Vector3& b = P(level, offset, k + 1);
    // Twice the signed area in the xz plane. Only fan triangles whose Newell normal has a negative
    // y count; the others add nothing instead of subtracting.
    const float c = (b.x - p0.x) * (a.z - p0.z) - (b.z - p0.z) * (a.x - p0.x);
    if (c > 0) sum += c;
  }
  return sum * 0.5f;
}

float TextureArea(const Shape& level, int offset, int uvSet) {
  const int n = N(level, offset);
  const FaceData& f = *level.GetFaces();
  float sum = 0.0f;
  for (int k = 1; k + 1 < n; k++) {
    const int i0 = f.Vertex(offset, 0), i1 = f.Vertex(offset, k), i2 = f.Vertex(offset, k + 1);
    const float u0 = level.U(i0, uvSet), v0 = level.V(i0, uvSet);
    const float du1 = level.U(i1, uvSet) - u0, dv1 = level.V(i1, uvSet) - v0;
    const float du2 = level.U(i2, uvSet) - u0, dv2 = level.V(i2, uvSet) - v0;
    // The absolute value makes mirrored mappings count like plain ones.
    sum += std::fabs(du1 * dv2 - dv1 * du2);
  }
  return sum * 0.5f;
}

// A face without corners leaves min above max.
void Bounds(const Shape& level, int offset, Vector3& min, Vector3& max) {
  min = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
  max = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  const int n = N(level, offset);
  for (int i = 0; i < n; i++) Vector3::SetMinMax(min, max, P(level, offset, i));
}

void Reverse(FaceData& faces, int offset) {
  const int n = faces.VertexCount(offset);
  int v[32];
  AutoArray<int> many;
  int* list = v;
  if (n > 32) {
    many.Resize(n);
    list = many.Data();
  }
  // Copied first, since the writes below would overwrite indices still to be read.
  for (int i = 0; i < n; i++) list[i] = faces.Vertex(offset, i);
  // Each case turns the winding round but starts at a different corner: 0, 1, 2 becomes 1, 0, 2, a
  // quad becomes 1, 0, 3, 2, and longer faces are written backwards.
  if (n == 3) {
    faces.SetVertex(offset, 0, list[1]);
    faces.SetVertex(offset, 1, list[0]);
  } else if (n == 4) {
    faces.SetVertex(offset, 0, list[1]);
    faces.SetVertex(offset, 1, list[0]);
    faces.SetVertex(offset, 2, list[3]);
    faces.SetVertex(offset, 3, list[2]);
  } else {
    for (int i = 0; i < n; i++) faces.SetVertex(offset, i, list[n - 1 - i]);
  }
}

}  // namespace Face

// ---------------------------------------------------------------------------------------------
// ShapeSection

void ShapeSection::ResetTextureProperties() {
  texture.Free();
  special = 0;
  areaOverTex[0] = areaOverTex[1] = -1000.0f;
}

// The material's surface takes precedence over the texture's; the default serves when neither has
// one.
SurfaceInfo* ShapeSection::GetSurfaceInfo() const {
  if (material && material->GetSurfaceInfo()) return material->GetSurfaceInfo();
  if (texture && texture->GetSurfaceInfo()) return texture->GetSurfaceInfo();
  return DefaultSurfaceInfo();
}

void ShapeSection::SetTextureAnimationPhase(float phase) {
  if (!texture) return;
  AnimatedTexture* animation = texture->GetAnimation();
  if (!animation || animation->Size() < 2) return;
  const int n = animation->Size();
  // With 4 frames, phase 0.6 gives 1.9 and so frame 2. Near phase 0 rounding may give -1, which
  // wraps to the last frame.
  int f = RoundFloatToInt(static_cast<float>(n) * phase - 0.5f);
  if (f < 0) f += n;
  if (f >= n) f -= n;
  // Only one wrap is made, so a phase far outside 0 to 1 leaves the texture unchanged.
  if (f < 0 || f >= n) return;
  // The frame replaces the section's texture, so the next call asks that frame for its animation.
  texture = animation->Get(f);
}
