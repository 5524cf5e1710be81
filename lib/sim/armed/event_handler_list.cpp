#include "sim/armed/event_handler_list.hpp"

#include "entity/entity_services.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"

namespace {

// One handler in a fresh local space with _this = the arguments, in the world's namespace; the
// world's namespace stands for the world (none: nothing runs).
GameValue EvaluateHandler(const RStringCT& code, const GameValue& args, bool* asBool) {
  GameDataNamespace* ns = GEntityServices().ScriptNamespace();
  if (!ns) {
    if (asBool) *asBool = false;
    return GameValue();
  }
  GameState& state = GGameState();
  GameVarSpace space(state.GetLocalVariables(), false);
  state.BeginContext(&space);
  space.VarSetHere("_this", args, true);
  GameValue value;
  if (asBool) {
    *asBool = state.EvaluateMultipleBool(code.CStr(), EvalOptions(), ns);
  } else {
    value = state.EvaluateMultiple(code.CStr(), EvalOptions(), ns);
  }
  state.EndContext();
  return value;
}

bool Condition(const RStringCT& code, const GameValue& args) {
  bool result = false;
  EvaluateHandler(code, args, &result);
  return result;
}

}  // namespace

int EventHandlerList::Add(const RStringCT& code) {
  Entry entry;
  entry.id = nextId_++;
  entry.code = code;
  entries_.Add(entry);
  return entry.id;
}

void EventHandlerList::Remove(int id) {
  for (int i = 0; i < entries_.Size(); i++) {
    if (entries_[i].id == id) {
      entries_.Delete(i);
      return;
    }
  }
}

// The evaluations walk a copy of the list: a handler may add, remove or clear handlers of the
// list it runs from, which changes what later events run but not this walk.

bool EventHandlerList::AnyTrue(const GameValue& args) const {
  const AutoArray<Entry> entries = entries_;
  for (int i = entries.Size() - 1; i >= 0; i--) {
    if (Condition(entries[i].code, args)) return true;
  }
  return false;
}

bool EventHandlerList::AllTrue(const GameValue& args) const {
  const AutoArray<Entry> entries = entries_;
  for (int i = entries.Size() - 1; i >= 0; i--) {
    if (!Condition(entries[i].code, args)) return false;
  }
  return true;
}

bool EventHandlerList::AnyReturnsTrue(const GameValue& args) const {
  const AutoArray<Entry> entries = entries_;
  for (int i = entries.Size() - 1; i >= 0; i--) {
    const GameValue value = EvaluateHandler(entries[i].code, args, nullptr);
    if (value.GetType() == BOOL && value.GetBool()) return true;
  }
  return false;
}
