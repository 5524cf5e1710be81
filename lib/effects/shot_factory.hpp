#pragma once

// The shot factory: the shot entity of an ammunition's simulation kind, as the launch routines
// of armed entities ask for it (armed/shot_launch.hpp). Installed when the effects library
// registers its entity kinds.
//
// Main thread only.

#include "armed/shot_launch.hpp"

// Shells, flares, smoke, markers, bombs, mines and countermeasures make shells; bullets and
// spread shots make bullets (with the tracer asked for); missiles and rockets make plain shots;
// strokes and laser designators make nothing. The shot is local when the request says so.
Entity* NewShot(const ShotRequest& request);
