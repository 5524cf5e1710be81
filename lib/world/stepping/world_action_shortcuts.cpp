// The player's action shortcuts without an action menu.

#include "world/stepping/world_action_shortcuts.hpp"

#include "app/input/input.hpp"
#include "armed/entity_ai.hpp"
#include "armed/ui_actions.hpp"
#include "world/world.hpp"

bool PerformActionShortcuts(World& world) {
  if (!world.IsUserInputEnabled() || !world.SimulationEnabled()) return false;
  auto* person = dynamic_cast<EntityAI*>(world.GetPlayerPerson());
  AIBrain* unit = person && person->IsLocal() ? person->PersonBrain() : nullptr;
  if (!unit) return false;
  UIActions actions;
  if (auto* vehicle = dynamic_cast<EntityAI*>(person->GetInVehicleLink())) vehicle->GetActions(actions, unit, true);
  person->GetActions(actions, unit, true);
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
