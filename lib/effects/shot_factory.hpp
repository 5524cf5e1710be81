#pragma once

// The shot factory: the shot entity of an ammunition's simulation kind, as the launch routines
// of armed entities ask for it (armed/shot_launch.hpp) and as a peer's shot announcement needs
// it. Installed when the effects library registers its entity kinds.
//
// Main thread only.

#include "armed/shot_launch.hpp"

// Shells make shells; missiles and rockets make missiles (steering toward the request's target);
// bullets and spread shots make bullets (with the tracer asked for); illuminating shells make
// flares, smoke shells smoke shells, night-vision markers marker shells, mines mines, pipe bombs
// and time bombs pipe bombs; countermeasures fly as plain shells. Strokes and laser designators
// make nothing ("Unsupported ammo type (type name ...)"). The shot's parent is the request's
// owner; it is local when the request says so and takes the landscape's next object id.
Entity* NewShot(const ShotRequest& request);
