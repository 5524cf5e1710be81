// The landscape's object lists over the grid: use counts and handles, the least form of the
// cache of unused lists, loading a cell's static objects from the object source, static ids and
// the lookups by id, and the whole-grid maintenance (reset, id repair, time skip, peaks).

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/frame_time_budget.hpp"
#include "app/diagnostics/progress.hpp"
#include "core/files/file_server.hpp"
#include "core/io/qi_stream.hpp"
#include "entity/entity.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_caches.hpp"
#include "terrain/landscape_preload.hpp"
#include "terrain/forest_plain.hpp"
#include "terrain/landscape_object_factory.hpp"
#include "terrain/terrain_tables.hpp"

namespace {

constexpr int kStaticIndexMask = 0x7FF;
constexpr int kStaticIndexStep = 211;
// Every index of a cell but the first one tried.
constexpr int kStaticIndexProbes = 2047;
// Record bytes after the file id: the model index and the transform.
constexpr uint32_t kRecordBody = 4 + 48;
// Cells loaded on request are charged to the landscape-loading category of the frame budget.
constexpr int kLandscapeLoadingCategory = 1;

std::string IdText(ObjectId id) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", id.Value());
  return text;
}

// One record of a cell's byte range.
struct ObjectRecord {
  int32_t fileId = -1;
  int32_t model = -1;
  Matrix4P transform;
  int32_t shapeParam = 2;
};

// Reads the record at the stream's position; false at a stream error.
bool ReadRecord(QIStream& in, int version, ObjectRecord& r) {
  r.fileId = in.ReadInt32();
  if (in.fail()) return false;
  if (r.fileId < 0) {
    in.Skip(kRecordBody);
    return !in.fail();
  }
  r.model = in.ReadInt32();
  float t[12];
  if (in.Read(t, sizeof(t)) != sizeof(t)) return false;
  r.transform = Matrix4P(Matrix3(Vector3(t[0], t[1], t[2]), Vector3(t[3], t[4], t[5]), Vector3(t[6], t[7], t[8])),
                         Vector3(t[9], t[10], t[11]));
  r.shapeParam = version >= 14 ? in.ReadInt32() : 2;
  return !in.fail();
}

// Cell (x, z) of ring r around (cx, cz): the cells whose larger coordinate distance is r, row
// by row.
template <class Visit>
bool VisitRing(int cx, int cz, int r, int n, Visit&& visit) {
  for (int z = cz - r; z <= cz + r; z++) {
    if (z < 0 || z >= n) continue;
    const bool edgeRow = z == cz - r || z == cz + r;
    for (int x = cx - r; x <= cx + r; x += edgeRow ? 1 : 2 * r) {
      if (x < 0 || x >= n) continue;
      if (visit(x, z)) return true;
    }
  }
  return false;
}

}  // namespace

// ---- Streaming source and use counts

namespace {

// The world file's object index and the landscape's stream on the file.
class WorldFileObjectSource : public LandscapeObjectSource {
public:
  WorldFileObjectSource(ObjectRectIndex* index, QIStream* stream, int version)
      : index_(index), stream_(stream), version_(version) {}
  bool GetCellRange(int x, int z, int64_t& start, int64_t& end) const override {
    int32_t s = 0, e = 0;
    if (!index_->CellRange(x, z, s, e)) return false;
    start = s;
    end = e;
    return true;
  }
  int ModelCount() const override { return index_->ModelNames().Size(); }
  RStringCT ModelName(int index) const override { return RStringCT(index_->ModelNames()[index].CStr()); }
  QIStream& Stream() override { return *stream_; }
  int Version() const override { return version_; }
  bool Serves(const ObjectRectIndex* index, const QIStream* stream) const {
    return index == index_.GetRef() && stream == stream_;
  }

private:
  Ref<ObjectRectIndex> index_;
  QIStream* stream_;
  int version_;
};

}  // namespace

void Landscape::SetObjectSource(LandscapeObjectSource* source) { objectSource_ = source; }

