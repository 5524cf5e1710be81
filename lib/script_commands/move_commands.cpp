#include "script_commands/move_commands.hpp"

#include "armed/entity_ai.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"

namespace {

EntityAI* EntityOf(const GameValue& value) { return DynCast<EntityAI>(GetObjectFromValue(value)); }

GameValue& PlayMoveCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->PlayMove(right.GetString());
  return result;
}
GameValue& PlayMoveNowCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->PlayMoveNow(right.GetString());
  return result;
}
GameValue& SwitchMoveCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->SwitchMove(right.GetString());
  return result;
}
GameValue& PlayActionCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->PlayActionByName(right.GetString());
  return result;
}
GameValue& PlayActionNowCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->PlayActionNowByName(right.GetString());
  return result;
}
GameValue& SwitchActionCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->SwitchActionByName(right.GetString());
  return result;
}
GameValue& PlayGestureCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->PlayGesture(right.GetString());
  return result;
}
GameValue& SwitchGestureCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->SwitchGesture(right.GetString());
  return result;
}

constexpr int kMoveOperatorPriority = 4;

struct MoveCommand {
  const char* name;
  OperatorHandler handler;
  const char* right;
  const char* description;
  const char* example;
};

const MoveCommand kMoveCommands[] = {
    {"playMove", PlayMoveCommand, "moveName",
     "When used on a person, a smooth transition to the given move is initiated, after the moves queued before it.",
     "soldierOne playMove \"Stand\""},
    {"playMoveNow", PlayMoveNowCommand, "moveName",
     "When used on a person, a smooth transition to the given move is initiated at once; moves queued before "
     "are dropped.",
     "soldierOne playMoveNow \"Stand\""},
    {"switchMove", SwitchMoveCommand, "moveName",
     "When used on a person, the given move is started immediately (there is no transition).",
     "soldierOne switchMove \"Stand\""},
    {"playAction", PlayActionCommand, "action",
     "When used on a person, a smooth transition to the move of the given action is initiated.",
     "soldierOne playAction \"SitDown\""},
    {"playActionNow", PlayActionNowCommand, "action",
     "When used on a person, a smooth transition to the move of the given action is initiated at once.",
     "soldierOne playActionNow \"SitDown\""},
    {"switchAction", SwitchActionCommand, "action",
     "When used on a person, the move of the given action is started immediately (there is no transition).",
     "soldierOne switchAction \"SitDown\""},
    {"playGesture", PlayGestureCommand, "moveName",
     "When used on a person, the given gesture is played on the upper body.", "soldierOne playGesture \"Wave\""},
    {"switchGesture", SwitchGestureCommand, "moveName",
     "When used on a person, the given gesture is started immediately (there is no transition).",
     "soldierOne switchGesture \"Wave\""},
};

}  // namespace

void RegisterMoveCommands(GameState& state) {
  if (state.FindOperator("playmove")) return;
  for (const MoveCommand& command : kMoveCommands) {
    state.NewOperator(OperatorCommandRecord(NOTHING, command.name, kMoveOperatorPriority, command.handler, OBJECT,
                                            STRING, "soldier", command.right, command.description,
                                            command.example));
  }
}
