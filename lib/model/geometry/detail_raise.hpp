#pragma once

// The needed detail of a texture is raised from the drawing-preparation workers, which share
// the texture: the value only ever grows, kept without a lock by a compare-and-exchange loop.
// The caller queues the texture for loading only on the first raise.
//
// Any thread; the value must be a float that every thread reaches only through this function
// (or after the workers are done).

// Raises a shared value to numerator / denominator (the largest float for a denominator not
// above 0) when that is larger, without a lock; true when this call raised it.
bool RaiseDetailAtomic(float* value, float numerator, float denominator);
