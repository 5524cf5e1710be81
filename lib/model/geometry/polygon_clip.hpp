#pragma once

// Polygon functions on the faces of a level: point-in-face and distance tests in the horizontal
// plane, Sutherland-Hodgman clipping by one plane or by the camera's view volume, splitting by
// a plane, and laying face vertices on the terrain.
//
// A polygon is a face record in a work buffer (FacePolygon): its vertex count and its vertex
// indices into a vertex table. A plane's positive side (n . p + d >= 0) is kept.
//
// Shared edges: where an edge crosses a plane, the new point is always computed from the edge's
// two ends in one fixed order (the end greater in (z, y, x) order is the base), so two faces
// that share the edge get bit-identical points whichever way they walk it.
//
// Camera-space clip planes (the view volume's sides at 45 degrees), by clip-code bit:
//   1 near (0,0,1, -near), 2 far (0,0,-1, far), 4 (1,0,1, 0), 8 (-1,0,1, 0), 0x10 (0,-1,1, 0),
//   0x20 (0,1,1, 0). Volume clipping runs them in the order 1, 2, 4, 8, 0x20, 0x10.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/plane.hpp"
#include "core/math/vector3.hpp"
#include "model/geometry/tl_vertex_table.hpp"

class Camera;
class FaceData;
class Shape;

// One polygon: a vertex count and 16-bit vertex indices, inline up to 64 vertices.
class FacePolygon {
public:
  FacePolygon() = default;
  FacePolygon(std::initializer_list<int> vertices) {
    for (int v : vertices) Add(v);
  }
  // The face at a byte offset of a face list.
  FacePolygon(const FaceData& faces, int offset);

  int Size() const { return v_.Size(); }
  int operator[](int i) const { return v_[i]; }
  void Add(int vertex) { v_.Add(static_cast<uint16_t>(vertex)); }
  void Clear() { v_.Resize(0); }
  const uint16_t* Data() const { return v_.Data(); }

private:
  AutoArray<uint16_t, MemAllocLocal<uint16_t, 64>> v_;
};

// The plane of a camera-space clip-code bit (see the file comment).
Plane CameraClipPlane(uint32_t bit, float nearDist, float farDist);

// The horizontal edge test of every edge of a face (from the previous vertex A to vertex C,
// the first edge from the last vertex): e = (P.z - C.z)(A.x - C.x) + (P.x - C.x)(C.z - A.z).
// False below 3 vertices or when an edge value is negative. With height asked: false for a
// nearly vertical plane (|ny| < 0.01), else the plane's height at P and its gradients.
bool FaceContainsXZ(const FacePolygon& face, const AutoArray<Vector3>& positions, const Plane& plane,
                    const Vector3& p, float* height = nullptr, float* dydx = nullptr, float* dydz = nullptr);
// 1e10 below 3 vertices; 0 when P is inside the outline (edge values all >= 0 or all < 0);
// otherwise the smallest squared x-z distance from P to a vertex.
float FaceDistanceXZ(const FacePolygon& face, const AutoArray<Vector3>& positions, const Vector3& p);

// One Sutherland-Hodgman step on positions: out gets the part on the plane's positive side
// (empty below 3 vertices). True when a vertex was outside or the input had fewer than 3.
bool ClipPolygonByPlane(const FacePolygon& in, TLVertexTable& table, FacePolygon& out, const Plane& plane);
// The same with the inside test taken from the vertices' clip-code bit; new vertices get their
// own clip codes against the camera.
bool ClipPolygonByFlags(const FacePolygon& in, TLVertexTable& table, FacePolygon& out, const Plane& plane,
                        uint32_t clipBit, const Camera& camera);
// Clips by the planes among `bits` that some vertex is outside of, by the stored codes; empties
// the face when every vertex is outside one of them; then clears the codes of the result.
void ClipToFrustumByFlags(FacePolygon& face, TLVertexTable& table, const Camera& camera, uint32_t bits);
// Clips by every plane among `bits` without looking at codes; clears the codes of a result of
// 3 or more vertices.
void ClipToFrustum(FacePolygon& face, TLVertexTable& table, const Camera& camera, uint32_t bits);
// Both sides of the plane; the crossing vertex is shared by both; a side below 3 is empty.
void SplitPolygonByPlane(const FacePolygon& face, TLVertexTable& table, FacePolygon& front, FacePolygon& back,
                         const Plane& plane);
// The same on a level's face, the vertices moved by the transform before the test; crossings
// become new vertices of the level (with `vertexFlag` ORed into their clip flags).
void SplitModelPolygonByPlane(const FacePolygon& face, const Matrix4P& transform, Shape& level, FacePolygon& front,
                              FacePolygon& back, const Plane& plane, uint32_t vertexFlag);

// The terrain's heights as the model code reads them.
class TerrainHeights {
public:
  virtual ~TerrainHeights() = default;
  // Height at (x, z) in metres.
  virtual float SurfaceY(float x, float z) const = 0;
  // Height at (x, z) on LOD level k (cells of 2^k grid cells).
  virtual float SurfaceYAtLevel(float x, float z, int k) const = 0;
  // The terrain grid's cell size in metres.
  virtual float GridSize() const = 0;
};

// Moves each camera-space vertex to world space, sets its world y by its surface hint (0x100:
// height + offset; 0x200: at most the height; 0x400: at least height + offset; none: kept) and
// moves it back.
void ConformPolygonToSurface(const FacePolygon& face, TLVertexTable& table, const Matrix4P& cameraToWorld,
                             const Matrix4P& worldToCamera, const TerrainHeights& terrain, float offset);
