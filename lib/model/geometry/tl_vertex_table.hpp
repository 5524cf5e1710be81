#pragma once

// TLVertexTable: the transformed vertices of one level being drawn in software: per vertex a
// camera-space position, 32-bit flags and a record with two packed colours and four texture
// floats. Flag bits 0..5 are the clip codes against the camera's view volume (see
// polygon_clip.hpp), bits 0x0FFFFF00 the level's hints (0x100 on the surface, 0x200 under it,
// 0x400 above it).
//
// Least form: the storage and the vertex interpolation the clipper needs; the transform and
// lighting passes fill it.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "model/geometry/detail_raise.hpp"

class AnimationContext;
class Camera;
class Matrix4P;
class Shape;

constexpr uint32_t kClipCodeMask = 0x3Fu;
constexpr uint32_t kClipUserAndHints = 0x0FFFFF00u;

struct TLVertex {
  PackedColor color;
  PackedColor specular;
  float t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The camera-space clip codes of a point (bit 1 near, 2 far, 4 z < -x, 8 z < x, 0x10 z < y,
// 0x20 z < -y) for the camera's near and far distances.
uint32_t CameraClipCodes(const Vector3& p, float nearDist, float farDist);
uint32_t CameraClipCodes(const Vector3& p, const Camera& camera);

class TLVertexTable {
public:
  int NVertices() const { return positions_.Size(); }
  void Clear() {
    positions_.Clear();
    flags_.Clear();
    vertices_.Clear();
    screen_.Clear();
  }
  // Drops the vertices from index n on (those the clipper added), keeping the storage.
  void Truncate(int n) {
    if (n >= NVertices()) return;
    positions_.Resize(n);
    flags_.Resize(n);
    vertices_.Resize(n);
  }
  int Add(const Vector3& position, uint32_t flags, const TLVertex& vertex = TLVertex()) {
    positions_.Add(position);
    flags_.Add(flags);
    return vertices_.Add(vertex);
  }

  const Vector3& Pos(int i) const { return positions_[i]; }
  Vector3& SetPos(int i) { return positions_[i]; }
  uint32_t Clip(int i) const { return flags_[i]; }
  void SetClip(int i, uint32_t flags) { flags_[i] = flags; }
  const TLVertex& Vertex(int i) const { return vertices_[i]; }
  TLVertex& SetVertex(int i) { return vertices_[i]; }
  const AutoArray<Vector3>& Positions() const { return positions_; }

  // Appends the vertex b (1 - t) + a t: position, both colours channel by channel and the
  // texture floats; flags = a's AND b's AND 0x0FFFFF00. Its index.
  int AddClipVertex(int a, int b, float t);
  // The same, with the new vertex's own clip codes against the camera ORed in.
  int AddClipVertex(int a, int b, float t, const Camera& camera);

  // ---- Transform of a whole level (tl_vertex_transform.cpp)
  // Where a projected vertex lands: screen x and y, depth and the reciprocal of camera z.
  struct Screen {
    float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 1.0f;
  };
  // The projection: screen = camera coordinate * w * scale + offset (w = 1 / z), clamped to the
  // viewport's limits.
  struct Projection {
    float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
    float offsetX = 0.0f, offsetY = 0.0f, offsetZ = 0.0f;
    float minX = -1e10f, maxX = 1e10f, minY = -1e10f, maxY = 1e10f;
  };
  // Resets the table to the level: its hints and clip flags (a condensed array expanded), one
  // entry per vertex, and every position (from the context when it holds animated positions)
  // transformed to camera space. Levels of the obsolete camera-facing modes (hints 0x1000,
  // 0x2000) log "Obsolete" and are transformed as the others.
  void Init(const AnimationContext* context, const Shape& level, const Matrix4P& transform);
  uint32_t OrHint() const { return orHint_; }
  uint32_t AndHint() const { return andHint_; }
  // The clip codes of every vertex against the near and far distances: the stored flags keep
  // their hints and take the codes of the mask that their own low bits allow. Returns the OR
  // of all codes and gives their AND through andResult; a mask of 0 clears every code.
  uint32_t ClipAll(float nearDist, float farDist, uint32_t mask, uint32_t& andResult);
  // Screen positions of every vertex; with clipping asked (clipFlags' low six bits) a vertex
  // with a plane bit set lands at (0.5, 0.5, 1, 1).
  void Project(const Projection& projection, uint32_t clipFlags);
  // Projection onto the screen through the camera: per vertex its pixel x, y and depth value
  // (the camera's screen projection divided by the view depth, rhw its reciprocal; a vertex not
  // in front of the near distance takes the near distance).
  void Project(const Camera& camera);
  // Valid after a projection, for the vertices there were then.
  const Screen& ScreenAt(int i) const { return screen_[i]; }
  int NProjected() const { return screen_.Size(); }
  // Appends an empty entry to every array; its index.
  int AddVertex();

private:
  AutoArray<Vector3> positions_;
  AutoArray<uint32_t> flags_;
  AutoArray<TLVertex> vertices_;
  AutoArray<Screen> screen_;
  uint32_t orHint_ = 0x0FFFFF00u;
  uint32_t andHint_ = 0;
};

// Appends vertex k between the vertex i inside and the vertex j outside at factor t (position
// i (1 - t) + j t, flags i AND j AND 0x0FFFFF00 with k's clip codes against the camera) and
// returns k.
int InterpolateClipVertex(TLVertexTable& table, int i, int j, float t, const Camera& camera);
// The same without clip codes (the low byte stays 0).
int InterpolateClipVertexNoCodes(TLVertexTable& table, int i, int j, float t);

// True when the eye (the camera-space origin) lies on the inner side of the plane of the
// face's first three vertices; false below three vertices.
bool IsFaceFacingAway(const int16_t* face, const AutoArray<Vector3>& positions);
