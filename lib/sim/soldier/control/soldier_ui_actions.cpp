// A soldier performing a user action: the action's move is played with a context whose action
// point carries the action out (through the user-action or gear activity); the queries of what
// he has pending.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/report_file.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/soldier/control/soldier_ui_actions_talk.hpp"
#include "sim/soldier/face/soldier_names.hpp"
#include "sim/soldier/gear/soldier_charges.hpp"
#include "sim/soldier/moves/moves_type_man.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// The kinds a soldier plays as "PutDown".
bool PutsDown(UIActionType type) {
  // ATDropBag, ATPutBag and ATAssemble also end in the put-down move but are left out here,
  // because StartUIAction first checks that he carries a bag. A kind listed here never reaches the
  // switch in StartUIAction, so it must not need a case of its own there.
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
  // Compared with the actionType that the two context makers below copy from the action. Other
  // put-down kinds, such as hiding a body, play the same move without holding the input back.
  return type == ATTakeWeapon || type == ATTakeDropWeapon || type == ATTakeMagazine || type == ATTakeDropMagazine ||
         type == ATGear || type == ATOpenBag;
}

}  // namespace

// Registers an activity that holds the action and ties a new context to it. The function
// kUserAction and the kind stored in the context are what HasBlockingAction reads later. Each call
// adds another activity, so call it only once the move is really going to be requested.
Ref<ActionContextUIAction> Man::StartUIActionContext(const Action& action) {
  auto* activity = new ActivityUIAction(action);
  AddActivity(activity);
  return Ref<ActionContextUIAction>(new ActionContextUIAction(activity, ActionContextBase::kUserAction, action.GetType()));
}

// Unlike the user-action activity, the gear activity gets just the target and the kind, so nothing
// else the action carries reaches it.
Ref<ActionContextUIAction> Man::StartGearContext(const Action& action) {
  auto* activity = new ActivityGear(action.GetTarget(), action.GetType());
  AddActivity(activity);
  return Ref<ActionContextUIAction>(new ActionContextUIAction(activity, ActionContextBase::kUserAction, action.GetType()));
}

