// The landscape's list caches and the map side of the grid: the caches' lifetime, the map grid
// of map-object lists, their loading from the world file's map-object block, the use handles
// for one cell and for rectangles, and the preloading of map cells within the frame's
// map-loading time.
//
// Main thread only. The caches take memory demands from any thread but serve them here (see
// terrain/list_cache.hpp).

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/frame_time_budget.hpp"
#include "core/io/qi_stream.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_caches.hpp"
#include "terrain/landscape_preload.hpp"

namespace {

// Map cells are charged to the landscape-streaming category of the frame budget.
constexpr int kMapLoadingCategory = 7;
constexpr int kMapPreloadPriority = 100;

}  // namespace

// ---- Caches

void Landscape::CreateObjectCaches() {
  // The old caches go first: their records are released into the grid as they stand.
  objectCache_ = Ref<ObjectListCache>();
  mapCache_ = Ref<MapObjectListCache>();
  objectCache_ = Ref<ObjectListCache>(new ObjectListCache(this));
  mapCache_ = Ref<MapObjectListCache>(new MapObjectListCache());
  if (preloadState_) preloadState_->Reset();
}

void Landscape::RecreateAICaches() {
  const LandscapeAICacheFactory& factory = GLandscapeAICacheFactory();
  // Each old cache goes before its successor is made.
  operCache_.reset();
  operCache_ = factory.NewOperCache(*this);
  lockCache_.reset();
  lockCache_ = factory.NewLockCache(*this);
  suppressCache_.reset();
  suppressCache_ = factory.NewSuppressCache(*this);
}

void Landscape::MaintainOperCache() {
  if (operCache_) operCache_->FreeOld();
}

void Landscape::CreateCaches() {
  RecreateAICaches();
  CreateObjectCaches();
  preloadState_ = Ref<PreloadDataState>(new PreloadDataState());
}

void Landscape::ReleaseCaches() {
  buildingEntries_.clear();
  operCache_.reset();
  lockCache_.reset();
  suppressCache_.reset();
  Ref<ObjectListCache> objects = objectCache_;
  Ref<MapObjectListCache> maps = mapCache_;
  objectCache_ = Ref<ObjectListCache>();
  mapCache_ = Ref<MapObjectListCache>();
  // Each cache releases its records as it goes (unloading their objects).
  objects = Ref<ObjectListCache>();
  maps = Ref<MapObjectListCache>();
  if (preloadState_) preloadState_->Reset();
}

// ---- The map grid

bool Landscape::IsMapStreaming() const {
  return mapObjectRectIndex_ && mapObjectRectIndex_->End() >= 0 && GetWorldStream() && mapCache_;
}

MapObjectListFull* Landscape::MapObjectsAt(int x, int z) const {
  if (!InLandGrid(x, z) || x >= mapGrid_.Width() || z >= mapGrid_.Height()) return nullptr;
  return mapGrid_.Get(x, z);
}

void Landscape::SetMapObjects(int x, int z, MapObjectListFull* list) {
  if (!InLandGrid(x, z) || x >= mapGrid_.Width() || z >= mapGrid_.Height()) {
    delete list;
    return;
  }
  MapObjectListFull* old = mapGrid_.Get(x, z);
  if (old == list) return;
  if (old) {
    if (mapCache_) mapCache_->Detach(old);
    delete old;
  }
  mapGrid_.Set(x, z, list);
}

MapObjectListFull* Landscape::LoadMapObjects(int x, int z) {
  if (!IsMapStreaming()) return MapObjectsAt(x, z);
  if (!InLandGrid(x, z)) return nullptr;
  int32_t start = 0, end = 0;
  MapObjectListFull* existing = MapObjectsAt(x, z);
  if (!mapObjectRectIndex_->CellRange(x, z, start, end) || start >= end) return existing;
  if (existing && existing->GetUsed() > 0) return existing;
  FrameTimeBudgetScope timed(kMapLoadingCategory, GFrameTimeBudget());
  QIStream& in = *GetWorldStream();
  in.ClearFlags();
  in.Seek(start);
  int32_t badType = 0;
  MapObjectListFull* list = ReadMapObjectRecords(in, end, badType);
  if (badType != 0) ReportMessage("%s: Bad type reached: %d,%d: %d", worldName_.CStr(), x, z, badType);
  SetMapObjects(x, z, list);
  return list;
}

MapObjectListUsed Landscape::UseMapObjects(int x, int z) {
  if (!IsMapStreaming()) return MapObjectListUsed(this, x, z, false);
  MapObjectListFull* list = MapObjectsAt(x, z);
  if (list && list->IsInCache()) {
    mapCache_->Touch(list);
  } else {
    list = LoadMapObjects(x, z);
    if (list && !list->IsInCache()) mapCache_->Insert(list);
  }
  if (!list) return MapObjectListUsed(this, x, z, false);
  list->AddUse();
  return MapObjectListUsed(this, x, z, true);
}

void Landscape::ReleaseMapObjectsUse(int x, int z) {
  MapObjectListFull* list = MapObjectsAt(x, z);
  if (!list) return;
  list->ReleaseUse();
  if (list->GetUsed() <= 0 && list->Size() == 0) SetMapObjects(x, z, nullptr);
}

