#pragma once

// VehicleTypeBank: the entity-type bank, by which the world creates entities by class name. A
// name it does not hold yet makes a type: a "#" name an internal type; a class of "CfgVehicles"
// the type class its simulation names (a plain AI type for scope 0 or an unknown simulation,
// reported), a class of "CfgAmmo" an ammunition type, a class of "CfgNonAIVehicles" the type
// class of its simulation ("road" makes none); the type is then loaded from its class. Types
// handed to it with Add answer for their name too. Least form: types stay in the bank for its
// lifetime (no cache of released types).
//
// Main thread only.

#include "core/containers/ref_array.hpp"
#include "entity/entity_type.hpp"

class Entity;

class VehicleTypeBank {
public:
  // Installs the bank's type classes and its lookup by name for the types' parent classes.
  VehicleTypeBank();
  // The type of that class name (compared without case) and model name (a type requested with
  // a model loads that model), or null for an unknown or empty name.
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
// The class name under which the effects library installs the drifting light effect's factory;
// the factory makes one only for a ThingType.
inline constexpr const char* kThingEffectLightClass = "ThingEffectLight";
// Creates an object of any type: a light effect for a type whose simulation is "thingeffect"
// (when its factory takes the type), an entity of an AI type as CreateEntityOfType does, else
// what the type's own creation makes (null for an unknown simulation).
Object* CreateObjectOfType(EntityType* type, int creationFlag);
// Creates a non-AI vehicle (any object that is an entity, AI types included) from a class name
// or a type and a shape name; anything else is released and "Cannot create non-ai vehicle
// %s,%s" reported. The new object's state value 1 becomes 8.
Entity* CreateNonAIVehicle(const char* name, const char* shape, int creationFlag);
Entity* CreateNonAIVehicle(EntityType* type, const char* shape);
