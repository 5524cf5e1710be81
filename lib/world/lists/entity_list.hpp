#pragma once

// The world's entity lists.
//
// EntityList holds counted references to entities in insertion order. Removal is deferred:
// an entity that is deleted, or that moves into a vehicle, marks its position (Mark), and the
// list drops it at its next removal pass (RemoveMarked), a single in-place compaction, so that
// iteration by index stays valid while entities are simulated. The marked positions keep 32
// indices inline, so a pass normally allocates nothing.
//
// EntitiesDistributed holds four EntityList sub-lists by distance from the viewers; the index of
// a sub-list is the precision level handed to its entities (0 the finest):
//   0 "VisibleNear", 1 "VisibleFar", 2 "InvisibleNear", 3 "InvisibleFar".
// New members start in VisibleNear; the redistribution moves them.
//
// Invariant: an entity is in at most one EntityList and its owning-list pointer names it.
// Main thread only; no locks.

#include "core/containers/auto_array.hpp"
#include "core/containers/object_id.hpp"
#include "core/containers/ref_array.hpp"
#include "core/memory/mem_alloc.hpp"
#include "entity/entity.hpp"
#include "entity/entity_owning_list.hpp"

class EntitiesDistributed;
class World;

class EntityList : public EntityOwningList {
public:
  EntityList() = default;
  EntityList(const EntityList&) = delete;
  EntityList& operator=(const EntityList&) = delete;
  // Entities still listed lose their owning-list pointer.
  ~EntityList();

  int Size() const { return items_.Size(); }
  Entity* operator[](int i) const { return items_[i].GetRef(); }
  int Find(const Entity* entity) const { return items_.Find(entity); }

  // Adds an entity not yet listed: its list-added hook runs, it is appended and registered in
  // the landscape's object grid. An entity already listed logs "Entity listed twice." and
  // nothing changes.
  void Add(Entity* entity);
  // Appends without the duplicate test and without grid registration; an entity whose deleted
  // flag is already set is marked at once.
  void Append(Entity* entity);
  // Marks the entity's position for the next removal pass (nothing when it is not listed).
  void Mark(Entity* entity) override;
  int MarkedCount() const { return marked_.Size(); }

  // The deferred removal pass: marked entities that are deleted are detached and dropped,
  // those in a vehicle move to OutVehicles, any other stays. With a cursor (an index into the
  // list that the caller is iterating), the cursor is moved with the compaction so that it
  // names the same entity afterwards.
  void RemoveMarked(World& world, int* cursor = nullptr);

  // The first entity with that object id, or null.
  Entity* FindById(ObjectId id) const;

  // Calls f(entity) for the entities [from, to); stops at the first true and answers true.
  template <class F>
  bool ForEachAny(int from, int to, F&& f) const {
    for (int i = from; i < to && i < items_.Size(); i++) {
      if (Entity* e = items_[i].GetRef(); e && f(e)) return true;
    }
    return false;
  }
  // Calls f(entity) for every entity; the size is read again after each call, so entities
  // appended by f are visited too.
  template <class F>
  void ForEach(F&& f) const {
    for (int i = 0; i < items_.Size(); i++) {
      if (Entity* e = items_[i].GetRef()) f(e);
    }
  }

  EntitiesDistributed* GetOwner() const { return owner_; }
  void SetOwner(EntitiesDistributed* owner) { owner_ = owner; }

  // Clears every member's owning-list pointer, then empties the list and its marks.
  void Clear();
  // Empties the list and its marks without touching the members.
  void Release();

private:
  friend class World;
  friend class EntitiesDistributed;

  RefArray<Entity> items_;
  AutoArray<int, MemAllocLocal<int, 32>> marked_;
  EntitiesDistributed* owner_ = nullptr;
};

class EntitiesDistributed {
public:
  static constexpr int kSubLists = 4;
  // The names under which the sub-lists are saved, by index.
  static const char* const kSubListNames[kSubLists];

  EntitiesDistributed();
  EntitiesDistributed(const EntitiesDistributed&) = delete;
  EntitiesDistributed& operator=(const EntitiesDistributed&) = delete;

  EntityList& SubList(int level) { return lists_[level]; }
  const EntityList& SubList(int level) const { return lists_[level]; }
  int Size() const;

  // EntityList::Add on VisibleNear.
  void Add(Entity* entity);
  // EntityList::Append on the sub-list of that level (0..3); any other level logs "Bad
  // precision" and adds nothing.
  void AddToSubList(int level, Entity* entity);
  // The list-added hook and EntityList::Append on VisibleNear (entities handed back by the
  // landscape after a load).
  void AddAppended(Entity* entity);

  // Removes the entity from the sub-lists and clears its owning-list pointer; an entity without
  // an owning list logs "Deleting vehicle which is not present".
  void Remove(Entity* entity);
  bool Contains(const Entity* entity) const;
  // The first entity with that object id in VisibleNear, VisibleFar, InvisibleNear,
  // InvisibleFar, or null.
  Entity* FindById(ObjectId id) const;

  // f applied to the four sub-lists in order, stopping at the first true.
  template <class F>
  bool ForEachAny(F&& f) const {
    for (int i = 0; i < kSubLists; i++) {
      if (lists_[i].ForEachAny(0, lists_[i].Size(), f)) return true;
    }
    return false;
  }
  template <class F>
  void ForEach(F&& f) const {
    for (int i = 0; i < kSubLists; i++) lists_[i].ForEach(f);
  }

  // Clears the owning-list pointer of every member (before the lists are emptied).
  void DetachAll();
  // Every member loses its owning-list pointer, then the sub-lists and their marks are emptied.
  void Clear();
  // Empties the sub-lists without touching the members.
  void Release();

private:
  EntityList lists_[kSubLists];
};
