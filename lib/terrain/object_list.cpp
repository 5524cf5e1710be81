/*
 * Keeps the objects of one grid cell together with their bounds, draw order, shape groups and
 * counters. Adding a static object only widens the bounds, while removing one rebuilds bounds,
 * order and groups from what is left. When the last use is dropped the primary objects are
 * unloaded, and ObjectListUsed ties such a use to the lifetime of a handle. The closing functions
 * turn positions into ranges of grid cells.
 */
#include "terrain/object_list.hpp"

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr float kHuge = 3.4028235e38f;

// Objects can estimate their size; the estimate is the scaled bounding radius for now.
float SizeEstimate(const Object& object) { return object.HasShape() ? object.GetRadius() : 0.0f; }

bool HasStaticId(const Object& object) { return object.GetObjectId().IsStatic(); }

// Static ids first; one shape together; larger estimates first; then by shape, descending.
bool DrawOrderBefore(const Ref<Object>& a, const Ref<Object>& b) {
  // RecalculateBounds relies on static ids coming first: it stops grouping at the first object
  // without one.
  const bool sa = HasStaticId(*a), sb = HasStaticId(*b);
  if (sa != sb) return sa;
  if (a->GetShape() == b->GetShape()) return false;
  const float ea = SizeEstimate(*a), eb = SizeEstimate(*b);
  if (ea != eb) return ea > eb;
  return a->GetShape() > b->GetShape();
}

}  // namespace

// The centre lies half a cell in from the cell's corner: x = 3 with a cell size of 50 gives 175.
ObjectListFull::ObjectListFull(int x, int z, float cellSize, float centerY)
    : center_((static_cast<float>(x) + 0.5f) * cellSize, centerY, (static_cast<float>(z) + 0.5f) * cellSize),
      cellSize_(cellSize),
      radius_(cellSize) {
  ResetBounds();
}

ObjectListFull::ObjectListFull() { ResetBounds(); }

ObjectListFull::~ObjectListFull() {
  Clear();
  // Taking the list out of the cache is the landscape's (FreeObjectList, ClearObjectGrid);
  // a list still linked here is unlinked so the cache never points at a freed record.
  if (cachePrev) cachePrev->cacheNext = cacheNext;
  if (cacheNext) cacheNext->cachePrev = cachePrev;
}

void ObjectListFull::ResetBounds() {
  // The box starts inside out, so no object counts as inside it and the first corner compared
  // replaces both ends.
  bBoxMin_ = Vector3(kHuge, kHuge, kHuge);
  bBoxMax_ = Vector3(-kHuge, -kHuge, -kHuge);
}

bool ObjectListFull::IsRoadwayCapable(const Object& object) {
  const LODShape* shape = object.GetShape();
  // The size is scaled first: a sphere of 0.3 at scale 0.5 gives 0.15 and does not count. Add and
  // RemoveAt both ask this, so the answer must not change while an object is in the list, or
  // nRoadways_ drifts from the recount in Clear.
  return shape && shape->FindRoadwayLevel() >= 0 && object.Scale() * shape->BoundingSphere() > 0.2f;
}

void ObjectListFull::ExtendBounds(const Object& object) {
  const LODShape* shape = object.GetShape();
  if (!shape) return;
  const Vector3& p = object.Position();
  const float r = object.GetRadius();
  // The radius reaches from the cell's centre to the far side of the object: one 30 away with
  // radius 5 needs 35. It only grows here; shrinking takes RecalculateBounds.
  radius_ = std::max(radius_, (p - center_).Size() + r);
  maxObjectSize_ = std::max(maxObjectSize_, SizeEstimate(object));
  const bool inside = p.x - r >= bBoxMin_.x && p.y - r >= bBoxMin_.y && p.z - r >= bBoxMin_.z &&
                      p.x + r <= bBoxMax_.x && p.y + r <= bBoxMax_.y && p.z + r <= bBoxMax_.z;
  // An object whose sphere already fits in the box is spared the eight corner transforms.
  if (inside) return;
  const Vector3& lo = shape->Min();
  const Vector3& hi = shape->Max();
  for (int i = 0; i < 8; i++) {
    // The bits of i choose the corner: i = 5 takes hi.x, lo.y and hi.z. All eight are needed,
    // since after a rotation a different corner may be the outermost.
    const Vector3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    const Vector3 w = object.Transform().TransformPoint(corner);
    bBoxMin_ = Vector3(std::min(bBoxMin_.x, w.x), std::min(bBoxMin_.y, w.y), std::min(bBoxMin_.z, w.z));
    bBoxMax_ = Vector3(std::max(bBoxMax_.x, w.x), std::max(bBoxMax_.y, w.y), std::max(bBoxMax_.z, w.z));
  }
}

