// The user actions a soldier carries out himself: his weapon in hand or on his back, the hand
// gun, sitting, saluting, surrendering, strokes, hiding a body, charges and mines, the weapon
// light and laser. Every other action is the armed entity's. Also his diagnostic line and a
// move's speed by name.

#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/diag_text.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/control/soldier_ui_actions_talk.hpp"
#include "sim/soldier/gear/soldier_charges.hpp"
#include "sim/soldier/moves/moves_type_man.hpp"
#include "sim/soldier/pose/soldier_visual_state.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// Stands in while nothing is installed, so GSoldierChargeServices can return a reference and
// callers need no null test.
SoldierChargeServices gDefaultCharges;
// Not owned: whoever installs services must keep them alive until they are replaced.
SoldierChargeServices* gCharges = nullptr;

// A time bomb's timer starts at, and each setting adds, this many seconds.
constexpr float kTimerStep = 30.0f;
// Mines are taken and deactivated within this distance (m).
constexpr float kMineReach = 3.0f;
// The magazine a charge gives back when its ammunition names none.
constexpr const char* kDefaultChargeMagazine = "PipeBomb";

const ActionObject* AsObjectAction(const Action& action) { return dynamic_cast<const ActionObject*>(&action); }

}  // namespace

SoldierChargeServices& GSoldierChargeServices() { return gCharges ? *gCharges : gDefaultCharges; }

// The returned pointer lets a caller put the earlier services back later. Passing null brings
// gDefaultCharges back into use.
SoldierChargeServices* SetSoldierChargeServices(SoldierChargeServices* services) {
  SoldierChargeServices* previous = gCharges;
  gCharges = services;
  return previous;
}

RStringCT ChargeMagazineName(const AmmoType* ammo) {
  return ammo && !ammo->defaultMagazine.IsEmpty() ? ammo->defaultMagazine : RStringCT(kDefaultChargeMagazine);
}

// Returns false when the name yields no magazine type or when AddMagazine answers with a negative
// value.
bool Man::GiveChargeMagazine(const RStringCT& name, int rounds) {
  Ref<MagazineType> type = MagazineTypes().New(name.CStr());
  if (!type) return false;
  Ref<Magazine> magazine(new Magazine(type.GetRef()));
  magazine->SetAmmo(rounds);
  return AddMagazine(magazine.GetRef(), false) >= 0;
}

// Walks from the end so that a deletion does not shift the entries still to be checked. Every
// entry linked to the charge goes, not just the first.
void Man::ForgetPlacedCharge(const Entity* charge) {
  for (int i = pipeBombs.Size() - 1; i >= 0; i--) {
    if (pipeBombs[i].shot.GetLink() == charge) pipeBombs.Delete(i);
  }
}

// Cancels at most one action per call, looking first at the move being played, then at the
// external move, then at the waiting queue. Moves without a context are passed over, because there
// is nothing to notify.
void Man::CancelMoveAction() {
  // Prefers the ManActStop move of the current move's action map. Without such a map it uses the
  // type's default move, and without a type it asks for move -1.
  const auto stop = [this] {
    const ManType* type = GetManType();
    const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
    const bool hasMap = graph && graph->GetMoveActionMap(GetCurrentMove());
    SetMoveWanted(MoveRef(hasMap ? ActionMoveId(ManActStop).id : (type ? type->GetDefaultMove() : -1)), true);
  };
  if (ActionContextBase* running = MovesBlend().primary.move.context.GetRef()) {
    running->NotifyCancel();
    stop();
    return;
  }
  // The external move is emptied before TakeNextExternalMove runs, so the cancelled move no longer
  // holds that place when the next one is looked for.
  if (Moves().GetExternalMove().context) {
    Moves().CancelExternalContext();
    Moves().SetExternalMove(MoveRef());
    stop();
    TakeNextExternalMove();
    return;
  }
  for (int i = 0; i < queuedMoves_.Size(); i++) {
    if (!queuedMoves_[i].context) continue;
    // This reference keeps the context alive: deleting the queue entry drops the queue's own
    // reference, and NotifyCancel is still to be called. The current move is left alone, since the
    // cancelled one was only waiting.
    const Ref<ActionContextBase> context = queuedMoves_[i].context;
    queuedMoves_.Delete(i);
    context->NotifyCancel();
    return;
  }
}

