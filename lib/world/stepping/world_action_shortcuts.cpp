// The player's action shortcuts and action menu.

#include "world/stepping/world_action_shortcuts.hpp"

#include <string>
#include <utility>
#include <vector>

#include "app/input/input.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "config/strings/stringtable.hpp"
#include "core/strings/rstring.hpp"
#include "ingame_ui/action_menu.hpp"
#include "ingame_ui/radio_menu.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/entity_ai.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

namespace {
// How far around a soldier on foot entities are asked for their actions; a supplier serves
// within 40 m at most, a vehicle within its get-in radius.
constexpr float kNearRadius = 50.0f;

// A key of the menu that went down this frame (the press is taken).
bool MenuKey(const char* name) {
  const UserAction action = FindUserAction(name);
  return action != kNoUserAction && GInput().IsActionTriggered(action, true);
}

// The selected row's text, or empty.
std::string SelectedText(const ActionMenu& menu) {
  const int row = menu.SelectedRow();
  return row >= 0 ? menu.Entries()[static_cast<size_t>(row)].text : std::string();
}
}  // namespace

bool CollectPlayerActions(World& world, UIActions& actions, EntityAI*& person, AIBrain*& unit) {
  person = nullptr;
  unit = nullptr;
  if (!world.IsUserInputEnabled() || !world.SimulationEnabled()) return false;
  auto* player = dynamic_cast<EntityAI*>(world.GetPlayerPerson());
  AIBrain* brain = player && player->IsLocal() ? player->PersonBrain() : nullptr;
  if (!brain) return false;
  person = player;
  unit = brain;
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
  return true;
}

bool PerformActionShortcuts(World& world) {
  UIActions actions;
  EntityAI* person = nullptr;
  AIBrain* unit = nullptr;
  if (!CollectPlayerActions(world, actions, person, unit)) return false;
  for (int i = 0; i < actions.Size(); i++) {
    const UIAction& entry = actions[i];
    if (entry.action.IsNull() || entry.shortcut == kNoUserAction) continue;
    if (!GInput().IsActionTriggered(entry.shortcut, true)) continue;
    const Ref<Action> action = entry.action;
    action->fromGUI = true;
    person->StartUIAction(*action, unit);
    return true;
  }
  return false;
}

bool StepActionMenu(World& world, ActionMenu& menu) {
  menu.SetTime(static_cast<float>(GWorldTimes.uiTime) * 0.001f);
  UIActions actions;
  EntityAI* person = nullptr;
  AIBrain* unit = nullptr;
  if (!CollectPlayerActions(world, actions, person, unit)) {
    menu.SetEntries({});
    return false;
  }
  const bool previous = MenuKey("PrevAction"), next = MenuKey("NextAction"), choose = MenuKey("Action");
  // The rows are made again only when a menu key went down (the texts are asked for then, not
  // every frame the menu stays open).
  if (!previous && !next && !choose) return false;
  std::vector<ActionMenuEntry> entries;
  for (int i = 0; i < actions.Size(); i++) {
    const UIAction& entry = actions[i];
    EntityAI* target = entry.action ? entry.action->GetTarget() : nullptr;
    if (!target) continue;
    std::string text = target->ActionMenuText(*entry.action, unit);
    if (text.empty()) continue;
    entries.push_back({std::move(text), entry.priority, i});
  }
  const bool wasOpen = menu.IsOpen();
  const std::string wasSelected = SelectedText(menu);
  menu.SetEntries(std::move(entries));
  const ActionMenuEntry* chosen = nullptr;
  if (previous) menu.Previous();
  if (next) menu.Next();
  if (choose) chosen = menu.Choose();
  if (chosen) {
    const Ref<Action> action = actions[chosen->index].action;
    LogMessage("Action menu starts %s", chosen->text.c_str());
    action->fromGUI = true;
    person->StartUIAction(*action, unit);
    return true;
  }
  if (menu.IsOpen() && (!wasOpen || SelectedText(menu) != wasSelected)) {
    LogMessage("Action menu shows %d actions, %s selected", static_cast<int>(menu.Entries().size()),
               SelectedText(menu).c_str());
  }
  return false;
}

void CollectRadioItems(World& world, std::vector<RadioMenuItem>& items) {
  items.clear();
  if (!world.IsUserInputEnabled() || !world.SimulationEnabled()) return;
  auto* player = dynamic_cast<EntityAI*>(world.GetPlayerPerson());
  AIBrain* brain = player && player->IsLocal() ? player->PersonBrain() : nullptr;
  const AIGroup* group = brain ? brain->GetGroup() : nullptr;
  if (!group || group->GetLeader() != brain) return;
  // Visited from the last trigger to the first: the first one of a channel gives its text.
  const AutoArray<SoftLink<Object>>& sensors = GAIModuleTables().sensorsMap;
  for (int i = sensors.Size() - 1; i >= 0; i--) {
    const auto* trigger = dynamic_cast<const Detector*>(sensors[i].GetLink());
    if (!trigger || RadioMenu::KeyOf(trigger->GetActivationBy()) < 0) continue;
    if (trigger->IsActive() && !trigger->IsRepeating()) continue;
    const char* text = trigger->GetText().CStr();
    if (CompareNoCase(text, "null") == 0) continue;
    std::string shown = text[0] == '@' ? std::string(LocalizeStringRef(text).CStr()) : std::string(text);
    if (shown.empty()) shown = RadioMenu::ChannelName(trigger->GetActivationBy());
    items.insert(items.begin(), RadioMenuItem{trigger->GetActivationBy(), std::move(shown)});
  }
}

int StepRadioMenu(World& world, RadioMenu& menu) {
  std::vector<RadioMenuItem> items;
  CollectRadioItems(world, items);
  menu.SetItems(std::move(items));
  if (menu.Items().empty()) return 0;
  InputDeviceState& keys = GInput().state;
  const bool wasOpen = menu.IsOpen();
  for (int key = RadioMenu::kFirstNumberKey; key <= RadioMenu::kBackKey; key++) {
    if (!keys.keys[key].pressed || (key > RadioMenu::kOpenKey && key != RadioMenu::kBackKey)) continue;
    const bool open = menu.IsOpen();
    const int activation = menu.PressKey(key);
    // A key the menu took is not seen again this frame.
    if (activation != 0 || open != menu.IsOpen()) keys.keys[key].pressed = false;
    if (activation == 0) continue;
    LogMessage("Radio %s called", RadioMenu::ChannelName(activation));
    ActivateRadioTriggers(activation);
    return activation;
  }
  if (menu.IsOpen() && !wasOpen) LogMessage("Radio menu shows %d channels", static_cast<int>(menu.Items().size()));
  return 0;
}
