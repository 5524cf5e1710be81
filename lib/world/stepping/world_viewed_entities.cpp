// The entities the player looks at or rides are brought up to the present before the frame is
// shown, whatever their step policy left pending.

#include "world/utilities/world_utilities.hpp"
#include "world/world.hpp"

namespace {

// The vehicle the player's person rides in, else the person.
Object* PlayerVehicle(const World& world) {
  Entity* person = world.GetPlayerPerson();
  if (!person) return nullptr;
  if (person->GetInVehicle() > 0 && person->GetInVehicleLink()) return person->GetInVehicleLink();
  return person;
}

}  // namespace

void World::StepViewedEntities() {
  for (Object* viewed : {GetCameraObject(), PlayerVehicle(*this)}) {
    if (!DynCast<Entity>(viewed)) continue;
    if (Entity* root = DynCast<Entity>(world_utils::AttachmentRoot(viewed))) root->StepAll(0.0f, 0);
  }
}

bool World::IsViewedOrAttached(const Object* object) const {
  return world_utils::InAttachmentChain(GetCameraObject(), object) ||
         world_utils::InAttachmentChain(PlayerVehicle(*this), object);
}
