// The screen post effects of the sight the player looks through.

#include "render/engine.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/world.hpp"

void World::UpdateOpticsPostEffects(bool allowed) {
  WorldFrameState& frame = Frame();
  if (!allowed) frame.postEffects.DestroyAll(engine_);
  // The effects are asked of the person of the camera object's effective brain, through its
  // optics context in its vehicle. The world holds no brains yet, so there is never a person
  // and every effect goes, as for a camera object without a brain.
  frame.postEffects.DestroyAll(engine_);
}
