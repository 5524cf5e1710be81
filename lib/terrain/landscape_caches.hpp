#pragma once

// The landscape's two list caches over CacheContainer: the object lists of the object grid
// ("Object lists", priority 0.25) and the map-object lists of the map grid ("Map lists", 0.1).
// Held by counted reference by the landscape from CreateCaches to ReleaseCaches.

#include "terrain/list_cache.hpp"
#include "terrain/map_objects.hpp"
#include "terrain/object_list.hpp"

class Landscape;

struct ObjectListCacheTraits {
  static constexpr float kPriority = 0.25f;
  static constexpr const char* kName = "Object lists";
  Landscape* landscape = nullptr;
  static int MemorySize(const ObjectListFull& list) { return list.GetMemoryUsed(); }
  static void AddUse(ObjectListFull& list) { list.AddUse(); }
  // The cache's use goes: see Landscape::ReleaseCachedObjectList.
  void ReleaseCacheUse(ObjectListFull& list) const;
};

class ObjectListCache : public CacheContainer<ObjectListFull, ObjectListCacheTraits> {
public:
  explicit ObjectListCache(Landscape* landscape) : CacheContainer(ObjectListCacheTraits{landscape}) {}
};

struct MapObjectListCacheTraits {
  static constexpr float kPriority = 0.1f;
  static constexpr const char* kName = "Map lists";
  static int MemorySize(const MapObjectListFull& list) { return list.GetMemoryUsed(); }
  static void AddUse(MapObjectListFull& list) { list.AddUse(); }
  // The use goes; the last one deletes the map objects (the record stays in its cell).
  static void ReleaseCacheUse(MapObjectListFull& list) { list.ReleaseUse(); }
};

class MapObjectListCache : public CacheContainer<MapObjectListFull, MapObjectListCacheTraits> {
public:
  MapObjectListCache() : CacheContainer(MapObjectListCacheTraits{}) {}
};
