#include "script_commands/fire_commands.hpp"

#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/effects/objects/fireplace.hpp"

namespace {

GameValue& InflameFire(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (auto* fire = DynCast<Fireplace>(GetObjectFromValue(left))) fire->Inflame(right.GetBool());
  return result;
}

GameValue& FireInflamed(GameValue& result, GameState&, const GameValue& arg) {
  const auto* fire = DynCast<Fireplace>(GetObjectFromValue(arg));
  return result = fire != nullptr && fire->IsBurning();
}

constexpr int kFireOperatorPriority = 4;

}  // namespace

void RegisterFireCommands(GameState& state) {
  if (state.FindOperator("inflame")) return;
  state.NewOperator(OperatorCommandRecord(NOTHING, "inflame", kFireOperatorPriority, InflameFire, OBJECT, BOOL,
                                          "fireplace", "burn", "Light or put out the fireplace.",
                                          "fireplace inflame true"));
  state.NewFunction(FunctionCommandRecord(BOOL, "inflamed", FireInflamed, OBJECT, "fireplace",
                                          "Whether the fireplace burns."));
}
