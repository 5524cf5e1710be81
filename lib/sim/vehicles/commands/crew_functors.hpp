#pragma once

// The walks over the seats of a crewed vehicle: the functor interfaces that
// EntityAIFull::ForEachTurret and its kin call once per seat (driver seat first, then the turrets
// depth first), and that the crew and seat-assignment walks call once per person or brain.
// Answering true stops a walk.
//
// Declarations only; main thread only.

#include "core/math/matrix4p.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

class AIBrain;
class EntityAIFull;
class EntityAIType;
class Person;
class TurretType;
struct TurretVisualState;

// A seat with the turret's entry in the vehicle's visual state (null for the driver seat).
struct TurretContextV : TurretContext {
  const TurretVisualState* turretVisualState = nullptr;
};

// A seat with its world transform (the vehicle's for the driver seat).
struct TurretContextEx : TurretContextV {
  Matrix4P transform;
};

class ITurretFunc {
public:
  virtual ~ITurretFunc() = default;
  virtual bool operator()(EntityAIFull& entity, TurretContext& context) = 0;
};

class ITurretFuncV {
public:
  virtual ~ITurretFuncV() = default;
  virtual bool operator()(EntityAIFull& entity, TurretContextV& context) = 0;
};

class ITurretFuncEx {
public:
  virtual ~ITurretFuncEx() = default;
  virtual bool operator()(EntityAIFull& entity, TurretContextEx& context) = 0;
};

class ICrewFunc {
public:
  virtual ~ICrewFunc() = default;
  virtual bool operator()(Person* person) = 0;
};

// Answers true for whatever member it is given, so a crew walk with it stops at the first one:
// the walk's answer tells whether the crew is not empty.
class IsCrewEmpty final : public ICrewFunc {
public:
  bool operator()(Person* /*person*/) override { return true; }
};

// What EntityAIType::ForEachTurretType calls for each turret type.
class ITurretTypeFunc {
public:
  virtual ~ITurretTypeFunc() = default;
  // `path` holds the child indices from the top-level list down to the turret.
  virtual bool operator()(const EntityAIType& type, const TurretType& turret, const int* path, int length) = 0;
};

class IAssignFunc {
public:
  virtual ~IAssignFunc() = default;
  virtual bool operator()(AIBrain* brain) = 0;
};