// The unit is the one who acts and need not be this soldier's own brain: when gear is taken from a
// body, this is the body and the unit belongs to the taker. A missing or dead unit does nothing.
void Man::PerformAction(const Action& action, AIBrain* unit) {
  if (!unit || !unit->IsAlive()) return;
  SoldierChargeServices& charges = GSoldierChargeServices();
  const ActionObject* objectAction = AsObjectAction(action);
  // Null when the action carries no object or the object is not an Entity. The charge cases below
  // test for that and then do nothing.
  Entity* charge = objectAction ? DynCast<Entity>(objectAction->GetObject()) : nullptr;
  switch (action.GetType()) {
  case ATWeaponInHand:
    PlayAction(handGun ? ManActHandGunOn : ManActCombat);
    return;
  case ATWeaponOnBack: {
    // The player lying where he cannot stand up keeps his weapon.
    const int stand = ActionMoveId(ManActStand).id;
    // The refusal needs all of these together. An action that did not come from the GUI, or a
    // soldier the player does not control, goes straight to putting the launcher away, and so does
    // a type without a stand move (id below 0).
    if (action.fromGUI && GPlayerControlInput().ControlsSoldier(*this) && IsLyingPosture() && stand >= 0 &&
        !IsMoveFree(stand)) {
      PlayAction(ManActCanNotMove);
    } else {
      PutAwayLauncher();
      PlayAction(ManActStand);
    }
    // Done after both branches, so the light and laser go off even when the soldier could not
    // stand up and kept his weapon.
    SwitchWeaponLightOff();
    SetIRLaser(false);
    UpdateLightRegistration();
    return;
  }
  case ATSitDown:
    PlayActionNow(ManActSitDown);
    return;
  case ATHideBody:
    if (Man* body = DynCast<Man>(action.GetTarget())) {
      // A body is hidden only where it is simulated; for a remote one the request goes over the
      // network instead.
      if (body->IsLocal()) {
        body->HideBody();
      } else {
        GetNetworkManager()->AskForHideBody(body);
      }
    }
    return;
  case ATTouchOff:
    TouchOffBombs();
    return;
  case ATStartTimer:
    if (charge) charges.SetTimer(charge, kTimerStep);
    return;
  case ATSetTimer:
    if (charge) charges.AddTimer(charge, kTimerStep);
    return;
  case ATDeactivate:
    if (!charge) return;
    {
      // The magazine is given once, here; the charge goes where it is simulated.
      const RStringCT name = ChargeMagazineName(charges.ChargeAmmo(charge));
      // The name above has to be read before this call, because it comes from the ammunition of
      // the charge deleted here.
      charges.DeleteCharge(charge);
      ForgetPlacedCharge(charge);
      GiveChargeMagazine(name, 1);
    }
    return;
  case ATStrokeFist:
    PlayAction(ManActStrokeFist);
    return;
  case ATStrokeGun:
    PlayAction(ManActStrokeGun);
    return;
  case ATSalute:
    PlayActionNow(ManActSalute);
    return;
  case ATHandGunOn:
  case ATHandGunOnStand:
    if (handGun) return;
    SelectHandGunSlot();
    PlayActionNow(ManActHandGunOn);
    return;
  case ATHandGunOff:
  case ATHandGunOffStand:
    if (!handGun) return;
    SelectPrimaryWeapon();
    if (PrimaryWeaponSlot() >= 0) PlayActionNow(ManActHandGunOn);
    // Tested apart from the slot check above, so a standing soldier without a primary weapon also
    // plays ManActCombat.
    if (const auto* state = DynCast<const ManVisualState>(GetVisualState()); state && CurrentUpDegree(*state) == ManPosStand) {
      PlayAction(ManActCombat);
    }
    return;
  case ATTakeMine: {
    Entity* mine = charges.FindNearestMine(Position(), kMineReach, false);
    if (!mine) return;
    const RStringCT name = ChargeMagazineName(charges.ChargeAmmo(mine));
    Ref<MagazineType> type = MagazineTypes().New(name.CStr());
    if (!type) return;
    std::vector<Ref<Magazine>> drop;
    // Checked before the mine is touched: if the magazine does not fit, or would fit only by
    // dropping others, the mine stays where it is.
    if (!CheckMagazineSlots(type.GetRef(), drop, true) || !drop.empty()) return;
    // Read before the deletion, so the magazine given back holds the mine's own round count rather
    // than a fixed 1 as for ATDeactivate.
    const int rounds = charges.ChargeRounds(mine);
    charges.DeleteCharge(mine);
    GiveChargeMagazine(name, rounds);
    return;
  }
  case ATDeactivateMine:
    if (Entity* mine = charges.FindNearestMine(Position(), kMineReach, true)) charges.DeactivateMine(mine);
    return;
  case ATCancelAction:
    CancelMoveAction();
    return;
  case ATSurrender:
    PlayActionNow(ManActSurrender);
    return;
  case ATGetOver:
    PlayActionNow(ManActGetOver);
    return;
  case ATMarkEntity:
    if (GArmedViewServices().MarksWeapons()) GArmedViewServices().MarkEntity(this);
    return;
  case ATTalk:
  case ATTell:
    PerformTalkAction(action, *this, unit);
    return;
  case ATIRLaserOn:
  case ATIRLaserOff:
  case ATGunLightOn:
  case ATGunLightOff:
  {
    const UIActionType type = action.GetType();
    const bool on = type == ATIRLaserOn || type == ATGunLightOn;
    const bool laser = type == ATIRLaserOn || type == ATIRLaserOff;
    // Switching on selects the primary weapon first; switching off leaves the selection as it is.
    // The laser and the light are separate flags, so changing one does not affect the other.
    const auto apply = [on, laser](Man& man) {
      if (on) man.SelectPrimaryWeapon();
      (laser ? man.irEnable : man.lightWanted) = on;
    };
    apply(*this);
    // The player's selected units switch with him, those simulated here whose selected muzzle
    // has the laser or the light (one without would hide the others from the action list).
    if (!unit->IsPlayer()) return;
    AutoArray<AIBrain*> selected;
    GArmedViewServices().PlayerSelectedUnits(selected);
    for (int i = 0; i < selected.Size(); i++) {
      Man* man = selected[i] ? dynamic_cast<Man*>(selected[i]->GetPerson()) : nullptr;
      // This soldier may be among the selected units and has already been switched above. Remote
      // soldiers are left out because their state is not simulated here.
      if (!man || man == this || !man->IsLocal() || man->IsDead()) continue;
      const MagazineSlot* slot = man->GetWeapons().CurrentSlot();
      const MuzzleType* muzzle = slot ? slot->muzzle.GetRef() : nullptr;
      // The test follows the device being switched: with laser set, a muzzle whose irDistance is 0
      // is skipped even if it has a flashlight.
      if (muzzle && (laser ? muzzle->irDistance > 0.0f : static_cast<bool>(muzzle->flashLight))) apply(*man);
    }
    return;
  }
  case ATTakeWeapon:
  case ATTakeDropWeapon:
  case ATTakeMagazine:
  case ATTakeDropMagazine:
    // Another soldier takes from this body, kept here: from its own gear.
    if (auto* taker = dynamic_cast<EntityAIFull*>(unit->GetPerson());
        taker && taker != this && action.GetTarget() == this && IsLocal()) {
      GiveToTaker(action, *taker);
      return;
    }
    // Reached when the taker is missing or is this soldier himself, when the action targets
    // something else, or when this soldier is simulated elsewhere.
    Person::PerformAction(action, unit);
    return;
  default:
    Person::PerformAction(action, unit);
    return;
  }
}

