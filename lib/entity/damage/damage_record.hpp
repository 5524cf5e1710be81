#pragma once

// The damage state an object carries while it is damaged (DamageRecord), the result of one
// damage computation (DamageAccumulator) and the small numeric rules the damage code shares.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/soft_link.hpp"

class Entity;

// Made on an object's first damage and deleted again once its total falls to 0 or below.
struct DamageRecord {
  // 0 intact; 1 and more destroyed. Only Repair limits it to 1.
  float totalDamage = 0.0f;
  // The entity that shows the object's destruction (smoke source or destruction effects).
  SoftLink<Entity> destructionEffects;
  // Recent hit marks (not read by the damage code): kHitMarkFloats floats per mark, {position
  // x, y, z, 1 / radius², simulation time in ms}, oldest first.
  static constexpr int kHitMarkFloats = 5;
  AutoArray<float> recentHits;
  int HitMarkCount() const { return recentHits.Size() / kHitMarkFloats; }

  // total -= amount; results below 0.000001 become 0, above 1 become 1; the new total.
  float Repair(float amount);
};

// One damage computation: the total and one value per hit point of the type.
struct DamageAccumulator {
  float total = 0.0f;
  AutoArray<float> hits;

  // Grows the hit array to count (new values 0); never shrinks.
  void ResizeHits(int count);
  bool HasHits() const { return hits.Size() > 0; }
  // total += other.total; each hit value grows by other's value of the same index.
  void Add(const DamageAccumulator& other);
};

// 1 within the radius, radius² / distance² beyond it.
float DamageFalloff(float distance, float radius);

// What one hit adds to the total damage of an object of the radius (its shape's): the strength
// is limited to 2000; a direct hit (range not above 0, -range the depth it reaches; a range of
// exactly 0 is an old form that is reported and reaches min(2 strength, radius)) adds
// (depth / radius)^2 of the strength; an explosion of the range at the distance from the centre
// adds 0.33 of the strength times the falloff ((range / x)^4 beyond the range) at the near edge,
// the centre and the far edge, nothing when the near edge's share is not above 0.001 with
// skipNegligible (else 0). An object without a radius takes the whole strength.
float HitDamageToTotal(float strength, float range, float distance, float radius, bool skipNegligible);

// The nearest integer of a float with ties to even, by the single-precision sum with 1.5 × 2^23
// (exact for |value| below 2^22).
float RoundTiesToEven(float value);

// The destroy phase (0..255) of a destruction progress 0..1: n(value × 255) limited to 0..255.
// A value that is not a number gives 0.
int DestroyPhaseFromProgress(float value);

// The sizing values of one destruction's effects, in the order the destruction-effects entity
// takes them.
struct DestructionEffectSize {
  float smoke = 0.0f;        // B
  float smokeScaled = 0.0f;  // 0.03 B
  float fire = 0.0f;         // A
  float fireScaled = 0.0f;   // 0.03 A
  float duration = 0.0f;     // T
};

// Sizes of the effects of a destruction from its amount and size (m): the size is limited to
// 10 and the amount to 1000; an amount of 0 or less is replaced by a random one in [-80, 20),
// and a negative amount makes no fire. Draws from the global random generator.
DestructionEffectSize DestructionEffectSizes(float amount, float size);
