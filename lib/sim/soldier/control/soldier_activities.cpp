// The get-in activity of a soldier: its states, events, fade, saved form and the soldier's
// start of a get-in.

#include "sim/soldier/control/soldier_activities.hpp"

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "render_base/engine.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// Returns a reference to the pointer so that the setter can write through it. Being a
// function-local static, it exists from the first call, whatever the start-up order of other
// globals.
GetInVehicleFunctions*& InstalledGetInFunctions() {
  static GetInVehicleFunctions* functions = nullptr;
  return functions;
}

// The state functions' saved indices: anything outside a table reads as none.
ActivityGetIn::Simulation GetInSimulationOf(int index) {
  return index >= ActivityGetIn::kStartGetIn && index <= ActivityGetIn::kFinishGetIn
             ? static_cast<ActivityGetIn::Simulation>(index)
             : ActivityGetIn::kNoSimulation;
}
ActivityGetIn::DrawState GetInDrawOf(int index) {
  return index == ActivityGetIn::kDrawNothing || index == ActivityGetIn::kDrawFade
             ? static_cast<ActivityGetIn::DrawState>(index)
             : ActivityGetIn::kNoDraw;
}

// The first context of the function a soldier has pending (his current move, his external
// move, its planned path, his waiting actions) whose events point to no activity and, when
// loaded, named the activity's class (or nothing).
ActionContextAnimation* UnboundContext(Man& soldier, int function, const char* className) {
  // A context already bound to a live activity is refused, so two activities of one class cannot
  // claim the same context. An empty loaded class name matches any class.
  auto of = [function, className](const MoveRef& move) -> ActionContextAnimation* {
    auto* context = dynamic_cast<ActionContextAnimation*>(move.context.GetRef());
    if (!context || context->function != function || context->GetActivity()) return nullptr;
    const RStringCT& named = context->GetLoadedActivityType();
    return named.IsEmpty() || CompareNoCase(named.CStr(), className) == 0 ? context : nullptr;
  };
  // The search order decides which context is taken when several are free: the move being played
  // comes before those still to come.
  if (auto* c = of(soldier.MovesBlend().primary.move)) return c;
  if (auto* c = of(soldier.Moves().GetExternalMove())) return c;
  const MovesState::Queue& path = soldier.Moves().GetQueue();
  for (int i = 0; i < path.Size(); i++) {
    if (auto* c = of(path[i])) return c;
  }
  for (int i = 0; i < soldier.QueuedMoves().Size(); i++) {
    if (auto* c = of(soldier.QueuedMoves()[i])) return c;
  }
  return nullptr;
}

}  // namespace

GetInVehicleFunctions* SetGetInVehicleFunctions(GetInVehicleFunctions* functions) {
  GetInVehicleFunctions* previous = InstalledGetInFunctions();
  InstalledGetInFunctions() = functions;
  return previous;
}

GetInVehicleFunctions* GetGetInVehicleFunctions() { return InstalledGetInFunctions(); }

ActivityGetIn::ActivityGetIn(Entity* vehicle, int position, int cargoIndex)
    : vehicle_(vehicle), position_(position), cargoIndex_(cargoIndex) {
  // The vehicle hears of the get-in at once (it may stop for it); the answer comes later.
  if (vehicle && GetGetInVehicleFunctions()) GetGetInVehicleFunctions()->PrepareGetIn(*vehicle, position, cargoIndex);
}

// The link is soft, so this gives null once the vehicle is gone; callers must test the result at
// each use.
Entity* ActivityGetIn::GetVehicle() const { return dynamic_cast<Entity*>(vehicle_.GetLink()); }

