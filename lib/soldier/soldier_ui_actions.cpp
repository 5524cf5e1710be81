// A soldier performing a user action: the action's move is played with a context whose action
// point carries the action out (through the user-action or gear activity); the queries of what
// he has pending.

#include "ai/ai_brain.hpp"
#include "armed/ui_actions.hpp"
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
