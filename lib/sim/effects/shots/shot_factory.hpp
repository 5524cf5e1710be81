#pragma once

// The shot factory: the shot entity of an ammunition's simulation kind. Every path that makes a
// shot comes here: the launch routines of armed entities and the vehicle-type bank's creation of
// an ammunition class by name (through the installed factory, sim/armed/ballistics/shot_launch.hpp), a peer's
// shot announcement, a mission's placed mines and the "createMine" command. Installed when the
// effects library registers its entity kinds.
//
// Main thread only.

#include "sim/armed/ballistics/shot_launch.hpp"

class AmmoType;
class Entity;
class EntityAI;
class MuzzleType;
class Shot;

// Shells make shells; missiles and rockets make missiles (steering toward the target); bullets
// make bullets (with the tracer asked for) and spread shots shotgun loads (opened by the
// muzzle's spread); illuminating shells make flares, smoke shells smoke shells, countermeasures
// decoys, night-vision markers marker shells, mines mines, pipe bombs and time bombs ("Time
// bomb no longer supported") pipe bombs. Other kinds, strokes and laser designators among them,
// make nothing ("Unsupported ammo type (type name ...)"). The type's model is held while the
// shot is built; the shot takes the landscape's next object id. The caller orients, places and
// lists it.
Shot* NewShot(Entity* parent, AmmoType* type, const MuzzleType* muzzle, EntityAI* target, bool hitsEnabled,
              bool tracer);
// The factory the launch routines call: the request's owner as parent, local as it says.
Entity* NewShot(const ShotRequest& request);
