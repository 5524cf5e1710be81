#pragma once

// The orders in which the scene sorts its draw records, draw groups and lights before drawing,
// and a few general record orders other subsystems hand to the same sort. Every comparator is a
// three-way function for QSort (core/containers/qsort.hpp): negative when the first element
// goes first, positive when after, zero when either order will do. That sort is not stable, so
// elements that compare equal end in no defined order.
//
// "Shape identity" groups records of one shape together; shapes follow their addresses, which
// is a fixed order for the duration of one sort.
//
// Main thread (the thread that prepares the scene).

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class Light;
class Object;
class Scene;
struct ObjectInstanceInfo;
class SortObject;
struct DrawBin;

// ---- What an object answers for the sorts (Object::GetPassSortKey, GetSurfaceSortKey and
// IsAlphaLimited; no object: -1, 0 and no)
// The pass key of a level: the order within the "pass3" list.
int ObjectPassSortKey(const Object* object, int level);
// The order within the on-surface list.
int ObjectSurfaceSortKey(const Object* object, int level);
// Whether the object counts against the alpha limit of the transparent pass.
bool ObjectIsAlphaLimited(const Object* object);

// ---- Draw records (elements are counted references to records)
// Depth key, larger (farther) first.
int CompareBackToFront(const Ref<SortObject>& a, const Ref<SortObject>& b);
// The object's pass key for its drawn level ascending, then back to front.
int CompareAlphaClassBackToFront(const Ref<SortObject>& a, const Ref<SortObject>& b);
// The object's surface key for its drawn level ascending, shape identity, drawn level
// descending, squared distance descending.
int CompareSecondaryClassShapeLevel(const Ref<SortObject>& a, const Ref<SortObject>& b);
// Shape identity, then the shadow-buffer level descending (the shadow-buffer casters).
int CompareShapePassALevel(const Ref<SortObject>& a, const Ref<SortObject>& b);
// Shape identity, then the shadow-volume level descending (the shadow-volume casters).
int CompareShapePassBLevel(const Ref<SortObject>& a, const Ref<SortObject>& b);
// The transition order of the opaque blend lists: shape identity; drawn level ascending; the
// transition class ascending (0 when the two transition bytes differ; equal: 2 when negative,
// else 1); the first and then the second transition byte ascending; the level-of-detail target
// descending.
int CompareShapeLevelCarried(const Ref<SortObject>& a, const Ref<SortObject>& b);
// The transition class of a record (see above).
int TransitionClass(const SortObject& record);

// ---- Draw groups (the group lists of the opaque passes before they are merged)
// Shape identity, drawn level ascending, coverage bin descending (largest coverage first).
int CompareEntryShapeLevel(DrawBin* const& a, DrawBin* const& b);

// ---- Lights (elements are counted references to lights)
// Brightness over squared distance from a reference point, larger first; compared without
// dividing (the sign of b2 x d1^2 - b1 x d2^2), so a light at the point itself comes first.
struct CompareLightsForCamera {
  Vector3 reference;
  int operator()(const Ref<Light>& a, const Ref<Light>& b) const;
};
// The same for the lights of one sphere: the reference is the camera when it is inside the
// sphere, else the point of the sphere's surface nearest to the camera.
struct CompareLightsForSphere {
  CompareLightsForSphere(const Vector3& centre, float radius, const Vector3& camera);
  int operator()(const Ref<Light>& a, const Ref<Light>& b) const { return order.operator()(a, b); }
  CompareLightsForCamera order;
};

// ---- Draw instances of the instanced drawing lists, by the light-grid cell of their position
// (x and z rounded from 50 m cells and kept inside the grid): instances of one cell compare
// equal; otherwise the cells' light lists decide, the shorter first, lists of one length
// element by element (as unsigned numbers, here the lights' addresses) ascending.
struct CompareInstancesByLightCell {
  const Scene& scene;
  int operator()(const ObjectInstanceInfo& a, const ObjectInstanceInfo& b) const;
  // The cell index of a world position.
  int CellOf(float x, float z) const;
};

// ---- General record orders (records held in the array itself, read as laid out)
namespace sort_compare_detail {
template <class T>
float FloatField(const T& record, size_t index) {
  static_assert(std::is_trivially_copyable_v<T>, "records are read as their bytes");
  float v;
  std::memcpy(&v, reinterpret_cast<const unsigned char*>(&record) + index * 4, sizeof v);
  return v;
}
inline int Descending(float a, float b) { return a > b ? -1 : a < b ? 1 : 0; }
}  // namespace sort_compare_detail

// The record's third 32-bit field as a float, descending.
template <class T>
int CompareThirdFloatDescending(const T& a, const T& b) {
  static_assert(sizeof(T) >= 12, "the record holds a third 32-bit field");
  return sort_compare_detail::Descending(sort_compare_detail::FloatField(a, 2), sort_compare_detail::FloatField(b, 2));
}
// The record's fifth 32-bit field as a float, descending.
template <class T>
int CompareFifthFloatDescending(const T& a, const T& b) {
  static_assert(sizeof(T) >= 20, "the record holds a fifth 32-bit field");
  return sort_compare_detail::Descending(sort_compare_detail::FloatField(a, 4), sort_compare_detail::FloatField(b, 4));
}
// Records whose first member is a counted string: the names without regard to case, ascending
// (an absent string counts as empty).
int CompareNamesNoCase(const RStringCT& a, const RStringCT& b);
template <class T>
int CompareNamesNoCase(const T& a, const T& b) {
  static_assert(std::is_standard_layout_v<T>, "the name is the record's first member");
  return CompareNamesNoCase(*reinterpret_cast<const RStringCT*>(&a), *reinterpret_cast<const RStringCT*>(&b));
}

// ---- Small helpers of the scene and the renderer
// a mod b in [0, b) for b > 0.
inline int PositiveModulo(int a, int b) {
  const int r = a % b;
  return r < 0 ? r + b : r;
}
// The perspective divide of a clipped polygon: x and y of every vertex times 1 / z (z kept).
void ProjectPolygon(Vector3* vertices, int count);
