// The player's weapon on foot: the default action fires the selected weapon.

#include "world/stepping/world_player_fire.hpp"

#include "app/input/input.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "world/world.hpp"

namespace {
// Charges and mines are laid, not fired.
bool IsLaid(const AmmoType* ammo) {
  return ammo && (ammo->simulation == AmmoShotTimeBomb || ammo->simulation == AmmoShotPipeBomb ||
                  ammo->simulation == AmmoShotMine);
}
}  // namespace

bool StepPlayerFire(World& world) {
  static const UserAction kDefaultAction = FindUserAction("DefaultAction");
  AbstractUI* ui = world.GetInGameUI();
  if (kDefaultAction == kNoUserAction || !ui) return false;
  Input& input = GInput();
  // A press is due once: when the key goes down, or, for a press and release within one step,
  // when its click comes (a click stays up for a while after the release: it is not a new
  // press). Read every step, whether or not the weapon can fire.
  AbstractUI::FireKey& key = ui->GetFireKey();
  const bool held = input.IsActionActive(kDefaultAction);
  const bool clicked = input.IsActionTriggered(kDefaultAction, true);
  bool pressed = false;
  if (held && !key.held) {
    pressed = true;
  } else if (clicked && !held && !key.served) {
    pressed = true;
  }
  if (pressed) key.served = true;
  if (!held && !clicked) key.served = false;
  key.held = held;

  if (!world.IsUserInputEnabled() || world.GetCameraEffect()) return false;
  auto* person = dynamic_cast<EntityAIFull*>(world.GetPlayerPerson());
  if (!person || !person->IsLocal() || person->GetInVehicleLink() || person->IsDead() || person->IsDestroyed()) {
    return false;
  }
  AIBrain* unit = person->PersonBrain();
  if (!unit || !unit->IsAlive()) return false;
  TurretContext context;
  if (!person->GetPrimaryGunnerTurret(context) || !context.weapons) return false;
  WeaponsState& weapons = *context.weapons;
  const int slot = weapons.CheckSlot(weapons.currentWeapon);
  const MagazineSlot* selected = weapons.Slot(slot);
  if (!selected) return false;
  // Held, an automatic mode keeps firing.
  const bool automatic = selected->weaponMode && selected->weaponMode->autoFire;
  if (!pressed && !(automatic && held)) return false;
  const Magazine* magazine = selected->magazine.GetRef();
  const MagazineType* type = magazine ? magazine->GetType() : nullptr;
  if (type && IsLaid(type->ammo.GetRef())) {
    const Ref<Action> action(new ActionMagazine(ATUseMagazine, person, person, magazine->creator, magazine->id));
    action->fromGUI = true;
    person->StartUIAction(*action, unit);
    return true;
  }
  Object* locked = ui->GetLockedTarget();
  return person->FireWeapon(context, slot, dynamic_cast<Entity*>(locked));
}
