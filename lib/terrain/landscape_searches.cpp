// Nearest-object searches over the object grid: rings of cells around the position's cell,
// stopping once no cell further out can hold a nearer object.

#include <algorithm>
#include <cmath>

#include "model/lod_shape.hpp"
#include "terrain/landscape.hpp"

// Finds the closest object within a radius, letting a callback decide which objects count. A
// squared distance starts at the radius and shrinks with each accepted object, so one comparison
// is both range limit and best so far. Distance is tested before the callback, which therefore
// runs just for objects that would win or tie. NearestObjectOfKinds drives this search through
// AcceptsKind, with its filter on the stack as the context.
Object* Landscape::NearestObject(bool& complete, bool onlyLoaded, const Vector3& position, float radius,
                                 NearestObjectTest test, void* context, bool horizontal) {
  complete = true;
  if (radius <= 0.0f) radius = 1e10f;
  RefileMovingObjects();
  const int n = objectGrid_.Width();
  const float g = landGrid_;
  const int cx = int(std::floor(position.x * invLandGrid_));
  const int cz = int(std::floor(position.z * invLandGrid_));
  // Capped before the int conversion, so the 1e10 default radius cannot ask for a huge ring count;
  // radius 120 with cells of 50 gives 4 rings.
  const int rings = int(std::ceil(std::min(float(landRange_ + 1), radius / g + 1.0f)));
  Object* best = nullptr;
  float best2 = radius * radius;
  auto consider = [&](Object* object) {
    if (!object) return;
    Vector3 d = object->Position() - position;
    if (horizontal) d.y = 0.0f;
    const float d2 = d.SquareSize();
    if (d2 > best2) return;
    if (test && !test(*object, d2, context)) return;
    best2 = d2;
    best = object;
  };
  auto visit = [&](int x, int z) {
    if (x < 0 || z < 0 || x >= n || z >= n) return;
    if (onlyLoaded && IsObjectStreaming() && RequestObjectCell(0, x, z) == 0) {
      complete = false;
      // The search goes on without this cell, so the result may then not be the nearest.
      return;
    }
    ObjectListUsed used = UseObjects(x, z, 0);
    for (int i = 0; i < used.Size(); i++) consider(used[i]);
    for (const OLinkObject& o : CellAt(x, z).Moving()) consider(o.GetLink());
  };
  for (int r = 0; r <= rings; r++) {
    if (r > 0 && best) {
      // The nearest side of the square of the cells already searched.
      const float inner = std::min({position.x - (cx - r + 1) * g, (cx + r) * g - position.x,
                                    position.z - (cz - r + 1) * g, (cz + r) * g - position.z});
      // With cells of 50, position (120, 120) and r = 1, inner is 20: a best within 20 ends the
      // search.
      if (inner > 0.0f && inner * inner > best2) break;
    }
    for (int x = cx - r; x <= cx + r; x++) {
      visit(x, cz - r);
      if (r > 0) visit(x, cz + r);
    }
    // One row short at both ends, because the loop above already visited the corners.
    for (int z = cz - r + 1; z <= cz + r - 1; z++) {
      visit(cx - r, z);
      visit(cx + r, z);
    }
  }
  return best;
}

namespace {

struct KindsTest {
  uint32_t mask;
  const Object* exclude;
  bool inside;
  Vector3 position;
};

bool AcceptsKind(const Object& object, float d2, void* context) {
  const KindsTest& t = *static_cast<const KindsTest*>(context);
  if (&object == t.exclude || (uint32_t(object.GetKind()) & t.mask) == 0) return false;
  if (!t.inside) return true;
  const float r = object.GetShape() ? object.Scale() * object.GetShape()->BoundingSphere() : 0.0f;
  return (object.Position() - t.position).SquareSize() <= r * r;
}

}  // namespace

Object* Landscape::NearestObjectOfKinds(const Vector3& position, float radius, uint32_t kindMask,
                                        const Object* exclude) {
  // The sign must be read before the radius is overwritten: negative means the position must lie
  // inside the object's bounding sphere.
  KindsTest test{kindMask, exclude, radius < 0.0f, position};
  if (radius < 0.0f) radius = 200.0f;
  bool complete = true;
  return NearestObject(complete, false, position, radius, AcceptsKind, &test, false);
}