LandscapeObjectSource* Landscape::GetObjectSource() const {
  if (objectSource_) return objectSource_.GetRef();
  ObjectRectIndex* index = objectRectIndex_.GetRef();
  QIStream* stream = GetWorldStream();
  if (!index || !stream || index->End() < 0) {
    worldObjectSource_ = Ref<LandscapeObjectSource>();
    return nullptr;
  }
  auto* current = static_cast<WorldFileObjectSource*>(worldObjectSource_.GetRef());
  if (!current || !current->Serves(index, stream)) {
    worldObjectSource_ = Ref<LandscapeObjectSource>(new WorldFileObjectSource(index, stream, worldVersion_));
  }
  return worldObjectSource_.GetRef();
}

void Landscape::LoadStartCells() {
  if (!IsObjectStreaming()) return;
  for (const LandCell& cell : GetStartCells()) {
    // The cell's bytes are waited for here, so the load below reads them from memory.
    const bool keep = CellHasKeepLoadedObject(cell.x, cell.z);
    ObjectListUsed used = UseObjects(cell.x, cell.z, 0);
    if (keep && used.GetList() && used.Size() > 0) AddObjectListUse(used.GetList());
  }
  // The world's calls of every frame reach the objects of these cells too.
  if (GetStartCells().Size() > 0) RebuildRoadParts();
}

bool Landscape::CellHasKeepLoadedObject(int x, int z) {
  LandscapeObjectSource* source = GetObjectSource();
  int64_t start = 0, end = 0;
  if (!source || !source->GetCellRange(x, z, start, end) || start >= end) return false;
  QIStream& in = source->Stream();
  // A range running past the file is read as far as the file goes.
  end = std::min(end, in.GetDataSize());
  if (start >= end) return false;
  FileRequestArgs args;
  args.priority = 1;
  while (!in.PreloadBuffer(args, start, static_cast<uint32_t>(end - start))) {
    ProgressRefresh();
    FileServerST* server = GetFileServer();
    if (!server) break;
    server->Update();
    server->WaitForWorkerItem(100);
  }
  in.ClearFlags();
  in.Seek(start);
  ObjectRecord r;
  while (in.Tell() < end && !in.fail()) {
    if (!ReadRecord(in, source->Version(), r) || r.fileId < 0) break;
    if (r.model < 0 || r.model >= source->ModelCount()) continue;
    const RStringCT name = source->ModelName(r.model);
    // Plain models, trees and bushes never keep a cell.
    if (IsPlainOrVegetationModel(name.CStr(), r.shapeParam)) continue;
    if (LandTypeKeepsCellLoaded(LandClassOfModel(name.CStr()).CStr())) return true;
  }
  return false;
}

bool Landscape::CellHasFileObjects(int x, int z) const {
  int64_t start = 0, end = 0;
  LandscapeObjectSource* source = GetObjectSource();
  return source && source->GetCellRange(x, z, start, end) && start < end;
}

void Landscape::CacheObjectList(ObjectListFull* list) {
  if (list->IsInCache() || !objectCache_) return;
  objectCache_->Insert(list);
}

void Landscape::UncacheObjectList(ObjectListFull* list) {
  if (!list->IsInCache() || !objectCache_) return;
  // The cache's use passes to the caller (a new user, or the list's deletion).
  objectCache_->Detach(list);
  list->used_--;
}

int Landscape::CachedObjectLists() const { return objectCache_ ? objectCache_->Count(2) : 0; }

int Landscape::ReleaseCachedObjectLists(int count) {
  int released = 0;
  while (objectCache_ && released < count && objectCache_->FreeOneItem() > 0) released++;
  return released;
}

