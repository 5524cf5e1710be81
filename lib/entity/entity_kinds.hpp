#pragma once

// The classes the creation tables of the plain, internal and base types name live in the
// libraries above this one (effects, the world's cameras); those libraries install a factory per
// class name here (RegisterEntityClass) when they start, and the tables look the factories up by
// name. The type bank installs its lookup by class name the same way, through which a type finds
// the type of its configuration base class.
//
// Factories are installed at start-up and read afterwards; main thread only.

#include "config/tree/param_entry.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class EntityType;
class Object;

// Makes a new object of one class for a type (creation flag as CreateEntity takes it).
using EntityFactory = Object* (*)(EntityType* type, int creationFlag);

// Installs (or replaces) the factory of a class name; names compare without case.
void RegisterEntityClass(const char* className, EntityFactory factory);
// The factory of a class name, or null when none is installed.
EntityFactory FindEntityClass(const char* className);
// A new object of the named class for the type, or null when no factory is installed.
Object* CreateEntityOfClass(const char* className, EntityType* type, int creationFlag);

// Makes a new, not yet loaded type of one type class for a configuration class.
using EntityTypeMaker = EntityType* (*)(const ParamEntryPtr& cls);
// Installs (or replaces) the maker of a type class name ("CarType"); names compare without case.
void RegisterEntityTypeClass(const char* typeClassName, EntityTypeMaker maker);
// A new type of the named type class, or null when no maker is installed.
EntityType* CreateEntityTypeOfClass(const char* typeClassName, const ParamEntryPtr& cls);

// The type of a configuration class name and model name (null or empty: the class's own
// model) as the type bank hands it out; null when no bank is installed or it knows no such
// class. A type nobody else holds goes back to the bank's cache when the result is released.
using EntityTypeFinder = Ref<EntityType> (*)(const char* className, const char* shape);
// Installs the lookup; the previous one.
EntityTypeFinder SetEntityTypeFinder(EntityTypeFinder finder);
Ref<EntityType> FindEntityTypeByName(const char* className, const char* shape = nullptr);
// Where a type with a class name goes when its last reference goes (the type bank's cache,
// which then owns it); without one installed such a type is deleted like any other.
using EntityTypeCache = void (*)(EntityType* type);
// Installs the cache; the previous one.
EntityTypeCache SetEntityTypeCache(EntityTypeCache cache);
EntityTypeCache GetEntityTypeCache();
