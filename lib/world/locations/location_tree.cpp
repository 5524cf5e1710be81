/*
 * Files locations by rounded cell in a quadtree held in one flat integer array, and answers cell,
 * nearest and radius queries from it. Insert reuses the cell's bucket or adds one, enlarges the
 * tree until it covers the cell and lets Store place the bucket. FindBucket walks down the same
 * way Store does, and the queries recurse from the root slot, skipping children that Overlaps
 * rules out. A region's origin and size are not stored, so each descent has to derive them from
 * the root by the same halving.
 */
#include "world/locations/location_tree.hpp"

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"

LocationTree::LocationTree() { Clear(); }

void LocationTree::Clear() {
  depth_ = 0;
  nodes_.Clear();
  // The root slot has to exist even in an empty tree, because Insert and the queries read
  // nodes_[0] without checking the array's size.
  nodes_.Add(-1);
  buckets_.Clear();
}

int LocationTree::NewGroup() {
  // The root slot is discounted, so array sizes 1, 5 and 9 give node numbers 0, 1 and 2. The array
  // may move when it grows, so callers index nodes_ again afterwards rather than keep a reference
  // into it.
  const int node = (nodes_.Size() - 1) / 4;
  for (int i = 0; i < 4; i++) nodes_.Add(-1);
  return node;
}

bool LocationTree::Insert(Location* location) {
  if (!location) return false;
  const long lx = std::lrint(location->position.x);
  const long lz = std::lrint(location->position.z);
  constexpr long kLimit = 1L << kMaxDepth;
  // lrint gives no meaningful result for NaN or infinity, so the position itself is tested too.
  // The last accepted cell on either axis is 16777215.
  if (!std::isfinite(location->position.x) || !std::isfinite(location->position.z) || lx < 0 || lz < 0 ||
      lx >= kLimit || lz >= kLimit) {
    LogMessage("Location %s outside the map area (%.0f, %.0f)", location->text.CStr(), location->position.x,
               location->position.z);
    return false;
  }
  const int x = static_cast<int>(lx);
  const int z = static_cast<int>(lz);
  if (const int existing = FindBucket(x, z); existing >= 0) {
    location->index_ = buckets_[existing]->locations.Add(Ref<Location>(location));
    return true;
  }
  Ref<LocationsItem> item(new LocationsItem(x, z));
  item->locations.Add(Ref<Location>(location));
  location->index_ = 0;
  const int k = buckets_.Add(item);

  // Grow upwards: the old root becomes child 0 of a new root.
  while (((x | z) >> depth_) != 0) {
    // The origin stays at (0, 0), so everything filed so far belongs in the low quadrant, child 0.
    // For a first location in cell (5, 2), 5 | 2 is 7, so the depth goes from 0 to 3 and the root
    // covers 8 by 8 cells.
    const int old = nodes_[0];
    const int node = NewGroup();
    nodes_[SlotPos(node, 0)] = old;
    nodes_[0] = node;
    depth_++;
  }
  Store(0, k, 0, 0, 1 << depth_);
  return true;
}

void LocationTree::Store(int pos, int k, int originX, int originZ, int size) {
  const LocationsItem* item = buckets_[k].GetRef();
  // Descend through nodes.
  while (nodes_[pos] >= 0) {
    const int node = nodes_[pos];
    const int half = size / 2;
    const int c = ChildOf(item->x, item->z, originX, originZ, half);
    if (c & 2) originX += half;
    if (c & 1) originZ += half;
    size = half;
    pos = SlotPos(node, c);
  }
  if (nodes_[pos] == -1) {
    nodes_[pos] = BucketSlot(k);
    return;
  }
  const int otherK = SlotBucket(nodes_[pos]);
  const LocationsItem* other = buckets_[otherK].GetRef();
  if (other->x == item->x && other->z == item->z) {
    nodes_[pos] = BucketSlot(k);
    return;
  }
  // Split until the two cells fall into different children (at the latest at size 1).
  for (;;) {
    // Cells (5, 2) and (4, 2) in a region of size 8 share child 2, then child 1, and part at half
    // size 1 into children 2 and 0, which takes three new groups. Two different cells always part
    // by then, so the loop ends.
    const int node = NewGroup();
    nodes_[pos] = node;
    const int half = size / 2;
    const int c1 = ChildOf(item->x, item->z, originX, originZ, half);
    const int c2 = ChildOf(other->x, other->z, originX, originZ, half);
    if (c1 != c2) {
      nodes_[SlotPos(node, c1)] = BucketSlot(k);
      nodes_[SlotPos(node, c2)] = BucketSlot(otherK);
      return;
    }
    if (c1 & 2) originX += half;
    if (c1 & 1) originZ += half;
    size = half;
    pos = SlotPos(node, c1);
  }
}

Location* LocationTree::Find(int x, int z, int index) const {
  const int k = FindBucket(x, z);
  if (k < 0) return nullptr;
  const LocationsItem* item = buckets_[k].GetRef();
  if (index < 0 || index >= item->locations.Size()) return nullptr;
  return item->locations[index].GetRef();
}

