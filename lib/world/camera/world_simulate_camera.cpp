// The world's camera step before the frame is placed: the camera shake ages its sources, and a
// running camera effect advances (its time runs out, its path moves on). World members; main
// thread only.

#include "world/camera/camera_effect.hpp"
#include "world/world.hpp"

void World::SimulateCamera(float step) {
  camShake_.Simulate(step);
  if (cameraEffect_) {
    cameraEffect_->Simulate(step);
    return;
  }
  // Otherwise the camera object steps its own view for the camera type in use (head turning,
  // recentring on LookCenter) while the game view has the input; objects keep no view state
  // of their own yet, so there is nothing to step.
}
