// What entity saving and replication ask of the world: its lookup by object id, the creation
// and listing of entities another machine announced, and their script variables.

#include <algorithm>
#include <memory>
#include <vector>

#include "app/diagnostics/progress.hpp"
#include "entity/attachment/attached_on_vehicle.hpp"
#include "entity/entity.hpp"
#include "entity/network/replication_services.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "world/scripts/object_init_statements.hpp"
#include "world/world.hpp"

namespace {

// Adapts World to the interface that entity code works against. It keeps only a reference, so the
// world must outlive it.
class WorldReplicationServices : public ReplicationServices {
public:
  explicit WorldReplicationServices(World& world) : world_(world) {}

  Object* FindObject(ObjectId id) const override { return world_.FindObjectLink(id).GetLink(); }
  Entity* CreateNonAIVehicleWithID(const char* type, const char* shape) override {
    return world_.CreateNonAIVehicleWithID(type, shape, 0);
  }
  bool AddByListType(Entity* entity, int listType) override {
    // List types run from 0 to 6. For 7 the entity is added nowhere and false tells the caller so.
    if (listType < 0 || listType > 6) return false;
    world_.AddByListType(entity, listType);
    return true;
  }
  void AdvanceLoadingProgress(float units) override {
    // A save that is merely being checked must not move the loading progress.
    if (world_.IsCheckingSave()) return;
    if (Progress* progress = CurrentProgress()) progress->Advance(units);
  }
  IAmbLifeArea* FindAmbientArea(const char* name) const override { return world_.FindAmbientArea(name); }
  void SetMissionVehicle(int index, Entity* entity) override { world_.SetMissionVehicle(index, entity); }
  void SetScriptVariable(const char* name, Entity* entity) override {
    // Without a mission namespace the variable is dropped silently.
    if (GameDataNamespace* ns = world_.GetMissionNamespace()) ns->VarSet(name, ObjectScriptValue(entity), false);
  }
  int GetClientState() const override { return GetNetworkManager()->GetClientState(); }

private:
  World& world_;
};

}  // namespace

std::unique_ptr<ReplicationServices> MakeWorldReplicationServices(World& world) {
  return std::make_unique<WorldReplicationServices>(world);
}

void World::SetMissionVehicle(int index, Entity* entity) {
  // The upper bound also limits how far an index from outside can grow the list.
  if (index < 0 || index >= kMaxVehicleIndex) return;
  while (missionVehicles_.Size() <= index) missionVehicles_.Add(SoftLink<Entity>());
  // A null entity leaves the slot as it was, though the list has already grown. Index 3 on an
  // empty list makes four slots, the first three with empty links.
  if (entity) missionVehicles_[index] = entity;
}

// The list grows only on demand, so a valid index may still lie past its end and gives null.
Entity* World::GetMissionVehicle(int index) const {
  return index >= 0 && index < missionVehicles_.Size() ? missionVehicles_[index].GetLink() : nullptr;
}

// Each object is listed once, as a duplicate would be updated twice per pass.
void World::AddVehicleAttached(AttachedOnVehicle* object) {
  if (object && std::find(vehicleAttached_.begin(), vehicleAttached_.end(), object) == vehicleAttached_.end()) {
    vehicleAttached_.push_back(object);
  }
}

void World::AddAttachedObject(Entity* entity) {
  if (entity && attachedLights_.Find(entity) < 0) attachedLights_.Add(SoftLink<Entity>(entity));
}

void World::RemoveAttachedObject(Entity* entity) {
  const int i = entity ? attachedLights_.Find(entity) : -1;
  if (i >= 0) attachedLights_.Delete(i);
}

void World::UpdateAttachedObjects() {
  // An update may leave the list: the entities are taken (and held) first.
  std::vector<Ref<Entity>> entities;
  entities.reserve(static_cast<size_t>(attachedLights_.Size()));
  for (int i = 0; i < attachedLights_.Size(); i++) {
    if (Entity* entity = attachedLights_[i].GetLink()) entities.emplace_back(entity);
  }
  for (const Ref<Entity>& entity : entities) {
    // The list is asked again because an earlier update may have removed this entity. Entities
    // added meanwhile wait for the next call.
    if (attachedLights_.Find(entity.GetRef()) >= 0) entity->UpdateAttachedLights();
  }
}

// The list holds plain pointers that UpdateVehicleAttached dereferences, so an object has to be
// removed before it is destroyed.
void World::RemoveVehicleAttached(AttachedOnVehicle* object) {
  const auto it = std::find(vehicleAttached_.begin(), vehicleAttached_.end(), object);
  if (it != vehicleAttached_.end()) vehicleAttached_.erase(it);
}

void World::UpdateVehicleAttached() {
  // An update may detach its own object: the next one then moved into its place.
  for (size_t i = 0; i < vehicleAttached_.size();) {
    AttachedOnVehicle* object = vehicleAttached_[i];
    object->Update();
    // With A, B, C listed, if B detaches itself at index 1, C moves there and i stays at 1, so C
    // is not skipped. If the last object leaves, i equals the size and the loop ends.
    if (i < vehicleAttached_.size() && vehicleAttached_[i] == object) i++;
  }
}