void Landscape::UseMapObjectsInRect(MapObjectListRectUsed& handle, int x0, int z0, int x1, int z1) {
  const int n = landRange_;
  x0 = std::max(x0, 0);
  z0 = std::max(z0, 0);
  x1 = std::min(x1, n);
  z1 = std::min(z1, n);
  // A handle on another landscape's cells lets them go first.
  if (handle.landscape_ && handle.landscape_ != this) handle.Release();
  if (!IsMapStreaming()) {
    handle.Release();
    handle.landscape_ = this;
    handle.x0_ = handle.x1_ = x0;
    handle.z0_ = handle.z1_ = z0;
    return;
  }
  MapObjectListRectUsed next;
  next.x0_ = x0;
  next.z0_ = z0;
  next.x1_ = x1;
  next.z1_ = z1;
  // Cells leaving the rectangle first; both sweeps walk the map grid block by block.
  const bool hadOld = handle.landscape_ == this;
  if (hadOld) {
    mapGrid_.ForEachInRect(handle.x0_, handle.z0_, handle.x1_, handle.z1_, [&](int x, int z) {
      if (!next.Contains(x, z)) ReleaseMapObjectsUse(x, z);
    });
  }
  mapGrid_.ForEachInRect(x0, z0, x1, z1, [&](int x, int z) {
    if (hadOld && handle.Contains(x, z)) return;
    MapObjectListFull* list = MapObjectsAt(x, z);
    if (list && list->Size() > 0) {
      list->AddUse();
      if (list->IsInCache()) mapCache_->Touch(list);
      return;
    }
    list = LoadMapObjects(x, z);
    if (!list) return;
    list->AddUse();
    if (list->IsInCache()) {
      mapCache_->Touch(list);
    } else {
      mapCache_->Insert(list);
    }
  });
  // The uses now match the new rectangle: the handle takes its fields without touching uses.
  handle.landscape_ = this;
  handle.x0_ = x0;
  handle.z0_ = z0;
  handle.x1_ = x1;
  handle.z1_ = z1;
}

bool Landscape::PreloadMapObjectsInRect(int x0, int z0, int x1, int z1, int mx0, int mz0, int mx1, int mz1) {
  mapGrid_.ForEachInRect(x0, z0, x1, z1, [&](int x, int z) {
    if (x >= mx0 && x < mx1 && z >= mz0 && z < mz1) return;
    PreloadMapObjects(x, z);
  });
  return true;
}

bool Landscape::PreloadMapObjects(int x, int z) {
  if (!IsMapStreaming() || !InLandGrid(x, z)) return true;
  // A record the cache emptied under memory pressure stays in its cell without its objects:
  // only a record that holds objects is loaded.
  if (const MapObjectListFull* list = MapObjectsAt(x, z); list && list->Size() > 0) return true;
  int32_t start = 0, end = 0;
  if (!mapObjectRectIndex_->CellRange(x, z, start, end) || start >= end) return true;
  FrameTimeBudget& budget = GFrameTimeBudget();
  if (budget.TimeLeft(kMapLoadingCategory) <= 0.0f) return false;
  FrameTimeBudgetScope timed(kMapLoadingCategory, budget);
  FileRequestArgs args;
  args.priority = kMapPreloadPriority;
  if (!GetWorldStream()->PreloadBuffer(args, start, static_cast<uint32_t>(end - start))) return false;
  // Loaded lists wait in the cache, so that memory pressure can take them back before use.
  if (MapObjectListFull* list = LoadMapObjects(x, z); list && !list->IsInCache()) mapCache_->Insert(list);
  return true;
}

// ---- Handles

MapObjectListUsed::~MapObjectListUsed() {
  if (holdsUse_ && landscape_) landscape_->ReleaseMapObjectsUse(x_, z_);
}

MapObjectListFull* MapObjectListUsed::GetList() const { return landscape_ ? landscape_->MapObjectsAt(x_, z_) : nullptr; }

int MapObjectListUsed::Size() const {
  const MapObjectListFull* list = GetList();
  return list ? list->Size() : 0;
}

MapObjectListRectUsed& MapObjectListRectUsed::operator=(const MapObjectListRectUsed& other) {
  if (other.landscape_) {
    for (int z = other.z0_; z < other.z1_; z++) {
      for (int x = other.x0_; x < other.x1_; x++) {
        if (MapObjectListFull* list = other.landscape_->MapObjectsAt(x, z)) list->AddUse();
      }
    }
  }
  Release();
  landscape_ = other.landscape_;
  x0_ = other.x0_;
  z0_ = other.z0_;
  x1_ = other.x1_;
  z1_ = other.z1_;
  return *this;
}

void MapObjectListRectUsed::Release() {
  if (landscape_) {
    for (int z = z0_; z < z1_; z++) {
      for (int x = x0_; x < x1_; x++) landscape_->ReleaseMapObjectsUse(x, z);
    }
  }
  x0_ = z0_ = x1_ = z1_ = 0;
}
