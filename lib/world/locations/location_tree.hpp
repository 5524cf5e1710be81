#pragma once

// LocationTree: the island's static locations in a point quadtree over integer cells (metres,
// rounded). Each occupied cell holds a bucket (LocationsItem) of its locations in insertion
// order; a location's index is its position in that bucket, so a reference to a static
// location is its cell and index.
//
// Layout: `nodes_` holds the root's slot at [0] and then groups of four child slots. A slot
// is a node (group) number >= 0, -1 for empty, or -2 - k for bucket k (the plain complement
// ~k would make bucket 0 read as an empty slot). Children of a node are
// 0 (low x, low z), 1 (low x, high z), 2 (high x, low z), 3 (high x, high z).
//
// The tree covers cells 0 .. 2^depth - 1 and grows upwards when a cell beyond it is filed,
// up to kMaxDepth; cells outside that range (negative or too far) are refused, so a far-off
// position from content or a script cannot grow the tree without bound.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "world/locations/location.hpp"

class Landscape;
class LandscapeLocationIndex;
class ParamEntry;

class LocationsItem : public RefCount {
public:
  LocationsItem(int x, int z) : x(x), z(z) {}
  int32_t x;
  int32_t z;
  RefArray<Location> locations;
};

class LocationTree {
public:
  // 2^24 cells of 1 m: far beyond any island, small enough that the tree stays shallow.
  static constexpr int kMaxDepth = 24;

  LocationTree();

  // Files the location under the cell of its rounded x and z and sets its index. False (with
  // a report line, the tree unchanged) for a null location or a cell outside the cap.
  bool Insert(Location* location);
  // The location with that index in that cell, or null.
  Location* Find(int x, int z, int index) const;
  // The nearest location of the type (any type for null) whose squared horizontal distance
  // is below maxDist2, or null.
  Location* Nearest(const Vector3& point, const LocationType* type, float maxDist2) const;
  // The nearest location that has speech, or null.
  Location* NearestWithSpeech(const Vector3& point, float maxDist2) const;
  // Appends the locations of the listed types closer than sqrt(radius2), in tree order.
  void Collect(const Vector3& point, const RefArray<LocationType>& types, float radius2,
               RefArray<Location>& result) const;
  // Every location in tree order (for the map).
  template <class F>
  void ForEach(F&& f) const {
    for (int i = 0; i < buckets_.Size(); i++)
      for (int j = 0; j < buckets_[i]->locations.Size(); j++) f(buckets_[i]->locations[j].GetRef());
  }

  int GetDepth() const { return depth_; }
  int GetBucketCount() const { return buckets_.Size(); }
  void Clear();

private:
  struct Circle {
    float x, z, maxDist2;
  };
  enum class Query { Nearest, Speech };

  int NewGroup();
  // Index in nodes_ of a node's child slot (the root's slot is at 0).
  static int BucketSlot(int k) { return -2 - k; }
  static int SlotBucket(int slot) { return -2 - slot; }
  static int SlotPos(int node, int child) { return 1 + node * 4 + child; }
  static int ChildOf(int x, int z, int originX, int originZ, int half) {
    return (x >= originX + half ? 2 : 0) | (z >= originZ + half ? 1 : 0);
  }
  // Descends from the slot at `pos` (covering origin .. origin + size) and stores bucket k.
  void Store(int pos, int k, int originX, int originZ, int size);
  // The bucket of the cell, or -1 when the cell holds no location.
  int FindBucket(int x, int z) const;
  void NearestIn(int slot, int originX, int originZ, int size, const Vector3& p, const LocationType* type,
                 Query query, float& best2, Location*& best) const;
  void CollectIn(int slot, int originX, int originZ, int size, const Vector3& p,
                 const RefArray<LocationType>& types, float radius2, RefArray<Location>& result) const;
  static bool Overlaps(const Vector3& p, float radius2, int originX, int originZ, int size);

  int32_t depth_ = 0;
  AutoArray<int32_t> nodes_;
  RefArray<LocationsItem> buckets_;
};

// The world's index of the landscape's named locations: each record the landscape reads from
// the island class's "Names" becomes a Location filed into the tree, its importance raised by
// its type's; positions outside the tree's cap are reported by Insert.
std::unique_ptr<LandscapeLocationIndex> MakeIslandLocationIndex(LocationTree& tree);