// Runs one state per call and returns false once the activity has ended. A state set here is acted
// on at the next call, so the fade, the seating and the end fall in separate steps.
bool ActivityGetIn::Simulate(Entity& entity, float deltaT, int precision) {
  Man* soldier = dynamic_cast<Man*>(&entity);
  // Covers a loaded activity that BindLoadedActivityContexts has not handled yet. It must come
  // before the switch, because Rebind may change the state the switch looks at.
  if (unbound_) {
    unbound_ = false;
    if (soldier) Rebind(*soldier);
  }
  Entity* vehicle = GetVehicle();
  GetInVehicleFunctions* functions = GetGetInVehicleFunctions();
  const bool viewer = GEntityServices().IsCameraFocus(&entity);
  switch (simulation_) {
    case kStartGetIn: {
      if (!vehicle) {
        SetState(kNoSimulation, kNoDraw);
        break;
      }
      // While the vehicle is not ready the state stays kStartGetIn, so the question is asked again
      // at each step and the soldier is told to stop meanwhile. With no functions installed he
      // waits in the same way.
      if (!functions || !functions->PrepareGetIn(*vehicle, position_, cargoIndex_)) {
        if (soldier) soldier->SwitchAction(ManActStop);
        break;
      }
      // Set before the move is switched: an event raised during the switch moves the state on, and
      // setting it afterwards would overwrite that.
      SetState(kWaitForAnimation, kDrawNothing);
      if (soldier) {
        Ref<ActionContextBase> context(new ActionContextAnimation(this, ActionContextBase::kGetIn));
        soldier->SwitchActionByName(functions->GetInActionName(*vehicle, position_, cargoIndex_), context.GetRef(), true);
      }
      break;
    }
    // Nothing here advances the state; only OnEvent does, when the move begins, is cancelled or
    // reaches its action point.
    case kWaitForAnimation:
      if (viewer && vehicle && functions) functions->PreloadGetInView(*vehicle, position_);
      break;
    case kWaitForAnimationEnd: {
      const ManType* type = soldier ? soldier->GetManType() : nullptr;
      const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
      // At four per second the fade lasts 1 / 4 = 0.25 s, so starting it with that much of the
      // move left makes both end at about the same time. Without a move graph there is no
      // remaining time to read, and the fade starts at once.
      if (!graph || soldier->MovesBlend().GetRemainingTime(*graph) <= 0.25f) SetState(kFadeOut, kDrawFade);
      if (viewer && vehicle && functions) functions->PreloadGetInView(*vehicle, position_);
      break;
    }
    case kFadeOut:
      if (viewer && vehicle) {
        // With steps of 0.125 s each call adds 0.5, so the second call reaches 1.0 and moves on to
        // kFinishGetIn. For anyone but the camera's soldier there is no screen to darken, and the
        // fade completes in a single step.
        fadeOut_ += deltaT * 4.0f;
        if (functions) functions->PreloadGetInView(*vehicle, position_);
      } else {
        fadeOut_ = 1.0f;
      }
      if (fadeOut_ >= 1.0f) {
        fadeOut_ = 1.0f;
        SetState(kFinishGetIn, kDrawFade);
      }
      break;
    case kFinishGetIn:
      // The vehicle may have gone or the soldier lost his brain during the move and the fade. The
      // get-in then ends without seating him, since the state is cleared below in either case.
      if (soldier && soldier->GetBrain() && vehicle && functions) {
        functions->FinishGetIn(*vehicle, *soldier, position_, cargoIndex_);
      }
      SetState(kNoSimulation, kNoDraw);
      break;
    case kNoSimulation:
      break;
  }
  return simulation_ != kNoSimulation;
}

// The numbers are the states ActionContextAnimation gives its events: 0 for the move's start, 1
// for a cancel, 2 for the action point. State 2 skips the wait for the move's end and starts the
// fade directly.
void ActivityGetIn::OnEvent(int state) {
  switch (state) {
    case 0:
      SetState(kWaitForAnimationEnd, kDrawNothing);
      break;
    case 1:
      SetState(kNoSimulation, kNoDraw);
      break;
    case 2:
      SetState(kFadeOut, kDrawFade);
      break;
    default:
      break;
  }
}

