#pragma once

// EntityAIType, EntityAI and EntityAIFull: the AI-capable type and entity. Least forms: the
// classes with their class tokens and the AI-type flag, nothing more; the armed-entity subsystem
// grows them into the entities with weapons, magazines, sensors and user actions.
//
// Main thread only.

#include "armed/weapons_state.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"

class EntityAIType : public EntityType {
  SIM_CLASS_TOKEN(EntityAIType, EntityType)
  explicit EntityAIType(const char* name, EntityType* base = nullptr) : EntityType(name, base) { SetAIType(true); }
  explicit EntityAIType(const ParamEntryPtr& cls) : EntityType(cls) { SetAIType(true); }
  int TypeSize() const override { return static_cast<int>(sizeof(EntityAIType)); }
};

class EntityAI : public Entity {
  SIM_CLASS_TOKEN(EntityAI, Entity)
  explicit EntityAI(EntityType* type) : Entity(type) {}
  // The position of the primary gunner; false when the entity has none.
  virtual bool GetPrimaryGunnerTurret(TurretContext& context) const { return false; }
  // Sets the damage with its effects where the entity is simulated; elsewhere asks the owner.
  void SetDamageNet(float value) {
    if (IsLocal()) {
      SetDamageWithEffects(value);
    } else {
      GDamageServices().AskForSetDamage(*this, value);
    }
  }
};

class EntityAIFull : public EntityAI {
  SIM_CLASS_TOKEN(EntityAIFull, EntityAI)
  explicit EntityAIFull(EntityType* type) : EntityAI(type) {}
  // The entity's own seat with its own weapons and no gunner (a person names himself).
  bool GetPrimaryGunnerTurret(TurretContext& context) const override;

  // The weapons of the entity's own seat.
  WeaponsState& GetWeapons() { return weapons_; }
  const WeaponsState& GetWeapons() const { return weapons_; }
  // 1 when the hit point shows at least 0.9 of damage (an index outside the hit points: the
  // share of the total alone), else 0.
  float GetHitPointBroken(int index) const { return GetHitPointDamage(index) >= 0.9f ? 1.0f : 0.0f; }

private:
  // Handed out through contexts, which may change it: the entity keeps it mutable.
  mutable WeaponsState weapons_;
};

// InvisibleVehicle: the entity of a unit without a body (game logic and similar). Least form.
class InvisibleVehicleType : public EntityAIType {
  SIM_CLASS_TOKEN(InvisibleVehicleType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  bool IsPersonType() const override { return true; }
  Object* CreateEntity(int creationFlag) override;
};

class InvisibleVehicle : public EntityAIFull {
  SIM_CLASS_TOKEN(InvisibleVehicle, EntityAIFull)
  InvisibleVehicle(EntityType* type, int flag) : EntityAIFull(type) {}
};

// Installs the type classes of this library into the type registry (idempotent).
void RegisterArmedEntityKinds();
