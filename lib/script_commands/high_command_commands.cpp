// High command: "hcSelected unit" gives the groups the commander has selected.

#include "script_commands/tables/command_rows.hpp"

#include "script/evaluator/game_state.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// hcSelected unit: the groups of the unit's high-command list that are selected, in list
// order; nothing for an object that is no unit.
GameValue& HCSelected(GameValue& result, GameState&, const GameValue& argument) {
  result = GameValue();
  const auto* person = DynCast<EntityAI>(GetObjectFromValue(argument));
  const auto* unit = person ? dynamic_cast<const AIUnit*>(person->PersonBrain()) : nullptr;
  if (!unit) return result;
  AutoArray<AIGroup*> groups;
  unit->CollectHighCommandSelection(groups);
  GameArrayType out;
  for (int i = 0; i < groups.Size(); i++) out.Add(CreateGameGroup(groups[i]));
  result = GameValue(out);
  return result;
}

}  // namespace

CommandRows HighCommandCommandRows() {
  static const GameType kArrayOrNothing = ARRAY | NOTHING;
  static const FunctionRow kHighCommandFunctions[] = {
      {&kArrayOrNothing, "hcSelected", HCSelected, &OBJECT, "unit", "Returns selected groups in high command.",
       "hcSelected player"},
  };
  return {nullptr, 0, kHighCommandFunctions, RowCount(kHighCommandFunctions), nullptr, 0};
}