int LocationTree::FindBucket(int x, int z) const {
  // ChildOf does not check ranges: a cell outside the tree would be steered into an edge child, so
  // it is refused before the descent.
  if (x < 0 || z < 0 || ((x | z) >> depth_) != 0) return -1;
  int slot = nodes_[0];
  int originX = 0, originZ = 0, size = 1 << depth_;
  for (;;) {
    if (slot == -1) return -1;
    if (slot < 0) {
      const int k = SlotBucket(slot);
      const LocationsItem* item = buckets_[k].GetRef();
      // A bucket sits at the highest level where it is alone, so the descent for another cell can
      // end on it. With only (5, 2) filed, a lookup of (4, 2) arrives here and must fail.
      return item->x == x && item->z == z ? k : -1;
    }
    const int half = size / 2;
    const int c = ChildOf(x, z, originX, originZ, half);
    if (c & 2) originX += half;
    if (c & 1) originZ += half;
    size = half;
    slot = nodes_[SlotPos(slot, c)];
  }
}

bool LocationTree::Overlaps(const Vector3& p, float radius2, int originX, int originZ, int size) {
  // Tests the square around the circle, which may admit a region needlessly but never drops a
  // needed one. The margin of 1 is there because cells are rounded: a location at x = 3.6 is filed
  // in cell 4, outside the region's plain bounds.
  const float r = std::sqrt(radius2);
  const float x0 = static_cast<float>(originX) - 1.0f;
  const float z0 = static_cast<float>(originZ) - 1.0f;
  const float x1 = static_cast<float>(originX) + static_cast<float>(size) + 1.0f;
  const float z1 = static_cast<float>(originZ) + static_cast<float>(size) + 1.0f;
  return p.x + r >= x0 && p.x - r <= x1 && p.z + r >= z0 && p.z - r <= z1;
}

namespace {
float Dist2(const Vector3& p, const Location* l) {
  const float dx = l->position.x - p.x;
  const float dz = l->position.z - p.z;
  return dx * dx + dz * dz;
}
}  // namespace

void LocationTree::NearestIn(int slot, int originX, int originZ, int size, const Vector3& p,
                             const LocationType* type, Query query, float& best2, Location*& best) const {
  if (slot == -1) return;
  if (slot < 0) {
    const LocationsItem* item = buckets_[SlotBucket(slot)].GetRef();
    for (int i = 0; i < item->locations.Size(); i++) {
      Location* l = item->locations[i].GetRef();
      // Types are compared by pointer, not by name. The speech query ignores the type.
      if (query == Query::Nearest && type && l->type.GetRef() != type) continue;
      if (query == Query::Speech && l->speech.Size() == 0) continue;
      const float d2 = Dist2(p, l);
      // The strict comparison excludes a location exactly at the limit and lets the first one
      // found win a tie.
      if (d2 < best2) {
        best2 = d2;
        best = l;
      }
    }
    return;
  }
  const int half = size / 2;
  for (int c = 0; c < 4; c++) {
    const int ox = originX + ((c & 2) ? half : 0);
    const int oz = originZ + ((c & 1) ? half : 0);
    const int child = nodes_[SlotPos(slot, c)];
    // best2 shrinks with each hit, so a location found in one child narrows the search of the
    // children after it.
    if (child == -1 || !Overlaps(p, best2, ox, oz, half)) continue;
    NearestIn(child, ox, oz, half, p, type, query, best2, best);
  }
}

Location* LocationTree::Nearest(const Vector3& point, const LocationType* type, float maxDist2) const {
  float best2 = maxDist2;
  Location* best = nullptr;
  NearestIn(nodes_[0], 0, 0, 1 << depth_, point, type, Query::Nearest, best2, best);
  return best;
}

Location* LocationTree::NearestWithSpeech(const Vector3& point, float maxDist2) const {
  float best2 = maxDist2;
  Location* best = nullptr;
  NearestIn(nodes_[0], 0, 0, 1 << depth_, point, nullptr, Query::Speech, best2, best);
  return best;
}

void LocationTree::CollectIn(int slot, int originX, int originZ, int size, const Vector3& p,
                             const RefArray<LocationType>& types, float radius2, RefArray<Location>& result) const {
  if (slot == -1) return;
  if (slot < 0) {
    const LocationsItem* item = buckets_[SlotBucket(slot)].GetRef();
    for (int i = 0; i < item->locations.Size(); i++) {
      Location* l = item->locations[i].GetRef();
      if (types.Find(l->type.GetRef()) < 0) continue;
      if (Dist2(p, l) < radius2) result.Add(Ref<Location>(l));
    }
    return;
  }
  const int half = size / 2;
  for (int c = 0; c < 4; c++) {
    const int ox = originX + ((c & 2) ? half : 0);
    const int oz = originZ + ((c & 1) ? half : 0);
    const int child = nodes_[SlotPos(slot, c)];
    if (child == -1 || !Overlaps(p, radius2, ox, oz, half)) continue;
    CollectIn(child, ox, oz, half, p, types, radius2, result);
  }
}

void LocationTree::Collect(const Vector3& point, const RefArray<LocationType>& types, float radius2,
                           RefArray<Location>& result) const {
  // Written as a negation so that a NaN radius is refused as well. The result array is only
  // appended to; whatever it held before stays.
  if (!(radius2 > 0.0f) || types.Size() == 0) return;
  CollectIn(nodes_[0], 0, 0, 1 << depth_, point, types, radius2, result);
}
