#include "script_commands/event_handler_commands.hpp"

#include <string>

#include "app/input/user_action.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// The event kind of a name, -1 for none.
int EventKindByName(const RStringCT& name) {
  for (int kind = 0; kind < NEntityEvent; kind++) {
    if (CompareNoCase(name.CStr(), EntityEventNames[kind]) == 0) return kind;
  }
  return -1;
}

RStringCT HandlerCount(int n) { return RStringCT(std::to_string(n).c_str()); }

// The multiplayer event kind of a name, -1 for none.
int MPEventKindByName(const RStringCT& name) {
  static const char* const kNames[EntityAI::kMPEventKinds] = {"MPKilled", "MPHit", "MPRespawn"};
  for (int kind = 0; kind < EntityAI::kMPEventKinds; kind++) {
    if (CompareNoCase(name.CStr(), kNames[kind]) == 0) return kind;
  }
  return -1;
}

// The entity and the checked [kind, handler] of an adding command; null after a script error or
// for an object that is no AI entity.
EntityAI* HandlerOperands(GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 2) {
    state.SetError(EvalDim, {HandlerCount(a.Size()), HandlerCount(2)});
    return nullptr;
  }
  if (a[0].GetType() != STRING) {
    state.TypeError(STRING, a[0].GetType());
    return nullptr;
  }
  if (a[1].GetType() != STRING && a[1].GetType() != CODE) {
    state.TypeError(CODE, a[1].GetType());
    return nullptr;
  }
  return DynCast<EntityAI>(GetObjectFromValue(left));
}

// entity addMPEventHandler [kind, handler]
GameValue& AddMPEventHandlerCommand(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  result = GameValue(-1.0f);
  EntityAI* entity = HandlerOperands(state, left, right);
  if (!entity) return result;
  const GameArrayType& a = right.GetArrayConst();
  const int kind = MPEventKindByName(a[0].GetString());
  if (kind >= 0) result = GameValue(static_cast<float>(entity->AddMPEventHandler(kind, a[1].GetString())));
  return result;
}

// entity addEventHandler [kind, handler]
GameValue& AddEventHandlerCommand(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  result = GameValue(-1.0f);
  EntityAI* entity = HandlerOperands(state, left, right);
  if (!entity) return result;
  const int kind = EventKindByName(right.GetArrayConst()[0].GetString());
  if (kind >= 0) result = GameValue(static_cast<float>(entity->AddEventHandler(kind, right.GetArrayConst()[1].GetString())));
  return result;
}

// entity removeAllEventHandlers kind
GameValue& RemoveAllEventHandlersCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  EntityAI* entity = DynCast<EntityAI>(GetObjectFromValue(left));
  const int kind = EventKindByName(right.GetString());
  if (entity && kind >= 0) entity->RemoveAllEventHandlers(kind);
  return result;
}

// entity addAction [title, script, arguments, priority, showWindow, hideOnUse, shortcut,
// condition]: the title and script are required, the rest optional; the new identifier (-1 for
// an object that is no AI entity).
GameValue& AddActionCommand(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  result = GameValue(-1.0f);
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() < 2 || a.Size() > 8) {
    state.SetError(EvalDim, {HandlerCount(a.Size()), HandlerCount(a.Size() < 2 ? 2 : 8)});
    return result;
  }
  for (int i = 0; i < 2; i++) {
    if (a[i].GetType() != STRING) {
      state.TypeError(STRING, a[i].GetType());
      return result;
    }
  }
  static const GameType kOptionalTypes[8] = {STRING, STRING, NOTHING, SCALAR, BOOL, BOOL, STRING, STRING};
  for (int i = 3; i < a.Size(); i++) {
    if (a[i].GetType() != kOptionalTypes[i]) {
      state.TypeError(kOptionalTypes[i], a[i].GetType());
      return result;
    }
  }
  EntityAI* entity = DynCast<EntityAI>(GetObjectFromValue(left));
  if (!entity) return result;
  const GameValue arguments = a.Size() > 2 ? a[2] : GameValue();
  const float priority = a.Size() > 3 ? a[3].GetScalar() : 1.5f;
  const bool showWindow = a.Size() > 4 ? a[4].GetBool() : true;
  const bool hideOnUse = a.Size() > 5 ? a[5].GetBool() : true;
  int shortcut = -1;
  if (a.Size() > 6) shortcut = FindUserAction(a[6].GetString().CStr());
  const RStringCT condition = a.Size() > 7 ? a[7].GetString() : RStringCT();
  const int id = entity->AddAction(a[0].GetString(), a[1].GetString(), arguments, priority, showWindow, hideOnUse,
                                   shortcut, condition);
  result = GameValue(static_cast<float>(id));
  return result;
}

// entity removeAction identifier
GameValue& RemoveActionCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = DynCast<EntityAI>(GetObjectFromValue(left))) entity->RemoveAction(static_cast<int>(right.GetScalar()));
  return result;
}

constexpr int kEventHandlerPriority = 4;

}  // namespace

void RegisterEventHandlerCommands(GameState& state) {
  if (state.FindOperator("addeventhandler")) return;
  state.NewOperator(OperatorCommandRecord(SCALAR, "addEventHandler", kEventHandlerPriority, AddEventHandlerCommand,
                                          OBJECT, ARRAY, "object", "[type, command]",
                                          "Adds an event handler to the object; the index of the handler in the "
                                          "object's list of its type (-1 when none was added).",
                                          "player addEventHandler [\"Killed\", {hint \"dead\"}]"));
  state.NewOperator(OperatorCommandRecord(NOTHING, "removeAllEventHandlers", kEventHandlerPriority,
                                          RemoveAllEventHandlersCommand, OBJECT, STRING, "object", "type",
                                          "Removes all the object's event handlers of the type.",
                                          "player removeAllEventHandlers \"Killed\""));
  state.NewOperator(OperatorCommandRecord(SCALAR, "addAction", kEventHandlerPriority, AddActionCommand, OBJECT, ARRAY,
                                          "object", "[title, script, arguments, priority, showWindow, hideOnUse, "
                                          "shortcut, condition]",
                                          "Adds an action to the object's action menu; its identifier, never reused "
                                          "for the object.",
                                          "_id = car addAction [\"Honk\", \"honk.sqf\"]"));
  state.NewOperator(OperatorCommandRecord(NOTHING, "removeAction", kEventHandlerPriority, RemoveActionCommand, OBJECT,
                                          SCALAR, "object", "identifier",
                                          "Removes the object's action of that identifier.",
                                          "car removeAction _id"));
  state.NewOperator(OperatorCommandRecord(SCALAR, "addMPEventHandler", kEventHandlerPriority,
                                          AddMPEventHandlerCommand, OBJECT, ARRAY, "object", "[type, command]",
                                          "Adds a multiplayer event handler (\"MPKilled\", \"MPHit\" or "
                                          "\"MPRespawn\"), run on every machine; its index (-1 when none was added).",
                                          "player addMPEventHandler [\"MPRespawn\", {[0, 0, 0]}]"));
}
