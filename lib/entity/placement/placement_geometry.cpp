/*
 * Supplies geometric steps for boxes, polygons and contact points, and sorts objects into grid
 * kinds by their model class. The functions share no state and hand results back through the
 * return value or the caller's arguments. Clipping reads and writes the same polygon type, so
 * calls can be chained to cut against several planes.
 */
#include "entity/placement/placement_geometry.hpp"

#include <algorithm>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/object.hpp"
#include "entity/physics/contact_point.hpp"

bool TransformedBoxOverlap(const Vector3& localMin, const Vector3& localMax, const Matrix4P& transform,
                           const Vector3& worldMin, const Vector3& worldMax, Vector3* outMin, Vector3* outMax) {
  Vector3 lo(1e10f, 1e10f, 1e10f), hi(-1e10f, -1e10f, -1e10f);
  for (int i = 0; i < 8; i++) {
    // The three low bits of i pick the corner: i = 5 takes the maximum x, the minimum y and the
    // maximum z.
    const Vector3 corner((i & 1) ? localMax.x : localMin.x, (i & 2) ? localMax.y : localMin.y,
                         (i & 4) ? localMax.z : localMin.z);
    const Vector3 w = transform.TransformPoint(corner);
    lo = Vector3(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
    hi = Vector3(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
  }
  // The bounds of a rotated box are larger than the box, so true is possible although the box
  // itself misses. Boxes that just touch count as overlapping.
  if (hi.x < worldMin.x || lo.x > worldMax.x || hi.y < worldMin.y || lo.y > worldMax.y || hi.z < worldMin.z ||
      lo.z > worldMax.z) {
    return false;
  }
  if (outMin) *outMin = Vector3(std::max(lo.x, worldMin.x), std::max(lo.y, worldMin.y), std::max(lo.z, worldMin.z));
  if (outMax) *outMax = Vector3(std::min(hi.x, worldMax.x), std::min(hi.y, worldMax.y), std::min(hi.z, worldMax.z));
  return true;
}

bool ClipPolygonByPlane(const ClipPolygon& in, const Vector3& normal, float offset, ClipPolygon& out) {
  out.n = 0;
  if (in.n < 3) return false;
  bool cut = false;
  for (int i = 0; i < in.n; i++) {
    const Vector3& a = in.v[i];
    const Vector3& b = in.v[(i + 1) % in.n];
    const float da = normal.DotProduct(a) + offset;
    const float db = normal.DotProduct(b) + offset;
    if (da >= 0.0f) {
      out.Add(a);
    } else {
      cut = true;
    }
    if ((da >= 0.0f) != (db >= 0.0f)) {
      // The two distances lie on different sides here, so the divisor is not zero. With da = 3 and
      // db = -1, t is 0.75.
      const float t = std::clamp(da / (da - db), 0.0f, 1.0f);
      out.Add(a + (b - a) * t);
    }
  }
  if (out.n < 3) out.n = 0;
  return cut;
}

void PolygonNormalSum(const ClipPolygon& polygon, Vector3& sum) {
  for (int i = 1; i + 1 < polygon.n; i++) {
    // Each cross product is twice its triangle's area in length, so a unit square adds a vector of
    // length 2.
    sum += (polygon.v[i] - polygon.v[0]).CrossProduct(polygon.v[i + 1] - polygon.v[0]);
  }
}

Vector3 ContactAverage(const ContactPoint* points, int first, int end) {
  Vector3 sum(0.0f, 0.0f, 0.0f);
  if (end <= first) return sum;
  for (int i = first; i < end; i++) sum += points[i].position;
  return sum * (1.0f / static_cast<float>(end - first));
}

int ObjectGridKind(const Object& object) {
  // Tested before the model, so a road object without one still gives 4.
  if (object.GetKind() == KindRoad) return 4;
  const LODShape* shape = object.GetShape();
  if (!shape) return 0;
  const char* cls = shape->GetNamedProperty("class").CStr();
  if (!cls || !*cls) return 0;
  if (std::strcmp(cls, "house") == 0) return 16;
  if (std::strcmp(cls, "forest") == 0) return 8;
  if (std::strcmp(cls, "road") == 0) {
    ReportMessage("Late road detection");
    return 0;
  }
  for (const char* plant : {"bushsoft", "bushhard", "treesoft", "treehard"}) {
    if (std::strcmp(cls, plant) == 0) return 0;
  }
  return 3;
}
