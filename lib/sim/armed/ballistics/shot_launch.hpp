#pragma once

// What the launch routines of armed entities (entity_ai_fire.cpp) share: the request a shot
// entity is made from and the factory that makes it (the shots library installs it when it
// starts; without one no shot is made), the tracer rule of a magazine and the bell-shaped
// dispersion of a fire mode.
//
// Main thread only.

class AmmoType;
class Entity;
class EntityAI;
class EntityAIFull;
class MuzzleType;
class RandomGenerator;

// One shot to make: who fired it (null for shots made by the type bank's creation functions),
// its ammunition, the weapon slot, the firing muzzle (its spread opens a shotgun load), the
// target (missiles and countermeasures), whether this machine simulates it, whether its hits
// damage and raise events (shells and bullets), and whether it shows a tracer.
struct ShotRequest {
  EntityAIFull* owner = nullptr;
  AmmoType* ammo = nullptr;
  int slot = -1;
  const MuzzleType* muzzle = nullptr;
  EntityAI* target = nullptr;
  bool local = true;
  bool hitsEnabled = true;
  bool tracer = false;
};

// Makes the shot entity of the ammunition's simulation kind; null when it cannot.
using ShotFactory = Entity* (*)(const ShotRequest& request);
// Installs the factory; the previous one.
ShotFactory SetShotFactory(ShotFactory factory);
// A new shot through the installed factory; null without one or when it refuses.
Entity* CreateShot(const ShotRequest& request);

// Tells a missile of a countermeasure: `count` countermeasures of its target are in the air (the
// shots library installs it with the factory; without one missiles ignore countermeasures).
using CounterMeasureHandler = void (*)(Entity* missile, Entity* countermeasure, int count);
CounterMeasureHandler SetCounterMeasureHandler(CounterMeasureHandler handler);
void DecoyMissile(Entity* missile, Entity* countermeasure, int count);

// Whether the round fired with `count` rounds in the magazine (before the shot) is a tracer:
// the last `lastRoundsTracer` rounds always are; before them every `tracersEvery`-th round
// counted back from the last of them (none when tracersEvery is below 1).
bool IsTracerRound(int count, int lastRoundsTracer, int tracersEvery);

// The spread of one shot: x and y, each (the sum of four uniform draws x 0.5 - 1) x dispersion,
// a bell-shaped value in [-dispersion, dispersion); x is drawn first.
struct ShotDispersion {
  float x = 0.0f;
  float y = 0.0f;
};
ShotDispersion DrawShotSpread(RandomGenerator& random, float dispersion);