// An action goes one of three ways: a move with a context that carries it out later, the entity's
// own handling at once, or both for leaving a ladder. The unit matters just to the entity's
// handling; the contexts do not carry it.
void Man::StartUIAction(const Action& action, AIBrain* unit) {
  const UIActionType type = action.GetType();
  // A soldier whose graph has no move for the action still performs it (the context is
  // carried out at once).
  if (PutsDown(type)) {
    // The returned Ref is a temporary that lives to the end of this statement, so the raw pointer
    // holds for the whole call; whatever keeps the context longer needs a reference of its own.
    PlayAction(ManActPutDown, StartUIActionContext(action).GetRef(), true);
    return;
  }
  switch (type) {
  case ATDropBag:
  case ATPutBag:
  case ATAssemble:
    // Without a bag there is nothing to do.
    if (HasBackpack()) PlayAction(ManActPutDown, StartUIActionContext(action).GetRef(), true);
    // Returns even without a bag, so the request is dropped here and does not fall through to the
    // entity's handling.
    return;
  case ATTakeFlag:
  case ATReturnFlag: {
    // At a flag pole he reaches up; from a body he bends down.
    const EntityAI* target = action.GetTarget();
    // A missing target or one without an entity type does not count as a pole, so he then bends
    // down as he would at a body.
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
    // The reverse of the other moves: the action takes effect first and the move follows without a
    // context. Leaving a ladder therefore adds no pending context for HasBlockingAction to find.
    EntityAI::StartUIAction(action, unit);
    PlayAction(ManActLadderOff);
    return;
  case ATGear:
  case ATOpenBag:
    // Seated in a vehicle he plays no move: the gear opens at once.
    if (GetInVehicleLink()) {
      EntityAI::StartUIAction(action, unit);
      return;
    }
    // Both gear kinds are in BlocksInput, so on foot the player's input waits while this context
    // is the pending one.
    PlayAction(ManActGear, StartGearContext(action).GetRef(), true);
    return;
  default:
    EntityAI::StartUIAction(action, unit);
    return;
  }
}

// Looks at the playing move first, then the external move, then the queue from its front, and
// returns the first context found. The pointer is not owning: it is good while the move that holds
// the context keeps it.
ActionContextBase* Man::GetPendingActionContext() const {
  if (ActionContextBase* c = MovesBlend().primary.move.context.GetRef()) return c;
  if (ActionContextBase* c = Moves().GetExternalMove().context.GetRef()) return c;
  for (int i = 0; i < queuedMoves_.Size(); i++) {
    if (ActionContextBase* c = queuedMoves_[i].context.GetRef()) return c;
  }
  return nullptr;
}

// Judges just the one context GetPendingActionContext returns. While the playing move carries a
// hide-body context, for example, the answer is false whatever waits in the queue.
bool Man::HasBlockingAction() const {
  const AIBrain* brain = PersonBrain();
  // Input is held back for a living player on foot; the dead, the seated, soldiers without a brain
  // and those the computer runs answer false before any context is looked up.
  if (IsDead() || !brain || !brain->IsPlayer() || !brain->IsFreeSoldier()) return false;
  const ActionContextBase* context = GetPendingActionContext();
  if (!context) return false;
  // These two functions block by themselves. kUserAction covers blocking and non-blocking kinds
  // alike, so it also needs the stored kind below.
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
    // The drop list is declared inside the loop so that each candidate starts with an empty one;
    // if the check fills it, the entry becomes the take-and-drop kind.
    if (!w || w->scope <= 1 || !taker.CanTakeWeapon(w.GetRef(), drop)) continue;
    // Two weapons of the same type count as two here, whereas magazines of one type are merged
    // below.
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
    // With magazines of 5, 30 and 12 rounds of one type, the first pass picks the 30-round one;
    // the second and third find an earlier match at index 0, set seen and are skipped. On equal
    // rounds the earlier magazine stays.
    const Magazine* fullest = m;
    for (size_t j = 0; j < gear.magazines.size(); j++) {
      const Magazine* o = gear.magazines[j].GetRef();
      if (!o || o->GetType() != type) continue;
      if (j < i) seen = true;
      if (o->GetAmmo() > fullest->GetAmmo()) fullest = o;
    }
    if (seen) continue;
    std::vector<Ref<Magazine>> drop;
    // Testing the fullest is enough to rule out a type: if it has no rounds, no other magazine of
    // that type has any. A rejected type does not count towards the limit of one.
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
      // A null weapon yields an empty array, so the loop body is skipped. The range-for keeps that
      // temporary alive for the length of the loop.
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

namespace {

// Charges are touched off within this distance, and timed, deactivated and picked up within
// the near one (m).
constexpr float kTouchOffRange = 300.0f;
// Compared as squares, 9 here and 90000 for touching off, which spares the root. GetActions uses
// the near range for talking and for opening a friend's bag too, so changing it moves those as
// well.
constexpr float kNearChargeRange = 3.0f;

// The first weapon he holds with any of the type bits.
const WeaponType* HeldWeapon(const WeaponsState& gear, int bits) {
  // The bits are a mask tested against the weapon's type: callers pass 1 for the primary weapon, 2
  // for the hand gun, and 4 as a last choice. Among several matches the order of the weapon list
  // decides.
  for (const Ref<WeaponType>& w : gear.weapons) {
    if (w && (w->type & bits) != 0) return w.GetRef();
  }
  return nullptr;
}

// Null for a soldier without a brain or a group, so callers must test the result before asking
// about sides.
const AICenter* CenterOf(const AIBrain* brain) {
  return brain && brain->GetGroup() ? brain->GetGroup()->GetCenter() : nullptr;
}

void AddAt(UIActions& actions, Action* action, const Vector3& position) { actions.Add(action).position = position; }

}  // namespace

// Needs a non-null unit that is his own brain, alive and on foot; GetActions checks all of this
// before the call.
void Man::AddOwnActions(UIActions& actions, AIBrain* unit) {
  const Vector3 point = Supply::SupplyPoint(*this);
  const WeaponsState& gear = GetWeapons();
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  const int posture = state ? CurrentUpDegree(*state) : moves_.GetDefaultUpDegree();
  // Posture stands in for where the weapon is: exactly ManPosStand reads as on his back, lower
  // values as in hand. A higher posture gets neither the on-back nor the in-hand entry.
  const bool onBack = posture == ManPosStand;
  // The weapon in hand or on his back, and the hand gun.
  if (unit->IsPlayer()) {
    // The hand gun counts when it is the one in use; otherwise, or if none is found, the choice
    // falls to type bit 1 and then to bit 4.
    const WeaponType* weapon = handGun ? HeldWeapon(gear, 2) : nullptr;
    if (!weapon) weapon = HeldWeapon(gear, 1);
    if (!weapon) weapon = HeldWeapon(gear, 4);
    if (weapon && posture < ManPosStand && GetActionMove(ManActStand).move >= 0 && CanPutWeaponOnBack()) {
      AddAt(actions, new ActionWeapon(ATWeaponOnBack, this, weapon->GetName()), point);
    } else if (weapon && onBack) {
      AddAt(actions, new ActionWeapon(ATWeaponInHand, this, weapon->GetName()), point);
    }
    const WeaponType* primary = HeldWeapon(gear, 1);
    const WeaponType* pistol = HeldWeapon(gear, 2);
    // Each entry names the weapon he would change to, the primary one when putting the hand gun
    // away. GetActionText checks that the same weapon is still held.
    if (handGun && primary) {
      AddAt(actions, new ActionWeapon(onBack ? ATHandGunOffStand : ATHandGunOff, this, primary->GetName()), point);
    } else if (!handGun && pistol) {
      AddAt(actions, new ActionWeapon(onBack ? ATHandGunOnStand : ATHandGunOn, this, pistol->GetName()), point);
    }
  }
  // The lasers and lights of the units the player selected: capable when the selected muzzle
  // has a laser range or a light; on or off by the first of them with either switched on.
  AutoArray<AIBrain*> selected;
  // For a computer-run soldier the list stays empty, so no laser or light entry follows.
  if (unit->IsPlayer()) GArmedViewServices().PlayerSelectedUnits(selected);
  bool laserCapable = false, lightCapable = false, laserOn = false, lightOn = false;
  for (int i = 0; i < selected.Size(); i++) {
    const Man* man = selected[i] ? dynamic_cast<const Man*>(selected[i]->GetPerson()) : nullptr;
    const MagazineSlot* slot = man ? man->GetWeapons().CurrentSlot() : nullptr;
    const MuzzleType* muzzle = slot ? slot->muzzle.GetRef() : nullptr;
    if (!muzzle) continue;
    laserCapable = laserCapable || muzzle->irDistance > 0.0f;
    lightCapable = lightCapable || muzzle->flashLight;
    // Both states come from this one man and the scan ends. If the first has his laser on and the
    // second his light, the entry is laser off, and the second man's light does not even count
    // towards lightCapable.
    if (man->ir || man->lightWanted) {
      laserOn = man->ir;
      lightOn = man->lightWanted;
      break;
    }
  }
  if (laserCapable) AddAt(actions, new ActionBasic(laserOn ? ATIRLaserOff : ATIRLaserOn, this), point);
  if (lightCapable) AddAt(actions, new ActionBasic(lightOn ? ATGunLightOff : ATGunLightOn, this), point);
  // The bag he carries.
  if (const auto* bag = dynamic_cast<const EntityAI*>(gear.backpack.GetRef())) {
    const auto* bagType = dynamic_cast<const EntityAIType*>(bag->GetEntityType());
    // Putting down the bag is offered to computer-run soldiers alone, with no target entity; a bag
    // whose type is not an entity type gets an empty name.
    if (!unit->IsPlayer()) {
      AddAt(actions, new ActionWeapon(ATPutBag, nullptr, bagType ? bagType->_displayName : RStringCT()), point);
    }
    const EntityType::AssembleInfo* info = bagType ? &bagType->GetAssembleInfo() : nullptr;
    // The bag must be of kind 0 and its info must name neither a base nor anything it disassembles
    // to; a single name there withholds the entry.
    if (info && info->kind == 0 && info->disassembleTo[0].IsEmpty() && info->disassembleTo[1].IsEmpty() &&
        info->base.IsEmpty()) {
      AddAt(actions, new ActionWeapon(ATAssemble, this, info->displayName), point);
    }
  }
  // The moves his current move leads to.
  static constexpr std::pair<ManAction, UIActionType> kMoves[] = {
      {ManActSitDown, ATSitDown}, {ManActSalute, ATSalute}, {ManActSurrender, ATSurrender}, {ManActGetOver, ATGetOver}};
  for (const auto& [move, type] : kMoves) {
    // A negative move means his current move has no way to this action, so the entry depends on
    // what he is doing now.
    if (GetActionMove(move).move >= 0) AddAt(actions, new ActionBasic(type, this), point);
  }
}

// Meant to be called repeatedly with what he touches. Touching a ladder at time 10.0 sets the
// target and the kind and puts the start at 10.75; calls before that just wait, the first one from
// 10.75 on starts the action and marks this touch done. Touching something else begins afresh.
void Man::CheckAutoAction(Object* touched) {
  constexpr float kAutoActionDelay = 0.75f;
  if (touched != autoActionTarget.GetLink()) {
    autoActionTarget = touched;
    autoActionTargetTime = now;
    autoActionDone = false;
    autoActionTime = now + kAutoActionDelay;
    autoActionType = 0;
  }
  if (autoActionDone) return;
  AIBrain* unit = PersonBrain();
  auto* target = dynamic_cast<EntityAI*>(touched);
  // Marks the touch done, so later calls with the same object leave early until the touched object
  // changes.
  if (!unit || !unit->IsPlayer() || !unit->AsUnit() || !target) {
    autoActionDone = true;
    return;
  }
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  // Without a moves type or a visual state the action counts as enabled, and so does a move whose
  // info is not of the soldier's kind.
  const bool enabled = !moves || !state || DominantMoveFlag(*moves, state->moveBlend, [](const MoveInfoBase& info) {
    const auto* man = dynamic_cast<const MoveInfoMan*>(&info);
    return !man || man->enableAutoActions;
  });
  // The touch stays open but the delay starts over, so after a forbidding move ends he waits the
  // full 0.75 again.
  if (quickUpdate || !enabled) {
    autoActionType = 0;
    autoActionTime = now + kAutoActionDelay;
    return;
  }
  UIActions actions;
  target->GetActions(actions, unit, true);
  // Relies on the get-in kinds standing next to each other in the enum; a kind inserted between
  // the two ends would count as a get-in.
  const auto isGetIn = [](int t) { return t >= ATGetInCommander && t <= ATGetInTurret; };
  // Points into the local list, which must not grow after this. On equal priority the earlier
  // entry stays.
  const UIAction* best = nullptr;
  for (int i = 0; i < actions.Size(); i++) {
    const int t = actions[i].action ? actions[i].action->GetType() : ATNone;
    if (!isGetIn(t) && t != ATLadderOnDown && t != ATLadderOnUp) continue;
    if (!best || actions[i].priority > best->priority) best = &actions[i];
  }
  if (!best) {
    // Forgetting the kind makes a ladder that is offered again later wait the whole delay.
    autoActionType = 0;
    return;
  }
  const int bestType = best->action->GetType();
  if (bestType == autoActionType) {
    // A get-in is remembered but not started here; as the best entry it also keeps a ladder of
    // lower priority from starting.
    if (!isGetIn(bestType) && now >= autoActionTime) {
      StartUIAction(*best->action, unit);
      autoActionDone = true;
    }
    return;
  }
  // The best kind has changed, so the wait begins anew for it.
  autoActionType = bestType;
  autoActionTime = now + kAutoActionDelay;
}

// Offers what he can do with his own placed charges and, on foot with a type able to deactivate
// mines, with other charges close by.
void Man::AddChargeActions(UIActions& actions, bool onFoot) {
  SoldierChargeServices& charges = GSoldierChargeServices();
  const Vector3 point = Supply::SupplyPoint(*this);
  // Charges that no longer exist are dropped first, so the loop below can use each link unchecked.
  // Counting down keeps the indices still to visit valid after a deletion.
  for (int i = pipeBombs.Size() - 1; i >= 0; i--) {
    if (!pipeBombs[i].shot.GetLink()) pipeBombs.Delete(i);
  }
  Entity* nearest = nullptr;
  // Starting from the squared near range makes one variable serve as both limit and best distance;
  // a charge at exactly 3 m is not taken.
  float nearest2 = kNearChargeRange * kNearChargeRange;
  bool touchOff = false;
  for (int i = 0; i < pipeBombs.Size(); i++) {
    Entity* charge = pipeBombs[i].shot.GetLink();
    const float distance2 = (charge->Position() - Position()).SquareSize();
    if (distance2 <= kTouchOffRange * kTouchOffRange) touchOff = true;
    if (distance2 < nearest2) {
      nearest = charge;
      nearest2 = distance2;
    }
  }
  if (touchOff) AddAt(actions, new ActionBasic(ATTouchOff, this), point);
  // Touching off is offered above this line, so he can do it from a vehicle; everything below
  // needs him on foot.
  if (!onFoot) return;
  bool deactivate = false;
  if (nearest) {
    // A timer above 1000000 counts as not running: with 45 on it the entry is set timer, above the
    // bound it is start timer.
    const bool running = charges.ChargeTimer(nearest) <= 1000000.0f;
    AddAt(actions, new ActionObject(running ? ATSetTimer : ATStartTimer, this, nearest), nearest->Position());
    AddAt(actions, new ActionObject(ATDeactivate, this, nearest), nearest->Position());
    deactivate = true;
  }
  const ManType* type = GetManType();
  if (!type || !type->canDeactivateMines) return;
  charges.ForChargesNear(Position(), kNearChargeRange, [&](Entity& charge) {
    switch (charges.KindOf(&charge)) {
    case SoldierChargeServices::ChargeKind::TimeBomb:
      // At most one deactivate entry arises: none here if his own near charge gave one, otherwise
      // the first time bomb found, for an engineer. Mines do not use this flag.
      if (type->_engineer && !deactivate) {
        AddAt(actions, new ActionObject(ATDeactivate, this, &charge), charge.Position());
        deactivate = true;
      }
      return;
    case SoldierChargeServices::ChargeKind::Mine: {
      if (charges.IsMineArmed(&charge)) {
        AddAt(actions, new ActionObject(ATDeactivateMine, this, &charge), charge.Position());
      }
      const AmmoType* ammo = charges.ChargeAmmo(&charge);
      // Leaves the callback for this charge alone; the remaining charges are still visited.
      if (!ammo || ammo->defaultMagazine.IsEmpty()) return;
      Ref<MagazineType> magazine = MagazineTypes().New(ammo->defaultMagazine.CStr());
      std::vector<Ref<Magazine>> drop;
      // The mine is picked up as a magazine and is offered only if it fits without dropping
      // anything. An armed mine can thus get two entries, deactivate and take.
      if (magazine && CheckMagazineSlots(magazine.GetRef(), drop, true) && drop.empty()) {
        AddAt(actions, new ActionObject(ATTakeMine, this, &charge), charge.Position());
      }
      return;
    }
    case SoldierChargeServices::ChargeKind::None:
      return;
    }
  });
}

// This man is the one looked at and the unit's person is the one asking. The branches separate a
// man asking for himself, another asking about a living man, and another asking about a body.
void Man::GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) {
  // 1. A body being hidden offers nothing.
  if (hideBody > 0.0f) return;
  // 2. The armed entity's actions, unless he asks for himself from a vehicle.
  const bool ownSeated = unit && unit == PersonBrain() && !unit->IsFreeSoldier();
  // Seated and asking for himself he skips these, yet still reaches AddChargeActions below, which
  // can offer him touching off.
  if (!ownSeated) Person::GetActions(actions, unit, forPlayer);
  if (!unit) return;
  auto* taker = dynamic_cast<Person*>(unit->GetPerson());
  // 3. Served by his supply, he offers only the player more.
  const EntityAI* customer = GetSupplying();
  if (customer && customer != taker && !unit->IsPlayer()) return;
  if (!taker) return;
  if (!IsDead()) {
    if (taker == this) {
      // 5 and 6: what he offers himself.
      if (unit->IsFreeSoldier()) AddOwnActions(actions, unit);
      AddChargeActions(actions, unit->IsFreeSoldier());
      // Ends here, so he is not offered talking to himself or opening his own bag as a friend's.
      return;
    }
    // 7: the player's unit at his side may talk to him.
    if (unit->IsPlayer() && unit->IsFreeSoldier() &&
        (taker->Position() - Position()).SquareSize() <= kNearChargeRange * kNearChargeRange) {
      AddTalkActions(actions, *this, unit, Supply::SupplyPoint(*this));
    }
    // 8: a friend at his side may open his bag.
    const auto* bag = dynamic_cast<const EntityAI*>(GetWeapons().backpack.GetRef());
    const AICenter* own = CenterOf(PersonBrain());
    const AICenter* asker = CenterOf(unit);
    // Friendship is judged between centers, so if either man has no group the bag is not offered.
    if (bag && bag->HasSupply() && unit->IsFreeSoldier() &&
        (taker->Position() - Position()).SquareSize() <= kNearChargeRange * kNearChargeRange && own && asker &&
        own->IsFriendly(asker->GetSide())) {
      AddAt(actions, new ActionBasic(ATOpenBag, this), Supply::SupplyPoint(*this));
    }
    return;
  }
  // 4. The body.
  if (!Supply::IsInRange(*this, *taker, forPlayer)) return;
  const Vector3 point = Supply::SupplyPoint(*this);
  const WeaponsState& gear = GetWeapons();
  // While the taker loads a magazine, marking, gear, bag and take entries are withheld; hiding the
  // body and the flag below are not affected.
  if (unit->IsFreeSoldier() && !taker->IsActionInProgress(ActionContextBase::kLoadMagazine)) {
    const ManType* type = GetManType();
    const bool holds = !gear.weapons.empty() || !gear.magazines.empty();
    const ArmedViewServices& view = GArmedViewServices();
    if (holds && view.MarksWeapons() && !view.IsMarked(this)) {
      actions.Add(new ActionBasic(ATMarkEntity, this)).position = point;
    }
    // A body holding nothing still offers its gear if its type has weapon slots.
    if (holds || (type && type->_weaponSlots != 0)) {
      actions.Add(new ActionBasic(ATGear, this)).position = point;
    }
    const auto* bag = dynamic_cast<const EntityAI*>(gear.backpack.GetRef());
    if (bag && bag->HasSupply()) actions.Add(new ActionBasic(ATOpenBag, this)).position = point;
    AddBodyTakeAction(*this, *taker, actions);
  }
  const auto* takerMan = dynamic_cast<const Man*>(taker);
  const ManType* takerType = takerMan ? takerMan->GetManType() : nullptr;
  // Once hiding has been requested it is not offered again; when hideBody itself rises above 0,
  // the first check of this method withholds everything.
  if (hideBodyWanted == 0.0f && takerType && takerType->canHideBodies) {
    actions.Add(new ActionBasic(ATHideBody, this)).position = point;
  }
  // The flag he carried: an enemy takes it (unless he carries one), a friend returns it.
  const EntityAI* flag = GetFlagCarrier();
  const AICenter* asker = CenterOf(unit);
  if (flag && flag->GetFlagTexture() && asker) {
    const int side = flag->GetFlagSide();
    // A side that is neither enemy nor friendly to the asker gets no flag entry.
    if (asker->IsEnemy(side)) {
      if (!taker->GetFlagCarrier()) AddAt(actions, new ActionBasic(ATTakeFlag, this), point);
    } else if (asker->IsFriendly(side)) {
      AddAt(actions, new ActionBasic(ATReturnFlag, this), point);
    }
  }
}

namespace {

// The display name of the weapon an action names, onto the arguments.
bool WeaponText(std::vector<RStringCT>& arguments, const Action& action) {
  // On each failure the arguments stay untouched and false is returned; a wrong or empty name is
  // also reported.
  const auto* a = dynamic_cast<const ActionWeapon*>(&action);
  if (!a) return false;
  const char* typeName = UIActionTypeName(action.GetType());
  if (a->GetWeapon().IsEmpty()) {
    ReportMessage("Action %s - empty weapon name", typeName);
    return false;
  }
  const WeaponType* weapon = WeaponTypes().Peek(a->GetWeapon().CStr());
  if (!weapon) {
    ReportMessage("Action %s - wrong weapon name", typeName);
    return false;
  }
  arguments.push_back(weapon->displayName);
  return true;
}

RStringCT Formatted(const char* format, double value) {
  char text[64];
  // The result is cut to 63 characters and is terminated in any case.
  std::snprintf(text, sizeof text, format, value);
  return RStringCT(text);
}

}  // namespace

// Appends the values for the action's text in the order the text uses them, so the order of the
// push_back calls matters. False means that no proper text can be made.
bool Man::GetActionText(std::vector<RStringCT>& arguments, const Action& action, AIBrain* unit) {
  const char* typeName = UIActionTypeName(action.GetType());
  switch (action.GetType()) {
  case ATWeaponInHand:
  case ATWeaponOnBack:
    return WeaponText(arguments, action);
  case ATHandGunOn:
  case ATHandGunOnStand:
    if (!HeldWeapon(GetWeapons(), 2)) {
      ReportMessage("Action %s - missing hand gun", typeName);
      return false;
    }
    return WeaponText(arguments, action);
  case ATHandGunOff:
  case ATHandGunOffStand:
    if (!HeldWeapon(GetWeapons(), 1)) {
      ReportMessage("Action %s - missing primary weapon", typeName);
      return false;
    }
    return WeaponText(arguments, action);
  case ATTouchOff: {
    int count = 0;
    // Asking for the text also prunes vanished charges from the list. The distance test equals the
    // one in AddChargeActions, so the number shown matches the charges that made the entry appear.
    for (int i = pipeBombs.Size() - 1; i >= 0; i--) {
      const Entity* charge = pipeBombs[i].shot.GetLink();
      if (!charge) {
        pipeBombs.Delete(i);
      } else if ((charge->Position() - Position()).SquareSize() <= kTouchOffRange * kTouchOffRange) {
        count++;
      }
    }
    arguments.push_back(RStringCT(std::to_string(count).c_str()));
    return true;
  }
  case ATStartTimer:
  case ATSetTimer: {
    const auto* a = dynamic_cast<const ActionObject*>(&action);
    const Entity* charge = a ? DynCast<const Entity>(a->GetObject()) : nullptr;
    if (!charge || GSoldierChargeServices().KindOf(charge) != SoldierChargeServices::ChargeKind::TimeBomb) {
      ReportMessage("Action %s - missing bomb", typeName);
      return false;
    }
    // The step of 30 comes first, the current timer second and just for a running one: a timer at
    // 12.4 gives "30" and "12".
    arguments.push_back(Formatted("%.0f", 30.0));
    if (action.GetType() == ATSetTimer) arguments.push_back(Formatted("%.0f", GSoldierChargeServices().ChargeTimer(charge)));
    return true;
  }
  case ATDeactivate:
  case ATStrokeFist:
  case ATStrokeGun:
  case ATTakeMine:
  case ATDeactivateMine:
  // The moves his current move offers: the type's text alone.
  case ATSitDown:
  case ATSalute:
  case ATSurrender:
  case ATGetOver:
    return true;
  case ATTalk:
    arguments.push_back(GetPersonName());
    return true;
  case ATTell:
    if (const auto* tell = dynamic_cast<const ActionTell*>(&action)) arguments.push_back(tell->GetSentence());
    return true;
  default:
    return Person::GetActionText(arguments, action, unit);
  }
}
