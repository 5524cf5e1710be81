// The entity's state-machine slots, its script handlers and the base entity type's function
// tables of state machines.

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "entity/fsm/fsm_entity.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/values/game_value.hpp"

namespace {

// Must be in lower case, because ScriptBody folds only the text it compares. The length below
// leaves out the terminating zero.
constexpr char kScriptPrefix[] = "script:";
constexpr int kScriptPrefixLength = 7;

// The text after "script:" (without case), or null when the text has no such prefix.
const char* ScriptBody(const char* text) {
  if (!text) return nullptr;
  // A text shorter than the prefix stops at its own terminator, which matches no prefix character:
  // "scr" fails at index 3 and nothing beyond it is read.
  for (int i = 0; i < kScriptPrefixLength; i++) {
    const char c = text[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kScriptPrefix[i]) return nullptr;
  }
  return text + kScriptPrefixLength;
}

int RoundParameter(float value) { return static_cast<int>(std::lround(value)); }

float ConditionTrue(Entity*, FSMEntity*, const float*, int) { return 1.0f; }
float ConditionFalse(Entity*, FSMEntity*, const float*, int) { return 0.0f; }
float ConditionConst(Entity*, FSMEntity*, const float* p, int n) { return n > 0 ? p[0] : 0.0f; }
// An empty slot counts as finished, since UpdateFSMs empties the slot of a machine that ends. A
// slot out of range or a missing entity therefore gives 1 too, but a missing parameter gives 0.
float ConditionFSMFinished(Entity* entity, FSMEntity*, const float* p, int n) {
  if (n <= 0) return 0.0f;
  return !entity || !entity->GetFSM(RoundParameter(p[0])) ? 1.0f : 0.0f;
}

void ActionNothing(Entity*, FSMEntity*, const float*, int) {}

// Parameter 0 is the slot, parameter 1 the index into the entity type's StateMachines. An index
// out of range is ignored silently, a bad slot is logged.
void ActionCreateFSM(Entity* entity, FSMEntity*, const float* p, int n) {
  if (!entity || n < 2) return;
  const int slot = RoundParameter(p[0]);
  const int index = RoundParameter(p[1]);
  EntityType* type = entity->GetEntityType();
  if (!type || index < 0 || index >= type->StateMachines().Size()) return;
  if (slot < 0 || slot >= Entity::kMaxFSMSlots) {
    LogMessage("Cannot create FSM in slot %d", slot);
    return;
  }
  FSMEntityType* machineType = type->StateMachines()[index];
  // A machine of the same description that still runs in the slot is kept with its state and
  // thresholds instead of starting over.
  if (FSMEntity* running = entity->GetFSM(slot); running && running->GetType() == machineType) {
    entity->SetFSM(slot, running);  // the slot array still grows to hold the slot
    return;
  }
  entity->SetFSM(slot, new FSMEntity(machineType));
}

void ActionDeleteFSM(Entity* entity, FSMEntity*, const float* p, int n) {
  // Without a parameter the slot becomes -1, for which GetFSM answers null, so that case ends in
  // the same log line as an empty slot.
  const int slot = n > 0 ? RoundParameter(p[0]) : -1;
  if (!entity || !entity->GetFSM(slot)) {
    LogMessage("%s", "Cannot delete FSM, no FSM in slot");
    return;
  }
  entity->SetFSM(slot, nullptr);
}

FSMConditionFunctor* BaseCondition(const char* name) {
  FSMConditionFunction f = nullptr;
  if (CompareNoCase(name, "true") == 0) f = ConditionTrue;
  else if (CompareNoCase(name, "false") == 0) f = ConditionFalse;
  else if (CompareNoCase(name, "const") == 0) f = ConditionConst;
  else if (CompareNoCase(name, "fsmFinished") == 0) f = ConditionFSMFinished;
  // The fallback gives 0, so a link with an unknown condition is not taken at the default
  // threshold of 0.5, unless the condition is negated.
  if (!f) {
    LogMessage("%s: Unknown FSMEntity condition function: %s", "ReportStack not available", name);
    f = ConditionFalse;
  }
  return new FSMConditionFunctor(f, 0);
}

FSMActionFunctor* BaseAction(const char* name) {
  FSMActionFunction f = nullptr;
  if (CompareNoCase(name, "nothing") == 0) f = ActionNothing;
  else if (CompareNoCase(name, "createFSM") == 0) f = ActionCreateFSM;
  else if (CompareNoCase(name, "deleteFSM") == 0) f = ActionDeleteFSM;
  if (!f) {
    LogMessage("%s: Unknown FSMEntity action function: %s", "ReportStack not available", name);
    f = ActionNothing;
  }
  return new FSMActionFunctor(f, 0);
}

FSMActionFunctor* BaseExitAction(const char* name) {
  // The name is compared only to report unknown ones; the functor is the same for all names.
  if (CompareNoCase(name, "nothing") != 0 && CompareNoCase(name, "createFSM") != 0 &&
      CompareNoCase(name, "deleteFSM") != 0) {
    LogMessage("%s: Unknown FSMEntity action function: %s", "ReportStack not available", name);
  }
  return new FSMActionFunctor(ActionNothing, 0);
}

}  // namespace