void Landscape::ReleaseCachedObjectList(ObjectListFull* list) {
  if (list->used_ != 1) {
    list->used_--;
    return;
  }
  list->used_ = 0;
  int x = -1, z = -1;
  list->UnloadStatic(x, z);
  if (list->used_ >= 1) {
    ReportMessage("RefCount %d for %d, %d", list->used_, x, z);
    ReportMessage("Release expected to be done");
    return;
  }
  if (list->IsEmpty() && x >= 0 && z >= 0 && ListSlot(x, z) == list) FreeObjectList(x, z);
}

void ObjectListCacheTraits::ReleaseCacheUse(ObjectListFull& list) const { landscape->ReleaseCachedObjectList(&list); }

void Landscape::AddObjectListUse(ObjectListFull* list) {
  if (!IsObjectStreaming() || !list) return;
  list->used_++;
  UncacheObjectList(list);
}

bool Landscape::LockObjectCell(int x, int z) {
  if (!IsObjectStreaming()) return false;
  ObjectListFull* list = ListSlot(x, z);
  if (!list) return false;
  AddObjectListUse(list);
  return true;
}

void Landscape::UnlockObjectCell(int x, int z) {
  if (!IsObjectStreaming()) return;
  ObjectListFull* list = ListSlot(x, z);
  if (!list) return;
  if (list->used_ > 1) {
    list->used_--;
    return;
  }
  if (!CellHasFileObjects(x, z)) {
    list->ReleaseUse();
    if (list->used_ <= 0 && list->IsEmpty()) FreeObjectList(x, z);
    return;
  }
  CacheObjectList(list);
  list->ReleaseUse();
}

void Landscape::ReleaseObjectList(int x, int z, ObjectListFull* list) {
  if (CellHasFileObjects(x, z)) {
    CacheObjectList(list);
    list->ReleaseUse();
    return;
  }
  list->ReleaseUse();
  if (list->used_ <= 0 && list->IsEmpty()) FreeObjectList(x, z);
}

void Landscape::ReleaseStaticCellUse(int x, int z) {
  if (!IsObjectStreaming()) return;
  ObjectListFull* list = ListSlot(x, z);
  if (!list || list->CountStaticIds() == 0) return;
  if (list->used_ == 1) {
    ReleaseObjectList(x, z, list);
  } else {
    list->used_--;
  }
}

bool Landscape::IsObjectCellUsed(int x, int z) const {
  if (!IsObjectStreaming()) return true;
  const ObjectListFull* list = ListSlot(x, z);
  return list && list->used_ > 0;
}

void Landscape::FreeObjectList(int x, int z) {
  ObjectListFull* list = ListSlot(x, z);
  if (!list) return;
  objectGrid_.Set(x, z, nullptr);
  UncacheObjectList(list);
  delete list;
}

// ---- Handles and loading

ObjectListUsed Landscape::UseObjects(int x, int z, int mode) {
  const int n = GetObjectGridSize();
  const bool inside = x >= 0 && z >= 0 && x < n && z < n;
  ObjectListFull* list = inside ? ListSlot(x, z) : nullptr;
  if (mode == 2) return ObjectListUsed(list, false, nullptr, x, z);
  if (!IsObjectStreaming()) return ObjectListUsed(list, false, this, x, z);
  if (list && list->used_ > 0) return ObjectListUsed(list, true, this, x, z);
  bool loaderUse = false;
  const bool loaded = LoadObjectCellWithUse(x, z, mode != 0, loaderUse);
  list = inside ? ListSlot(x, z) : nullptr;
  ObjectListUsed handle(list, loaded, this, x, z);
  if (loaderUse && list) list->used_--;
  return handle;
}

bool Landscape::LoadObjectCell(int x, int z, bool checkReady) {
  bool loaderUse = false;
  const bool valid = LoadObjectCellWithUse(x, z, checkReady, loaderUse);
  // Nobody holds the cell: it goes where a released list goes.
  if (loaderUse) {
    if (ObjectListFull* list = ListSlot(x, z)) ReleaseObjectList(x, z, list);
  }
  return valid;
}

