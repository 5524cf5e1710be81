#pragma once

// EntityType: the configuration-loaded type of an object kind. Least form for the world: a name,
// a base type for "is kind of" tests, the scope, whether the type is an AI type and its two
// sensor flags, and a factory for entities of the type. The entity framework grows it into the
// type loaded from configuration with its model and animation data.
//
// Main thread only.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class Entity;

class EntityType : public RefCount {
public:
  // Scope values of the type's configuration class; private types cannot be instantiated.
  static constexpr int kScopePrivate = 0;
  static constexpr int kScopeProtected = 1;
  static constexpr int kScopePublic = 2;

  explicit EntityType(const char* name, EntityType* base = nullptr) : name_(name), base_(base) {}
  ~EntityType() override = default;

  const RStringCT& GetName() const { return name_; }
  EntityType* GetBase() const { return base_.GetRef(); }

  // True when this type is `type` or descends from it.
  bool IsKindOf(const EntityType* type) const {
    for (const EntityType* t = this; t; t = t->base_.GetRef()) {
      if (t == type) return true;
    }
    return false;
  }

  int GetScope() const { return scope_; }
  void SetScope(int scope) { scope_ = scope; }

  // Whether entities of the type are AI-capable (an EntityAIType).
  bool IsAIType() const { return aiType_; }
  void SetAIType(bool ai) { aiType_ = ai; }

  // The type's first and second sensor flags: its entities take part in target sensing.
  bool GetSensorFlag(int i) const { return i >= 0 && i < 2 && sensorFlags_[i]; }
  void SetSensorFlag(int i, bool on) {
    if (i >= 0 && i < 2) sensorFlags_[i] = on;
  }

  // Requests the type's shape (priority 10) and answers whether its level of detail for the
  // distance is loaded. Types without a model are always ready.
  virtual bool IsShapeReadyAt(float distance) const { return true; }

  // A new entity of this type (not listed anywhere, no id); null when the type makes none.
  // The base type makes a plain Entity.
  virtual Entity* CreateEntity(int creationFlag);

private:
  RStringCT name_;
  Ref<EntityType> base_;
  int32_t scope_ = kScopePublic;
  bool aiType_ = false;
  bool sensorFlags_[2] = {false, false};
};
