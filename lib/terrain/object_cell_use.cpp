/*
 * Takes and drops uses of the landscape's per-cell object lists, for one cell or a whole
 * rectangle. Both holders work through a slot that looks its list up again on each call, so cells
 * off the grid or without a list are skipped.
 */
#include "terrain/object_cell_use.hpp"

#include "terrain/landscape.hpp"

ObjectListFull* ObjectListSlot::Get() const {
  if (!landscape_) return nullptr;
  const int n = landscape_->GetObjectGridSize();
  if (x_ < 0 || z_ < 0 || x_ >= n || z_ >= n) return nullptr;
  return landscape_->ObjectListAt(x_, z_);
}

void ObjectListSlot::AddUse() const {
  ObjectListFull* list = Get();
  if (list && landscape_->IsObjectStreaming()) landscape_->AddObjectListUse(list);
}

int ObjectListSlot::ReleaseUse() const {
  ObjectListFull* list = Get();
  if (!list || !landscape_->IsObjectStreaming()) return 0;
  // The use must go first: dropping the last one unloads objects, and only then can the list turn
  // out empty. Objects that remain keep it alive.
  if (list->ReleaseUse() <= 0 && list->IsEmpty()) landscape_->FreeObjectList(x_, z_);
  return 0;
}

void ObjectListSlot::DestroyIfUnused() const {
  ObjectListFull* list = Get();
  if (!list || list->GetUsed() > 0) return;
  list->Clear();
  landscape_->FreeObjectList(x_, z_);
}

ObjectListCellUse::ObjectListCellUse(const ObjectListSlot& slot) : active_(true), slot_(slot) { slot_.AddUse(); }

void ObjectListCellUse::Release() {
  if (!active_) return;
  // Cleared before the drop, so a later Release or the destructor does nothing.
  active_ = false;
  slot_.ReleaseUse();
}

ObjectListRectUse::ObjectListRectUse(Landscape* landscape, int x0, int z0, int x1, int z1)
    : landscape_(landscape), x0_(x0), z0_(z0), x1_(x1), z1_(z1) {
  AddUses();
}

void ObjectListRectUse::AddUses() const {
  if (!landscape_) return;
  for (int x = x0_; x < x1_; x++) {
    for (int z = z0_; z < z1_; z++) ObjectListSlot(landscape_, x, z).AddUse();
  }
}

void ObjectListRectUse::Assign(const ObjectListRectUse& other) {
  // Self-assignment takes and drops the same uses: the counts end where they were.
  other.AddUses();
  // Copied before Release, which zeroes the other's fields too when both are the same holder.
  Landscape* landscape = other.landscape_;
  const int x0 = other.x0_, z0 = other.z0_, x1 = other.x1_, z1 = other.z1_;
  Release();
  landscape_ = landscape;
  x0_ = x0;
  z0_ = z0;
  x1_ = x1;
  z1_ = z1;
}

void ObjectListRectUse::Release() {
  if (landscape_) {
    for (int x = x0_; x < x1_; x++) {
      for (int z = z0_; z < z1_; z++) ObjectListSlot(landscape_, x, z).ReleaseUse();
    }
  }
  landscape_ = nullptr;
  x0_ = z0_ = x1_ = z1_ = 0;
}