bool Landscape::LoadObjectCellWithUse(int x, int z, bool checkReady, bool& loaderUse) {
  loaderUse = false;
  LandscapeObjectSource* sourcePtr = GetObjectSource();
  if (!sourcePtr) return false;
  int64_t start = 0, end = 0;
  if (!sourcePtr->GetCellRange(x, z, start, end) || start >= end) return false;
  const int n = GetObjectGridSize();
  if (x < 0 || z < 0 || x >= n || z >= n) {
    ReportMessage("Accessing static object outside landscape (%d,%d out of %d,%d)", x, z, n, n);
    return true;
  }
  if (const ObjectListFull* existing = ListSlot(x, z); existing && existing->used_ > 0) return true;
  if (checkReady && !PreloadObjectCell(1, x, z, start, end)) return false;

  LandscapeObjectSource& source = *sourcePtr;
  QIStream& in = source.Stream();
  in.ClearFlags();
  in.Seek(start);
  ObjectListFull& list = ListFor(x, z);
  list.used_++;
  loaderUse = true;
  int memory = 0;
  ObjectRecord r;
  while (in.Tell() < end && !in.fail()) {
    if (!ReadRecord(in, source.Version(), r)) break;
    if (r.fileId < 0) {
      LogMessage("Terminator (%d) reached on (%d,%d)", r.fileId, x, z);
      continue;
    }
    if (r.model < 0 || r.model >= source.ModelCount()) {
      ReportMessage("Bad model index %d of object %d on (%d,%d)", r.model, r.fileId, x, z);
      continue;
    }
    if (Object* o = CreateStaticObject(r.fileId, source.ModelName(r.model), r.shapeParam, r.transform, x, z)) {
      memory += o->GetClassSize();
    }
  }
  list.SetMemoryUsed(memory);
  list.Compact();
  list.RecalculateBounds();
  if (list.used_ <= 1 && list.IsEmpty()) {
    // Only the loader's use: nobody else holds the list.
    ReportMessage("Empty object list loaded");
    loaderUse = false;
    FreeObjectList(x, z);
  }
  return true;
}

bool Landscape::PreloadObjectCell(int priority, int x, int z, int64_t start, int64_t end) {
  LandscapeObjectSource* sourcePtr = GetObjectSource();
  if (!sourcePtr || end <= start) return true;
  LandscapeObjectSource& source = *sourcePtr;
  QIStream& in = source.Stream();
  FileRequestArgs args;
  args.priority = priority;
  if (!in.PreloadBuffer(args, start, static_cast<uint32_t>(end - start))) return false;
  in.ClearFlags();
  in.Seek(start);
  std::vector<std::pair<std::string, int>> models;
  ObjectRecord r;
  while (in.Tell() < end && !in.fail()) {
    if (!ReadRecord(in, source.Version(), r) || r.fileId < 0) break;
    if (r.model < 0 || r.model >= source.ModelCount()) continue;
    const RStringCT name = source.ModelName(r.model);
    if (!name.IsEmpty()) models.emplace_back(name.CStr(), r.shapeParam);
  }
  std::sort(models.begin(), models.end());
  models.erase(std::unique(models.begin(), models.end()), models.end());
  bool ready = true;
  ShapeBank& bank = ShapeBank::Global();
  for (const auto& [name, param] : models) {
    if (bank.Find(name.c_str(), param)) continue;
    if (!bank.PreloadFile(name.c_str(), priority)) ready = false;
  }
  return ready;
}

int Landscape::RequestObjectCell(int priority, int x, int z) {
  if (!IsObjectStreaming() || !CellHasFileObjects(x, z) || IsObjectCellUsed(x, z)) return 1;
  if (GFrameTimeBudget().TimeLeft(kLandscapeLoadingCategory) <= 0.0f) return 0;
  int64_t start = 0, end = 0;
  GetObjectSource()->GetCellRange(x, z, start, end);
  if (!PreloadObjectCell(priority, x, z, start, end)) return 0;
  { ObjectListUsed used = UseObjects(x, z, 1); }
  return 2;
}

