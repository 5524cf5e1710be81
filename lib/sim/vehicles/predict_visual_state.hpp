#pragma once

// PredictVisualState: where a simulated body will be at the end of a step. The vehicles test
// their contacts there before they move. Main thread only.

#include "core/containers/ref_count.hpp"
#include "entity/visual_state.hpp"

class Entity;

// A copy of the entity's current visual state with its transform extrapolated dt seconds
// ahead: the orientation turned by the entity's angular velocity (R' = R + dt (w x R), rebuilt
// orthonormal from its direction and up axes) about the model's centre of mass, the position
// moved by dt times the state's speed. Every other value is the current state's.
Ref<EntityVisualState> PredictVisualState(const Entity& entity, float dt);
// The same prediction written into `reuse`, which keeps its storage from step to step: a state
// of the current state's own class that nobody else holds is copied over, else `reuse` gets a
// new copy.
EntityVisualState& PredictVisualStateInto(const Entity& entity, float dt, Ref<EntityVisualState>& reuse);
