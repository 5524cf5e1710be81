#include "world/lists/entity_list.hpp"

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "terrain/landscape.hpp"
#include "world/world.hpp"

EntityList::~EntityList() {
  for (int i = 0; i < items_.Size(); i++) {
    if (Entity* e = items_[i].GetRef(); e && e->GetList() == this) e->SetList(nullptr);
  }
}

void EntityList::Add(Entity* entity) {
  if (!entity) return;
  if (items_.Find(entity) >= 0) {
    LogMessage("%s", "Entity listed twice.");
    return;
  }
  entity->OnListAdded();
  Append(entity);
  if (TheLandscape) TheLandscape->RegisterEntity(entity);
}

void EntityList::Append(Entity* entity) {
  if (!entity) return;
  const int index = items_.Add(Ref<Entity>(entity));
  if (index < 0) return;
  entity->SetList(this);
  if (entity->IsDeleted()) marked_.Add(index);
}

void EntityList::Mark(Entity* entity) {
  const int index = items_.Find(entity);
  if (index >= 0) marked_.Add(index);
}

void EntityList::RemoveMarked(World& world, int* cursor) {
  if (marked_.Size() == 0) return;
  // A deleted entity first does what it still has to in the world: a vehicle's crew gets out
  // and joins the lists (this one too, at its end), which the compaction below must not see.
  for (int m = 0; m < marked_.Size(); m++) {
    const int index = marked_[m];
    Entity* e = index >= 0 && index < items_.Size() ? items_[index].GetRef() : nullptr;
    if (e && e->IsDeleted()) world.BeforeDeletedEntityLeaves(e);
  }
  // An entity may mark another one earlier in the list while it is simulated, and one entity
  // may be marked twice (moved into a vehicle, then deleted): the walk needs the positions in
  // ascending order and each once, or a marked entity would be passed over and stay listed.
  std::sort(marked_.begin(), marked_.end());
  const int n = items_.Size();
  int write = 0;
  int read = 0;
  int previous = -1;
  for (int m = 0; m < marked_.Size(); m++) {
    const int index = marked_[m];
    if (index == previous) continue;
    previous = index;
    if (index >= n) break;
    for (; read < index; read++, write++) {
      if (write != read) items_[write] = std::move(items_[read]);
    }
    Entity* e = items_[read].GetRef();
    bool drop = false;
    if (e && e->IsDeleted()) {
      if (e->GetList() == this) e->SetList(nullptr);
      world.DetachDeletedEntity(e);
      drop = true;
    } else if (e && (e->GetInVehicle() > 0 || e->GetContainment() > 0)) {
      world.MoveToOutVehicles(e);
      drop = true;
    }
    if (drop) {
      items_[read].Free();
      if (cursor && write < *cursor) (*cursor)--;
      read++;
    } else {
      if (write != read) items_[write] = std::move(items_[read]);
      read++;
      write++;
    }
  }
  marked_.Resize(0);
  for (; read < n; read++, write++) {
    if (write != read) items_[write] = std::move(items_[read]);
  }
  items_.Resize(write);
}

Entity* EntityList::FindById(ObjectId id) const {
  for (int i = 0; i < items_.Size(); i++) {
    Entity* e = items_[i].GetRef();
    if (e && e->GetObjectId() == id) return e;
  }
  return nullptr;
}

void EntityList::Clear() {
  for (int i = 0; i < items_.Size(); i++) {
    if (Entity* e = items_[i].GetRef(); e && e->GetList() == this) e->SetList(nullptr);
  }
  Release();
}

void EntityList::Release() {
  items_.Clear();
  marked_.Clear();
}

const char* const EntitiesDistributed::kSubListNames[kSubLists] = {"VisibleNear", "VisibleFar", "InvisibleNear",
                                                                    "InvisibleFar"};

EntitiesDistributed::EntitiesDistributed() {
  for (auto& list : lists_) list.SetOwner(this);
}

int EntitiesDistributed::Size() const {
  int n = 0;
  for (const auto& list : lists_) n += list.Size();
  return n;
}

void EntitiesDistributed::Add(Entity* entity) { lists_[0].Add(entity); }

void EntitiesDistributed::AddToSubList(int level, Entity* entity) {
  if (level < 0 || level >= kSubLists) {
    LogMessage("%s", "Bad precision");
    return;
  }
  lists_[level].Append(entity);
}

void EntitiesDistributed::AddAppended(Entity* entity) {
  if (!entity) return;
  entity->OnListAdded();
  lists_[0].Append(entity);
}

void EntitiesDistributed::Remove(Entity* entity) {
  if (!entity || !entity->GetList()) {
    LogMessage("%s", "Deleting vehicle which is not present");
    return;
  }
  // Keep the entity alive until it has left every sub-list.
  Ref<Entity> hold(entity);
  for (auto& list : lists_) {
    const int i = list.Find(entity);
    if (i < 0) continue;
    // Marked positions after the removed one move down with it; a mark of the entity itself goes.
    for (int m = list.marked_.Size() - 1; m >= 0; m--) {
      if (list.marked_[m] == i) {
        list.marked_.Delete(m);
      } else if (list.marked_[m] > i) {
        list.marked_[m]--;
      }
    }
    list.items_.Delete(i);
  }
  entity->SetList(nullptr);
}

bool EntitiesDistributed::Contains(const Entity* entity) const {
  for (const auto& list : lists_) {
    if (list.Find(entity) >= 0) return true;
  }
  return false;
}

Entity* EntitiesDistributed::FindById(ObjectId id) const {
  for (const auto& list : lists_) {
    if (Entity* e = list.FindById(id)) return e;
  }
  return nullptr;
}

void EntitiesDistributed::DetachAll() {
  for (auto& list : lists_) {
    list.ForEach([&list](Entity* e) {
      if (e->GetList() == &list) e->SetList(nullptr);
    });
  }
}

void EntitiesDistributed::Clear() {
  DetachAll();
  Release();
}

void EntitiesDistributed::Release() {
  for (auto& list : lists_) list.Release();
}
