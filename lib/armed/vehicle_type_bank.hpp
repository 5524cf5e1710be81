#pragma once

// VehicleTypeBank: the entity-type bank, by which the world creates entities by class name.
// Least form: a bank that loads nothing from configuration; it knows only the types handed to
// it with Add. The armed-entity subsystem grows it into the bank that loads every type from
// "CfgVehicles" and its siblings.
//
// Main thread only.

#include "core/containers/ref_array.hpp"
#include "entity/entity_type.hpp"

class Entity;

class VehicleTypeBank {
public:
  // The type of that class name (compared without case), or null for an unknown or empty name.
  // The shape name is not used by this bank.
  EntityType* New(const char* name, const char* shape = nullptr);
  // Makes a type known to the bank.
  void Add(EntityType* type);
  // Forgets every type.
  void Clear() { types_.Clear(); }

private:
  RefArray<EntityType> types_;
};

// The global bank; exists for the program's lifetime.
VehicleTypeBank& VehicleTypes();

// Creates an entity from a type; a private type gives "Cannot create entity with abstract type
// %s (scope = private?)" and null.
Entity* CreateEntityOfType(EntityType* type, int creationFlag);
// Creates an AI entity from a class name; a class that is no AI type gives "Bad vehicle type %s"
// (severity 3) and null. The new object's state value 1 becomes 8.
Entity* CreateVehicleByName(const char* name, const char* shape, int creationFlag);
// Creates a non-AI vehicle from a class name or a type and a shape name; failure gives "Cannot
// create non-ai vehicle %s,%s". The new object's state value 1 becomes 8.
Entity* CreateNonAIVehicle(const char* name, const char* shape, int creationFlag);
Entity* CreateNonAIVehicle(EntityType* type, const char* shape);
