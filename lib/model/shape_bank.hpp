#pragma once

// ShapeBank: the one owner of models by file name. Everything that needs a model asks the bank
// by name and option flags and gets the model it already has, one revived from its cache, or a
// new one.
//
// The table: buckets of soft links keyed by {lower-case pooled file name, option flags}; a
// key's bucket is h mod the bucket count with h = h * 33 + byte over the name (unsigned
// bytes). It starts with 15 buckets and grows to 2i - 1 buckets (31, 63, ...) when it would
// hold more than 16 models a bucket; the world refresh shrinks it again.
//
// Three caches free memory on demand, each a frame-aged list (oldest first):
//   "LODShapes" (priority 0.06): named models whose last reference went;
//   "Geometries" (0.3): levels no holder uses any more that still keep their geometry;
//   "ShapeLevels" (0.4): managed level references whose levels are loaded but unused.
// Nothing in use is released: models are destroyed only without references, levels only at a
// use count of 0, and a level's data is dropped only when it can be read again.
//
// Option flags: 0x1 the model is turned 180 degrees about its up axis, 0x2 the model keeps its
// own shadow (without it the model gets the bank flag 0x20), 0x10 the model kind becomes 0,
// 0x40 only stored.
//
// Use counts of managed levels are ignored (every level counts as usable) while the engine
// keeps no geometry of its own (the no-device engine, or none).
//
// Main thread only; the caches' release runs when the heap asks for memory.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/memory/frame_store_list.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "core/strings/rstring_pool.hpp"
#include "model/lod_shape.hpp"

class QIFStreamB;

class ShapeBank {
public:
  enum Flags {
    kReversed = 0x1,
    kShadow = 0x2,
    kNoModelKind = 0x10,
    kStoredOnly = 0x40,
  };
  static constexpr int kInitialBuckets = 15;
  static constexpr int kItemsPerBucket = 16;

  ShapeBank();
  ~ShapeBank();
  ShapeBank(const ShapeBank&) = delete;
  ShapeBank& operator=(const ShapeBank&) = delete;

  // The program's bank, installed at start-up; its caches register with the heap then.
  static ShapeBank& Global();
  // The program's bank while it exists (null only after exit).
  static ShapeBank* Instance();

  // The model of that name and flags: the one held, one revived from "LODShapes", or a new one.
  Ref<LODShapeWithShadow> New(const char* name, int flags);
  // Flags 0x1, 0x2 and 0x40 from the booleans in that order.
  Ref<LODShapeWithShadow> New(const char* name, bool reversed, bool shadow, bool flag40) {
    return New(name, (reversed ? kReversed : 0) | (shadow ? kShadow : 0) | (flag40 ? kStoredOnly : 0));
  }
  // The model once its file's data are ready, without waiting: the bank's own model at once;
  // otherwise the file is preloaded at the priority (smaller is more urgent), and when its data
  // are in, the model is made by New. False while the data are not ready (the caller asks again
  // later; the request is kept for it), and nothing else changes then. A file that cannot be
  // opened counts as ready, so that New reports it.
  bool NewPreloaded(const char* name, int flags, Ref<LODShapeWithShadow>& out, int priority = 100);
  // Brings a model file's data into the file cache at the priority without waiting (the
  // request is kept for the next call); true once they are in. A file that does not exist is
  // logged and counts as ready.
  bool PreloadFile(const char* name, int priority);
  // How many model files are being preloaded.
  int NPendingPreloads() const { return static_cast<int>(preloads_.size()); }
  // The model when the bank has it (a cached one is not revived), else null.
  LODShapeWithShadow* Find(const char* name, int flags) const;

  // Use counts of managed levels. Lock reports that the count was 0 (the level leaves
  // "Geometries"); release reports the last use (the level enters "Geometries").
  bool LockShapeLevel(Shape* level);
  bool ReleaseShapeLevel(Shape* level);
  // Out of "Geometries" after releasing its geometry.
  void RemoveLevelGeometry(Shape* level);
  // Out of the lists without releasing anything (the level or reference is going away).
  void ForgetLevel(Shape* level);
  void ForgetLevelRef(ShapeRefManaged* ref);
  // A managed reference into use (out of "ShapeLevels", or loaded) and back into the cache.
  void LockLevelRef(ShapeRefManaged* ref);
  void ReleaseLevelRef(ShapeRefManaged* ref);

  // Releases everything all three caches hold.
  void ReleaseAll();
  // Calls back every live model.
  void ForEachShape(const std::function<void(LODShapeWithShadow*)>& callback) const;
  // The per-world refresh: shrinks the table, then the reset pass visits every table entry
  // (the model, or null for an entry whose model went) until the function answers true. Without
  // one, every live model chooses its vertex-buffer kind again (the program passes the AI
  // module's ResetShapeLoadState, which also keeps the start-up display alive).
  using ResetEntryFunction = bool (*)(LODShapeWithShadow* shape);
  void Refresh(ResetEntryFunction resetEntry = nullptr);

