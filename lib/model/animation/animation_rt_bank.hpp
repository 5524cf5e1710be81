#pragma once

// The bank of run-time animations: one AnimationRT per key {file name (without case), skeleton,
// reversed, second flag}, created and registered when the search fails. Move graphs share their
// animations through it. The bank holds its animations until it is cleared (the soldier
// module's cache reset).
//
// Main thread only.

#include "core/containers/ref_count.hpp"

class AnimationRT;
class Skeleton;

namespace AnimationRTBank {
Ref<AnimationRT> New(const char* name, Skeleton* skeleton, bool reversed, bool secondFlag);
int Count();
// Drops every animation the bank holds.
void Clear();
}  // namespace AnimationRTBank
