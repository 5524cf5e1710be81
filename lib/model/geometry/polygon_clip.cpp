/*
 * Cuts polygons of vertex indices against planes, tests points against faces in the x-z plane, and
 * moves vertices onto the terrain. ClipGeneric and SplitGeneric walk the outline; the public
 * functions pass them lambdas that read positions and append new vertices, either to a
 * TLVertexTable or to a Shape. Both get their cut factors from Cross. The two frustum functions
 * chain single-plane clips, feeding each result to the next plane, and clear the stored clip codes
 * only at the end.
 */
#include "model/geometry/polygon_clip.hpp"

#include "model/shape.hpp"
#include "render_base/camera.hpp"

namespace {

// True when a is after b in (z, then y, then x) order.
bool Greater(const Vector3& a, const Vector3& b) {
  if (a.z != b.z) return a.z > b.z;
  if (a.y != b.y) return a.y > b.y;
  return a.x > b.x;
}

// The edge's base (the greater end; the current vertex on complete equality) and the factor
// at which the plane cuts the edge from the base towards the other end.
struct Crossing {
  int base;
  int other;
  float t;
};

// The factor is the base's distance over the difference of both distances: with 3 at the base and
// -1 at the other end, t = 3 / 4 = 0.75. The result holds indices and a factor but no references,
// so appending a vertex afterwards cannot leave it dangling.
Crossing Cross(int prev, const Vector3& prevPos, int cur, const Vector3& curPos, const Plane& plane) {
  const bool prevBase = Greater(prevPos, curPos);
  Crossing c;
  c.base = prevBase ? prev : cur;
  c.other = prevBase ? cur : prev;
  const Vector3& b = prevBase ? prevPos : curPos;
  const Vector3& o = prevBase ? curPos : prevPos;
  const float den = plane.normal.DotProduct(b - o);
  float t = den != 0.0f ? plane.Distance(b) / den : 0.0f;
  // Written as a negation so that a not-a-number factor also becomes 0. The clamp matters when
  // sides come from clip codes, since both ends may then lie on the same side of the plane by
  // position.
  if (!(t > 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  c.t = t;
  return c;
}

// Sutherland-Hodgman over any vertex source. inside(i) tells a vertex's side, pos(i) gives its
// position, make(crossing) appends the crossing vertex and returns its index.
template <class Inside, class Pos, class Make>
bool ClipGeneric(const FacePolygon& in, FacePolygon& out, const Plane& plane, Inside inside, Pos pos, Make make) {
  // The output is cleared before the input is read, so the two must be different objects; the
  // frustum functions therefore clip into a local polygon and copy it back.
  out.Clear();
  const int n = in.Size();
  if (n < 3) return true;
  bool cut = false;
  int prev = in[n - 1];
  bool prevIn = inside(prev);
  for (int k = 0; k < n; k++) {
    const int cur = in[k];
    const bool curIn = inside(cur);
    // The crossing goes in before the current vertex, which keeps the winding. A triangle A, B, C
    // with only C outside becomes CA crossing, A, B, BC crossing.
    if (curIn != prevIn) out.Add(make(Cross(prev, pos(prev), cur, pos(cur), plane)));
    if (curIn) out.Add(cur);
    else cut = true;
    prev = cur;
    prevIn = curIn;
  }
  if (out.Size() < 3) out.Clear();
  return cut;
}

template <class Pos, class Make>
void SplitGeneric(const FacePolygon& face, FacePolygon& front, FacePolygon& back, const Plane& plane, Pos pos,
                  Make make) {
  front.Clear();
  back.Clear();
  const int n = face.Size();
  if (n < 3) return;
  int prev = face[n - 1];
  bool prevIn = plane.Distance(pos(prev)) >= 0.0f;
  for (int k = 0; k < n; k++) {
    const int cur = face[k];
    const bool curIn = plane.Distance(pos(cur)) >= 0.0f;
    if (curIn != prevIn) {
      // One vertex is made per crossing and its index goes to both sides, so the halves meet
      // without a gap. A vertex exactly on the plane goes to the front only.
      const int v = make(Cross(prev, pos(prev), cur, pos(cur), plane));
      front.Add(v);
      back.Add(v);
    }
    (curIn ? front : back).Add(cur);
    prev = cur;
    prevIn = curIn;
  }
  if (front.Size() < 3) front.Clear();
  if (back.Size() < 3) back.Clear();
}

constexpr uint32_t kClipOrder[6] = {1, 2, 4, 8, 0x20, 0x10};

// Codes belong to the table's vertices, not to the face, so other polygons using the same indices
// see them cleared too. Bits outside the mask are kept.
void ClearCodes(const FacePolygon& face, TLVertexTable& table) {
  for (int i = 0; i < face.Size(); i++) table.SetClip(face[i], table.Clip(face[i]) & ~kClipCodeMask);
}

}  // namespace

FacePolygon::FacePolygon(const FaceData& faces, int offset) {
  const int n = faces.VertexCount(offset);
  for (int i = 0; i < n; i++) Add(faces.Vertex(offset, i));
}

// Callers use only the sign and the ratio of distances, so the slanted normals need no unit
// length. For bit 4 a point with x = -3, z = 2 gives -1 and is outside. Any unlisted bit yields
// the 0x20 plane.
Plane CameraClipPlane(uint32_t bit, float nearDist, float farDist) {
  switch (bit) {
    case 1: return Plane(Vector3(0, 0, 1), -nearDist);
    case 2: return Plane(Vector3(0, 0, -1), farDist);
    case 4: return Plane(Vector3(1, 0, 1), 0);
    case 8: return Plane(Vector3(-1, 0, 1), 0);
    case 0x10: return Plane(Vector3(0, -1, 1), 0);
    default: return Plane(Vector3(0, 1, 1), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Horizontal tests

namespace {

// The sign tells the side of the line through a and c, and 0 means on it. With a at x = 0, z = 0
// and c at x = 0, z = 1, a point at x = 1, z = 0 gives 1, and one at x = -1 gives -1.
float EdgeValue(const Vector3& a, const Vector3& c, const Vector3& p) {
  return (p.z - c.z) * (a.x - c.x) + (p.x - c.x) * (c.z - a.z);
}

}  // namespace

bool FaceContainsXZ(const FacePolygon& face, const AutoArray<Vector3>& positions, const Plane& plane,
                    const Vector3& p, float* height, float* dydx, float* dydz) {
  const int n = face.Size();
  if (n < 3) return false;
  for (int i = 0; i < n; i++) {
    const Vector3& a = positions[face[i == 0 ? n - 1 : i - 1]];
    const Vector3& c = positions[face[i]];
    if (EdgeValue(a, c, p) < 0.0f) return false;
  }
  if (!height) return true;
  const Vector3& nrm = plane.normal;
  // Rejected before the divisions below, so asking for a height can turn a hit into a miss on a
  // steep face.
  if (std::fabs(nrm.y) < 0.01f) return false;
  // Solves n . (x, y, z) = n . q for y, with the face's first vertex as the point on the plane;
  // the plane's own d is not read. A normal of (-1, 2, 0) gives a slope dydx of 0.5.
  const Vector3& q = positions[face[0]];
  *height = (nrm.DotProduct(q) - nrm.x * p.x - nrm.z * p.z) / nrm.y;
  if (dydx) *dydx = -nrm.x / nrm.y;
  if (dydz) *dydz = -nrm.z / nrm.y;
  return true;
}

float FaceDistanceXZ(const FacePolygon& face, const AutoArray<Vector3>& positions, const Vector3& p) {
  const int n = face.Size();
  if (n < 3) return 1e10f;
  bool allIn = true, allOut = true;
  for (int i = 0; i < n; i++) {
    const float e = EdgeValue(positions[face[i == 0 ? n - 1 : i - 1]], positions[face[i]], p);
    if (e >= 0.0f) allOut = false;
    else allIn = false;
  }
  // Accepting either uniform sign makes the result independent of winding, unlike FaceContainsXZ.
  if (allIn || allOut) return 0.0f;
  float best = 1e10f;
  for (int i = 0; i < n; i++) {
    const float d = (positions[face[i]] - p).SquareSizeXZ();
    if (d < best) best = d;
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Clipping

bool ClipPolygonByPlane(const FacePolygon& in, TLVertexTable& table, FacePolygon& out, const Plane& plane) {
  return ClipGeneric(
      in, out, plane, [&](int i) { return plane.Distance(table.Pos(i)) >= 0.0f; },
      [&](int i) -> const Vector3& { return table.Pos(i); },
      [&](const Crossing& c) { return table.AddClipVertex(c.other, c.base, c.t); });
}

bool ClipPolygonByFlags(const FacePolygon& in, TLVertexTable& table, FacePolygon& out, const Plane& plane,
                        uint32_t clipBit, const Camera& camera) {
  return ClipGeneric(
      in, out, plane, [&](int i) { return (table.Clip(i) & clipBit) == 0; },
      [&](int i) -> const Vector3& { return table.Pos(i); },
      [&](const Crossing& c) { return table.AddClipVertex(c.other, c.base, c.t, camera); });
}

void ClipToFrustumByFlags(FacePolygon& face, TLVertexTable& table, const Camera& camera, uint32_t bits) {
  uint32_t orCodes = 0, andCodes = kClipCodeMask;
  for (int i = 0; i < face.Size(); i++) {
    orCodes |= table.Clip(face[i]) & kClipCodeMask;
    andCodes &= table.Clip(face[i]);
  }
  // Also catches an empty face, whose untouched andCodes would otherwise read as everything
  // outside.
  if (orCodes == 0) return;
  // A bit left in the AND is a plane that all vertices are beyond: codes 5, 1 and 9 leave 1, so
  // nothing would survive the near plane.
  if (andCodes & bits) {
    face.Clear();
    return;
  }
  FacePolygon out;
  for (uint32_t bit : kClipOrder) {
    if (!(bits & bit)) continue;
    bool outside = false;
    // Looked up again for each plane, because earlier cuts drop vertices and add new ones with
    // codes of their own.
    for (int i = 0; i < face.Size() && !outside; i++) outside = (table.Clip(face[i]) & bit) != 0;
    if (!outside) continue;
    ClipPolygonByFlags(face, table, out, CameraClipPlane(bit, camera.Near(), camera.Far()), bit, camera);
    face = out;
    if (face.Size() == 0) return;
  }
  ClearCodes(face, table);
}

void ClipToFrustum(FacePolygon& face, TLVertexTable& table, const Camera& camera, uint32_t bits) {
  FacePolygon out;
  for (uint32_t bit : kClipOrder) {
    if (!(bits & bit)) continue;
    ClipPolygonByPlane(face, table, out, CameraClipPlane(bit, camera.Near(), camera.Far()));
    face = out;
  }
  if (face.Size() >= 3) ClearCodes(face, table);
}

void SplitPolygonByPlane(const FacePolygon& face, TLVertexTable& table, FacePolygon& front, FacePolygon& back,
                         const Plane& plane) {
  SplitGeneric(
      face, front, back, plane, [&](int i) -> const Vector3& { return table.Pos(i); },
      [&](const Crossing& c) { return table.AddClipVertex(c.other, c.base, c.t); });
}

void SplitModelPolygonByPlane(const FacePolygon& face, const Matrix4P& transform, Shape& level, FacePolygon& front,
                              FacePolygon& back, const Plane& plane, uint32_t vertexFlag) {
  // Positions are read through the transform; new vertices only append, so indices stay valid.
  Vector3 moved[2];
  // Cross holds references to two positions at once, so pos alternates between two slots; with a
  // single one both ends would read the same point. A third call overwrites the first result.
  int slot = 0;
  auto pos = [&](int i) -> const Vector3& {
    slot ^= 1;
    moved[slot] = transform.TransformPoint(level.Pos(i));
    return moved[slot];
  };
  SplitGeneric(face, front, back, plane, pos, [&](const Crossing& c) {
    // The factor was measured on transformed positions but is applied to the level's own edge,
    // which relies on the transform keeping ratios along a line. SplitEdge takes the base first,
    // AddClipVertex the other end.
    const int v = level.SplitEdge(c.base, c.other, c.t);
    level.GetData()->clipFlags.Set(v, level.Clip(v) | vertexFlag);
    return v;
  });
}

// ---------------------------------------------------------------------------------------------
// Terrain conforming

void ConformPolygonToSurface(const FacePolygon& face, TLVertexTable& table, const Matrix4P& cameraToWorld,
                             const Matrix4P& worldToCamera, const TerrainHeights& terrain, float offset) {
  for (int i = 0; i < face.Size(); i++) {
    const int v = face[i];
    const uint32_t hint = table.Clip(v) & 0x700u;
    if (hint == 0) continue;
    Vector3 w = cameraToWorld.TransformPoint(table.Pos(v));
    const float h = terrain.SurfaceY(w.x, w.z);
    // The lowest hint bit wins when several are set. With h = 10, offset 0.5 and w.y = 9, the
    // hints 0x100, 0x200 and 0x400 give 10.5, 9 and 10.5.
    if (hint & 0x100) w.y = h + offset;
    else if (hint & 0x200) w.y = w.y < h ? w.y : h;
    else w.y = w.y > h + offset ? w.y : h + offset;
    table.SetPos(v) = worldToCamera.TransformPoint(w);
  }
}