void ActivityGetIn::Draw(Engine& engine) const {
  if (draw_ != kDrawFade) return;
  // The opacity goes into the top byte and the colour bits stay 0, which is black. For example,
  // 0.5 gives 127.5, rounded to 128, and a fill value of 0x80000000.
  const long alpha = std::lround(fadeOut_ * 255.0f);
  if (alpha <= 0) return;
  engine.FillScreen(static_cast<uint32_t>(alpha > 255 ? 255 : alpha) << 24);
}

void ActivityGetIn::Rebind(Man& soldier) {
  unbound_ = false;
  // Only the two waiting states depend on a move's events. kStartGetIn will make a new context,
  // while the fade and the seating run on without one.
  if (simulation_ != kWaitForAnimation && simulation_ != kWaitForAnimationEnd) return;
  if (ActionContextAnimation* context = UnboundContext(soldier, ActionContextBase::kGetIn, GetClassName())) {
    context->Bind(this);
    return;
  }
  // The move that would drive the get-in was not kept: start it again from the vehicle's
  // answer, so the get-in goes on and gives control back when it ends.
  SetState(kStartGetIn, kDrawNothing);
}

// Runs once when saving and once per pass when loading. The state is read in the first pass only,
// so a later pass cannot reset what has been set since.
LSError ActivityGetIn::Serialize(ParamArchive& ar) {
  LSError r;
  if ((r = ar.SerializeLink("vehicle", vehicle_, 1)) != LSOK) return r;
  if ((r = ar.SerializeIntDef("position", position_, 1, 0)) != LSOK) return r;
  if ((r = ar.SerializeIntDef("cargoIndex", cargoIndex_, 1, -1)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("fadeOut", fadeOut_, 1, 0.0f)) != LSOK) return r;
  if (ar.IsSaving() || ar.GetPass() == ParamArchive::PassFirst) {
    ParamArchive state;
    if (!ar.OpenSubclass("State", state)) return ar.OnError(ParamArchive::NoEntryError(), "State");
    int simulation = simulation_, draw = draw_;
    r = state.SerializeIntDef("simulation", simulation, 1, -1);
    if (r == LSOK) r = state.SerializeIntDef("draw", draw, 1, -1);
    // Closed before the result is checked, so the archive does not stay inside the sub-class when
    // an entry fails.
    ar.CloseSubclass(state);
    if (r != LSOK) return r;
    if (ar.IsLoading()) {
      // The two helpers turn an index outside their table into none, so a damaged or foreign value
      // ends the get-in instead of selecting an undefined state.
      SetState(GetInSimulationOf(simulation), GetInDrawOf(draw));
      unbound_ = true;
      // Only the get-in action types name a place: any other ends the get-in.
      if (position_ < 1 || position_ > 6) {
        LogMessage("Get-in position %d is not a place to get in", position_);
        SetState(kNoSimulation, kNoDraw);
      }
    }
  }
  return LSOK;
}

void ActivityGetIn::Register() {
  // The factory makes an empty activity with no vehicle. It does not go through the constructor
  // that calls PrepareGetIn; Serialize fills the members in afterwards.
  RegisterEntityActivity("GetIn", []() -> EntityActivity* { return new ActivityGetIn(); });
}

bool Man::HasActionContext(int function) const {
  auto has = [function](const MoveRef& move) { return move.context && move.context->function == function; };
  // The blend's secondary record only shows the move being left: its context is not pending.
  if (has(MovesBlend().primary.move) || has(Moves().GetExternalMove())) return true;
  for (int i = 0; i < queuedMoves_.Size(); i++) {
    if (has(queuedMoves_[i])) return true;
  }
  // The gesture blend is looked at only for a type that has gestures.
  if (GetManType() && GetManType()->GetGesturesType()) {
    if (has(GesturesBlend().primary.move)) return true;
  }
  return false;
}