void ObjectListFull::Add(Object* object, bool quiet) {
  if (!object) return;
  objects_.Add(Ref<Object>(object));
  if (!object->IsStatic()) {
    nNonStatic_++;
  } else if (!quiet) {
    // The first object in the list discards bounds left from earlier contents. A quiet add leaves
    // the bounds alone until RecalculateBounds runs, and neither kind of add sorts or regroups.
    if (objects_.Size() == 1) {
      radius_ = cellSize_;
      ResetBounds();
    }
    ExtendBounds(*object);
  }
  if (IsRoadwayCapable(*object)) nRoadways_++;
  // The landscape that files the object remakes the clutter and clears the grass under it
  // (Landscape::OnClutterObjectAdded).
}

void ObjectListFull::RemoveAt(int index) {
  if (index < 0 || index >= objects_.Size()) return;
  // This reference keeps the object alive after its entry is deleted, as the counters below still
  // query it.
  Ref<Object> hold = objects_[index];
  objects_.Delete(index);
  if (IsRoadwayCapable(*hold)) nRoadways_--;
  if (hold->IsStatic()) {
    RecalculateBounds();
  } else {
    nNonStatic_--;
  }
}

void ObjectListFull::RecalculateBounds() {
  radius_ = 0.0f;
  maxObjectSize_ = 0.0f;
  ResetBounds();
  for (const Ref<Object>& o : objects_) {
    if (o->IsStatic()) ExtendBounds(*o);
  }
  std::sort(objects_.Data(), objects_.Data() + objects_.Size(), DrawOrderBefore);
  shapeGroups_.Clear();
  for (int i = 0; i < objects_.Size(); i++) {
    const Object& o = *objects_[i];
    // Groups cover only the leading run of objects with a static id and a shape.
    if (!HasStaticId(o) || !o.GetShape()) break;
    const float size = SizeEstimate(o);
    if (shapeGroups_.Size() > 0 && objects_[i - 1]->GetShape() == o.GetShape()) {
      ShapeGroup& g = shapeGroups_[shapeGroups_.Size() - 1];
      // A group stores only its end and begins where the previous one ended: shapes A, A, B give
      // ends 2 and 3.
      g.end = i + 1;
      g.maxSize = std::max(g.maxSize, size);
    } else {
      shapeGroups_.Add(ShapeGroup{i + 1, size});
    }
  }
}

void ObjectListFull::UnloadStatic(int& x, int& z) {
  // The extra use keeps the count above zero during the loop, so a use taken and released
  // meanwhile cannot start a second unload.
  used_++;
  x = z = -1;
  for (int i = objects_.Size() - 1; i >= 0; i--) {
    // Each pass removes at most one entry itself, so this skips only when the list has shrunk by
    // more than that.
    if (i >= objects_.Size()) continue;
    Object& o = *objects_[i];
    if (!IsPrimaryObjectKind(o)) continue;
    if (HasStaticId(o)) {
      // Read before RemoveAt, which may drop the last reference. The caller gets the cell of the
      // last static id visited, or -1 for both without one.
      x = o.GetObjectId().CellColumn();
      z = o.GetObjectId().CellRow();
    }
    RemoveAt(i);
  }
  used_--;
}

