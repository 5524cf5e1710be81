#include "entity/damage/damage_record.hpp"

#include "core/math/random_generator.hpp"

float DamageRecord::Repair(float amount) {
  totalDamage -= amount;
  if (totalDamage < 0.000001f) totalDamage = 0.0f;
  if (totalDamage > 1.0f) totalDamage = 1.0f;
  return totalDamage;
}

void DamageAccumulator::ResizeHits(int count) {
  const int old = hits.Size();
  if (count <= old) return;
  hits.Resize(count);
  for (int i = old; i < count; i++) hits[i] = 0.0f;
}

void DamageAccumulator::Add(const DamageAccumulator& other) {
  total += other.total;
  ResizeHits(other.hits.Size());
  for (int i = 0; i < other.hits.Size(); i++) hits[i] += other.hits[i];
}

float DamageFalloff(float distance, float radius) {
  if (distance <= radius) return 1.0f;
  return (radius * radius) / (distance * distance);
}

float RoundTiesToEven(float value) {
  // The sum is rounded to a whole number by the addition itself (round to nearest, ties to
  // even); volatile keeps the compiler from folding the two operations away.
  constexpr float kMagic = 12582912.0f;
  volatile float sum = value + kMagic;
  return sum - kMagic;
}

int DestroyPhaseFromProgress(float value) {
  const float scaled = value * 255.0f;
  // Checked before rounding: the sum with the magic constant is only exact below 2^22, and a NaN
  // fails both comparisons.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<int>(RoundTiesToEven(scaled));
}

DestructionEffectSize DestructionEffectSizes(float amount, float size) {
  if (size > 10.0f) size = 10.0f;
  if (amount > 1000.0f) amount = 1000.0f;
  if (amount <= 0.0f) amount = 100.0f * GRandGen.RandomValue() - 80.0f;
  const float r = GRandGen.RandomValue();
  DestructionEffectSize s;
  if (amount > 0.0f) {
    s.fire = 0.3f * size + 0.005f * amount;
    s.smoke = 0.6f * size + 0.005f * amount;
    s.duration = (r + 0.5f) * (0.1f * size + 0.001f * amount) * 60.0f;
  } else {
    s.fire = 0.0f;
    s.smoke = 0.3f * size;
    s.duration = (r + 0.5f) * 0.1f * size * 60.0f;
  }
  s.fireScaled = 0.03f * s.fire;
  s.smokeScaled = 0.03f * s.smoke;
  return s;
}
