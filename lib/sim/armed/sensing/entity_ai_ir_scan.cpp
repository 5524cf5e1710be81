/*
 * Scales the view distance by the type's factor, then clamps the result to its limits.
 */
#include "sim/armed/entity_ai.hpp"

float EntityAIType::GetIRScanRange(float viewDistance) const {
  float range = _irScanToEyeFactor * viewDistance;
  if (range < _irScanRangeMin) range = _irScanRangeMin;
  if (range > _irScanRangeMax) range = _irScanRangeMax;
  return range;
}
