// Fireplace commands: "fireplace inflame true" lights it or puts it out (the owner decides; on
// another machine the request goes to the owner), "inflamed fireplace" tells whether it burns.
// Other objects are left alone and read as not burning.

#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/effects/objects/fireplace.hpp"
#include "script_commands/tables/command_rows.hpp"

namespace {

GameValue& InflameFire(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (auto* fire = DynCast<Fireplace>(GetObjectFromValue(left))) fire->Inflame(right.GetBool());
  return result;
}

GameValue& FireInflamed(GameValue& result, GameState&, const GameValue& arg) {
  const auto* fire = DynCast<Fireplace>(GetObjectFromValue(arg));
  return result = fire != nullptr && fire->IsBurning();
}

const FunctionRow kFireFunctions[] = {
    {&BOOL, "inflamed", FireInflamed, &OBJECT, "fireplace", "Whether the fireplace burns."},
};

const OperatorRow kFireOperators[] = {
    {&NOTHING, "inflame", 4, InflameFire, &OBJECT, &BOOL, "fireplace", "burn", "Light or put out the fireplace.",
     "fireplace inflame true"},
};

}  // namespace

CommandRows FireCommandRows() {
  return {nullptr, 0, kFireFunctions, RowCount(kFireFunctions), kFireOperators, RowCount(kFireOperators)};
}
