#pragma once

// The needed detail of a texture is raised from the drawing threads, which share the texture:
// the value only ever grows until the texture bank's flush takes it, kept without a lock by a
// compare-and-exchange loop. The caller queues the texture for loading when a raise succeeds.
//
// Any thread; the value must be reached by every thread only through atomic operations.

#include <atomic>

// Raises a shared value c to q = numerator / denominator (the largest float for a denominator
// not above 0) while numerator > denominator x c and q is above c, without a lock; true when
// this call changed it.
bool RaiseDetailAtomic(std::atomic<float>& value, float numerator, float denominator);
