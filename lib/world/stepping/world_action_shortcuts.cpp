// The player's action shortcuts without an action menu.

#include "world/stepping/world_action_shortcuts.hpp"

#include "app/input/input.hpp"
#include "armed/entity_ai.hpp"
#include "armed/ui_actions.hpp"
#include "world/world.hpp"

namespace {
// How far around a soldier on foot entities are asked for their actions; a supplier serves
// within 40 m at most, a vehicle within its get-in radius.
constexpr float kNearRadius = 50.0f;
}  // namespace

bool PerformActionShortcuts(World& world) {
  if (!world.IsUserInputEnabled() || !world.SimulationEnabled()) return false;
  auto* person = dynamic_cast<EntityAI*>(world.GetPlayerPerson());
  AIBrain* unit = person && person->IsLocal() ? person->PersonBrain() : nullptr;
  if (!unit) return false;
  UIActions actions;
  auto* vehicle = dynamic_cast<EntityAI*>(person->GetInVehicleLink());
  if (vehicle) vehicle->GetActions(actions, unit, true);
  person->GetActions(actions, unit, true);
  if (!vehicle) {
    // On foot, the entities around him offer theirs (a crate its gear, a vehicle its seats);
    // each judges its own reach.
    const Vector3 at = person->Position();
    const auto near = [&](Entity* entity) {
      auto* other = dynamic_cast<EntityAI*>(entity);
      if (!other || other == person || (other->Position() - at).SquareSize() > kNearRadius * kNearRadius) return;
      other->GetActions(actions, unit, true);
    };
    world.GetVehicles().ForEach(near);
    world.GetSlowVehicles().ForEach(near);
    world.GetVerySlowVehicles().ForEach(near);
    world.GetFastVehicles().ForEach(near);
  }
  for (int i = 0; i < actions.Size(); i++) {
    const UIAction& entry = actions[i];
    if (entry.action.IsNull() || entry.shortcut == kNoUserAction) continue;
    if (!GInput().IsActionTriggered(entry.shortcut, true)) continue;
    const Ref<Action> action = entry.action;
    person->StartUIAction(*action, unit);
    return true;
  }
  return false;
}