// ---- Static ids and objects

ObjectId Landscape::MakeStaticId(int fileId, int x, int z) const {
  if (x >= 1024 || z >= 1024) {
    ErrorMessage("{error} LandGrid reference exceeded the range [%d, %d], it is [%d, %d]", 1023, 1023, x, z);
    return ObjectId();
  }
  const int n = GetObjectGridSize();
  const ObjectListFull* list = x >= 0 && z >= 0 && x < n && z < n ? ListSlot(x, z) : nullptr;
  // The indices the cell holds, gathered once: a world file may put thousands of objects into
  // one cell, each probing up to 2047 indices.
  std::bitset<kStaticIndexMask + 1> taken;
  if (list) {
    for (const Ref<Object>& o : list->Objects()) {
      const ObjectId id = o->GetObjectId();
      if (id.IsStatic()) taken.set(static_cast<size_t>(id.IndexInCell()));
    }
  }
  int d = fileId & kStaticIndexMask;
  for (int step = 0; taken.test(static_cast<size_t>(d)); step++) {
    // Every other index of the cell is tried before the cell counts as full.
    if (step == kStaticIndexProbes) {
      ErrorMessage("Too many objects in grid rectangle %d,%d", x, z);
      return ObjectId();
    }
    d = (d + kStaticIndexStep) & kStaticIndexMask;
  }
  return ObjectId::Static(x, z, d);
}

Object* Landscape::CreateStaticObject(int fileId, const RStringCT& modelName, int shapeParam,
                                      const Matrix4P& transform, int x, int z, bool loading) {
  const int n = GetObjectGridSize();
  if (x < 0 || z < 0 || x >= n || z >= n) return nullptr;
  const ObjectId id = MakeStaticId(fileId, x, z);
  if (id.IsNull()) return nullptr;
  Ref<LODShapeWithShadow> model;
  if (!modelName.IsEmpty()) model = ShapeBank::Global().New(modelName.CStr(), shapeParam);
  Ref<Object> object(CreateLandscapeObject(model.GetRef(), fileId, id));
  if (!IsPrimaryObjectKind(*object)) object->SetKind(KindPrimary);
  object->SetTransform(transform);
  if (ForestPlain* forest = DynCast<ForestPlain>(object.GetRef())) {
    // A sheared forest block takes the slope of its terrain triangle once, here.
    Matrix4P fitted = transform;
    if (forest->AdjustToLandscape(heights_, fitted)) object->SetTransform(fitted);
  }
  AddObjectToCell(object.GetRef(), x, z, loading);
  return object.GetRef();
}

OLinkObject Landscape::StaticObjectLink(ObjectId id) const {
  const int n = GetObjectGridSize();
  if (!id.IsStatic() || id.CellColumn() >= n || id.CellRow() >= n) return OLinkObject::FromStaticId(id);
  const ObjectListUsed used = const_cast<Landscape*>(this)->UseObjects(id.CellColumn(), id.CellRow(), 0);
  for (int i = 0; i < used.Size(); i++) {
    if (used[i]->GetObjectId() == id) return OLinkObject(used[i]);
  }
  return OLinkObject::FromStaticId(id);
}