FSMFunctionTables EntityFSMFunctionTables() {
  FSMFunctionTables tables;
  tables.condition = BaseCondition;
  tables.action = BaseAction;
  tables.exitAction = BaseExitAction;
  return tables;
}

FSMFunctionTables EntityType::GetFSMFunctionTables() const { return EntityFSMFunctionTables(); }

FSMEntity* Entity::GetFSM(int slot) const {
  return slot >= 0 && slot < NFSMSlots() ? fsmSlots_[static_cast<size_t>(slot)].Get() : nullptr;
}

// Takes ownership of `machine` in every case: one that fits no slot is deleted here, so the caller
// must not use the pointer after a refused slot.
void Entity::SetFSM(int slot, FSMEntity* machine) {
  if (slot < 0 || slot >= kMaxFSMSlots) {
    delete machine;
    return;
  }
  if (slot >= NFSMSlots()) fsmSlots_.resize(static_cast<size_t>(slot) + 1);
  OwnedPtr<FSMEntity>& held = fsmSlots_[static_cast<size_t>(slot)];
  // Setting the machine already held must change nothing. During an update it would otherwise be
  // put on the retired list and back into the slot, and so have two owners.
  if (held.Get() == machine) return;
  // The machine being replaced may be the one whose action runs now.
  if (fsmUpdating_ > 0 && held.Get()) fsmRetired_.emplace_back(held.Detach());
  held.Reset(machine);
}

void Entity::UpdateFSMs() {
  // A counter rather than a flag, so that a nested call from an action does not free machines an
  // outer pass is still running.
  fsmUpdating_++;
  // Slots added by the machines' actions are updated in the same pass.
  for (size_t i = 0; i < fsmSlots_.size(); i++) {
    // Read by index again on each turn, because an action may resize the slot array through
    // SetFSM.
    FSMEntity* machine = fsmSlots_[i].Get();
    // An action may have put another machine into this very slot; the second comparison keeps that
    // one from being removed in place of the ended one. Replaced machines stay allocated until the
    // pass ends, so a new machine cannot have the old one's address.
    if (machine && machine->Update(this) && fsmSlots_[i].Get() == machine) SetFSM(static_cast<int>(i), nullptr);
  }
  if (--fsmUpdating_ == 0) fsmRetired_.clear();
}

void Entity::RunScriptHandler(const char* text) {
  const char* body = ScriptBody(text);
  // Text without the prefix is ignored, the empty text of an action without a script included.
  if (!body) return;
  GameState& state = GGameState();
  GameVarSpace space(state.GetLocalVariables(), false);
  // The variable space lives on this stack frame, so EndContext has to come before the function
  // returns.
  state.BeginContext(&space);
  space.VarSetHere("_this", GEntityServices().ObjectScriptValue(this), true);
  state.Execute(body, EvalOptions(), GEntityServices().ScriptNamespace());
  state.EndContext();
}

float Entity::EvaluateScriptHandler(const char* text) {
  const char* body = ScriptBody(text);
  // kNoScriptValue tells the caller that there was no script to evaluate;
  // FSMEntity::ConditionHolds uses the same value when it has no entity.
  if (!body) return kNoScriptValue;
  GameState& state = GGameState();
  GameVarSpace space(state.GetLocalVariables(), false);
  state.BeginContext(&space);
  space.VarSetHere("_this", GEntityServices().ObjectScriptValue(this), true);
  const GameValue value = state.Evaluate(body, EvalOptions(), GEntityServices().ScriptNamespace());
  state.EndContext();
  return value.GetScalar();
}
