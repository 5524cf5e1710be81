/*
 * Orders draw records, draw groups, lights and instances, mostly by chains of keys in which a tie
 * falls through to the next key. Shape identity ahead of the level brings records of one shape and
 * level together. The keys are read live from records, objects and the scene, so levels, depths,
 * transitions and the light grid must be settled before a sort and stay unchanged until it ends.
 * ProjectPolygon stands apart and serves the overdraw estimate.
 */
#include "render/lod/sort_compare.hpp"

#include <cmath>

#include "entity/object.hpp"
#include "render/lod/draw_group_set.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render_base/engine.hpp"
#include "render_base/light.hpp"

namespace {

int CompareShapeIdentity(const void* a, const void* b) {
  // C++ leaves the order of pointers into unrelated objects unspecified under the < operator, so
  // the addresses are compared as integers.
  const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}
template <class T>
int AscendingOrder(T a, T b) {
  // Comparing instead of subtracting keeps fractions and large values right: 0.3 - 0.1 cut to an
  // int would read as a tie. A NaN ties with everything, so float keys must not hold one.
  return a < b ? -1 : a > b ? 1 : 0;
}
template <class T>
int DescendingOrder(T a, T b) {
  return a > b ? -1 : a < b ? 1 : 0;
}

}  // namespace

int ObjectPassSortKey(const Object* object, int level) { return object ? object->GetPassSortKey(level) : -1; }
int ObjectSurfaceSortKey(const Object* object, int level) { return object ? object->GetSurfaceSortKey(level) : 0; }
bool ObjectIsAlphaLimited(const Object* object) { return object && object->IsAlphaLimited(); }

int CompareBackToFront(const Ref<SortObject>& a, const Ref<SortObject>& b) {
  return DescendingOrder(a->depthKey, b->depthKey);
}

int CompareAlphaClassBackToFront(const Ref<SortObject>& a, const Ref<SortObject>& b) {
  const int ka = ObjectPassSortKey(a->GetObject(), a->drawnLevel);
  const int kb = ObjectPassSortKey(b->GetObject(), b->drawnLevel);
  if (ka != kb) return AscendingOrder(ka, kb);
  return CompareBackToFront(a, b);
}

int CompareSecondaryClassShapeLevel(const Ref<SortObject>& a, const Ref<SortObject>& b) {
  const int ka = ObjectSurfaceSortKey(a->GetObject(), a->drawnLevel);
  const int kb = ObjectSurfaceSortKey(b->GetObject(), b->drawnLevel);
  if (ka != kb) return AscendingOrder(ka, kb);
  if (const int s = CompareShapeIdentity(a->shape, b->shape)) return s;
  if (a->drawnLevel != b->drawnLevel) return DescendingOrder(a->drawnLevel, b->drawnLevel);
  return DescendingOrder(a->distance2, b->distance2);
}

int CompareShapePassALevel(const Ref<SortObject>& a, const Ref<SortObject>& b) {
  if (const int s = CompareShapeIdentity(a->shape, b->shape)) return s;
  // Descending order puts kLevelNone (127) first within a shape and kLevelChoose (-1) last.
  return DescendingOrder(a->shadowBufferLevel, b->shadowBufferLevel);
}

int CompareShapePassBLevel(const Ref<SortObject>& a, const Ref<SortObject>& b) {
  if (const int s = CompareShapeIdentity(a->shape, b->shape)) return s;
  return DescendingOrder(a->shadowVolumeLevel, b->shadowVolumeLevel);
}

int TransitionClass(const SortObject& r) {
  // {1, 2} is class 0, {1, 1} class 1 and {-1, -1} class 2, so records between two levels come
  // before settled ones.
  if (r.transition[0] != r.transition[1]) return 0;
  return r.transition[0] < 0 ? 2 : 1;
}