Object* Landscape::GetObject(ObjectId id) {
  if (!id.IsStatic()) {
    ReportMessage("Object id %s is not static", IdText(id).c_str());
    return nullptr;
  }
  const int n = GetObjectGridSize();
  const int cx = id.CellColumn(), cz = id.CellRow();
  if (cx >= n || cz >= n) {
    ReportMessage("Accessing static object outside landscape (%s in %d,%d)", IdText(id).c_str(), n, n);
    return nullptr;
  }
  auto findIn = [this, id](int x, int z) -> Object* {
    ObjectListUsed used = UseObjects(x, z, 0);
    for (int i = 0; i < used.Size(); i++) {
      if (used[i]->GetObjectId() == id) {
        AddObjectListUse(used.GetList());
        return used[i];
      }
    }
    return nullptr;
  };
  if (Object* o = findIn(cx, cz)) return o;
  LogMessage("Object id %x (%d) not found in slot %d,%d", static_cast<unsigned>(id.Value()), id.IndexInCell(), cx,
             cz);
  LogMessage("Link cannot be resolved");
  const int rings = std::min(4, n);
  Object* found = nullptr;
  for (int r = 1; r <= rings && !found; r++) {
    VisitRing(cx, cz, r, n, [&](int x, int z) {
      found = findIn(x, z);
      if (found) LogMessage("Landscape::GetObject(ObjId) found %s in %d area", found->GetDebugName().CStr(), r);
      return found != nullptr;
    });
  }
  return found;
}

Object* Landscape::FindObject(int fileId, int x, int z) {
  const int n = GetObjectGridSize();
  x = std::clamp(x, 0, n - 1);
  z = std::clamp(z, 0, n - 1);
  auto findIn = [this, fileId](int cx, int cz) -> Object* {
    ObjectListUsed used = UseObjects(cx, cz, 0);
    for (int i = 0; i < used.Size(); i++) {
      if (used[i]->GetObjectNumber() == fileId) return used[i];
    }
    return nullptr;
  };
  if (Object* o = findIn(x, z)) return o;
  Object* found = nullptr;
  int r = 1;
  for (; r <= n && !found; r++) {
    if (r == 10) {
      ReportMessage("Performance warning: Very large search for %d (>%.0f m)", fileId, 10.0 * landGrid_);
    }
    VisitRing(x, z, r, n, [&](int cx, int cz) {
      found = findIn(cx, cz);
      return found != nullptr;
    });
    if (found && r > 9) {
      ReportMessage("Performance warning: Search for %s was very large (%.0f m)", found->GetDebugName().CStr(),
                    static_cast<double>(r) * landGrid_);
    }
  }
  if (!found && r - 1 > 9) {
    ReportMessage("Performance warning: Unsucessfull search for %d was very large (%.0f m)", fileId,
                  static_cast<double>(r - 1) * landGrid_);
  }
  return found;
}

Object* Landscape::FindObjectNear(int fileId, const Vector3& position) {
  int x, z;
  ObjectCellOf(position, x, z);
  return FindObject(fileId, x, z);
}

ObjectId Landscape::FindObjectStaticId(int fileId, int x, int z) {
  Object* o = FindObject(fileId, x, z);
  return o ? o->GetObjectId() : ObjectId();
}

ObjectId Landscape::FindObjectStaticIdNear(int fileId, const Vector3& position) {
  Object* o = FindObjectNear(fileId, position);
  return o ? o->GetObjectId() : ObjectId();
}

// ---- Whole-grid maintenance

void Landscape::ResetObjects() {
  objectResets_++;
  buildingEntries_.clear();
  // The preload requests and the clutter cache start over (the layer-mask cache follows once
  // the landscape keeps it).
  if (preloadState_) preloadState_->Reset();
  ClearClutterCache();
  const int n = GetObjectGridSize();
  for (int x = 0; x < n; x++) {
    for (int z = 0; z < n; z++) {
      ObjectListFull* list = ListSlot(x, z);
      if (!list) continue;
      int budget = 10000;
      bool done = false;
      while (!done) {
        AutoArray<Ref<Object>> copy = list->Objects();
        if (--budget <= 0) {
          ReportMessage("Too much Retry attempts");
          break;
        }
        done = true;
        for (int i = 0; i < copy.Size(); i++) {
          Object* o = copy[i].GetRef();
          if (IsPrimaryObjectKind(*o)) {
            o->ResetStatus();
            continue;
          }
          const int oldSize = copy.Size();
          // Dropping the copy's reference may destroy the object (and what hangs on it): its
          // texts are taken while it still lives.
          const RStringCT debugName = o->GetDebugName();
          const RStringCT shapeName = o->GetShape() ? o->GetShape()->GetName() : RStringCT("<null>");
          list->RemoveAt(i);
          copy.Delete(i);
          staticCount_--;
          if (ListSlot(x, z) != list) {
            // The objects destroyed with it emptied the cell and freed its list.
            list = nullptr;
            break;
          }
          if (oldSize - 1 != list->Size()) {
            ReportMessage("oldSize-1 != list.Size()");
            ReportMessage("Offending nonprimary object %p:%s,%s", static_cast<const void*>(o), debugName.CStr(),
                          shapeName.CStr());
            done = false;
            break;
          }
          i--;
        }
        if (!list) break;
      }
      if (!list) continue;
      list->Compact();
      if (list->GetUsed() <= 0 && list->IsEmpty()) FreeObjectList(x, z);
    }
  }
  ClearDynamicObjectIds();
  // The grass map returns to its built values (the building entries and the locations' states
  // follow once the landscape keeps them).
  RestoreGrassMap();
}