int ObjectListFull::ReleaseUse() {
  // Objects of other kinds survive the unload, so an unused list is not necessarily empty.
  if (--used_ == 0) {
    int x, z;
    UnloadStatic(x, z);
  }
  return used_;
}

int ObjectListFull::CountNonStatic() const {
  int n = 0;
  for (const Ref<Object>& o : objects_) n += o->IsStatic() ? 0 : 1;
  return n;
}

int ObjectListFull::CountRoadways() const {
  int n = 0;
  for (const Ref<Object>& o : objects_) n += IsRoadwayCapable(*o) ? 1 : 0;
  return n;
}

int ObjectListFull::CountStaticIds() const {
  int n = 0;
  for (const Ref<Object>& o : objects_) n += HasStaticId(*o) ? 1 : 0;
  return n;
}

void ObjectListFull::Clear() {
  // The counters are checked against a recount before the objects go: a mismatch is a fault
  // of the bookkeeping, reported and then cleared away with the rest.
  const bool nonStaticValid = CountNonStatic() == nNonStatic_;
  const bool roadwaysValid = CountRoadways() == nRoadways_;
  objects_.Clear();
  moving_.Clear();
  nNonStatic_ = 0;
  nRoadways_ = 0;
  shapeGroups_.Clear();
  if (!nonStaticValid) ReportMessage("Clear: _nNonStatic not valid.");
  if (!roadwaysValid) ReportMessage("Clear: _nRoadways not valid.");
}

int ObjectListFull::GetMemoryUsed() const {
  // MaxSize counts reserved slots, so spare capacity is included.
  return memoryUsed_ + objects_.MaxSize() * static_cast<int>(sizeof(Object*)) +
         static_cast<int>(sizeof(ObjectListFull));
}

ObjectListUsed::ObjectListUsed(ObjectListFull* list, bool loaded, Landscape* landscape, int x, int z)
    : list_(list), loaded_(loaded ? 1 : 0), landscape_(landscape), x_(x), z_(z) {
  if (list_ && loaded_ && landscape_) landscape_->AddObjectListUse(list_);
}

ObjectListUsed::ObjectListUsed(ObjectListUsed&& other) noexcept
    : list_(other.list_), loaded_(other.loaded_), landscape_(other.landscape_), x_(other.x_), z_(other.z_) {
  // With a null list the source's destructor returns at once, so the use is dropped only once.
  other.list_ = nullptr;
}

ObjectListUsed::~ObjectListUsed() {
  if (!list_ || !landscape_) return;
  if (loaded_) {
    if (!landscape_->IsObjectStreaming()) return;
    // The last use is handed to the landscape along with the cell's coordinates; with other
    // holders left, the list is told directly.
    if (list_->GetUsed() == 1) {
      landscape_->ReleaseObjectList(x_, z_, list_);
    } else {
      list_->DropUse();
    }
  } else if (list_->IsEmpty() && list_->GetUsed() <= 0) {
    // A handle that was not loaded holds no use, so it frees the list only when that is empty and
    // unused by others.
    landscape_->FreeObjectList(x_, z_);
  }
}

ObjectGridRange GetObjectGridRange(const Vector3& p1, const Vector3& p2, float radius) {
  ObjectGridRange r;
  if (TheLandscape) {
    TheLandscape->GetObjectGridRange(p1, p2, radius, r.xMin, r.zMin, r.xMax, r.zMax);
  }
  return r;
}

ObjectGridRange GetObjectGridRangeAround(const Vector3& point, float radius) {
  ObjectGridRange r;
  if (TheLandscape) {
    const Landscape& l = *TheLandscape;
    // The range spans the square around the point: x = 100 with radius 30 looks up the cells of 70
    // and 130. Without a landscape the range keeps its default values.
    l.ObjectCellOf(Vector3(point.x - radius, 0.0f, point.z - radius), r.xMin, r.zMin);
    l.ObjectCellOf(Vector3(point.x + radius, 0.0f, point.z + radius), r.xMax, r.zMax);
  }
  return r;
}
