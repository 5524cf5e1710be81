#pragma once

// InvisibleVehicle: a person-like entity with its own AI unit and no body in the world (game
// logic, placeholders of a group). It stands in a group and takes orders, but cannot act or
// sit in a vehicle: both attempts are reported and change nothing.
//
// Main thread only.

#include "sim/soldier/person.hpp"

class InvisibleVehicleType : public EntityAIType {
  SIM_CLASS_TOKEN(InvisibleVehicleType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  bool IsPersonType() const override { return true; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(InvisibleVehicleType)); }
  // A type without a model builds no model data.
  void InitShape() override;
};

class InvisibleVehicle : public Person {
  SIM_CLASS_TOKEN(InvisibleVehicle, Person)
  // The person part from the type, and a new AI unit living in it.
  InvisibleVehicle(EntityType* type, int creationFlag);
  int GetClassSize() const override { return static_cast<int>(sizeof(InvisibleVehicle)); }

  // Logs "InvisibleVehicle cannot perform actions"; null.
  UIAction* CreateUserAction(int actionType, Object* target) override;
  // Logs "InvisibleVehicle cannot be used as a vehicle crew"; the entity stays where it is.
  void StartGetIn(Entity* vehicle) override;
  // Shows it as the scene's arrow, three times its size, in yellow at its render position, in
  // the current frame (nothing without an arrow model).
  void DrawDiags() override;
};

// Installs the type classes of this library (InvisibleVehicleType) into the type registry
// (idempotent).
void RegisterAIEntityKinds();
