#pragma once

// The types of model proxies as the entity creation tables know them: sub-parts, crew
// positions and weapons shown on a model, with the keys their classes add and the objects they
// make for a model's levels.
//
// Main thread only.

#include <cstdint>

#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "entity/object_typed.hpp"

class ProxySubpart : public Entity {
  SIM_CLASS_TOKEN(ProxySubpart, Entity)
  ProxySubpart(EntityType* type, LODShape* shape) : Entity(type) {}
};

class ProxyCrew : public Entity {
  SIM_CLASS_TOKEN(ProxyCrew, Entity)
  explicit ProxyCrew(EntityType* type) : Entity(type) {}
};

// A sub-part is animated automatically (mode 2) when the engine can skin it in one draw.
class ProxySubpartType : public EntityType {
  SIM_CLASS_TOKEN(ProxySubpartType, EntityType)
  using EntityType::EntityType;
  // The fewest bones per skinned draw that make the automatic mode.
  static constexpr int kMinSkinnedBones = 30;
  bool IsAbstract() const override { return false; }
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  Object* CreateEntity(int creationFlag) override { return new ProxySubpart(this, nullptr); }
};

// A crew position shown on a model: `crewPosition` (required).
class ProxyCrewType : public EntityType {
  SIM_CLASS_TOKEN(ProxyCrewType, EntityType)
  using EntityType::EntityType;
  bool IsAbstract() const override { return false; }
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  Object* CreateEntity(int creationFlag) override { return new ProxyCrew(this); }
  int GetCrewPosition() const { return crewPosition_; }
  // A type made in code names its position itself.
  void SetCrewPosition(int position) { crewPosition_ = position; }

private:
  int32_t crewPosition_ = 0;
};

// The inventory containers a weapon proxy can show, by their `inventoryType` names.
enum InventoryContainerType : int32_t {
  InventoryPrimaryWeapon = 0, InventorySecondaryWeapon = 1, InventoryRightHand = 2,
  InventoryLeftHand = 3, InventoryGoggles = 4, InventoryBackpack = 5,
};
// The container of a name (without case); the smallest 32-bit value for an unknown one.
int InventoryContainerByName(const char* name);

// A weapon shown on a model: a typed object, no entity. `inventoryType` (optional) names its
// container; an unknown name is reported and leaves the not-found value.
class ProxyWeaponType : public EntityType {
  SIM_CLASS_TOKEN(ProxyWeaponType, EntityType)
  ProxyWeaponType(const ParamEntryPtr& cls, int inventoryType) : EntityType(cls), inventoryType_(inventoryType) {}
  explicit ProxyWeaponType(const ParamEntryPtr& cls) : ProxyWeaponType(cls, -1) {}
  bool IsAbstract() const override { return false; }
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  Object* CreateEntity(int creationFlag) override { return new ObjectTyped(GetShape(), this, ObjectId(), 0); }
  int GetInventoryType() const override { return inventoryType_; }

private:
  int32_t inventoryType_ = -1;
};

// Installs the type classes of the entity framework into the type registry (idempotent).
void RegisterEntityFrameworkKinds();
