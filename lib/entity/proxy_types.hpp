#pragma once

// The types of model proxies as the entity creation tables know them: sub-parts, crew
// positions and weapons shown on a model. Least forms: each type class with the object it makes
// and their class tokens; the proxies grow them into the objects bound to a model's levels.
//
// Main thread only.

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

class ProxySubpartType : public EntityType {
  SIM_CLASS_TOKEN(ProxySubpartType, EntityType)
  using EntityType::EntityType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override { return new ProxySubpart(this, nullptr); }
};

class ProxyCrewType : public EntityType {
  SIM_CLASS_TOKEN(ProxyCrewType, EntityType)
  using EntityType::EntityType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override { return new ProxyCrew(this); }
};

// A weapon shown on a model: a typed object, no entity.
class ProxyWeaponType : public EntityType {
  SIM_CLASS_TOKEN(ProxyWeaponType, EntityType)
  using EntityType::EntityType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override { return new ObjectTyped(nullptr, this, ObjectId(), 0); }
};

// Installs the type classes of the entity framework into the type registry (idempotent).
void RegisterEntityFrameworkKinds();
