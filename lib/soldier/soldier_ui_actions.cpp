// A soldier performing a user action: the action's move is played with a context whose action
// point carries the action out (through the user-action or gear activity); the queries of what
// he has pending.

#include "ai/ai_brain.hpp"
#include "armed/magazine_type.hpp"
#include "armed/supply.hpp"
#include "armed/ui_actions.hpp"
#include "armed/weapon_types.hpp"
#include "soldier/soldier.hpp"
#include "soldier/soldier_activities.hpp"
#include "soldier/soldier_names.hpp"

namespace {

// The kinds a soldier plays as "PutDown".
bool PutsDown(UIActionType type) {
  switch (type) {
  case ATRepair: case ATRefuel: case ATRearm: case ATUseWeapon: case ATTakeWeapon: case ATTakeDropWeapon:
  case ATTakeMagazine: case ATTakeDropMagazine: case ATHideBody: case ATStartTimer: case ATSetTimer:
  case ATDeactivate: case ATFireInflame: case ATFirePutDown: case ATDropWeapon: case ATPutWeapon:
  case ATDropMagazine: case ATPutMagazine: case ATTakeMine: case ATDeactivateMine: case ATUseMagazine:
  case ATTakeBag: case ATAddBag: case ATDisAssemble:
    return true;
  default:
    return false;
  }
}

// The user-action kinds that keep the player's input waiting.
bool BlocksInput(int32_t type) {
  return type == ATTakeWeapon || type == ATTakeDropWeapon || type == ATTakeMagazine || type == ATTakeDropMagazine ||
         type == ATGear || type == ATOpenBag;
}

}  // namespace

Ref<ActionContextUIAction> Man::StartUIActionContext(const Action& action) {
  auto* activity = new ActivityUIAction(action);
  AddActivity(activity);
  return Ref<ActionContextUIAction>(new ActionContextUIAction(activity, ActionContextBase::kUserAction, action.GetType()));
}

Ref<ActionContextUIAction> Man::StartGearContext(const Action& action) {
  auto* activity = new ActivityGear(action.GetTarget(), action.GetType());
  AddActivity(activity);
  return Ref<ActionContextUIAction>(new ActionContextUIAction(activity, ActionContextBase::kUserAction, action.GetType()));
}

void Man::StartUIAction(const Action& action, AIBrain* unit) {
  const UIActionType type = action.GetType();
  // A soldier whose graph has no move for the action still performs it (the context is
  // carried out at once).
  if (PutsDown(type)) {
    PlayAction(ManActPutDown, StartUIActionContext(action).GetRef(), true);
    return;
  }
  switch (type) {
  case ATDropBag:
  case ATPutBag:
  case ATAssemble:
    // Without a bag there is nothing to do.
    if (HasBackpack()) PlayAction(ManActPutDown, StartUIActionContext(action).GetRef(), true);
    return;
  case ATTakeFlag:
  case ATReturnFlag: {
    // At a flag pole he reaches up; from a body he bends down.
    const EntityAI* target = action.GetTarget();
    const bool pole = target && target->GetEntityType() && !target->GetEntityType()->IsPersonType();
    PlayAction(pole ? ManActTakeFlag : ManActPutDown, StartUIActionContext(action).GetRef(), true);
    return;
  }
  case ATLadderUp:
  case ATLadderOnUp:
    PlayAction(ManActLadderOnUp, StartUIActionContext(action).GetRef(), true);
    return;
  case ATLadderDown:
  case ATLadderOnDown:
    PlayAction(ManActLadderOnDown, StartUIActionContext(action).GetRef(), true);
    return;
  case ATLadderOff:
    EntityAI::StartUIAction(action, unit);
    PlayAction(ManActLadderOff);
    return;
  case ATGear:
  case ATOpenBag:
    PlayAction(ManActGear, StartGearContext(action).GetRef(), true);
    return;
  default:
    EntityAI::StartUIAction(action, unit);
    return;
  }
}

ActionContextBase* Man::GetPendingActionContext() const {
  if (ActionContextBase* c = MovesBlend().primary.move.context.GetRef()) return c;
  if (ActionContextBase* c = Moves().GetExternalMove().context.GetRef()) return c;
  for (int i = 0; i < queuedMoves_.Size(); i++) {
    if (ActionContextBase* c = queuedMoves_[i].context.GetRef()) return c;
  }
  return nullptr;
}

bool Man::HasBlockingAction() const {
  const AIBrain* brain = PersonBrain();
  if (IsDead() || !brain || !brain->IsPlayer() || !brain->IsFreeSoldier()) return false;
  const ActionContextBase* context = GetPendingActionContext();
  if (!context) return false;
  if (context->function == ActionContextBase::kGetIn || context->function == ActionContextBase::kFireSlot) return true;
  const auto* ui = dynamic_cast<const ActionContextUIAction*>(context);
  return context->function == ActionContextBase::kUserAction && ui && BlocksInput(ui->actionType);
}

