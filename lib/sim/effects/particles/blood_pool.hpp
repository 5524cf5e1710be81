#pragma once

// The pool of blood a dying soldier leaves on the ground: a splash (Slop) of the entity type
// "#slop" drawn with the scene's blood decal, added to the world's distributed entities.
//
// Main thread only.

#include "core/math/matrix4p.hpp"

class Slop;

// A pool at the transform (its orientation turns it on the ground), living `lifetime` seconds
// at the opacity (0..1), added to the world; null when the type makes no entity.
Slop* CreateBloodPool(const Matrix4P& transform, float lifetime, float opacity);

// Installs CreateBloodPool as the soldier's blood pool maker (start-up, with the effect kinds).
void InstallBloodPools();

// A footprint of the left or right foot at the transform on the ground: a splash of "#slop"
// drawn with the scene's footstep decal, of the size (m), living `lifetime` seconds, added to
// this machine's world only; null when it cannot be made.
Slop* CreateFootprint(const Matrix4P& transform, bool right, float size, float lifetime);

// Installs CreateFootprint as the soldier's footprint maker (start-up, with the effect kinds).
void InstallFootprints();
