// Creating, moving and removing the objects filed in the landscape's grid: run-time objects
// follow their position from cell to cell, static objects keep the cell their id names (the
// terrain editor's move into another cell makes the object again there).

#include <algorithm>

#include "app/diagnostics/progress.hpp"
#include "app/startup_options.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "entity/entity.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_object_factory.hpp"
#include "terrain/water_segment.hpp"

namespace {

constexpr float kObjectDegreesToRadians = 0.017453292f;
// The bank flags of the models that old world files and the editor name.
constexpr int kPlainModelFlags = 2;

}  // namespace

// staticCount_ rises for each object filed here, and TakeFromCells and RemoveObject lower it when
// they take one out. Code that changes a list by another path has to keep that balance.
void Landscape::AddObjectToCell(Object* object, int x, int z, bool loading) {
  ListFor(x, z).Add(object, loading);
  staticCount_++;
  if (!loading && object) OnClutterObjectAdded(*object, x, z);
}

// Searches outwards from the likely cell: first (x, z), then its neighbours, then the rest of the
// grid. foundX and foundZ are written only on success.
bool Landscape::TakeFromCells(Object* object, int x, int z, int& foundX, int& foundZ) {
  const int n = GetObjectGridSize();
  auto takeFrom = [&](int cx, int cz) {
    ObjectListFull* list = ListSlot(cx, cz);
    if (!list) return false;
    for (int k = 0; k < list->Size(); k++) {
      if (list->Get(k) != object) continue;
      // The list may hold the last reference, so this one keeps the object alive until the list
      // and the count are settled.
      Ref<Object> hold(object);
      list->RemoveAt(k);
      staticCount_--;
      // An emptied list is freed only when it has no uses left, because a use handle may still
      // read it.
      if (list->IsEmpty() && list->GetUsed() <= 0) FreeObjectList(cx, cz);
      foundX = cx;
      foundZ = cz;
      return true;
    }
    return false;
  };
  if (takeFrom(x, z)) return true;
  // The bounds are cut to the grid: at x = 0 only columns 0 and 1 are visited.
  for (int cz = std::max(z - 1, 0); cz <= std::min(z + 1, n - 1); cz++) {
    for (int cx = std::max(x - 1, 0); cx <= std::min(x + 1, n - 1); cx++) {
      if ((cx != x || cz != z) && takeFrom(cx, cz)) return true;
    }
  }
  for (int cz = 0; cz < n; cz++) {
    for (int cx = 0; cx < n; cx++) {
      // The block around the start is done already: for x = 5, z = 5 this skips columns 4 to 6 in
      // rows 4 to 6.
      if (std::abs(cx - x) <= 1 && std::abs(cz - z) <= 1) continue;
      if (takeFrom(cx, cz)) return true;
    }
  }
  return false;
}

// A static id names its cell, so that list is tried first; other objects are looked for from their
// position. Returns false for null and for an object that no list holds.
bool Landscape::RemoveObject(Object* object) {
  if (!object) return false;
  const int n = GetObjectGridSize();
  int foundX = 0, foundZ = 0;
  const ObjectId id = object->GetObjectId();
  if (id.IsStatic() && id.CellColumn() < n && id.CellRow() < n) {
    ObjectListFull* list = ListSlot(id.CellColumn(), id.CellRow());
    for (int k = 0; list && k < list->Size(); k++) {
      if (list->Get(k) != object) continue;
      Ref<Object> hold(object);
      list->RemoveAt(k);
      staticCount_--;
      if (list->IsEmpty() && list->GetUsed() <= 0) FreeObjectList(id.CellColumn(), id.CellRow());
      return true;
    }
    LogMessage("ObjId object was moved");
  }
  int x, z;
  // The position gives only a starting cell; TakeFromCells widens the search if the object is
  // filed elsewhere.
  ObjectCellOf(object->Position(), x, z);
  return TakeFromCells(object, x, z, foundX, foundZ);
}