// Finds the item by name, ignoring case, and hands over the first match. If the gear no longer
// holds such an item, for instance because it was taken in the meantime, nothing happens.
void Man::GiveToTaker(const Action& action, EntityAIFull& taker) {
  const UIActionType type = action.GetType();
  const bool drop = type == ATTakeDropWeapon || type == ATTakeDropMagazine;
  if (const auto* named = dynamic_cast<const ActionWeapon*>(&action)) {
    for (const Ref<WeaponType>& w : GetWeapons().weapons) {
      if (w && CompareNoCase(w->GetName().CStr(), named->GetWeapon().CStr()) == 0) {
        taker.TakeWeaponFromContainer(*this, w.GetRef(), drop);
        return;
      }
    }
  } else if (const auto* magazine = dynamic_cast<const ActionMagazineType*>(&action)) {
    for (const Ref<Magazine>& m : GetWeapons().magazines) {
      // The type is held as const, while TakeMagazineFromContainer is given a non-const pointer.
      MagazineType* held = m ? const_cast<MagazineType*>(m->GetType()) : nullptr;
      if (held && CompareNoCase(held->GetName().CStr(), magazine->GetMagazineType().CStr()) == 0) {
        taker.TakeMagazineFromContainer(*this, held, drop);
        return;
      }
    }
  }
}

void Man::DiagText(::DiagText& out) const {
  const WeaponsState& weapons = GetWeapons();
  const int slot = weapons.fireMode;
  // The range test comes before the indexing, so a slot of -1 or one past the end prints "Prep"
  // instead of reading outside the array.
  const bool chosen = !weapons.firePrepareOnly && slot >= 0 && slot < static_cast<int>(weapons.magazineSlots.size()) &&
                      weapons.magazineSlots[slot].weapon;
  // The factor 3.6 turns metres per second into kilometres per hour: a wanted speed of 2.5 prints
  // as 9.0.
  out.Format("%s spdw %.1f ", chosen ? weapons.magazineSlots[slot].weapon->GetName().CStr() : "Prep",
             walkSpeedWanted * 3.6f);
  EntityAI::DiagText(out);
}

// Falls back to 1.0 for a null or unknown name, or a type without moves, so callers get a number
// in every case.
float Man::GetMoveSpeed(const char* name) const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  const int move = moves && name ? moves->GetMoveIndex(name) : -1;
  const MoveInfoBase* info = move >= 0 ? moves->GetMoveInfo(move) : nullptr;
  return info ? info->speed : 1.0f;
}