void Landscape::CheckObjectIds() {
  // Ids come from files: sorting (id, order found) keeps the memory to the objects held.
  struct Holder {
    int32_t id;
    int32_t order;
    Object* object;
  };
  std::vector<Holder> holders;
  const int n = GetObjectGridSize();
  for (int x = 0; x < n; x++) {
    for (int z = 0; z < n; z++) {
      const ObjectListFull* list = ListSlot(x, z);
      if (!list) continue;
      for (const Ref<Object>& o : list->Objects()) {
        const int id = o->GetObjectNumber();
        if (id >= 0) holders.push_back({id, static_cast<int32_t>(holders.size()), o.GetRef()});
      }
    }
  }
  std::sort(holders.begin(), holders.end(),
            [](const Holder& a, const Holder& b) { return a.id != b.id ? a.id < b.id : a.order < b.order; });
  for (size_t i = 0; i < holders.size();) {
    size_t j = i + 1;
    while (j < holders.size() && holders[j].id == holders[i].id) j++;
    if (j - i > 1) {
      ReportMessage("Double id %d detected (%dx)", holders[i].id, static_cast<int>(j - i - 1));
      // The first found keeps the id, unless it is a forest block: that one gives it away to
      // the next found, which then holds it.
      Object* holder = holders[i].object;
      for (size_t k = i + 1; k < j; k++) {
        Object* duplicate = holders[k].object;
        Object* renamed = duplicate;
        if (DynCast<ForestPlain>(holder)) {
          renamed = holder;
          holder = duplicate;
        }
        const int fresh = ++objectIdCounter_;
        if (renamed->GetObjectId().IsStatic()) {
          renamed->SetObjectNumber(fresh);
        } else {
          renamed->SetIds(fresh, ObjectId(fresh + 1));
        }
      }
    }
    i = j;
  }
}

void Landscape::ClearDynamicObjectIds() {
  ForEachList([](ObjectListFull* list, int, int) {
    for (const Ref<Object>& o : list->Objects()) {
      if (!IsPrimaryObjectKind(*o)) o->SetObjectNumber(-1);
    }
  });
  // The value after loading: the world file's last object id (none before a world).
  objectIdCounter_ = std::max(lastStaticId_, 0);
}

void Landscape::OnTimeSkipped() {
  // No object of the grid follows the time of day yet: the objects' own notification comes
  // with the first that does (street lamps).
  timeSkips_++;
}

AutoArray<Vector3> Landscape::CollectPeaks() const {
  AutoArray<Vector3> peaks;
  locations_->ForEachLocation(
      [](const LandscapeLocation& l, void* context) {
        if (strcasecmp(l.type.CStr(), "Mount") == 0) static_cast<AutoArray<Vector3>*>(context)->Add(l.position);
      },
      &peaks);
  std::sort(peaks.Data(), peaks.Data() + peaks.Size(), [](const Vector3& a, const Vector3& b) { return a.y > b.y; });
  return peaks;
}