void Landscape::MoveObject(Object* object, const Matrix4P& transform) {
  if (!object) return;
  const int n = GetObjectGridSize();
  const ObjectId id = object->GetObjectId();
  if (id.IsStatic()) {
    object->SetTransform(transform);
    // A saved game keeps it where it went (terrain/landscape_save.cpp).
    if (IsPrimaryObjectKind(*object)) MarkStaticObjectMoved(id);
    // The id decides the cell, while IsStatic() decides whether the bounds matter.
    // ObjectsAlongSegmentInCell skips a cell's static objects by that box, so a box left as it was
    // could hide the moved object from line queries.
    if (object->IsStatic() && id.CellColumn() < n && id.CellRow() < n) {
      if (ObjectListFull* list = ListSlot(id.CellColumn(), id.CellRow())) list->RecalculateBounds();
    }
    return;
  }
  int oldX, oldZ, newX, newZ;
  // The old cell must be read before SetTransform, since Position() gives the new place
  // afterwards.
  ObjectCellOf(object->Position(), oldX, oldZ);
  ObjectCellOf(transform.Position(), newX, newZ);
  // Between leaving the old list and entering the new one the object may have no other reference.
  Ref<Object> hold(object);
  object->SetTransform(transform);
  if (oldX == newX && oldZ == newZ) {
    if (ObjectListFull* list = ListSlot(oldX, oldZ); list && object->IsStatic()) list->RecalculateBounds();
    RefileMovingObjects();
    return;
  }
  // An object no list holds (a registered entity, the moving tail of its cell) is only refiled.
  int foundX = 0, foundZ = 0;
  if (TakeFromCells(object, oldX, oldZ, foundX, foundZ)) {
    if (foundX != oldX || foundZ != oldZ) LogMessage("  found in (%d,%d).", foundX, foundZ);
    // Passing false for loading makes AddObjectToCell report the object through
    // OnClutterObjectAdded for its new cell; staticCount_ ends where it began.
    AddObjectToCell(object, newX, newZ, false);
  }
  RefileMovingObjects();
}

void Landscape::MoveObjectPosition(Object* object, const Vector3& position) {
  if (!object) return;
  Matrix4P transform = object->Transform();
  transform.SetPosition(position);
  MoveObject(object, transform);
}

// The counter is raised before use and the id is one above the number: a counter of 41 gives
// number 42 and ObjectId(43). The returned pointer carries no reference, as the local Ref ends
// with the call.
Object* Landscape::CreateObject(const Vector3& position, float angle, LODShape* model) {
  const int32_t number = ++objectIdCounter_;
  Ref<Object> object(CreateLandscapeObject(model, number, ObjectId(number + 1)));
  Matrix3 orientation;
  orientation.SetIdentity();
  if (angle != 0.0f) orientation.SetRotationY(angle * kObjectDegreesToRadians);
  const Vector3 offset = model ? model->BoundingCenter() : Vector3(0.0f, 0.0f, 0.0f);
  // The model's bounding centre is turned with the object and added: with angle 0, position (10,
  // 0, 10) and centre (0, 2, 0) put the object at (10, 2, 10).
  object->SetTransform(Matrix4P(orientation, position + orientation * offset));
  AddObject(object.GetRef());
  return object.GetRef();
}

Object* Landscape::CreateObjectOld(float x, float y, float z, float angle, const char* modelName) {
  Ref<LODShapeWithShadow> model;
  // A null or empty name leaves the model null, and CreateLandscapeObject then makes a plain
  // object without a shape.
  if (modelName && *modelName) model = ShapeBank::Global().New(modelName, kPlainModelFlags);
  return CreateObject(Vector3(x, y, z), angle, model.GetRef());
}

Object* Landscape::CreateEditorObject(int id, const RStringCT& modelName, const Matrix4P& transform, bool flag) {
  int x, z;
  ObjectCellOf(transform.Position(), x, z);
  // A model whose every level keeps its height gets its own instance without a model kind.
  int modelFlags = kPlainModelFlags;
  if (!modelName.IsEmpty()) {
    const Ref<LODShapeWithShadow> model = ShapeBank::Global().New(modelName.CStr(), kPlainModelFlags);
    // The OR shows that no level sets another bit of the 0xf00 field, the AND that every level
    // sets 0x800. Levels with 0x800 and 0 give an OR of 0x800 but an AND of 0, and fail.
    if (model.NotNull() && (model->OrHints() & 0xf00u) == 0x800u && (model->AndHints() & 0xf00u) == 0x800u) {
      modelFlags = kPlainModelFlags | ShapeBank::kNoModelKind;
    }
  }
  return CreateStaticObject(id, modelName, modelFlags, transform, x, z, false);
}

