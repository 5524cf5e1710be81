/*
 * Adds the two action menu operators to a game state and carries out their calls. Each handler
 * takes the object on the left, looks for an EntityAI behind it and leaves the action itself to
 * that entity. The identifier addAction returns is what removeAction later takes, so scripts have
 * to keep it.
 */
#include "script_commands/event_handler_commands.hpp"

#include <string>

#include "app/input/user_action.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

RStringCT HandlerCount(int n) { return RStringCT(std::to_string(n).c_str()); }

// entity addAction [title, script, arguments, priority, showWindow, hideOnUse, shortcut,
// condition]: the title and script are required, the rest optional; the new identifier (-1 for
// an object that is no AI entity).
GameValue& AddActionCommand(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  // Set first so that every early return below, for a bad array or for an object that is no AI
  // entity, already answers -1.
  result = GameValue(-1.0f);
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() < 2 || a.Size() > 8) {
    // Reports the size found and the nearest allowed one: one element gives 1 and 2, nine give 9
    // and 8. The upper limit also keeps the index into kOptionalTypes in range.
    state.SetError(EvalDim, {HandlerCount(a.Size()), HandlerCount(a.Size() < 2 ? 2 : 8)});
    return result;
  }
  for (int i = 0; i < 2; i++) {
    if (a[i].GetType() != STRING) {
      state.TypeError(STRING, a[i].GetType());
      return result;
    }
  }
  // Indexed by array position. The loop starts at 3, so the NOTHING at position 2 is never
  // compared and the arguments may be of any type; positions 0 and 1 were checked above.
  static const GameType kOptionalTypes[8] = {STRING, STRING, NOTHING, SCALAR, BOOL, BOOL, STRING, STRING};
  for (int i = 3; i < a.Size(); i++) {
    if (a[i].GetType() != kOptionalTypes[i]) {
      state.TypeError(kOptionalTypes[i], a[i].GetType());
      return result;
    }
  }
  // Looked up only after the array checks, so a malformed array raises its error whatever the
  // object is.
  EntityAI* entity = DynCast<EntityAI>(GetObjectFromValue(left));
  if (!entity) return result;
  const GameValue arguments = a.Size() > 2 ? a[2] : GameValue();
  const float priority = a.Size() > 3 ? a[3].GetScalar() : 1.5f;
  const bool showWindow = a.Size() > 4 ? a[4].GetBool() : true;
  const bool hideOnUse = a.Size() > 5 ? a[5].GetBool() : true;
  // Stays -1 when the array has no shortcut element; otherwise the name is turned into a user
  // action number.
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
  // The cast drops any fraction, so 2.9 removes action 2; identifiers from addAction are whole
  // numbers. Other objects are ignored.
  if (EntityAI* entity = DynCast<EntityAI>(GetObjectFromValue(left))) entity->RemoveAction(static_cast<int>(right.GetScalar()));
  return result;
}

constexpr int kEventHandlerPriority = 4;

}  // namespace

void RegisterEventHandlerCommands(GameState& state) {
  // Finding addAction stands for both operators being present, so the two must always be
  // registered together.
  if (state.FindOperator("addaction")) return;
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
}
