// The screen post effects of the sight the player looks through.

#include "render_base/engine.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

namespace {
OpticsPostEffectFunctions GDefaultOpticsFunctions;
}  // namespace

OpticsPostEffectFunctions* GOpticsPostEffectFunctions = &GDefaultOpticsFunctions;

void World::UpdateOpticsPostEffects(bool allowed) {
  WorldFrameState& frame = Frame();
  if (!allowed) frame.postEffects.DestroyAll(engine_);
  // The effects are asked of the person of the camera object's effective brain, through its
  // optics context in its vehicle.
  const AIBrain* brain = GetEffectiveBrain(GetCameraObject());
  const Entity* person = brain ? brain->GetPerson() : nullptr;
  if (!person) {
    frame.postEffects.DestroyAll(engine_);
    return;
  }
  const Entity* vehicle = brain->GetVehicle();
  if (!vehicle) return;
  OpticsPostEffectFunctions& optics = *GOpticsPostEffectFunctions;
  const int context = optics.OpticsContext(*person, *vehicle);
  if (context < 0 || !engine_) return;
  // The request array is kept from frame to frame so that a sight asking every frame costs
  // no allocation.
  AutoArray<PostEffectRequest>& requests = frame.postEffectRequests;
  requests.Resize(0);
  if (optics.PostEffectRequests(*person, context, requests) && requests.Size() > 0) {
    frame.postEffects.Apply(*engine_, requests.Data(), requests.Size(), GWorldTimes.gameTime);
  } else {
    frame.postEffects.EnableAll(*engine_, false);
  }
}