// Both checks are needed. An activity still asking its vehicle has no context yet, so only the
// list shows it, while a pending context can be found even when no activity is listed. False means
// that a get-in is already under way and nothing was added.
bool Man::StartGetInPosition(Entity* vehicle, int position, int cargoIndex) {
  if (HasActionContext(ActionContextBase::kGetIn)) return false;
  for (int i = 0; i < Activities().Size(); i++) {
    if (dynamic_cast<const ActivityGetIn*>(Activities()[i].GetRef())) return false;
  }
  AddActivity(new ActivityGetIn(vehicle, position, cargoIndex));
  return true;
}

// ---- User actions and the gear

namespace {

ActivityUIAction::Simulation UIActionSimulationOf(int index) {
  return index >= ActivityUIAction::kNothing && index <= ActivityUIAction::kPerformAction
             ? static_cast<ActivityUIAction::Simulation>(index)
             : ActivityUIAction::kNoSimulation;
}

// The name an action record carries (a weapon, a magazine type), empty for none.
RStringCT ActionNameOf(const Action& action) {
  if (const auto* weapon = dynamic_cast<const ActionWeapon*>(&action)) return weapon->GetWeapon();
  if (const auto* magazine = dynamic_cast<const ActionMagazineType*>(&action)) return magazine->GetMagazineType();
  return RStringCT();
}

// The record of a saved action: a magazine action by its type's name, one with a name by it,
// else a plain one.
Ref<Action> MakeAction(int type, EntityAI* target, const RStringCT& name) {
  const auto kind = static_cast<UIActionType>(type);
  if (kind == ATTakeMagazine || kind == ATTakeDropMagazine || kind == ATDropMagazine || kind == ATPutMagazine) {
    return Ref<Action>(new ActionMagazineType(kind, target, name));
  }
  if (!name.IsEmpty()) return Ref<Action>(new ActionWeapon(kind, target, name));
  return Ref<Action>(new ActionBasic(kind, target));
}

}  // namespace

// Keeps its own copy, because the action is performed only when the move reaches its point, and
// the caller's record may be gone by then.
ActivityUIAction::ActivityUIAction(const Action& action) : action_(action.Clone()) {}

bool ActivityUIAction::Simulate(Entity& entity, float deltaT, int precision) {
  if (unbound_) {
    if (Man* soldier = dynamic_cast<Man*>(&entity)) Rebind(*soldier);
    unbound_ = false;
  }
  // A loaded action is put together here rather than in Serialize, when its target's link can be
  // followed. Clearing loadedType_ makes this happen once, and a type outside the known range
  // makes no action at all.
  if (action_.IsNull() && loadedType_ > ATNone && loadedType_ < NUIActionType) {
    action_ = MakeAction(loadedType_, DynCast<EntityAI>(loadedTarget_.GetLink()), loadedName_);
    loadedType_ = ATNone;
  }
  if (simulation_ == kPerformAction) {
    // The action's target performs it for the soldier's brain.
    simulation_ = kNoSimulation;
    auto* soldier = dynamic_cast<EntityAI*>(&entity);
    AIBrain* brain = soldier ? soldier->PersonBrain() : nullptr;
    EntityAI* target = action_ ? action_->GetTarget() : nullptr;
    // The state was cleared beforehand, so the action runs at most once and the activity ends in
    // this step even if the brain or the target is missing.
    if (brain && target) target->PerformAction(*action_, brain);
  }
  return simulation_ != kNoSimulation;
}

void ActivityUIAction::Rebind(Man& soldier) {
  unbound_ = false;
  // In kPerformAction the action point has already been passed, so the activity can finish without
  // any context.
  if (simulation_ == kPerformAction || simulation_ == kNoSimulation) return;
  if (ActionContextAnimation* context = UnboundContext(soldier, ActionContextBase::kUserAction, GetClassName())) {
    context->Bind(this);
    return;
  }
  simulation_ = kNoSimulation;
}

