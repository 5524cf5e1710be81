/*
 * Holds the two hooks through which launches reach the shots library, both null until set, and the
 * arithmetic of tracers and spread. Each setter returns the old hook, so a caller can put it back.
 */
#include "sim/armed/ballistics/shot_launch.hpp"

#include "core/math/random_generator.hpp"

namespace {

ShotFactory gShotFactory = nullptr;
CounterMeasureHandler gCounterMeasureHandler = nullptr;

float SumOfFour(RandomGenerator& random) {
  float sum = random.RandomValue();
  sum += random.RandomValue();
  sum += random.RandomValue();
  sum += random.RandomValue();
  return sum;
}

}  // namespace

ShotFactory SetShotFactory(ShotFactory factory) {
  const ShotFactory old = gShotFactory;
  gShotFactory = factory;
  return old;
}

Entity* CreateShot(const ShotRequest& request) { return gShotFactory ? gShotFactory(request) : nullptr; }

CounterMeasureHandler SetCounterMeasureHandler(CounterMeasureHandler handler) {
  const CounterMeasureHandler old = gCounterMeasureHandler;
  gCounterMeasureHandler = handler;
  return old;
}

void DecoyMissile(Entity* missile, Entity* countermeasure, int count) {
  if (gCounterMeasureHandler && missile) gCounterMeasureHandler(missile, countermeasure, count);
}

bool IsTracerRound(int count, int lastRoundsTracer, int tracersEvery) {
  if (count <= lastRoundsTracer) return true;
  // The test for 1 comes first because a remainder by zero is undefined. With 4 last tracers and
  // every fifth before them, counts 29 and 24 are tracers and 30 is not.
  return tracersEvery >= 1 && (count - lastRoundsTracer) % tracersEvery == 0;
}

ShotDispersion DrawShotSpread(RandomGenerator& random, float dispersion) {
  ShotDispersion s;
  // A sum of 3 gives half of dispersion. Swapping this line with the next would change the result
  // for the same generator state.
  s.x = (SumOfFour(random) * 0.5f - 1.0f) * dispersion;
  s.y = (SumOfFour(random) * 0.5f - 1.0f) * dispersion;
  return s;
}