int CompareShapeLevelCarried(const Ref<SortObject>& a, const Ref<SortObject>& b) {
  if (const int s = CompareShapeIdentity(a->shape, b->shape)) return s;
  if (a->drawnLevel != b->drawnLevel) return AscendingOrder(a->drawnLevel, b->drawnLevel);
  const int ca = TransitionClass(*a), cb = TransitionClass(*b);
  if (ca != cb) return AscendingOrder(ca, cb);
  if (a->transition[0] != b->transition[0]) return AscendingOrder(a->transition[0], b->transition[0]);
  if (a->transition[1] != b->transition[1]) return AscendingOrder(a->transition[1], b->transition[1]);
  return DescendingOrder(a->lodTarget, b->lodTarget);
}

int CompareEntryShapeLevel(DrawBin* const& a, DrawBin* const& b) {
  if (const int s = CompareShapeIdentity(a->key.shape, b->key.shape)) return s;
  if (a->level != b->level) return AscendingOrder(a->level, b->level);
  return DescendingOrder(a->index, b->index);
}

int CompareLightsForCamera::operator()(const Ref<Light>& a, const Ref<Light>& b) const {
  const float d2a = (a->GetPosition() - reference).SquareSize();
  const float d2b = (b->GetPosition() - reference).SquareSize();
  // Weight 100 at squared distance 4 against weight 50 at 1: v = 50 x 4 - 100 x 1 = 100, positive,
  // so b goes first (50 beats 25).
  const float v = b->GetSortWeight() * d2a - a->GetSortWeight() * d2b;
  return v > 0.0f ? 1 : v < 0.0f ? -1 : 0;
}

CompareLightsForSphere::CompareLightsForSphere(const Vector3& centre, float radius, const Vector3& camera) {
  const Vector3 toCamera = camera - centre;
  const float d2 = toCamera.SquareSize();
  // Outside the sphere d2 exceeds the squared radius, so the root is not zero. Radius 2 and a
  // camera 10 along x from the centre give the point 2 along x.
  order.reference = d2 <= radius * radius ? camera : centre + toCamera * (radius / std::sqrt(d2));
}

int CompareInstancesByLightCell::CellOf(float x, float z) const {
  const int32_t* r = scene.LightGridRect();
  // Taking off a half turns rounding to nearest into a floor, exact borders aside: x = 120 gives
  // 1.9, so cell 2, which spans 100 to 150.
  int cx = static_cast<int>(std::lrint(x * 0.02f - 0.5f));
  int cz = static_cast<int>(std::lrint(z * 0.02f - 0.5f));
  cx = cx < r[0] ? r[0] : cx > r[2] ? r[2] : cx;
  cz = cz < r[1] ? r[1] : cz > r[3] ? r[3] : cz;
  return (r[2] - r[0] + 1) * (cz - r[1]) + (cx - r[0]);
}

int CompareInstancesByLightCell::operator()(const ObjectInstanceInfo& a, const ObjectInstanceInfo& b) const {
  const Vector3& pa = a.transform.Position();
  const Vector3& pb = b.transform.Position();
  const int ca = CellOf(pa.x, pa.z), cb = CellOf(pb.x, pb.z);
  if (ca == cb) return 0;
  const int cells = scene.LightGridCells();
  const GridItemLightList* la = ca >= 0 && ca < cells ? scene.LightGridCell(ca) : nullptr;
  const GridItemLightList* lb = cb >= 0 && cb < cells ? scene.LightGridCell(cb) : nullptr;
  const int na = la ? la->lights.Size() : 0, nb = lb ? lb->lights.Size() : 0;
  if (na != nb) return AscendingOrder(na, nb);
  // With equal counts both lists exist whenever this loop runs. Lights are matched by position, so
  // the same lights in another order count as different.
  for (int i = 0; i < na; i++) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(la->lights[i]), y = reinterpret_cast<uintptr_t>(lb->lights[i]);
    if (x != y) return AscendingOrder(x, y);
  }
  return 0;
}

int CompareNamesNoCase(const RStringCT& a, const RStringCT& b) { return CompareNoCase(a.CStr(), b.CStr()); }

void ProjectPolygon(Vector3* vertices, int count) {
  for (int i = 0; i < count; i++) {
    // z must not be zero; OverdrawPolygon clips at the near plane beforehand when its mask
    // includes that plane.
    const float inv = 1.0f / vertices[i].z;
    vertices[i].x *= inv;
    vertices[i].y *= inv;
  }
}
