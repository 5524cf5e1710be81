#pragma once

// The object list of one cell of the landscape's object grid (ObjectListFull), the stack handle
// through which readers use a cell (ObjectListUsed), and the source a streamed landscape reads
// its cells' object records from (LandscapeObjectSource).
//
// A list holds counted references to the objects filed in its cell (static objects of the world
// file, and objects added at run time) and, as its moving tail, soft links to the registered
// entities, which are filed again by their positions before every grid query. It keeps the
// bounds of its static objects, the counts of non-static and roadway objects and the use count
// that decides when a streamed cell's static objects may be unloaded.
//
// Main thread only: the use counts are plain integers.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "terrain/cached_record.hpp"

class Landscape;
class QIStream;

// The kinds of the world file's objects (1 and 2); the whole-grid functions keep them.
inline bool IsPrimaryObjectKind(const Object& object) {
  return object.GetKind() == KindPrimary || object.GetKind() == KindRoad;
}

// The cache's fields (CachedRecord) come first: the object-list cache links its records
// through them.
class ObjectListFull : public CachedRecord {
public:
  // An empty list of cell (x, z): centre at the cell's middle (y the terrain there), radius the
  // cell size, empty box, counters 0, not cached.
  ObjectListFull(int x, int z, float cellSize, float centerY);
  // An empty list of no cell (radius 1e10): the stand-in readers see for a cell without a list.
  ObjectListFull();
  ~ObjectListFull();
  ObjectListFull(const ObjectListFull&) = delete;
  ObjectListFull& operator=(const ObjectListFull&) = delete;

  // ---- Objects
  int Size() const { return objects_.Size(); }
  Object* Get(int i) const { return objects_[i].GetRef(); }
  const AutoArray<Ref<Object>>& Objects() const { return objects_; }
  // Appends a counted reference; see the counters and bounds below. Quiet adds do not extend
  // the bounds (the loader recalculates them once).
  void Add(Object* object, bool quiet);
  // Removes one object; removing a static one rebuilds the bounds.
  void RemoveAt(int index);
  // Removes every object of a primary kind (1 and 2); returns the cell decoded from the static
  // ids met, or (-1, -1) when none.
  void UnloadStatic(int& x, int& z);
  // Drops one use; at 0 the static objects are unloaded. The new count.
  int ReleaseUse();
  // Releases every object and checks the counters ("Clear: _nNonStatic not valid.",
  // "Clear: _nRoadways not valid.").
  void Clear();
  // Bounds from the static objects again, then the objects sorted (static ids first, then by
  // shape, larger size estimates first) and the shape groups rebuilt.
  void RecalculateBounds();
  void Compact() { objects_.Realloc(objects_.Size()); }

  // The registered entities filed in this cell by their last known positions.
  AutoArray<OLinkObject>& Moving() { return moving_; }
  const AutoArray<OLinkObject>& Moving() const { return moving_; }
  // Neither objects nor registered entities.
  bool IsEmpty() const { return objects_.Size() == 0 && moving_.Size() == 0; }

  // ---- Counters and bounds
  int GetNonStaticCount() const { return nNonStatic_; }
  int GetRoadwayCount() const { return nRoadways_; }
  int CountNonStatic() const;
  int CountRoadways() const;
  int CountStaticIds() const;
  const Vector3& GetBBoxMin() const { return bBoxMin_; }
  const Vector3& GetBBoxMax() const { return bBoxMax_; }
  const Vector3& GetCenter() const { return center_; }
  float GetRadius() const { return radius_; }
  float GetMaxObjectSize() const { return maxObjectSize_; }
  struct ShapeGroup {
    int32_t end = 0;
    float maxSize = 0.0f;
  };
  const AutoArray<ShapeGroup>& GetShapeGroups() const { return shapeGroups_; }
  // Whether an object can be walked or driven on: a roadway level and a scaled radius above 0.2.
  static bool IsRoadwayCapable(const Object& object);

  // ---- Use count and memory
  int GetUsed() const { return used_; }
  void AddUse() { used_++; }
  void DropUse() { used_--; }
  void SetMemoryUsed(int bytes) { memoryUsed_ = bytes; }
  // The loaded objects' class sizes, the reference array and this record.
  int GetMemoryUsed() const;

  // Test access: the stored counters, so a test can corrupt them.
  void SetCountersForTest(int nonStatic, int roadways) {
    nNonStatic_ = static_cast<int16_t>(nonStatic);
    nRoadways_ = static_cast<int16_t>(roadways);
  }

private:
  friend class Landscape;
  void ExtendBounds(const Object& object);
  void ResetBounds();

  AutoArray<Ref<Object>> objects_;
  AutoArray<OLinkObject> moving_;
  Vector3 bBoxMin_;
  Vector3 bBoxMax_;
  Vector3 center_;
  float cellSize_ = 0.0f;
  float radius_ = 1e10f;
  int16_t nNonStatic_ = 0;
  int16_t nRoadways_ = 0;
  int32_t used_ = 0;
  float maxObjectSize_ = 0.0f;
  int32_t memoryUsed_ = 0;
  AutoArray<ShapeGroup> shapeGroups_;
};

// A handle on the list of one cell. While a handle with the loaded flag exists, the cell's
// static objects stay loaded.
class ObjectListUsed {
public:
  // Takes a use of the list when it exists and the flag is set.
  ObjectListUsed(ObjectListFull* list, bool loaded, Landscape* landscape, int x, int z);
  ~ObjectListUsed();
  ObjectListUsed(ObjectListUsed&& other) noexcept;
  ObjectListUsed(const ObjectListUsed&) = delete;
  ObjectListUsed& operator=(const ObjectListUsed&) = delete;
  ObjectListUsed& operator=(ObjectListUsed&&) = delete;

  ObjectListFull* GetList() const { return list_; }
  bool IsLoaded() const { return loaded_ != 0; }
  bool IsNull() const { return list_ == nullptr; }
  int Size() const { return list_ ? list_->Size() : 0; }
  Object* operator[](int i) const { return list_->Get(i); }

private:
  ObjectListFull* list_;
  uint8_t loaded_;
  Landscape* landscape_;
  int x_, z_;
};

// Where a streamed landscape reads the object records of its cells: the byte range of each
// cell's records in a stream, and the model names that records refer to by index. A record is
// int32 file id, int32 model index, 12 float32 transform (aside, up, direction, position) and,
// from version 14 on, int32 shape parameter.
class LandscapeObjectSource : public RefCount {
public:
  // The byte range [start, end) of cell (x, z); false outside the index.
  virtual bool GetCellRange(int x, int z, int64_t& start, int64_t& end) const = 0;
  virtual int ModelCount() const = 0;
  virtual RStringCT ModelName(int index) const = 0;
  virtual QIStream& Stream() = 0;
  virtual int Version() const = 0;
};

// The cells that may hold an object touching the box of p1 and p2 (x and z) widened on every
// side by radius + 25 m, clamped into the grid of TheLandscape.
struct ObjectGridRange {
  int xMin = 0, xMax = 0, zMin = 0, zMax = 0;
};
ObjectGridRange GetObjectGridRange(const Vector3& p1, const Vector3& p2, float radius);
// The cells of point.x - radius .. point.x + radius (and z), clamped; no margin.
ObjectGridRange GetObjectGridRangeAround(const Vector3& point, float radius);
