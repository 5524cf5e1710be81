#pragma once

// Who holds the lock a driver stops for: a vehicle with a living driver that has just stopped
// (a short stop, see AILocker) will drive on by itself, so the driver behind it waits for it; a
// wreck, an empty vehicle, one without a living driver, or one that has stood on long after it
// last moved, stays, and once the lock wait is over the driver goes round it (PlanLockDetour).
//
// Main thread, inside the AI step.

#include "armed/path_following.hpp"

// Whether a lock of the locked stretch of the path ahead of parameter t (the stretch the way
// round would pass: from the first locked point within kLockDetourReach metres to the last one
// before a free run of 2 x radius + 2 m) is a short stop against the driver. No cache: false.
bool LockAheadIsAShortStop(const Path& path, float t, const PathLocks& locks, float radius);

// How far ahead along the path a lock is looked for, and how far the stretch is followed.
inline constexpr int kLockDetourReach = 80;
inline constexpr int kLockDetourSamples = 120;