  // A named model whose last reference went (LODShapeWithShadow::OnUnused).
  void CacheShape(LODShapeWithShadow* shape);
  // A model is being destroyed: its table entry and cache entry go.
  void OnShapeDestroyed(LODShapeWithShadow* shape);

  int NBuckets() const { return nBuckets_; }
  int NItems() const { return nItems_; }
  const FramedMemoryControlledList<LODShape>& CachedShapes() const { return shapes_; }
  const FramedMemoryControlledList<Shape>& CachedGeometries() const { return geometries_; }
  const FramedMemoryControlledList<ShapeRefManaged>& CachedLevels() const { return levels_; }
  // The three owners the heap asks for memory, in the order "Geometries", "ShapeLevels",
  // "LODShapes".
  IMemoryFreeOnDemand* GeometriesOwner() { return &geomOwner_; }
  IMemoryFreeOnDemand* ShapeLevelsOwner() { return &levelOwner_; }
  IMemoryFreeOnDemand* LODShapesOwner() { return &shapeOwner_; }

  // The bucket-index hash of a lower-case name.
  static uint32_t HashName(const char* name);

private:
  struct Entry {
    RStringPooled name;
    int flags = 0;
    uint32_t hash = 0;
    LLink<LODShapeWithShadow> shape;
  };
  using Bucket = AutoArray<Entry>;

  template <class Fn>
  class Owner : public MemoryFreeOnDemandHelper {
  public:
    Owner(ShapeBank& bank, const char* name, float priority) : bank_(bank), name_(name), priority_(priority) {}
    float Priority() const override { return priority_; }
    RStringCT GetDebugName() const override { return name_; }
    size_t MemoryControlled() const override { return Fn::List(bank_).MemoryControlled(); }
    size_t MemoryUsedRecently() const override { return Fn::List(bank_).MemoryControlledRecent(); }
    void NewUsagePeriod() override { Fn::List(bank_).Frame(); }
    size_t FreeOneItem() override { return Fn::FreeOne(bank_); }

  private:
    ShapeBank& bank_;
    RStringCT name_;
    float priority_;
  };
  struct GeomFns {
    static FramedMemoryControlledList<Shape>& List(ShapeBank& b) { return b.geometries_; }
    static size_t FreeOne(ShapeBank& b) { return b.FreeOneGeometry(); }
  };
  struct LevelFns {
    static FramedMemoryControlledList<ShapeRefManaged>& List(ShapeBank& b) { return b.levels_; }
    static size_t FreeOne(ShapeBank& b) { return b.FreeOneLevel(); }
  };
  struct ShapeFns {
    static FramedMemoryControlledList<LODShape>& List(ShapeBank& b) { return b.shapes_; }
    static size_t FreeOne(ShapeBank& b) { return b.FreeOneShape(); }
  };

  // Names up to this length are folded on the stack for a lookup.
  static constexpr int kFoldBuffer = 1024;

  // The entry of a key (its pooled name's buffer); logs "Null shape in the hash table" for
  // dead links met on the way.
  const Entry* FindEntry(const RStringData* name, uint32_t hash, int flags) const;
  // The same by the folded text and its hash.
  const Entry* FindFoldedEntry(const char* folded, uint32_t hash, int flags) const;
  // Folds the name into `folded` (empty when it does not fit), gives its hash and its entry.
  const Entry* Lookup(const char* name, int flags, char* folded, int size, uint32_t& hash) const;
  void Insert(const RStringPooled& name, uint32_t hash, int flags, LODShapeWithShadow* shape);
  void Rebuild(int buckets);
  size_t FreeOneGeometry();
  size_t FreeOneLevel();
  size_t FreeOneShape();

  // A model file being preloaded: the stream keeps the file's request alive between polls.
  struct Preload {
    RStringCT name;  // lower case
    std::unique_ptr<QIFStreamB> stream;
    Preload();
    Preload(Preload&&) noexcept;
    Preload& operator=(Preload&&) noexcept;
    ~Preload();
  };
  std::vector<Preload> preloads_;
  AutoArray<Bucket> buckets_;
  int nBuckets_ = kInitialBuckets;
  int nItems_ = 0;
  FramedMemoryControlledList<LODShape> shapes_;
  FramedMemoryControlledList<ShapeRefManaged> levels_;
  FramedMemoryControlledList<Shape> geometries_;
  Owner<GeomFns> geomOwner_;
  Owner<LevelFns> levelOwner_;
  Owner<ShapeFns> shapeOwner_;
};
