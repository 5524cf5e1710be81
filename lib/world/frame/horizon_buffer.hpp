#pragma once

// HorizonBuffer: the occlusion horizon of one prepared frame. For 64 columns across the
// horizontal field of view it keeps the highest screen height that nearer occluders (terrain
// profiles, edges of occluder models) are known to cover; cells and objects farther away are
// hidden when their outline lies under that horizon in every column it crosses.
//
// Spaces: camera space is the camera frame with x divided by the horizontal scale, so that the
// visible wedge is |x| <= z (z the depth; z < 1 counts as behind the near limit). Screen space
// is (x/z, y/z); column of a screen x is (x + 1) * 32.
//
// Bands: frame preparation walks the landscape from near to far. Each band's cells and objects
// are tested, then its occluders added, then Finish ends the band. Tests read the horizon that
// was complete one band before the last, so the occluders of a band never hide the band itself.
//
// The buffer is reset once per frame and reused: spans keep 8 entries inline per column and
// the temporary arrays keep theirs on the stack, so nothing is allocated in the common case.
// Main thread (or the one drawing job that owns it); no locks.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

// A point in screen space.
struct HorizonPoint {
  float x = 0.0f;
  float y = 0.0f;
};

class HorizonBuffer {
public:
  static constexpr int kColumns = 64;
  static constexpr int kRows = 3;
  // Inline room of the temporary arrays.
  static constexpr int kModelVertices = 2048;
  static constexpr int kPolylinePoints = 256;
  // Outcodes of a camera-space point.
  static constexpr uint8_t kBehindNear = 1;   // z <= 1
  static constexpr uint8_t kRightOfView = 2;  // x >= z
  static constexpr uint8_t kLeftOfView = 4;   // x <= -z

  HorizonBuffer();

  // Empties the horizon and sets the world-to-camera transform from the camera direction and
  // position, with the x axis divided by scale (the caller's horizontal field-of-view factor).
  void Reset(const Vector3& direction, const Vector3& position, float scale);

  // Raises the horizon under a screen-space segment.
  void AddSegment(const HorizonPoint& a, const HorizonPoint& b);
  // Adds the edges of an occluder model placed with the object's transform. edges holds
  // edgeCount pairs of vertex indices; pairs naming a vertex outside the model are skipped.
  // The object pointer only keys the cached object-to-camera transform.
  void AddModelEdges(const void* object, const Matrix4P& objectTransform, const Vector3* vertices, int vertexCount,
                     const int32_t* edges, int edgeCount);
  // Adds an open polyline of camera-space points.
  void AddPolyline(const Vector3* points, int count);
  // Ends a band.
  void Finish();

  bool IsSegmentHidden(const HorizonPoint& a, const HorizonPoint& b) const;
  // A world-space box (x and z ranges with the height of its top face).
  bool IsBoxHidden(float xMin, float xMax, float zMin, float zMax, float top) const;
  // An object with its transform and its object-space bounding box.
  bool IsObjectHidden(const void* object, const Matrix4P& objectTransform, const Vector3& boxMin,
                      const Vector3& boxMax);

  // Clips a camera-space segment to z >= 1, x <= z and x >= -z, in this order; false when both
  // ends lie outside one of the planes.
  static bool ClipSegment(Vector3& a, Vector3& b);
  static uint8_t Outcode(const Vector3& p);

  const Matrix4P& WorldToCamera() const { return worldToCamera_; }
  Vector3 ToCamera(const Vector3& world) const { return worldToCamera_.TransformPoint(world); }
  static HorizonPoint Project(const Vector3& camera) { return HorizonPoint{camera.x / camera.z, camera.y / camera.z}; }

  // Inspection (tests and diagnostics).
  float ColumnHeight(int row, int column) const { return horizons_[row][column]; }
  // The row being raised now and the row that tests read.
  int CurrentRow() const { return ring_; }
  int TestRow() const { return (ring_ + 1) % kRows; }
  int SpanCount(int column) const { return spans_[column].Size(); }
  float Lowest() const { return lowest_; }
  float PreviousLowest() const { return previousLowest_; }
  int BandCounter() const { return bandCounter_; }

private:
  struct Span {
    float start;
    float end;
    float height;
    int32_t band;
  };
  using SpanList = AutoArray<Span, MemAllocLocal<Span, 8>>;

  void AddSpan(int column, float start, float end, float height);
  void AddClipped(Vector3 a, Vector3 b);
  void UpdateObjectTransform(const void* object, const Matrix4P& objectTransform);
  bool IsCameraSegmentHidden(const Vector3& a, const Vector3& b) const;

  float horizons_[kRows][kColumns];
  float lowest_;
  float previousLowest_;
  int32_t ring_ = 0;
  SpanList spans_[kColumns];
  int32_t bandCounter_ = 0;
  Matrix4P worldToCamera_;
  Matrix4P objectToCamera_;
  const void* lastObject_ = nullptr;
};