// Order matters when several activities were loaded: each one binds the first free context of its
// kind, and the next one then passes over it. Activities already bound are skipped.
void BindLoadedActivityContexts(Man& soldier) {
  for (int i = 0; i < soldier.Activities().Size(); i++) {
    EntityActivity* activity = soldier.Activities()[i].GetRef();
    if (auto* getIn = dynamic_cast<ActivityGetIn*>(activity); getIn && getIn->IsUnbound()) getIn->Rebind(soldier);
    if (auto* action = dynamic_cast<ActivityUIAction*>(activity); action && action->IsUnbound()) action->Rebind(soldier);
  }
}

void ActivityUIAction::OnEvent(int state) {
  // An ended activity ignores late events, so a getIn event that follows a cancel cannot bring the
  // action back.
  if (simulation_ == kNoSimulation) return;
  if (state == 1) simulation_ = kNoSimulation;
  if (state == 2) simulation_ = kPerformAction;
}

LSError ActivityUIAction::Serialize(ParamArchive& ar) {
  LSError r;
  ParamArchive saved;
  if (!ar.OpenSubclass("action", saved)) return ar.OnError(ParamArchive::NoEntryError(), "action");
  RStringCT typeName(action_ ? UIActionTypeName(action_->GetType()) : "");
  SoftLink<Object> target(action_ ? action_->GetTarget() : nullptr);
  RStringCT name = action_ ? ActionNameOf(*action_) : RStringCT();
  r = saved.Serialize("type", typeName, 1);
  // Saving writes the live action's target and loading fills loadedTarget_, since action_ does not
  // exist yet at that point. The name below works the same way.
  if (r == LSOK) r = saved.SerializeLink("target", ar.IsSaving() ? target : loadedTarget_, 1);
  if (r == LSOK) r = saved.Serialize("name", ar.IsSaving() ? name : loadedName_, 1);
  ar.CloseSubclass(saved);
  if (r != LSOK) return r;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    const int type = UIActionTypeByName(typeName.CStr());
    // A name that gives no positive type is stored as 0, the value the field starts with.
    loadedType_ = type > 0 ? type : 0;
  }
  if (ar.IsSaving() || ar.GetPass() == ParamArchive::PassFirst) {
    ParamArchive state;
    if (!ar.OpenSubclass("state", state)) return ar.OnError(ParamArchive::NoEntryError(), "state");
    int simulation = simulation_, draw = 0;
    r = state.SerializeIntDef("simulation", simulation, 1, -1);
    if (r == LSOK) r = state.SerializeIntDef("draw", draw, 1, -1);
    ar.CloseSubclass(state);
    if (r != LSOK) return r;
    if (ar.IsLoading()) {
      simulation_ = UIActionSimulationOf(simulation);
      unbound_ = true;
    }
  }
  return LSOK;
}

void ActivityUIAction::Register() {
  RegisterEntityActivity("UIAction", []() -> EntityActivity* { return new ActivityUIAction(); });
}

Entity* ActivityGear::GetTarget() const { return DynCast<Entity>(target_.GetLink()); }

bool ActivityGear::Simulate(Entity& entity, float deltaT, int precision) {
  // The move reached its point: the soldier's unit opens the target's gear, once. A soldier
  // simulated elsewhere opens nothing here: his own machine shows his gear.
  if (simulation_ == kOpenDialog) {
    // Cleared before anything else, so the gear is opened once and the activity ends in this step
    // on every path, including the early return for a remote soldier.
    simulation_ = kNoSimulation;
    if (!entity.IsLocal()) return false;
    auto* target = DynCast<EntityAI>(GetTarget());
    auto* soldier = dynamic_cast<EntityAI*>(&entity);
    AIBrain* unit = soldier ? soldier->PersonBrain() : nullptr;
    // The action record is a temporary that lives only until this call returns.
    if (target && unit) target->PerformAction(ActionBasic(static_cast<UIActionType>(kind_), target), unit);
  }
  return simulation_ != kNoSimulation;
}

void ActivityGear::OnEvent(int state) {
  if (simulation_ == kNoSimulation) return;
  if (state == 1) simulation_ = kNoSimulation;
  if (state == 2) simulation_ = kOpenDialog;
}