// Inside the cell its id names, the object is set on the surface and kept. For another cell a new
// object is made and the old one deleted, so a pointer the caller holds then refers to the removed
// object.
void Landscape::MoveStaticObject(Object* object, const Matrix4P& transform) {
  if (!object) return;
  const ObjectId id = object->GetObjectId();
  if (!id.IsStatic()) {
    MoveObject(object, transform);
    return;
  }
  int x, z;
  ObjectCellOf(transform.Position(), x, z);
  if (x == id.CellColumn() && z == id.CellRow()) {
    Matrix4P placed = transform;
    object->PlaceOnSurface(*this, placed);
    object->SetTransform(placed);
    if (ObjectListFull* list = ListSlot(x, z); list && object->IsStatic()) list->RecalculateBounds();
    return;
  }
  Ref<Object> hold(object);
  const LODShape* model = object->GetShape();
  const RStringCT modelName = model ? model->GetName() : RStringCT();
  const int modelFlags = model ? model->OptionFlags() : kPlainModelFlags;
  // Number, model name and flags all come from the old object, so it is deleted only after its
  // successor has been made.
  CreateStaticObject(object->GetObjectNumber(), modelName, modelFlags, transform, x, z, false);
  DeleteStaticObject(object);
}

// A static id is looked up in its own cell first, through UseObjects, which can load the list. If
// that fails, or for other ids, the existing lists are walked. Entities held only in a cell's
// moving tail are not found. The result carries no reference.
Object* Landscape::FindFiledObject(ObjectId id) {
  if (id.IsNull()) return nullptr;
  const int n = GetObjectGridSize();
  if (id.IsStatic() && id.CellColumn() < n && id.CellRow() < n) {
    ObjectListUsed used = UseObjects(id.CellColumn(), id.CellRow(), 0);
    for (int i = 0; i < used.Size(); i++) {
      if (used[i]->GetObjectId() == id) return used[i];
    }
  }
  Object* found = nullptr;
  ForEachList([&](ObjectListFull* list, int, int) {
    // Once found is set, the remaining lists are still visited but their loops end at once.
    for (int i = 0; !found && i < list->Size(); i++) {
      if (list->Get(i)->GetObjectId() == id) found = list->Get(i);
    }
  });
  return found;
}

bool Landscape::MoveObjectById(ObjectId id, const Matrix4P& transform) {
  Object* object = FindFiledObject(id);
  if (!object) return false;
  // Ids that are not static may come here too, as MoveStaticObject hands those to MoveObject.
  MoveStaticObject(object, transform);
  return true;
}

bool Landscape::DeleteObjectById(ObjectId id) {
  Object* object = FindFiledObject(id);
  if (!object) return false;
  DeleteStaticObject(object);
  return true;
}

void Landscape::DeleteStaticObject(Object* object) {
  if (!object) return;
  // RemoveObject may drop the list's reference, so this one keeps the object valid through all
  // three steps.
  Ref<Object> hold(object);
  worldLink_->ClearEditorSelection();
  worldLink_->RemoveFromScene(object);
  RemoveObject(object);
}

void Landscape::PreloadAround(const Vector3& camera, float drawDistance, float objectViewDistance,
                              float objectDrawDistance) {
  // 1. The terrain and the shared water grids around the camera (a dedicated server draws none).
  if (!GStartupOptions.DedicatedServer) {
    cache_->Prefetch(camera, drawDistance, objectViewDistance);
    for (int level = 0; level < kWaterLevels; level++) BuildWaterMesh(level);
  }
  // 2. The object lists of the cells in reach, each loaded once and let go again.
  MemoryBudgetCheck();
  // These starting values describe an empty range, for which the loops below do nothing.
  int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  GetObjectGridRange(camera, camera, objectDrawDistance, x0, z0, x1, z1);
  int cells = 0;
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      ProgressRefresh();
      // Memory is checked at every eleventh cell: 49 cells give checks at 11, 22, 33 and 44,
      // besides those before and after the loops.
      if (++cells % 11 == 0) MemoryBudgetCheck();
      // The handle ends with each pass, so this loop holds a use on one cell at a time.
      const ObjectListUsed used = UseObjects(x, z, 0);
    }
  }
  MemoryBudgetCheck();
}

// Only the first non-null entry counts: {null, A, B} registers A if needed and returns it, and B
// is not looked at. The result is null when the list has no entity.
Entity* Landscape::EnterFirstEntity(std::initializer_list<Entity*> firsts) {
  for (Entity* entity : firsts) {
    if (!entity) continue;
    // A registered entity is filed by its position already; filing it twice would list it twice.
    for (const MovingEntry& entry : moving_) {
      if (entry.link.GetLink() == entity) return entity;
    }
    RegisterEntity(entity);
    return entity;
  }
  return nullptr;
}
