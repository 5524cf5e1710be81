/*
 * Hashes a unit or a name, and turns such a hash and the world's clock into an index that changes
 * once per period, at a different moment for different hashes.
 */
#include "sim/ai/subgroup/unit_pattern.hpp"

#include <cmath>

#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"

int32_t UnitHashValue(const AIBrain* unit) {
  if (!unit) return 0;
  // Unsigned arithmetic lets a large id wrap around instead of overflowing a signed value.
  uint32_t hash = static_cast<uint32_t>(unit->GetId()) * 25689u;
  if (const AIGroup* group = unit->GetGroup()) {
    hash += 13u * static_cast<uint32_t>(group->GetId());
    if (const AICenter* center = group->GetCenter()) hash += 5u * static_cast<uint32_t>(center->GetSide());
  }
  return static_cast<int32_t>(hash);
}

int32_t UnitHashValue(const char* name) {
  uint32_t hash = 0;
  for (const char* c = name; c && *c; c++) hash = hash * 33u + static_cast<unsigned char>(*c);
  return static_cast<int32_t>(hash);
}

int UnitPatternIndex(int32_t hash, int n, float period, float& phase) {
  phase = 0.0f;
  if (n <= 0 || period <= 0.0f) return 0;
  const double seconds = static_cast<double>(GEntityServices().SimulationTimeMs()) * 0.001;
  const double r = RandomFromSeed(hash);
  // With n = 4, period = 10, r = 0.25 and 25 s on the clock, v is (25 + 10) / 10 = 3.5: period 3,
  // phase 0.5.
  const double v = (seconds + r * n * period) / period;
  const double k = std::floor(v);
  phase = static_cast<float>(v - k);
  const int32_t seed = static_cast<int32_t>(k);
  const long long index = std::llround(static_cast<double>(RandomFromSeed(seed)) * 100000.0 + k);
  // The second modulo brings a negative remainder into 0 .. n-1.
  return static_cast<int>(((index % n) + n) % n);
}
