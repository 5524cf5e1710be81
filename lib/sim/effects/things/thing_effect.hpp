#pragma once

// CreateThingEffect: the small effect objects other simulations throw into the world, picked
// from a weighted table by kind: 1 armour fragments of an explosion, 3 spent cartridge cases.
//
// Main thread only.

#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class Entity;
class EntityType;

inline constexpr int kThingEffectNone = 0;
inline constexpr int kThingEffectArmor = 1;
inline constexpr int kThingEffectCartridge = 3;

// One entry of a weighted table; a weight below 0 ends the table.
struct ThingEffectEntry {
  const char* className;
  float weight;
};

// The entry a uniform value u in [0, 1) picks: the first whose weight, taken off u in turn,
// makes u negative; null ("No corresponding effect" reported) when none does.
const char* PickThingEffect(const ThingEffectEntry* table, float u);

// A new effect object of the kind at the transform with the speed, added to the world: a light
// effect (moved without grid updates) to the world's visual effects, any other to its
// distributed entities. Null for kind 0, for an unknown kind ("Bad effect kind"), and when the
// picked class is no entity type.
Entity* CreateThingEffect(int kind, const Matrix4P& transform, const Vector3& speed);

// An effect object of the type at the transform with the speed, added to the world as
// CreateThingEffect adds its pick. Null without a type or when the type makes no entity.
Entity* CreateThingEffectOfType(EntityType* type, const Matrix4P& transform, const Vector3& speed);
// A spent case of the type (an ammunition's "cartridge") ejected at the transform.
inline Entity* CreateCartridge(EntityType* type, const Matrix4P& transform, const Vector3& velocity) {
  return CreateThingEffectOfType(type, transform, velocity);
}