void Man::PlayPutDownEnd() { PlayAction(ManActPutDownEnd); }

namespace {

// The one take action a body offers the taker: none when more than one weapon or magazine type
// could be taken.
void AddBodyTakeAction(Man& body, Person& taker, UIActions& actions) {
  const WeaponsState& gear = body.GetWeapons();
  const WeaponType* weapon = nullptr;
  bool weaponDrops = false;
  for (const Ref<WeaponType>& w : gear.weapons) {
    std::vector<Ref<WeaponType>> drop;
    if (!w || w->scope <= 1 || !taker.CanTakeWeapon(w.GetRef(), drop)) continue;
    if (weapon) return;  // a second one: no take action at all
    weapon = w.GetRef();
    weaponDrops = !drop.empty();
  }
  const Magazine* magazine = nullptr;
  bool magazineDrops = false;
  for (size_t i = 0; i < gear.magazines.size(); i++) {
    const Magazine* m = gear.magazines[i].GetRef();
    const MagazineType* type = m ? m->GetType() : nullptr;
    if (!type) continue;
    // Each type once, by its fullest magazine.
    bool seen = false;
    const Magazine* fullest = m;
    for (size_t j = 0; j < gear.magazines.size(); j++) {
      const Magazine* o = gear.magazines[j].GetRef();
      if (!o || o->GetType() != type) continue;
      if (j < i) seen = true;
      if (o->GetAmmo() > fullest->GetAmmo()) fullest = o;
    }
    if (seen) continue;
    std::vector<Ref<Magazine>> drop;
    if (type->scope <= 1 || fullest->GetAmmo() <= 0 || !taker.CanUseMagazineType(type) ||
        !taker.CanTakeMagazine(type, drop)) {
      continue;
    }
    if (weapon || magazine) return;
    magazine = fullest;
    magazineDrops = !drop.empty();
  }
  const Vector3 point = Supply::SupplyPoint(body);
  if (weapon) {
    UIAction& entry =
        actions.Add(new ActionWeapon(weaponDrops ? ATTakeDropWeapon : ATTakeWeapon, &body, weapon->GetName()));
    entry.priority += Supply::TakePriority(weapon, weapon->value);
    entry.position = point;
  } else if (magazine) {
    const MagazineType* type = magazine->GetType();
    // The bonus of the taker's first weapon whose muzzle takes the type.
    const WeaponType* user = nullptr;
    for (const Ref<WeaponType>& w : taker.GetWeapons().weapons) {
      for (const Ref<MuzzleType>& muzzle : w ? w->muzzles : AutoArray<Ref<MuzzleType>>()) {
        if (!user && muzzle && muzzle->CanUseMagazine(type)) user = w.GetRef();
      }
    }
    UIAction& entry = actions.Add(
        new ActionMagazineType(magazineDrops ? ATTakeDropMagazine : ATTakeMagazine, &body, type->GetName()));
    entry.priority += Supply::TakePriority(user, type->value);
    entry.position = point;
  }
}

}  // namespace

void Man::GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) {
  // 1. A body being hidden offers nothing.
  if (hideBody > 0.0f) return;
  // 2. The armed entity's actions, unless he asks for himself from a vehicle.
  const bool ownSeated = unit && unit == PersonBrain() && !unit->IsFreeSoldier();
  if (!ownSeated) Person::GetActions(actions, unit, forPlayer);
  if (!unit) return;
  auto* taker = dynamic_cast<Person*>(unit->GetPerson());
  // 3. Served by his supply, he offers only the player more.
  const EntityAI* customer = GetSupplying();
  if (customer && customer != taker && !unit->IsPlayer()) return;
  if (!IsDead() || !taker) return;
  // 4. The body.
  if (!Supply::IsInRange(*this, *taker, forPlayer)) return;
  const Vector3 point = Supply::SupplyPoint(*this);
  const WeaponsState& gear = GetWeapons();
  if (unit->IsFreeSoldier() && !taker->IsActionInProgress(ActionContextBase::kLoadMagazine)) {
    const ManType* type = GetManType();
    if (!gear.weapons.empty() || !gear.magazines.empty() || (type && type->_weaponSlots != 0)) {
      actions.Add(new ActionBasic(ATGear, this)).position = point;
    }
    const auto* bag = dynamic_cast<const EntityAI*>(gear.backpack.GetRef());
    if (bag && bag->HasSupply()) actions.Add(new ActionBasic(ATOpenBag, this)).position = point;
    AddBodyTakeAction(*this, *taker, actions);
  }
  const auto* takerMan = dynamic_cast<const Man*>(taker);
  const ManType* takerType = takerMan ? takerMan->GetManType() : nullptr;
  if (hideBodyWanted == 0.0f && takerType && takerType->canHideBodies) {
    actions.Add(new ActionBasic(ATHideBody, this)).position = point;
  }
}
