#include "script/simple_expr/game_data_expression.hpp"

#include "core/diagnostics/app_frame_functions.hpp"

namespace {
GameData* CreateExpression(ParamArchive*) { return new GameDataExpression(); }
}  // namespace

// The order only has to differ from the core records' (1 to 14) inside the one state that
// registers it.
GameTypeType GTypeExpression{"EXPRESSION", CreateExpression, "Expression", "Expression", "Compiled simple expression.",
                             "Simple expression", 15};
constinit const GameType EXPRESSION(&GTypeExpression);

GameDataExpression* GameDataExpression::InputStep(int index) {
  GameDataExpression* expression = new GameDataExpression();
  SimpleExpressionStep step;
  step._function = simple_expression_steps::PushInput;
  step._argument = index;
  expression->_steps.Add(step);
  return expression;
}

LSError GameDataExpression::Serialize(ParamArchive&) {
  LogMessage("Not implemented");
  return LSOK;
}
