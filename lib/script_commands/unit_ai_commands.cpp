// A unit's AI switches: "unit disableAI name" sets the bit of the named section in the brain's
// disabled flags, "unit enableAI name" clears it. Names compare without regard to case; a name
// that is not in the table, or an object without a unit, changes nothing.

#include "script_commands/tables/command_rows.hpp"

#include "config/strings/enum_names.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// The unit of the person the value names and the flag's bit; false when either is missing.
bool UnitAndFlag(const GameValue& left, const GameValue& right, AIUnit*& unit, int& bit) {
  auto* person = DynCast<EntityAI>(GetObjectFromValue(left));
  unit = person ? dynamic_cast<AIUnit*>(person->PersonBrain()) : nullptr;
  bit = FindEnumValue(GetEnumNames(DisabledAIFlag{}), right.GetString());
  return unit && bit != kEnumValueNotFound;
}

GameValue& DisableAI(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIUnit* unit = nullptr;
  int bit = 0;
  if (UnitAndFlag(left, right, unit, bit)) unit->SetDisabledAI(unit->GetDisabledAI() | bit);
  return result;
}

GameValue& EnableAI(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIUnit* unit = nullptr;
  int bit = 0;
  if (UnitAndFlag(left, right, unit, bit)) unit->SetDisabledAI(unit->GetDisabledAI() & ~bit);
  return result;
}

}  // namespace

CommandRows UnitAICommandRows() {
  static const OperatorRow kUnitAIOperators[] = {
      {&NOTHING, "disableAI", 4, DisableAI, &OBJECT, &STRING, "unit", "section",
       "Switches off a section of the unit's AI (\"TARGET\", \"AUTOTARGET\", \"MOVE\", \"ANIM\", \"TEAMSWITCH\", "
       "\"FSM\").",
       "soldierOne disableAI \"MOVE\""},
      {&NOTHING, "enableAI", 4, EnableAI, &OBJECT, &STRING, "unit", "section",
       "Switches a section of the unit's AI back on.", "soldierOne enableAI \"MOVE\""},
  };
  return {nullptr, 0, nullptr, 0, kUnitAIOperators, RowCount(kUnitAIOperators)};
}
