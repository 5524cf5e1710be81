#pragma once

// The 2-D map's light description of the landscape's static objects: one MapObject per object
// the map shows (its map type, the object's id and the few points the map draws), the
// forest and rock squares the landscape builds from tree and rock density, and the per-cell
// lists the landscape keeps of them (MapObjectListFull, cached like the object lists).
//
// Binary form of one record (little-endian): int32 type (0..35), int32 id, then the class's
// members: floats 4 bytes, bytes 1 byte, the colour 4 bytes (0xAARRGGBB).
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "terrain/cached_record.hpp"

class Object;
class QIStream;
class MapObjectListFull;

// Map types of models (the model's "map" property).
enum MapTypeValue : int32_t {
  kMapTree = 0,
  kMapSmallTree = 1,
  kMapBush = 2,
  kMapRock = 11,
  kMapHide = 22,
  kMapRoad = 24,
  kMapForest = 25,
  kMapTrack = 31,
  kMapMainRoad = 32,
  kMapRocks = 33,
  kMapPowerLines = 34,
  kMapRailway = 35,
  kMapTypeCount = 36,
};

class MapObject {
public:
  enum class Layout : uint8_t { kPlain, kPos, kAngle, kLine, kRailWay, kRect, kRectColored, kForest };

  explicit MapObject(int32_t type);
  virtual ~MapObject() = default;
  MapObject(const MapObject&) = delete;
  MapObject& operator=(const MapObject&) = delete;

  int32_t Type() const { return type_; }
  int32_t Id() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  Layout GetLayout() const { return layout_; }
  // The members after type and id: 8 per layout's floats etc. (see the binary form).
  float Value(int i) const { return values_[i]; }
  void SetValue(int i, float v) { values_[i] = v; }
  uint8_t Byte(int i) const { return bytes_[i]; }
  void SetByte(int i, uint8_t v) { bytes_[i] = v; }
  uint32_t Color() const { return color_; }
  void SetColor(uint32_t color) { color_ = color; }

  // Reads id and members (the type was read by the caller); false at a stream error. A
  // coloured rectangle becomes opaque and is darkened to at most 128 per channel.
  bool Load(QIStream& in);
  // The bytes of the record in memory, for the cache's accounting.
  int GetMemoryUsed() const { return static_cast<int>(sizeof(MapObject)); }

private:
  int32_t type_;
  int32_t id_ = -1;
  Layout layout_;
  uint8_t bytes_[4] = {0, 0, 0, 0};
  float values_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t color_ = 0xFF000000u;
};

// A new empty object of the type (null, logged "Unknown map type loaded", above 35).
MapObject* MapObjectFactory(int32_t type);
// The map object of a landscape object (kind 1 by its model's map type, kind 2 a road piece);
// null for objects the map does not show. Its id is the object's id.
MapObject* CreateMapObject(const Object& object);
// A forest (25) or rock (33) square: sub-square (z, x) of a cell cut n x n, the four corner
// densities (x0, z0), (x1, z0), (x0, z1), (x1, z1).
MapObject* CreateMapSquare(int32_t kind, int z, int x, int n, const float densities[4]);

// Reads records from the stream's position until it reaches `end` or fails: a type outside
// 0..35 ends the reading with the type in `badType` (else 0 there); a record cut short by the
// end of the data ends it too. The records read, in a new list shrunk to its size; null when
// none was read.
MapObjectListFull* ReadMapObjectRecords(QIStream& in, int64_t end, int32_t& badType);

// The map objects of one map cell (owned), with the cache's fields in front and its use count.
class MapObjectListFull : public CachedRecord {
public:
  MapObjectListFull() = default;
  ~MapObjectListFull() { DeleteObjects(); }
  MapObjectListFull(const MapObjectListFull&) = delete;
  MapObjectListFull& operator=(const MapObjectListFull&) = delete;

  int Size() const { return objects_.Size(); }
  MapObject* Get(int i) const { return objects_[i]; }
  void Add(MapObject* object) { objects_.Add(object); }
  void Compact() { objects_.Realloc(objects_.Size()); }
  void DeleteObjects();
  int GetUsed() const { return used_; }
  void AddUse() { used_++; }
  // Drops a use; at 1 -> 0 the map objects are deleted. The new count.
  int ReleaseUse();
  // The pointer array, the record and the objects' own sizes.
  int GetMemoryUsed() const;

private:
  AutoArray<MapObject*> objects_;
  int32_t used_ = 0;
};

class Landscape;

// A handle holding (with the flag) one use of a map cell's list; released on destruction.
class MapObjectListUsed {
public:
  MapObjectListUsed(Landscape* landscape, int x, int z, bool holdsUse)
      : landscape_(landscape), x_(x), z_(z), holdsUse_(holdsUse) {}
  MapObjectListUsed(MapObjectListUsed&& other) noexcept
      : landscape_(other.landscape_), x_(other.x_), z_(other.z_), holdsUse_(other.holdsUse_) {
    other.holdsUse_ = false;
  }
  MapObjectListUsed(const MapObjectListUsed&) = delete;
  MapObjectListUsed& operator=(const MapObjectListUsed&) = delete;
  MapObjectListUsed& operator=(MapObjectListUsed&&) = delete;
  ~MapObjectListUsed();

  bool HoldsUse() const { return holdsUse_; }
  // The cell's list now (null without one).
  MapObjectListFull* GetList() const;
  int Size() const;

private:
  Landscape* landscape_;
  int x_, z_;
  bool holdsUse_;
};

// A handle holding one use of the list of every map cell in [x0, x1) x [z0, z1); moved by
// Landscape::UseMapObjectsInRect. Assignment takes the new uses before the old ones go.
class MapObjectListRectUsed {
public:
  MapObjectListRectUsed() = default;
  explicit MapObjectListRectUsed(Landscape* landscape) : landscape_(landscape) {}
  MapObjectListRectUsed(const MapObjectListRectUsed& other) { *this = other; }
  MapObjectListRectUsed& operator=(const MapObjectListRectUsed& other);
  ~MapObjectListRectUsed() { Release(); }

  // Drops every use of the rectangle and zeroes the handle (the landscape stays).
  void Release();
  Landscape* GetLandscape() const { return landscape_; }
  int X0() const { return x0_; }
  int Z0() const { return z0_; }
  int X1() const { return x1_; }
  int Z1() const { return z1_; }
  bool Contains(int x, int z) const { return x >= x0_ && x < x1_ && z >= z0_ && z < z1_; }

private:
  friend class Landscape;
  Landscape* landscape_ = nullptr;
  int x0_ = 0, z0_ = 0, x1_ = 0, z1_ = 0;
};
